// The classes of flash.filters and clip.filters. Each filter class is a table of its parameters
// (name, kind, default, range): the constructor takes them in that order, each is a property read
// and written through the class's getter and setter, which keep it in range, and clone copies
// them. Assigning an array of filters to clip.filters turns each into the record the renderer's
// filter code applies; reading clip.filters gives new copies.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/render/SWFPlayerFilters.h"

namespace {

using TValue = TAVMValue;

// Bitmap: a BitmapData or nothing; Point: a flash.geom.Point of the value's x and y (0 for none).
enum class TKind : uint8_t { Number, Clamped, Integer, Color, Bool, Text, Numbers, Any, Bitmap, Point, Angle, Alpha };

struct TParameter {
    const char* Name;
    TKind Kind;
    double Default = 0;
    double Min = 0, Max = 0;   // Clamped and Integer; Numbers: the range of each element (Max > Min)
    const char* Text = "";     // Text's default
    const char* Choices = "";  // Text: the values it takes, each followed by a space
    const char* Otherwise = "";  // Text: what a setter given none of them stores
    // Alpha: the default when the colour before it was given (a negative: Default throughout)
    double DefaultAfterColor = -1;
};

// A filter class: its name, the record it becomes (0 for none), its parameters in the
// constructor's order, and the order its prototype's properties were made in, which for..in
// follows (none: the constructor's).
struct TFilterClass {
    const char* Name;
    int Id;
    std::vector<TParameter> Parameters;
    std::vector<const char*> MadeOrder = {};
    int Index(const char* Name_) const {
        for (size_t i = 0; i < Parameters.size(); ++i)
            if (std::string(Parameters[i].Name) == Name_) return int(i);
        return -1;
    }
};

constexpr int kNoRecord = -1;
constexpr size_t kGradientEntries = 16;
// The most values a convolution matrix keeps: a 15 × 15 matrix's.
constexpr size_t kMaxConvolutionValues = 225;

TParameter Blur(const char* Name, double Default) { return {Name, TKind::Clamped, Default, 0, 255}; }
const TParameter kQuality{"quality", TKind::Integer, 1, 0, 15};
const TParameter kStrength{"strength", TKind::Clamped, 1, 0, 255};
// An alpha is kept as a byte: 0 to 1 in 255ths, what lies between them cut down.
TParameter Alpha(const char* Name, double Default, double DefaultAfterColor = -1) {
    return {Name, TKind::Alpha, Default, 0, 1, "", "", "", DefaultAfterColor};
}
// A bevel's type: a setter given another value than inner or outer makes it full.
const TParameter kBevelType{"type", TKind::Text, 0, 0, 0, "inner", "inner outer full ", "full"};
// An angle in degrees, kept as given to within a turn (its sign kept); the default is the
// original's stored 0.785398163 radians.
const TParameter kAngle{"angle", TKind::Angle, 0.785398163 * 180 / std::numbers::pi};
TParameter Color(const char* Name, double Default) { return {Name, TKind::Color, Default}; }
TParameter Flag(const char* Name, bool Default) { return {Name, TKind::Bool, Default ? 1.0 : 0.0}; }

std::vector<TParameter> GradientParameters() {
    return {{"distance", TKind::Number, 4},
            kAngle,
            {"colors", TKind::Numbers, 0, 0, 0},
            {"alphas", TKind::Numbers, 0, 0, 1},
            {"ratios", TKind::Numbers, 0, 0, 255},
            Blur("blurX", 4),
            Blur("blurY", 4),
            kStrength,
            kQuality,
            kBevelType,
            Flag("knockout", false)};
}

const std::vector<const char*> kGradientOrder = {"distance", "angle",   "colors",   "alphas",   "ratios", "blurX",
                                                 "blurY",    "quality", "strength", "knockout", "type"};

const std::vector<TFilterClass>& FilterClasses() {
    static const std::vector<TFilterClass> classes = {
        {"BevelFilter",
         filterBevel,
         {{"distance", TKind::Number, 4},
          kAngle,
          Color("highlightColor", 0xFFFFFF),
          Alpha("highlightAlpha", 1),
          Color("shadowColor", 0),
          Alpha("shadowAlpha", 1),
          Blur("blurX", 4),
          Blur("blurY", 4),
          kStrength,
          kQuality,
          kBevelType,
          Flag("knockout", false)},
         {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "quality", "strength",
          "knockout", "blurX", "blurY", "type"}},
        {"BlurFilter", filterBlur, {Blur("blurX", 4), Blur("blurY", 4), kQuality}},
        {"ColorMatrixFilter", filterColorMatrix, {{"matrix", TKind::Numbers}}},
        {"ConvolutionFilter",
         filterConvolution,
         {{"matrixX", TKind::Integer, 0, 0, 15},
          {"matrixY", TKind::Integer, 0, 0, 15},
          {"matrix", TKind::Numbers},
          {"divisor", TKind::Number, 1},
          {"bias", TKind::Number, 0},
          Flag("preserveAlpha", true),
          Flag("clamp", true),
          Color("color", 0),
          Alpha("alpha", 0, 1)}},
        {"DisplacementMapFilter",
         filterDisplacementMap,
         {{"mapBitmap", TKind::Bitmap},
          {"mapPoint", TKind::Point},
          {"componentX", TKind::Integer, 0, -2147483648.0, 2147483647.0},
          {"componentY", TKind::Integer, 0, -2147483648.0, 2147483647.0},
          {"scaleX", TKind::Clamped, 0, -65535, 65535},
          {"scaleY", TKind::Clamped, 0, -65535, 65535},
          {"mode", TKind::Text, 0, 0, 0, "wrap", "wrap clamp ignore color ", "wrap"},
          Color("color", 0),
          Alpha("alpha", 0)}},
        {"DropShadowFilter",
         filterDropShadow,
         {{"distance", TKind::Number, 4},
          kAngle,
          Color("color", 0),
          Alpha("alpha", 1),
          Blur("blurX", 4),
          Blur("blurY", 4),
          kStrength,
          kQuality,
          Flag("inner", false),
          Flag("knockout", false),
          Flag("hideObject", false)},
         {"distance", "angle", "color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength",
          "hideObject"}},
        {"GlowFilter",
         filterGlow,
         {Color("color", 0xFF0000), Alpha("alpha", 1), Blur("blurX", 6), Blur("blurY", 6),
          {"strength", TKind::Clamped, 2, 0, 255}, kQuality, Flag("inner", false), Flag("knockout", false)},
         {"color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength"}},
        {"GradientBevelFilter", filterGradientBevel, GradientParameters(), kGradientOrder},
        {"GradientGlowFilter", filterGradientGlow, GradientParameters(), kGradientOrder},
    };
    return classes;
}

// A filter object's parameters, kept in range.
struct TFilterHost : TAVMObject::THostData {
    const TFilterClass* Class = nullptr;
    std::vector<TValue> Values;   // Numbers parameters hold plain vectors in Lists
    std::vector<std::vector<double>> Lists;
    size_t Count = 0;  // a gradient's entries shown
    void Mark(const std::function<void(const TAVMValue&)>& Marker) const override {
        for (const TValue& value : Values) Marker(value);
    }
};

// The getter and setter of a parameter know it by their index.
struct TParameterHost : TAVMObject::THostData {
    int Index = 0;
};

std::vector<double> IdentityMatrix() {
    std::vector<double> m(20, 0);
    for (int i = 0; i < 4; ++i) m[size_t(i) * 6] = 1;
    return m;
}

// A new Point at Value's x and y (0 for what is no object).
TValue PointCopy(TAVMInterpreter& I, const TValue& Value) {
    const auto coordinate = [&](const char* Name) {
        return Value.Kind == TValue::Object ? I.ToNumber(I.GetMember(Value, Name)) : 0.0;
    };
    return NewFlashObject(I, "geom", "Point", {TValue::MakeNumber(coordinate("x")), TValue::MakeNumber(coordinate("y"))});
}

// Elements 0 to Count - 1 of Value as numbers, read as members (what it lacks is NaN).
std::vector<double> ElementsOf(TAVMInterpreter& I, const TValue& Value, size_t Count) {
    std::vector<double> list(Count);
    for (size_t i = 0; i < Count; ++i) list[i] = I.ToNumber(I.GetMember(Value, std::to_string(i)));
    return list;
}

// Value's length as a count of elements, at most Most (none, negative or not a number: 0).
size_t LengthOf(TAVMInterpreter& I, const TValue& Value, size_t Most) {
    const double length = I.ToNumber(I.GetMember(Value, "length"));
    return length >= 1 ? size_t(std::min(std::trunc(length), double(Most))) : 0;
}

// A list parameter set from Value; null and undefined leave it as it was. A colour matrix
// reads its 20 values by index, whatever Value is. A convolution matrix takes Value's length
// (it keeps values past matrixX × matrixY). A gradient's three lists keep 16 entries each
// and show the first Count: colours set Count, ratios can only lower it, and each of the three
// writes the entries below Count alone; an alpha kept as a byte rounds, and a ratio is a whole
// number.
void StoreList(TAVMInterpreter& I, TFilterHost& Host, size_t Index, const TValue& Value) {
    if (Value.Kind == TValue::Undefined || Value.Kind == TValue::Null) return;
    const std::string name = Host.Class->Parameters[Index].Name;
    std::vector<double>& list = Host.Lists[Index];
    if (std::string(Host.Class->Name) == "ColorMatrixFilter") {
        list = ElementsOf(I, Value, 20);
    } else if (std::string(Host.Class->Name) == "ConvolutionFilter") {
        list = ElementsOf(I, Value, LengthOf(I, Value, kMaxConvolutionValues));
    } else if (name == "colors") {
        Host.Count = LengthOf(I, Value, kGradientEntries);
        const std::vector<double> colors = ElementsOf(I, Value, Host.Count);
        for (size_t i = 0; i < Host.Count; ++i) list[i] = double(avmlib::ToUint32(colors[i]) & 0xFFFFFF);
    } else {
        if (name == "ratios") Host.Count = std::min(Host.Count, LengthOf(I, Value, kGradientEntries));
        const std::vector<double> values = ElementsOf(I, Value, Host.Count);
        for (size_t i = 0; i < Host.Count; ++i) {
            // A value that is no number stands at the top of the range.
            const double v = std::isnan(values[i]) ? 1e300 : values[i];
            list[i] = name == "alphas" ? std::round(std::clamp(v, 0.0, 1.0) * 255) / 255 : std::trunc(std::clamp(v, 0.0, 255.0));
        }
    }
}

// Keeps the parameter Index of Host from Value, in its range. A constructor leaves a text
// parameter given none of its values at its default; a setter stores its Otherwise.
void Store(TAVMInterpreter& I, TFilterHost& Host, size_t Index, const TValue& Value, bool Constructing = false) {
    const TParameter& parameter = Host.Class->Parameters[Index];
    const double n = parameter.Kind == TKind::Any || parameter.Kind == TKind::Text || parameter.Kind == TKind::Numbers ||
                             parameter.Kind == TKind::Bool || parameter.Kind == TKind::Bitmap ||
                             parameter.Kind == TKind::Point
                         ? 0
                         : I.ToNumber(Value);
    switch (parameter.Kind) {
        case TKind::Number: Host.Values[Index] = TValue::MakeNumber(n); break;
        case TKind::Angle: Host.Values[Index] = TValue::MakeNumber(std::fmod(n, 360)); break;
        case TKind::Alpha: {
            // A byte's 255ths given back (one read from a placing tag) stay as they are.
            const double alpha = std::isnan(n) ? 0 : std::clamp(n, 0.0, 1.0);
            Host.Values[Index] = TValue::MakeNumber(std::trunc(alpha * 255 + 1e-9) / 255);
            break;
        }
        case TKind::Clamped:
            Host.Values[Index] = TValue::MakeNumber(std::clamp(std::isnan(n) ? 0 : n, parameter.Min, parameter.Max));
            break;
        case TKind::Integer:
            Host.Values[Index] =
                TValue::MakeNumber(std::trunc(std::clamp(std::isnan(n) ? 0 : n, parameter.Min, parameter.Max)));
            break;
        case TKind::Color: Host.Values[Index] = TValue::MakeNumber(double(avmlib::ToUint32(n) & 0xFFFFFF)); break;
        case TKind::Bool: Host.Values[Index] = TValue::MakeBool(I.ToBool(Value)); break;
        case TKind::Text: {
            const std::string text = I.ToString(Value);
            if (!text.empty() && std::string(parameter.Choices).find(text + " ") != std::string::npos &&
                text.find(' ') == std::string::npos)
                Host.Values[Index] = TValue::MakeString(text);
            else if (!Constructing && *parameter.Otherwise)
                Host.Values[Index] = TValue::MakeString(parameter.Otherwise);
            break;
        }
        case TKind::Any: Host.Values[Index] = Value; break;
        // What is no bitmap leaves the one before.
        case TKind::Bitmap:
            if (BitmapDataPixels(Value)) Host.Values[Index] = Value;
            break;
        case TKind::Point: {
            // Whole coordinates (what is no number is -2^31), (0, 0) for what is no object or lacks
            // x or y. Both are read even when the first throws: the point is kept, then the first
            // error goes on.
            std::optional<TAVMThrow> thrown;
            const auto coordinate = [&](const char* Name, bool& Present) {
                const TValue member = Value.Kind == TValue::Object ? I.GetMember(Value, Name) : TValue();
                Present = member.Kind != TValue::Undefined;
                double v = std::nan("");
                try {
                    if (Present) v = I.ToNumber(member);
                } catch (const TAVMThrow& error) {
                    if (!thrown) thrown = error;
                }
                return avmlib::WholeInt32(v);
            };
            bool hasX = false, hasY = false;
            const double x = coordinate("x", hasX), y = coordinate("y", hasY);
            Host.Values[Index] = NewFlashObject(I, "geom", "Point", {TValue::MakeNumber(hasX && hasY ? x : 0),
                                                                     TValue::MakeNumber(hasX && hasY ? y : 0)});
            if (thrown) throw *thrown;
            break;
        }
        case TKind::Numbers: StoreList(I, Host, Index, Value); break;
    }
    // A convolution matrix has at least matrixX × matrixY values: what it lacks is 0.
    if (std::string(Host.Class->Name) == "ConvolutionFilter") {
        const auto size = [&](size_t At) { return Host.Values[At].Kind == TValue::Number ? size_t(Host.Values[At].Num) : 0; };
        if (Host.Lists[2].size() < size(0) * size(1)) Host.Lists[2].resize(size(0) * size(1), 0);
    }
}

bool GradientList(const TFilterHost& Host, size_t Index) {
    const std::string name = Host.Class->Parameters[Index].Name;
    return name == "colors" || name == "alphas" || name == "ratios";
}

TFilterHost* ThisFilter(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object ? dynamic_cast<TFilterHost*>(object->Host.get()) : nullptr;
}
int ParameterIndex(TAVMCall& Call) {
    auto* host = Call.Function ? dynamic_cast<TParameterHost*>(Call.Function->Host.get()) : nullptr;
    return host ? host->Index : -1;
}

TValue ParameterGet(TAVMCall& Call) {
    TFilterHost* filter = ThisFilter(Call);
    const int index = ParameterIndex(Call);
    if (!filter || index < 0 || size_t(index) >= filter->Values.size()) return TValue();
    // A point is read as a copy: changing it leaves the filter as it is.
    if (filter->Class->Parameters[size_t(index)].Kind == TKind::Point)
        return PointCopy(Call.I, filter->Values[size_t(index)]);
    if (filter->Class->Parameters[size_t(index)].Kind != TKind::Numbers) return filter->Values[size_t(index)];
    std::vector<TValue> items;
    const std::vector<double>& list = filter->Lists[size_t(index)];
    const size_t shown = GradientList(*filter, size_t(index)) ? std::min(filter->Count, list.size()) : list.size();
    for (size_t i = 0; i < shown; ++i) items.push_back(TValue::MakeNumber(list[i]));
    return NewArray(Call.E(), std::move(items));
}
TValue ParameterSet(TAVMCall& Call) {
    TFilterHost* filter = ThisFilter(Call);
    const int index = ParameterIndex(Call);
    if (filter && index >= 0 && size_t(index) < filter->Values.size()) Store(Call.I, *filter, size_t(index), Call.Arg(0));
    return TValue();
}

// The parameters of Class from Args (a missing or undefined one takes its default).
std::shared_ptr<TFilterHost> NewHost(TAVMInterpreter& I, const TFilterClass& Class, const std::vector<TValue>& Args) {
    auto host = std::make_shared<TFilterHost>();
    host->Class = &Class;
    host->Values.resize(Class.Parameters.size());
    host->Lists.resize(Class.Parameters.size());
    for (size_t i = 0; i < Class.Parameters.size(); ++i) {
        const TParameter& parameter = Class.Parameters[i];
        // A text argument that is none of the parameter's values, or a null list, leaves the default.
        if (i < Args.size() && Args[i].Kind != TValue::Undefined && parameter.Kind != TKind::Text &&
            parameter.Kind != TKind::Numbers) {
            Store(I, *host, i, Args[i]);
            continue;
        }
        if (parameter.Kind == TKind::Numbers) {
            host->Lists[i] = std::string(Class.Name) == "ColorMatrixFilter" ? IdentityMatrix()
                             : GradientList(*host, i)                    ? std::vector<double>(kGradientEntries, 0)
                                                                         : std::vector<double>();
            host->Values[i] = TValue();
        } else if (parameter.Kind == TKind::Text) {
            host->Values[i] = TValue::MakeString(parameter.Text);
        } else if (parameter.Kind == TKind::Bool) {
            host->Values[i] = TValue::MakeBool(parameter.Default != 0);
        } else if (parameter.Kind == TKind::Any || parameter.Kind == TKind::Bitmap) {
            host->Values[i] = TValue();
        } else if (parameter.Kind == TKind::Point) {
            host->Values[i] = PointCopy(I, TValue());
        } else if (parameter.DefaultAfterColor >= 0 && i > 0 && i - 1 < Args.size() &&
                   Args[i - 1].Kind != TValue::Undefined) {
            // An alpha left out after a given colour makes that colour opaque.
            host->Values[i] = TValue::MakeNumber(parameter.DefaultAfterColor);
        } else {
            host->Values[i] = TValue::MakeNumber(parameter.Default);
        }
        if (i < Args.size() && Args[i].Kind != TValue::Undefined) Store(I, *host, i, Args[i], true);
    }
    return host;
}

template <size_t ClassIndex>
TValue FilterConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    // The arguments are always converted (a valueOf runs), but a constructor run again on an
    // object that is already a filter (super() called twice), or of another built-in kind,
    // leaves it as it is. The object is given back, as super(...) into a native class gives it.
    std::shared_ptr<TFilterHost> host = NewHost(Call.I, FilterClasses()[ClassIndex], Call.Args);
    if (NativeAlready(Call)) return Call.This;
    Call.ThisObject()->Host = std::move(host);
    HideClassLinks(Call);
    return Call.This;
}

