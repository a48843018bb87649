/*
 * Decodes URL-encoded variables, turns loaded text into UTF-8, and decides and performs file reads
 * confined to a movie's folder. Unescape serves both the variable decoder and ResolveMovieFile,
 * and ResolveMovieFile also uses NormalSteps; it maps a URL to a path by text alone.
 * ReadFileInFolder then checks that path against the real, link-resolved folder and opens it one
 * step at a time through TFileHandle, which closes each descriptor it replaces. The text functions
 * emit characters through AppendUtf8.
 */
#include "player/media/SWFPlayerLoadFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "player/SWFPlayerUnicode.h"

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
        // Both digits must be present and hex, so "%4" at the end or "%zz" is copied as it is,
        // while "%41" gives 4 * 16 + 1 = 65, 'A'.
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
    // The <= makes the text after the last '/' a step too. For example, "a/./b/../c" gives a and
    // c. A leading or doubled '/' yields empty steps, which are skipped. Steps is appended to, not
    // cleared.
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

std::string LenientUtf8(std::string_view Bytes) {
    // What the bytes of each sequence length sum to beyond the character they encode.
    static constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                             0x03C82080u, 0xFA082080u, 0x82082080u};
    std::string text;
    text.reserve(Bytes.size());
    for (size_t at = 0; at < Bytes.size();) {
        const uint8_t lead = uint8_t(Bytes[at]);
        // Bytes below 0xC0, stray continuation bytes among them, stand alone; otherwise the lead's
        // high bits say how many bytes follow, up to five.
        const size_t following = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
        // A sequence that needs more bytes than remain ends the output there.
        if (Bytes.size() - at <= following) break;
        uint32_t code = 0;
        // Each byte, marker bits included, is added after a six-bit shift, and subtracting the
        // offset for that length leaves the character. A lone byte has offset 0, so 0x41 stays 'A'
        // and a stray 0x80 becomes U+0080.
        for (size_t i = 0; i <= following; ++i) code = (code << 6) + uint8_t(Bytes[at + i]);
        code -= kOffsets[following];
        at += following + 1;
        avmlib::AppendUtf8(text, code <= 0x10FFFF ? char32_t(code) : U'\uFFFD');
    }
    return text;
}

bool HasByteOrderMark(std::string_view Bytes) {
    const auto starts = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
    return starts("\xEF\xBB\xBF") || starts("\xFE\xFF") || starts("\xFF\xFE");
}

std::string LoadedTextToUtf8(std::string_view Bytes) {
    const auto starts = [&](std::string_view Mark) { return Bytes.substr(0, Mark.size()) == Mark; };
    if (starts("\xEF\xBB\xBF")) return LenientUtf8(Bytes.substr(3));
    const bool big = starts("\xFE\xFF");
    if (!big && !starts("\xFF\xFE")) return LenientUtf8(Bytes);
    std::string text;
    text.reserve(Bytes.size());
    // The loop starts after the two-byte mark. A trailing odd byte fails the at + 1 < size test
    // and is skipped.
    for (size_t at = 2; at + 1 < Bytes.size(); at += 2) {
        const auto unit = [&](size_t At) {
            const uint8_t first = uint8_t(Bytes[At]), second = uint8_t(Bytes[At + 1]);
            return big ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
        };
        char32_t code = unit(at);
        // A high surrogate followed by a low one is the character of the pair.
        if (code >= 0xD800 && code < 0xDC00 && at + 3 < Bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        avmlib::AppendUtf8(text, code);
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> DecodeURLVariables(std::string_view Text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // The <= keeps the run after the last '&'. In "x=&=y&z", x gets an empty value, "=y" is
    // dropped for its empty name, and z gets an empty value. A trailing '&' gives an empty pair
    // that is dropped.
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
    // %00 unescapes to a NUL, which would cut the C path short, so such names are refused.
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

namespace {

// The real path of Path, every link and '.' or '..' resolved; "" when it names nothing.
std::string RealPathOf(const std::string& Path) {
    // realpath with a null buffer allocates its result, which free releases when real goes out of
    // scope.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(Path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

TFileHandle::~TFileHandle() { Reset(-1); }

// Closes the descriptor held, if any, before taking F; -1 means none is held.
void TFileHandle::Reset(int F) {
    if (Fd >= 0) close(Fd);
    Fd = F;
}

bool ReadFileInFolder(const std::string& MovieFolder, const std::string& Path, int64_t MaxBytes, std::string& RealPath,
                      std::string& Bytes) {
    Bytes.clear();
    std::string folder = RealPathOf(MovieFolder);
    RealPath = RealPathOf(Path);
    if (folder.empty() || RealPath.empty()) return false;
    // The trailing '/' makes the prefix test match whole steps, so /m/ does not claim /mx/file. A
    // real path no longer than the folder, such as the folder itself, is refused.
    if (folder.back() != '/') folder += '/';
    if (RealPath.size() <= folder.size() || RealPath.compare(0, folder.size(), folder) != 0) return false;
    // Down from the folder by the real path's steps, none of which may now be a link: what was
    // checked is what is opened.
    TFileHandle dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return false;
    size_t start = folder.size();
    // Each directory step up to the last '/' is opened from the previous one, and Reset closes the
    // one left behind. When the loop ends, start points at the final name.
    for (size_t end; (end = RealPath.find('/', start)) != std::string::npos; start = end + 1) {
        const std::string step = RealPath.substr(start, end - start);
        dir.Reset(openat(dir.Fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.Fd < 0) return false;
    }
    // Not blocking, so that a pipe is refused rather than waited on.
    const TFileHandle file(openat(dir.Fd, RealPath.c_str() + start, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Only a regular file of at most MaxBytes is read. fstat on the open descriptor checks the
    // very file that was opened.
    if (file.Fd < 0 || fstat(file.Fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxBytes) return false;
    Bytes.resize(size_t(status.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked, so the loop repeats. A return of 0 means the file
    // ended early, and Bytes is cut to what was read. A read error clears Bytes and fails.
    while (done < Bytes.size()) {
        const ssize_t got = read(file.Fd, Bytes.data() + done, Bytes.size() - done);
        if (got < 0) {
            Bytes.clear();
            return false;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    Bytes.resize(done);
    return true;
}
