// TPicture and the registry of graphic classes, the canvas's tools, and colours.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "graphics/JPEG.h"
#include "testsupport/TestSupport.h"

namespace {

// A graphic class of a test: stores one byte, the "size".
class TTestGraphic : public TGraphic {
public:
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTestGraphic>(); }
    std::string ClassName() const override { return "TTestGraphic"; }
    // Width and height share the one size_ field, so setting either resizes both, and a size of 0
    // makes the graphic empty.
    bool Empty() const override { return size_ == 0; }
    int32_t Width() const override { return size_; }
    int32_t Height() const override { return size_; }
    void SetWidth(int32_t w) override { size_ = w; }
    void SetHeight(int32_t h) override { size_ = h; }
    // The stream format is a single byte, so only sizes 0 to 255 round-trip; SaveToStream
    // truncates, for example 300 is written as 44.
    void LoadFromStream(TStream& stream) override {
        uint8_t b = 0;
        stream.ReadBuffer(&b, 1);
        size_ = b;
        // Reports the new size through Changed; the first test expects the picture's OnChange to
        // fire at least once when it loads this graphic.
        Changed(this);
    }
    void SaveToStream(TStream& stream) override {
        uint8_t b = uint8_t(size_);
        stream.WriteBuffer(&b, 1);
    }
    // Fills the whole target rectangle red, which is what a bitmap assigned from this graphic ends
    // up holding.
    void Draw(TCanvas& canvas, const TRect& rect) override {
        canvas.Brush().SetColor(clRed);
        canvas.FillRect(rect);
    }
    // Only another TTestGraphic is copied here; any other source is handed to TGraphic::Assign.
    void Assign(const TPersistent& source) override {
        if (auto* g = dynamic_cast<const TTestGraphic*>(&source)) {
            size_ = g->size_;
            return;
        }
        TGraphic::Assign(source);
    }
    int32_t size_ = 0;
};

TEST(Picture, LoadsFilesByRegisteredExtension) {
    testsupport::TempDir dir;
    // The file holds the single byte 5, and its upper-case extension still has to match the
    // lower-case registration.
    gtest_graphics::WriteFile(dir.File("a.TGX"), {5});
    TPicture picture;
    // Before registration the extension is unknown, so loading throws instead of guessing a class.
    EXPECT_THROW(picture.LoadFromFile(dir.File("a.TGX")), EInvalidGraphic);
    // The extension is registered without a leading dot; lookups accept both forms, as the second
    // test shows with "BMP" and ".jpeg".
    TPicture::RegisterFileFormat("tgx", "Test graphics", GraphicClassOf<TTestGraphic>("TTestGraphic"));
    int changes = 0;
    picture.OnChange = [&](TObject*) { ++changes; };
    picture.LoadFromFile(dir.File("a.TGX"));
    ASSERT_NE(dynamic_cast<TTestGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_GT(changes, 0);
    EXPECT_NE(TPicture::FindGraphicClass("TTestGraphic"), nullptr);

    // Asking a picture that holds another graphic for a bitmap replaces it with an empty bitmap.
    TBitmap& bitmap = picture.Bitmap();
    EXPECT_TRUE(bitmap.Empty());

    // A bitmap drawn from a graphic that has no AssignTo of its own.
    TTestGraphic graphic;
    graphic.size_ = 3;
    TBitmap drawn;
    // The bitmap takes the graphic's 3 x 3 size and paints it through Draw, so every pixel,
    // including (2, 2), becomes red.
    drawn.Assign(graphic);
    EXPECT_EQ(drawn.Width(), 3);
    EXPECT_EQ(drawn.Canvas().Pixels(2, 2), clRed);

    // After unregistering, both the extension lookup and loading fail, and the error names the
    // extension lower-cased with its dot.
    TPicture::UnregisterGraphicClass("TTestGraphic");
    EXPECT_EQ(TPicture::GraphicClassForExtension(".tgx"), nullptr);
    try {
        picture.LoadFromFile(dir.File("a.TGX"));
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Unknown picture file extension (.tgx)");
    }
}

TEST(Picture, BuiltInFormatsAndCopies) {
    EXPECT_EQ(TPicture::GraphicClassForExtension("BMP")->ClassName, "TBitmap");
    EXPECT_EQ(TPicture::GraphicClassForExtension(".jpeg")->ClassName, "TJPEGImage");
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_BITMAP));

    testsupport::TempDir dir;
    TBitmap b;
    b.SetSize(4, 3);
    b.Canvas().SetPixels(1, 1, clBlue);
    b.SaveToFile(dir.File("p.bmp"));
    TPicture picture;
    picture.LoadFromFile(dir.File("p.bmp"));
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Bitmap().Canvas().Pixels(1, 1), clBlue);

    TJPEGImage jpeg;
    jpeg.Assign(b);
    jpeg.SaveToFile(dir.File("p.jpg"));
    picture.LoadFromFile(dir.File("p.jpg"));
    ASSERT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    // The JPEG keeps the 4 x 3 size of the bitmap it was assigned from.
    EXPECT_EQ(picture.Height(), 3);

    // Assign copies the graphic; the copy is independent and equal.
    TPicture copy;
    copy.Assign(picture);
    // Distinct pointers show Assign made a new graphic rather than sharing the source's.
    ASSERT_NE(copy.Graphic(), picture.Graphic());
    EXPECT_TRUE(copy.Graphic()->Equals(*picture.Graphic()));
    TBitmap target;
    target.Assign(copy);   // a picture hands over its graphic
    EXPECT_EQ(target.Width(), 4);

    // The clipboard form of a bitmap is a copy of its handle.
    uint16_t format = 0;
    THandle data = 0;
    HPALETTE palette = nullptr;
    // The returned handle belongs to the caller, which is why it is deleted once the paste has
    // read it.
    b.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    TPicture pasted;
    pasted.LoadFromClipboardFormat(format, data, palette);
    EXPECT_EQ(pasted.Bitmap().Canvas().Pixels(1, 1), clBlue);
    DeleteObject(reinterpret_cast<HBITMAP>(data));
    // A clipboard format that no graphic class supports throws EInvalidGraphic.
    EXPECT_THROW(pasted.LoadFromClipboardFormat(0xC123, data, nullptr), EInvalidGraphic);
}

