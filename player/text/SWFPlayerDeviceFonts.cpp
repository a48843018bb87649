// Device text: texts in a font that the movie names but gives no glyph outlines are drawn in the
// system's font of that name, found through the platform font layer (fontconfig and FreeType).
// The face of each name and style is opened once per player, at a large em, and stands as a font
// tag made in memory (DefineFont3 units, with layout), whose glyph shapes, codes and advances are
// added as characters are asked for. Device glyphs are then laid out and filled as embedded
// ones, and one face serves every size, since its outlines are unhinted and only scaled. Their
// curves are kept as straight pieces cut in the em (see kGlyphFlatness), as the original player's
// device text shows them: a little less ink on outward curves, a little more on inward ones.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "graphics/Fonts.h"
#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsFonts.h"

namespace {

// Pixels per em the system faces are opened at, and DefineFont3 units (20480 to the em) per
// pixel of that em. Outlines come as 16.16 pixels, so nothing is lost on the way.
constexpr int32_t kFaceEm = 2048;
constexpr double kUnitsPerPixel = 20480.0 / kFaceEm;
// Pixels per em of the handle advances are read from: a multiple of the usual design ems (1000,
// 1024, 2048, 4096), so that advances come exact and a half pixel at any size stays a half.
constexpr int32_t kMeasureEm = 2048000;
// A movie naming more faces than this gets the sans-serif face for the rest.
constexpr size_t kMaxFaces = 64;
// A glyph's curves are cut into equal steps of their parameter, as few as keep the middle of each
// piece within a 512th of the em of its chord's middle (in DefineFont3 units), and at most
// kMaxCurvePieces: the pieces are the same at every size, so that at 20 to 30 pixels an outward
// curve loses, and an inward one gains, the pixels whose middles lie a few hundredths of a pixel
// inside it.
constexpr double kGlyphFlatness = 20480.0 / 512;
constexpr int kMaxCurvePieces = 64;

struct TFace {
    HFONT Handle = nullptr;
    HFONT Measure = nullptr;   // the same face at kMeasureEm, for advances
    std::vector<double> Advances;   // per glyph index of Font, in ems
    std::unique_ptr<TSWFDefineFont3> Font;
    std::unordered_map<char16_t, int> Glyphs;   // code -> glyph index in Font, -1 for none

    ~TFace() {
        if (Handle) DeleteObject(Handle);
        if (Measure) DeleteObject(Measure);
    }
};

std::string TrimmedName(const std::string& Name) {
    std::string name = Name;
    while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
    return name;
}

// The fontconfig family that stands for a movie's font name: Flash's generic device names (and
// their Japanese forms) become fontconfig's generic families; other names are matched as they
// are, and fontconfig gives its sans-serif face for a name it does not know.
std::string SystemFamily(const std::string& Name) {
    const std::string name = LowerCase(TrimmedName(Name));
    if (name.empty() || name == "_sans" || name == "_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF") return "sans-serif";
    if (name == "_serif" || name == "_\xE6\x98\x8E\xE6\x9C\x9D") return "serif";
    if (name == "_typewriter" || name == "_\xE7\xAD\x89\xE5\xB9\x85") return "monospace";
    return TrimmedName(Name);
}

// Writes a glyph outline as SWF shape records: positions in DefineFont3 units with y down,
// rounded where they are given, so that deltas never add up rounding errors.
class TGlyphWriter {
public:
    explicit TGlyphWriter(TSWFGlyphShape& Shape) : Shape(Shape) {}

