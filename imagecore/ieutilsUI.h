// Small interface helpers that the image views and dialogs share: the settings each view keeps for
// its scroll bars and its mouse wheel, and the table of the library's translated interface texts.
#pragma once

#include <cstdint>
#include <string>

#include "forms/Controls.h"
#include "rtl/Classes.h"

// One per scroll bar of a view; -1 steps mean the view's own.
class TIEScrollBarParams : public TObject {
public:
    int32_t LineStep = -1;
    int32_t PageStep = -1;
    bool Tracking = true;   // the view scrolls while the thumb is dragged
    std::string ClassName() const override { return "TIEScrollBarParams"; }
};

// One per view; the meaning of the values is the view's.
class TIEMouseWheelParams : public TObject {
public:
    bool InvertDirection = false;
    uint8_t Action = 2;
    uint8_t Variation = 1;   // 1: Value is a percentage of the view; 0: an absolute amount
    int32_t Value = 8;
    int32_t ZoomPosition = 0;
    std::string ClassName() const override { return "TIEMouseWheelParams"; }
};

// The calls a view makes on its window's scroll bars (bar SB_HORZ, SB_VERT or SB_BOTH). Flat is
// the view's flat-scroll-bar setting: this platform draws one kind of scroll bar, so both take
// the same path. Redraw is accepted for the callers' sake: the window always shows the bars'
// current state. A null window does nothing.
// The range; the position is kept inside it.
void IESetScrollRange(TWinControl* window, int bar, int minPos, int maxPos, bool redraw, bool flat);
// The fields info.Mask names (range, page, position); SIF_DISABLENOSCROLL disables a bar whose
// range leaves nothing to scroll instead of hiding it. Returns the position afterwards.
int IESetScrollInfo(TWinControl* window, int bar, const TScrollInfo& info, bool redraw, bool flat);
// The position, held inside the range; returns the position before.
int IESetScrollPos(TWinControl* window, int bar, int pos, bool redraw, bool flat);
// ESB_DISABLE_BOTH disables the bar, any other value enables it; true when the window exists.
bool IEEnableScrollBar(TWinControl* window, int bar, uint32_t arrows, bool flat);
bool IEShowScrollBar(TWinControl* window, int bar, bool show, bool flat);
// Only the page size, through IESetScrollInfo.
void IESetScrollPage(TWinControl* window, int bar, int page, bool redraw, bool flat);

enum TMsgLanguage : uint8_t {
    msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek, msRussian, msDutch,
    msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi, msChinese, msChineseTraditional, msDanish,
    msUser
};
constexpr int32_t IEMsgLanguageCount = 20;
constexpr int32_t IEMsgCount = 146;

// Background style of the library's dialogs: 0 plain, 1 horizontal gray stripes, 2 gray noise.
inline int32_t IEDialogsBackground = 0;

// Fills the rows msEnglish to msDanish with the built-in texts (UTF-8), replacing what they held.
// The first use of the table does it once by itself, so dialogs never see an unfilled table.
void IEFillMessageTable();
// Stores text at (language, index); an index outside 0..145 is ignored.
void IESetMessage(TMsgLanguage language, int32_t index, const std::string& text);
// The text at (language, index), the English one when that is empty. msSystem takes the language
// of the user's locale (IESystemLanguage) and returns its text as it stands. "" for an index
// outside the table.
std::string IEGetMessage(int32_t index, TMsgLanguage language);
// The language of the user's locale (LC_ALL, else LC_MESSAGES, else LANG, as "ll_CC"): Chinese of
// Taiwan is traditional and of China simplified, other Chinese and every language without texts
// of its own are English.
TMsgLanguage IESystemLanguage();
