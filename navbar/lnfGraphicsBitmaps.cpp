/*
 * Provides off-screen bitmaps with batched change notification, a run-length packed stream form
 * and a per-pixel filter engine, along with colour arithmetic, a colour-name lookup and the
 * run-length codec. TlnfCustomBitmap counts nested BeginUpdate/EndUpdate calls in lockCount_.
 * While that count is positive, Changed only records in changedWhileLocked_ that something
 * changed, so the outermost EndUpdate raises one notification. ReadData and WriteData wrap the
 * plain bitmap data in a ten-byte header and run it through PackRuns/UnpackRuns. TlnfBitmap copies
 * scan lines into an ARGB array with GetPixels, Filter rewrites that array through the colour
 * helpers, and SetPixels copies it back and notifies.
 */
#include "navbar/lnfGraphicsBitmaps.h"

#include <cmath>
#include <cstring>

#include "rtl/SysUtils.h"

// --- Bitmaps --------------------------------------------------------------------------------

TlnfCustomBitmap::TlnfCustomBitmap(int32_t width, int32_t height, TPixelFormat format) {
    Initialize(width, height, format);
}

TlnfCustomBitmap::~TlnfCustomBitmap() = default;

void TlnfCustomBitmap::Initialize(int32_t width, int32_t height, TPixelFormat format) {
    // The wrapper is bound to the inherited canvas before the size and format are set. While this
    // constructor runs, the AfterChange call reached through EndUpdate resolves to this class's
    // empty hook.
    lnfCanvas_ = std::make_unique<TlnfCanvas>(Canvas());
    // The lock makes the size and format steps end in a single forced notification.
    BeginUpdate();
    TBitmap::SetSize(width, height);
    SetPixelFormat(format);
    EndUpdate(true);
}

void TlnfCustomBitmap::EndUpdate(bool force) {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes negative.
    if (lockCount_ <= 0) return;
    --lockCount_;
    // Only the outermost EndUpdate notifies, and only when forced or when Changed was called while
    // locked. For example, Begin, Begin, Changed, End(false), End(false) sends one notification,
    // at the second End.
    if (lockCount_ == 0 && (force || changedWhileLocked_)) Changed(this);
}

void TlnfCustomBitmap::Changed(TObject* sender) {
    // While locked, the notification is deferred by a flag for EndUpdate to pick up.
    if (lockCount_ > 0) {
        changedWhileLocked_ = true;
        return;
    }
    TBitmap::Changed(sender);
    // The hook runs after the base notification. The deferred flag is then cleared so a later
    // unforced EndUpdate does not repeat it.
    AfterChange();
    changedWhileLocked_ = false;
}

void TlnfCustomBitmap::Clear() {
    // An empty bitmap is left alone; otherwise every pixel is filled black through the wrapper
    // canvas.
    if (Empty()) return;
    lnfCanvas_->FillRect(ClientRect(), clBlack);
}

void TlnfCustomBitmap::SetSize(int32_t width, int32_t height) {
    // The lock makes the resize end with a forced notification even if nothing else marked a
    // change.
    BeginUpdate();
    TBitmap::SetSize(width, height);
    EndUpdate(true);
}

namespace {
constexpr char kPackedSignature[4] = {'X', 'D', 'B', 'M'};
}

void TlnfCustomBitmap::ReadData(TStream& stream) {
    // The position is kept so a stream without the packed header can be rewound and read as plain
    // data.
    const int64_t start = stream.Position();
    uint8_t header[10] = {};
    // The packed form is recognised only by the signature at bytes 4 to 7; the two version bytes
    // after it are read but not checked. A stream shorter than ten bytes falls through to the
    // plain path.
    if (stream.Read(header, 10) == 10 && std::memcmp(header + 4, kPackedSignature, 4) == 0) {
        // The size is little-endian: bytes 10 02 00 00 give 0x210, that is 528 packed bytes.
        const uint32_t packedSize = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                                    uint32_t(header[3]) << 24;
        // The declared size must be there before anything is allocated for it.
        if (int64_t(packedSize) > stream.Size() - stream.Position())
            throw EInvalidGraphic("Packed bitmap data is truncated");
        std::vector<uint8_t> packed(packedSize);
        stream.ReadBuffer(packed.data(), packedSize);
        // The unpacked bytes go through a memory stream because the base reader takes a stream,
        // and it then reads them as if they were stored plainly.
        std::vector<uint8_t> plain = UnpackRuns(packed.data(), packed.size());
        TMemoryStream expanded;
        expanded.WriteBuffer(plain.data(), int64_t(plain.size()));
        expanded.SetPosition(0);
        TBitmap::ReadData(expanded);
        return;
    }
    // Rewinding undoes the header bytes just consumed.
    stream.SetPosition(start);
    TBitmap::ReadData(stream);
}

