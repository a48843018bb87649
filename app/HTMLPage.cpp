/*
 * Writes the HTML page that goes with a converted SWF: the SWF's file name is percent-encoded and
 * escaped, then placed in an object tag and in an embed tag inside it, with the same width and
 * height. The lines end in CRLF, and the page is saved beside the SWF under the same name with an
 * .html extension.
 */
#include "app/HTMLPage.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace {

const char* const CabinetAddress = "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab";
const char* const PlayerDownloadPage = "https://www.macromedia.com/go/getflashplayer";

}  // namespace

// Each byte is taken as unsigned, so every byte of a multi-byte UTF-8 character is encoded on its
// own. A space becomes "%20", giving "my clip.swf" → "my%20clip.swf". A "/" is encoded too, so
// Name must be a bare file name, not a path.
std::string EncodeURLPath(const std::string& Name) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : Name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '(' || c == ')' || c == '!' ||
                           c == '\'' || c == '*' || c == ',' || c == '+' || c == '=' || c == '@' || c == '$';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            // The high four bits, then the low four bits, each as an upper-case hex digit.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

namespace {

// Text for a double-quoted attribute value.
std::string EscapeAttribute(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string BuildHTMLPage(const std::string& SWFName, int32_t Width, int32_t Height) {
    // The encoded name goes into both the movie parameter and the embed source.
    const std::string name = EscapeAttribute(EncodeURLPath(SWFName));
    const std::string w = std::to_string(Width), h = std::to_string(Height);
    // Each line gets a CRLF, except the closing tag, which is added after the loop without one.
    const char* const eol = "\r\n";
    std::string page;
    for (const std::string& line : {
             std::string("<html>"),
             std::string("<head>"),
             std::string("<meta charset=\"utf-8\">"),
             std::string("<title>Varnel Flickwright</title>"),
             std::string("</head>"),
             std::string("<body>"),
             std::string("<div align=\"center\">"),
             std::string(),
             "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + std::string(CabinetAddress) +
                 "#version=8,0,0,0\" width=\"" + w + "\" height=\"" + h + "\">",
             "  <param name=\"movie\" value=\"" + name + "\" />",
             std::string("  <param name=\"quality\" value=\"high\" />"),
             std::string("  <param name=\"wmode\" value=\"transparent\">"),
             "  <embed src=\"" + name + "\"",
             std::string("         quality=\"high\""),
             std::string("         type=\"application/x-shockwave-flash\""),
             std::string("       WMODE=\"transparent\""),
             "         width=\"" + w + "\"",
             "         height=\"" + h + "\"",
             "         pluginspage=\"" + std::string(PlayerDownloadPage) + "\" />",
             std::string("</object>"),
             std::string(),
             std::string("</div>"),
             std::string("</body>"),
         }) {
        page += line;
        page += eol;
    }
    page += "</html>";
    return page;
}

void WriteHTMLPage(const TGIF2SWFOption& Option, const std::string& SWFPath, int32_t Width, int32_t Height) {
    (void)Option;
    // The page refers to the SWF by bare file name, so it works only beside it; "out/clip.swf"
    // gives the page "out/clip.html" pointing at "clip.swf".
    const std::string page = BuildHTMLPage(ExtractFileName(SWFPath), Width, Height);
    SaveFileThroughTemporary(ChangeFileExt(SWFPath, ".html"),
                             [&page](TStream& file) { file.WriteBuffer(page.data(), int64_t(page.size())); });
}
