/*
 * Wraps the GDI+ flat API for brushes and drawing surfaces, holds images as in-memory 32-bit
 * 0xAARRGGBB pixels and adds a PNG picture class. TnbGPImage decodes PNG with libpng or copies
 * pixels from a bitmap. It encodes back to PNG with libpng and draws by handing a packed copy of
 * the wanted part to GDI+, which scales it to the target. TnbPNGImage is a TGraphic that owns one
 * TnbGPImage and converts to and from bitmaps. RegisterPNGImageClass registers the class with
 * TPicture through the units loader, and its end procedure unregisters the class before shutting
 * GDI+ down.
 */
#include "navbar/nbGDIPlusClasses.h"

#include <png.h>

#include <cstring>

#include "navbar/nbGDIPlusAPI.h"
#include "rtl/SysUtils.h"

TnbGPBrush::~TnbGPBrush() {
    if (brush_) GdipDeleteBrush(brush_);
}

TnbGPLinearGradientBrush::TnbGPLinearGradientBrush(const TRect& rect, ARGB color1, ARGB color2,
                                                   LinearGradientMode mode) {
    // The default horizontal gradient runs from the top-left to the top-right corner. The other
    // modes only move the end points.
    GpPointI from{rect.Left, rect.Top}, to{rect.Right, rect.Top};
    switch (mode) {
        case LinearGradientMode::Vertical: to = {rect.Left, rect.Bottom}; break;
        case LinearGradientMode::ForwardDiagonal: to = {rect.Right, rect.Bottom}; break;
        case LinearGradientMode::BackwardDiagonal:
            from = {rect.Right, rect.Top};
            to = {rect.Left, rect.Bottom};
            break;
        default: break;
    }
    // On failure brush_ stays null, and FillRectangle then draws nothing.
    status_ = GdipCreateLineBrushI(&from, &to, color1, color2, &brush_);
}

TnbGPGraphics::TnbGPGraphics(HDC dc) { status_ = GdipCreateFromHDC(dc, &graphics_); }

TnbGPGraphics::~TnbGPGraphics() {
    if (graphics_) GdipDeleteGraphics(graphics_);
}

void TnbGPGraphics::FillRectangle(const TnbGPBrush& brush, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!graphics_ || !brush.Native()) return;
    const GpStatus status = GdipFillRectangle(graphics_, brush.Native(), REAL(x), REAL(y), REAL(width), REAL(height));
    // Only failures are stored, so status_ keeps the last error.
    if (status != GpStatus::Ok) status_ = status;
}

// --- Images -----------------------------------------------------------------------------------

TnbGPImage::TnbGPImage(int32_t width, int32_t height, bool alpha, std::vector<uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
    // Without alpha, each pixel is forced opaque, so whatever the top byte held is ignored.
    if (!alpha)
        for (uint32_t& p : pixels_) p |= 0xFF000000u;
}

std::unique_ptr<TnbGPImage> TnbGPImage::FromBitmap(TBitmap& bitmap) {
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (!pixels.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        // A negative height asks for top-down rows, matching the row order of the pixel vector.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const bool alpha = bitmap.PixelFormat() == TPixelFormat::pf32bit;
        if (alpha) {
            // Scan lines keep the alpha bytes that a colour conversion would drop.
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(&pixels[size_t(y) * size_t(width)], bitmap.ScanLine(y), size_t(width) * 4);
        } else {
            HDC screen = GetDC(nullptr);
            // Other formats are converted to 32 bits per pixel by the system. Their alpha byte is
            // then replaced in the constructor because alpha is false.
            GetDIBits(screen, bitmap.Handle(), 0, uint32_t(height), pixels.data(), &info, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
        }
        return std::make_unique<TnbGPImage>(width, height, alpha, std::move(pixels));
    }
    // An empty bitmap yields a 0x0 image, which SaveAsPNG and Draw then skip.
    return std::make_unique<TnbGPImage>(0, 0, false, std::move(pixels));
}

std::unique_ptr<TnbGPImage> TnbGPImage::FromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t size = stream.Size() - start;
    // Fewer than 14 bytes left cannot be read as an image and yields no image rather than an
    // error.
    if (size <= 13) return nullptr;
    uint8_t head[2] = {};
    stream.ReadBuffer(head, 2);
    // Rewinds after peeking, so the bitmap loader and the PNG reader both start at the original
    // position.
    stream.SetPosition(start);
    if (head[0] == 'B' && head[1] == 'M') {
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        return FromBitmap(bitmap);
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // Everything from the start position to the end of the stream is taken as one PNG file.
    stream.ReadBuffer(data.data(), size);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw EInvalidGraphic(std::string("Invalid PNG data: ") + image.message);
    // The format is set after begin_read and before finish_read, so libpng converts any source
    // format to this layout.
    image.format = PNG_FORMAT_BGRA;   // bytes B, G, R, A: 0xAARRGGBB values
    // Dimensions come from the file: refuse sizes whose pixels could not be held.
    if (image.width == 0 || image.height == 0 || image.width > 32768 || image.height > 32768) {
        png_image_free(&image);
        throw EInvalidGraphic("PNG image size out of range");
    }
    // At most 32768 x 32768 pixels, about one billion, or 4 GiB of pixel data.
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height));
    // A row stride of 0 asks for packed rows, width pixels each.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw EInvalidGraphic("Invalid PNG data: " + message);
    }
    return std::make_unique<TnbGPImage>(int32_t(image.width), int32_t(image.height), true, std::move(pixels));
}

