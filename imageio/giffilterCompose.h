// Loading one frame of a GIF into a single image as a viewer shows it: the frames before it are
// drawn in turn onto a canvas of the logical-screen size, with their transparency and disposal.
#pragma once

#include <cstdint>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/giffilter.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"

// Whether a canvas of width x height may be made for a GIF of fileBytes bytes: the logical screen
// comes from the file, so it is bounded by a ceiling and by what the file's data could paint.
bool GIFCanvasFits(int32_t width, int32_t height, int64_t fileBytes);

// The screen of a multi-frame GIF as its frames are drawn in order, each onto the screen the one
// before left after that one's disposal (2: its rectangle back to the background; 3: the screen as
// it was before it). An all-at-once load and a load of one frame after another share it.
class TGIFScreen {
public:
    // Draws frame (its transparency in its alpha channel) where params put it, on a screen of
    // params' size (grown to the frame's); params then describe the composed screen (at 0, 0,
    // disposal 2). False when the screen may not be made for a file of fileBytes bytes or cannot
    // be allocated.
    bool Draw(TIEBitmap& frame, TIOParamsVals& params, int64_t fileBytes);
    // The screen after the frames drawn so far (ie24RGB with an alpha channel).
    TIEBitmap& Image() { return canvas_; }
    int32_t FramesDrawn() const { return framesDrawn_; }
    // Back to an empty screen.
    void Reset();

private:
    TIEBitmap canvas_;
    TIEBitmap beforeFrame_;   // the screen under the last frame of disposal 3 before it was drawn,
    int32_t beforeX_ = 0, beforeY_ = 0;   // and where that lies
    int32_t previousX_ = 0, previousY_ = 0, previousWidth_ = 0, previousHeight_ = 0;
    int32_t previousDisposal_ = 0;
    int32_t framesDrawn_ = 0;
};

// What a component keeps between loads of one GIF file's frames, so that loading frame after
// frame draws each onto the screen of the one before instead of drawing every frame before it
// again.
struct TGIFComposeState {
    std::string File;   // the file it belongs to: its name, size and time of last change
    TGIFFrameIndex Frames;
    TGIFScreen Screen;

    void Reset() {
        File.clear();
        Frames = TGIFFrameIndex();
        Screen.Reset();
    }
};

// Reads frames 0 to GIFImageIndex (all of them for a negative index) from the stream's position
// and leaves the screen after the last one read in bitmap (with an alpha channel for
// multi-frame files). Returns the frame count the reader reported. The reader's own progress
// is silent when earlier frames must be read; one step per frame is reported instead. With a
// state whose screen holds frames before the wanted one (of the same file: the caller's
// concern), reading goes on from there; the state is left holding the screen read.
int32_t LoadGIFFrameComposed(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                             TGIFComposeState* state = nullptr);
