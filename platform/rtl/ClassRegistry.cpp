/*
 * Keeps one process-wide map from upper-cased class names to registry entries behind a mutex;
 * registration, removal and lookup each take the lock, and FindClass builds on GetClass.
 */
#include "ClassRegistry.h"

#include <map>
#include <mutex>

namespace {

struct TRegistry {
    std::mutex lock;
    // Keyed by the upper-cased name; std::map keeps entries in place, so returned pointers stay
    // valid while other classes come and go.
    std::map<std::string, TPersistentClass> classes;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Upper-casing makes "tAction" and "TACTION" the same key, so every lookup and registration
// ignores case.
std::string Key(const std::string& name) { return UpperCase(name); }

}  // namespace

void RegisterClass(const TPersistentClass& persistentClass) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.classes.find(Key(persistentClass.ClassName));
    if (it != registry.classes.end()) {
        // The same type under the same name returns without change, so a class may be registered
        // more than once; only a different type under that name throws.
        if (it->second.Type == persistentClass.Type) return;
        throw EFilerError(Format("A class named %s already exists", persistentClass.ClassName));
    }
    registry.classes.emplace(Key(persistentClass.ClassName), persistentClass);
}

void UnRegisterClass(const std::string& className) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // Erasing a name that is not there leaves the map unchanged.
    registry.classes.erase(Key(className));
}

const TPersistentClass* GetClass(const std::string& className) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    auto it = registry.classes.find(Key(className));
    return it == registry.classes.end() ? nullptr : &it->second;
}

const TPersistentClass& FindClass(const std::string& className) {
    const TPersistentClass* found = GetClass(className);
    // The message carries the name as it was asked for, not its upper-cased key.
    if (!found) throw EClassNotFound(Format("Class %s not found", className));
    return *found;
}