void TlnfCustomBitmap::WriteData(TStream& stream) {
    // Reading accepts both forms by their signature, so this flag only decides what is written.
    if (!compressData_) {
        TBitmap::WriteData(stream);
        return;
    }
    TMemoryStream plain;
    // The base data goes to memory first, because the packed size must be written ahead of the
    // packed bytes.
    TBitmap::WriteData(plain);
    std::vector<uint8_t> packed = PackRuns(plain.Memory(), size_t(plain.Size()));
    const uint32_t size = uint32_t(packed.size());
    // Header: 32-bit size of the packed bytes, "XDBM", version 1.
    const uint8_t header[10] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
                                'X', 'D', 'B', 'M', 1, 0};
    stream.WriteBuffer(header, 10);
    stream.WriteBuffer(packed.data(), int64_t(packed.size()));
}

TlnfBitmap::TlnfBitmap(int32_t width, int32_t height) : TlnfCustomBitmap(width, height, TPixelFormat::pf32bit) {
    // Background is still 0 here, so its alpha byte is zero and Clear takes the base path, leaving
    // a black bitmap.
    Clear();
}

void TlnfBitmap::Clear() {
    if (Empty()) return;
    // A Background with non-zero alpha fills every pixel with that exact ARGB value through
    // SetPixels; with zero alpha the base black fill is used.
    if ((Background >> 24) != 0) {
        SetPixels(std::vector<uint32_t>(size_t(Width()) * size_t(Height()), Background));
        return;
    }
    TlnfCustomBitmap::Clear();
}

// The pixels go through the scan lines, which keep the alpha bytes (B, G, R, A in memory).
std::vector<uint32_t> TlnfBitmap::GetPixels() {
    // Forcing the 32-bit format changes the bitmap itself, not just the copy. Array row y comes
    // from scan line height−1−y, so array row 0 is the last scan line.
    const int32_t width = Width(), height = Height();
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (PixelFormat() != TPixelFormat::pf32bit) SetPixelFormat(TPixelFormat::pf32bit);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)], ScanLine(height - 1 - y), size_t(width) * 4);
    return pixels;
}

void TlnfBitmap::SetPixels(const std::vector<uint32_t>& pixels) {
    const int32_t width = Width(), height = Height();
    // A vector of the wrong length, or an empty bitmap, is ignored without notice; a 4 × 3 bitmap
    // needs exactly 12 values.
    if (pixels.size() != size_t(width) * size_t(height) || pixels.empty()) return;
    if (PixelFormat() != TPixelFormat::pf32bit) SetPixelFormat(TPixelFormat::pf32bit);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(ScanLine(height - 1 - y), &pixels[size_t(y) * size_t(width)], size_t(width) * 4);
    // Changed defers to EndUpdate when a lock is held.
    Changed(this);
}

bool TlnfBitmap::IsTransparent(uint32_t pixel) const {
    // Background is compared with its alpha, the listed colours without it. With TransparentColors
    // holding 0xFF00FF, both 0xFFFF00FF and 0x00FF00FF count as transparent.
    if (pixel == Background) return true;
    const uint32_t rgb = pixel & 0xFFFFFF;
    for (uint32_t c : TransparentColors)
        if (c == rgb) return true;
    return false;
}

