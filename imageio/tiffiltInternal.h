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

#include <span>
#include <string>

#include "imageio/vuridario.h"

namespace tiffinternal {

// Where an EXIF field lives: the page's own directory, the EXIF sub-directory or the GPS one.
enum class TEXIFDirectory : uint8_t { Page, Exif, GPS };

// One field of the parameter set's EXIF block and its tag. Exactly one of the member pointers is
// set. Text fields are ASCII (Inline: kept whole, zeros included, as version and reference fields
// are); Real fields RATIONAL; Integer fields SHORT (or LONG with Long) and written only when they
// differ from Unset; Reals fields a fixed number of RATIONALs.
struct TEXIFField {
    uint16_t Tag = 0;
    TEXIFDirectory Directory = TEXIFDirectory::Exif;
    std::string TIOEXIFValues::*Text = nullptr;
    double TIOEXIFValues::*Real = nullptr;
    int32_t TIOEXIFValues::*Integer = nullptr;
    std::span<double> (*Reals)(TIOEXIFValues&) = nullptr;
    bool Inline = false;
    bool Long = false;
    int32_t Unset = 0;
    bool Undefined = false;   // Text stored as UNDEFINED bytes (version fields)
};

// Every field the reader fills and the writer writes, in tag order per directory.
std::span<const TEXIFField> EXIFFields();

}  // namespace tiffinternal