// A new object of the filter's class holding a copy of Host's parameters.
TValue FilterObject(TAVMInterpreter& I, const TFilterHost& Host) {
    const TValue made = NewFlashObject(I, "filters", Host.Class->Name, {});
    if (made.Kind == TValue::Object) made.Obj->Host = std::make_shared<TFilterHost>(Host);
    return made;
}

TValue FilterClone(TAVMCall& Call) {
    const TFilterHost* filter = ThisFilter(Call);
    return filter ? FilterObject(Call.I, *filter) : TValue();
}

// --- records

double Number(const TFilterHost& Host, const char* Name) {
    const int index = Host.Class->Index(Name);
    return index < 0 ? 0 : Host.Values[size_t(index)].Num;
}
bool Bool(const TFilterHost& Host, const char* Name) {
    const int index = Host.Class->Index(Name);
    return index >= 0 && Host.Values[size_t(index)].Bool;
}
const std::string& Text(const TFilterHost& Host, const char* Name) { return Host.Values[size_t(Host.Class->Index(Name))].Str; }
const std::vector<double>& ListOf(const TFilterHost& Host, const char* Name) {
    return Host.Lists[size_t(Host.Class->Index(Name))];
}
void SetColor(TSWFRGBA& Target, double Color, double Alpha) {
    const uint32_t rgb = uint32_t(Color);
    Target.SetRGBA(MakeSWFRGBA(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), uint8_t(std::lround(Alpha * 255))));
}
double Radians(double Degrees) { return std::isfinite(Degrees) ? Degrees * std::numbers::pi / 180 : 0; }
float Finite(double V) { return std::isfinite(V) ? float(std::clamp(V, -1e6, 1e6)) : 0.0f; }

