#include "app/ImagesToSWF.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppSettings.h"
#include "app/HTMLPage.h"
#include "app/Languages.h"
#include "app/MovieActions.h"
#include "app/Preloader.h"
#include "imagecore/ieviewservices.h"
#include "imagecore/ieutilsStreams.h"
#include "imageio/giffilterCompose.h"
#include "imageio/iemio.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridario.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsExternal.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsSprites.h"
#include "player/SWFPlayer.h"
#include "rtl/Classes.h"
#include "swf/SWFStreamReader.h"
#include "swf/SWFTools.h"

namespace {

// Image-library format ids of the header read, by image kind (BMP, JPEG, GIF, PNG).
constexpr int32_t HeaderFormatIds[4] = {5, 3, 2, 8};
constexpr int32_t JPEGFormatId = 3;
// The SWF header counts frames in 16 bits.
constexpr int64_t MaxMovieFrames = 0xFFFF;

// A failure already told in the user's language, raised while the movie is built.
struct EConvertMessage {
    WideString Text;
};

WideString NumberText(int64_t Value) { return W(std::to_string(Value)); }

// Seconds to two decimals, without trailing zeros: "12.5", "3", "0.04".
WideString SecondsText(double Seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", Seconds);
    std::string value = text;
    value.erase(value.find_last_not_of('0') + 1);
    if (value.back() == '.') value.pop_back();
    return W(value);
}

// A frame as the movie builder takes it: the colour premultiplied by alpha (SWF bitmaps with alpha
// hold premultiplied colour; players clamp the colour to the alpha) and JPEG-encoded, plus the
// alpha plane when any pixel is not opaque.
struct TEncodedFrame {
    std::unique_ptr<TMemoryStream> JPEG = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> Alpha;   // empty for an opaque frame
    int32_t Width = 0, Height = 0;
};

void EncodeFrame(TIEBitmap& Bitmap, int32_t Quality, TEncodedFrame& Frame, const TProgressTexts& Texts) {
    Bitmap.SetPixelFormat(ie24RGB);
    Frame.Width = Bitmap.GetWidth();
    Frame.Height = Bitmap.GetHeight();
    if (Bitmap.HasAlphaChannel()) {
        TIEBitmap* alpha = Bitmap.GetAlphaChannel();
        bool opaque = true;
        std::vector<uint8_t> plane(size_t(Frame.Width) * size_t(Frame.Height));
        for (int32_t y = 0; y < Frame.Height; ++y) {
            const uint8_t* alphaRow = alpha->GetScanline(y);
            std::copy(alphaRow, alphaRow + Frame.Width, plane.begin() + ptrdiff_t(y) * Frame.Width);
        }
        for (int32_t y = 0; y < Frame.Height; ++y) {
            uint8_t* row = Bitmap.GetScanline(y);
            for (int32_t x = 0; x < Frame.Width; ++x) {
                const uint8_t a = plane[size_t(y) * Frame.Width + x];
                if (a == 255) continue;
                opaque = false;
                for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t((uint32_t(row[3 * x + c]) * a + 127) / 255);
            }
        }
        if (!opaque) Frame.Alpha = std::move(plane);
    }
    TVuridArIO writer;
    writer.SetIEBitmap(&Bitmap);
    writer.IOParams().JPEGQuality = Quality;
    writer.SaveToStream(*Frame.JPEG, JPEGFormatId);
    if (writer.Aborting() || Frame.JPEG->Size() == 0) throw EConvertMessage{Texts.NotEncoded};
}

// A JPEG photo encoded anew as EncodeFrame would encode the bitmap the image library loads from
// it (24 bits, its profile applied, no alpha), but with its rows going from the decoder to the
// encoder a strip at a time, so that a large photo is never held whole. ReadParams are those of a
// load. False when the file cannot be read.
bool EncodeJPEGFile(const std::string& FileName, TIOParamsVals& ReadParams, int32_t Quality, TEncodedFrame& Frame,
                    const TProgressTexts& Texts) {
    TIEWideFileStream file(W(FileName), fmOpenRead | fmShareDenyWrite);
    // Room for the encoded photo from the header's size, a byte a pixel (more than a photo takes
    // at the usual qualities), so that the stream is not copied as it grows; pages never written
    // are never touched. A room that size also keeps the C library's heap across a batch's
    // photos, as the bitmap of a load did: a smaller one would have the heap given back to the
    // system and taken again after every photo. Past 64 MiB the stream grows as it is written.
    Frame.JPEG->SetCapacity(std::min<int64_t>(int64_t(ReadParams.Width) * ReadParams.Height, 64 << 20) + 4096);
    ReadParams.ResetInfo();
    bool readFailed = false, writeFailed = false;
    TProgressRec readProgress, writeProgress;
    readProgress.Aborting = &readFailed;
    writeProgress.Aborting = &writeFailed;
    // A fresh writer's parameters, as EncodeFrame's: no markers to carry, the user's quality.
    TVuridArIO writer;
    writer.IOParams().JPEGQuality = Quality;
    TranscodeJPEGStream(file, ReadParams, readProgress, *Frame.JPEG, writer.IOParams(), writeProgress);
    if (readFailed) return false;
    if (writeFailed || Frame.JPEG->Size() == 0) throw EConvertMessage{Texts.NotEncoded};
    Frame.Width = ReadParams.Width;
    Frame.Height = ReadParams.Height;
    return true;
}

// The frames of a GIF as the multi-image I/O component reads them, each encoded as it is stored.
// A batch shows no frame, so it makes no image view (whose drawing, cursors and image store belong
// to a window), and keeps no decoded frame beyond its encoding.
class TEncodedGIFFrames : public TIEView, public TIEMultiViewServices {
public:
    TEncodedGIFFrames(int32_t Quality, const TProgressTexts& Texts) : quality_(Quality), texts_(Texts) {}

