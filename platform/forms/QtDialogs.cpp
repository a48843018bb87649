// The Qt dialog provider: the window system's file, folder and colour dialogs and message boxes.
#include <algorithm>
#include <memory>

#include <QColorDialog>
#include <QFileDialog>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QTranslator>
#include <QTreeView>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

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

// Room the window manager's title bar and borders take around a dialog that is not shown yet.
constexpr int FrameAllowance = 48;

// Sizes a message box to its text within the work area of the screen it opens on: the text wraps
// at a readable width (wider for a long text, never wider than the screen), and a text too tall
// for the screen scrolls inside the box, so that its buttons always stay on the screen.
void FitMessageToScreen(QDialog& Box, QScrollArea& Scroll, QLabel& Label) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int scrollBar = Box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &Box);
    // The longest line, not wrapped, and the widths a text may take.
    const QFontMetrics metrics(Label.font());
    int longest = 0;
    for (const QString& line : Label.text().split(u'\n')) longest = std::max(longest, metrics.horizontalAdvance(line));
    const int others = Box.layout()->sizeHint().width() - Scroll.sizeHint().width();
    const int widest = std::max(200, area.width() - 2 * FrameAllowance - others - scrollBar);
    const int readable = std::min(widest, std::max(420, std::min(area.width() / 2, 640)));
    const int textWidth = std::clamp(longest + 2, 200, readable);
    const int textHeight = Label.heightForWidth(textWidth);
    // What the box needs besides its text, at that width.
    Scroll.setFixedSize(textWidth, 1);
    const int rest = Box.layout()->sizeHint().height() - 1;
    const int room = std::max(metrics.height() * 3, area.height() - FrameAllowance - rest);
    if (textHeight <= room) {
        // The whole text shows: no scroll bar, even where the label's own minimum (taken at a
        // narrower width) is taller than the text.
        Scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Scroll.setFixedSize(textWidth, std::max(textHeight, 1));
    } else {
        Scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Scroll.setFixedSize(textWidth + scrollBar, room);
    }
    Box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    Box.adjustSize();
    // Centred in the work area, never past its edges.
    QRect placed(QPoint(), Box.size());
    placed.moveCenter(area.center());
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() - FrameAllowance)));
    placed.moveLeft(std::max(area.left(), placed.left()));
    Box.move(placed.topLeft());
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
        // The buttons of each set with the answer each gives; the first is the default unless
        // MB_DEFBUTTONn says otherwise.
        std::vector<std::pair<QDialogButtonBox::StandardButton, int>> buttons;
        switch (flags & 0x0F) {
        case MB_OKCANCEL: buttons = {{QDialogButtonBox::Ok, IDOK}, {QDialogButtonBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE: buttons = {{QDialogButtonBox::Abort, IDABORT}, {QDialogButtonBox::Retry, IDRETRY}, {QDialogButtonBox::Ignore, IDIGNORE}}; break;
        case MB_YESNOCANCEL: buttons = {{QDialogButtonBox::Yes, IDYES}, {QDialogButtonBox::No, IDNO}, {QDialogButtonBox::Cancel, IDCANCEL}}; break;
        case MB_YESNO: buttons = {{QDialogButtonBox::Yes, IDYES}, {QDialogButtonBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{QDialogButtonBox::Retry, IDRETRY}, {QDialogButtonBox::Cancel, IDCANCEL}}; break;
        default: buttons = {{QDialogButtonBox::Ok, IDOK}}; break;
        }
        QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
        switch (flags & 0xF0) {
        case MB_ICONSTOP: icon = QStyle::SP_MessageBoxCritical; break;
        case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
        case MB_ICONWARNING: icon = QStyle::SP_MessageBoxWarning; break;
        case MB_ICONINFORMATION: icon = QStyle::SP_MessageBoxInformation; break;
        default: break;
        }
        int answer = 0;
        QDialog box;
        box.setWindowTitle(ToQString(caption));
        auto* grid = new QGridLayout(&box);
        if (icon != QStyle::SP_CustomBase) {
            auto* iconLabel = new QLabel(&box);
            iconLabel->setObjectName(QStringLiteral("fw_msgbox_icon"));
            const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
            iconLabel->setPixmap(box.style()->standardIcon(icon, nullptr, &box).pixmap(side, side));
            iconLabel->setProperty("fw_icon", int(flags & 0xF0));
            grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);
        }
        // The text as it stands (a file name is never read as markup), selectable, in a scroll
        // area that grows with it only as far as the screen's work area leaves room for.
        auto* label = new QLabel(&box);
        label->setObjectName(QStringLiteral("fw_msgbox_text"));
        label->setTextFormat(Qt::PlainText);
        label->setText(ToQString(text));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* scroll = new QScrollArea(&box);
        scroll->setObjectName(QStringLiteral("fw_msgbox_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(label);
        scroll->setBackgroundRole(QPalette::Window);
        grid->addWidget(scroll, 0, 1);
        auto* buttonBox = new QDialogButtonBox(&box);
        for (size_t i = 0; i < buttons.size(); ++i) {
            QPushButton* button = buttonBox->addButton(buttons[i].first);
            const int value = buttons[i].second;
            QObject::connect(button, &QPushButton::clicked, &box, [&box, &answer, value] {
                answer = value;
                box.accept();
            });
        }
        grid->addWidget(buttonBox, 1, 0, 1, 2);
        size_t defaultIndex = (flags >> 8) & 0x0F;
        if (defaultIndex >= buttons.size()) defaultIndex = 0;
        QPushButton* defaultButton = buttonBox->button(buttons[defaultIndex].first);
        defaultButton->setDefault(true);
        defaultButton->setFocus();
        FitMessageToScreen(box, *scroll, *label);
        box.exec();
        if (answer != 0) return answer;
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
