// The component's load and save entry points: dispatch by extension, by format id and by content;
// JPEG, PNG and BMP loads checked against independent decoders and saves read back by ImageMagick; stream
// headers; header-only reads; formats added to the registry; the abort flag on every path that
// loads or saves nothing; asynchronous loads from memory.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "imageio/vuridarioFormats.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

using namespace codectest;

// True only if the file can be opened for reading. A missing file and an unreadable one both give
// false.
bool Exists(const std::string& name) { return std::ifstream(name).good(); }

// A binary PPM (P6, maximum 255) as rows of red, green, blue.
struct PPM {
    // The default zero width marks a failed parse. The fixtures check it to decide whether
    // ImageMagick produced usable references.
    int32_t width = 0, height = 0;
    // Pixel bytes only, with the header stripped, packed row after row with no padding.
    Bytes rgb;
};
// The header is read from at most the first 64 bytes. A wrong magic or a maximum other than 255
// returns an empty PPM.
PPM ParsePPM(const Bytes& bytes) {
    PPM ppm;
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(header);
    std::string magic;
    int32_t maximum = 0;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    // After the maximum is extracted, tellg points just past its last digit, and the single
    // whitespace byte after it is skipped. Example: "P6\n70 46\n255\n" leaves tellg at 12, so the
    // pixels start at byte 13.
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    if (magic != "P6" || maximum != 255) return {};
    ppm.rgb.assign(bytes.begin() + static_cast<long>(start), bytes.end());
    return ppm;
}

// Largest difference of any channel between the image and the reference.
int32_t MaxDifference(TIEBitmap& bitmap, const PPM& reference) {
    // 1000 exceeds any possible channel difference of 255, so a size mismatch fails every
    // tolerance check.
    if (bitmap.GetWidth() != reference.width || bitmap.GetHeight() != reference.height) return 1000;
    int32_t worst = 0;
    for (int32_t y = 0; y < reference.height; ++y)
        for (int32_t x = 0; x < reference.width; ++x) {
            const TRGB pixel = bitmap.GetPixelAsRGB(x, y);
            // Each pixel takes three bytes, so pixel (x, y) starts at (y x width + x) x 3.
            const uint8_t* expected = &reference.rgb[(static_cast<size_t>(y) * reference.width + x) * 3];
            worst = std::max({worst, std::abs(pixel.r - expected[0]), std::abs(pixel.g - expected[1]),
                              std::abs(pixel.b - expected[2])});
        }
    return worst;
}

// ImageMagick's rose in several formats, and independent decodings of the PNG and the JPEG.
class Fixtures {
public:
    // A function-local static builds the fixtures once, on the first test that needs them. Every
    // later test shares the same files, and the temporary folder lives until the program ends.
    static Fixtures& Get() {
        static Fixtures fixtures;
        return fixtures;
    }
    bool Available() const { return available_; }
    std::string Path(const std::string& name) const { return dir_.File(name); }
    const PPM& Pixels() const { return pixels_; }
    const PPM& JpegPixels() const { return jpegPixels_; }
    int32_t JpegTolerance() const { return jpegTolerance_; }

private:
    // available_ stays true only if convert exists, every conversion succeeds, and both reference
    // decodings parse with the rose's 70-pixel width. Any failure makes the tests that need
    // ImageMagick skip rather than fail.
    Fixtures() {
        available_ = testsupport::HaveTool("convert");
        if (!available_) return;
        // &= on a bool keeps a single failure sticky across the loop.
        for (const char* name : {"rose.png", "rose.gif", "rose.bmp", "rose.tif", "rose.ppm", "rose.psd"})
            available_ &= testsupport::RunCommand("convert rose: " + Path(name)) == 0;
        available_ &= testsupport::RunCommand("convert rose: -quality 75 " + Path("rose.jpg")) == 0;
        // The component decodes with the parameter set's default DCT method, the fast integer one,
        // which it keeps at this quality: libjpeg's own tool decodes the same way.
        const std::string decodeJpeg = testsupport::HaveTool("djpeg")
                                           ? "djpeg -dct fast -ppm -outfile " + Path("rose-jpg.ppm") + " " + Path("rose.jpg")
                                           : "convert " + Path("rose.jpg") + " " + Path("rose-jpg.ppm");
        // djpeg with the fast DCT decodes exactly as the component does, so no difference is
        // allowed. ImageMagick's decoder may round differently, so 8 levels per channel are
        // tolerated.
        jpegTolerance_ = testsupport::HaveTool("djpeg") ? 0 : 8;
        available_ &= testsupport::RunCommand(decodeJpeg) == 0;
        pixels_ = ParsePPM(ReadFile(Path("rose.ppm")));
        jpegPixels_ = ParsePPM(ReadFile(Path("rose-jpg.ppm")));
        available_ &= pixels_.width == 70 && jpegPixels_.width == 70;
    }
    // The folder holding every fixture file. Its lifetime ties to the static instance.
    testsupport::TempDir dir_;
    bool available_ = false;
    PPM pixels_, jpegPixels_;
    int32_t jpegTolerance_ = 0;
};

#undef REQUIRE_IMAGEMAGICK
// The #undef above keeps this definition from clashing with one that an included header may
// already provide.
#define REQUIRE_IMAGEMAGICK()                     \
    if (!Fixtures::Get().Available())             \
    GTEST_SKIP() << "ImageMagick is not installed"

// Counts the component's events.
struct EventLog {
    int finished = 0;
    std::vector<int32_t> progress;
    // The lambdas capture this, so the log must stay at the same address while the component can
    // still fire events. Tests reset it by assignment for that reason, not by making a new log.
    void Attach(TVuridArIO& io) {
        io.OnFinishWork = [this](TObject*) { ++finished; };
        io.OnProgress = [this](TObject*, int32_t percent) { progress.push_back(percent); };
    }
};

