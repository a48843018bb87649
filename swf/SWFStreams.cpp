#include "swf/SWFStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "rtl/ZLib.h"
#include "swf/SWFTools.h"

TBasedSWFStream::TBasedSWFStream() : XMLSettings_(std::make_unique<TXMLReadWriteSettings>()) {
    SetSystemCoord(false);
}

TBasedSWFStream::TBasedSWFStream(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax,
                                 float FrameRate, bool PixelCoord)
    : XMLSettings_(std::make_unique<TXMLReadWriteSettings>()) {
    SetSystemCoord(PixelCoord);
    Version_ = 5;
    // Computed in 64 bits: the values come from callers in API units.
    FrameRect_.Left = int32_t(int64_t(XMin) * UnitMultiplier_);
    FrameRect_.Top = int32_t(int64_t(YMin) * UnitMultiplier_);
    FrameRect_.Right = int32_t(int64_t(XMax) * UnitMultiplier_);
    FrameRect_.Bottom = int32_t(int64_t(YMax) * UnitMultiplier_);
    SetFrameRate(FrameRate);
}

TBasedSWFStream::~TBasedSWFStream() = default;

TMemoryStream& TBasedSWFStream::GetBodyStream() {
    if (!Body_) SetOwnedBody(std::make_unique<TMemoryStream>());
    return *Body_;
}

void TBasedSWFStream::SetBodyStream(TMemoryStream* S) {
    // Giving back the body the container already owns keeps it owned rather than freeing it.
    if (S && S == OwnedBody_.get()) return;
    OwnedBody_.reset();
    Body_ = S;
}

void TBasedSWFStream::SetOwnedBody(std::unique_ptr<TMemoryStream> S) {
    OwnedBody_ = std::move(S);
    Body_ = OwnedBody_.get();
}

void TBasedSWFStream::SetSystemCoord(bool Pixels) {
    UnitMultiplier_ = Pixels ? 20 : 1;
    PixelCoord_ = Pixels;
}

void TBasedSWFStream::SetVersion(uint8_t V) {
    Version_ = (Compressed_ && V < 6) ? 6 : V;
    HeaderChanged();
}

void TBasedSWFStream::SetCompressed(bool C) {
    Compressed_ = C;
    if (C && Version_ < 6) Version_ = 6;
    HeaderChanged();
}

void TBasedSWFStream::SetFrameRate(float R) {
    FrameRate_ = FloatToFixed8(R);
    HeaderChanged();
}

float TBasedSWFStream::GetFrameRate() const {
    return Fixed8ToFloat(FrameRate_);
}

void TBasedSWFStream::SetMovieRect(const TRect& R) {
    FrameRect_.Left = int32_t(int64_t(R.Left) * UnitMultiplier_);
    FrameRect_.Top = int32_t(int64_t(R.Top) * UnitMultiplier_);
    FrameRect_.Right = int32_t(int64_t(R.Right) * UnitMultiplier_);
    FrameRect_.Bottom = int32_t(int64_t(R.Bottom) * UnitMultiplier_);
    HeaderChanged();
}

TRect TBasedSWFStream::GetMovieRect() const {
    return Rect(FrameRect_.Left / UnitMultiplier_, FrameRect_.Top / UnitMultiplier_,
                FrameRect_.Right / UnitMultiplier_, FrameRect_.Bottom / UnitMultiplier_);
}

int32_t TBasedSWFStream::GetWidth() const {
    return int32_t((int64_t(FrameRect_.Right) - FrameRect_.Left) / UnitMultiplier_);
}

int32_t TBasedSWFStream::GetHeight() const {
    return int32_t((int64_t(FrameRect_.Bottom) - FrameRect_.Top) / UnitMultiplier_);
}

uint32_t TBasedSWFStream::GetHeaderSize() const {
    const uint32_t nbits = GetSignedBitsCount(
        MaxAbsOf4(FrameRect_.Left, FrameRect_.Top, FrameRect_.Right, FrameRect_.Bottom), 1);
    // RECT, then signature (3), version (1), file length (4), frame rate (2), frame count (2).
    return (5 + 4 * nbits + 7) / 8 + 12;
}

void TBasedSWFStream::WriteHeader(TStream& S, uint8_t Part) {
    if (Part == 0 || Part == 1) {
        // Signature (3 bytes), version, file length (UI32).
        uint8_t block[8] = {uint8_t(Signature_[0]), uint8_t(Signature_[1]), uint8_t(Signature_[2]),
                            Version_,
                            uint8_t(FileLength_), uint8_t(FileLength_ >> 8),
                            uint8_t(FileLength_ >> 16), uint8_t(FileLength_ >> 24)};
        S.WriteBuffer(block, sizeof(block));
    }
    if (Part == 0 || Part == 2) {
        // Frame rectangle (RECT), frame rate (FIXED8), frame count (UI16).
        TBitsEngine BE(S);
        BE.WriteTRect(FrameRect_);
        BE.WriteWord(FrameRate_);
        BE.WriteWord(FrameCount_);
    }
}

