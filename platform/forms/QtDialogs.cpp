// The Qt dialog provider: the window system's file, folder and colour dialogs and message boxes.
#include <memory>

#include <QColorDialog>
#include <QFileDialog>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTreeView>
#include <QMessageBox>
#include <QPushButton>

#include "forms/Dialogs.h"
#include "forms/QtBackend.h"

using namespace qtbackend;

// "Images|*.gif;*.png|All|*.*" as Qt's name filters "Images (*.gif *.png)". A description that
// already ends in its patterns ("Images (*.gif,*.png)") keeps its words and gets the patterns
// once, in the form Qt reads.
QStringList qtbackend::NameFilters(const WideString& filter) {
    QStringList parts = ToQString(filter).split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        if (name.endsWith(u')')) {
            const qsizetype open = name.lastIndexOf(u'(');
            if (open > 0) name = name.left(open).trimmed();
        }
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) pattern = pattern.trimmed();
        patterns.removeAll(QString());
        result << name + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
    }
    return result;
}

namespace {

QTranslator* toolkitTranslator = nullptr;

}  // namespace

bool SetToolkitLanguage(const std::string& Code) {
    EnsureApplication();
    if (toolkitTranslator) {
        QCoreApplication::removeTranslator(toolkitTranslator);
        delete toolkitTranslator;
        toolkitTranslator = nullptr;
    }
    if (Code.empty() || Code == "en") return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(Code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    toolkitTranslator = translator.release();
    QCoreApplication::installTranslator(toolkitTranslator);
    return true;
}

WideString ToolkitText(const char* Context, const char* Text) {
    EnsureApplication();
    return FromQString(QCoreApplication::translate(Context, Text));
}

namespace {

// Qt's own file dialog opens small, with the name column cut short: room for long names and the
// detail columns.
void FitDetails(QFileDialog& dialog) {
    dialog.resize(900, 560);
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int widths[] = {330, 90, 110, 150};   // name, size, type, date modified
        for (int column = 0; column < 4; ++column) details->header()->resizeSection(column, widths[column]);
    }
}

class QtDialogs : public IDialogProvider {
public:
    bool ChooseFiles(const TFileDialogRequest& request, std::vector<WideString>& files, int& filterIndex) override {
        EnsureApplication();
        QFileDialog dialog(nullptr, ToQString(request.Title), ToQString(request.InitialDir));
        dialog.setOption(QFileDialog::DontUseNativeDialog, false);
        // The overwrite prompt and the existence checks are the caller's.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.Save ? QFileDialog::AnyFile
                                        : (request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
        QStringList filters = NameFilters(request.Filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            int index = std::clamp(request.FilterIndex, 1, int(filters.size())) - 1;
            dialog.selectNameFilter(filters[index]);
        }
        if (!request.FileName.empty()) dialog.selectFile(ToQString(request.FileName));
        FitDetails(dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        files.clear();
        for (const QString& file : dialog.selectedFiles()) files.push_back(FromQString(file));
        filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (filterIndex <= 0) filterIndex = 1;
        return !files.empty();
    }

    bool ChooseFolder(const WideString& title, const WideString& initialDir, WideString& folder) override {
        EnsureApplication();
        QFileDialog dialog(nullptr, ToQString(title), ToQString(initialDir));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        FitDetails(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        folder = FromQString(dialog.selectedFiles().first());
        return true;
    }

    bool ChooseColor(TColor& color, std::vector<TColor>& customColors, bool fullOpen) override {
        EnsureApplication();
        (void)fullOpen;
        for (int i = 0; i < QColorDialog::customCount() && i < int(customColors.size()); ++i) {
            COLORREF c = ColorToRGB(customColors[size_t(i)]);
            QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
        COLORREF start = ColorToRGB(color);
        QColor chosen = QColorDialog::getColor(QColor(GetRValue(start), GetGValue(start), GetBValue(start)));
        if (!chosen.isValid()) return false;
        color = TColor(RGB(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())));
        customColors.resize(16, clWhite);
        for (int i = 0; i < QColorDialog::customCount() && i < 16; ++i) {
            QColor c = QColorDialog::customColor(i);
            customColors[size_t(i)] = TColor(RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
        }
        return true;
    }

    int MessageBox(const WideString& text, const WideString& caption, uint32_t flags) override {
        EnsureApplication();
        QMessageBox box;
        box.setWindowTitle(ToQString(caption));
        box.setText(ToQString(text));
        switch (flags & 0xF0) {
        case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // The buttons of each set with the answer each gives; the first is the default unless
        // MB_DEFBUTTONn says otherwise.
        std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;
        switch (flags & 0x0F) {
        case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE: buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}; break;
        case MB_YESNOCANCEL: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: buttons = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::StandardButtons set;
        for (auto& [button, answer] : buttons) set |= button;
        box.setStandardButtons(set);
        size_t defaultIndex = (flags >> 8) & 0x0F;
        if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].first);
        int pressed = box.exec();
        for (auto& [button, answer] : buttons)
            if (pressed == button) return answer;
        // Closed without a button.
        if ((flags & 0x0F) == MB_YESNO) return IDNO;
        if ((flags & 0x0F) == MB_OK) return IDOK;
        return IDCANCEL;
    }
};

}  // namespace

extern "C" const int FlickwrightQtDialogsLink = 0;

IDialogProvider& QtDialogProvider() {
    static QtDialogs dialogs;
    return dialogs;
}
