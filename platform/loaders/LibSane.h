// SANE, opened on first use: scanners.
#pragma once

#include <sane/sane.h>

#include <string>

#include "loaders/DynamicLibrary.h"

#define FW_LIBSANE_FUNCTIONS(X)                                                                        \
    X(sane_init) X(sane_exit) X(sane_get_devices) X(sane_open) X(sane_close) X(sane_cancel)             \
    X(sane_get_option_descriptor) X(sane_control_option) X(sane_get_parameters) X(sane_start)           \
    X(sane_read) X(sane_strstatus)

struct TLibSane {
    FW_LIBSANE_FUNCTIONS(FW_LIBRARY_MEMBER)
};

// The functions, loaded on the first call from any thread; nullptr when the library is missing,
// with the reason in Error when given.
const TLibSane* LoadLibSane(std::string* error = nullptr);
// The table once LoadLibSane has succeeded.
const TLibSane& SaneLib();
