// The multi-image view: a list of images, each with a background colour and a display delay,
// and the record of the list's last change that the multi-image I/O follows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "imageio/iemio.h"

class TVuridArMView : public TIEView, public TIEMultiViewServices {
public:
    explicit TVuridArMView(TComponent* owner = nullptr);
    ~TVuridArMView() override;

    int32_t ImageCount() const override { return int32_t(images_.size()); }
    // -1 when none.
    int32_t SelectedImage() const override { return selectedImage_; }
    void SetSelectedImage(int32_t index);

    // An empty image record at index (appended when index is at or past the end; a negative
    // index inserts at 0); the change handlers see kind 1.
    void InsertImage(int32_t index) override;
    // Ignores an index outside the list; the change handlers see kind 2.
    void DeleteImage(int32_t index) override;
    // Stores a copy of bitmap in image index (ignored outside the list).
    void StoreImage(int32_t index, TIEBitmap& bitmap) override;
    void SetImageBackground(int32_t index, TColor color) override;
    void SetImageDelay(int32_t index, int32_t milliseconds) override;
    // The stored image (nullptr outside the list or while the record is empty), its background
    // and its delay (0 outside the list).
    TIEBitmap* GetImageBitmap(int32_t index);
    TColor GetImageBackground(int32_t index) const;
    int32_t GetImageDelay(int32_t index) const;

    TIEMViewChangeKind GetLastChangeKind() const override { return lastChangeKind_; }
    int32_t GetLastChangeIndex() const override { return lastChangeIndex_; }
    int32_t GetLastChangeTarget() const override { return lastChangeTarget_; }

    // --- what the application uses ---
    int32_t GetImageCount() const { return ImageCount(); }
    // Makes an image current (GetIEBitmap then returns it); ignored outside the list.
    void SelectImage(int32_t index) { SetSelectedImage(index); }
    // The current image's bitmap; nullptr when none is current or it holds nothing yet.
    TIEBitmap* GetIEBitmap() override { return GetImageBitmap(selectedImage_); }
    // Appends an image of that size and format filled with white and returns its index; -1 (and
    // nothing appended) when no image of that size and format can be had.
    int32_t AppendBlankImage(int32_t width, int32_t height, TIEPixelFormat pixelFormat);
    // The multi-image I/O component, owned by the view and attached to it on first call.
    TVuridArMIO& GetMIO();
    // Write one image, by the file name's extension or in the given format, with that image's
    // parameter set when the multi-image I/O holds one. False when the image is empty or the
    // writer failed (a file it started is then removed).
    bool SaveImageToFile(int32_t index, const WideString& fileName);
    bool SaveImageToStream(int32_t index, TStream& stream, int32_t formatId);

    // The base view's slots: no alpha channel; the paint lock counts.
    TIEBitmap* GetAlphaChannel() override { return nullptr; }
    bool HasAlphaChannel() override { return false; }
    void RemoveAlphaChannel(bool merge) override { (void)merge; }
    void BeginPaintLock() override { ++paintLockCount_; }
    int32_t EndPaintLock() override;
    int32_t EndPaintLockNoRepaint() override;
    int32_t PaintLockCount() const { return paintLockCount_; }
    void SetBackground(TColor color) override;
    // The handlers, then the last-change record goes back to "no change".
    void CallBitmapChangeHandlers() override;

    std::string ClassName() const override { return "TVuridArMView"; }

private:
    struct TImageRecord {
        std::unique_ptr<TIEBitmap> Bitmap;
        TColor Background = clWhite;
        int32_t Delay = 0;
    };
    TImageRecord* Record(int32_t index);
    void Changed(TIEMViewChangeKind kind, int32_t index, int32_t target);

    std::vector<TImageRecord> images_;
    TVuridArMIO* mio_ = nullptr;   // owned as a component
    int32_t selectedImage_ = -1;
    int32_t paintLockCount_ = 0;
    TIEMViewChangeKind lastChangeKind_ = iemcNone;
    int32_t lastChangeIndex_ = -1;
    int32_t lastChangeTarget_ = -1;
};
