/*
 * Builds two Office11-style navigation bar views: a task pane that mostly changes default styles,
 * and a navigation pane made of a header, the active group's content area, a splitter, a column of
 * group buttons and an overflow panel of icon buttons with a chevron that opens a customisation
 * menu. The pane's small pictures are drawn once on fuchsia and cached by NavPaneBitmap.
 * CreateInfo builds one content view plus one button per visible group and moves surplus buttons
 * into overflowEntries. CalculateBounds then lays everything out top-down, and Stretch pushes the
 * overflow panel to the bottom, giving the freed height to the content area. The painter and the
 * hit tests read the rectangles and overflowShownCount that this layout leaves behind.
 */
#include "navbar/nbNavBarOffice11Views.h"

#include <algorithm>
#include "forms/ImgList.h"
#include "graphics/GDI.h"
#include "graphics/Text.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbOffice11.h"

namespace {

// Half-open test: Left and Top are inside, Right and Bottom are not. A point on the right edge
// misses, and a rect with Left == Right contains nothing, so cleared rects never match.
bool Contains(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// Moves all four edges by the same amount, so the size is kept. Stretch uses it to shift
// rectangles that are already placed.
void Offset(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// Only the colours and a vertical mode are set; the other Look fields keep their defaults. Callers
// that want to keep a style's picture copy look.image back afterwards.
TnbNavBarGroupViewInfo::Look SchemeLook(TColor color1, TColor color2) {
    TnbNavBarGroupViewInfo::Look look;
    look.color1 = color1;
    look.color2 = color2;
    look.mode = gmVertical;
    return look;
}

// The pictures are drawn here: transparent fuchsia around simple shapes in the scheme's spirit.
std::unique_ptr<TBitmap> MakePicture(TnbNavPaneBitmap which) {
    // One width/height pair per picture, indexed by the enum value, so the rows must follow the
    // enum order and there must be npbCount of them.
    static constexpr int kSizes[npbCount][2] = {{13, 17}, {37, 5}, {16, 16}, {16, 16}, {32, 32}, {16, 16}};
    auto made = std::make_unique<TBitmap>();
    TBitmap& picture = *made;
    picture.SetSize(kSizes[which][0], kSizes[which][1]);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush().SetColor(clFuchsia);
    // The whole bitmap starts as fuchsia, so every pixel the switch does not touch becomes
    // transparent at the end.
    canvas.FillRect(Rect(0, 0, picture.Width(), picture.Height()));
    auto dot = [&canvas](int x, int y, TColor color) { canvas.SetPixels(x, y, color); };
    switch (which) {
    case npbOverflow:
        // Two chevrons pointing right above a small arrow pointing down.
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 2; ++c) {
                // For i = 0..2 this draws x = 2+i and x = 6+i on rows 2+i and 6-i, so each
                // chevron's tip lands on row 4, at x 4 and x 8.
                dot(2 + i + 4 * c, 2 + i, clBlack);
                dot(2 + i + 4 * c, 6 - i, clBlack);
            }
        // Rows 11..13 shrink by one pixel per side: x 3..9, then 4..8, then 5..7.
        for (int row = 0; row < 3; ++row)
            for (int x = 3 + row; x <= 9 - row; ++x) dot(x, 11 + row, clBlack);
        break;
    case npbSplitter:
        // Columns 1, 5, …, 33 give nine grip marks, each a pixel of one colour with a pixel of the
        // other one step right and down. The last mark reaches x 34, inside the 37-pixel width.
        for (int x = 1; x < 37; x += 4) {
            dot(x, 1, TColor(0x00FFFFFF));
            dot(x + 1, 2, TColor(0x00404040));
        }
        break;
    case npbArrowUp:
    case npbArrowDown:
        for (int row = 0; row < 4; ++row) {
            // Row r spans x 7-r..8+r, which is 2, 4, 6 and 8 pixels. The up arrow places the
            // narrow row at y 6, and the down arrow places it at y 9.
            const int y = which == npbArrowUp ? 6 + row : 9 - row;
            for (int x = 8 - row - 1; x <= 8 + row; ++x) dot(x, y, clBlack);
        }
        break;
    case npbDefaultLarge:
    case npbDefaultSmall: {
        // A folder: a tab and a body, outlined.
        const int size = picture.Width();
        // For a 16-pixel picture: tab 4, top 4, bottom 14. The body is (1,4)-(15,14) and the tab
        // is (1,2)-(9,5), overlapping the body's top edge by one row. For 32 pixels the body is
        // (1,8)-(31,28).
        const int tab = size / 4, top = size / 4, bottom = size - size / 8;
        canvas.Brush().SetColor(TColor(0x0050C8F0));
        canvas.Pen().SetColor(TColor(0x00206080));
        canvas.Rectangle(1, top, size - 1, bottom);
        canvas.Rectangle(1, top - size / 8, 1 + tab * 2, top + 1);
        break;
    }
    // npbCount names no picture. It leaves a plain transparent bitmap and keeps the switch
    // covering every enum value.
    case npbCount: break;
    }
    picture.SetTransparentColor(clFuchsia);
    picture.SetTransparent(true);
    return made;
}

}  // namespace

// The function-local static is built on the first call, once, with one picture per enum value. The
// returned references stay valid for the rest of the program. at() throws std::out_of_range for
// npbCount or any value outside the table.
TBitmap& NavPaneBitmap(TnbNavPaneBitmap which) {
    static std::vector<std::unique_ptr<TBitmap>> pictures = [] {
        std::vector<std::unique_ptr<TBitmap>> made;
        for (int i = 0; i < npbCount; ++i) made.push_back(MakePicture(TnbNavPaneBitmap(i)));
        return made;
    }();
    return *pictures.at(size_t(which));
}

// ---- the task pane

void TnbNavBarOffice11ViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    // The task pane clears most colours to clNone and passes every other index to the explorer-bar
    // view.
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    switch (index) {
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(style, clNone); return;
    case dsGroupHeader:
        SetViewDefaultStyle(style, clNone, clNone, false, true);
        style.Font().SetSize(10);
        return;
    // Copies dsGroupHeader as it stands at this moment. Resetting dsGroupHeader later does not
    // update the active header.
    case dsGroupHeaderActive: style.Assign(styles.GetStyle(dsGroupHeader)); return;
    case dsItem: SetViewDefaultStyle(style, clDefault, clNone, true); return;
    default: TnbNavBarExplorerBarViewInfo::ResetDefaultStyle(styles, index);
    }
}

