// Input for the public reference movies that were recorded while someone pressed keys or moved
// the mouse: tests/data/avm1-input.txt gives, for each such movie, the host calls that drive it,
// and the conformance tests replay them through the player's public host calls between frames.
//
// One line per movie, "name: step step ...", '#' starting a comment at the start of a line or
// after a blank (within a step it is the character). The steps run after the
// load, in order:
//   Key         KeyDown then KeyUp of a key (Tab, Enter, Escape, Space, Left, Right, Up, Down,
//               Home, End, Insert, Delete, Backspace, PageUp, PageDown, Shift, Control, a letter
//               or a digit)
//   down:Key    KeyDown only; up:Key KeyUp only
//   type:text   KeyPress of each character (UTF-8; "\s" stands for a space)
//   move:x,y    MouseMove; press:x,y MouseDown; release:x,y MouseUp; click:x,y both
//   tick        one frame interval (Tick); the frames a test plays beyond the ticks come after
// Any step may end in *N (N digits) to repeat it N times. Mouse positions are stage pixels: the
// replay renders the stage at its own size before the first mouse step (view pixels where a test
// draws at a size of its own).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "player/SWFPlayer.h"
#include "rtl/SysUtils.h"

namespace playertest {

// Movie name -> its steps, each repetition written out.
inline std::map<std::string, std::vector<std::string>> ParseInputScripts(const std::string& Text) {
    std::map<std::string, std::vector<std::string>> scripts;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
            if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
                line.resize(hash);
                break;
            }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t\r") + 1);
        std::vector<std::string>& steps = scripts[name];
        std::istringstream words(line.substr(colon + 1));
        for (std::string step; words >> step;) {
            int count = 1;
            if (const size_t star = step.rfind('*'); star != std::string::npos && star > 0 && star + 1 < step.size() &&
                                                     step.find_first_not_of("0123456789", star + 1) == std::string::npos) {
                count = std::max(0, std::min(1000, std::atoi(step.c_str() + star + 1)));
                step.resize(star);
            }
            for (int i = 0; i < count; ++i) steps.push_back(step);
        }
    }
    return scripts;
}

// The key code of a key's name, or 0.
inline uint16_t InputKeyCode(const std::string& Name) {
    static const std::map<std::string, uint16_t> named = {
        {"Tab", skTab},       {"Enter", skEnter},         {"Escape", skEscape},     {"Space", skSpace},
        {"Left", skLeft},     {"Right", skRight},         {"Up", skUp},             {"Down", skDown},
        {"Home", skHome},     {"End", skEnd},             {"Insert", skInsert},     {"Delete", skDelete},
        {"Backspace", skBackspace}, {"PageUp", skPageUp}, {"PageDown", skPageDown}, {"Shift", skShift},
        {"Control", skControl}};
    if (auto found = named.find(Name); found != named.end()) return found->second;
    if (Name.size() == 1 && ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= '0' && Name[0] <= '9')))
        return uint16_t(Name[0]);
    return 0;
}

// Replays steps from At up to the next tick (which it leaves for the caller) or the end; false
// when a step cannot be read, naming it in Error.
inline bool ReplayInput(TSWFPlayer& Player, const std::vector<std::string>& Steps, size_t& At, bool& Rendered,
                        std::string& Error) {
    for (; At < Steps.size() && Steps[At] != "tick"; ++At) {
        const std::string& step = Steps[At];
        const size_t colon = step.find(':');
        const std::string kind = colon == std::string::npos ? step : step.substr(0, colon);
        const std::string argument = colon == std::string::npos ? std::string() : step.substr(colon + 1);
        if (kind == "move" || kind == "press" || kind == "release" || kind == "click") {
            int x = 0, y = 0;
            if (std::sscanf(argument.c_str(), "%d,%d", &x, &y) != 2) return Error = step, false;
            if (!Rendered) {
                TBitmap view;
                Player.Render(view, Player.StageWidth(), Player.StageHeight());
                Rendered = true;
            }
            if (kind == "move") Player.MouseMove(x, y);
            if (kind == "press" || kind == "click") Player.MouseDown(x, y);
            if (kind == "release" || kind == "click") Player.MouseUp(x, y);
        } else if (kind == "type") {
            std::string text = argument;
            for (size_t space; (space = text.find("\\s")) != std::string::npos;) text.replace(space, 2, " ");
            for (char16_t c : UTF8Decode(text)) Player.KeyPress(c);
        } else if (kind == "down" || kind == "up") {
            const uint16_t code = InputKeyCode(argument);
            if (!code) return Error = step, false;
            if (kind == "down") Player.KeyDown(code);
            else Player.KeyUp(code);
        } else if (const uint16_t code = InputKeyCode(step)) {
            Player.KeyDown(code);
            // A key that types a character types it between going down and up.
            if (code == skSpace || (code >= '0' && code <= '9')) Player.KeyPress(char16_t(code));
            else if (code >= 'A' && code <= 'Z') Player.KeyPress(char16_t(code + ('a' - 'A')));
            Player.KeyUp(code);
        } else {
            return Error = step, false;
        }
    }
    return true;
}

}  // namespace playertest
