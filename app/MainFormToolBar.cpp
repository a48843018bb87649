// The main window's tool bar: flat, captions beside the images. The three project buttons show
// their picture alone (their texts are hints), the update and help buttons picture and caption.
#include "app/FormBuilding.h"
#include "app/MainForm.h"
#include "controls/UniComCtrls.h"
#include "forms/ImgList.h"

namespace {

constexpr int ToolImageSize = 24;
const TColor Outline = TColor(0x00404040);

// Draws one picture on a transparent fuchsia ground and adds it to the list.
void AddToolPicture(TImageList& Images, const std::function<void(TCanvas&)>& Draw) {
    TBitmap picture;
    picture.SetSize(ToolImageSize, ToolImageSize);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush().SetColor(clFuchsia);
    canvas.FillRect(Rect(0, 0, ToolImageSize, ToolImageSize));
    canvas.Pen().SetColor(Outline);
    Draw(canvas);
    Images.AddMasked(picture, clFuchsia);
}

// A sheet of paper with its top right corner folded over.
void DrawPage(TCanvas& Canvas) {
    Canvas.Brush().SetColor(clWhite);
    Canvas.Polygon({{4, 1}, {14, 1}, {19, 6}, {19, 22}, {4, 22}});
    Canvas.Brush().SetColor(TColor(0x00D8D8D8));
    Canvas.Polygon({{14, 1}, {14, 6}, {19, 6}});
    Canvas.Pen().SetColor(TColor(0x00B0B0B0));
    for (int y = 9; y <= 18; y += 3) {
        Canvas.MoveTo(7, y);
        Canvas.LineTo(17, y);
    }
    Canvas.Pen().SetColor(Outline);
}

void DrawNewProject(TCanvas& Canvas) {
    DrawPage(Canvas);
    // A green plus in the lower right corner.
    Canvas.Brush().SetColor(TColor(0x0030A030));
    Canvas.Pen().SetColor(TColor(0x00207020));
    Canvas.Ellipse(12, 12, 24, 24);
    Canvas.Brush().SetColor(clWhite);
    Canvas.Pen().SetColor(clWhite);
    Canvas.FillRect(Rect(17, 14, 19, 22));
    Canvas.FillRect(Rect(14, 17, 22, 19));
}

void DrawOpenProject(TCanvas& Canvas) {
    // The folder's back with its tab, and the opened front leaning forward.
    Canvas.Brush().SetColor(TColor(0x0030A8E0));
    Canvas.Polygon({{1, 5}, {8, 5}, {10, 7}, {20, 7}, {20, 20}, {1, 20}});
    Canvas.Brush().SetColor(clWhite);
    Canvas.Rectangle(4, 9, 18, 16);
    Canvas.Brush().SetColor(TColor(0x0060D0F8));
    Canvas.Polygon({{1, 20}, {5, 11}, {23, 11}, {19, 20}});
}

void DrawSaveProject(TCanvas& Canvas) {
    // A disk: blue body, white label, grey shutter with its opening.
    Canvas.Brush().SetColor(TColor(0x00B06020));
    Canvas.Polygon({{2, 2}, {20, 2}, {22, 4}, {22, 22}, {2, 22}});
    Canvas.Brush().SetColor(clWhite);
    Canvas.Rectangle(5, 3, 19, 11);
    Canvas.Pen().SetColor(TColor(0x00B0B0B0));
    Canvas.MoveTo(7, 6);
    Canvas.LineTo(17, 6);
    Canvas.MoveTo(7, 8);
    Canvas.LineTo(17, 8);
    Canvas.Pen().SetColor(Outline);
    Canvas.Brush().SetColor(TColor(0x00C8C8C8));
    Canvas.Rectangle(6, 14, 18, 22);
    Canvas.Brush().SetColor(TColor(0x00B06020));
    Canvas.FillRect(Rect(13, 15, 16, 21));
}

void DrawUpdate(TCanvas& Canvas) {
    // A globe with a green arrow pointing down onto it.
    Canvas.Brush().SetColor(TColor(0x00E0A050));
    Canvas.Pen().SetColor(TColor(0x00905010));
    Canvas.Ellipse(1, 3, 21, 23);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    Canvas.Ellipse(6, 3, 16, 23);
    Canvas.MoveTo(11, 3);
    Canvas.LineTo(11, 23);
    Canvas.MoveTo(1, 13);
    Canvas.LineTo(21, 13);
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(TColor(0x0030B030));
    Canvas.Pen().SetColor(TColor(0x00207020));
    Canvas.Polygon({{15, 0}, {21, 0}, {21, 9}, {23, 9}, {18, 15}, {13, 9}, {15, 9}});
}

void DrawHelp(TCanvas& Canvas) {
    // A white question mark on a blue disc.
    Canvas.Brush().SetColor(TColor(0x00C06020));
    Canvas.Pen().SetColor(TColor(0x00803010));
    Canvas.Ellipse(1, 1, 23, 23);
    Canvas.Font().SetName("Arial");
    Canvas.Font().SetHeight(-18);
    Canvas.Font().SetStyle(fsBold);
    Canvas.Font().SetColor(clWhite);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const TSize size = Canvas.TextExtent(u"?");
    Canvas.TextOut((24 - size.cx) / 2, (24 - size.cy) / 2, u"?");
    Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

}  // namespace

void TFormMain::BuildToolBar() {
    ToolImages = new TImageList(this);
    ToolImages->SetSize(ToolImageSize, ToolImageSize);
    for (auto draw : {DrawNewProject, DrawOpenProject, DrawSaveProject, DrawUpdate, DrawHelp})
        AddToolPicture(*ToolImages, draw);

    ToolBarMain = AddChild<TToolBar>(*this, 0, 0, 1024, 34);
    ToolBarMain->SetAlign(TAlign::alTop);
    ToolBarMain->SetFlat(true);
    ToolBarMain->SetShowCaptions(true);
    ToolBarMain->SetList(true);
    ToolBarMain->SetImages(ToolImages);
    ToolBarMain->SetButtonWidth(90);
    ToolBarMain->SetButtonHeight(30);
    auto button = [this](int Image, std::function<void()> Click) {
        TUniToolButton* tool = AddChild<TUniToolButton>(*ToolBarMain, 0, 0, 90, 30);
        tool->SetImageIndex(Image);
        tool->SetShowHint(true);
        if (Click) tool->OnClick = [Click](TObject*) { Click(); };
        return tool;
    };
    btnNewProject = button(0, [this] { mnuNewProjectClick(); });
    btnOpenProject = button(1, [this] { mnuOpenProjectClick(); });
    btnSaveProjectAs = button(2, [this] { mnuSaveProjectAsClick(); });
    button(-1, nullptr)->SetStyle(TToolButtonStyle::tbsSeparator);
    btnUpdate = button(3, [this] { btnUpdateClick(); });
    btnHelpDoc = button(4, [this] { btnHelpDocClick(); });
}
