// The multi-image view: an ordered list of images shown as a grid of thumbnails or one at a time.
// The pixels live in two image stores (the full images and the thumbnails as last drawn); images
// named by file or by ID are loaded on demand, in the background by a pool of I/O components
// driven by one loader thread per view. The view also plays its images as an animation.
//
// Files: vuridarmview.cpp (image list, selection, bitmap check-out, saving, components),
// vuridarmviewLoader.cpp (on-demand and background loading), vuridarmviewGrid.cpp (layout, scroll
// bars, painting), vuridarmviewInput.cpp (mouse, keyboard, scrolling, playback).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imagecore/ieviewservices.h"
#include "imagecore/ieioservices.h"
#include "imagecore/ieutilsUI.h"
#include "imageproc/vuridarprocResample.h"
#include "imageproc/vuridarprocTransitions.h"
#include "imageview/ievectStore.h"
#include "imageview/ievirtualimagelist.h"
#include "imageview/vuridarview.h"
#include "rtl/Threads.h"

class TVuridArMView;
class TVuridArIO;
class TVuridArMIO;
class TVuridArProc;
class TIETransitionEffects;
class TIEStarter;

// Private message: a background load has finished and its result waits to be stored.
constexpr uint32_t IEM_LOADERFINISHED = 8029;


enum TIEStoreType : uint8_t { ietNormal, ietThumb };
enum TIEMDisplayMode : uint8_t { mdGrid, mdSingle };
enum TIEMStyle : uint8_t { iemsFlat, iemsACD };
enum TIESStyle : uint8_t { iessAround, iessACD };

// Mouse interaction: dragging scrolls, clicking selects.
using TIEMMouseInteract = uint8_t;
constexpr TIEMMouseInteract mmiScroll = 1;
constexpr TIEMMouseInteract mmiSelect = 2;
// Keyboard interaction: arrow and page keys move the selection.
using TIEMKeyInteract = uint8_t;
constexpr TIEMKeyInteract mkiMoveSelected = 1;
// Shift ranges are rectangular regions of the grid; selection happens on release.
using TIEMultiSelectionOptions = uint8_t;
constexpr TIEMultiSelectionOptions iemoRegion = 1;
constexpr TIEMultiSelectionOptions iemoSelectOnMouseUp = 2;


// What the view sets on one of its window's scroll bars. Offsets map to the fixed range 0..65535
// through Factor so that extents beyond 16 bits scroll smoothly.
struct TIEMScrollBar {
    bool Visible = false;
    bool Enabled = false;
    int32_t Page = 0;
    int32_t Position = 0;
    double Factor = 1.0;
};

using TIEImageSelectEvent = std::function<void(TObject* sender, int32_t index)>;
// The handler keeps the bitmap it hands back; the view stores a copy (nullptr: nothing).
using TIEImageIDRequestEvent = std::function<void(TObject* sender, int32_t id, TBitmap*& bitmap)>;
using TIEImageIDRequestExEvent = std::function<void(TObject* sender, int32_t id, TIEBitmap*& bitmap)>;
using TIEWrongImageEvent = std::function<void(TObject* sender, TIEBitmap& bitmap, int32_t index, bool& handled)>;
using TIEImageDrawEvent = std::function<void(TObject* sender, int32_t index, int32_t left, int32_t top, TCanvas& canvas)>;
using TIEImageDrawEventEx = std::function<void(TObject* sender, int32_t index, int32_t left, int32_t top,
                                               TBitmap& dest, TRect& thumbRect)>;
using TIEImageDraw2Event = std::function<void(TObject* sender, int32_t index, int32_t left, int32_t top,
                                              const TRect& imageRect, TCanvas& canvas)>;
using TIEMProgressEvent = std::function<void(TObject* sender, int32_t percent, int32_t index)>;
using TIEPlayFrameEvent = std::function<void(TObject* sender, int32_t frameIndex)>;