    void MoveTo(double X, double Y) {
        auto record = std::make_unique<TSWFStyleChangeRecord>();
        record->StateMoveTo = true;
        record->DeltaX = Round(X);
        record->DeltaY = Round(Y);
        if (Shape.Count() == 0) record->SetFillStyle1(1);
        PenX = record->DeltaX;
        PenY = record->DeltaY;
        LastX = X;
        LastY = Y;
        Shape.Add(std::move(record));
    }
    void LineTo(double X, double Y) {
        LastX = X;
        LastY = Y;
        const int32_t x = Round(X), y = Round(Y);
        if (x == PenX && y == PenY) return;
        auto record = std::make_unique<TSWFStraightEdgeRecord>();
        record->DeltaX = x - PenX;
        record->DeltaY = y - PenY;
        PenX = x;
        PenY = y;
        Shape.Add(std::move(record));
    }
    // A quadratic curve from the last point, as straight pieces (see kGlyphFlatness): a step of
    // 1/n of the parameter strays from its chord by |P0 - 2C + P1| / 4n^2 at its middle.
    void CurveTo(double CX, double CY, double X, double Y) {
        const double x0 = LastX, y0 = LastY;
        const double sag = std::hypot(x0 - 2 * CX + X, y0 - 2 * CY + Y) / 4;
        const int pieces = sag > kGlyphFlatness ? int(std::min(std::ceil(std::sqrt(sag / kGlyphFlatness)), double(kMaxCurvePieces)))
                                                : 1;
        for (int i = 1; i < pieces; ++i) {
            const double t = double(i) / pieces, u = 1 - t;
            LineTo(u * u * x0 + 2 * u * t * CX + t * t * X, u * u * y0 + 2 * u * t * CY + t * t * Y);
        }
        LineTo(X, Y);
    }

private:
    static int32_t Round(double V) { return int32_t(std::lround(std::clamp(V, -1e9, 1e9))); }

