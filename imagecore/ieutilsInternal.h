// Helpers shared by the source files of the bitmap core; not for use outside imagecore.
#pragma once

#include "imagecore/ieutils.h"

namespace ieinternal {

// Narrows a bitmap's row-view access for the length of a bulk operation, so that source rows are
// never written back and destination rows never read in; the old access comes back however the
// operation ends.
class TAccessScope {
public:
    TAccessScope(TIEBaseBitmap& bitmap, TIEDataAccess access) : bitmap_(bitmap), saved_(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~TAccessScope() { bitmap_.SetAccess(saved_); }
    TAccessScope(const TAccessScope&) = delete;
    TAccessScope& operator=(const TAccessScope&) = delete;

private:
    TIEBaseBitmap& bitmap_;
    TIEDataAccess saved_;
};

// The formats a framework TBitmap can hold (ie16g is held as ie8g).
inline bool TBitmapCanHold(TIEPixelFormat format) {
    return format == ie1g || format == ie8p || format == ie8g || format == ie16g || format == ie24RGB ||
           format == ie32RGB;
}

// Copies every row of source into dest, the shorter row length each (the smaller of the two
// heights). A 16-bit gray source going into an 8-bit gray bitmap keeps the high byte of each
// sample. The views of both bitmaps are released afterwards.
void CopyRows(TIEBitmap& source, TIEBitmap& dest);

}  // namespace ieinternal