// One caption of an image: top (position 0), info (1) or bottom (2).
class TIEMText : public TObject {
public:
    TIEMText(TIEView* owner, int32_t position);
    WideString Caption;
    TFont& Font() { return *font_; }
    TColor Background = clBtnFace;
    TBrushStyle BackgroundStyle = TBrushStyle::bsSolid;
    TIEView* Owner() const { return owner_; }
    int32_t Position() const { return position_; }
    // 1: a caption too wide is cut at its beginning ("..." first); 0: at its end ("..." last).
    int32_t TruncSide = 1;
    std::string ClassName() const override { return "TIEMText"; }

private:
    std::unique_ptr<TFont> font_;
    TIEView* owner_;
    int32_t position_;
};

// One image of the view.
struct TIEImageInfo {
    TIEVirtualImageList::StoreEntry* Image = nullptr;       // in the ImageStore; nullptr: no pixels yet
    TIEVirtualImageList::StoreEntry* CacheImage = nullptr;  // in the ThumbnailCache; nullptr: not drawn
    int32_t X = 0, Y = 0;                                   // cell position in the scrollable grid
    int32_t Row = 0, Col = 0;
    TColor Background = clBtnFace;
    WideString FileName;   // loaded on demand; "name::n" names frame n of a multi-image file
    int32_t ID = -1;       // >= 0: the image comes from the ID request events
    int32_t Delay = 0;     // milliseconds of playback
    std::array<std::unique_ptr<TIEMText>, 3> Texts;
    TRect ImageRect{};     // where the picture lies inside the last drawn thumbnail
};

class TVuridArMView : public TIEView, public TIEMultiViewServices {
public:
    explicit TVuridArMView(TComponent* owner = nullptr);
    ~TVuridArMView() override;

    // ---- image list (vuridarmview.cpp) ----
    int32_t GetImageCount() const { return int32_t(images_.size()); }
    int32_t ImageCount() const override { return GetImageCount(); }
    // Stops playback; an empty image at index (appended when index >= count). The selection index
    // is kept pointing at the image it pointed at.
    void InsertImage(int32_t index) override;
    // As InsertImage, then selects the new image.
    void InsertAndSelectImage(int32_t index);
    // Appends and selects an empty image; returns its index.
    int32_t AppendImage();
    // Appends and selects an image of that size and format filled with white; -1 (and nothing
    // appended) when no image of that size and format can be had.
    int32_t AppendBlankImage(int32_t width, int32_t height, TIEPixelFormat pixelFormat);
    // Stores a copy of bitmap as image index and repaints (nullptr: nothing).
    void SetImage(int32_t index, TIEBitmap* bitmap);
    // Stores a copy (reduced to the thumbnail box with ietThumb) without repainting.
    void StoreImage(int32_t index, TIEBitmap* bitmap);
    void StoreImage(int32_t index, TIEBitmap& bitmap) override { StoreImage(index, &bitmap); }
    void StoreImageFromTBitmap(int32_t index, TBitmap* bitmap);
    // False for an index outside the list.
    bool RemoveImage(int32_t index);
    void DeleteImage(int32_t index) override;
    void Clear();
    void SetImageBackground(int32_t index, TColor color) override;
    TColor GetImageBackground(int32_t index) const;
    void SetImageDelay(int32_t index, int32_t milliseconds) override;
    int32_t GetImageDelay(int32_t index) const;
    void SetImageSourceWidth(int32_t index, int32_t value);
    void SetImageSourceHeight(int32_t index, int32_t value);
    int32_t GetImageSourceWidth(int32_t index);
    int32_t GetImageSourceHeight(int32_t index);
    // Size of the stored image (0 without pixels or outside the list).
    int32_t GetImageWidth(int32_t index);
    int32_t GetImageHeight(int32_t index);
    int32_t ImageRow(int32_t index) const;
    int32_t ImageCol(int32_t index) const;
    // The grid position of the image's cell (0 outside the list).
    int32_t ImageX(int32_t index) const;
    int32_t ImageY(int32_t index) const;
    void SetImageFileName(int32_t index, const WideString& fileName);
    WideString GetImageFileName(int32_t index) const;
    void SetImageID(int32_t index, int32_t id);
    int32_t GetImageID(int32_t index) const;
    // The caption at position 0 (top), 1 (info) or 2 (bottom); nullptr outside the list.
    TIEMText* GetImageText(int32_t index, int32_t position);
    // Whether the image has pixels in the store, respectively a drawn thumbnail.
    bool HasStoredImage(int32_t index) const;
    bool HasDrawnThumbnail(int32_t index) const;
    void InvalidateThumbnail(int32_t index);
    void InvalidateAllThumbnails();