    TSWFGlyphShape& Shape;
    int32_t PenX = 0, PenY = 0;   // the last point written
    double LastX = 0, LastY = 0;  // the last point given, where the next curve starts
};

struct TPoint2 {
    double X = 0, Y = 0;
};

// A cubic curve from P0 as quadratic pieces: four are closer to it than a unit of the em.
void AddCubic(TGlyphWriter& Writer, TPoint2 P0, TPoint2 P1, TPoint2 P2, TPoint2 P3) {
    const auto at = [&](double T, double TPoint2::*C) {
        const double u = 1 - T;
        return u * u * u * (P0.*C) + 3 * u * u * T * (P1.*C) + 3 * u * T * T * (P2.*C) + T * T * T * (P3.*C);
    };
    const auto slope = [&](double T, double TPoint2::*C) {
        const double u = 1 - T;
        return 3 * u * u * ((P1.*C) - (P0.*C)) + 6 * u * T * ((P2.*C) - (P1.*C)) + 3 * T * T * ((P3.*C) - (P2.*C));
    };
    constexpr int kPieces = 4;
    for (int k = 0; k < kPieces; ++k) {
        const double t0 = double(k) / kPieces, t1 = double(k + 1) / kPieces, span = (t1 - t0) / 3;
        // The piece as a cubic (q0, q1, q2, q3); its best quadratic control is (3(q1 + q2) - q0 - q3) / 4.
        TPoint2 q[4];
        for (double TPoint2::*c : {&TPoint2::X, &TPoint2::Y}) {
            q[0].*c = at(t0, c);
            q[3].*c = at(t1, c);
            q[1].*c = q[0].*c + span * slope(t0, c);
            q[2].*c = q[3].*c - span * slope(t1, c);
        }
        Writer.CurveTo((3 * (q[1].X + q[2].X) - q[0].X - q[3].X) / 4, (3 * (q[1].Y + q[2].Y) - q[0].Y - q[3].Y) / 4,
                       q[3].X, q[3].Y);
    }
}

int32_t ReadInt(const std::vector<uint8_t>& Buffer, size_t Pos) {
    int32_t value;
    std::memcpy(&value, &Buffer[Pos], 4);
    return value;
}

// The native outline of the platform layer (polygons of lines, quadratic and cubic splines, 16.16
// pixels with y up) as glyph shape records. Every size is checked against the buffer first.
void WriteOutline(const std::vector<uint8_t>& Buffer, TGlyphWriter& Writer) {
    const auto point = [&](size_t Pos) {
        return TPoint2{ReadInt(Buffer, Pos) / 65536.0 * kUnitsPerPixel, -ReadInt(Buffer, Pos + 4) / 65536.0 * kUnitsPerPixel};
    };
    size_t pos = 0;
    while (pos + sizeof(TTPOLYGONHEADER) <= Buffer.size()) {
        const uint32_t polygonSize = uint32_t(ReadInt(Buffer, pos));
        if (polygonSize < sizeof(TTPOLYGONHEADER) || polygonSize > Buffer.size() - pos) break;
        const size_t polygonEnd = pos + polygonSize;
        const TPoint2 start = point(pos + 8);
        TPoint2 pen = start;
        Writer.MoveTo(start.X, start.Y);
        size_t curve = pos + sizeof(TTPOLYGONHEADER);
        while (curve + 4 <= polygonEnd) {
            uint16_t head[2];
            std::memcpy(head, &Buffer[curve], 4);
            curve += 4;
            const size_t count = head[1];
            if (count * 8 > polygonEnd - curve) break;
            const auto at = [&](size_t I) { return point(curve + I * 8); };
            if (head[0] == TT_PRIM_LINE) {
                for (size_t i = 0; i < count; ++i) {
                    pen = at(i);
                    Writer.LineTo(pen.X, pen.Y);
                }
            } else if (head[0] == TT_PRIM_QSPLINE) {
                // Controls, then the end point; an on-curve point is implied between two controls.
                for (size_t i = 0; i + 1 < count; ++i) {
                    const TPoint2 control = at(i), next = at(i + 1);
                    pen = i + 2 < count ? TPoint2{(control.X + next.X) / 2, (control.Y + next.Y) / 2} : next;
                    Writer.CurveTo(control.X, control.Y, pen.X, pen.Y);
                }
            } else if (head[0] == TT_PRIM_CSPLINE) {
                for (size_t i = 0; i + 2 < count; i += 3) {
                    AddCubic(Writer, pen, at(i), at(i + 1), at(i + 2));
                    pen = at(i + 2);
                }
            }
            curve += count * 8;
        }
        Writer.LineTo(start.X, start.Y);
        pos = polygonEnd;
    }
}

// The glyph of Code in Face, added to its font on first use; -1 when the face has none.
int FaceGlyph(TFace& Face, char16_t Code) {
    auto [found, fresh] = Face.Glyphs.emplace(Code, -1);
    if (!fresh) return found->second;
    if (GetGlyphIndex(Face.Handle, Code) == 0) return -1;
    GLYPHMETRICS metrics;
    const uint32_t size = GetGlyphOutline(Face.Handle, Code, GGO_NATIVE, &metrics, 0, nullptr, nullptr);
    if (size == GDI_ERROR) return -1;
    std::vector<uint8_t> outline(size);
    if (size > 0 && GetGlyphOutline(Face.Handle, Code, GGO_NATIVE, &metrics, size, outline.data(), nullptr) != size)
        return -1;
    TSWFDefineFont3& font = *Face.Font;
    font.GlyphShapeTable.Add(DeviceGlyphShape(outline));
    font.CodeTable.push_back(Code);
    font.FontAdvanceTable.push_back(int32_t(std::lround(metrics.gmCellIncX * kUnitsPerPixel)));
    const int32_t exact = Face.Measure ? GetCharAdvance(Face.Measure, Code) : 0;
    Face.Advances.push_back(exact > 0 ? double(exact) / kMeasureEm : double(metrics.gmCellIncX) / kFaceEm);
    found->second = font.GlyphShapeTable.Count() - 1;
    return found->second;
}

}  // namespace

