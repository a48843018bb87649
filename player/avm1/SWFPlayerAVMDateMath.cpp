#include "player/avm1/SWFPlayerAVMDateMath.h"

#include <algorithm>
#include <cctype>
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

namespace {

// The index of Word in Names (matched on its first three letters, the rest of a longer word
// completing the name), or -1.
int NameIndex(const std::string& Word, const char* const* Names, int Count) {
    if (Word.size() < 3) return -1;
    for (int i = 0; i < Count; ++i) {
        const std::string name = Names[i];
        if (Word.size() > name.size() || Word.compare(0, 3, name, 0, 3) != 0) continue;
        if (name.compare(0, Word.size(), Word) == 0) return i;
    }
    return -1;
}

constexpr const char* kDayNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
constexpr const char* kMonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};

// The reading of a date text: its tokens in turn, the fields found so far.
class TDateText {
public:
    explicit TDateText(const std::string& Text) : T(Text) {}

    double Parse() {
        while (SkipBlanks()) {
            const char c = T[Pos];
            if (std::isalpha(static_cast<unsigned char>(c))) {
                if (!Word()) return NAN;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                if (!Number()) return NAN;
            } else if (c == '(') {
                // A comment, "(PST)".
                const size_t close = T.find(')', Pos);
                if (close == std::string::npos) return NAN;
                Pos = close + 1;
            } else {
                return NAN;
            }
        }
        const bool hasDate = Year >= 0 || Month >= 0 || Date >= 0;
        if (hasDate && (Year < 0 || Month < 0 || Date < 0)) return NAN;
        if (!hasDate && Hours < 0) return NAN;
        if (Meridiem >= 0) {
            if (Hours < 1 || Hours > 12) return NAN;
            Hours = Hours % 12 + (Meridiem == 1 ? 12 : 0);
        }
        const double day = hasDate ? MakeDay(FullYear(Year), Month, Date) : 0;
        const double time = MakeDate(day, MakeTime(std::max(Hours, 0), std::max(Minutes, 0), std::max(Seconds, 0), 0));
        if (HasZone) return TimeClip(time - ZoneMinutes * kMsPerMinute);
        return TimeClip(UTCFromLocal(time));
    }

private:
    const std::string& T;
    size_t Pos = 0;
    int Year = -1, Month = -1, Date = -1, Hours = -1, Minutes = -1, Seconds = -1;
    int Meridiem = -1;   // 0 for AM, 1 for PM
    bool HasZone = false;
    int ZoneMinutes = 0;

    // Skips blanks and commas; false at the end.
    bool SkipBlanks() {
        while (Pos < T.size() && (T[Pos] == ' ' || T[Pos] == '\t' || T[Pos] == ',')) ++Pos;
        return Pos < T.size();
    }

    // The digits at Pos (at most 9), or -1 when there are none; Digits tells how many.
    int Digits(int& Count) {
        int value = 0;
        Count = 0;
        while (Pos < T.size() && std::isdigit(static_cast<unsigned char>(T[Pos]))) {
            if (++Count > 9) return -1;
            value = value * 10 + (T[Pos++] - '0');
        }
        return Count ? value : -1;
    }

    bool At(char C) const { return Pos < T.size() && T[Pos] == C; }

    bool SetMonth(int Value) {
        if (Month >= 0 || Value < 0 || Value > 11) return false;
        Month = Value;
        return true;
    }
    bool SetDate(int Value) {
        if (Date >= 0 || Value < 1 || Value > 31) return false;
        Date = Value;
        return true;
    }
    bool SetYear(int Value) {
        if (Year >= 0) return false;
        Year = Value;
        return true;
    }

    bool Word() {
        std::string word;
        while (Pos < T.size() && std::isalpha(static_cast<unsigned char>(T[Pos])))
            word += char(std::tolower(static_cast<unsigned char>(T[Pos++])));
        if (word == "am" || word == "pm") {
            if (Meridiem >= 0 || Hours < 0) return false;
            Meridiem = word == "pm";
            return true;
        }
        if (word == "gmt" || word == "utc" || word == "z") return Zone();
        if (NameIndex(word, kDayNames, 7) >= 0) return true;
        const int month = NameIndex(word, kMonthNames, 12);
        if (month < 0 || !SetMonth(month)) return false;
        // "Mon/DD/YYYY"
        if (At('/')) return Slashed(month + 1, 0);
        return true;
    }

    // The offset after GMT or UTC: none, "+hh", "+hhmm" or "+hh:mm".
    bool Zone() {
        if (HasZone) return false;
        HasZone = true;
        if (!At('+') && !At('-')) return true;
        const int sign = T[Pos++] == '-' ? -1 : 1;
        int count = 0;
        int value = Digits(count);
        if (value < 0 || count > 4) return false;
        int hours = count <= 2 ? value : value / 100, minutes = count <= 2 ? 0 : value % 100;
        if (count <= 2 && At(':')) {
            ++Pos;
            minutes = Digits(count);
            if (minutes < 0 || count != 2) return false;
        }
        if (hours > 23 || minutes > 59) return false;
        ZoneMinutes = sign * (hours * 60 + minutes);
        return true;
    }

    bool Number() {
        int count = 0;
        const int value = Digits(count);
        if (value < 0) return false;
        if (At(':')) return Time(value);
        if (At('/')) return Slashed(value, count);
        // A lone number: the date while none is known and it can be one, else the year.
        if (Date < 0 && count <= 2 && value >= 1 && value <= 31 && (Month >= 0 || Year < 0)) return SetDate(value);
        return SetYear(value);
    }

    // "HH:MM" or "HH:MM:SS" from its hours.
    bool Time(int HoursValue) {
        if (Hours >= 0 || HoursValue > 23) return false;
        int count = 0;
        ++Pos;
        const int minutes = Digits(count);
        if (minutes < 0 || minutes > 59) return false;
        int seconds = 0;
        if (At(':')) {
            ++Pos;
            seconds = Digits(count);
            if (seconds < 0 || seconds > 59) return false;
        }
        Hours = HoursValue;
        Minutes = minutes;
        Seconds = seconds;
        return true;
    }

    // "MM/DD/YYYY" or "YYYY/MM/DD" from its first number (a month from 1 when its name gave it,
    // FirstCount 0).
    bool Slashed(int First, int FirstCount) {
        int parts[3] = {First, -1, -1}, counts[3] = {FirstCount, 0, 0};
        for (int i = 1; i < 3; ++i) {
            if (!At('/')) return false;
            ++Pos;
            parts[i] = Digits(counts[i]);
            if (parts[i] < 0) return false;
        }
        if (FirstCount >= 3) return SetYear(parts[0]) && SetMonth(parts[1] - 1) && SetDate(parts[2]);
        if (FirstCount == 0) return SetDate(parts[1]) && SetYear(parts[2]);   // the month is set
        return SetMonth(parts[0] - 1) && SetDate(parts[1]) && SetYear(parts[2]);
    }
};

}  // namespace

double DateParse(const std::string& Text) { return TDateText(Text).Parse(); }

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
