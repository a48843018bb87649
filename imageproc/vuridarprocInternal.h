// Helpers shared by the source files of the processing routines; not for use outside imageproc.
#pragma once

#include "imagecore/ieutils.h"

namespace vuridarprocinternal {

// Narrows a bitmap's row-view access for the length of a bulk operation (source rows are never
// written back, destination rows never read in); the old access comes back however it ends.
class TRowAccessScope {
public:
    TRowAccessScope(TIEBaseBitmap& bitmap, TIEDataAccess access) : bitmap_(bitmap), saved_(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~TRowAccessScope() { bitmap_.SetAccess(saved_); }
    TRowAccessScope(const TRowAccessScope&) = delete;
    TRowAccessScope& operator=(const TRowAccessScope&) = delete;

private:
    TIEBaseBitmap& bitmap_;
    TIEDataAccess saved_;
};

}  // namespace vuridarprocinternal
