#include "imageio/ieicofiltShell.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imagecore/ieutilsMask.h"
#include "imageio/ieicofilt.h"
#include "imageio/pngfilt.h"
#include "imageio/vuridario.h"
#include "rtl/SysUtils.h"

namespace {

// The bitmaps of an icon, deleted with it.
struct TIconBitmaps {
    ICONINFO Info;
    ~TIconBitmaps() {
        if (Info.hbmMask) DeleteObject(Info.hbmMask);
        if (Info.hbmColor) DeleteObject(Info.hbmColor);
    }
};

// Rows of a bitmap as a bottom-up DIB of the given depth, lines [first, first + count).
std::vector<uint8_t> DIBRows(HDC dc, HBITMAP bitmap, BITMAPINFO& info, uint32_t first, uint32_t count) {
    const int64_t rowLen = ((int64_t(info.bmiHeader.biWidth) * info.bmiHeader.biBitCount + 31) / 32) * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(rowLen * count));
    GetDIBits(dc, bitmap, first, count, rows.data(), &info, DIB_RGB_COLORS);
    return rows;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v);
    Put16(out, v >> 16);
}

}  // namespace

void WriteIconToStream(TMemoryStream& stream, HICON icon) {
    TIconBitmaps bitmaps;
    if (icon == nullptr || !GetIconInfo(icon, &bitmaps.Info)) throw Exception("Invalid icon");
    BITMAP maskInfo;
    GetObject(bitmaps.Info.hbmMask, sizeof(maskInfo), &maskInfo);
    const bool monochrome = bitmaps.Info.hbmColor == nullptr;
    const int32_t width = maskInfo.bmWidth, height = monochrome ? maskInfo.bmHeight / 2 : maskInfo.bmHeight;
    if (width <= 0 || height <= 0) throw Exception("Invalid icon");

    HDC dc = CreateCompatibleDC(nullptr);
    // Colour: 32 bits (or the XOR half of a monochrome mask as 1 bit); mask: 1 bit, 2 colours.
    BITMAPINFO colorInfo{};
    colorInfo.bmiHeader.biWidth = width;
    colorInfo.bmiHeader.biHeight = height;
    colorInfo.bmiHeader.biBitCount = monochrome ? 1 : 32;
    if (monochrome) {
        colorInfo.bmiHeader.biClrUsed = 2;
        colorInfo.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    }
    BITMAPINFO maskDIB{};
    maskDIB.bmiHeader.biWidth = width;
    maskDIB.bmiHeader.biHeight = height;
    maskDIB.bmiHeader.biBitCount = 1;
    maskDIB.bmiHeader.biClrUsed = 2;
    maskDIB.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    std::vector<uint8_t> colorBits, maskBits;
    if (monochrome) {
        // The mask bitmap is twice as high: AND half above, XOR half below (first in a bottom-up DIB).
        BITMAPINFO whole = maskDIB;
        whole.bmiHeader.biHeight = height * 2;
        const std::vector<uint8_t> rows = DIBRows(dc, bitmaps.Info.hbmMask, whole, 0, uint32_t(height * 2));
        colorBits.assign(rows.begin(), rows.begin() + long(rows.size() / 2));
        maskBits.assign(rows.begin() + long(rows.size() / 2), rows.end());
    } else {
        colorBits = DIBRows(dc, bitmaps.Info.hbmColor, colorInfo, 0, uint32_t(height));
        maskBits = DIBRows(dc, bitmaps.Info.hbmMask, maskDIB, 0, uint32_t(height));
    }
    DeleteDC(dc);

    // Header, one directory entry, the colour header (height doubled), its palette, the bits.
    const uint32_t paletteBytes = monochrome ? 8 : 0;
    const uint32_t dataSize = 40 + paletteBytes + uint32_t(colorBits.size() + maskBits.size());
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.insert(out.end(), {uint8_t(width), uint8_t(height)});
    Put16(out, colorInfo.bmiHeader.biPlanes * colorInfo.bmiHeader.biBitCount);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, dataSize);
    Put32(out, 22);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height * 2));
    Put16(out, 1);
    Put16(out, colorInfo.bmiHeader.biBitCount);
    Put32(out, 0);
    Put32(out, uint32_t(colorBits.size() + maskBits.size()));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    if (monochrome) out.insert(out.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    out.insert(out.end(), colorBits.begin(), colorBits.end());
    out.insert(out.end(), maskBits.begin(), maskBits.end());
    stream.WriteBuffer(out.data(), int64_t(out.size()));
}

