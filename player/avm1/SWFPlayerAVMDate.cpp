// The class Date: the table of its getters and setters in local time and UTC, on the time-value
// computations of SWFPlayerAVMDateMath. A Date object holds its time value (ms since 1970 UTC,
// NaN when invalid) as its primitive.
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMDateMath.h"

namespace {

using TValue = TAVMValue;
using avmlib::TDateField;

// The player's clock: the wall-clock time when the movie's scripts first asked, on by movie time,
// so that a movie captured frame by frame sees its time pass as it plays.
double Now(TSWFPlayerEngine& E) {
    if (std::isnan(E.DateBase))
        E.DateBase = std::floor(std::chrono::duration<double, std::milli>(
                                    std::chrono::system_clock::now().time_since_epoch()).count()) -
                     E.MovieTime();
    return E.DateBase + E.MovieTime();
}

// What marks an object as a Date (a Number object holds a number too).
struct TDateMark : TAVMHostData {};
const std::shared_ptr<TAVMHostData>& DateMark() {
    static const std::shared_ptr<TAVMHostData> mark = std::make_shared<TDateMark>();
    return mark;
}

// The time value of this Date, or none.
TAVMObject* ThisDate(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object && object->Host == DateMark() && object->Primitive.Kind == TValue::Number ? object : nullptr;
}

// Whether an object is already of a built-in kind (an array, a function, a clip, the object of a
// primitive or one a class keeps data for), which the Date constructor leaves as it is when a
// subclass calls it through super.
bool NativeObject(const TAVMCall& Call) {
    const TAVMObject* object = Call.This.Kind == TValue::Object ? Call.This.Obj.get() : nullptr;
    return !object || object->IsArray || object->IsFunction() || object->Primitive.Kind != TValue::Undefined ||
           (object->Host && object->Host->NativeKind());
}

std::vector<double> Numbers(TAVMCall& Call) {
    std::vector<double> numbers;
    for (size_t i = 0; i < Call.Args.size() && i < 7; ++i) numbers.push_back(Call.Number(i));
    return numbers;
}

TValue DateConstructor(TAVMCall& Call) {
    TSWFPlayerEngine& E = Call.E();
    if (!Call.Constructing || !Call.ThisObject())
        return TValue::MakeString(avmlib::DateToString(Now(E)));   // Date() called as a function
    if (NativeObject(Call)) return Call.This;
    // A first argument of undefined is the same as none: the date is now.
    const std::vector<double> args =
        Call.Args.empty() || Call.Args[0].Kind == TValue::Undefined ? std::vector<double>() : Numbers(Call);
    Call.ThisObject()->Primitive = TValue::MakeNumber(avmlib::DateConstruct(args, [&E] { return Now(E); }));
    Call.ThisObject()->Host = DateMark();
    return Call.This;
}

template <TDateField Field, bool Local>
TValue DateGetter(TAVMCall& Call) {
    const TAVMObject* date = ThisDate(Call);
    return date ? TValue::MakeNumber(avmlib::DateGet(date->Primitive.Num, Field, Local)) : TValue();
}

template <TDateField Field, bool Local>
TValue DateSetter(TAVMCall& Call) {
    TAVMObject* date = ThisDate(Call);
    if (!date) return TValue();
    const std::vector<double> args = Numbers(Call);
    date->Primitive.Num = avmlib::DateSet(date->Primitive.Num, Field, args, Local);
    return TValue::MakeNumber(date->Primitive.Num);
}

TValue DateGetTime(TAVMCall& Call) {
    const TAVMObject* date = ThisDate(Call);
    return date ? TValue::MakeNumber(date->Primitive.Num) : TValue();
}

TValue DateSetTime(TAVMCall& Call) {
    TAVMObject* date = ThisDate(Call);
    if (!date) return TValue();
    date->Primitive.Num = avmlib::TimeClip(Call.Args.empty() ? std::numeric_limits<double>::quiet_NaN() : Call.Number(0));
    return TValue::MakeNumber(date->Primitive.Num);
}

TValue DateTimezoneOffset(TAVMCall& Call) {
    const TAVMObject* date = ThisDate(Call);
    return date ? TValue::MakeNumber(avmlib::TimezoneOffset(date->Primitive.Num)) : TValue();
}

TValue DateToString(TAVMCall& Call) {
    const TAVMObject* date = ThisDate(Call);
    return date ? TValue::MakeString(avmlib::DateToString(date->Primitive.Num)) : TValue();
}

TValue DateUTC(TAVMCall& Call) {
    const std::vector<double> args = Numbers(Call);
    return TValue::MakeNumber(avmlib::DateUTC(args));
}

}  // namespace