// The task pane keeps the plain Office11 view info. Only the navigation pane painter below builds
// the pane view info.
std::unique_ptr<TnbNavBarViewInfo> TnbNavBarOffice11Painter::CreateViewInfo() { return std::make_unique<TnbNavBarOffice11ViewInfo>(*this); }

const TnbBaseButtonPainter& TnbNavBarOffice11Painter::ButtonPainter() const {
    // A function-local static: one button painter is shared by every task-pane painter and built
    // on first use.
    static const TnbNavBarOffice11ButtonPainter painter;
    return painter;
}

const TnbBaseSignPainter& TnbNavBarOffice11Painter::SignPainter() const {
    static const TnbNavBarOffice11SignPainter painter;
    return painter;
}

// ---- navigation pane view info

TnbNavBarOffice11NavPaneViewInfo::TnbNavBarOffice11NavPaneViewInfo(TnbNavBarPainter& painter)
    : TnbNavBarOffice3ViewInfo(painter), headerFont_(std::make_unique<TFont>()),
      customizeImages_(std::make_unique<TImageList>()), customizeMenu_(std::make_unique<TPopupMenu>()) {
    // Paired with RemoveOffice11ColorsUser in the destructor, so every pane view info registers
    // exactly once for its whole lifetime.
    AddOffice11ColorsUser();
}

TnbNavBarOffice11NavPaneViewInfo::~TnbNavBarOffice11NavPaneViewInfo() {
    // The menu and its image list are released explicitly, before the colours user is removed,
    // rather than later when members are destroyed.
    customizeMenu_.reset();
    customizeImages_.reset();
    RemoveOffice11ColorsUser();
}

void TnbNavBarOffice11NavPaneViewInfo::RefreshColors() { ReloadOffice11Colors(); }

// ---- the customisation menu

int TnbNavBarOffice11NavPaneViewInfo::MenuImageBase() const { return Bar().SmallImages() ? Bar().SmallImages()->Count() : 0; }

// The menu is rebuilt on every click, so its counts, check marks and overflow entries match the
// current layout. The point is in screen coordinates.
void TnbNavBarOffice11NavPaneViewInfo::OverflowSignClicked(const TPoint& screen) {
    BuildCustomizeMenu();
    customizeMenu_->Popup(screen.X, screen.Y);
}

void TnbNavBarOffice11NavPaneViewInfo::BuildCustomizeMenu() {
    TnbCustomNavBar& bar = Bar();
    // The menu's own images: the two arrows and the default picture, centred in squares of the
    // bar's small image size on the mask colour.
    TCustomImageList* small = bar.SmallImages();
    // Without a small image list, the menu images are 16×16.
    const int width = small ? small->Width() : 16, height = small ? small->Height() : 16;
    // The list is cleared and refilled on each build, which keeps the three pictures at base,
    // base+1 and base+2.
    customizeImages_->Clear();
    customizeImages_->SetSize(width, height);
    for (TnbNavPaneBitmap which : {npbArrowUp, npbArrowDown, npbDefaultSmall}) {
        TBitmap cell;
        cell.SetSize(width, height);
        cell.Canvas().Brush().SetColor(clFuchsia);
        cell.Canvas().FillRect(Rect(0, 0, width, height));
        const int side = std::min(width, height);
        // The picture is stretched into the largest centred square. A 20×16 cell gives a side of
        // 16 and the square (2,0)-(18,16). The rest of the cell stays on the mask colour.
        const TRect square = Rect((width - side) / 2, (height - side) / 2, (width - side) / 2 + side, (height - side) / 2 + side);
        cell.Canvas().StretchDraw(square, NavPaneBitmap(which));
        customizeImages_->AddMasked(cell, clFuchsia);
    }
    const int base = MenuImageBase();
    // A group's own small image is used only if it is a valid index into the bar's list; otherwise
    // the default picture at base+2 is used.
    auto image = [&](const TnbNavBarGroup& group) {
        const int32_t index = group.SmallImageIndex();
        return small && index >= 0 && index < small->Count() ? int(index) : base + 2;
    };
    // The click handlers copy visible at build time, so their arithmetic uses the count from when
    // the menu opened.
    const int visible = bar.VisibleGroupCount(), hidden = bar.HiddenGroupCount();
    TMenuItem& items = *customizeMenu_->Items();
    items.Clear();
    // Owner drawing routes every item through OnMeasureItem and OnAdvancedDrawItem below.
    customizeMenu_->SetOwnerDraw(true);
    auto add = [this](TMenuItem& parent, const std::u16string& caption, bool enabled, int imageIndex, std::function<void(TMenuItem&)> click) {
        auto* item = new TMenuItem(customizeMenu_.get());
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        item->SetImageIndex(imageIndex);
        // The handler passes the item itself, so the Add-or-Remove entries can read their own
        // check state.
        if (click) item->OnClick = [item, click](TObject*) { click(*item); };
        // This is null when the pane is drawn by another painter, and then the draw handler below
        // draws nothing.
        auto* painter = dynamic_cast<TnbNavBarOffice11NavPanePainter*>(&Painter());
        item->OnMeasureItem = [this](TObject*, TCanvas&, int& width, int& height) {
            const int small = Bar().SmallImages() ? Bar().SmallImages()->Height() : 16;
            // Each row is the small image height plus three pixels above and below, so 22 for
            // 16-pixel images. The width is only kept non-negative.
            height = small + 2 * 3;
            width = std::max(width, 0);
        };
        item->OnAdvancedDrawItem = [painter, item](TObject*, TCanvas& canvas, const TRect& rect, TOwnerDrawState state) {
            if (!painter) return;
            uint32_t flags = 0;
            // These bits are the ones DrawMenuItem tests: 0x20 for selected, 1 for checked and 2
            // for disabled or grayed.
            if (state & odSelected) flags |= 0x20;
            if (item->Checked()) flags |= 1;
            if (state & (odDisabled | odGrayed)) flags |= 2;
            painter->DrawMenuItem(canvas, rect, flags, item->Caption(), item->ImageIndex());
        };
        parent.Add(item);
        return item;
    };
    TnbCustomNavBar* owner = &bar;
    // Enabled only when captions show and at least one group is hidden. It raises the limit by
    // one, and -1 once the limit reaches the visible count. With 6 visible, a limit of 4 becomes
    // 5, and a limit of 5 becomes -1.
    add(items, u"Show &More Buttons", bar.ShowGroupCaptions() && hidden > 0, base, [owner, visible](TMenuItem&) {
        const int next = owner->NavigationPaneMaxVisibleGroups() + 1;
        owner->SetNavigationPaneMaxVisibleGroups(next >= visible ? -1 : next);
    });
    // Enabled while some button is still shown. With no limit (-1) or a limit above the visible
    // count it starts from visible-1; otherwise it lowers the limit by one. With 6 visible, -1
    // becomes 5.
    add(items, u"Show &Fewer Buttons", bar.ShowGroupCaptions() && hidden < visible, base + 1, [owner, visible](TMenuItem&) {
        const int limit = owner->NavigationPaneMaxVisibleGroups();
        owner->SetNavigationPaneMaxVisibleGroups(limit == -1 || limit > visible ? visible - 1 : limit - 1);
    });
    // A submenu with no image and no click of its own. It gets one auto-check entry per group,
    // hidden groups included, and each entry sets its group's visibility from its check state.
    TMenuItem* choose = add(items, u"&Add or Remove Buttons", bar.Groups().Count() > 0, -1, nullptr);
    for (int i = 0; i < bar.Groups().Count(); ++i) {
        TnbNavBarGroup* group = bar.Groups().Items(i);
        TMenuItem* entry = add(*choose, group->Caption(), true, image(*group), [group](TMenuItem& item) { group->SetVisible(item.Checked()); });
        entry->SetChecked(group->Visible());
        entry->SetAutoCheck(true);
    }
    // DrawMenuItem draws the "-" caption as a separator line.
    add(items, u"-", true, -1, nullptr);
    // Only the overflow groups that got no panel button in the last PlaceOverflowPanel are listed.
    // Each is checked when it is the active group, and clicking it activates the group.
    for (size_t k = size_t(overflowShownCount); k < overflowEntries.size(); ++k) {
        TnbNavBarGroup* group = overflowEntries[k].group;
        TMenuItem* entry = add(items, group->Caption(), true, image(*group), [owner, group](TMenuItem&) { owner->SetActiveGroup(group); });
        entry->SetChecked(group == bar.ActiveGroup());
    }
}

