// ICC colour profiles of the image library: TIEICC keeps the raw bytes of one profile (as found in
// a JPEG APP2 marker or a TIFF tag), opens them in the colour system and converts rows of pixels
// from that profile to another one. Without a colour system, profiles are still stored, saved and
// copied, but nothing is transformed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ColorSystem.h"
#include "rtl/Classes.h"

// True when the colour system can be used (checked once for the whole library).
bool IELoadColorSystem();

// Pixel formats of TIEICC::TransformPixels (the same numbers as the row colour conversion).
//   0  3 bytes red, green, blue
//   1  3 bytes blue, green, red; the source row is turned into red, green, blue order in place
//   2  4 bytes CMYK stored inverted (255 = no ink)
//   3  4 bytes CMYK taken as stored (255 = full ink)
//   4  3 bytes L, a, b (L* scaled to 0-255, a* and b* signed, handed over with their sign)
//   5  1 byte gray
//   6  three 16-bit words red, green, blue in host order
//   7  three 16-bit words red, green, blue, big-endian
//   8  3 bytes of a generic three-channel space
// Output formats: 1 (blue, green, red bytes) and 2 (inverted CMYK bytes); any other writes nothing.

class TIEICC : public TObject {
public:
    TIEICC() = default;
    ~TIEICC() override;
    TIEICC(const TIEICC&) = delete;
    TIEICC& operator=(const TIEICC&) = delete;

    // Clear, keep a copy of length bytes, OpenProfile. A null buffer or a length below 1 leaves
    // the profile empty.
    void LoadFromBuffer(const void* buffer, int32_t length);
    // Clear, copy source's raw bytes, OpenProfile.
    void Assign(const TIEICC& source);
    // Unless rawOnly, the length as a 32-bit little-endian integer; then the raw bytes.
    void SaveToStream(TStream& stream, bool rawOnly);
    // CloseProfile, drop the raw bytes and the tag texts, applied flag false.
    void Clear();
    // A profile is open in the colour system.
    bool IsValid() const { return profile_ != 0; }
    // Opens the raw bytes in the colour system (when there is one), then reads the tag texts.
    void OpenProfile();
    // Clear, then open the system's sRGB profile (when there is a colour system).
    void LoadSRGB();
    // FreeTransform, close the profile, forget the arguments of the last transform.
    void CloseProfile();
    bool HasTransform() const { return transform_ != 0; }
    // Deletes the transform; when there was one, the applied flag is set.
    void FreeTransform();
    // Converts count pixels of inputFormat at source into outputFormat at dest, from this profile
    // to destProfile. The transform is made on the first call and kept while the two formats and
    // the two further values stay the same (the values decide only that). False, with dest
    // untouched, when no transform can be made or the colours cannot be translated.
    bool TransformPixels(TIEICC& destProfile, int32_t inputFormat, int32_t outputFormat, int32_t flags,
                         int32_t intent, void* source, void* dest, int32_t count);
    // Fills Copyright and Description from the raw bytes' "cprt" and "desc" tags (empty when absent
    // or malformed).
    void ReadTagTexts();

    const uint8_t* Raw() const { return raw_.data(); }
    int32_t RawLength() const { return static_cast<int32_t>(raw_.size()); }
    const std::string& Copyright() const { return copyright_; }
    const std::string& Description() const { return description_; }
    // Set when a transform was deleted after use: the profile has been applied to the image.
    bool Applied() const { return applied_; }
    HPROFILE ProfileHandle() const { return profile_; }
    HTRANSFORM TransformHandle() const { return transform_; }
    std::string ClassName() const override { return "TIEICC"; }

private:
    std::vector<uint8_t> raw_;
    HPROFILE profile_ = 0;
    HTRANSFORM transform_ = 0;
    int32_t transformInputFormat_ = 0;
    int32_t transformOutputFormat_ = 0;
    int32_t transformFlags_ = 0;
    int32_t transformIntent_ = 0;
    bool applied_ = false;
    std::string copyright_;
    std::string description_;
};
