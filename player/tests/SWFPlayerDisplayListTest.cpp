// The display list's look-up by name against a plain search of the same list, through a long run
// of placements, removals, renames and depth swaps (the index is kept only on long lists, so the
// list grows past that and shrinks back again).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "player/SWFPlayerInternal.h"
#include "rtl/SysUtils.h"

namespace {

// What the index must give: the object of Serial among those named Lowered in any case, else
// the one so named at the lowest depth.
const TDisplayObject* DisplayListPlainFind(const TDisplayList& List, const std::string& Lowered, uint32_t Serial) {
    const TDisplayObject* first = nullptr;
    for (const auto& [depth, object] : List)
        if (LowerCase(object.Name) == Lowered) {
            if (!first) first = &object;
            if (Serial == 0 || object.Serial == Serial) return &object;
        }
    return first;
}

}  // namespace

TEST(SWFPlayerDisplayList, NameLookUpKeepsInStepWithEveryChange) {
    std::mt19937 random(46);
    // Few names over many depths, so that names are shared and change hands often.
    const std::vector<std::string> names = {"a", "B", "c", "clip", "Clip", "CLIP", "x1", "x2", "", "instance7"};
    const auto pick = [&](size_t Count) { return size_t(random() % Count); };
    TDisplayList list;
    uint32_t serial = 0;
    for (int step = 0; step < 2500; ++step) {
        // Grow to some 60 objects, then shrink below the length where the index starts.
        const int32_t depth = int32_t(pick(step % 800 < 500 ? 80 : 12)) - 3;
        switch (pick(6)) {
            case 0: {   // placed by a tag: the name is set after the object is on the list
                TDisplayObject& object = list[depth];
                object = TDisplayObject();
                object.Name = names[pick(names.size())];
                object.Serial = ++serial;
                break;
            }
            case 1: {   // put back on the list whole
                TDisplayObject object;
                object.Name = names[pick(names.size())];
                object.Serial = ++serial;
                list.erase(depth);
                list.emplace(depth, std::move(object));
                break;
            }
            case 2:
                if (auto at = list.find(depth); at != list.end()) list.erase(at);
                break;
            case 3:
                if (auto at = list.find(depth); at != list.end()) {
                    list.Renamed(depth);
                    at->second.Name = names[pick(names.size())];
                }
                break;
            case 4: {   // two depths change places
                const int32_t other = int32_t(pick(80)) - 3;
                if (other == depth || !list.count(depth)) break;
                TDisplayObject moved = std::move(list[depth]);
                list.erase(depth);
                if (auto there = list.find(other); there != list.end()) {
                    TDisplayObject displaced = std::move(there->second);
                    list.erase(there);
                    list.emplace(depth, std::move(displaced));
                }
                list.emplace(other, std::move(moved));
                break;
            }
            default:
                if (pick(50) == 0) list.EraseIf([&](const auto& Entry) { return Entry.first % 3 == 0; });
                if (pick(200) == 0) (void)list.TakeAll();
                break;
        }
        // Look-ups now and then only, so that changes pile up between them.
        if (pick(4) != 0) continue;
        for (const std::string& name : names) {
            const std::string lowered = LowerCase(name);
            const uint32_t preferred = pick(3) == 0 ? uint32_t(pick(serial + 1)) : 0;
            ASSERT_EQ(list.FindByName(lowered, preferred), DisplayListPlainFind(list, lowered, preferred))
                << "step " << step << ", name \"" << name << "\", " << list.size() << " objects";
            std::vector<int32_t> small, expected;
            for (const auto& [at, object] : list)
                if (LowerCase(object.Name) == lowered) expected.push_back(at);
            const std::span<const int32_t> depths = list.DepthsNamed(lowered, small);
            ASSERT_EQ(std::vector<int32_t>(depths.begin(), depths.end()), expected) << "step " << step;
        }
    }
}
