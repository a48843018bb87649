// The classes Number and Math and the global functions parseInt and parseFloat: the tables of
// methods and constants, on the computations of SWFPlayerAVMNumbers and SWFPlayerAVMMath.
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMMath.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"

namespace {

using TValue = TAVMValue;

// --- Number

TValue NumberConstructor(TAVMCall& Call) {
    const double value = Call.Args.empty() ? 0 : Call.Number(0);
    if (Call.Constructing && Call.ThisObject()) {
        Call.ThisObject()->Primitive = TValue::MakeNumber(value);
        return Call.This;
    }
    return TValue::MakeNumber(value);
}

// The number of this: a number, or a Number object's; none for other values.
std::optional<double> ThisNumber(TAVMCall& Call) {
    if (Call.This.Kind == TValue::Number) return Call.This.Num;
    if (const TAVMObject* object = Call.ThisObject(); object && object->Primitive.Kind == TValue::Number)
        return object->Primitive.Num;
    return std::nullopt;
}

TValue NumberToString(TAVMCall& Call) {
    const std::optional<double> value = ThisNumber(Call);
    if (!value) return TValue();
    const double radix = Call.Args.empty() || Call.Args[0].Kind == TValue::Undefined ? 10 : Call.Number(0);
    return TValue::MakeString(avmlib::NumberToStringRadix(*value, std::isfinite(radix) ? avmlib::ToInt32(radix) : 10));
}

TValue NumberValueOf(TAVMCall& Call) {
    const std::optional<double> value = ThisNumber(Call);
    return value ? TValue::MakeNumber(*value) : TValue();
}

// --- parseInt, parseFloat

// Members of _global, not listed by for..in, the same at every version 5 to 10; both give
// undefined when called with no text, and pass over extra arguments.
//   parseInt(t, radix)  radix given (undefined too): cut to a whole number, outside 2..36 NaN;
//                       "0x" at the very start: hexadecimal; a text that is all a signed octal
//                       number with a leading 0 ("077", "-0100"): octal; else white space and a
//                       sign passed over and digits read up to the first invalid one, NaN for none.
//   parseFloat(t)       the decimal number at the start after white space, NaN for none.
TValue ParseInt(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    std::optional<int32_t> radix;
    // A radix given, undefined too, must be 2 to 36.
    if (Call.Args.size() > 1) radix = avmlib::ToInt32(Call.Number(1));
    // A String object is read by its own text, whatever its toString and valueOf give.
    const TValue text = Call.Arg(0);
    if (text.Kind == TValue::Object && text.Obj && text.Obj->Primitive.Kind == TValue::String)
        return TValue::MakeNumber(avmlib::ParseInt(text.Obj->Primitive.Str, radix));
    return TValue::MakeNumber(avmlib::ParseInt(Call.String(0), radix));
}

TValue ParseFloat(TAVMCall& Call) {
    return Call.Args.empty() ? TValue() : TValue::MakeNumber(avmlib::ParseFloat(Call.String(0)));
}

// --- Math

// Every Math function converts its first two arguments to numbers, in order, whether it uses
// the second or not (a valueOf sees both calls); further arguments are left alone.
double FirstOfTwo(TAVMCall& Call) {
    const double first = Call.Number(0);
    if (Call.Args.size() > 1) Call.Number(1);
    return first;
}

// A function of one argument: NaN when it is missing.
template <double (*Function)(double)>
TValue MathUnary(TAVMCall& Call) {
    return TValue::MakeNumber(Call.Args.empty() ? std::numeric_limits<double>::quiet_NaN() : Function(FirstOfTwo(Call)));
}

double Abs(double X) { return std::fabs(X); }
// The arc sine and cosine through the arc tangent of x against sqrt(1 - x*x), in doubles, as a
// processor without an arc sine of its own finds them: asin(0.3) is 0.30469265401539747, one step
// below the closest double. Outside -1..1 the root is NaN, and so is the result.
double Acos(double X) { return std::atan2(std::sqrt(1 - X * X), X); }
double Asin(double X) { return std::atan2(X, std::sqrt(1 - X * X)); }
double Atan(double X) { return std::atan(X); }
double Ceil(double X) { return std::ceil(X); }
double Cos(double X) { return std::cos(X); }
double Exp(double X) { return std::exp(X); }
double Floor(double X) { return std::floor(X); }
double Log(double X) { return std::log(X); }
double Sin(double X) { return std::sin(X); }
double Sqrt(double X) { return std::sqrt(X); }
double Tan(double X) { return std::tan(X); }

// An argument as a number, NaN when it is missing.
double NumberOrNaN(TAVMCall& Call, size_t Index) {
    return Index < Call.Args.size() ? Call.Number(Index) : std::numeric_limits<double>::quiet_NaN();
}

// The first two arguments as numbers, converted in order (NaN for a missing one).
std::pair<double, double> TwoNumbers(TAVMCall& Call) {
    const double first = NumberOrNaN(Call, 0);
    return {first, NumberOrNaN(Call, 1)};
}

TValue MathAtan2(TAVMCall& Call) {
    const auto [y, x] = TwoNumbers(Call);
    return TValue::MakeNumber(avmlib::MathAtan2(y, x));
}
TValue MathPow(TAVMCall& Call) {
    const auto [base, exponent] = TwoNumbers(Call);
    return TValue::MakeNumber(avmlib::MathPow(base, exponent));
}
TValue MathRound(TAVMCall& Call) {
    return TValue::MakeNumber(Call.Args.empty() ? std::numeric_limits<double>::quiet_NaN() : avmlib::MathRound(FirstOfTwo(Call)));
}
TValue MathMin(TAVMCall& Call) {
    const auto [a, b] = TwoNumbers(Call);
    return TValue::MakeNumber(avmlib::MathMin(int(Call.Args.size()), a, b));
}
TValue MathMax(TAVMCall& Call) {
    const auto [a, b] = TwoNumbers(Call);
    return TValue::MakeNumber(avmlib::MathMax(int(Call.Args.size()), a, b));
}
TValue MathRandom(TAVMCall& Call) {
    if (!Call.Args.empty()) FirstOfTwo(Call);
    return TValue::MakeNumber(Call.E().Random.Next());
}

}  // namespace

void DefineNumberClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto number = DefineClass(E, Global, "Number", NumberConstructor, E.NumberProto);
    DefineMethods(E, *E.NumberProto, {{"valueOf", NumberValueOf}, {"toString", NumberToString}},
                  kPropDontEnum | kPropDontDelete);
    constexpr uint8_t constant = kPropDontEnum | kPropDontDelete | kPropReadOnly;
    const std::pair<const char*, double> numberConstants[] = {
        // In the order the original makes them. Its largest number is the 15-digit text of the
        // largest double, just below it.
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {"MAX_VALUE", 1.79769313486231e+308}};
    for (auto& [name, value] : numberConstants) PutProperty(E, *number, name, TValue::MakeNumber(value), constant);
    // Number.NaN is the global NaN itself, so that the two are equal.
    if (const TAVMProperty* globalNaN = Global.Members.Find(E.Key("NaN")))
        PutProperty(E, *number, "NaN", globalNaN->Value, constant);

    DefineMethods(E, Global, {{"parseInt", ParseInt}, {"parseFloat", ParseFloat}});

    // Math's constants and functions, read-only, in the order the original player makes them.
    auto math = E.NewObject();
    const std::pair<const char*, double> mathConstants[] = {
        {"SQRT2", avmlib::kMathSQRT2}, {"SQRT1_2", avmlib::kMathSQRT1_2}, {"PI", avmlib::kMathPI},
        {"LOG2E", avmlib::kMathLOG2E}, {"LOG10E", avmlib::kMathLOG10E}, {"LN2", avmlib::kMathLN2},
        {"LN10", avmlib::kMathLN10},   {"E", avmlib::kMathE}};
    for (auto& [name, value] : mathConstants) PutProperty(E, *math, name, TValue::MakeNumber(value), constant);
    DefineMethods(E, *math,
                  {{"abs", MathUnary<Abs>},     {"min", MathMin},            {"max", MathMax},
                   {"sin", MathUnary<Sin>},     {"cos", MathUnary<Cos>},     {"atan2", MathAtan2},
                   {"tan", MathUnary<Tan>},     {"exp", MathUnary<Exp>},     {"log", MathUnary<Log>},
                   {"sqrt", MathUnary<Sqrt>},   {"round", MathRound},        {"random", MathRandom},
                   {"floor", MathUnary<Floor>}, {"ceil", MathUnary<Ceil>},   {"atan", MathUnary<Atan>},
                   {"asin", MathUnary<Asin>},   {"acos", MathUnary<Acos>},   {"pow", MathPow}},
                  constant);
    PutProperty(E, Global, "Math", ObjectValue(math));
}