namespace {
// Each channel is clamped to 0..255 before packing, so the filter arithmetic may overshoot.
uint32_t Pack(int a, int r, int g, int b) {
    return uint32_t(ClampChannel(a)) << 24 | uint32_t(ClampChannel(r)) << 16 | uint32_t(ClampChannel(g)) << 8 |
           uint32_t(ClampChannel(b));
}
int A(uint32_t p) { return int(p >> 24); }
int R(uint32_t p) { return int((p >> 16) & 0xFF); }
int G(uint32_t p) { return int((p >> 8) & 0xFF); }
int B(uint32_t p) { return int(p & 0xFF); }
}  // namespace

void TlnfBitmap::Filter(TlnfBitmapFilter filter) {
    // The filter edits a copy and writes it back once at the end, so each call notifies once.
    std::vector<uint32_t> pixels = GetPixels();
    const int32_t width = Width(), height = Height();
    // The shadow tint for ShadowedGrey, at alpha 0xC0, is computed once per call.
    const uint32_t shadow = ColorToARGB(clBtnShadow, 0xC0);
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
            uint32_t& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // The grey filters and Lighten skip transparent pixels, and FixAlpha leaves them as
            // they are. Opaque, Checkerboard and Fill ignore the test, and Mask turns transparent
            // pixels white.
            const bool transparent = IsTransparent(p);
            switch (filter) {
                case TlnfBitmapFilter::Lighten:
                    if (transparent) break;
                    // Opaque pixels move 30% of the way to white, so a red of 55 becomes 55 + 200
                    // × 3 / 10 = 115. Pixels with any transparency have all four bytes scaled by
                    // 200/255, so alpha 102 becomes 80.
                    if (A(p) == 255)
                        p = Pack(255, R(p) + MulDiv(255 - R(p), 3, 10), G(p) + MulDiv(255 - G(p), 3, 10),
                                 B(p) + MulDiv(255 - B(p), 3, 10));
                    else
                        p = Pack(MulDiv(A(p), 200, 255), MulDiv(R(p), 200, 255), MulDiv(G(p), 200, 255),
                                 MulDiv(B(p), 200, 255));
                    break;
                case TlnfBitmapFilter::ShadowedGrey: {
                    if (transparent) break;
                    // The luma-weighted grey is then blended towards the shadow tint at opacity
                    // 238.
                    int grey = int(std::lround(0.299 * R(p) + 0.587 * G(p) + 0.114 * B(p)));
                    p = BlendPixel(Pack(A(p), grey, grey, grey), shadow, 238);
                    break;
                }
                case TlnfBitmapFilter::AverageGrey: {
                    if (transparent) break;
                    // The integer mean truncates: channels 10, 20 and 31 give 20.
                    int grey = (R(p) + G(p) + B(p)) / 3;
                    p = Pack(A(p), grey, grey, grey);
                    break;
                }
                // Alpha is set to 255 and the colour is kept, whether or not the pixel is
                // transparent.
                case TlnfBitmapFilter::Opaque: p |= 0xFF000000u; break;
                case TlnfBitmapFilter::Mask: p = transparent ? 0xFFFFFFFFu : 0; break;
                case TlnfBitmapFilter::Grey:
                case TlnfBitmapFilter::GreyAlternative: {
                    if (transparent) break;
                    // Both weightings sum to 1, so white stays 255 and black stays 0.
                    double grey = filter == TlnfBitmapFilter::Grey ? 0.299 * R(p) + 0.587 * G(p) + 0.114 * B(p)
                                                                   : 0.0729 * R(p) + 0.7146 * G(p) + 0.2125 * B(p);
                    int g = int(std::lround(grey));
                    p = Pack(A(p), g, g, g);
                    break;
                }
                case TlnfBitmapFilter::FixAlpha:
                    // Pixels whose alpha byte is zero but which are not transparent become fully
                    // opaque.
                    if (!transparent && A(p) == 0) p |= 0xFF000000u;
                    break;
                case TlnfBitmapFilter::Checkerboard: {
                    // A cell size of 0 is treated as 1. Cells alternate by the parity of x/cell +
                    // y/cell: with cell 4, pixel (5, 2) gives 1 + 0, which is odd, so colour and
                    // opacity index 1 apply.
                    const int cell = CheckerboardCell ? CheckerboardCell : 1;
                    const int which = ((x / cell + y / cell) % 2 == 0) ? 0 : 1;
                    p = BlendPixel(p, CheckerboardColors[which], CheckerboardOpacity[which]);
                    break;
                }
                // Fill writes Background to every pixel regardless of transparency.
                case TlnfBitmapFilter::Fill: p = Background; break;
            }
        }
    SetPixels(pixels);
}