// ImageMagick's verdict on a file: "<format> <width>x<height>".
std::string Identify(const std::string& path) {
    std::string output;
    // Standard error goes into the output too, so a failed identify yields text that cannot equal
    // the expected "<format> <width>x<height>".
    testsupport::RunCommand("identify -format '%m %wx%h' " + path + " 2>&1", &output);
    return output;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading JPEG and PNG

TEST(LoadDispatch, LoadsJpegPngAndBmpByExtensionIdAndContent) {
    REQUIRE_IMAGEMAGICK();
    Fixtures& f = Fixtures::Get();
    testsupport::TempDir dir;
    // The .dat copies carry no known extension, so only a format id or the content can choose the
    // decoder for them.
    WriteFile(dir.File("rose-png.dat"), ReadFile(f.Path("rose.png")));
    WriteFile(dir.File("rose-jpg.dat"), ReadFile(f.Path("rose.jpg")));

    struct Case {
        const char* name;
        std::function<void(TVuridArIO&)> load;
        int32_t fileType;
        // Stream and buffer loads have no name, so an empty string is expected for them.
        std::string fileName;   // expected FileName
        bool jpeg;
    };
    const std::string png = f.Path("rose.png"), jpg = f.Path("rose.jpg");
    const std::string pngDat = dir.File("rose-png.dat"), jpgDat = dir.File("rose-jpg.dat");
    const std::string bmp = f.Path("rose.bmp");
    const Bytes pngBytes = ReadFile(png), jpgBytes = ReadFile(jpg), bmpBytes = ReadFile(bmp);
    const Case cases[] = {
        {"png by extension", [&](TVuridArIO& io) { io.LoadFromFile(W(png)); }, ioPNG, png, false},
        {"jpeg by extension", [&](TVuridArIO& io) { io.LoadFromFile(W(jpg)); }, ioJPEG, jpg, true},
        {"png by id", [&](TVuridArIO& io) { io.LoadFromFileFormat(W(pngDat), ioPNG); }, ioPNG, pngDat, false},
        {"bmp by extension", [&](TVuridArIO& io) { io.LoadFromFile(W(bmp)); }, ioBMP, bmp, false},
        {"bmp by content of a stream",
         [&](TVuridArIO& io) {
             TMemoryStream stream;
             io.LoadFromStream(FillStream(stream, bmpBytes));
         },
         ioBMP, "", false},
        {"jpeg by content of a file", [&](TVuridArIO& io) { io.LoadFromFileAuto(W(jpgDat)); }, ioJPEG, jpgDat, true},
        {"png by content of a stream",
         [&](TVuridArIO& io) {
             TMemoryStream stream;
             io.LoadFromStream(FillStream(stream, pngBytes));
         },
         ioPNG, "", false},
        {"jpeg from memory by content",
         [&](TVuridArIO& io) { io.LoadFromBuffer(jpgBytes.data(), static_cast<int32_t>(jpgBytes.size()), 0); },
         ioJPEG, "", true},
        {"png from memory by id",
         [&](TVuridArIO& io) { io.LoadFromBuffer(pngBytes.data(), static_cast<int32_t>(pngBytes.size()), ioPNG); },
         ioPNG, "", false},
    };
    for (const Case& c : cases) {
        TVuridArIO io;
        EventLog events;
        events.Attach(io);
        // The flag is set before the load so the check afterwards proves the load itself cleared
        // it.
        io.AbortFlag = true;   // a load must clear it
        c.load(io);
        EXPECT_FALSE(io.AbortFlag) << c.name;
        EXPECT_EQ(io.IOParams().FileType, c.fileType) << c.name;
        EXPECT_EQ(A(io.IOParams().FileName), c.fileName) << c.name;
        // Every successful load must end with exactly one finish event, and its last progress
        // report must be 100.
        EXPECT_EQ(events.finished, 1) << c.name;
        ASSERT_FALSE(events.progress.empty()) << c.name;
        EXPECT_EQ(events.progress.back(), 100) << c.name;
        // The pixels another decoder finds in the same file.
        EXPECT_LE(MaxDifference(*io.IEBitmap(), c.jpeg ? f.JpegPixels() : f.Pixels()), c.jpeg ? f.JpegTolerance() : 0)
            << c.name;
        // Whatever resolution the file carried, the load leaves DpiX at 2 or more.
        EXPECT_EQ(io.IOParams().DpiX >= 2, true) << c.name;
    }
}

TEST(LoadDispatch, DamagedDataLoadsWithTheAbortFlagSet) {
    REQUIRE_IMAGEMAGICK();
    for (const char* name : {"rose.png", "rose.jpg"}) {
        Bytes bytes = ReadFile(Fixtures::Get().Path(name));
        // Keeping a third of the bytes cuts into the pixel data after the header, so detection
        // still succeeds but decoding cannot finish.
        bytes.resize(bytes.size() / 3);
        TVuridArIO io;
        EventLog events;
        events.Attach(io);
        TMemoryStream stream;
        io.LoadFromStream(FillStream(stream, bytes));
        EXPECT_TRUE(io.AbortFlag) << name;
        // The per-format load still names the format it tried.
        EXPECT_EQ(io.IOParams().FileType, std::string(name) == "rose.png" ? ioPNG : ioJPEG) << name;
        EXPECT_EQ(events.finished, 1) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Paths that load or save nothing

TEST(LoadDispatch, FormatsWithoutAReaderFailThroughTheAbortFlag) {
    REQUIRE_IMAGEMAGICK();
    // PDF is written, never read: a PDF of our own writer is refused when loaded, as a file of no
    // known type.
    testsupport::TempDir dir;
    {
        TVuridArIO writer;
        writer.LoadFromFile(W(Fixtures::Get().Path("rose.png")));
        writer.SaveToFile(W(dir.File("rose.pdf")));
        ASSERT_FALSE(writer.AbortFlag);
    }
    // Expected FileType 0: the PDF extension does not lead to any reader, and the load behaves as
    // for an unknown type.
    const std::pair<std::string, int32_t> cases[] = {{dir.File("rose.pdf"), 0}};
    for (const auto& [name, id] : cases) {
        const std::string& path = name;
        TVuridArIO io;
        EventLog events;
        events.Attach(io);
        io.LoadFromFile(W(path));
        EXPECT_TRUE(io.AbortFlag) << name;
        EXPECT_EQ(io.IOParams().FileType, id) << name;
        EXPECT_EQ(events.finished, 1) << name;

        // A header-only read of the same file reports no type either.
        io.ParamsFromFile(W(path));
        EXPECT_EQ(io.IOParams().FileType, 0) << name;
    }
}

TEST(LoadDispatch, NothingToLoadSetsTheAbortFlagAndLeavesTheImage) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // 300 bytes of one repeated value match no format's signature.
    WriteFile(dir.File("noise.unknownext"), Bytes(300, 0x11));
    const Bytes garbage(500, 0x22);

    struct Case {
        const char* name;
        std::function<void(TVuridArIO&)> load;
        // Only the loads that go by file name end with the finish event. Content detection, an
        // unregistered id and a negative size return before it.
        bool finishes;   // whether the call ends with the finish event
    };
    const Case cases[] = {
        {"unknown content in a stream",
         [&](TVuridArIO& io) {
             TMemoryStream stream;
             // The stream is positioned at 3 before the load, so the check inside proves failed
             // detection puts the position back where it was.
             FillStream(stream, garbage).SetPosition(3);
             io.LoadFromStream(stream);
             EXPECT_EQ(stream.Position(), 3);
         },
         false},
        {"unknown content in memory",
         [&](TVuridArIO& io) { io.LoadFromBuffer(garbage.data(), static_cast<int32_t>(garbage.size()), 0); }, false},
        {"unknown extension", [&](TVuridArIO& io) { io.LoadFromFile(W(dir.File("noise.unknownext"))); }, true},
        {"empty name", [&](TVuridArIO& io) { io.LoadFromFile(WideString()); }, true},
        {"address", [&](TVuridArIO& io) { io.LoadFromFile(u"HTTP://example.invalid/a.png"); }, true},
        {"unregistered id", [&](TVuridArIO& io) { io.LoadFromFileFormat(W(dir.File("noise.unknownext")), 77); }, false},
        {"unregistered id on a stream",
         [&](TVuridArIO& io) {
             TMemoryStream stream;
             io.LoadFromStreamFormat(FillStream(stream, garbage), 77);
         },
         false},
        {"negative buffer size", [&](TVuridArIO& io) { io.LoadFromBuffer(garbage.data(), -1, 0); }, false},
    };
    for (const Case& c : cases) {
        TVuridArIO io;
        // A good image is loaded first. The width check after the failing call then proves a
        // failed load leaves the previous image in place.
        io.LoadFromFile(W(Fixtures::Get().Path("rose.png")));
        ASSERT_FALSE(io.AbortFlag);
        EventLog events;
        events.Attach(io);
        c.load(io);
        EXPECT_TRUE(io.AbortFlag) << c.name;
        EXPECT_EQ(io.IEBitmap()->GetWidth(), 70) << c.name;
        // Each failing path must set the abort flag, but it fires the finish event only as the
        // table says.
        EXPECT_EQ(events.finished, c.finishes ? 1 : 0) << c.name;
    }
}

TEST(LoadDispatch, WithoutAnImageEveryMemberReportsFailure) {
    REQUIRE_IMAGEMAGICK();
    const Bytes jpg = ReadFile(Fixtures::Get().Path("rose.jpg"));
    TVuridArIO io;
    // With no view attached, a null bitmap leaves the component with no image at all, unlike the
    // case where a view is attached.
    io.SetAttachedIEBitmap(nullptr);   // no image to work on
    ASSERT_EQ(io.IEBitmap(), nullptr);
    EventLog events;
    events.Attach(io);

    TMemoryStream stream;
    // A per-format load with nothing to load into still fails through the flag and still fires the
    // finish event.
    io.LoadFromStreamJpeg(FillStream(stream, jpg));
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_EQ(events.finished, 1);

    io.AbortFlag = false;
    TMemoryStream out;
    io.SaveToStream(out, ioJPEG);
    EXPECT_TRUE(io.AbortFlag);
    // An empty stream shows the save stopped before writing anything.
    EXPECT_EQ(out.Size(), 0);

    io.AbortFlag = false;
    io.LoadFromFile(W(Fixtures::Get().Path("rose.jpg")));
    EXPECT_TRUE(io.AbortFlag);
}

// The missing file raises EFOpenError. The abort flag and the finish event are checked after the
// throw to show both happened before the exception left the call.
TEST(LoadDispatch, AMissingFileRaisesAfterTheFinishEvent) {
    TVuridArIO io;
    EventLog events;
    events.Attach(io);
    testsupport::TempDir dir;
    EXPECT_THROW(io.LoadFromFile(W(dir.File("missing.png"))), EFOpenError);
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_EQ(events.finished, 1);
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(SaveDispatch, SavesJpegPngAndBmpByExtensionThatImageMagickReads) {
    // Extensions are matched without regard to case ("JPG", "Bmp"), and "jpe" counts as JPEG.
    // ImageMagick's identify confirms both the format and the 70x46 size of each written file.
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    TVuridArIO io;
    io.LoadFromFile(W(Fixtures::Get().Path("rose.png")));
    ASSERT_FALSE(io.AbortFlag);

    struct Case {
        const char* name;
        int32_t fileType;
        const char* identified;
    };
    const Case cases[] = {
        {"out.JPG", ioJPEG, "JPEG 70x46"},
        {"out.jpe", ioJPEG, "JPEG 70x46"},
        {"out.png", ioPNG, "PNG 70x46"},
        {"out.Bmp", ioBMP, "BMP3 70x46"},   // the Windows 3 header
    };
    EventLog events;
    events.Attach(io);
    for (const Case& c : cases) {
        // Assignment resets the counters in place, so the lambdas attached earlier keep pointing
        // at a live log.
        events = EventLog();
        io.SaveToFile(W(dir.File(c.name)));
        EXPECT_FALSE(io.AbortFlag) << c.name;
        EXPECT_EQ(events.finished, 1) << c.name;
        EXPECT_EQ(io.IOParams().FileType, c.fileType) << c.name;
        EXPECT_EQ(Identify(dir.File(c.name)), c.identified) << c.name;
        testsupport::KeepArtifact(dir.File(c.name), std::string("dispatch-") + c.name);
    }
    // The PNG and BMP round trips through ImageMagick are lossless.
    for (const char* name : {"out.png", "out.Bmp"}) {
        const std::string back = dir.File(std::string(name) + ".ppm");
        ASSERT_EQ(testsupport::RunCommand("convert " + dir.File(name) + " " + back), 0);
        EXPECT_EQ(MaxDifference(*io.IEBitmap(), ParsePPM(ReadFile(back))), 0) << name;
    }
}

// ImageMagick's decoding of a file as 8-bit gray samples, in a file beside it.
std::string MagickGray(const std::string& path) {
    // At depth 8 the gray output holds one byte per pixel and no header. The file name is returned
    // so the caller can compare it with a plain byte vector.
    Shell("convert '" + path + "' -depth 8 'gray:" + path + ".gray'");
    return path + ".gray";
}

// A page of one colour saved at one bit keeps its shade in every format, as ImageMagick reads
// it: a black page stays black rather than turning white at its own mean.
TEST(SaveDispatch, OneColourPagesKeepTheirShadeAtOneBit) {
    // Each shade, every format and both sizes are saved at one bit. ImageMagick must then read
    // every pixel at the paired level: the black and dark shades become 0 and the light gray
    // becomes 255.
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::pair<TRGB, uint8_t> shades[] = {
        {TRGB{0, 0, 0}, 0}, {TRGB{90, 0, 0}, 0}, {TRGB{200, 200, 200}, 255}};
    for (const char* extension : {"bmp", "png", "tif", "gif", "wbmp", "pbm"})
        for (const auto& [shade, level] : shades)
            for (const auto& [width, height] : {std::pair{1, 1}, std::pair{9, 4}}) {
                // The same name is reused for every shade and size, so each save overwrites the
                // previous file.
                const std::string name = dir.File("page." + std::string(extension));
                SCOPED_TRACE(name + " " + std::to_string(width) + "x" + std::to_string(height) + " shade " +
                             std::to_string(shade.b));
                TVuridArIO io;
                io.IEBitmap()->Allocate(width, height, ie24RGB);
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x) io.IEBitmap()->SetPixelRGB24(x, y, shade);
                io.IOParams().BitsPerSample = 1;
                io.IOParams().SamplesPerPixel = 1;
                io.IOParams().TIFFCompression = 4;
                io.SaveToFile(W(name));
                ASSERT_FALSE(io.AbortFlag);
                // width x height bytes, each equal to the expected level, must come back.
                EXPECT_EQ(ReadFile(MagickGray(name)), Bytes(size_t(width * height), level));
            }
}

// Gray images saved with a palette of 16 keep black and white and every level of the ramp, as
// ImageMagick reads them.
TEST(SaveDispatch, SixteenGrayPalettesKeepBlackAndWhite) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // Duplicates and both ends are included, so the check covers black and white along with
    // intermediate ramp levels.
    const Bytes levels{0, 255, 119, 17, 238, 255, 0};   // multiples of 17: the ramp's own levels
    for (const char* extension : {"bmp", "gif", "pcx", "tif"}) {
        const std::string name = dir.File("gray." + std::string(extension));
        SCOPED_TRACE(name);
        TVuridArIO io;
        io.IEBitmap()->Allocate(int32_t(levels.size()), 1, ie24RGB);
        for (size_t x = 0; x < levels.size(); ++x)
            io.IEBitmap()->SetPixelRGB24(int32_t(x), 0, TRGB{levels[x], levels[x], levels[x]});
        // Four bits per sample and one sample per pixel ask each writer for a 16-level gray
        // palette.
        io.IOParams().BitsPerSample = 4;
        io.IOParams().SamplesPerPixel = 1;
        io.IOParams().TIFFPhotometric = 3;
        io.SaveToFile(W(name));
        ASSERT_FALSE(io.AbortFlag);
        // An exact byte match means every level survived, with no rounding to a neighbouring ramp
        // entry.
        EXPECT_EQ(ReadFile(MagickGray(name)), levels);
    }
}

TEST(SaveDispatch, SavesWithoutAWriterCreateNoFile) {
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Allocate(8, 8, ie24RGB);
    // These names cover extensions that have no writer, including one the registry does not know.
    for (const char* name : {"a.avi", "a.unknownext", "a.lyr", "a.xif", "a.cur"}) {
        io.AbortFlag = false;
        io.SaveToFile(W(dir.File(name)));
        EXPECT_TRUE(io.AbortFlag) << name;
        EXPECT_FALSE(Exists(dir.File(name))) << name;
    }
    io.AbortFlag = false;
    // An empty file name also fails through the flag rather than by creating a file.
    io.SaveToFile(WideString());
    EXPECT_TRUE(io.AbortFlag);

    // Stream saves of formats without a writer here (cursor, the view formats) write nothing.
    for (int32_t id : {ioCUR, ioIEV, ioALL, 77}) {
        io.AbortFlag = false;
        TMemoryStream stream;
        io.SaveToStream(stream, id);
        EXPECT_TRUE(io.AbortFlag) << id;
        EXPECT_EQ(stream.Size(), 0) << id;
    }
}

TEST(SaveDispatch, ASaveWithoutAnImageLeavesAFileOfThatNameAlone) {
    testsupport::TempDir dir;
    TVuridArIO io;
    io.SetAttachedIEBitmap(nullptr);   // no image to save
    const Bytes old = {'o', 'l', 'd'};
    // Each file is filled with marker content first. After the failed save it must still hold
    // exactly those bytes.
    for (const char* name : {"a.png", "a.gif", "a.bmp", "a.jpg"}) {
        WriteFile(dir.File(name), old);
        io.AbortFlag = false;
        io.SaveToFile(W(dir.File(name)));
        EXPECT_TRUE(io.AbortFlag) << name;
        EXPECT_EQ(ReadFile(dir.File(name)), old) << name;
    }
}

namespace {

// While it lives, files may grow to at most limit bytes: a write past it fails (EFBIG) instead
// of stopping the process, as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, so the destructor can raise it back. SIGXFSZ is ignored, so
    // writing past the limit makes the write fail with EFBIG instead of ending the process.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is restored before the signal handler. No write can then meet the low limit while
    // the default action, which would end the process, is back in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the saved limit and handler a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// Names are sorted so comparisons do not depend on the directory's order. A leftover temporary
// file would show up as an extra entry.
std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fixed seed makes the noise the same on every run. Noise keeps the compressed formats from
// shrinking below the 100-byte limit used in the test below.
void FillWithNoise(TIEBitmap& bitmap) {
    uint32_t seed = 12345;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        // GetRowLen covers every byte of the row, whatever the pixel format.
        for (int32_t i = 0; i < bitmap.GetRowLen(); ++i) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 23 of the generator state become the byte.
            row[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
}

}  // namespace

TEST(SaveDispatch, ASaveThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
    const Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
    // Every built-in writer, stopped by the disk after its first bytes.
    for (const char* name : {"a.jpg", "a.png", "a.bmp", "a.gif", "a.ppm", "a.ico", "a.wbmp"}) {
        // A fresh folder per format lets the listing check prove that no temporary file was left
        // behind by that one save.
        testsupport::TempDir dir;
        WriteFile(dir.File(name), old);
        TVuridArIO io;
        io.IEBitmap()->Allocate(64, 64, ie24RGB);
        FillWithNoise(*io.IEBitmap());
        bool failed = false;
        {
            // The limit lives only in this block, so the retry below runs without it.
            FileSizeLimit limit(100);
            try {
                io.SaveToFile(W(dir.File(name)));
                // A writer may report the failure through the flag or by throwing; either counts.
                failed = io.AbortFlag;
            } catch (const Exception&) {
                failed = true;
            }
        }
        EXPECT_TRUE(failed) << name;
        EXPECT_EQ(ReadFile(dir.File(name)), old) << name;
        EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{name}) << name;

        // Without the limit the same save replaces the file.
        io.SaveToFile(W(dir.File(name)));
        EXPECT_FALSE(io.AbortFlag) << name;
        // More than 100 bytes proves the output really needed more room than the limit allowed.
        EXPECT_GT(ReadFile(dir.File(name)).size(), 100u) << name;
        EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{name}) << name;
    }
}

