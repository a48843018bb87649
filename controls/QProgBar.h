// A progress bar drawn from precomputed colour columns: flat or shaded like a
// cylinder, a gradient along its length, blocks with gaps, an inactive part, a rounded frame,
// a caption, and hiding itself once full.
#pragma once

#include <memory>
#include <vector>

#include "forms/Controls.h"

enum class TQBarOrientation { boHorizontal, boVertical };
enum class TQBarKind { bkFlat, bkCylinder };
enum class TQBarLook { blMetal, blGlass };
using TCLRArray = std::vector<TColor>;

// Integer RGB <-> HLS with hue, lightness and saturation on 0..240 and channels on 0..255.
struct THLS { uint8_t H, L, S; };
THLS RGBToHLS(TColor color);
TColor HLSToRGB(THLS hls);

class TQProgressBar : public TCustomControl {
public:
    explicit TQProgressBar(TComponent* owner = nullptr);
    ~TQProgressBar() override;

    TQBarOrientation orientation() const { return orientation_; }
    void SetOrientation(TQBarOrientation value);
    TQBarKind barKind() const { return barKind_; }
    void SetBarKind(TQBarKind value);
    TQBarLook barLook() const { return barLook_; }
    void SetBarLook(TQBarLook value);
    bool roundCorner() const { return radius_ != 0; }
    void SetRoundCorner(bool value);
    TColor backgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor value);
    // Writes both start and final colour: a bar of one colour.
    TColor barColor() const { return startColor_; }
    void SetBarColor(TColor value);
    TColor startColor() const { return startColor_; }
    void SetStartColor(TColor value);
    TColor finalColor() const { return finalColor_; }
    void SetFinalColor(TColor value);
    bool showInactivePos() const { return showInactivePos_; }
    void SetShowInactivePos(bool value);
    bool invertInactPos() const { return invertInactPos_; }
    void SetInvertInactPos(bool value);
    TColor inactivePosColor() const { return inactivePosColor_; }
    void SetInactivePosColor(TColor value);
    bool shaped() const { return shaped_; }
    void SetShaped(bool value);
    TColor shapeColor() const { return shapeColor_; }
    void SetShapeColor(TColor value);
    int blockSize() const { return blockSize_; }
    void SetBlockSize(int value);
    int spaceSize() const { return spaceSize_; }
    void SetSpaceSize(int value);
    bool showFullBlock() const { return showFullBlock_; }
    void SetShowFullBlock(bool value);
    int maximum() const { return maximum_; }
    // Negative values become 0; the drawn length follows at the next position write.
    void SetMaximum(int value);
    int position() const { return position_; }
    void SetPosition(int value);
    bool hideOnTerminate() const { return hideOnTerminate_; }
    void SetHideOnTerminate(bool value) { hideOnTerminate_ = value; }
    const WideString& caption() const { return caption_; }
    void SetCaptionText(const WideString& value);
    TAlignment captionAlign() const { return captionAlign_; }
    void SetCaptionAlign(TAlignment value);
    TFont& font() { return *captionFont_; }
    void SetCaptionFont(const TFont& value);
    bool AutoCaption() const { return autoCaption_; }
    void SetAutoCaption(bool value);
    bool AutoHint() const { return autoHint_; }
    void SetAutoHint(bool value) { autoHint_ = value; }
    bool ShowPosAsPct() const { return showPosAsPct_; }
    void SetShowPosAsPct(bool value) { showPosAsPct_ = value; }

    // Derived state, for painting and its tests.
    int Margin() const { return margin_; }
    int BarLength() const { return length_; }
    int PixelEnd() const { return pixelEnd_; }
    double Percentage() const { return percentage_; }
    const TCLRArray& Column(int index) const { return columns_.at(size_t(index)); }
    const TCLRArray& InactiveColumn() const { return inactive_; }

    // The gradient colour at index i of 0..length, byte by byte from a to b.
    static TColor GradientColour(TColor a, TColor b, int i, int length, bool singleColour);
    // Count colours of c shaded across the thickness of a cylinder.
    static TCLRArray CylinderColumn(TColor c, int count, TQBarLook look);
    std::string ClassName() const override { return "TQProgressBar"; }

protected:
    void Paint() override;
    void Resize() override;

private:
    struct TBlockEntry { bool InBlock = false; int End = 0; };
    // A line of the bar to draw: its position along the bar and its colours across it.
    struct TDrawnLine { int Index; const TCLRArray* Colours; };
    bool BlocksOn() const { return blockSize_ > 0 && spaceSize_ > 0; }
    int ThicknessDimension() const { return orientation_ == TQBarOrientation::boHorizontal ? Height() : Width(); }
    void ComputeLength();
    void BuildColours();
    void BuildBlocks();
    void DrawLine(int index, bool active, std::vector<TDrawnLine>& lines) const;
    void FillLines(const std::vector<TDrawnLine>& lines);
    bool BlockDrawn(int index, bool completed, bool& active) const;

    TQBarOrientation orientation_ = TQBarOrientation::boHorizontal;
    TQBarKind barKind_ = TQBarKind::bkFlat;
    TQBarLook barLook_ = TQBarLook::blMetal;
    int radius_ = 5;
    TColor backgroundColor_ = 0xFFFFFF;
    TColor startColor_ = 0x00FF00;
    TColor finalColor_ = 0x00FF00;
    bool showInactivePos_ = false;
    bool invertInactPos_ = false;
    TColor inactivePosColor_ = 0x808080;
    bool shaped_ = true;
    TColor shapeColor_ = 0x743C00;
    int blockSize_ = 0;
    int spaceSize_ = 0;
    bool showFullBlock_ = false;
    int maximum_ = 100;
    int position_ = 0;
    bool hideOnTerminate_ = false;
    WideString caption_;
    TAlignment captionAlign_ = TAlignment::taLeftJustify;
    std::unique_ptr<TFont> captionFont_;
    bool autoCaption_ = false;
    bool autoHint_ = false;
    bool showPosAsPct_ = false;

    int margin_ = 2;
    int doubleMargin_ = 4;
    int length_ = 0;
    int thickness_ = 0;
    int smallestEnd_ = 5;
    int pixelEnd_ = 0;
    double percentage_ = 0;
    std::vector<TCLRArray> columns_;
    TCLRArray inactive_;
    std::vector<TBlockEntry> blocks_;
    bool singleColour_ = true;
    bool suspended_ = false;
    int captionX_ = 0, captionY_ = 0;
    bool hasCaption_ = false;
};
