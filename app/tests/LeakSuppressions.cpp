// Fontconfig keeps its caches until the process ends; they are not leaks of ours. The C library
// keeps the search path of a locale it loaded from $LOCPATH (the test of the system's translated
// messages makes one there) for as long as the locale data lives.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:argz_add_sep\n"; }