    std::vector<TEncodedFrame> Frames;   // an inserted frame not stored yet has no data

    int32_t ImageCount() const override { return int32_t(Frames.size()); }
    int32_t SelectedImage() const override { return -1; }
    void InsertImage(int32_t Index) override {
        Frames.emplace(Frames.begin() + std::clamp(Index, 0, ImageCount()));
        Changed(iemcInserted, Index);
    }
    void DeleteImage(int32_t Index) override {
        if (Index < 0 || Index >= ImageCount()) return;
        Frames.erase(Frames.begin() + Index);
        Changed(iemcDeleted, Index);
    }
    // Encodes the frame in place of storing a copy; the caller's bitmap is not used after.
    void StoreImage(int32_t Index, TIEBitmap& Bitmap) override {
        if (Index < 0 || Index >= ImageCount()) return;
        Frames[size_t(Index)] = TEncodedFrame();
        EncodeFrame(Bitmap, quality_, Frames[size_t(Index)], texts_);
    }
    void SetImageBackground(int32_t, TColor) override {}
    void SetImageDelay(int32_t, int32_t) override {}
    TIEMViewChangeKind GetLastChangeKind() const override { return changeKind_; }
    int32_t GetLastChangeIndex() const override { return changeIndex_; }
    int32_t GetLastChangeTarget() const override { return -1; }

    TIEBitmap* GetAlphaChannel() override { return nullptr; }
    bool HasAlphaChannel() override { return false; }
    void RemoveAlphaChannel(bool) override {}
    void BeginPaintLock() override {}
    int32_t EndPaintLock() override { return 0; }
    int32_t EndPaintLockNoRepaint() override { return 0; }

private:
    // The I/O component keeps a parameter set per frame in step with the list through these.
    void Changed(TIEMViewChangeKind Kind, int32_t Index) {
        changeKind_ = Kind;
        changeIndex_ = Index;
        CallBitmapChangeHandlers();
    }

