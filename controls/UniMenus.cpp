/*
 * Works on UTF-16 captions whose '&' marks the hot key: finding it, stripping it, comparing
 * captions and copying hot-key positions from one caption into another. While WideSysLocaleFarEast
 * is set, an extra trailing "(&X)" form is also honoured. WideShortCutToText names shortcut keys,
 * reusing the framework's texts for some of them, and MenuString joins that text to the caption.
 * The menu overrides link items into form streams: a top-level item reports its menu as parent,
 * and only children owned by the streamed root are listed.
 */
#include "controls/UniMenus.h"

#include "controls/UniActnList.h"
#include "controls/UniClasses.h"
#include "controls/UniSystem.h"
#include "controls/UniWideStrings.h"
#include "controls/UniWindows.h"
#include "rtl/SysUtils.h"

bool WideSysLocaleFarEast = false;

// Scans left to right and skips "&&" pairs whole, so the last single '&' wins. For "A&b&&c" the
// '&' at index 1 sets 3, and the "&&" at index 3 is skipped, giving 3, the 1-based position of
// 'b'.
int WideHotKeyPos(const WideString& caption) {
    int result = 0;
    size_t i = 0;
    while (i < caption.size()) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                i += 2;
                continue;
            }
            if (i + 1 < caption.size()) result = int(i + 2);
        }
        ++i;
    }
    return result;
}

WideString WideHotKeyChar(const WideString& caption) {
    int pos = WideHotKeyPos(caption);
    return pos > 0 ? caption.substr(size_t(pos - 1), 1) : WideString();
}

// Position of a trailing "(&X)" group, or npos.
static size_t FarEastHotKeyGroup(const WideString& caption) {
    if (caption.size() < 4) return WideString::npos;
    size_t at = caption.size() - 4;
    if (caption[at] == u'(' && caption[at + 1] == u'&' && caption[at + 3] == u')') return at;
    return WideString::npos;
}

// The Far-Eastern group is cut first so its parentheses go with it. Then each '&' is dropped and
// the unit after it kept, so "&&" yields one '&'. "a&&b(&X)" gives "a&b" on a Far-Eastern locale
// and "a&b(X)" otherwise.
WideString WideStripHotKey(const WideString& caption) {
    WideString text = caption;
    if (WideSysLocaleFarEast) {
        size_t group = FarEastHotKeyGroup(text);
        if (group != WideString::npos) text.erase(group, 4);
    }
    WideString result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size()) result += text[++i];
            continue;
        }
        result += text[i];
    }
    return result;
}

bool WideSameCaption(const WideString& a, const WideString& b) {
    return WideUpperCase(WideStripHotKey(a)) == WideUpperCase(WideStripHotKey(b));
}

bool WideSameCaptionExact(const WideString& a, const WideString& b) {
    return WideStripHotKey(a) == WideStripHotKey(b);
}

// Acts only when the 8-bit forms differ but the texts match once hot keys are stripped; otherwise
// dest is left alone. dest is rebuilt from its stripped text: each source '&' is copied, and every
// other source unit takes the next stripped unit, so "&File" with dest "Fil&e" makes dest "&File".
void SyncHotKeyPosition(const WideString& source, WideString& dest) {
    std::string sourceAnsi = WideToAnsiText(source);
    std::string destAnsi = WideToAnsiText(dest);
    if (sourceAnsi == destAnsi) return;
    if (!WideSameCaptionExact(AnsiToWideText(sourceAnsi), AnsiToWideText(destAnsi))) return;
    WideString stripped = WideStripHotKey(dest);
    // The source's trailing "(&X)" group is appended to the stripped text and kept out of the loop
    // by sourceEnd, so it lands at the end whole.
    if (WideSysLocaleFarEast) {
        size_t group = FarEastHotKeyGroup(source);
        if (group != WideString::npos) stripped += source.substr(group);
    }
    // Insert an "&" wherever the source has one, at the same index.
    WideString result;
    size_t from = 0;
    size_t sourceEnd = source.size();
    if (WideSysLocaleFarEast && FarEastHotKeyGroup(source) != WideString::npos) sourceEnd -= 4;
    for (size_t i = 0; i < sourceEnd; ++i) {
        if (source[i] == u'&') {
            result += u'&';
            if (i + 1 < sourceEnd && source[i + 1] == u'&') {
                // A literal ampersand: the stripped text holds it once.
                ++i;
                if (from < stripped.size()) result += stripped[from++];
            }
            continue;
        }
        if (from < stripped.size()) result += stripped[from++];
    }
    result += stripped.substr(from);
    dest = result;
    // Any remaining difference in the 8-bit form raises EUniInternalError.
    if (WideToAnsiText(dest) != sourceAnsi)
        throw EUniInternalError(Format("Internal Error: SyncHotKeyPosition Failed (\"%s\" <> \"%s\").", sourceAnsi,
                                       WideToAnsiText(dest)));
}

