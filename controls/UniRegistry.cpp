// UTF-16 strings in the registry.
#include "UniRegistry.h"

WideString TUniRegistry::ReadString(const WideString& name) const {
    // The name reaches the 8-bit queries as UTF-8.
    const std::string name8 = WideToUtf8(name);
    uint32_t type = REG_NONE;
    TBytes data;
    // A missing value gives an empty string rather than an exception.
    if (!QueryValue(name8, type, data)) return {};
    // REG_EXPAND_SZ text is returned as stored, without expansion.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format("Invalid data type for '%s'", name8));
    if (data.size() == 1) data.push_back(0);   // a one-byte value is read as one unit
    WideString text = Utf16BytesToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Cutting at the first zero unit drops the stored terminator and anything after it.
    const size_t terminator = text.find(u'\0');
    if (terminator != WideString::npos) text.resize(terminator);
    return text;
}

void TUniRegistry::WriteString(const WideString& name, const WideString& value) {
    const std::string data = WideToUtf16Bytes(value + u'\0');   // the text and its terminator
    if (!SetValue(WideToUtf8(name), REG_SZ, data.data(), data.size()))
        throw ERegistryException(Format("Failed to set data for '%s'", WideToUtf8(name)));
}
