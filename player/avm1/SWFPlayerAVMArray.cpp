// The class Array: its constructor, its methods and the option flags of sort and sortOn.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"

namespace {

using TValue = TAVMValue;

// Option flags of sort and sortOn.
constexpr int kCaseInsensitive = 1;
constexpr int kDescending = 2;
constexpr int kUniqueSort = 4;
constexpr int kReturnIndexedArray = 8;
constexpr int kNumeric = 16;

// Arrays a script makes hold at most this many elements.
constexpr double kMaxLength = 1 << 22;

// A method that walks every element costs the script an action for every 16 it passes, and a
// sort an action for each comparison, so that a loop of them over a long array ends with the
// script's action budget instead of stalling the player.
constexpr size_t kElementsPerAction = 16;
void ChargeWalk(TAVMCall& Call, double Count) {
    uint32_t& budget = Call.I.E.ActionBudget;
    budget -= uint32_t(std::min(double(budget), Count / kElementsPerAction));
}

// An element deleted and set again (reverse, unshift) costs an action for every four: each
// passes through the order the elements were made in.
constexpr size_t kElementsRemadePerAction = 4;
void ChargeRemade(TAVMCall& Call, double Count) { ChargeWalk(Call, Count * kElementsPerAction / kElementsRemadePerAction); }

// An element as a method that moves it reads it: a hole as undefined.
TValue Filled(const TValue& Element) {
    TValue value = Element;
    value.Bool = value.Bool && value.Kind != TValue::Undefined;
    return value;
}

std::vector<TValue>* Elements(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object && object->IsArray ? &object->Elements : nullptr;
}

// How many elements are within an array's length: elements that stayed beyond a shorter length
// (those that could not be deleted) are not among them.
size_t ElementCount(const TAVMObject& Array) {
    if (Array.LongLengthAt != Array.Elements.size()) return Array.Elements.size();
    return size_t(std::clamp<int64_t>(Array.LongLength, 0, int64_t(Array.Elements.size())));
}

// The elements within an array's length as a method reads them: holes as undefined.
std::vector<TValue> ElementValues(TAVMCall& Call, const TAVMObject& Array) {
    const size_t count = ElementCount(Array);
    ChargeWalk(Call, double(count));
    return FilledElements(std::vector<TValue>(Array.Elements.begin(), Array.Elements.begin() + std::ptrdiff_t(count)));
}

// Gives an array Values as its elements the way the original player's methods that move elements
// do: each element is deleted, then each index of Values is set in turn, then the length. So the
// holes become undefined elements, and every element is made anew in index order and loses its
// attributes, except those that may not be deleted: they keep their place in the order and their
// attributes (a read-only one its value too), and stay beyond a shorter length.
void ReplaceElements(TAVMObject& Array, std::vector<TValue> Values) {
    std::map<uint32_t, uint16_t> kept;
    for (const auto& [index, flags] : Array.ElementFlags)
        if ((flags & kPropDontDelete) && index < Array.Elements.size() && !IsHole(Array.Elements[index]))
            kept.emplace(index, flags);
    Values = FilledElements(std::move(Values));
    if (kept.empty()) {
        Array.Elements = std::move(Values);
        Array.ElementFlags.clear();
        RestartElementOrder(Array);
        Array.LongLengthAt = SIZE_MAX;
        return;
    }
    std::vector<uint32_t> order;
    if (Array.ElementOrder.empty()) {
        for (const auto& [index, flags] : kept) order.push_back(index);
    } else {
        order = ElementsInOrder(Array);
        std::erase_if(order, [&](uint32_t Index) { return !kept.count(Index); });
    }
    const size_t count = Values.size();
    std::vector<TValue> items(std::max(count, size_t(kept.rbegin()->first) + 1), HoleValue());
    for (const auto& [index, flags] : kept) items[index] = std::move(Array.Elements[index]);
    for (size_t i = 0; i < count; ++i) {
        const auto stayed = kept.find(uint32_t(i));
        if (stayed == kept.end()) order.push_back(uint32_t(i));
        if (stayed == kept.end() || !(stayed->second & kPropReadOnly)) items[i] = std::move(Values[i]);
    }
    Array.Elements = std::move(items);
    Array.ElementFlags = std::move(kept);
    Array.ElementOrder = std::is_sorted(order.begin(), order.end()) ? std::vector<uint32_t>{} : std::move(order);
    if (Array.Elements.size() == count) {
        Array.LongLengthAt = SIZE_MAX;
    } else {
        Array.LongLength = int32_t(count);
        Array.LongLengthAt = Array.Elements.size();
    }
}

// Whether ReplaceElements would give the array its new elements plainly: every element within
// its length, none that may not be deleted. The methods that move elements then move them where
// they are, without a copy of the array (a long array's copy is memory taken afresh).
bool MovesInPlace(const TAVMObject& Array) {
    if (ElementCount(Array) != Array.Elements.size()) return false;
    return std::none_of(Array.ElementFlags.begin(), Array.ElementFlags.end(),
                        [](const auto& Item) { return Item.second & kPropDontDelete; });
}

// What ReplaceElements does beside setting the values, for an array whose elements were moved in
// place: each a plain value, none with attributes, all made anew.
void ElementsReplacedInPlace(TAVMObject& Array) {
    for (TValue& element : Array.Elements) element.Bool = element.Bool && element.Kind != TValue::Undefined;
    Array.ElementFlags.clear();
    RestartElementOrder(Array);
    Array.LongLengthAt = SIZE_MAX;
}

// A relative index (negative from the end) within 0..Length.
size_t RelativeIndex(double Index, size_t Length) {
    if (std::isnan(Index)) return 0;
    const double at = Index < 0 ? std::max(0.0, double(Length) + std::trunc(Index)) : std::trunc(Index);
    return size_t(std::min(at, double(Length)));
}

// --- The methods that move elements, on an object that is no array: they see as many elements as
// its length says and reach them through its properties as a script does, a place read as a
// script reads it (undefined where there is none) and set anew by deleting it first. The length
// stays as it is (push and splice alone set it).

// The length of an object that is no array as the methods read it: its own length property (a
// getter of its own called), never one its prototypes hold nor one __resolve gives.
double OwnLength(TAVMCall& Call) {
    const TAVMObject* object = Call.ThisObject();
    if (!object || !object->Members.Find(Call.E().Key("length"))) return 0;
    return Call.I.ToNumber(Call.I.GetMember(Call.This, "length"));
}

// That length as a count of elements, the walk over them charged; nothing when that ends the
// script.
std::optional<size_t> ObjectLength(TAVMCall& Call) {
    const double length = OwnLength(Call);
    const size_t count = length > 0 ? size_t(std::min(std::trunc(length), kMaxLength)) : 0;
    ChargeWalk(Call, double(count) * kElementsPerAction);
    if (Call.I.E.ActionBudget == 0) return std::nullopt;
    return count;
}

TValue ObjectAt(TAVMCall& Call, size_t Index) { return Call.I.GetMember(Call.This, std::to_string(Index)); }

void DeleteObjectAt(TAVMCall& Call, size_t Index) { Call.I.DeleteMember(Call.This, std::to_string(Index)); }

// The place made again, the newest of the object's properties, whatever was there.
void RemakeObjectAt(TAVMCall& Call, size_t Index, const TValue& Value) {
    DeleteObjectAt(Call, Index);
    Call.I.SetMember(Call.This, std::to_string(Index), Value);
}

// Each element from the second on moves down one place; the last place keeps what it held.
TValue ObjectShift(TAVMCall& Call) {
    const std::optional<size_t> count = ObjectLength(Call);
    if (!count || *count == 0) return TValue();
    TValue first = ObjectAt(Call, 0);
    for (size_t i = 0; i + 1 < *count; ++i) RemakeObjectAt(Call, i, ObjectAt(Call, i + 1));
    return first;
}

// Each element from the last down moves up by the count of arguments (set there, deleted here),
// then the arguments are set from place 0.
TValue ObjectUnshift(TAVMCall& Call) {
    const std::optional<size_t> count = ObjectLength(Call);
    if (!count) return TValue();
    const size_t added = Call.Args.size();
    if (added == 0 || double(*count + added) > kMaxLength) return TValue::MakeNumber(double(*count));
    for (size_t k = *count; k-- > 0;) {
        RemakeObjectAt(Call, k + added, ObjectAt(Call, k));
        DeleteObjectAt(Call, k);
    }
    for (size_t k = 0; k < added; ++k) RemakeObjectAt(Call, k, Call.Args[k]);
    return TValue::MakeNumber(double(*count + added));
}

// The values set in turn from the length on, then the length after them.
TValue ObjectPush(TAVMCall& Call) {
    const std::optional<size_t> count = ObjectLength(Call);
    if (!count) return TValue();
    size_t length = *count;
    for (const TValue& value : Call.Args) Call.I.SetMember(Call.This, std::to_string(length++), value);
    Call.I.SetMember(Call.This, "length", TValue::MakeNumber(double(length)));
    return TValue::MakeNumber(double(length));
}

TValue ObjectPop(TAVMCall& Call) {
    const std::optional<size_t> count = ObjectLength(Call);
    if (!count || *count == 0) return TValue();
    TValue last = ObjectAt(Call, *count - 1);
    DeleteObjectAt(Call, *count - 1);
    return last;
}

// A pair at a time from the ends inward: both deleted, then the lower set, then the upper.
TValue ObjectReverse(TAVMCall& Call) {
    const std::optional<size_t> count = ObjectLength(Call);
    for (size_t low = 0; count && low < *count / 2; ++low) {
        const size_t high = *count - 1 - low;
        const TValue lowValue = ObjectAt(Call, low), highValue = ObjectAt(Call, high);
        DeleteObjectAt(Call, low);
        DeleteObjectAt(Call, high);
        Call.I.SetMember(Call.This, std::to_string(low), highValue);
        Call.I.SetMember(Call.This, std::to_string(high), lowValue);
    }
    return Call.This;
}

TValue ArrayConstructor(TAVMCall& Call) {
    // new Array(n) has n empty elements, a negative whole n that length and none; other
    // arguments are the elements.
    std::vector<TValue> items;
    std::optional<double> negativeLength;
    if (Call.Args.size() == 1 && Call.Args[0].Kind == TValue::Number) {
        const double length = Call.Args[0].Num;
        if (length >= 0 && length == std::trunc(length)) items.resize(size_t(std::min(length, kMaxLength)), HoleValue());
        else if (length < 0 && length == std::trunc(length)) negativeLength = length;
        else items = Call.Args;
    } else {
        items = Call.Args;
    }
    // The object new made (or a subclass's that calls the constructor by super()) becomes the
    // array, unless it is of a built-in kind already: an object made a Date, say, by an earlier
    // super() stays that, with no elements and no length, and is given back.
    if (Call.Constructing && NativeAlready(Call)) return Call.This;
    TValue array;
    if (Call.Constructing && Call.ThisObject()) {
        // An action per element made, as NewArray charges.
        ChargeWalk(Call, double(items.size()) * kElementsPerAction);
        Call.ThisObject()->IsArray = true;
        Call.ThisObject()->Elements = std::move(items);
        array = Call.This;
    } else {
        array = NewArray(Call.E(), std::move(items));
    }
    if (negativeLength) Call.I.SetMember(array, "length", TValue::MakeNumber(*negativeLength));
    return array;
}

TValue ArrayPush(TAVMCall& Call) {
    if (Call.ThisObject() && !Call.ThisObject()->IsArray) return ObjectPush(Call);
    std::vector<TValue>* items = Elements(Call);
    if (!items) return TValue();
    TAVMObject& array = *Call.ThisObject();
    if (ElementCount(array) < items->size()) {
        // Elements stayed beyond the length: each value is set at the length as a script would.
        for (const TValue& value : Call.Args)
            Call.I.SetMember(Call.This, std::to_string(ElementCount(array)), value);
        return TValue::MakeNumber(double(ElementCount(array)));
    }
    for (const TValue& value : Call.Args)
        if (double(items->size()) < kMaxLength) {
            items->push_back(value);
            ElementMade(*Call.ThisObject(), items->size() - 1);
        }
    return TValue::MakeNumber(double(items->size()));
}

TValue ArrayPop(TAVMCall& Call) {
    if (Call.ThisObject() && !Call.ThisObject()->IsArray) return ObjectPop(Call);
    std::vector<TValue>* items = Elements(Call);
    if (!items || items->empty()) return TValue();
    TAVMObject& array = *Call.ThisObject();
    if (!array.ElementFlags.empty() || ElementCount(array) < items->size()) {
        // The last element is deleted (one that may not be stays, beyond the new length), then
        // the length is one less.
        const size_t count = ElementCount(array);
        if (count == 0) return TValue();
        TValue last = IsHole((*items)[count - 1]) ? TValue() : (*items)[count - 1];
        Call.I.SetMember(Call.This, "length", TValue::MakeNumber(double(count - 1)));
        return last;
    }
    TValue last = IsHole(items->back()) ? TValue() : items->back();
    ElementRemoved(array, items->size() - 1);
    items->pop_back();
    return last;
}

TValue ArrayShift(TAVMCall& Call) {
    TAVMObject* array = Call.ThisObject();
    if (array && !array->IsArray) return ObjectShift(Call);
    if (!array || ElementCount(*array) == 0) return TValue();
    if (MovesInPlace(*array)) {
        ChargeWalk(Call, double(array->Elements.size()));
        TValue first = Filled(array->Elements.front());
        array->Elements.erase(array->Elements.begin());
        ElementsReplacedInPlace(*array);
        return first;
    }
    std::vector<TValue> values = ElementValues(Call, *array);
    TValue first = values.front();
    values.erase(values.begin());
    ReplaceElements(*array, std::move(values));
    return first;
}

// The two steps of the methods that move elements one at a time, as the original player's do.
// Deleting leaves an element that may not be deleted, with its attributes and its place in the
// order; setting makes an element anew (at the end of the order, without attributes) where there
// is none, and leaves a read-only one as it is.
void DeleteElement(TAVMObject& Array, size_t Index) {
    if (Index >= Array.Elements.size() || IsHole(Array.Elements[Index]) ||
        (ElementFlagsOf(Array, Index) & kPropDontDelete))
        return;
    Array.Elements[Index] = HoleValue();
    ElementRemoved(Array, Index);
}

void PutElement(TAVMObject& Array, size_t Index, const TValue& Value) {
    if (Index >= Array.Elements.size()) Array.Elements.resize(Index + 1, HoleValue());
    TValue& element = Array.Elements[Index];
    const bool made = IsHole(element);
    if (!made && (ElementFlagsOf(Array, Index) & kPropReadOnly)) return;
    element = Value;
    element.Bool = element.Bool && element.Kind != TValue::Undefined;   // a value, never a hole
    if (made) ElementMade(Array, Index);
}

// Each element from the last down moves up by the count of arguments (set there, deleted here),
// then the arguments are set from index 0: the moved elements are made anew from the top down,
// holes becoming undefined elements.
TValue ArrayUnshift(TAVMCall& Call) {
    TAVMObject* array = Call.ThisObject();
    if (array && !array->IsArray) return ObjectUnshift(Call);
    if (!array) return TValue();
    // Each element is read as it is before it moves: those below it have not moved yet.
    const size_t count = ElementCount(*array), added = Call.Args.size();
    ChargeWalk(Call, double(count));
    if (added == 0 || double(count + added) > kMaxLength) return TValue::MakeNumber(double(count));
    ChargeRemade(Call, double(count));
    for (size_t k = count; k-- > 0;) {
        const TValue value = k < array->Elements.size() ? Filled(array->Elements[k]) : TValue();
        PutElement(*array, k + added, value);
        DeleteElement(*array, k);
    }
    for (size_t k = 0; k < added; ++k) PutElement(*array, k, Call.Args[k]);
    if (array->Elements.size() == count + added) {
        array->LongLengthAt = SIZE_MAX;
    } else {
        array->LongLength = int32_t(count + added);
        array->LongLengthAt = array->Elements.size();
    }
    return TValue::MakeNumber(double(count + added));
}

// The element Index of an object that is no array, as join and toString see it: its own stored
// value of that name, without its prototype's or a getter's.
TValue ObjectElement(TAVMObject& Object, size_t Index) {
    const TAVMProperty* own = Object.Members.Find(std::to_string(Index));
    return own && !own->Virtual ? own->Value : TValue();
}

// Joins the elements of an array, or of an object that is no array as many as its length says.
TValue ArrayJoin(TAVMCall& Call, const std::string& Separator) {
    std::vector<TValue>* items = Elements(Call);
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue();
    double count = 0;
    if (items) count = double(items->size());
    // An element kept beyond a shorter length is none of the joined.
    if (items && object->LongLengthAt == items->size() && object->LongLength >= 0)
        count = std::min(count, double(object->LongLength));
    else if (const double length = OwnLength(Call); length > 0) count = std::min(length, kMaxLength);
    ChargeWalk(Call, count);
    std::string text;
    for (size_t i = 0; double(i) < count; ++i) {
        if (items && i >= items->size()) break;   // an element's toString shortened the array
        if (i > 0) text += Separator;
        const TValue element = items ? (*items)[i] : ObjectElement(*object, i);
        text += Call.I.ToString(element);
        if (text.size() > (1u << 20)) break;   // a text built from an array stays bounded
    }
    return TValue::MakeString(text);
}

TValue ArrayJoinMethod(TAVMCall& Call) {
    return ArrayJoin(Call, Call.Args.empty() || Call.Args[0].Kind == TValue::Undefined ? "," : Call.String(0));
}

TValue ArrayToString(TAVMCall& Call) { return ArrayJoin(Call, ","); }

// The elements are swapped a pair at a time from the ends inward: both deleted, then the lower
// set, then the upper, so each pair is made anew in that order (holes becoming undefined).
TValue ArrayReverse(TAVMCall& Call) {
    if (Call.ThisObject() && !Call.ThisObject()->IsArray) return ObjectReverse(Call);
    if (TAVMObject* array = Call.ThisObject(); array && array->IsArray) {
        // Each pair is read as it is before it is swapped: no other pair has touched it.
        const size_t count = ElementCount(*array);
        ChargeWalk(Call, double(count));
        ChargeRemade(Call, double(count));
        for (size_t low = 0; low < count / 2; ++low) {
            const size_t high = count - 1 - low;
            const TValue lowValue = Filled(array->Elements[low]), highValue = Filled(array->Elements[high]);
            DeleteElement(*array, low);
            DeleteElement(*array, high);
            PutElement(*array, low, highValue);
            PutElement(*array, high, lowValue);
        }
    }
    return Call.This;
}

TValue ArrayConcat(TAVMCall& Call) {
    // A new array, its elements set plainly: it has none of the attributes of those it copies.
    std::vector<TValue>* items = Elements(Call);
    if (items) ChargeWalk(Call, double(items->size()));
    std::vector<TValue> result;
    if (items) result.assign(items->begin(), items->begin() + std::ptrdiff_t(ElementCount(*Call.ThisObject())));
    // Array arguments add their elements, others themselves.
    for (const TValue& value : Call.Args) {
        if (value.Kind == TValue::Object && value.Obj && value.Obj->IsArray)
            result.insert(result.end(), value.Obj->Elements.begin(),
                          value.Obj->Elements.begin() + std::ptrdiff_t(ElementCount(*value.Obj)));
        else
            result.push_back(value);
        if (double(result.size()) > kMaxLength) result.resize(size_t(kMaxLength));
    }
    return NewArray(Call.E(), FilledElements(std::move(result)));
}

TValue ArraySlice(TAVMCall& Call) {
    std::vector<TValue>* items = Elements(Call);
    if (!items) return TValue();
    const size_t count = ElementCount(*Call.ThisObject());
    const size_t from = Call.Args.empty() ? 0 : RelativeIndex(Call.Number(0), count);
    const size_t to = Call.Args.size() < 2 || Call.Args[1].Kind == TValue::Undefined
                          ? count
                          : RelativeIndex(Call.Number(1), count);
    if (to <= from) return NewArray(Call.E());
    return NewArray(Call.E(), FilledElements(std::vector<TValue>(items->begin() + std::ptrdiff_t(from),
                                                                  items->begin() + std::ptrdiff_t(to))));
}

// splice's change to a list of values: the elements asked for taken out (the result), the
// arguments after the second put in their place.
std::vector<TValue> SpliceValues(TAVMCall& Call, std::vector<TValue>& Items, double Start, double Asked) {
    const size_t from = RelativeIndex(Start, Items.size());
    size_t count = Items.size() - from;
    if (Call.Args.size() >= 2) count = size_t(std::min(Asked, double(count)));
    const auto first = Items.begin() + std::ptrdiff_t(from), last = first + std::ptrdiff_t(count);
    std::vector<TValue> removed(std::make_move_iterator(first), std::make_move_iterator(last));
    Items.erase(first, last);
    if (Call.Args.size() > 2 && double(Items.size() + Call.Args.size()) <= kMaxLength)
        Items.insert(Items.begin() + std::ptrdiff_t(from), Call.Args.begin() + 2, Call.Args.end());
    return removed;
}

TValue ArraySplice(TAVMCall& Call) {
    // splice(start, deleteCount, items...): the removed elements.
    // Without a start (or an undefined one), or with a count that is no number or negative, nothing
    // changes and the result is undefined.
    if (!Call.ThisObject() || Call.Args.empty() || Call.Args[0].Kind == TValue::Undefined) return TValue();
    const double start = Call.Number(0);
    const double asked = Call.Args.size() >= 2 ? Call.Number(1) : 0;
    if (Call.Args.size() >= 2 && (std::isnan(asked) || asked < 0)) return TValue();
    TAVMObject& array = *Call.ThisObject();
    if (!array.IsArray) {
        // An object that is no array has every place below its new length set (where it is, or
        // made where there is none), then its length; the places beyond stay.
        const std::optional<size_t> count = ObjectLength(Call);
        if (!count) return TValue();
        std::vector<TValue> items;
        for (size_t i = 0; i < *count; ++i) items.push_back(ObjectAt(Call, i));
        std::vector<TValue> removed = SpliceValues(Call, items, start, asked);
        for (size_t i = 0; i < items.size(); ++i) Call.I.SetMember(Call.This, std::to_string(i), items[i]);
        Call.I.SetMember(Call.This, "length", TValue::MakeNumber(double(items.size())));
        return NewArray(Call.E(), std::move(removed));
    }
    if (MovesInPlace(array)) {
        // The elements after those taken out move down (or up) where they are.
        ChargeWalk(Call, 2.0 * double(array.Elements.size()));
        std::vector<TValue> removed = SpliceValues(Call, array.Elements, start, asked);
        ElementsReplacedInPlace(array);
        return NewArray(Call.E(), FilledElements(std::move(removed)));
    }
    std::vector<TValue> items = ElementValues(Call, array);
    std::vector<TValue> removed = SpliceValues(Call, items, start, asked);
    ReplaceElements(array, std::move(items));
    return NewArray(Call.E(), std::move(removed));
}

// Orders values: -1, 0 or 1.
int CompareValues(TAVMInterpreter& I, const TValue& A, const TValue& B, int Options) {
    int result;
    // A numeric sort compares two numbers by value and anything else by text.
    if ((Options & kNumeric) && A.Kind == TValue::Number && B.Kind == TValue::Number) {
        const double a = A.Num, b = B.Num;
        result = a < b ? -1 : a > b ? 1 : 0;
        if (std::isnan(a) != std::isnan(b)) result = std::isnan(a) ? 1 : -1;
    } else {
        std::string a = I.ToString(A), b = I.ToString(B);
        if (Options & kCaseInsensitive) {
            const avmlib::TAVMOptions options{I.E.Version};
            a = avmlib::ToLowerCase(a, options);
            b = avmlib::ToLowerCase(b, options);
        }
        result = a < b ? -1 : a > b ? 1 : 0;
    }
    return Options & kDescending ? -result : result;
}

// A stable merge sort of Order by Less.
template <class TLess>
void MergeSort(std::vector<size_t>& Order, TLess Less) {
    std::vector<size_t> buffer(Order.size());
    for (size_t width = 1; width < Order.size(); width *= 2) {
        for (size_t left = 0; left < Order.size(); left += 2 * width) {
            const size_t middle = std::min(left + width, Order.size()), right = std::min(left + 2 * width, Order.size());
            size_t a = left, b = middle, out = left;
            while (a < middle && b < right) buffer[out++] = Less(Order[b], Order[a]) ? Order[b++] : Order[a++];
            while (a < middle) buffer[out++] = Order[a++];
            while (b < right) buffer[out++] = Order[b++];
        }
        Order.swap(buffer);
    }
}

// Sorts Order by Compare(pivot, element) (-1, 0, 1) with the original player's quicksort, so that
// equal elements end in its order and a compare function is called with the same pairs in the
// same sequence: the first element of a range is its pivot; from the left, elements the pivot
// is greater than are passed over, from the right those it is not greater than; the two found
// are swapped, and when the scans meet the pivot goes to where the right one stopped. The left
// range is sorted before the right one. A range is kept on a list rather than the call stack,
// and past a bound of comparisons (an ordered array of a few thousand elements needs millions,
// the pivot being its smallest) the rest is merge sorted, so that no array makes it hang.
// Moved receives the places a swap of two places touched (all of them after a merge sort).
template <class TCompare>
void QuickSort(std::vector<size_t>& Order, TCompare Compare, std::vector<bool>& Moved) {
    Moved.assign(Order.size(), false);
    if (Order.size() < 2) return;
    double comparisons = 0;
    const double bound = 64.0 * double(Order.size()) * std::log2(double(Order.size())) + 1e6;
    std::vector<std::pair<size_t, size_t>> ranges{{0, Order.size() - 1}};
    while (!ranges.empty()) {
        const auto [low, high] = ranges.back();
        ranges.pop_back();
        if (low >= high) continue;
        if (comparisons > bound) {
            MergeSort(Order, [&](size_t A, size_t B) { return Compare(A, B) < 0; });
            Moved.assign(Order.size(), true);
            return;
        }
        const size_t pivot = Order[low];
        size_t left = low + 1, right = high;
        for (;;) {
            while (left < right && (++comparisons, Compare(pivot, Order[left]) > 0)) ++left;
            while (right > low && (++comparisons, Compare(pivot, Order[right]) <= 0)) --right;
            if (left >= right) break;
            std::swap(Order[left], Order[right]);
            Moved[left] = Moved[right] = true;
        }
        if (right != low) {
            std::swap(Order[low], Order[right]);
            Moved[low] = Moved[right] = true;
        }
        if (right + 1 < high) ranges.emplace_back(right + 1, high);
        if (right > low + 1) ranges.emplace_back(low, right - 1);
    }
}

// Sorts the array, or an object that is no array as many of its elements as its length says, by
// Compare (-1, 0, 1) with the option flags that are not orders. The original player sorts the
// elements where they are by swapping them: after the sort each place that a swap touched is
// written, the elements deleted and then set anew in index order (a hole moved there becoming an
// undefined element); a place no swap touched stays as it was, a hole staying a hole.
// With ReverseForDescending the elements are sorted in ascending order and, when Options ask for
// a descending one, the order is then reversed, a pair at a time from the ends inward.
TValue SortBy(TAVMCall& Call, int Options, const std::function<int(const TValue&, const TValue&)>& Compare,
              bool ReverseForDescending = false) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue();
    TAVMObject* array = object->IsArray ? object : nullptr;
    std::vector<TValue> values;
    if (array) {
        values = ElementValues(Call, *array);
    } else {
        const std::optional<size_t> count = ObjectLength(Call);
        if (!count) return TValue();
        for (size_t i = 0; i < *count; ++i) values.push_back(ObjectAt(Call, i));
    }
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<bool> moved;
    bool equalFound = false;
    // A sort the budget runs out in leaves the array as it was; the script ends there.
    struct TOutOfBudget {};
    uint32_t& budget = Call.I.E.ActionBudget;
    try {
        QuickSort(
            order,
            [&](size_t A, size_t B) {
                if (budget == 0) throw TOutOfBudget();
                --budget;
                const int result = Compare(values[A], values[B]);
                if (result == 0) equalFound = true;
                return result;
            },
            moved);
    } catch (const TOutOfBudget&) {
        return TValue();
    }
    if (ReverseForDescending && (Options & kDescending)) {
        std::reverse(order.begin(), order.end());
        for (size_t i = 0; i < order.size() / 2; ++i) moved[i] = moved[order.size() - 1 - i] = true;
    }
    // A unique sort with two equal elements fails: 0, the array untouched.
    if ((Options & kUniqueSort) && equalFound) return TValue::MakeNumber(0);
    if (Options & kReturnIndexedArray) {
        std::vector<TValue> indices;
        for (size_t index : order) indices.push_back(TValue::MakeNumber(double(index)));
        return NewArray(Call.E(), std::move(indices));
    }
    ChargeRemade(Call, double(std::count(moved.begin(), moved.end(), true)));
    for (size_t i = 0; i < order.size(); ++i)
        if (moved[i] && array) DeleteElement(*array, i);
    for (size_t i = 0; i < order.size(); ++i) {
        if (!moved[i]) continue;
        if (array) PutElement(*array, i, values[order[i]]);
        else RemakeObjectAt(Call, i, values[order[i]]);
    }
    return Call.This;
}

