// The classes of text: TextField (the properties and methods of edit texts, which scripts reach as
// values of their target path), TextField.StyleSheet, TextFormat and TextSnapshot (the static
// texts of a clip).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/text/SWFPlayerText.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"

namespace {

using TValue = TAVMValue;

// Two pixels between a field's bounds and its text.
constexpr double kGutter = 40;

// A field as the methods and properties see it: the object, its state, its definition and the
// timeline it stands on.
struct TField {
    TDisplayObject* Object = nullptr;
    const TSWFDefineEditText* Edit = nullptr;
    TTimelineState* Parent = nullptr;
    std::string Path;
    TTextFieldState& State() const { return *Object->TextField; }
    explicit operator bool() const { return Object && Edit && Parent; }
};

TField FieldAt(TAVMInterpreter& I, const std::string& Path) {
    TField field;
    TSWFPlayerEngine& E = I.E;
    if (Path.empty() || Path == "/" || E.FindTimeline(Path)) return field;
    TDisplayObject* object = E.FindDisplayObject(Path);
    if (!object || !object->TextField) return field;
    auto found = E.Dictionary.find(object->CharacterId);
    field.Edit = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    field.Parent = E.FindTimeline(I.ResolvePath(Path, "_parent"));
    field.Object = object;
    field.Path = Path;
    return field;
}

// The field of a display object the caller found (the one a reference holds, which may not be
// the first of its name on its timeline).
TField FieldOfObject(TAVMInterpreter& I, TDisplayObject& Object, const std::string& Path) {
    TField field;
    TSWFPlayerEngine& E = I.E;
    if (!Object.TextField) return field;
    auto found = E.Dictionary.find(Object.CharacterId);
    field.Edit = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    field.Parent = E.FindTimeline(I.ResolvePath(Path, "_parent"));
    field.Object = &Object;
    field.Path = Path;
    return field;
}

TField FieldOf(TAVMCall& Call) {
    if (Call.This.Kind != TValue::Clip) return TField();
    // The field the value holds, where others on its timeline share its name.
    if (Call.This.Num > 0) {
        const uint32_t serial = uint32_t(Call.This.Num);
        if (TDisplayObject* object = Call.E().FindDisplayObject(Call.This.Str, serial);
            object && object->TextField && object->Serial == serial)
            return FieldOfObject(Call.I, *object, Call.This.Str);
    }
    return FieldAt(Call.I, Call.This.Str);
}

// The definition of the field to change: one of its own, made from the one it was placed with
// the first time a script changes what the definition holds. False when no id is left for it.
TSWFDefineEditText* OwnDefinition(TSWFPlayerEngine& E, TField& Field) {
    TTextFieldState& state = Field.State();
    const bool own = state.OriginId != 0 ||
                     std::any_of(E.ScriptDefinitions.begin(), E.ScriptDefinitions.end(),
                                 [&](const std::unique_ptr<TSWFObject>& Tag) { return Tag.get() == Field.Edit; });
    if (own) return const_cast<TSWFDefineEditText*>(Field.Edit);
    auto copy = std::make_unique<TSWFDefineEditText>();
    copy->Assign(*Field.Edit);
    copy->SWFVersion = Field.Edit->SWFVersion;
    const TSWFDefineEditText* made = copy.get();
    const uint16_t id = E.AddScriptDefinition(std::move(copy));
    if (!id) return nullptr;
    state.OriginId = Field.Object->CharacterId;
    Field.Object->CharacterId = id;
    Field.Edit = made;
    return const_cast<TSWFDefineEditText*>(Field.Edit);
}

std::vector<TTextSpan> OneLineSpans(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Html);

// The characters of a field's text, every paragraph end a carriage return. Markup of movies of
// version 8 on keeps its text of blanks alone, as the field's spans do.
std::u16string FieldChars(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Text, bool Html) {
    if (!Html || MarkupVersion(E, Edit) < 8) return EditTextChars(Text, Html);
    std::u16string chars;
    for (const TTextSpan& span : FieldSpans(E, Edit, Text, true)) chars += span.Text;
    std::replace(chars.begin(), chars.end(), u'\n', u'\r');
    return chars;
}

std::string FieldContent(TSWFPlayerEngine& E, const TField& Field, bool& Html) {
    std::string text = E.FieldText(*Field.Parent, *Field.Object, *Field.Edit, Html);
    // A bound variable that holds an object or a clip gives the field its text as a string
    // (its toString's) when the field first meets it there.
    if (const TValue* held = Field.Edit->VariableName.empty() ? nullptr : E.BoundVariable(*Field.Parent, Field.Edit->VariableName);
        held && (held->Kind == TValue::Object || held->Kind == TValue::Clip)) {
        TTextFieldState& state = Field.State();
        Html = Field.Edit->HTML;
        const bool same = state.BoundValue.Kind == held->Kind &&
                          (held->Kind == TValue::Object ? state.BoundValue.Obj == held->Obj : state.BoundValue.Str == held->Str);
        if (same) return state.BoundValueText;
        const TValue value = *held;
        TAVMInterpreter interpreter(E, Field.Path);
        state.BoundValueText = interpreter.ToString(value);
        state.BoundValue = value;
        return state.BoundValueText;
    }
    // The movie's own markup in a field of one line is read as markup set there is: without the
    // paragraph breaks of its elements.
    const TTextFieldState* state = Field.Object->TextField.get();
    if (Html && !(state && state->HasText) && Field.Edit->HTML && !Field.Edit->Multiline &&
        Field.Edit->VariableName.empty() && MarkupVersion(E, *Field.Edit) >= 7)
        text = SpansHtml(OneLineSpans(E, *Field.Edit, text), false, true);
    return text;
}

// Sets what the field shows; a field bound to a variable shows the variable, so it goes there too.
void SetContent(TSWFPlayerEngine& E, const TField& Field, const std::string& Text, bool Html) {
    TTextFieldState& state = Field.State();
    state.HasText = true;
    state.Text = Text;
    state.HTML = Html;
    state.UnwrittenVariable.reset();
    if (Field.Edit->VariableName.empty()) return;
    E.SetBoundVariable(*Field.Parent, Field.Edit->VariableName, TValue::MakeString(Text));
    if (const TValue* kept = E.BoundVariable(*Field.Parent, Field.Edit->VariableName);
        kept && kept->Kind == TValue::String && kept->Str != Text)
        state.UnwrittenVariable = kept->Str;
}

// Text set from now on is in the field's new text format, where it has one: markup starts from
// it, and the text's paragraph ends are in it.
void SetMarkupBase(TSWFPlayerEngine& E, TField& Field) {
    const std::optional<TTextFormat>& format = Field.State().NewFormat;
    if (!format) {
        E.MarkupBases.erase(Field.Edit);
        return;
    }
    if (TSWFDefineEditText* edit = OwnDefinition(E, Field)) E.MarkupBases[edit] = *format;
}

// The field's text as spans. It reads the whole text whatever part a call works on, so the call
// pays for the bytes passed over: a loop formatting or editing a long text a character at a time
// ends with the budget.
std::vector<TTextSpan> SpansOf(TSWFPlayerEngine& E, const TField& Field) {
    bool html = false;
    const std::string text = FieldContent(E, Field, html);
    E.ChargeWork(text.size() / kWorkPerAction.BytesScanned);
    return FieldSpans(E, *Field.Edit, text, html);
}

// Whether the field reads and writes htmlText as markup.
bool HtmlOn(const TField& Field) {
    return Field.State().HtmlProperty >= 0 ? Field.State().HtmlProperty != 0 : Field.Edit->HTML;
}

// The characters the field shows, one per index of its selection and formats; paid for as
// SpansOf is.
std::u16string PlainChars(TSWFPlayerEngine& E, const TField& Field) {
    bool html = false;
    const std::string text = FieldContent(E, Field, html);
    E.ChargeWork(text.size() / kWorkPerAction.BytesScanned);
    return FieldChars(E, *Field.Edit, text, html);
}

// Stores spans as the field's text, in markup, so that the layout draws their formats.
void StoreSpans(TSWFPlayerEngine& E, const TField& Field, const std::vector<TTextSpan>& Spans) {
    SetContent(E, Field, SpansHtml(Spans, false, true), true);
}

// What a field keeps on its script object beside its state: while it has a style sheet, the
// markup last set, which htmlText gives back and which is styled again when the sheet changes.
struct TFieldHost : TAVMHostData {
    bool Styled = false;
    std::string Source;
    // maxChars as a script last set it, a whole number of 32 bits: the definition holds a limit
    // of 16 bits only, and a negative one (which limits nothing) reads back as set.
    std::optional<int32_t> MaxChars;
};

TFieldHost& HostOf(TSWFPlayerEngine& E, const TField& Field) {
    const std::shared_ptr<TAVMObject>& object = E.FieldObject(Field.State(), Field.Path);
    if (!dynamic_cast<TFieldHost*>(object->Host.get())) object->Host = std::make_shared<TFieldHost>();
    return static_cast<TFieldHost&>(*object->Host);
}

bool Styled(TSWFPlayerEngine& E, const TField& Field) {
    return Field.State().StyleSheet.Kind == TValue::Object && HostOf(E, Field).Styled;
}

void Restyle(TAVMInterpreter& I, TField& Field);
void RestyleFields(TAVMCall& Call);
std::string CondensedWhite(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Html);

// --- measures of the laid-out text

struct TTextMeasure {
    double Width = 0, Height = 0;   // twips
    int32_t Lines = 0;
};

TTextMeasure Measure(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Text, bool Html,
                     TTextScale Scale = {}) {
    E.ChargeWork(Text.size() * kActionsPerGlyphLaidOut);
    const TTextExtent extent = EditTextExtent(E, Edit, Text, Html, Scale);
    return {extent.Width, extent.Height, extent.Lines};
}

// Resizes a field whose autoSize is set to its text: the width when its lines do not wrap
// (kept at the left, centre or right), the height always (kept at the top). A field that was
// never given a text (none in its definition, none set, no variable) keeps the box it has; once
// given one, an empty text fits it to its gutters.
void ApplyAutoSize(TSWFPlayerEngine& E, TField& Field) {
    const uint8_t mode = Field.State().AutoSize;
    if (mode == 0) return;
    if (!Field.State().HasText && !Field.Edit->HasText && Field.Edit->VariableName.empty()) return;
    bool html = false;
    const std::string text = FieldContent(E, Field, html);
    TSWFDefineEditText* edit = OwnDefinition(E, Field);
    if (!edit) return;
    TSWFDefineEditText wide;
    wide.Assign(*edit);
    if (!edit->WordWrap) wide.Bounds.SetRect(Rect(0, 0, 2000000, 2000000));
    else wide.Bounds.SetRect(Rect(edit->Bounds.XMin(), 0, edit->Bounds.XMax(), 2000000));
    const TTextMeasure measure = Measure(E, wide, text, html, E.FieldTextScale(Field.Path));
    // The text's width and height in twips (not whole pixels, as textWidth and textHeight read
    // them), and the gutters.
    const int32_t left = edit->Bounds.XMin(), top = edit->Bounds.YMin();
    int32_t width = edit->Bounds.XMax() - left;
    if (!edit->WordWrap) {
        const int32_t fitted = int32_t(std::round(measure.Width) + 2 * kGutter + edit->LeftMargin + edit->RightMargin);
        // The right edge or the centre stays where it was: the field moves along its x axis.
        const double shift = mode == 3 ? width - fitted : mode == 2 ? (width - fitted) / 2.0 : 0;
        Field.Object->Matrix.TX += shift * Field.Object->Matrix.A;
        Field.Object->Matrix.TY += shift * Field.Object->Matrix.B;
        Field.State().AutoSizeShift += shift;
        width = fitted;
    }
    const int32_t height = int32_t(std::round(measure.Height) + 2 * kGutter);
    edit->Bounds.SetRect(Rect(left, top, left + width, top + height));
}

// --- TextFormat objects


// A TextFormat object with the members of Format (null where it has none).
TValue NewTextFormatObject(TAVMInterpreter& I, const TTextFormat& Format) {
    TValue object = I.Construct(I.GetMember(ObjectValue(I.E.GlobalObject()), "TextFormat"), {});
    if (object.Kind != TValue::Object) return object;
    const auto put = [&](const char* Name, const TValue& Value) { I.SetMember(object, Name, Value); };
    const auto number = [](const std::optional<double>& V) { return V ? TValue::MakeNumber(*V) : NullValue(); };
    const auto boolean = [](const std::optional<bool>& V) { return V ? TValue::MakeBool(*V) : NullValue(); };
    const auto string = [](const std::optional<std::string>& V) { return V ? TValue::MakeString(*V) : NullValue(); };
    put("align", string(Format.Align));
    put("blockIndent", number(Format.BlockIndent));
    put("bold", boolean(Format.Bold));
    put("bullet", boolean(Format.Bullet));
    put("color", number(Format.Color));
    put("font", string(Format.Font));
    put("indent", number(Format.Indent));
    put("italic", boolean(Format.Italic));
    put("kerning", boolean(Format.Kerning));
    put("leading", number(Format.Leading));
    put("leftMargin", number(Format.LeftMargin));
    put("letterSpacing", number(Format.LetterSpacing));
    put("rightMargin", number(Format.RightMargin));
    put("size", number(Format.Size));
    if (Format.TabStops) {
        std::vector<TValue> stops;
        for (double stop : *Format.TabStops) stops.push_back(TValue::MakeNumber(stop));
        put("tabStops", NewArray(I.E, std::move(stops)));
    } else {
        put("tabStops", NullValue());
    }
    put("target", string(Format.Target));
    put("underline", boolean(Format.Underline));
    put("url", string(Format.Url));
    return object;
}

// The members a TextFormat object sets (null and undefined leave a member unset).
TTextFormat FormatOfObject(TAVMInterpreter& I, const TValue& Object) {
    TTextFormat format;
    if (Object.Kind != TValue::Object || !Object.Obj) return format;
    const auto get = [&](const char* Name, TValue& Value) {
        Value = I.GetMember(Object, Name);
        return Value.Kind != TValue::Undefined && Value.Kind != TValue::Null;
    };
    TValue v;
    const auto number = [&](const char* Name, std::optional<double>& Member, double Low, double High) {
        if (!get(Name, v)) return;
        const double n = I.ToNumber(v);
        if (std::isfinite(n)) Member = std::clamp(n, Low, High);
    };
    const auto boolean = [&](const char* Name, std::optional<bool>& Member) {
        if (get(Name, v)) Member = I.ToBool(v);
    };
    const auto string = [&](const char* Name, std::optional<std::string>& Member) {
        if (get(Name, v)) Member = I.ToString(v);
    };
    if (get("align", v)) {
        const std::string align = LowerCase(I.ToString(v));
        if (align == "left" || align == "right" || align == "center" || align == "justify") format.Align = align;
    }
    // Margins, indents and leading are kept as given (the layout bounds them), so that a format
    // reads back what was set.
    constexpr double most = 2147483647.0;
    number("blockIndent", format.BlockIndent, -most, most);
    boolean("bold", format.Bold);
    boolean("bullet", format.Bullet);
    if (get("color", v)) {
        const double n = I.ToNumber(v);
        format.Color = std::isfinite(n) ? double(avmlib::ToUint32(n) & 0xFFFFFF) : 0.0;
    }
    string("font", format.Font);
    number("indent", format.Indent, -most, most);
    boolean("italic", format.Italic);
    boolean("kerning", format.Kerning);
    number("leading", format.Leading, -most, most);
    number("leftMargin", format.LeftMargin, 0, most);
    number("letterSpacing", format.LetterSpacing, -1000, 1000);
    number("rightMargin", format.RightMargin, 0, most);
    number("size", format.Size, 1, 1000);
    if (get("tabStops", v) && v.Kind == TValue::Object && v.Obj && v.Obj->IsArray) {
        std::vector<double> stops;
        for (const TValue& stop : v.Obj->Elements) {
            const double n = I.ToNumber(stop);
            if (std::isfinite(n) && stops.size() < 100) stops.push_back(std::clamp(n, 0.0, 10000.0));
        }
        format.TabStops = stops;
    }
    string("target", format.Target);
    boolean("underline", format.Underline);
    string("url", format.Url);
    // Sizes and margins are whole pixels.
    for (std::optional<double>* member : {&format.Size, &format.BlockIndent, &format.Indent, &format.Leading,
                                          &format.LeftMargin, &format.RightMargin})
        if (*member) **member = std::trunc(**member);
    return format;
}

// The members of a TextFormat object: properties whose setters convert what they are given as
// the original does. Null and undefined make a member null; names are strings (a font name at
// most 64 characters); sizes, margins, indents and leading whole numbers (see
// ConvertFormatMember); the colour an unsigned 32-bit number; the alignment one
// of four names (anything else leaves it as it was); the display "inline", "block" or "none" as
// written, anything else (null and undefined too) "block".
enum class TFormatKind : uint8_t { Text, Whole, Indent, Margin, Color, Flag, Align, Display, Number, Any };
struct TFormatMember {
    const char* Name;
    TFormatKind Kind;
    uint8_t Since = 5;   // the first SWF version that sees it
};
// In the order the first format made puts them on TextFormat.prototype; kerning and letterSpacing
// came with SWF 8, and a format made first by an older movie has none.
constexpr TFormatMember kFormatMembers[] = {
    {"font", TFormatKind::Text},          {"size", TFormatKind::Whole},          {"color", TFormatKind::Color},
    {"url", TFormatKind::Text},           {"target", TFormatKind::Text},         {"bold", TFormatKind::Flag},
    {"italic", TFormatKind::Flag},        {"underline", TFormatKind::Flag},      {"align", TFormatKind::Align},
    {"leftMargin", TFormatKind::Margin},  {"rightMargin", TFormatKind::Margin},  {"indent", TFormatKind::Indent},
    {"leading", TFormatKind::Indent},     {"blockIndent", TFormatKind::Indent},  {"tabStops", TFormatKind::Any},
    {"bullet", TFormatKind::Flag},        {"display", TFormatKind::Display},     {"kerning", TFormatKind::Flag, 8},
    {"letterSpacing", TFormatKind::Number, 8}};

// A TextFormat's member values; Made once the constructor has set its arguments.
struct TFormatHost : TAVMHostData {
    TValue Values[std::size(kFormatMembers)];
    bool Made = false;
    TFormatHost() {
        for (size_t i = 0; i < std::size(Values); ++i)
            Values[i] = kFormatMembers[i].Kind == TFormatKind::Display ? TValue::MakeString("block") : NullValue();
    }
    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const TValue& value : Values) MarkValue(value);
    }
};