// Adds the record that draws Host's filter to List (none for a filter the renderer has no
// record of).
void AddRecord(TAVMInterpreter& I, TSWFFilterList& List, const TFilterHost& Host) {
    if (Host.Class->Id == kNoRecord) return;
    if (Host.Class->Id == filterDisplacementMap) {
        auto f = std::make_unique<TDisplacementMapFilter>();
        f->Map = BitmapDataPixels(Host.Values[size_t(Host.Class->Index("mapBitmap"))]);
        const TValue point = Host.Values[size_t(Host.Class->Index("mapPoint"))];
        const auto coordinate = [&](const char* Name) {
            const double v = point.Kind == TValue::Object ? I.ToNumber(I.GetMember(point, Name)) : 0;
            return int(std::isfinite(v) ? std::clamp(std::trunc(v), -1e6, 1e6) : 0);
        };
        f->MapX = coordinate("x");
        f->MapY = coordinate("y");
        f->ComponentX = int(Number(Host, "componentX"));
        f->ComponentY = int(Number(Host, "componentY"));
        f->ScaleX = Number(Host, "scaleX");
        f->ScaleY = Number(Host, "scaleY");
        const std::string& mode = Text(Host, "mode");
        f->Mode = mode == "clamp" ? TDisplacementMode::Clamp
                  : mode == "ignore" ? TDisplacementMode::Ignore
                  : mode == "color" ? TDisplacementMode::Color
                                    : TDisplacementMode::Wrap;
        f->Color = uint32_t(std::lround(std::clamp(Number(Host, "alpha"), 0.0, 1.0) * 255)) << 24 | uint32_t(Number(Host, "color"));
        List.Add(std::move(f));
        return;
    }
    TSWFFilter* record = List.AddFilter(uint8_t(Host.Class->Id));
    if (auto* blur = dynamic_cast<TSWFBlurFilter*>(record)) {
        blur->BlurX = float(Number(Host, "blurX"));
        blur->BlurY = float(Number(Host, "blurY"));
        blur->Passes = uint8_t(Number(Host, "quality"));
    }
    if (auto* f = dynamic_cast<TSWFDropShadowFilter*>(record)) {
        f->Angle = float(Radians(Number(Host, "angle")));
        f->Distance = Finite(Number(Host, "distance"));
        f->Strength = float(Number(Host, "strength"));
        SetColor(f->DropShadowColor, Number(Host, "color"), Number(Host, "alpha"));
        f->InnerShadow = Bool(Host, "inner");
        f->Knockout = Bool(Host, "knockout");
        f->CompositeSource = !Bool(Host, "hideObject");
    } else if (auto* f = dynamic_cast<TSWFGlowFilter*>(record)) {
        f->Strength = float(Number(Host, "strength"));
        SetColor(f->GlowColor, Number(Host, "color"), Number(Host, "alpha"));
        f->InnerGlow = Bool(Host, "inner");
        f->Knockout = Bool(Host, "knockout");
        f->CompositeSource = true;
    } else if (auto* f = dynamic_cast<TSWFBevelFilter*>(record)) {
        f->Angle = float(Radians(Number(Host, "angle")));
        f->Distance = Finite(Number(Host, "distance"));
        f->Strength = float(Number(Host, "strength"));
        // The record's first colour is the highlight, as the original player writes it.
        SetColor(f->ShadowColor, Number(Host, "highlightColor"), Number(Host, "highlightAlpha"));
        SetColor(f->HighlightColor, Number(Host, "shadowColor"), Number(Host, "shadowAlpha"));
        f->InnerShadow = Text(Host, "type") == "inner";
        f->OnTop = Text(Host, "type") == "full";
        f->Knockout = Bool(Host, "knockout");
        f->CompositeSource = true;
    } else if (auto* f = dynamic_cast<TSWFGradientGlowFilter*>(record)) {
        f->Angle = float(Radians(Number(Host, "angle")));
        f->Distance = Finite(Number(Host, "distance"));
        f->Strength = float(Number(Host, "strength"));
        const auto &colors = ListOf(Host, "colors"), &alphas = ListOf(Host, "alphas"), &ratios = ListOf(Host, "ratios");
        const size_t count =
            std::min({Host.Count, colors.size(), alphas.size(), ratios.size(), size_t(TSWFGradientGlowFilter::MaxColors)});
        f->NumColors = uint8_t(count);
        for (size_t i = 0; i < count; ++i) {
            SetColor(f->GetGradientColor(int(i) + 1), colors[i], alphas[i]);
            f->SetGradientRatio(int(i) + 1, uint8_t(ratios[i]));
        }
        f->InnerShadow = Text(Host, "type") == "inner";
        f->OnTop = Text(Host, "type") == "full";
        f->Knockout = Bool(Host, "knockout");
        f->CompositeSource = true;
    } else if (auto* f = dynamic_cast<TSWFColorMatrixFilter*>(record)) {
        const auto& matrix = ListOf(Host, "matrix");
        for (int i = 0; i < TSWFColorMatrixFilter::ValueCount; ++i) f->SetMatrixValue(i, Finite(matrix[size_t(i)]));
    } else if (auto* f = dynamic_cast<TSWFConvolutionFilter*>(record)) {
        f->MatrixX = uint8_t(Number(Host, "matrixX"));
        f->MatrixY = uint8_t(Number(Host, "matrixY"));
        const auto& matrix = ListOf(Host, "matrix");
        for (size_t i = 0; i < std::min(matrix.size(), size_t(f->MatrixX) * f->MatrixY); ++i) f->Matrix.push_back(Finite(matrix[i]));
        f->Divisor = Finite(Number(Host, "divisor"));
        f->Bias = Finite(Number(Host, "bias"));
        f->PreserveAlpha = Bool(Host, "preserveAlpha");
        f->Clamp = Bool(Host, "clamp");
        SetColor(f->DefaultColor, Number(Host, "color"), Number(Host, "alpha"));
    }
}