TEST(Canvas, ToolsAndColours) {
    EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(15));
    EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
    // clNone is not a real colour and passes through ColorToRGB unchanged.
    EXPECT_EQ(ColorToRGB(clNone), COLORREF(clNone));

    TBitmap b;
    b.SetSize(6, 6);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clBtnFace);                  // system colours resolve when drawn
    c.FillRect(Rect(0, 0, 6, 6));
    EXPECT_EQ(c.Pixels(3, 3), TColor(GetSysColor(15)));
    // A 3-pixel pen along row 3 covers rows 2 to 4, so row 1 keeps the button-face fill.
    c.Pen().SetWidth(3);
    c.Pen().SetColor(clBlack);
    c.MoveTo(1, 3);
    c.LineTo(5, 3);
    EXPECT_EQ(c.Pixels(1, 2), clBlack);             // a 3-pixel pen covers the rows above and below
    EXPECT_EQ(c.Pixels(4, 4), clBlack);
    EXPECT_EQ(c.Pixels(4, 1), TColor(GetSysColor(15)));
    EXPECT_EQ(c.PenPos(), Point(5, 3));
    c.Brush().SetStyle(TBrushStyle::bsClear);       // a clear brush paints nothing
    c.FillRect(Rect(0, 0, 6, 6));
    EXPECT_EQ(c.Pixels(0, 0), TColor(GetSysColor(15)));
    // A clear brush also switches the canvas's background mode to TRANSPARENT.
    EXPECT_EQ(GetBkMode(c.Handle()), TRANSPARENT);
    c.Pen().SetStyle(TPenStyle::psClear);
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.Brush().SetColor(clGreen);
    c.Polygon({Point(0, 0), Point(6, 0), Point(6, 6), Point(0, 6)});
    EXPECT_EQ(c.Pixels(5, 5), clGreen);
    // Selecting a solid clGreen brush sets the background colour to clGreen's RGB(0, 128, 0).
    EXPECT_EQ(GetBkColor(c.Handle()), RGB(0, 128, 0));

    // CopyRect with a turned-round source rectangle mirrors.
    TBitmap mirror;
    mirror.SetSize(2, 1);
    mirror.Canvas().SetPixels(0, 0, clRed);
    mirror.Canvas().SetPixels(1, 0, clBlue);
    // The source rectangle runs from x 2 back to 0, so destination pixel 0 takes source pixel 1
    // (blue) and pixel 1 takes red.
    c.CopyRect(Rect(0, 0, 2, 1), mirror.Canvas(), Rect(2, 0, 0, 1));
    EXPECT_EQ(c.Pixels(0, 0), clBlue);
    EXPECT_EQ(c.Pixels(1, 0), clRed);
    // With cmSrcInvert the copy XORs, so blue over red gives RGB(255, 0, 255) at (0, 0).
    c.SetCopyMode(cmSrcInvert);
    c.CopyRect(Rect(0, 0, 2, 1), mirror.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(c.Pixels(0, 0), TColor(RGB(255, 0, 255)));
}

}  // namespace
