// Image lists: equal-sized images kept with their transparency, drawn by index (normally or
// greyed for disabled controls). Controls and menus that show images hold a change link.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "graphics/Graphics.h"
#include "rtl/Classes.h"
#include "forms/Controls.h"

class TCustomImageList;

// Told whenever the list changes.
class TChangeLink : public TObject {
public:
    ~TChangeLink() override;
    TCustomImageList* Sender() const { return sender_; }
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TChangeLink"; }

private:
    friend class TCustomImageList;
    TCustomImageList* sender_ = nullptr;
};

enum class TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TCustomImageList() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    void SetWidth(int value) { SetSize(value, height_); }
    void SetHeight(int value) { SetSize(width_, value); }
    bool Masked() const { return masked_; }
    void SetMasked(bool value) { masked_ = value; }
    // Drawn behind the images when not clNone.
    TColor BkColor() const { return bkColor_; }
    void SetBkColor(TColor value) { bkColor_ = value; Change(); }
    int Count() const { return static_cast<int>(images_.size()); }

    // Adds one image per Width-wide slice of image (at least one); mask pixels that are white
    // (non-zero) are transparent. Returns the index of the first added image.
    int Add(TBitmap& image, TBitmap* mask);
    // As Add, with the pixels of maskColor transparent.
    int AddMasked(TBitmap& image, TColor maskColor);
    void Delete(int index);
    void Clear();
    // The image on a 24-bit bitmap of the list's size; transparent pixels keep what the bitmap
    // held there.
    void GetBitmap(int index, TBitmap& image);
    // Draws the image at (x, y); disabled images are drawn embossed in the button shadow and
    // highlight colours.
    void Draw(TCanvas& canvas, int x, int y, int index, bool enabled = true);
    // Draws with an explicit background: clNone leaves the canvas under transparent pixels.
    void DrawEx(TCanvas& canvas, int x, int y, int index, TColor background, bool enabled = true);

    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    TNotifyEvent OnChange;
    std::string ClassName() const override { return "TCustomImageList"; }

protected:
    void Change();

private:
    // Each image: its colours (0x00RRGGBB) and whether each pixel is opaque.
    struct TImage {
        std::vector<uint32_t> rgb;
        std::vector<uint8_t> opaque;
    };
    void CheckIndex(int index) const;
    int AddSlices(TBitmap& image, const std::function<bool(int x, int y, uint32_t rgb)>& transparent);

    int width_ = 16;
    int height_ = 16;
    bool masked_ = true;
    TColor bkColor_ = clNone;
    std::vector<TImage> images_;
    std::vector<TChangeLink*> links_;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
    std::string ClassName() const override { return "TImageList"; }
};
