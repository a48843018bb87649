// Saving the image as text: an encoded image file spelled out as a source-code constant, as
// Base64 lines, or the image drawn with characters.

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "imagecore/ieutilsText.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

void WriteLine(TStream& text, const std::string& line) {
    const std::string withEnd = line + "\n";
    text.WriteBuffer(withEnd.data(), int64_t(withEnd.size()));
}

std::string Hex2(uint8_t value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", value);
    return digits;
}

// The constant's name comes from the file name: without the folder, so that it is one
// identifier, and with every character an identifier cannot hold ("." of the extension first of
// all) turned into "_".
std::string ConstNameOf(const WideString& fileName) {
    std::string name = UTF8Encode(fileName);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) name.insert(0, "_");
    return name;
}

// The bytes as literals of prefix plus two hex digits, separated by ",": a line is written (with
// indent) each time the pending text grows past 70 characters; the last byte closes the last line
// followed by tail.
void WriteByteList(TStream& text, const uint8_t* bytes, int64_t size, const std::string& prefix,
                   const std::string& indent, const std::string& tail) {
    std::string line;
    for (int64_t i = 0; i + 1 < size; ++i) {
        line += prefix + Hex2(bytes[i]) + ",";
        if (line.size() > 70) {
            WriteLine(text, indent + line);
            line.clear();
        }
    }
    WriteLine(text, indent + line + prefix + Hex2(bytes[size - 1]) + tail);
}

// One character per pixel, darkest first; grey 255 (pure white) takes the last character, as the
// index grey / 255 * 9 would run one past the ramp.
void WriteCharacterPicture(TStream& text, TIEBitmap& bitmap) {
    static const char ramp[] = "W@#*+:., ";
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    for (int32_t row = 0; row < height; ++row) {
        const auto* pixel = reinterpret_cast<const TRGB*>(bitmap.GetScanline(row));
        std::string line(size_t(width), ' ');
        for (int32_t x = 0; x < width; ++x) {
            const int32_t grey = (pixel[x].r * IEGrayWeightRed + pixel[x].g * IEGrayWeightGreen +
                                  pixel[x].b * IEGrayWeightBlue) / 100;
            int32_t index = int32_t(double(grey) / 255.0 * 9.0);
            if (index > 8) index = 8;
            line[size_t(x)] = ramp[index];
        }
        WriteLine(text, line);
    }
}

}  // namespace

void TVuridArIO::SaveToText(const WideString& fileName, int32_t imageFormat, uint8_t textKind) {
    if (textKind <= 2) {
        // The encoding runs here, synchronously, even when the component hands calls to worker
        // threads: its bytes are read as soon as it returns.
        const bool wasAsync = RunAsync();
        SetRunAsync(false);
        TMemoryStream encoded;
        AbortFlag = false;
        SaveToStream(encoded, imageFormat);
        SetRunAsync(wasAsync);
        const int64_t size = encoded.Size();
        // A failed or empty encoding writes no text file: a declaration of nothing, or of half an
        // image, would look like a whole one.
        if (AbortFlag || size <= 0) {
            AbortFlag = true;
            return;
        }
        encoded.SetPosition(0);
        const uint8_t* bytes = encoded.Memory();
        const std::string constName = ConstNameOf(fileName);
        const std::string sizeName = constName + "_Size";

        // Written beside its name and put in place when whole, as every save is.
        bool failed = false;
        WriteFileSafely(fileName, failed, [&](TStream& text) {
            if (textKind == 0) {
                WriteLine(text, "const");
                WriteLine(text, "  " + sizeName + " = " + std::to_string(size) + ";");
                WriteLine(text, "  " + constName + " : array [0.." + sizeName + "-1] of byte = (");
                WriteByteList(text, bytes, size, "$", "    ", ");");
            } else if (textKind == 1) {
                WriteLine(text, "\\\\ Size=" + std::to_string(size));
                WriteByteList(text, bytes, size, "0x", "", "");
            } else {
                IEWriteBase64ToText(encoded, text, 76);
            }
        });
    } else {
        // Other kinds than the character picture write an empty file.
        bool failed = false, drawn = false;
        WriteFileSafely(fileName, failed, [&](TStream& text) {
            drawn = textKind == 3 && MakeConsistentBitmap(IEPixelFormatSet(ie24RGB));
            if (drawn) WriteCharacterPicture(text, *ieBitmap_);
        });
        if (!drawn) return;
    }
    ioParams_->FileName = fileName;
}
