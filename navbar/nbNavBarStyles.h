// Appearance records of the navigation bar: a style gives one element's background (two colours,
// two opacities, a gradient, a picture), font and text alignment. Each bar has twenty default
// styles whose values come from its view, and any number of named user styles that override the
// defaults only for the attributes they list as assigned.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "graphics/Graphics.h"
#include "navbar/nbNavBarBase.h"

// Names and order are those the form stream stores.
enum TnbBarStyleGradientMode : uint8_t { gmHorizontal, gmVertical, gmForwardDiagonal, gmBackwardDiagonal };
enum TnbBarStyleHAlignment : uint8_t { haLeft, haCenter, haRight };
enum TnbBarStyleVAlignment : uint8_t { vaTop, vaCenter, vaBottom };
// Bit numbers in the assigned-values set.
enum TnbBarStyleAssignedValue : uint8_t {
    savAlphaBlending, savAlphaBlending2, savBackColor, savBackColor2, savFont, savGradientMode,
    savHAlignment, savVAlignment, savImage
};
using TnbBarStyleAssignedValues = uint16_t;
constexpr TnbBarStyleAssignedValues SavBit(TnbBarStyleAssignedValue value) { return uint16_t(1u << value); }

// How much of the bar's layout a change invalidates.
enum TnbNavBarChangeType : uint8_t { doRecreate, doRecalc, doRedraw };

class TnbBaseNavBarStyle : public TPersistent {
public:
    using TChangeEvent = std::function<void(TnbBaseNavBarStyle* sender, TnbNavBarChangeType kind)>;

    explicit TnbBaseNavBarStyle(TPersistent* owner);
    ~TnbBaseNavBarStyle() override;
    TnbBaseNavBarStyle(const TnbBaseNavBarStyle&) = delete;
    TnbBaseNavBarStyle& operator=(const TnbBaseNavBarStyle&) = delete;
    std::string ClassName() const override { return "TnbBaseNavBarStyle"; }
    TPersistent* GetOwner() const { return owner_; }

    uint8_t AlphaBlending() const { return alphaBlending_; }
    void SetAlphaBlending(uint8_t value) { SetField(alphaBlending_, value, savAlphaBlending); }
    uint8_t AlphaBlending2() const { return alphaBlending2_; }
    void SetAlphaBlending2(uint8_t value) { SetField(alphaBlending2_, value, savAlphaBlending2); }
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor value) { SetField(backColor_, value, savBackColor); }
    TColor BackColor2() const { return backColor2_; }
    void SetBackColor2(TColor value) { SetField(backColor2_, value, savBackColor2); }
    TnbBarStyleGradientMode GradientMode() const { return gradientMode_; }
    void SetGradientMode(TnbBarStyleGradientMode value) { SetField(gradientMode_, value, savGradientMode); }
    TnbBarStyleHAlignment HAlignment() const { return hAlignment_; }
    void SetHAlignment(TnbBarStyleHAlignment value) { SetField(hAlignment_, value, savHAlignment); }
    TnbBarStyleVAlignment VAlignment() const { return vAlignment_; }
    void SetVAlignment(TnbBarStyleVAlignment value) { SetField(vAlignment_, value, savVAlignment); }
    TFont& Font() const { return *font_; }
    void SetFont(const TFont& font);
    TPicture& Image() const { return *image_; }
    void SetImage(const TPicture& picture);
    TnbBarStyleAssignedValues AssignedValues() const { return assignedValues_; }

    void Assign(const TPersistent& source) override;
    // Back to the values of a fresh reset: white, opaque, horizontal, the default font, no picture.
    void ResetValues();

    virtual bool IsAssignedValuesTracked() const { return true; }
    virtual void Changed(TnbNavBarChangeType kind);

    TChangeEvent OnChange;

protected:
    void SetAssignedValuesRaw(TnbBarStyleAssignedValues value) { assignedValues_ = value; }

private:
    template <typename T>
    void SetField(T& field, T value, TnbBarStyleAssignedValue bit) {
        if (field == value) return;
        field = value;
        Track(bit);
        Changed(doRedraw);
    }
    void Track(TnbBarStyleAssignedValue bit) {
        if (IsAssignedValuesTracked()) assignedValues_ |= SavBit(bit);
    }

    TPersistent* owner_;
    uint8_t alphaBlending_ = 255;
    uint8_t alphaBlending2_ = 255;
    TnbBarStyleAssignedValues assignedValues_ = 0;
    TColor backColor_ = clWhite;
    TColor backColor2_ = clWhite;
    TnbBarStyleGradientMode gradientMode_ = gmHorizontal;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPicture> image_;
    TnbBarStyleHAlignment hAlignment_ = haLeft;
    TnbBarStyleVAlignment vAlignment_ = vaCenter;
};

// A user style: the stored assigned-values set replaces the bits the other setters set.
class TnbNavBarStyle : public TnbBaseNavBarStyle {
public:
    using TnbBaseNavBarStyle::TnbBaseNavBarStyle;
    std::string ClassName() const override { return "TnbNavBarStyle"; }
    void SetAssignedValues(TnbBarStyleAssignedValues value);
};

class TnbNavBarDefaultStyles;

