// Our colour-management system: ICC profiles opened from memory (or the built-in sRGB profile),
// transforms made from a chain of profiles, and translation of colour records through them. It is
// what the image library's profile objects call to apply an embedded profile.
//
// Handles are small numbers of ours; 0 means none. Every call checks its handle against the table
// of live objects, so a stale handle makes the call fail instead of touching freed memory. A
// transform keeps the profiles it was made from alive, so closing a profile never breaks it. All
// calls may be made from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using HPROFILE = uintptr_t;
using HTRANSFORM = uintptr_t;

// One colour: four 16-bit channels; a record type uses the first one, three or four of them.
//   gray: [0] black 0 to white 65535
//   RGB: [0] red, [1] green, [2] blue, 0 to 65535
//   CMYK: [0] cyan, [1] magenta, [2] yellow, [3] black ink, 0 no ink to 65535 full ink
//   Lab: [0] L* 0 to 100 as 0 to 65535; [1] a* and [2] b* as signed 16-bit numbers in units of
//        1/256 (a signed byte s in the high half is s)
//   three-channel: the three channels of the profile's own colour space, 0 to 65535
struct TColorRecord {
    uint16_t Channels[4] = {0, 0, 0, 0};
};
static_assert(sizeof(TColorRecord) == 8);

enum class TColorType : uint8_t { ctGray, ctRGB, ctLab, ctThreeChannel, ctCMYK };

// Rendering intents of a transform, one per profile of the chain or one for all.
constexpr uint32_t csIntentPerceptual = 0;
constexpr uint32_t csIntentRelativeColorimetric = 1;
constexpr uint32_t csIntentSaturation = 2;
constexpr uint32_t csIntentAbsoluteColorimetric = 3;

// Transform flags: a quality mode in the low bits, and the colorimetric option.
constexpr uint32_t csProofMode = 1;    // fast, less exact tables
constexpr uint32_t csNormalMode = 2;
constexpr uint32_t csBestMode = 3;     // exact: no precalculated tables
// Absolute colorimetric intents of the chain are carried out as relative colorimetric ones.
constexpr uint32_t csUseRelativeColorimetric = 0x20000;

// The file name under which the system's sRGB profile is known.
inline const std::string csSRGBProfileName = "sRGB Color Space Profile.icm";

// True when the colour system can open profiles and make transforms.
bool ColorSystemAvailable();

// Opens a profile from a copy of size bytes; 0 when they are not a profile the system can use.
HPROFILE OpenColorProfileFromMemory(const void* data, size_t size);
// Opens a profile installed with the system, by file name: csSRGBProfileName gives the built-in
// sRGB profile; 0 for any other name.
HPROFILE OpenSystemColorProfile(const std::string& fileName);
// False for a handle that is not open.
bool CloseColorProfile(HPROFILE profile);

// A transform through profileCount profiles, the first the source. intentCount is 1 (one intent
// for every step) or profileCount. 0 when the profiles cannot be chained.
HTRANSFORM CreateMultiProfileTransform(const HPROFILE* profiles, uint32_t profileCount, const uint32_t* intents,
                                       uint32_t intentCount, uint32_t flags);
bool DeleteColorTransform(HTRANSFORM transform);

// Translates count records from input to output (distinct arrays). Each record type must suit the
// colour space at its end of the transform. Channels a type does not use are written as 0. False,
// with the output untouched, for a bad handle or type.
bool TranslateColors(HTRANSFORM transform, const TColorRecord* input, uint32_t count, TColorType inputType,
                     TColorRecord* output, TColorType outputType);