void TnbGPImage::SaveAsPNG(TStream& stream) const {
    if (pixels_.empty()) return;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width_);
    image.height = uint32_t(height_);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The first call, without a buffer, only reports the encoded size. The second call writes into
    // a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), 0, nullptr))
        throw EInvalidGraphic(std::string("PNG encoding failed: ") + image.message);
    std::vector<uint8_t> data(size);
    if (!png_image_write_to_memory(&image, data.data(), &size, 0, pixels_.data(), 0, nullptr))
        throw EInvalidGraphic(std::string("PNG encoding failed: ") + image.message);
    stream.WriteBuffer(data.data(), int64_t(size));
}

// The source is clipped to the image. For example, {-5, 0, 20, 10} on a 16x10 image becomes {0, 0,
// 16, 10}. The target keeps its size, so the clipped part is stretched over it.
void TnbGPImage::Draw(HDC dc, const TRect& target, const TRect& source) const {
    const TRect src{std::max(source.Left, 0), std::max(source.Top, 0), std::min(source.Right, width_),
                    std::min(source.Bottom, height_)};
    if (src.Right <= src.Left || src.Bottom <= src.Top) return;
    const int32_t w = src.Right - src.Left, h = src.Bottom - src.Top;
    std::vector<uint32_t> part(size_t(w) * size_t(h));
    // Copies the part into a packed buffer, because the GDI+ bitmap is built over contiguous rows
    // of exactly w pixels.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&part[size_t(y) * size_t(w)], &pixels_[size_t(src.Top + y) * size_t(width_) + size_t(src.Left)],
                    size_t(w) * 4);
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != GpStatus::Ok) return;
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB, reinterpret_cast<const uint8_t*>(part.data()),
                                  &bitmap) == GpStatus::Ok) {
        GdipDrawImageRectI(graphics, bitmap, target.Left, target.Top, target.Right - target.Left,
                           target.Bottom - target.Top);
        GdipDisposeImage(bitmap);
    }
    GdipDeleteGraphics(graphics);
}

// --- PNG picture ------------------------------------------------------------------------------

void TnbPNGImage::LoadFromStream(TStream& stream) {
    // An empty stream clears the image instead of failing, and Changed is raised either way.
    image_ = stream.Size() != 0 ? TnbGPImage::FromStream(stream) : nullptr;
    Changed(this);
}

void TnbPNGImage::SaveToStream(TStream& stream) {
    if (!image_) return;
    TMemoryStream png;
    image_->SaveAsPNG(png);
    stream.WriteBuffer(png.Memory(), png.Size());
}

void TnbPNGImage::Assign(const TPersistent& source) {
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        // Converting a 32-bit bitmap keeps its alpha; any other format becomes opaque.
        image_ = TnbGPImage::FromBitmap(const_cast<TBitmap&>(*bitmap));
        Changed(this);
    } else if (auto* png = dynamic_cast<const TnbPNGImage*>(&source)) {
        // Assigning a PNG picture that has no image leaves this one unchanged and raises no
        // Changed.
        if (png->image_) {
            image_ = png->image_->Clone();
            Changed(this);
        }
    } else {
        TGraphic::Assign(source);
    }
}

void TnbPNGImage::AssignTo(TPersistent& dest) const {
    if (auto* png = dynamic_cast<TnbPNGImage*>(&dest)) {
        png->Assign(*this);
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The bitmap is made 32-bit so that the alpha bytes survive the row copies.
        bitmap->SetPixelFormat(TPixelFormat::pf32bit);
        bitmap->SetSize(Width(), Height());
        for (int32_t y = 0; y < Height(); ++y)
            std::memcpy(bitmap->ScanLine(y), &image_->Pixels()[size_t(y) * size_t(Width())], size_t(Width()) * 4);
    } else {
        TGraphic::AssignTo(dest);
    }
}

void TnbPNGImage::Draw(TCanvas& canvas, const TRect& rect) { DrawPart(canvas.Handle(), rect, {0, 0, Width(), Height()}); }

void TnbPNGImage::DrawPart(HDC dc, const TRect& target, const TRect& source) {
    if (!image_) return;
    TRect src = source;
    // When the target is larger than the source on an axis, the source loses its last pixel on
    // that axis. For example, a 16-wide source drawn 32 wide uses columns 0..14.
    if (target.Width() > src.Width() && src.Width() > 1) --src.Right;
    if (target.Height() > src.Height() && src.Height() > 1) --src.Bottom;
    image_->Draw(dc, target, src);
}

void RegisterPNGImageClass() {
    static bool registered = false;
    // Registration needs GDI+ and happens at most once. If GDI+ is not available, a later call may
    // try again.
    if (registered || !GDIPlusAvailable()) return;
    registered = true;
    // Only the address of endId matters. It gives the end procedure an id that no other caller can
    // share.
    static const int endId = 0;
    UnitsLoader().AddUnitProcs(
        [] { TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", GraphicClassOf<TnbPNGImage>("TnbPNGImage")); },
        [] {
            // The class is unregistered before GDI+ is shut down, so no registered picture class
            // remains that needs the library after it stops.
            TPicture::UnregisterGraphicClass("TnbPNGImage");
            ShutdownGDIPlusLibrary();
        },
        &endId);
}