    // ---- selection ----
    int32_t SelectedIndex() const { return selectedIndex_; }
    int32_t SelectedImage() const override { return selectedIndex_; }
    void SelectImage(int32_t index);
    void SelectImageNoRepaint(int32_t index);
    void DeselectNoRepaint();
    void DeselectAll();
    bool IsSelected(int32_t index) const;
    const std::vector<int32_t>& MultiSelectedImages() const { return multiSelectedImages_; }
    bool MultiSelecting() const { return multiSelecting_; }
    void SetMultiSelecting(bool value) { multiSelecting_ = value; }

    // ---- bitmap check-out ----
    // The stored image as a shared bitmap (loaded first when it has none yet); repeated calls
    // give the same object until as many ReleaseBitmap calls. nullptr outside the list or
    // without pixels.
    TIEBitmap* GetBitmap(int32_t index);
    // Returns one reference with write-back and invalidates the thumbnail.
    void ReleaseBitmap(int32_t index);
    // The selected image's bitmap, checked out on first request (nullptr without a selection).
    TIEBitmap* GetIEBitmap() override;
    TBitmap* GetTBitmap() override;
    TIEBitmap* GetAlphaChannel() override { return nullptr; }
    bool HasAlphaChannel() override { return false; }
    void RemoveAlphaChannel(bool merge) override { (void)merge; }

    // ---- saving ----
    // Saves image index with its own parameter set; the format follows the extension. False when
    // nothing was written (an index outside the list, an image without pixels, a writer's
    // failure, which leaves what was at fileName as it was); InternalIO's abort flag is then set.
    bool SaveImageToFile(int32_t index, const WideString& fileName);
    // Why the last SaveImageToFile wrote nothing: the system's error number at the failure (0
    // when the system reported none, as for an index outside the list) and the message the save
    // raised (empty when it raised none). Both are cleared by the next save.
    int LastSaveErrno() const { return lastSaveErrno_; }
    const std::string& LastSaveMessage() const { return lastSaveMessage_; }
    // The same into stream in the file-format id fileType.
    bool SaveImageToStream(int32_t index, TStream& stream, int32_t fileType);

    // ---- change notification and components ----
    void CallBitmapChangeHandlers() override;
    TIEMViewChangeKind GetLastChangeKind() const override { return lastChangeKind_; }
    int32_t GetLastChangeIndex() const override { return lastChangeIndex_; }
    int32_t GetLastChangeTarget() const override { return lastChangeTarget_; }
    // The multi-image I/O component and the processing component, made on first use.
    TVuridArMIO& GetMIO();
    TVuridArProc& GetProc();
    void BeginPaintLock() override { ++paintLockCount_; }
    int32_t EndPaintLock() override;
    int32_t EndPaintLockNoRepaint() override;
    int32_t PaintLockCount() const { return paintLockCount_; }
    void SetBackground(TColor color) override;
    TVuridArIO& InternalIO() { return *internalIO_; }
    TIEVirtualImageList& ImageStore() { return *imageStore_; }
    TIEVirtualImageList& ThumbnailCache() { return *thumbnailCache_; }
    TCriticalSection& Lock() { return lock_; }

