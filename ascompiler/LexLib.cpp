/*
 * Reads the script source byte by byte for the scanner and keeps track of the line and column.
 * TLexInput fills a 4096-byte buffer from its stream and hands out given-back characters before
 * buffered ones. TLexReader reads through one TLexInput at a time: GetChar advances the position,
 * UngetChar restores it, and BeginInclude parks the current input with its position and file name
 * on the include stack. When the included stream runs out, GetChar resumes the parked input. Reset
 * must set the stack before any include, because BeginInclude throws without one.
 */
#include "ascompiler/LexLib.h"

#include "ascompiler/IncSrc.h"

namespace {
constexpr size_t ReadChunk = 4096;
}

TLexInput::TLexInput(TStream& Stream) : Stream_(&Stream) {}

TLexInput::TLexInput(std::unique_ptr<TStream> Owned) : Stream_(Owned.get()), Owned_(std::move(Owned)) {}

int TLexInput::ReadByte() {
    if (!Pushback_.empty()) {
        // Given-back characters come out last in, first out: after reading a, b and giving back b
        // then a, the next reads return a then b.
        const int c = Pushback_.back().Char;
        Pushback_.pop_back();
        return c;
    }
    if (BufferPos_ >= Buffer_.size()) {
        // Once a read has returned nothing, the stream is never read again, and every later call
        // returns lexEnd.
        if (Ended_) return lexEnd;
        Buffer_.resize(ReadChunk);
        const int64_t got = Stream_->Read(Buffer_.data(), static_cast<int64_t>(ReadChunk));
        // A short read shrinks the buffer to the bytes that arrived; a zero or negative count
        // empties it and ends this input.
        Buffer_.resize(got > 0 ? static_cast<size_t>(got) : 0);
        BufferPos_ = 0;
        if (Buffer_.empty()) {
            Ended_ = true;
            return lexEnd;
        }
    }
    return Buffer_[BufferPos_++];
}

TLexReader::TLexReader() = default;
TLexReader::~TLexReader() = default;

void TLexReader::SetInput(TStream& Stream) {
    Input_ = std::make_unique<TLexInput>(Stream);
}

void TLexReader::Reset(TSourceStateVector* IncludeStack) {
    // Suspended files of an earlier parse (one that failed inside an include) must never be
    // resumed: their including stream may be gone.
    IncludeStack_ = IncludeStack;
    if (IncludeStack_) IncludeStack_->Clear();
    Line_ = 1;
    Column_ = 0;
    FileName_.clear();
}

TLexChar TLexReader::GetChar() {
    for (;;) {
        TLexChar read{lexEnd, Line_, Column_};
        if (!Input_) return read;
        read.Char = Input_->ReadByte();
        if (read.Char != lexEnd) {
            if (read.Char == '\n') {
                Column_ = 0;
                ++Line_;
            } else {
                ++Column_;
            }
            return read;
        }
        // With no include stack, or none suspended, the end of this input is the end of all input,
        // and the position stays where it was.
        if (!IncludeStack_ || IncludeStack_->Count() == 0) return read;
        // The included file has ended: the including one goes on where it stopped.
        TSourceState* state = IncludeStack_->Peek();
        // Replacing Input_ frees the finished included input together with the stream it owns.
        Input_ = std::move(state->Input);
        Line_ = state->Line;
        Column_ = state->Column;
        FileName_ = state->FileName;
        IncludeStack_->Pop();
    }
}

void TLexReader::UngetChar(const TLexChar& Char) {
    // Because lexEnd is never given back, the end of input stays final, and a later GetChar
    // returns it again.
    if (Char.Char == lexEnd || !Input_) return;
    Line_ = Char.Line;
    Column_ = Char.Column;
    Input_->GiveBack(Char);
}

void TLexReader::BeginInclude(std::unique_ptr<TStream> Stream, const std::string& FileName) {
    // The check comes first, so without a stack the current input and position are left as they
    // were.
    if (!IncludeStack_) throw Exception("Lex scanner error: no include stack");
    auto state = std::make_unique<TSourceState>();
    state->Input = std::move(Input_);
    state->Line = Line_;
    state->Column = Column_;
    state->FileName = FileName_;
    IncludeStack_->Push(state.release());
    Input_ = std::make_unique<TLexInput>(std::move(Stream));
    Line_ = 1;
    Column_ = 0;
    FileName_ = FileName;
}

int32_t TLexReader::IncludeDepth() const {
    return IncludeStack_ ? IncludeStack_->Count() : 0;
}
