// Preloader templates: small SWF movies whose actions declare their parameters as an XML text
// assigned to "ParamsDefine". A template is listed with its parameters; a copy of it, in which
// "ParamsValue" holds the chosen values as XML, is embedded in front of the images of a movie.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ConvertOptions.h"
#include "graphics/Color.h"
#include "rtl/SysUtils.h"

class TFlashMovie;

// One parameter: each text holds at most MaxSlotLength characters (longer ones are cut).
struct TPreloaderParam {
    static constexpr size_t MaxSlotLength = 254;
    WideString Name, Value, Type, Category, Caption, Default, Min, Max, EmbedChars, FontSize, Selection;
};

struct TPreloaderTemplate {
    WideString Name;   // the template's file name, no folder
    std::vector<TPreloaderParam> Params;
    int32_t ParamCount() const { return int32_t(Params.size()); }

    // The first parameter of type "color" with that name (both compared without case); nullptr
    // when there is none.
    TPreloaderParam* FindColorParam(const WideString& ParamName);
};

// The colour of the template's "color" parameter ParamName; false (Color unchanged) when there is
// none or its value is no colour text.
bool GetPreloaderColor(TPreloaderTemplate& Template, const WideString& ParamName, TColor& Color);
// Stores Color as colour text into that parameter; false when the template has no such parameter.
bool SetPreloaderColor(TPreloaderTemplate& Template, const WideString& ParamName, TColor Color);

// Reads the parameter definition of a template file. nullptr when the file is not a readable
// SWF, holds no "ParamsDefine" definition, or its XML does not parse: such a file is no template.
std::unique_ptr<TPreloaderTemplate> ReadPreloaderTemplate(const std::string& FileName);

// Every template of Folder, sorted by file name; files that are no templates, and sub-folders,
// are left out.
std::vector<std::unique_ptr<TPreloaderTemplate>> LoadPreloaderTemplates(const std::string& Folder);

// The value hand-over text: "<ParamsValue><Name>Value</Name>...</ParamsValue>", names and values
// escaped as XML text.
std::string BuildParamsValue(const TPreloaderTemplate& Template);

// The template Folder + Option.StrPL rebuilt with "ParamsValue" set before its first action
// block; the data is made (MakeData) and the movie ready to be saved. Raises when the template
// cannot be read.
std::unique_ptr<TFlashMovie> BuildPreloaderMovie(const TGIF2SWFOption& Option, const std::string& Folder);
