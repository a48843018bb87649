// Small ICC profiles written byte by byte from the layout the ICC format defines (version 2.1):
// the 128-byte header, the tag table and the tag elements. They are the test fixtures of the
// colour system and of the image library's profile objects, so no profile file has to be shipped.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace icctest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

inline void Put32(Bytes& out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

inline void PutSignature(Bytes& out, const char* signature) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(signature[i]));
}

inline void PutS15Fixed16(Bytes& out, double value) { Put32(out, uint32_t(int32_t(std::lround(value * 65536.0)))); }

// --- tag elements ---

// textType: signature, reserved, zero-terminated text.
inline Bytes TextType(const std::string& text) {
    Bytes out;
    PutSignature(out, "text");
    Put32(out, 0);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

// textDescriptionType: ASCII count and text, then empty Unicode and ScriptCode parts.
inline Bytes DescType(const std::string& text) {
    Bytes out;
    PutSignature(out, "desc");
    Put32(out, 0);
    Put32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    Put32(out, 0);   // Unicode language
    Put32(out, 0);   // Unicode count
    Put16(out, 0);   // ScriptCode code
    out.push_back(0);   // ScriptCode count
    out.insert(out.end(), 67, 0);
    return out;
}

inline Bytes XYZType(double x, double y, double z) {
    Bytes out;
    PutSignature(out, "XYZ ");
    Put32(out, 0);
    PutS15Fixed16(out, x);
    PutS15Fixed16(out, y);
    PutS15Fixed16(out, z);
    return out;
}

// curveType with one entry: a pure gamma in u8Fixed8.
inline Bytes GammaCurve(double gamma) {
    Bytes out;
    PutSignature(out, "curv");
    Put32(out, 0);
    Put32(out, 1);
    Put16(out, uint32_t(std::lround(gamma * 256.0)));
    return out;
}

// parametricCurveType of function 3: Y = (aX + b)^g from X = d on, Y = cX below it.
inline Bytes ParametricCurve(double g, double a, double b, double c, double d) {
    Bytes out;
    PutSignature(out, "para");
    Put32(out, 0);
    Put16(out, 3);
    Put16(out, 0);
    for (double parameter : {g, a, b, c, d}) PutS15Fixed16(out, parameter);
    return out;
}

// lut16Type with identity matrix, input and output tables of two entries, and a CLUT of two grid
// points per input; clut holds 2^inputs rows of outputs values, the first input varying slowest.
inline Bytes Lut16(int inputs, int outputs, const std::vector<uint16_t>& clut) {
    Bytes out;
    PutSignature(out, "mft2");
    Put32(out, 0);
    out.push_back(uint8_t(inputs));
    out.push_back(uint8_t(outputs));
    out.push_back(2);   // grid points
    out.push_back(0);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) PutS15Fixed16(out, row == column ? 1.0 : 0.0);
    Put16(out, 2);
    Put16(out, 2);
    for (int i = 0; i < inputs; ++i) {
        Put16(out, 0);
        Put16(out, 0xFFFF);
    }
    for (uint16_t value : clut) Put16(out, value);
    for (int i = 0; i < outputs; ++i) {
        Put16(out, 0);
        Put16(out, 0xFFFF);
    }
    return out;
}

// --- whole profiles ---

struct Tag {
    const char* signature;
    Bytes element;
};

// Header, tag table and elements (each starting on a 4-byte boundary).
inline Bytes BuildProfile(const char* deviceClass, const char* colourSpace, const char* pcs,
                          const std::vector<Tag>& tags) {
    Bytes out(128, 0);
    const uint8_t version[4] = {0x02, 0x10, 0, 0};
    std::memcpy(&out[8], version, 4);
    std::memcpy(&out[12], deviceClass, 4);
    std::memcpy(&out[16], colourSpace, 4);
    std::memcpy(&out[20], pcs, 4);
    const uint8_t date[12] = {0x07, 0xEA, 0, 12, 0, 12, 0, 7, 0, 0, 0, 0};   // 2026-12-12 07:00:00
    std::memcpy(&out[24], date, 12);
    std::memcpy(&out[36], "acsp", 4);
    Bytes illuminant;
    PutS15Fixed16(illuminant, 0.9642);
    PutS15Fixed16(illuminant, 1.0);
    PutS15Fixed16(illuminant, 0.8249);
    std::memcpy(&out[68], illuminant.data(), 12);

    Put32(out, uint32_t(tags.size()));
    size_t offset = 132 + tags.size() * 12;
    std::vector<size_t> offsets;
    for (const Tag& tag : tags) {
        offsets.push_back(offset);
        offset += (tag.element.size() + 3) & ~size_t(3);
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        PutSignature(out, tags[i].signature);
        Put32(out, uint32_t(offsets[i]));
        Put32(out, uint32_t(tags[i].element.size()));
    }
    for (const Tag& tag : tags) {
        out.insert(out.end(), tag.element.begin(), tag.element.end());
        while (out.size() % 4) out.push_back(0);
    }
    const uint32_t size = uint32_t(out.size());
    out[0] = uint8_t(size >> 24);
    out[1] = uint8_t(size >> 16);
    out[2] = uint8_t(size >> 8);
    out[3] = uint8_t(size);
    return out;
}

