// The entry table of the camera raw decoding module. LibRaw is large and few paths need it, so the
// code that uses it lives in a module of its own (libflickwright-raw.so, built from rawmodule/)
// that the raw reader opens when it first reads a raw file. The table is plain C so that the
// module and the program need agree on nothing else; TableSize lets the reader refuse a module
// built from another version of this header.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The camera's names and the image sizes, as identified. Flip bit 2 means the image is turned by
// a quarter, so its width and height exchange places.
struct TRawModuleInfo {
    char Make[64];
    char Model[64];
    char Model2[64];
    int32_t Width;
    int32_t Height;
    int32_t Flip;
};

enum TRawModuleThumbnailFormat : int32_t { RawThumbnailNone = 0, RawThumbnailJPEG = 1, RawThumbnailRGB = 2 };

// The embedded thumbnail, owned by the decoder: JPEG bytes, or rows of 8-bit red, green, blue.
struct TRawModuleThumbnail {
    int32_t Format;
    int32_t Width;
    int32_t Height;
    const uint8_t* Data;
    uint64_t Length;
};

// The decoding options; RedScale and BlueScale multiply the white-balance multipliers.
struct TRawModuleOptions {
    double Gamma;
    float Brightness;
    float AutoBrightThreshold;
    float RedScale;
    float BlueScale;
    int32_t FourColorRGB;
    int32_t AutoWhiteBalance;
    int32_t CameraWhiteBalance;
    int32_t HalfSize;
    int32_t OutputBits;   // 8 or 16
};

// The developed image: Colors samples (1 or 3) of Bits bits (8 or 16) per pixel, rows top to
// bottom, red first. Freed by FreeImage.
struct TRawModuleImage {
    int32_t Width;
    int32_t Height;
    int32_t Colors;
    int32_t Bits;
    const uint8_t* Data;
    uint64_t DataSize;
    void* Owner;
};

struct TRawModuleTable {
    uint32_t TableSize;   // sizeof(TRawModuleTable) as the module was built
    // A decoder over data that must stay alive until Close; nullptr when the data is not a raw
    // file the decoder identifies. MaxMemoryMB bounds the decoder's raw buffers.
    void* (*Open)(uint8_t* data, uint64_t size, uint32_t maxMemoryMB);
    void (*Close)(void* decoder);
    void (*GetInfo)(void* decoder, TRawModuleInfo* info);
    // Unpacks the thumbnail when its sizes fit dataSize; false when there is none that fits.
    bool (*GetThumbnail)(void* decoder, uint64_t dataSize, TRawModuleThumbnail* thumbnail);
    // The three decoding steps, in this order; each returns false on damaged data.
    bool (*Unpack)(void* decoder, const TRawModuleOptions* options);
    bool (*Process)(void* decoder);
    bool (*MakeImage)(void* decoder, TRawModuleImage* image);
    void (*FreeImage)(TRawModuleImage* image);
};

// The module's one exported function.
const TRawModuleTable* FlickwrightRawModule();
typedef const TRawModuleTable* (*TRawModuleEntry)();
}
