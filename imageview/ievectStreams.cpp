// The vector-objects stream ("IEV"): header, shared bitmaps, and the compressed object records,
// written always in the current version and read in every version from "1" on.
#include "imageview/ievectStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/Clipboard.h"
#include "imagecore/iezlib.h"
#include "imageio/vuridario.h"

namespace {

// The format is registered once, during static initialisation; IEVectClipboardFormat only returns
// the stored value.
const uint16_t vectFormat = RegisterClipboardFormat("VURIDAR VECT");

// The object records inflate to at most this many bytes; more is taken for a damaged stream.
constexpr int64_t MaxObjectBlock = int64_t(1) << 30;
// One object record is at least this long (handle, corners, kind and the fixed fields), so a
// count larger than the bytes left allow is damage.
constexpr int64_t MinRecordBytes = 40;

// The pen style byte of the stream (solid, dash, dot, dash-dot, dash-dot-dot, clear, inside
// frame) and ours (clear second).
uint8_t PenStyleToByte(TPenStyle style) {
    // The table is indexed by the ordinal of our style, so it follows TPenStyle's declaration
    // order. PenStyleFromByte turns the stream byte back into the style.
    static const uint8_t bytes[] = {0, 5, 1, 2, 3, 4, 6};
    return bytes[size_t(style)];
}
TPenStyle PenStyleFromByte(uint8_t value) {
    static const TPenStyle styles[] = {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
                                       TPenStyle::psDashDot, TPenStyle::psDashDotDot, TPenStyle::psClear,
                                       TPenStyle::psInsideFrame};
    // A byte of 7 or more yields psSolid, so a read never indexes past the table.
    return value < 7 ? styles[value] : TPenStyle::psSolid;
}
// Brush styles are written as their ordinal (see WriteObject), so bytes 0 to 7 cast straight back
// and anything larger becomes bsSolid.
TBrushStyle BrushStyleFromByte(uint8_t value) { return value <= 7 ? TBrushStyle(value) : TBrushStyle::bsSolid; }

// --- writing ---

void WriteInt32(TStream& stream, int32_t value) { stream.WriteBuffer(&value, 4); }
// Values go out in the machine's own byte order with no conversion. BlockReader copies them back
// the same way.
void WriteByte(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }
void WriteDouble(TStream& stream, double value) { stream.WriteBuffer(&value, 8); }
void WriteString(TStream& stream, const std::optional<std::string>& text) {
    // A missing text and an empty text both write length 0. The reader always produces a string,
    // so a missing text comes back as an empty one.
    int32_t length = text ? int32_t(text->size()) : 0;
    WriteInt32(stream, length);
    if (length) stream.WriteBuffer(text->data(), length);
}
// This writes a flag byte, then the raw LOGFONTA bytes only when the flag is 1; ReadFont reads the
// same shape.
void WriteFont(TStream& stream, const std::unique_ptr<LOGFONTA>& font) {
    WriteByte(stream, font ? 1 : 0);
    if (font) stream.WriteBuffer(font.get(), sizeof(LOGFONTA));
}

// Fields are written in exactly the order ReadObjectRecord reads them at IEVectStreamVersion, and
// the per-kind blocks appear in the same sequence. A field added here must be read at the same
// spot there, behind a version test.
void WriteObject(TStream& s, hobj handle, const TIEVObjectRec& o) {
    // The handle is stored, but the reader discards it; loaded objects get new handles from
    // AppendObjectCopy.
    WriteInt32(s, handle);
    WriteInt32(s, o.X1), WriteInt32(s, o.Y1), WriteInt32(s, o.X2), WriteInt32(s, o.Y2);
    WriteByte(s, o.Kind);
    WriteByte(s, o.KeepAspectRatio);
    // A record without a shadow writes a default one, so the fixed-length shadow fields are always
    // present.
    TIEVSoftShadow shadow;
    if (o.Shadow) shadow.CopyFrom(*o.Shadow);
    WriteByte(s, shadow.Enabled);
    WriteDouble(s, shadow.Radius);
    WriteInt32(s, shadow.OffsetX), WriteInt32(s, shadow.OffsetY);
    WriteInt32(s, shadow.Intensity);
    // blue, green, red
    s.WriteBuffer(&shadow.ShadowColor, 3);
    WriteString(s, o.Name);
    WriteInt32(s, o.ObjTag);
    WriteInt32(s, int32_t(o.PenColor));
    WriteByte(s, PenStyleToByte(o.PenStyle));
    WriteInt32(s, o.PenWidth);
    WriteInt32(s, int32_t(o.BrushColor));
    WriteByte(s, uint8_t(o.BrushStyle));
    WriteByte(s, o.Flags);
    WriteInt32(s, o.Transparency);
    WriteByte(s, o.Highlighter);
    // A null buffer or a negative length writes 0, so the reader's Count(1) check never meets a
    // negative length from this writer.
    int32_t userLength = o.UserData ? std::max(o.UserDataLength, 0) : 0;
    WriteInt32(s, userLength);
    if (userLength) s.WriteBuffer(o.UserData, userLength);

    if (o.Kind == ievkLINELABEL) {
        WriteInt32(s, int32_t(o.LabelBrushColor));
        WriteByte(s, uint8_t(o.LabelBrushStyle));
        WriteByte(s, o.LabelPosition);
        WriteByte(s, o.LabelShape);
    }
    // A line label gets both its label block (written above) and the line-end block, in that
    // order.
    if (o.Kind == ievkLINE || o.Kind == ievkLINELABEL) {
        WriteByte(s, o.BeginShape), WriteByte(s, o.EndShape);
        WriteInt32(s, o.ShapeWidth), WriteInt32(s, o.ShapeLength);
    }
    if (o.Kind == ievkARC) WriteDouble(s, o.ArcStart), WriteDouble(s, o.ArcEnd);
    // BitmapIndex points into the shared-bitmap table written before the compressed block.
    if (o.Kind == ievkBITMAP) {
        WriteInt32(s, o.BitmapIndex);
        WriteByte(s, o.BitmapBorder);
        WriteString(s, o.Text);
    }
    if (o.Kind == ievkTEXT || o.Kind == ievkLINELABEL || o.Kind == ievkPLUGIN) {
        WriteByte(s, o.TextAlign);
        WriteByte(s, o.TextAutoSize);
        WriteString(s, o.Text);
        WriteFont(s, o.Font);
        // The char angle follows only when there are curve points. With no points the reader sets
        // the angle to -10 itself.
        WriteInt32(s, int32_t(o.CurvePoints.size()));
        if (!o.CurvePoints.empty()) {
            for (const TIEDPoint& point : o.CurvePoints) WriteDouble(s, point.X), WriteDouble(s, point.Y);
            WriteInt32(s, o.CurveCharAngle);
        }
    }
    if (o.Kind == ievkMEMO) {
        WriteString(s, o.Text);
        WriteFont(s, o.Font);
        // Exactly one int32 is written per text byte, and the writer pads with 0 where the format
        // array is shorter. The reader derives the count from the text written just above, so the
        // two must agree.
        size_t length = o.Text ? o.Text->size() : 0;
        WriteByte(s, o.MemoCharFormats ? 1 : 0);
        if (o.MemoCharFormats)
            for (size_t i = 0; i < length; ++i)
                WriteInt32(s, i < o.MemoCharFormats->size() ? (*o.MemoCharFormats)[i] : 0);
        int32_t formatCount = o.MemoFormats ? int32_t(o.MemoFormats->size()) : 0;
        WriteInt32(s, formatCount);
        // The TIETextFormat entries are written as raw struct bytes.
        if (formatCount) s.WriteBuffer(o.MemoFormats->data(), int64_t(formatCount) * sizeof(TIETextFormat));
        WriteByte(s, o.MemoUniformFormat);
        WriteByte(s, o.TextAutoSize);
        WriteInt32(s, o.MemoLineSpacing);
        WriteInt32(s, int32_t(o.MemoBorderColor));
        WriteByte(s, PenStyleToByte(o.MemoBorderStyle));
        WriteByte(s, o.TextAlign);
        WriteInt32(s, o.MemoLineHeight);
        WriteByte(s, o.MemoHasBitmap);
        if (o.MemoHasBitmap) WriteInt32(s, o.BitmapIndex), WriteByte(s, o.BitmapBorder);
        // Every element of the fixed-size margin array is written; readers from version 'H' read
        // the same number.
        for (double margin : o.MemoMargins) WriteDouble(s, margin);
        WriteByte(s, uint8_t(o.MemoBrushStyle));
    }
    // TextEditable is written for every kind, between the memo and ruler blocks; the reader takes
    // it at the same point.
    WriteByte(s, o.TextEditable);
    if (o.Kind == ievkRULER) {
        WriteByte(s, o.RulerUnit);
        WriteByte(s, o.RulerType);
        WriteFont(s, o.Font);
    }
    if (o.Kind == ievkPOLYLINE) {
        WriteInt32(s, int32_t(o.Points.size()));
        for (const TPoint& point : o.Points) WriteInt32(s, point.X), WriteInt32(s, point.Y);
        WriteInt32(s, o.PointFrame.Left), WriteInt32(s, o.PointFrame.Top);
        WriteInt32(s, o.PointFrame.Right), WriteInt32(s, o.PointFrame.Bottom);
        WriteByte(s, o.Closed);
    }
    // AnglePoints is a fixed array, so no count precedes it.
    if (o.Kind == ievkANGLE) {
        for (const TPoint& point : o.AnglePoints) WriteInt32(s, point.X), WriteInt32(s, point.Y);
        WriteFont(s, o.Font);
    }
    if (o.Kind == ievkPLUGIN) {
        std::string className = o.Plugin ? IEVPluginClassName(*o.Plugin) : std::string();
        // The plug-in data carries no length of its own. A reader must therefore know the class in
        // order to find where the next record begins.
        WriteByte(s, className.empty() ? 0 : 1);
        if (!className.empty()) {
            WriteString(s, className);
            o.Plugin->SaveToStream(s);
        }
    }
}

// --- reading ---

// Reads from the inflated object block; every length is checked against what is left, and a
// read past the end raises EReadError (the whole load then fails).
class BlockReader {
public:
    // The reader keeps only a reference, so the vector must outlive it; the load keeps both in the
    // same scope.
    explicit BlockReader(const std::vector<uint8_t>& data) : data_(data) {}
    int64_t Left() const { return int64_t(data_.size()) - position_; }
    void Read(void* buffer, int64_t count) {
        // The bounds are checked before copying, and the position moves only after a check
        // succeeds.
        if (count < 0 || count > Left()) throw EReadError("Vector objects: the object data ends early");
        if (count) std::memcpy(buffer, data_.data() + position_, size_t(count));
        position_ += count;
    }
    int32_t Int32() { int32_t v; Read(&v, 4); return v; }
    uint8_t Byte() { uint8_t v; Read(&v, 1); return v; }
    bool Bool() { return Byte() != 0; }
    double Double() { double v; Read(&v, 8); return v; }
    // A count of items of itemSize bytes each that must all still be there.
    int32_t Count(int64_t itemSize) {
        int32_t count = Int32();
        // The product is formed in 64 bits, so no int32 count can overflow it. Example: a count of
        // 1,000,000 with itemSize 16 needs 16,000,000 bytes left.
        if (count < 0 || int64_t(count) * itemSize > Left()) throw EReadError("Vector objects: a count exceeds the data");
        return count;
    }
    std::string String() {
        int32_t length = Count(1);
        // The length has already been bounded by Count(1), so a damaged length cannot force a huge
        // allocation.
        std::string text(size_t(length), '\0');
        Read(text.data(), length);
        return text;
    }
    // The remaining bytes as a stream, for plug-in data; the plug-in's reads are taken over.
    TReadOnlyMemoryStream Rest() { return TReadOnlyMemoryStream(data_.data() + position_, Left()); }
    // The plug-in's reported position is clamped to 0..Left(), so the reader never moves outside
    // the block.
    void Skip(int64_t count) { position_ += std::clamp<int64_t>(count, 0, Left()); }

private:
    const std::vector<uint8_t>& data_;
    int64_t position_ = 0;
};

// This mirrors WriteFont: a flag byte, then the raw LOGFONTA bytes.
std::unique_ptr<LOGFONTA> ReadFont(BlockReader& r) {
    if (!r.Bool()) return nullptr;
    auto font = std::make_unique<LOGFONTA>();
    r.Read(font.get(), sizeof(LOGFONTA));
    return font;
}

// The font of a ruler or angle from a version that stored none: the template's, resized, "Arial".
std::unique_ptr<LOGFONTA> DefaultFont(const TIEVObjectRec& templ, int32_t height) {
    // Without a template font, a value-initialised LOGFONTA is used and only the height and face
    // name are set.
    auto font = std::make_unique<LOGFONTA>(templ.Font ? *templ.Font : LOGFONTA{});
    font->lfHeight = height;
    SetFaceName(*font, "Arial");
    return font;
}

// A record read from the stream, held until the whole stream has been read.
struct ReadObject {
    // The record owns no user data; those bytes are kept in UserData until the commit copies them
    // into malloc'd memory.
    TIEVObjectRec Record;
    std::vector<uint8_t> UserData;
};

// Reads one record (of any kind but 0, whose nested records the caller reads next) in version v.
// Returns the nested-record count of a kind-0 record, else 0.
int32_t ReadObjectRecord(BlockReader& r, char v, const TIEVObjectRec& templ, ReadObject& out) {
    TIEVObjectRec& o = out.Record;
    // Fields a version does not carry keep the template's values, without its owned data.
    static_cast<TIEVObjectFields&>(o) = templ;
    o.BitmapIndex = -1;
    o.UserData = nullptr;
    o.UserDataLength = 0;
    o.KeepAspectRatio = false;
    o.Highlighter = false;
    o.MemoHasBitmap = false;
    o.BitmapBorder = false;
    o.MemoUniformFormat = true;
    o.Shadow = std::make_unique<TIEVSoftShadow>();
    o.Shadow->OffsetX = 2;
    // Versions before '=' store no shadow offsets, so these two become the defaults.
    o.Shadow->OffsetY = 2;

    // Versions compare by character code: digits come before ':' to '@', which come before the
    // letters. So '<' (0x3C) lies between '9' and 'A'. The stored handle is read and dropped.
    if (v >= '<') r.Int32();
    o.X1 = r.Int32(), o.Y1 = r.Int32(), o.X2 = r.Int32(), o.Y2 = r.Int32();
    o.Kind = TIEVKind(r.Byte());
    // Any byte above ievkPLUGIN makes the record, and so the whole load, fail.
    if (o.Kind > ievkPLUGIN) throw EReadError("Vector objects: unknown object kind");
    if (v >= 'M') o.KeepAspectRatio = r.Bool();
    if (v >= '=') {
        o.Shadow->Enabled = r.Bool();
        o.Shadow->Radius = r.Double();
        o.Shadow->OffsetX = r.Int32();
        o.Shadow->OffsetY = r.Int32();
    }
    if (v >= 'O') {
        o.Shadow->Intensity = r.Int32();
        r.Read(&o.Shadow->ShadowColor, 3);
    }
    o.Name = r.String();
    o.ObjTag = r.Int32();
    o.PenColor = TColor(r.Int32());
    o.PenStyle = PenStyleFromByte(r.Byte());
    o.PenWidth = r.Int32();
    o.BrushColor = TColor(r.Int32());
    o.BrushStyle = BrushStyleFromByte(r.Byte());
    o.Flags = r.Byte();
    // Versions before '=' have no transparency field and get full opacity, 255.
    o.Transparency = v >= '=' ? r.Int32() : 255;
    if (v >= '@') o.Highlighter = r.Bool();
    if (v >= 'I') {
        // User data, present from 'I' on, goes into out.UserData rather than the record.
        int32_t length = r.Count(1);
        out.UserData.resize(size_t(length));
        r.Read(out.UserData.data(), length);
    }
    int32_t nested = 0;
    // Each nested record needs at least MinRecordBytes, so 100 bytes left allow a nested count of
    // at most 2.
    if (o.Kind == ievkNONE) nested = r.Count(MinRecordBytes);
    if (o.Kind == ievkLINELABEL) {
        o.LabelBrushColor = TColor(r.Int32());
        o.LabelBrushStyle = BrushStyleFromByte(r.Byte());
        o.LabelPosition = r.Byte();
        // Shape bytes above iesELLIPSE are clamped; versions before 'P' get a rectangle.
        o.LabelShape = v >= 'P' ? TIEVLabelShape(std::min<uint8_t>(r.Byte(), iesELLIPSE)) : iesRECTANGLE;
    }
    if (o.Kind == ievkLINE || o.Kind == ievkLINELABEL) {
        o.BeginShape = TIEVLineEnd(r.Byte());
        o.EndShape = TIEVLineEnd(r.Byte());
        o.ShapeWidth = r.Int32();
        o.ShapeLength = r.Int32();
    }
    if (o.Kind == ievkARC) o.ArcStart = r.Double(), o.ArcEnd = r.Double();
    if (o.Kind == ievkBITMAP) {
        o.BitmapIndex = r.Int32();
        if (v >= 'B') o.BitmapBorder = r.Bool();
        if (v >= 'F') o.Text = r.String();
    }
    if (o.Kind == ievkTEXT || o.Kind == ievkLINELABEL || o.Kind == ievkPLUGIN) {
        o.TextAlign = v >= '4' ? r.Byte() : 0;
        o.TextAutoSize = v >= '9' ? r.Bool() : false;
        o.Text = r.String();
        o.Font = ReadFont(r);
        // -10 remains the angle whenever no curve points are read.
        o.CurveCharAngle = -10;
        int32_t curveCount = v >= '?' ? r.Count(16) : 0;
        if (curveCount > 0) {
            o.CurvePoints.resize(size_t(curveCount));
            for (TIEDPoint& point : o.CurvePoints) point.X = r.Double(), point.Y = r.Double();
            o.CurveCharAngle = r.Int32();
        }
    }
    if (o.Kind == ievkMEMO) {
        o.Text = r.String();
        o.Font = ReadFont(r);
        // r.String() has just set Text, so dereferencing it is valid.
        size_t length = o.Text->size();
        // Before "C" the character formats are always there.
        bool hasCharFormats = v >= 'C' ? r.Bool() : true;
        if (hasCharFormats) {
            // Four bytes per character must remain before the array is allocated.
            if (int64_t(length) * 4 > r.Left()) throw EReadError("Vector objects: memo formats exceed the data");
            // The array has one more zero entry than the characters read.
            std::vector<int32_t> charFormats(length + 1, 0);
            for (size_t i = 0; i < length; ++i) charFormats[i] = r.Int32();
            o.MemoCharFormats = std::move(charFormats);
        }
        int32_t formatCount = r.Count(sizeof(TIETextFormat));
        o.MemoFormats = std::make_unique<TIETextFormatList>(size_t(formatCount));
        if (formatCount) r.Read(o.MemoFormats->data(), int64_t(formatCount) * sizeof(TIETextFormat));
        // Every character must name one of the formats.
        if (o.MemoCharFormats)
            for (int32_t& index : *o.MemoCharFormats)
                if (index < 0 || index >= std::max(formatCount, 1)) index = 0;
        o.MemoUniformFormat = r.Bool();
        o.TextAutoSize = r.Bool();
        o.MemoLineSpacing = r.Int32();
        o.MemoBorderColor = TColor(r.Int32());
        o.MemoBorderStyle = PenStyleFromByte(r.Byte());
        o.TextAlign = r.Byte();
        o.MemoLineHeight = r.Int32();
        o.MemoHasBitmap = v >= 'I' ? r.Bool() : false;
        if (o.MemoHasBitmap) {
            o.BitmapIndex = r.Int32();
            o.BitmapBorder = r.Bool();
        }
        if (v >= 'H')
            for (double& margin : o.MemoMargins) margin = r.Double();
        else
            std::fill(std::begin(o.MemoMargins), std::end(o.MemoMargins), 0.0);
        o.MemoBrushStyle = v >= 'L' ? BrushStyleFromByte(r.Byte()) : TBrushStyle::bsSolid;
    }
    o.TextEditable = v >= 'J' ? r.Bool() : true;
    if (o.Kind == ievkRULER) {
        // A unit or type byte past the enum's last value is clamped to that value.
        if (v >= '5') o.RulerUnit = TIEUnits(std::min<uint8_t>(r.Byte(), ieuNANOMETERS)), o.RulerType = TIEVRulerType(std::min<uint8_t>(r.Byte(), iertEND));
        // Rulers from before 'A' stored no font and get the template's font at height 12.
        o.Font = v >= 'A' ? ReadFont(r) : DefaultFont(templ, 12);
    }
    if (o.Kind == ievkPOLYLINE) {
        if (v >= '8') {
            int32_t count = r.Count(8);
            o.Points.resize(size_t(count));
            for (TPoint& point : o.Points) point.X = r.Int32(), point.Y = r.Int32();
            o.PointFrame.Left = r.Int32(), o.PointFrame.Top = r.Int32();
            o.PointFrame.Right = r.Int32(), o.PointFrame.Bottom = r.Int32();
        }
        o.Closed = v >= ';' ? r.Bool() : false;
    }
    if (o.Kind == ievkANGLE) {
        if (v >= ':')
            for (TPoint& point : o.AnglePoints) point.X = r.Int32(), point.Y = r.Int32();
        o.Font = v >= 'K' ? ReadFont(r) : DefaultFont(templ, 10);
    }
    if (o.Kind == ievkPLUGIN && v >= 'N' && r.Bool()) {
        std::string className = r.String();
        // IEVCreatePlugin maps the class name to a new plug-in, or to null when the name is
        // unknown.
        o.Plugin = IEVCreatePlugin(className);
        // Its data length is not stored, so an unknown class cannot be skipped.
        if (!o.Plugin) throw EReadError("Vector objects: plug-in class \"" + className + "\" is not registered");
        // Record is set before Initialize and LoadFromStream run.
        o.Plugin->Record = &o;
        o.Plugin->Initialize();
        TReadOnlyMemoryStream rest = r.Rest();
        o.Plugin->LoadFromStream(rest);
        // The reader advances by exactly what the plug-in consumed from the remaining bytes.
        r.Skip(rest.Position());
    }
    return nested;
}

// A shared bitmap: PNG from version "3", BMP before; versions "7" to "<" add the alpha rows.
std::unique_ptr<TIEBitmap> ReadSharedBitmap(TStream& stream, char v) {
    auto bitmap = std::make_unique<TIEBitmap>();
    {
        // The IO object is scoped, so it is released before the alpha block is read.
        TVuridArIO io;
        io.SetAttachedIEBitmap(bitmap.get());
        if (v >= '3')
            io.LoadFromStreamPNG(stream);
        else
            io.LoadFromStreamBMP(stream);
    }
    // Only versions '7' through '<' follow the image with an int32 length and a zlib-packed alpha
    // block.
    if (v >= '7' && v <= '<') {
        int32_t length = 0;
        stream.ReadBuffer(&length, 4);
        // The length must fit in the bytes left in the stream before the buffer is allocated.
        if (length < 0 || length > stream.Size() - stream.Position())
            throw EReadError("Vector objects: the alpha block exceeds the stream");
        std::vector<uint8_t> packed(static_cast<size_t>(length));
        stream.ReadBuffer(packed.data(), length);
        if (bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0) {
            TIEBitmap& alpha = *bitmap->GetAlphaChannel();
            int64_t rowLength = alpha.GetRowLen();
            // needed is the size of the full inflated alpha image: row length times height.
            int64_t needed = rowLength * alpha.GetHeight();
            std::vector<uint8_t> rows;
            int32_t produced = 0;
            IEZDecompressBuffer(packed.data(), length, rows, 0, produced, needed);
            // Last row first.
            for (int32_t row = 0; row < alpha.GetHeight(); ++row) {
                // Bitmap row 0 takes the last stored row. With height 4, row 0 reads from offset 3
                // × rowLength.
                int64_t offset = int64_t(alpha.GetHeight() - 1 - row) * rowLength;
                // The loop stops at the first row whose stored bytes lie beyond what was inflated.
                if (offset + rowLength > produced) break;
                std::memcpy(alpha.GetScanline(row), rows.data() + offset, size_t(rowLength));
            }
            // SyncFull follows the direct scanline writes.
            alpha.SyncFull();
        }
    }
    return bitmap;
}

// Inflates the object block that follows at the stream's position.
std::vector<uint8_t> InflateObjectBlock(TStream& stream) {
    // The inflater reads from the stream's current position, just past the shared bitmaps.
    TZDecompressionStream inflater(stream);
    std::vector<uint8_t> block;
    uint8_t buffer[65536];
    for (;;) {
        int64_t got = inflater.Read(buffer, sizeof buffer);
        if (got <= 0) break;
        // The cap, MaxObjectBlock (1,073,741,824 bytes), is checked before each append; exceeding
        // it throws and fails the load.
        if (int64_t(block.size()) + got > MaxObjectBlock) throw EReadError("Vector objects: the object block is too large");
        block.insert(block.end(), buffer, buffer + got);
    }
    return block;
}

}  // namespace