// The getter and setter of each member, made once and kept on the TextFormat constructor, and the
// getTextExtent method each format has as its own; Placed once the first format has put the
// members on the prototype.
struct TFormatAccessors : TAVMHostData {
    std::vector<TValue> Getters, Setters;
    TValue GetTextExtent;
    bool Placed = false;
    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const TValue& value : Getters) MarkValue(value);
        for (const TValue& value : Setters) MarkValue(value);
        MarkValue(GetTextExtent);
    }
};

// Which member an accessor is for.
struct TFormatMemberIndex : TAVMHostData {
    size_t Index = 0;
};

TValue ConvertFormatMember(TAVMInterpreter& I, TFormatKind Kind, const TValue& Value, const TValue& Old, bool Made) {
    if (Kind == TFormatKind::Any) {
        // Tab stops set as an array, or any value with a length (an object or a string), become
        // a new array of its elements as whole numbers (rounded as sizes are; a string's
        // elements read undefined); undefined is null, anything else is kept as it is.
        if (Value.Kind == TValue::Undefined) return NullValue();
        if (!Made || Value.Kind == TValue::Null || (Value.Kind == TValue::Object && !Value.Obj)) return Value;
        const TValue lengthValue = I.GetMember(Value, "length");
        if (lengthValue.Kind == TValue::Undefined) return Value;
        const double length = I.ToNumber(lengthValue);
        const int32_t count = std::isfinite(length) ? int32_t(std::clamp(length, 0.0, 10000.0)) : 0;
        std::vector<TValue> stops;
        for (int32_t i = 0; i < count; ++i)
            stops.push_back(TValue::MakeNumber(avmlib::WholeInt32(I.ToNumber(I.GetMember(Value, std::to_string(i))), I.E.Version >= 8)));
        return NewArray(I.E, std::move(stops));
    }
    if (Kind == TFormatKind::Display) {
        const bool named = Value.Kind == TValue::String && (Value.Str == "inline" || Value.Str == "none");
        return named ? Value : TValue::MakeString("block");
    }
    if (Kind == TFormatKind::Align) {
        // Any value but null and undefined is read as its string (an object's toString runs).
        const bool none = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null;
        const std::string align = none ? std::string() : LowerCase(I.ToString(Value));
        return align == "left" || align == "right" || align == "center" || align == "justify" ? TValue::MakeString(align) : Old;
    }
    if (Value.Kind == TValue::Undefined || Value.Kind == TValue::Null) return NullValue();
    switch (Kind) {
        case TFormatKind::Text: {
            std::u16string text = UTF8Decode(I.ToString(Value));
            if (text.size() > 64) text.resize(64);
            return TValue::MakeString(UTF8Encode(text));
        }
        case TFormatKind::Flag: return TValue::MakeBool(I.ToBool(Value));
        case TFormatKind::Color: return TValue::MakeNumber(avmlib::ToUint32(I.ToNumber(Value)));
        case TFormatKind::Number: return TValue::MakeNumber(I.ToNumber(Value));
        default: {
            // The constructor cuts its numbers toward zero and keeps them negative. A member set
            // later is rounded to the nearest from SWF 8 (cut before); margins stay at 0 or
            // more, and before SWF 8 indents and leading too.
            const double n = I.ToNumber(Value);
            if (!Made) return TValue::MakeNumber(avmlib::ToInt32(n));
            const bool swf8 = I.E.Version >= 8;
            // What is no number is 0 before SWF 8, the lowest 32-bit number from it.
            if (std::isnan(n) && !swf8) return TValue::MakeNumber(0);
            const bool positive = Kind == TFormatKind::Margin || (Kind == TFormatKind::Indent && !swf8);
            return TValue::MakeNumber(avmlib::WholeInt32(positive ? std::max(0.0, n) : n, swf8));
        }
    }
}

TFormatHost* FormatHostOf(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object ? dynamic_cast<TFormatHost*>(object->Host.get()) : nullptr;
}

size_t FormatMemberOf(TAVMCall& Call) {
    auto* index = Call.Function ? dynamic_cast<TFormatMemberIndex*>(Call.Function->Host.get()) : nullptr;
    return index ? index->Index : std::size(kFormatMembers);
}

TValue FormatMemberGet(TAVMCall& Call) {
    const TFormatHost* host = FormatHostOf(Call);
    const size_t index = FormatMemberOf(Call);
    return host && index < std::size(kFormatMembers) ? host->Values[index] : TValue();
}

TValue FormatMemberSet(TAVMCall& Call) {
    TFormatHost* host = FormatHostOf(Call);
    const size_t index = FormatMemberOf(Call);
    if (host && index < std::size(kFormatMembers))
        host->Values[index] = ConvertFormatMember(Call.I, kFormatMembers[index].Kind, Call.Arg(0), host->Values[index], host->Made);
    return TValue();
}

// The members' getters and setters, kept on the constructor until the first format puts them on
// the prototype; getTextExtent is each format's own method, not the prototype's.
void DefineFormatAccessors(TSWFPlayerEngine& E, TAVMObject& Constructor, TAVMNative GetTextExtent) {
    auto accessors = std::make_shared<TFormatAccessors>();
    for (size_t i = 0; i < std::size(kFormatMembers); ++i) {
        auto index = std::make_shared<TFormatMemberIndex>();
        index->Index = i;
        auto getter = E.NewNative(FormatMemberGet), setter = E.NewNative(FormatMemberSet);
        getter->Host = index;
        setter->Host = index;
        accessors->Getters.push_back(ObjectValue(getter));
        accessors->Setters.push_back(ObjectValue(setter));
    }
    accessors->GetTextExtent = ObjectValue(E.NewNative(GetTextExtent));
    Constructor.Host = accessors;
}

// The first format made puts the members on the prototype its constructor has then, listed by
// for..in (a TextFormat.prototype no format was made of has none); formats made later find them
// there, whatever became of them.
void PlaceFormatAccessors(TAVMCall& Call, TFormatAccessors& Accessors) {
    if (Accessors.Placed) return;
    Accessors.Placed = true;
    const TAVMProperty* prototype = Call.Function->Members.Find(Call.E().Key("prototype"));
    if (!prototype || prototype->Value.Kind != TValue::Object || !prototype->Value.Obj) return;
    for (size_t i = 0; i < std::size(kFormatMembers); ++i) {
        // A movie before the member's version makes formats without it.
        if (kFormatMembers[i].Since > Call.E().Version) continue;
        TAVMProperty& property = prototype->Value.Obj->Members.Add(Call.E().Key(kFormatMembers[i].Name), kFormatMembers[i].Name);
        property.Value = TValue();
        property.Flags = 0;
        property.Virtual = true;
        property.Getter = Accessors.Getters[i];
        property.Setter = Accessors.Setters[i];
    }
}

