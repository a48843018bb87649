// A loading bar in the two preloader colours. The definition names the parameters the converter
// lets the user edit; the converter hands the chosen values over in ParamsValue.
ParamsDefine = "<ParamsDefine><Bg.Color type=\"color\" default=\"0xFF0000\" category=\"Bar\" caption=\"Color\"/><Bg.BgColor type=\"color\" default=\"0x000000\" category=\"Bar\" caption=\"Background Color\"/></ParamsDefine>";
settings = ParamsValue;

// The figure takes the chosen colours: Bg.Color on the clip "figure", Bg.BgColor on "back".
var values = new XML(settings);
for (var param = values.firstChild.firstChild; param != null; param = param.nextSibling) {
    var rgb = parseInt(param.firstChild.nodeValue);
    if (param.nodeName == "Bg.Color") {
        new Color(figure).setRGB(rgb);
    } else if (param.nodeName == "Bg.BgColor") {
        new Color(back).setRGB(rgb);
    }
}