class TnbNavBarDefaultStyle : public TnbBaseNavBarStyle {
public:
    TnbNavBarDefaultStyle(TnbNavBarDefaultStyles* owner, std::function<void()> resetProc);
    std::string ClassName() const override { return "TnbNavBarDefaultStyle"; }
    // True while the style holds the values its view gave it; it alone decides whether the style
    // is stored and whether a reset of unchanged styles touches it.
    bool DefaultValues() const { return defaultValues_; }
    void Changed(TnbNavBarChangeType kind) override;
    void ResetToDefault(bool onlyUnchanged);

private:
    TnbNavBarDefaultStyles* styles_;
    std::function<void()> resetProc_;
    bool defaultValues_ = true;
};

// Indexes of the twenty default styles.
enum TnbDefaultStyleIndex : int {
    dsBackground, dsButton, dsButtonPressed, dsButtonHotTracked, dsGroupBackground, dsGroupControl,
    dsGroupHeader, dsGroupHeaderActive, dsGroupHeaderActiveHotTracked, dsGroupHeaderActivePressed,
    dsGroupHeaderHotTracked, dsGroupHeaderPressed, dsHint, dsItem, dsItemDisabled, dsItemHotTracked,
    dsItemPressed, dsDropTargetGroup, dsDropTargetLink, dsNavigationPaneHeader, dsDefaultStyleCount
};

class TnbNavBarDefaultStyles : public TPersistent {
public:
    using TChangeEvent = std::function<void(TnbNavBarDefaultStyles* sender, TnbNavBarChangeType kind)>;
    // Puts default style index back to the current view's value.
    using TResetProc = std::function<void(TnbNavBarDefaultStyles& styles, int index)>;

    explicit TnbNavBarDefaultStyles(TComponent* bar, TResetProc reset);
    ~TnbNavBarDefaultStyles() override;
    std::string ClassName() const override { return "TnbNavBarDefaultStyles"; }
    TComponent* Bar() const { return bar_; }

    TnbNavBarDefaultStyle& GetStyle(int index) const { return *styles_.at(size_t(index)); }
    void SetStyle(int index, const TnbBaseNavBarStyle& source) { GetStyle(index).Assign(source); }
    // Written to a form stream only once customised.
    bool IsStyleStored(int index) const { return !GetStyle(index).DefaultValues(); }
    void Assign(const TPersistent& source) override;
    // Resets every style (or, with onlyUnchanged, those still at their view's values) without
    // reporting the single changes.
    void ResetStyles(bool onlyUnchanged);
    void StyleChanged(TnbNavBarChangeType kind);

    TChangeEvent OnChange;

private:
    TComponent* bar_;
    std::array<std::unique_ptr<TnbNavBarDefaultStyle>, dsDefaultStyleCount> styles_;
    int32_t updateCount_ = 0;
};

// The values the plain view gives default style index (styles below it are already reset).
void ResetBaseDefaultStyle(TnbNavBarDefaultStyles& styles, int index);

class TnbNavBarStyleItem : public TnbNavBarComponentCollectionItem {
public:
    explicit TnbNavBarStyleItem(TComponent* owner = nullptr);
    ~TnbNavBarStyleItem() override;
    std::string ClassName() const override { return "TnbNavBarStyleItem"; }
    TnbNavBarStyle& Style() const { return *style_; }
    void SetStyle(const TnbBaseNavBarStyle& style);

protected:
    TlnfComponentCollection* GetCollectionFromParent(TComponent* parent) override;

private:
    std::unique_ptr<TnbNavBarStyle> style_;
};

class TnbNavBarStyles : public TnbNavBarComponentCollection {
public:
    explicit TnbNavBarStyles(TComponent* bar) : TnbNavBarComponentCollection(bar, ItemClassOf<TnbNavBarStyleItem>()) {}
    std::string ClassName() const override { return "TnbNavBarStyles"; }
    TnbNavBarStyleItem* Add() { return static_cast<TnbNavBarStyleItem*>(TnbNavBarComponentCollection::Add()); }
    TnbNavBarStyleItem* Items(int index) const { return static_cast<TnbNavBarStyleItem*>(TnbNavBarComponentCollection::Items(index)); }
};

// Attribute resolution: the user style's value when it lists the attribute as assigned, else the
// default style's.
const TnbBaseNavBarStyle& ResolveStyle(const TnbNavBarStyleItem* style, TnbBarStyleAssignedValue attribute,
                                       const TnbBaseNavBarStyle& defaultStyle);

// Text-drawing flags of a caption: alignment, single line and an ellipsis at the end.
uint32_t StyleTextFlags(TnbBarStyleHAlignment hAlignment, TnbBarStyleVAlignment vAlignment);

// Which of an element's references and default styles its state selects.
enum TnbStyleState : uint8_t { ssNormal, ssHotTracked, ssPressed, ssDisabled };
TnbDefaultStyleIndex GroupCaptionDefaultStyle(bool active, TnbStyleState state);
TnbDefaultStyleIndex LinkDefaultStyle(TnbStyleState state);
TnbDefaultStyleIndex ScrollButtonDefaultStyle(TnbStyleState state);