bool TryWriteIconToStream(TMemoryStream& stream, HICON icon) {
    try {
        WriteIconToStream(stream, icon);
        return true;
    } catch (...) {
        return false;
    }
}

bool IconToIEBitmap(HICON icon, TIEBitmap& bitmap) {
    TMemoryStream stream;
    if (!TryWriteIconToStream(stream, icon)) return false;
    stream.SetPosition(0);
    TIOParamsVals params(nullptr);
    bool aborted = false;
    TProgressRec progress;
    progress.Aborting = &aborted;
    std::unique_ptr<TIEMask> mask;
    TIEBitmap decoded;
    ReadICOStream(stream, decoded, params, false, progress, mask, false);
    if (aborted) return false;
    bitmap.Assign(&decoded);
    bitmap.RemoveAlphaChannel(false, clWhite);
    if (mask) bitmap.GetAlphaChannel()->CopyFromTIEMask(mask.get());
    return true;
}

HICON GetShellIcon(const WideString&) { return nullptr; }

// ---------------------------------------------------------------------------------------------
// The desktop's icon of a file: its MIME type from the shared MIME database's glob patterns, then
// the icon of that type from the icon themes, as the freedesktop specifications describe them.

namespace {

constexpr int kShellIconSize = 32;   // the shell's large icon

// $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default /usr/local/share and
// /usr/share).
std::vector<std::string> DataDirs() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home) dirs.emplace_back(home);
    else if (user && *user) dirs.push_back(std::string(user) + "/.local/share");
    const char* list = std::getenv("XDG_DATA_DIRS");
    std::string all = list && *list ? list : "/usr/local/share:/usr/share";
    std::stringstream parts(all);
    for (std::string dir; std::getline(parts, dir, ':');)
        if (!dir.empty()) dirs.push_back(dir);
    return dirs;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A glob of the database: "*" for any run of characters, "?" for one, anything else itself.
