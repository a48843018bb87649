// Companions of the Unicode control set's strings and components: a file stream opened by a
// UTF-16 name, and per-component companion objects that hold UTF-16 state for framework objects
// that have no room for it.
#pragma once

#include <cstdint>
#include <memory>

#include "UniSystem.h"
#include "rtl/Classes.h"

// A file stream opened by its UTF-16 name. Mode is the file-mode word (fmCreate creates or
// truncates). Failure raises EFCreateError or EFOpenError "Cannot open file \"%s\". %s" with the
// full path and the system's error text.
class TUniFileStream : public TFileStream {
public:
    TUniFileStream(const WideString& fileName, uint16_t mode);
    std::string ClassName() const override { return "TUniFileStream"; }
};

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
