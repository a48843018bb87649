// What the TIFF reader and writer share: the sizes of the field types.
#pragma once

#include <cstdint>

namespace tiffinternal {

// Bytes of one value of a field type (1 BYTE to 12 DOUBLE, 13 IFD); 0 for unknown types.
inline uint32_t TIFFTypeSize(uint32_t type) {
    static constexpr uint8_t Sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizeof(Sizes) ? Sizes[type] : 0;
}

}  // namespace tiffinternal