TValue ArraySort(TAVMCall& Call) {
    // sort(), sort(options), sort(compare), sort(compare, options). Any object is taken as the
    // compare function (one that is none gives undefined, every pair equal); with two options
    // the second is used unless it is undefined.
    TValue compare;
    int options = 0;
    if (!Call.Args.empty() && Call.Args[0].Kind == TValue::Object) {
        compare = Call.Args[0];
        if (Call.Args.size() > 1) options = avmlib::ToInt32(Call.Number(1));
    } else if (!Call.Args.empty()) {
        // Neither an object nor a number: nothing is sorted, the result is undefined.
        if (Call.Args[0].Kind != TValue::Number) return TValue();
        options = avmlib::ToInt32(Call.Number(Call.Args.size() > 1 && Call.Args[1].Kind != TValue::Undefined ? 1 : 0));
    }
    if (compare.Kind == TValue::Object) {
        // Up to SWF 8 elements a compare function finds equal do not fail a unique sort: only the
        // built-in comparison checks that the elements differ (later movies check both). A
        // descending order is the ascending one reversed, elements the function finds equal
        // included.
        return SortBy(
            Call, Call.E().Version <= 8 ? options & ~kUniqueSort : options,
            [&](const TValue& A, const TValue& B) {
                const double result = Call.I.ToNumber(Call.I.CallFunction(compare, TValue(), {A, B}));
                return result < 0 ? -1 : result > 0 ? 1 : 0;
            },
            true);
    }
    return SortBy(Call, options, [&](const TValue& A, const TValue& B) {
        // Undefined elements go last (first when descending) from SWF 7; before, they sort as
        // their text, which is empty.
        const bool aNone = A.Kind == TValue::Undefined, bNone = B.Kind == TValue::Undefined;
        if ((aNone || bNone) && Call.E().Version >= 7) {
            const int order = aNone == bNone ? 0 : aNone ? 1 : -1;
            return options & kDescending ? -order : order;
        }
        return CompareValues(Call.I, A, B, options);
    });
}

