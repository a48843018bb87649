// Services that the codecs, the processing routines and the bitmap core share: the codec progress
// record, the library-wide quantizer settings, the CMYK conversions and the debug log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"

// Progress of a long operation in percent; called only when assigned.
using TIEProgressEvent = std::function<void(TObject* sender, int32_t percent)>;

// The progress record that codecs and several processing routines receive by reference. Codecs
// set *Aborting to report a failure and test it to stop early; the processing routines neither
// read nor set it.
struct TProgressRec {
    TIEProgressEvent OnProgress;
    TObject* Sender = nullptr;
    int32_t Counter = 0;
    double Factor = 0;   // 100 divided by the number of steps, set by the routine itself
    bool* Aborting = nullptr;
};

// Quantizer choice: -1 automatic (box splitter below 128 colours, NeuQuant otherwise), 0 NeuQuant,
// 1 box splitter.
inline int32_t IEQuantizerMethod = -1;
// NeuQuant quality: -1 automatic sample factor, otherwise 0 (fastest) to 100 (best).
inline int32_t IENeuQuantQuality = -1;
// CMYKToRGB and RGBToCMYK go through the built-in CMYK printer profile while this is on and the
// profiles could be made (InitCMYKProfiles); off, they use their formulas. Any thread may read it
// while another changes it.
inline std::atomic<bool> IEUseCMYKProfile{true};

// Makes the built-in CMYK profile, the sRGB profile and the transforms between them on the first
// call (safe when several threads make it at once); false, now and on every later call, when any
// of them cannot be made.
bool InitCMYKProfiles();
// The built-in CMYK printer profile: ICC version 2.2, printer class, CMYK to Lab, from the ink
// model described in ieioservicesCMYK.cpp. Made on first use; empty if it could not be made.
const std::vector<uint8_t>& IEBuiltInCMYKProfile();

// The library's CMYK value holds the bytes C, M, Y, K, lowest first, each stored as 255 - ink.
//
// Packed RGB (R * 65536 + G * 256 + B) to the library's CMYK value. Through the profile: the
// separation of the sRGB colour. By formula: K is the largest channel (1 when all are 0) and the
// bytes are R*255/K, G*255/K, B*255/K and K.
int32_t RGBToCMYK(int32_t color);
// The library's CMYK value to a colour. Through the profile: the sRGB colour of the print. By
// formula: red = byte0 * byte3 / 255, green = byte1 * byte3 / 255, blue = byte2 * byte3 / 255.
void CMYKToRGB(int32_t cmyk, TRGB& rgb);

// File that WriteDebugLog appends to; empty: no log.
inline std::string IEDebugLogFileName;

// Appends "<date> <time> : <message>" as one line to IEDebugLogFileName and flushes it; nothing
// when no log file is named. Raises EInOutError when the file cannot be opened or written.
void WriteDebugLog(const std::string& message);
// The same line appended to the log file fileName (the scanner layer keeps a log of its own).
void IEAppendLogLine(const std::string& fileName, const std::string& message);