std::shared_ptr<TAVMObject> NewDate(TSWFPlayerEngine& E, double Time) {
    auto date = E.NewObject(E.DateProto);
    date->Primitive = TValue::MakeNumber(Time);
    date->Host = DateMark();
    return date;
}

// Date.prototype's methods in the order the original makes them.
constexpr TAVMDecl kDatePrototypeDecls[] = {
    DeclMethod("getFullYear", DateGetter<TDateField::FullYear, true>),
    DeclMethod("getYear", DateGetter<TDateField::Year, true>),
    DeclMethod("getMonth", DateGetter<TDateField::Month, true>),
    DeclMethod("getDate", DateGetter<TDateField::Date, true>),
    DeclMethod("getDay", DateGetter<TDateField::Day, true>),
    DeclMethod("getHours", DateGetter<TDateField::Hours, true>),
    DeclMethod("getMinutes", DateGetter<TDateField::Minutes, true>),
    DeclMethod("getSeconds", DateGetter<TDateField::Seconds, true>),
    DeclMethod("getMilliseconds", DateGetter<TDateField::Milliseconds, true>),
    DeclMethod("setFullYear", DateSetter<TDateField::FullYear, true>),
    DeclMethod("setMonth", DateSetter<TDateField::Month, true>),
    DeclMethod("setDate", DateSetter<TDateField::Date, true>),
    DeclMethod("setHours", DateSetter<TDateField::Hours, true>),
    DeclMethod("setMinutes", DateSetter<TDateField::Minutes, true>),
    DeclMethod("setSeconds", DateSetter<TDateField::Seconds, true>),
    DeclMethod("setMilliseconds", DateSetter<TDateField::Milliseconds, true>),
    DeclMethod("getTime", DateGetTime),
    DeclMethod("setTime", DateSetTime),
    DeclMethod("getTimezoneOffset", DateTimezoneOffset),
    DeclMethod("toString", DateToString),
    DeclMethod("setYear", DateSetter<TDateField::Year, true>),
    DeclMethod("getUTCFullYear", DateGetter<TDateField::FullYear, false>),
    DeclMethod("getUTCYear", DateGetter<TDateField::Year, false>),
    DeclMethod("getUTCMonth", DateGetter<TDateField::Month, false>),
    DeclMethod("getUTCDate", DateGetter<TDateField::Date, false>),
    DeclMethod("getUTCDay", DateGetter<TDateField::Day, false>),
    DeclMethod("getUTCHours", DateGetter<TDateField::Hours, false>),
    DeclMethod("getUTCMinutes", DateGetter<TDateField::Minutes, false>),
    DeclMethod("getUTCSeconds", DateGetter<TDateField::Seconds, false>),
    DeclMethod("getUTCMilliseconds", DateGetter<TDateField::Milliseconds, false>),
    DeclMethod("setUTCFullYear", DateSetter<TDateField::FullYear, false>),
    DeclMethod("setUTCMonth", DateSetter<TDateField::Month, false>),
    DeclMethod("setUTCDate", DateSetter<TDateField::Date, false>),
    DeclMethod("setUTCHours", DateSetter<TDateField::Hours, false>),
    DeclMethod("setUTCMinutes", DateSetter<TDateField::Minutes, false>),
    DeclMethod("setUTCSeconds", DateSetter<TDateField::Seconds, false>),
    DeclMethod("setUTCMilliseconds", DateSetter<TDateField::Milliseconds, false>),
    DeclMethod("valueOf", DateGetTime)
};
// The Date class cannot be changed or deleted, nor can its members.
constexpr TAVMDecl kDateDecls[] = {DeclMethod("UTC", DateUTC)};

void DefineDateClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto date = DefineClass(E, Global, "Date", DateConstructor, E.DateProto);
    DefineDecls(E, *E.DateProto, kDatePrototypeDecls, kPropDontDelete);
    DefineDecls(E, *date, kDateDecls, kPropReadOnly | kPropDontDelete);
}
