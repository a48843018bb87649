// ICC colour profiles of the image library over our colour system.

#include "imagecore/ieutilsICC.h"

#include <algorithm>
#include <cstring>

bool IELoadColorSystem() { return ColorSystemAvailable(); }

TIEICC::~TIEICC() { Clear(); }

void TIEICC::LoadFromBuffer(const void* buffer, int32_t length) {
    Clear();
    if (buffer && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        raw_.assign(bytes, bytes + length);
    }
    OpenProfile();
}

void TIEICC::Assign(const TIEICC& source) {
    std::vector<uint8_t> bytes = source.raw_;   // a copy first: source may be this profile
    Clear();
    raw_ = std::move(bytes);
    OpenProfile();
}

void TIEICC::SaveToStream(TStream& stream, bool rawOnly) {
    if (!rawOnly) {
        const uint32_t length = uint32_t(raw_.size());
        const uint8_t header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
        stream.WriteBuffer(header, 4);
    }
    if (!raw_.empty()) stream.WriteBuffer(raw_.data(), int64_t(raw_.size()));
}

void TIEICC::Clear() {
    CloseProfile();
    raw_.clear();
    raw_.shrink_to_fit();
    copyright_.clear();
    description_.clear();
    applied_ = false;
}

void TIEICC::OpenProfile() {
    if (profile_ != 0) CloseProfile();   // opening again must not lose the open handle
    if (IELoadColorSystem() && !raw_.empty()) profile_ = OpenColorProfileFromMemory(raw_.data(), raw_.size());
    ReadTagTexts();
}

void TIEICC::LoadSRGB() {
    Clear();
    if (IELoadColorSystem()) profile_ = OpenSystemColorProfile(csSRGBProfileName);
    ReadTagTexts();
}

void TIEICC::CloseProfile() {
    FreeTransform();
    if (profile_ != 0) CloseColorProfile(profile_);
    profile_ = 0;
    transformInputFormat_ = 0;
    transformOutputFormat_ = 0;
    transformFlags_ = 0;
    transformIntent_ = 0;
}

void TIEICC::FreeTransform() {
    if (transform_ == 0) return;
    DeleteColorTransform(transform_);
    transform_ = 0;
    applied_ = true;
}

namespace {

// Bytes per pixel of the input formats and the colour-record type each is handed over as.
struct TInputFormat {
    int32_t bytes;
    TColorType type;
};

constexpr TInputFormat InputFormats[9] = {
    {3, TColorType::ctRGB},  {3, TColorType::ctRGB},  {4, TColorType::ctCMYK},
    {4, TColorType::ctCMYK}, {3, TColorType::ctLab},  {1, TColorType::ctGray},
    {6, TColorType::ctRGB},  {6, TColorType::ctRGB},  {3, TColorType::ctThreeChannel},
};

uint16_t Widen(uint8_t sample) { return uint16_t(sample * 257); }

void PackRecords(int32_t format, const uint8_t* source, int32_t count, TColorRecord* records) {
    const int32_t step = InputFormats[format].bytes;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* pixel = source + size_t(i) * step;
        uint16_t* channels = records[i].Channels;
        switch (format) {
            case 1:
                for (int c = 0; c < 3; ++c) channels[c] = Widen(pixel[2 - c]);
                break;
            case 2:
                for (int c = 0; c < 4; ++c) channels[c] = Widen(uint8_t(255 - pixel[c]));
                break;
            case 3:
                for (int c = 0; c < 4; ++c) channels[c] = Widen(pixel[c]);
                break;
            case 5:
                channels[0] = Widen(pixel[0]);
                break;
            case 6:
                std::memcpy(channels, pixel, 6);
                break;
            case 7:
                for (int c = 0; c < 3; ++c) channels[c] = uint16_t((pixel[c * 2] << 8) | pixel[c * 2 + 1]);
                break;
            case 4:   // a* and b* are signed bytes: they go to the high half with their sign
                channels[0] = Widen(pixel[0]);
                channels[1] = uint16_t(pixel[1] << 8);
                channels[2] = uint16_t(pixel[2] << 8);
                break;
            default:   // 0 and 8: three bytes
                for (int c = 0; c < 3; ++c) channels[c] = Widen(pixel[c]);
                break;
        }
    }
}

