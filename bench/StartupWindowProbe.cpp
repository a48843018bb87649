// One start of the program up to its main window's first paint: the program's own start (the
// application object and the main form, as app/main.cpp makes them) whose message loop ends when
// the window system first paints a widget. startup_bench times it.
//
// Usage: startup_window_probe   (on a display, or with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QEvent>
#include <QObject>

#include "app/MainForm.h"
#include "controls/UniForms.h"

namespace {

class TFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            Application().Terminate();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main() {
    UniApplication().SetTitle(u"Varnel Flickwright");
    TFormMain* main = Application().CreateForm<TFormMain>();
    // Showing the form makes its window and the toolkit's application object; the window system
    // paints it once the message loop runs.
    main->Show();
    TFirstPaint firstPaint;
    if (qApp == nullptr) return 1;
    qApp->installEventFilter(&firstPaint);
    Application().Run();
    return 0;
}
