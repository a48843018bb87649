// Panels, images, link labels and the bevel helper they share with the buttons.
#pragma once

#include <memory>

#include "forms/StdCtrls.h"

// Draws a bevel of `width` rings just inside rect: top and left in topColor, bottom and right in
// bottomColor; rect shrinks by the rings drawn.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

enum class TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum class TBorderStyle { bsNone, bsSingle };

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* owner = nullptr);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // Everything inside the border and the bevels, where aligned children go.
    TRect InnerRect() const;
    std::string ClassName() const override { return "TCustomPanel"; }

protected:
    void Paint() override;
    void AlignControls(TControl* control, TRect& rect) override;
    void TextChanged() override { Invalidate(); }

private:
    TPanelBevel bevelInner_ = TPanelBevel::bvNone;
    TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
    int bevelWidth_ = 1;
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
    TAlignment alignment_ = TAlignment::taCenter;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
    std::string ClassName() const override { return "TPanel"; }

protected:
    // Paint sets every pixel of the client area (its rings, then the inside), so the background
    // is not filled first.
    bool EraseBackground(TCanvas&) override { return true; }
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner = nullptr);
    ~TImage() override;
    TPicture& Picture() { return *picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    // Shrinks a picture that does not fit (and, with Stretch, grows one) keeping its aspect.
    bool Proportional() const { return proportional_; }
    void SetProportional(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    // Takes the picture's size whenever the picture changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    // Where the picture is drawn in the client area.
    TRect DestRect() const;
    std::string ClassName() const override { return "TImage"; }

protected:
    void Paint() override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> picture_;
    bool stretch_ = false;
    bool center_ = false;
    bool proportional_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};

// A text that opens what it names when clicked (OnClick): underlined in the link colour with the
// hand cursor, and a Tab stop, so that a keyboard user reaches it and opens it with Enter or
// Space. With the focus it frames its text with a dotted line.
class TLinkLabel : public TCustomControl {
public:
    explicit TLinkLabel(TComponent* owner = nullptr);
    // Long texts break between words inside the control's bounds.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    // The room the text takes at the control's width (or unbroken), with the focus frame's
    // margins around it.
    TSize TextExtent(const WideString& text) const;
    std::string ClassName() const override { return "TLinkLabel"; }

protected:
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void TextChanged() override { Invalidate(); }

private:
    uint32_t TextFlags() const;
    bool wordWrap_ = false;
    // A one-pixel bitmap whose canvas measures the text, made on first use and kept.
    mutable std::unique_ptr<TBitmap> probe_;
};
