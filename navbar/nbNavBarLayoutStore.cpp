// A bar's whole content (view, styles, items, groups with their links, the bar's style references,
// the active group and the navigation-pane limit) written to and read from an INI-style store.
#include <algorithm>
#include <sstream>
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarStyles.h"
#include "rtl/SysUtils.h"

// ---- the store

int32_t TnbLayoutStore::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
    // The value is read as text, converted to UTF-8 and parsed as a base-10 number; an absent key
    // and an empty value both give def, because ReadString is asked for an empty default.
    const std::string text = UTF8Encode(ReadString(section, key, u""));
    if (text.empty()) return def;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character that is not part of the number, so "12x" leaves end on
    // 'x' and def is returned. A value outside the int32_t range, such as "3000000000", also falls
    // back to def rather than being cut down.
    if (!end || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return def;
    return int32_t(value);
}

void TnbLayoutStore::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    // Numbers are kept as decimal text, so integers, booleans and strings all pass through the
    // same ReadString and WriteString pair.
    WriteString(section, key, UTF8Decode(std::to_string(value)));
}

bool TnbLayoutStore::ReadBool(const std::string& section, const std::string& key, bool def) {
    // Any nonzero number reads as true: "2" gives true and "0" gives false, while text that does
    // not parse gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TnbLayoutStore::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

bool TnbLayoutStore::ValueExists(const std::string& section, const std::string& key) {
    // Existence is decided from the section's key list, not from the value, so a key stored with
    // an empty value still counts. ReadString alone cannot tell such a key from a missing one.
    const std::vector<std::string> keys = ReadSection(section);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TnbMemLayoutStore::Section* TnbMemLayoutStore::Find(const std::string& section) {
    // Linear search by exact, case-sensitive name; the first match wins. The pointer aims into
    // sections_ and goes stale once that vector grows or has elements erased.
    for (Section& entry : sections_)
        if (entry.name == section) return &entry;
    return nullptr;
}

std::u16string TnbMemLayoutStore::ReadString(const std::string& section, const std::string& key, const std::u16string& def) {
    // An unknown section or key returns def; within a section the first key of that name is
    // returned.
    if (Section* entry = Find(section))
        for (const auto& [name, value] : entry->values)
            if (name == key) return value;
    return def;
}

void TnbMemLayoutStore::WriteString(const std::string& section, const std::string& key, const std::u16string& value) {
    Section* entry = Find(section);
    // A missing section is appended at the end, so sections appear in Text() in the order they
    // were first written.
    if (!entry) entry = &sections_.emplace_back(Section{section, {}});
    // An existing key is overwritten in place and keeps its position; this path never adds a
    // second key of the same name.
    for (auto& [name, stored] : entry->values)
        if (name == key) {
            stored = value;
            return;
        }
    entry->values.emplace_back(key, value);
}

std::vector<std::string> TnbMemLayoutStore::ReadSections() {
    std::vector<std::string> names;
    for (const Section& entry : sections_) names.push_back(entry.name);
    return names;
}

void TnbMemLayoutStore::EraseSection(const std::string& section) {
    // Every section with this name is removed, not just the first.
    std::erase_if(sections_, [&section](const Section& entry) { return entry.name == section; });
}

std::vector<std::string> TnbMemLayoutStore::ReadSection(const std::string& section) {
    std::vector<std::string> keys;
    if (Section* entry = Find(section))
        for (const auto& value : entry->values) keys.push_back(value.first);
    return keys;
}

// Each section becomes a "[name]" line followed by "key=value" lines in stored order, all ending
// in CR LF, with values converted to UTF-8.
std::string TnbMemLayoutStore::Text() const {
    std::string text;
    for (const Section& entry : sections_) {
        text += "[" + entry.name + "]\r\n";
        for (const auto& [name, value] : entry.values) text += name + "=" + UTF8Encode(value) + "\r\n";
    }
    return text;
}

void TnbMemLayoutStore::SetText(const std::string& text) {
    // The previous content is dropped entirely, not merged with the text.
    sections_.clear();
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        // getline splits on LF only, so a trailing CR is stripped and text with either LF or CR LF
        // line ends parses the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line[0] == ';') continue;
        // Keys before the first header have no section and are dropped. A "[]" line creates a
        // section with an empty name, and the keys after it are dropped as well.
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // A header seen twice reuses the existing section, so both blocks merge. A later key
            // of the same name then overwrites the earlier one through WriteString.
            if (!Find(section)) sections_.push_back(Section{section, {}});
            continue;
        }
        // The split is at the first '=', so "A=b=c" stores key "A" with value "b=c". The key is
        // not trimmed, so surrounding spaces stay part of it.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || section.empty()) continue;
        WriteString(section, line.substr(0, equals), UTF8Decode(line.substr(equals + 1)));
    }
}