// The parameters of a filter record placed by the timeline, as the script object reads them.
std::shared_ptr<TFilterHost> HostOfRecord(TAVMInterpreter& I, const TSWFFilter& Record) {
    for (const TFilterClass& filterClass : FilterClasses()) {
        if (filterClass.Id != Record.FilterID) continue;
        auto host = NewHost(I, filterClass, {});
        const auto set = [&](const char* Name, double Value) {
            if (const int index = filterClass.Index(Name); index >= 0) Store(I, *host, size_t(index), TValue::MakeNumber(Value));
        };
        const auto setBool = [&](const char* Name, bool Value) {
            if (const int index = filterClass.Index(Name); index >= 0) host->Values[size_t(index)] = TValue::MakeBool(Value);
        };
        const auto setColor = [&](const char* Color, const char* Alpha, const TSWFRGBA& Value) {
            set(Color, double(uint32_t(Value.R) << 16 | uint32_t(Value.G) << 8 | Value.B));
            set(Alpha, Value.A() / 255.0);
        };
        const auto setType = [&](bool Inner, bool OnTop) {
            host->Values[size_t(filterClass.Index("type"))] = TValue::MakeString(OnTop ? "full" : Inner ? "inner" : "outer");
        };
        const auto degrees = [](float Radians_) { return double(Radians_) * 180 / std::numbers::pi; };
        if (auto* blur = dynamic_cast<const TSWFBlurFilter*>(&Record)) {
            set("blurX", blur->BlurX);
            set("blurY", blur->BlurY);
            set("quality", blur->Passes);
        }
        if (auto* f = dynamic_cast<const TSWFDropShadowFilter*>(&Record)) {
            set("angle", degrees(f->Angle));
            set("distance", f->Distance);
            set("strength", f->Strength);
            setColor("color", "alpha", f->DropShadowColor);
            setBool("inner", f->InnerShadow);
            setBool("knockout", f->Knockout);
            setBool("hideObject", !f->CompositeSource);
        } else if (auto* f = dynamic_cast<const TSWFGlowFilter*>(&Record)) {
            set("strength", f->Strength);
            setColor("color", "alpha", f->GlowColor);
            setBool("inner", f->InnerGlow);
            setBool("knockout", f->Knockout);
        } else if (auto* f = dynamic_cast<const TSWFBevelFilter*>(&Record)) {
            set("angle", degrees(f->Angle));
            set("distance", f->Distance);
            set("strength", f->Strength);
            setColor("highlightColor", "highlightAlpha", f->ShadowColor);
            setColor("shadowColor", "shadowAlpha", f->HighlightColor);
            setType(f->InnerShadow, f->OnTop);
            setBool("knockout", f->Knockout);
        } else if (auto* f = dynamic_cast<const TSWFGradientGlowFilter*>(&Record)) {
            set("angle", degrees(f->Angle));
            set("distance", f->Distance);
            set("strength", f->Strength);
            auto& record = const_cast<TSWFGradientGlowFilter&>(*f);
            auto &colors = host->Lists[size_t(filterClass.Index("colors"))],
                 &alphas = host->Lists[size_t(filterClass.Index("alphas"))],
                 &ratios = host->Lists[size_t(filterClass.Index("ratios"))];
            host->Count = size_t(std::clamp<int>(f->NumColors, 0, int(std::min<size_t>(TSWFGradientGlowFilter::MaxColors, kGradientEntries))));
            for (size_t i = 0; i < host->Count; ++i) {
                const TSWFRGBA& color = record.GetGradientColor(int(i) + 1);
                colors[i] = double(uint32_t(color.R) << 16 | uint32_t(color.G) << 8 | color.B);
                alphas[i] = color.A() / 255.0;
                ratios[i] = f->GetGradientRatio(int(i) + 1);
            }
            setType(f->InnerShadow, f->OnTop);
            setBool("knockout", f->Knockout);
        } else if (auto* f = dynamic_cast<const TSWFColorMatrixFilter*>(&Record)) {
            for (int i = 0; i < TSWFColorMatrixFilter::ValueCount; ++i) host->Lists[0][size_t(i)] = f->GetMatrixValue(i);
        } else if (auto* f = dynamic_cast<const TSWFConvolutionFilter*>(&Record)) {
            set("matrixX", f->MatrixX);
            set("matrixY", f->MatrixY);
            for (size_t i = 0; i < host->Lists[2].size(); ++i) host->Lists[2][i] = f->GetMatrixValue(int(i));
            set("divisor", f->Divisor);
            set("bias", f->Bias);
            setBool("preserveAlpha", f->PreserveAlpha);
            setBool("clamp", f->Clamp);
            setColor("color", "alpha", f->DefaultColor);
        }
        return host;
    }
    return nullptr;
}

}  // namespace

