#include "player/avm1/SWFPlayerAVMDateMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace avmlib {

namespace {

constexpr double kMsPerHour = 3600000.0, kMsPerMinute = 60000.0, kMsPerSecond = 1000.0;
constexpr double kMaxTime = 8.64e15;

// The remainder of A / B taking the sign of B, as the calendar formulas need.
double Modulo(double A, double B) {
    const double r = std::fmod(A, B);
    return r < 0 ? r + B : r;
}

bool IsLeapYear(double Year) {
    return Modulo(Year, 4) == 0 && (Modulo(Year, 100) != 0 || Modulo(Year, 400) == 0);
}

// Times the calendar functions accept: the clip range with room for a local offset and the
// setters' intermediate values. Beyond it a year step of 1 can vanish in rounding, and the
// search in YearFromTime would never end.
bool InCalendarRange(double Time) { return std::fabs(Time) <= 1e17; }

double TimeFromYear(double Year) { return kMsPerDay * DayFromYear(Year); }

// Day of the year on which each month starts, in a common year.
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

double MonthStart(int Month, bool Leap) { return kMonthStart[Month] + (Leap && Month >= 2 ? 1 : 0); }

double DayWithinYear(double Time) { return Day(Time) - DayFromYear(YearFromTime(Time)); }

// The years below 100 of Date.UTC and the constructor count from 1900: 0..99 mean 1900..1999,
// and -70 means 1830.
double FullYear(double Year) {
    const double year = std::trunc(Year);
    return year < 100 ? 1900 + year : Year;
}

// The fields of a time in setter order.
struct TFields {
    double Values[7];  // year, month, date, hours, minutes, seconds, milliseconds
};

TFields Split(double Time) {
    const double within = TimeWithinDay(Time);
    return {{YearFromTime(Time), MonthFromTime(Time), DateFromTime(Time), std::floor(within / kMsPerHour),
             Modulo(std::floor(within / kMsPerMinute), 60), Modulo(std::floor(within / kMsPerSecond), 60),
             Modulo(within, kMsPerSecond)}};
}

double Join(const TFields& Fields) {
    const double* v = Fields.Values;
    return MakeDate(MakeDay(v[0], v[1], v[2]), MakeTime(v[3], v[4], v[5], v[6]));
}

}  // namespace

double Day(double Time) { return std::floor(Time / kMsPerDay); }

double TimeWithinDay(double Time) { return Modulo(Time, kMsPerDay); }

double DayFromYear(double Year) {
    return 365 * (Year - 1970) + std::floor((Year - 1969) / 4) - std::floor((Year - 1901) / 100) +
           std::floor((Year - 1601) / 400);
}

double YearFromTime(double Time) {
    if (!InCalendarRange(Time)) return NAN;
    double year = std::floor(Time / (kMsPerDay * 365.2425)) + 1970;
    while (TimeFromYear(year) > Time) --year;
    while (TimeFromYear(year + 1) <= Time) ++year;
    return year;
}

double MonthFromTime(double Time) {
    if (!InCalendarRange(Time)) return NAN;
    const double day = DayWithinYear(Time);
    const bool leap = IsLeapYear(YearFromTime(Time));
    int month = 0;
    while (month < 11 && day >= MonthStart(month + 1, leap)) ++month;
    return month;
}

double DateFromTime(double Time) {
    if (!InCalendarRange(Time)) return NAN;
    const int month = int(MonthFromTime(Time));
    return DayWithinYear(Time) - MonthStart(month, IsLeapYear(YearFromTime(Time))) + 1;
}

double WeekDay(double Time) { return Modulo(Day(Time) + 4, 7); }

// The fields add up as numbers: an infinite one makes an infinite time, NaN (or infinities of
// both signs) NaN.
double MakeTime(double Hours, double Minutes, double Seconds, double Ms) {
    return std::trunc(Hours) * kMsPerHour + std::trunc(Minutes) * kMsPerMinute +
           std::trunc(Seconds) * kMsPerSecond + std::trunc(Ms);
}

double MakeDay(double Year, double Month, double Date) {
    // The year and month name a day of the calendar; the date counts on from it, infinitely too.
    if (!std::isfinite(Year) || !std::isfinite(Month) || std::isnan(Date)) return NAN;
    const double month = std::trunc(Month);
    const double year = std::trunc(Year) + std::floor(month / 12);
    // Far beyond the years a 32-bit integer holds: no day.
    if (std::fabs(year) > 4294967296.0) return NAN;
    const int monthInYear = int(Modulo(month, 12));
    return DayFromYear(year) + MonthStart(monthInYear, IsLeapYear(year)) + std::trunc(Date) - 1;
}