void TnbNavBarOffice11NavPaneViewInfo::ResetDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    switch (index) {
    // The pane paints on the window colour, with items in window text.
    case dsBackground: case dsGroupBackground: SetViewDefaultStyle(style, clWindow); return;
    case dsButton: SetViewDefaultStyle(style, clNone); return;
    case dsGroupHeader: SetViewDefaultStyle(style, clNone, clDefault, false, true); return;
    case dsItem: SetViewDefaultStyle(style, clDefault, clWindowText, true); return;
    // The disabled item style is derived through the styles collection, using the gray text
    // colour.
    case dsItemDisabled: SetDisabledItemStyle(styles, clGrayText); return;
    case dsNavigationPaneHeader:
        // Both colours stay clNone, so HeaderLook and HeaderFontColor fall back to the scheme
        // colours unless a user style sets them.
        SetViewDefaultStyle(style, clNone, clNone);
        style.Font().SetName("Arial");
        style.Font().SetSize(11);
        style.Font().SetStyle(style.Font().Style() | fsBold);
        return;
    default:
        // The copies (button, header and item states) follow this view's styles; the rest are the
        // base view's.
        TnbNavBarViewInfo::ResetDefaultStyle(styles, index);
    }
}

TColor TnbNavBarOffice11NavPaneViewInfo::BorderColor() const { return Office11Palette21; }

// The qualified call uses TnbNavBarViewInfo's background and skips any override in
// TnbNavBarOffice3ViewInfo.
TnbNavBarGroupViewInfo::Look TnbNavBarOffice11NavPaneViewInfo::BackgroundLook() const { return TnbNavBarViewInfo::BackgroundLook(); }

TnbNavBarGroupViewInfo::Look TnbNavBarOffice11NavPaneViewInfo::HeaderLook() const {
    TnbNavBarGroupViewInfo::Look look = ResolveLook(Bar().BarStyle(bsNavigationPaneHeader), dsNavigationPaneHeader);
    // Both colours must be set for the style to win. If either is clNone, the scheme pair replaces
    // both, but the style's picture is kept.
    if (look.color1 == clNone || look.color2 == clNone) {
        TPicture* image = look.image;
        look = SchemeLook(Office11Palette30, Office11Palette31);
        look.image = image;
    }
    return look;
}

TColor TnbNavBarOffice11NavPaneViewInfo::HeaderFontColor() const {
    const TColor color = Resolve(Bar().BarStyle(bsNavigationPaneHeader), savFont, dsNavigationPaneHeader).Font().Color();
    // clNone in the resolved font colour means the scheme colour is used.
    return color == clNone ? Office11Palette32 : color;
}

TnbNavBarGroupViewInfo::Look TnbNavBarOffice11NavPaneViewInfo::OverflowPanelLook() const {
    // The panel takes its colours from the group header style and has no bar-style override. The
    // scheme fallback also drops any picture.
    const TnbNavBarGroupViewInfo::Look look = ResolveLook(nullptr, dsGroupHeader);
    if (look.color1 == clNone || look.color2 == clNone) return SchemeLook(Office11Palette22, Office11Palette23);
    return look;
}

TnbNavBarGroupViewInfo::Look TnbNavBarOffice11NavPaneViewInfo::SplitterLook() const {
    TnbNavBarGroupViewInfo::Look look = HeaderLook();
    // The splitter never draws the header's picture.
    look.image = nullptr;
    // Under a Luna scheme the splitter takes the header's colours, else its own pair.
    if (DetectOffice11Scheme() == Office11Scheme::None) {
        look.color1 = Office11Palette33;
        look.color2 = Office11Palette34;
        look.mode = gmVertical;
    }
    return look;
}

