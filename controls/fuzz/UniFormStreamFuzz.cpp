// libFuzzer target for form streams of the Unicode set: every input must be read into a form or
// fail with the framework's own error, and what was read must write again. Both settings of the
// compatibility switch are taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "controls/UniClasses.h"
#include "controls/UniForms.h"

// The text engine's fontconfig keeps the configuration it loads on first use until the process
// ends, on purpose; the leak checker is told so, as in the tests, so that it stops on our leaks only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        RegisterUniComponentClasses();
        return true;
    }();
    (void)ready;
    for (bool applyWide : {false, true}) {
        ApplyWideFormProperties = applyWide;
        TComponent owner;
        auto* form = new TUniForm(&owner);
        try {
            TReadOnlyMemoryStream input(data, static_cast<int64_t>(size));
            TReader(input).ReadRootComponent(*form);
            TMemoryStream output;
            TWriter(output).WriteRootComponent(*form);
        } catch (const Exception&) {
        }
    }
    ApplyWideFormProperties = false;
    return 0;
}
