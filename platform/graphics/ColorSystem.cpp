// The colour-management system over Little CMS 2. Profiles and transforms live in two tables of
// shared objects keyed by handle. A Little CMS transform is bound to fixed pixel formats, while
// ours translates any pair of record types, so a transform keeps its profile chain and makes one
// Little CMS transform per pair of record types on first use.

#include "graphics/ColorSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "loaders/LibLCMS2.h"

namespace {

// Little CMS is opened by the first call that makes a profile (LoadLibLCMS2): every profile and
// transform below exists only once it is loaded.
const TLibLCMS2& Cms() { return LCMS2Lib(); }

struct TProfile {
    explicit TProfile(cmsHPROFILE h) : handle(h) {}
    ~TProfile() { Cms().cmsCloseProfile(handle); }
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;
    cmsHPROFILE handle;
};

struct TTransform {
    ~TTransform() {
        for (auto& entry : links) Cms().cmsDeleteTransform(entry.second);
    }
    std::vector<std::shared_ptr<TProfile>> profiles;
    std::vector<cmsUInt32Number> intents;
    std::vector<cmsBool> blackPointCompensation;
    std::vector<cmsFloat64Number> adaptationStates;
    cmsUInt32Number flags = 0;
    std::mutex mutex;   // guards links
    std::map<std::pair<TColorType, TColorType>, cmsHTRANSFORM> links;
};

std::mutex tableMutex;
uintptr_t lastHandle = 0;
std::map<HPROFILE, std::shared_ptr<TProfile>> profileTable;
std::map<HTRANSFORM, std::shared_ptr<TTransform>> transformTable;

template <typename T>
uintptr_t AddToTable(std::map<uintptr_t, std::shared_ptr<T>>& table, std::shared_ptr<T> object) {
    std::lock_guard lock(tableMutex);
    const uintptr_t handle = ++lastHandle;
    table.emplace(handle, std::move(object));
    return handle;
}

template <typename T>
std::shared_ptr<T> FindInTable(std::map<uintptr_t, std::shared_ptr<T>>& table, uintptr_t handle) {
    std::lock_guard lock(tableMutex);
    const auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second;
}

template <typename T>
bool RemoveFromTable(std::map<uintptr_t, std::shared_ptr<T>>& table, uintptr_t handle) {
    std::shared_ptr<T> removed;   // destroyed after the lock is released
    std::lock_guard lock(tableMutex);
    const auto found = table.find(handle);
    if (found == table.end()) return false;
    removed = std::move(found->second);
    table.erase(found);
    return true;
}

// Little CMS formats that walk our 8-byte records directly; the unused words are extra channels.
constexpr cmsUInt32Number RecordGray = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(2) | EXTRA_SH(3);
constexpr cmsUInt32Number RecordRGB = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
constexpr cmsUInt32Number RecordCMYK = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2);
constexpr cmsUInt32Number RecordThreeChannel = COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
// Lab records are re-encoded into Little CMS's own 16-bit Lab pixels first.
constexpr cmsUInt32Number PixelLab = TYPE_Lab_16;

cmsUInt32Number FormatOf(TColorType type) {
    switch (type) {
        case TColorType::ctGray: return RecordGray;
        case TColorType::ctRGB: return RecordRGB;
        case TColorType::ctLab: return PixelLab;
        case TColorType::ctThreeChannel: return RecordThreeChannel;
        case TColorType::ctCMYK: return RecordCMYK;
    }
    return 0;
}

bool KnownType(TColorType type) { return type <= TColorType::ctCMYK; }

// The colour space a chain starts in and the one it ends in (a device link ends in its PCS).
cmsColorSpaceSignature EntrySpace(const TTransform& transform) {
    return Cms().cmsGetColorSpace(transform.profiles.front()->handle);
}

cmsColorSpaceSignature ExitSpace(const TTransform& transform) {
    const cmsHPROFILE last = transform.profiles.back()->handle;
    if (transform.profiles.size() > 1 && Cms().cmsGetDeviceClass(last) == cmsSigLinkClass) return Cms().cmsGetPCS(last);
    return Cms().cmsGetColorSpace(last);
}

