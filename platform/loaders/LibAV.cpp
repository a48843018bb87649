/*
 * Loads two function tables from the versioned codec and container libraries, each once per
 * process in a function-local static, and hands them out checked or unchecked. LoadLibAVFormat
 * loads the codec table first, so a caller that gets the file table can also use AVLib. When the
 * codec libraries fail, it reports under the decoding feature and returns before the file
 * libraries are opened.
 */
#include "loaders/LibAV.h"

#define FW_STRING(text) #text
// The major passes through a second macro so that the version macro is expanded before # turns it
// into text: a major of 58 gives "lib" "avutil" ".so." "58", which join into "libavutil.so.58".
#define FW_SONAME(library, major) "lib" library ".so." FW_STRING(major)

namespace {

const TLoadedLibrary<TLibAVCodec>& CodecLibraries() {
    static const TLoadedLibrary<TLibAVCodec> loaded = [] {
        TLoadedLibrary<TLibAVCodec> result;
        TLibAVCodec& table = result.Functions;
        result.Error = LoadLibraryFunctions({FW_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                             FW_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                             FW_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)},
                                            {FW_LIBAVCODEC_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

const TLoadedLibrary<TLibAVFormat>& FormatLibraries() {
    static const TLoadedLibrary<TLibAVFormat> loaded = [] {
        TLoadedLibrary<TLibAVFormat> result;
        TLibAVFormat& table = result.Functions;
        result.Error = LoadLibraryFunctions({FW_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                             FW_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR)},
                                            {FW_LIBAVFORMAT_FUNCTIONS(FW_LIBRARY_ENTRY)});
        return result;
    }();
    return loaded;
}

}  // namespace

const TLibAVCodec* LoadLibAVCodec(std::string* error) {
    const auto& loaded = CodecLibraries();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("Video and sound decoding", loaded.Error);
    return nullptr;
}

const TLibAVFormat* LoadLibAVFormat(std::string* error) {
    if (LoadLibAVCodec(error) == nullptr) return nullptr;
    const auto& loaded = FormatLibraries();
    if (loaded.Error.empty()) return &loaded.Functions;
    if (error) *error = loaded.Error;
    ReportMissingLibrary("Video and sound files", loaded.Error);
    return nullptr;
}

const TLibAVCodec& AVLib() { return CodecLibraries().Functions; }
const TLibAVFormat& AVFileLib() { return FormatLibraries().Functions; }
