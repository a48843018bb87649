// The registry with UTF-16 string values.
#pragma once

#include "UniSystem.h"
#include "rtl/Registry.h"

// The framework's registry class with UTF-16 ReadString and WriteString on the open key; the
// framework's 8-bit ones stay available.
class TUniRegistry : public TRegistry {
public:
    using TRegistry::ReadString;
    using TRegistry::WriteString;

    // The text of a REG_SZ or REG_EXPAND_SZ value up to its first zero unit; "" when the value is
    // missing. Another type raises ERegistryException "Invalid data type for '%s'".
    WideString ReadString(const WideString& name) const;
    // Stores a REG_SZ value: the text and its terminator. Failure raises ERegistryException
    // "Failed to set data for '%s'".
    void WriteString(const WideString& name, const WideString& value);

    std::string ClassName() const override { return "TUniRegistry"; }
};
