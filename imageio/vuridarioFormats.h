// The library-wide list of the image formats the I/O component knows (ids, names, extensions,
// the page of the saving-parameters dialog, optional read/write/test procedures), the built-in
// format rows with their codecs, and the content detection of streams and named files.
//
// Files: vuridarioRegistry.cpp (the list, its look-ups, the signature tests and the detectors),
// vuridarioFormatTable.cpp (the built-in rows and their codec adapters), vuridarioDispatch.cpp and
// vuridarioFormats.cpp (the component's load and save entry points and their common bodies).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "imageio/vuridario.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// Format ids (0 = unknown). Ids 21 to 23 are not used by the built-in table.
constexpr int32_t ioUnknown = 0;
constexpr int32_t ioTIFF = 1;
constexpr int32_t ioGIF = 2;
constexpr int32_t ioJPEG = 3;
constexpr int32_t ioPCX = 4;
constexpr int32_t ioBMP = 5;
constexpr int32_t ioICO = 6;
constexpr int32_t ioCUR = 7;
constexpr int32_t ioPNG = 8;
constexpr int32_t ioWMF = 9;
constexpr int32_t ioEMF = 10;
constexpr int32_t ioTGA = 11;
constexpr int32_t ioPXM = 12;
constexpr int32_t ioJP2 = 13;
constexpr int32_t ioJ2K = 14;
constexpr int32_t ioAVI = 15;   // detected, not registered
constexpr int32_t ioWBMP = 16;
constexpr int32_t ioPS = 17;
constexpr int32_t ioPDF = 18;
constexpr int32_t ioDCX = 19;
constexpr int32_t ioRAW = 20;
constexpr int32_t ioRawPixels = 21;   // loaded by id only (LoadFromFileRawPixels), never detected
constexpr int32_t ioPSD = 24;
constexpr int32_t ioIEV = 25;
constexpr int32_t ioLYR = 26;
constexpr int32_t ioALL = 27;
constexpr int32_t ioDICOM = 28;

// Page bits of the saving-parameters dialog.
constexpr uint16_t ioDialogPageJPEG = 4;
constexpr uint16_t ioDialogPageTIFF = 8;
constexpr uint16_t ioDialogPageGIF = 16;
constexpr uint16_t ioDialogPageBMP = 32;
constexpr uint16_t ioDialogPagePCX = 64;
constexpr uint16_t ioDialogPagePNG = 128;
constexpr uint16_t ioDialogPageTGA = 256;
constexpr uint16_t ioDialogPageJ2000 = 512;

// Procedure shapes of registry entries: a reader (HeaderOnly fills the parameter set only), a
// writer, and a content test that leaves the stream position where it found it.
using TIEReadFunction = void (*)(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly,
                                 TProgressRec& progress);
using TIEWriteFunction = void (*)(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                                  TProgressRec& progress);
using TIETestFunction = bool (*)(TStream& stream, int32_t fileType);

