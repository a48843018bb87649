// Font calls over fontconfig (finding the font file for a description) and FreeType (reading it).
#include "graphics/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "graphics/GDIInternal.h"
#include "loaders/DynamicLibrary.h"
#include "rtl/SysUtils.h"

namespace gdi {
struct Font {
    FT_Face Face = nullptr;
    int32_t Em = 0;        // pixels per em the font is created at
    std::string Family;
    LOGFONTA Log;          // the record it was made from
    LogicalFont* Logical = nullptr;   // stands for the font in device contexts, made on first use
    std::unordered_map<uint32_t, int32_t> Advances;     // rounded advances by code
    std::optional<TEXTMETRICA> Metrics;                  // made at the first request
};
}  // namespace gdi

namespace {

// FreeType and fontconfig are opened when the first font is made or listed, so that a program
// that draws no text (a GIF reader, say) starts without loading them and their own libraries.
#define FW_FONT_FUNCTIONS(X) \
    X(FT_Init_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Reference_Face) X(FT_Select_Charmap) \
    X(FT_Set_Pixel_Sizes) X(FT_Set_Transform) X(FT_Get_Char_Index) X(FT_Load_Glyph) \
    X(FT_Get_Sfnt_Table) X(FT_Outline_Get_CBox) \
    X(FcInit) X(FcFini) X(FcPatternCreate) X(FcPatternAddString) X(FcPatternAddInteger) \
    X(FcPatternAddBool) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch) \
    X(FcPatternDestroy) X(FcPatternGetString) X(FcPatternGetInteger) X(FcObjectSetBuild) \
    X(FcFontList) X(FcFontSetDestroy) X(FcObjectSetDestroy) X(FcWeightFromOpenType) \
    X(FcWeightToOpenTypeDouble)

struct TFontFunctions {
    FW_FONT_FUNCTIONS(FW_LIBRARY_MEMBER)
};

const TLoadedLibrary<TFontFunctions>& LoadedFontLibraries() {
    static const TLoadedLibrary<TFontFunctions> loaded = [] {
        TLoadedLibrary<TFontFunctions> result;
        TFontFunctions& table = result.Functions;
        result.Error = LoadLibraryFunctions({"libfreetype.so.6", "libfontconfig.so.1"}, {FW_FONT_FUNCTIONS(FW_LIBRARY_ENTRY)});
        if (!result.Error.empty()) ReportMissingLibrary("Text drawing", result.Error);
        return result;
    }();
    return loaded;
}

// The functions, reached only through the library or the configuration that Library and
// InitFontconfig made with them.
const TFontFunctions& FontLib() { return LoadedFontLibraries().Functions; }

std::mutex& FontMutex() {
    static std::mutex Mutex;
    return Mutex;
}

// Rendered glyphs by face and size, then by code and mode, shared by every font made on that face
// at that size: a font made anew for each paint (a label's, say) draws the glyphs that earlier ones
// rendered. At most 32 MB of coverage is kept; callers hold FontMutex.
struct TSharedGlyphs {
    std::map<std::pair<FT_Face, int32_t>, std::unordered_map<uint64_t, TGlyphImage>> BySize;
    size_t Bytes = 0;
    // Advances likewise (they too depend on the face and the size alone), at most 65,536 a size.
    std::map<std::pair<FT_Face, int32_t>, std::unordered_map<uint32_t, int32_t>> AdvancesBySize;
};

TSharedGlyphs& SharedGlyphs() {
    static TSharedGlyphs Glyphs;
    return Glyphs;
}

// The process-wide FreeType library, made on first use; callers hold FontMutex.
FT_Library Library() {
    static FT_Library Lib = nullptr;
    if (!Lib && (!LoadedFontLibraries().Error.empty() || FontLib().FT_Init_FreeType(&Lib) != 0)) Lib = nullptr;
    return Lib;
}

std::atomic<bool>& FontconfigShared() {
    static std::atomic<bool> Shared{false};
    return Shared;
}

// Loads the font configuration once; it is released at exit so that leak checks stay quiet,
// unless another library of the process still holds its data then.
bool InitFontconfig() {
    static const bool Ready = [] {
        if (!LoadedFontLibraries().Error.empty() || !FontLib().FcInit()) return false;
        std::atexit([] {
            if (!FontconfigShared()) FontLib().FcFini();
        });
        return true;
    }();
    return Ready;
}

std::set<HFONT>& LiveFonts() {
    static std::set<HFONT> Fonts;
    return Fonts;
}

// Whether Font is live; the caller holds FontMutex.
bool IsLiveLocked(HFONT Font) { return Font && LiveFonts().count(Font) != 0; }

bool IsLive(HFONT Font) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    return IsLiveLocked(Font);
}

