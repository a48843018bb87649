// The display list's index by name (TDisplayList in SWFPlayerInternal.h).
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "player/SWFPlayerInternal.h"
#include "rtl/SysUtils.h"

namespace {

// Lists shorter than this are searched in order: a look-up compares a few names, and the many
// small timelines of a movie keep no index.
constexpr size_t kIndexFrom = 16;

// Whether Name is Lowered in any case of ASCII letters, without a copy.
bool SameNameAs(std::string_view Lowered, std::string_view Name) {
    if (Lowered.size() != Name.size()) return false;
    for (size_t i = 0; i < Name.size(); ++i) {
        const char c = Name[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != Lowered[i]) return false;
    }
    return true;
}

struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view Name) const { return std::hash<std::string_view>()(Name); }
};

}  // namespace

struct TDisplayList::TNameIndex {
    // The depths of each name (lower-cased), lowest first.
    std::unordered_map<std::string, std::vector<int32_t>, TNameHash, std::equal_to<>> Depths;
    // The name each indexed depth is filed under, to take it out again.
    std::unordered_map<int32_t, std::string> KeyAt;
    // Depths changed since the index was last brought up to date.
    std::vector<int32_t> Changed;

    void Add(int32_t Depth, const std::string& Name) {
        std::string key = LowerCase(Name);
        std::vector<int32_t>& depths = Depths[key];
        depths.insert(std::lower_bound(depths.begin(), depths.end(), Depth), Depth);
        KeyAt.emplace(Depth, std::move(key));
    }
    void Remove(int32_t Depth) {
        auto key = KeyAt.find(Depth);
        if (key == KeyAt.end()) return;
        if (auto named = Depths.find(key->second); named != Depths.end()) {
            std::vector<int32_t>& depths = named->second;
            depths.erase(std::lower_bound(depths.begin(), depths.end(), Depth));
            if (depths.empty()) Depths.erase(named);
        }
        KeyAt.erase(key);
    }
};

void TDisplayList::TNameIndexDeleter::operator()(TNameIndex* Index) const { delete Index; }

void TDisplayList::Changed(int32_t Depth) {
    TFrameWorkChanges::Note();
    if (!Index_) return;
    Index_->Changed.push_back(Depth);
    // A list changed over and over with no look-up in between is indexed afresh when next asked,
    // rather than keeping a note of every change.
    if (Index_->Changed.size() > 2 * size() + 64) Index_.reset();
}

TDisplayList::TNameIndex* TDisplayList::Index() const {
    if (!Index_) {
        if (size() < kIndexFrom) return nullptr;
        Index_.reset(new TNameIndex);
        for (const auto& [depth, object] : static_cast<const TBase&>(*this)) Index_->Add(depth, object.Name);
        return Index_.get();
    }
    // A depth changed more than once is taken out once and filed under the name it has now.
    TNameIndex& index = *Index_;
    for (const int32_t depth : index.Changed) index.Remove(depth);
    for (const int32_t depth : index.Changed)
        if (auto at = TBase::find(depth); at != TBase::end() && !index.KeyAt.count(depth)) index.Add(depth, at->second.Name);
    index.Changed.clear();
    return Index_.get();
}

TDisplayObject* TDisplayList::FindByName(std::string_view Lowered, uint32_t Serial) {
    TDisplayObject* first = nullptr;
    const auto consider = [&](TDisplayObject& Object) {
        if (!first) first = &Object;
        if (Serial != 0 && Object.Serial != Serial) return false;
        first = &Object;
        return true;
    };
    bool found = false;
    if (TNameIndex* index = Index()) {
        if (auto named = index->Depths.find(Lowered); named != index->Depths.end())
            for (const int32_t depth : named->second)
                if ((found = consider(TBase::find(depth)->second))) break;
    } else {
        for (auto& [depth, object] : static_cast<TBase&>(*this))
            if (SameNameAs(Lowered, object.Name) && (found = consider(object))) break;
    }
    // Objects that went beneath another at their depth, after those on top.
    if (!found && NamedBeneath_)
        for (auto& [depth, object] : static_cast<TBase&>(*this))
            for (TDisplayObject& beneath : object.Beneath)
                if (SameNameAs(Lowered, beneath.Name) && consider(beneath)) return first;
    return first;
}

std::span<const int32_t> TDisplayList::DepthsNamed(std::string_view Lowered, std::vector<int32_t>& Small) const {
    if (TNameIndex* index = Index()) {
        auto named = index->Depths.find(Lowered);
        return named == index->Depths.end() ? std::span<const int32_t>() : std::span<const int32_t>(named->second);
    }
    Small.clear();
    for (const auto& [depth, object] : static_cast<const TBase&>(*this))
        if (SameNameAs(Lowered, object.Name)) Small.push_back(depth);
    return Small;
}
