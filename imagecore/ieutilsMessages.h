// The built-in interface texts of the image library, read by IEFillMessageTable.
#pragma once

#include "imagecore/ieutilsUI.h"

// The 146 texts of a language from msEnglish to msDanish (UTF-8); nullptr for the others.
const char* const* IEBuiltInMessages(TMsgLanguage language);
