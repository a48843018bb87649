// The framework's icon graphic: an icon handle (GDI.h) read from and written to ICO files, and
// drawn through DrawIconEx.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/Graphics.h"

class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TIcon>(); }
    std::string ClassName() const override { return "TIcon"; }
    // From a TIcon: a copy of its icon. Anything else is refused with the conversion error.
    void Assign(const TPersistent& source) override;

    bool Empty() const override { return handle_ == nullptr; }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // An icon's size comes from its image: EInvalidGraphicOperation.
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    // Icons always draw through their mask.
    bool Transparent() const override { return true; }

    // ICO and CUR files from the stream's position: the largest image of the directory, and of
    // those the deepest. BMP-form images of 1, 4, 8, 16, 24 and 32 bits and PNG-compressed images
    // are read. Every directory field, offset and size is checked; a bad file raises
    // EInvalidGraphic "Invalid icon" and leaves the icon as it was.
    void LoadFromStream(TStream& stream) override;
    // An ICO file holding the one image in BMP form (32-bit images keep their alpha values). An
    // empty icon writes nothing.
    void SaveToStream(TStream& stream) override;
    // Stretches the icon into rect, drawn through its mask (DrawIconEx with DI_NORMAL).
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // The icon handle (nullptr when empty); the icon owns it.
    HICON Handle() const { return handle_; }
    // Takes ownership of an icon handle (nullptr empties the icon).
    void SetHandle(HICON handle);
    // Gives the handle up to the caller; the icon becomes empty.
    HICON ReleaseHandle();

private:
    void ReplaceHandle(HICON handle);

    HICON handle_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
