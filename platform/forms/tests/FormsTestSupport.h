// Shared helpers of the forms tests: the virtual clock and a dialog provider that answers from
// a script.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace formstest {

// Sets the application's clock to a counter the test advances; restores the real clock after.
class VirtualClock {
public:
    VirtualClock() { Application().SetClock([this] { return now; }); }
    ~VirtualClock() { Application().SetClock({}); }
    void Advance(uint64_t ms) { now += ms; }
    uint64_t now = 1000;
};

// Records every question and answers from queues filled by the test (cancel when empty).
class ScriptedDialogs : public IDialogProvider {
public:
    struct Box { WideString text, caption; uint32_t flags; };
    std::deque<std::vector<WideString>> fileAnswers;
    std::deque<int> boxAnswers;
    std::vector<TFileDialogRequest> fileRequests;
    std::vector<Box> boxes;
    WideString folderAnswer;
    TColor colorAnswer = clNone;

    bool ChooseFiles(const TFileDialogRequest& request, std::vector<WideString>& files, int& filterIndex) override {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) return false;
        files = fileAnswers.front();
        fileAnswers.pop_front();
        filterIndex = request.FilterIndex;
        return true;
    }
    bool ChooseFolder(const WideString&, const WideString&, WideString& folder) override {
        folder = folderAnswer;
        return !folderAnswer.empty();
    }
    bool ChooseColor(TColor& color, std::vector<TColor>& custom, bool) override {
        if (colorAnswer == clNone) return false;
        color = colorAnswer;
        custom[0] = colorAnswer;
        return true;
    }
    int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override {
        boxes.push_back({text, caption, flags});
        if (boxAnswers.empty()) return IDCANCEL;
        int answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
};

// The colour of a canvas pixel, and a colour (system colours resolved), as 0xRRGGBB.
uint32_t PixelRGB(TCanvas& canvas, int x, int y);
uint32_t RGBOf(TColor color);
// A control painted alone on a fresh 24-bit bitmap of its size.
void Snapshot(TControl& control, TBitmap& into);

}  // namespace formstest