TEST(SaveDispatch, AReplacedFileKeepsItsPermissionsAndItsLink) {
    testsupport::TempDir dir;
    WriteFile(dir.File("real.png"), {'o', 'l', 'd'});
    // Mode 0640 differs from the usual default, so keeping it proves the save copied the
    // permissions rather than getting them by chance.
    ASSERT_EQ(::chmod(dir.File("real.png").c_str(), 0640), 0);
    std::filesystem::create_symlink("real.png", dir.File("link.png"));
    TVuridArIO io;
    io.IEBitmap()->Allocate(4, 4, ie24RGB);
    // The save goes through the link. It must still be a link afterwards, with the target holding
    // the new PNG and keeping its mode.
    io.SaveToFile(W(dir.File("link.png")));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.png")));
    EXPECT_EQ(ReadFile(dir.File("real.png")).size(), ReadFile(dir.File("link.png")).size());
    const Bytes saved = ReadFile(dir.File("real.png"));
    ASSERT_GE(saved.size(), 8u);
    // The replaced target now begins with the standard PNG signature.
    EXPECT_EQ(std::memcmp(saved.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("real.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"link.png", "real.png"}));

    // A folder that does not exist: the error names the file asked for.
    try {
        // The folder does not exist, so the file cannot be created. The error text must carry the
        // path as it was asked for.
        io.SaveToFile(W(dir.File("missing/a.png")));
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& error) {
        EXPECT_NE(std::string(error.what()).find("missing/a.png"), std::string::npos) << error.what();
    }
}

// With StreamHeaders on, the JPEG bytes are framed as follows. First come 8 bytes: "JFIF" and four
// zero bytes. Next is a 4-byte size, read here in host byte order, that counts the data after the
// 12-byte header. Example: total 2000 gives size 1988. The framed data must run from the
// start-of-image marker to the end-of-image marker.
TEST(SaveDispatch, JpegStreamHeaderFramesTheDataAndIsSkippedOnLoad) {
    REQUIRE_IMAGEMAGICK();
    TVuridArIO io;
    io.LoadFromFile(W(Fixtures::Get().Path("rose.png")));
    io.StreamHeaders = true;
    TMemoryStream stream;
    io.SaveToStream(stream, ioJPEG);
    ASSERT_FALSE(io.AbortFlag);
    const int64_t total = stream.Size();
    const uint8_t* bytes = stream.Memory();
    ASSERT_GT(total, 14);
    EXPECT_EQ(std::memcmp(bytes, "JFIF\0\0\0\0", 8), 0);
    int32_t size = 0;
    std::memcpy(&size, bytes + 8, 4);
    EXPECT_EQ(size, total - 12);
    EXPECT_EQ(bytes[12], 0xFF);
    EXPECT_EQ(bytes[13], 0xD8);
    EXPECT_EQ(bytes[total - 2], 0xFF);
    EXPECT_EQ(bytes[total - 1], 0xD9);

    // Whatever follows stays unread: the load ends right after the announced data, with headers
    // off as well as on.
    stream.SetPosition(total);
    // Bytes written after the JPEG data check that the load consumes only up to the end of the
    // image.
    stream.WriteBuffer("TRAILER", 7);
    for (bool headers : {true, false}) {
        TVuridArIO reader;
        reader.StreamHeaders = headers;
        stream.SetPosition(0);
        reader.LoadFromStream(stream);
        EXPECT_FALSE(reader.AbortFlag);
        EXPECT_EQ(reader.IOParams().FileType, ioJPEG);
        // In both modes the position lands exactly at the end of the JPEG data, before the
        // appended bytes.
        EXPECT_EQ(stream.Position(), total);
        EXPECT_EQ(reader.IEBitmap()->GetWidth(), 70);
        EXPECT_EQ(reader.IEBitmap()->GetHeight(), 46);
    }
}

TEST(SaveDispatch, JpegSaveConvertsTheImageTo24BitsAndKeepsIt) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(16, 8, ie8g);
    TMemoryStream stream;
    io.SaveToStream(stream, ioJPEG);
    EXPECT_FALSE(io.AbortFlag);
    // The conversion stays on the component's own image after the save.
    EXPECT_EQ(io.IEBitmap()->GetPixelFormat(), ie24RGB);
    EXPECT_GT(stream.Size(), 100);
}

// ---------------------------------------------------------------------------------------------
// Header-only reads

TEST(ParamsDispatch, HeaderOnlyReadsFillTheParametersAndLeaveTheImage) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // PNG content under a .jpg name sets up the failure case where the content and the extension
    // disagree.
    WriteFile(dir.File("png-named.jpg"), ReadFile(Fixtures::Get().Path("rose.png")));

    TVuridArIO io;
    EventLog events;
    events.Attach(io);
    for (const auto& [name, id] : {std::pair{"rose.png", ioPNG}, std::pair{"rose.bmp", ioBMP}}) {
        events = EventLog();
        io.ParamsFromFileFormat(W(Fixtures::Get().Path(name)), id);
        EXPECT_EQ(io.IOParams().FileType, id) << name;
        EXPECT_EQ(io.IOParams().Width, 70) << name;
        EXPECT_EQ(io.IOParams().Height, 46) << name;
        // A header-only read fills the size and type but never allocates the image.
        EXPECT_TRUE(io.IEBitmap()->IsEmpty()) << name;
        EXPECT_EQ(events.finished, 1) << name;
        // A header-only read fires a single progress event, at 100, before finishing.
        EXPECT_EQ(events.progress, std::vector<int32_t>{100}) << name;
    }

    io.ParamsFromFile(W(Fixtures::Get().Path("rose.jpg")));
    EXPECT_EQ(io.IOParams().FileType, ioJPEG);
    EXPECT_EQ(io.IOParams().Width, 70);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());

    const Bytes jpg = ReadFile(Fixtures::Get().Path("rose.jpg"));
    TMemoryStream stream;
    io.ParamsFromStream(FillStream(stream, jpg));
    EXPECT_EQ(io.IOParams().FileType, ioJPEG);
    EXPECT_EQ(io.IOParams().Height, 46);

    // Failures: the content disagrees with the extension; the file is missing; the format has no
    // header reader.
    io.SaveToFile(W(dir.File("written.pdf")));
    const std::pair<std::string, int32_t> failures[] = {
        {dir.File("png-named.jpg"), -1}, {dir.File("missing.png"), ioPNG}, {dir.File("written.pdf"), ioPDF}};
    for (const auto& [path, id] : failures) {
        if (id < 0)
            io.ParamsFromFile(W(path));
        else
            io.ParamsFromFileFormat(W(path), id);
        // Every failure resets FileType to 0 but keeps FileName as the path asked for.
        EXPECT_EQ(io.IOParams().FileType, 0) << path;
        EXPECT_EQ(A(io.IOParams().FileName), path) << path;
    }
}