double MakeDate(double Day, double Time) {
    return Day * kMsPerDay + Time;
}

double TimeClip(double Time) {
    if (!std::isfinite(Time) || std::fabs(Time) > kMaxTime) return NAN;
    return std::trunc(Time) + 0.0;  // + 0.0 turns -0 into +0
}

double LocalOffset(double Time) {
    if (!std::isfinite(Time)) return 0;
    // Clamped a little beyond the valid range so intermediate values of the setters stay usable.
    const double seconds = std::fmax(-9e12, std::fmin(9e12, std::floor(Time / 1000)));
    const time_t instant = time_t(seconds);
    tm local{};
    if (!localtime_r(&instant, &local)) return 0;
    return double(local.tm_gmtoff) * 1000;
}

double LocalTime(double Time) { return Time + LocalOffset(Time); }

double UTCFromLocal(double LocalTime) {
    if (!std::isfinite(LocalTime)) return LocalTime;
    const double guess = LocalTime - LocalOffset(LocalTime);
    return LocalTime - LocalOffset(guess);
}

double DateGet(double Time, TDateField Field, bool Local) {
    if (!std::isfinite(Time)) return NAN;
    const double t = Local ? LocalTime(Time) : Time;
    switch (Field) {
        case TDateField::FullYear: return YearFromTime(t);
        case TDateField::Year: return YearFromTime(t) - 1900;
        case TDateField::Day: return WeekDay(t);
        default: return Split(t).Values[int(Field)];
    }
}

double TimezoneOffset(double Time) {
    if (std::isnan(Time)) return NAN;
    return -LocalOffset(Time) / kMsPerMinute;
}

double DateSet(double Time, TDateField Field, std::span<const double> Args, bool Local) {
    if (Args.empty() || Field == TDateField::Day) return NAN;
    // An invalid date stays invalid, whichever field is set.
    if (std::isnan(Time)) return NAN;
    TFields fields = Split(Local ? LocalTime(Time) : Time);
    if (Field == TDateField::Year) {
        // setYear counts only the years 0..99 from 1900.
        const double year = std::trunc(Args[0]);
        fields.Values[0] = year >= 0 && year <= 99 ? 1900 + year : Args[0];
    } else {
        // The optional arguments fill the following fields, within the setter's own group
        // (year-month-date or hours-minutes-seconds-milliseconds).
        const int first = int(Field), groupEnd = first <= int(TDateField::Date) ? 3 : 7;
        for (size_t i = 0; i < Args.size() && first + int(i) < groupEnd; ++i) fields.Values[first + int(i)] = Args[i];
    }
    // A field set to an infinity makes the date that infinity; a finite time beyond the range is
    // no date.
    const double joined = Join(fields);
    const double time = Local ? UTCFromLocal(joined) : joined;
    return std::isinf(time) ? time : TimeClip(time);
}

double DateUTC(std::span<const double> Args) {
    if (Args.empty()) return NAN;
    TFields fields{{FullYear(Args[0]), 0, 1, 0, 0, 0, 0}};
    for (size_t i = 1; i < Args.size() && i < 7; ++i) fields.Values[i] = Args[i];
    return TimeClip(Join(fields));
}

double DateConstruct(std::span<const double> Args, const std::function<double()>& Now) {
    if (Args.empty()) return TimeClip(Now());
    if (Args.size() == 1) return Args[0];
    // The year, counted from 1900 below 100, is then taken as a 32-bit integer: one of no such
    // integer (NaN, infinite, or beyond its range) becomes its lowest value, far outside the
    // calendar.
    constexpr double kLowestYear = -2147483648.0;
    double year = FullYear(Args[0]);
    if (!std::isfinite(year) || std::fabs(year) >= -kLowestYear) year = kLowestYear;
    TFields fields{{year, 0, 1, 0, 0, 0, 0}};
    for (size_t i = 1; i < Args.size() && i < 7; ++i) fields.Values[i] = Args[i];
    return UTCFromLocal(Join(fields));
}

std::string DateToString(double Time) {
    if (std::isnan(TimeClip(Time))) return "Invalid Date";
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double offset = LocalOffset(Time);
    const double local = Time + offset;
    const TFields f = Split(local);
    const long offsetMinutes = long(std::lround(std::fabs(offset) / kMsPerMinute));
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d GMT%c%02ld%02ld %.0f", days[int(WeekDay(local))],
                  months[int(f.Values[1])], int(f.Values[2]), int(f.Values[3]), int(f.Values[4]), int(f.Values[5]),
                  offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60, f.Values[0]);
    return text;
}

}  // namespace avmlib
