/*
 * Converts SWF record values to and from the text of XML attributes. The settings class names and
 * places the external data files. The free functions read and write colours in three text forms,
 * and rectangles, points, matrices and colour transforms in coordinates divided by the thread's
 * XMLUnitScale. Byte blocks and escaped strings go to hexadecimal text and back. Writers leave out
 * some zero or absent values and the matching readers put defaults back, so each Write must stay
 * in step with its Read. Hexadecimal parsing goes through HexByteAt, which raises EConvertError on
 * a bad pair.
 */
#include "swf/SWFXMLTools.h"

#include <cmath>
#include <limits>

// Starts at 1, so a thread that never sets it reads and writes twips.
thread_local uint8_t XMLUnitScale = 1;

namespace {

// Indexed by the dk kind constants; MakeDataFileName puts the entry for a kind into the file name.
const char* const DataKindNames[] = {"", "image", "sound", "video", "font", "actions", "notident"};

// Only a leading PathDelim counts as absolute, so a path that begins with a drive letter is
// treated as relative.
bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == PathDelim; }

// The scale as a divisor; a scale of 0 would mean no unit at all and is taken as twips.
int32_t UnitScale() { return XMLUnitScale == 0 ? 1 : XMLUnitScale; }

// A floating attribute as 16.16 fixed point. Rounded to the nearest unit so that the decimal text
// a writer made from a fixed value gives that same value back.
int32_t FixedValue(const Variant& value) {
    // Example: 1.5 times 65536 gives 98304, and -0.5 gives -32768.
    const double fixed = std::round(value.AsDouble() * 65536.0);
    // A NaN would make the cast below undefined, so it reads as 0.
    if (std::isnan(fixed)) return 0;
    // Values beyond the 32-bit range, infinities included, are clamped rather than passed to the
    // cast.
    if (fixed >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (fixed <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(fixed);
}

// Gives 0 to 15 for a hexadecimal digit in either case, and -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte of the two hexadecimal digits at position; EConvertError when they are not two digits.
uint8_t HexByteAt(std::string_view text, size_t position) {
    // A position past the end gives an empty pair, and a pair cut short by the end of the text has
    // one character, so both fail the length check.
    const std::string_view pair = position < text.size() ? text.substr(position, 2) : std::string_view();
    const int high = pair.size() == 2 ? HexDigit(pair[0]) : -1;
    const int low = pair.size() == 2 ? HexDigit(pair[1]) : -1;
    // The message shows the bad pair after '$', e.g. "$G1"; a short pair shows as "$" or "$5".
    if (high < 0 || low < 0) throw EConvertError(Format(SInvalidInteger, "$" + std::string(pair)));
    return static_cast<uint8_t>(high * 16 + low);
}

// Masking first lets callers pass a shifted 32-bit value such as Color >> 8 and still get exactly
// two digits.
std::string Hex2(uint32_t value) { return IntToHex(value & 0xFF, 2); }

// An integer colour text (decimal, or hexadecimal after "$") as its low 32 bits.
uint32_t ColorNumber(const std::string& text) { return static_cast<uint32_t>(StrToInt64(text)); }

// A missing attribute reads as empty text, which the colour readers turn into a zero colour.
std::string AttributeText(const IXMLNode& Node, const std::string& Name) {
    return Node.HasAttribute(Name) ? VarToStr(Node.Attributes(Name)) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

std::string TXMLReadWriteSettings::MakeDataFileName(uint8_t Kind) {
    // A kind outside the name table gets no kind name instead of a read past the table. Example:
    // FilePrefix "clip", kind dkSound, counter 7 and ".dat" give "clipsound7.dat", and the counter
    // is left at 8.
    const char* kindName = Kind < std::size(DataKindNames) ? DataKindNames[Kind] : "";
    return FilePrefix + kindName + IntToStr(FileCounter++) + Extension;
}

// With OneDataDir every kind shares DataDir. Otherwise each kind has its own directory, and a kind
// without one, dkNotIdent for instance, starts from an empty one.
std::string TXMLReadWriteSettings::GetDataDir(uint8_t Kind) const {
    std::string dir;
    if (OneDataDir) {
        dir = DataDir;
    } else {
        switch (Kind) {
            case dkImage: dir = ImageDir; break;
            case dkSound: dir = SoundDir; break;
            case dkVideo: dir = VideoDir; break;
            case dkFont: dir = FontDir; break;
            case dkActions: dir = ActionsDir; break;
            default: break;
        }
    }
    // Data files lie where the reader looks for them: a relative directory is under BaseDir.
    if (!IsAbsolutePath(dir) && !BaseDir.empty()) dir = IncludeTrailingPathDelimiter(BaseDir) + dir;
    // With a non-empty BaseDir, an empty kind directory has already become BaseDir itself.
    // Example: BaseDir "/doc", ImageDir "img" and OneDataDir false give "/doc/img/".
    return dir.empty() ? dir : IncludeTrailingPathDelimiter(dir);
}

std::string TXMLReadWriteSettings::ExpandPath(uint8_t Kind, const std::string& FileName) const {
    (void)Kind;
    // Empty or absolute names, and any name when BaseDir is empty, are returned unchanged; Kind
    // plays no part. Example: BaseDir "/doc" and "img/a.dat" give "/doc/img/a.dat".
    if (FileName.empty() || IsAbsolutePath(FileName) || BaseDir.empty()) return FileName;
    return IncludeTrailingPathDelimiter(BaseDir) + FileName;
}

std::string TXMLReadWriteSettings::GetRelativeDataDir(uint8_t Kind) const {
    const std::string dir = GetDataDir(Kind);
    if (BaseDir.empty()) return dir;
    const std::string base = ExcludeTrailingPathDelimiter(BaseDir);
    // A plain text prefix test on both paths without their trailing delimiters; a directory
    // outside BaseDir is returned as GetDataDir gave it.
    if (!ExcludeTrailingPathDelimiter(dir).starts_with(base)) return dir;
    return ExtractRelativePath(IncludeTrailingPathDelimiter(BaseDir), dir);
}

// ---------------------------------------------------------------------------------------------
// Attributes and colours

Variant ReadXMLAttr(const IXMLNode& Node, const std::string& Name, const Variant& Default) {
    return Node.HasAttribute(Name) ? Node.Attributes(Name) : Default;
}

Variant RequiredXMLAttr(const IXMLNode& Node, const std::string& Name) {
    return Node.Attributes(Name);
}

std::vector<IXMLNode> XMLChildElements(const IXMLNode& Node) {
    std::vector<IXMLNode> result;
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        IXMLNode child = children[i];
        // Only element nodes are kept, so indices into the result differ from ChildNodes indices
        // when text or comments lie between elements.
        if (child.NodeType() == TNodeType::ntElement) result.push_back(child);
    }
    return result;
}

std::string RGBToXMLString(uint8_t Format, const TSWFRGBRec& Color) {
    switch (Format) {
        // Red is the low byte. Example: R 1, G 2, B 3 gives 197121 here, "$030201" in format 1 and
        // "#010203" in format 2.
        case 0: return IntToStr(Color.R | (Color.G << 8) | (Color.B << 16));
        case 1: return "$" + Hex2(Color.B) + Hex2(Color.G) + Hex2(Color.R);
        case 2: return "#" + Hex2(Color.R) + Hex2(Color.G) + Hex2(Color.B);
        // An unknown format writes an empty attribute, which ReadXMLColorRGB reads back as the
        // zero record.
        default: return {};
    }
}

std::string RGBAToXMLString(TSWFRGBARec Color, uint8_t Format) {
    // The bytes are taken by shifting alone; Hex2 masks each one to its low byte.
    const uint32_t r = Color, g = Color >> 8, b = Color >> 16, a = Color >> 24;
    switch (Format) {
        // The packed value prints as signed, so an alpha of 128 or more gives a negative number.
        // Example: 0xFF0000FF (opaque red) gives "-16776961" here, "$FF0000FF" in format 1 and
        // "#FFFF0000" in format 2.
        case 0: return IntToStr(static_cast<int32_t>(Color));
        case 1: return "$" + Hex2(a) + Hex2(b) + Hex2(g) + Hex2(r);
        case 2: return "#" + Hex2(a) + Hex2(r) + Hex2(g) + Hex2(b);
        default: return {};
    }
}

void WriteXMLColorRGB(const IXMLNode& Node, uint8_t Format, const std::string& Name, const TSWFRGBRec& Color) {
    IXMLNode(Node).SetAttribute(Name, RGBToXMLString(Format, Color));
}

void WriteXMLColorRGBA(const IXMLNode& Node, TSWFRGBARec Color, uint8_t Format, const std::string& Name) {
    IXMLNode(Node).SetAttribute(Name, RGBAToXMLString(Color, Format));
}

TSWFRGBRec ReadXMLColorRGB(const IXMLNode& Node, const std::string& Name) {
    const std::string text = AttributeText(Node, Name);
    // A missing or empty attribute gives the value-initialised record.
    if (text.empty()) return TSWFRGBRec{};
    // The '#' form takes the three pairs after '#' as red, green and blue. Fewer than six digits
    // raise EConvertError, and digits after the sixth are ignored.
    if (text[0] == '#') return TSWFRGBRec{HexByteAt(text, 1), HexByteAt(text, 3), HexByteAt(text, 5)};
    // The '$' and decimal forms both go through StrToInt64 as one packed number before
    // SWFRGBAToRGB.
    return SWFRGBAToRGB(ColorNumber(text));
}

TSWFRGBARec ReadXMLColorRGBA(const IXMLNode& Node, const std::string& Name) {
    return XMLStringToRGBA(AttributeText(Node, Name));
}

TSWFRGBARec XMLStringToRGBA(const std::string& S) {
    if (S.empty()) return 0;
    // The "#" and "$" forms are looked at up to their 8 digits. Decimal values are read whole:
    // the signed decimal form of a colour takes up to 11 characters.
    if (S[0] == '#') {
        const std::string_view digits = std::string_view(S).substr(1, 8);
        // With eight digits the text is "#AARRGGBB", so alpha comes from offset 0 and the colour
        // from offsets 2, 4 and 6. Otherwise the first six digits are red, green and blue with
        // alpha 255. Example: "#80FF0000" gives red with alpha 128, "#FF0000" opaque red, and
        // "#FF00" raises EConvertError.
        if (digits.size() == 8)
            return MakeSWFRGBA(HexByteAt(digits, 2), HexByteAt(digits, 4), HexByteAt(digits, 6), HexByteAt(digits, 0));
        return MakeSWFRGBA(HexByteAt(digits, 0), HexByteAt(digits, 2), HexByteAt(digits, 4), 255);
    }
    // Only "$" and at most eight digits are parsed; any characters after the eighth digit are cut
    // off first.
    if (S[0] == '$') return ColorNumber(S.substr(0, 9));
    // Decimal text is passed whole, and a negative value keeps its low 32 bits, so "-1" gives
    // 0xFFFFFFFF.
    return ColorNumber(S);
}

// ---------------------------------------------------------------------------------------------
// Rectangles, points, matrices and colour transforms

int32_t ToXMLUnits(int32_t Twips) { return Twips / UnitScale(); }

// Example at pixel scale 20: "1.5" gives 30 twips. At scale 1 the value is only made an integer.
int32_t FromXMLUnits(const Variant& Value) { return Variant(Value.AsDouble() * UnitScale()).AsInteger(); }

int32_t ReadXMLTwips(const IXMLNode& Node, const std::string& Name) {
    // The attribute is read without a default, so a missing one is left to the conversion, as with
    // RequiredXMLAttr.
    return FromXMLUnits(Node.Attributes(Name));
}

void WriteXMLRect(const IXMLNode& Node, const TRect& R) {
    IXMLNode node(Node);
    const int32_t scale = UnitScale();
    // Zero minimums are left out, and ReadXMLRect defaults them back to 0; the maximums are always
    // written. The division truncates, so at scale 20 a bound of 30 twips is written as 1 and
    // reads back as 20.
    if (R.Left != 0) node.SetAttribute("XMin", R.Left / scale);
    if (R.Top != 0) node.SetAttribute("YMin", R.Top / scale);
    node.SetAttribute("XMax", R.Right / scale);
    node.SetAttribute("YMax", R.Bottom / scale);
}

TRect ReadXMLRect(const IXMLNode& Node) {
    TRect r;
    r.Left = FromXMLUnits(ReadXMLAttr(Node, "XMin", 0));
    r.Top = FromXMLUnits(ReadXMLAttr(Node, "YMin", 0));
    // The maximums have no default, matching the writer, which always writes them.
    r.Right = FromXMLUnits(Node.Attributes("XMax"));
    r.Bottom = FromXMLUnits(Node.Attributes("YMax"));
    return r;
}

TPoint ReadXMLPoint(const IXMLNode& Node, const std::string& Name) {
    return TPoint{FromXMLUnits(Node.Attributes("X" + Name)), FromXMLUnits(Node.Attributes("Y" + Name))};
}

void WriteXMLMatrix(const IXMLNode& Node, const TSWFMatrixRec& M, const std::string& Name) {
    // The matrix goes into a child element named Name, which ReadXMLMatrix finds with FindNode
    // under the same name.
    IXMLNode child = IXMLNode(Node).AddChild(Name);
    const int32_t scale = UnitScale();
    // Zero translations are left out, and the reader sets a translation only when its attribute is
    // present.
    if (M.TranslateX != 0) child.SetAttribute("X", M.TranslateX / scale);
    if (M.TranslateY != 0) child.SetAttribute("Y", M.TranslateY / scale);
    if (M.HasScale) {
        // The 16.16 fixed values are written as decimals, e.g. 98304 as 1.5; FixedValue turns them
        // back.
        child.SetAttribute("ScaleX", M.ScaleX / 65536.0);
        child.SetAttribute("ScaleY", M.ScaleY / 65536.0);
    }
    if (M.HasSkew) {
        child.SetAttribute("SkewX", M.SkewX / 65536.0);
        child.SetAttribute("SkewY", M.SkewY / 65536.0);
    }
}

TSWFMatrixRec ReadXMLMatrix(const IXMLNode& Node, const std::string& Name) {
    TSWFMatrixRec m;
    const IXMLNode child = Node.ChildNodes().FindNode(Name);
    // Without such a child the record is returned as default-constructed.
    if (!child) return m;
    // ScaleX alone marks the pair as present. ScaleY is then read without a default, which matches
    // the writer, since it always writes both.
    if (child.HasAttribute("ScaleX")) {
        m.HasScale = true;
        m.ScaleX = FixedValue(child.Attributes("ScaleX"));
        m.ScaleY = FixedValue(child.Attributes("ScaleY"));
    }
    if (child.HasAttribute("SkewX")) {
        m.HasSkew = true;
        m.SkewX = FixedValue(child.Attributes("SkewX"));
        m.SkewY = FixedValue(child.Attributes("SkewY"));
    }
    if (child.HasAttribute("X")) m.TranslateX = FromXMLUnits(child.Attributes("X"));
    if (child.HasAttribute("Y")) m.TranslateY = FromXMLUnits(child.Attributes("Y"));
    return m;
}

void WriteXMLColorTransform(const IXMLNode& Node, const TSWFColorTransformRec& C) {
    IXMLNode child = IXMLNode(Node).AddChild("ColorTransform");
    // Alpha is always written, so the reader never falls back on its default of true.
    child.SetAttribute("Alpha", C.HasAlpha);
    if (C.HasAdd) {
        child.SetAttribute("AddR", C.AddR);
        child.SetAttribute("AddG", C.AddG);
        child.SetAttribute("AddB", C.AddB);
        // Alpha terms are written only with HasAlpha, and the reader ignores AddA and MultA when
        // Alpha is false.
        if (C.HasAlpha) child.SetAttribute("AddA", C.AddA);
    }
    if (C.HasMult) {
        child.SetAttribute("MultR", C.MultR);
        child.SetAttribute("MultG", C.MultG);
        child.SetAttribute("MultB", C.MultB);
        if (C.HasAlpha) child.SetAttribute("MultA", C.MultA);
    }
}

TSWFColorTransformRec ReadXMLColorTransform(const IXMLNode& Node) {
    TSWFColorTransformRec c;
    const IXMLNode child = Node.ChildNodes().FindNode("ColorTransform");
    if (!child) return c;
    // Without an Alpha attribute, the transform is taken to have alpha terms.
    c.HasAlpha = child.HasAttribute("Alpha") ? child.Attributes("Alpha").AsBool() : true;
    auto has = [&](const char* name) { return child.HasAttribute(name); };
    // Each term is narrowed to int16_t after the integer conversion.
    auto term = [&](const char* name, int defaultValue) {
        return static_cast<int16_t>(ReadXMLAttr(child, name, defaultValue).AsInteger());
    };
    // A group counts as present when any of its attributes is, and its missing members then get
    // defaults. Example: only MultR="128" gives HasMult, with MultR 128 and MultG and MultB 256.
    c.HasAdd = has("AddR") || has("AddG") || has("AddB") || (c.HasAlpha && has("AddA"));
    if (c.HasAdd) {
        c.AddR = term("AddR", 0);
        c.AddG = term("AddG", 0);
        c.AddB = term("AddB", 0);
        if (c.HasAlpha) c.AddA = term("AddA", 0);
    }
    c.HasMult = has("MultR") || has("MultG") || has("MultB") || (c.HasAlpha && has("MultA"));
    if (c.HasMult) {
        c.MultR = term("MultR", 256);
        c.MultG = term("MultG", 256);
        c.MultB = term("MultB", 256);
        // An absent alpha factor keeps the alpha as it is, like the colour factors.
        if (c.HasAlpha) c.MultA = term("MultA", 256);
    }
    return c;
}

// ---------------------------------------------------------------------------------------------
// Byte blocks and escapes

std::string BytesToHex(const void* Data, size_t Count) {
    // Null data or a zero count gives empty text.
    if (Data == nullptr || Count == 0) return {};
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t* bytes = static_cast<const uint8_t*>(Data);
    // The text is sized up front and filled by index, two characters per byte, e.g. 0x0A as "0A".
    std::string text(Count * 2, '0');
    for (size_t i = 0; i < Count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

TBytes HexToBytes(std::string_view Hex) {
    // There are Size / 2 pairs, so a last odd digit is never read. Example: "0AF" gives the single
    // byte 0x0A.
    TBytes bytes(Hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = HexByteAt(Hex, 2 * i);
    return bytes;
}

std::string PercentEscape(const std::string& S) {
    std::string result;
    result.reserve(S.size());
    for (char c : S) {
        // Bytes are compared as unsigned, so bytes of 128 and above stay as they are. '%' is
        // escaped so that the unescaper never takes a literal one for an escape. Example: "a%\n"
        // becomes "a%25%0A".
        if (static_cast<unsigned char>(c) < 32 || c == '%')
            result += "%" + Hex2(static_cast<unsigned char>(c));
        else
            result += c;
    }
    return result;
}

std::string PercentUnescape(const std::string& S) {
    std::string result;
    result.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] != '%') {
            result += S[i];
            continue;
        }
        // The two characters after '%' must be hexadecimal; a '%' at the end, or one followed by a
        // single digit, raises EConvertError. Any byte value is accepted, not only those the
        // escaper writes.
        result += static_cast<char>(HexByteAt(S, i + 1));
        // Skips the two digits; the loop's own increment then moves to the character after them.
        i += 2;
    }
    return result;
}
