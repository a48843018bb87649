/*
 * Holds the navigation bar's appearance records and the rules that pick among them. A base style
 * keeps background, font, picture and alignment values, and each setter that changes a value sets
 * its bit in the assigned-values set and reports through OnChange. Each of the twenty default
 * styles also tells its owning collection, which passes the change to the bar unless a reset or
 * teardown holds the count above zero. The reset routine fills a default style from the plain
 * view, and the free functions choose between a user style and a default style per attribute and
 * map an element's state to a default style index.
 */
#include "navbar/nbNavBarStyles.h"

#include "navbar/nbNavBarCollns.h"

// ---- styles

TnbBaseNavBarStyle::TnbBaseNavBarStyle(TPersistent* owner)
    : owner_(owner), font_(std::make_unique<TFont>()), image_(std::make_unique<TPicture>()) {
    // The handlers capture this, so the destructor must clear them before the font and picture,
    // destroyed after its body, can call back.
    font_->OnChange = [this](TObject*) {
        Track(savFont);
        Changed(doRecalc);
    };
    image_->OnChange = [this](TObject*) {
        Track(savImage);
        Changed(doRecalc);
    };
}

TnbBaseNavBarStyle::~TnbBaseNavBarStyle() {
    image_->OnChange = nullptr;
    font_->OnChange = nullptr;
}

void TnbBaseNavBarStyle::SetFont(const TFont& font) {
    font_->Assign(font);
    Track(savFont);
    Changed(doRecalc);
}

void TnbBaseNavBarStyle::SetImage(const TPicture& picture) {
    image_->Assign(picture);
    Changed(doRecalc);
}

// Default styles override this to also tell their collection, so going through Changed reaches
// both listeners.
void TnbBaseNavBarStyle::Changed(TnbNavBarChangeType kind) {
    if (OnChange) OnChange(this, kind);
}

void TnbBaseNavBarStyle::Assign(const TPersistent& source) {
    auto* style = dynamic_cast<const TnbBaseNavBarStyle*>(&source);
    if (!style) {
        TPersistent::Assign(source);
        return;
    }
    alphaBlending_ = style->alphaBlending_;
    alphaBlending2_ = style->alphaBlending2_;
    backColor_ = style->backColor_;
    backColor2_ = style->backColor2_;
    gradientMode_ = style->gradientMode_;
    font_->Assign(*style->font_);
    image_->Assign(*style->image_);
    hAlignment_ = style->hAlignment_;
    vAlignment_ = style->vAlignment_;
    // Last, so that the bits the font and picture reports set do not survive.
    assignedValues_ = style->assignedValues_;
}

// The assigned-values set is cleared last because the font setters above can report through
// OnChange and set the font bit.
void TnbBaseNavBarStyle::ResetValues() {
    alphaBlending_ = 255;
    alphaBlending2_ = 255;
    backColor_ = clWhite;
    backColor2_ = clWhite;
    gradientMode_ = gmHorizontal;
    font_->SetCharset(DEFAULT_CHARSET);
    font_->SetColor(clWindowText);
    font_->SetHeight(-11);
    font_->SetName("MS Sans Serif");
    font_->SetPitch(TFontPitch::fpDefault);
    font_->SetSize(8);
    font_->SetStyle(0);
    image_->SetGraphic(nullptr);
    hAlignment_ = haLeft;
    vAlignment_ = vaCenter;
    assignedValues_ = 0;
}

void TnbNavBarStyle::SetAssignedValues(TnbBarStyleAssignedValues value) {
    // An equal set returns early, so no change is reported; the raw setter writes the set as
    // given, without Track adding bits.
    if (AssignedValues() == value) return;
    SetAssignedValuesRaw(value);
    Changed(doRecalc);
}

TnbNavBarDefaultStyle::TnbNavBarDefaultStyle(TnbNavBarDefaultStyles* owner, std::function<void()> resetProc)
    : TnbBaseNavBarStyle(owner), styles_(owner), resetProc_(std::move(resetProc)) {}