TValue TextFormatConstructor(TAVMCall& Call) {
    // TextFormat(font, size, color, bold, italic, underline, url, target, align, leftMargin,
    // rightMargin, indent, leading); every member not given is null.
    TAVMObject* object = Call.ThisObject();
    if (!Call.Constructing || !object) return TValue();
    static const char* const order[] = {"font", "size", "color", "bold", "italic", "underline", "url",
                                        "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
    auto* accessors = Call.Function ? dynamic_cast<TFormatAccessors*>(Call.Function->Host.get()) : nullptr;
    auto host = std::make_shared<TFormatHost>();
    object->Host = host;
    if (accessors) {
        PlaceFormatAccessors(Call, *accessors);
        PutProperty(Call.E(), *object, "getTextExtent", accessors->GetTextExtent, 0);
    }
    for (size_t i = 0; i < std::size(order) && i < Call.Args.size(); ++i)
        if (Call.Args[i].Kind != TValue::Undefined) Call.I.SetMember(Call.This, order[i], Call.Args[i]);
    host->Made = true;
    return Call.This;
}

TValue TextFormatGetTextExtent(TAVMCall& Call) {
    // The size of the text laid out in this format: on one line, or wrapped at the width given.
    TSWFPlayerEngine& E = Call.E();
    const TTextFormat format = FormatOfObject(Call.I, Call.This);
    const double width = Call.Args.size() > 1 ? Call.Number(1) : NAN;
    const bool wrap = std::isfinite(width) && width > 0;
    TSWFDefineEditText edit;
    edit.Multiline = true;
    edit.WordWrap = wrap;
    // A font of the movie's library (named by its name or the name it is exported under) is
    // measured as embedded; any other face as the system draws it.
    edit.UseOutlines = format.Font && EmbeddedFontNamed(E, *format.Font);
    edit.Bounds.SetRect(Rect(0, 0, wrap ? int32_t(std::min(width, 1e5) * 20) : 2000000, 2000000));
    TTextSpan span{UTF8Decode(Call.String(0)), FieldDefaultFormat(E, edit)};
    std::vector<TTextSpan> spans{span};
    ApplyFormat(spans, 0, int32_t(span.Text.size()), format);
    const std::string html = SpansHtml(spans, false, true);
    const TTextMeasure measure = Measure(E, edit, html, true);
    std::vector<TTextGlyph> glyphs = LayoutEditText(E, edit, html, true, 1);
    double ascent = 0, descent = 0;
    std::vector<TTextCaret> carets;
    LayoutEditText(E, edit, html, true, 1, nullptr, &carets);
    if (!carets.empty() && !glyphs.empty()) {
        ascent = glyphs.front().Baseline - carets.front().Top;
        descent = carets.front().Bottom - glyphs.front().Baseline;
    }
    // A bare object: it has no prototype, so it has no toString either. Movies of SWF 8 read the
    // sizes in whole twips; older ones in whole pixels: the width rounded, the font's ascent and
    // descent and the lines' height cut down.
    auto result = E.NewObject(nullptr);
    const bool twips = E.Version >= 8;
    const auto put = [&](const char* Name, double Twips, bool CutDown = false) {
        const double pixels = Twips / 20;
        PutProperty(E, *result, Name,
                    TValue::MakeNumber(twips ? std::round(Twips) / 20 : CutDown ? std::floor(pixels + 1e-9) : std::round(pixels)), 0);
    };
    // Lines as high as the first.
    const double height = measure.Lines * (ascent + descent);
    put("ascent", ascent, true);
    put("descent", descent, true);
    put("width", measure.Width);
    put("height", height, true);
    put("textFieldHeight", height + 2 * kGutter, true);
    put("textFieldWidth", wrap ? width * 20 : measure.Width + 2 * kGutter);
    return ObjectValue(result);
}

// --- TextField methods

// A character index argument, clamped to Length; Default when not given.
int32_t IndexArg(TAVMCall& Call, size_t Index, int32_t Default, int32_t Length) {
    if (Call.Args.size() <= Index || Call.Arg(Index).Kind == TValue::Undefined) return Default;
    const double n = Call.Number(Index);
    if (!std::isfinite(n)) return Default;
    return int32_t(std::clamp(n, 0.0, double(Length)));
}

TValue FieldGetTextFormat(TAVMCall& Call) {
    // (): the whole text; (index): one character; (begin, end): the range.
    TField field = FieldOf(Call);
    if (!field) return TValue();
    TSWFPlayerEngine& E = Call.E();
    const std::vector<TTextSpan> spans = SpansOf(E, field);
    int32_t length = 0;
    for (const TTextSpan& span : spans) length += int32_t(span.Text.size());
    int32_t begin = IndexArg(Call, 0, 0, length);
    int32_t end = Call.Args.size() == 1 ? begin + 1 : IndexArg(Call, 1, length, length);
    if (Call.Args.empty()) begin = 0, end = length;
    if (begin >= end || length == 0) {
        // An empty range or text: the format new text would take.
        TTextFormat format = FieldDefaultFormat(E, *field.Edit);
        if (!spans.empty()) format = spans.back().Format;
        return NewTextFormatObject(Call.I, format);
    }
    return NewTextFormatObject(Call.I, FormatOfRange(spans, begin, end));
}

TValue FieldSetTextFormat(TAVMCall& Call) {
    // (format): the whole text; (index, format): one character; (begin, end, format): the range.
    TField field = FieldOf(Call);
    if (!field || Call.Args.empty()) return TValue();
    TSWFPlayerEngine& E = Call.E();
    std::vector<TTextSpan> spans = SpansOf(E, field);
    int32_t length = 0;
    for (const TTextSpan& span : spans) length += int32_t(span.Text.size());
    const size_t formatAt = std::min<size_t>(Call.Args.size(), 3) - 1;
    const TValue object = Call.Arg(formatAt);
    if (object.Kind != TValue::Object || !object.Obj) return TValue();
    int32_t begin = 0, end = length;
    if (formatAt >= 1) begin = IndexArg(Call, 0, 0, length);
    if (formatAt == 1) end = std::min(begin + 1, length);
    if (formatAt == 2) end = IndexArg(Call, 1, length, length);
    if (begin >= end) return TValue();
    ApplyFormat(spans, begin, end, FormatOfObject(Call.I, object));
    StoreSpans(E, field, spans);
    ApplyAutoSize(E, field);
    return TValue();
}

TValue FieldGetNewTextFormat(TAVMCall& Call) {
    TField field = FieldOf(Call);
    if (!field) return TValue();
    TTextFormat format = FieldDefaultFormat(Call.E(), *field.Edit);
    if (field.State().NewFormat) {
        TTextSpan span{u"x", format};
        std::vector<TTextSpan> spans{span};
        ApplyFormat(spans, 0, 1, *field.State().NewFormat);
        format = spans.front().Format;
    }
    return NewTextFormatObject(Call.I, format);
}

TValue FieldSetNewTextFormat(TAVMCall& Call) {
    TField field = FieldOf(Call);
    if (!field || Call.Arg(0).Kind != TValue::Object) return TValue();
    TTextFormat format = FormatOfObject(Call.I, Call.Arg(0));
    if (field.State().NewFormat) {
        // Members not given keep what an earlier call set.
        TTextSpan span{u"x", *field.State().NewFormat};
        std::vector<TTextSpan> spans{span};
        ApplyFormat(spans, 0, 1, format);
        format = spans.front().Format;
    }
    field.State().NewFormat = format;
    return TValue();
}

// Replaces characters Begin..End of the field with Text, which takes the format of the
// character before Begin (the new text format when set).
void ReplaceRange(TSWFPlayerEngine& E, TField& Field, int32_t Begin, int32_t End, const std::u16string& Text) {
    // Spans end their paragraphs in line feeds; plain text keeps carriage returns.
    const std::u16string text = LineBreaksAs(Text, u'\n');
    std::vector<TTextSpan> spans = SpansOf(E, Field);
    int32_t length = 0;
    for (const TTextSpan& span : spans) length += int32_t(span.Text.size());
    Begin = std::clamp(Begin, 0, length);
    End = std::clamp(End, Begin, length);
    TTextFormat format = spans.empty() ? FieldDefaultFormat(E, *Field.Edit) : spans.front().Format;
    int32_t at = 0;
    std::vector<TTextSpan> result;
    bool inserted = false;
    const auto insert = [&] {
        if (inserted) return;
        inserted = true;
        TTextSpan span{text, format};
        if (Field.State().NewFormat) {
            std::vector<TTextSpan> one{span};
            ApplyFormat(one, 0, int32_t(text.size()), *Field.State().NewFormat);
            span = one.front();
        }
        // One span per paragraph end, as spans keep them.
        for (size_t from = 0; from < span.Text.size();) {
            const size_t to = std::min(span.Text.find(u'\n', from), span.Text.size() - 1) + 1;
            result.push_back({span.Text.substr(from, to - from), span.Format});
            from = to;
        }
    };
    for (const TTextSpan& span : spans) {
        const int32_t from = at, to = at + int32_t(span.Text.size());
        at = to;
        if (to <= Begin) {
            result.push_back(span);
            format = span.Format;
            continue;
        }
        if (from < Begin) {
            result.push_back({span.Text.substr(0, size_t(Begin - from)), span.Format});
            format = span.Format;
        }
        insert();
        if (to > End) result.push_back({span.Text.substr(size_t(std::max(End - from, 0))), span.Format});
    }
    insert();
    std::u16string chars;
    for (const TTextSpan& span : result) chars += span.Text;
    if (HtmlOn(Field) || Field.State().HTML || Field.State().NewFormat) StoreSpans(E, Field, result);
    else SetContent(E, Field, UTF8Encode(LineBreaksAs(chars, u'\r')), false);
    ApplyAutoSize(E, Field);
}

TValue FieldReplaceSel(TAVMCall& Call) {
    // The selection of the field that has the focus is replaced; the caret follows the text. A
    // field without the focus has its caret at the start: the text goes in there. Without a
    // text it does nothing; an empty text deletes the selection from SWF 8 on, and before it
    // does nothing either.
    TField field = FieldOf(Call);
    TSWFPlayerEngine& E = Call.E();
    if (!field || Call.Args.empty()) return TValue();
    TTextFieldState& state = field.State();
    const std::u16string text = LineBreaksAs(UTF8Decode(Call.String(0)), u'\n');
    if (text.empty() && E.Version < 8) return TValue();
    if (E.SelectedField != field.Path || state.SelectionAnchor < 0) {
        ReplaceRange(E, field, 0, 0, text);
        return TValue();
    }
    const int32_t begin = std::min(state.SelectionAnchor, state.SelectionCaret);
    const int32_t end = std::max(state.SelectionAnchor, state.SelectionCaret);
    ReplaceRange(E, field, begin, end, text);
    state.SelectionAnchor = state.SelectionCaret = begin + int32_t(text.size());
    return TValue();
}

TValue FieldReplaceText(TAVMCall& Call) {
    // A negative index, at either end, replaces nothing; an end past the text stops at its end.
    TField field = FieldOf(Call);
    if (!field || Call.Args.size() < 3 || Call.Number(0) < 0 || Call.Number(1) < 0) return TValue();
    const int32_t length = int32_t(PlainChars(Call.E(), field).size());
    const int32_t begin = IndexArg(Call, 0, 0, length), end = IndexArg(Call, 1, length, length);
    if (begin > end) return TValue();
    ReplaceRange(Call.E(), field, begin, end, UTF8Decode(Call.String(2)));
    return TValue();
}

TValue FieldRemoveTextField(TAVMCall& Call) {
    // Only fields scripts made (at script depths) are removed.
    TField field = FieldOf(Call);
    if (field && field.Object->Depth >= 16384) Call.E().RemoveClip(field.Path);
    return TValue();
}

TValue FieldGetDepth(TAVMCall& Call) {
    TField field = FieldOf(Call);
    return field ? TValue::MakeNumber(double(field.Object->Depth) - 16384) : TValue();
}

// The field's _listeners array, or none when a script replaced it with something else.
TAVMObject* ListenerArray(TAVMCall& Call) {
    const TValue listeners = Call.I.GetMember(Call.This, "_listeners");
    return listeners.Kind == TValue::Object && listeners.Obj && listeners.Obj->IsArray ? listeners.Obj.get() : nullptr;
}

TValue FieldAddListener(TAVMCall& Call) {
    // Objects and clips listen to onChanged and onScroller; a listener added twice is called once.
    TField field = FieldOf(Call);
    const TValue listener = Call.Arg(0);
    TAVMObject* listeners = field ? ListenerArray(Call) : nullptr;
    if (!listeners || ((listener.Kind != TValue::Object || !listener.Obj) && listener.Kind != TValue::Clip))
        return TValue::MakeBool(false);
    std::vector<TValue>& items = listeners->Elements;
    if (std::none_of(items.begin(), items.end(), [&](const TValue& L) { return TAVMInterpreter::StrictEquals(L, listener); }) &&
        items.size() < 10000)
        items.push_back(listener);
    Call.E().WatchScroller(field.Path);
    return TValue::MakeBool(true);
}

TValue FieldRemoveListener(TAVMCall& Call) {
    TField field = FieldOf(Call);
    TAVMObject* listeners = field ? ListenerArray(Call) : nullptr;
    if (!listeners) return TValue::MakeBool(false);
    const size_t before = listeners->Elements.size();
    std::erase_if(listeners->Elements, [&](const TValue& L) { return TAVMInterpreter::StrictEquals(L, Call.Arg(0)); });
    return TValue::MakeBool(listeners->Elements.size() != before);
}

// --- the properties of TextField.prototype: for a field, what its native members give; for
// any other object, nothing (a getter that gives undefined, a setter that keeps nothing).

// The names in the order they are made (for..in lists them newest first), each with the version
// bit of the SWF version it came with (0: every version that has fields). The rendering settings
// came with SWF 8: movies before it do not see them, and set plain members of those names.
struct TFieldProperty {
    const char* Name;
    uint16_t Since;
};
// The version bits of members that came with SWF 6, 7 and 8.
constexpr uint16_t kTextFromSWF6 = kPropVersionBits[0][0], kTextFromSWF7 = kPropVersionBits[2][0],
                   kTextFromSWF8 = kPropVersionBits[3][0];
constexpr TFieldProperty kFieldProperties[] = {
    {"gridFitType", kTextFromSWF8}, {"antiAliasType", kTextFromSWF8}, {"thickness", kTextFromSWF8},
    {"sharpness", kTextFromSWF8},   {"filters", kTextFromSWF8},       {"scroll", 0},
    {"maxscroll", 0},                {"borderColor", 0},                {"backgroundColor", 0},
    {"textColor", 0},                {"tabIndex", 0},                   {"autoSize", 0},
    {"text", 0},                     {"type", 0},                       {"htmlText", 0},
    {"variable", 0},                 {"hscroll", 0},                    {"maxhscroll", 0},
    {"maxChars", 0},                 {"embedFonts", 0},                 {"html", 0},
    {"border", 0},                   {"background", 0},                 {"wordWrap", 0},
    {"password", 0},                 {"multiline", 0},                  {"selectable", 0},
    {"length", 0},                   {"bottomScroll", 0},               {"textWidth", 0},
    {"textHeight", 0},               {"restrict", 0},                   {"condenseWhite", 0},
    {"mouseWheelEnabled", 0},        {"styleSheet", 0}};

struct TFieldPropertyHost : TAVMHostData {
    std::string Key;   // lower case
};

const std::string* FieldPropertyKey(TAVMCall& Call) {
    auto* host = Call.Function ? dynamic_cast<TFieldPropertyHost*>(Call.Function->Host.get()) : nullptr;
    return host ? &host->Key : nullptr;
}

TValue FieldPropertyGet(TAVMCall& Call) {
    TField field = FieldOf(Call);
    const std::string* key = FieldPropertyKey(Call);
    if (!field || !key) return TValue();
    bool found = false;
    return Call.I.GetFieldMember(*field.Object, field.Path, *key, found);
}

TValue FieldPropertySet(TAVMCall& Call) {
    // A name the field keeps no state for becomes its own property.
    TField field = FieldOf(Call);
    const std::string* key = FieldPropertyKey(Call);
    if (!field || !key) return TValue();
    if (!Call.I.SetFieldMember(*field.Object, field.Path, *key, Call.Arg(0)))
        if (TAVMObject* object = Call.ThisObject()) PutProperty(Call.E(), *object, Call.E().Key(*key), Call.Arg(0), 0);
    return TValue();
}

// Marks a TextField.prototype that has been given its properties: the first field made (placed,
// or made by createTextField, duplicateMovieClip or new TextField) puts them on the prototype of
// its realm, which has none of them before.
struct TFieldPropertiesMade : TAVMHostData {
    bool NativeKind() const override { return false; }
};

// The field properties [Begin, End) of kFieldProperties, on Proto.
void DefineFieldPropertyRange(TSWFPlayerEngine& E, TAVMObject& Proto, size_t Begin, size_t End) {
    for (size_t i = Begin; i < End; ++i) {
        const TFieldProperty& row = kFieldProperties[i];
        auto host = std::make_shared<TFieldPropertyHost>();
        host->Key = LowerCase(row.Name);
        DefineAccessor(E, Proto, row.Name, FieldPropertyGet, FieldPropertySet, 0, host).Flags |= row.Since;
    }
}

// The properties of SWF 8 (the first rows) are the prototype's from the start; the others come
// with the first field.
constexpr size_t kSWF8FieldProperties =
    size_t(std::ranges::count(kFieldProperties, kTextFromSWF8, &TFieldProperty::Since));

void DefineFieldProperties(TSWFPlayerEngine& E, TAVMObject& Proto) {
    if (Proto.Host && dynamic_cast<const TFieldPropertiesMade*>(Proto.Host.get())) return;
    Proto.Host = std::make_shared<TFieldPropertiesMade>();
    DefineFieldPropertyRange(E, Proto, kSWF8FieldProperties, std::size(kFieldProperties));
}

TValue FieldGetFontList(TAVMCall& Call) {
    // The faces a field can name: the movie's embedded fonts and the device faces.
    std::vector<TValue> names;
    std::set<std::string> seen;
    for (auto& [id, tag] : Call.E().Dictionary)
        if (auto* font = dynamic_cast<const TSWFDefineFont2*>(tag)) {
            std::string name = font->FontName;
            while (!name.empty() && name.back() == '\0') name.pop_back();
            if (!name.empty() && seen.insert(name).second && names.size() < 10000) names.push_back(TValue::MakeString(name));
        }
    for (const char* device : {"_sans", "_serif", "_typewriter"}) names.push_back(TValue::MakeString(device));
    return NewArray(Call.E(), std::move(names));
}

TValue FieldConstructor(TAVMCall& Call) {
    MarkNativeKind(Call);
    // new TextField() makes a field object too: the first one gives the prototype its properties.
    // The object hears its own events, as a placed field does: its list of listeners is its own,
    // but for..in never shows it, nor does it keep the prototype's _listeners from being listed.
    if (Call.Constructing) {
        Call.E().TextFieldMade();
        if (TAVMObject* object = Call.ThisObject())
            PutProperty(Call.E(), *object, "_listeners", NewArray(Call.E(), {Call.This}), kPropDontEnum | kPropHidden);
    }
    return Call.Constructing ? Call.This : TValue();
}

// --- TextField.StyleSheet: styles kept by selector in the sheet's _css object, each a plain
// object of CSS properties in their script names (fontSize for font-size), and the TextFormat
// the sheet's transform made of each in its _styles object. A new sheet has neither until a
// style is set.

TValue SheetStyles(TAVMCall& Call) {
    const TValue css = Call.ThisObject() ? Call.I.GetMember(Call.This, "_css") : TValue();
    return css.Kind == TValue::Object && css.Obj ? css : TValue();
}

// A copy of a style object's own enumerable properties.
TValue CopyStyle(TAVMCall& Call, const TValue& Style) {
    auto copy = Call.E().NewObject();
    for (const std::string& name : Call.I.EnumerableNames(Style))
        PutProperty(Call.E(), *copy, name, Call.I.GetMember(Style, name), 0);
    return ObjectValue(copy);
}

// Puts a style (a copy of an object, or null for anything else) under Name, and what the sheet's
// own transform makes of it beside it; the two objects are made when missing.
void PutSheetStyle(TAVMCall& Call, const std::string& Name, const TValue& Style) {
    TAVMObject* sheet = Call.ThisObject();
    if (!sheet) return;
    TValue stores[2];
    const char* const names[2] = {"_css", "_styles"};
    for (int i = 0; i < 2; ++i) {
        stores[i] = Call.I.GetMember(Call.This, names[i]);
        if (stores[i].Kind == TValue::Undefined) {
            stores[i] = ObjectValue(Call.E().NewObject());
            PutProperty(Call.E(), *sheet, names[i], stores[i], kPropDontEnum);
        }
    }
    if (stores[0].Kind != TValue::Object || !stores[0].Obj || stores[0].Obj->Members.Items().size() >= 10000) return;
    PutProperty(Call.E(), *stores[0].Obj, Name, Style, 0);
    const TValue format = Call.I.CallMethod(Call.This, "transform", {Style});
    if (stores[1].Kind == TValue::Object && stores[1].Obj) PutProperty(Call.E(), *stores[1].Obj, Name, format, 0);
}

TValue SheetConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    MarkNativeKind(Call);
    return Call.This;
}

