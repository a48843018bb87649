// Reading one tag body that comes from a file of unknown origin. The body (its declared length,
// clamped to what the stream holds) is copied out of the file stream first, so that nothing read
// for the tag reaches into the next record, and every field, count and offset is checked against
// the bytes that remain before it is used. A body that does not hold what its fields claim raises
// EReadError with a message naming the tag.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Types.h"
#include "swf/SWFTools.h"

// Copies a tag body (its declared length, clamped to what Source's stream holds) from Source's
// position into Body, left at its start, and leaves Source at the body's end with no pending bits.
void CopyTagBody(TBitsEngine& Source, uint32_t BodySize, TStream& Body);

class TSWFBodyReader {
public:
    // Copies the body from Source's position and leaves Source at the body's end.
    TSWFBodyReader(TBitsEngine& Source, uint32_t BodySize, std::string TagName);
    TSWFBodyReader(const TSWFBodyReader&) = delete;
    TSWFBodyReader& operator=(const TSWFBodyReader&) = delete;

    // The engine over the body copy, for record readers that check the stream end themselves.
    TBitsEngine& Engine() { return Engine_; }
    int64_t Size() { return Body_.Size(); }
    int64_t Position() { return Body_.Position(); }
    // Moves to a position inside the body and drops pending bits.
    void Seek(int64_t Position);
    // Whole bytes after the position (pending bits not counted).
    int64_t BytesLeft();
    bool AtEnd() { return Engine_.BitCount == 0 && BytesLeft() == 0; }

    uint8_t Byte();
    uint16_t Word();
    uint32_t DWord();
    float Single();
    uint32_t Bits(int32_t Count);
    int32_t SignedBits(int32_t Count);
    // Drops the pending bits of a partly read byte.
    void AlignToByte() { Engine_.FlushBits(false); }
    TRect Rect();
    TSWFMatrixRec Matrix();
    // Count bytes; the result ends at the first 0 byte among them.
    std::string Chars(uint32_t Count);
    // Bytes up to the terminating 0 byte, or up to the end of the body.
    std::string String();

    // Raises the tag's read error unless Count items of ItemBits bits each fit in what is left.
    void CheckBits(int64_t Count, int64_t ItemBits, const std::string& Items);
    void CheckCount(int64_t Count, int64_t ItemSize, const std::string& Items) {
        CheckBits(Count, ItemSize * 8, Items);
    }
    [[noreturn]] void Fail(const std::string& Message) const;

private:
    void NeedBits(int64_t Count);

    std::string TagName_;
    TMemoryStream Body_;
    TBitsEngine Engine_{Body_};
};

// Reads a record straight from the engine's stream and never more than Left bytes of it: a field
// beyond that raises EReadError (naming the tag when TagName is given), not a read into the next
// record. The stream stays right after the fields read, so that a record inside a larger body can
// be read this way too.
class TSWFBoundedReader {
public:
    TSWFBoundedReader(TBitsEngine& BE, uint32_t Left, const char* TagName = nullptr)
        : BE_(BE), Left_(Left), TagName_(TagName) {}

    uint32_t Left() const { return Left_; }
    uint8_t Byte() { Take(1); return BE_.ReadByte(); }
    uint16_t Word() { Take(2); return BE_.ReadWord(); }
    uint32_t DWord() { Take(4); return BE_.ReadDWord(); }
    void Skip(uint32_t Count);
    // Bytes up to the terminating 0 byte, or up to the end of the record.
    std::string String();
    TRect Rect();

private:
    void Take(uint32_t Count);
    [[noreturn]] void Overrun() const;

    TBitsEngine& BE_;
    uint32_t Left_;
    const char* TagName_;
};
