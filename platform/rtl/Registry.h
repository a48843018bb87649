// The registry: keys with typed values, kept in a per-user file under $XDG_CONFIG_HOME (default
// ~/.config), "flickwright/registry". Every change is written to the file at once (through a
// temporary file and a rename), so a value survives the object and the process.
#pragma once

#include <cstdint>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

FW_DECLARE_EXCEPTION(ERegistryException, Exception)

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Value types as the system stores them.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    int32_t DataSize = 0;
};

// Errors raise ERegistryException with "Invalid data type for '%s'" (a value of another type or
// size), "Failed to get data for '%s'" (a missing value read as a number, float or date) or
// "Failed to set data for '%s'" (no key open, or the file cannot be written). Strings are UTF-8
// here and UTF-16 in the store.
class TRegistry : public TObject {
public:
    TRegistry() = default;
    ~TRegistry() override = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    void SetRootKey(HKEY rootKey);
    // The open key's path below the root, without a leading '\'; "" when none is open.
    const std::string& CurrentPath() const { return currentPath_; }
    bool HasCurrentKey() const { return keyOpen_; }

    // Keys are '\'-separated paths, relative to the open key unless they start with '\'; names of
    // keys and values ignore case. OpenKey with canCreate creates the missing keys.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool CreateKey(const std::string& key);
    bool DeleteKey(const std::string& key);   // with its sub-keys and values
    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    void GetKeyNames(TStrings& strings) const;
    void GetValueNames(TStrings& strings) const;
    bool GetDataInfo(const std::string& name, TRegDataInfo& info) const;
    TRegDataType GetDataType(const std::string& name) const;
    int32_t GetDataSize(const std::string& name) const;   // -1 when missing

    std::string ReadString(const std::string& name) const;   // "" when missing
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    int32_t ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, int32_t value);
    bool ReadBool(const std::string& name) const;
    void WriteBool(const std::string& name, bool value);
    double ReadFloat(const std::string& name) const;   // 8 bytes of binary data
    void WriteFloat(const std::string& name, double value);
    TDateTime ReadDate(const std::string& name) const { return ReadFloat(name); }
    void WriteDate(const std::string& name, TDateTime value) { WriteFloat(name, value); }
    TDateTime ReadDateTime(const std::string& name) const { return ReadFloat(name); }
    void WriteDateTime(const std::string& name, TDateTime value) { WriteFloat(name, value); }
    // Copies binary data of at most bufferSize bytes; returns its size (0 when missing).
    int32_t ReadBinaryData(const std::string& name, void* buffer, int32_t bufferSize) const;
    void WriteBinaryData(const std::string& name, const void* buffer, int32_t bufferSize);

    // The system's raw value calls on the open key (RegQueryValueEx, RegSetValueEx): false when
    // no key is open, the value is missing or the store cannot be written.
    bool QueryValue(const std::string& name, uint32_t& type, TBytes& data) const;
    bool SetValue(const std::string& name, uint32_t type, const void* data, size_t size);

    // The file that holds the registry of this user.
    static std::string StoreFileName();

    std::string ClassName() const override { return "TRegistry"; }

private:
    std::string AbsolutePath(const std::string& key) const;
    void PutData(const std::string& name, uint32_t type, const void* data, size_t size);
    void GetFixedData(const std::string& name, void* data, size_t size) const;

    HKEY rootKey_ = HKEY_CURRENT_USER;
    bool keyOpen_ = false;
    std::string currentPath_;
};