TValue SheetSetStyle(TAVMCall& Call) {
    // A style object is copied in; anything else stands as null, which no format comes from.
    if (Call.Args.empty()) return TValue();
    const TValue style = Call.Arg(1);
    PutSheetStyle(Call, Call.String(0), style.Kind == TValue::Object && style.Obj ? CopyStyle(Call, style) : NullValue());
    RestyleFields(Call);
    return TValue();
}

TValue SheetGetStyle(TAVMCall& Call) {
    const TValue css = SheetStyles(Call);
    if (css.Kind != TValue::Object) return NullValue();
    const TAVMProperty* style = css.Obj->Members.Find(Call.E().Key(Call.String(0)));
    return style && style->Value.Kind == TValue::Object ? CopyStyle(Call, style->Value) : NullValue();
}

TValue SheetGetStyleNames(TAVMCall& Call) {
    std::vector<TValue> names;
    const TValue css = SheetStyles(Call);
    if (css.Kind == TValue::Object)
        for (const std::string& name : Call.I.EnumerableNames(css)) names.push_back(TValue::MakeString(name));
    return NewArray(Call.E(), std::move(names));
}

TValue SheetClear(TAVMCall& Call) {
    if (TAVMObject* sheet = Call.ThisObject())
        for (const char* name : {"_css", "_styles"}) PutProperty(Call.E(), *sheet, name, ObjectValue(Call.E().NewObject()), kPropDontEnum);
    RestyleFields(Call);
    return TValue();
}

