// The classes built into the player. A class file whose full name is one of them is registered but
// never loaded or compiled.
#pragma once

#include <span>
#include <string>

// The built-in class names in their usual spelling.
extern const std::span<const char* const> StandardClassNames;

// Compared without regard to case.
bool IsStandardClassName(const std::string& Name);
