// Component streaming in the framework's binary form format: a writer that stores a root
// component with its properties and the components it holds, and a reader that builds them again.
//
// A stream starts with the signature "TPF0". A component is: an optional prefix byte 0xF0 | flags
// (ffInherited, ffChildPos with an integer value after it), its class name and its name (each a
// length byte and that many bytes), its properties (each a name like the class name, then one
// value), a list end (0), the components it holds in the same form, and a list end. A value is a
// type byte (TValueType) and its data, little-endian:
//   vaInt8/vaInt16/vaInt32/vaInt64  the integer in 1, 2, 4 or 8 bytes
//   vaString                        length byte, bytes;   vaLString   int32 length, bytes
//   vaWString                       int32 count of UTF-16 units, the units
//   vaUTF8String                    int32 length, UTF-8 bytes
//   vaIdent                         length byte, identifier
//   vaFalse, vaTrue, vaNil, vaNull  no data
//   vaList                          values up to a vaNull
//   vaBinary                        int32 length, bytes
// A property that the published ones do not cover is stored by the object's DefineProperties
// after them, under its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"

enum class TValueType : uint8_t {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
    vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
    vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
    vaUTF8String = 20, vaDouble = 21
};

// Prefix flags of a component entry.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// The four bytes that open a stream of components.
inline constexpr char FilerSignature[4] = {'T', 'P', 'F', '0'};

inline constexpr const char* SInvalidStreamFormat = "Invalid stream format";
inline constexpr const char* SInvalidPropertyValue = "Invalid property value";
inline constexpr const char* SUnknownProperty = "Property %s does not exist";

class TReader;
class TWriter;
struct TPropInfo;
using TReaderProc = std::function<void(TReader& reader)>;
using TWriterProc = std::function<void(TWriter& writer)>;

// What TPersistent::DefineProperties sees: a reader or a writer, with the object that the one
// being filed descends from (nullptr when there is none).
class TFiler {
public:
    explicit TFiler(TStream& stream) : stream_(stream) {}
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    // A reader calls readData when the property in hand has this name; a writer writes the
    // property's name and calls writeData when hasData is true.
    virtual void DefineProperty(const std::string& name, const TReaderProc& readData,
                                const TWriterProc& writeData, bool hasData) = 0;

    TStream& Stream() const { return stream_; }
    TComponent* Root() const { return root_; }
    // The ancestor of the object whose properties are being filed, or nullptr.
    TPersistent* Ancestor() const { return ancestor_; }
    void SetAncestor(TPersistent* ancestor) { ancestor_ = ancestor; }

protected:
    TStream& stream_;
    TComponent* root_ = nullptr;
    TPersistent* ancestor_ = nullptr;
};

class TFilerLoadedList;

class TReader : public TFiler {
public:
    explicit TReader(TStream& stream);
    ~TReader() override;

    // Reads the signature and one root component into root: its name and properties, then the
    // components stored in it, which are created by their registered class (rtl/ClassRegistry.h)
    // with root as their owner, or found in root by name when they are inherited. Every
    // component read is told Loaded at the end. Bad data raises EReadError; a component whose
    // reading failed is freed again, and what was read before it stays. A stream may nest
    // components 200 deep and make 4096 components at most.
    void ReadRootComponent(TComponent& root);
    void ReadSignature();

    void DefineProperty(const std::string& name, const TReaderProc& readData,
                        const TWriterProc& writeData, bool hasData) override;

    // Values. Each raises EReadError "Invalid property value" when the next value is of another
    // type, and "Stream read error" when the stream ends inside it.
    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == TValueType::vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    int64_t ReadInteger();
    bool ReadBoolean();
    std::string ReadIdent();
    // An 8-bit string; a UTF-16 value is given as UTF-8.
    std::string ReadString();
    // A UTF-16 string; 8-bit values are taken as text in the system code page (UTF-8).
    WideString ReadWideString();
    // A character stored as a string value or an integer: one unit, or 0 for an empty string;
    // more than one unit raises "Invalid property value".
    char16_t ReadWideChar();
    // A length byte and that many bytes (names of classes, components and properties).
    std::string ReadStr();

private:
    void ReadPrefix(uint8_t& flags, int64_t& childPos);
    void ReadComponent(TComponent* parent, int depth);
    void ReadComponentData(TComponent& instance, int depth);
    void ReadProperty(TPersistent& instance);
    void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
    // Checks that count bytes remain before anything of that size is made.
    void CheckRemaining(int64_t count);
    template <typename T>
    T ReadLE();

    std::string propName_;   // the property in hand while DefineProperties runs
    bool propHandled_ = false;
    // The components read so far, in order; one freed meanwhile (with a parent that failed)
    // leaves the list.
    std::unique_ptr<TFilerLoadedList> loaded_;
};

class TWriter : public TFiler {
public:
    using TFiler::TFiler;

    // Writes the signature and root with the components it holds (GetChildren).
    void WriteRootComponent(TComponent& root) { WriteDescendent(root, nullptr); }
    // The same, storing only what differs from ancestor (a root of the same class): properties
    // equal to the ancestor's are left out, and a component that the ancestor also holds (by
    // name) is marked inherited.
    void WriteDescendent(TComponent& root, TComponent* ancestor);
    void WriteSignature();

    void DefineProperty(const std::string& name, const TReaderProc& readData,
                        const TWriterProc& writeData, bool hasData) override;

    void WriteListBegin();
    void WriteListEnd();
    // The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value.
    void WriteInteger(int64_t value);
    void WriteBoolean(bool value);
    void WriteIdent(const std::string& ident);
    // vaString up to 255 bytes, vaLString above.
    void WriteString(const std::string& value);
    void WriteWideString(const WideString& value);
    void WriteUTF8String(const std::string& value);
    void WriteWideChar(char16_t value) { WriteWideString(WideString(1, value)); }
    // Raises EWriteError for a name longer than 255 bytes.
    void WriteStr(const std::string& value);
    void WritePropName(const std::string& name);

private:
    void WriteComponent(TComponent& component);
    void WriteProperties(TPersistent& instance);
    void WriteProperty(TPersistent& instance, const TPropInfo& prop);
    void WriteValue(TValueType type);
    template <typename T>
    void WriteLE(T value);

    TComponent* rootAncestor_ = nullptr;
    std::string propPath_;   // "Items." while the properties of a sub-object are written
};
