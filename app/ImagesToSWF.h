// The images-to-SWF conversion: each GIF, BMP, JPEG or PNG file becomes an SWF movie (with an
// optional preloader, loop count, background sound and click-through area) and an HTML page.
#pragma once
#include <cstdint>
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

// The shared progress texts (the language file may replace them).
struct TProgressTexts {
    WideString Converting = u"Converting";
    WideString Loading = u"Loading";
    WideString Creating = u"Creating";
};

struct TConvertFileResult {
    bool Written = false;     // a movie was saved
    WideString Error;         // why the file produced nothing, or why its output is incomplete
};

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
};

// The batch over Files (full paths) with one option record; missing files are skipped, a failed
// file is reported and the batch goes on with the next.
TBatchResult ConvertImageBatch(const std::vector<std::string>& Files, const TGIF2SWFOption& Option,
                               IConvertProgress& Progress, const TProgressTexts& Texts,
                               const std::string& PreloaderFolder);
