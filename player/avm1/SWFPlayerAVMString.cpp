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

// The case mappings of the older string functions: ASCII letters alone, every other unit kept.
template <char First, char Last>
TValue MapASCII(TAVMCall& Call) {
    std::string text = ThisText(Call);
    for (char& unit : text)
        if (unit >= First && unit <= Last) unit = char(unit ^ 0x20);
    return TValue::MakeString(std::move(text));
}

TValue StringFromCharCode(TAVMCall& Call) {
    std::vector<double> codes;
    for (size_t i = 0; i < Call.Args.size(); ++i) codes.push_back(Call.Number(i));
    return TValue::MakeString(avmlib::FromCharCode(codes, Options(Call)));
}

TValue Escape(TAVMCall& Call) { return TValue::MakeString(avmlib::Escape(Call.String(0), Options(Call))); }
TValue Unescape(TAVMCall& Call) { return TValue::MakeString(avmlib::Unescape(Call.String(0), Options(Call))); }

// Where a member of the table is put.
enum class TTextMemberHome : uint8_t { Prototype, Constructor, Global };

// The String class and the global text functions: every member is there from SWF 5, the first
// version with objects, to SWF 10, and typeof gives "function" for each. None is listed by
// for..in; those of String.prototype and String cannot be deleted either.
//
// What the arguments give. A position is its number cut to a whole one after a wrap to 32 bits
// (4294967297 is 1); NaN is 0; an undefined argument is a missing one. Units are bytes in SWF 5
// and UTF-16 code units from SWF 6. A text argument is its string form: undefined gives "" up
// to SWF 6 and "undefined" from SWF 7. Where the versions differ the columns are SWF 5 | 6 | 7-10.
//   charAt(i)           missing: 0; negative or past the end: "".
//   charCodeAt(i)       missing: 0; negative: NaN; past the end: 0 | NaN | NaN.
//   concat(t...)        each argument's text appended, none: the text itself.
//   indexOf(t, from)    no argument: undefined; from missing or negative: 0; past the end: -1.
//   lastIndexOf(t, at)  no argument: undefined; at missing or past the end: the end; negative: -1.
//   slice(a, b)         no argument: undefined; negative ones count from the end; b missing: the
//                       end; "" when b <= a.
//   substring(a, b)     no argument: undefined; negative ones are 0; b missing: the end; the two
//                       swapped when a > b.
//   substr(a, n)        no argument: undefined; a negative counts from the end; n missing: the
//                       rest; n negative: length + n units, "" when they would reach the end.
//   split(d, limit)     d missing: splits at "," | the whole text | the whole text; d "": the whole
//                       text | one unit an element; d of several units: the whole text | split
//                       there; limit (a count, wrapped as positions are): at most that many
//                       elements, none for limit <= 0; an empty text: one empty element.
//   toUpperCase(), toLowerCase()  the Latin-1 letters | the letters of the Unicode case table.
//   toString(), valueOf()  the text (of a String object: its own); arguments are not looked at.
//   String.fromCharCode(c...)  each code's low byte | its low 16 bits; the text ends at a 0.
//   escape(t)           ASCII letters and digits stay, every other byte is %XX; the bytes of the
//                       text | of its UTF-8.
//   unescape(t)         %XX of either case is its byte, a % without two hex digits stays, one the
//                       text ends inside of ends it; the text ends at %00.
// Extra arguments are passed over everywhere. Methods reached through call or apply take any
// value as their text (its string form). The string actions of SWF 4 (length, substring with
// 1-based positions, ord, chr and their multibyte forms) count the same units: bytes in SWF 5
// (chr gives the code's low byte), UTF-16 code units from SWF 6.
// parseInt and parseFloat are with Number.
struct TTextMember {
    const char* Name;
    TTextMemberHome Home;
    TAVMNative Native;
};
constexpr TTextMember kTextMembers[] = {
    // In the order the original makes them.
    {"valueOf", TTextMemberHome::Prototype, StringToString},
    {"toString", TTextMemberHome::Prototype, StringToString},
    {"toUpperCase", TTextMemberHome::Prototype, StringToUpperCase},
    {"toLowerCase", TTextMemberHome::Prototype, StringToLowerCase},
    {"charAt", TTextMemberHome::Prototype, StringCharAt},
    {"charCodeAt", TTextMemberHome::Prototype, StringCharCodeAt},
    {"concat", TTextMemberHome::Prototype, StringConcat},
    {"indexOf", TTextMemberHome::Prototype, StringIndexOf},
    {"lastIndexOf", TTextMemberHome::Prototype, StringLastIndexOf},
    {"slice", TTextMemberHome::Prototype, StringSlice},
    {"substring", TTextMemberHome::Prototype, StringSubstring},
    {"split", TTextMemberHome::Prototype, StringSplit},
    {"substr", TTextMemberHome::Prototype, StringSubstr},
    {"fromCharCode", TTextMemberHome::Constructor, StringFromCharCode},
    {"escape", TTextMemberHome::Global, Escape},
    {"unescape", TTextMemberHome::Global, Unescape}};

}  // namespace

TAVMNative StringToUpperCaseASCIINative() { return MapASCII<'a', 'z'>; }
TAVMNative StringToLowerCaseASCIINative() { return MapASCII<'A', 'Z'>; }

void DefineStringClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto string = DefineClass(E, Global, "String", StringConstructor, E.StringProto);
    for (const TTextMember& member : kTextMembers) {
        TAVMObject& home = member.Home == TTextMemberHome::Prototype     ? *E.StringProto
                           : member.Home == TTextMemberHome::Constructor ? *string
                                                                         : Global;
        DefineMethods(E, home, {{member.Name, member.Native}},
                      member.Home == TTextMemberHome::Global ? kPropDontEnum : kPropDontEnum | kPropDontDelete);
    }
}
