// The classes built into the player. A class file whose full name is one of them is registered but
// never loaded or compiled; without a class file, the class is known from its intrinsic
// declaration: its superclass and the names of its members, no code.
#pragma once

#include <span>
#include <string>

// The built-in class names in their usual spelling.
extern const std::span<const char* const> StandardClassNames;

// Compared without regard to case.
bool IsStandardClassName(const std::string& Name);

// The intrinsic declaration of a built-in class: its full name, its superclass ("" for Object,
// and classes without a row extend Object) and its instance members, separated by blanks.
struct TIntrinsicClass {
    const char* Name;
    const char* SuperClass;
    const char* Members;
};

// The row of Name (its standard spelling, compared without regard to case), or nullptr.
const TIntrinsicClass* FindIntrinsicClass(const std::string& Name);

// Whether the built-in class is sealed: its instances have only the members it and the classes it
// extends declare, so that naming another member of a value of that type is a compile error.
bool IsSealedBuiltInClass(const std::string& Name);
