// The main window's left pane: a navigation bar in the Office 2003 navigation-pane view with one
// group of two links that switch between the two task pages.
#include "app/FormBuilding.h"
#include "app/Languages.h"
#include "app/MainForm.h"
#include "app/MyShockwaveFlash.h"
#include "controls/UniExtCtrls.h"
#include "forms/ImgList.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarStyles.h"

namespace {

// The two 96 x 32 pictures of the pane's links, on a transparent fuchsia ground: the source
// format, an arrow and the target format. Index 0 is images to SWF, 1 is SWF to GIF.
void AddTaskPicture(TImageList& Images, const char16_t* From, const char16_t* To, TColor Accent) {
    TBitmap picture;
    picture.SetSize(96, 32);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush().SetColor(clFuchsia);
    canvas.FillRect(Rect(0, 0, 96, 32));
    canvas.Pen().SetColor(TColor(0x00404040));
    auto tile = [&canvas](int Left, TColor Fill, const char16_t* Text) {
        canvas.Brush().SetColor(Fill);
        canvas.RoundRect(Left, 2, Left + 36, 30, 6, 6);
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(8);
        canvas.Font().SetStyle(fsBold);
        canvas.Font().SetColor(clWhite);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        const TSize size = canvas.TextExtent(Text);
        canvas.TextOut(Left + (36 - size.cx) / 2, 16 - size.cy / 2, Text);
        canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    };
    tile(2, TColor(0x00808080), From);
    tile(58, Accent, To);
    // The arrow between the two tiles.
    canvas.Brush().SetColor(TColor(0x00404040));
    canvas.Polygon({{42, 13}, {48, 13}, {48, 9}, {55, 16}, {48, 23}, {48, 19}, {42, 19}});
    Images.AddMasked(picture, clFuchsia);
}

}  // namespace

void TFormMain::BuildNavPane() {
    PnlLeft = AddChild<TUniPanel>(*this, 0, 34, 276, 700);
    PnlLeft->SetAlign(TAlign::alLeft);
    PnlLeft->SetBevelOuter(TPanelBevel::bvNone);

    NavImages = new TImageList(this);
    NavImages->SetSize(96, 32);
    AddTaskPicture(*NavImages, u"IMG", u"SWF", TColor(0x00206CE0));
    AddTaskPicture(*NavImages, u"SWF", u"GIF", TColor(0x00409020));

    NavMain = AddChild<TnbNavBar>(*PnlLeft, 0, 0, 276, 700);
    NavMain->SetAlign(TAlign::alClient);
    // Reached by Tab like the controls of the pages; its keys switch the pages as its clicks do.
    NavMain->SetTabStop(true);
    NavMain->SetView(13);
    NavMain->SetShowGroupCaptions(false);
    NavMain->SetShowNavigationPaneOverflowPanelHints(false);
    NavMain->SetAllowSelectLinks(true);
    NavMain->SetLargeImages(NavImages);
    NavMain->SetDragCursor(nbcrDrag);
    NavMain->SetDragCopyCursor(nbcrDragCopy);
    NavMain->SetHotTrackedLinkCursor(nbcrLinks);
    NavMain->SetHotTrackedGroupCursor(crDefault);
    NavMain->SetDragDropFlags(fAllowDragLink | fAllowDropLink | fAllowDragGroup | fAllowDropGroup);
    TnbNavBarDefaultStyle& background = NavMain->DefaultStyles().GetStyle(dsBackground);
    background.SetBackColor(clWindow);
    background.SetBackColor2(clWindow);
    background.Font().SetHeight(-11);
    background.Font().SetColor(clWindowText);
    background.SetHAlignment(haLeft);
    TnbNavBarDefaultStyle& header = NavMain->DefaultStyles().GetStyle(dsNavigationPaneHeader);
    header.SetBackColor(clNone);
    header.SetBackColor2(clNone);
    header.Font().SetName("Arial");
    header.Font().SetHeight(-12);
    header.Font().SetStyle(fsBold);
    header.Font().SetColor(clNone);
    header.SetHAlignment(haCenter);

    NavMainGroup = NavMain->Groups().Add();
    NavMainGroup->SetName("NavMainGroup");
    NavMainGroup->SetExpandable(false);
    NavMainGroup->SetExpanded(false);
    NavMainGroup->SetShowCaption(false);
    NavMainGroup->SetShowExpandButton(false);
    NavMainGroup->SetUseSmallImages(true);
    NavMainGroup->SetLinksUseSmallImages(false);
    auto item = [this](const char* Name, int32_t LargeImage, std::function<void()> Click) {
        TnbNavBarItem* made = NavMain->Items().Add();
        made->SetName(Name);
        made->SetLargeImageIndex(LargeImage);
        made->SetSmallImageIndex(-1);
        made->OnClick = [Click](TObject*) { Click(); };
        NavMainGroup->CreateLink(made);
        return made;
    };
    NavSWF2GIF = item("NavSWF2GIF", 1, [this] { NavSWF2GIFClick(); });
    NavGIF2SWF = item("NavGIF2SWF", 0, [this] { NavGIF2SWFClick(); });
    NavMain->SetActiveGroupIndex(0);
    // The SWF-to-GIF page is shown first.
    NavMainGroup->SetSelectedLinkIndex(0);
}

void TFormMain::ApplyNavPaneLanguage(const TLanguageFile& Language) {
    NavMainGroup->SetCaption(Language.Text(u"Tasks"));
    NavSWF2GIF->SetCaption(Language.Text(u"SWF to Animated GIF"));
    NavGIF2SWF->SetCaption(Language.Text(u"GIF, BMP, PNG, JPG to SWF"));
}

// The movie preview plays only while its page shows.
void TFormMain::NavSWF2GIFClick() {
    PnlSWF->Show();
    PnlGIF->Hide();
    flashPlayerSWF->Play();
}

void TFormMain::NavGIF2SWFClick() {
    PnlGIF->Show();
    PnlSWF->Hide();
    flashPlayerSWF->Stop();
}