void TnbNavBarDefaultStyle::Changed(TnbNavBarChangeType kind) {
    TnbBaseNavBarStyle::Changed(kind);
    if (styles_) styles_->StyleChanged(kind);
    // Any change, including one made while the view's values are applied, clears the flag;
    // ResetToDefault sets it again afterwards.
    defaultValues_ = false;
}

void TnbNavBarDefaultStyle::ResetToDefault(bool onlyUnchanged) {
    // With onlyUnchanged, a style customised since its last reset is skipped; a style with no
    // reset procedure is never touched.
    if (!resetProc_ || (onlyUnchanged && !defaultValues_)) return;
    resetProc_();
    defaultValues_ = true;
}

// ---- the twenty default styles

TnbNavBarDefaultStyles::TnbNavBarDefaultStyles(TComponent* bar, TResetProc reset) : bar_(bar) {
    // Each style's procedure captures its own index and forwards to the shared reset, so style 7
    // resets with reset(*this, 7); an empty reset does nothing.
    for (int index = 0; index < dsDefaultStyleCount; ++index)
        styles_[size_t(index)] = std::make_unique<TnbNavBarDefaultStyle>(this, [this, reset, index] {
            if (reset) reset(*this, index);
        });
}

TnbNavBarDefaultStyles::~TnbNavBarDefaultStyles() {
    // Raising the count first keeps StyleChanged from calling OnChange while the styles are torn
    // down.
    ++updateCount_;
    for (auto& style : styles_) style.reset();
}

void TnbNavBarDefaultStyles::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TnbNavBarDefaultStyles*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    for (int index = 0; index < dsDefaultStyleCount; ++index) GetStyle(index).Assign(other->GetStyle(index));
}

void TnbNavBarDefaultStyles::ResetStyles(bool onlyUnchanged) {
    struct UpdateGuard {
        int32_t& count;
        // The count is lowered in the destructor, so it falls back even if a reset throws.
        explicit UpdateGuard(int32_t& c) : count(c) { ++count; }
        ~UpdateGuard() { --count; }
    } guard(updateCount_);
    // Styles reset in index order, so a derived style such as dsButtonPressed copies dsButton
    // after dsButton has been reset.
    for (auto& style : styles_) style->ResetToDefault(onlyUnchanged);
}

void TnbNavBarDefaultStyles::StyleChanged(TnbNavBarChangeType kind) {
    if (updateCount_ == 0 && OnChange) OnChange(this, kind);
}

void ResetBaseDefaultStyle(TnbNavBarDefaultStyles& styles, int index) {
    TnbNavBarDefaultStyle& style = styles.GetStyle(index);
    auto colours = [&style](TColor colour) {
        style.SetBackColor(colour);
        style.SetBackColor2(colour);
    };
    auto copyOf = [&](int source) { style.Assign(styles.GetStyle(source)); };
    // Derived states take every value of their base style, including its assigned-values set, and
    // return before ResetValues; dsItemDisabled then changes only the font colour.
    switch (index) {
    case dsButtonPressed: case dsButtonHotTracked: copyOf(dsButton); return;
    case dsGroupHeaderActive: case dsGroupHeaderHotTracked: case dsGroupHeaderPressed: copyOf(dsGroupHeader); return;
    case dsGroupHeaderActiveHotTracked: case dsGroupHeaderActivePressed: copyOf(dsGroupHeaderActive); return;
    case dsItemHotTracked: case dsItemPressed: copyOf(dsItem); return;
    case dsItemDisabled:
        copyOf(dsItem);
        style.Font().SetColor(clBtnText);
        return;
    default: break;
    }
    // Indexes missing from the switch below, such as dsNavigationPaneHeader, keep the plain reset
    // values; dsItem keeps the white background.
    style.ResetValues();
    switch (index) {
    case dsBackground: case dsGroupBackground: colours(clAppWorkSpace); break;
    case dsButton: colours(clBtnFace); break;
    case dsGroupControl: colours(clNone); break;
    case dsGroupHeader:
        colours(clBtnFace);
        style.Font().SetColor(clBtnText);
        style.SetHAlignment(haCenter);
        break;
    case dsHint:
        colours(clInfoBk);
        style.Font().SetColor(clInfoText);
        style.SetHAlignment(haCenter);
        break;
    case dsItem:
        style.Font().SetColor(clBtnHighlight);
        style.SetHAlignment(haCenter);
        break;
    case dsDropTargetGroup:
        colours(clHighlight);
        style.SetAlphaBlending(60);
        style.SetAlphaBlending2(60);
        break;
    case dsDropTargetLink: style.SetBackColor(clBlack); break;
    default: break;
    }
}

