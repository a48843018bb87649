// Preset frame pictures: four small decorative frames carried inside the program as PNG data,
// each with the rectangle of its inner area where an image goes.
#pragma once

#include <cstdint>

#include "rtl/Classes.h"
#include "rtl/Types.h"

class TIEPresetImage : public TObject {
public:
    int32_t DataSize = 0;
    // Constant data of the program; the record does not own it.
    const uint8_t* Data = nullptr;
    // File-format id of the data (8: PNG).
    int32_t FileType = 0;
    // Within the frame's inner area, in pixels of the picture.
    TRect ImageRect;
    std::string ClassName() const override { return "TIEPresetImage"; }
};

// The photo card, the film strip, the notebook page and the metal frame, in this order. Made
// when the program starts and freed (the pointer cleared) when it ends.
extern TObjectList<TIEPresetImage>* IEPresetImages;
