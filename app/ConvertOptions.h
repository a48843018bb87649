// The option records of the two conversion directions, filled from the main window once per
// batch (or per project save) and read by every file's conversion.
#pragma once
#include <cstdint>

#include "rtl/SysUtils.h"

struct TPreloaderTemplate;

// Images to SWF.
struct TGIF2SWFOption {
    bool bURL = false;
    WideString StrURL;
    WideString StrTarget;
    bool bURLClickTAG = false;
    bool bPL = false;
    WideString StrPL;                          // template file name, no folder
    TPreloaderTemplate* Template = nullptr;    // borrowed; none means the preloader is off
    bool bJPEGQuality = true;
    int32_t iJPEGQuality = 75;
    int32_t iVersion = 2;                      // 0 = 6, 1 = 7, 2 = 8
    int32_t iFramerate = 24;
    bool bLoop = true;
    int32_t iLoop = 1;
    bool bBgSound = false;
    WideString StrBgSound;
    bool bBgSoundLoop = false;
    int32_t iBgSoundLoop = 1;
    int32_t iOutputFolder = 1;                 // 0 beside each source, 1 into StrOutputFolder
    WideString StrOutputFolder;                // ends in a path delimiter
    bool bCreateHTML = true;

    // The SWF version iVersion stands for; an index outside 0..2 gives 8.
    uint8_t SWFVersion() const { return iVersion >= 0 && iVersion <= 1 ? uint8_t(6 + iVersion) : 8; }
};

// SWF to GIF or an image series.
struct TSWF2GIFOption {
    bool bFrameRate = true;
    int32_t iFrameRate = 24;
    int32_t iConvertMode = 0;   // 0 animated GIF, 1 image series
    int32_t iDither = 1;
    bool bLoop = false;
    int32_t iLoop = 1;
    int32_t iImageFormat = 0;   // 0 JPG, 1 PNG, 2 GIF
    bool bMaxFrame = true;
    int32_t iMaxFrame = 1000;
    int32_t iOutputFolder = 1;
    WideString StrOutputFolder;
    int32_t iMode = 0;          // 1 frame by frame, 0 real-time playing
};

// The output folder text as the records hold it: trimmed, with a trailing delimiter. An empty
// text names no folder and stays empty: a delimiter alone would be the file system's root.
inline WideString NormalizeOutputFolder(const WideString& Text) {
    WideString folder = WideTrim(Text);
    if (!folder.empty() && folder.back() != u'/') folder += u'/';
    return folder;
}