// The record type that suits a colour space; false for spaces our records cannot hold.
bool TypeOfSpace(cmsColorSpaceSignature space, TColorType& type) {
    switch (space) {
        case cmsSigGrayData: type = TColorType::ctGray; return true;
        case cmsSigRgbData: type = TColorType::ctRGB; return true;
        case cmsSigCmykData: type = TColorType::ctCMYK; return true;
        case cmsSigLabData: type = TColorType::ctLab; return true;
        default:
            type = TColorType::ctThreeChannel;
            return Cms().cmsChannelsOfColorSpace(space) == 3;
    }
}

// The three-channel type stands for any 3-channel space, which Little CMS does not check itself.
bool TypeSuitsSpace(TColorType type, cmsColorSpaceSignature space) {
    return type != TColorType::ctThreeChannel || Cms().cmsChannelsOfColorSpace(space) == 3;
}

// The Little CMS transform for one pair of record types, made on first use; nullptr when the
// types do not suit the chain. The caller holds transform.mutex.
cmsHTRANSFORM LinkFor(TTransform& transform, TColorType inputType, TColorType outputType) {
    const auto key = std::make_pair(inputType, outputType);
    const auto found = transform.links.find(key);
    if (found != transform.links.end()) return found->second;
    if (!TypeSuitsSpace(inputType, EntrySpace(transform)) || !TypeSuitsSpace(outputType, ExitSpace(transform)))
        return nullptr;
    std::vector<cmsHPROFILE> handles;
    for (const auto& profile : transform.profiles) handles.push_back(profile->handle);
    cmsHTRANSFORM link = Cms().cmsCreateExtendedTransform(
        nullptr, cmsUInt32Number(handles.size()), handles.data(), transform.blackPointCompensation.data(),
        transform.intents.data(), transform.adaptationStates.data(), nullptr, 0, FormatOf(inputType),
        FormatOf(outputType), transform.flags);
    if (link) transform.links.emplace(key, link);
    return link;
}

cmsUInt32Number LittleCMSFlags(uint32_t flags) {
    switch (flags & 3) {
        case csBestMode: return cmsFLAGS_NOOPTIMIZE;   // every colour through the full pipeline
        case csProofMode: return cmsFLAGS_LOWRESPRECALC;
        default: return 0;
    }
}

// Our Lab records to Little CMS's 16-bit Lab pixels and back.
void LabRecordsToPixels(const TColorRecord* records, uint32_t count, std::vector<cmsUInt16Number>& pixels) {
    pixels.resize(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i) {
        const cmsCIELab lab{records[i].Channels[0] * 100.0 / 65535.0, int16_t(records[i].Channels[1]) / 256.0,
                            int16_t(records[i].Channels[2]) / 256.0};
        Cms().cmsFloat2LabEncoded(&pixels[size_t(i) * 3], &lab);
    }
}

uint16_t SignedEighths(double value) {
    const double scaled = std::clamp(std::nearbyint(value * 256.0), -32768.0, 32767.0);
    return uint16_t(int16_t(scaled));
}

void LabPixelsToRecords(const std::vector<cmsUInt16Number>& pixels, uint32_t count, TColorRecord* records) {
    for (uint32_t i = 0; i < count; ++i) {
        cmsCIELab lab;
        Cms().cmsLabEncoded2Float(&lab, &pixels[size_t(i) * 3]);
        records[i].Channels[0] = uint16_t(std::clamp(std::nearbyint(lab.L * 655.35), 0.0, 65535.0));
        records[i].Channels[1] = SignedEighths(lab.a);
        records[i].Channels[2] = SignedEighths(lab.b);
        records[i].Channels[3] = 0;
    }
}

}  // namespace

bool ColorSystemAvailable() {
    static const bool available = [] {
        if (!LoadLibLCMS2()) return false;
        cmsHPROFILE srgb = Cms().cmsCreate_sRGBProfile();
        if (!srgb) return false;
        Cms().cmsCloseProfile(srgb);
        return true;
    }();
    return available;
}

