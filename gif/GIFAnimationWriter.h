// An animated GIF written to its file frame by frame as the frames come, so that memory holds one
// frame (the one before; the caller's is read where it is) whatever the length of the animation.
// Each frame is written as small as it can be: a frame equal to the one before lengthens that
// frame's delay; a changed frame keeps only the rectangle that changed, with its unchanged pixels
// transparent when that encodes smaller; its colours go to the one global colour table while they
// fit there, else to a table of its own.
// Frames of at most 256 colours (255 with transparency) are written exactly; others are reduced
// to an octree palette of their own with the chosen ditherer, of the changed pixels alone when
// the unchanged ones are written transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFImageModel.h"

class TLZWEncoder;

// The frame-sized memory a writer works in. A caller that writes one animation after another (a
// batch) keeps one and hands it to each writer in turn, so that each does not take and touch
// fresh memory for its frames; what it holds between writers is of no use to the caller.
struct TGIFWriterBuffers {
    std::vector<uint8_t> previous, indices;
};

class TGIFAnimationWriter {
public:
    // Opens a temporary file beside fileName for a width x height animation played loops times
    // (0: for ever). Raises EFCreateError when the file cannot be made, GIFException for a size
    // outside 1..65535. The writer works in buffers when given (they must outlive it), else in
    // memory of its own.
    TGIFAnimationWriter(const std::string& fileName, int32_t width, int32_t height, int32_t loops,
                        TDitherKind dither, TGIFWriterBuffers* buffers = nullptr);
    ~TGIFAnimationWriter();
    TGIFAnimationWriter(const TGIFAnimationWriter&) = delete;
    TGIFAnimationWriter& operator=(const TGIFAnimationWriter&) = delete;

    // Appends a frame shown delayCs hundredths of a second. The bitmap must be width x height;
    // it is read as 24 bits.
    void AddFrame(TBitmap& bitmap, int32_t delayCs);
    // The same from rows of blue-green-red triples, stride bytes apart.
    void AddFrame(const uint8_t* pixels, ptrdiff_t stride, int32_t delayCs);
    // Writes the last frame and the trailer, then puts the file in place of fileName. Raises
    // GIFException when no frame was added (the file is then not written).
    void Finish();

    int32_t FramesAdded() const { return framesAdded_; }
    // Frames stored in the file so far (repeats merged into the frame before).
    int32_t FramesWritten() const { return framesWritten_; }

private:
    // A colour table being built: colours 0xRRGGBB and a hash from colour to index.
    struct TTable {
        std::vector<uint32_t> colors;
        std::vector<uint32_t> slots;   // (colour << 8) | index, kEmpty when free
        TTable();
        int32_t Find(uint32_t color) const;
        void Add(uint32_t color);
        void Clear();
    };
    // One way of writing a frame: its descriptor, local table and image data, and the
    // transparent index of its control extension (-1: none).
    struct TEncoded {
        TMemoryStream block;
        int32_t transparent = -1;
        int32_t highestGlobal = -1;   // the highest index of the global table it uses
    };

    void WriteHeader();
    void EncodeFrame(int32_t left, int32_t top, int32_t width, int32_t height, bool forceOpaque);
    // Maps the rectangle's pixels (the unchanged ones to the transparent index when masked) to
    // indices of table, which holds every colour used; encodes them into result.
    void EncodeWithTable(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height,
                         bool masked, const TTable& table, bool local);
    void EncodeReduced(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height);
    // The same with the unchanged pixels transparent: the palette and the ditherer serve the
    // changed pixels only.
    void EncodeReducedMasked(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height);
    void EncodeIndices(TEncoded& result, int32_t left, int32_t top, int32_t width, int32_t height,
                       const std::vector<uint32_t>* localColors, int32_t highestIndex);
    void FlushPending();
    uint32_t Pixel(int32_t x, int32_t y) const;
    uint32_t PreviousPixel(int32_t x, int32_t y) const;

    std::string fileName_;
    std::unique_ptr<TFileSave> file_;
    int32_t width_, height_, loops_;
    TDitherKind dither_;
    // The frame being added is read where the caller holds it (rows of blue-green-red, stride
    // bytes apart) during AddFrame; the one before it is kept as width x height triples.
    const uint8_t* current_ = nullptr;
    ptrdiff_t currentStride_ = 0;
    TGIFWriterBuffers ownBuffers_;
    std::vector<uint8_t>& previous_;   // the frame before, written whole before it is read
    TTable global_;
    std::vector<uint8_t>& indices_;    // a frame's colour indices, written before they are encoded
    std::unique_ptr<TLZWEncoder> encoder_;   // one for all frames, its string table made once
    std::unique_ptr<TEncoded> pending_;
    int32_t pendingDelay_ = 0;
    int32_t highestGlobal_ = -1;
    int32_t framesAdded_ = 0;
    int32_t framesWritten_ = 0;
};
