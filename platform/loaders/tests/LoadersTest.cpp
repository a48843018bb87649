// The loaders open the libraries installed with their headers and fill every function; a library
// or function that is missing leaves its feature off with a reason that names it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loaders/LibALSA.h"
#include "loaders/LibAV.h"
#include "loaders/LibCurl.h"
#include "loaders/LibLCMS2.h"
#include "loaders/LibOpenJPEG.h"
#include "loaders/LibSane.h"

namespace {

// True when no function pointer of the table is null.
template <class TTable>
bool AllFilled(const TTable& table) {
    static_assert(sizeof(TTable) % sizeof(void*) == 0);
    std::vector<void*> slots(sizeof(TTable) / sizeof(void*));
    std::memcpy(slots.data(), &table, sizeof(TTable));
    for (void* slot : slots)
        if (slot == nullptr) return false;
    return true;
}

// Every family as the project's install script installs it: a misspelt function, a function the
// installed version lacks or a library name the headers do not match fails here, not in the field.
TEST(Loaders, EveryFamilyLoadsWithAllItsFunctions) {
    std::string error;
    const TLibAVCodec* codec = LoadLibAVCodec(&error);
    ASSERT_NE(codec, nullptr) << error;
    EXPECT_TRUE(AllFilled(*codec));
    const TLibAVFormat* format = LoadLibAVFormat(&error);
    ASSERT_NE(format, nullptr) << error;
    EXPECT_TRUE(AllFilled(*format));
    const TLibALSA* alsa = LoadLibALSA(&error);
    ASSERT_NE(alsa, nullptr) << error;
    EXPECT_TRUE(AllFilled(*alsa));
    const TLibCurl* curl = LoadLibCurl(&error);
    ASSERT_NE(curl, nullptr) << error;
    EXPECT_TRUE(AllFilled(*curl));
    const TLibSane* sane = LoadLibSane(&error);
    ASSERT_NE(sane, nullptr) << error;
    EXPECT_TRUE(AllFilled(*sane));
    const TLibOpenJPEG* openjpeg = LoadLibOpenJPEG(&error);
    ASSERT_NE(openjpeg, nullptr) << error;
    EXPECT_TRUE(AllFilled(*openjpeg));
    const TLibLCMS2* lcms2 = LoadLibLCMS2(&error);
    ASSERT_NE(lcms2, nullptr) << error;
    EXPECT_TRUE(AllFilled(*lcms2));

    // A loaded function works: the codec library finds a decoder the player needs.
    EXPECT_NE(codec->avcodec_find_decoder(AV_CODEC_ID_FLV1), nullptr);
}

struct TMissingCase {
    std::vector<const char*> Libraries;
    const char* Function;
    const char* Named;   // what the reason must name
};

// What is missing is named: the library that does not open (the ones before it opened), or the
// function and the libraries it was looked for in.
TEST(Loaders, MissingLibraryOrFunctionIsNamed) {
    const TMissingCase cases[] = {
        {{"libflickwright-absent.so.1"}, "zlibVersion", "libflickwright-absent.so.1"},
        {{"libz.so.1", "libflickwright-absent.so.2"}, "zlibVersion", "libflickwright-absent.so.2"},
        {{"libz.so.1"}, "flickwright_absent_function", "flickwright_absent_function is missing from libz.so.1"},
    };
    for (const TMissingCase& c : cases) {
        void (*slot)() = nullptr;
        const std::string error = c.Libraries.size() == 1
            ? LoadLibraryFunctions({c.Libraries[0]}, {{c.Function, &slot}})
            : LoadLibraryFunctions({c.Libraries[0], c.Libraries[1]}, {{c.Function, &slot}});
        EXPECT_NE(error.find(c.Named), std::string::npos) << error;
        EXPECT_EQ(slot, nullptr);
    }
    void (*version)() = nullptr;
    EXPECT_EQ(LoadLibraryFunctions({"libz.so.1"}, {{"zlibVersion", &version}}), "");
    EXPECT_NE(version, nullptr);
}

// A feature whose library is missing says so once, not on every use.
TEST(Loaders, MissingLibraryIsReportedOncePerFeature) {
    testing::internal::CaptureStderr();
    ReportMissingLibrary("Test feature", "libflickwright-absent.so.1 cannot be loaded");
    ReportMissingLibrary("Test feature", "libflickwright-absent.so.1 cannot be loaded");
    ReportMissingLibrary("Other test feature", "libflickwright-absent.so.2 cannot be loaded");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Test feature is not available: libflickwright-absent.so.1 cannot be loaded\n"
              "Other test feature is not available: libflickwright-absent.so.2 cannot be loaded\n");
}

}  // namespace