// A monitor profile with the primaries of the common wide-gamut "Adobe-RGB-like" space (adapted to
// D50) and a gamma of 563/256.
inline Bytes WideGamutRGBProfile(const std::string& description = "Flickwright wide-gamut RGB",
                                 const std::string& copyright = "No copyright, use freely") {
    const double gamma = 563.0 / 256.0;
    return BuildProfile("mntr", "RGB ", "XYZ ",
                        {{"desc", DescType(description)},
                         {"cprt", TextType(copyright)},
                         {"wtpt", XYZType(0.9642, 1.0, 0.8249)},
                         {"rXYZ", XYZType(0.6097, 0.3111, 0.0195)},
                         {"gXYZ", XYZType(0.2053, 0.6257, 0.0609)},
                         {"bXYZ", XYZType(0.1492, 0.0632, 0.7446)},
                         {"rTRC", GammaCurve(gamma)},
                         {"gTRC", GammaCurve(gamma)},
                         {"bTRC", GammaCurve(gamma)}});
}

// An sRGB monitor profile: the sRGB primaries adapted to D50 and the sRGB tone curve.
inline Bytes SRGBLikeProfile() {
    const auto curve = [] { return ParametricCurve(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045); };
    return BuildProfile("mntr", "RGB ", "XYZ ",
                        {{"desc", DescType("Flickwright sRGB")},
                         {"wtpt", XYZType(0.9642, 1.0, 0.8249)},
                         {"rXYZ", XYZType(0.4361, 0.2225, 0.0139)},
                         {"gXYZ", XYZType(0.3851, 0.7169, 0.0971)},
                         {"bXYZ", XYZType(0.1431, 0.0606, 0.7141)},
                         {"rTRC", curve()},
                         {"gTRC", curve()},
                         {"bTRC", curve()}});
}

// A gray monitor profile with a gamma of 2.2.
inline Bytes GrayProfile() {
    return BuildProfile("mntr", "GRAY", "XYZ ",
                        {{"desc", DescType("Flickwright gray 2.2")},
                         {"wtpt", XYZType(0.9642, 1.0, 0.8249)},
                         {"kTRC", GammaCurve(2.2)}});
}

// Lab values in the 16-bit encoding of version 2 tables (L 0..100 as 0..0xFF00, a and b offset by
// 0x8000 in units of 1/256).
inline void PutLab16(std::vector<uint16_t>& clut, double l, double a, double b) {
    clut.push_back(uint16_t(std::lround(l * 652.8)));
    clut.push_back(uint16_t(std::lround((a + 128.0) * 256.0)));
    clut.push_back(uint16_t(std::lround((b + 128.0) * 256.0)));
}

// A printer profile with a crude ink model on a 2-point grid: each of cyan, magenta and yellow ink
// takes away its complementary light, black ink takes all; back from Lab, the ink depends only on
// L* (black ink from 0 at L* 100 to full at L* 0).
inline Bytes CMYKProfile() {
    // Lab of the cyan/magenta/yellow corners without black, by c + 2m + 4y: no ink, C, M, CM, Y, CY,
    // MY, CMY. With black ink every corner is black.
    const double corners[8][3] = {{100, 0, 0}, {91, -48, -14}, {60, 98, -61}, {32, 79, -108},
                                  {97, -22, 94}, {88, -86, 83},  {53, 80, 67},  {0, 0, 0}};
    std::vector<uint16_t> toLab;
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 2; ++m)
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 2; ++k) {
                    const double* lab = corners[k ? 7 : c + 2 * m + 4 * y];
                    PutLab16(toLab, lab[0], lab[1], lab[2]);
                }
    std::vector<uint16_t> toInk;
    for (int l = 0; l < 2; ++l)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                toInk.insert(toInk.end(), {0, 0, 0});
                toInk.push_back(l ? 0 : 0xFFFF);
            }
    return BuildProfile("prtr", "CMYK", "Lab ",
                        {{"desc", DescType("Flickwright crude CMYK")},
                         {"cprt", TextType("Test profile")},
                         {"wtpt", XYZType(0.9642, 1.0, 0.8249)},
                         {"A2B0", Lut16(4, 3, toLab)},
                         {"B2A0", Lut16(3, 4, toInk)}});
}

// An abstract profile that passes Lab through unchanged.
inline Bytes LabIdentityProfile() {
    std::vector<uint16_t> identity;
    for (int l = 0; l < 2; ++l)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                identity.insert(identity.end(), {uint16_t(l * 0xFFFF), uint16_t(a * 0xFFFF), uint16_t(b * 0xFFFF)});
    return BuildProfile("abst", "Lab ", "Lab ",
                        {{"desc", DescType("Flickwright Lab identity")},
                         {"wtpt", XYZType(0.9642, 1.0, 0.8249)},
                         {"A2B0", Lut16(3, 3, identity)}});
}

}  // namespace icctest