// ---------------------------------------------------------------------------------------------
// Formats added to the registry

namespace {
// A tiny format: "TINY", width, height (one byte each), then 24-bit pixels.
bool TinyTest(TStream& stream, int32_t) {
    char magic[4] = {};
    // True only for the four-byte prefix "TINY". The second argument is not used.
    const bool found = stream.Read(magic, 4) == 4 && std::memcmp(magic, "TINY", 4) == 0;
    return found;
}
// A bad header fails through the progress record's abort flag and not by throwing. Width and
// height take one byte each, so this format holds at most 255x255 pixels.
void TinyRead(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, bool headerOnly, TProgressRec& progress) {
    uint8_t header[6] = {};
    if (stream.Read(header, 6) != 6 || std::memcmp(header, "TINY", 4) != 0) {
        *progress.Aborting = true;
        return;
    }
    params.Width = header[4];
    params.Height = header[5];
    // A header-only read stops once the size is known and leaves the bitmap untouched.
    if (headerOnly) return;
    bitmap.Allocate(header[4], header[5], ie24RGB);
    for (int32_t y = 0; y < header[5]; ++y) stream.ReadBuffer(bitmap.GetScanline(y), header[4] * 3);
}
void TinyWrite(TStream& stream, TIEBitmap& bitmap, TIOParamsVals&, TProgressRec& progress) {
    // Anything but 24-bit is flagged. The round trip below therefore also checks that the save
    // converted the gray image first.
    if (bitmap.GetPixelFormat() != ie24RGB) *progress.Aborting = true;
    const uint8_t header[6] = {'T', 'I', 'N', 'Y', static_cast<uint8_t>(bitmap.GetWidth()),
                               static_cast<uint8_t>(bitmap.GetHeight())};
    stream.WriteBuffer(header, 6);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) stream.WriteBuffer(bitmap.GetScanline(y), bitmap.GetWidth() * 3);
}
// Writing some bytes and then aborting checks that a partial output never ends up as the saved
// file.
void FailingWrite(TStream& stream, TIEBitmap&, TIOParamsVals&, TProgressRec& progress) {
    stream.WriteBuffer("half", 4);
    *progress.Aborting = true;
}
// The exception shows how a throwing reader surfaces through each load path.
void RaisingRead(TStream&, TIEBitmap&, TIOParamsVals&, bool, TProgressRec&) { throw EReadError("broken"); }

