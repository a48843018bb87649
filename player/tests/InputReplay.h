// Input recorded with the public reference movies: a folder's input.json is a JSON list of events
// in order (MouseMove, MouseDown, MouseUp with "pos" [x, y]; MouseWheel with "lines"; KeyDown and
// KeyUp with a "key" that is a named key or {"Char": c} / {"Numpad": c}; TextInput with the typed
// "codepoint"; TextControl with an editing "code"; SetClipboardText with the "text" the system
// clipboard then holds; FocusLost and FocusGained of the host's window; ImePreedit with the input method's composition
// "text" and its "cursor" [begin, end] in bytes of it or null; and Wait, which ends a frame). The
// conformance tests replay them through the player's public host calls between frames. Mouse
// positions are pixels of the view the movie is drawn into: the replay draws the stage at its own
// size before the first mouse event when the test has not drawn it at a size of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "player/SWFPlayer.h"
#include "player/avm1/SWFPlayerAVMStrings.h"
#include "player/tests/PlayerTestUtil.h"
#include "rtl/SysUtils.h"

namespace playertest {

struct TInputEvent {
    std::string Type;
    std::string Key;        // KeyDown/KeyUp: a named key, or the character of {"Char"} / {"Numpad"}
    std::string Text;       // TextInput: the typed character (UTF-8); TextControl: its code; ImePreedit: the composition
    int32_t Cursor = -1;    // ImePreedit: where the caret stands in Text, in bytes (-1: not given)
    int32_t X = 0, Y = 0;   // mouse events
    int32_t Lines = 0;      // MouseWheel
    std::string Button;     // MouseDown/MouseUp: Left, Middle or Right
    bool Numpad = false;    // KeyDown/KeyUp: a key of the numeric keypad
};

// Reads the flat JSON of an input.json: a list of objects whose values are strings, numbers,
// null, lists of numbers or objects of one string. Gives false with the offset of what it cannot
// read in Error.
class TInputJsonReader {
public:
    explicit TInputJsonReader(const std::string& Text) : Text_(Text) {}

    bool Read(std::vector<TInputEvent>& Events, std::string& Error) {
        if (!Expect('[')) return Fail(Error);
        Skip();
        if (Peek() == ']') return ++At_, true;
        for (;;) {
            TInputEvent event;
            if (!ReadEvent(event)) return Fail(Error);
            Events.push_back(std::move(event));
            Skip();
            if (Peek() == ',') { ++At_; continue; }
            if (Peek() == ']') return ++At_, true;
            return Fail(Error);
        }
    }

private:
    bool Fail(std::string& Error) const {
        Error = "input.json not understood at byte " + std::to_string(At_);
        return false;
    }
    void Skip() {
        while (At_ < Text_.size() && (Text_[At_] == ' ' || Text_[At_] == '\n' || Text_[At_] == '\r' || Text_[At_] == '\t')) ++At_;
    }
    char Peek() const { return At_ < Text_.size() ? Text_[At_] : '\0'; }
    bool Expect(char C) {
        Skip();
        if (Peek() != C) return false;
        ++At_;
        return true;
    }

    // A JSON string, its escapes decoded to UTF-8.
    bool ReadString(std::string& Out) {
        if (!Expect('"')) return false;
        Out.clear();
        while (At_ < Text_.size() && Text_[At_] != '"') {
            char c = Text_[At_++];
            if (c != '\\') { Out += c; continue; }
            if (At_ >= Text_.size()) return false;
            c = Text_[At_++];
            switch (c) {
                case 'n': Out += '\n'; break;
                case 't': Out += '\t'; break;
                case 'r': Out += '\r'; break;
                case 'b': Out += '\b'; break;
                case 'f': Out += '\f'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!ReadHex4(code)) return false;
                    // A surrogate pair spells a character beyond the basic plane.
                    if (code >= 0xD800 && code < 0xDC00 && Text_.compare(At_, 2, "\\u") == 0) {
                        At_ += 2;
                        uint32_t low = 0;
                        if (!ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    avmlib::AppendUtf8(Out, char32_t(code));
                    break;
                }
                default: Out += c;   // \" \\ \/
            }
        }
        return Expect('"');
    }
    bool ReadHex4(uint32_t& Code) {
        if (At_ + 4 > Text_.size()) return false;
        for (int digit = 0; digit < 4; ++digit) {
            const char c = Text_[At_++];
            const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (value < 0) return false;
            Code = Code * 16 + uint32_t(value);
        }
        return true;
    }
    bool ReadNumber(double& Value) {
        Skip();
        const char* start = Text_.c_str() + At_;
        char* end = nullptr;
        Value = std::strtod(start, &end);
        if (end == start) return false;
        At_ += size_t(end - start);
        return true;
    }
    // A value the events do not use (null, true, false, a number or a list of them).
    bool SkipValue() {
        Skip();
        for (const char* word : {"null", "true", "false"})
            if (Text_.compare(At_, std::char_traits<char>::length(word), word) == 0) {
                At_ += std::char_traits<char>::length(word);
                return true;
            }
        if (Peek() == '"') {
            std::string ignored;
            return ReadString(ignored);
        }
        if (Peek() == '[') {
            ++At_;
            Skip();
            if (Peek() == ']') return ++At_, true;
            for (;;) {
                if (!SkipValue()) return false;
                Skip();
                if (Peek() == ',') { ++At_; continue; }
                return Expect(']');
            }
        }
        double ignored = 0;
        return ReadNumber(ignored);
    }