// font-size -> fontSize: a dash is dropped and the character after it is upper case (a dash
// too, so "a--b" is "a-b").
std::string ScriptName(const std::string& Property) {
    std::string name;
    bool upper = false;
    for (char c : Property) {
        if (c == '-' && !upper) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return name;
}

std::string Trimmed(const std::string& Text) {
    const size_t first = Text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsCssBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

using TCssRule = std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>;

// Reads rules "selector, selector { name: value; ... }" into Rules; false when the text is not
// such a list. Selectors are trimmed and hold no blank. A property's name starts at its first
// character that is not blank and may hold anything but a colon (semicolons and braces too) and
// blanks after it; a closing brace where no name has started ends the rule. A value starts at its
// first character that is not blank and runs to a semicolon or closing brace, blanks and all.
// Text may end where a name could start (the last rule is then taken as closed), but not
// within a selector, a name or a value.
bool ParseCssRules(const std::string& Css, std::vector<TCssRule>& Rules) {
    size_t at = 0;
    while (at < Css.size()) {
        const size_t open = Css.find('{', at);
        if (open == std::string::npos) return Trimmed(Css.substr(at)).empty();
        TCssRule rule;
        const std::string selectorText = Css.substr(at, open - at);
        for (size_t from = 0; from <= selectorText.size();) {
            size_t comma = selectorText.find(',', from);
            if (comma == std::string::npos) comma = selectorText.size();
            const std::string selector = Trimmed(selectorText.substr(from, comma - from));
            if (selector.empty() || std::any_of(selector.begin(), selector.end(), IsCssBlank)) return false;
            rule.first.push_back(selector);
            from = comma + 1;
        }
        at = open + 1;
        for (;;) {
            while (at < Css.size() && IsCssBlank(Css[at])) ++at;
            if (at >= Css.size()) break;   // a rule left open
            if (Css[at] == '}') {
                ++at;
                break;
            }
            const size_t nameStart = at;
            while (at < Css.size() && Css[at] != ':' && !IsCssBlank(Css[at])) ++at;
            const bool named = at > nameStart;
            while (at < Css.size() && IsCssBlank(Css[at])) ++at;
            if (at >= Css.size() || Css[at] != ':') return false;
            // The name keeps the blanks between it and its colon.
            const std::string name = Css.substr(nameStart, at - nameStart);
            ++at;
            while (at < Css.size() && IsCssBlank(Css[at])) ++at;
            const size_t valueEnd = std::min(Css.find_first_of(";}", at), Css.size());
            if (valueEnd >= Css.size()) return false;
            if (named) rule.second.emplace_back(ScriptName(name), Css.substr(at, valueEnd - at));
            at = valueEnd + 1;
            if (Css[valueEnd] == '}') break;
        }
        Rules.push_back(std::move(rule));
    }
    return true;
}

TValue SheetParseCSS(TAVMCall& Call) {
    // Rules as ParseCssRules reads them, comments left out; false, with no style added, when the
    // text is not such a list.
    std::string css = Call.String(0);
    for (size_t open; (open = css.find("/*")) != std::string::npos;) {
        const size_t close = css.find("*/", open + 2);
        css.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    std::vector<TCssRule> rules;
    if (!ParseCssRules(css, rules)) return TValue::MakeBool(false);
    // Each selector of the text gets a new style (a selector met again in the text adds to it),
    // in place of the one the sheet had; the sheet transforms it as each rule sets it.
    std::map<std::string, std::shared_ptr<TAVMObject>> made;
    for (const auto& [selectors, properties] : rules)
        for (const std::string& selector : selectors) {
            std::shared_ptr<TAVMObject>& style = made[Call.E().Key(selector)];
            if (!style) style = Call.E().NewObject();
            for (const auto& [name, value] : properties) PutProperty(Call.E(), *style, name, TValue::MakeString(value), 0);
            PutSheetStyle(Call, selector, ObjectValue(style));
        }
    RestyleFields(Call);
    return TValue::MakeBool(true);
}

// The text format a style object gives (its CSS properties in script names). A property counts
// when its value is true as a condition (so 0, "" and false do not); numbers are read as parseInt
// reads them (whole, "12px" is 12). textIndent is not read.
TTextFormat FormatOfStyle(TAVMInterpreter& I, const TValue& Style) {
    TTextFormat format;
    format.Kerning = false;
    if (Style.Kind != TValue::Object || !Style.Obj) return format;
    const auto get = [&](const char* Name, std::string& Value) {
        const TValue value = I.GetMember(Style, Name);
        if (!I.ToBool(value)) return false;
        Value = I.ToString(value);
        return true;
    };
    const auto whole = [](const std::string& Value) { return avmlib::ParseInt(Value); };
    // A whole number as a TextFormat member keeps it: NaN is 0, beyond 32 bits it wraps.
    const auto member = [](double Value) { return double(avmlib::ToInt32(Value)); };
    std::string v;
    // Only "#" and six hex digits.
    if (get("color", v) && v.size() == 7 && v[0] == '#' &&
        std::all_of(v.begin() + 1, v.end(), [](char C) { return std::isxdigit(static_cast<unsigned char>(C)); }))
        format.Color = double(std::strtoul(v.c_str() + 1, nullptr, 16));
    if (get("fontFamily", v)) {
        // A list of names: each without the blanks before it, empty ones left out.
        std::string names;
        for (size_t from = 0; from <= v.size();) {
            size_t comma = v.find(',', from);
            if (comma == std::string::npos) comma = v.size();
            const size_t first = v.find_first_not_of(" \t\r\n", from);
            if (first != std::string::npos && first < comma) names += (names.empty() ? "" : ",") + v.substr(first, comma - first);
            from = comma + 1;
        }
        format.Font = names;
    }
    if (get("fontSize", v) && whole(v) > 0) format.Size = member(whole(v));
    if (get("fontStyle", v) && (v == "normal" || v == "italic")) format.Italic = v == "italic";
    if (get("fontWeight", v) && (v == "normal" || v == "bold")) format.Bold = v == "bold";
    if (get("textDecoration", v) && (v == "none" || v == "underline")) format.Underline = v == "underline";
    if (get("textAlign", v)) {
        const std::string align = LowerCase(v);
        if (align == "left" || align == "right" || align == "center" || align == "justify") format.Align = align;
    }
    // Kerning is on for "true" or a whole number other than 0, off otherwise.
    const TValue kerning = I.GetMember(Style, "kerning");
    format.Kerning = get("kerning", v) && ((kerning.Kind == TValue::String && v == "true") ||
                                           (std::isfinite(whole(v)) && whole(v) != 0));
    if (get("leading", v)) format.Leading = member(whole(v));
    if (get("letterSpacing", v)) format.LetterSpacing = whole(v);
    if (get("marginLeft", v)) format.LeftMargin = std::max(0.0, member(whole(v)));
    if (get("marginRight", v)) format.RightMargin = std::max(0.0, member(whole(v)));
    return format;
}

// transform(style): the TextFormat a style gives, its display "inline" or "none" as written and
// "block" otherwise; null for null or undefined.
TValue SheetTransform(TAVMCall& Call) {
    const TValue style = Call.Arg(0);
    if (style.Kind == TValue::Undefined || style.Kind == TValue::Null) return NullValue();
    const TValue made = NewTextFormatObject(Call.I, FormatOfStyle(Call.I, style));
    const TValue display = style.Kind == TValue::Object ? Call.I.GetMember(style, "display") : TValue();
    if (made.Kind == TValue::Object) Call.I.SetMember(made, "display", display);
    return made;
}

// load(url): the file (from the movie's folder) loads on the next frame, where onData gets its
// text, or undefined when it cannot be had; false without a URL.
TValue SheetLoad(TAVMCall& Call) {
    if (!Call.ThisObject() || Call.Args.empty() || Call.Arg(0).Kind == TValue::Undefined) return TValue::MakeBool(false);
    TPlayerLoad load;
    load.Kind = TPlayerLoad::ScriptObject;
    load.Object = Call.This;
    load.Url = Call.String(0);
    StartLoad(Call.E(), std::move(load));
    return TValue::MakeBool(true);
}

// The default onData: the text loaded is parsed into the sheet, and onLoad told whether it
// parsed (false for a file that could not be had).
TValue SheetOnData(TAVMCall& Call) {
    const TValue source = Call.Arg(0);
    const bool parsed = source.Kind != TValue::Undefined && Call.I.ToBool(Call.I.CallMethod(Call.This, "parse", {source}));
    Call.I.CallMethod(Call.This, "onLoad", {TValue::MakeBool(parsed)});
    return TValue();
}

// --- TextSnapshot: the characters of the static texts on a clip's display list, in depth order,
// found again at each call from the clip the snapshot was made for.

struct TSnapshotChar {
    char16_t Code = 0;
    double X = 0, Y = 0;            // the glyph's origin on its baseline, the clip's space (twips)
    double Advance = 0, Height = 0;
    // How wide its box is (twips): its font's own advance for the glyph at the text's height when
    // the font has layout (the text's advances are cut down to whole twips), else its advance.
    double BoxWidth = 0;
    bool LineStart = false;         // the first character of a text record placed on a new line
    // What getTextRunInfo tells of it: its font's name, its colour (0xAARRGGBB), the text's
    // matrix in the clip's space, and its box above and below the baseline (twips) when its
    // font is embedded.
    std::string Font;
    uint32_t Color = 0xFF000000u;
    double A = 1, B = 0, C = 0, D = 1;
    bool Embedded = false;
    double Ascent = 0, Descent = 0;
    int32_t Depth = 0;              // of its static text on the clip's display list
    size_t Glyph = 0;               // among that text's glyphs
};

// What a snapshot keeps: the clip it was made for, and that clip's characters as last read, which
// it goes on reading once the clip has been taken off (or replaced by another of its name).
struct TSnapshotData : TAVMHostData {
    bool Native = false;   // of the snapshot kind (see SnapshotConstructor)
    bool NativeKind() const override { return Native; }
    std::string Path;
    uint32_t Serial = 0;   // the clip's; 0 for a level, which stays
    std::vector<TSnapshotChar> Chars;
};

TSnapshotData* SnapshotOf(TAVMCall& Call) {
    TAVMObject* snapshot = Call.ThisObject();
    return snapshot ? dynamic_cast<TSnapshotData*>(snapshot->Host.get()) : nullptr;
}

// The characters of the static texts on Timeline's display list, in depth order.
std::vector<TSnapshotChar> TimelineChars(TAVMCall& Call, const TTimelineState& Timeline) {
    std::vector<TSnapshotChar> chars;
    for (const auto& [depth, object] : Timeline.DisplayList) {
        auto found = Call.E().Dictionary.find(object.CharacterId);
        auto* text = found == Call.E().Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineText*>(found->second);
        if (!text) continue;
        const TPlayerMatrix m = object.Matrix * TPlayerMatrix::FromSWF(text->TextMatrix);
        const TSWFDefineFont* font = nullptr;
        double x = 0, y = 0, height = 0;
        std::string fontName;
        uint32_t color = 0xFF000000u;
        bool embedded = false;
        double ascent = 0, descent = 0;   // of the font, in ems
        const TSWFDefineFont2* layoutFont = nullptr;
        size_t glyphs = 0;
        for (int r = 0; r < text->TextRecords.Count(); ++r) {
            const TSWFTextRecord& record = *text->GetTextRecord(r);
            if (record.HasFont) {
                auto fontTag = Call.E().Dictionary.find(record.FontID);
                font = fontTag == Call.E().Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineFont*>(fontTag->second);
                height = record.TextHeight;
                // A DefineFont has its name in its DefineFontInfo; a font without layout takes
                // four fifths of its height above the baseline and a fifth below.
                fontName.clear();
                ascent = 0.8;
                descent = 0.2;
                layoutFont = nullptr;
                if (const auto* font2 = dynamic_cast<const TSWFDefineFont2*>(font)) {
                    fontName = font2->FontName;
                    if (font2->FontFlagsHasLayout) {
                        const double em = font2->TagID == 75 ? 20480 : 1024;
                        ascent = font2->FontAscent / em;
                        descent = font2->FontDescent / em;
                        layoutFont = font2;
                    }
                } else if (font) {
                    if (auto info = Call.E().FontInfos.find(font->FontID); info != Call.E().FontInfos.end() && info->second)
                        fontName = info->second->FontName;
                }
                fontName = fontName.substr(0, fontName.find('\0'));
                embedded = font && !IsDeviceFont(Call.E(), *font);
            }
            if (record.HasColor && record.TextColor()) {
                const TSWFRGBA& rgba = *record.TextColor();
                const uint32_t alpha = text->HasAlpha && rgba.HasAlpha() ? rgba.A() : 0xFF;
                color = alpha << 24 | uint32_t(rgba.R) << 16 | uint32_t(rgba.G) << 8 | rgba.B;
            }
            if (record.HasXOffset) x = record.XOffset;
            const bool newLine = record.HasYOffset && record.YOffset != y;
            if (record.HasYOffset) y = record.YOffset;
            for (int g = 0; g < record.GlyphEntries.Count() && chars.size() < 100000; ++g, ++glyphs) {
                const TSWFGlyphEntry& entry = *record.GetGlyphEntry(g);
                const int32_t code = font ? StaticGlyphCode(Call.E(), *font, entry.GlyphIndex) : -1;
                TSnapshotChar c;
                c.Code = code < 0 ? u'?' : char16_t(code);
                c.X = m.A * x + m.C * y + m.TX;
                c.Y = m.B * x + m.D * y + m.TY;
                c.Advance = entry.GlyphAdvance * std::hypot(m.A, m.B);
                c.BoxWidth = c.Advance;
                if (layoutFont && entry.GlyphIndex < layoutFont->FontAdvanceTable.size())
                    c.BoxWidth = uint16_t(layoutFont->FontAdvanceTable[entry.GlyphIndex]) * height /
                                 (layoutFont->TagID == 75 ? 20480.0 : 1024.0) * std::hypot(m.A, m.B);
                c.Height = height * std::hypot(m.C, m.D);
                // Each text starts a line, as does each record of it that moves down or up.
                c.LineStart = g == 0 && (newLine || glyphs == 0) && !chars.empty();
                c.Font = fontName;
                c.Color = color;
                c.A = m.A;
                c.B = m.B;
                c.C = m.C;
                c.D = m.D;
                c.Embedded = embedded;
                c.Ascent = ascent * c.Height;
                c.Descent = descent * c.Height;
                c.Depth = depth;
                c.Glyph = glyphs;
                chars.push_back(c);
                x += entry.GlyphAdvance;
            }
        }
    }
    return chars;
}

// The snapshot's characters: read from its clip while that is still on the stage.
std::vector<TSnapshotChar> SnapshotChars(TAVMCall& Call) {
    TSnapshotData* data = SnapshotOf(Call);
    if (!data) return {};
    const TDisplayObject* object = data->Serial ? Call.E().FindDisplayObject(data->Path) : nullptr;
    if (const TTimelineState* timeline = Call.E().FindTimeline(data->Path);
        timeline && (!data->Serial || (object && object->Serial == data->Serial)))
        data->Chars = TimelineChars(Call, *timeline);
    return data->Chars;
}

// The clip a snapshot was made for while it is still on the stage (not replaced by another of
// its name); null once it has been taken off.
TTimelineState* LiveSnapshotClip(TAVMCall& Call) {
    TSnapshotData* data = SnapshotOf(Call);
    TTimelineState* timeline = data ? Call.E().FindTimeline(data->Path) : nullptr;
    const TDisplayObject* clip = data && data->Serial ? Call.E().FindDisplayObject(data->Path) : nullptr;
    if (!timeline || (data->Serial && (!clip || clip->Serial != data->Serial))) return nullptr;
    return timeline;
}

// Which characters are selected, a flag per character. The selection belongs to the static
// texts themselves, so that every snapshot of a clip sees it: read from them while the clip is
// on the stage, else from the snapshot's _selected text, the selection it last saw.
std::string SnapshotSelection(TAVMCall& Call, const std::vector<TSnapshotChar>& Chars) {
    std::string flags;
    if (const TTimelineState* timeline = LiveSnapshotClip(Call)) {
        for (const TSnapshotChar& c : Chars) {
            const auto found = timeline->DisplayList.find(c.Depth);
            const bool selected = found != timeline->DisplayList.end() && c.Glyph < found->second.SnapshotSelected.size() &&
                                  found->second.SnapshotSelected[c.Glyph];
            flags += selected ? '1' : '0';
        }
        return flags;
    }
    if (const TAVMProperty* selected = Call.ThisObject() ? Call.ThisObject()->Members.Find("_selected") : nullptr)
        if (selected->Value.Kind == TValue::String) flags = selected->Value.Str;
    flags.resize(Chars.size(), '0');
    return flags;
}

// A range argument pair clamped to Count: the start to the characters there are (the last one
// for a start past them), an end at or before the start (or not a number) to the start's next
// index, so that the range holds the start's character; false when an argument is missing.
bool SnapshotRange(TAVMCall& Call, size_t Count, size_t& Begin, size_t& End) {
    if (Call.Args.size() < 2) return false;
    const double begin = Call.Number(0), end = Call.Number(1);
    const double last = Count > 0 ? double(Count - 1) : 0;
    Begin = std::isfinite(begin) ? size_t(std::clamp(begin, 0.0, last)) : 0;
    End = end > double(Begin) ? size_t(std::min(end, double(Count))) : std::min(Begin + 1, Count);
    return true;
}

TValue SnapshotConstructor(TAVMCall& Call) {
    TAVMObject* snapshot = Call.ThisObject();
    if (!Call.Constructing || !snapshot) return TValue();
    // A snapshot is of one clip, as documented; of anything else (no argument, what is no clip,
    // a button, a clip and more) it has no text, and its methods give undefined.
    const TValue clip = Call.Arg(0);
    TTimelineState* timeline = clip.Kind == TValue::Clip && Call.Args.size() == 1 ? Call.E().FindTimeline(clip.Str) : nullptr;
    if (!timeline || Call.I.ProtoOf(*Call.E().ClipObject(*timeline)) == Call.E().ButtonProto) return Call.This;
    auto data = std::make_shared<TSnapshotData>();
    data->Path = clip.Str;
    if (const TDisplayObject* object = Call.E().FindLevel(clip.Str) ? nullptr : Call.E().FindDisplayObject(clip.Str))
        data->Serial = object->Serial;
    data->Chars = TimelineChars(Call, *timeline);
    data->Native = true;
    snapshot->Host = std::move(data);
    // A new snapshot of a clip starts with none of its characters selected, for every snapshot
    // of it.
    for (auto& [depth, object] : timeline->DisplayList) object.SnapshotSelected.clear();
    return Call.This;
}

TValue SnapshotGetCount(TAVMCall& Call) { return TValue::MakeNumber(double(SnapshotChars(Call).size())); }

// Characters Begin..End as text, a line break before each that starts a new line when asked.
std::string SnapshotText(const std::vector<TSnapshotChar>& Chars, size_t Begin, size_t End, bool LineEndings,
                         const std::string* Only = nullptr) {
    std::u16string text;
    for (size_t i = Begin; i < End; ++i) {
        if (Only && (*Only)[i] != '1') continue;
        if (LineEndings && Chars[i].LineStart && !text.empty()) text += u'\n';
        text += Chars[i].Code;
    }
    return UTF8Encode(text);
}

TValue SnapshotGetText(TAVMCall& Call) {
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    size_t begin = 0, end = 0;
    if (!SnapshotOf(Call) || !SnapshotRange(Call, chars.size(), begin, end))
        return TValue();
    return TValue::MakeString(SnapshotText(chars, begin, end, Call.I.ToBool(Call.Arg(2))));
}

TValue SnapshotFindText(TAVMCall& Call) {
    // findText(start, text, caseSensitive): where the text first stands from start on, or -1.
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    const double start = Call.Number(0);
    const bool caseSensitive = Call.I.ToBool(Call.Arg(2));
    std::u16string wanted = UTF8Decode(Call.String(1));
    std::u16string text;
    for (const TSnapshotChar& c : chars) text += c.Code;
    const auto fold = [&](std::u16string& S) {
        if (!caseSensitive)
            for (char16_t& c : S)
                if (c < 128) c = char16_t(std::tolower(c));
    };
    fold(wanted);
    fold(text);
    if (!std::isfinite(start) || start < 0 || wanted.empty()) return TValue::MakeNumber(-1);
    const size_t at = text.find(wanted, size_t(std::min(start, double(text.size()))));
    return TValue::MakeNumber(at == std::u16string::npos ? -1 : double(at));
}

// Marks the selected characters of a snapshot whose clip is still on the stage on its static
// texts, in the snapshot's selection colour, for the renderer to draw.
void ShowSnapshotSelection(TAVMCall& Call, const std::vector<TSnapshotChar>& Chars, const std::string& Flags) {
    TTimelineState* timeline = LiveSnapshotClip(Call);
    if (!timeline) return;
    uint32_t color = 0xFFFF00;
    if (const TAVMProperty* own = Call.ThisObject()->Members.Find("_selectColor"); own && own->Value.Kind == TValue::Number)
        color = uint32_t(own->Value.Num);
    for (size_t i = 0; i < Chars.size() && i < Flags.size(); ++i) {
        auto found = timeline->DisplayList.find(Chars[i].Depth);
        if (found == timeline->DisplayList.end()) continue;
        std::vector<uint8_t>& selected = found->second.SnapshotSelected;
        if (selected.size() <= Chars[i].Glyph) selected.resize(Chars[i].Glyph + 1, 0);
        selected[Chars[i].Glyph] = Flags[i] == '1';
        found->second.SnapshotSelectColor = color;
    }
}

TValue SnapshotSetSelected(TAVMCall& Call) {
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    size_t begin = 0, end = 0;
    if (!Call.ThisObject() || !SnapshotRange(Call, chars.size(), begin, end)) return TValue();
    std::string flags = SnapshotSelection(Call, chars);
    std::fill(flags.begin() + ptrdiff_t(begin), flags.begin() + ptrdiff_t(end), Call.I.ToBool(Call.Arg(2)) ? '1' : '0');
    PutProperty(Call.E(), *Call.ThisObject(), "_selected", TValue::MakeString(flags), kPropDontEnum);
    ShowSnapshotSelection(Call, chars, flags);
    return TValue();
}

TValue SnapshotGetSelected(TAVMCall& Call) {
    // Whether any character of the range is selected.
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    size_t begin = 0, end = 0;
    if (!SnapshotRange(Call, chars.size(), begin, end)) return TValue();
    const std::string flags = SnapshotSelection(Call, chars);
    return TValue::MakeBool(std::find(flags.begin() + ptrdiff_t(begin), flags.begin() + ptrdiff_t(end), '1') !=
                            flags.begin() + ptrdiff_t(end));
}

TValue SnapshotGetSelectedText(TAVMCall& Call) {
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    const std::string flags = SnapshotSelection(Call, chars);
    return TValue::MakeString(SnapshotText(chars, 0, chars.size(), Call.I.ToBool(Call.Arg(0)), &flags));
}

TValue SnapshotHitTestTextNearPos(TAVMCall& Call) {
    // The character whose box (its advance wide, from its baseline up by its height) holds the
    // point (pixels, the clip's space) or lies within maxDistance of it; the nearest; -1 for none.
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    const double x = Call.Number(0) * 20, y = Call.Number(1) * 20;
    const double reach = Call.Args.size() > 2 && std::isfinite(Call.Number(2)) ? std::max(Call.Number(2), 0.0) * 20 : 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return TValue::MakeNumber(-1);
    double best = INFINITY;
    int32_t found = -1;
    for (size_t i = 0; i < chars.size(); ++i) {
        const TSnapshotChar& c = chars[i];
        const double dx = std::max({c.X - x, 0.0, x - (c.X + c.Advance)});
        const double dy = std::max({c.Y - c.Height - y, 0.0, y - c.Y});
        const double distance = std::hypot(dx, dy);
        if (distance <= reach && distance < best) {
            best = distance;
            found = int32_t(i);
        }
    }
    return TValue::MakeNumber(found);
}

TValue SnapshotGetTextRunInfo(TAVMCall& Call) {
    // An object per character of the range: its index among the snapshot's characters, whether
    // it is selected, its font, colour (RGB) and height (pixels), the text's matrix with the
    // character's origin (pixels, the clip's space), and, for an embedded font, the corners of
    // its box (in whole twips) from the bottom left round to the top left, as wide as its font's
    // advance, from its font's descent below the baseline to its ascent above. The objects are
    // bare: they have no prototype, so none of Object's methods.
    // The range reaches from the first index to the last one given, both included; none when
    // the last comes before the first.
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    if (!SnapshotOf(Call) || Call.Args.size() < 2) return TValue();
    const double first = Call.Number(0), last = Call.Number(1);
    const size_t begin = std::isfinite(first) ? size_t(std::clamp(first, 0.0, double(chars.size()))) : 0;
    const size_t end = last >= double(begin) ? size_t(std::min(last + 1, double(chars.size()))) : begin;
    const std::string flags = SnapshotSelection(Call, chars);
    std::vector<TValue> items;
    for (size_t i = begin; i < end; ++i) {
        const TSnapshotChar& c = chars[i];
        auto info = Call.E().NewObject(nullptr);
        const auto put = [&](const char* Name, const TValue& Value) { PutProperty(Call.E(), *info, Name, Value); };
        const auto number = [&](const char* Name, double Value) { put(Name, TValue::MakeNumber(Value)); };
        number("indexInRun", double(i));
        put("selected", TValue::MakeBool(flags[i] == '1'));
        put("font", TValue::MakeString(c.Font));
        number("color", c.Color & 0xFFFFFFu);
        number("height", c.Height / 20);
        number("matrix_a", c.A);
        number("matrix_b", c.B);
        number("matrix_c", c.C);
        number("matrix_d", c.D);
        number("matrix_tx", c.X / 20);
        number("matrix_ty", c.Y / 20);
        if (c.Embedded) {
            // Along the text's baseline and up its sides, as its matrix turns them.
            const double length = std::hypot(c.A, c.B), rise = std::hypot(c.C, c.D);
            const double ax = length > 0 ? c.A / length : 1, ay = length > 0 ? c.B / length : 0;
            const double ux = rise > 0 ? c.C / rise : 0, uy = rise > 0 ? c.D / rise : 1;
            const double along[4] = {0, c.BoxWidth, c.BoxWidth, 0}, down[4] = {c.Descent, c.Descent, -c.Ascent, -c.Ascent};
            static const char* const kCorners[4][2] = {{"corner0x", "corner0y"}, {"corner1x", "corner1y"},
                                                       {"corner2x", "corner2y"}, {"corner3x", "corner3y"}};
            for (int k = 0; k < 4; ++k) {
                number(kCorners[k][0], std::round(c.X + along[k] * ax + down[k] * ux) / 20);
                number(kCorners[k][1], std::round(c.Y + along[k] * ay + down[k] * uy) / 20);
            }
        }
        items.push_back(ObjectValue(info));
    }
    return NewArray(Call.E(), std::move(items));
}

TValue SnapshotSetSelectColor(TAVMCall& Call) {
    // The colour (0xRRGGBB) the selected characters are drawn on, now and when selected later.
    if (!SnapshotOf(Call) || Call.Args.empty()) return TValue();
    const double color = Call.Number(0);
    PutProperty(Call.E(), *Call.ThisObject(), "_selectColor",
                TValue::MakeNumber(std::isfinite(color) ? double(uint32_t(int64_t(std::fmod(std::trunc(color), 4294967296.0))) & 0xFFFFFF) : 0), kPropDontEnum);
    const std::vector<TSnapshotChar> chars = SnapshotChars(Call);
    ShowSnapshotSelection(Call, chars, SnapshotSelection(Call, chars));
    return TValue();
}

// The methods with the parameters the reference gives each, the optional ones counted: called
// with fewer or more arguments, or on what is no snapshot of a clip, one does nothing and gives
// undefined.
struct TSnapshotMethod {
    const char* Name;
    TAVMNative Native;
    uint8_t Least, Most;
};
constexpr TSnapshotMethod kSnapshotMethods[] = {
    {"getCount", SnapshotGetCount, 0, 0},
    {"setSelected", SnapshotSetSelected, 3, 3},
    {"getSelected", SnapshotGetSelected, 2, 2},
    {"getText", SnapshotGetText, 2, 3},
    {"getSelectedText", SnapshotGetSelectedText, 0, 1},
    {"hitTestTextNearPos", SnapshotHitTestTextNearPos, 2, 3},
    {"findText", SnapshotFindText, 3, 3},
    {"setSelectColor", SnapshotSetSelectColor, 1, 1},
    {"getTextRunInfo", SnapshotGetTextRunInfo, 2, 2}};

template <size_t Index>
TValue SnapshotMethod(TAVMCall& Call) {
    const TSnapshotMethod& method = kSnapshotMethods[Index];
    if (Call.Args.size() < method.Least || Call.Args.size() > method.Most || !SnapshotOf(Call)) return TValue();
    return method.Native(Call);
}

// The methods are enumerable, in the original's order; a movie of SWF 5 lists them but reads
// none (the class came with SWF 6).
template <size_t... Index>
void DefineSnapshotMethods(TSWFPlayerEngine& E, TAVMObject& Proto, std::index_sequence<Index...>) {
    DefineMethods(E, Proto, {{kSnapshotMethods[Index].Name, SnapshotMethod<Index>}...}, kPropVersionBits[0][0]);
}

TValue ClipGetTextSnapshot(TAVMCall& Call) {
    // The snapshot is made by the class the clip's own scripts see by that name: a variable of
    // the clip (or its prototypes) before _global's.
    if (Call.This.Kind != TValue::Clip || !Call.E().FindTimeline(Call.This.Str)) return TValue();
    const std::shared_ptr<TAVMObject> clip = Call.I.ObjectOf(Call.This);
    const TAVMProperty* own = clip ? Call.I.FindProperty(*clip, Call.I.Key("TextSnapshot")) : nullptr;
    const TValue holder = own && !Call.I.Hidden(*own) ? Call.This : ObjectValue(Call.E().GlobalObject());
    return Call.I.Construct(Call.I.GetMember(holder, "TextSnapshot"), {Call.This});
}

// The formats of a field's style sheet, by selector.
TTextStyles StylesOf(TAVMInterpreter& I, const TValue& Sheet) {
    TTextStyles styles;
    const TValue css = Sheet.Kind == TValue::Object ? I.GetMember(Sheet, "_css") : TValue();
    if (css.Kind != TValue::Object || !css.Obj) return styles;
    for (const std::string& name : I.EnumerableNames(css)) {
        const TValue style = I.GetMember(css, name);
        const TValue display = style.Kind == TValue::Object ? I.GetMember(style, "display") : TValue();
        styles[LowerCase(name)] = {FormatOfStyle(I, style),
                                   display.Kind == TValue::String ? LowerCase(Trimmed(display.Str)) : std::string()};
    }
    return styles;
}

// Lays the field's styled markup out again with its sheet's styles as they are now.
void Restyle(TAVMInterpreter& I, TField& Field) {
    const TTextStyles styles = StylesOf(I, Field.State().StyleSheet);
    const std::string& source = HostOf(I.E, Field).Source;
    const std::string markup = Field.State().CondenseWhite ? CondensedWhite(I.E, *Field.Edit, source) : source;
    std::vector<TTextSpan> spans = FieldSpans(I.E, *Field.Edit, markup, true, &styles);
    if (!Field.Edit->Multiline)
        for (TTextSpan& span : spans) std::erase(span.Text, u'\n');
    StoreSpans(I.E, Field, spans);
    ApplyAutoSize(I.E, Field);
}

void CollectStyledFields(TTimelineState& T, const std::string& Path, const TAVMObject* Sheet, int Nesting,
                         std::vector<std::string>& Paths) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (auto& [depth, object] : T.DisplayList) {
        const std::string path = ChildPath(Path, object.Name);
        if (object.Sprite && object.Name.size()) CollectStyledFields(*object.Sprite, path, Sheet, Nesting + 1, Paths);
        else if (object.TextField && !object.Name.empty() && object.TextField->StyleSheet.Obj.get() == Sheet)
            Paths.push_back(path);
    }
}

// The fields that show markup styled by this sheet take its changed styles.
void RestyleFields(TAVMCall& Call) {
    const TAVMObject* sheet = Call.ThisObject();
    if (!sheet) return;
    std::vector<std::string> paths;
    CollectStyledFields(Call.E().Root, "/", sheet, 0, paths);
    for (const std::string& path : paths)
        if (TField field = FieldAt(Call.I, path); field && Styled(Call.E(), field)) Restyle(Call.I, field);
}

// Collapses every run of white space of markup text into one blank, as condenseWhite asks.
// Markup whose line ends in text that is more than blanks are character references to a
// carriage return, which the markup reader keeps as a character (text of blanks alone it drops,
// line ends and all, unless KeepBlankText: then its line ends are marked too).
std::string TextLineEndsMarked(const std::string& Html, bool KeepBlankText) {
    std::string out;
    for (size_t at = 0; at < Html.size();) {
        if (Html[at] == '<') {
            const size_t close = Html.find('>', at);
            const size_t end = close == std::string::npos ? Html.size() : close + 1;
            out.append(Html, at, end - at);
            at = end;
            continue;
        }
        const size_t next = std::min(Html.find('<', at), Html.size());
        const std::string node = Html.substr(at, next - at);
        at = next;
        if (!KeepBlankText && node.find_first_not_of(" \t\r\n") == std::string::npos) {
            out += node;
            continue;
        }
        for (size_t i = 0; i < node.size(); ++i) {
            if (node[i] != '\r' && node[i] != '\n') {
                out += node[i];
                continue;
            }
            if (node[i] == '\r' && i + 1 < node.size() && node[i + 1] == '\n') ++i;
            out += "&#13;";
        }
    }
    return out;
}

// Spans split after each paragraph end ('\n'), each part in its span's format.
std::vector<TTextSpan> SplitAtParagraphEnds(const std::vector<TTextSpan>& Spans) {
    std::vector<TTextSpan> split;
    for (const TTextSpan& span : Spans)
        for (size_t from = 0; from < span.Text.size();) {
            const size_t end = std::min(span.Text.find(u'\n', from), span.Text.size() - 1) + 1;
            split.push_back({span.Text.substr(from, end - from), span.Format});
            from = end;
        }
    return split;
}

// The spans of markup in a field of one line: no paragraph breaks of the markup's elements, only
// the line ends of its text (in movies before version 7 it keeps them all, and shows the first
// line).
std::vector<TTextSpan> OneLineSpans(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Html) {
    std::vector<TTextSpan> spans = FieldSpans(E, Edit, TextLineEndsMarked(Html, MarkupVersion(E, Edit) >= 8), true);
    for (TTextSpan& span : spans) {
        std::erase(span.Text, u'\n');
        std::replace(span.Text.begin(), span.Text.end(), u'\r', u'\n');
    }
    return SplitAtParagraphEnds(spans);
}

std::string CondensedWhite(TSWFPlayerEngine& E, const TSWFDefineEditText& Edit, const std::string& Html) {
    // From version 8 a run of white space spans tags, and white space at the start of the text or
    // of a paragraph (which P, LI and BR start and end in a multiline field) is dropped.
    const bool acrossTags = MarkupVersion(E, Edit) >= 8;
    std::string out;
    bool blank = acrossTags;
    for (size_t at = 0; at < Html.size(); ++at) {
        const char c = Html[at];
        if (c == '<' && acrossTags) {
            const size_t close = std::min(Html.find('>', at), Html.size() - 1);
            const std::string tag = LowerCase(Html.substr(at, close + 1 - at));
            const size_t nameEnd = tag.find_first_of(" \t\r\n/>", 2);
            const std::string name = tag.substr(tag[1] == '/' ? 2 : 1, nameEnd - (tag[1] == '/' ? 2 : 1));
            if (Edit.Multiline && (name == "p" || name == "li" || name == "br")) blank = true;
            out.append(Html, at, close + 1 - at);
            at = close;
            continue;
        }
        const bool white = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (white && blank) continue;
        out += white ? ' ' : c;
        blank = white;
    }
    return out;
}

}  // namespace

void FieldBoxOffset(const TSWFPlayerEngine& Engine, const TDisplayObject& Object, double& X, double& Y) {
    X = Y = 0;
    if (!Object.TextField) return;
    const auto found = Engine.Dictionary.find(Object.CharacterId);
    const auto* edit = found == Engine.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    if (!edit) return;
    // A field a script made has its box where it stands: createTextField puts its corner there.
    if (Object.TextField->OriginId == 0 &&
        std::any_of(Engine.ScriptDefinitions.begin(), Engine.ScriptDefinitions.end(),
                    [&](const std::unique_ptr<TSWFObject>& Tag) { return Tag.get() == edit; }))
        return;
    // The corner stands on whole twips, as a placed object's bounds do.
    const TPlayerMatrix& m = Object.Matrix;
    X = std::round(m.A * edit->Bounds.XMin() + m.C * edit->Bounds.YMin());
    Y = std::round(m.B * edit->Bounds.XMin() + m.D * edit->Bounds.YMin());
}

// A field's rendering settings: what a script set, else what its character's CSMTextSettings
// gives, else the defaults.
TTextRenderSettings RenderSettingsOf(const TSWFPlayerEngine& E, const TDisplayObject& Object) {
    const TTextFieldState& state = *Object.TextField;
    if (state.RenderSettings) return *state.RenderSettings;
    const auto found = E.TextRenderSettings.find(state.OriginId ? state.OriginId : Object.CharacterId);
    return found != E.TextRenderSettings.end() ? found->second : TTextRenderSettings();
}

TValue TAVMInterpreter::GetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key,
                                       bool& Found) {
    Found = true;
    TTextFieldState& state = *Object.TextField;
    if (Key == "border") return TValue::MakeBool(state.Border);
    if (Key == "background") return TValue::MakeBool(state.Background);
    if (Key == "bordercolor") return TValue::MakeNumber(state.BorderColor);
    if (Key == "backgroundcolor") return TValue::MakeNumber(state.BackgroundColor);
    if (Key == "hscroll") return TValue::MakeNumber(state.HScroll);
    if (Key == "autosize") {
        static const char* const modes[] = {"none", "left", "center", "right"};
        return TValue::MakeString(modes[state.AutoSize & 3]);
    }
    if (Key == "condensewhite") return TValue::MakeBool(state.CondenseWhite);
    if (Key == "mousewheelenabled") return TValue::MakeBool(state.MouseWheelEnabled);
    if (Key == "restrict") return state.HasRestrict ? TValue::MakeString(state.Restrict) : NullValue();
    if (Key == "stylesheet") return state.StyleSheet;
    if (E.Version >= 8 && (Key == "antialiastype" || Key == "gridfittype" || Key == "thickness" || Key == "sharpness")) {
        static const char* const fits[] = {"none", "pixel", "subpixel"};
        const TTextRenderSettings settings = RenderSettingsOf(E, Object);
        if (Key == "antialiastype") return TValue::MakeString(settings.Advanced ? "advanced" : "normal");
        if (Key == "gridfittype") return TValue::MakeString(fits[settings.GridFit % 3]);
        return TValue::MakeNumber(Key == "thickness" ? settings.Thickness : settings.Sharpness);
    }
    TField field = FieldOfObject(*this, Object, Path);
    if (!field) {
        Found = false;
        return TValue();
    }
    const TSWFDefineEditText& edit = *field.Edit;
    if (Key == "html") return TValue::MakeBool(HtmlOn(field));
    if (Key == "wordwrap") return TValue::MakeBool(edit.WordWrap);
    if (Key == "multiline") return TValue::MakeBool(edit.Multiline);
    if (Key == "password") return TValue::MakeBool(edit.Password);
    if (Key == "selectable") return TValue::MakeBool(!edit.NoSelect);
    if (Key == "embedfonts") return TValue::MakeBool(edit.UseOutlines);
    if (Key == "type") return TValue::MakeString(edit.ReadOnly ? "dynamic" : "input");
    if (Key == "maxchars") {
        const std::shared_ptr<TAVMObject>& object = E.FieldObject(field.State(), field.Path);
        if (const auto* host = dynamic_cast<const TFieldHost*>(object->Host.get()); host && host->MaxChars)
            return *host->MaxChars ? TValue::MakeNumber(*host->MaxChars) : NullValue();
        return edit.HasMaxLength && edit.MaxLength > 0 ? TValue::MakeNumber(edit.MaxLength) : NullValue();
    }
    if (Key == "variable") return edit.VariableName.empty() ? NullValue() : TValue::MakeString(edit.VariableName);
    if (Key == "textcolor") {
        const TSWFRGBA* color = edit.HasTextColor ? edit.TextColor() : nullptr;
        return TValue::MakeNumber(color ? double(uint32_t(color->R) << 16 | uint32_t(color->G) << 8 | color->B) : 0);
    }
    bool html = false;
    const std::string text = FieldContent(E, field, html);
    // What is read from here on works over the whole text, laying it out for the measures.
    E.ChargeWork(text.size() / kWorkPerAction.BytesScanned);
    if (Key == "scroll" || Key == "bottomscroll" || Key == "maxscroll" || Key == "maxhscroll")
        E.ChargeWork(text.size() * kActionsPerGlyphLaidOut);
    // Lines and paragraphs end in carriage returns.
    if (Key == "text") return TValue::MakeString(UTF8Encode(FieldChars(E, edit, text, html)));
    if (Key == "htmltext") {
        if (Styled(E, field)) return TValue::MakeString(HostOf(E, field).Source);
        if (!HtmlOn(field)) return TValue::MakeString(UTF8Encode(EditTextChars(text, html)));
        return TValue::MakeString(SpansHtml(FieldSpans(E, edit, text, html), true));
    }
    if (Key == "length") return TValue::MakeNumber(double(FieldChars(E, edit, text, html).size()));
    if (Key == "scroll" || Key == "bottomscroll" || Key == "maxscroll" || Key == "maxhscroll") {
        // Text that got shorter takes the field back to the last line it can scroll to.
        const TTextScale scale = E.FieldTextScale(field.Path);
        const TTextScrolls scrolls = EditTextScrolls(E, edit, text, html, 1, scale);
        if (Key == "maxscroll") return TValue::MakeNumber(scrolls.MaxScroll);
        if (Key == "maxhscroll") return TValue::MakeNumber(scrolls.MaxHScroll);
        state.Scroll = std::clamp(state.Scroll, 1, scrolls.MaxScroll);
        if (Key == "scroll") return TValue::MakeNumber(state.Scroll);
        // The last line wholly shown (at least the first line shown).
        return TValue::MakeNumber(EditTextScrolls(E, edit, text, html, state.Scroll, scale).BottomScroll);
    }
    if (Key == "textwidth" || Key == "textheight") {
        const TTextMeasure measure = Measure(E, edit, text, html, E.FieldTextScale(field.Path));
        // Whole pixels, cut down as the layout's twips are.
        return TValue::MakeNumber(std::floor((Key == "textwidth" ? measure.Width : measure.Height) / 20 + 1e-9));
    }
    Found = false;
    return TValue();
}

