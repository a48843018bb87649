// Writes seed files for the SWF reader's fuzz target (swf/fuzz) into a folder: a record of the tag
// factory's default object for every code (one file per code and one with all of them), a sprite
// holding nested tags, and a file of raw records of every code, each uncompressed and compressed.
//   swf_fuzz_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFStreamReader.h"
#include "swf/SWFTools.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One tag record: the short header below 63 bytes of body, else the long one; then the body.
Bytes Record(uint16_t code, const Bytes& body) {
    Bytes out;
    const bool longHeader = body.size() >= 63;
    const uint16_t word = uint16_t(code << 6 | (longHeader ? 0x3F : body.size()));
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
    if (longHeader)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes StreamBytes(TStream& stream) {
    Bytes out(size_t(stream.Size()));
    stream.SetPosition(0);
    if (!out.empty()) stream.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

// A file written by the container itself: 550 x 400 pixels, 12 fps, version 8.
Bytes MakeFile(const Bytes& body, bool compressed) {
    TSWFStreamReader container;
    container.SetSystemCoord(true);
    container.SetMovieRect(Rect(0, 0, 550, 400));
    container.SetFrameRate(12);
    container.SetVersion(8);
    container.SetCompressed(compressed);
    if (!body.empty()) container.GetBodyStream().WriteBuffer(body.data(), int64_t(body.size()));
    TMemoryStream out;
    container.SaveToStream(out);
    return StreamBytes(out);
}

bool Save(const std::string& folder, const std::string& name, const Bytes& body) {
    for (bool compressed : {false, true}) {
        const Bytes file = MakeFile(body, compressed);
        std::ofstream out(folder + "/" + name + (compressed ? "-cws" : "-fws") + ".swf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const Bytes end = Join({Record(1, {}), Record(0, {})});
    bool written = true;
    Bytes all, raw;
    for (int16_t code = 0; code <= 94; ++code) {
        // Raw records of every code, the bodies a few bytes of a pattern.
        Bytes tagBody;
        for (uint16_t i = 0; i < 6 + code % 11; ++i) tagBody.push_back(uint8_t(code * 37 + i * 11));
        const Bytes rawRecord = Record(uint16_t(code), tagBody);
        raw.insert(raw.end(), rawRecord.begin(), rawRecord.end());

        TMemoryStream record;
        TBitsEngine engine(record);
        try {
            TagIdToObject(code)->WriteToStream(engine);
        } catch (const Exception&) {
            continue;   // a code the factory makes no object of
        }
        const Bytes bytes = StreamBytes(record);
        all.insert(all.end(), bytes.begin(), bytes.end());
        written = Save(folder, "tag" + std::to_string(code), Join({bytes, end})) && written;
    }
    written = Save(folder, "all-tags", Join({all, end})) && written;
    // DefineShape 1, a sprite 2 of two frames placing it, PlaceObject2 of the sprite.
    const Bytes shape = Record(2, {1, 0, 0x00, 0x00, 0x00, 0x00, 0x00});
    const Bytes sprite = Join({Bytes{2, 0, 2, 0}, Record(4, {1, 0, 1, 0, 0x00}), Record(1, {}),
                               Record(12, {0x07, 0}), Record(1, {}), Record(0, {})});
    written = Save(folder, "sprite", Join({shape, Record(39, sprite), Record(26, {0x06, 1, 0, 2, 0}), end})) && written;
    written = Save(folder, "raw-records", raw) && written;
    if (!written) {
        std::fprintf(stderr, "cannot write the seed files into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