    // ---- model properties ----
    TIEStoreType StoreType() const { return storeType_; }
    void SetStoreType(TIEStoreType value) { storeType_ = value; }
    int32_t ThumbWidth() const { return thumbWidth_; }
    void SetThumbWidth(int32_t value);
    int32_t ThumbHeight() const { return thumbHeight_; }
    void SetThumbHeight(int32_t value);
    int32_t HorizBorder() const { return horizBorder_; }
    void SetHorizBorder(int32_t value);
    int32_t VertBorder() const { return vertBorder_; }
    void SetVertBorder(int32_t value);
    int32_t ImageCacheSize() const { return imageCacheSize_; }
    void SetImageCacheSize(int32_t value);
    TResampleFilter StoreFilter = rfFastLinear;
    bool EnlargeSmallImages() const { return enlargeSmallImages_; }
    void SetEnlargeSmallImages(bool value);
    TIEProgressEvent OnIOProgress;
    // Also given to the multi-image I/O and processing components, now and when they are made.
    const TIEProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TIEProgressEvent handler);
    const TNotifyEvent& OnFinishWork() const { return onFinishWork_; }
    void SetOnFinishWork(TNotifyEvent handler);
    // Assigning another object to the view does nothing.
    void Assign(const TPersistent& source) override { (void)source; }
    TIEImageSelectEvent OnImageSelect;
    TIEImageSelectEvent OnImageDeselect;
    static const char* VuridArVersion() { return "3.0.0"; }

    // ---- loading (vuridarmviewLoader.cpp) ----
    int32_t ThreadPoolSize() const { return threadPoolSize_; }
    void SetThreadPoolSize(int32_t value) { threadPoolSize_ = value; }
    int32_t LookAheadCount = 0;
    int32_t ImageFreeDistance = 15;
    bool LoadEmbeddedThumbnails = true;
    bool AdjustOrientationOnLoad = false;
    bool WrongImageShellIcon = true;
    TIEImageIDRequestEvent OnImageIDRequest;
    TIEImageIDRequestExEvent OnImageIDRequestEx;
    TIEWrongImageEvent OnWrongImage;
    // True when the image has pixels or its load is queued or running; false when the caller must
    // load it now.
    bool QueueImageLoad(int32_t index);
    // Synchronous load; false when the file could not be read (the placeholder is stored then).
    bool LoadImageNow(int32_t index);
    void CancelImageLoad(int32_t index);
    // Empties the queue, cancels the running loads and waits up to a second for them to report.
    void StopLoading();
    // Stores the results of finished background loads (on the window's thread).
    void StoreFinishedLoads();
    bool IsImageVisible(int32_t index);
    bool IsLookAheadImage(int32_t index);
    // Fills bitmap for an image whose load failed: the event's picture, else a drawn "?".
    virtual void DoWrongImage(TIEBitmap& bitmap, int32_t index);
    // Number of queued and of running background loads.
    int32_t QueuedLoadCount();
    int32_t RunningLoadCount();

    // ---- layout and painting (vuridarmviewGrid.cpp) ----
    TIEMDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TIEMDisplayMode value);
    int32_t GridWidth() const { return gridWidth_; }
    void SetGridWidth(int32_t value);
    int32_t UpperGap() const { return upperGap_; }
    void SetUpperGap(int32_t value);
    int32_t BottomGap() const { return bottomGap_; }
    void SetBottomGap(int32_t value);
    TIEMStyle Style() const { return style_; }
    void SetStyle(TIEMStyle value);
    TIESStyle SelectionStyle() const { return selectionStyle_; }
    void SetSelectionStyle(TIESStyle value);
    bool VisibleSelection() const { return visibleSelection_; }
    void SetVisibleSelection(bool value);
    int32_t SelectionWidth() const { return selectionWidth_; }
    void SetSelectionWidth(int32_t value);
    TColor SelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor value);
    TColor ThumbnailsBackground() const { return thumbnailsBackground_; }
    void SetThumbnailsBackground(TColor value);
    bool DrawImageBackground() const { return drawImageBackground_; }
    void SetDrawImageBackground(bool value);
    int32_t ThumbnailsBorderWidth() const { return thumbnailsBorderWidth_; }
    void SetThumbnailsBorderWidth(int32_t value);
    TColor ThumbnailsBorderColor() const { return thumbnailsBorderColor_; }
    void SetThumbnailsBorderColor(TColor value);
    bool ThumbnailsInternalBorder() const { return thumbnailsInternalBorder_; }
    void SetThumbnailsInternalBorder(bool value);
    TColor ThumbnailsInternalBorderColor() const { return thumbnailsInternalBorderColor_; }
    void SetThumbnailsInternalBorderColor(TColor value);
    TPicture& WallPaper() { return *wallPaper_; }
    void SetWallPaper(TPicture& picture);
    TIEWallPaperStyle WallPaperStyle() const { return wallPaperStyle_; }
    void SetWallPaperStyle(TIEWallPaperStyle value);
    bool EnableAlphaChannel() const { return enableAlphaChannel_; }
    void SetEnableAlphaChannel(bool value);
    bool RemoveCorrupted = false;
    bool KeepScrollBars = false;
    // This platform has no flat scroll bars: the setting is kept and the window's bars are used.
    bool FlatScrollBars() const { return flatScrollBars_; }
    void SetFlatScrollBars(bool value);
    bool ShowTexts() const { return showTexts_; }
    void SetShowTexts(bool value);
    bool FillThumbnailBackground = true;
    bool CacheDrawnThumbnails = true;
    TResampleFilter ThumbnailDrawFilter = rfNone;
    int32_t ThumbnailCornerDivisor = 0;
    bool RoundSelectionFrame = true;
    int32_t SelectionWidthUnfocused = 1;
    TColor SelectedBackgroundColor = clHighlight;
    TColor SelectedTextColor = clHighlightText;
    // Styles of the view's and the cells' backgrounds (the cells' painted as solid fills).
    TIEBackgroundStyle BackgroundStyle = iebsSolid;
    TIEBackgroundStyle ThumbnailsBackgroundStyle = iebsSolid;
    // Frame pictures of the cells, used only when both are set (not owned).
    TIEBitmap* FrameBitmap = nullptr;
    TIEBitmap* SelectedFrameBitmap = nullptr;
    TRect FrameInnerRect{};
    // The shadow behind each picture (offsets 3 and 3, black, until changed).
    TIEVSoftShadow SoftShadow;
    TIETransitionType TransitionEffect;
    int32_t TransitionDuration = 1000;
    TIEImageDrawEvent OnBeforeImageDraw;
    TIEImageDrawEvent OnImageDraw;
    TIEImageDrawEventEx OnBeforeImageDrawEx;
    TIEImageDraw2Event OnImageDraw2;
    TIEMProgressEvent OnDrawProgress;
    TNotifyEvent OnAllDisplayed;

    // Lays the images out as cells; recomputed by every full update.
    void ComputeGrid();
    // Recomputes layout and scroll bars (flushing the drawn thumbnails when asked) and repaints;
    // nothing while painting is locked or without a parent window.
    void UpdateEx(bool flushThumbnails);
    void Update() override { UpdateEx(true); }
    // Paints the grid area (the client area) into dest, a 24-bit bitmap of that size.
    void PaintToBitmap(TBitmap& dest);
    void DrawThumbnail(TBitmap& dest, int32_t index, bool selected);
    // Columns of the grid: GridWidth, or as many as fit when it is -1.
    int32_t ColumnCount();
    // The grid extent and the largest scroll offsets.
    int32_t ExtentWidth() const { return extentWidth_; }
    int32_t ExtentHeight() const { return extentHeight_; }
    TPoint GetMaxViewXY();
    int32_t ViewX() const { return viewX_; }
    int32_t ViewY() const { return viewY_; }
    void SetViewX(int32_t value);
    void SetViewY(int32_t value);
    void SetViewXY(int32_t x, int32_t y);
    // The area the grid is painted in: the client area (the shown scroll bars take their room).
    int32_t GridClientWidth() const;
    int32_t GridClientHeight() const;
    const TIEMScrollBar& HorzScrollBar() const { return horzBar_; }
    const TIEMScrollBar& VertScrollBar() const { return vertBar_; }

    // ---- interaction and playback (vuridarmviewInput.cpp) ----
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle value);
    TIEMMouseInteract MouseInteract = mmiSelect;
    TIEMKeyInteract KeyInteract = mkiMoveSelected;
    bool EnableMultiSelect() const { return enableMultiSelect_; }
    void SetEnableMultiSelect(bool value);
    TIEMultiSelectionOptions MultiSelectionOptions = 0;
    bool MouseSelectionLocked = false;
    bool PlayLoop = true;
    TIEScrollBarParams VScrollBarParams;
    TIEScrollBarParams HScrollBarParams;
    TViewChangeEvent OnViewChange;
    TIEPlayFrameEvent OnPlayFrame;

    // The image whose cell (borders excluded) holds the client point, or -1.
    int32_t ImageAtPos(int32_t x, int32_t y);
    int32_t ImageAtGridPos(int32_t row, int32_t col);
    // 0 outside the client area, 1 partly visible, 2 fully visible.
    int32_t ImageVisibility(int32_t index);
    void SelectAtPos(int32_t x, int32_t y, TShiftState shift);
    enum TIESelectionStep { stepLeft, stepRight, stepUp, stepDown, stepHome, stepEnd, stepPageUp, stepPageDown };
    void StepSelection(TIESelectionStep direction);
    // The scroll-bar messages (SB_* codes; position is the box position while it is dragged).
    void Scroll(bool vertical, int32_t code, int32_t position);
    // Whether the view takes this key itself (the arrow and page keys).
    bool WantsKey(uint16_t key) const { return key >= 33 && key <= 40; }
    bool Playing() const { return playing_; }
    void SetPlaying(bool value);
    void PlayStep();
    int32_t PlayFrame() const { return playFrame_; }
    // The playback timer (armed with each frame's delay while playing).
    TTimer& PlayTimer() { return *playTimer_; }

    std::string ClassName() const override { return "TVuridArMView"; }