    bool ReadEvent(TInputEvent& Event) {
        if (!Expect('{')) return false;
        Skip();
        if (Peek() == '}') return ++At_, true;
        for (;;) {
            std::string name;
            if (!ReadString(name) || !Expect(':')) return false;
            Skip();
            if (name == "type" || name == "code" || name == "codepoint" || name == "btn" || name == "text") {
                std::string value;
                if (!ReadString(value)) return false;
                if (name == "type") Event.Type = value;
                else if (name == "btn") Event.Button = value;
                else Event.Text = value;
            } else if (name == "key") {
                if (Peek() == '{') {
                    // {"Char": "a"} or {"Numpad": "1"}: the key that types the character.
                    std::string kind;
                    ++At_;
                    if (!ReadString(kind) || !Expect(':') || !ReadString(Event.Key) || !Expect('}')) return false;
                    Event.Numpad = kind == "Numpad";
                } else if (!ReadString(Event.Key)) {
                    return false;
                }
            } else if (name == "pos") {
                double x = 0, y = 0;
                if (!Expect('[') || !ReadNumber(x) || !Expect(',') || !ReadNumber(y) || !Expect(']')) return false;
                Event.X = int32_t(x);
                Event.Y = int32_t(y);
            } else if (name == "cursor" && Peek() == '[') {
                double begin = 0, end = 0;
                if (!Expect('[') || !ReadNumber(begin) || !Expect(',') || !ReadNumber(end) || !Expect(']')) return false;
                Event.Cursor = int32_t(begin);
            } else if (name == "lines") {
                double lines = 0;
                if (!ReadNumber(lines)) return false;
                Event.Lines = int32_t(lines);
            } else if (!SkipValue()) {
                return false;
            }
            Skip();
            if (Peek() == ',') { ++At_; continue; }
            return Expect('}');
        }
    }