// Design units to the font's em size in 16.16 fixed point, rounded.
int64_t ScaleFixed(const gdi::Font& F, int64_t Units) {
    const int64_t Upem = F.Face->units_per_EM ? F.Face->units_per_EM : 1;
    const int64_t Num = Units * F.Em * 65536;
    return Num >= 0 ? (Num + Upem / 2) / Upem : -((-Num + Upem / 2) / Upem);
}

// Design units to whole em units, rounded.
int32_t ScaleInt(const gdi::Font& F, int64_t Units) {
    const int64_t Fixed = ScaleFixed(F, Units);
    return int32_t(Fixed >= 0 ? (Fixed + 32768) >> 16 : -((-Fixed + 32768) >> 16));
}

// Ascent and descent in design units as GDI takes them: the OS/2 table's Windows metrics when the
// font has them, else the horizontal header's.
void DesignAscentDescent(FT_Face Face, int64_t& Ascent, int64_t& Descent) {
    auto* Os2 = static_cast<TT_OS2*>(FontLib().FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
    if (Os2 && Os2->version != 0xFFFF && Os2->usWinAscent + Os2->usWinDescent > 0) {
        Ascent = Os2->usWinAscent;
        Descent = Os2->usWinDescent;
    } else {
        Ascent = Face->ascender;
        Descent = -int64_t(Face->descender);
    }
}

bool LoadUnscaled(FT_Face Face, uint32_t Code) {
    const FT_UInt Index = FontLib().FT_Get_Char_Index(Face, Code);
    return FontLib().FT_Load_Glyph(Face, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
}

int32_t AdvanceOf(const gdi::Font& F, uint32_t Code) {
    if (!LoadUnscaled(F.Face, Code)) return 0;
    return ScaleInt(F, F.Face->glyph->metrics.horiAdvance);
}

std::string PatternString(FcPattern* Pattern, const char* Object, int Index = 0) {
    FcChar8* Value = nullptr;
    if (FontLib().FcPatternGetString(Pattern, Object, Index, &Value) != FcResultMatch || !Value) return {};
    return reinterpret_cast<const char*>(Value);
}

int32_t PatternInt(FcPattern* Pattern, const char* Object, int32_t Default) {
    int Value = 0;
    return FontLib().FcPatternGetInteger(Pattern, Object, 0, &Value) == FcResultMatch ? Value : Default;
}

// Writes native outline records into a byte buffer.
class TOutlineWriter {
public:
    TOutlineWriter(const gdi::Font& F, const MAT2* Matrix) : Font_(F) {
        if (Matrix) {
            M11_ = FixedToLong(Matrix->eM11) / 65536.0;
            M12_ = FixedToLong(Matrix->eM12) / 65536.0;
            M21_ = FixedToLong(Matrix->eM21) / 65536.0;
            M22_ = FixedToLong(Matrix->eM22) / 65536.0;
        }
    }

    void BeginPolygon(FT_Vector Start) {
        EndPolygon();
        PolygonStart_ = Bytes_.size();
        TTPOLYGONHEADER Header{0, TT_POLYGON_TYPE, Point(Start)};
        Append(&Header, sizeof Header);
    }
    void Add(uint16_t Type, FT_Vector P) {
        if (CurveStart_ == SIZE_MAX || CurveType_ != Type) {
            CurveStart_ = Bytes_.size();
            CurveType_ = Type;
            const uint16_t Head[2] = {Type, 0};
            Append(Head, sizeof Head);
        }
        const POINTFX Pfx = Point(P);
        Append(&Pfx, sizeof Pfx);
        uint16_t Count;
        std::memcpy(&Count, &Bytes_[CurveStart_ + 2], 2);
        ++Count;
        std::memcpy(&Bytes_[CurveStart_ + 2], &Count, 2);
    }
    // Closes the current curve record so that the next point starts a new one.
    void EndCurve() { CurveStart_ = SIZE_MAX; }
    void EndPolygon() {
        EndCurve();
        if (PolygonStart_ == SIZE_MAX) return;
        const uint32_t Size = uint32_t(Bytes_.size() - PolygonStart_);
        std::memcpy(&Bytes_[PolygonStart_], &Size, 4);
        PolygonStart_ = SIZE_MAX;
    }
    const std::vector<uint8_t>& Bytes() const { return Bytes_; }

private:
    POINTFX Point(FT_Vector P) const {
        const double X = double(ScaleFixed(Font_, P.x));
        const double Y = double(ScaleFixed(Font_, P.y));
        const double TX = std::round(M11_ * X + M21_ * Y);
        const double TY = std::round(M12_ * X + M22_ * Y);
        return POINTFX{LongToFixed(int32_t(std::clamp(TX, -2147483648.0, 2147483647.0))),
                       LongToFixed(int32_t(std::clamp(TY, -2147483648.0, 2147483647.0)))};
    }
    void Append(const void* Data, size_t Size) {
        const auto* P = static_cast<const uint8_t*>(Data);
        Bytes_.insert(Bytes_.end(), P, P + Size);
    }

    const gdi::Font& Font_;
    double M11_ = 1, M12_ = 0, M21_ = 0, M22_ = 1;
    std::vector<uint8_t> Bytes_;
    size_t PolygonStart_ = SIZE_MAX;
    size_t CurveStart_ = SIZE_MAX;
    uint16_t CurveType_ = 0;
};

// One contour of a FreeType outline as polygon records: a quadratic record holds off-curve points
// with implied on-curve midpoints and ends on an on-curve point, a cubic record holds groups of
// two controls and an end point.
void WriteContour(TOutlineWriter& W, const FT_Outline& Outline, int First, int Last) {
    struct TPt {
        FT_Vector P;
        char Tag;
    };
    std::vector<TPt> Points;
    for (int i = First; i <= Last; ++i) Points.push_back({Outline.points[i], char(FT_CURVE_TAG(Outline.tags[i]))});
    if (Points.empty()) return;
    // Start on an on-curve point; a contour of only quadratic controls starts at an implied midpoint.
    auto OnIt = std::find_if(Points.begin(), Points.end(), [](const TPt& P) { return P.Tag == FT_CURVE_TAG_ON; });
    if (OnIt == Points.end()) {
        const FT_Vector A = Points.front().P, B = Points.back().P;
        Points.insert(Points.begin(), TPt{{(A.x + B.x) / 2, (A.y + B.y) / 2}, FT_CURVE_TAG_ON});
    } else {
        std::rotate(Points.begin(), OnIt, Points.end());
    }
    W.BeginPolygon(Points.front().P);
    std::vector<TPt> Pending;   // control points waiting for their end point
    const size_t N = Points.size();
    for (size_t k = 1; k <= N; ++k) {
        const TPt& Pt = Points[k % N];   // the last step returns to the start
        if (Pt.Tag != FT_CURVE_TAG_ON) {
            Pending.push_back(Pt);
            continue;
        }
        if (Pending.empty()) {
            if (k == N) break;   // the closing line is implied
            W.Add(TT_PRIM_LINE, Pt.P);
        } else if (Pending.front().Tag == FT_CURVE_TAG_CONIC) {
            W.EndCurve();
            for (const TPt& C : Pending) W.Add(TT_PRIM_QSPLINE, C.P);
            W.Add(TT_PRIM_QSPLINE, Pt.P);
            W.EndCurve();
        } else {
            // Cubic controls come in pairs; a malformed run is closed with its last control.
            if (Pending.size() % 2 != 0) Pending.push_back(Pending.back());
            for (size_t c = 0; c < Pending.size(); c += 2) {
                W.Add(TT_PRIM_CSPLINE, Pending[c].P);
                W.Add(TT_PRIM_CSPLINE, Pending[c + 1].P);
                const FT_Vector End = c + 2 < Pending.size()
                                          ? FT_Vector{(Pending[c + 1].P.x + Pending[c + 2].P.x) / 2,
                                                      (Pending[c + 1].P.y + Pending[c + 2].P.y) / 2}
                                          : Pt.P;
                W.Add(TT_PRIM_CSPLINE, End);
            }
            W.EndCurve();
        }
        Pending.clear();
    }
    W.EndPolygon();
}

// What fontconfig chose for one description: asked once per family, weight and slant, since a
// window's controls create the same few fonts many times.
struct TFontMatch {
    std::string File;
    int Index = 0;
    std::string Family;
};

// Callers hold FontMutex. nullptr when nothing matches.
const TFontMatch* MatchFont(const std::string& Family, int32_t Weight, bool Italic) {
    static std::map<std::tuple<std::string, int32_t, bool>, std::optional<TFontMatch>> Matches;
    auto [Found, Added] = Matches.try_emplace({Family, Weight, Italic});
    if (Added) {
        FcPattern* Pattern = FontLib().FcPatternCreate();
        FontLib().FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
        FontLib().FcPatternAddInteger(Pattern, FC_WEIGHT, FontLib().FcWeightFromOpenType(Weight));
        FontLib().FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FontLib().FcPatternAddBool(Pattern, FC_SCALABLE, FcTrue);
        FontLib().FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
        FontLib().FcDefaultSubstitute(Pattern);
        FcResult MatchResult = FcResultNoMatch;
        FcPattern* Match = FontLib().FcFontMatch(nullptr, Pattern, &MatchResult);
        FontLib().FcPatternDestroy(Pattern);
        if (Match) {
            TFontMatch Result{PatternString(Match, FC_FILE), PatternInt(Match, FC_INDEX, 0), PatternString(Match, FC_FAMILY)};
            FontLib().FcPatternDestroy(Match);
            if (!Result.File.empty()) Found->second = std::move(Result);
        }
    }
    return Found->second ? &*Found->second : nullptr;
}

// A face of the file, shared by every font made from it: each font holds a reference and sets its
// size (and transform) before each glyph it loads, all under FontMutex. The first face of a file
// is kept for the process, so the file is parsed once. Callers hold FontMutex; nullptr when the
// file is not a scalable font.
FT_Face OpenFace(FT_Library Lib, const std::string& File, int Index) {
    static std::map<std::pair<std::string, int>, FT_Face> Faces;
    auto [Found, Added] = Faces.try_emplace({File, Index}, nullptr);
    if (Added) {
        FT_Face Face = nullptr;
        if (FontLib().FT_New_Face(Lib, File.c_str(), Index, &Face) == 0) {
            if (FT_IS_SCALABLE(Face) && Face->units_per_EM != 0) {
                FontLib().FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
                Found->second = Face;
            } else {
                FontLib().FT_Done_Face(Face);
            }
        }
    }
    if (!Found->second || FontLib().FT_Reference_Face(Found->second) != 0) return nullptr;
    return Found->second;
}

}  // namespace

void KeepFontconfigAtExit() { FontconfigShared() = true; }

void SetFaceName(LOGFONTA& LogFont, std::string_view Name) {
    std::memset(LogFont.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(LogFont.lfFaceName, Name.data(), std::min<size_t>(Name.size(), LF_FACESIZE - 1));
}

std::string GetFaceName(const LOGFONTA& LogFont) {
    return std::string(LogFont.lfFaceName, strnlen(LogFont.lfFaceName, LF_FACESIZE));
}

bool EnumFonts(std::string_view FaceName, const std::function<bool(const LOGFONTA&)>& Proc) {
    std::vector<LOGFONTA> Found;
    {
        std::lock_guard<std::mutex> Lock(FontMutex());
        if (!InitFontconfig()) return true;
        const std::string Name(FaceName);
        FcPattern* Pattern = FontLib().FcPatternCreate();
        FontLib().FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
        FontLib().FcPatternAddBool(Pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* Objects = FontLib().FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* Set = FontLib().FcFontList(nullptr, Pattern, Objects);
        for (int i = 0; Set && i < Set->nfont; ++i) {
            LOGFONTA LF;
            SetFaceName(LF, PatternString(Set->fonts[i], FC_FAMILY));
            LF.lfWeight = int32_t(std::lround(FontLib().FcWeightToOpenTypeDouble(PatternInt(Set->fonts[i], FC_WEIGHT, FC_WEIGHT_REGULAR))));
            LF.lfItalic = PatternInt(Set->fonts[i], FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
            Found.push_back(LF);
        }
        if (Set) FontLib().FcFontSetDestroy(Set);
        FontLib().FcObjectSetDestroy(Objects);
        FontLib().FcPatternDestroy(Pattern);
    }
    // Regular faces first, so that the first enumerated font is the plain one.
    std::stable_sort(Found.begin(), Found.end(), [](const LOGFONTA& A, const LOGFONTA& B) {
        return std::pair(A.lfItalic, std::abs(A.lfWeight - FW_NORMAL)) < std::pair(B.lfItalic, std::abs(B.lfWeight - FW_NORMAL));
    });
    bool Result = true;
    for (const LOGFONTA& LF : Found)
        if (!(Result = Proc(LF))) break;
    return Result;
}

std::string SubstituteFaceName(std::string_view FaceName, uint8_t PitchAndFamily) {
    struct TSubstitute {
        const char* Face;
        const char* Family;
    };
    static const TSubstitute Table[] = {
        {"MS Sans Serif", "DejaVu Sans"},        {"MS Shell Dlg", "DejaVu Sans"},
        {"MS Shell Dlg 2", "DejaVu Sans"},       {"Tahoma", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},              {"Segoe UI", "DejaVu Sans"},
        {"System", "DejaVu Sans"},               {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},           {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},      {"Courier", "Liberation Mono"},
        {"Lucida Console", "DejaVu Sans Mono"},  {"Consolas", "DejaVu Sans Mono"},
    };
    for (const TSubstitute& S : Table)
        if (SameText(std::string(FaceName), S.Face)) return S.Family;
    if (FaceName.empty()) return (PitchAndFamily & 3) == FIXED_PITCH ? "DejaVu Sans Mono" : "DejaVu Sans";
    return std::string(FaceName);
}

HFONT CreateFontIndirect(const LOGFONTA& LogFont) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    FT_Library Lib = Library();
    if (!Lib || !InitFontconfig()) return nullptr;
    const TFontMatch* Matched = MatchFont(SubstituteFaceName(GetFaceName(LogFont), LogFont.lfPitchAndFamily),
                                          LogFont.lfWeight > 0 ? LogFont.lfWeight : FW_NORMAL, LogFont.lfItalic != 0);
    if (!Matched) return nullptr;
    auto Font = std::make_unique<gdi::Font>();
    Font->Log = LogFont;
    Font->Family = Matched->Family;
    Font->Face = OpenFace(Lib, Matched->File, Matched->Index);
    if (!Font->Face) return nullptr;
    // A negative height is the em size; a positive one the cell height (ascent plus descent).
    if (LogFont.lfHeight < 0) {
        Font->Em = -LogFont.lfHeight;
    } else if (LogFont.lfHeight > 0) {
        int64_t Ascent = 0, Descent = 0;
        DesignAscentDescent(Font->Face, Ascent, Descent);
        const int64_t Cell = std::max<int64_t>(1, Ascent + Descent);
        Font->Em = int32_t(std::max<int64_t>(1, (int64_t(LogFont.lfHeight) * Font->Face->units_per_EM + Cell / 2) / Cell));
    } else {
        Font->Em = 16;
    }
    HFONT Handle = Font.release();
    LiveFonts().insert(Handle);
    return Handle;
}

bool DeleteObject(HFONT Font) {
    gdi::LogicalFont* Logical = nullptr;
    {
        std::lock_guard<std::mutex> Lock(FontMutex());
        if (!Font || LiveFonts().count(Font) == 0) return false;
        // A font selected into a context stays until it is deselected.
        Logical = Font->Logical;
        if (Logical && Logical->selections > 0) return false;
        LiveFonts().erase(Font);
    }
    if (Logical) {
        gdi::ForgetRecordedObject(*Logical);
        gdi::RemoveLive(Logical);
    }
    {
        // Faces of one FreeType library are made and freed under the lock, like in CreateFontIndirect.
        std::lock_guard<std::mutex> Lock(FontMutex());
        FontLib().FT_Done_Face(Font->Face);
    }
    delete Font;
    return true;
}

gdi::LogicalFont* gdi::LogicalFontOf(HFONT Font) {
    if (!::IsLive(Font)) return nullptr;
    if (Font->Logical) return Font->Logical;
    auto Logical = std::make_unique<LogicalFont>();
    Logical->owner = Font;
    Logical->logFont = WideLogFont(Font->Log);
    Font->Logical = Register(std::move(Logical));
    return Font->Logical;
}

HFONT gdi::OwnerFont(const Object* Logical) {
    if (!Logical || !IsLive(Logical, Kind::LogicalFont)) return nullptr;
    HFONT Owner = static_cast<const LogicalFont*>(Logical)->owner;
    return ::IsLive(Owner) ? Owner : nullptr;
}

std::vector<uint8_t> gdi::WideLogFont(const LOGFONTA& LogFont) {
    // LOGFONTW: five 32-bit values, eight bytes, then 32 UTF-16 units of face name.
    std::vector<uint8_t> Bytes(92, 0);
    const int32_t Values[5] = {LogFont.lfHeight, LogFont.lfWidth, LogFont.lfEscapement, LogFont.lfOrientation,
                               LogFont.lfWeight};
    std::memcpy(Bytes.data(), Values, 20);
    std::memcpy(Bytes.data() + 20, &LogFont.lfItalic, 8);
    const std::u16string Face = UTF8Decode(GetFaceName(LogFont));
    for (size_t i = 0; i < Face.size() && i < 31; ++i) {
        Bytes[28 + 2 * i] = uint8_t(Face[i]);
        Bytes[29 + 2 * i] = uint8_t(Face[i] >> 8);
    }
    return Bytes;
}

LOGFONTA gdi::NarrowLogFont(const std::vector<uint8_t>& Bytes) {
    LOGFONTA LogFont;
    if (Bytes.size() < 92) return LogFont;
    int32_t Values[5];
    std::memcpy(Values, Bytes.data(), 20);
    LogFont.lfHeight = Values[0];
    LogFont.lfWidth = Values[1];
    LogFont.lfEscapement = Values[2];
    LogFont.lfOrientation = Values[3];
    LogFont.lfWeight = Values[4];
    std::memcpy(&LogFont.lfItalic, Bytes.data() + 20, 8);
    std::u16string Face;
    for (size_t i = 28; i + 1 < 92; i += 2) {
        const char16_t C = char16_t(Bytes[i] | (Bytes[i + 1] << 8));
        if (!C) break;
        Face.push_back(C);
    }
    SetFaceName(LogFont, UTF8Encode(Face));
    return LogFont;
}

std::string GetFontFamily(HFONT Font) { return IsLive(Font) ? Font->Family : std::string(); }

bool GetObject(HFONT Font, LOGFONTA& LogFont) {
    if (!IsLive(Font)) return false;
    LogFont = Font->Log;
    return true;
}

int32_t GetFontEmSize(HFONT Font) { return IsLive(Font) ? Font->Em : 0; }

namespace {

// One character's advance through the font's own table, then the table shared by face and size;
// the caller holds the font lock.
int32_t CharAdvanceLocked(gdi::Font& F, uint32_t Code) {
    if (auto It = F.Advances.find(Code); It != F.Advances.end()) return It->second;
    std::unordered_map<uint32_t, int32_t>& Shared = SharedGlyphs().AdvancesBySize[{F.Face, F.Em}];
    int32_t Advance = 0;
    if (auto It = Shared.find(Code); It != Shared.end()) {
        Advance = It->second;
    } else {
        Advance = AdvanceOf(F, Code);
        if (Shared.size() < 65536) Shared.emplace(Code, Advance);
    }
    if (F.Advances.size() < 65536) F.Advances.emplace(Code, Advance);
    return Advance;
}

}  // namespace

int32_t GetCharAdvance(HFONT Font, uint32_t Code) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    return IsLiveLocked(Font) ? CharAdvanceLocked(*Font, Code) : 0;
}

bool GetCharAdvances(HFONT Font, const uint32_t* Codes, size_t Count, int32_t* Advances) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    if (!IsLiveLocked(Font)) return false;
    for (size_t I = 0; I < Count; ++I) Advances[I] = CharAdvanceLocked(*Font, Codes[I]);
    return true;
}

uint32_t GetGlyphIndex(HFONT Font, uint32_t Code) {
    if (!IsLive(Font)) return 0;
    std::lock_guard<std::mutex> Lock(FontMutex());
    return FontLib().FT_Get_Char_Index(Font->Face, Code);
}

bool RenderGlyph(HFONT Font, uint32_t Code, bool AntiAliased, TGlyphImage& Image) {
    if (!IsLive(Font)) return false;
    std::lock_guard<std::mutex> Lock(FontMutex());
    gdi::Font& F = *Font;
    const uint64_t Key = (uint64_t(Code) << 1) | (AntiAliased ? 1 : 0);
    TSharedGlyphs& Shared = SharedGlyphs();
    std::unordered_map<uint64_t, TGlyphImage>* Glyphs = &Shared.BySize[{F.Face, F.Em}];
    if (auto It = Glyphs->find(Key); It != Glyphs->end()) {
        Image = It->second;
        return true;
    }
    Image = TGlyphImage{};
    if (FontLib().FT_Set_Pixel_Sizes(F.Face, 0, FT_UInt(std::clamp(F.Em, 1, 4096))) != 0) return false;
    const FT_UInt Index = FontLib().FT_Get_Char_Index(F.Face, Code);
    const FT_Int32 Flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (AntiAliased ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    if (FontLib().FT_Load_Glyph(F.Face, Index, Flags) != 0) return false;
    const FT_GlyphSlot Slot = F.Face->glyph;
    const FT_Bitmap& B = Slot->bitmap;
    Image.Left = Slot->bitmap_left;
    Image.Top = Slot->bitmap_top;
    Image.Width = int32_t(B.width);
    Image.Height = int32_t(B.rows);
    Image.Coverage.assign(size_t(Image.Width) * size_t(Image.Height), 0);
    for (int32_t y = 0; y < Image.Height; ++y) {
        const uint8_t* Row = B.buffer + int64_t(y) * B.pitch;
        uint8_t* Out = Image.Coverage.data() + size_t(y) * size_t(Image.Width);
        for (int32_t x = 0; x < Image.Width; ++x) {
            if (B.pixel_mode == FT_PIXEL_MODE_MONO) Out[x] = (Row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (B.pixel_mode == FT_PIXEL_MODE_GRAY) Out[x] = Row[x];
        }
    }
    const size_t Bytes = Image.Coverage.size() + sizeof(TGlyphImage) + sizeof(Key);
    if (Shared.Bytes + Bytes > (size_t(32) << 20)) {
        Shared.BySize.clear();
        Shared.Bytes = 0;
        Glyphs = &Shared.BySize[{F.Face, F.Em}];
    }
    Shared.Bytes += Bytes;
    Glyphs->emplace(Key, Image);
    return true;
}

bool RenderGlyphRotated(HFONT Font, uint32_t Code, bool AntiAliased, int32_t Escapement, TGlyphImage& Image) {
    Escapement %= 3600;
    if (Escapement == 0) return RenderGlyph(Font, Code, AntiAliased, Image);
    if (!IsLive(Font)) return false;
    std::lock_guard<std::mutex> Lock(FontMutex());
    gdi::Font& F = *Font;
    Image = TGlyphImage{};
    if (FontLib().FT_Set_Pixel_Sizes(F.Face, 0, FT_UInt(std::clamp(F.Em, 1, 4096))) != 0) return false;
    // Counter-clockwise in FreeType's y-up space is counter-clockwise on the screen too.
    const double Angle = Escapement * 3.14159265358979323846 / 1800.0;
    const FT_Fixed Cos = FT_Fixed(std::lround(std::cos(Angle) * 65536.0));
    const FT_Fixed Sin = FT_Fixed(std::lround(std::sin(Angle) * 65536.0));
    FT_Matrix Rotation{Cos, -Sin, Sin, Cos};
    FontLib().FT_Set_Transform(F.Face, &Rotation, nullptr);
    const FT_UInt Index = FontLib().FT_Get_Char_Index(F.Face, Code);
    // Hinting snaps to the unrotated pixel grid, which a rotated outline does not sit on.
    const FT_Int32 Flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING |
                           (AntiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    const bool Loaded = FontLib().FT_Load_Glyph(F.Face, Index, Flags) == 0;
    FontLib().FT_Set_Transform(F.Face, nullptr, nullptr);
    if (!Loaded) return false;
    const FT_GlyphSlot Slot = F.Face->glyph;
    const FT_Bitmap& B = Slot->bitmap;
    Image.Left = Slot->bitmap_left;
    Image.Top = Slot->bitmap_top;
    Image.Width = int32_t(B.width);
    Image.Height = int32_t(B.rows);
    Image.Coverage.assign(size_t(Image.Width) * size_t(Image.Height), 0);
    for (int32_t y = 0; y < Image.Height; ++y) {
        const uint8_t* Row = B.buffer + int64_t(y) * B.pitch;
        uint8_t* Out = Image.Coverage.data() + size_t(y) * size_t(Image.Width);
        for (int32_t x = 0; x < Image.Width; ++x) {
            if (B.pixel_mode == FT_PIXEL_MODE_MONO) Out[x] = (Row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (B.pixel_mode == FT_PIXEL_MODE_GRAY) Out[x] = Row[x];
        }
    }
    return true;
}

bool GetDecorationMetrics(HFONT Font, TDecorationMetrics& Metrics) {
    if (!IsLive(Font)) return false;
    std::lock_guard<std::mutex> Lock(FontMutex());
    const gdi::Font& F = *Font;
    Metrics = TDecorationMetrics{};
    const int32_t Thickness = std::max(1, ScaleInt(F, F.Face->underline_thickness));
    Metrics.UnderlineThickness = Thickness;
    Metrics.UnderlineOffset = std::max(1, ScaleInt(F, -int64_t(F.Face->underline_position)) - Thickness / 2);
    auto* Os2 = static_cast<TT_OS2*>(FontLib().FT_Get_Sfnt_Table(F.Face, FT_SFNT_OS2));
    if (Os2 && Os2->version != 0xFFFF && Os2->yStrikeoutSize > 0) {
        Metrics.StrikeOutThickness = std::max(1, ScaleInt(F, Os2->yStrikeoutSize));
        Metrics.StrikeOutOffset = ScaleInt(F, Os2->yStrikeoutPosition);
    } else {
        Metrics.StrikeOutThickness = Thickness;
        Metrics.StrikeOutOffset = std::max(1, F.Em * 3 / 10);
    }
    return true;
}

namespace {

// The metrics of a live font; the caller holds FontMutex, since loading a glyph uses the face's
// one glyph slot.
// The font's metrics, worked out once: a font never changes after it is made, and text is
// measured and drawn far more often than fonts are made.
void TextMetricsOf(gdi::Font& F, TEXTMETRICA& Metrics) {
    if (F.Metrics) {
        Metrics = *F.Metrics;
        return;
    }
    int64_t Ascent = 0, Descent = 0;
    DesignAscentDescent(F.Face, Ascent, Descent);
    Metrics = TEXTMETRICA{};
    Metrics.tmAscent = ScaleInt(F, Ascent);
    Metrics.tmDescent = ScaleInt(F, Descent);
    Metrics.tmHeight = Metrics.tmAscent + Metrics.tmDescent;
    Metrics.tmInternalLeading = std::max(0, Metrics.tmHeight - F.Em);
    const int64_t LineGap = int64_t(F.Face->height) - (int64_t(F.Face->ascender) - F.Face->descender);
    Metrics.tmExternalLeading = std::max(0, ScaleInt(F, LineGap));
    Metrics.tmMaxCharWidth = ScaleInt(F, F.Face->max_advance_width);
    auto* Os2 = static_cast<TT_OS2*>(FontLib().FT_Get_Sfnt_Table(F.Face, FT_SFNT_OS2));
    Metrics.tmAveCharWidth = Os2 && Os2->version != 0xFFFF ? ScaleInt(F, Os2->xAvgCharWidth) : AdvanceOf(F, 'x');
    Metrics.tmWeight = (F.Face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    Metrics.tmItalic = (F.Face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
    F.Metrics = Metrics;
}

}  // namespace

bool GetTextMetrics(HFONT Font, TEXTMETRICA& Metrics) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    if (!IsLiveLocked(Font)) return false;
    TextMetricsOf(*Font, Metrics);
    return true;
}

bool GetCharABCWidths(HFONT Font, uint32_t First, uint32_t Last, ABC* Widths) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    if (!IsLiveLocked(Font) || !Widths || Last < First) return false;
    const gdi::Font& F = *Font;
    for (uint32_t Code = First; Code <= Last; ++Code) {
        ABC& W = Widths[Code - First];
        W = ABC{};
        if (!LoadUnscaled(F.Face, Code)) continue;
        const int32_t Advance = ScaleInt(F, F.Face->glyph->metrics.horiAdvance);
        FT_GlyphSlot Slot = F.Face->glyph;
        if (Slot->format == FT_GLYPH_FORMAT_OUTLINE && Slot->outline.n_points > 0) {
            FT_BBox Box;
            FontLib().FT_Outline_Get_CBox(&Slot->outline, &Box);
            W.abcA = ScaleInt(F, Box.xMin);
            W.abcB = uint32_t(std::max(0, ScaleInt(F, Box.xMax) - W.abcA));
        }
        W.abcC = Advance - W.abcA - int32_t(W.abcB);
    }
    return true;
}

uint32_t GetGlyphOutline(HFONT Font, uint32_t Code, uint32_t Format, GLYPHMETRICS* Metrics, uint32_t BufferSize,
                         void* Buffer, const MAT2* Matrix) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    if (!IsLiveLocked(Font) || (Format != GGO_NATIVE && Format != GGO_METRICS)) return GDI_ERROR;
    const gdi::Font& F = *Font;
    if (!LoadUnscaled(F.Face, Code)) return GDI_ERROR;
    FT_GlyphSlot Slot = F.Face->glyph;
    const bool HasOutline = Slot->format == FT_GLYPH_FORMAT_OUTLINE && Slot->outline.n_points > 0;
    if (Metrics) {
        *Metrics = GLYPHMETRICS{};
        if (HasOutline) {
            FT_BBox Box;
            FontLib().FT_Outline_Get_CBox(&Slot->outline, &Box);
            Metrics->gmptGlyphOrigin = TPoint{ScaleInt(F, Box.xMin), ScaleInt(F, Box.yMax)};
            Metrics->gmBlackBoxX = uint32_t(std::max(1, ScaleInt(F, Box.xMax) - Metrics->gmptGlyphOrigin.X));
            Metrics->gmBlackBoxY = uint32_t(std::max(1, Metrics->gmptGlyphOrigin.Y - ScaleInt(F, Box.yMin)));
        }
        Metrics->gmCellIncX = int16_t(std::clamp(ScaleInt(F, Slot->metrics.horiAdvance), -32768, 32767));
    }
    if (Format == GGO_METRICS || !HasOutline) return 0;
    TOutlineWriter Writer(F, Matrix);
    const FT_Outline& Outline = Slot->outline;
    int First = 0;
    for (int c = 0; c < Outline.n_contours; ++c) {
        const int Last = Outline.contours[c];
        if (Last < First || Last >= Outline.n_points) break;
        WriteContour(Writer, Outline, First, Last);
        First = Last + 1;
    }
    const std::vector<uint8_t>& Bytes = Writer.Bytes();
    if (BufferSize == 0 || !Buffer) return uint32_t(Bytes.size());
    if (BufferSize < Bytes.size()) return GDI_ERROR;
    std::memcpy(Buffer, Bytes.data(), Bytes.size());
    return uint32_t(Bytes.size());
}

bool GetTextExtentPoint32(HFONT Font, std::u16string_view Text, TSize& Size) {
    std::lock_guard<std::mutex> Lock(FontMutex());
    if (!IsLiveLocked(Font)) return false;
    TEXTMETRICA Metrics;
    TextMetricsOf(*Font, Metrics);
    int64_t Width = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        uint32_t Code = Text[i];
        if (Code >= 0xD800 && Code < 0xDC00 && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] < 0xE000)
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[++i] - 0xDC00);
        Width += AdvanceOf(*Font, Code);
    }
    Size.cx = int32_t(std::clamp<int64_t>(Width, INT32_MIN, INT32_MAX));
    Size.cy = Metrics.tmHeight;
    return true;
}

bool GetTextExtentPoint32(HFONT Font, std::string_view Text, TSize& Size) {
    return GetTextExtentPoint32(Font, std::u16string_view(AnsiToWide(Text)), Size);
}
