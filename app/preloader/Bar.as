// A loading bar in the two preloader colours. The definition names the parameters the converter
// lets the user edit; the converter hands the chosen values over in ParamsValue.
ParamsDefine = "<ParamsDefine><Bg.Color type=\"color\" default=\"0xFF0000\" category=\"Bar\" caption=\"Color\"/><Bg.BgColor type=\"color\" default=\"0x000000\" category=\"Bar\" caption=\"Background Color\"/></ParamsDefine>";
settings = ParamsValue;