int TnbNavBarOffice11NavPaneViewInfo::OverflowImageWidth() const {
    TCustomImageList* images = OverflowImageList();
    if (images) return images->Width();
    // Without an image list, the size follows the small/large setting: 16 or 32.
    return Bar().NavigationPaneOverflowPanelUseSmallImages() ? 16 : 32;
}

int TnbNavBarOffice11NavPaneViewInfo::OverflowImageHeight() const {
    TCustomImageList* images = OverflowImageList();
    if (images) return images->Height();
    return Bar().NavigationPaneOverflowPanelUseSmallImages() ? 16 : 32;
}

TCustomImageList* TnbNavBarOffice11NavPaneViewInfo::OverflowImageList() const {
    // This may return null; callers then fall back to NavPaneBitmap's default pictures.
    return Bar().NavigationPaneOverflowPanelUseSmallImages() ? Bar().SmallImages() : Bar().LargeImages();
}

int32_t TnbNavBarOffice11NavPaneViewInfo::OverflowImageIndex(const TnbNavBarGroup& group) const {
    return Bar().NavigationPaneOverflowPanelUseSmallImages() ? group.SmallImageIndex() : group.LargeImageIndex();
}

// Not const, because it stores the resolved header font in headerFont_ before measuring it. The
// height is the font's text height plus kHeaderAddOn.
int TnbNavBarOffice11NavPaneViewInfo::HeaderHeight() {
    headerFont_->Assign(Resolve(Bar().BarStyle(bsNavigationPaneHeader), savFont, dsNavigationPaneHeader).Font());
    return FontTextHeight(*headerFont_) + kHeaderAddOn;
}

int TnbNavBarOffice11NavPaneViewInfo::OverflowPanelHeight() const { return OverflowImageHeight() + kOverflowPanelAddOn; }

// The active group appears twice: first as the content view (no caption, items shown) and again
// among the caption-only buttons.
void TnbNavBarOffice11NavPaneViewInfo::CreateInfo() {
    auto& groups = GroupViewInfos();
    groups.clear();
    overflowEntries.clear();
    TnbCustomNavBar& bar = Bar();
    TnbNavBarGroup* active = bar.ActiveGroup();
    // The content area first, then one button per visible group.
    if (active && active->Visible()) groups.push_back(Painter().CreateGroupViewInfo(*this, *active, false, true));
    for (int i = 0; i < bar.Groups().Count(); ++i) {
        TnbNavBarGroup* group = bar.Groups().Items(i);
        if (group->Visible()) groups.push_back(Painter().CreateGroupViewInfo(*this, *group, true, false));
    }
    int count = 0;
    // A limit applies only with captions shown, outside loading and when it is not -1. With 7
    // visible and a limit of 4, three buttons go to the overflow panel. In every other case the
    // count is 0, which still clears the old entries.
    if (bar.ShowGroupCaptions() && !(bar.ComponentState() & csLoading) && bar.NavigationPaneMaxVisibleGroups() != -1)
        count = std::max(0, bar.VisibleGroupCount() - bar.NavigationPaneMaxVisibleGroups());
    MoveGroupsToOverflowPanel(count, true);
}

// count is the total target size of overflowEntries, not an additional amount. Buttons are taken
// from the end of the list, so with 2 entries already present and a count of 4, two more are
// moved.
void TnbNavBarOffice11NavPaneViewInfo::MoveGroupsToOverflowPanel(int count, bool clearFirst) {
    if (clearFirst) overflowEntries.clear();
    auto& groups = GroupViewInfos();
    TnbNavBarGroup* active = Bar().ActiveGroup();
    // The first view is protected only when it really is the active group's content view: the
    // active group, with no caption and with items shown.
    const bool hasContent = active && !groups.empty() && &groups.front()->Group() == active && !groups.front()->CaptionVisible() &&
                            groups.front()->ItemsVisible();
    for (int i = int(groups.size()) - 1; i >= 0 && int(overflowEntries.size()) < count; --i) {
        if (i == 0 && hasContent) break;
        // Inserting at the front keeps the overflow entries in the same order the buttons had.
        overflowEntries.insert(overflowEntries.begin(), OverflowEntry{&groups[size_t(i)]->Group()});
        groups.erase(groups.begin() + i);
    }
}

void TnbNavBarOffice11NavPaneViewInfo::ClearRects() {
    TnbNavBarViewInfo::ClearRects();
    // The pane's own rectangles are emptied as well, so a region that is not placed this pass
    // never draws or hit-tests.
    headerBounds = splitterBounds = overflowBounds = overflowSignBounds = TRect{};
}

void TnbNavBarOffice11NavPaneViewInfo::PlaceOverflowPanel(int left, int top) {
    const int width = Bar().ClientWidth();
    // The panel runs from left to one pixel short of the client width, with the chevron strip at
    // its right end.
    overflowBounds = Rect(left, top, width - 1, top + OverflowPanelHeight());
    overflowSignBounds = Rect(overflowBounds.Right - kChevronWidth, overflowBounds.Top + 1, overflowBounds.Right, overflowBounds.Bottom - 1);
    const int buttonWidth = OverflowImageWidth() + 2 * kOverflowButtonPadding;
    const int room = std::max(0, overflowSignBounds.Left - overflowBounds.Left);
    // Counts how many whole buttons fit left of the chevron, capped by the entry count. For
    // example, 150 pixels of room and 24-pixel buttons allow 6; with 4 entries, 4 are shown. The
    // guard avoids dividing by a zero width.
    overflowShownCount = std::min(int(overflowEntries.size()), buttonWidth > 0 ? room / buttonWidth : 0);
    // The shown buttons are right-aligned against the chevron.
    const int first = overflowSignBounds.Left - overflowShownCount * buttonWidth;
    // Images are centred vertically in the panel.
    const int imageTop = overflowBounds.Top + (overflowBounds.Height() - OverflowImageHeight()) / 2;
    for (int k = 0; k < int(overflowEntries.size()); ++k) {
        OverflowEntry& entry = overflowEntries[size_t(k)];
        if (k >= overflowShownCount) {
            // Entries without room get empty rects. They cannot be hit or drawn here and are
            // offered in the customisation menu instead.
            entry.buttonRect = entry.imageRect = TRect{};
            continue;
        }
        const int x = first + k * buttonWidth;
        entry.buttonRect = Rect(x, overflowBounds.Top + 1, x + buttonWidth, overflowBounds.Bottom - 1);
        entry.imageRect = Rect(x + kOverflowButtonPadding, imageTop, x + buttonWidth - kOverflowButtonPadding, imageTop + OverflowImageHeight());
    }
}