std::unique_ptr<TSWFGlyphShape> DeviceGlyphShape(const std::vector<uint8_t>& Outline) {
    auto shape = std::make_unique<TSWFGlyphShape>();
    TGlyphWriter writer(*shape);
    WriteOutline(Outline, writer);
    return shape;
}

struct TDeviceFonts {
    // Faces by what was asked ("name\nbold italic", name in lower case); none when no system
    // font could be opened for it.
    std::map<std::string, TFace*> Requests;
    std::vector<std::unique_ptr<TFace>> Faces;
    std::map<const TSWFDefineFont2*, TFace*> ByFont;
    std::map<const TSWFDefineFont*, bool> DeviceTags;     // IsDeviceFont, by font tag
    std::map<const TSWFDefineFont*, TFace*> StaticFaces;   // the face of a static text's font

    TFace* Open(const std::string& Name, bool Bold, bool Italic) {
        const std::string request = LowerCase(TrimmedName(Name)) + '\n' + (Bold ? 'b' : '-') + (Italic ? 'i' : '-');
        if (auto found = Requests.find(request); found != Requests.end()) return found->second;
        LOGFONTA logFont;
        logFont.lfHeight = -kFaceEm;
        logFont.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
        logFont.lfItalic = Italic ? 1 : 0;
        logFont.lfQuality = ANTIALIASED_QUALITY;
        SetFaceName(logFont, Faces.size() < kMaxFaces ? SystemFamily(Name) : std::string("sans-serif"));
        HFONT handle = CreateFontIndirect(logFont);
        TEXTMETRICA metrics;
        if (!handle || !GetTextMetrics(handle, metrics)) {
            if (handle) DeleteObject(handle);
            return Requests[request] = nullptr;
        }
        TFace& face = *Faces.emplace_back(std::make_unique<TFace>());
        face.Handle = handle;
        logFont.lfHeight = -kMeasureEm;
        face.Measure = CreateFontIndirect(logFont);
        face.Font = std::make_unique<TSWFDefineFont3>();
        TSWFDefineFont3& font = *face.Font;
        // The ascent, descent and leading as the font gives them, read at the measuring em: at
        // the drawing em they are whole pixels, a fraction of a twip off at a field's size, which
        // puts the baseline a twip high where the font's ascent lies just above a whole twip.
        TEXTMETRICA lineMetrics;
        double unitsPerPixel = 20480.0 / kMeasureEm;
        if (!face.Measure || !GetTextMetrics(face.Measure, lineMetrics)) {
            lineMetrics = metrics;
            unitsPerPixel = kUnitsPerPixel;
        }
        const auto units = [&](int32_t Pixels) {
            return uint16_t(std::clamp<long>(std::lround(Pixels * unitsPerPixel), 0, 65535));
        };
        font.FontName = GetFontFamily(handle);
        font.FontFlagsBold = metrics.tmWeight >= FW_BOLD;
        font.FontFlagsItalic = metrics.tmItalic != 0;
        font.FontFlagsHasLayout = true;
        font.FontAscent = units(lineMetrics.tmAscent);
        font.FontDescent = units(lineMetrics.tmDescent);
        font.FontLeading = int16_t(std::min<int>(units(lineMetrics.tmExternalLeading), 32767));
        ByFont[&font] = &face;
        return Requests[request] = &face;
    }
};

void TDeviceFontsDeleter::operator()(TDeviceFonts* Fonts) const { delete Fonts; }

std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter> NewDeviceFonts() {
    return std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter>(new TDeviceFonts);
}

const TSWFDefineFont2* DeviceFont(const TSWFPlayerEngine& Engine, const std::string& Name, bool Bold, bool Italic) {
    TFace* face = Engine.DeviceFonts->Open(Name, Bold, Italic);
    return face ? face->Font.get() : nullptr;
}

