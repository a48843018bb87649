// The registry of published properties.
#include "TypInfo.h"

#include <map>
#include <mutex>

namespace {

struct TClassProperties {
    std::string ParentClassName;
    std::vector<TPropInfo> Properties;
};

struct TPropertyRegistry {
    std::mutex Lock;
    // Keyed by the upper-cased class name, so that lookups ignore case as class names do.
    std::map<std::string, TClassProperties> Classes;
};

TPropertyRegistry& PropertyRegistry() {
    static TPropertyRegistry registry;
    // Every component publishes its Tag; its Name is stored with the component itself.
    static const bool componentRegistered = [] {
        registry.Classes["TCOMPONENT"] = TClassProperties{
            "", {OrdProp<TComponent>("Tag", TTypeKind::tkInteger, &TComponent::Tag, &TComponent::SetTag, 0)}};
        return true;
    }();
    (void)componentRegistered;
    return registry;
}

}  // namespace

bool TPropInfo::HasReader() const {
    switch (Kind) {
    case TTypeKind::tkString: return bool(GetStr);
    case TTypeKind::tkWString: return bool(GetWStr);
    case TTypeKind::tkClass: return bool(GetObj);
    default: return bool(GetOrd);
    }
}

bool TPropInfo::HasWriter() const {
    switch (Kind) {
    case TTypeKind::tkString: return bool(SetStr);
    case TTypeKind::tkWString: return bool(SetWStr);
    case TTypeKind::tkClass: return bool(GetObj);
    default: return bool(SetOrd);
    }
}

void RegisterPropInfos(const std::string& className, const std::string& parentClassName,
                       std::vector<TPropInfo> properties) {
    TPropertyRegistry& registry = PropertyRegistry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Classes[UpperCase(className)] = TClassProperties{parentClassName, std::move(properties)};
}

std::vector<const TPropInfo*> GetPropList(const TPersistent& instance) {
    TPropertyRegistry& registry = PropertyRegistry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    // Collect the chain from the class up, then give the properties from the top down. The
    // chain is bounded, so that a parent named in a cycle cannot loop.
    std::vector<const TClassProperties*> chain;
    std::string name = instance.ClassName();
    while (!name.empty() && chain.size() < 64) {
        auto it = registry.Classes.find(UpperCase(name));
        if (it == registry.Classes.end()) break;
        chain.push_back(&it->second);
        name = it->second.ParentClassName;
    }
    std::vector<const TPropInfo*> result;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level)
        for (const TPropInfo& prop : (*level)->Properties) result.push_back(&prop);
    return result;
}

const TPropInfo* GetPropInfo(const TPersistent& instance, const std::string& name) {
    for (const TPropInfo* prop : GetPropList(instance))
        if (SameText(prop->Name, name)) return prop;
    return nullptr;
}

bool IsStoredProp(const TPersistent& instance, const TPropInfo& prop) {
    return !prop.Stored || prop.Stored(instance);
}
