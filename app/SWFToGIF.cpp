#include "app/SWFToGIF.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/CaptureForm.h"
#include "app/Languages.h"
#include "app/SecondaryForms.h"
#include "controls/QProgBar.h"
#include "controls/UniStdCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "gif/GIFAnimationWriter.h"
#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"
#include "imageview/vuridarmview.h"
#include "rtl/Classes.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFStreamReader.h"

namespace {

// The largest stage side captured: the capture holds a few 24-bit frames of the stage.
constexpr int32_t MaxStageSide = 8192;

const char* const SeriesExtensions[] = {".jpg", ".png", ".gif"};

void SetSingle(TFormPublishImage& Capture, const WideString& Caption) { Capture.lblConvertSingleFile->SetCaption(Caption); }

WideString NumberText(int64_t Value) { return W(std::to_string(Value)); }

// A message and its reason in brackets.
WideString WithReason(const WideString& Message, const WideString& Reason) { return Message + u" (" + Reason + u")"; }

// Why Series could not write an image into Folder: the disk-full text when the disk or the
// user's quota is full, else the system's reason, else the save's own message; empty when none
// is known.
WideString SaveFailureReason(const TVuridArMView& Series, const std::string& Folder, const TSWF2GIFTexts& Texts) {
    return WriteFailureReason(Series.LastSaveErrno(), Folder, Texts.DiskFull, W(Series.LastSaveMessage()));
}

// Whether the movie says its scripts are ActionScript 3 (the flag of its FileAttributes record,
// the first of its body), which the player does not run: it plays the timeline alone.
bool UsesActionScript3(const std::string& FileName) {
    try {
        TFileStream file(FileName, fmOpenRead);
        uint8_t signature[8] = {};
        if (file.Read(signature, 8) != 8) return false;
        std::unique_ptr<TDecompressionStream> inflated;
        TStream* body = &file;
        if (signature[0] == 'C') body = (inflated = std::make_unique<TDecompressionStream>(file)).get();
        // The stage rectangle (at most 17 bytes), rate and count, a long record header and the flags.
        uint8_t bytes[32] = {};
        const int64_t got = body->Read(bytes, sizeof bytes);
        size_t at = (5 + 4 * size_t(bytes[0] >> 3) + 7) / 8 + 4;
        if (got < int64_t(at + 2)) return false;
        const unsigned record = bytes[at] | unsigned(bytes[at + 1]) << 8;
        at += (record & 0x3F) == 0x3F ? 6 : 2;
        return (record >> 6) == 69 && (record & 0x3F) != 0 && got > int64_t(at) &&
               (bytes[at] & TSWFFileAttributes::FlagActionScript3) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TSWF2GIFTexts ReadSWF2GIFTexts(const TLanguageFile& Language) {
    TSWF2GIFTexts texts;
    for (WideString* text : {&texts.Converting, &texts.ConvertingFiles, &texts.CapturingImage, &texts.StopCapturing,
                             &texts.StopConverting, &texts.ScriptsStopped, &texts.ScriptCutShort, &texts.ActionScript3, &texts.Damaged,
                             &texts.CannotOpen, &texts.HeldBytes, &texts.EmptyStage, &texts.StageTooLarge, &texts.CannotWrite, &texts.DiskFull,
                             &texts.NotPlayed, &texts.NoFrame, &texts.NotConverted, &texts.FolderNotCreated,
                             &texts.NoOutputFolder, &texts.SameOutput})
        *text = Language.Text(*text);
    for (const std::string& reason : SWFReaderReasons()) texts.ReaderReasons[W(reason)] = Language.Text(W(reason));
    return texts;
}

namespace {

// The texts that stand for Pattern's "%d" and "%s" markers in Text, in order; false when Text
// does not read as Pattern.
bool MatchMarkers(const WideString& Pattern, const WideString& Text, std::vector<WideString>& Values) {
    std::vector<WideString> pieces(1);
    for (size_t at = 0; at < Pattern.size(); ++at) {
        if (Pattern[at] == u'%' && at + 1 < Pattern.size() && (Pattern[at + 1] == u'd' || Pattern[at + 1] == u's')) {
            pieces.emplace_back();
            ++at;
        } else {
            pieces.back() += Pattern[at];
        }
    }
    if (!Text.starts_with(pieces.front())) return false;
    if (pieces.size() == 1) return Text.size() == pieces.front().size();
    if (!Text.ends_with(pieces.back()) || Text.size() < pieces.front().size() + pieces.back().size()) return false;
    const size_t end = Text.size() - pieces.back().size();
    size_t from = pieces.front().size();
    Values.clear();
    for (size_t n = 1; n + 1 < pieces.size(); ++n) {
        const size_t at = pieces[n].empty() ? WideString::npos : Text.find(pieces[n], from);
        if (at == WideString::npos || at > end) return false;
        Values.push_back(Text.substr(from, at - from));
        from = at + pieces[n].size();
    }
    if (from > end) return false;
    Values.push_back(Text.substr(from, end - from));
    return true;
}

}  // namespace

WideString MovieReadReason(const std::string& Message, const TSWF2GIFTexts& Texts) {
    WideString text = W(Message);
    if (text.starts_with(W(SWFReasonPrefix))) text.erase(0, W(SWFReasonPrefix).size());
    std::vector<WideString> values;
    for (const auto& [english, translated] : Texts.ReaderReasons) {
        if (!MatchMarkers(english, text, values)) continue;
        WideString reason = translated;
        for (const WideString& value : values) reason = FillMarkers(reason, {value});
        return reason;
    }
    return text;
}

std::string SWFToGIFOutputFolder(const std::string& Source, const TSWF2GIFOption& Option) {
    if (Option.iOutputFolder == 1) return A(NormalizeOutputFolder(Option.StrOutputFolder));
    return ExtractFilePath(Source);
}

namespace {

TSWFToImagesResult ConvertMovie(const std::string& FileName, const TSWF2GIFOption& Option, TFormPublishImage& Capture,
                                const TSWF2GIFTexts& Texts) {
    TSWFToImagesResult result;
    int32_t width = 0, height = 0;
    double rate = 0;
    if (const int code = FileOpenError(FileName)) {
        result.Error = WithReason(Texts.CannotOpen, SystemErrorReason(code));
        return result;
    }
    try {
        // Of a compressed movie only the header is inflated: the body is read once, by the
        // player, whose load reports a body that is damaged or cut short.
        TSWFStreamReader header;
        {
            TFileStream file(FileName, fmOpenRead);
            header.LoadHeaderFromStream(file);
        }
        // An uncompressed file shorter than its header declares was cut short (a compressed one
        // fails to inflate when the player loads it): its last frames are missing, so nothing is
        // made of it.
        const uintmax_t size = std::filesystem::file_size(FileName);
        if (!header.Compressed() && size < header.FileLength()) {
            result.Error = WithReason(Texts.Damaged, FillMarkers(Texts.HeldBytes, {NumberText(int64_t(size)),
                                                                                   NumberText(header.FileLength())}));
            return result;
        }
        const TRect frame = header.FrameRect();
        width = (frame.Right - frame.Left) / 20;
        height = (frame.Bottom - frame.Top) / 20;
        rate = Option.bFrameRate ? double(Option.iFrameRate) : double(header.GetFrameRate());
    } catch (const std::exception& error) {
        result.Error = WithReason(Texts.Damaged, MovieReadReason(error.what(), Texts));
        return result;
    }
    // A stage without area comes only from a damaged header or a file that merely starts like a movie.
    if (width <= 0 || height <= 0) {
        result.Error = WithReason(Texts.Damaged, FillMarkers(Texts.EmptyStage, {NumberText(width), NumberText(height)}));
        return result;
    }
    if (width > MaxStageSide || height > MaxStageSide) {
        result.Error = FillMarkers(Texts.StageTooLarge, {NumberText(width), NumberText(height), NumberText(MaxStageSide)});
        return result;
    }
    const std::string folder = SWFToGIFOutputFolder(FileName, Option);
    const std::string base = folder + ChangeFileExt(ExtractFileName(FileName), "");
    const WideString name = W(ExtractFileName(FileName));

    std::unique_ptr<TGIFAnimationWriter> gif;
    std::unique_ptr<TVuridArMView> series;
    const bool seriesMode = Option.iConvertMode == 1;
    const std::string path = base + ".gif";
    const auto cannotWriteGIF = [&](const std::exception& error) {
        const WideString reason = WriteFailureReason(errno, folder, Texts.DiskFull, W(error.what()));
        return CannotWriteText(Texts.CannotWrite, path, reason);
    };
    if (seriesMode) {
        series = std::make_unique<TVuridArMView>();
        Capture.Series = series.get();
        Capture.GIF = nullptr;
    } else {
        // The GIF goes to a temporary file beside its place frame by frame as it is captured,
        // and takes that place once complete.
        int32_t frameWidth = 0, frameHeight = 0;
        GIFFrameSize(Capture.FrameByFrame, width, height, frameWidth, frameHeight);
        errno = 0;
        try {
            gif = std::make_unique<TGIFAnimationWriter>(path, frameWidth, frameHeight, Capture.LoopCount,
                                                        TDitherKind(std::clamp(Option.iDither, 0, 6)),
                                                        Capture.GIFBuffers.get());
        } catch (const std::exception& error) {
            result.Error = cannotWriteGIF(error);
            return result;
        }
        Capture.GIF = gif.get();
        Capture.Series = nullptr;
    }
    Capture.MovieFileName = W(FileName);
    Capture.MovieWidth = width;
    Capture.MovieHeight = height;
    Capture.FrameRate = rate;
    Capture.OutputFolder = folder;
    Capture.SizeForMovie(width, height);
    Capture.SetStopCaption(Texts.StopCapturing);
    Capture.BtnStop->SetEnabled(true);
    SetSingle(Capture, Texts.CapturingImage + u": " + name);

    bool captured = false;
    try {
        captured = Capture.CaptureMovie();
    } catch (const std::exception& error) {
        Capture.CaptureError = error.what();
    }
    Capture.GIF = nullptr;
    Capture.Series = nullptr;
    if (Capture.StopAll) {
        result.StoppedAll = true;
        return result;
    }
    if (!captured) {
        result.Error = Capture.MovieUnreadable ? WithReason(Texts.Damaged, MovieReadReason(Capture.CaptureError, Texts))
                                               : WithReason(Texts.NotPlayed, W(Capture.CaptureError));
        return result;
    }
    if (!Capture.WriteError.empty()) {
        // The GIF's own file failed: a full disk is named as such, another failure by the
        // system's reason, as when the GIF is finished.
        result.Error = seriesMode ? WithReason(Texts.NotConverted, W(Capture.WriteError))
                                  : CannotWriteText(Texts.CannotWrite, path,
                                                    WriteFailureReason(Capture.WriteErrorCode, folder, Texts.DiskFull,
                                                                       W(Capture.WriteError)));
        return result;
    }
    // A Stop during the capture only ended the capture; what was grabbed is saved. A Stop that
    // came before the first frame leaves nothing to save, which is what the user asked for, not a
    // failure; a capture that ended without a frame by itself is one.
    const bool stopped = Capture.Stop;
    Capture.Stop = false;
    // The frames play on without the scripts the player stopped: the output is written, and the user
    // learns from which frame (counted from 1) it shows the movie without them.
    if (UsesActionScript3(FileName))
        result.Warning = Texts.ActionScript3;
    else if (Capture.ScriptsStoppedAtFrame >= 0)
        result.Warning = FillMarkers(Texts.ScriptsStopped, {NumberText(Capture.ScriptsStoppedAtFrame + 1)});
    else if (Capture.ScriptsCutShortAtFrame >= 0)
        result.Warning = FillMarkers(Texts.ScriptCutShort, {NumberText(Capture.ScriptsCutShortAtFrame + 1)});

    if (seriesMode) {
        Capture.SetStopCaption(Texts.StopConverting);
        SetSingle(Capture, Texts.Converting + u": " + name);
        const int32_t count = series->GetImageCount();
        if (count == 0) {
            if (!stopped) result.Error = Texts.NoFrame;
            return result;
        }
        Capture.pbConvertSingleFile->SetMaximum(count);
        const char* extension = SeriesExtensions[std::clamp(Option.iImageFormat, 0, 2)];
        for (int32_t n = 0; n < count; ++n) {
            if (Capture.Stop) break;
            Application().ProcessMessages();
            Capture.lblConvertSingleProcessing->SetCaption(W(std::to_string(n)));
            Capture.pbConvertSingleFile->SetPosition(n);
            const std::string path = base + "_" + std::to_string(n) + extension;
            series->SelectImage(n);
            const bool saved = series->SaveImageToFile(n, W(path));
            // A failed save leaves what was in the image's place as it was.
            if (!saved || !std::filesystem::exists(path)) {
                const WideString reason = saved ? WideString() : SaveFailureReason(*series, folder, Texts);
                result.Error = CannotWriteText(Texts.CannotWrite, path, reason);
                break;
            }
            result.Written.push_back(path);
        }
        // Stop All during the save ends the batch too; the images written so far stay.
        result.StoppedAll = Capture.StopAll;
        return result;
    }

    if (gif->FramesAdded() == 0) {
        if (!stopped) result.Error = Texts.NoFrame;
        return result;
    }
    // The frames are in the file already: what is left is the last frame and the trailer.
    errno = 0;
    try {
        gif->Finish();
        result.Written.push_back(path);
    } catch (const std::exception& error) {
        result.Error = cannotWriteGIF(error);
    }
    return result;
}

}  // namespace

TSWFToImagesResult ConvertSWFToImages(const std::string& FileName, const TSWF2GIFOption& Option,
                                      TFormPublishImage& Capture, const TSWF2GIFTexts& Texts) {
    try {
        return ConvertMovie(FileName, Option, Capture, Texts);
    } catch (const std::exception& error) {
        // What the image library cannot make or write (its temporary files on a full disk, say)
        // ends this movie, not the batch; the capture keeps no pointer to the freed frame sink.
        Capture.GIF = nullptr;
        Capture.Series = nullptr;
        TSWFToImagesResult result;
        result.Error = WithReason(Texts.NotConverted, W(error.what()));
        return result;
    }
}

TBatchResult ConvertSWFBatch(const std::vector<std::string>& Files, const TSWF2GIFOption& Option,
                             std::unique_ptr<TFormPublishImage>& Capture, const TLanguageFile& Language) {
    TBatchResult batch;
    // Message pumping during a batch could start another one on the same capture window.
    static bool running = false;
    if (Files.empty() || running) return batch;
    running = true;
    struct Reset {
        TFormPublishImage& capture;
        ~Reset() {
            running = false;
            capture.Close();
            capture.EndBatch();
        }
    } reset{*Capture};
    // Each image of a series reaches the disk before it takes its name; the output folder is
    // flushed once, at the end, not once an image.
    const TFileSaveBatch saves;

    const TSWF2GIFTexts texts = ReadSWF2GIFTexts(Language);
    TFormPublishImage& capture = *Capture;
    capture.SeriesMode = Option.iConvertMode == 1;
    capture.FrameByFrame = Option.iMode == 1;
    capture.LoopCount = Option.bLoop ? Option.iLoop : 0;
    capture.FrameLimit = Option.bMaxFrame ? Option.iMaxFrame : -1;
    capture.Stop = capture.StopAll = false;
    // A missing output folder is made, as the images page does; one that is not given or cannot be
    // made is named for every movie instead of each movie's failing write.
    const WideString folderProblem =
        OutputFolderProblem(Option.iOutputFolder, Option.StrOutputFolder, texts.NoOutputFolder, texts.FolderNotCreated);
    const int32_t count = int32_t(Files.size());
    batch.Count = count;
    capture.lblConvertSingleFile->SetCaption(texts.Converting + u":");
    capture.lblConvertSingleProcessing->SetCaption(u"0%");
    capture.pbConvertSingleFile->SetMaximum(100);
    capture.pbConvertSingleFile->SetPosition(0);
    capture.lblConvertFiles->SetCaption(texts.ConvertingFiles + u":");
    capture.lblConvertFilesProcessing->SetCaption(W("0/" + std::to_string(count)));
    capture.pbConvertFiles->SetMaximum(count);
    capture.pbConvertFiles->SetPosition(0);

    // Two movies whose outputs take one name (a.swf of two folders going to one output folder):
    // the later one would replace what the earlier one made, so it is refused.
    std::map<std::string, std::string> madeFrom;   // output name without extension -> its movie
    std::string lastSource;
    for (int32_t f = 0; f < count; ++f) {
        if (capture.StopAll) break;
        Application().ProcessMessages();
        capture.pbConvertFiles->SetPosition(f);
        capture.lblConvertFilesProcessing->SetCaption(W(std::to_string(f) + "/" + std::to_string(count)));
        const std::string& source = Files[size_t(f)];
        lastSource = source;
        if (!std::filesystem::is_regular_file(source)) continue;
        if (!folderProblem.empty()) {
            batch.Errors.push_back(W(ExtractFileName(source)) + u": " + folderProblem);
            continue;
        }
        const std::string base = SWFToGIFOutputFolder(source, Option) + ChangeFileExt(ExtractFileName(source), "");
        if (const auto made = madeFrom.find(base); made != madeFrom.end()) {
            if (made->second != source) {   // the same movie twice is converted once
                const std::string first =
                    Option.iConvertMode == 1 ? "_0" + std::string(SeriesExtensions[std::clamp(Option.iImageFormat, 0, 2)])
                                             : ".gif";
                const WideString output = W(ExtractFileName(base) + first);
                // The earlier movie by its path when it has the same name as this one.
                const std::string earlier =
                    ExtractFileName(made->second) == ExtractFileName(source) ? made->second : ExtractFileName(made->second);
                batch.Errors.push_back(W(ExtractFileName(source)) + u": " +
                                       FillMarkers(texts.SameOutput, {output, W(earlier)}));
            }
            continue;
        }
        TSWFToImagesResult one = ConvertSWFToImages(source, Option, capture, texts);
        batch.Written.insert(batch.Written.end(), one.Written.begin(), one.Written.end());
        if (!one.Written.empty()) {
            ++batch.Converted;
            madeFrom.emplace(base, source);
        }
        if (!one.Error.empty()) batch.Errors.push_back(W(ExtractFileName(source)) + u": " + one.Error);
        if (!one.Warning.empty() && !one.Written.empty())
            batch.Warnings.push_back(W(ExtractFileName(source)) + u": " + one.Warning);
        if (one.StoppedAll) batch.Cancelled = true;
    }
    batch.ResultFolder = Option.iOutputFolder == 1 ? A(NormalizeOutputFolder(Option.StrOutputFolder))
                                                   : ExtractFilePath(lastSource);
    return batch;
}

void RunSWF2GIFBatch(const std::vector<std::string>& Files, const TSWF2GIFOption& Option,
                     std::unique_ptr<TFormPublishImage>& Capture, TFormResult& Result, const TLanguageFile& Language) {
    const TBatchResult batch = ConvertSWFBatch(Files, Option, Capture, Language);
    ShowBatchProblems(batch, Language);
    Result.ShowBatchResult(batch);
}