    const std::string& Text_;
    size_t At_ = 0;
};

// The events of Dir's input.json (none when it has no such file); false when it cannot be read.
inline bool ReadInputEvents(const std::filesystem::path& Dir, std::vector<TInputEvent>& Events, std::string& Error) {
    Events.clear();
    const std::filesystem::path file = Dir / "input.json";
    if (!std::filesystem::exists(file)) return true;
    const std::string text = ReadTextFile(file);
    return TInputJsonReader(text).Read(Events, Error);
}

// The key code of a key's name as input.json gives it (a named key, or the character a key of
// the main block types: a shifted character is its unshifted key's, as on a US keyboard), or 0
// for one the player has no code for. Numpad: a key of the numeric keypad.
inline uint16_t InputKeyCode(const std::string& Name, bool Numpad = false) {
    static const std::map<std::string, uint16_t> named = {
        {"Tab", skTab},          {"Enter", skEnter},       {"Escape", skEscape},      {"Space", skSpace},
        {"ArrowLeft", skLeft},   {"ArrowRight", skRight},  {"ArrowUp", skUp},         {"ArrowDown", skDown},
        {"Home", skHome},        {"End", skEnd},           {"Insert", skInsert},      {"Delete", skDelete},
        {"Backspace", skBackspace}, {"PageUp", skPageUp},  {"PageDown", skPageDown},  {"LeftShift", skShift},
        {"RightShift", skShift}, {"LeftControl", skControl}, {"RightControl", skControl}, {"LeftAlt", skAlt},
        {"RightAlt", skAlt},     {"CapsLock", skCapsLock}, {"Pause", 19},             {"NumLock", 144},
        {"ScrollLock", 145},     {"LeftSuper", 91},        {"RightSuper", 92},        {"Menu", 93},
        {"ContextMenu", 93},     {"PrintScreen", 44}};
    if (auto found = named.find(Name); found != named.end()) return found->second;
    // Function keys F1 to F15 are 112 to 126.
    if (Name.size() >= 2 && Name.size() <= 3 && Name[0] == 'F' && Name.find_first_not_of("0123456789", 1) == std::string::npos) {
        const int number = std::atoi(Name.c_str() + 1);
        if (number >= 1 && number <= 15) return uint16_t(111 + number);
    }
    if (Name.size() != 1) return 0;
    const char c = Name[0];
    if (Numpad) {
        static const std::string operators = "*+\n-./";   // 106 to 111; 108 is the separator key
        if (c >= '0' && c <= '9') return uint16_t(96 + c - '0');
        if (const size_t at = operators.find(c); at != std::string::npos && c != '\n') return uint16_t(106 + at);
        if (c == ',') return 108;
    }
    if (c >= 'a' && c <= 'z') return uint16_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint16_t(c);
    if (c == ' ') return skSpace;
    static const std::string shiftedDigits = ")!@#$%^&*(";
    if (const size_t at = shiftedDigits.find(c); at != std::string::npos) return uint16_t('0' + at);
    static const std::map<char, uint16_t> punctuation = {
        {';', 186}, {':', 186}, {'=', 187}, {'+', 187}, {',', 188}, {'<', 188}, {'-', 189}, {'_', 189},
        {'.', 190}, {'>', 190}, {'/', 191}, {'?', 191}, {'`', 192}, {'~', 192}, {'[', 219}, {'{', 219},
        {'\\', 220}, {'|', 220}, {']', 221}, {'}', 221}, {'\'', 222}, {'"', 222}};
    if (auto found = punctuation.find(c); found != punctuation.end()) return found->second;
    return 0;
}

// The keys that perform an editing command of the host's text entry (TextControl's code): the
// modifiers held with it and the key, or an empty list for a code it does not know.
inline std::vector<uint16_t> TextControlKeys(const std::string& Code) {
    if (Code == "Backspace") return {skBackspace};
    if (Code == "Delete") return {skDelete};
    if (Code == "Enter") return {skEnter};
    if (Code == "Copy") return {skControl, 'C'};
    if (Code == "Cut") return {skControl, 'X'};
    if (Code == "Paste") return {skControl, 'V'};
    if (Code == "SelectAll") return {skControl, 'A'};
    if (Code == "BackspaceWord") return {skControl, skBackspace};
    if (Code == "DeleteWord") return {skControl, skDelete};
    // Move... and Select... (Shift held) to the Left, Right, Up or Down by a character, a Word
    // (Control held), to the Line's end (Home, End) or the Document's (Control with Home, End).
    std::string rest;
    std::vector<uint16_t> keys;
    if (Code.rfind("Move", 0) == 0) rest = Code.substr(4);
    else if (Code.rfind("Select", 0) == 0) rest = Code.substr(6), keys.push_back(skShift);
    else return {};
    for (const char* direction : {"Left", "Right", "Up", "Down"}) {
        if (rest.rfind(direction, 0) != 0) continue;
        const std::string unit = rest.substr(std::char_traits<char>::length(direction));
        const bool left = rest[0] == 'L';
        const bool sideways = rest[0] == 'L' || rest[0] == 'R';
        if (unit.empty()) keys.push_back(left ? skLeft : rest[0] == 'R' ? skRight : rest[0] == 'U' ? skUp : skDown);
        else if (unit == "Word" && sideways) keys.push_back(skControl), keys.push_back(left ? skLeft : skRight);
        else if (unit == "Line" && sideways) keys.push_back(left ? skHome : skEnd);
        else if (unit == "Document" && sideways) keys.push_back(skControl), keys.push_back(left ? skHome : skEnd);
        else return {};
        return keys;
    }
    return {};
}

// Replays a movie's recorded events through the player's host calls, a frame's worth at a time.
class TInputReplay {
public:
    // Rendered: whether the test has drawn the movie at a view size of its own (mouse positions
    // are then that view's pixels).
    // The replay holds the system clipboard that SetClipboardText fills and the player's
    // copy and paste use.
    TInputReplay(TSWFPlayer& Player, std::vector<TInputEvent> Events, bool Rendered)
        : Player_(Player), Events_(std::move(Events)), Rendered_(Rendered) {
        Player_.SetClipboard({[this] { return Clipboard_; }, [this](const std::string& Text) { Clipboard_ = Text; }});
    }
    TInputReplay(const TInputReplay&) = delete;
    TInputReplay& operator=(const TInputReplay&) = delete;

