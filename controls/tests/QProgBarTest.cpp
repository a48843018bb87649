// The segmented progress bar: pixel ends, block maps, colour maths and the painted pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "controls/QProgBar.h"
#include "forms/Forms.h"

namespace {

struct Bar {
    TForm form;
    TQProgressBar* bar;
    Bar() : bar(new TQProgressBar(&form)) { bar->SetParent(&form); }
    // The painted bar; row `y` as 'L' (lime), 'G' (grey), 'w' (white) or '?' per column.
    std::string Row(int y) {
        TBitmap out;
        out.SetPixelFormat(TPixelFormat::pf24bit);
        out.SetSize(bar->Width(), bar->Height());
        bar->PaintTo(out.Canvas(), 0, 0);
        std::string row;
        for (int x = 0; x < bar->Width(); ++x) {
            TColor c = out.Canvas().Pixels(x, y);
            row += c == 0x00FF00 ? 'L' : c == 0x808080 ? 'G' : c == 0xFFFFFF ? 'w' : '?';
        }
        return row;
    }
};

}  // namespace

TEST(QProgressBar, PixelEndsOfTheExamples) {
    struct Row { int maximum, position, pixelEnd; double percentage; };
    const Row rows[] = {
        {200, 100, 30, 50}, {100, 1, 5, 1}, {100, 150, 60, 100}, {100, 0, 0, 0}, {100, -5, 0, 0},
        {120, 61, 30, 61 * 100.0 / 120},   // p = 30.5 rounds to even
        {120, 63, 32, 52.5},               // p = 31.5 rounds to even
    };
    for (const Row& row : rows) {
        Bar b;
        b.bar->SetMaximum(row.maximum);
        b.bar->SetPosition(row.position);
        EXPECT_EQ(b.bar->BarLength(), 60);
        EXPECT_EQ(b.bar->PixelEnd(), row.pixelEnd) << row.position << "/" << row.maximum;
        if (row.position > 0) {
            EXPECT_DOUBLE_EQ(b.bar->Percentage(), row.percentage);
        }
        EXPECT_EQ(b.bar->position(), row.position);
    }
}

TEST(QProgressBar, PaintsColumnsThreeToThePixelEnd) {
    Bar b;
    b.bar->SetMaximum(200);
    b.bar->SetPosition(100);
    std::string row = b.Row(8);
    EXPECT_EQ(row.substr(1, 2), "ww");
    EXPECT_EQ(row.substr(3, 28), std::string(28, 'L'));
    EXPECT_EQ(row.substr(31, 30), std::string(30, 'w'));
    // Rows 3 to 12 are the bar's thickness.
    EXPECT_EQ(b.Row(3)[10], 'L');
    EXPECT_EQ(b.Row(12)[10], 'L');
    EXPECT_EQ(b.Row(2)[10], 'w');
    EXPECT_EQ(b.Row(13)[10], 'w');

    // Setting the maximum keeps the drawn length until the next position write.
    b.bar->SetMaximum(400);
    EXPECT_EQ(b.bar->PixelEnd(), 30);
    b.bar->SetPosition(b.bar->position());
    EXPECT_EQ(b.bar->PixelEnd(), 15);
}

TEST(QProgressBar, BlocksGapsAndFullBlocks) {
    Bar b;
    b.bar->SetBlockSize(1);
    b.bar->SetSpaceSize(1);
    b.bar->SetPosition(100);
    std::string row = b.Row(8);
    EXPECT_EQ(row.substr(3, 8), "LwLwLwLw");

    // Blocks of 10 with gaps of 2: 3..12, 15..24, 27..36. The pixel end 20 lies inside the second.
    Bar full;
    full.bar->SetBlockSize(10);
    full.bar->SetSpaceSize(2);
    full.bar->SetShowFullBlock(true);
    full.bar->SetMaximum(60);
    full.bar->SetPosition(20);
    ASSERT_EQ(full.bar->PixelEnd(), 20);
    std::string hidden = full.Row(8);
    EXPECT_EQ(hidden.substr(3, 10), std::string(10, 'L'));
    EXPECT_EQ(hidden.substr(13, 24), std::string(24, 'w'));
    full.bar->SetShowInactivePos(true);
    std::string inactive = full.Row(8);
    EXPECT_EQ(inactive.substr(3, 10), std::string(10, 'L'));
    EXPECT_EQ(inactive.substr(13, 2), "ww");
    EXPECT_EQ(inactive.substr(15, 10), std::string(10, 'G'));
    EXPECT_EQ(inactive.substr(25, 2), "ww");
    EXPECT_EQ(inactive.substr(27, 10), std::string(10, 'G'));

    // Sizes beyond the bar are ignored; negative ones taken as positive.
    full.bar->SetBlockSize(61);
    EXPECT_EQ(full.bar->blockSize(), 10);
    full.bar->SetBlockSize(-4);
    EXPECT_EQ(full.bar->blockSize(), 4);
}

