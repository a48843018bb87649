// The published properties of a class: what the framework's run-time type information gives its
// form reader and writer. A class registers its own properties, in declaration order, under its
// class name with the name of its parent class; a class's property list is its parent's followed
// by its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"

// tkEnumeration stands for Boolean here, the one enumeration the stored properties use.
enum class TTypeKind : uint8_t { tkInteger, tkEnumeration, tkString, tkWChar, tkWString, tkClass };

// One published property. Ordinal kinds (Integer, Boolean, WChar) go through GetOrd/SetOrd, an
// 8-bit string through GetStr/SetStr, a UTF-16 string through GetWStr/SetWStr, and a class
// property gives its sub-object through GetObj (stored as that object's own properties).
struct TPropInfo {
    std::string Name;
    TTypeKind Kind = TTypeKind::tkInteger;
    std::function<int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const std::string&)> SetStr;
    std::function<WideString(const TPersistent&)> GetWStr;
    std::function<void(TPersistent&, const WideString&)> SetWStr;
    std::function<TPersistent*(TPersistent&)> GetObj;
    // The declared default of an ordinal property; none means it is always stored.
    std::optional<int64_t> Default;
    // Whether the property is stored at all (empty: always).
    std::function<bool(const TPersistent&)> Stored;

    bool HasReader() const;
    bool HasWriter() const;
};

// Registers the published properties that className declares (after those of parentClassName,
// empty for none). Registering a class again replaces its entry. Thread-safe.
void RegisterPropInfos(const std::string& className, const std::string& parentClassName,
                       std::vector<TPropInfo> properties);
// Every published property of the object's class and its ancestors, the ancestors' first. The
// entries stay valid while their classes stay registered.
std::vector<const TPropInfo*> GetPropList(const TPersistent& instance);
// The published property of that name (matched without regard to case), or nullptr.
const TPropInfo* GetPropInfo(const TPersistent& instance, const std::string& name);
bool IsStoredProp(const TPersistent& instance, const TPropInfo& prop);

// Property rows from member functions of T (getter, setter):
//   OrdProp<TControl>("Left", TTypeKind::tkInteger, &TControl::Left, &TControl::SetLeft, 0)
template <class T, class R, class A>
TPropInfo OrdProp(std::string name, TTypeKind kind, R (T::*get)() const, void (T::*set)(A),
                  std::optional<int64_t> defaultValue) {
    TPropInfo prop;
    prop.Name = std::move(name);
    prop.Kind = kind;
    prop.GetOrd = [get](const TPersistent& object) { return int64_t((dynamic_cast<const T&>(object).*get)()); };
    prop.SetOrd = [set](TPersistent& object, int64_t value) {
        (dynamic_cast<T&>(object).*set)(static_cast<std::decay_t<A>>(value));
    };
    prop.Default = defaultValue;
    return prop;
}

template <class T, class R, class A>
TPropInfo WStrProp(std::string name, R (T::*get)() const, void (T::*set)(A)) {
    TPropInfo prop;
    prop.Name = std::move(name);
    prop.Kind = TTypeKind::tkWString;
    prop.GetWStr = [get](const TPersistent& object) { return WideString((dynamic_cast<const T&>(object).*get)()); };
    prop.SetWStr = [set](TPersistent& object, const WideString& value) { (dynamic_cast<T&>(object).*set)(value); };
    return prop;
}

template <class T, class R, class A>
TPropInfo StrProp(std::string name, R (T::*get)() const, void (T::*set)(A)) {
    TPropInfo prop;
    prop.Name = std::move(name);
    prop.Kind = TTypeKind::tkString;
    prop.GetStr = [get](const TPersistent& object) { return std::string((dynamic_cast<const T&>(object).*get)()); };
    prop.SetStr = [set](TPersistent& object, const std::string& value) { (dynamic_cast<T&>(object).*set)(value); };
    return prop;
}

// A sub-object property: get gives the object held by T.
template <class T, class Get>
TPropInfo ClassProp(std::string name, Get get) {
    TPropInfo prop;
    prop.Name = std::move(name);
    prop.Kind = TTypeKind::tkClass;
    prop.GetObj = [get](TPersistent& object) -> TPersistent* { return &get(dynamic_cast<T&>(object)); };
    return prop;
}
