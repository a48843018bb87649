// Companions of the Unicode control set's strings and components: a file stream opened by a
// UTF-16 name, the compatibility properties through which form streams carry UTF-16 values of a
// component's UTF-16 string and character properties, and per-component companion objects that
// hold UTF-16 state for framework objects that have no room for it.
#pragma once

#include <cstdint>
#include <memory>

#include "UniSystem.h"
#include "rtl/Classes.h"
#include "rtl/Filer.h"
#include "rtl/TypInfo.h"

// A file stream opened by its UTF-16 name. Mode is the file-mode word (fmCreate creates or
// truncates). Failure raises EFCreateError or EFOpenError "Cannot open file \"%s\". %s" with the
// full path and the system's error text.
class TUniFileStream : public TFileStream {
public:
    TUniFileStream(const WideString& fileName, uint16_t mode);
    std::string ClassName() const override { return "TUniFileStream"; }
};

// ---------------------------------------------------------------------------------------------
// Form-property filers

// When true, UTF-16 string values read from the UTF-8 ("W") and UTF-7 ("_UTF7") compatibility
// properties replace the plain value read before them; when false (the start-up value, which
// the program keeps) they are read and dropped. Either way nothing is applied to an object
// without an owner or owned by a component in design state. The character properties' forms are
// always applied. Set at start-up only.
extern bool ApplyWideFormProperties;

// True when a compatibility value may be applied to instance (the switch, and its owner).
bool WideFormPropertyApplies(const TPersistent& instance);

// Defines, for one UTF-16 string property P, "PW" (UTF-8, read only) and "P_UTF7" (UTF-7; its
// writer is defined, but the property has no data, so it is never written). Instance and
// PropInfo are those of the property in hand and are cleared after it.
class TUniWideStringPropertyFiler {
public:
    void DefineProperties(TFiler& filer, TPersistent& instance, const std::string& propName);

private:
    void ReadDataUTF8(TReader& reader);
    void ReadDataUTF7(TReader& reader);
    void WriteDataUTF7(TWriter& writer);

    TPersistent* instance_ = nullptr;
    const TPropInfo* propInfo_ = nullptr;
};

// Defines, for one UTF-16 character property P, "PW" (a UTF-16 string of one unit, stored when P
// is stored and is not its default) and "P_UTF7" (read only). Both are always applied.
class TUniWideCharPropertyFiler {
public:
    void DefineProperties(TFiler& filer, TPersistent& instance, const std::string& propName);

private:
    void ReadData_W(TReader& reader);
    void WriteData_W(TWriter& writer);
    void ReadData_UTF7(TReader& reader);
    bool HasData(TFiler& filer) const;

    TPersistent* instance_ = nullptr;
    const TPropInfo* propInfo_ = nullptr;
    TWriter* writer_ = nullptr;
};

// The compatibility properties of every published UTF-16 string and character property of
// instance; the DefineProperties of each component of the set calls it after the inherited one.
void DefineWideProperties(TFiler& filer, TPersistent& instance);

// Registers the set's forms, standard controls and menus with the class registry and their
// published properties, so that a form stream of them can be written and read. Idempotent.
void RegisterUniComponentClasses();

// ---------------------------------------------------------------------------------------------
// Companions

class TWideComponentHelper;

// The companions of one kind, sorted by the identity of the component they serve; the list owns
// them.
using TComponentHelperList = TObjectList<TWideComponentHelper>;

inline constexpr const char* SHelperCreateError =
    "UNI Internal Error: TWideComponentHelper.Create should never be encountered.";

// A companion lives until its component is destroyed (it then removes itself from its list) or
// until its list is freed.
class TWideComponentHelper : public TComponent {
protected:
    // Only CreateHelper makes a key, so companions are created through it alone.
    class TCreateKey {
        friend class TWideComponentHelper;
        TCreateKey() = default;
    };

public:
    // The framework's ordinary constructor: companions are never made this way.
    explicit TWideComponentHelper(TComponent* owner);
    TWideComponentHelper(TCreateKey, TComponent* component);

    // Creates the companion of type THelper (constructible from a key and the component), puts it
    // into the list at its place and returns it.
    template <typename THelper = TWideComponentHelper>
    static THelper* CreateHelper(TComponent* component, TComponentHelperList& list) {
        auto helper = std::make_unique<THelper>(TCreateKey(), component);
        THelper* result = helper.get();
        result->Attach(std::move(helper), list);
        return result;
    }

    TComponent* Component() const { return component_; }
    std::string ClassName() const override { return "TWideComponentHelper"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Attach(std::unique_ptr<TWideComponentHelper> self, TComponentHelperList& list);

    TComponent* component_ = nullptr;
    TComponentHelperList* list_ = nullptr;
};

// Bisection over a companion list: true with the companion's index, or false with the place
// where a companion of this component belongs.
bool FindComponentHelperIndex(const TComponentHelperList& list, const TComponent* component, int& index);
TWideComponentHelper* FindComponentHelper(const TComponentHelperList& list, const TComponent* component);