TEST(QProgressBar, VerticalBarsGrowFromTheBottom) {
    Bar b;
    b.bar->SetOrientation(TQBarOrientation::boVertical);
    EXPECT_EQ(b.bar->Width(), 16);
    EXPECT_EQ(b.bar->Height(), 64);
    EXPECT_EQ(b.bar->Margin(), 2);
    b.bar->SetMaximum(200);
    b.bar->SetPosition(100);
    TBitmap out;
    out.SetPixelFormat(TPixelFormat::pf24bit);
    out.SetSize(16, 64);
    b.bar->PaintTo(out.Canvas(), 0, 0);
    // Rows 59 (L - 1) up to 64 - 30 = 34 are filled.
    EXPECT_EQ(out.Canvas().Pixels(8, 59), TColor(0x00FF00));
    EXPECT_EQ(out.Canvas().Pixels(8, 34), TColor(0x00FF00));
    EXPECT_EQ(out.Canvas().Pixels(8, 33), TColor(0xFFFFFF));

    Bar thin;
    thin.bar->SetBounds(0, 0, 64, 8);
    thin.bar->SetOrientation(TQBarOrientation::boHorizontal);
    EXPECT_EQ(thin.bar->Margin(), 1);
    EXPECT_EQ(thin.bar->BarLength(), 62);
}

TEST(QProgressBar, ColourMaths) {
    // Integer maths: grey 128 comes back as 127 (120 * 255 div 240).
    struct Row { TColor rgb; int h, l, s; TColor back; };
    const Row rows[] = {
        {0x0000FF, 0, 120, 240, 0x0000FF}, {0x00FF00, 80, 120, 240, 0x00FF00}, {0xFF0000, 160, 120, 240, 0xFF0000},
        {0x808080, 160, 120, 0, 0x7F7F7F}, {0xFFFFFF, 160, 240, 0, 0xFFFFFF}, {0x000000, 160, 0, 0, 0x000000},
        {0x743C00, 139, 55, 240, 0x753E00},   // worked by hand from the formulas
    };
    for (const Row& row : rows) {
        THLS hls = RGBToHLS(row.rgb);
        EXPECT_EQ(int(hls.H), row.h) << std::hex << row.rgb;
        EXPECT_EQ(int(hls.L), row.l) << std::hex << row.rgb;
        EXPECT_EQ(int(hls.S), row.s) << std::hex << row.rgb;
        EXPECT_EQ(HLSToRGB(hls), row.back);
    }
    // Glass lime at the top edge: lightness round(164.6) = 165 at hue 80, saturation 240.
    EXPECT_EQ(TQProgressBar::CylinderColumn(0x00FF00, 13, TQBarLook::blGlass).front(), TColor(0x60FF60));
    // Gradient bytes move by truncated steps: half way from black to 0x0A14FF.
    EXPECT_EQ(TQProgressBar::GradientColour(0x000000, 0x0A14FF, 30, 60, false), TColor(0x050A7F));
    EXPECT_EQ(TQProgressBar::GradientColour(0x0A14FF, 0x000000, 30, 60, false), TColor(0x050A80));
    EXPECT_EQ(TQProgressBar::GradientColour(0x000000, 0x0A14FF, 60, 60, false), TColor(0x0A14FF));
}

TEST(QProgressBar, HintsCaptionsAndHidingWhenFull) {
    Bar b;
    b.bar->SetAutoHint(true);
    b.bar->SetShowPosAsPct(true);
    b.bar->SetMaximum(200);
    b.bar->SetPosition(50);
    EXPECT_EQ(b.bar->Hint(), u"25 %");
    b.bar->SetShowPosAsPct(false);
    b.bar->SetPosition(51);
    EXPECT_EQ(b.bar->Hint(), u"51");
    b.bar->SetAutoCaption(true);
    b.Row(0);
    EXPECT_EQ(b.bar->caption(), u"51");

    b.bar->SetHideOnTerminate(true);
    b.bar->SetPosition(199);
    EXPECT_TRUE(b.bar->Visible());
    b.bar->SetPosition(200);
    EXPECT_FALSE(b.bar->Visible());
}