void TnbNavBarOffice11NavPaneViewInfo::CalculateBounds() {
    ClearRects();
    const int space = SpaceBetweenGroups(), width = Bar().ClientWidth();
    int y = space;
    // Layout runs top-down from one running y: header, first view, splitter, other buttons,
    // overflow panel, with SpaceBetweenGroups between each.
    headerBounds = Rect(1, y, width - 1, y + HeaderHeight());
    y = headerBounds.Bottom + space;
    auto placeSplitter = [&] {
        splitterBounds = Rect(1, y, width - 1, y + kSplitterHeight);
        y = splitterBounds.Bottom + space;
    };
    // Without any group views, the splitter sits directly under the header.
    if (GroupCount() == 0) placeSplitter();
    for (int i = 0; i < GroupCount(); ++i) {
        GroupViewInfo(i).CalculateBounds(GroupsLeft(), y);
        y = GroupViewInfo(i).rect.Bottom + space;
        // The splitter goes right after the first view, which is the content area when the active
        // group is visible.
        if (i == 0) placeSplitter();
    }
    // The panel is first placed at the running y. Stretch then moves it to the bottom, and the
    // scroll buttons are computed before it runs.
    PlaceOverflowPanel(1, y);
    CalculateScrollButtons();
    Stretch();
    AdjustControls();
}

void TnbNavBarOffice11NavPaneViewInfo::Stretch() {
    TnbCustomNavBar& bar = Bar();
    const int height = bar.ClientHeight();
    if (GroupCount() == 0 || !bar.ActiveGroup()) {
        // The overflow panel ends at the bottom; the splitter stays below the header.
        const int top = std::max(height - overflowBounds.Height() - kSplitterHeight, headerBounds.Bottom);
        const int dy = top - splitterBounds.Top;
        Offset(splitterBounds, 0, dy);
        PlaceOverflowPanel(1, splitterBounds.Bottom);
        return;
    }
    TnbNavBarGroupViewInfo& content = GroupViewInfo(0);
    // Free height below the last view after reserving the panel. When the content view is alone,
    // the splitter below it is not inside any view's rect, so its height is reserved too.
    int free = height - overflowBounds.Height() - (GroupCount() == 1 ? kSplitterHeight : 0) - GroupViewInfo(GroupCount() - 1).rect.Bottom;
    const int needed = ActiveGroupMinHeight();
    const int contentHeight = content.itemsRect.Height();
    int deficit = 0;
    // If the content would end up below ActiveGroupMinHeight, free is raised to reach that minimum
    // and the excess is kept as a deficit. Content 50, free 20, needed 100 gives deficit 30 and
    // free 50.
    if (contentHeight + free < needed) {
        deficit = needed - contentHeight - free;
        free = needed - contentHeight;
    }
    // hide is a total target for MoveGroupsToOverflowPanel and starts from the entries already
    // moved.
    int hide = int(overflowEntries.size());
    if (!bar.ShowGroupCaptions()) {
        // Without captions, every button except the content view goes to the overflow panel.
        hide += GroupCount() - 1;
    } else if (deficit > 0) {
        // Buttons are demoted from the bottom up until their heights cover the deficit; the loop
        // never touches the content view at index 0.
        for (int i = GroupCount() - 1; i >= 1 && deficit > 0; --i) {
            ++hide;
            deficit -= GroupViewInfo(i).rect.Height();
        }
        // A leftover deficit (zero or negative) is subtracted. With a deficit of 30 and one
        // 32-pixel button removed, the deficit becomes -2 and free becomes 52. A deficit that
        // stays positive shrinks the content again.
        free -= deficit;
    }
    MoveGroupsToOverflowPanel(hide, false);
    const bool onlyContent = GroupCount() == 1 || !bar.ShowGroupCaptions();
    // The panel starts under the splitter when only the content view remains, otherwise under the
    // last button. The offsets below then shift it by free.
    const int top = onlyContent ? splitterBounds.Bottom : GroupViewInfo(GroupCount() - 1).rect.Bottom + SpaceBetweenGroups();
    PlaceOverflowPanel(1, top);
    // The content area takes what is free; everything below it moves down.
    content.Grow(0, free);
    Offset(splitterBounds, 0, free);
    for (int i = 1; i < GroupCount(); ++i) GroupViewInfo(i).Offset(0, free);
    Offset(overflowBounds, 0, free);
    Offset(overflowSignBounds, 0, free);
    // Entries without room keep their empty rects, so they still match no point.
    for (OverflowEntry& entry : overflowEntries)
        if (!entry.buttonRect.IsEmpty()) {
            Offset(entry.buttonRect, 0, free);
            Offset(entry.imageRect, 0, free);
        }
    // Scroll buttons depend on the content rect, which has only now reached its final size.
    CalculateScrollButtons();
}

bool TnbNavBarOffice11NavPaneViewInfo::IsPtHeader(const TPoint& p) const { return Contains(headerBounds, p); }
bool TnbNavBarOffice11NavPaneViewInfo::IsPtSplitter(const TPoint& p) const { return Contains(splitterBounds, p); }
bool TnbNavBarOffice11NavPaneViewInfo::IsPtOverflowPanel(const TPoint& p) const { return Contains(overflowBounds, p); }
bool TnbNavBarOffice11NavPaneViewInfo::IsPtOverflowSign(const TPoint& p) const { return Contains(overflowSignBounds, p); }

bool TnbNavBarOffice11NavPaneViewInfo::SplitterAsksForOneFewerGroup(int y) const {
    if (GroupCount() < 2) return false;
    // Dragging down asks for one fewer button once y passes the splitter's middle by a whole
    // button height. Top 200, height 8 and a 32-pixel button give y > 236.
    return y > splitterBounds.Top + splitterBounds.Height() / 2 + GroupViewInfo(1).rect.Height();
}

bool TnbNavBarOffice11NavPaneViewInfo::SplitterAsksForOneMoreGroup(int y) const {
    const int middle = splitterBounds.Top + splitterBounds.Height() / 2;
    // With no buttons, a fixed 20-pixel pull upward is needed. Top 200 and height 8 give y < 184.
    if (GroupCount() < 2) return y < middle - 20;
    return y < middle - GroupViewInfo(1).rect.Height();
}

