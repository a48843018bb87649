// Portable bitmap, graymap and pixmap reading and writing.
#include "imageio/iecodecbytes.h"
#include "imageio/pnmfilt.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "rtl/SysUtils.h"

namespace {

using iecodec::Abort;

// A raster may claim at most this many bytes more than the stream still holds: a truncated file
// still loads, but a few bytes cannot make the reader allocate gigabytes.
constexpr int64_t MaxMissingBytes = int64_t{16} << 20;


// Byte-wise reading through a buffer; Read serves raw rasters from the same buffer.
class TByteReader {
public:
    explicit TByteReader(TStream& stream) : stream_(stream) {}
    // Leaves the stream right after the bytes consumed.
    ~TByteReader() {
        if (len_ > pos_) stream_.SetPosition(stream_.Position() - static_cast<int64_t>(len_ - pos_));
    }
    // The next byte, or -1 at the end of the stream.
    int Get() {
        if (pos_ == len_ && !Fill()) return -1;
        return buffer_[pos_++];
    }
    int64_t Read(uint8_t* out, int64_t count) {
        int64_t done = 0;
        while (done < count) {
            if (pos_ == len_ && !Fill()) break;
            const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(len_ - pos_));
            std::memcpy(out + done, buffer_.data() + pos_, static_cast<size_t>(n));
            pos_ += static_cast<size_t>(n);
            done += n;
        }
        return done;
    }
    // True once every byte of the stream has been consumed.
    bool AtEnd() { return pos_ == len_ && !Fill(); }
    // Bytes left in the stream, the buffered ones included.
    int64_t Remaining() {
        return static_cast<int64_t>(len_ - pos_) + std::max<int64_t>(0, stream_.Size() - stream_.Position());
    }

private:
    bool Fill() {
        buffer_.resize(8192);
        const int64_t n = stream_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
        pos_ = 0;
        len_ = n > 0 ? static_cast<size_t>(n) : 0;
        return len_ > 0;
    }
    TStream& stream_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0, len_ = 0;
};

bool IsAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The next token: "#" and the trimmed rest of its line for a comment, else a run of letters and
// digits (the character ending it is consumed). Empty at the end of the stream.
std::string ReadToken(TByteReader& reader) {
    int c = reader.Get();
    while (c >= 0 && c != '#' && !IsAlnum(c)) c = reader.Get();
    std::string token;
    if (c < 0) return token;
    if (c == '#') {
        for (c = reader.Get(); c >= 0 && c != '\r' && c != '\n'; c = reader.Get()) token += static_cast<char>(c);
        return "#" + Trim(token);
    }
    for (; c >= 0 && IsAlnum(c); c = reader.Get()) token += static_cast<char>(c);
    return token;
}

// A decimal number, or -1 for anything else (and for values beyond 32 bits).
int64_t TokenNumber(const std::string& token) {
    if (token.empty() || token.size() > 10) return -1;
    int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > 0x7FFFFFFF ? -1 : value;
}

// Trunc(value / maximum x 255), with samples above the maximum held at 255.
uint8_t Scale(int64_t value, int64_t maximum) {
    if (value >= maximum) return 255;
    return static_cast<uint8_t>(value * 255 / maximum);
}

// A two-byte P6 sample stretched to the full 16-bit range, to the nearest value, with samples above
// the maximum held at 65535. A maximum of 65535 leaves the sample as it is; a smaller one (10- or
// 12-bit files) would otherwise load nearly black.
uint16_t Widen(int64_t value, int64_t maximum) {
    if (value >= maximum) return 65535;
    return static_cast<uint16_t>((value * 65535 + maximum / 2) / maximum);
}

class TRowProgress {
public:
    TRowProgress(TProgressRec& progress, int32_t rows) : progress_(progress) {
        progress_.Counter = 0;
        progress_.Factor = 100.0 / rows;
    }
    void Step() {
        ++progress_.Counter;
        if (progress_.OnProgress)
            progress_.OnProgress(progress_.Sender, static_cast<int32_t>(progress_.Counter * progress_.Factor));
    }

private:
    TProgressRec& progress_;
};

}  // namespace

namespace {
// Once the stream has ended, the rows from y on take the value that missing samples read as in
// one pass, instead of being decoded from nothing row by row (a short file may claim millions).
bool DataEnded(TByteReader& reader, TIEBitmap& bitmap, int32_t y, double missing) {
    if (!reader.AtEnd()) return false;
    bitmap.FillRect(0, y, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1, missing);
    return true;
}
}  // namespace

void ReadPNMStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly) {
    TByteReader reader(stream);
    params.PXMComments->Clear();
    std::string magic;
    int64_t width = -1, height = -1, maximum = -1;
    int field = 0;   // 0 magic, 1 width, 2 height, 3 maximum, 4 done
    while (field < 4) {
        const std::string token = ReadToken(reader);
        if (token.empty()) break;
        if (token[0] == '#') {
            params.PXMComments->Add(token.substr(1));
            continue;
        }
        switch (field) {
            case 0:
                magic = token;
                if (magic == "P1" || magic == "P4") maximum = 1;
                break;
            case 1: width = TokenNumber(token); break;
            case 2:
                height = TokenNumber(token);
                if (magic == "P1" || magic == "P4") field = 3;
                break;
            case 3: maximum = TokenNumber(token); break;
        }
        ++field;
    }
    if (width <= 0 || height <= 0) {
        Abort(progress);
        return;
    }
    const bool bilevel = magic == "P1" || magic == "P4";
    const bool known = bilevel || magic == "P2" || magic == "P3" || magic == "P5" || magic == "P6";
    // A maximum of 0 would divide by zero; above 65535 the samples have no defined width.
    if (!known || maximum <= 0 || maximum > 65535) {
        Abort(progress);
        return;
    }
    params.ColorMap.clear();
    params.Width = static_cast<int32_t>(width);
    params.Height = static_cast<int32_t>(height);
    params.DpiX = IEDefaultDpiX;
    params.DpiY = IEDefaultDpiY;
    const int samples = magic == "P3" || magic == "P6" ? 3 : 1;
    const int sampleBytes = maximum > 255 ? 2 : 1;
    params.BitsPerSample = bilevel ? 1 : (magic == "P6" && maximum > 255 ? 16 : 8);
    params.SamplesPerPixel = samples;
    if (headerOnly) return;

    // Beyond 2^40 pixels the byte counts below could overflow; no such raster can be loaded.
    if (width * height > (int64_t{1} << 40)) {
        Abort(progress);
        return;
    }
    // Every sample needs at least one byte of the stream (a P4 pixel one bit).
    const int64_t rasterBytes = magic == "P4" ? (width + 7) / 8 * height
                                : magic == "P5" || magic == "P6" ? width * height * samples * sampleBytes
                                                                  : width * height * samples;
    if (rasterBytes - reader.Remaining() > MaxMissingBytes) {
        Abort(progress);
        return;
    }
    const bool wide = magic == "P6" && maximum > 255 && params.NativePixelFormat;
    const TIEPixelFormat format = bilevel ? ie1g : wide ? ieRGB48 : ie24RGB;
    if (!bitmap.Allocate(params.Width, params.Height, format)) {
        Abort(progress);
        return;
    }
    TRowProgress rows(progress, params.Height);
    const int32_t w = params.Width;

    if (magic == "P1") {
        // Rows start all white; a "1" turns its pixel black.
        bitmap.Fill(1);
        int32_t x = 0, y = 0;
        uint8_t* row = bitmap.GetScanline(0);
        for (int c = reader.Get(); c >= 0; c = reader.Get()) {
            if (c != '0' && c != '1') continue;
            if (c == '1') row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
            if (++x == w) {
                x = 0;
                if (++y == params.Height) break;
                rows.Step();
                row = bitmap.GetScanline(y);
            }
        }
        return;
    }
    if (magic == "P2" || magic == "P3") {
        for (int32_t y = 0; y < params.Height; ++y) {
            if (DataEnded(reader, bitmap, y, 0)) break;
            uint8_t* row = bitmap.GetScanline(y);
            for (int32_t x = 0; x < w; ++x) {
                uint8_t value[3] = {};
                for (int s = 0; s < samples; ++s)
                    value[s] = Scale(std::max<int64_t>(0, TokenNumber(ReadToken(reader))), maximum);
                uint8_t* pixel = row + size_t(x) * 3;
                pixel[0] = value[samples == 3 ? 2 : 0];
                pixel[1] = value[samples == 3 ? 1 : 0];
                pixel[2] = value[0];
            }
            rows.Step();
        }
        return;
    }
    if (magic == "P4") {
        const int64_t rowBytes = (width + 7) / 8;
        std::vector<uint8_t> line(static_cast<size_t>(rowBytes));
        for (int32_t y = 0; y < params.Height; ++y) {
            if (DataEnded(reader, bitmap, y, 1)) break;
            const int64_t got = reader.Read(line.data(), rowBytes);
            // 1 = black in the file, 1 = white in the bitmap; missing bytes stay white.
            uint8_t* row = bitmap.GetScanline(y);
            for (int64_t i = 0; i < rowBytes; ++i) row[i] = i < got ? static_cast<uint8_t>(~line[size_t(i)]) : 0xFF;
            rows.Step();
        }
        return;
    }
    // P5 and P6.
    const int64_t rowBytes = width * samples * sampleBytes;
    std::vector<uint8_t> line(static_cast<size_t>(rowBytes));
    for (int32_t y = 0; y < params.Height; ++y) {
        if (DataEnded(reader, bitmap, y, 0)) break;
        std::fill(line.begin(), line.end(), uint8_t{0});
        reader.Read(line.data(), rowBytes);
        uint8_t* row = bitmap.GetScanline(y);
        if (wide) {
            auto* pixel = reinterpret_cast<uint16_t*>(row);
            for (int64_t i = 0; i < width * 3; ++i)
                pixel[i] = Widen(line[size_t(i) * 2] << 8 | line[size_t(i) * 2 + 1], maximum);
        } else {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t value[3];
                for (int s = 0; s < samples; ++s) {
                    const uint8_t* at = &line[(size_t(x) * samples + size_t(s)) * size_t(sampleBytes)];
                    if (sampleBytes == 1) {
                        value[s] = maximum < 255 ? Scale(at[0], maximum) : at[0];
                    } else if (magic == "P6") {
                        value[s] = static_cast<uint8_t>(Widen(at[0] << 8 | at[1], maximum) >> 8);   // its high byte
                    } else {
                        value[s] = Scale(at[0] << 8 | at[1], maximum);
                    }
                }
                uint8_t* pixel = row + size_t(x) * 3;
                pixel[0] = value[samples == 3 ? 2 : 0];
                pixel[1] = value[samples == 3 ? 1 : 0];
                pixel[2] = value[0];
            }
        }
        rows.Step();
    }
}

void WritePNMStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    bool failedWrite = false;
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    if (width <= 0 || height <= 0) {
        Abort(progress);
        return;
    }
    std::string comments;
    for (int32_t i = 0; i < params.PXMComments->Count(); ++i)
        comments += "\n# " + params.PXMComments->Strings(i) + "\n";
    const std::string size = comments + std::to_string(width) + " " + std::to_string(height);

    // The pixels always come from a bitmap of the format the chosen form is written from: a copy
    // when the caller's is in another one.
    const TIEPixelFormat source = bitmap.GetPixelFormat();
    enum { Bilevel, Gray, Wide24, Wide48, Colour } form;
    if (source == ie1g || (params.BitsPerSample == 1 && params.SamplesPerPixel == 1))
        form = Bilevel;
    else if (params.BitsPerSample == 8 && params.SamplesPerPixel == 1)
        form = Gray;
    else if (source == ieRGB48)
        form = Wide48;
    else if (params.BitsPerSample == 16 && params.SamplesPerPixel == 3)
        form = Wide24;
    else
        form = Colour;
    const TIEPixelFormat needed = form == Bilevel ? ie1g : form == Wide48 ? ieRGB48 : ie24RGB;
    TIEBitmap copy;
    TIEBitmap* work = &bitmap;
    if (source != needed) {
        copy.Assign(&bitmap);
        copy.SetPixelFormat(needed);
        work = &copy;
    }

    std::string header;
    switch (form) {
        case Bilevel: header = "P4 " + size + "\n"; break;
        case Gray: header = "P5 " + size + " 255\n"; break;
        case Wide24:
        case Wide48: header = "P6 " + size + " 65535\n"; break;
        case Colour: header = "P6 " + size + " 255\n"; break;
    }
    IEStreamWriteChecked(stream, failedWrite, header.data(), static_cast<int64_t>(header.size()));

    TRowProgress rows(progress, height);
    const size_t rowBytes = form == Bilevel ? (size_t(width) + 7) / 8
                            : form == Gray   ? size_t(width)
                            : form == Colour ? size_t(width) * 3
                                             : size_t(width) * 6;
    std::vector<uint8_t> line(rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = work->GetScanline(y);
        if (form == Bilevel)
            for (size_t i = 0; i < rowBytes; ++i) line[i] = static_cast<uint8_t>(~row[i]);
        for (int32_t x = 0; x < width && form != Bilevel; ++x) {
            switch (form) {
                case Bilevel: break;
                case Gray: {
                    const uint8_t* p = row + size_t(x) * 3;
                    line[size_t(x)] = static_cast<uint8_t>(IERGBToGray(p[2] << 16 | p[1] << 8 | p[0]));
                    break;
                }
                case Colour: {
                    const uint8_t* p = row + size_t(x) * 3;
                    line[size_t(x) * 3] = p[2];
                    line[size_t(x) * 3 + 1] = p[1];
                    line[size_t(x) * 3 + 2] = p[0];
                    break;
                }
                case Wide24: {
                    const uint8_t* p = row + size_t(x) * 3;
                    for (int s = 0; s < 3; ++s) {
                        const uint16_t v = static_cast<uint16_t>(p[2 - s] * 257);
                        line[size_t(x) * 6 + size_t(s) * 2] = static_cast<uint8_t>(v >> 8);
                        line[size_t(x) * 6 + size_t(s) * 2 + 1] = static_cast<uint8_t>(v);
                    }
                    break;
                }
                case Wide48: {
                    const auto* p = reinterpret_cast<const uint16_t*>(row) + size_t(x) * 3;
                    for (int s = 0; s < 3; ++s) {
                        line[size_t(x) * 6 + size_t(s) * 2] = static_cast<uint8_t>(p[s] >> 8);
                        line[size_t(x) * 6 + size_t(s) * 2 + 1] = static_cast<uint8_t>(p[s]);
                    }
                    break;
                }
            }
        }
        IEStreamWriteChecked(stream, failedWrite, line.data(), static_cast<int64_t>(rowBytes));
        rows.Step();
    }
    if (failedWrite) Abort(progress);
}