protected:
    // Creates the I/O component of one background load; replaceable for other loaders.
    virtual std::unique_ptr<TVuridArIO> CreateLoader();
    void Paint() override;
    void WndProc(TMessage& message) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;

private:
    friend class TIEStarter;
    struct TLoader;

    TIEImageInfo* Entry(int32_t index);
    const TIEImageInfo* Entry(int32_t index) const;
    std::unique_ptr<TIEImageInfo> NewEntry();
    void InsertEntry(int32_t index);
    void FireSelect(int32_t index);
    void FireDeselect(int32_t index);
    // Reduces bitmap to the thumbnail box when the store type asks for it (Part of StoreImage and
    // of a finished load); nullptr: store bitmap itself.
    std::unique_ptr<TIEBitmap> ReduceForStore(TIEBitmap& bitmap, bool recolourTransparent);
    // Stores bitmap in the entry (no repaint) and records its source size.
    void StoreInEntry(int32_t index, TIEBitmap& bitmap);
    bool HasWindow() const;
    void SetProcEvents();

    // loader
    void SetLoadParams(TVuridArIO& loader, TIEImageInfo& entry);
    void StartLoad(TVuridArIO& loader, const WideString& fileName);
    void LoaderThreadPass(TIEStarter& starter);
    void LoaderFinished(TLoader* loader);
    void WakeLoaderThread();
    void PurgeLoaders();
    void PruneQueue();
    void ShiftLoads(int32_t index, int32_t delta);
    TVuridArIO& GetContainerIO(const WideString& containerName);
    int32_t LoadContainerFrame(TVuridArIO& loader, const WideString& containerName, int32_t frame);
    void RecordSourceSize(int32_t index, TVuridArIO& loader);
    bool HasImageSource(const TIEImageInfo& entry) const;

    // grid
    void DrawPicture(TBitmap& dest, TIEImageInfo& entry, int32_t index, int32_t x, int32_t y, int32_t w,
                     int32_t availableHeight, TColor cellColor, int32_t& px, int32_t& py, int32_t& iw, int32_t& ih);
    void DrawCaptions(TCanvas& canvas, TIEImageInfo& entry, bool selected, int32_t x, int32_t y, int32_t w,
                      int32_t h, int32_t bottomHeight, int32_t& infoHeight);
    void SetupScrollBars();
    void ShowScrollBars();
    void LoadAndFreeDuringPaint(int32_t firstVisible, int32_t lastVisible);
    void Changed();   // a full update after an appearance setter

    // input
    void ExtendRangeTo(int32_t anchor, int32_t x, int32_t y);
    void RevealDown(int32_t index);
    void RevealUp(int32_t index);
    void DoViewChange(int32_t change);

    // model
    std::vector<std::unique_ptr<TIEImageInfo>> images_;
    int32_t selectedIndex_ = -1;
    std::vector<int32_t> multiSelectedImages_;
    bool multiSelecting_ = false;
    TIEBitmap* selectedBitmap_ = nullptr;
    std::unique_ptr<TIEVirtualImageList> imageStore_;
    std::unique_ptr<TIEVirtualImageList> thumbnailCache_;
    std::unique_ptr<TVuridArIO> internalIO_;
    std::unique_ptr<TVuridArMIO> mio_;
    std::unique_ptr<TComponent> proc_;   // a TVuridArProc (its header cannot meet the I/O one's)
    std::unique_ptr<TIETransitionEffects> transitionEffects_;
    TIEMViewChangeKind lastChangeKind_ = iemcNone;
    int32_t lastChangeIndex_ = 0;
    int32_t lastChangeTarget_ = 0;
    int lastSaveErrno_ = 0;
    std::string lastSaveMessage_;
    int32_t paintLockCount_ = 0;
    TCriticalSection lock_;
    std::atomic<bool> destroying_{false};
    TIEStoreType storeType_ = ietNormal;
    int32_t thumbWidth_ = 100, thumbHeight_ = 100;
    int32_t horizBorder_ = 4, vertBorder_ = 4;
    int32_t imageCacheSize_ = 10;
    bool enlargeSmallImages_ = true;
    bool selectionChanged_ = false;
    bool rangeExtension_ = false;
    bool selectionSuppressed_ = false;
    TIEProgressEvent onProgress_;
    TNotifyEvent onFinishWork_;

    // loader
    int32_t threadPoolSize_ = 5;
    std::vector<int32_t> loadQueue_;
    std::vector<std::unique_ptr<TLoader>> runningLoaders_;
    std::vector<int32_t> lookAheadList_;
    std::vector<std::unique_ptr<TVuridArIO>> containerLoaders_;
    std::unique_ptr<TIEStarter> loaderThread_;
    std::mutex loaderThreadLock_;   // guards loaderThread_ against the destructor
    TEvent loadersReported_{false, false};
    bool finishPosted_ = false;

    // grid
    TIEMDisplayMode displayMode_ = mdGrid;
    TIEMDisplayMode savedDisplayMode_ = mdGrid;   // set during playback
    int32_t gridWidth_ = 0;
    int32_t upperGap_ = 0, bottomGap_ = 0;
    int32_t savedUpperGap_ = 0, savedBottomGap_ = 0;
    TIEMStyle style_ = iemsACD;
    TIESStyle selectionStyle_ = iessAround;
    bool visibleSelection_ = true;
    int32_t selectionWidth_ = 2;
    TColor selectionColor_ = TColor(0xFFA0A0);
    TColor thumbnailsBackground_ = clBtnFace;
    bool drawImageBackground_ = false;
    int32_t thumbnailsBorderWidth_ = 0;
    TColor thumbnailsBorderColor_ = clBtnFace;
    bool thumbnailsInternalBorder_ = false;
    TColor thumbnailsInternalBorderColor_ = clBlack;
    std::unique_ptr<TPicture> wallPaper_;
    TIEWallPaperStyle wallPaperStyle_ = iewoNormal;
    bool enableAlphaChannel_ = true;
    bool flatScrollBars_ = false;
    bool showTexts_ = true;
    int32_t extentWidth_ = 0, extentHeight_ = 0;
    int32_t viewX_ = 0, viewY_ = 0;
    TIEMScrollBar horzBar_, vertBar_;
    bool insideUpdate_ = false;
    bool allDisplayed_ = false;
    std::unique_ptr<TBitmap> backBuffer_;   // 24 bits, the grid area's size

    // input and playback
    TScrollStyle scrollBars_ = TScrollStyle::ssBoth;
    bool enableMultiSelect_ = false;
    bool userAction_ = false;
    TPoint pressPoint_{};
    int32_t pressViewX_ = 0, pressViewY_ = 0;
    int32_t pressIndex_ = -1, lastDragIndex_ = -1;
    int32_t anchorIndex_ = -1;
    bool pressPending_ = false;
    bool multiDrag_ = false;
    bool doubleClick_ = false;
    bool playing_ = false;
    int32_t playFrame_ = 0;
    int32_t savedSelection_ = -1;
    bool inPlayStep_ = false;
    std::unique_ptr<TTimer> playTimer_;
};
