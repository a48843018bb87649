// Vector-object streams: the "IEV" stream (a signature, a version character, the view's scale,
// the shared bitmaps as PNG images and a zlib block of object records), the layers-and-objects
// stream that puts a layers stream in front of it, and the snapshots kept for undoing object
// edits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imageview/ievectStore.h"
#include "rtl/Classes.h"

// The version character every writer uses, and the oldest one readers accept.
constexpr char IEVectStreamVersion = 'P';
constexpr char IEVectStreamOldestVersion = '1';

// The clipboard format of vector objects, registered when the library starts.
uint16_t IEVectClipboardFormat();

// Writes the store's objects (in drawing order) and its shared bitmaps at the stream's position;
// the stream must allow seeking back for the size field. Unused table entries are packed first.
void IEVSaveObjectsToStream(TIEVectObjectStore& store, double scale, TStream& stream);

// Reads a vector-objects stream from the current position and replaces every object of the
// store with its objects; scale receives the stored scale. False, with the four header bytes
// consumed and the objects untouched, when the signature or version character is wrong; false,
// also with the objects untouched, when the stream is damaged (truncated, corrupt, oversized
// counts, a plug-in class that is not registered). The template keeps its bitmap.
bool IEVLoadObjectsFromStream(TIEVectObjectStore& store, double& scale, TStream& stream);

// "IEV" and a version character from "1" to "P" follow; the position is restored.
bool IEIsVectStream(TStream& stream);

// A layers-and-objects stream: an int32 absolute position of the objects part, a layers stream,
// then at that position a vector-objects stream. isLayersStream is the layers format's own test
// (position restored by it). The position is restored.
bool IEIsAllStream(TStream& stream, const std::function<bool(TStream&)>& isLayersStream);

// Snapshots of a store for undoing object edits: vector-objects streams, oldest first, at most
// Limit of them.
class TIEVectUndoList {
public:
    int32_t Limit = 1;

    // Nothing when Limit is 0; else a new snapshot, the oldest ones dropped to make room.
    void Save(TIEVectObjectStore& store, double scale);
    void Clear() { snapshots_.clear(); }
    // Frees the newest snapshot.
    void DropLast() { if (!snapshots_.empty()) snapshots_.pop_back(); }
    int32_t Count() const { return int32_t(snapshots_.size()); }
    TMemoryStream* Snapshot(int32_t index) { return snapshots_[size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TMemoryStream>> snapshots_;
};
