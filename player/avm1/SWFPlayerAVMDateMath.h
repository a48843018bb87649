// The Date class's computations on time values: milliseconds since 1970-01-01 UTC as a double,
// NaN for an invalid date, within +-8.64e15 (TimeClip). Day, month and year arithmetic is the
// proleptic Gregorian calendar for any year, negative ones included; local time comes from the C
// library's time zone (TZ), asked for the offset at each instant so daylight saving applies.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace avmlib {

constexpr double kMsPerDay = 86400000.0;

// Calendar building blocks. The year, month and date of a time beyond +-1e17 (or NaN) are NaN.
double Day(double Time);                  // whole days since the epoch (floor)
double TimeWithinDay(double Time);        // milliseconds into the day, 0..86399999
double DayFromYear(double Year);          // day number of 1 January of Year
double YearFromTime(double Time);         // the year holding Time
double MonthFromTime(double Time);        // 0 (January) .. 11
double DateFromTime(double Time);         // 1..31
double WeekDay(double Time);              // 0 (Sunday) .. 6
double MakeTime(double Hours, double Minutes, double Seconds, double Ms);  // NaN if any is not finite
double MakeDay(double Year, double Month, double Date);  // months beyond 0..11 carry into the year
double MakeDate(double Day, double Time);
double TimeClip(double Time);             // NaN beyond +-8.64e15 or not finite, else truncated

// Local time: the offset (ms) the time zone adds to UTC at the instant Time, the local time of a
// UTC time, and the UTC time of a local time (a local time skipped by a daylight-saving change
// moves forward by the change).
double LocalOffset(double Time);
double LocalTime(double Time);
double UTCFromLocal(double LocalTime);

// The fields of the getters and setters, in the order the setters take their optional arguments.
enum class TDateField { FullYear, Month, Date, Hours, Minutes, Seconds, Milliseconds, Day, Year };

// get*/getUTC*: the field of Time in local time or UTC; NaN for an invalid date. Year is the
// getYear value (full year - 1900), Day the week day.
double DateGet(double Time, TDateField Field, bool Local);

// getTimezoneOffset: minutes to add to local time to get UTC (-60 for GMT+0100); NaN if invalid.
double TimezoneOffset(double Time);

// set*/setUTC*: the new time value after setting Field (FullYear, Month, Date, Hours, Minutes,
// Seconds, Milliseconds or Year) from Args[0] and the fields after it, in setter order, from the
// further arguments the script passed (setHours(h, m, s, ms), setFullYear(y, m, d), setMonth(m, d);
// setDate, setMilliseconds and setYear take one). Fields without an argument keep their value. No
// argument, or a NaN among them, gives NaN; an infinite field, where it reaches the time, that
// infinity. An invalid date stays invalid, whatever is set. setYear counts the years 0..99 from 1900.
double DateSet(double Time, TDateField Field, std::span<const double> Args, bool Local);

// Date.UTC(year, month, date, hours, minutes, seconds, ms): the time of those UTC fields; a
// missing month counts as 0, a missing date as 1, the rest as 0; years 0..99 mean 1900..1999.
// No argument gives NaN.
double DateUTC(std::span<const double> Args);

// new Date(...): no argument takes Now() (the player's clock, so movies replay the same); one
// argument is the time value as it is (fractions, infinities and NaN kept); two or more are local
// fields as for DateUTC, not clipped, the year taken as a 32-bit integer (NaN and infinities as
// its lowest value).
double DateConstruct(std::span<const double> Args, const std::function<double()>& Now);

// Date.prototype.toString: "Mon Jan 1 00:00:00 GMT+0100 1990" in local time, "Invalid Date" for
// an invalid date.
std::string DateToString(double Time);

}  // namespace avmlib