// ---- named user styles

TnbNavBarStyleItem::TnbNavBarStyleItem(TComponent* owner)
    : TnbNavBarComponentCollectionItem(owner), style_(std::make_unique<TnbNavBarStyle>(this)) {
    // Only doRecreate reaches the collection item as a structural change; doRecalc and doRedraw
    // both pass false.
    style_->OnChange = [this](TnbBaseNavBarStyle*, TnbNavBarChangeType kind) { Changed(kind == doRecreate); };
}

TnbNavBarStyleItem::~TnbNavBarStyleItem() {
    // Groups and items let go of this style while it can still be told apart from others.
    Destroying();
    // The release happens only when the parent component is a bar.
    if (auto* bar = dynamic_cast<TnbCustomNavBar*>(GetParentComponent())) bar->ReleaseStyle(this);
    style_->OnChange = nullptr;
}

void TnbNavBarStyleItem::SetStyle(const TnbBaseNavBarStyle& style) {
    style_->Assign(style);
    Changed(false);
}

TlnfComponentCollection* TnbNavBarStyleItem::GetCollectionFromParent(TComponent* parent) {
    auto* bar = dynamic_cast<TnbCustomNavBar*>(parent);
    // A parent that is not a bar gives no collection.
    return bar ? &bar->Styles() : nullptr;
}

// ---- resolution

const TnbBaseNavBarStyle& ResolveStyle(const TnbNavBarStyleItem* style, TnbBarStyleAssignedValue attribute,
                                       const TnbBaseNavBarStyle& defaultStyle) {
    // A missing user style or an unset bit falls back; with savFont the bit tested is 1 << 4 =
    // 0x10.
    if (style && (style->Style().AssignedValues() & SavBit(attribute))) return style->Style();
    return defaultStyle;
}

uint32_t StyleTextFlags(TnbBarStyleHAlignment hAlignment, TnbBarStyleVAlignment vAlignment) {
    static constexpr uint32_t kHorizontal[] = {0x0, 0x1, 0x2};   // left, centred, right
    static constexpr uint32_t kVertical[] = {0x0, 0x4, 0x8};     // top, vertically centred, bottom
    constexpr uint32_t kSingleLine = 0x20, kEndEllipsis = 0x8000;
    // Both enums index the tables directly; haCenter with vaCenter gives 0x1 | 0x4 | 0x20 | 0x8000
    // = 0x8025.
    return kHorizontal[hAlignment] | kVertical[vAlignment] | kSingleLine | kEndEllipsis;
}

TnbDefaultStyleIndex GroupCaptionDefaultStyle(bool active, TnbStyleState state) {
    if (state == ssPressed) return active ? dsGroupHeaderActivePressed : dsGroupHeaderPressed;
    if (state == ssHotTracked) return active ? dsGroupHeaderActiveHotTracked : dsGroupHeaderHotTracked;
    // ssNormal and ssDisabled both select the plain header styles.
    return active ? dsGroupHeaderActive : dsGroupHeader;
}

TnbDefaultStyleIndex LinkDefaultStyle(TnbStyleState state) {
    static constexpr TnbDefaultStyleIndex kByState[] = {dsItem, dsItemHotTracked, dsItemPressed, dsItemDisabled};
    // The table follows the state order, so ssDisabled (3) gives dsItemDisabled.
    return kByState[state];
}

TnbDefaultStyleIndex ScrollButtonDefaultStyle(TnbStyleState state) {
    if (state == ssPressed) return dsButtonPressed;
    // ssDisabled falls through to dsButton.
    return state == ssHotTracked ? dsButtonHotTracked : dsButton;
}