HPROFILE OpenColorProfileFromMemory(const void* data, size_t size) {
    if (!data || size == 0 || size > 0xFFFFFFFFu || !LoadLibLCMS2()) return 0;
    cmsHPROFILE handle = Cms().cmsOpenProfileFromMem(data, cmsUInt32Number(size));
    if (!handle) return 0;
    return AddToTable(profileTable, std::make_shared<TProfile>(handle));
}

HPROFILE OpenSystemColorProfile(const std::string& fileName) {
    if (fileName != csSRGBProfileName || !LoadLibLCMS2()) return 0;
    cmsHPROFILE handle = Cms().cmsCreate_sRGBProfile();
    if (!handle) return 0;
    return AddToTable(profileTable, std::make_shared<TProfile>(handle));
}

bool CloseColorProfile(HPROFILE profile) { return RemoveFromTable(profileTable, profile); }

HTRANSFORM CreateMultiProfileTransform(const HPROFILE* profiles, uint32_t profileCount, const uint32_t* intents,
                                       uint32_t intentCount, uint32_t flags) {
    if (!profiles || profileCount == 0 || profileCount > 255 || !intents) return 0;
    if (intentCount != 1 && intentCount != profileCount) return 0;
    auto transform = std::make_shared<TTransform>();
    for (uint32_t i = 0; i < profileCount; ++i) {
        std::shared_ptr<TProfile> profile = FindInTable(profileTable, profiles[i]);
        if (!profile) return 0;
        transform->profiles.push_back(std::move(profile));
        uint32_t intent = intents[intentCount == 1 ? 0 : i];
        if (intent > csIntentAbsoluteColorimetric) return 0;
        if ((flags & csUseRelativeColorimetric) && intent == csIntentAbsoluteColorimetric)
            intent = csIntentRelativeColorimetric;
        transform->intents.push_back(intent);
        transform->blackPointCompensation.push_back(false);
        transform->adaptationStates.push_back(Cms().cmsSetAdaptationState(-1));
    }
    transform->flags = LittleCMSFlags(flags);

    // Make the transform between the chain's own colour spaces now, so that a chain that cannot
    // work fails here, as the caller expects, and not at its first translation.
    TColorType inputType, outputType;
    if (!TypeOfSpace(EntrySpace(*transform), inputType) || !TypeOfSpace(ExitSpace(*transform), outputType)) return 0;
    {
        std::lock_guard lock(transform->mutex);
        if (!LinkFor(*transform, inputType, outputType)) return 0;
    }
    return AddToTable(transformTable, std::move(transform));
}

bool DeleteColorTransform(HTRANSFORM transform) { return RemoveFromTable(transformTable, transform); }

bool TranslateColors(HTRANSFORM transformHandle, const TColorRecord* input, uint32_t count, TColorType inputType,
                     TColorRecord* output, TColorType outputType) {
    if (!KnownType(inputType) || !KnownType(outputType)) return false;
    if (count > 0 && (!input || !output)) return false;
    std::shared_ptr<TTransform> transform = FindInTable(transformTable, transformHandle);
    if (!transform) return false;
    std::lock_guard lock(transform->mutex);
    cmsHTRANSFORM link = LinkFor(*transform, inputType, outputType);
    if (!link) return false;
    if (count == 0) return true;

    std::vector<cmsUInt16Number> labIn, labOut;
    const void* source = input;
    if (inputType == TColorType::ctLab) {
        LabRecordsToPixels(input, count, labIn);
        source = labIn.data();
    }
    if (outputType == TColorType::ctLab) {
        labOut.resize(size_t(count) * 3);
        Cms().cmsDoTransform(link, source, labOut.data(), count);
        LabPixelsToRecords(labOut, count, output);
    } else {
        std::memset(static_cast<void*>(output), 0, size_t(count) * sizeof(TColorRecord));
        Cms().cmsDoTransform(link, source, output, count);
    }
    return true;
}