std::pair<const TSWFDefineFont2*, int> DeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face,
                                                   char16_t Code) {
    TDeviceFonts& fonts = *Engine.DeviceFonts;
    auto found = Face ? fonts.ByFont.find(Face) : fonts.ByFont.end();
    if (found == fonts.ByFont.end()) return {nullptr, -1};
    TFace& face = *found->second;
    const int glyph = FaceGlyph(face, Code);
    if (glyph >= 0) return {Face, glyph};
    // A character the face lacks is taken from the sans-serif face of its style when that has it.
    if (TFace* sans = fonts.Open("_sans", Face->FontFlagsBold, Face->FontFlagsItalic); sans && sans != &face) {
        const int sansGlyph = FaceGlyph(*sans, Code);
        if (sansGlyph >= 0) return {sans->Font.get(), sansGlyph};
    }
    return {Face, -1};
}

double DeviceGlyphAdvance(const TSWFPlayerEngine& Engine, const TSWFDefineFont2* Face, int Glyph) {
    const TDeviceFonts& fonts = *Engine.DeviceFonts;
    auto found = Face ? fonts.ByFont.find(Face) : fonts.ByFont.end();
    if (found == fonts.ByFont.end() || Glyph < 0 || size_t(Glyph) >= found->second->Advances.size()) return -1;
    return found->second->Advances[size_t(Glyph)];
}

bool IsDeviceFont(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font) {
    auto [found, fresh] = Engine.DeviceFonts->DeviceTags.emplace(&Font, true);
    if (!fresh) return found->second;
    for (int g = 0; g < Font.GlyphShapeTable.Count() && found->second; ++g)
        for (const TSWFShapeRecord* record : *Font.GlyphShapeTable.Items(g))
            if (record->RecordKind == srStraightEdge || record->RecordKind == srCurvedEdge) {
                found->second = false;
                break;
            }
    return found->second;
}

std::pair<const TSWFDefineFont*, int> StaticDeviceGlyph(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font,
                                                        int Index) {
    // The codes, name and style are the font's own (DefineFont2 and 3), or those of the
    // DefineFontInfo that describes a DefineFont.
    const std::vector<uint16_t>* codes = nullptr;
    const std::string* name = nullptr;
    bool bold = false, italic = false;
    if (auto* font2 = dynamic_cast<const TSWFDefineFont2*>(&Font)) {
        codes = &font2->CodeTable;
        name = &font2->FontName;
        bold = font2->FontFlagsBold;
        italic = font2->FontFlagsItalic;
    } else if (auto info = Engine.FontInfos.find(Font.FontID); info != Engine.FontInfos.end()) {
        codes = &info->second->CodeTable;
        name = &info->second->FontName;
        bold = info->second->FontFlagsBold;
        italic = info->second->FontFlagsItalic;
    }
    if (!codes || Index < 0 || size_t(Index) >= codes->size()) return {nullptr, -1};
    TDeviceFonts& fonts = *Engine.DeviceFonts;
    auto [face, fresh] = fonts.StaticFaces.emplace(&Font, nullptr);
    if (fresh) face->second = fonts.Open(*name, bold, italic);
    if (!face->second) return {nullptr, -1};
    return DeviceGlyph(Engine, face->second->Font.get(), char16_t((*codes)[size_t(Index)]));
}

int32_t StaticGlyphCode(const TSWFPlayerEngine& Engine, const TSWFDefineFont& Font, int Index) {
    // The font's own code table (DefineFont2 and 3), or that of the DefineFontInfo that
    // describes a DefineFont.
    const std::vector<uint16_t>* codes = nullptr;
    if (auto* font2 = dynamic_cast<const TSWFDefineFont2*>(&Font)) codes = &font2->CodeTable;
    else if (auto info = Engine.FontInfos.find(Font.FontID); info != Engine.FontInfos.end()) codes = &info->second->CodeTable;
    if (!codes || Index < 0 || size_t(Index) >= codes->size()) return -1;
    return (*codes)[size_t(Index)];
}