struct RegisteredFormat {
    // Registering in the constructor and unregistering in the destructor removes the format even
    // when an ASSERT ends the test early.
    explicit RegisteredFormat(const TFileFormatRecord& record) : id(record.FileType) { RegisterFileFormat(record); }
    ~RegisteredFormat() { UnregisterFileFormat(id); }
    int32_t id;
};
}  // namespace

TEST(RegistryDispatch, AddedFormatsRoundTripThroughTheirOwnProcedures) {
    // The format takes id 200 and extension TNY. The lowercase .tny name below still finds it.
    RegisteredFormat tiny({200, "Tiny", "TNY", false, 0, TinyRead, TinyWrite, TinyTest});
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Allocate(5, 3, ie8g);   // the save converts it to 24 bits for the writer
    // Gray value 77 at (2, 1) becomes equal channels after the conversion to 24 bits. The loads
    // below read it back as green 77.
    io.IEBitmap()->GetScanline(1)[2] = 77;
    io.SaveToFile(W(dir.File("a.tny")));
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, 200);
    // 6 header bytes plus 5 x 3 pixels at 3 bytes each gives 51 bytes.
    EXPECT_EQ(ReadFile(dir.File("a.tny")).size(), 6u + 5 * 3 * 3);

    TVuridArIO byName, byContent, byId;
    byName.LoadFromFile(W(dir.File("a.tny")));
    const Bytes bytes = ReadFile(dir.File("a.tny"));
    TMemoryStream stream;
    byContent.LoadFromStream(FillStream(stream, bytes));
    byId.LoadFromFileFormat(W(dir.File("a.tny")), 200);
    for (TVuridArIO* loaded : {&byName, &byContent, &byId}) {
        EXPECT_FALSE(loaded->AbortFlag);
        EXPECT_EQ(loaded->IOParams().FileType, 200);
        EXPECT_EQ(loaded->IEBitmap()->GetWidth(), 5);
        EXPECT_EQ(loaded->IEBitmap()->GetPixelAsRGB(2, 1).g, 77);
    }
    byName.ParamsFromFile(W(dir.File("a.tny")));
    EXPECT_EQ(byName.IOParams().FileType, 200);
    EXPECT_EQ(byName.IOParams().Height, 3);
}

