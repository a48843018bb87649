// The program: the application object, the main window and its secondary windows, the message loop.
#include "app/MainForm.h"
#include "controls/UniForms.h"

int main() {
    UniApplication().SetTitle(u"Varnel Flickwright");
    TFormMain* main = Application().CreateForm<TFormMain>();
    (void)main;
    Application().Run();
    return 0;
}