namespace {
std::shared_ptr<TAVMObject> BoundObject(TSWFPlayerEngine& E, const TTimelineState& Parent, const std::string& Variable,
                                        std::string& Name);
}  // namespace

bool TAVMInterpreter::SetFieldMember(TDisplayObject& Object, const std::string& Path, const std::string& Key,
                                     const TValue& Value, bool Watched) {
    TTextFieldState& state = *Object.TextField;
    const bool native = std::any_of(std::begin(kFieldProperties), std::end(kFieldProperties),
                                    [&](const TFieldProperty& Row) { return LowerCase(Row.Name) == Key; });
    if (!Watched && native && state.Script)
        for (const auto& [watchKey, watch] : state.Script->Watches) {
            if (LowerCase(watchKey) != Key) continue;
            // The watch sees the field as this and no old value (the field keeps its own); the
            // field may be gone when it returns.
            const std::shared_ptr<TAVMObject> script = state.Script;
            const std::string name = watchKey;
            TValue field = TValue::MakeClip(Path);
            field.Num = Object.Serial;
            std::optional<TAVMThrow> thrown;
            const TValue watched = RunWatch(field, *script, name, name, Value, thrown);
            if (thrown) throw *thrown;
            TDisplayObject* again = E.FindDisplayObject(Path, Object.Serial);
            return !again || !again->TextField || SetFieldMember(*again, Path, Key, watched, true);
        }
    const double n = ToNumber(Value);
    const uint32_t color = std::isfinite(n) ? avmlib::ToUint32(n) & 0xFFFFFF : 0;
    TField field = FieldOfObject(*this, Object, Path);
    if (E.Version >= 8 && (Key == "antialiastype" || Key == "gridfittype" || Key == "thickness" || Key == "sharpness")) {
        // The anti-aliasing and grid fit take only their names; thickness and sharpness any number.
        TTextRenderSettings settings = RenderSettingsOf(E, Object);
        const std::string name = ToString(Value);
        if (Key == "antialiastype" && (name == "normal" || name == "advanced")) settings.Advanced = name == "advanced";
        else if (Key == "gridfittype" && (name == "none" || name == "pixel" || name == "subpixel"))
            settings.GridFit = name == "none" ? 0 : name == "pixel" ? 1 : 2;
        else if (Key == "thickness") settings.Thickness = n;
        else if (Key == "sharpness") settings.Sharpness = n;
        state.RenderSettings = settings;
        return true;
    }
    if (Key == "border") state.Border = ToBool(Value);
    else if (Key == "background") state.Background = ToBool(Value);
    else if (Key == "bordercolor") state.BorderColor = color;
    else if (Key == "backgroundcolor") state.BackgroundColor = color;
    else if (Key == "scroll" || Key == "hscroll") {
        // A 32-bit integer (NaN is 0) within 1 to maxscroll, or 0 to maxhscroll. The line is
        // counted from 0 in 32 bits, so that the lowest integer wraps round to the last line.
        int32_t values[4];
        if (!E.FieldScrollValues(Path, values)) return true;
        const int32_t whole = avmlib::ToInt32(n);
        if (Key == "scroll") state.Scroll = std::clamp(int32_t(uint32_t(whole) - 1u), 0, std::max(values[1] - 1, 0)) + 1;
        else state.HScroll = std::clamp(whole, 0, values[3]);
    } else if (Key == "maxscroll" || Key == "maxhscroll" || Key == "bottomscroll" || Key == "length" ||
               Key == "textwidth" || Key == "textheight") {
        // Read-only.
    } else if (Key == "autosize") {
        // "left", "center", "right", true (left); anything else is none.
        const std::string mode = Value.Kind == TValue::Boolean ? (Value.Bool ? "left" : "none") : LowerCase(ToString(Value));
        state.AutoSize = mode == "left" ? 1 : mode == "center" ? 2 : mode == "right" ? 3 : 0;
        if (field) ApplyAutoSize(E, field);
    } else if (Key == "condensewhite") {
        state.CondenseWhite = ToBool(Value);
    } else if (Key == "mousewheelenabled") {
        state.MouseWheelEnabled = ToBool(Value);
    } else if (Key == "restrict") {
        state.HasRestrict = Value.Kind != TValue::Undefined && Value.Kind != TValue::Null;
        state.Restrict = state.HasRestrict ? ToString(Value) : std::string();
    } else if (Key == "stylesheet") {
        // Only objects are style sheets. The field's text as markup is what the sheet styles
        // from then on; without a sheet the field keeps the text as last styled.
        const bool had = state.StyleSheet.Kind == TValue::Object;
        state.StyleSheet = Value.Kind == TValue::Object ? Value : TValue();
        if (!field) return true;
        TFieldHost& host = HostOf(E, field);
        if (state.StyleSheet.Kind != TValue::Object) {
            host.Styled = false;
            return true;
        }
        if (!had || !host.Styled) {
            bool html = false;
            const std::string text = FieldContent(E, field, html);
            host.Source = SpansHtml(FieldSpans(E, *field.Edit, text, html), true);
            host.Styled = true;
        }
        Restyle(*this, field);
    } else if (Key == "html") {
        // Turning markup off puts the field's paragraphs back to the left; its margins, indent
        // and leading stay.
        const bool was = field && HtmlOn(field);
        state.HtmlProperty = ToBool(Value) ? 1 : 0;
        if (was && !state.HtmlProperty)
            if (TSWFDefineEditText* edit = OwnDefinition(E, field)) edit->Align = 0;
    } else if (Key == "text" || Key == "htmltext") {
        if (!field) return true;
        const size_t before = state.HasText ? state.Text.size() : 0;
        std::string text = ToString(Value);
        E.ChargeWork(text.size() / kWorkPerAction.BytesScanned);   // converted and parsed as a whole
        if (state.StyleSheet.Kind == TValue::Object) {
            // With a style sheet both are markup, kept as set, starting from the new text format.
            SetMarkupBase(E, field);
            TFieldHost& host = HostOf(E, field);
            host.Source = text;
            host.Styled = true;
            Restyle(*this, field);
        } else if (Key == "htmltext" && HtmlOn(field)) {
            if (state.CondenseWhite) text = CondensedWhite(E, *field.Edit, text);
            SetMarkupBase(E, field);
            text = MarkupSizesCapped(E, *field.Edit, text);
            if (field.Edit->Multiline || MarkupVersion(E, *field.Edit) < 7) {
                SetContent(E, field, text, true);
            } else {
                StoreSpans(E, field, OneLineSpans(E, *field.Edit, text));
            }
        } else if (state.NewFormat) {
            // Plain text takes the new text format throughout.
            SetMarkupBase(E, field);
            std::vector<TTextSpan> spans{{LineBreaksAs(UTF8Decode(text), u'\n'), FieldDefaultFormat(E, *field.Edit)}};
            ApplyFormat(spans, 0, int32_t(spans.front().Text.size()), *state.NewFormat);
            StoreSpans(E, field, spans);
        } else {
            SetMarkupBase(E, field);
            SetContent(E, field, text, false);
        }
        // What the field shows counts at once: fields set megabytes in one frame stop its script.
        E.FieldTextSet(before, state.HasText ? state.Text.size() : 0);
        ApplyAutoSize(E, field);
        // A selection reaches no further than the new text.
        if (state.SelectionAnchor >= 0 || state.SelectionCaret >= 0) {
            const auto length = int32_t(std::min<size_t>(E.FieldPlainText(Path).size(), INT32_MAX));
            state.SelectionAnchor = std::min(state.SelectionAnchor, length);
            state.SelectionCaret = std::min(state.SelectionCaret, length);
        }
        if (state.Scroll > 1) {
            // Shorter text takes the field back up at once, not when it is next read.
            int32_t values[4];
            if (E.FieldScrollValues(Path, values)) state.Scroll = values[0];
        }
    } else if (field && (Key == "wordwrap" || Key == "multiline" || Key == "password" || Key == "selectable" ||
                         Key == "embedfonts" || Key == "type" || Key == "maxchars" || Key == "variable" ||
                         Key == "textcolor")) {
        // Properties the definition holds: the field gets a definition of its own.
        TSWFDefineEditText* edit = OwnDefinition(E, field);
        if (!edit) return true;
        if (Key == "wordwrap") edit->WordWrap = ToBool(Value);
        else if (Key == "multiline") edit->Multiline = ToBool(Value);
        else if (Key == "password") edit->Password = ToBool(Value);
        else if (Key == "selectable") edit->NoSelect = !ToBool(Value);
        else if (Key == "embedfonts") edit->UseOutlines = ToBool(Value);
        else if (Key == "type") {
            const std::string type = LowerCase(ToString(Value));
            if (type == "input" || type == "dynamic") edit->ReadOnly = type == "dynamic";
        } else if (Key == "maxchars") {
            // null, 0 or a negative number sets no limit.
            const int32_t limit = Value.Kind == TValue::Null || Value.Kind == TValue::Undefined ? 0 : avmlib::ToInt32(n);
            edit->HasMaxLength = limit > 0;
            edit->MaxLength = edit->HasMaxLength ? uint16_t(std::min(limit, 65535)) : 0;
            HostOf(E, field).MaxChars = limit;
        } else if (Key == "variable") {
            const bool unset = Value.Kind == TValue::Undefined || Value.Kind == TValue::Null;
            edit->VariableName = unset ? std::string() : ToString(Value);
            // Bound to a variable that is not there yet, a field with a text of its definition
            // puts that text there, as a placed field does.
            if (const TValue* held = edit->VariableName.empty() ? nullptr : E.BoundVariable(*field.Parent, edit->VariableName);
                edit->HasText && !edit->VariableName.empty() && (!held || held->Kind == TValue::Undefined))
                E.SetBoundVariable(*field.Parent, edit->VariableName, TValue::MakeString(edit->InitialText));
            // A member of an object is read as the field is bound to it (the field keeps its
            // text where the member is not there, and puts it there); the field's text goes
            // there at each change, and the member's own later changes are not followed.
            std::string member;
            if (const std::shared_ptr<TAVMObject> object =
                    edit->VariableName.empty() ? nullptr : BoundObject(E, *field.Parent, edit->VariableName, member)) {
                const TAVMProperty* held = object->Members.Find(E.Key(member));
                if (held && held->Value.Kind != TValue::Undefined) {
                    SetContent(E, field, ToString(held->Value), false);
                } else {
                    bool html = false;
                    E.SetBoundVariable(*field.Parent, edit->VariableName, TValue::MakeString(FieldContent(E, field, html)));
                }
            }
            // The field shows its variable's text from now on, laid out as a text set in it is and
            // again every frame: it counts at once with what fields show, and past their limit
            // the script stops here, as past the other counts (the next measure counts it again).
            if (!edit->VariableName.empty()) {
                E.FieldBound(edit->VariableName);
                bool html = false;
                const size_t shown = FieldContent(E, field, html).size();
                E.ChargeWork(shown / kWorkPerAction.BytesScanned);
                E.ScriptUse.FieldText += shown;
                if (E.ScriptUse.FieldText > kMaxFieldTextAlive) E.ActionBudget = 0;
            }
        } else {
            TSWFRGBA& textColor = edit->GetTextColor();
            textColor.R = uint8_t(color >> 16);
            textColor.G = uint8_t(color >> 8);
            textColor.B = uint8_t(color);
        }
        ApplyAutoSize(E, field);
    } else if (field && (Key == "_width" || Key == "_height")) {
        // A field takes a new size, not a new scale: its bounds reach from their top left corner
        // so far that it measures the whole twips of n pixels along that axis in its parent.
        const TPlayerMatrix& m = Object.Matrix;
        const double length = Key == "_width" ? std::hypot(m.A, m.B) : std::hypot(m.C, m.D);
        if (!std::isfinite(n) || n < 0 || length <= 0) return true;
        TSWFDefineEditText* edit = OwnDefinition(E, field);
        if (!edit) return true;
        const auto size = int32_t(std::min(std::trunc(n * 20) / length, 1e7));
        const int32_t left = edit->Bounds.XMin(), top = edit->Bounds.YMin();
        edit->Bounds.SetRect(Rect(left, top, Key == "_width" ? left + size : edit->Bounds.XMax(),
                                  Key == "_height" ? top + size : edit->Bounds.YMax()));
        // A field fitted to its text is fitted again from its new size.
        ApplyAutoSize(E, field);
    } else {
        // Other names are the field object's own properties; an onScroller handler starts the
        // watch of its scroll values.
        if (Key == "onscroller") E.WatchScroller(Path);
        return false;
    }
    return true;
}