TEST(RegistryDispatch, FailuresOfAddedProceduresAreReported) {
    // No test procedure is given, so content detection can never pick this format; only its
    // extension or id can.
    RegisteredFormat failing({201, "Failing", "FLW", false, 0, RaisingRead, FailingWrite, nullptr});
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Allocate(4, 4, ie24RGB);
    io.SaveToFile(W(dir.File("b.flw")));
    EXPECT_TRUE(io.AbortFlag);
    // The FailingWrite output was discarded.
    EXPECT_FALSE(Exists(dir.File("b.flw")));   // an aborted save leaves no file
    WriteFile(dir.File("b.flw"), Bytes(3, 7));
    io.SaveToFile(W(dir.File("b.flw")));
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_EQ(ReadFile(dir.File("b.flw")), Bytes(3, 7));   // ... and keeps one that was there
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"b.flw"});

    WriteFile(dir.File("c.flw"), Bytes(20, 1));
    io.LoadFromFile(W(dir.File("c.flw")));   // by extension: the reader's exception is caught
    EXPECT_TRUE(io.AbortFlag);
    EXPECT_THROW(io.LoadFromFileFormat(W(dir.File("c.flw")), 201), EReadError);   // by id: it propagates
}

// ---------------------------------------------------------------------------------------------
// Photoshop resolution in the APP13 marker