// Filters a script gave a clip: the parameters it reads back and the records drawn.
struct TScriptFilters {
    std::vector<std::shared_ptr<const TFilterHost>> Hosts;
    TSWFFilterList List;
};

bool FilterRecord(TAVMInterpreter& I, const TAVMValue& Filter, TSWFFilterList& List) {
    auto* host = Filter.Obj ? dynamic_cast<const TFilterHost*>(Filter.Obj->Host.get()) : nullptr;
    if (!host || host->Class->Id == kNoRecord) return false;
    AddRecord(I, List, *host);
    return true;
}

void MarkScriptFilters(const TScriptFilters& Filters, const std::function<void(const TAVMValue&)>& Marker) {
    for (const auto& host : Filters.Hosts) host->Mark(Marker);
}

TAVMValue ClipFilters(TAVMInterpreter& I, const std::string& Path) {
    const TDisplayObject* clip = Path == "/" ? &I.E.RootPlacement : I.E.FindDisplayObject(Path);
    std::vector<TValue> items;
    if (clip && clip->ScriptFilters && clip->Filters == &clip->ScriptFilters->List) {
        for (const auto& host : clip->ScriptFilters->Hosts) items.push_back(FilterObject(I, *host));
    } else if (clip && clip->Filters) {
        for (int i = 0; i < clip->Filters->Count(); ++i)
            if (auto host = HostOfRecord(I, *clip->Filters->Items(i))) items.push_back(FilterObject(I, *host));
    }
    return NewArray(I.E, std::move(items));
}

