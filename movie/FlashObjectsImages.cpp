/*
 * Loads the pixels of a movie bitmap character and writes them as a JPEG or lossless bitmap tag.
 * JPEG files may stay on disk, sources are re-encoded as baseline JPEG in memory, BMP pixels are
 * held by a reader, and ready-made bytes go into a memory stream; DataKind_ records which of these
 * holds the data. Lossless bytes are built lazily: loaders and alpha setters only reset
 * DataStream_, and WriteToStream calls BuildLosslessData when it finds no data. A JPEG's alpha
 * lives apart in AlphaData_, one byte per pixel, and selects the DefineBitsJPEG3 form.
 */
#include "movie/FlashObjectsImages.h"

#include <limits>
#include <vector>

#include "graphics/JPEG.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFXMLTools.h"

// An empty std::function until set; LoadFromFile tests it before calling it.
TImageLoaderHook ImageLoaderHook;

namespace {

// The extension in upper case without its dot.
std::string UpperExtension(const std::string& FileName) {
    // For "photo.jpeg" the extension ".jpeg" becomes "JPEG"; a name without an extension gives an
    // empty string, which no branch of LoadFromFile accepts.
    std::string ext = UpperCase(ExtractFileExt(FileName));
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return ext;
}

// A colour byte multiplied by its alpha: lossless bitmaps with alpha hold premultiplied colours.
uint8_t Premultiply(uint8_t Value, uint8_t Alpha) {
    // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255 returns the
    // value unchanged and alpha 0 returns 0.
    return uint8_t((uint32_t(Value) * Alpha + 127) / 255);
}

// A tag body must fit its 32-bit length field, with room for the fields around the data.
void CheckTagDataSize(int64_t Size) {
    // Anything above 4294967279 bytes (the 32-bit maximum less 16) is refused before a tag is
    // started.
    if (Size > int64_t(std::numeric_limits<uint32_t>::max()) - 16)
        throw Exception(Format("Image data of %d bytes is too large for an SWF bitmap tag", Size));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creating and loading

TFlashImage::TFlashImage(TFlashMovie* Movie, const std::string& FileName) : TFlashIDObject(Movie) {
    // With an empty name the image has no data (dkNone) until a loader is called.
    if (!FileName.empty()) LoadFromFile(FileName);
}

TFlashImage::~TFlashImage() = default;

// Size and format fields are kept; only the data holders and their kind are cleared.
void TFlashImage::DropData() {
    DataStream_.reset();
    AlphaData_.reset();
    Reader_.reset();
    DataKind_ = dkNone;
}

// The name is stored first, so it is set even when OnLoadImage takes over the load.
void TFlashImage::LoadFromFile(const std::string& FileName) {
    FileName_ = FileName;
    if (Owner() && Owner()->OnLoadImage) {
        bool Continue = true;
        Owner()->OnLoadImage(*this, FileName, Continue);
        // A handler that clears Continue leaves the rest of the image's fields as they were before
        // this call.
        if (!Continue) return;
    }
    const std::string ext = UpperExtension(FileName);
    // Cleared before any branch, so the hook and BMP branches start from a non-JPEG image without
    // alpha.
    IsJPEG_ = false;
    HasAlpha_ = false;
    if (ext == "JPG" || ext == "JPEG") {
        DropData();
        IsJPEG_ = true;
        // The frame header is found where the decoder finds it. A size the JPEG graphic would
        // refuse to decode is refused here, before the file is decoded or stored as it is.
        TJPEGFrameHeader frame;
        const bool hasFrame = ReadJPEGFrameHeader(FileName, frame);
        if (hasFrame) CheckJPEGImageSize(frame.Width, frame.Height);
        // Only a Huffman sequential frame gives a size that is trusted; any other frame leaves the
        // size at 0 until re-encoding sets it.
        const bool sequential = hasFrame && IsHuffmanSequentialFrame(frame.Code);
        Width_ = sequential ? frame.Width : 0;
        Height_ = sequential ? frame.Height : 0;
        // With conversion off, every JPEG is kept as a file reference, even one of unknown size.
        if (!ConvertProgressive_ || (sequential && frame.Width != 0 && frame.Height != 0)) {
            // The file is not read now: WriteImageData opens it each time the tag is written, so
            // it must still exist then.
            DataKind_ = dkJPEGFile;
            return;
        }
        // Baseline and extended sequential files go in as they are. Any other file (progressive,
        // or a kind players cannot show) is decoded and stored as a baseline JPEG, so that the
        // image never goes out without data.
        TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        // Always forces the re-encode even when the decoder does not report the file as
        // progressive; the file is closed when this branch ends, after its pixels are in memory.
        ConvertToBaseline(file, true);
    } else if (ext == "BMP") {
        GetReader().LoadFromFile(FileName);
        SetupFromReader();
    } else if (ImageLoaderHook) {
        ImageLoaderHook(*this, FileName);
    } else {
        throw Exception("Image format \"" + ext + "\" not supported!");
    }
}

bool TFlashImage::ConvertToBaseline(TStream& Source, bool Always) {
    // Rewound because Source may be the image's own data stream, already read from.
    Source.SetPosition(0);
    TJPEGImage source;
    source.LoadFromStream(Source);
    // Without Always, a non-progressive JPEG is left as it is and false is returned; only the
    // stream's position has changed.
    if (!Always && !source.ProgressiveEncoding()) return false;
    TBitmap bitmap;
    bitmap.Assign(source.Bitmap());
    TJPEGImage baseline;
    baseline.SetProgressiveEncoding(false);
    baseline.SetCompressionQuality(90);
    // Decoded pixels go through a bitmap and are encoded again as baseline at quality 90.
    baseline.Assign(bitmap);
    auto encoded = std::make_unique<TMemoryStream>();
    baseline.SaveToStream(*encoded);
    Width_ = uint16_t(bitmap.Width());
    Height_ = uint16_t(bitmap.Height());
    // When Source was the old DataStream_, it is freed here, only after its bytes are fully
    // decoded.
    DataStream_ = std::move(encoded);
    DataKind_ = dkBaseline;
    return true;
}

void TFlashImage::LoadDataFromStream(TStream& Stream, bool IsJPEG, uint16_t Width, uint16_t Height) {
    // Lossless bytes given here keep format lfUnknown, which WriteToStream refuses, so they need
    // the Ex form with a format.
    LoadDataFromStreamEx(Stream, IsJPEG, Width, Height, lfUnknown, 0, false);
}

void TFlashImage::LoadDataFromStreamEx(TStream& Stream, bool IsJPEG, uint16_t Width, uint16_t Height,
                                       uint8_t LosslessFormat, int32_t ColorCount, bool HasAlpha) {
    // The reader goes too, so the lossless data cannot be rebuilt later; the given bytes must be
    // complete.
    DropData();
    IsJPEG_ = IsJPEG;
    Width_ = Width;
    Height_ = Height;
    if (IsJPEG) {
        // The alpha plane went with the old data.
        HasAlpha_ = false;
    } else {
        // Rows are taken as unpadded: the given bytes are written as they are.
        RowWidth_ = Width;
        LosslessFormat_ = LosslessFormat;
        HasAlpha_ = HasAlpha;
        ColorCount_ = ColorCount;
    }
    auto data = std::make_unique<TMemoryStream>();
    data->CopyFrom(Stream, 0);
    DataStream_ = std::move(data);
    DataKind_ = dkMemory;
}

void TFlashImage::LoadFromBitmap(HBITMAP Bitmap) {
    // A reader from an earlier load is reused; SetupFromReader then replaces every size and format
    // field.
    GetReader().LoadFromHandle(Bitmap);
    SetupFromReader();
}

void TFlashImage::LoadFromBMPStream(TStream& Stream) {
    GetReader().LoadFromStream(Stream);
    SetupFromReader();
    IsJPEG_ = false;
}

void TFlashImage::SetupFromReader() {
    // Callers create the reader first (GetReader) or check it before calling.
    TBMPReader& reader = *Reader_;
    // Checked before any field changes, so a refused image keeps its old state.
    if (reader.Width() > 0xFFFF || reader.RowCount() > 0xFFFF)
        throw Exception(Format("An image of %d x %d pixels is too large for a movie (at most 65535 x 65535)",
                               reader.Width(), reader.RowCount()));
    // New pixels: whatever data was built or loaded before is no longer theirs.
    DataStream_.reset();
    AlphaData_.reset();
    IsJPEG_ = false;
    HasAlpha_ = false;
    Width_ = uint16_t(reader.Width());
    Height_ = uint16_t(reader.RowCount());
    // Only palette images count colours; the others leave 0, which WriteToStream does not read for
    // them.
    ColorCount_ = 0;
    switch (reader.BitCount()) {
        case 1:
        case 4:
        case 8:
            LosslessFormat_ = lfPalette;
            ColorCount_ = reader.CountColors();
            // Palette rows are padded to a multiple of 4 bytes: width 5 gives 8, width 65535 gives
            // 65536.
            RowWidth_ = (uint32_t(Width_) + 3) / 4 * 4;
            // CountColors has moved the transparent entry along with the palette.
            HasAlpha_ = reader.TransparentIndex != -1;
            // Runs after LosslessFormat_ and ColorCount_ are set, since SetAlphaIndex ignores
            // indexes unless both allow it; the entry becomes fully transparent.
            if (HasAlpha_) SetAlphaIndex(uint8_t(reader.TransparentIndex), 0);
            break;
        case 16:
            // 5-5-5 pixels are the 15-bit format; other layouts (5-6-5) would lose their colours
            // there and go as 24-bit pixels.
            if (reader.RedBits() == 5 && reader.GreenBits() == 5 && reader.BlueBits() == 5) {
                LosslessFormat_ = lfRGB15;
                // Two bytes a pixel, rounded up to an even pixel count so that rows stay 4-byte
                // aligned: width 5 gives 6 pixels, 12 bytes.
                RowWidth_ = uint32_t(Width_) + (Width_ & 1);
            } else {
                LosslessFormat_ = lfRGB24;
                // These rows are written at 4 bytes a pixel, which are already aligned, so no
                // padding is added.
                RowWidth_ = Width_;
            }
            break;
        case 24:
            LosslessFormat_ = lfRGB24;
            RowWidth_ = Width_;
            break;
        case 32:
            LosslessFormat_ = lfARGB32;
            RowWidth_ = Width_;
            // A 32-bit reader always makes a DefineBitsLossless2 image; BuildLosslessData decides
            // later whether its alpha values are kept.
            HasAlpha_ = true;
            break;
        default:
            // Other bit counts leave LosslessFormat_ as it was; BuildLosslessData then refuses
            // pixels that do not fit it.
            break;
    }
    // The kind is set though no bytes exist yet: with DataStream_ empty, writing builds them.
    DataKind_ = dkLossless;
}

// ---------------------------------------------------------------------------------------------
// Alpha

void TFlashImage::LoadAlphaFromFile(const std::string& FileName) {
    const std::string ext = UpperExtension(FileName);
    // Only BMP sources are read for alpha; any other extension throws before the file is opened.
    if (ext != "BMP") throw Exception("Image format \"" + ext + "\" for alpha not supported!");
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TBMPReader reader;
    reader.LoadFromStream(file);
    LoadAlphaFromReader(reader);
}

void TFlashImage::LoadAlphaFromStream(TStream& Stream) {
    TBMPReader reader;
    reader.LoadFromStream(Stream);
    LoadAlphaFromReader(reader);
}

void TFlashImage::LoadAlphaFromBitmap(HBITMAP Bitmap) {
    TBMPReader reader;
    reader.LoadFromHandle(Bitmap);
    LoadAlphaFromReader(reader);
}

void TFlashImage::LoadAlphaFromReader(const TBMPReader& Source) {
    const int bits = Source.BitCount();
    // A source of another size, or an image without a size, is ignored with no error and no
    // change.
    if (Source.Width() != Width_ || Source.RowCount() != Height_ || Width_ == 0 || Height_ == 0) return;
    if (!((bits >= 1 && bits <= 8) || bits == 32)) return;
    HasAlpha_ = true;
    // An old plane is emptied before it is refilled, or before it is left empty for a lossless
    // image.
    if (AlphaData_) AlphaData_->Clear();
    if (IsJPEG_) {
        if (!AlphaData_) AlphaData_ = std::make_unique<TMemoryStream>();
        // The plane is Width times Height bytes, e.g. 100 x 50 gives 5000, the size WriteToStream
        // checks.
        AlphaData_->SetSize(int64_t(Width_) * Height_);
        uint8_t* plane = AlphaData_->Memory();
        // One byte per pixel, the top row first.
        for (int32_t y = 0; y < Height_; ++y) {
            // StorageRow maps display row y to the reader's row, as in BuildLosslessData, so the
            // plane runs from the top down.
            const int32_t row = Source.StorageRow(y);
            for (int32_t x = 0; x < Width_; ++x) *plane++ = Source.AlphaAt(row, x);
        }
    } else if (LosslessFormat_ == lfARGB32 && Reader_) {
        // For 32-bit pixels the alpha values go into the image's own reader; resetting DataStream_
        // makes the next write rebuild the lossless data with them.
        Reader_->CopyAlphaFrom(Source);
        DataStream_.reset();
    }
}

void TFlashImage::SetAlphaColor(TSWFRGBARec Color) {
    if (!Reader_ || LosslessFormat_ != lfPalette) return;
    HasAlpha_ = true;
    // Red is the low byte and alpha the high byte of the packed value.
    const uint8_t red = uint8_t(Color), green = uint8_t(Color >> 8), blue = uint8_t(Color >> 16);
    const uint8_t alpha = uint8_t(Color >> 24);
    RGBQUAD* palette = Reader_->ColorTable();
    // Every entry with the same red, green and blue is changed, not only the first one.
    for (int32_t i = 0; i < ColorCount_ && i < 256; ++i) {
        RGBQUAD& entry = palette[i];
        if (entry.rgbRed != red || entry.rgbGreen != green || entry.rgbBlue != blue) continue;
        entry.rgbReserved = alpha;
        // Blackening gives zero colour bytes, which is the premultiplied form at alpha 0.
        if (alpha == 0) entry.rgbRed = entry.rgbGreen = entry.rgbBlue = 0;
    }
    // Palette edits show only in rebuilt data, so the built bytes are dropped.
    DataStream_.reset();
}

void TFlashImage::SetAlphaIndex(uint8_t Index, uint8_t Alpha) {
    // Indexes at or above ColorCount_ are ignored, as are non-palette images.
    if (!Reader_ || LosslessFormat_ != lfPalette || Index >= ColorCount_) return;
    HasAlpha_ = true;
    RGBQUAD& entry = Reader_->ColorTable()[Index];
    entry.rgbReserved = Alpha;
    if (Alpha == 0) entry.rgbRed = entry.rgbGreen = entry.rgbBlue = 0;
    DataStream_.reset();
}

// ---------------------------------------------------------------------------------------------
// Data

void TFlashImage::SetConvertProgressive(bool Value) {
    // Only turning conversion on for data still in a JPEG file converts at once; turning it off
    // never restores the original file data.
    if (Value && Value != ConvertProgressive_ && (DataKind_ == dkJPEGFile || DataKind_ == dkFileStream))
        ConvertToBaseline(GetDataStream(), false);
    ConvertProgressive_ = Value;
}

void TFlashImage::SetDataStream(std::unique_ptr<TStream> Stream) {
    // DataKind_ is not changed: an image of kind dkJPEGFile still writes its file, not this
    // stream.
    DataStream_ = std::move(Stream);
}

TStream& TFlashImage::GetDataStream() {
    if (!DataStream_) {
        if (DataKind_ == dkJPEGFile) {
            // Opened with all sharing allowed and kept open as the data stream until it is
            // replaced.
            DataStream_ = std::make_unique<TFileStream>(FileName_, fmOpenRead | fmShareDenyNone);
            DataKind_ = dkFileStream;
        } else {
            DataStream_ = std::make_unique<TMemoryStream>();
            // Also marks the kind dkMemory; an empty stream still makes WriteToStream build
            // lossless data.
            DataKind_ = dkMemory;
        }
    }
    return *DataStream_;
}

TMemoryStream* TFlashImage::GetAlphaData() {
    // Only JPEG images get a plane on demand; lossless images return their plane or nullptr.
    if (!AlphaData_ && IsJPEG_) AlphaData_ = std::make_unique<TMemoryStream>();
    return AlphaData_.get();
}

TBMPReader& TFlashImage::GetReader() {
    if (!Reader_) Reader_ = std::make_unique<TBMPReader>();
    return *Reader_;
}

void TFlashImage::BuildLosslessData() {
    // Data loaded with an unknown format is first described from the reader, when one exists.
    if (LosslessFormat_ == lfUnknown && Reader_) SetupFromReader();
    if (!Reader_ || !Reader_->Bits()) throw Exception("The image has no pixels to write");
    TBMPReader& reader = *Reader_;
    const uint16_t bits = reader.BitCount();
    // Palette needs at most 8 bits, RGB15 exactly 16, RGB24 any of 16 to 32, ARGB32 exactly 32.
    const bool fits = (LosslessFormat_ == lfPalette && bits <= 8) || (LosslessFormat_ == lfRGB15 && bits == 16) ||
                      (LosslessFormat_ == lfRGB24 && bits >= 16) || (LosslessFormat_ == lfARGB32 && bits == 32);
    if (!fits || reader.Width() != Width_ || reader.RowCount() != Height_)
        throw Exception(Format("The image's pixels (%d bits) do not match its lossless format %d", int(bits),
                               int(LosslessFormat_)));
    // Padding in pixels: palette width 5, row width 8 gives 3 bytes; RGB15 width 5 gives 1 pixel,
    // written as 2 bytes.
    const uint32_t pad = RowWidth_ > Width_ ? RowWidth_ - Width_ : 0;

    auto data = std::make_unique<TMemoryStream>();
    {
        // Rows go through the compressor one at a time, the top row first.
        TCompressionStream zip(*data, TCompressionLevel::clDefault);
        std::vector<uint8_t> line;
        if (LosslessFormat_ == lfPalette) {
            const RGBQUAD* palette = reader.ColorTable();
            for (int32_t i = 0; i < ColorCount_ && i < 256; ++i) {
                const RGBQUAD& entry = palette[i];
                // Entries hold RGB, 3 bytes each, or premultiplied RGBA, 4 bytes each, when the
                // image has alpha: 16 entries with alpha make 64 bytes.
                const uint8_t alpha = HasAlpha_ ? entry.rgbReserved : 255;
                line.push_back(Premultiply(entry.rgbRed, alpha));
                line.push_back(Premultiply(entry.rgbGreen, alpha));
                line.push_back(Premultiply(entry.rgbBlue, alpha));
                if (HasAlpha_) line.push_back(alpha);
            }
            zip.WriteBuffer(line.data(), int64_t(line.size()));
        }
        bool opaque = true;
        if (LosslessFormat_ == lfARGB32) {
            HasAlpha_ = true;
            // With an owner that does not keep bitmap alpha, or with no alpha values in the
            // reader, every pixel is written opaque.
            if (!Owner() || Owner()->KeepBitmapAlpha) opaque = !reader.HasAlphaValues();
        }
        for (int32_t y = 0; y < Height_; ++y) {
            const int32_t row = reader.StorageRow(y);
            const uint8_t* pixels = reader.Rows(row);
            line.clear();
            switch (LosslessFormat_) {
                case lfPalette:
                    for (int32_t x = 0; x < Width_; ++x) line.push_back(reader.GetIndex(row, x));
                    line.insert(line.end(), pad, 0);
                    break;
                case lfRGB15:
                    // The stored 0RRRRRGGGGGBBBBB word, high byte first.
                    for (int32_t x = 0; x < Width_; ++x) {
                        // The little-endian 16-bit word is stored low byte first, so the two bytes
                        // swap places.
                        line.push_back(pixels[x * 2 + 1]);
                        line.push_back(pixels[x * 2]);
                    }
                    line.insert(line.end(), 2 * pad, 0);
                    break;
                case lfRGB24:
                    for (int32_t x = 0; x < Width_; ++x) {
                        const uint32_t color = reader.GetPixel(row, x);
                        // Each pixel takes 4 bytes: an 0xFF pad, then the three low bytes of
                        // GetPixel from high to low.
                        line.insert(line.end(), {0xFF, uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)});
                    }
                    break;
                default: {   // lfARGB32
                    for (int32_t x = 0; x < Width_; ++x) {
                        const uint32_t color = reader.GetPixel(row, x);
                        // Alpha is the fourth byte of each stored 32-bit pixel.
                        const uint8_t alpha = opaque ? 255 : pixels[x * 4 + 3];
                        line.insert(line.end(), {alpha, Premultiply(uint8_t(color >> 16), alpha),
                                                 Premultiply(uint8_t(color >> 8), alpha),
                                                 Premultiply(uint8_t(color), alpha)});
                    }
                    break;
                }
            }
            zip.WriteBuffer(line.data(), int64_t(line.size()));
        }
        // Flushes the rest of the compressed stream before the block ends.
        zip.Finish();
    }
    DataStream_ = std::move(data);
    DataKind_ = dkLossless;
}

void TFlashImage::WriteImageData(TBitsEngine& BE) {
    // Tag data starts on a byte boundary.
    BE.FlushBits(true);
    TStream& out = *BE.Stream;
    if (IsJPEG_) {
        std::unique_ptr<TFileStream> file;
        TStream* source;
        if (DataKind_ == dkJPEGFile) {
            // A fresh file stream for each write, closed when this method returns.
            file = std::make_unique<TFileStream>(FileName_, fmOpenRead | fmShareDenyWrite);
            source = file.get();
        } else {
            source = &GetDataStream();
        }
        CheckTagDataSize(source->Size());
        // The erroneous header older players expect before the JPEG stream.
        const uint8_t header[4] = {0xFF, 0xD9, 0xFF, 0xD8};
        out.WriteBuffer(header, 4);
        out.CopyFrom(*source, 0);
        return;
    }
    if (!DataStream_ || DataStream_->Size() == 0) BuildLosslessData();
    // The compressed colour table and rows are copied whole, from the stream's start.
    out.CopyFrom(*DataStream_, 0);
}

void TFlashImage::WriteAlphaData(TBitsEngine& BE) {
    BE.FlushBits(true);
    // The plane is compressed straight into the output; the caller checks first that it exists and
    // is the right size.
    TCompressionStream zip(*BE.Stream, TCompressionLevel::clDefault);
    zip.WriteBuffer(AlphaData_->Memory(), AlphaData_->Size());
    zip.Finish();
}

// ---------------------------------------------------------------------------------------------
// Writing

void TFlashImage::WriteToStream(TBitsEngine& BE) {
    // Tags call back into this object while they write, so the image must outlive the tag's
    // WriteToStream.
    auto imageWriter = [this](TSWFObject&, TBitsEngine& Engine) { WriteImageData(Engine); };
    if (IsJPEG_) {
        // An image that lost or never got its data is an error, not an empty bitmap.
        const bool fromFile = DataKind_ == dkJPEGFile || DataKind_ == dkFileStream;
        if (!fromFile && (!DataStream_ || DataStream_->Size() == 0))
            throw Exception(Format("Image %d has no JPEG data to write", int(GetCharacterID())));
        if (AlphaData_ && AlphaData_->Size() > 0) {
            const int64_t pixels = int64_t(Width_) * Height_;
            // E.g. a 100 x 50 image needs a plane of exactly 5000 bytes.
            if (AlphaData_->Size() != pixels)
                throw Exception(Format("The alpha channel of image %d holds %d bytes; %d x %d pixels need %d",
                                       int(GetCharacterID()), AlphaData_->Size(), int(Width_), int(Height_), pixels));
            TSWFDefineBitsJPEG3 tag;
            tag.CharacterID = GetCharacterID();
            tag.OnDataWrite = imageWriter;
            tag.OnAlphaDataWrite = [this](TSWFObject&, TBitsEngine& Engine) { WriteAlphaData(Engine); };
            tag.WriteToStream(BE);
        } else {
            TSWFDefineBitsJPEG2 tag;
            tag.CharacterID = GetCharacterID();
            tag.OnDataWrite = imageWriter;
            tag.WriteToStream(BE);
        }
        return;
    }

    // Pixel data: built (or checked) before the tag is, so that nothing is written for an image
    // the tags cannot carry.
    if (!DataStream_ || DataStream_->Size() == 0) BuildLosslessData();
    CheckTagDataSize(DataStream_->Size());
    // Run after the build, so a reader that failed to set a size is still caught.
    if (Width_ == 0 || Height_ == 0)
        throw Exception(Format("Image %d has no size", int(GetCharacterID())));
    if (LosslessFormat_ != lfARGB32 && LosslessFormat_ != lfPalette && LosslessFormat_ != lfRGB15 &&
        LosslessFormat_ != lfRGB24)
        throw Exception(Format("Image %d has no lossless format", int(GetCharacterID())));
    // The tag stores the count less one in a byte, so only 1 to 256 entries fit.
    if (LosslessFormat_ == lfPalette && (ColorCount_ < 1 || ColorCount_ > 256))
        throw Exception(Format("Image %d has %d palette entries; a bitmap holds 1 to 256",
                               int(GetCharacterID()), ColorCount_));
    std::unique_ptr<TSWFDefineBitsLossless> tag;
    // The Lossless2 form, with alpha, is chosen by HasAlpha_, which BuildLosslessData sets for
    // 32-bit pixels.
    if (HasAlpha_)
        tag = std::make_unique<TSWFDefineBitsLossless2>();
    else
        tag = std::make_unique<TSWFDefineBitsLossless>();
    tag->CharacterID = GetCharacterID();
    // 32-bit pixels use the tag's RGB24 format code; the other formats pass their own value as the
    // code.
    tag->BitmapFormat = LosslessFormat_ == lfARGB32 ? TSWFDefineBitsLossless::fmtRGB24 : LosslessFormat_;
    tag->BitmapWidth = Width_;
    tag->BitmapHeight = Height_;
    // E.g. 256 entries are stored as 255.
    if (LosslessFormat_ == lfPalette) tag->BitmapColorTableSize = uint8_t(ColorCount_ - 1);
    tag->OnDataWrite = imageWriter;
    tag->WriteToStream(BE);
}

// ---------------------------------------------------------------------------------------------
// Copies and XML

void TFlashImage::Assign(const TBasedSWFObject& Source) {
    TFlashIDObject::Assign(Source);
    const auto& source = AssignSource<TFlashImage>(Source);
    // The base part is still assigned; only the image fields are skipped.
    if (&source == this) return;
    ColorCount_ = source.ColorCount_;
    Height_ = source.Height_;
    RowWidth_ = source.RowWidth_;
    Width_ = source.Width_;
    DataKind_ = source.DataKind_;
    LosslessFormat_ = source.LosslessFormat_;
    IsJPEG_ = source.IsJPEG_;
    // A JPEG file is read again by the copy when it is written.
    FileName_ = source.FileName_;
    DataStream_.reset();
    // A file stream is not shared: the copy reopens the file when it needs it.
    if (DataKind_ == dkFileStream) DataKind_ = dkJPEGFile;
    // Called after FileName_ and the reset stream are in place, so a conversion here reads the
    // copy's own file.
    SetConvertProgressive(source.ConvertProgressive_);
    HasAlpha_ = source.HasAlpha_;
    // Memory-held data is copied byte for byte; file-backed data is not.
    if ((DataKind_ == dkMemory || DataKind_ == dkLossless || DataKind_ == dkBaseline) && source.DataStream_) {
        auto data = std::make_unique<TMemoryStream>();
        data->CopyFrom(*source.DataStream_, 0);
        DataStream_ = std::move(data);
    }
    AlphaData_.reset();
    if (source.AlphaData_) {
        AlphaData_ = std::make_unique<TMemoryStream>();
        AlphaData_->CopyFrom(*source.AlphaData_, 0);
    }
    Reader_.reset();
    if (source.Reader_) GetReader().Assign(*source.Reader_, true);
}

void TFlashImage::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    TFlashIDObject::ReadFromXML(Node, Settings);
    // Settings turns the File path into one the loader can open.
    LoadFromFile(Settings.ExpandPath(dkImage, Node.Attributes("File").AsString()));
    // Only one alpha source is used: AlphaColor over AlphaFile over AlphaIndex.
    if (Node.HasAttribute("AlphaColor"))
        SetAlphaColor(ReadXMLColorRGBA(Node, "AlphaColor"));
    else if (Node.HasAttribute("AlphaFile"))
        LoadAlphaFromFile(Settings.ExpandPath(dkImage, Node.Attributes("AlphaFile").AsString()));
    else if (Node.HasAttribute("AlphaIndex"))
        SetAlphaIndex(uint8_t(Node.Attributes("AlphaIndex").AsInteger()), 0);
    // Shown at once: a shape filled with the image, placed at the depth.
    if (Node.HasAttribute("Depth") && Owner()) {
        // The shape is sized to the image as loaded above.
        TFlashShape* shape = Owner()->AddImageShape(*this, Width_, Height_);
        TFlashPlaceObject* place = Owner()->PlaceObject(shape, uint16_t(Node.Attributes("Depth").AsInteger()));
        // When XMin is present YMin is read too; both are scaled by XMLUnitScale.
        if (Node.HasAttribute("XMin"))
            place->SetTranslate(Node.Attributes("XMin").AsInteger() * XMLUnitScale,
                                Node.Attributes("YMin").AsInteger() * XMLUnitScale);
    }
}

// ---------------------------------------------------------------------------------------------
// The movie's image factory

TFlashImage* TFlashMovie::AddImage(const std::string& FileName) {
    // An image that fails to load is not added.
    auto image = std::make_unique<TFlashImage>(this, FileName);
    // The pointer is taken before the movie takes ownership of the object.
    TFlashImage* added = image.get();
    AddObject(std::move(image), true);
    // The image list gets the same pointer that the object list holds.
    GetImageList().Add(added);
    return added;
}
