// A loading ring in the two preloader colours. The definition names the parameters the converter
// lets the user edit; the converter hands the chosen values over in ParamsValue.
ParamsDefine = "<ParamsDefine><Bg.Color type=\"color\" default=\"0x0000FF\" category=\"Ring\" caption=\"Color\"/><Bg.BgColor type=\"color\" default=\"0xFFFFFF\" category=\"Ring\" caption=\"Background Color\"/></ParamsDefine>";
settings = ParamsValue;