void SetClipFilters(TAVMInterpreter& I, const std::string& Path, const TAVMValue& Filters) {
    // The root timeline keeps its filters as any clip does.
    TDisplayObject* clip = Path == "/" ? &I.E.RootPlacement : I.E.FindDisplayObject(Path);
    if (!clip) return;
    auto filters = std::make_shared<TScriptFilters>();
    // Any object is read as an array: its members by index below its length, each filter among
    // them taken in order. The indexes are those the object holds, so a huge length costs nothing.
    if (Filters.Kind == TValue::Object && Filters.Obj) {
        const double length = I.ToNumber(I.GetMember(Filters, "length"));
        std::vector<size_t> indexes;
        if (Filters.Obj->IsArray)
            for (size_t index = 0; index < Filters.Obj->Elements.size() && double(index) < length; ++index)
                indexes.push_back(index);
        else
            for (const auto& [key, property] : Filters.Obj->Members.Items())
                if (!key.empty() && key.size() < 10 && std::all_of(key.begin(), key.end(), [](char C) { return C >= '0' && C <= '9'; }) &&
                    (key == "0" || key[0] != '0') && double(std::stoul(key)) < length)
                    indexes.push_back(std::stoul(key));
        std::sort(indexes.begin(), indexes.end());
        for (size_t index : indexes) {
            const TValue element = I.GetMember(Filters, std::to_string(index));
            auto* host = element.Kind == TValue::Object && element.Obj ? dynamic_cast<const TFilterHost*>(element.Obj->Host.get())
                                                                       : nullptr;
            if (!host) continue;
            filters->Hosts.push_back(std::make_shared<TFilterHost>(*host));
            AddRecord(I, filters->List, *host);
        }
    }
    // An empty array takes every filter off, the timeline's too.
    clip->Filters = filters->Hosts.empty() ? nullptr : &filters->List;
    clip->ScriptFilters = filters->Hosts.empty() ? nullptr : filters;
}

void DefineFilterClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    TAVMObject& package = FlashPackage(E, Global, "filters");
    // BitmapFilter is the base class: its prototype holds clone.
    auto baseProto = E.NewObject();
    auto baseClass = DefineClass(E, package, "BitmapFilter", [](TAVMCall&) { return TValue(); }, baseProto);
    DefineMethods(E, *baseProto, {{"clone", FilterClone}});
    static constexpr TAVMNative constructors[] = {FilterConstructor<0>, FilterConstructor<1>, FilterConstructor<2>,
                                                  FilterConstructor<3>, FilterConstructor<4>, FilterConstructor<5>,
                                                  FilterConstructor<6>, FilterConstructor<7>, FilterConstructor<8>};
    // Each class extends BitmapFilter: its prototype names BitmapFilter as __constructor__ and
    // has no constructor of its own.
    const auto& classes = FilterClasses();
    for (size_t c = 0; c < classes.size() && c < std::size(constructors); ++c) {
        const TFilterClass& filterClass = classes[c];
        auto proto = E.NewObject(baseProto);
        auto constructor = E.NewNative(constructors[c]);
        PutProperty(E, *constructor, "prototype", ObjectValue(proto), kPropDontEnum | kPropDontDelete);
        PutProperty(E, package, filterClass.Name, ObjectValue(constructor));
        PutProperty(E, *proto, "__constructor__", ObjectValue(baseClass));
        std::vector<const char*> order = filterClass.MadeOrder;
        if (order.empty())
            for (const TParameter& parameter : filterClass.Parameters) order.push_back(parameter.Name);
        for (const char* name : order) {
            auto index = std::make_shared<TParameterHost>();
            index->Index = filterClass.Index(name);
            DefineAccessor(E, *proto, name, ParameterGet, ParameterSet, kPropDontEnum, index);
        }
    }
}