// --- Colour helpers -------------------------------------------------------------------------

uint8_t ClampChannel(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

uint32_t ColorToARGB(TColor color, uint8_t alpha) {
    const COLORREF rgb = ColorToRGB(color);
    // ColorToRGB first turns a system colour into its RGB value; alpha 0xC0 with RGB 0x808080
    // gives 0xC0808080.
    return uint32_t(alpha) << 24 | uint32_t(GetRValue(rgb)) << 16 | uint32_t(GetGValue(rgb)) << 8 | GetBValue(rgb);
}

uint32_t BlendPixel(uint32_t pixel, uint32_t source, uint8_t opacity) {
    // k is the opacity fraction, d the source alpha scaled by it, and e the share of the old pixel
    // left over. With opacity 255 and source alpha 255, e is 0 and the result is the source. With
    // opacity 0, k and d are 0 and the pixel comes back unchanged.
    const double k = opacity / 255.0;
    const double d = k * A(source);
    const double e = 1 - d / 255.0;
    auto mix = [&](int s, int p) { return int(std::lround(k * s + e * p)); };
    return Pack(int(std::lround(d + e * A(pixel))), mix(R(source), R(pixel)), mix(G(source), G(pixel)),
                mix(B(source), B(pixel)));
}

// ColorToRGB turns a system colour into its current RGB value before it is returned.
TColor GetNearestScreenColor(TColor color) { return TColor(ColorToRGB(color)); }

TColor HighlightTint(int32_t p1, int32_t p2, int32_t p3) {
    const COLORREF face = ColorToRGB(clBtnFace), highlight = ColorToRGB(clHighlight), window = ColorToRGB(clWindow);
    auto channel = [&](uint8_t (*get)(COLORREF)) {
        // The weights are percentages and may be negative. With weights −2, 30 and 72, a face
        // channel of 200, highlight 0 and window 250 give −4 + 0 + 180 = 176.
        return ClampChannel(MulDiv(get(face), p1, 100) + MulDiv(get(highlight), p2, 100) + MulDiv(get(window), p3, 100));
    };
    return TColor(RGB(channel(GetRValue), channel(GetGValue), channel(GetBValue)));
}

namespace {
TColor FlatTint(int32_t p1, int32_t p2, int32_t p3) {
    // The high byte is masked so only the RGB part decides.
    const COLORREF face = ColorToRGB(clBtnFace) & 0xFFFFFF;
    // A pure black or pure white button face makes this branch return the highlight colour
    // unmixed.
    if (face == 0 || face == 0xFFFFFF) return TColor(ColorToRGB(clHighlight));
    return GetNearestScreenColor(HighlightTint(p1, p2, p3));
}
}  // namespace

TColor HighlightTintDark() { return FlatTint(14, 44, 40); }
TColor HighlightTintLight() { return FlatTint(-2, 30, 72); }

namespace {
struct NamedColor {
    const char* name;
    TColor color;
};
// Values as RRGGBB in the table; turned into TColor on lookup. System colours carry the flag bit.
constexpr TColor Sys(int index) { return SystemColor(index); }
// Entries are searched in order and the first name match wins.
const NamedColor kColorNames[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0xFFD47F},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFFFCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkkhaki", 0xBDB76B}, {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B}, {"darkslategray", 0x2F4F4F},
    {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969}, {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFF0F0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF},
    {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371}, {"mediumpurple", 0x9370DB},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDBBD}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFD6347},
    {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
    {"activeborder", Sys(10)}, {"activecaption", Sys(2)}, {"appworkspace", Sys(12)}, {"background", Sys(1)},
    {"buttonface", Sys(15)}, {"buttonhighlight", Sys(20)}, {"buttonshadow", Sys(16)}, {"buttontext", Sys(18)},
    {"captiontext", Sys(9)}, {"graytext", Sys(17)}, {"highlight", Sys(13)}, {"highlighttext", Sys(14)},
    {"inactiveborder", Sys(11)}, {"inactivecaption", Sys(3)}, {"inactivecaptiontext", Sys(19)},
    {"infobackground", Sys(24)}, {"infotext", Sys(23)}, {"menu", Sys(4)}, {"menutext", Sys(7)},
    {"scrollbar", Sys(0)}, {"threeddarkshadow", Sys(21)}, {"threedface", Sys(15)}, {"threedhighlight", Sys(14)},
    {"threedlightshadow", Sys(22)}, {"threedshadow", Sys(16)}, {"window", Sys(5)}, {"windowframe", Sys(6)},
    {"windowtext", Sys(8)},
};
// The build fails unless the table holds exactly 169 entries, so adding or removing a name means
// changing this count too.
static_assert(sizeof(kColorNames) / sizeof(kColorNames[0]) == 169);

