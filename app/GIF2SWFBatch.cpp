/*
 * Runs one images-to-SWF batch: it resets and shows the progress window, lets ConvertImageBatch
 * convert the files, closes and replaces that window, then reports failures and shows the result.
 */
#include "app/GIF2SWFBatch.h"

#include "app/Languages.h"
#include "app/SecondaryForms.h"
#include "forms/Dialogs.h"

void RunGIF2SWFBatch(const std::vector<std::string>& Files, const TGIF2SWFOption& Option,
                     TGIF2SWFBatchWindows Windows, const TLanguageFile& Language, const TProgressTexts& Texts,
                     const std::string& PreloaderFolder) {
    static bool running = false;
    if (Files.empty() || running) return;
    running = true;
    // Reset clears running on every way out, a thrown exception included, so a failed batch does
    // not block the next press.
    struct Reset {
        ~Reset() { running = false; }
    } reset;

    TFormConvertProcessing& progress = *Windows.Progress;
    progress.Cancelled_ = false;
    progress.SetFileCaption(Texts.Converting + u":");
    progress.SetFileCounter(u"0%");
    progress.SetFileBar(0, 100);
    progress.SetBatch(0, int32_t(Files.size()));
    progress.Show();
    TBatchResult batch;
    try {
        batch = ConvertImageBatch(Files, Option, progress, Texts, PreloaderFolder);
    } catch (...) {
        // Close must come before the replacement, since replacing the window frees the one that
        // progress refers to.
        progress.Close();
        Windows.Progress = std::make_unique<TFormConvertProcessing>(nullptr, Language);
        throw;
    }
    progress.Close();
    Windows.Progress = std::make_unique<TFormConvertProcessing>(nullptr, Language);

    ShowBatchProblems(batch, Language);
    Windows.Result.ShowBatchResult(batch);
}
