// The SWF-to-GIF conversion: every movie of the list is played in the capture window and
// becomes one animated GIF or a numbered JPEG, PNG or GIF series.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ImagesToSWF.h"

class TFormPublishImage;
class TFormResult;
class TLanguageFile;

// The texts the capture window shows during a batch (the language file may replace them).
struct TSWF2GIFTexts {
    WideString Converting = u"Converting";
    WideString ConvertingFiles = u"Converting Files";
    WideString CapturingImage = u"Capturing Image";
    WideString StopCapturing = u"Stop Capturing";
    WideString StopConverting = u"Stop Converting";
    // The warning for a movie whose scripts the player stopped; "%d" stands for the frame.
    WideString ScriptsStopped =
        u"its scripts were stopped at frame %d because they used too much memory; the frames from there on show the movie without them";
    // The warning for a movie a script of which the player ended part way; "%d" stands for the frame.
    WideString ScriptCutShort =
        u"a script ran too long and was ended at frame %d; the frames from there on may differ from the movie";
    // The warning for a movie whose scripts are ActionScript 3, which the player does not run.
    WideString ActionScript3 = u"its ActionScript 3 code does not run: the frames show its timeline only";
    // Why a movie gave nothing; "%d" and "%s" stand for the numbers and names put in, in order.
    WideString Damaged = u"the file is damaged or is not a movie this program can read";
    WideString CannotOpen = u"the file could not be opened";
    WideString HeldBytes = u"it holds %d of the %d bytes its header declares";
    WideString EmptyStage = u"its header gives a stage of %d x %d pixels";
    WideString StageTooLarge = u"the movie's stage of %d x %d pixels is too large to capture (at most %d a side)";
    WideString CannotWrite = u"cannot write %s";
    WideString DiskFull = u"the disk holding %s is full";
    WideString NotPlayed = u"the movie could not be played";
    WideString NoFrame = u"no frame was captured";
    WideString NotConverted = u"the movie could not be converted";
    WideString FolderNotCreated = u"the folder %s could not be created";
    WideString NoOutputFolder = u"no output folder is given";
    // A movie of a batch whose output would take the name of one the batch made already.
    WideString SameOutput = u"%s was made from %s in this batch already";
    // The SWF reader's reasons (its English texts, with their markers) in the user's language; a
    // reason not here is given in English.
    std::map<WideString, WideString> ReaderReasons;
};
TSWF2GIFTexts ReadSWF2GIFTexts(const TLanguageFile& Language);

// Why a movie could not be read, from the message of the reader's error: the reader's reason in
// the user's language with its numbers put in, else the message as it stands.
WideString MovieReadReason(const std::string& Message, const TSWF2GIFTexts& Texts);

// Where the outputs of Source go: the option's folder (iOutputFolder 1) or Source's folder.
std::string SWFToGIFOutputFolder(const std::string& Source, const TSWF2GIFOption& Option);

struct TSWFToImagesResult {
    std::vector<std::string> Written;   // files saved, in order
    WideString Error;                   // why the movie gave nothing, or why its output is incomplete
    WideString Warning;                 // what the user should know of output that was written
    bool StoppedAll = false;            // Stop All was pressed: the batch ends; nothing is saved,
                                        // unless it came while a series was written (what was, stays)
};

// One movie through Capture (which has the batch's capture settings). Reading, capture and save
// failures come back as an error text, never as an exception.
TSWFToImagesResult ConvertSWFToImages(const std::string& FileName, const TSWF2GIFOption& Option,
                                      TFormPublishImage& Capture, const TSWF2GIFTexts& Texts);

// The batch over Files (full paths): missing files are skipped, a failed movie is reported and the
// batch goes on. Capture is closed and cleared afterwards (EndBatch). Nothing happens for an empty
// list or while a batch runs.
TBatchResult ConvertSWFBatch(const std::vector<std::string>& Files, const TSWF2GIFOption& Option,
                             std::unique_ptr<TFormPublishImage>& Capture, const TLanguageFile& Language);

// The batch as the convert button runs it: then a message for the movies that failed or gave
// warnings, and the result window when something was written.
void RunSWF2GIFBatch(const std::vector<std::string>& Files, const TSWF2GIFOption& Option,
                     std::unique_ptr<TFormPublishImage>& Capture, TFormResult& Result, const TLanguageFile& Language);