    int32_t quality_;
    const TProgressTexts& texts_;
    TIEMViewChangeKind changeKind_ = iemcNone;
    int32_t changeIndex_ = -1;
};

// Adds the encoded frame as an image and an image-filled rectangle; returns the rectangle.
TFlashShape* AddEncodedFrame(TFlashMovie& Movie, TEncodedFrame& Frame) {
    TFlashImage* image = Movie.AddImage();
    // The image takes the kind and size, then the encoded data itself rather than a copy of it.
    TMemoryStream none;
    image->LoadDataFromStream(none, true, uint16_t(Frame.Width), uint16_t(Frame.Height));
    image->SetDataStream(std::move(Frame.JPEG));
    if (!Frame.Alpha.empty()) {
        TMemoryStream* plane = image->GetAlphaData();
        plane->SetSize(int64_t(Frame.Alpha.size()));
        std::copy(Frame.Alpha.begin(), Frame.Alpha.end(), plane->Memory());
    }
    return Movie.AddImageShape(*image);
}

// Adds the bitmap as an image and an image-filled rectangle; returns the rectangle.
TFlashShape* AddFrameImage(TFlashMovie& Movie, TIEBitmap& Bitmap, int32_t Quality, const TProgressTexts& Texts) {
    TEncodedFrame frame;
    EncodeFrame(Bitmap, Quality, frame, Texts);
    return AddEncodedFrame(Movie, frame);
}

// Movie frames that a GIF delay of Hundredths covers at Rate frames per second: at least one,
// halves rounded to even.
int32_t FramesForDelay(int32_t Hundredths, int32_t Rate) {
    if (Hundredths <= 0) return 1;
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double frames = std::nearbyint(double(Hundredths) * Rate / 100.0);
    std::fesetround(previous);
    return frames > 1 ? int32_t(std::min(frames, 65535.0)) : 1;
}

void AddPreloaderFrame(TFlashMovie& Movie, const TGIF2SWFOption& Option, int32_t Width, int32_t Height,
                       const std::string& PreloaderFolder) {
    TColor background = clBlack;
    for (const TPreloaderParam& param : Option.Template->Params)
        if (WideSameText(param.Name, u"Bg.BgColor")) {
            if (!TryParseColorHex(A(param.Value), background)) background = clBlack;
            break;
        }
    const COLORREF rgb = COLORREF(background);
    TFlashShape* backdrop = Movie.AddRectangle(0, 0, Width, Height);
    backdrop->SetSolidFill(MakeSWFRGBA(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), 255));
    Movie.PlaceObject(backdrop, 0);

    TMemoryStream stream;
    {
        std::unique_ptr<TFlashMovie> preloader = BuildPreloaderMovie(Option, PreloaderFolder);
        preloader->SaveToStream(stream);
    }
    TFlashExternalMovie* embedded = Movie.AddExternalMovieFromStream(stream, TFlashExternalMovie::emSprite, true);
    const TRect frame = embedded->Reader().FrameRect();
    const double preloaderWidth = (frame.Right - frame.Left) / 20.0, preloaderHeight = (frame.Bottom - frame.Top) / 20.0;
    double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
    if (Width > preloaderWidth) offsetX = (Width - preloaderWidth) / 2;
    else if (preloaderWidth > 0) scaleX = Width / preloaderWidth;
    if (Height > preloaderHeight) offsetY = (Height - preloaderHeight) / 2;
    else if (preloaderHeight > 0) scaleY = Height / preloaderHeight;
    TFlashPlaceObject* place = Movie.PlaceObject(embedded->Sprite(), 1);
    place->SetTranslate(int32_t(offsetX), int32_t(offsetY));
    if (scaleX != 1 || scaleY != 1) place->SetScale(float(scaleX), float(scaleY));
    Movie.ShowFrame();
    Movie.RemoveObject(0, nullptr);
    Movie.RemoveObject(1, nullptr);
}

