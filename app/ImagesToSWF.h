// The images-to-SWF conversion: each GIF, BMP, JPEG or PNG file becomes an SWF movie (with an
// optional preloader, loop count, background sound and click-through area) and an HTML page.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/ConvertOptions.h"
#include "rtl/SysUtils.h"

// What the conversion shows while it works and asks about Cancel; the progress window implements
// it, tests record it. Every member has a do-nothing default.
class IConvertProgress {
public:
    virtual ~IConvertProgress() = default;
    virtual void SetFileCaption(const WideString& Text) { (void)Text; }
    virtual void SetFileCounter(const WideString& Text) { (void)Text; }
    virtual void SetFileBar(int32_t Position, int32_t Maximum) { (void)Position; (void)Maximum; }
    virtual void SetBatch(int32_t Done, int32_t Count) { (void)Done; (void)Count; }
    // Keeps the program responsive between steps.
    virtual void ProcessMessages() {}
    virtual bool Cancelled() { return false; }
};

// The shared progress texts and the conversion's messages (the language file may replace them;
// "%s" and "%d" stand for the name or number put in).
struct TProgressTexts {
    WideString Converting = u"Converting";
    WideString Loading = u"Loading";
    WideString Creating = u"Creating";
    WideString NotAnImage = u"the file is not a GIF, BMP, JPEG or PNG image";
    WideString CannotOpen = u"the file could not be opened";
    WideString UnreadableImage = u"the image could not be read";
    WideString UnreadableGIF = u"the frames of the GIF could not be read";
    WideString CutShort = u"the file was cut short: the movie holds the %d frames before the cut";
    WideString CutShortOneFrame = u"the file was cut short: the movie holds the one frame before the cut";
    WideString CannotWrite = u"cannot write %s";
    WideString DiskFull = u"the disk holding %s is full";
    WideString StageTooLarge = u"the image size %d x %d cannot be a movie stage";
    WideString BeyondPlayer =
        u"the image of %d x %d pixels is larger than this program's player shows (at most %d pixels): the movie plays there with an empty stage";
    WideString EmptyGIFFrame = u"frame %d of the GIF is empty";
    WideString NotEncoded = u"the image could not be encoded as JPEG";
    WideString TooManyFrames = u"the movie would have more than %d frames, more than an SWF file can hold";
    WideString SoundNotFound = u"the sound file %s was not found";
    WideString SoundEmpty = u"the sound file %s holds no sound";
    WideString SoundUnusable = u"the sound file %s cannot be used";
    WideString SoundCutShort = u"the sound file %s was cut short: the movie plays its first %s seconds";
    WideString SoundFormatNotRead = u"%s is not a sound format this program reads";
    WideString SoundFormatUnknown = u"its sound format is not one this program knows";
    // The sound reader's reasons (its English texts, with their markers) in the user's language;
    // a reason not here is given in English.
    std::map<WideString, WideString> SoundReasons;
    WideString NotMade = u"the movie could not be made";
    WideString FolderNotCreated = u"the folder %s could not be created";
    WideString NoOutputFolder = u"no output folder is given";
    // A file of a batch whose movie would take the name of one the batch made already.
    WideString SameOutput = u"%s was made from %s in this batch already";
};

// Text with its markers ("%d" or "%s") replaced by Values in order; a value whose marker a
// translation lacks is added in brackets.
WideString FillMarkers(WideString Text, std::initializer_list<WideString> Values);
// Why a write into Folder failed, by the system's error number Code: DiskFull (its "%s" the folder)
// when the disk or the user's quota is full, else the system's message in the user's language;
// Fallback when Code is 0.
WideString WriteFailureReason(int Code, const std::string& Folder, const WideString& DiskFull,
                              const WideString& Fallback);
// A failed write of Path in both tasks' one wording: CannotWrite ("cannot write %s") with the full
// path, then Reason in brackets when one is known.
WideString CannotWriteText(const WideString& CannotWrite, const std::string& Path, const WideString& Reason);

// Why a batch writing into the output folder OutputFolder (iOutputFolder 1) can write nothing: the
// folder is not given (NoFolder) or cannot be made (NotCreated, its "%s" the folder); empty when
// the folder is there or made, or when every output goes beside its source.
WideString OutputFolderProblem(int32_t OutputFolderKind, const WideString& OutputFolder, const WideString& NoFolder,
                               const WideString& NotCreated);

struct TConvertFileResult {
    bool Written = false;     // a movie was saved
    WideString Error;         // why the file produced nothing, or why its output is incomplete
    WideString Warning;       // what the user should know of a movie that was written
};

// The image kind of a file by its first bytes, as ImageKindFromExtension numbers them (0 BMP,
// 1 JPEG, 2 GIF, 3 PNG), -1 for none of them: a file is read as what it is, whatever its name.
int32_t ImageKindFromContent(const std::string& FileName);
// The system's error number when FileName cannot be opened for reading (no permission, a folder),
// else 0: such a file is reported as unreadable, not as damaged or of another kind.
int FileOpenError(const std::string& FileName);
// Why FileName cannot be read as an image, found before reading it: it cannot be opened (the
// system's reason in brackets) or it holds no GIF, BMP, JPEG or PNG; empty when neither. The
// conversion and the images page's preview say the same of a file.
WideString ImageFileProblem(const std::string& FileName, const TProgressTexts& Texts);
// The image library's format id for such a kind (0 for -1).
int32_t ImageFormatIdOfKind(int32_t Kind);

// The output movie's path for Source: the option's folder (iOutputFolder 1) or Source's folder.
std::string SWFOutputPath(const std::string& Source, const TGIF2SWFOption& Option);

// One file. A file of another kind gives nothing and no error text; a file that cannot be read,
// and every failure while building or saving, gives an error text instead of an exception.
// PreloaderFolder is where Option.StrPL is found.
TConvertFileResult ConvertImageToSWF(const std::string& FileName, const TGIF2SWFOption& Option,
                                     IConvertProgress& Progress, const TProgressTexts& Texts,
                                     const std::string& PreloaderFolder);

struct TBatchResult {
    std::vector<std::string> Written;     // movies saved
    std::vector<WideString> Errors;       // one line per file that failed: "name: message"
    std::vector<WideString> Warnings;     // one line per file written that the user should know more of
    std::string ResultFolder;             // the folder the result window shows
    bool Cancelled = false;
    int32_t Count = 0;                    // the files the batch was given
    int32_t Converted = 0;                // the files that gave output
};

// The batch over Files (full paths) with one option record; missing files are skipped, a failed
// file is reported and the batch goes on with the next. A background sound that cannot be used is
// checked before the first image and reported once, and no image is converted.
TBatchResult ConvertImageBatch(const std::vector<std::string>& Files, const TGIF2SWFOption& Option,
                               IConvertProgress& Progress, const TProgressTexts& Texts,
                               const std::string& PreloaderFolder);
