// libFuzzer target for language files: each input is the chosen language file in the program's
// languages folder (ASCII or UTF-8, or UTF-16 with its byte-order mark). The menu lists it, the
// texts the program asks for come from it or fall back to English, and the system's error texts
// follow its locale key. An unreadable file shows the English texts; anything else (an exception,
// a sanitizer report, a hang) is a finding.
//   cmake --build build/fuzz --target language_file_fuzz
//   build/fuzz/app/language_file_fuzz -max_len=32768 <corpus folder> app/languages
#include <cerrno>

#include "app/AppSettings.h"
#include "app/Languages.h"
#include "app/fuzz/AppFuzzFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    appfuzz::Prepare();
    SaveLanguageSetting("Fuzz.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    appfuzz::WriteBytes(appfuzz::Root() / "program" / "languages" / "Fuzz.ini", Data, Size);
    (void)ListLanguages(GetLanguagesFolder());
    const TLanguageFile language(GetLanguageFilePath());
    for (const char16_t* key : {u"Convert", u"Error", u"", u"=", u"[INTERFACE]", u"Varnel Flickwright"}) {
        (void)language.Text(key);
        (void)language.Has(key);
    }
    (void)ReadProgressTexts(language);
    for (int code : {ENOENT, EACCES, ENOSPC, 4096}) (void)SystemErrorReason(code, language);
    return 0;
}
