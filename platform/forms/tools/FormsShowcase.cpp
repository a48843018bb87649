// Shows one real window with a few controls on the display in use, then saves what the screen
// shows to $FLICKWRIGHT_ARTIFACTS/forms-showcase.png (run under xvfb-run where there is no
// display). Exits non-zero when the window could not be shown or the picture not saved.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

#include "forms/Buttons.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/QtBackend.h"
#include "forms/StdCtrls.h"

namespace {

// Makes a control of type T that is owned by owner and shown inside parent. The two differ for the
// controls in the panel and the group box: those use the panel or group as parent, while the form
// stays their owner.
template <typename T>
T* Place(TWinControl* parent, TComponent* owner, int left, int top, int width, int height) {
    auto* control = new T(owner);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

int main() {
    const char* folder = std::getenv("FLICKWRIGHT_ARTIFACTS");
    // An unset or empty FLICKWRIGHT_ARTIFACTS falls back to the current folder, which gives
    // "./forms-showcase.png".
    std::string target = std::string(folder && *folder ? folder : ".") + "/forms-showcase.png";

    TForm form;
    form.SetCaption(u"Flickwright controls");
    form.SetBounds(40, 40, 420, 300);

    TMainMenu menu(&form);
    // Each of the three top-level items gets one "Open..." sub-item, so every menu has something
    // to drop down.
    for (const char16_t* caption : {u"&File", u"&Convert", u"&Help"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        auto* sub = new TMenuItem(&form);
        sub->SetCaption(u"&Open...");
        item->Add(sub);
        menu.Items()->Add(item);
    }
    form.SetMenu(&menu);

    auto* panel = Place<TPanel>(&form, &form, 10, 10, 400, 60);
    panel->SetBevelInner(TPanelBevel::bvLowered);
    panel->SetColor(clWindow);
    panel->SetCaption(u"(panel caption)");
    panel->SetAlignment(TAlignment::taRightJustify);
    // The edit and the combo box sit inside the panel, which is 400 wide. The combo starts at 224
    // and is 160 wide, so it ends at 384.
    auto* edit = Place<TEdit>(panel, &form, 12, 18, 200, 24);
    edit->SetText(u"movie.swf \u2192 movie.gif");
    auto* combo = Place<TComboBox>(panel, &form, 224, 18, 160, 24);
    for (const char* item : {"Frame by frame", "Real time"}) combo->Items().Add(item);
    // Index 0 selects "Frame by frame", the first of the two items added just above.
    combo->SetItemIndex(0);

    auto* check = Place<TCheckBox>(&form, &form, 10, 80, 180, 22);
    check->SetCaption(u"&Loop the animation");
    check->SetChecked(true);
    auto* radio1 = Place<TRadioButton>(&form, &form, 200, 80, 100, 22);
    radio1->SetCaption(u"GIF");
    radio1->SetChecked(true);
    auto* radio2 = Place<TRadioButton>(&form, &form, 300, 80, 100, 22);
    radio2->SetCaption(u"PNG series");

    auto* track = Place<TTrackBar>(&form, &form, 10, 110, 250, 45);
    track->SetMax(20);
    track->SetPosition(12);
    auto* updown = Place<TUpDown>(&form, &form, 270, 115, 17, 25);
    updown->SetPosition(24);

    auto* speed = Place<TSpeedButton>(&form, &form, 300, 115, 50, 28);
    speed->SetGroupIndex(1);
    speed->SetDown(true);
    speed->SetCaption(u"&Play");

    auto* group = Place<TGroupBox>(&form, &form, 320, 160, 90, 44);
    group->SetCaption(u"Rate");
    auto* rate = Place<TLabel>(group, &form, 10, 20, 70, 16);
    rate->SetCaption(u"24 fps");
    rate->Font().SetStyle(fsBold);

    auto* list = Place<TListView>(&form, &form, 10, 160, 300, 80);
    list->SetViewStyle(TViewStyle::vsReport);
    list->Columns().Add()->SetCaption(u"File");
    list->Columns().Items(0)->SetWidth(180);
    list->Columns().Add()->SetCaption(u"Frames");
    // Each row takes the file name as its caption and the frame count as its one sub-item. The
    // report view shows that sub-item under the "Frames" column.
    for (auto [name, frames] : {std::pair{u"intro.swf", u"48"}, {u"banner.swf", u"120"}}) {
        TListItem* row = list->Items().Add();
        row->SetCaption(name);
        row->AddSubItem(frames);
    }
    // Selects the first row, "intro.swf".
    list->Items()[0]->SetSelected(true);

    auto* ok = Place<TButton>(&form, &form, 320, 210, 90, 28);
    ok->SetCaption(u"&Convert");
    ok->SetDefault(true);

    form.Show();
    // A fixed 50 passes of the message loop let the backend show and paint the window before it is
    // checked and grabbed. Nothing waits for a particular event.
    for (int i = 0; i < 50; ++i) Application().HandleMessage();

    QWidget* window = qtbackend::WidgetOf(form);
    // A missing widget, or one that is not visible, ends the run with status 1 and no picture.
    if (!window || !window->isVisible()) {
        std::fprintf(stderr, "the window is not shown\n");
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole screen, so the frame and the menu bar appear too. With no
    // screen, or when the grab comes back empty, the widget renders itself instead.
    QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    if (shot.isNull()) shot = window->grab();
    if (!shot.save(QString::fromStdString(target), "PNG")) {
        std::fprintf(stderr, "cannot save %s\n", target.c_str());
        return 1;
    }
    // On success, prints the path, the picture's size and the Qt platform name, then exits with 0.
    std::printf("%s (%dx%d, platform %s)\n", target.c_str(), shot.width(), shot.height(),
                QGuiApplication::platformName().toUtf8().constData());
    form.Hide();
    return 0;
}