TValue ArraySortOn(TAVMCall& Call) {
    // sortOn(name or names, options or options per name); options per name that are not one
    // for each name are ignored.
    // A name that is neither text nor an array of names (an object, a number) sorts nothing: the
    // array is given back as it is.
    if (Call.Args.empty()) return TValue();
    std::vector<std::string> names;
    std::vector<int> options;
    const TValue fields = Call.Arg(0);
    if (fields.Kind == TValue::Object && fields.Obj && fields.Obj->IsArray)
        for (const TValue& name : fields.Obj->Elements) names.push_back(Call.I.ToString(name));
    else if (fields.Kind == TValue::String || fields.Kind == TValue::Undefined)
        names.push_back(Call.String(0));
    else
        return Call.This;
    const TValue flags = Call.Arg(1);
    if (flags.Kind == TValue::Object && flags.Obj && flags.Obj->IsArray && flags.Obj->Elements.size() == names.size())
        for (const TValue& flag : flags.Obj->Elements) options.push_back(avmlib::ToInt32(Call.I.ToNumber(flag)));
    else if (flags.Kind == TValue::Object && flags.Obj && flags.Obj->IsArray)
        options.assign(names.size(), 0);
    else
        options.assign(names.size(), flags.Kind == TValue::Undefined ? 0 : avmlib::ToInt32(Call.Number(1)));
    // The field of an object is its own stored value (no prototype's, no getter called; a String
    // object's or an array's length); an element that is no object is compared itself.
    const auto field = [&](const TValue& Element, const std::string& Name) {
        if (Element.Kind != TValue::Object || !Element.Obj) return Element.Kind == TValue::Clip ? TValue() : Element;
        const std::string key = Call.E().Key(Name);
        if ((Element.Obj->Primitive.Kind == TValue::String || Element.Obj->IsArray) && key == "length")
            return Call.I.GetMember(Element, Name);
        const TAVMProperty* own = Element.Obj->Members.Find(key);
        return own && !own->Virtual ? own->Value : TValue();
    };
    return SortBy(Call, options.empty() ? 0 : options[0], [&](const TValue& A, const TValue& B) {
        for (size_t k = 0; k < names.size(); ++k) {
            const int result = CompareValues(Call.I, field(A, names[k]), field(B, names[k]), options[k]);
            if (result != 0) return result;
        }
        return 0;
    });
}

}  // namespace