uint16_t IEVectClipboardFormat() { return vectFormat; }

bool IEIsVectStream(TStream& stream) {
    int64_t start = stream.Position();
    char header[4] = {};
    // The version must lie within IEVectStreamOldestVersion..IEVectStreamVersion in character
    // order.
    bool result = stream.Read(header, 4) == 4 && std::memcmp(header, "IEV", 3) == 0 &&
                  header[3] >= IEVectStreamOldestVersion && header[3] <= IEVectStreamVersion;
    // The position is restored whether or not the test passed.
    stream.SetPosition(start);
    return result;
}

bool IEIsAllStream(TStream& stream, const std::function<bool(TStream&)>& isLayersStream) {
    int64_t start = stream.Position();
    int32_t offset = 0;
    bool result = false;
    // The offset is an absolute position and must lie within the stream before the layers test is
    // tried.
    if (stream.Read(&offset, 4) == 4 && offset >= 0 && offset <= stream.Size()) {
        result = isLayersStream && isLayersStream(stream);
        if (result) {
            stream.SetPosition(offset);
            result = IEIsVectStream(stream);
        }
    }
    stream.SetPosition(start);
    return result;
}

void IEVSaveObjectsToStream(TIEVectObjectStore& store, double scale, TStream& stream) {
    // Packing first makes the table indices written here the ones the objects' BitmapIndex values
    // refer to.
    store.PackSharedBitmaps();
    int64_t start = stream.Position();
    stream.WriteBuffer("IEV", 3);
    WriteByte(stream, uint8_t(IEVectStreamVersion));
    // This is a placeholder for the total size, patched once the end position is known.
    WriteInt32(stream, 0);
    WriteDouble(stream, scale);
    const auto& table = store.SharedBitmaps();
    WriteInt32(stream, int32_t(table.size()));
    // The template record's bitmap counts as a use but is not saved as an object.
    int32_t templateIndex = store.GetObjRecord(IEV_CURRENT_OBJECT)->BitmapIndex;
    for (size_t i = 0; i < table.size(); ++i) {
        // The template is not an object: an entry only it uses is written empty.
        int32_t uses = table[i].UseCount - (int32_t(i) == templateIndex ? 1 : 0);
        WriteInt32(stream, uses);
        if (uses > 0) {
            TVuridArIO io;
            io.SetAttachedIEBitmap(table[i].Bitmap.get());
            io.SaveToStreamPNG(stream);
        }
    }
    {
        // Finish runs and the deflater is destroyed before the end position is read, so every
        // compressed byte is already in the stream.
        TZCompressionStream deflater(stream, zcDefault);
        const std::vector<hobj>& list = store.ObjectList();
        WriteInt32(deflater, int32_t(list.size()));
        for (hobj handle : list) WriteObject(deflater, handle, *store.GetObjRecord(handle));
        deflater.Finish();
    }
    int64_t end = stream.Position();
    stream.SetPosition(start + 4);
    // The size runs from the "IEV" signature to the end. For example, start 100 and end 1600 put
    // 1500 at position 104.
    WriteInt32(stream, int32_t(end - start));
    stream.SetPosition(end);
}