// Why the background sound cannot be used, from the error its reader raised, in brackets: the
// format the file holds or the reader's reason in the user's language, else the error's own text.
WideString UnusableSoundText(const std::exception& Error, const TGIF2SWFOption& Option, const TProgressTexts& Texts) {
    WideString reason;
    if (const auto* format = dynamic_cast<const ESoundFormatNotRead*>(&Error)) {
        reason = format->FormatName.empty() ? Texts.SoundFormatUnknown
                                            : FillMarkers(Texts.SoundFormatNotRead, {W(format->FormatName)});
    } else if (const auto* unusable = dynamic_cast<const ESoundUnusable*>(&Error)) {
        const auto translated = Texts.SoundReasons.find(W(unusable->Reason));
        reason = translated != Texts.SoundReasons.end() ? translated->second : W(unusable->Reason);
        for (const std::string& value : unusable->Values) reason = FillMarkers(reason, {W(value)});
    } else {
        // Other errors (a file that cannot be opened) come after a lead-in naming the file, which
        // the text has already.
        std::string text = Error.what();
        const std::string leadIn = "The sound file \"" + A(Option.StrBgSound) + "\" cannot be used: ";
        if (text.starts_with(leadIn) && text.size() > leadIn.size()) text.erase(0, leadIn.size());
        reason = W(text);
    }
    return FillMarkers(Texts.SoundUnusable, {Option.StrBgSound}) + u" (" + reason + u")";
}

// The movie's background sound; a file that cannot be used is named with the reason in the
// user's language, or the movie builder's own reason in brackets. Returns the warning of a file
// that was cut short (the movie has the part that is there), else an empty text.
WideString AddSound(TFlashMovie& Movie, const TGIF2SWFOption& Option, const TProgressTexts& Texts) {
    const std::string file = A(Option.StrBgSound);
    if (!FileExists(file)) throw EConvertMessage{FillMarkers(Texts.SoundNotFound, {Option.StrBgSound})};
    try {
        const TFlashSound& sound = AddBackgroundSound(Movie, Option);
        if (!sound.CutShort) return WideString();
        return FillMarkers(Texts.SoundCutShort, {Option.StrBgSound, SecondsText(sound.Duration)});
    } catch (const ESilentSoundFile&) {
        throw EConvertMessage{FillMarkers(Texts.SoundEmpty, {Option.StrBgSound})};
    } catch (const std::exception& error) {
        throw EConvertMessage{UnusableSoundText(error, Option, Texts)};
    }
}

// What AddSound would say of the background sound before any movie is made, or an empty text
// for a sound that can be used.
WideString BackgroundSoundProblem(const TGIF2SWFOption& Option, const TProgressTexts& Texts) {
    const std::string file = A(Option.StrBgSound);
    if (!FileExists(file)) return FillMarkers(Texts.SoundNotFound, {Option.StrBgSound});
    try {
        const TWaveReader reader(file);
        if (reader.SampleCount <= 0) return FillMarkers(Texts.SoundEmpty, {Option.StrBgSound});
    } catch (const std::exception& error) {
        return UnusableSoundText(error, Option, Texts);
    }
    return WideString();
}

// A failed write of Path, raised as Error with errno set: the file and why, the disk that is full
// or the system's reason.
WideString WriteFailureText(const std::string& Path, const std::exception& Error, const TProgressTexts& Texts) {
    const WideString reason = WriteFailureReason(errno, ExtractFilePath(Path), Texts.DiskFull, W(Error.what()));
    return CannotWriteText(Texts.CannotWrite, Path, reason);
}

// The movie library writes beside the final name and renames the file into place, so that a
// failed save never leaves a cut-short file under the movie's name.
void SaveMovie(TFlashMovie& Movie, const std::string& Path, const TProgressTexts& Texts) {
    Movie.MakeData();
    errno = 0;
    try {
        Movie.SaveToFile(Path);
    } catch (const std::exception& error) {
        throw EConvertMessage{WriteFailureText(Path, error, Texts)};
    }
}

// A GIF ends in its trailer byte (0x3B); one without it was cut short.
bool GIFCutShort(const std::string& FileName) {
    FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) return false;
    int last = EOF;
    if (std::fseek(file, -1, SEEK_END) == 0) last = std::fgetc(file);
    std::fclose(file);
    return last != 0x3B;
}

WideString FileNameOf(const std::string& Path) { return W(ExtractFileName(Path)); }

}  // namespace