// One registry entry. FullName and Extensions hold at most 80 characters (registration cuts
// longer texts); Extensions are without dots, separated by ";".
struct TFileFormatRecord {
    int32_t FileType = 0;
    std::string FullName;
    std::string Extensions;
    bool InternalFormat = false;   // built in: the component runs the format's row (below)
    uint16_t DialogPage = 0;       // 0: no page
    TIEReadFunction ReadFunction = nullptr;
    TIEWriteFunction WriteFunction = nullptr;
    TIETestFunction TestFunction = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Built-in formats
//
// One row per format the component handles itself: its registry entry, where the dispatchers
// send it, its codec and whatever else differs per format. The component's load and save bodies
// run every built-in format from its row, so adding a format means adding a row.

// One read by a built-in codec: the component (for its settings), the source, the image (a
// scratch bitmap for header-only reads), the parameter set, the progress record, the alpha mask
// the reader may hand back, and the frame count it reports.
struct TIEFormatReadCall {
    TVuridArIO& IO;
    TStream& Stream;
    TIEBitmap& Bitmap;
    TIOParamsVals& Params;
    TProgressRec& Progress;
    std::unique_ptr<TIEMask>& AlphaMask;
    bool HeaderOnly = false;
    bool FromFile = false;
    int32_t ImageCount = 0;
    const WideString* FileName = nullptr;   // the file read from, when it is one
};

// One write by a built-in codec.
struct TIEFormatWriteCall {
    TVuridArIO& IO;
    TStream& Stream;
    TIEBitmap& Bitmap;
    TIOParamsVals& Params;
    TProgressRec& Progress;
    bool ToFile = false;
};

using TIEFormatReader = void (*)(TIEFormatReadCall& call);
using TIEFormatWriter = void (*)(TIEFormatWriteCall& call);
// Loads that do not run the common load body (metafiles, view data).
using TIEFormatFileLoader = void (*)(TVuridArIO& io, const WideString& fileName, int32_t fileType);
using TIEFormatStreamLoader = void (*)(TVuridArIO& io, TStream& stream, int32_t fileType);
// A content test; size counts the bytes from the detection's start to the end of the stream.
using TIEDetectTest = bool (*)(TStream& stream, int64_t size);

// Where a built-in format takes part, and the traits of its loads.
enum TIEFormatUse : uint32_t {
    fuLoadFile = 1u << 0,         // LoadFromFile and LoadFromFileFormat
    fuLoadFileById = 1u << 1,     // LoadFromFileFormat only
    fuLoadStream = 1u << 2,       // LoadFromStream and LoadFromStreamFormat
    fuLoadStreamById = 1u << 3,   // LoadFromStreamFormat only
    fuParams = 1u << 4,           // ParamsFromFileFormat and ParamsFromStreamFormat
    fuParamsStream = 1u << 5,     // ParamsFromStreamFormat only
    fuSaveStream = 1u << 6,       // SaveToStream
    fuViewDpiFile = 1u << 8,      // the attached view takes the resolution after a file load
    fuViewDpiStream = 1u << 9,    // ... and after a stream load
    fuEnsureDpi = 1u << 10,       // resolutions below 2 become the library default after a load
    fuBufferedFile = 1u << 11,    // file loads read through an 8192-byte buffer
};

// The pixel format an image is brought to before it is written; the change stays on the image.
enum class TIEFormatConversion : uint8_t {
    None,
    To24UnlessBilevel,       // ie24RGB unless ie24RGB or ie1g
    To24KeepRGB48InFiles,    // the same, but file saves keep ieRGB48
};

// A detection step: steps of all rows run in ascending order; the added formats' own tests run
// as step 26.
struct TIEDetectStep {
    int32_t Order = 0;
    TIEDetectTest Test = nullptr;
};

struct TIEFormatRow {
    int32_t FileType = 0;
    const char* FullName = nullptr;     // nullptr: not listed in the registry (detected or reached by id only)
    const char* Extensions = "";
    uint16_t DialogPage = 0;
    bool ListedRead = false;            // the registry entry has a read procedure
    bool ListedWrite = false;           // ... and a write procedure
    uint32_t Use = 0;                   // TIEFormatUse bits
    const char* SaveExtensions = nullptr;   // SaveToFile picks the format for these (";"-separated)
    TIEFormatReader Read = nullptr;     // nullptr: no codec in this build, loads fail through the abort flag
    TIEFormatWriter Write = nullptr;    // nullptr: no writer in this build, saves write nothing
    TIEFormatConversion Conversion = TIEFormatConversion::None;
    const char* StreamHeader = nullptr; // magic of the 12-byte stream header around stream data
    TIEFormatFileLoader LoadFile = nullptr;       // replaces the common file load
    TIEFormatStreamLoader LoadStream = nullptr;   // replaces the common stream load
    std::array<TIEDetectStep, 3> Detect{};
};

// Brings the image to the pixel format the conversion asks for before a save.
void ConvertForWriting(TIEBitmap& bitmap, TIEFormatConversion conversion, bool toFile);

// The built-in rows in registration order; the row of an id, or nullptr.
std::span<const TIEFormatRow> BuiltInFormats();
const TIEFormatRow* FindBuiltInFormat(int32_t fileType);
// The row SaveToFile picks for a lower-cased extension with its dot; nullptr when none.
const TIEFormatRow* FindBuiltInSaveFormat(std::string_view ext);

// Writes a file through body under a temporary name in the target's folder and puts it in the
// target's place only when body neither raised nor set aborted, so that a failed save leaves a
// file already there as it was and no temporary file behind. A target that is a link stays one:
// the file it names is replaced, and a replaced file keeps its permissions. Raises EFCreateError
// (naming the target) when the file cannot be created or put in place, or when the file there
// may not be written.
void WriteFileSafely(const WideString& fileName, bool& aborted, const std::function<void(TStream&)>& body);

// The first entry with that id, or nullptr. The pointer stays valid until the entry is
// unregistered.
TFileFormatRecord* FindFileFormat(int32_t fileType);
// Ext lower-cased and one leading "." removed; the first entry (in list order) that lists it
// among its extensions (compared in lower case); nullptr when none.
TFileFormatRecord* FindFileFormatByExt(std::string_view ext);
// The index-th extension (from 0) of the entry, as stored; empty without such entry or extension.
std::string GetFileExtension(int32_t fileType, int32_t index);
// The number of extensions of the entry; 0 without entry.
int32_t GetExtensionCount(int32_t fileType);
// Appends a copy of the record; returns its list index.
int32_t RegisterFileFormat(const TFileFormatRecord& record);
// Removes the first entry with that id; nothing without one.
void UnregisterFileFormat(int32_t fileType);
// Number of entries and the entry at a list index (nullptr outside the list).
int32_t FileFormatCount();
TFileFormatRecord* FileFormatAt(int32_t index);

// Format id of the content at the stream's position; 0 when unknown. The position is restored,
// and the detection never raises.
int32_t DetectFileType(TStream& stream);
// Format id of a named file, the content corrected by its extension (checkExt: a file whose
// content disagrees with its extension gives 0). 0 for an empty name, a missing or unreadable
// file.
int32_t DetectFileTypeOfFile(const WideString& fileName, bool checkExt);
// "RIFF" at 0 and "AVI " at 8; position restored.
bool IsAVIStream(TStream& stream);

// The camera-RAW identification of the content detection. The camera-RAW codec installs its own
// decoder test here; until then a TIFF-structured camera file (the DNG test) is taken as RAW.
using TIEIsRAWStreamFunction = bool (*)(TStream& stream);
inline TIEIsRAWStreamFunction IEIsRAWStream = nullptr;

// The signature tests of the formats whose codecs live elsewhere. Each leaves the stream
// position where it found it and never raises.
namespace iesignature {
bool IsTIFF(TStream& stream);
bool IsDNG(TStream& stream);
bool IsDICOM(TStream& stream);
bool IsDCX(TStream& stream);
bool IsICO(TStream& stream);
bool IsCUR(TStream& stream);
bool IsTGA(TStream& stream);
bool IsPNM(TStream& stream);
bool IsJP2(TStream& stream);
bool IsJ2K(TStream& stream);
bool IsWMF(TStream& stream);
bool IsEMF(TStream& stream);
bool IsPSD(TStream& stream);
bool IsVect(TStream& stream);
bool IsLayers(TStream& stream);
bool IsAll(TStream& stream);
bool IsRAW(TStream& stream);
}  // namespace iesignature