TEST(JpegMarkers, PhotoshopResolutionIsRewrittenOnlyInsideTheMarker) {
    // The marker payload starts with the 14-byte "Photoshop 3.0" prefix and its terminating zero.
    // Then come a 6-byte resource header, the given name bytes, a 4-byte big-endian size and
    // dataBytes of filler.
    auto marker = [](Bytes name, uint32_t size, size_t dataBytes) {
        Bytes bytes = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
        const Bytes signature = {'8', 'B', 'I', 'M', 0x03, 0xED};
        bytes.insert(bytes.end(), signature.begin(), signature.end());
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(size >> shift));
        bytes.resize(bytes.size() + dataBytes, 0xAA);
        return bytes;
    };
    const Bytes resolution = {0x00, 0x96, 0, 0, 0, 1, 0, 1, 0x00, 0x48, 0, 0, 0, 1, 0, 1};   // 150 and 72 dpi

    struct Case {
        const char* name;
        Bytes data;
        // Example: an empty name takes 2 bytes, so the resolution starts at 14 + 6 + 2 + 4 = 26. A
        // two-letter name is a length byte plus 2 letters, padded from 3 to 4 bytes.
        size_t at;   // where the resolution lands; 0: nothing changes
    };
    const Case cases[] = {
        {"empty name", marker({0, 0}, 16, 16), 14 + 6 + 2 + 4},
        {"one-letter name, even already", marker({1, 'A'}, 16, 20), 14 + 6 + 2 + 4},
        {"two-letter name, padded", marker({2, 'A', 'B', 0}, 16, 16), 14 + 6 + 4 + 4},
        {"size below 16", marker({0, 0}, 15, 16), 0},
        {"size beyond the marker", marker({0, 0}, 16, 10), 0},
        {"name beyond the marker", marker({200, 'A'}, 16, 16), 0},
    };
    for (const Case& c : cases) {
        TVuridArIO io;
        io.IOParams().SetDpiX(150);
        io.IOParams().SetDpiY(72);
        // A marker added ahead of the one under test puts the Photoshop marker at index 1. The
        // update must find it by its type, not by its position.
        io.IOParams().JPEGMarkers->AddMarker(0xE1, "Exif\0\0", 6);
        io.IOParams().JPEGMarkers->AddMarker(0xED, c.data.data(), static_cast<int32_t>(c.data.size()));
        io.UpdatePhotoshopResolution();
        const uint8_t* after = io.IOParams().JPEGMarkers->GetMarkerData(1);
        Bytes expected = c.data;
        // Only the 16 resolution bytes may change; every other byte must stay as built.
        if (c.at != 0) std::copy(resolution.begin(), resolution.end(), expected.begin() + static_cast<long>(c.at));
        EXPECT_EQ(Bytes(after, after + c.data.size()), expected) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Asynchronous loading from memory

TEST(AsyncDispatch, LoadFromBufferWorksOnItsOwnCopyOfTheBlock) {
    REQUIRE_IMAGEMAGICK();
    TIEBitmap image;
    TVuridArIO io;
    io.SetAttachedIEBitmap(&image);   // not owned: calls go to a worker thread
    io.SetRunAsync(true);
    EventLog events;
    events.Attach(io);
    {
        Bytes block = ReadFile(Fixtures::Get().Path("rose.png"));
        io.LoadFromBuffer(block.data(), static_cast<int32_t>(block.size()), 0);
        std::fill(block.begin(), block.end(), 0);   // the caller reuses and frees its block at once
    }
    // WaitThreads blocks until the worker ends. The checks below therefore see the finished load,
    // made from the component's own copy of the zeroed block.
    io.WaitThreads(false);
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioPNG);
    EXPECT_EQ(MaxDifference(image, Fixtures::Get().Pixels()), 0);
    EXPECT_EQ(events.finished, 1);
}

// ---------------------------------------------------------------------------------------------
// What a load and a save carry besides the pixels

TEST(LoadDispatch, TheAttachedViewTakesTheResolutionOfTheLoadedImage) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("dense.png");
    // The density differs per axis, so the view must take each value separately.
    ASSERT_EQ(testsupport::RunCommand("convert rose: -units PixelsPerInch -density 150x75 " + file), 0);
    ietest::TTestView view;
    TVuridArIO io;
    io.SetAttachedVuridAr(&view);
    io.LoadFromFile(W(file));
    EXPECT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().DpiX, 150);
    EXPECT_EQ(io.IOParams().DpiY, 75);
    EXPECT_EQ(view.DpiX(), 150);
    EXPECT_EQ(view.DpiY(), 75);
    io.SetAttachedVuridAr(nullptr);
}