WideString FillMarkers(WideString Text, std::initializer_list<WideString> Values) {
    size_t from = 0;
    for (const WideString& value : Values) {
        size_t at = Text.find(u'%', from);
        while (at != WideString::npos && (at + 1 >= Text.size() || (Text[at + 1] != u'd' && Text[at + 1] != u's')))
            at = Text.find(u'%', at + 1);
        if (at == WideString::npos) {
            Text += u" (" + value + u")";
            from = Text.size();
            continue;
        }
        Text.replace(at, 2, value);
        from = at + value.size();
    }
    return Text;
}

WideString WriteFailureReason(int Code, const std::string& Folder, const WideString& DiskFull,
                              const WideString& Fallback) {
    if (Code == ENOSPC || Code == EDQUOT) return FillMarkers(DiskFull, {W(ExcludeTrailingPathDelimiter(Folder))});
    if (Code != 0) return SystemErrorReason(Code);
    return Fallback;
}

WideString OutputFolderProblem(int32_t OutputFolderKind, const WideString& OutputFolder, const WideString& NoFolder,
                               const WideString& NotCreated) {
    if (OutputFolderKind != 1) return WideString();
    const std::string folder = A(NormalizeOutputFolder(OutputFolder));
    if (folder.empty()) return NoFolder;
    if (ForceDirectories(folder)) return WideString();
    return FillMarkers(NotCreated, {W(ExcludeTrailingPathDelimiter(folder))});
}

WideString CannotWriteText(const WideString& CannotWrite, const std::string& Path, const WideString& Reason) {
    const WideString text = FillMarkers(CannotWrite, {W(Path)});
    return Reason.empty() ? text : text + u" (" + Reason + u")";
}

int32_t ImageKindFromContent(const std::string& FileName) {
    uint8_t head[8] = {};
    FILE* file = std::fopen(FileName.c_str(), "rb");
    if (!file) return -1;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return 0;
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return 1;
    if (got >= 6 && std::memcmp(head, "GIF8", 4) == 0 && (head[4] == '7' || head[4] == '9') && head[5] == 'a') return 2;
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0) return 3;
    return -1;
}