// ---- the bar's layout

namespace {

// Position s holds the key of bar style s. SaveLayout and LoadLayout both index this table by the
// style number, so its order must follow the bar style enumeration.
const char* const kBarStyleKeys[bsBarStyleCount] = {
    "StyleBackgroundStyleIndex", "StyleButtonStyleIndex", "StyleButtonHotTrackedStyleIndex", "StyleButtonPressedStyleIndex",
    "StyleDropTargetGroupStyleIndex", "StyleDropTargetLinkStyleIndex", "StyleHintStyleIndex", "StyleNavigationPaneHeaderStyleIndex"};
// Position s holds the key of item style s, indexed the same way for saving and loading.
const char* const kItemStyleKeys[isItemStyleCount] = {"StyleStyleIndex", "StyleDisabledStyleIndex", "StyleHotTrackedStyleIndex",
                                                      "StylePressedStyleIndex"};
// The five stored group styles and the group style each stands for.
struct GroupStyleKey {
    const char* key;
    TnbGroupStyleIndex index;
};
// The group keys are listed with explicit indices, so the table's order need not follow the
// enumeration.
const GroupStyleKey kGroupStyleKeys[] = {{"StyleBackgroundStyleIndex", gsBackground},
                                         {"StyleHeaderStyleIndex", gsHeader},
                                         {"StyleHeaderActiveStyleIndex", gsHeaderActive},
                                         {"StyleHeaderHotTrackedStyleIndex", gsHeaderHotTracked},
                                         {"StyleHeaderPressedStyleIndex", gsHeaderPressed}};

// Joins a name and a number, for example ("Item", 3) gives "Item3".
std::string Section(const char* name, int index) { return name + std::to_string(index); }

// Each byte becomes two uppercase digits, high nibble first. A byte of 60 becomes "3C", and an
// empty stream gives an empty string.
std::u16string Hex(const TMemoryStream& bytes) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    const uint8_t* data = bytes.Memory();
    for (int64_t i = 0; i < const_cast<TMemoryStream&>(bytes).Size(); ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// The bytes of hexadecimal text; false for an odd length or a character that is no digit.
bool Unhex(const std::u16string& text, std::vector<uint8_t>& bytes) {
    // Rejecting odd lengths up front ensures text[i + 1] is always in range inside the loop.
    if (text.size() % 2) return false;
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    // On a false return, bytes keeps whatever pairs were decoded before the bad one.
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        // For example, "3c" gives 3 * 16 + 12 = 60; lowercase and uppercase digits decode alike.
        bytes.push_back(uint8_t(high * 16 + low));
    }
    return true;
}

void SaveStyle(TnbLayoutStore& store, const std::string& section, TnbNavBarStyleItem& item) {
    const TnbNavBarStyle& style = item.Style();
    // Only the values marked as assigned on the style are written. On load, a value that was left
    // out keeps the style's current value.
    const TnbBarStyleAssignedValues assigned = style.AssignedValues();
    auto has = [assigned](TnbBarStyleAssignedValue bit) { return assigned & SavBit(bit); };
    if (has(savBackColor)) store.WriteInteger(section, "BackColor", int32_t(style.BackColor()));
    if (has(savBackColor2)) store.WriteInteger(section, "BackColor2", int32_t(style.BackColor2()));
    if (has(savAlphaBlending)) store.WriteInteger(section, "AlphaBlending", style.AlphaBlending());
    if (has(savAlphaBlending2)) store.WriteInteger(section, "AlphaBlending2", style.AlphaBlending2());
    // An assigned font is written as one group of keys, with each style flag stored as its own
    // boolean.
    if (has(savFont)) {
        const TFont& font = style.Font();
        store.WriteInteger(section, "FontCharset", font.Charset());
        store.WriteInteger(section, "FontColor", int32_t(font.Color()));
        store.WriteInteger(section, "FontHeight", font.Height());
        store.WriteString(section, "FontName", UTF8Decode(font.Name()));
        store.WriteInteger(section, "FontPitch", int32_t(font.Pitch()) & 0x7F);
        store.WriteInteger(section, "FontSize", font.Size());
        store.WriteBool(section, "FontStyleBold", font.Style() & fsBold);
        store.WriteBool(section, "FontStyleItalic", font.Style() & fsItalic);
        store.WriteBool(section, "FontStyleUnderline", font.Style() & fsUnderline);
        store.WriteBool(section, "FontStyleStrikeOut", font.Style() & fsStrikeOut);
    }
    if (has(savGradientMode)) store.WriteInteger(section, "GradientMode", style.GradientMode());
    // A picture is written only when a graphic exists and is not empty. Its class name is stored
    // next to the hex bytes so that loading can find the graphic class again.
    if (has(savImage))
        if (TGraphic* graphic = style.Image().Graphic(); graphic && !graphic->Empty()) {
            TMemoryStream bytes;
            graphic->SaveToStream(bytes);
            store.WriteString(section, "ImageClass", UTF8Decode(graphic->ClassName()));
            store.WriteString(section, "Image", Hex(bytes));
        }
    if (has(savHAlignment)) store.WriteInteger(section, "HAlignment", style.HAlignment());
    if (has(savVAlignment)) store.WriteInteger(section, "VAlignment", style.VAlignment());
    // Tag is written whether or not any style value is assigned.
    store.WriteInteger(section, "Tag", item.Tag());
}

void LoadStyle(TnbLayoutStore& store, const std::string& section, TnbNavBarStyleItem& item) {
    TnbNavBarStyle& style = item.Style();
    // Each read takes the style's current value as its default, so a missing key sets the same
    // value back.
    style.SetBackColor(TColor(store.ReadInteger(section, "BackColor", int32_t(style.BackColor()))));
    style.SetBackColor2(TColor(store.ReadInteger(section, "BackColor2", int32_t(style.BackColor2()))));
    // The value is clamped to 0..255 before narrowing, so a stored 300 becomes 255 instead of
    // wrapping around to 44.
    style.SetAlphaBlending(uint8_t(std::clamp(store.ReadInteger(section, "AlphaBlending", style.AlphaBlending()), 0, 255)));
    style.SetAlphaBlending2(uint8_t(std::clamp(store.ReadInteger(section, "AlphaBlending2", style.AlphaBlending2()), 0, 255)));
    // The font is edited on a copy; the style's font is replaced only if the comparison further
    // down finds a difference.
    TFont font;
    font.Assign(style.Font());
    font.SetCharset(TFontCharset(store.ReadInteger(section, "FontCharset", font.Charset())));
    font.SetColor(TColor(store.ReadInteger(section, "FontColor", int32_t(font.Color()))));
    font.SetHeight(store.ReadInteger(section, "FontHeight", font.Height()));
    font.SetName(UTF8Encode(store.ReadString(section, "FontName", UTF8Decode(font.Name()))));
    font.SetPitch(TFontPitch(std::clamp(store.ReadInteger(section, "FontPitch", int32_t(font.Pitch())), 0, 2)));
    // The size is applied only when the key is present, and after FontHeight, so when both keys
    // are stored the size is the last one set.
    if (store.ValueExists(section, "FontSize")) font.SetSize(store.ReadInteger(section, "FontSize", font.Size()));
    // Flags in the store only add to the font's style.
    TFontStyles flags = font.Style();
    if (store.ReadBool(section, "FontStyleBold", false)) flags |= fsBold;
    if (store.ReadBool(section, "FontStyleItalic", false)) flags |= fsItalic;
    if (store.ReadBool(section, "FontStyleUnderline", false)) flags |= fsUnderline;
    if (store.ReadBool(section, "FontStyleStrikeOut", false)) flags |= fsStrikeOut;
    font.SetStyle(flags);
    const TFont& current = style.Font();
    // Compares the edited copy with the style's current font on charset, color, height, name,
    // pitch and style.
    const bool same = font.Charset() == current.Charset() && font.Color() == current.Color() && font.Height() == current.Height() &&
                      font.Name() == current.Name() && font.Pitch() == current.Pitch() && font.Style() == current.Style();
    if (!same) style.SetFont(font);
    style.SetGradientMode(TnbBarStyleGradientMode(std::clamp(store.ReadInteger(section, "GradientMode", style.GradientMode()), 0, 3)));
    // A section without an "Image" key leaves the picture alone. An unknown class name or bad hex
    // text also skips loading.
    if (store.ValueExists(section, "Image")) {
        std::vector<uint8_t> bytes;
        const TGraphicClass* kind = TPicture::FindGraphicClass(UTF8Encode(store.ReadString(section, "ImageClass", u"")));
        if (kind && Unhex(store.ReadString(section, "Image", u""), bytes)) {
            std::unique_ptr<TGraphic> graphic = kind->Create();
            TMemoryStream stream;
            // Empty byte data is not written to the stream. Rewinding makes LoadFromStream read
            // from the first byte.
            if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
            stream.SetPosition(0);
            try {
                graphic->LoadFromStream(stream);
                TPicture picture;
                picture.SetGraphic(graphic.get());
                style.SetImage(picture);
            } catch (const Exception&) {
                // Damaged picture bytes leave the picture as it was.
            }
        }
    }
    // Stored enumeration values are clamped to their range: 0..2 for the alignments, 0..3 for the
    // gradient mode above.
    style.SetHAlignment(TnbBarStyleHAlignment(std::clamp(store.ReadInteger(section, "HAlignment", style.HAlignment()), 0, 2)));
    style.SetVAlignment(TnbBarStyleVAlignment(std::clamp(store.ReadInteger(section, "VAlignment", style.VAlignment()), 0, 2)));
    item.SetTag(store.ReadInteger(section, "Tag", item.Tag()));
}

// The style item at a stored index; an index outside the collection is the list-index error.
TnbNavBarStyleItem* StyleAt(TnbNavBarStyles& styles, int32_t index) {
    // With three styles, a stored index of 5 throws "List index out of bounds (5)". The exception
    // leaves LoadLayout at that point, with the earlier steps already applied.
    if (index < 0 || index >= styles.Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return styles.Items(index);
}

// The element a section stands for: by name, else by caption, else a new one.
template <typename Collection>
auto* SelectElement(TnbLayoutStore& store, const std::string& section, Collection& collection) {
    using Element = std::remove_pointer_t<decltype(collection.Add())>;
    // The name takes precedence over the caption. When a name is stored but no element has it, the
    // caption is not tried and a new element is added.
    const std::u16string name = store.ReadString(section, "Name", u"");
    const std::u16string caption = store.ReadString(section, "Caption", u"");
    TnbNavBarComponentCollectionItem* found = nullptr;
    if (!name.empty()) found = collection.ItemByName(UTF8Encode(name));
    else if (!caption.empty()) found = collection.ItemByCaption(caption);
    // The dynamic_cast keeps only an element of the collection's own type; a null result falls
    // through to Add, which appends a fresh element.
    auto* element = dynamic_cast<Element*>(found);
    return element ? element : collection.Add();
}

}  // namespace

// A section this format writes: "Layout", or "Style", "Item" or "Group" followed by an index.
// Sections of other owners that merely contain one of the words are left alone.
static bool IsLayoutSection(const std::string& section) {
    // For example, "Layout" and "Item12" match, while "Item" (no digits), "Items" and "GroupBox"
    // do not.
    if (section == "Layout") return true;
    for (const std::string word : {"Style", "Item", "Group"})
        if (section.size() > word.size() && section.compare(0, word.size(), word) == 0 &&
            section.find_first_not_of("0123456789", word.size()) == std::string::npos)
            return true;
    return false;
}

void TnbCustomNavBar::SaveLayout(TnbLayoutStore& store, bool withStyles) {
    // Old sections of this format are erased first, so a store that once held more styles, items
    // or groups keeps none of the extra sections.
    for (const std::string& section : store.ReadSections())
        if (IsLayoutSection(section)) store.EraseSection(section);
    const std::string layout = "Layout";
    store.WriteInteger(layout, "View", view_);
    // Style references are written as indices into the Style sections, so they are written only
    // when those sections are written and there is at least one.
    const bool styleIndexes = withStyles && styles_->Count() > 0;
    if (withStyles) {
        store.WriteInteger(layout, "StyleCount", styles_->Count());
        for (int i = 0; i < styles_->Count(); ++i) SaveStyle(store, Section("Style", i), *styles_->Items(i));
    }
    store.WriteInteger(layout, "ItemCount", items_->Count());
    for (int i = 0; i < items_->Count(); ++i) {
        TnbNavBarItem& item = *items_->Items(i);
        const std::string section = Section("Item", i);
        store.WriteString(section, "Caption", item.Caption());
        store.WriteBool(section, "Enabled", item.Enabled());
        store.WriteString(section, "Hint", item.Hint());
        store.WriteInteger(section, "LargeImageIndex", item.LargeImageIndex());
        store.WriteString(section, "Name", UTF8Decode(item.Name()));
        store.WriteInteger(section, "SmallImageIndex", item.SmallImageIndex());
        // Only assigned item styles get a key; on load, a missing key leaves that item style
        // unchanged.
        if (styleIndexes)
            for (int s = 0; s < isItemStyleCount; ++s)
                if (TnbNavBarStyleItem* style = item.Style(TnbItemStyleIndex(s))) store.WriteInteger(section, kItemStyleKeys[s], style->Index());
        store.WriteInteger(section, "Tag", item.Tag());
        store.WriteBool(section, "Visible", item.Visible());
    }
    store.WriteInteger(layout, "GroupCount", groups_->Count());
    for (int i = 0; i < groups_->Count(); ++i) {
        TnbNavBarGroup& group = *groups_->Items(i);
        const std::string section = Section("Group", i);
        store.WriteString(section, "Caption", group.Caption());
        store.WriteBool(section, "Expanded", group.Expanded());
        store.WriteString(section, "Hint", group.Hint());
        store.WriteInteger(section, "LargeImageIndex", group.LargeImageIndex());
        store.WriteInteger(section, "LinkCount", group.LinkCount());
        // A link without an item gets no key but is still counted in LinkCount, so the numbering
        // can have gaps. On load, a missing key reads as -1 and that position is skipped.
        for (int k = 0; k < group.LinkCount(); ++k)
            if (TnbNavBarItem* item = group.LinkAt(k)->Item())
                store.WriteInteger(section, "Link" + std::to_string(k) + "ItemIndex", item->Index());
        store.WriteBool(section, "LinksUseSmallImages", group.LinksUseSmallImages());
        store.WriteString(section, "Name", UTF8Decode(group.Name()));
        store.WriteInteger(section, "SelectedLinkIndex", group.SelectedLinkIndex());
        store.WriteBool(section, "ShowControl", group.ShowControl());
        store.WriteBool(section, "ShowAsIconView", group.ShowAsIconView());
        store.WriteBool(section, "ShowExpandButton", group.ShowExpandButton());
        store.WriteInteger(section, "SmallImageIndex", group.SmallImageIndex());
        if (styleIndexes)
            for (const GroupStyleKey& key : kGroupStyleKeys)
                if (TnbNavBarStyleItem* style = group.Style(key.index)) store.WriteInteger(section, key.key, style->Index());
        store.WriteInteger(section, "Tag", group.Tag());
        store.WriteInteger(section, "TopVisibleLinkIndex", group.TopVisibleLinkIndex());
        store.WriteBool(section, "UseSmallImages", group.UseSmallImages());
        store.WriteBool(section, "Visible", group.Visible());
        store.WriteBool(section, "UseControl", group.UseControl());
        if (group.UseControl()) {
            store.WriteBool(section, "ShowControl", group.ShowControl());
            if (group.Control()) store.WriteString(section, "ControlName", UTF8Decode(group.Control()->Name()));
        }
    }
    // The bar's own style references are written into the "Layout" section, after the groups.
    if (styleIndexes)
        for (int s = 0; s < bsBarStyleCount; ++s)
            if (barStyles_[s]) store.WriteInteger(layout, kBarStyleKeys[s], barStyles_[s]->Index());
    // The active group is stored as its index in the group collection.
    store.WriteInteger(layout, "ActiveGroup", ActiveGroupIndex());
    store.WriteInteger(layout, "NavigationPaneMaxVisibleGroups", navigationPaneMaxVisibleGroups_);
}

void TnbCustomNavBar::LoadLayout(TnbLayoutStore& store, bool withStyles) {
    const std::string layout = "Layout";
    // Counts come from the store: none can exceed what the store holds (a section per style, item
    // and group, a key per link), so a damaged count neither allocates nor loops without end.
    const int sectionCount = int(store.ReadSections().size());
    // For example, StyleCount=1000000 in a store with 12 sections gives 12 passes, and a negative
    // count gives 0.
    auto count = [&](const std::string& section, const std::string& key, int limit) {
        return std::clamp(store.ReadInteger(section, key, 0), 0, limit);
    };
    SetView(store.ReadInteger(layout, "View", view_));
    // Styles are replaced only when asked for and when a count is stored. Clearing first makes
    // Style0..StyleN-1 become indices 0..N-1, which the stored style references rely on.
    if (withStyles && store.ValueExists(layout, "StyleCount")) {
        styles_->Clear();
        const int styles = count(layout, "StyleCount", sectionCount);
        for (int n = 0; n < styles; ++n) LoadStyle(store, Section("Style", n), *styles_->Add());
    }
    // Decided from the styles present after loading, so references are resolved even when the
    // styles themselves were kept from before.
    const bool styleIndexes = withStyles && styles_->Count() > 0;
    if (store.ValueExists(layout, "ItemCount")) {
        const int items = count(layout, "ItemCount", sectionCount);
        for (int n = 0; n < items; ++n) {
            const std::string section = Section("Item", n);
            // An existing item found by name or caption is updated in place. Items that no section
            // matches stay as they are, and none are removed.
            TnbNavBarItem& item = *SelectElement(store, section, *items_);
            item.SetCaption(store.ReadString(section, "Caption", item.Caption()));
            item.SetEnabled(store.ReadBool(section, "Enabled", item.Enabled()));
            item.SetHint(store.ReadString(section, "Hint", item.Hint()));
            item.SetLargeImageIndex(store.ReadInteger(section, "LargeImageIndex", item.LargeImageIndex()));
            item.SetSmallImageIndex(store.ReadInteger(section, "SmallImageIndex", item.SmallImageIndex()));
            if (styleIndexes)
                for (int s = 0; s < isItemStyleCount; ++s)
                    if (store.ValueExists(section, kItemStyleKeys[s]))
                        item.SetStyle(TnbItemStyleIndex(s), StyleAt(*styles_, store.ReadInteger(section, kItemStyleKeys[s], -1)));
            item.SetTag(store.ReadInteger(section, "Tag", item.Tag()));
            item.SetVisible(store.ReadBool(section, "Visible", item.Visible()));
        }
    }
    if (store.ValueExists(layout, "GroupCount")) {
        // Hosted panels are let go first; a group that names one in the store takes it back, and
        // the panels no group took are freed at the end.
        std::vector<TnbNavBarGroupControl*> released;
        // Each group's hosted control is detached before any group is loaded, so a control can be
        // handed to whichever group now names it.
        for (int i = 0; i < groups_->Count(); ++i) {
            TnbNavBarGroup& group = *groups_->Items(i);
            if (group.UseControl() && group.Control()) {
                released.push_back(group.Control());
                group.ReleaseControl();
            }
        }
        const int groups = count(layout, "GroupCount", sectionCount);
        for (int n = 0; n < groups; ++n) {
            const std::string section = Section("Group", n);
            TnbNavBarGroup& group = *SelectElement(store, section, *groups_);
            group.SetCaption(store.ReadString(section, "Caption", group.Caption()));
            group.SetExpanded(store.ReadBool(section, "Expanded", group.Expanded()));
            group.SetHint(store.ReadString(section, "Hint", group.Hint()));
            group.SetLargeImageIndex(store.ReadInteger(section, "LargeImageIndex", group.LargeImageIndex()));
            group.SetLinksUseSmallImages(store.ReadBool(section, "LinksUseSmallImages", group.LinksUseSmallImages()));
            // Links are rebuilt from the ItemIndex keys. The loop limit is the number of keys in
            // the section, so a damaged LinkCount cannot run past them.
            group.ClearLinks();
            const int links = count(section, "LinkCount", int(store.ReadSection(section).size()));
            for (int k = 0; k < links; ++k) {
                const int index = store.ReadInteger(section, "Link" + std::to_string(k) + "ItemIndex", -1);
                // Indices refer to the items as they stand after the item load above; a missing or
                // out-of-range index is skipped, so the group may end up with fewer links than
                // LinkCount.
                if (index >= 0 && index < items_->Count()) group.CreateLink(items_->Items(index));
            }
            // Applied after the links are rebuilt, so the index refers to the new link list.
            group.SetSelectedLinkIndex(store.ReadInteger(section, "SelectedLinkIndex", group.SelectedLinkIndex()));
            group.SetShowAsIconView(store.ReadBool(section, "ShowAsIconView", group.ShowAsIconView()));
            group.SetShowExpandButton(store.ReadBool(section, "ShowExpandButton", group.ShowExpandButton()));
            group.SetSmallImageIndex(store.ReadInteger(section, "SmallImageIndex", group.SmallImageIndex()));
            if (styleIndexes)
                for (const GroupStyleKey& key : kGroupStyleKeys)
                    if (store.ValueExists(section, key.key)) group.SetStyle(key.index, StyleAt(*styles_, store.ReadInteger(section, key.key, -1)));
            group.SetTag(store.ReadInteger(section, "Tag", group.Tag()));
            group.SetTopVisibleLinkIndex(store.ReadInteger(section, "TopVisibleLinkIndex", group.TopVisibleLinkIndex()));
            group.SetUseSmallImages(store.ReadBool(section, "UseSmallImages", group.UseSmallImages()));
            group.SetVisible(store.ReadBool(section, "Visible", group.Visible()));
            // The control is looked up by name among the components of the group's owner and must
            // be a TnbNavBarGroupControl; a group without an owner finds none.
            if (store.ReadBool(section, "UseControl", false)) {
                TComponent* owner = group.Owner();
                const std::string name = UTF8Encode(store.ReadString(section, "ControlName", u""));
                if (auto* control = dynamic_cast<TnbNavBarGroupControl*>(owner ? owner->FindComponent(name) : nullptr)) {
                    group.AcceptControl(control);
                    // Checked after AcceptControl, so UseControl and ShowControl are set only when
                    // the group really took the control.
                    if (group.Control() == control) {
                        group.SetUseControl(true);
                        group.SetShowControl(store.ReadBool(section, "ShowControl", group.ShowControl()));
                    }
                }
            }
            // Moving the group to position n restores the stored order; groups that no section
            // matched end up after the loaded ones.
            group.SetIndex(n);
        }
        // A released control that no group took back is deleted; one that was taken back now
        // belongs to its group.
        for (TnbNavBarGroupControl* control : released)
            if (!control->Group()) delete control;
    }
    const int active = store.ReadInteger(layout, "ActiveGroup", ActiveGroupIndex());
    // A stored index outside the current groups is ignored, leaving the active group as it was.
    if (active >= 0 && active < groups_->Count()) SetActiveGroupIndex(active);
    SetNavigationPaneMaxVisibleGroups(store.ReadInteger(layout, "NavigationPaneMaxVisibleGroups", navigationPaneMaxVisibleGroups_));
    // Bar styles are set last, once the styles and groups are in place.
    if (styleIndexes)
        for (int s = 0; s < bsBarStyleCount; ++s)
            if (store.ValueExists(layout, kBarStyleKeys[s]))
                SetBarStyle(TnbBarStyleIndex(s), StyleAt(*styles_, store.ReadInteger(layout, kBarStyleKeys[s], -1)));
}