TEST(QProgressBar, BarsSmallerThanTheirMarginsPaintWithoutFault) {
    // Sizes where the bar has no length or thickness left: every look and position must paint
    // inside the control (the sanitizers watch the column look-ups).
    const int sizes[][2] = {{1, 1}, {3, 3}, {4, 16}, {5, 2}, {64, 1}};
    for (const auto& size : sizes) {
        for (TQBarOrientation orientation : {TQBarOrientation::boHorizontal, TQBarOrientation::boVertical}) {
            Bar b;
            b.bar->SetBounds(0, 0, size[0], size[1]);
            b.bar->SetOrientation(orientation);
            b.bar->SetBarKind(TQBarKind::bkCylinder);
            b.bar->SetShowInactivePos(true);
            b.bar->SetInvertInactPos(true);
            b.bar->SetBlockSize(1);
            b.bar->SetSpaceSize(1);
            b.bar->SetShowFullBlock(true);
            for (int position : {-1, 0, 1, 50, 100, 1000}) {
                b.bar->SetPosition(position);
                b.Row(0);
            }
            EXPECT_LE(b.bar->PixelEnd(), std::max(b.bar->BarLength(), 0) + 5);
        }
    }
}

namespace {

// Counts the bar's paints.
class TCountedBar : public TQProgressBar {
public:
    using TQProgressBar::TQProgressBar;
    int Paints = 0;

protected:
    void Paint() override {
        ++Paints;
        TQProgressBar::Paint();
    }
};

}  // namespace

// Each drawn pixel is its column's colour across the bar (filled as rectangles of one colour),
// for shaded, graded and inactive parts in both orientations.
TEST(QProgressBar, PaintsEachColumnsColours) {
    for (const bool vertical : {false, true}) {
        Bar b;
        b.bar->SetBounds(0, 0, vertical ? 16 : 64, vertical ? 64 : 16);
        if (vertical) b.bar->SetOrientation(TQBarOrientation::boVertical);
        b.bar->SetBarKind(TQBarKind::bkCylinder);
        b.bar->SetStartColor(0x0000C0);
        b.bar->SetFinalColor(0xC08000);
        b.bar->SetShowInactivePos(true);
        b.bar->SetMaximum(100);
        b.bar->SetPosition(50);
        TBitmap out;
        out.SetPixelFormat(TPixelFormat::pf24bit);
        out.SetSize(b.bar->Width(), b.bar->Height());
        b.bar->PaintTo(out.Canvas(), 0, 0);
        const int margin = 2 * b.bar->Margin(), end = b.bar->PixelEnd();
        int checked = 0;
        for (int i = margin + 2; i < b.bar->BarLength() - 1; ++i) {
            // Along the bar: columns 3 to the pixel end are active, those after inactive.
            const int along = vertical ? b.bar->Height() - 1 - i : i;
            if (vertical ? along < b.bar->Height() - end || along > b.bar->BarLength() - 1 : along > end) continue;
            const TCLRArray& colours = b.bar->Column(along);
            for (int k = margin - 1; k + margin <= (vertical ? b.bar->Width() : b.bar->Height()); ++k) {
                const TColor shown = vertical ? out.Canvas().Pixels(k, along) : out.Canvas().Pixels(along, k);
                EXPECT_EQ(shown, colours.at(size_t(k))) << vertical << " " << along << " " << k;
                ++checked;
            }
        }
        EXPECT_GT(checked, 100);
        const int inactiveAt = vertical ? b.bar->Height() - end - 4 : end + 4;
        const int k = margin + 1;
        EXPECT_EQ(vertical ? out.Canvas().Pixels(k, inactiveAt) : out.Canvas().Pixels(inactiveAt, k),
                  b.bar->InactiveColumn().at(size_t(k)));
    }
}

// A position that leaves the filled length as it was (in whole pixels) repaints nothing.
TEST(QProgressBar, RepaintsOnlyWhenTheFilledLengthChanges) {
    TForm form;
    form.SetBounds(0, 0, 300, 60);
    auto* bar = new TCountedBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 204, 18);   // 200 pixels long
    bar->SetMaximum(1000);
    form.Show();
    Application().ProcessMessages();
    const auto paintsAfter = [&](int position) {
        const int before = bar->Paints;
        bar->SetPosition(position);
        for (int round = 0; round < 3; ++round) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return bar->Paints - before;
    };
    EXPECT_EQ(paintsAfter(500), 1);   // 100 pixels
    EXPECT_EQ(paintsAfter(501), 0);   // 100.2 pixels
    EXPECT_EQ(paintsAfter(510), 1);   // 102 pixels
    bar->SetMaximum(1000);
    EXPECT_EQ(paintsAfter(510), 0);
}