int FileOpenError(const std::string& FileName) {
    const int file = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return errno;
    struct stat info {};
    const bool folder = ::fstat(file, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(file);
    return folder ? EISDIR : 0;
}

WideString ImageFileProblem(const std::string& FileName, const TProgressTexts& Texts) {
    if (const int code = FileOpenError(FileName)) return Texts.CannotOpen + u" (" + SystemErrorReason(code) + u")";
    if (ImageKindFromContent(FileName) < 0) return Texts.NotAnImage;
    return {};
}

int32_t ImageFormatIdOfKind(int32_t Kind) { return Kind >= 0 && Kind < 4 ? HeaderFormatIds[Kind] : 0; }

std::string SWFOutputPath(const std::string& Source, const TGIF2SWFOption& Option) {
    if (Option.iOutputFolder == 1)
        return A(NormalizeOutputFolder(Option.StrOutputFolder)) + ChangeFileExt(ExtractFileName(Source), ".swf");
    return ChangeFileExt(Source, ".swf");
}

TConvertFileResult ConvertImageToSWF(const std::string& FileName, const TGIF2SWFOption& Option,
                                     IConvertProgress& Progress, const TProgressTexts& Texts,
                                     const std::string& PreloaderFolder) {
    TConvertFileResult result;
    if (ImageKindFromExtension(FileName) < 0) return result;
    // Read as what the file holds: a PNG named ".jpg" is read as a PNG.
    result.Error = ImageFileProblem(FileName, Texts);
    if (!result.Error.empty()) return result;
    const int32_t kind = ImageKindFromContent(FileName);
    const std::string outputPath = SWFOutputPath(FileName, Option);
    const WideString name = FileNameOf(FileName);

    // An I/O component reads the header and, for still images, the pixels into a bitmap of its
    // own. A batch shows nothing, so no image view is made: its cursors and its framework bitmap,
    // which a reader would have had cleared before filling it, cost more than the rest of a
    // small photo's conversion.
    TVuridArIO headerIO;
    TIEBitmap& headerBitmap = *headerIO.IEBitmap();
    headerIO.ParamsFromFileFormat(W(FileName), HeaderFormatIds[kind]);
    if (headerIO.Aborting()) {
        result.Error = Texts.UnreadableImage;
        return result;
    }
    int32_t width = headerIO.IOParams().Width, height = headerIO.IOParams().Height;
    const int32_t frameCount = headerIO.IOParams().ImageCount;
    // A photo is shown upright as its EXIF orientation says, as viewers and browsers show it: the
    // load turns it, and a quarter turn swaps the stage's sides.
    const int32_t orientation = headerIO.IOParams().EXIFOrientation;
    if (kind == 1 && orientation >= 2 && orientation <= 8) {
        headerIO.IOParams().JPEGEnableAdjustOrientation = true;
        if (orientation >= 5) std::swap(width, height);
    }
    // The frames of an animated GIF come composed over its logical screen, so the stage takes the
    // screen's size, as far as the screen can be made; a GIF of one frame is shown as that frame
    // is, so the stage takes the frame's size (the screen's when the header gives the frame none,
    // which leaves the verdict to the frame reader).
    const bool composed = kind == 2 && frameCount > 1;
    if (kind == 2 && (composed || width <= 0 || height <= 0) && headerIO.IOParams().GIFWinWidth > 0 &&
        headerIO.IOParams().GIFWinHeight > 0) {
        width = headerIO.IOParams().GIFWinWidth;
        height = headerIO.IOParams().GIFWinHeight;
    }
    // Bitmap tags hold 16-bit sizes.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
        (composed && !GIFCanvasFits(width, height, FileSizeOf(FileName)))) {
        result.Error = FillMarkers(Texts.StageTooLarge, {NumberText(width), NumberText(height)});
        return result;
    }

    // A picture the player cannot hold is still made into a movie (another player may show it),
    // but the user hears that ours shows an empty stage: each frame is a bitmap of the stage's size.
    const WideString beyondPlayer =
        uint64_t(width) * uint64_t(height) > kMaxBitmapPixels
            ? FillMarkers(Texts.BeyondPlayer, {NumberText(width), NumberText(height), NumberText(int64_t(kMaxBitmapPixels))})
            : WideString();

    try {
        const int32_t rate = std::max(1, Option.iFramerate);
        TFlashMovie movie(0, 0, width * 20, height * 20, float(rate), false);
        movie.SetVersion(Option.SWFVersion());
        movie.SetSystemCoord(true);
        movie.SetCompressed(true);
        uint16_t depth = 0;

        const bool preloader = Option.bPL && Option.Template;
        if (preloader) {
            AddPreloaderFrame(movie, Option, width, height, PreloaderFolder);
            depth = 2;
        }
        const bool still = kind != 2 || frameCount <= 1;
        const bool loop = still ? true : Option.bLoop;
        const int32_t loopCount = still ? 1 : Option.iLoop;
        if (loop) AddLoopCounterActions(movie, loopCount);
        if (Option.bBgSound) result.Warning = AddSound(movie, Option, Texts);
        if (Option.bURL) AddClickArea(movie, Option, width, height, depth++);
        movie.ShowFrame();
        movie.FrameLabel = "loopstart";
        // The frames so far: the preloader's and the set-up frame.
        int64_t movieFrames = preloader ? 2 : 1;

        if (kind == 2) {
            Progress.SetFileCaption(Texts.Loading + u": " + name);
            Progress.SetFileBar(0, 100);
            TEncodedGIFFrames frames(Option.iJPEGQuality, Texts);
            TVuridArMIO framesIO;
            framesIO.SetAttachedMView(&frames);
            framesIO.OnProgress = [&](TObject*, int32_t percent) {
                Progress.ProcessMessages();
                Progress.SetFileBar(percent, 100);
                Progress.SetFileCounter(W(std::to_string(percent) + "%"));
                if (Progress.Cancelled()) framesIO.AbortFlag = true;
            };
            framesIO.LoadFromFileGIF(W(FileName));
            if (framesIO.AbortFlag || frames.ImageCount() == 0) {
                if (!Progress.Cancelled()) result.Error = Texts.UnreadableGIF;
                return result;
            }
            const int32_t n = frames.ImageCount();
            if (GIFCutShort(FileName)) {
                const WideString cut = n == 1 ? Texts.CutShortOneFrame : FillMarkers(Texts.CutShort, {NumberText(n)});
                result.Warning = result.Warning.empty() ? cut : cut + u"; " + result.Warning;
            }
            for (int32_t i = 0; i < n; ++i) {
                Progress.SetFileCaption(Texts.Converting + u": " + name);
                Progress.SetFileBar(i, n);
                Progress.SetFileCounter(W(std::to_string(i) + "/" + std::to_string(n)));
                if (Progress.Cancelled()) break;
                Progress.ProcessMessages();
                TEncodedFrame& frame = frames.Frames[size_t(i)];
                if (frame.JPEG->Size() == 0)
                    throw EConvertMessage{FillMarkers(Texts.EmptyGIFFrame, {NumberText(i + 1)})};
                TFlashShape* shape = AddEncodedFrame(movie, frame);
                movie.PlaceObject(shape, depth);
                if (i > 0) movie.RemoveObject(uint16_t(depth - 1), nullptr);
                const TIOParamsVals* params = framesIO.GetParams(i);
                const int32_t frameCount = FramesForDelay(params ? params->GIFDelayTime : 0, rate);
                // Stops as soon as the movie cannot be written, before building more of it.
                movieFrames += frameCount + (i == n - 1 ? 1 : 0);
                if (movieFrames > MaxMovieFrames)
                    throw EConvertMessage{FillMarkers(Texts.TooManyFrames, {NumberText(MaxMovieFrames)})};
                movie.ShowFrame(uint16_t(frameCount));
                // The end actions get a frame of their own after the last image's frames: a player
                // never shows a frame whose actions jump back, so on their frame the last image
                // would lose one frame of its delay on every pass, or all of it when it has one.
                if (i == n - 1) {
                    if (loop) AddLoopEndActions(movie);
                    else AddLoopForeverActions(movie);
                    movie.ShowFrame();
                }
                ++depth;
            }
            Progress.ProcessMessages();
        } else {
            Progress.SetFileCaption(Texts.Converting + u": " + name);
            Progress.SetFileBar(100, 100);
            if (Progress.Cancelled()) return result;
            Progress.ProcessMessages();
            TFlashShape* shape = nullptr;
            TIOParamsVals& params = headerIO.IOParams();
            if (kind == 1 && !params.EnableAdjustOrientation && !params.JPEGEnableAdjustOrientation) {
                // A JPEG that is not turned by its EXIF orientation goes in row strips.
                TEncodedFrame frame;
                if (!EncodeJPEGFile(FileName, params, Option.iJPEGQuality, frame, Texts)) {
                    result.Error = Texts.UnreadableImage;
                    return result;
                }
                shape = AddEncodedFrame(movie, frame);
            } else {
                // A BMP's alpha mask (a bit-field file with an alpha channel) is its transparency;
                // files without one stay opaque.
                params.BMPHandleTransparency = true;
                headerIO.LoadFromFileFormat(W(FileName), HeaderFormatIds[kind]);
                if (headerIO.Aborting() || headerBitmap.GetWidth() <= 0) {
                    result.Error = Texts.UnreadableImage;
                    return result;
                }
                shape = AddFrameImage(movie, headerBitmap, Option.iJPEGQuality, Texts);
            }
            movie.PlaceObject(shape, depth);
            movie.GetFrameActions().EmitStop();
            movie.ShowFrame();
        }

        Progress.SetFileCaption(Texts.Creating + u": " + FileNameOf(outputPath));
        Progress.SetFileBar(0, 100);
        movie.OnProgress = [&](TObject*, int32_t percent, TSWFProgressKind) {
            Progress.ProcessMessages();
            Progress.SetFileBar(percent, 100);
            Progress.SetFileCounter(W(std::to_string(percent) + "%"));
        };
        SaveMovie(movie, outputPath, Texts);
        result.Written = true;
        if (!beyondPlayer.empty()) result.Warning = result.Warning.empty() ? beyondPlayer : beyondPlayer + u"; " + result.Warning;
    } catch (const EConvertMessage& message) {
        result.Error = message.Text;
        return result;
    } catch (const std::exception& error) {
        // What else the libraries raise (a preloader that cannot be read, say) keeps their reason.
        result.Error = Texts.NotMade + u" (" + W(error.what()) + u")";
        return result;
    }
    if (Option.bCreateHTML) {
        errno = 0;
        try {
            WriteHTMLPage(Option, outputPath, width, height);
        } catch (const std::exception& error) {
            result.Error = WriteFailureText(ChangeFileExt(outputPath, ".html"), error, Texts);
        }
    }
    return result;
}