bool IEVLoadObjectsFromStream(TIEVectObjectStore& store, double& scale, TStream& stream) {
    char header[4] = {};
    if (stream.Read(header, 4) != 4 || std::memcmp(header, "IEV", 3) != 0 || header[3] < IEVectStreamOldestVersion ||
        header[3] > IEVectStreamVersion)
        return false;
    // Every version test below compares against this character.
    const char version = header[3];

    // Everything is read first, so that a damaged stream leaves the objects as they were.
    double storedScale = 1.0;
    std::vector<std::unique_ptr<TIEBitmap>> bitmaps;
    std::vector<ReadObject> objects;
    try {
        int32_t ignoredSize = 0;
        stream.ReadBuffer(&ignoredSize, 4);
        // Version '1' stored the scale as an int32; later versions store a double.
        if (version == '1') {
            int32_t intScale = 0;
            stream.ReadBuffer(&intScale, 4);
            storedScale = intScale;
        } else {
            stream.ReadBuffer(&storedScale, 8);
        }
        int32_t entries = 0;
        stream.ReadBuffer(&entries, 4);
        // Every entry holds at least its use count.
        if (entries < 0 || int64_t(entries) * 4 > stream.Size() - stream.Position()) return false;
        bitmaps.resize(size_t(entries));
        for (auto& bitmap : bitmaps) {
            int32_t uses = 0;
            stream.ReadBuffer(&uses, 4);
            // Entries with no uses stay null in the new table.
            if (uses > 0) bitmap = ReadSharedBitmap(stream, version);
        }

        std::vector<uint8_t> block = InflateObjectBlock(stream);
        BlockReader reader(block);
        const TIEVObjectRec& templ = *store.GetObjRecord(IEV_CURRENT_OBJECT);
        // A kind-0 record stands for the records nested in it, read as if they followed at this
        // level; counts are bounded by the bytes left, so the loop ends.
        int64_t pending = reader.Count(MinRecordBytes);
        while (pending-- > 0) {
            ReadObject object;
            // Kind-0 records are not kept. A top count of 2 whose first record nests 3 goes 2→1→4,
            // reading four more records.
            int32_t nested = ReadObjectRecord(reader, version, templ, object);
            if (object.Record.Kind == ievkNONE)
                pending += nested;
            else
                objects.push_back(std::move(object));
        }
    } catch (const std::exception&) {
        // Any exception while reading, including EReadError, leaves the store exactly as it was.
        return false;
    }

    // The template is not an object: its picture is kept aside while the table is replaced.
    bool sharing = store.ShareBitmaps;
    // ShareBitmaps stays on while the table is rebuilt; the old value returns at the end.
    store.ShareBitmaps = true;
    std::unique_ptr<TIEBitmap> templatePicture;
    if (TIEBitmap* picture = store.GetSharedBitmap(store.GetObjRecord(IEV_CURRENT_OBJECT)->BitmapIndex)) {
        templatePicture = std::make_unique<TIEBitmap>();
        templatePicture->Assign(picture);
        // A copy of the template's picture is kept, and the template is detached before the table
        // is replaced.
        store.SetObjBitmap(IEV_CURRENT_OBJECT, nullptr);
    }
    // No undo snapshot for this deletion.
    auto beginUndo = std::move(store.Host.BeginObjUndo);
    // The undo hook is set aside so DeleteAllObjects takes no snapshot; it is put back right
    // after.
    store.Host.BeginObjUndo = nullptr;
    store.DeleteAllObjects();
    store.Host.BeginObjUndo = std::move(beginUndo);
    // The loaded table replaces the old one, so the objects' BitmapIndex values refer to it.
    store.SetSharedBitmapTable(std::move(bitmaps));

    for (ReadObject& object : objects) {
        hobj handle = store.AppendObjectCopy(object.Record);
        if (!object.UserData.empty()) {
            // The record keeps user data as malloc'd memory, so the bytes are copied out of the
            // vector.
            void* data = std::malloc(object.UserData.size());
            std::memcpy(data, object.UserData.data(), object.UserData.size());
            TIEVObjectRec& record = *store.GetObjRecord(handle);
            record.UserData = data;
            record.UserDataLength = int32_t(object.UserData.size());
        }
    }
    store.ShareBitmaps = sharing;
    // The saved picture goes back on the template only after ShareBitmaps is restored.
    if (templatePicture) store.SetObjBitmap(IEV_CURRENT_OBJECT, templatePicture.get());
    scale = storedScale;
    if (store.Host.FullUpdate) store.Host.FullUpdate();
    return true;
}

void TIEVectUndoList::Save(TIEVectObjectStore& store, double scale) {
    // A Limit of 0 or less takes no snapshot and leaves the list as it is.
    if (Limit <= 0) return;
    auto snapshot = std::make_unique<TMemoryStream>();
    IEVSaveObjectsToStream(store, scale, *snapshot);
    while (int32_t(snapshots_.size()) >= Limit) snapshots_.erase(snapshots_.begin());
    snapshots_.push_back(std::move(snapshot));
}
