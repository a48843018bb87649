// The display list's look-up by name against a plain search of the same list, through a long run
// of placements, removals, renames and depth swaps (the index is kept only on long lists, so the
// list grows past that and shrinks back again). The same for the property tables of script
// objects, which keep an index once they hold more than a few properties.
#include <gtest/gtest.h>

#include <algorithm>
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

// A property table against a plain list of (key, value) in order, through a run of additions,
// removals, moves to the front and to the back and copies, growing past the size at which the
// table keeps an index and shrinking back.
TEST(SWFPlayerProperties, LookUpAndOrderKeepInStepWithEveryChange) {
    std::mt19937 random(62);
    std::vector<std::string> pool;
    for (int i = 0; i < 60; ++i) pool.push_back((i % 7 == 0 ? "on" : "key") + std::to_string(i));
    std::vector<std::pair<std::string, double>> plain;
    TAVMProperties table;
    const auto pick = [&] { return pool[random() % pool.size()]; };
    const auto plainAt = [&](const std::string& Key) {
        return std::find_if(plain.begin(), plain.end(), [&](const auto& Item) { return Item.first == Key; });
    };
    for (int step = 0; step < 4000; ++step) {
        // Mostly growing in the first and third quarters, mostly shrinking in the others.
        const bool growing = (step / 1000) % 2 == 0;
        const unsigned op = random() % 10;
        if (op < (growing ? 6u : 3u)) {
            const std::string key = pick();
            TAVMProperty& property = table.Add(key, "N" + key);
            if (plainAt(key) == plain.end()) {
                property.Value = TAVMValue::MakeNumber(step);
                plain.emplace_back(key, step);
            }
        } else if (op < 8) {
            const std::string key = pick();
            table.Erase(key);
            if (const auto at = plainAt(key); at != plain.end()) plain.erase(at);
        } else if (op == 8) {
            std::vector<std::string> keys(random() % 4);
            for (std::string& key : keys) key = pick();
            std::vector<const char*> names;
            for (const std::string& key : keys) names.push_back(key.c_str());
            table.MoveToFront(names);
            for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                if (const auto at = plainAt(*key); at != plain.end()) std::rotate(plain.begin(), at, at + 1);
        } else {
            std::vector<std::string> keys(random() % 6);
            for (std::string& key : keys) key = pick();
            table.MoveToBack(keys);
            std::vector<std::pair<std::string, double>> ordered;
            for (const auto& item : plain)
                if (std::find(keys.begin(), keys.end(), item.first) == keys.end()) ordered.push_back(item);
            for (const std::string& key : keys)
                if (const auto at = plainAt(key); at != plain.end() &&
                    std::none_of(ordered.begin(), ordered.end(), [&](const auto& Item) { return Item.first == key; }))
                    ordered.push_back(*at);
            plain = ordered;
        }
        if (step % 97 == 0) {
            const TAVMProperties copy = table;
            table = copy;
        }
        ASSERT_EQ(table.Size(), plain.size()) << step;
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(table.Items()[i].first, plain[i].first) << step;
            ASSERT_EQ(table.Items()[i].second.Name, "N" + plain[i].first) << step;
        }
        for (const std::string& key : pool) {
            const TAVMProperty* found = table.Find(key);
            const auto at = plainAt(key);
            ASSERT_EQ(found != nullptr, at != plain.end()) << step << " " << key;
            if (found) {
                ASSERT_EQ(found->Value.Num, at->second) << step << " " << key;
            }
        }
    }
}