TBatchResult ConvertImageBatch(const std::vector<std::string>& Files, const TGIF2SWFOption& Option,
                               IConvertProgress& Progress, const TProgressTexts& Texts,
                               const std::string& PreloaderFolder) {
    TBatchResult batch;
    // Each movie and page reaches the disk before it takes its name; the output folder is
    // flushed once, at the end, not once a file.
    const TFileSaveBatch saves;
    const int32_t count = int32_t(Files.size());
    batch.Count = count;
    // An output folder that is not given or cannot be made (a file in the way, a read-only place)
    // is named for every file instead of each file's failing write.
    const WideString folderProblem =
        OutputFolderProblem(Option.iOutputFolder, Option.StrOutputFolder, Texts.NoOutputFolder, Texts.FolderNotCreated);
    // A background sound that cannot be used fails every image alike: it is said once, before
    // the first image, and nothing is converted.
    const WideString soundProblem = Option.bBgSound ? BackgroundSoundProblem(Option, Texts) : WideString();
    // Two files whose movies take one name (pic.jpg and pic.bmp, or files of two folders going to
    // one output folder): the later one would replace what the earlier one made, so it is refused.
    std::map<std::string, std::string> madeFrom;   // output movie -> the file it was made from
    std::string lastSource;
    if (!soundProblem.empty()) {
        batch.Errors.push_back(soundProblem);
        if (!Files.empty()) lastSource = Files.front();
    }
    for (int32_t e = 0; e < count && soundProblem.empty(); ++e) {
        Progress.SetBatch(e, count);
        Progress.ProcessMessages();
        if (Progress.Cancelled()) {
            batch.Cancelled = true;
            break;
        }
        lastSource = Files[size_t(e)];
        if (!FileExists(lastSource)) continue;
        if (!folderProblem.empty()) {
            if (ImageKindFromExtension(lastSource) >= 0)
                batch.Errors.push_back(FileNameOf(lastSource) + u": " + folderProblem);
            continue;
        }
        const std::string output = SWFOutputPath(lastSource, Option);
        if (const auto made = madeFrom.find(output); made != madeFrom.end()) {
            if (made->second != lastSource) {   // the same file twice is converted once
                // The earlier file by its path when it has the same name as this one.
                const WideString earlier =
                    FileNameOf(made->second) == FileNameOf(lastSource) ? W(made->second) : FileNameOf(made->second);
                batch.Errors.push_back(FileNameOf(lastSource) + u": " +
                                       FillMarkers(Texts.SameOutput, {W(ExtractFileName(output)), earlier}));
            }
            continue;
        }
        TConvertFileResult one = ConvertImageToSWF(lastSource, Option, Progress, Texts, PreloaderFolder);
        if (one.Written) {
            batch.Written.push_back(output);
            madeFrom.emplace(output, lastSource);
            ++batch.Converted;
        }
        if (!one.Error.empty()) batch.Errors.push_back(FileNameOf(lastSource) + u": " + one.Error);
        if (!one.Warning.empty() && one.Written) batch.Warnings.push_back(FileNameOf(lastSource) + u": " + one.Warning);
    }
    batch.ResultFolder = Option.iOutputFolder == 1 ? A(NormalizeOutputFolder(Option.StrOutputFolder))
                                                   : ExtractFilePath(lastSource);
    return batch;
}