namespace {

constexpr uint16_t kFieldMethod = kPropDontEnum | kPropDontDelete;
constexpr TAVMDecl kFieldPrototypeDecls[] = {
    DeclMethod("replaceSel", FieldReplaceSel, kFieldMethod, 6),
    DeclMethod("getTextFormat", FieldGetTextFormat, kFieldMethod, 6),
    DeclMethod("setTextFormat", FieldSetTextFormat, kFieldMethod, 6),
    DeclMethod("removeTextField", FieldRemoveTextField, kFieldMethod, 6),
    DeclMethod("getNewTextFormat", FieldGetNewTextFormat, kFieldMethod, 6),
    DeclMethod("setNewTextFormat", FieldSetNewTextFormat, kFieldMethod, 6),
    DeclMethod("getDepth", FieldGetDepth, kFieldMethod, 6),
    DeclMethod("replaceText", FieldReplaceText, kFieldMethod, 7),
    // The prototype is a broadcaster: AsBroadcaster's broadcastMessage and an empty listener list
    // (each field has a list of its own); adding and removing listeners are the field's own.
    DeclBroadcaster(kFieldMethod, 5)};

}  // namespace

void DefineTextClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    // In the order the original makes them, none of them deletable: the methods, the
    // broadcaster's members, then the properties of SWF 8.
    DefineDecls(E, *E.TextFieldProto, kFieldPrototypeDecls);
    DefineMethods(E, *E.TextFieldProto, {{"addListener", FieldAddListener}, {"removeListener", FieldRemoveListener}},
                  kPropDontEnum | kPropDontDelete | kTextFromSWF6);
    DefineFieldPropertyRange(E, *E.TextFieldProto, 0, kSWF8FieldProperties);
    auto textField = DefineClass(E, Global, "TextField", FieldConstructor, E.TextFieldProto);
    // A movie of SWF 5 sees no TextField.prototype, and the objects made from it reach no further
    // (no Object.prototype, so no toString) and have none of its methods; new TextField() still
    // makes them, with the properties.
    textField->Members.Find(E.Key("prototype"))->Flags |= kTextFromSWF6;
    E.TextFieldProto->Members.Find(E.Key("__proto__"))->Flags |= kTextFromSWF6;
    DefineMethods(E, *textField, {{"getFontList", FieldGetFontList}}, kPropDontEnum | kPropDontDelete);

    auto sheetProto = E.NewObject();
    DefineMethods(E, *sheetProto, {{"clear", SheetClear}, {"getStyle", SheetGetStyle}, {"getStyleNames", SheetGetStyleNames},
                                   {"load", SheetLoad}, {"parseCSS", SheetParseCSS}, {"setStyle", SheetSetStyle},
                                   {"transform", SheetTransform}, {"onData", SheetOnData}, {"parse", SheetParseCSS}},
                  kPropDontEnum | kPropDontDelete);
    auto sheet = E.NewNative(SheetConstructor);
    PutProperty(E, *sheet, "prototype", ObjectValue(sheetProto), kPropDontEnum | kPropDontDelete);
    PutProperty(E, *sheetProto, "constructor", ObjectValue(sheet));
    PutProperty(E, *textField, "StyleSheet", ObjectValue(sheet), kPropDontEnum | kPropDontDelete);
    textField->Members.Find(E.Key("StyleSheet"))->Flags |= kTextFromSWF7;

    auto snapshotProto = E.NewObject();
    DefineSnapshotMethods(E, *snapshotProto, std::make_index_sequence<std::size(kSnapshotMethods)>());
    DefineClass(E, Global, "TextSnapshot", SnapshotConstructor, snapshotProto);
    DefineMethods(E, *E.MovieClipProto, {{"getTextSnapshot", ClipGetTextSnapshot}}, kPropDontEnum | kPropDontDelete);

    DefineFormatAccessors(E, *DefineClass(E, Global, "TextFormat", TextFormatConstructor, E.NewObject()),
                          TextFormatGetTextExtent);
}

