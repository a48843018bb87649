#include "player/media/SWFPlayerLoadFormats.h"

#include <algorithm>
#include <cctype>

namespace {

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Decodes %XX escapes, and '+' as a space when PlusIsSpace.
std::string Unescape(std::string_view Text, bool PlusIsSpace) {
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '%' && i + 2 < Text.size() && HexValue(Text[i + 1]) >= 0 && HexValue(Text[i + 2]) >= 0) {
            out.push_back(char(HexValue(Text[i + 1]) * 16 + HexValue(Text[i + 2])));
            i += 2;
        } else {
            out.push_back(PlusIsSpace && c == '+' ? ' ' : c);
        }
    }
    return out;
}

// The steps of a '/'-separated path with '.' dropped and '..' taking the previous step back;
// false when a '..' would leave the top.
bool NormalSteps(std::string_view Path, std::vector<std::string>& Steps) {
    size_t start = 0;
    while (start <= Path.size()) {
        size_t end = Path.find('/', start);
        if (end == std::string_view::npos) end = Path.size();
        const std::string_view step = Path.substr(start, end - start);
        if (step == "..") {
            if (Steps.empty()) return false;
            Steps.pop_back();
        } else if (!step.empty() && step != ".") {
            Steps.emplace_back(step);
        }
        start = end + 1;
    }
    return true;
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
    return Text.size() >= Prefix.size() &&
           std::equal(Prefix.begin(), Prefix.end(), Text.begin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

}  // namespace

std::string DecodeURLComponent(std::string_view Text) { return Unescape(Text, true); }

std::vector<std::pair<std::string, std::string>> DecodeURLVariables(std::string_view Text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= Text.size()) {
        size_t end = Text.find('&', start);
        if (end == std::string_view::npos) end = Text.size();
        const std::string_view pair = Text.substr(start, end - start);
        const size_t equals = pair.find('=');
        std::string name = Unescape(pair.substr(0, equals), true);
        if (!name.empty())
            pairs.emplace_back(std::move(name),
                               equals == std::string_view::npos ? std::string() : Unescape(pair.substr(equals + 1), true));
        start = end + 1;
    }
    return pairs;
}

bool ResolveMovieFile(const std::string& MovieFolder, std::string_view Url, std::string& Path) {
    if (MovieFolder.empty() || MovieFolder[0] != '/' || Url.empty()) return false;
    std::string_view rest = Url;
    bool absolute = false;
    if (StartsWithNoCase(rest, "file:")) {
        rest.remove_prefix(5);
        // file:///path and file://localhost/path name this machine; file:/path too.
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            if (StartsWithNoCase(rest, "localhost")) rest.remove_prefix(9);
            if (rest.empty() || rest[0] != '/') return false;   // another host
        }
        absolute = true;
    } else {
        // Any other scheme (two letters or more before ':'), or a drive letter, names no file here.
        const size_t colon = rest.find(':');
        const size_t slash = rest.find_first_of("/\\");
        if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return false;
    }
    // A query or fragment is not part of the file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = Unescape(rest, false);
    if (path.find('\0') != std::string::npos) return false;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] == '/') absolute = true;
    std::vector<std::string> folder, steps;
    if (!NormalSteps(MovieFolder, folder)) return false;
    if (absolute) {
        // Inside the folder when its steps begin with the folder's.
        if (!NormalSteps(path, steps) || steps.size() <= folder.size() ||
            !std::equal(folder.begin(), folder.end(), steps.begin()))
            return false;
        steps.erase(steps.begin(), steps.begin() + std::ptrdiff_t(folder.size()));
    } else if (!NormalSteps(path, steps) || steps.empty()) {
        return false;
    }
    Path.clear();
    for (const std::string& step : folder) Path += "/" + step;
    for (const std::string& step : steps) Path += "/" + step;
    return true;
}
