// Little CMS 2, opened on first use: colour profiles and the transforms between them, which only
// images that carry a profile or go through CMYK need.
#pragma once

#include <lcms2.h>

#include <string>

#include "loaders/DynamicLibrary.h"

#define FW_LIBLCMS2_FUNCTIONS(X)                                                                       \
    X(cmsChannelsOfColorSpace) X(cmsCloseProfile) X(cmsCreateExtendedTransform)                        \
    X(cmsCreateProfilePlaceholder) X(cmsCreateTransform) X(cmsCreate_sRGBProfile) X(cmsD50_XYZ)         \
    X(cmsDeleteTransform) X(cmsDoTransform) X(cmsFloat2LabEncoded) X(cmsGetColorSpace)                  \
    X(cmsGetDeviceClass) X(cmsGetPCS) X(cmsLab2XYZ) X(cmsLabEncoded2Float) X(cmsLinkTag) X(cmsMLUalloc) \
    X(cmsMLUfree) X(cmsMLUsetASCII) X(cmsOpenProfileFromMem) X(cmsPipelineAlloc) X(cmsPipelineFree)     \
    X(cmsPipelineInsertStage) X(cmsSaveProfileToMem) X(cmsSetAdaptationState) X(cmsSetColorSpace)       \
    X(cmsSetDeviceClass) X(cmsSetHeaderRenderingIntent) X(cmsSetPCS) X(cmsSetProfileVersion)            \
    X(cmsStageAllocCLut16bit) X(cmsStageFree) X(cmsStageSampleCLut16bit) X(cmsWriteTag) X(cmsXYZ2Lab)

struct TLibLCMS2 {
    FW_LIBLCMS2_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The functions, loaded on the first call from any thread; nullptr when the library is missing,
// with the reason in Error when given.
const TLibLCMS2* LoadLibLCMS2(std::string* error = nullptr);
// The table once LoadLibLCMS2 has succeeded.
const TLibLCMS2& LCMS2Lib();