int TnbNavBarOffice11NavPaneViewInfo::OverflowButtonIndexAt(const TPoint& p) const {
    // Only shown entries are tested, and the result indexes overflowEntries.
    for (int k = 0; k < overflowShownCount; ++k)
        if (Contains(overflowEntries[size_t(k)].buttonRect, p)) return k;
    return -1;
}

TnbNavBarGroup* TnbNavBarOffice11NavPaneViewInfo::OverflowButtonGroup(int index) const {
    // Out-of-range indices, including the -1 from OverflowButtonIndexAt, give null, and so do
    // groups that are being destroyed.
    if (index < 0 || index >= int(overflowEntries.size())) return nullptr;
    TnbNavBarGroup* group = overflowEntries[size_t(index)].group;
    return group->ComponentState() & csDestroying ? nullptr : group;
}

std::u16string TnbNavBarOffice11NavPaneViewInfo::HintText(const TPoint& p) const {
    if (!IsPtOverflowPanel(p)) return TnbNavBarOffice3ViewInfo::HintText(p);
    if (IsPtOverflowSign(p)) return u"Configure buttons";
    TnbNavBarGroup* group = OverflowButtonGroup(OverflowButtonIndexAt(p));
    // Gaps in the panel that hold no button give an empty hint.
    return group ? group->Caption() : std::u16string();
}

TRect TnbNavBarOffice11NavPaneViewInfo::HintRect(const TPoint& p, const std::u16string& text) const {
    if (!IsPtOverflowPanel(p)) return TnbNavBarOffice3ViewInfo::HintRect(p, text);
    TRect rect = MeasuredHint(text);
    TnbCustomNavBar& bar = Bar();
    // The event gets the group under the mouse, or null over the chevron and gaps, and may change
    // rect before it is placed beside the mouse. const_cast is needed because the event takes a
    // non-const view info.
    if (bar.OnCalcNavigationPaneOverflowPanelHintRect)
        bar.OnCalcNavigationPaneOverflowPanelHintRect(&bar, OverflowButtonGroup(OverflowButtonIndexAt(p)),
                                                      const_cast<TnbNavBarOffice11NavPaneViewInfo&>(*this), rect);
    return HintBesideMouse(rect, p);
}

TnbDropPosition TnbNavBarOffice11NavPaneViewInfo::DropPosition(const TPoint& p) const {
    TnbDropPosition drop = TnbNavBarOffice3ViewInfo::DropPosition(p);
    // Only a drop the base places on a caption-only button of the active group is redirected.
    // Everything else passes through unchanged.
    if (!drop.group || drop.group->ItemsVisible() || &drop.group->Group() != Bar().ActiveGroup() || GroupCount() == 0) return drop;
    TnbNavBarGroupViewInfo& content = GroupViewInfo(0);
    if (&content.Group() != &drop.group->Group() || !content.ItemsVisible()) return drop;
    // The drop goes to the top of the active group's content area, at index 0, with the first link
    // as its neighbour or none when the group is empty.
    drop.group = &content;
    drop.before = nullptr;
    drop.after = content.LinkCount() > 0 ? &content.LinkViewInfo(0) : nullptr;
    drop.index = 0;
    return drop;
}

// ---- group buttons

TnbNavBarGroupViewInfo::Look TnbNavBarOffice11NavPaneGroupViewInfo::CaptionLook() const {
    Look look = TnbNavBarGroupViewInfo::CaptionLook();
    // Style colours win only when both are set. Otherwise one of four scheme pairs is chosen by
    // active and hot state, and the style's picture is kept.
    if (look.color1 != clNone && look.color2 != clNone) return look;
    const uint32_t state = State();
    const bool active = &Group() == ViewInfo().Bar().ActiveGroup(), hot = state & sHotTracked;
    TPicture* image = look.image;
    if (active && hot) look = SchemeLook(Office11Palette28, Office11Palette29);
    else if (active) look = SchemeLook(Office11Palette26, Office11Palette27);
    else if (hot) look = SchemeLook(Office11Palette24, Office11Palette25);
    else look = SchemeLook(Office11Palette22, Office11Palette23);
    look.image = image;
    return look;
}

TColor TnbNavBarOffice11NavPaneGroupViewInfo::CaptionFrameColor() const { return Office11Palette21; }

// ---- painter

std::unique_ptr<TnbNavBarViewInfo> TnbNavBarOffice11NavPanePainter::CreateViewInfo() {
    return std::make_unique<TnbNavBarOffice11NavPaneViewInfo>(*this);
}

std::unique_ptr<TnbNavBarGroupViewInfo> TnbNavBarOffice11NavPanePainter::CreateGroupViewInfo(TnbNavBarViewInfo& viewInfo,
                                                                                            TnbNavBarGroup& group,
                                                                                            bool captionVisible, bool itemsVisible) {
    return std::make_unique<TnbNavBarOffice11NavPaneGroupViewInfo>(viewInfo, group, captionVisible, itemsVisible);
}

const TnbBaseButtonPainter& TnbNavBarOffice11NavPanePainter::ButtonPainter() const {
    static const TnbNavBarOffice11NavPaneButtonPainter painter;
    return painter;
}

// The base draws the groups first. The header, overflow panel and splitter are then drawn in that
// order, and the border is drawn last so it sits over everything.
void TnbNavBarOffice11NavPanePainter::DrawControl(TlnfCanvas& canvas) {
    TnbNavBarPainter::DrawControl(canvas);
    TnbNavBarOffice11NavPaneViewInfo& info = PaneInfo();
    TnbCustomNavBar& bar = Bar();
    auto step = [&](const TnbCustomNavBar::TCustomDrawEvent& event, void (TnbNavBarOffice11NavPanePainter::*draw)(TlnfCanvas&)) {
        bool handled = false;
        // A custom draw event can set handled to replace the default drawing of that region;
        // without an event, the default always runs.
        if (event) event(&bar, canvas.Canvas(), info, handled);
        if (!handled) (this->*draw)(canvas);
    };
    step(bar.OnCustomDrawNavigationPaneHeader, &TnbNavBarOffice11NavPanePainter::DrawHeader);
    step(bar.OnCustomDrawNavigationPaneOverflowPanel, &TnbNavBarOffice11NavPanePainter::DrawOverflowPanel);
    step(bar.OnCustomDrawNavigationPaneSplitter, &TnbNavBarOffice11NavPanePainter::DrawSplitter);
    DrawBorder(canvas);
}

