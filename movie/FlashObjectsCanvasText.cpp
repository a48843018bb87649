// The drawing canvas's bitmap and text records: blits become rectangles filled with images or
// colours, placed with the blend mode that stands for their raster operation; text output becomes
// texts in a font of the movie, grouped in small sprites with background and clipping.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "movie/FlashObjectsCanvas.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsTexts.h"

namespace {

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

TSWFRGBRec ToRGB(COLORREF c) { return MakeSWFRGB(GetRValue(c), GetGValue(c), GetBValue(c)); }

constexpr uint32_t kPatPaint = 0xFB0A09, kPatAndDest = 0xA000C9, kSrcAnd = 0x8800C6;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bitmaps

std::unique_ptr<TBMPReader> TFlashCanvas::RecordBitmap(const uint8_t* P, uint32_t Size, uint32_t OffBmi,
                                                       uint32_t CbBmi, uint32_t OffBits, uint32_t CbBits) {
    // The checks subtract from Size instead of adding offsets, so a huge offset cannot wrap
    // around. Example: Size 200, OffBmi 150 and CbBmi 60 fail because 60 > 200 - 150. Any failure
    // returns null and the caller gets no bitmap.
    if (CbBmi < 40 || CbBits == 0 || OffBmi > Size || CbBmi > Size - OffBmi || OffBits > Size || CbBits > Size - OffBits)
        return nullptr;
    BITMAPINFO info{};
    // At most the struct's size is copied, so a longer colour table is cut off. A shorter block
    // leaves the rest zero from the value-initialisation.
    std::memcpy(&info, P + OffBmi, std::min<size_t>(CbBmi, sizeof(info)));
    // biSize must lie inside CbBmi, otherwise the colours read after the header would come from
    // outside the block.
    if (info.bmiHeader.biSize < 40 || info.bmiHeader.biSize > CbBmi) return nullptr;
    // Example: biSize 124 and CbBmi 132 copy 8 bytes of colours. biSize is then set to 40 so that
    // LoadFromInfo reads the struct as a plain header.
    if (info.bmiHeader.biSize > 40) {
        // Longer headers: the colours follow the header.
        const size_t colours = std::min<size_t>(CbBmi - info.bmiHeader.biSize, sizeof(info.bmiColors));
        // Clearing first removes the header bytes the first memcpy put into bmiColors. Entries the
        // record lacks are then zero.
        std::fill(std::begin(info.bmiColors), std::end(info.bmiColors), RGBQUAD{});
        std::memcpy(info.bmiColors, P + OffBmi + info.bmiHeader.biSize, colours);
        info.bmiHeader.biSize = 40;
    }
    const BITMAPINFOHEADER& h = info.bmiHeader;
    // The bits are copied raw below, so only uncompressed or bitfield layouts can be taken.
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;
    // A negative height means top-down rows. Its magnitude is taken in 64 bits, so INT32_MIN
    // cannot overflow std::abs.
    if (h.biWidth <= 0 || h.biWidth > 16384 || h.biHeight == 0 || std::abs(int64_t(h.biHeight)) > 16384) return nullptr;
    auto reader = std::make_unique<TBMPReader>();
    // If LoadFromInfo throws, this record yields no bitmap instead of ending the processing.
    try {
        reader->LoadFromInfo(info);
    } catch (const Exception&) {
        return nullptr;
    }
    // The size is stride times rows in 64 bits, for example stride 32 and 5 rows need 160 bytes. A
    // record with fewer bytes is refused, never partly copied.
    const uint64_t needed = uint64_t(reader->Stride()) * uint64_t(reader->RowCount());
    if (!reader->Bits() || needed > CbBits) return nullptr;
    std::memcpy(reader->Bits(), P + OffBits, size_t(needed));
    return reader;
}

// A part of Source: Width x Height pixels from (X, Y), counted from the top of the picture.
static std::unique_ptr<TBMPReader> CutReader(const TBMPReader& Source, int32_t X, int32_t Y, int32_t Width,
                                             int32_t Height) {
    // The new size is clamped to 1..16384. All 256 colour-table entries are copied before
    // ApplyColorTable, so palette pictures keep their colours. The area at (X, Y) lands at the
    // origin of the new picture.
    auto cut = std::make_unique<TBMPReader>();
    cut->Assign(Source, false);
    cut->SetSize(std::clamp(Width, 1, 16384), std::clamp(Height, 1, 16384), uint8_t(Source.BitCount()));
    std::memcpy(cut->ColorTable(), Source.ColorTable(), sizeof(RGBQUAD) * 256);
    cut->ApplyColorTable();
    cut->CopyRect(Source, 0, 0, Width, Height, X, Y);
    return cut;
}

// Reader may be null, and then Colour or the current brush fills the rectangle. The returned
// placement lets callers add scale or translation.
TFlashPlaceObject* TFlashCanvas::AddRasterShape(TBMPReader* Reader, TRect D, COLORREF Colour, uint32_t Rop) {
    // BLACKNESS and WHITENESS use neither source nor brush, so they become solid black or white.
    if (Rop == BLACKNESS) Colour = 0;
    if (Rop == WHITENESS) Colour = 0xFFFFFF;
    bool useImage = false;
    // A 1x1 bitmap becomes a solid colour. Its pixel is rebuilt as a COLORREF: pixel 0x112233
    // gives red 0x11, green 0x22 and blue 0x33.
    if (Reader && Reader->Width() == 1 && Reader->RowCount() == 1) {
        const uint32_t pixel = Reader->GetPixel(0, 0);   // blue low
        Colour = RGB(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
    } else if (Reader) {
        useImage = true;
        // Each pixel's colour bits are inverted in place with XOR 0xFFFFFF. After that the blit
        // counts as a plain SRCCOPY.
        if (Rop == NOTSRCCOPY) {
            for (int32_t row = 0; row < Reader->RowCount(); ++row)
                for (int32_t col = 0; col < Reader->Width(); ++col)
                    Reader->SetPixel(row, col, Reader->GetPixel(row, col) ^ 0xFFFFFF);
            Rop = SRCCOPY;
        } else if (Rop == SRCPAINT && Reader->BitCount() == 32) {
            Reader->SetAlphaNonBlack(255);
            Movie->KeepBitmapAlpha = true;
        } else if (Reader->BitCount() == 32 && !Reader->HasAlphaValues()) {
            Reader->SetAlpha(255);
        }
    }
    // RecordNumber_ is one-based. The entry is null when the number is outside Records_.
    const TObjMFRecord* entry =
        RecordNumber_ >= 1 && RecordNumber_ <= Records_.Count() ? Records_.Items(RecordNumber_ - 1) : nullptr;
    CurrentShape = Movie->AddRectangle(D);
    uint8_t blendMode = 1;
    // When option bit 0x01 is set and the record was captured from the surface, the captured
    // picture fills the rectangle. The blend mode then stays at 1.
    if ((Options & 0x01) && entry && entry->FromSurface && Reader) {
        if (TFlashImage* image = ImageFromReader(*Reader)) {
            CurrentShape->SetImageFill(*image, TFlashShape::ifFit, 1, 1);
            Dependencies_.emplace_back(CurrentShape, image);
        }
    } else {
        // These operations use the current brush. BkTransparent is forced off only while
        // ApplyStyles runs and is restored at once, so later records see the canvas state
        // unchanged.
        if (Rop == 0x5A0049 || Rop == kPatAndDest || Rop == PATCOPY || Rop == kPatPaint) {
            const bool transparent = BkTransparent;
            BkTransparent = false;
            ApplyStyles(false, true, *CurrentShape);
            BkTransparent = transparent;
        } else if (useImage) {
            if (TFlashImage* image = ImageFromReader(*Reader)) {
                CurrentShape->SetImageFill(*image, TFlashShape::ifFit, 1, 1);
                Dependencies_.emplace_back(CurrentShape, image);
            }
        } else {
            CurrentShape->SetSolidColor(ToRGB(Colour));
        }
        // SRCINVERT and 0x5A0049 share one mode, kSrcAnd and kPatAndDest share another, and
        // SRCPAINT and kPatPaint a third. Every other Rop keeps 1.
        switch (Rop) {
            case DSTINVERT: blendMode = 10; break;
            case 0x5A0049:
            case SRCINVERT: blendMode = 7; break;
            case kSrcAnd:
            case kPatAndDest: blendMode = 6; break;
            case SRCPAINT:
            case kPatPaint: blendMode = 5; break;
            default: blendMode = 1; break;
        }
    }
    TFlashPlaceObject* placed = PlaceInLayer(CurrentShape);
    // A mode of 1 is never written to the placement.
    if (blendMode > 1) placed->SetBlendMode(blendMode);
    return placed;
}

// The result is an alpha offset for a masking rectangle. It starts from the current record's
// PrevDrawing and walks back to the nearest EMR_CREATEDIBPATTERNBRUSHPT. The object named by that
// record's first parameter is then looked up. It returns 0 when any step fails, otherwise -(255 -
// density); density 200 gives -55.
int32_t TFlashCanvas::MaskDensity() {
    if (RecordNumber_ < 1 || RecordNumber_ > Records_.Count()) return 0;
    const TObjMFRecord* previous = Records_.Items(RecordNumber_ - 1)->PrevDrawing;
    if (!previous) return 0;
    int index = Records_.IndexOf(const_cast<TObjMFRecord*>(previous));
    for (; index > 0; --index)
        if (Records_.Items(index)->Type() == EMR_CREATEDIBPATTERNBRUSHPT) break;
    if (index <= 0) return 0;
    TGDIHandleInfo* object = ObjectAt(int32_t(Records_.Items(index)->FirstParam));
    if (!object || object->Kind != 4) return 0;
    return -(255 - PatternDensity(*static_cast<TGDIHandlePatternBrush*>(object)));
}

// Each case first checks that Size covers its fixed fields, since every value is read from P at a
// fixed offset. It then gets the picture, from the surface or from the record, and hands it to
// AddRasterShape. MASKBLT builds its own shape instead.
void TFlashCanvas::ProcessBitmapRecord(const uint8_t* P, uint32_t Type, uint32_t Size) {
    const TObjMFRecord* entry =
        RecordNumber_ >= 1 && RecordNumber_ <= Records_.Count() ? Records_.Items(RecordNumber_ - 1) : nullptr;
    const bool fromSurface = entry && entry->FromSurface;
    // The right and bottom edges are summed in 64 bits before narrowing. If the device rectangle
    // comes out with no height, it gets one pixel so the shape still exists.
    auto destination = [&](int32_t x, int32_t y, int32_t cx, int32_t cy) {
        TRect d = ToDeviceRect(TRect{x, y, int32_t(int64_t(x) + cx), int32_t(int64_t(y) + cy)});
        if (d.Top == d.Bottom) d.Bottom += 1;
        return d;
    };
    switch (Type) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT: {
            // bounds, xDest, yDest, cxDest, cyDest, dwRop, xSrc, ySrc, xformSrc, crBkColorSrc,
            // iUsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc (, cxSrc, cySrc)
            if (Size < 100 || (Type == EMR_STRETCHBLT && Size < 108)) return;
            const TRect d = destination(I32(P + 24), I32(P + 28), I32(P + 32), I32(P + 36));
            const uint32_t rop = U32(P + 40);
            // MaskRole is read only for BITBLT. Roles 2 and 3 just switch InMaskedRegion_ on or
            // off. Role 1 paints the brush over d, with its alpha lowered by MaskDensity.
            const uint8_t role = Type == EMR_BITBLT && entry ? entry->MaskRole : 0;
            if (role == 2 || role == 3) {
                InMaskedRegion_ = role == 2;
                return;
            }
            if (role == 1) {
                TFlashShape* shape = Movie->AddRectangle(d);
                ApplyStyles(false, true, *shape);
                TFlashPlaceObject* placed = PlaceInLayer(shape);
                placed->GetColorTransform().SetAddA(MaskDensity());
                CurrentShape = shape;
                return;
            }
            std::unique_ptr<TBMPReader> reader;
            // Without a captured picture, the bitmap is read only when cbBitsSrc is nonzero. Blits
            // with no source keep a null reader and get a colour fill.
            if (fromSurface) {
                reader = CaptureRect(d);
            } else if (U32(P + 96) > 0) {
                reader = RecordBitmap(P, Size, U32(P + 84), U32(P + 88), U32(P + 92), U32(P + 96));
                // Only the source area is kept when it is smaller than the bitmap on either axis.
                // Example: a 100x50 bitmap with cxSrc 40 and cySrc 50 is cut to 40x50 at (xSrc,
                // ySrc).
                if (reader && Type == EMR_STRETCHBLT) {
                    const int32_t xSrc = I32(P + 44), ySrc = I32(P + 48), cxSrc = I32(P + 100), cySrc = I32(P + 104);
                    if (cxSrc > 0 && cySrc > 0 && (cxSrc < reader->Width() || cySrc < reader->RowCount()))
                        reader = CutReader(*reader, xSrc, ySrc, cxSrc, cySrc);
                }
            }
            // crBkColorSrc at offset 76 becomes the fill colour when there is no bitmap.
            AddRasterShape(reader.get(), d, U32(P + 76), rop);
            return;
        }
        case EMR_STRETCHDIBITS: {
            // bounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmiSrc, cbBmiSrc, offBitsSrc,
            // cbBitsSrc, iUsageSrc, dwRop, cxDest, cyDest
            if (Size < 80) return;
            const int32_t cxDest = I32(P + 72), cyDest = I32(P + 76);
            TRect d = destination(I32(P + 24), I32(P + 28), cxDest, cyDest);
            // Negative extents give a reversed rectangle, which is normalised here. The mirror
            // they stand for is applied after placing.
            if (d.Left > d.Right) std::swap(d.Left, d.Right);
            if (d.Top > d.Bottom) std::swap(d.Top, d.Bottom);
            std::unique_ptr<TBMPReader> reader;
            if (fromSurface) {
                reader = CaptureRect(d);
            } else {
                reader = RecordBitmap(P, Size, U32(P + 48), U32(P + 52), U32(P + 56), U32(P + 60));
                if (reader) {
                    const int32_t xSrc = I32(P + 32), ySrc = I32(P + 36), cxSrc = I32(P + 40), cySrc = I32(P + 44);
                    if (cxSrc > 0 && cySrc > 0 && (cxSrc < reader->Width() || cySrc < reader->RowCount()))
                        reader = CutReader(*reader, xSrc, ySrc, cxSrc, cySrc);
                }
            }
            // No colour is passed here. With no bitmap and a non-pattern operation, the fill is
            // therefore black.
            TFlashPlaceObject* placed = AddRasterShape(reader.get(), d, 0, U32(P + 68));
            if (!(Options & 0x01)) {
                // Both extents are converted to device lengths first. Their signs then decide the
                // flip on each axis.
                const int32_t sx = ToDeviceLength(cxDest, false), sy = ToDeviceLength(cyDest, true);
                if (sx < 0 || sy < 0) {
                    // Mirrored within D: the rectangle, its image fill with it, is turned round
                    // D's centre line, which keeps it over D.
                    placed->SetScale(sx < 0 ? -1.0f : 1.0f, sy < 0 ? -1.0f : 1.0f);
                    // Example: d from x 10 to 50 has its scale set to -1 and its translation to
                    // 60. Then 10 maps to 50 and 50 maps to 10.
                    placed->SetTranslate(sx < 0 ? d.Left + d.Right : 0, sy < 0 ? d.Top + d.Bottom : 0);
                }
            }
            return;
        }
        case 114: {   // ALPHABLEND
            if (Size < 108) return;
            const TRect d = destination(I32(P + 24), I32(P + 28), I32(P + 32), I32(P + 36));
            std::unique_ptr<TBMPReader> reader =
                fromSurface ? CaptureRect(d) : RecordBitmap(P, Size, U32(P + 84), U32(P + 88), U32(P + 92), U32(P + 96));
            // Pictures with real alpha values ask the movie to keep alpha, so their transparency
            // survives. The value at offset 40 goes in as the Rop, as for BITBLT.
            if (reader && reader->BitCount() == 32 && reader->HasAlphaValues()) Movie->KeepBitmapAlpha = true;
            AddRasterShape(reader.get(), d, U32(P + 76), U32(P + 40));
            return;
        }
        case EMR_MASKBLT: {
            // As BITBLT, then xMask, yMask, iUsageMask, offBmiMask, cbBmiMask, offBitsMask, cbBitsMask.
            if (Size < 128) return;
            const int32_t cx = I32(P + 32), cy = I32(P + 36);
            const TRect d = destination(I32(P + 24), I32(P + 28), cx, cy);
            std::unique_ptr<TBMPReader> source = RecordBitmap(P, Size, U32(P + 84), U32(P + 88), U32(P + 92), U32(P + 96));
            if (!source || cx <= 0 || cy <= 0) return;
            // Every size comes from the record, so each one is checked against what is there.
            const int32_t width = std::min(cx, source->Width()), height = std::min(cy, source->RowCount());
            const uint32_t offBmiMask = U32(P + 112), cbBmiMask = U32(P + 116);
            const uint32_t offBitsMask = U32(P + 120), cbBitsMask = U32(P + 124);
            // The mask is read straight from P below, so its header and bits are bounded by Size
            // here.
            if (cbBmiMask < 40 || offBmiMask > Size || cbBmiMask > Size - offBmiMask || offBitsMask > Size ||
                cbBitsMask > Size - offBitsMask)
                return;
            // The mask header's biHeight at offset 8 gives the number of rows, and its sign gives
            // the row order.
            const int32_t maskHeight = std::abs(I32(P + offBmiMask + 8));
            if (maskHeight == 0) return;
            // The bit block is shared evenly among the rows. For example, 64 bytes for 16 rows
            // gives 4 bytes a row, which covers 32 pixels.
            const uint32_t maskRow = cbBitsMask / uint32_t(maskHeight);
            const bool maskTopDown = I32(P + offBmiMask + 8) < 0;
            TBMPReader pixels;
            pixels.SetSize(width, height, 32);
            pixels.CopyRect(*source, 0, 0, width, height, 0, 0);
            if (source->BitCount() != 32) pixels.SetAlpha(0);
            for (int32_t i = 0; i < height; ++i) {
                const int32_t maskLine = maskTopDown ? i : maskHeight - 1 - i;
                for (int32_t j = 0; j < width; ++j) {
                    // Pixels beyond the mask's bits keep bit 1 and become transparent. Bits are
                    // taken high bit first: pixel 10 reads bit 5 of byte 1.
                    uint8_t bit = 1;
                    if (maskLine >= 0 && maskLine < maskHeight && uint32_t(j / 8) < maskRow)
                        bit = (P[offBitsMask + size_t(maskLine) * maskRow + size_t(j / 8)] >> (7 - j % 8)) & 1;
                    // The alpha byte itself: SetPixel writes the colour only.
                    pixels.PictureRow(i)[j * 4 + 3] = bit == 0 ? 0xFF : 0;
                }
            }
            // The mask sets each pixel's alpha, so the movie must keep bitmap alpha for the image
            // to show it.
            Movie->KeepBitmapAlpha = true;
            TFlashImage* image = ImageFromReader(pixels);
            TFlashShape* shape = Movie->AddRectangle(d);
            if (image) {
                shape->SetImageFill(*image, TFlashShape::ifFit, 1, 1);
                Dependencies_.emplace_back(shape, image);
            }
            // The raster operation is not used here, and no blend mode is set.
            PlaceInLayer(shape);
            CurrentShape = shape;
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------------------------------------
// Text

void TFlashCanvas::ProcessTextRecord(const uint8_t* P, uint32_t Type, uint32_t Size) {
    // Type 108 is read with its own shorter layout. The other text records are skipped while
    // InPath is set, or when they are too short.
    if (Type == 108) {
        // SMALLTEXTOUT: x, y, cChars, fuOptions, iGraphicsMode, exScale, eyScale, then the text.
        if (Size < 36) return;
        const uint32_t count = U32(P + 16), options = U32(P + 20);
        if (count == 0) return;
        std::u16string text;
        // Option 0x100 gives two bytes per character. Otherwise there is one byte each, and the
        // text starts 16 bytes later when both bits of 0x204 are set.
        if (options == 0x100) {
            // The count is limited to the bytes after the 36-byte header. For example, Size 46
            // allows at most 5 wide characters.
            if (count > (Size - 36) / 2) return;
            for (uint32_t i = 0; i < count; ++i) text.push_back(char16_t(U16(P + 36 + i * 2)));
        } else {
            const uint32_t start = (options & 0x204) == 0x204 ? 52 : 36;
            if (start > Size || count > Size - start) return;
            for (uint32_t i = 0; i < count; ++i) text.push_back(char16_t(P[start + i]));
        }
        // Small text carries no spacing, options or rectangles, so empty ones are passed.
        TextOut(text, ToDevicePoint(TPoint{I32(P + 8), I32(P + 12)}), U32(P + 24), {}, 0, 0, TRect{}, TRect{});
        return;
    }
    if (InPath || Size < 76) return;
    // bounds, iGraphicsMode, exScale, eyScale, then EMRTEXT: reference point, nChars, offString,
    // options, rectangle, offDx.
    const bool wide = Type == EMR_EXTTEXTOUTW;
    const uint32_t count = U32(P + 44), offString = U32(P + 48), options = U32(P + 52) & 0xFFFF, offDx = U32(P + 72);
    const uint32_t unit = wide ? 2 : 1;
    // Dividing instead of multiplying avoids overflow. Example: Size 100 and offString 80 allow at
    // most 10 wide characters.
    if (offString > Size || count > (Size - offString) / unit) return;
    std::u16string text;
    for (uint32_t i = 0; i < count; ++i)
        text.push_back(wide ? char16_t(U16(P + offString + i * 2)) : char16_t(P[offString + i]));
    // Glyph indexes stand for characters here: our fonts map index n to the character n + 29,
    // which is where the usual TrueType layouts put the printable ASCII range.
    if (wide && (options & 0x10))
        for (char16_t& c : text) c = char16_t(c + 29);
    std::vector<int32_t> dx;
    // Spacing is read only when all count values fit. Otherwise dx stays empty and the width comes
    // from the font.
    if (offDx != 0 && count > 0 && offDx <= Size && count <= (Size - offDx) / 4)
        for (uint32_t i = 0; i < count; ++i) dx.push_back(I32(P + offDx + i * 4));
    bool visible = false;
    for (char16_t c : text)
        if (c > 32) visible = true;
    // Text made only of spaces or control codes is dropped. It is kept if options bit 2 still
    // paints a background, or if TextAlign bit 1 still moves the current position.
    if (!(visible || (options & 2) || (TextAlign & 1))) return;
    TPoint p;
    // The text starts at the stored CurrentPosition. That position is then refreshed from
    // SurfaceDC_ for the next record.
    if (TextAlign & 1) {
        p = CurrentPosition;
        TPoint now;
        GetCurrentPositionEx(SurfaceDC_, &now);
        CurrentPosition = ToDevicePoint(now);
    } else {
        p = ToDevicePoint(TPoint{I32(P + 36), I32(P + 40)});
    }
    int64_t sum = 0;
    for (int32_t v : dx) sum += v;
    // The spacing sum is clamped to int32 before conversion. It becomes the requested width, which
    // is 0 without spacing.
    const int32_t width = dx.empty() ? 0 : ToDeviceLength(int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), false);
    TRect rect;
    if (options != 0) {
        rect = ToDeviceRect(TRect{I32(P + 56), I32(P + 60), I32(P + 64), I32(P + 68)});
        // The rectangle is made relative to p, because everything below is drawn in a sprite
        // placed at p. For example, left 110 with p.X 100 becomes 10.
        rect = TRect{rect.Left - p.X, rect.Top - p.Y, rect.Right - p.X, rect.Bottom - p.Y};
    }
    TextOut(text, p, U32(P + 24), dx, options, width, rect,
            TRect{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)});
}

// The font comes from the selected object and its metrics drive layout. Background, clip, text and
// lines go into sprite s, which is wrapped in sprite o when clipping or escapement needs an outer
// level. The whole group is finally placed at P.
void TFlashCanvas::TextOut(const std::u16string& Text, TPoint P, uint32_t GraphicsMode, const std::vector<int32_t>& Dx,
                           uint32_t TextOptions, int32_t Width, TRect Rect, TRect Bounds) {
    // The selected font as a LOGFONTA with its height in device pixels.
    LOGFONTA logFont;
    // This height is used when FontIndex names no font object.
    logFont.lfHeight = -16;
    if (TGDIHandleInfo* object = ObjectAt(FontIndex); object && object->Kind == 2) {
        // The stored bytes hold five 32-bit values and then flag bytes. The UTF-16 face name
        // begins at offset 28.
        const std::vector<uint8_t>& w = static_cast<TGDIHandleFont*>(object)->LogFont;
        logFont.lfHeight = I32(w.data());
        logFont.lfWidth = I32(w.data() + 4);
        logFont.lfEscapement = I32(w.data() + 8);
        logFont.lfOrientation = I32(w.data() + 12);
        logFont.lfWeight = I32(w.data() + 16);
        logFont.lfItalic = w[20] ? 1 : 0;
        logFont.lfUnderline = w[21] ? 1 : 0;
        logFont.lfStrikeOut = w[22] ? 1 : 0;
        logFont.lfCharSet = w[23];
        std::u16string face;
        // The face name is read from offsets 28 to 91, so at most 32 units. Reading stops at the
        // first zero.
        for (size_t i = 28; i + 1 < 92 && U16(w.data() + i); i += 2) face.push_back(char16_t(U16(w.data() + i)));
        SetFaceName(logFont, UTF8Encode(face));
    }
    // A negative height converts directly. A positive one is scaled by 72/96 after conversion, so
    // a device value of 32 gives -24. Both branches end negative.
    if (logFont.lfHeight < 0)
        logFont.lfHeight = -ToDeviceLength(std::abs(logFont.lfHeight), true);
    else
        logFont.lfHeight = -std::abs(int32_t(int64_t(ToDeviceLength(logFont.lfHeight, true)) * 72 / 96));
    // A zero height, or one of 4096 pixels or more, draws nothing.
    if (std::abs(int64_t(logFont.lfHeight)) >= 4096 || logFont.lfHeight == 0) return;

    TEXTMETRICA metrics;
    HFONT handle = CreateFontIndirect(logFont);
    // Without metrics, the height is the font height and the ascent is four fifths of it. For
    // example, 20 gives an ascent of 16.
    if (!handle || !GetTextMetrics(handle, metrics)) {
        metrics.tmHeight = std::abs(logFont.lfHeight);
        metrics.tmAscent = std::abs(logFont.lfHeight) * 4 / 5;
    }
    if (handle) DeleteObject(handle);
    // Line positions are measured upward from the baseline when placed. The underline therefore
    // sits below the baseline and the strike-out at half the height above it.
    const int32_t underlineSize = 1, underlinePosition = -(metrics.tmHeight / 10);   // below the baseline
    const int32_t strikeoutSize = 1, strikeoutPosition = metrics.tmHeight / 2;

    // Once FontCache is set it is reused as it stands. Only without it is the font list searched,
    // and a font added if none is found.
    TFlashFont* font = FontCache;
    if (!font) {
        // Any font of the movie with the same face and style serves, whatever its size: also
        // one the movie made by name, as an XML description does.
        TFont wanted;
        wanted.SetName(GetFaceName(logFont));
        wanted.SetStyle(TFontStyles((logFont.lfWeight >= FW_BOLD ? fsBold : 0) | (logFont.lfItalic != 0 ? fsItalic : 0)));
        font = Movie->GetFontList().FindFont(wanted, false);
        if (!font) font = Movie->AddFont(logFont, !EmbedFonts);
    }
    // Every character shown is added to the font so it holds their glyphs.
    font->AddWideChars(Text);
    FontCache = font;

    bool perChar = false;
    // A single character with a given width is not measured. Otherwise a measured extent (divided
    // by 20) more than 2 away from Width places each character on its own; 100 against 96 does.
    if (!(Text.size() <= 1 && Width != 0)) {
        const int32_t extent = font->GetTextExtent(Text).cx / 20;
        if (Width == 0) Width = extent;
        perChar = std::abs(extent - Width) > 2;
    }
    if (!perChar && logFont.lfOrientation != 0 && !Dx.empty()) perChar = true;
    // Per-character placement indexes Dx[k], so it needs a spacing value for every character.
    if (Dx.size() < Text.size()) perChar = false;

    const int32_t v = TextAlign > 23 ? -metrics.tmAscent : TextAlign > 7 ? -metrics.tmHeight : 0;
    int32_t vOffset = v;
    const uint32_t horizontal = TextAlign & 7;
    // Horizontal bits 2 and 6 move the text left by all or half its width. With Width 80 and bits
    // 6, h is -40.
    const int32_t h = horizontal == 2 ? -Width : horizontal == 6 ? -(Width / 2) : 0;
    TRect box;
    // The background box comes from the metrics when there is escapement, or when neither options
    // nor spacing are given. Otherwise it is the record's bounds made relative to P.
    if (logFont.lfEscapement != 0 || (TextOptions == 0 && Dx.empty())) {
        box = TRect{h, vOffset, Width + h, metrics.tmHeight + vOffset};
        vOffset += 1;
    } else {
        box = TRect{Bounds.Left - P.X, Bounds.Top - P.Y, Bounds.Right - P.X, Bounds.Bottom - P.Y};
    }

    TFlashSprite* s = Movie->AddSprite(nullptr);
    // o is a separate outer sprite only when clipping or escapement needs it. In that case s is
    // placed inside o at depth 5.
    TFlashSprite* o = (TextOptions != 0 || logFont.lfEscapement != 0) ? Movie->AddSprite(nullptr) : s;
    if (!BkTransparent) {
        TFlashShape* background = Movie->AddRectangle(box);
        background->SetSolidColor(ToRGB(BkColor));
        s->PlaceObject(background, 1);
    }
    if (TextOptions != 0) {
        TFlashShape* clip = Movie->AddRectangle(Rect);
        // Depths 3 and 4 lie under s at depth 5. The clip at depth 4 with clip depth 5 masks s. A
        // fill is added if the clip shape has none, since the mask comes from a filled shape.
        if (TextOptions & 2) {
            clip->SetSolidColor(ToRGB(BkColor));
            o->PlaceObject(clip, 3);
        }
        if (TextOptions & 4) {
            if (clip->FillStyles().Count() == 0) clip->SetSolidFill(TSWFRGBARec(0xFF00FFFFu));
            o->PlaceObject(clip, 4)->SetClipDepth(5);
        }
    }
    // The alpha byte is set so the text colour is always opaque.
    const uint32_t colour = (TextColor & 0xFFFFFF) | 0xFF000000u;
    const int32_t f = EmbedFonts ? 1 : 0;
    auto makeText = [&](const std::u16string& part, const TRect& partBox) {
        TFlashText* text;
        if (font->Device) {
            text = Movie->AddDynamicText("", part, colour, font, partBox);
            text->AutoSize = true;
            text->NoSelect = true;
        } else {
            text = Movie->AddText(part, colour, font, partBox);
        }
        text->SetFontHeight(std::abs(logFont.lfHeight));
        // The text is recorded against its font in Dependencies_, as images are for shapes.
        Dependencies_.emplace_back(text, font);
        return text;
    };
    const float stretch = 1.0f;
    if (perChar) {
        int64_t x = 0;
        for (size_t k = 0; k < Text.size(); ++k) {
            // x sums logical advances and converts the running total each time, so rounding errors
            // don't add up. Dx 10, 10 places characters at logical 0 and 10.
            TFlashText* text = makeText(Text.substr(k, 1), TRect{0, 0, ToDeviceLength(Dx[k], false), metrics.tmHeight});
            TFlashPlaceObject* placed = s->PlaceObject(text, uint16_t(s->MaxDepth() + 1));
            // Unequal world scales stretch each character horizontally by their ratio. For
            // example, eM11 2 and eM22 1 give x scale 2.
            if (std::fabs(WorldTransform.eM11) != std::fabs(WorldTransform.eM22) && WorldTransform.eM22 != 0)
                placed->SetScale(std::fabs(WorldTransform.eM11 / WorldTransform.eM22), 1);
            else if (logFont.lfWidth != 0)
                placed->SetScale(stretch, 1);
            if (logFont.lfOrientation != 0 && GraphicsMode == 2)
                placed->SetRotate(float(logFont.lfOrientation - logFont.lfEscapement) / 10);
            // f moves the text down one pixel when fonts are embedded.
            placed->SetTranslate(ToDeviceLength(int32_t(x), false) + h, vOffset + f);
            x += Dx[k];
        }
    } else {
        TFlashText* text = makeText(Text, TRect{0, 0, Width, metrics.tmHeight});
        TFlashPlaceObject* placed = s->PlaceObject(text, uint16_t(s->MaxDepth() + 1));
        if (logFont.lfWidth != 0) placed->SetScale(stretch, 1);
        placed->SetTranslate(h, vOffset + f);
    }
    // Lines are drawn only for unrotated text. Each is a 10-wide rectangle scaled to Width - 1:
    // Width 81 gives scale 8.
    if (logFont.lfOrientation == 0) {
        auto line = [&](int32_t thickness, int32_t position) {
            TFlashShape* shape = Movie->AddRectangle(0, 0, 10, std::max(thickness, 1));
            shape->SetSolidFill(TSWFRGBARec(colour));
            TFlashPlaceObject* placed = s->PlaceObject(shape, uint16_t(s->MaxDepth() + 1));
            placed->SetTranslate(h, metrics.tmAscent + vOffset - position);
            placed->SetScale(float(std::max(Width - 1, 1)) / 10.0f, 1);
        };
        if (logFont.lfUnderline) line(underlineSize, underlinePosition);
        if (logFont.lfStrikeOut) line(strikeoutSize, strikeoutPosition);
    }
    if (o != s) {
        TFlashPlaceObject* inner = o->PlaceObject(s, 5);
        // Escapement turns the whole inner sprite, tenths of a degree again: 450 is 45 degrees.
        if (logFont.lfEscapement != 0) inner->SetRotate(float(logFont.lfEscapement) / 10);
    }
    // Everything inside is relative to P, so only this outer placement carries the position.
    PlaceInLayer(o)->SetTranslate(P.X, P.Y);
}