namespace {

// Tags whose bodies are JPEG streams (DefineBits, DefineBitsJPEG2, DefineBitsJPEG3 with its zlib
// alpha plane, DefineBitsJPEG4): deflate's full search costs most of the save on them and gains
// nothing over run-length matches.
bool PackedTag(uint16_t Code) { return Code == 6 || Code == 21 || Code == 35 || Code == 90; }
// Bodies smaller than this stay with the rest: switching costs the end of a deflate block.
constexpr int64_t MinPackedRun = 16384;

void WriteBodyCompressed(TCompressionStream& Compressor, const uint8_t* Body, int64_t Size) {
    // Walks the tag records (code and length in a UI16, a UI32 length after 0x3F) and hands the
    // bodies of large image tags to the compressor as packed data; a record that runs past the
    // end leaves the rest to be written as it is.
    int64_t written = 0, at = 0;
    while (at + 2 <= Size) {
        const uint16_t head = uint16_t(Body[at] | (Body[at + 1] << 8));
        int64_t length = head & 0x3F, start = at + 2;
        if (length == 0x3F) {
            if (start + 4 > Size) break;
            length = int64_t(Body[start]) | int64_t(Body[start + 1]) << 8 | int64_t(Body[start + 2]) << 16 |
                     int64_t(Body[start + 3]) << 24;
            start += 4;
        }
        if (length > Size - start) break;
        if (PackedTag(uint16_t(head >> 6)) && length >= MinPackedRun) {
            // The JPEG headers (tables, frame and scan headers) before the first start-of-scan
            // marker (FF DA) still shrink under the full search; the entropy-coded data after
            // it does not. Without the marker near the start the whole body is packed.
            const uint8_t* body = Body + start;
            const int64_t searched = std::min<int64_t>(length - 1, 65536);
            for (int64_t i = 0; i < searched; ++i)
                if (body[i] == 0xFF && body[i + 1] == 0xDA) {
                    start += i + 2;
                    length -= i + 2;
                    break;
                }
            Compressor.WriteBuffer(Body + written, start - written);
            Compressor.SetPackedInput(true);
            Compressor.WriteBuffer(Body + start, length);
            Compressor.SetPackedInput(false);
            written = start + length;
        }
        at = start + length;
    }
    Compressor.WriteBuffer(Body + written, Size - written);
}

}  // namespace

void TBasedSWFStream::SaveToStream(TStream& S) {
    TMemoryStream& body = GetBodyStream();
    const int64_t fileLength = body.Size() + GetHeaderSize();
    if (fileLength > int64_t(std::numeric_limits<uint32_t>::max())) throw EWriteError(SWriteError);
    FileLength_ = uint32_t(fileLength);
    body.SetPosition(0);

    if (Compressed_) {
        Signature_ = {'C', 'W', 'S'};
        if (Version_ < 6) Version_ = 6;
        WriteHeader(S, 1);
        // Everything after the first 8 bytes goes through zlib; FileLength stays the
        // uncompressed length.
        TCompressionStream compressor(S);
        compressor.OnProgress = [this](TObject* Sender) { DoCompressProgress(Sender); };
        WriteHeader(compressor, 2);
        WriteBodyCompressed(compressor, static_cast<const uint8_t*>(body.Memory()), body.Size());
        compressor.Finish();
    } else {
        Signature_ = {'F', 'W', 'S'};
        WriteHeader(S, 0);
        S.WriteBuffer(body.Memory(), body.Size());
    }
    body.SetPosition(body.Size());
}


void TBasedSWFStream::SaveToFile(const std::string& FileName) {
    SaveFileThroughTemporary(FileName, [this](TStream& file) { SaveToStream(file); });
}

void TBasedSWFStream::DoCompressProgress(TObject* Sender) {
    if (!OnProgress) return;
    auto* compressor = static_cast<TCompressionStream*>(Sender);
    const double taken = double(compressor->Seek(0, TSeekOrigin::soCurrent));
    // The divisor is the body size less 22; kept at least 1 so that a tiny body cannot divide by 0.
    double divisor = double(GetBodyStream().Size() - 22);
    if (divisor < 1) divisor = 1;
    OnProgress(this, int32_t(Round(taken / divisor * 100)), TSWFProgressKind::Compress);
}
