// libFuzzer target for the per-user settings store: each input is the store file. The program's
// start-up reads (language, update reminder) must take what they find or their defaults; every
// key and value must be listed and read or refused with the registry's own error; and a value
// written must leave every other value of its key as it was read.
//   cmake --build build/fuzz --target settings_store_fuzz
//   build/fuzz/app/settings_store_fuzz -max_len=4096 <corpus folder> app/fuzz/seeds/settings
#include <map>
#include <string>
#include <utility>

#include "app/AppSettings.h"
#include "app/fuzz/AppFuzzFolder.h"
#include "controls/UniRegistry.h"
#include "rtl/Registry.h"

namespace {

const char* const SettingsKey = "\\Software\\VarnelSoft\\Flickwright";

using TValues = std::map<std::string, std::pair<uint32_t, TBytes>>;

// Every value of the open key as the system's raw call gives it, each read also through the typed
// calls.
TValues ReadValues(TUniRegistry& Registry) {
    TValues values;
    TStringList names;
    Registry.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string name = names[i];
        uint32_t type = 0;
        TBytes data;
        if (!Registry.QueryValue(name, type, data)) appfuzz::Finding("a listed value cannot be read: " + name);
        values[name] = {type, data};
        TRegDataInfo info;
        (void)Registry.GetDataInfo(name, info);
        try {
            (void)Registry.ReadString(W(name));
        } catch (const ERegistryException&) {
        }
        try {
            (void)Registry.ReadInteger(name);
        } catch (const ERegistryException&) {
        }
        try {
            (void)Registry.ReadFloat(name);
        } catch (const ERegistryException&) {
        }
        uint8_t buffer[16];
        try {
            (void)Registry.ReadBinaryData(name, buffer, int32_t(sizeof buffer));
        } catch (const ERegistryException&) {
        }
    }
    return values;
}

// The keys below Path, a few levels deep.
void WalkKeys(const std::string& Path, int Depth) {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(Path)) return;
    TStringList names;
    registry.GetKeyNames(names);
    if (Depth == 0) return;
    for (int i = 0; i < names.Count(); ++i) WalkKeys(Path + "\\" + names[i], Depth - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    appfuzz::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    appfuzz::WriteBytes(TRegistry::StoreFileName(), Data, Size);
    (void)GetLanguageFilePath();
    (void)UpdateReminderDue();
    WalkKeys("\\", 4);

    TUniRegistry registry;
    if (!registry.OpenKey(SettingsKey, true)) appfuzz::Finding("the settings key cannot be opened");
    TValues before = ReadValues(registry);
    registry.WriteInteger("UpdateDays", 9);
    TValues after = ReadValues(registry);
    uint32_t type = 0;
    TBytes data;
    if (!registry.QueryValue("UpdateDays", type, data) || type != REG_DWORD || registry.ReadInteger("UpdateDays") != 9)
        appfuzz::Finding("a written value does not read back");
    for (auto* values : {&before, &after})
        for (auto it = values->begin(); it != values->end();)
            it = SameText(it->first, "UpdateDays") ? values->erase(it) : std::next(it);
    if (before != after) appfuzz::Finding("writing one value changed another");
    return 0;
}
