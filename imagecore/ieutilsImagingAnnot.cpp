// Imaging annotations: reading and writing the annotation data of a TIFF page.
//
// Layout (32-bit little-endian integers): a 4-byte header, the integer-size flag, then records of
// (type, size) followed by their body: type 2 a named block of the default settings, type 5 the
// 164-byte attribute record that starts a new mark, type 6 a named block of the current mark. A
// named block is an 8-byte zero-padded name, the data size, 4 reserved bytes when the flag is 0,
// then the data.
#include "imagecore/ieutilsMetaLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "imagecore/ieviewservices.h"
#include "imageproc/vuridarprocDIB.h"

namespace {

constexpr int32_t kMarkImage = 1;
constexpr int32_t kFontHeightOffset = 48;   // lfHeight of the LOGFONTA inside the attributes

int32_t GetInt(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void SetInt(uint8_t* p, int32_t value) {
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

bool IsLineMark(int32_t type) { return type == 3 || type == 4; }
bool IsTextMark(int32_t type) { return type >= 7 && type <= 10; }

using TBlocks = std::map<std::string, std::vector<uint8_t>>;

// The zero-terminated text at the start of data, ended by the data's end when no zero follows.
std::string TextOf(const uint8_t* data, size_t size) {
    const void* zero = std::memchr(data, 0, size);
    return std::string(reinterpret_cast<const char*>(data),
                       zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size);
}

// A new mark from its attribute record and its blocks; false when a block does not hold what
// its header claims (the mark keeps its attributes then).
bool AddMark(TObjectList<TIEImagingObject>& objects, const std::array<uint8_t, TIEImagingObject::AttributesSize>& attributes,
             const TBlocks& blocks) {
    auto object = std::make_unique<TIEImagingObject>();
    object->Attributes = attributes;
    const int32_t type = object->MarkType();
    if (type < 1) return true;
    bool sound = true;
    auto block = [&](const char* name) -> const std::vector<uint8_t>* {
        const auto found = blocks.find(name);
        return found == blocks.end() ? nullptr : &found->second;
    };
    if (type == kMarkImage) {
        if (const auto* dib = block("OiDIB")) {
            auto image = std::make_unique<TIEBitmap>();
            if (DIBToIEBitmap(dib->data(), dib->size(), *image) != 0) object->Image = std::move(image);
            else sound = false;
        }
    } else if (IsLineMark(type)) {
        if (const auto* data = block("OiAnoDat")) {
            // Maximum point count, point count, then (X, Y) pairs.
            const int64_t count = data->size() >= 8 ? GetInt(data->data() + 4) : -1;
            if (count >= 0 && 8 + count * 8 <= int64_t(data->size())) {
                for (int64_t i = 0; i < count; ++i) {
                    const uint8_t* point = data->data() + 8 + i * 8;
                    object->Points.push_back(TPoint{GetInt(point), GetInt(point + 4)});
                }
            } else {
                sound = false;
            }
        }
    } else if (IsTextMark(type)) {
        if (const auto* data = block("OiAnText")) {
            // Orientation, 1000, creation scale, text length, then the text.
            if (data->size() >= 16) {
                object->Text = TextOf(data->data() + 16, data->size() - 16);
                // The font height was stored at the creation scale; a scale of 0 leaves it.
                const int32_t scale = GetInt(data->data() + 8);
                if (scale > 0 && IEScreenDpiY > 0) {
                    const double height = double(GetInt(&object->Attributes[kFontHeightOffset])) * 72000.0 / scale / IEScreenDpiY;
                    SetInt(&object->Attributes[kFontHeightOffset], int32_t(std::clamp(std::nearbyint(height), -2e9, 2e9)));
                }
            } else {
                sound = false;
            }
        }
    }
    objects.Add(std::move(object));
    return sound;
}

// Appends records while keeping the size fields of named blocks to be filled in afterwards.
class TAnnotWriter {
public:
    void Int(int32_t value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4);
        SetInt(bytes_.data() + at, value);
    }
    void Raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // Record (type, 12) and the block's name; the data follows through Int and Raw until EndBlock.
    void BeginBlock(int32_t recordType, const char* name) {
        Int(recordType);
        Int(12);
        char padded[8] = {};
        std::memcpy(padded, name, strnlen(name, sizeof padded));   // a fixed field: no terminator when full
        Raw(padded, sizeof padded);
        sizeField_ = bytes_.size();
        Int(0);
    }
    void EndBlock() { SetInt(bytes_.data() + sizeField_, int32_t(bytes_.size() - sizeField_ - 4)); }
    void TextBlock(int32_t recordType, const char* name, const std::string& text) {
        BeginBlock(recordType, name);
        Raw(text.c_str(), text.size() + 1);
        EndBlock();
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t sizeField_ = 0;
};

}  // namespace

bool TIEImagingAnnot::LoadFromBuffer(const void* data, int32_t length) {
    if (data == nullptr || length <= 0) return true;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int64_t size = length;
    if (size < 8) return false;
    const bool wideSizes = GetInt(bytes + 4) != 0;   // 0: 4 reserved bytes after each block size
    std::array<uint8_t, TIEImagingObject::AttributesSize> attributes{};
    TBlocks defaults, current;
    bool sound = true;
    int64_t offset = 8;
    while (offset < size) {
        if (offset + 8 > size) {
            sound = false;
            break;
        }
        const int32_t type = GetInt(bytes + offset);
        offset += 8;
        if (type == 5) {
            if (offset + TIEImagingObject::AttributesSize > size) {
                sound = false;
                break;
            }
            sound = AddMark(objects_, attributes, current) && sound;
            current.clear();
            std::memcpy(attributes.data(), bytes + offset, attributes.size());
            offset += TIEImagingObject::AttributesSize;
        } else if (type == 2 || type == 6) {
            const int64_t header = wideSizes ? 12 : 16;
            if (offset + header > size) {
                sound = false;
                break;
            }
            const std::string name = TextOf(bytes + offset, 8);
            const int64_t dataSize = GetInt(bytes + offset + 8);
            offset += header;
            if (dataSize < 0 || offset + dataSize > size) {
                sound = false;
                break;
            }
            (type == 2 ? defaults : current)[name].assign(bytes + offset, bytes + offset + dataSize);
            offset += dataSize;
        }
    }
    sound = AddMark(objects_, attributes, current) && sound;
    userChanged_ = false;
    return sound;
}

void TIEImagingAnnot::SaveToBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& length) const {
    buffer.reset();
    length = 0;
    if (Count() == 0) return;
    TAnnotWriter out;
    out.Int(0);
    out.Int(1);
    out.TextBlock(2, "OiGroup", "0");
    out.TextBlock(2, "OiIndex", "1");
    for (int32_t i = 0; i < Count(); ++i) {
        const TIEImagingObject& object = Objects(i);
        out.Int(5);
        out.Int(TIEImagingObject::AttributesSize);
        out.Raw(object.Attributes.data(), object.Attributes.size());
        const int32_t type = object.MarkType();
        if (type == kMarkImage) {
            // Rotation record: rotation, scale, resolution now and at creation, then reserved.
            out.BeginBlock(6, "OiAnoDat");
            for (int32_t value : {1, 1000, IEScreenDpiX, IEScreenDpiY, IEScreenDpiX, IEScreenDpiY, 0, 0}) out.Int(value);
            const uint8_t reserved[24] = {};
            out.Raw(reserved, sizeof reserved);
            out.EndBlock();
            HGLOBAL dib = object.Image && !object.Image->IsEmpty()
                              ? _CopyBitmaptoDIBEx(*object.Image, 0, 0, 0, 0, IEScreenDpiX, IEScreenDpiY)
                              : HGLOBAL(0);
            if (dib) {
                out.BeginBlock(6, "OiDIB");
                out.Raw(GlobalLock(dib), GlobalSize(dib));
                GlobalUnlock(dib);
                GlobalFree(dib);
                out.EndBlock();
            }
        } else if (IsLineMark(type)) {
            out.BeginBlock(6, "OiAnoDat");
            out.Int(int32_t(object.Points.size()));
            out.Int(int32_t(object.Points.size()));
            for (const TPoint& point : object.Points) {
                out.Int(point.X);
                out.Int(point.Y);
            }
            out.EndBlock();
        } else if (IsTextMark(type)) {
            out.BeginBlock(6, "OiAnText");
            out.Int(0);
            out.Int(1000);
            out.Int(IEScreenDpiY > 0 ? 72000 / IEScreenDpiY : 0);
            out.Int(int32_t(object.Text.size()));
            out.Raw(object.Text.c_str(), object.Text.size() + 1);
            out.EndBlock();
        }
        out.TextBlock(6, "OiGroup", "0");
        out.TextBlock(6, "OiIndex", std::to_string(i));
    }
    std::vector<uint8_t>& bytes = out.Bytes();
    length = int32_t(bytes.size());
    buffer = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
}
