/*
 * Turns binary data into ASCII85, PostScript run-length and Base64 text, and converts numbers to
 * and from text with a point as separator. IEASCII85Encode builds on the group encoder and moves
 * the caller's pointers, so calls can continue where the last one stopped. IEWriteBase64ToText
 * reads its stream three bytes at a time and passes each group to IEBase64Encode3. The float
 * helpers accept the locale's separator as well as "," and ".".
 */
#include "imagecore/ieutilsText.h"

#include <clocale>

#include "rtl/SysUtils.h"

int32_t IEASCII85EncodeGroup(const uint8_t*& src, int32_t count, char*& dst) {
    if (count < 1 || count > 4) return 0;
    uint32_t value = 0;
    // Bytes are packed big-endian, and a short group is padded with zeros at the low end. Example:
    // 0x41 0x42 with count 2 gives 0x41420000.
    for (int32_t i = 0; i < 4; ++i) value = (value << 8) | (i < count ? src[i] : 0u);
    src += count;
    // Only a full group of zeros becomes 'z'; a short zero group is spelled out so its length
    // survives.
    if (value == 0 && count == 4) {
        *dst++ = 'z';
        return 1;
    }
    // Five base-85 digits, most significant first; a short group keeps count + 1 of them.
    char digits[5];
    for (int32_t i = 4; i >= 0; --i) {
        digits[i] = char(value % 85 + 33);
        value /= 85;
    }
    // Example: count 1 writes the first 2 digits.
    for (int32_t i = 0; i <= count; ++i) *dst++ = digits[i];
    return count + 1;
}

int32_t IEASCII85Encode(const uint8_t*& src, int32_t count, char*& dst, int32_t& total) {
    if (count < 1) return 0;
    const char* start = dst;
    int32_t lineLength = 0;
    while (count > 0) {
        const int32_t groupSize = count < 4 ? count : 4;
        const int32_t written = IEASCII85EncodeGroup(src, groupSize, dst);
        count -= groupSize;
        total += written;
        lineLength += written;
        // Only group characters count, so a line may end at up to 79 characters. Example: 15
        // five-character groups make 75 > 74 and add a break.
        if (lineLength > 74) {
            *dst++ = '\r';
            *dst++ = '\n';
            lineLength = 0;
        }
    }
    // The terminator and its CR LF are added to the return value but not to total.
    for (char c : {'~', '>', '\r', '\n'}) *dst++ = c;
    return int32_t(dst - start);
}

int32_t IERunLengthEncodePS(const uint8_t* src, int32_t length, uint8_t* dst) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        int32_t run = 1;
        while (run < 128 && i + run < length && src[i + run] == src[i]) ++run;
        // Example: five equal bytes become 252 and the byte.
        if (run >= 2) {
            dst[out++] = uint8_t(257 - run);
            dst[out++] = src[i];
            i += run;
            continue;
        }
        // A literal stretch: every byte differs from the one before it.
        int32_t literal = 1;
        while (literal < 128 && i + literal < length && src[i + literal] != src[i + literal - 1]) ++literal;
        dst[out++] = uint8_t(literal - 1);
        for (int32_t k = 0; k < literal; ++k) dst[out++] = src[i + k];
        i += literal;
    }
    dst[out++] = 128;
    return out;
}

void IEStreamWriteLineCRLF(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    stream.WriteBuffer("\r\n", 2);
}

void IEBase64Encode3(const uint8_t* src, char* dst, int32_t count) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint32_t b0 = src[0];
    const uint32_t b1 = count > 1 ? src[1] : 0;
    const uint32_t b2 = count > 2 ? src[2] : 0;
    const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
    dst[0] = alphabet[(bits >> 18) & 0x3F];
    dst[1] = alphabet[(bits >> 12) & 0x3F];
    dst[2] = count < 2 ? '=' : alphabet[(bits >> 6) & 0x3F];
    dst[3] = count < 3 ? '=' : alphabet[bits & 0x3F];
}

void IEWriteBase64ToText(TStream& stream, TStream& textFile, int32_t lineLength) {
    // Kept as a double, so lineLength 74 gives 18.5 and the break comes after 19 groups.
    const double groupsPerLine = lineLength / 4.0;
    int32_t groupsOnLine = 0;
    uint8_t group[3];
    for (;;) {
        const int64_t got = stream.Read(group, 3);
        if (got <= 0) break;
        char text[4];
        IEBase64Encode3(group, text, int32_t(got));
        textFile.WriteBuffer(text, 4);
        if (++groupsOnLine >= groupsPerLine) {
            textFile.WriteBuffer("\n", 1);
            groupsOnLine = 0;
        }
        // A short read means the end was reached; its padded group has already been written.
        if (got < 3) break;
    }
    // Ends a partly filled line without adding a blank one after a full line.
    if (groupsOnLine > 0) textFile.WriteBuffer("\n", 1);
}

std::string IEFloatToStrDot(double value) {
    std::string text = FloatToStr(value);
    const char* localePoint = std::localeconv()->decimal_point;
    // An empty or missing locale separator falls back to '.'.
    const char point = localePoint != nullptr && localePoint[0] != 0 ? localePoint[0] : '.';
    for (char& c : text)
        if (c == ',' || c == point) c = '.';
    return text;
}

double IEStrToFloatDot(const std::string& text, double defaultValue) {
    double value = 0;
    // The text is tried as given first.
    if (TryStrToFloat(text, value)) return value;
    std::string other = text;
    size_t at = other.find(',');
    // Only the first ',' or '.' is swapped.
    if (at != std::string::npos) {
        other[at] = '.';
    } else if ((at = other.find('.')) != std::string::npos) {
        other[at] = ',';
    }
    if (TryStrToFloat(other, value)) return value;
    return defaultValue;
}
