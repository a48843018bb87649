// A progressive JPEG written byte by byte, with as many scans as a test asks for: the fixture of
// the JPEG readers' bound on scans, shared by the graphics library's and the image library's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace jpegtest {

// An 8x8 gray progressive picture of one DC scan and acScans scans of all AC coefficients, each
// sent whole (Ah 0, Al 0): Huffman tables of one 1-bit code each, so every scan's data is that
// code padded with ones.
inline std::vector<uint8_t> ProgressiveWithScans(int32_t acScans) {
    std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    file.insert(file.end(), 64, 1);
    const std::vector<uint8_t> frameAndTables = {
        0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0,                                  // SOF2
        0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,    // DC: 0
        0xFF, 0xC4, 0, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,    // AC: EOB
        0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0, 0x7F};                                        // DC scan
    file.insert(file.end(), frameAndTables.begin(), frameAndTables.end());
    for (int32_t i = 0; i < acScans; ++i) file.insert(file.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0, 0x7F});
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

}  // namespace jpegtest
