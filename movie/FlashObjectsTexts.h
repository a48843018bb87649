// Texts of the movie builder: TFlashText is written as a static text laid out from its font's
// glyph advances (DefineText, or DefineText2 for a translucent colour) or, when dynamic, as an
// edit field (DefineEditText).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsFonts.h"
#include "swf/SWFObjectsTexts.h"

class TFlashText : public TFlashVisualObject {
public:
    explicit TFlashText(TFlashMovie* Movie, const std::string& Text = "");
    // An auto-sized point text anchored at Origin (API units).
    TFlashText(TFlashMovie* Movie, const std::u16string& Text, uint32_t Color, TFlashFont* Font,
               const TPoint& Origin, uint8_t Align);
    // A text laid out in Bounds (API units).
    TFlashText(TFlashMovie* Movie, const std::u16string& Text, uint32_t Color, TFlashFont* Font,
               const TRect& Bounds);

    bool AutoSize = false;
    bool Border = false;
    bool Multiline = false;
    bool NoSelect = false;
    bool Password = false;
    bool ReadOnly = false;
    bool WordWrap = false;
    bool HasColor = false;
    std::string VariableName;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return Dynamic_ ? 4 : 3; }
    // EWriteError for a static text whose font lacks a glyph of its string.
    void WriteToStream(TBitsEngine& BE) override;
    // Flags, layout and colour from attributes; bounds ("XMax" present) or an anchor point
    // ("XMin", "YMin", required then) in XML units times the movie's unit; the font by
    // "FontIDStr" or "FontID", else a child "Font" or the movie's last font; the string from the
    // child "Value"; "Depth" places the text.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    void SetText(const std::string& Value);
    const std::string& GetText() const { return Text_; }
    void SetWideText(const std::u16string& Value);
    const std::u16string& GetWideText() const { return WideText_; }
    void SetFont(TFlashFont* Font);
    TFlashFont* GetFont() const { return Font_; }
    void SetAlign(uint8_t Value);
    uint8_t GetAlign() const { return Align_; }
    void SetHasLayout(bool Value);
    bool GetHasLayout() const { return HasLayout_; }
    void SetIndent(int32_t Value);
    int32_t GetIndent() const { return Indent_ / GetMultiplier(); }
    void SetLeading(int32_t Value);
    int32_t GetLeading() const { return Leading_ / GetMultiplier(); }
    void SetLeftMargin(int32_t Value);
    int32_t GetLeftMargin() const { return LeftMargin_ / GetMultiplier(); }
    void SetRightMargin(int32_t Value);
    int32_t GetRightMargin() const { return RightMargin_ / GetMultiplier(); }
    void SetCharSpacing(int32_t Value) { CharSpacing_ = Value * GetMultiplier(); }
    void SetFontHeight(int32_t Value) { FontHeight_ = uint16_t(Value * GetMultiplier()); }
    uint16_t GetFontHeight() const { return uint16_t(FontHeight_ / GetMultiplier()); }
    // True clears read-only and no-select.
    void SetDynamic(bool Value);
    bool GetDynamic() const { return Dynamic_; }
    // True also makes the text dynamic.
    void SetHTML(bool Value);
    bool GetHTML() const { return HTML_; }
    void SetMaxLength(int32_t Value);
    bool GetHasMaxLength() const { return HasMaxLength_; }
    // Also clears the font's device flag.
    void SetUseOutlines(bool Value);
    bool GetUseOutlines() const { return UseOutlines_; }
    void SetBounds(const TRect& Rect);
    TSWFRect& GetBounds() { return *Bounds_; }
    TPoint GetOrigin() const { return TPoint{OriginX_, OriginY_}; }
    // The colour; sets HasColor.
    TSWFRGBA& GetColor();
    TSWFMatrix& GetMatrix();

    // The font, bold and italic tags an HTML edit field's text is wrapped in.
    std::string HTMLPrefix() const;
    std::string HTMLSuffix() const;

private:
    void WriteDynamic(TBitsEngine& BE);
    void WriteStatic(TBitsEngine& BE);

    uint8_t Align_ = 0;
    std::unique_ptr<TSWFRect> Bounds_;
    int32_t CharSpacing_ = 0;
    std::unique_ptr<TSWFRGBA> Color_;
    bool Dynamic_ = false;
    TFlashFont* Font_ = nullptr;   // not owned
    bool HasLayout_ = false;
    bool HTML_ = false;
    int32_t Indent_ = 0, Leading_ = 0, LeftMargin_ = 0;
    std::unique_ptr<TSWFMatrix> Matrix_;
    int32_t MaxLength_ = 0;
    int32_t OriginX_ = 0, OriginY_ = 0;
    int32_t RightMargin_ = 0;
    std::string Text_;
    uint16_t FontHeight_ = 0;
    bool UseOutlines_ = false;
    std::u16string WideText_;
    bool HasMaxLength_ = false;
    bool PointText_ = false;
};
