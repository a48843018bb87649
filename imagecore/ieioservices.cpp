// Arithmetic CMYK conversions and the debug log.

#include "imagecore/ieioservices.h"

#include <cerrno>
#include <ctime>
#include <fstream>

int32_t RGBToCMYK(int32_t color) {
    const uint32_t value = static_cast<uint32_t>(color);
    const uint32_t r = (value >> 16) & 0xFF;
    const uint32_t g = (value >> 8) & 0xFF;
    const uint32_t b = value & 0xFF;
    uint32_t k = r > g ? r : g;
    if (b > k) k = b;
    if (k == 0) k = 1;
    return static_cast<int32_t>((r * 255 / k) | ((g * 255 / k) << 8) | ((b * 255 / k) << 16) | (k << 24));
}

void CMYKToRGB(int32_t cmyk, TRGB& rgb) {
    const uint32_t value = static_cast<uint32_t>(cmyk);
    const uint32_t k = value >> 24;
    rgb.r = static_cast<uint8_t>((value & 0xFF) * k / 255);
    rgb.g = static_cast<uint8_t>(((value >> 8) & 0xFF) * k / 255);
    rgb.b = static_cast<uint8_t>(((value >> 16) & 0xFF) * k / 255);
}

// ---------------------------------------------------------------------------------------------
// Debug log

void WriteDebugLog(const std::string& message) {
    if (IEDebugLogFileName.empty()) return;
    IEAppendLogLine(IEDebugLogFileName, message);
}

void IEAppendLogLine(const std::string& fileName, const std::string& message) {
    std::ofstream log(fileName, std::ios::out | std::ios::app | std::ios::binary);
    if (!log) throw EInOutError("I/O error " + IntToStr(errno) + ": " + fileName);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = {0};
    char time[64] = {0};
    std::strftime(date, sizeof date, "%x", &local);   // short date format
    std::strftime(time, sizeof time, "%X", &local);   // long time format
    log << date << ' ' << time << " : " << message << '\n';
    log.flush();
    if (!log) throw EInOutError("I/O error " + IntToStr(errno) + ": " + fileName);
}
