// The debug log.

#include "imagecore/ieioservices.h"

#include <cerrno>
#include <ctime>
#include <fstream>

// ---------------------------------------------------------------------------------------------
// Debug log

void WriteDebugLog(const std::string& message) {
    if (IEDebugLogFileName.empty()) return;
    IEAppendLogLine(IEDebugLogFileName, message);
}

void IEAppendLogLine(const std::string& fileName, const std::string& message) {
    // The file is opened for each line and closed on return, so each line is added at the end of
    // whatever is already there. Binary mode writes '\n' untranslated.
    std::ofstream log(fileName, std::ios::out | std::ios::app | std::ios::binary);
    if (!log) throw EInOutError("I/O error " + IntToStr(errno) + ": " + fileName);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local struct rather than a shared buffer.
    localtime_r(&now, &local);
    char date[64] = {0};
    char time[64] = {0};
    // %x and %X give the locale's date and time forms.
    std::strftime(date, sizeof date, "%x", &local);   // short date format
    std::strftime(time, sizeof time, "%X", &local);   // long time format
    log << date << ' ' << time << " : " << message << '\n';
    log.flush();
    // This second check catches write or flush failures after a successful open.
    if (!log) throw EInOutError("I/O error " + IntToStr(errno) + ": " + fileName);
}