// Keys whose names the framework's shortcut texts give.
static bool FrameworkNamesKey(uint16_t key) {
    return key == 0x08 || key == 0x09 || key == 0x0D || key == 0x1B || (key >= 0x20 && key <= 0x28) ||
           key == 0x2D || key == 0x2E || (key >= 0x70 && key <= 0x87);
}

WideString WideShortCutToText(TShortCut shortCut) {
    uint16_t key = uint16_t(shortCut & 0xFF);
    if (FrameworkNamesKey(key)) return ShortCutToText(shortCut);
    WideString name;
    // Keys 0x60 to 0x69 map by offset to digits, so 0x65 gives "5". Modifiers are then added in
    // the order Shift, Ctrl, Alt, as in "Shift+Ctrl+5".
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        name = WideString(1, char16_t(key));   // the character the key types
    else if (key >= 0x60 && key <= 0x69)
        name = WideString(1, char16_t(u'0' + (key - 0x60)));
    else
        name = ShortCutToText(key);   // the keyboard's name of the key
    if (name.empty()) return {};
    WideString prefix;
    if (shortCut & scShift) prefix += u"Shift+";
    if (shortCut & scCtrl) prefix += u"Ctrl+";
    if (shortCut & scAlt) prefix += u"Alt+";
    return prefix + name;
}

WideString TUniMenuItem::MenuString() const {
    WideString text = Caption();
    TMenu* menu = GetParentMenu();
    // Top-level items of a main menu get no shortcut text, and neither does any item with
    // sub-items.
    bool topLevelOfMainMenu = dynamic_cast<TMainMenu*>(menu) && menu && Parent() == menu->Items();
    if (Count() == 0 && ShortCut() != 0 && !topLevelOfMainMenu) text += u"\t" + WideShortCutToText(ShortCut());
    return text;
}

std::unique_ptr<TMenuActionLink> TUniMenuItem::CreateActionLink() { return std::make_unique<TUniMenuActionLink>(this); }

// ---------------------------------------------------------------------------------------------
// Form streams

TComponent* TUniMenuItem::GetParentComponent() const {
    TMenuItem* parent = Parent();
    TMenu* menu = GetParentMenu();
    // A top-level item reports its menu rather than the menu's root item; SetParentComponent
    // reverses this by adding the item to that menu's Items().
    if (menu && parent == menu->Items()) return menu;
    return parent;
}

void TUniMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* menu = dynamic_cast<TMenu*>(parent)) menu->Items()->Add(this);
    else if (auto* item = dynamic_cast<TMenuItem*>(parent)) item->Add(this);
}

void TUniMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const {
    // Only items owned by root are reported, so items owned by another component stay out of this
    // root's stream.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Owner() == root) proc(Items(i));
}

void TUniMenuItem::DefineProperties(TFiler& filer) {
    TMenuItem::DefineProperties(filer);
    DefineWideProperties(filer, *this);
}

void TUniMainMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const {
    // Lists the top-level items under the same ownership rule.
    for (int i = 0; i < Items()->Count(); ++i)
        if (Items()->Items(i)->Owner() == root) proc(Items()->Items(i));
}