bool GlobMatches(const char* glob, const char* name) {
    for (; *glob; ++glob, ++name) {
        if (*glob == '*') {
            for (const char* rest = name;; ++rest) {
                if (GlobMatches(glob + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name || (*glob != '?' && *glob != *name)) return false;
    }
    return !*name;
}

// The heaviest match in mime/globs2 ("weight:type:glob[:flags]"), a longer glob winning a tie;
// globs without the "cs" flag match without regard to case. Empty when nothing matches.
std::string MimeTypeOfName(const std::string& name) {
    std::string best;
    int bestWeight = -1;
    size_t bestLength = 0;
    for (const std::string& dir : DataDirs()) {
        std::ifstream globs(dir + "/mime/globs2");
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields;
            std::stringstream parts(line);
            for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
            if (fields.size() < 3) continue;
            const int weight = std::atoi(fields[0].c_str());
            const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            const std::string& glob = fields[2];
            const bool match = caseSensitive ? GlobMatches(glob.c_str(), name.c_str())
                                             : GlobMatches(Lower(glob).c_str(), Lower(name).c_str());
            if (match && (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength))) {
                best = fields[1];
                bestWeight = weight;
                bestLength = glob.size();
            }
        }
        if (!best.empty()) break;   // the first database that knows the name decides
    }
    return best;
}

// The icon names of a MIME type in the order they are tried: its own ("image/png" gives
// "image-png"), the database's generic icon for it, its media's generic icon, the generic file.
std::vector<std::string> IconNames(const std::string& mime) {
    std::vector<std::string> names;
    if (!mime.empty()) {
        std::string own = mime;
        std::replace(own.begin(), own.end(), '/', '-');
        names.push_back(own);
        for (const std::string& dir : DataDirs()) {
            std::ifstream generic(dir + "/mime/generic-icons");
            for (std::string line; std::getline(generic, line);)
                if (line.size() > mime.size() && line.compare(0, mime.size(), mime) == 0 && line[mime.size()] == ':')
                    names.push_back(line.substr(mime.size() + 1));
        }
        names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
    }
    names.push_back("application-x-generic");
    return names;
}

// The entries of a theme's index.theme: its folders with their nominal sizes (scale 1 only) and
// the themes it inherits.
struct TIconTheme {
    std::vector<std::pair<std::string, int>> Folders;
    std::vector<std::string> Inherits;
};

TIconTheme ReadTheme(const std::string& themeDir) {
    TIconTheme theme;
    std::ifstream index(themeDir + "/index.theme");
    std::string section;
    std::vector<std::string> listed;
    std::map<std::string, std::pair<int, int>> sizes;   // folder: size, scale
    auto split = [](const std::string& value) {
        std::vector<std::string> items;
        std::stringstream parts(value);
        for (std::string item; std::getline(parts, item, ',');)
            if (!item.empty()) items.push_back(item);
        return items;
    };
    for (std::string line; std::getline(index, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (section == "Icon Theme") {
            if (key == "Directories") listed = split(value);
            else if (key == "Inherits") theme.Inherits = split(value);
        } else if (key == "Size") {
            sizes[section].first = std::atoi(value.c_str());
        } else if (key == "Scale") {
            sizes[section].second = std::atoi(value.c_str());
        }
    }
    for (const std::string& folder : listed) {
        const auto found = sizes.find(folder);
        if (found == sizes.end() || found->second.first <= 0 || found->second.second > 1) continue;
        theme.Folders.emplace_back(folder, found->second.first);
    }
    return theme;
}

// The PNG file of the first name found in the theme (its folders nearest the size first), in the
// themes it inherits, then in hicolor; empty when none. The reader takes PNG only.
std::string FindThemeIcon(const std::vector<std::string>& names, const std::string& themeName, int size,
                          std::vector<std::string>& visited) {
    if (std::find(visited.begin(), visited.end(), themeName) != visited.end()) return {};
    visited.push_back(themeName);
    for (const std::string& dir : DataDirs()) {
        const std::string themeDir = dir + "/icons/" + themeName;
        TIconTheme theme = ReadTheme(themeDir);
        std::stable_sort(theme.Folders.begin(), theme.Folders.end(),
                         [size](const auto& a, const auto& b) { return std::abs(a.second - size) < std::abs(b.second - size); });
        for (const std::string& name : names)
            for (const auto& [folder, folderSize] : theme.Folders) {
                const std::string file = themeDir + "/" + folder + "/" + name + ".png";
                if (FileExists(file)) return file;
            }
        for (const std::string& parent : theme.Inherits)
            if (std::string file = FindThemeIcon(names, parent, size, visited); !file.empty()) return file;
    }
    return {};
}

// The desktop's default theme, then hicolor, the theme every icon theme falls back to.
std::string ShellIconFile(const std::string& fileName) {
    const std::vector<std::string> names = IconNames(MimeTypeOfName(ExtractFileName(fileName)));
    std::vector<std::string> visited;
    for (const std::string theme : {"Adwaita", "hicolor"})
        if (std::string file = FindThemeIcon(names, theme, kShellIconSize, visited); !file.empty()) return file;
    return {};
}

}  // namespace

bool LoadFileShellIcon(const WideString& fileName, TIEBitmap& bitmap) {
    const std::string iconFile = ShellIconFile(UTF8Encode(fileName));
    if (iconFile.empty()) return false;
    try {
        TFileStream file(iconFile, fmOpenRead);
        TIEBitmap icon;
        TIOParamsVals params(nullptr);
        bool aborting = false;
        TProgressRec progress;
        progress.Aborting = &aborting;
        ReadPNGStream(file, icon, params, progress, false);
        if (aborting || icon.GetWidth() <= 0 || icon.GetHeight() <= 0) return false;
        bitmap.Assign(&icon);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
