// The metafile graphic and its recording canvas. A TMetafile holds an enhanced metafile handle;
// Windows metafiles (placeable or plain) are turned into enhanced records when they are loaded,
// and the metafile remembers that it was not enhanced so that it is saved in that form again.
// Sizes are kept in 0.01 mm; the pixel sizes are at 96 dots per inch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    TMetafile(const TMetafile&) = delete;
    TMetafile& operator=(const TMetafile&) = delete;

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TMetafile>(); }
    std::string ClassName() const override { return "TMetafile"; }
    // From a TMetafile: a copy of its records, sizes and form.
    void Assign(const TPersistent& source) override;

    bool Empty() const override { return handle_ == nullptr; }
    int32_t Width() const override;
    int32_t Height() const override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    int32_t MMWidth() const { return mmWidth_; }
    int32_t MMHeight() const { return mmHeight_; }
    void SetMMWidth(int32_t value);
    void SetMMHeight(int32_t value);
    // True: SaveToStream writes an enhanced metafile; false: a placeable Windows metafile.
    bool Enhanced() const { return enhanced_; }
    void SetEnhanced(bool value);

    // The enhanced metafile (owned; nullptr when empty).
    HENHMETAFILE Handle() const { return handle_; }
    // Takes ownership; the sizes come from the header's frame.
    void SetHandle(HENHMETAFILE handle);
    // Gives the handle up to the caller; the metafile becomes empty.
    HENHMETAFILE ReleaseHandle();
    void Clear();

    // Enhanced metafiles, placeable Windows metafiles and plain Windows metafiles. A file that is
    // none of these, or is damaged, raises EInvalidGraphic "Invalid metafile" and leaves the
    // metafile as it was.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Plays the records with the frame stretched onto rect.
    void Draw(TCanvas& canvas, const TRect& rect) override;

private:
    void Replace(HENHMETAFILE handle);

    HENHMETAFILE handle_ = nullptr;
    int32_t mmWidth_ = 0;
    int32_t mmHeight_ = 0;
    bool enhanced_ = true;
    // The Windows metafile the handle was made from (records without the placeable header), so that
    // a metafile loaded in that form is saved in it again; dropped when the handle changes.
    std::vector<uint8_t> windowsBits_;
    TRect placeableBox_;
    uint16_t placeableInch_ = 0;
};

// A canvas whose drawing calls are recorded into a metafile. The destructor closes the recording
// and gives it to the metafile; its size is that of the drawing, or the size the metafile had
// when the canvas was made.
class TMetafileCanvas : public TCanvas {
public:
    // referenceDevice: the context whose resolution the recording takes (nullptr: the screen).
    TMetafileCanvas(TMetafile& metafile, HDC referenceDevice);
    ~TMetafileCanvas() override;
    std::string ClassName() const override { return "TMetafileCanvas"; }

private:
    TMetafile& metafile_;
    HDC recording_ = nullptr;
};
