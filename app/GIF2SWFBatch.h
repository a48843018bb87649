// The images-to-SWF batch as the Convert button runs it: the progress window while it works, a
// message for the files that failed, then the result window.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/ImagesToSWF.h"

class TFormConvertProcessing;
class TFormResult;
class TLanguageFile;

struct TGIF2SWFBatchWindows {
    // Replaced by a fresh window after every batch, so each batch starts with cleared state.
    std::unique_ptr<TFormConvertProcessing>& Progress;
    TFormResult& Result;
};

// Runs the batch over Files; nothing happens for an empty list or while a batch is running
// (the windows stay usable during a batch, so the button can be pressed again).
void RunGIF2SWFBatch(const std::vector<std::string>& Files, const TGIF2SWFOption& Option,
                     TGIF2SWFBatchWindows Windows, const TLanguageFile& Language, const TProgressTexts& Texts,
                     const std::string& PreloaderFolder);
