/*
 * Converts a row of pixels between the layouts listed in the header, first through ICC profiles
 * and otherwise by per-pixel formulas. ConvertColorRow tries TransformByProfiles when parameters
 * are given and IEColorManagement is on; that helper picks the input profile with InputProfile and
 * hands a private copy of the row to the profile transform. If the transform is skipped or returns
 * false, the row is converted pixel by pixel, with PixelSize giving each layout's stride and
 * PutBGR writing the result for every non-BGR source. Pairs that the formulas do not cover leave
 * the destination untouched.
 */
#include "imageio/vuridarioColors.h"

#include <cstring>
#include <vector>

#include "imagecore/ieioservices.h"
#include "imagecore/ieutilsColor.h"
#include "imagecore/ieutilsICC.h"

namespace {

// Bytes per pixel of a layout id; every id not named here, including BGR, RGB, L*a*b* and YCbCr,
// takes 3.
int32_t PixelSize(uint8_t format) {
    switch (format) {
        case iecfCMYK:
        case iecfCMYKInk: return 4;
        case iecfGray8: return 1;
        case iecfRGB48:
        case iecfRGB48BigEndian: return 6;
        default: return 3;
    }
}

// The profile the row comes in: the input profile, or the default one when the input profile is
// missing or not valid and a default exists.
TIEICC* InputProfile(TIOParamsVals& params) {
    TIEICC* input = params.InputICCProfile();
    TIEICC* fallback = params.DefaultICCProfile();
    // With no default profile the input profile is returned as it is, even null or invalid; the
    // caller checks it again.
    if (fallback == nullptr) return input;
    return input != nullptr && input->IsValid() ? input : fallback;
}

bool TransformByProfiles(const void* source, uint8_t sourceFormat, void* destination, uint8_t destinationFormat,
                         int32_t count, TIOParamsVals& params) {
    TIEICC* input = InputProfile(params);
    // A false return sends the caller on to the formulas, so an input profile that is missing, not
    // valid or already applied means the row is converted by formula.
    if (input == nullptr || !input->IsValid() || input->Applied()) return false;
    TIEICC& output = params.GetOutputICCProfile();
    if (!output.IsValid()) return false;
    // The transform takes a writable source; a copy keeps the caller's row as it was.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(source),
                              static_cast<const uint8_t*>(source) + size_t(count) * size_t(PixelSize(sourceFormat)));
    // The stride for the copy is taken from the source layout; for example, 10 CMYK pixels copy 40
    // bytes.
    return input->TransformPixels(output, sourceFormat, destinationFormat, 0, 0, copy.data(), destination, count);
}

void PutBGR(uint8_t* out, const TRGB& rgb) {
    out[0] = rgb.b;
    out[1] = rgb.g;
    out[2] = rgb.r;
}

}  // namespace

void ConvertColorRow(const void* source, uint8_t sourceFormat, void* destination, uint8_t destinationFormat,
                     int32_t count, TIOParamsVals* params) {
    // Zero or negative counts write nothing, and neither the profiles nor the formulas are tried.
    if (count <= 0) return;
    if (params != nullptr && IEColorManagement &&
        TransformByProfiles(source, sourceFormat, destination, destinationFormat, count, *params))
        return;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t inSize = PixelSize(sourceFormat), outSize = PixelSize(destinationFormat);
    if (sourceFormat == iecfBGR && destinationFormat == iecfBGR) {
        // memmove rather than memcpy, so a destination that overlaps the source still gets the
        // right bytes; BGR to BGR is a plain copy of 3 bytes per pixel.
        std::memmove(out, in, size_t(count) * 3);
        return;
    }
    // Pairs the formulas handle: any source except gray into BGR, or BGR into CMYK, L*a*b* or
    // gray. For example, gray to BGR is not listed and returns with the destination untouched.
    const bool listed = destinationFormat == iecfBGR
                            ? sourceFormat != iecfGray8
                            : sourceFormat == iecfBGR && (destinationFormat == iecfCMYK || destinationFormat == iecfCIELab ||
                                                          destinationFormat == iecfGray8);
    if (!listed) return;
    for (int32_t i = 0; i < count; ++i, in += inSize, out += outSize) {
        if (sourceFormat == iecfBGR) {
            const TRGB rgb{in[0], in[1], in[2]};
            if (destinationFormat == iecfCMYK) {
                // The colour is packed with red in bits 16 to 23 and blue in the low byte, and the
                // result is stored lowest byte first.
                const auto cmyk = uint32_t(RGBToCMYK(rgb.r << 16 | rgb.g << 8 | rgb.b));
                for (int k = 0; k < 4; ++k) out[k] = uint8_t(cmyk >> (8 * k));
            } else if (destinationFormat == iecfCIELab) {
                const TCIELab lab = IERGBToCIELab(rgb);
                out[0] = lab.l;
                // The signed a and b are stored as their two's complement bytes, so a = -20
                // becomes 236 and reads back as -20 through int8_t on the way in.
                out[1] = uint8_t(lab.a);
                out[2] = uint8_t(lab.b);
            } else {
                // The weighted sum is divided by 100, so the three weights are read as hundredths.
                out[0] = uint8_t((rgb.r * IEGrayWeightRed + rgb.g * IEGrayWeightGreen + rgb.b * IEGrayWeightBlue) / 100);
            }
            continue;
        }
        TRGB rgb{};
        switch (sourceFormat) {
            case iecfRGB: rgb = TRGB{in[2], in[1], in[0]}; break;
            // The four bytes are packed lowest first, the reverse of how they are unpacked when
            // writing CMYK, so a round trip keeps the byte order.
            case iecfCMYK: CMYKToRGB(int32_t(in[0] | in[1] << 8 | in[2] << 16 | uint32_t(in[3]) << 24), rgb); break;
            case iecfCMYKInk: {
                // Each ink byte is inverted into the other CMYK layout (255 meaning no ink) before
                // the shared conversion runs.
                const uint32_t inverted = uint32_t(255 - in[0]) | uint32_t(255 - in[1]) << 8 |
                                          uint32_t(255 - in[2]) << 16 | uint32_t(255 - in[3]) << 24;
                CMYKToRGB(int32_t(inverted), rgb);
                break;
            }
            case iecfCIELab: rgb = IECIELabToRGB(TCIELab{in[0], int8_t(in[1]), int8_t(in[2])}); break;
            // Only the high byte of each little-endian 16-bit channel is kept: bytes 1, 3 and 5.
            case iecfRGB48: rgb = TRGB{in[5], in[3], in[1]}; break;
            // Big-endian puts the high bytes first: bytes 0, 2 and 4.
            case iecfRGB48BigEndian: rgb = TRGB{in[4], in[2], in[0]}; break;
            case iecfYCbCr: IEYCbCrToRGB(rgb, in[0], in[1], in[2]); break;
            default: break;
        }
        PutBGR(out, rgb);
    }
}