void UnpackRecords(int32_t format, const TColorRecord* records, int32_t count, uint8_t* dest) {
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t* channels = records[i].Channels;
        if (format == 1) {   // high bytes, written blue, green, red
            uint8_t* pixel = dest + size_t(i) * 3;
            pixel[0] = uint8_t(channels[2] >> 8);
            pixel[1] = uint8_t(channels[1] >> 8);
            pixel[2] = uint8_t(channels[0] >> 8);
        } else {   // 2: inverted CMYK
            uint8_t* pixel = dest + size_t(i) * 4;
            for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(255 - (channels[c] >> 8));
        }
    }
}

}  // namespace

bool TIEICC::TransformPixels(TIEICC& destProfile, int32_t inputFormat, int32_t outputFormat, int32_t flags,
                             int32_t intent, void* source, void* dest, int32_t count) {
    if (transform_ == 0 || inputFormat != transformInputFormat_ || outputFormat != transformOutputFormat_ ||
        flags != transformFlags_ || intent != transformIntent_) {
        FreeTransform();
        const HPROFILE chain[2] = {profile_, destProfile.profile_};
        const uint32_t intents[2] = {csIntentPerceptual, csIntentPerceptual};
        if (chain[0] != 0 && chain[1] != 0)
            transform_ = CreateMultiProfileTransform(chain, 2, intents, 2, csBestMode | csUseRelativeColorimetric);
        transformInputFormat_ = inputFormat;
        transformOutputFormat_ = outputFormat;
        transformFlags_ = flags;
        transformIntent_ = intent;
    }
    if (transform_ == 0) return false;
    if (inputFormat < 0 || inputFormat > 8) return false;   // no colour-record type for it
    if (count <= 0 || (outputFormat != 1 && outputFormat != 2)) return true;   // nothing to write
    if (!source || !dest) return false;

    std::vector<TColorRecord> input(static_cast<size_t>(count));
    std::vector<TColorRecord> output(static_cast<size_t>(count));
    auto* sourceBytes = static_cast<uint8_t*>(source);
    PackRecords(inputFormat, sourceBytes, count, input.data());
    const TColorType outputType = outputFormat == 1 ? TColorType::ctRGB : TColorType::ctCMYK;
    if (!TranslateColors(transform_, input.data(), uint32_t(count), InputFormats[inputFormat].type, output.data(),
                         outputType))
        return false;   // the caller's row is left as it was, for its own conversion
    // A blue, green, red row is left in red, green, blue order, before dest (which may be the
    // same row) is written.
    if (inputFormat == 1)
        for (int32_t i = 0; i < count; ++i) std::swap(sourceBytes[i * 3], sourceBytes[i * 3 + 2]);
    UnpackRecords(outputFormat, output.data(), count, static_cast<uint8_t*>(dest));
    return true;
}

namespace {

int64_t BigEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
    return int32_t(uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
                   uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]));
}

// The zero-terminated text at start, when it ends within the profile and is shorter than 1000
// characters; otherwise text is left as it is.
void TakeText(const std::vector<uint8_t>& bytes, int64_t start, std::string& text) {
    if (start >= int64_t(bytes.size())) return;
    const auto first = bytes.begin() + start;
    const auto limit = bytes.begin() + std::min<int64_t>(int64_t(bytes.size()), start + 1000);
    const auto terminator = std::find(first, limit, uint8_t(0));
    if (terminator == limit) return;
    text.assign(first, terminator);
}

}  // namespace

void TIEICC::ReadTagTexts() {
    copyright_.clear();
    description_.clear();
    // Header (128 bytes), tag count, then 12-byte entries: signature, offset, size (big-endian).
    const int64_t length = int64_t(raw_.size());
    if (length < 132) return;
    const int64_t count = BigEndian32(raw_, 128);
    if (count < 0 || count > 1000) return;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t entry = 132 + i * 12;
        if (entry + 12 > length) break;   // the table runs past the profile
        const int64_t offset = BigEndian32(raw_, size_t(entry + 4));
        const int64_t size = BigEndian32(raw_, size_t(entry + 8));
        if (offset < 0 || size < 0 || offset > length || size > length) break;
        const uint8_t* signature = &raw_[size_t(entry)];
        if (std::memcmp(signature, "cprt", 4) == 0 && size < 1000) TakeText(raw_, offset + 8, copyright_);
        else if (std::memcmp(signature, "desc", 4) == 0 && size < 1000) TakeText(raw_, offset + 12, description_);
    }
}
