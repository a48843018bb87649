// The class registry: classes registered by name can be found and instantiated by that name
// (actions, controls and graphics named in stored settings are created this way).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "Classes.h"

// A class that cannot be found by name: "Class %s not found".
FW_DECLARE_EXCEPTION(EClassNotFound, Exception)
// A second class under a name already taken: "A class named %s already exists".
FW_DECLARE_EXCEPTION(EFilerError, Exception)

// A registered class: its name, its identity and its constructor (components get their owner).
struct TPersistentClass {
    std::string ClassName;
    std::type_index Type{typeid(void)};
    std::function<std::unique_ptr<TPersistent>(TComponent* owner)> Create;
};

// Registers a class under its name. The same class again is accepted and ignored; another class
// under a taken name raises EFilerError. Thread-safe.
void RegisterClass(const TPersistentClass& persistentClass);
// Removes the class registered under this name (nothing when there is none).
void UnRegisterClass(const std::string& className);
// The registered class of that name, or nullptr. Names are matched without regard to case, as
// the framework does. The entry stays valid until it is unregistered.
const TPersistentClass* GetClass(const std::string& className);
// As GetClass, but raises EClassNotFound when there is none.
const TPersistentClass& FindClass(const std::string& className);

// The registry entry of a default-constructible persistent class or of a component class.
template <typename T>
TPersistentClass PersistentClassOf(const std::string& className) {
    TPersistentClass result{className, std::type_index(typeid(T)), {}};
    if constexpr (std::is_base_of_v<TComponent, T>)
        result.Create = [](TComponent* owner) { return std::unique_ptr<TPersistent>(std::make_unique<T>(owner)); };
    else
        result.Create = [](TComponent*) { return std::unique_ptr<TPersistent>(std::make_unique<T>()); };
    return result;
}

template <typename T>
void RegisterClass(const std::string& className) { RegisterClass(PersistentClassOf<T>(className)); }