TEST(SaveDispatch, JpegSaveWritesChangedIptcRecordsThatLoadBack) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(16, 16, ie24RGB);
    io.IOParams().IPTCInfo->AddBufferInfo(2, 120, "A caption", 9);   // marks the list changed
    TMemoryStream stream;
    io.SaveToStream(stream, ioJPEG);
    ASSERT_FALSE(io.AbortFlag);
    // The changed IPTC records make the JPEG save add a 0xED marker to the parameter set.
    EXPECT_GE(io.IOParams().JPEGMarkers->IndexOf(0xED), 0);

    TVuridArIO reader;
    stream.SetPosition(0);
    reader.LoadFromStream(stream);
    ASSERT_FALSE(reader.AbortFlag);
    TIEIPTCInfoList& records = *reader.IOParams().IPTCInfo;
    // Loading must give back exactly the one record, with its record number, data set and 9 bytes.
    ASSERT_EQ(records.GetCount(), 1);
    EXPECT_EQ(records.GetRecordNumber(0), 2);
    EXPECT_EQ(records.GetDataSet(0), 120);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records.GetData(0)), 9), "A caption");
}

namespace {

// The per-format members save and load their own format: each saved stream loads back with its
// format id and the image's size, through the stream and the file members alike.
TEST(PerFormatMembers, SaveAndLoadTheirOwnFormat) {
    // Pointers to members let one loop drive each format's four per-format entry points.
    struct Member {
        const char* name;
        int32_t fileType;
        void (TVuridArIO::*saveStream)(TStream&);
        void (TVuridArIO::*loadStream)(TStream&);
        void (TVuridArIO::*saveFile)(const WideString&);
        void (TVuridArIO::*loadFile)(const WideString&);
    };
    const Member members[] = {
        {"pcx", ioPCX, &TVuridArIO::SaveToStreamPCX, &TVuridArIO::LoadFromStreamPCX, &TVuridArIO::SaveToFilePCX,
         &TVuridArIO::LoadFromFilePCX},
        {"ico", ioICO, &TVuridArIO::SaveToStreamICO, &TVuridArIO::LoadFromStreamICO, &TVuridArIO::SaveToFileICO,
         &TVuridArIO::LoadFromFileICO},
        {"tga", ioTGA, &TVuridArIO::SaveToStreamTGA, &TVuridArIO::LoadFromStreamTGA, &TVuridArIO::SaveToFileTGA,
         &TVuridArIO::LoadFromFileTGA},
        {"ppm", ioPXM, &TVuridArIO::SaveToStreamPNM, &TVuridArIO::LoadFromStreamPNM, &TVuridArIO::SaveToFilePNM,
         &TVuridArIO::LoadFromFilePNM},
        {"wbmp", ioWBMP, &TVuridArIO::SaveToStreamWBMP, &TVuridArIO::LoadFromStreamWBMP, &TVuridArIO::SaveToFileWBMP,
         &TVuridArIO::LoadFromFileWBMP},
        {"dcx", ioDCX, &TVuridArIO::SaveToStreamDCX, &TVuridArIO::LoadFromStreamDCX, &TVuridArIO::SaveToFileDCX,
         &TVuridArIO::LoadFromFileDCX},
    };
    testsupport::TempDir dir;
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        TVuridArIO io;
        io.IEBitmap()->Allocate(16, 16, ie24RGB);
        io.IEBitmap()->Fill(0x336699);
        // The first icon size is set to the image's 16x16. The ICO case writes that size, and the
        // other writers ignore it.
        io.IOParams().ICOSizes[0] = {16, 16};
        TMemoryStream stream;
        (io.*m.saveStream)(stream);
        ASSERT_FALSE(io.AbortFlag);
        TVuridArIO back;
        stream.SetPosition(0);
        (back.*m.loadStream)(stream);
        ASSERT_FALSE(back.AbortFlag);
        EXPECT_EQ(back.IOParams().FileType, m.fileType);
        EXPECT_EQ(back.IEBitmap()->GetWidth(), 16);

        // PNM goes under the "ppm" extension, the name of the member's entry.
        const std::string file = dir.File(std::string("member.") + m.name);
        (io.*m.saveFile)(WideString(file.begin(), file.end()));
        ASSERT_FALSE(io.AbortFlag);
        TVuridArIO fromFile;
        (fromFile.*m.loadFile)(WideString(file.begin(), file.end()));
        ASSERT_FALSE(fromFile.AbortFlag);
        EXPECT_EQ(fromFile.IEBitmap()->GetHeight(), 16);
    }

    // The load-only members: a cursor (an icon with type 2) and a DICOM data set.
    TVuridArIO io;
    io.IEBitmap()->Allocate(16, 16, ie24RGB);
    io.IEBitmap()->Fill(0);
    io.IOParams().ICOSizes[0] = {16, 16};
    io.IOParams().ICOBitCount[0] = 8;
    TMemoryStream icon;
    io.SaveToStreamICO(icon);
    // Byte 2 is the low byte of the icon header's type field. Setting it to 2 turns the saved icon
    // into a cursor for the load-only member.
    icon.Memory()[2] = 2;
    icon.SetPosition(0);
    TVuridArIO cursor;
    cursor.LoadFromStreamCUR(icon);
    EXPECT_FALSE(cursor.AbortFlag);
    EXPECT_EQ(cursor.IOParams().FileType, ioCUR);
    // A DICOM data set begins with a 128-byte preamble, followed by the "DICM" prefix and its data
    // elements. The load must accept these few elements and report an image 2 pixels wide.
    Bytes dicom(128, 0);
    const Bytes elements = {'D', 'I', 'C', 'M', 0x28, 0, 0x10, 0, 'U', 'S', 2, 0, 1, 0, 0x28, 0, 0x11, 0, 'U', 'S',
                            2, 0, 2, 0, 0x28, 0, 0, 1, 'U', 'S', 2, 0, 8, 0, 0xE0, 0x7F, 0x10, 0, 'O', 'B', 0, 0,
                            2, 0, 0, 0, 7, 9};
    dicom.insert(dicom.end(), elements.begin(), elements.end());
    TMemoryStream data;
    data.WriteBuffer(dicom.data(), int64_t(dicom.size()));
    data.SetPosition(0);
    TVuridArIO medical;
    medical.LoadFromStreamDICOM(data);
    ASSERT_FALSE(medical.AbortFlag);
    EXPECT_EQ(medical.IOParams().FileType, ioDICOM);
    EXPECT_EQ(medical.IEBitmap()->GetWidth(), 2);
}

}  // namespace
