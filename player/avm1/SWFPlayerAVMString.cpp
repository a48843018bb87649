// The class String and the global functions escape and unescape: the table of methods, on the
// text computations of SWFPlayerAVMStrings.
#include <algorithm>
#include <optional>
#include <vector>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"

namespace {

using TValue = TAVMValue;

avmlib::TAVMOptions Options(TAVMCall& Call) { return avmlib::TAVMOptions{Call.E().Version}; }

// The text a method works on: a string, a String object's, or this converted. Every method
// passes over it, which is charged to the script.
// The objects whose text a String method is reading by their toString, innermost last.
std::vector<const TAVMObject*>& TextsBeingRead() {
    thread_local std::vector<const TAVMObject*> objects;
    return objects;
}

std::string ThisText(TAVMCall& Call) {
    std::string text;
    if (Call.This.Kind == TValue::String) text = Call.This.Str;
    else if (const TAVMObject* object = Call.ThisObject(); object && object->Primitive.Kind == TValue::String)
        text = object->Primitive.Str;
    else if (object && std::find(TextsBeingRead().begin(), TextsBeingRead().end(), object) != TextsBeingRead().end())
        // An object that is no String (String.prototype itself) whose toString or valueOf is
        // String's own asks for its text again while giving it: it has none.
        text.clear();
    else {
        TextsBeingRead().push_back(object);
        try {
            text = Call.I.ToString(Call.This);
        } catch (...) {
            TextsBeingRead().pop_back();
            throw;
        }
        TextsBeingRead().pop_back();
    }
    Call.E().ChargeWork(text.size() / kWorkPerAction.BytesScanned);
    return text;
}

// An argument as a number, or none when the script left it out.
std::optional<double> Optional(TAVMCall& Call, size_t Index) {
    // Undefined is as good as missing.
    if (Index >= Call.Args.size() || Call.Args[Index].Kind == TValue::Undefined) return std::nullopt;
    return Call.Number(Index);
}

TValue StringConstructor(TAVMCall& Call) {
    const std::string text = Call.Args.empty() ? std::string() : Call.String(0);
    if (Call.Constructing && Call.ThisObject()) {
        SetStringPrimitive(Call.E(), *Call.ThisObject(), TValue::MakeString(text));
        return Call.This;
    }
    return TValue::MakeString(text);
}

TValue StringToString(TAVMCall& Call) { return TValue::MakeString(ThisText(Call)); }

TValue StringCharAt(TAVMCall& Call) {
    return TValue::MakeString(avmlib::CharAt(ThisText(Call), Call.Number(0), Options(Call)));
}

TValue StringCharCodeAt(TAVMCall& Call) {
    return TValue::MakeNumber(avmlib::CharCodeAt(ThisText(Call), Call.Number(0), Options(Call)));
}

TValue StringConcat(TAVMCall& Call) {
    std::vector<std::string> parts;
    for (const TValue& value : Call.Args) parts.push_back(Call.I.ToString(value));
    std::string text = avmlib::Concat(ThisText(Call), parts);
    // The text joined is memory taken afresh when it is long.
    Call.E().ChargeWork(text.size() / kWorkPerAction.BytesHeldAfresh);
    if (text.size() > (1u << 20)) text.resize(1u << 20);   // a text built in a loop stays bounded
    return TValue::MakeString(text);
}

// Both give undefined for no text to look for; lastIndexOf takes an undefined start as none.
TValue StringIndexOf(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    return TValue::MakeNumber(avmlib::IndexOf(ThisText(Call), Call.String(0), Optional(Call, 1), Options(Call)));
}

TValue StringLastIndexOf(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    return TValue::MakeNumber(avmlib::LastIndexOf(ThisText(Call), Call.String(0), Optional(Call, 1), Options(Call)));
}

// slice, substring and substr give undefined when called with nothing.
TValue StringSlice(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    return TValue::MakeString(avmlib::Slice(ThisText(Call), Call.Number(0), Optional(Call, 1), Options(Call)));
}

TValue StringSubstring(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    return TValue::MakeString(avmlib::Substring(ThisText(Call), Call.Number(0), Optional(Call, 1), Options(Call)));
}

TValue StringSubstr(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    return TValue::MakeString(avmlib::Substr(ThisText(Call), Call.Number(0), Optional(Call, 1), Options(Call)));
}

// No delimiter (or undefined) gives the whole text; SWF 5 splits at commas then.
TValue StringSplit(TAVMCall& Call) {
    std::optional<std::string> delimiter;
    const bool none = Call.Args.empty() || Call.Args[0].Kind == TValue::Undefined;
    if (!none) delimiter = Call.String(0);
    else if (Call.E().Version <= 5) delimiter = ",";
    std::optional<std::string_view> view;
    if (delimiter) view = *delimiter;
    std::vector<TValue> items;
    for (std::string& part : avmlib::Split(ThisText(Call), view, Optional(Call, 1), Options(Call)))
        items.push_back(TValue::MakeString(std::move(part)));
    // Each part is a text of its own in an element: memory taken afresh when there are many.
    Call.E().ChargeWork(items.size() * (sizeof(TValue) + sizeof(std::string) + 16) / kWorkPerAction.BytesHeldAfresh);
    return NewArray(Call.E(), std::move(items));
}

TValue StringToUpperCase(TAVMCall& Call) { return TValue::MakeString(avmlib::ToUpperCase(ThisText(Call), Options(Call))); }
TValue StringToLowerCase(TAVMCall& Call) { return TValue::MakeString(avmlib::ToLowerCase(ThisText(Call), Options(Call))); }

TValue StringFromCharCode(TAVMCall& Call) {
    std::vector<double> codes;
    for (size_t i = 0; i < Call.Args.size(); ++i) codes.push_back(Call.Number(i));
    return TValue::MakeString(avmlib::FromCharCode(codes, Options(Call)));
}

TValue Escape(TAVMCall& Call) { return TValue::MakeString(avmlib::Escape(Call.String(0), Options(Call))); }
TValue Unescape(TAVMCall& Call) { return TValue::MakeString(avmlib::Unescape(Call.String(0), Options(Call))); }

}  // namespace

void DefineStringClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto string = DefineClass(E, Global, "String", StringConstructor, E.StringProto);
    // In the order the original makes them.
    DefineMethods(E, *E.StringProto,
                  {{"valueOf", StringToString},
                   {"toString", StringToString},
                   {"toUpperCase", StringToUpperCase},
                   {"toLowerCase", StringToLowerCase},
                   {"charAt", StringCharAt},
                   {"charCodeAt", StringCharCodeAt},
                   {"concat", StringConcat},
                   {"indexOf", StringIndexOf},
                   {"lastIndexOf", StringLastIndexOf},
                   {"slice", StringSlice},
                   {"substring", StringSubstring},
                   {"split", StringSplit},
                   {"substr", StringSubstr}},
                  kPropDontEnum | kPropDontDelete);
    DefineMethods(E, *string, {{"fromCharCode", StringFromCharCode}}, kPropDontEnum | kPropDontDelete);
    DefineMethods(E, Global, {{"escape", Escape}, {"unescape", Unescape}});
}