    const std::string& Clipboard() const { return Clipboard_; }

    // Whether events remain, a Wait among them.
    bool Pending() const { return At_ < Events_.size(); }

    // Replays the events up to the next Wait, which it takes (the caller then ends the frame), or
    // to the end; false (naming it in Error) for an event it cannot replay.
    bool ReplayFrame(std::string& Error) {
        for (; At_ < Events_.size(); ++At_) {
            const TInputEvent& event = Events_[At_];
            if (event.Type == "Wait") {
                ++At_;
                return true;
            }
            if (!Replay(event)) {
                Error = event.Type + " " + event.Key + event.Text;
                return false;
            }
        }
        return true;
    }

private:
    bool Replay(const TInputEvent& Event) {
        const std::string& type = Event.Type;
        // Scripts hear the primary button only: the others open the host's menus or nothing.
        if ((type == "MouseDown" || type == "MouseUp") && !Event.Button.empty() && Event.Button != "Left") return true;
        if (type == "MouseMove" || type == "MouseDown" || type == "MouseUp" || type == "MouseWheel") {
            if (!Rendered_) {
                TBitmap view;
                Player_.Render(view, Player_.StageWidth(), Player_.StageHeight());
                Rendered_ = true;
            }
            if (type == "MouseMove") Player_.MouseMove(Event.X, Event.Y);
            else if (type == "MouseDown") Player_.MouseDown(Event.X, Event.Y);
            else if (type == "MouseUp") Player_.MouseUp(Event.X, Event.Y);
            else Player_.MouseWheel(Event.Lines, Event.X, Event.Y);
            return true;
        }
        if (type == "KeyDown" || type == "KeyUp") {
            const uint16_t code = InputKeyCode(Event.Key, Event.Numpad);
            if (!code) return false;
            if (type == "KeyDown") {
                Held_[code] = true;
                Player_.KeyDown(code);
            } else {
                Held_[code] = false;
                Player_.KeyUp(code);
            }
            return true;
        }
        if (type == "TextInput") {
            // Control characters come as the keys that type them (Tab, Enter, Escape), which the
            // player takes on KeyDown; only printable characters are typed.
            for (char16_t c : UTF8Decode(Event.Text))
                if (c >= 0x20 && c != 0x7F) Player_.KeyPress(c);
            return true;
        }
        if (type == "TextControl") {
            // An editing command of the host's text entry: the keys that perform it, unless they
            // are down already (their KeyDown did the editing). Modifiers already held stay down.
            const std::vector<uint16_t> keys = TextControlKeys(Event.Text);
            if (keys.empty()) return false;
            if (std::all_of(keys.begin(), keys.end(), [&](uint16_t Key) { return Held_[Key]; })) return true;
            std::vector<uint16_t> pressed;
            for (const uint16_t key : keys)
                if (!Held_[key] || key == keys.back()) Player_.KeyDown(key), pressed.push_back(key);
            for (auto key = pressed.rbegin(); key != pressed.rend(); ++key) Player_.KeyUp(*key);
            return true;
        }
        if (type == "SetClipboardText") {
            Clipboard_ = Event.Text;
            return true;
        }
        if (type == "FocusLost") {
            // The window no longer hears the keyboard: the keys held come up.
            for (auto& [key, held] : Held_)
                if (held) held = false, Player_.KeyUp(key);
            return true;
        }
        if (type == "FocusGained") return true;
        if (type == "ImePreedit") {
            // The caret's byte offset in the composition as a count of UTF-16 units.
            const int32_t caret = Event.Cursor < 0 ? -1
                                  : int32_t(UTF8Decode(Event.Text.substr(0, size_t(Event.Cursor))).size());
            Player_.ImeComposition(UTF8Decode(Event.Text), caret);
            return true;
        }
        return false;
    }

    TSWFPlayer& Player_;
    std::vector<TInputEvent> Events_;
    size_t At_ = 0;
    bool Rendered_ = false;
    std::map<uint16_t, bool> Held_;   // keys down now
    std::string Clipboard_;
};

}  // namespace playertest