void TSWFPlayerEngine::TextFieldMade() {
    GlobalObject();
    DefineFieldProperties(*this, *TextFieldProto);
}

bool TSWFPlayerEngine::FieldBeforeSWF6(const TDisplayObject& Object) {
    if (!Object.TextField) return false;
    auto found = Dictionary.find(Object.CharacterId);
    const auto* edit = found == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
    return edit && MarkupVersion(*this, *edit) < 6;
}

namespace {

// The path of a timeline on the stage (the root, a level or a clip in one), or "" when it is on
// none.
std::string TimelinePathOf(TSWFPlayerEngine& E, const TTimelineState& T) {
    if (&T == &E.Root) return "/";
    std::vector<std::pair<const TTimelineState*, std::string>> work;
    work.emplace_back(&E.Root, "/");
    for (const auto& [level, object] : E.Levels)
        if (object.Sprite) work.emplace_back(object.Sprite.get(), LevelPath(level));
    while (!work.empty()) {
        const auto [timeline, path] = work.back();
        work.pop_back();
        if (timeline == &T) return path;
        for (const auto& [depth, object] : timeline->DisplayList)
            if (object.Sprite) work.emplace_back(object.Sprite.get(), ChildPath(path, object.Name));
    }
    return "";
}

// The object (no clip) a bound variable's path names before its last name, as "o.t" names the
// member t of an object o; the name in Name. Null when the path names none.
std::shared_ptr<TAVMObject> BoundObject(TSWFPlayerEngine& E, const TTimelineState& Parent, const std::string& Variable,
                                        std::string& Name) {
    const size_t last = Variable.find_last_of('.');
    if (last == std::string::npos || last == 0 || last + 1 >= Variable.size()) return nullptr;
    const std::string base = TimelinePathOf(E, Parent);
    if (base.empty()) return nullptr;
    TAVMInterpreter interpreter(E, base);
    TScope scope;
    scope.This = TAVMValue::MakeClip(base);
    const TAVMValue holder = interpreter.GetVariable(Variable.substr(0, last), scope);
    if (holder.Kind != TAVMValue::Object || !holder.Obj) return nullptr;
    Name = Variable.substr(last + 1);
    return holder.Obj;
}

}  // namespace

TTimelineState* TSWFPlayerEngine::BoundVariableTimeline(const TTimelineState& Parent, const std::string& Variable,
                                                        std::string& Name) {
    const size_t last = Variable.find_last_of("./:");
    if (last == std::string::npos) {
        Name = Variable;
        return const_cast<TTimelineState*>(&Parent);
    }
    Name = Variable.substr(last + 1);
    const std::string base = TimelinePathOf(*this, Parent);
    if (base.empty() || Name.empty()) return nullptr;
    const std::string target = Variable.substr(0, last);
    TAVMInterpreter interpreter(*this, base);
    const std::string path = target.empty() ? std::string("/") : interpreter.ResolvePath(base, target);
    return path.empty() ? nullptr : FindTimeline(path);
}

const TAVMValue* TSWFPlayerEngine::BoundVariable(const TTimelineState& Parent, const std::string& Variable) {
    std::string name;
    const TTimelineState* timeline = BoundVariableTimeline(Parent, Variable, name);
    return timeline ? TimelineVariable(*timeline, Key(name)) : nullptr;
}

void TSWFPlayerEngine::SetBoundVariable(const TTimelineState& Parent, const std::string& Variable, const TAVMValue& Value) {
    std::string name;
    if (TTimelineState* timeline = BoundVariableTimeline(Parent, Variable, name)) {
        SetTimelineVariable(*timeline, name, Value);
    } else if (const std::shared_ptr<TAVMObject> object = BoundObject(*this, Parent, Variable, name)) {
        TAVMInterpreter interpreter(*this, TimelinePathOf(*this, Parent));
        interpreter.SetMember(ObjectValue(object), name, Value);
    }
}

std::string TSWFPlayerEngine::BoundNumberText(double Value) { return TAVMInterpreter::NumberText(Value); }

const std::shared_ptr<TAVMObject>& TSWFPlayerEngine::FieldObject(TTextFieldState& Field, const std::string& Path) {
    if (!Field.Script) {
        GlobalObject();
        const TDisplayObject* object = FindDisplayObject(Path);
        const bool beforeSWF6 = object && object->TextField.get() == &Field && FieldBeforeSWF6(*object);
        // A movie before SWF 6 has fields as clips: of the MovieClip class.
        Field.Script = NewObject(beforeSWF6 ? MovieClipProto : TextFieldProto);
        // A listener list of its own with the field as its first listener, so that its own
        // onChanged and onScroller are called through the list.
        PutProperty(*this, *Field.Script, "_listeners", NewArray(*this, {TAVMValue::MakeClip(Path)}), kPropDontEnum);
    }
    return Field.Script;
}

std::vector<TAVMValue> TSWFPlayerEngine::FieldListeners(const std::string& Path) {
    TDisplayObject* object = FindDisplayObject(Path);
    if (!object || !object->TextField) return {};
    const TAVMProperty* listeners = FieldObject(*object->TextField, Path)->Members.Find(Key("_listeners"));
    if (!listeners || listeners->Virtual || !listeners->Value.Obj || !listeners->Value.Obj->IsArray) return {};
    return FilledElements(listeners->Value.Obj->Elements);
}

void TSWFPlayerEngine::AutoSizeField(const std::string& Path) {
    TAVMInterpreter interpreter(*this, Path);
    TField field = FieldAt(interpreter, Path);
    if (field) ApplyAutoSize(*this, field);
}

void TSWFPlayerEngine::FollowFieldLink(double X, double Y) {
    const std::string path = SelectableFieldAt(X, Y, true);
    const int32_t index = path.empty() ? -1 : FieldIndexAt(path, X, Y, true);
    if (index < 0) return;
    TAVMInterpreter I(*this, path);
    const std::string parent = I.ResolvePath(path, "_parent");
    I.ThisPath = parent;
    const TField field = FieldAt(I, path);
    if (!field || !FindTimeline(parent)) return;
    // The link of the character clicked.
    std::string url;
    int32_t at = 0;
    for (const TTextSpan& span : SpansOf(*this, field)) {
        at += int32_t(span.Text.size());
        if (index < at) {
            url = span.Format.Url.value_or("");
            break;
        }
    }
    // "asfunction:name,argument": the function the name gives, looked up as a variable of the
    // field's timeline ("a.b.f" a method of what a.b names), is called on the object it was
    // found on with the text after the first comma, or with nothing. Other links open nothing.
    static const std::string scheme = "asfunction:";
    if (url.size() <= scheme.size() || LowerCase(url.substr(0, scheme.size())) != scheme) return;
    const std::string call = url.substr(scheme.size());
    const size_t comma = call.find(',');
    std::vector<TValue> args;
    if (comma != std::string::npos) args.push_back(TValue::MakeString(call.substr(comma + 1)));
    std::vector<std::string> names;
    for (size_t from = 0, end; from <= std::min(comma, call.size()); from = end + 1) {
        end = std::min(call.find('.', from), std::min(comma, call.size()));
        names.push_back(call.substr(from, end - from));
    }
    if (names.empty() || names.back().empty()) return;
    ActionBudget = kMaxActionsPerRun;
    try {
        // The first name is the timeline's variable, or a global.
        TValue owner = TValue::MakeClip(parent);
        if (I.GetMember(owner, names.front()).Kind == TValue::Undefined) owner = ObjectValue(GlobalObject());
        for (size_t i = 0; i + 1 < names.size(); ++i) owner = I.GetMember(owner, names[i]);
        const TValue function = I.GetMember(owner, names.back());
        if (function.Kind == TValue::Object && function.Obj && function.Obj->IsFunction()) I.CallFunction(function, owner, args);
    } catch (const TAVMThrow& Thrown) {
        if (TraceHandler && *TraceHandler) (*TraceHandler)("Warning: Uncaught exception, " + I.ToString(Thrown.Value));
    }
    RunQueue();
}
