// The input/output component of a multi-image view: one parameter set per image of the attached
// view, kept in step with the view's list, and the loading of every frame of an animated GIF as a
// fully composed image with its display time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Fired before an acquired bitmap is stored; setting handled keeps it out of the view.
using TIEAcquireBitmapEvent = std::function<void(TObject* sender, TIEBitmap& bitmap, bool& handled)>;
// Fired after an acquired bitmap was stored at index.
using TIEAfterAcquireBitmapEvent = std::function<void(TObject* sender, int32_t index)>;

class TVuridArMIO : public TComponent {
public:
    explicit TVuridArMIO(TComponent* owner = nullptr);
    ~TVuridArMIO() override;

    TIEView* AttachedMView() const { return view_; }
    // Leaves the previous view, then mirrors the new one's image list (nullptr, or a view that
    // keeps no image list: none).
    void SetAttachedMView(TIEView* view);

    // The parameter set of image index; nullptr outside the list.
    TIOParamsVals* GetParams(int32_t index);
    int32_t ParamsCount() const { return static_cast<int32_t>(params_.size()); }

    // Inserts every frame of the GIF before the view's selected image (appended when none is
    // selected). Frames of an animation are composed over the logical screen. A reader failure
    // deletes the image in progress and ends the load, keeping the frames stored so far.
    void LoadFromFileGIF(const WideString& fileName);
    void LoadFromStreamGIF(TStream& stream);

    // Stores an acquired bitmap at the acquisition index (clamped to the list) with a display
    // time of 100 ms; Params receives its parameter set (nullptr when nothing was stored).
    virtual void StoreAcquiredBitmap(TIEBitmap& bitmap, TIOParamsVals*& params);
    virtual void ResetAcquireFlag() { acquireFlag_ = false; }
    // Reports 100 % and fires OnFinishWork.
    virtual void DoFinishWork();

    // Scanner settings, made with the component.
    TIETWainParams& TWainParams() { return *twainParams_; }
    // Scanner device access, made on first use; its progress callback reports through
    // OnProgress and goes on while AbortFlag is clear.
    TIEWia& GetWIA();

    // Frames and acquired images are resampled to square pixels (by nearest pixel, or filtered
    // into 24 bits with FilteredAdjustDPI).
    bool AutoAdjustDPI = false;
    bool FilteredAdjustDPI = false;
    // Carried for the saving-parameters dialogs of the view's images.
    TMsgLanguage MsgLanguage = msSystem;
    TIOPreviewsParams PreviewsParams = 0;
    TFont& PreviewFont() { return *previewFont_; }
    // Copies the font.
    void SetPreviewFont(const TFont& font) { previewFont_->Assign(font); }
    bool SimplifiedParamsDialogs = true;
    TIEDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
    TIEDoPreviewsEvent OnDoPreviews;
    // Print-preview settings, made with the component.
    TIOPrintPreviewParams& PrintPreviewParams() { return *printPreviewParams_; }

    bool AbortFlag = false;
    int32_t AcquireIndex = 0;
    TIEProgressEvent OnProgress;
    TIEAcquireBitmapEvent OnAcquireBitmap;
    TIEAfterAcquireBitmapEvent OnAfterAcquireBitmap;
    TNotifyEvent OnFinishWork;

    std::string ClassName() const override { return "TVuridArMIO"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Detach();
    void ViewChanged(bool destroying);
    void LoadFrames(TStream& stream);

    TIEView* view_ = nullptr;
    TIEMultiViewServices* list_ = nullptr;   // view_'s image list
    int32_t handlerHandle_ = -1;
    std::vector<std::unique_ptr<TIOParamsVals>> params_;
    WideString loadingFileName_;
    bool acquireFlag_ = false;
    // The image made square-pixelled by the parameter set's resolution when AutoAdjustDPI is on;
    // nullptr when it stays as it is.
    std::unique_ptr<TIEBitmap> AdjustedDPI(TIEBitmap& image, TIOParamsVals& params) const;

    std::unique_ptr<TFont> previewFont_;
    std::unique_ptr<TIOPrintPreviewParams> printPreviewParams_;
    std::unique_ptr<TIETWainParams> twainParams_;
    std::unique_ptr<TIEWia> wiaObject_;
};