bool SameTextAscii(const std::string& a, const char* b) {
    size_t i = 0;
    // Only a is folded to lower case; b is compared as written, so table names must be lower case.
    // Both strings must end together: "Red" matches "red", "Reds" does not.
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}
}  // namespace

bool ColorByName(const std::string& name, TColor& color) {
    for (const NamedColor& entry : kColorNames)
        if (SameTextAscii(name, entry.name)) {
            // System colours carry the high bit and are returned unchanged.
            if (uint32_t(entry.color) & 0x80000000u) {
                color = entry.color;
            } else {
                const uint32_t rgb = uint32_t(entry.color);
                // Table values are RRGGBB, but RGB puts red in the low byte, so the 0xFF0000 entry
                // for red becomes RGB(255, 0, 0).
                color = TColor(RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)));
            }
            return true;
        }
    return false;
}

// --- Run-length packets ---------------------------------------------------------------------

std::vector<uint8_t> PackRuns(const uint8_t* data, size_t size) {
    // Both kinds of count stay within the 7-bit field of the control byte.
    constexpr size_t kMaxRun = 125;
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos < size) {
        // Two equal bytes start a repeat run: bytes A A A B C pack to 03 A, then 82 B C.
        if (pos + 1 < size && data[pos] == data[pos + 1]) {
            size_t run = 1;
            while (pos + run < size && run < kMaxRun && data[pos + run] == data[pos]) ++run;
            out.push_back(uint8_t(run));
            out.push_back(data[pos]);
            pos += run;
        } else {
            // A literal run stops before a byte that equals its successor (that pair repeats).
            size_t run = 1;
            while (pos + run < size && run < kMaxRun) {
                // For example, B C C packs to 81 B, then 02 C.
                if (pos + run + 1 < size && data[pos + run] == data[pos + run + 1]) break;
                ++run;
            }
            out.push_back(uint8_t(0x80 | run));
            out.insert(out.end(), data + pos, data + pos + run);
            pos += run;
        }
    }
    return out;
}

std::vector<uint8_t> UnpackRuns(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        // The low 7 bits give the count, and bit 7 selects a literal copy over a repeat.
        const size_t count = control & 0x7F;
        if (control & 0x80) {
            // Each literal run is checked against the bytes left before copying, so a short buffer
            // throws instead of reading past the end.
            if (count > size - pos) throw EInvalidGraphic("Packed bitmap data is truncated");
            out.insert(out.end(), data + pos, data + pos + count);
            pos += count;
        } else {
            if (pos >= size) throw EInvalidGraphic("Packed bitmap data is truncated");
            // A repeat packet with count 0 still consumes its value byte and adds nothing.
            out.insert(out.end(), count, data[pos++]);
        }
    }
    return out;
}
