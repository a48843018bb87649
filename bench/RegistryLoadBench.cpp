// The settings store read at start-up: a store whose key holds N values (the program writes a
// handful; a damaged or hostile file may hold many), opened and one value read, as each setting
// the program reads at start does. Reports the median time of a read for each N.
//
// Usage: registry_load_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/Registry.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string folder = (std::filesystem::temp_directory_path() / "registry-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    for (int values : {1000, 4000, 16000}) {
        {
            std::filesystem::create_directories(std::filesystem::path(TRegistry::StoreFileName()).parent_path());
            std::ofstream store(TRegistry::StoreFileName(), std::ios::binary | std::ios::trunc);
            store << "[HKEY_CURRENT_USER\\Software\\VarnelSoft\\Flickwright]\n";
            for (int i = 0; i < values; ++i) store << "\"Value" << i << "\"=dword:00000001\n";
        }
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            TRegistry registry;
            if (!registry.OpenKeyReadOnly("\\Software\\VarnelSoft\\Flickwright") || registry.ReadInteger("Value0") != 1)
                return 1;
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%6d values: %10.2f ms\n", values, times[times.size() / 2]);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