void TnbNavBarOffice11NavPanePainter::DrawGroupCaptionButton(TlnfCanvas& canvas, TnbNavBarGroupViewInfo& group) {
    // A function-local static, shared by every pane painter.
    static const TnbNavBarOffice11NavPaneGroupButtonPainter painter;
    const TnbNavBarGroupViewInfo::Look look = group.CaptionLook();
    painter.DrawButton(canvas, group.captionRect, look.image, look.color1, look.color2, look.alpha1, look.alpha2, look.mode,
                       group.CaptionFrameColor(), group.State());
}

void TnbNavBarOffice11NavPanePainter::DrawHeader(TlnfCanvas& canvas) {
    TnbNavBarOffice11NavPaneViewInfo& info = PaneInfo();
    if (info.headerBounds.IsEmpty()) return;
    const TnbNavBarGroupViewInfo::Look look = info.HeaderLook();
    TRect face = info.headerBounds;
    // The face starts one pixel below the header's top edge.
    face.Top += 1;
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, face, look.image, false, clNone, look.color1, look.color2,
                                                          look.alpha1, look.alpha2, look.mode);
    TnbNavBarGroup* active = Bar().ActiveGroup();
    // The header shows the active group's caption, or stays empty when there is none or it is
    // hidden.
    const std::u16string caption = active && active->Visible() ? active->Caption() : std::u16string();
    TCanvas& target = canvas.Canvas();
    target.Font().Assign(info.HeaderFont());
    target.Font().SetColor(info.HeaderFontColor());
    // Horizontal and vertical alignment are resolved separately, so each can come from a different
    // style level.
    const TnbBaseNavBarStyle& style = info.Resolve(Bar().BarStyle(bsNavigationPaneHeader), savHAlignment, dsNavigationPaneHeader);
    const TnbBaseNavBarStyle& vstyle = info.Resolve(Bar().BarStyle(bsNavigationPaneHeader), savVAlignment, dsNavigationPaneHeader);
    TRect text = info.headerBounds;
    text.Left += 4;
    DrawTransparentText(target, caption, text, StyleTextFlags(style.HAlignment(), vstyle.VAlignment()) | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// One of the pane's own pictures; disabled, embossed as the image lists draw a disabled image.
static void DrawNavPaneBitmap(TCanvas& canvas, int x, int y, TBitmap& picture, bool enabled) {
    // The enabled path draws the bitmap directly and relies on its fuchsia transparency.
    if (enabled) {
        canvas.Draw(x, y, picture);
        return;
    }
    // Each disabled draw builds a temporary one-image list, so the list's disabled drawing can be
    // reused.
    TImageList list;
    list.SetSize(picture.Width(), picture.Height());
    list.AddMasked(picture, picture.TransparentColor());
    list.DrawEx(canvas, x, y, 0, clNone, false);
}

void TnbNavBarOffice11NavPanePainter::DrawOverflowPanel(TlnfCanvas& canvas) {
    TnbNavBarOffice11NavPaneViewInfo& info = PaneInfo();
    if (info.overflowBounds.IsEmpty()) return;
    static const TnbNavBarOffice11NavPaneGroupButtonPainter panelPainter;
    const TnbNavBarGroupViewInfo::Look look = info.OverflowPanelLook();
    panelPainter.DrawButton(canvas, info.overflowBounds, look.image, look.color1, look.color2, look.alpha1, look.alpha2, look.mode,
                            Office11Palette21, 0);
    TnbCustomNavBar& bar = Bar();
    const bool enabled = bar.EnabledWithParents();
    const TnbNavBarBackgroundPainter& fill = TnbNavBarBackgroundPainter::Instance();
    auto paint = [&](const TRect& rect, TColor c1, TColor c2) { fill.DrawBackground(canvas, rect, nullptr, false, clNone, c1, c2, 255, 255, gmVertical); };
    const TRect& sign = info.overflowSignBounds;
    // The chevron is drawn only if its strip starts right of the panel's left edge, which is not
    // the case for a very narrow bar.
    if (sign.Left > info.overflowBounds.Left) {
        // Pressed wins over hot. In the normal state the strip keeps the panel's colours.
        if (bar.OverflowSignPressed()) paint(sign, Office11Palette28, Office11Palette29);
        else if (bar.OverflowSignHot()) paint(sign, Office11Palette24, Office11Palette25);
        TBitmap& chevron = NavPaneBitmap(npbOverflow);
        DrawNavPaneBitmap(canvas.Canvas(), sign.Left + (sign.Width() - chevron.Width()) / 2,
                          sign.Top + (sign.Height() - chevron.Height()) / 2, chevron, enabled);
    }
    TnbNavBarGroup* active = bar.ActiveGroup();
    TCustomImageList* images = info.OverflowImageList();
    for (int k = 0; k < info.overflowShownCount; ++k) {
        const TnbNavBarOffice11NavPaneViewInfo::OverflowEntry& entry = info.overflowEntries[size_t(k)];
        const bool hot = bar.OverflowPanelHotIndex() == k;
        // A pressed button and the active group's button share the active colours. Hot adds the
        // brighter active pair.
        if (bar.OverflowPanelPressedIndex() == k || entry.group == active) {
            if (hot) paint(entry.buttonRect, Office11Palette28, Office11Palette29);
            else paint(entry.buttonRect, Office11Palette26, Office11Palette27);
        } else if (hot) {
            paint(entry.buttonRect, Office11Palette24, Office11Palette25);
        }
        const int32_t index = info.OverflowImageIndex(*entry.group);
        if (images && index >= 0 && index < images->Count()) {
            ImagePainter().DrawImage(canvas, images, index, entry.imageRect, enabled);
        } else {
            // When the group has no valid image, the default picture is drawn unscaled at the
            // image rect's top-left corner.
            TBitmap& picture = NavPaneBitmap(bar.NavigationPaneOverflowPanelUseSmallImages() ? npbDefaultSmall : npbDefaultLarge);
            DrawNavPaneBitmap(canvas.Canvas(), entry.imageRect.Left, entry.imageRect.Top, picture, enabled);
        }
    }
}

void TnbNavBarOffice11NavPanePainter::DrawSplitter(TlnfCanvas& canvas) {
    TnbNavBarOffice11NavPaneViewInfo& info = PaneInfo();
    const TRect& bounds = info.splitterBounds;
    if (bounds.IsEmpty()) return;
    // A one-pixel white line sits on the splitter's top row, and the gradient fills the rest.
    canvas.FillRect(Rect(bounds.Left, bounds.Top, bounds.Right, bounds.Top + 1), clWhite);
    const TnbNavBarGroupViewInfo::Look look = info.SplitterLook();
    TnbNavBarBackgroundPainter::Instance().DrawBackground(canvas, Rect(bounds.Left, bounds.Top + 1, bounds.Right, bounds.Bottom), nullptr,
                                                          false, clNone, look.color1, look.color2, look.alpha1, look.alpha2, look.mode);
    TBitmap& grip = NavPaneBitmap(npbSplitter);
    const int left = bounds.Left + (bounds.Width() - grip.Width()) / 2;
    // The grip is skipped when it would start at or left of the panel's left edge, which happens
    // on a bar narrower than the grip.
    if (left > info.overflowBounds.Left) canvas.Canvas().Draw(left, bounds.Top + (bounds.Height() - grip.Height()) / 2, grip);
}

void TnbNavBarOffice11NavPanePainter::DrawHint(TlnfCanvas& canvas, const TRect& rect, const std::u16string& text) {
    TnbCustomNavBar& bar = Bar();
    const int hot = bar.OverflowPanelHotIndex();
    // The custom overflow hint applies only while the chevron or a panel button is hot.
    if (!bar.OverflowSignHot() && hot < 0) {
        TnbNavBarOffice3Painter::DrawHint(canvas, rect, text);
        return;
    }
    bool handled = false;
    if (bar.OnCustomDrawNavigationPaneOverflowPanelHint)
        bar.OnCustomDrawNavigationPaneOverflowPanelHint(&bar, canvas.Canvas(), bar.OverflowSignHot() ? nullptr : PaneInfo().OverflowButtonGroup(hot),
                                                        text, rect, handled);
    if (!handled) DrawHintWindow(canvas, rect, text);
}

void TnbNavBarOffice11NavPanePainter::DrawBorder(TlnfCanvas& canvas) {
    TCanvas& target = canvas.Canvas();
    target.Brush().SetColor(Office11Palette21);
    // FrameRect uses the brush colour, so the one-pixel border takes the frame colour set above.
    target.FrameRect(Rect(0, 0, Bar().ClientWidth(), Bar().ClientHeight()));
}

void TnbNavBarOffice11NavPanePainter::DrawMenuItem(TCanvas& canvas, const TRect& rect, uint32_t state, const std::u16string& caption,
                                                  int imageIndex) {
    TnbNavBarOffice11NavPaneViewInfo& info = PaneInfo();
    TCustomImageList* small = Bar().SmallImages();
    // The image band is the image width plus three pixels on each side, so 22 pixels for 16-pixel
    // images.
    const int imageWidth = small ? small->Width() : 16, margin = 3;
    TlnfCanvas target(canvas);
    target.FillRect(rect, clMenu);
    const TRect band = Rect(rect.Left, rect.Top, rect.Left + 2 * margin + imageWidth, rect.Bottom);
    TnbNavBarBackgroundPainter::Instance().DrawBackground(target, band, nullptr, false, clNone, Office11Palette22, Office11Palette23, 255,
                                                          255, gmHorizontal);
    if (caption == u"-") {
        const int y = (rect.Top + rect.Bottom) / 2;
        // The separator starts half a band width past the band. For a 22-pixel band it starts 33
        // pixels from the left and runs to the right edge.
        target.FillRect(Rect(band.Right + band.Width() / 2, y, rect.Right, y + 1), ScaleColor(Office11Palette23, 80));
        return;
    }
    static const TnbNavBarOffice11NavPaneButtonPainter button;
    const TRect inner = Rect(band.Left + 1, band.Top + 1, band.Right - 1, band.Bottom - 1);
    // Selected fills the whole row with the hot pair. A selected, checked item also gets the
    // active pair inside the band, and an unselected checked item gets a flat box there.
    if (state & 0x20) {
        button.DrawButton(target, rect, nullptr, Office11Palette24, Office11Palette25, 255, 255, gmVertical, Office11Palette21, 0);
        if (state & 1)
            button.DrawButton(target, inner, nullptr, Office11Palette26, Office11Palette27, 255, 255, gmVertical, Office11Palette21, 0);
    } else if (state & 1) {
        button.DrawButton(target, inner, nullptr, Office11Palette24, Office11Palette24, 255, 255, gmVertical, Office11Palette21, 0);
    }
    const TRect imageRect = Rect(band.Left + margin, band.Top + margin, band.Right - margin, band.Bottom - margin);
    const bool enabled = !(state & 2);
    // Indices into the bar's list draw from it. Indices at or above MenuImageBase draw from the
    // menu's own three pictures. Any other index, such as -1, draws no image.
    if (small && imageIndex >= 0 && imageIndex < small->Count()) ImagePainter().DrawImage(target, small, imageIndex, imageRect, enabled);
    else if (imageIndex >= info.MenuImageBase())
        ImagePainter().DrawImage(target, &info.CustomizeImages(), imageIndex - info.MenuImageBase(), imageRect, enabled);
    canvas.Font().SetColor(enabled ? clMenuText : clGrayText);
    // The caption starts four pixels right of the band and is centred vertically on one line.
    DrawTransparentText(canvas, caption, Rect(band.Right + 4, rect.Top, rect.Right, rect.Bottom), DT_SINGLELINE | DT_VCENTER);
}

// Both painters are added to the factory, each under its own number and view name.
void RegisterOffice11Views(TnbNavBarViewsFactory& factory) {
    factory.Register(12, "Office11TaskPaneView", PainterClassOf<TnbNavBarOffice11Painter>());
    factory.Register(13, "Office11NavigationPaneView", PainterClassOf<TnbNavBarOffice11NavPanePainter>());
}
