// The navigation bar's companions: the wrapper through which views that scroll their whole content
// drive a look-and-feel scroll bar at the bar's right edge, the pop-up hint window, the drag object
// shared by all bars, and the key store a bar's layout is saved to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "navbar/lnfScrollTypes.h"
#include "navbar/nbNavBarBase.h"

class TlnfScrollBar;

class TnbNavBarScrollBar {
public:
    TnbNavBarScrollBar(TnbCustomNavBar& bar, TScrollBarKind kind);
    ~TnbNavBarScrollBar();
    TnbNavBarScrollBar(const TnbNavBarScrollBar&) = delete;
    TnbNavBarScrollBar& operator=(const TnbNavBarScrollBar&) = delete;

    TScrollBarKind Kind() const { return kind_; }
    TlnfScrollBar& Control() const { return *control_; }
    // The system's native look, or the look-and-feel kind given (-1 keeps the kind it has).
    void SetLook(bool native, int kind);

    // Back to 0 .. 100 with no page at position 0, hidden.
    void Reset();
    // Raises EInvalidOperation "Scrollbar property out of range" when max < min or max < page; the
    // position is clamped to min .. max - page.
    void SetScrollParams(int32_t min, int32_t max, int32_t page, int32_t position);
    // Moves by a scroll code; position returns the new position as computed, before clamping.
    void Scroll(TObject* sender, TScrollCode code, int32_t& position);

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Page() const { return page_; }
    int32_t Position() const { return position_; }
    void SetPosition(int32_t position) { SetScrollParams(min_, max_, page_, position); }
    int32_t LargeChange() const { return largeChange_; }
    int32_t SmallChange() const { return smallChange_; }
    void SetSmallChange(int32_t value) { smallChange_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int Width() const;

    TScrollEvent OnScroll;

private:
    TnbCustomNavBar& bar_;
    TScrollBarKind kind_;
    std::unique_ptr<TlnfScrollBar> control_;
    int32_t min_ = 0, max_ = 100, page_ = 0, position_ = 0;
    bool visible_ = false;
    int32_t largeChange_ = 0;
    int32_t smallChange_ = 1;
};

// The rectangle moved so that it lies inside the desktop: first off the right and bottom edges,
// then back past the left and top ones.
TRect KeepHintInside(const TRect& rect, const TRect& desktop);

class TnbNavBarHintWindow : public TCustomControl {
public:
    explicit TnbNavBarHintWindow(TComponent* owner = nullptr) : TCustomControl(owner) {}
    std::string ClassName() const override { return "TnbNavBarHintWindow"; }
    // Shows the text at the rectangle (screen coordinates), kept inside the desktop.
    void ShowHint(const WideString& text, const TRect& rect);
    // The bar whose painter draws the hint.
    void SetBar(TnbCustomNavBar* bar) { bar_ = bar; }

protected:
    void Paint() override;

private:
    TnbCustomNavBar* bar_ = nullptr;
};

// What is being dragged between bars and where it would land; one per process, alive from the
// start of a drag in any bar until its drop or end.
class TnbNavBarDragObject {
public:
    TnbNavBarDragObject(TnbCustomNavBar& sourceBar, TnbNavBarItem* item, TnbNavBarItemLink* link, TnbNavBarGroup* group)
        : sourceBar_(sourceBar), item_(item), link_(link), group_(group) {}
    static TnbNavBarDragObject* Current();
    static void Start(TnbCustomNavBar& sourceBar, TnbNavBarItem* item, TnbNavBarItemLink* link, TnbNavBarGroup* group);
    static void Finish();
    // Whether Ctrl is down, as the last mouse message told a bar.
    static void NoteCtrlKey(bool held);

    TnbCustomNavBar& SourceBar() const { return sourceBar_; }
    TnbNavBarGroup* Group() const { return group_; }
    TnbNavBarItemLink* Link() const { return link_; }
    // The item set at the start; else, while Ctrl is held over a dragged link, that link's item
    // (a copy is made); else none.
    TnbNavBarItem* DraggedItem() const;
    // Where the dragged object would land in bar at its target point.
    void UpdateTarget(TnbCustomNavBar& bar);

    TnbNavBarGroup* targetGroup = nullptr;
    TnbNavBarItemLink* targetLinkBefore = nullptr;
    TnbNavBarItemLink* targetLinkAfter = nullptr;
    int insertIndex = -1;

private:
    TnbCustomNavBar& sourceBar_;
    TnbNavBarItem* item_;
    TnbNavBarItemLink* link_;
    TnbNavBarGroup* group_;
};

// The drag object handed to the class library: the drop cursors are the bar's own.
class TnbDragObject : public TDragControlObject {
public:
    explicit TnbDragObject(TnbCustomNavBar* bar) : TDragControlObject(bar) {}
    std::string ClassName() const override { return "TnbDragObject"; }
    TCursor GetDragCursor(bool accepted, int x, int y) override;
};

// The key store a bar's layout is saved to: sections of named string, integer and Boolean values.
class TnbLayoutStore {
public:
    virtual ~TnbLayoutStore() = default;
    virtual std::u16string ReadString(const std::string& section, const std::string& key, const std::u16string& def) = 0;
    virtual void WriteString(const std::string& section, const std::string& key, const std::u16string& value) = 0;
    virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
    virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    virtual bool ReadBool(const std::string& section, const std::string& key, bool def);
    virtual void WriteBool(const std::string& section, const std::string& key, bool value);
    virtual std::vector<std::string> ReadSections() = 0;
    virtual void EraseSection(const std::string& section) = 0;
    virtual std::vector<std::string> ReadSection(const std::string& section) = 0;
    bool ValueExists(const std::string& section, const std::string& key);
};

// A store held in memory, in the order of writing, that reads and writes INI text.
class TnbMemLayoutStore : public TnbLayoutStore {
public:
    std::u16string ReadString(const std::string& section, const std::string& key, const std::u16string& def) override;
    void WriteString(const std::string& section, const std::string& key, const std::u16string& value) override;
    std::vector<std::string> ReadSections() override;
    void EraseSection(const std::string& section) override;
    std::vector<std::string> ReadSection(const std::string& section) override;
    // "[section]" lines followed by "key=value" lines, values as UTF-8.
    std::string Text() const;
    void SetText(const std::string& text);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::u16string>> values;
    };
    Section* Find(const std::string& section);
    std::vector<Section> sections_;
};