TAVMNative ArrayPushNative() { return ArrayPush; }
TAVMNative ArraySpliceNative() { return ArraySplice; }

void DefineArrayClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto array = DefineClass(E, Global, "Array", ArrayConstructor, E.ArrayProto);
    // In the order the original makes them.
    DefineMethods(E, *E.ArrayProto,
                  {{"push", ArrayPush},
                   {"pop", ArrayPop},
                   {"concat", ArrayConcat},
                   {"shift", ArrayShift},
                   {"unshift", ArrayUnshift},
                   {"slice", ArraySlice},
                   {"join", ArrayJoinMethod},
                   {"splice", ArraySplice},
                   {"toString", ArrayToString},
                   {"sort", ArraySort},
                   {"reverse", ArrayReverse},
                   {"sortOn", ArraySortOn}},
                  kPropDontEnum | kPropDontDelete);
    // The sort options are plain members: a script may change or delete them.
    const std::pair<const char*, int> constants[] = {{"CASEINSENSITIVE", kCaseInsensitive},
                                                     {"DESCENDING", kDescending},
                                                     {"UNIQUESORT", kUniqueSort},
                                                     {"RETURNINDEXEDARRAY", kReturnIndexedArray},
                                                     {"NUMERIC", kNumeric}};
    for (auto& [name, value] : constants)
        PutProperty(E, *array, name, TValue::MakeNumber(value), 0);
}
