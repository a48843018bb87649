// The scanner's reading layer: byte-wise input from a stream with characters given back, the
// line and column of the reading position, and the switch back to the including file when an
// included file ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"

class TSourceStateVector;

// GetChar's value at the end of all input; never given back.
inline constexpr int lexEnd = -1;

// A character read, with the position before it was read, so that giving it back restores the
// position exactly (also across line feeds).
struct TLexChar {
    int Char = lexEnd;
    int32_t Line = 1;
    int32_t Column = 0;
};

// One source being read: a stream (borrowed, or owned for an included file), a read buffer and the
// characters given back to it.
class TLexInput {
public:
    explicit TLexInput(TStream& Stream);
    explicit TLexInput(std::unique_ptr<TStream> Owned);
    TLexInput(const TLexInput&) = delete;
    TLexInput& operator=(const TLexInput&) = delete;

    // The next byte (a given-back one first), or lexEnd.
    int ReadByte();
    void GiveBack(const TLexChar& Char) { Pushback_.push_back(Char); }

private:
    TStream* Stream_;
    std::unique_ptr<TStream> Owned_;
    std::vector<uint8_t> Buffer_;
    size_t BufferPos_ = 0;
    bool Ended_ = false;
    std::vector<TLexChar> Pushback_;
};

class TLexReader {
public:
    TLexReader();
    ~TLexReader();
    TLexReader(const TLexReader&) = delete;
    TLexReader& operator=(const TLexReader&) = delete;

    // The compile source (borrowed); clears what is given back.
    void SetInput(TStream& Stream);
    // Line 1, column 0, no file name; the suspended including files are dropped.
    void Reset(TSourceStateVector* IncludeStack);

    // Reads one character and advances the position: a line feed moves to column 0 of the next
    // line, anything else one column on. At the end of an included file reading continues in the
    // file that included it; at the end of all input lexEnd comes back (the position stays).
    TLexChar GetChar();
    // Gives back a character read by GetChar; the position returns to where it was before it.
    void UngetChar(const TLexChar& Char);

    // Suspends the current input on the include stack and reads Stream from line 1 on.
    void BeginInclude(std::unique_ptr<TStream> Stream, const std::string& FileName);
    int32_t IncludeDepth() const;

    int32_t Line() const { return Line_; }
    int32_t Column() const { return Column_; }
    // The included file being read as written in its include line; empty in the compile source.
    const std::string& FileName() const { return FileName_; }

private:
    std::unique_ptr<TLexInput> Input_;
    TSourceStateVector* IncludeStack_ = nullptr;
    int32_t Line_ = 1;
    int32_t Column_ = 0;
    std::string FileName_;
};
