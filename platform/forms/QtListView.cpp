// The list view's back end: a Qt tree widget in report style, rebuilt from the control's columns
// and items whenever they change; an owner-data list shows a model that asks the control for a
// row only when the view draws or reads it.
#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>

#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/QtBackend.h"

namespace qtbackend {

namespace {

Qt::Alignment AlignmentOf(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A list that the keyboard moved the focus to frames itself in the highlight colour, as a
// focused edit does: an empty list has no current row whose mark would show the focus.
template <class View>
class FocusFramedList : public View {
public:
    using View::View;

protected:
    // The base view handles the event first, so the frame is drawn over what it painted. The frame
    // shows only while the list has focus and the window's last focus change came from the
    // keyboard, so a mouse click never frames the list.
    bool event(QEvent* event) override {
        const bool handled = View::event(event);
        // The list's own paint event draws its frame; the rows are the viewport's.
        if (event->type() == QEvent::Paint && this->hasFocus() &&
            this->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            painter.setPen(this->palette().color(QPalette::Highlight));
            // The rectangle is pulled in by one pixel on the right and bottom so that the pen's
            // one-pixel line falls inside the widget.
            painter.drawRect(this->rect().adjusted(0, 0, -1, -1));
        }
        return handled;
    }
    // Repaints on gaining focus so that the frame appears at once rather than at the next paint.
    void focusInEvent(QFocusEvent* event) override {
        View::focusInEvent(event);
        this->update();
    }
    // Repaints on losing focus so that the frame goes away at once.
    void focusOutEvent(QFocusEvent* event) override {
        View::focusOutEvent(event);
        this->update();
    }
};

// The columns' widths; an auto-sized column stretches over what the others leave of the viewport
// (narrower while the vertical scroll bar shows), so no horizontal scroll bar comes with it.
void ApplyColumnWidths(QTreeView& View, TListColumns& Columns) {
    QHeaderView& header = *View.header();
    bool stretched = false;
    for (int c = 0; c < Columns.Count(); ++c) {
        const bool autoSize = Columns.Items(c)->AutoSize();
        // An auto-sized column gets Stretch mode and no set width. Every other column is
        // Interactive and starts at the control's width for it.
        header.setSectionResizeMode(c, autoSize ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (!autoSize) View.setColumnWidth(c, Columns.Items(c)->Width());
        stretched = stretched || autoSize;
    }
    // The last section stretches only when no column is auto-sized. For example, with Name
    // auto-sized and Size at 80, Name takes the viewport width less 80, and Size stays at 80.
    header.setStretchLastSection(!stretched);
}

// Back end of a list that holds its own items. Every state change clears the tree and rebuilds
// each row from the control. The widget's selection, edit, check, header-click and double-click
// signals go back to the control through InSignal.
class QtListViewHandle : public QtHandle {
public:
    QtListViewHandle(TCustomListView& list, QWidget* parent) : QtHandle(list, new FocusFramedList<QTreeWidget>(parent)), list_(list) {
        tree_ = static_cast<QTreeWidget*>(widget_.data());
        tree_->setRootIsDecorated(false);
        tree_->setUniformRowHeights(true);
        tree_->setAllColumnsShowFocus(true);
        // The first build runs before any signal below is connected, so it reports nothing to the
        // control.
        ForwardNativeEvents(tree_, list);
        StateChanged();
        // The control gets the sorted row numbers of every selected top-level item. Changes raised
        // while applying_ is set come from Rebuild and are dropped.
        QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
            if (applying_) return;
            std::vector<int> selected;
            for (QTreeWidgetItem* item : tree_->selectedItems()) selected.push_back(tree_->indexOfTopLevelItem(item));
            std::sort(selected.begin(), selected.end());
            InSignal(&list_, [&] { list_.WidgetSelectionChanged(selected); });
        });
        QObject::connect(tree_, &QTreeWidget::itemChanged, tree_, [this](QTreeWidgetItem* item, int column) {
            // Only column 0 carries the caption and the check box. A row outside the control's
            // items gets no report.
            if (applying_ || column != 0) return;
            int index = tree_->indexOfTopLevelItem(item);
            TListItem* shown = index >= 0 && index < list_.Items().Count() ? list_.Items().Item(index) : nullptr;
            if (!shown) return;
            const WideString text = FromQString(item->text(0));
            if (text != shown->Caption()) {
                // An edited caption: reported once the editor has let go of the row, since the
                // control's answer rebuilds the rows.
                QPointer<QTreeWidget> tree = tree_;
                // The report is queued on the tree, so it runs after the current event is done.
                // The QPointer copy turns it into nothing if the tree has been destroyed in
                // between.
                QMetaObject::invokeMethod(tree_, [this, tree, index, text] {
                    if (tree) InSignal(&list_, [&] { list_.WidgetItemEdited(index, text); });
                }, Qt::QueuedConnection);
                return;
            }
            // A column-0 change that leaves the caption as it was is taken as a check-box toggle.
            // It is reported only when the list shows check boxes.
            if (!list_.Checkboxes()) return;
            bool checked = item->checkState(0) == Qt::Checked;
            InSignal(&list_, [&] { list_.WidgetItemChecked(index, checked); });
        });
        QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_, [this](int section) {
            InSignal(&list_, [&] { list_.WidgetColumnClicked(section); });
        });
        QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, tree_, [this](QTreeWidgetItem*, int) {
            InSignal(&list_, [&] { list_.DblClick(); });
        });
    }

    // applying_ stays set across the font and the rebuild, so the signals that clearing and
    // refilling the tree raise are not reported back as user actions.
    void StateChanged() override {
        if (!tree_) return;
        applying_ = true;
        ApplyFont(tree_, list_);
        Rebuild();
        applying_ = false;
    }

private:
    void Rebuild() {
        TListColumns& columns = list_.Columns();
        // There is always at least one column, so a list with no columns still shows its captions
        // in a headerless column 0.
        int columnCount = std::max(columns.Count(), 1);
        tree_->clear();
        tree_->setColumnCount(columnCount);
        QStringList headers;
        for (int c = 0; c < columns.Count(); ++c) headers << ToQString(columns.Items(c)->Caption());
        tree_->setHeaderLabels(headers);
        // The header shows only in report style, and only when there are columns.
        tree_->setHeaderHidden(list_.ViewStyle() != TViewStyle::vsReport || columns.Count() == 0);
        ApplyColumnWidths(*tree_, columns);
        for (int c = 0; c < columns.Count(); ++c)
            tree_->headerItem()->setTextAlignment(c, AlignmentOf(columns.Items(c)->Alignment()));
        tree_->setSelectionMode(list_.MultiSelect() ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        tree_->setSelectionBehavior(list_.RowSelect() ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        // Captions are edited in place (F2, or a click on the selected item) unless read-only.
        tree_->setEditTriggers(list_.ReadOnly() ? QAbstractItemView::NoEditTriggers
                                                : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        TCustomImageList* images = list_.SmallImages();
        for (int i = 0; i < list_.Items().Count(); ++i) {
            TListItem* item = list_.Items().Item(i);
            auto* row = new QTreeWidgetItem(tree_);
            row->setText(0, ToQString(item->Caption()));
            // Sub-item s goes to column s + 1, and sub-items past the last column are dropped. For
            // example, with 3 columns and 4 sub-items, only the first two show.
            for (size_t s = 0; s < item->SubItems().size() && int(s) + 1 < columnCount; ++s) {
                row->setText(int(s) + 1, ToQString(item->SubItems()[s]));
                row->setTextAlignment(int(s) + 1, AlignmentOf(columns.Items(int(s) + 1)->Alignment()));
            }
            if (list_.Checkboxes()) row->setCheckState(0, item->Checked() ? Qt::Checked : Qt::Unchecked);
            if (!list_.ReadOnly()) row->setFlags(row->flags() | Qt::ItemIsEditable);
            // An image index outside the image list leaves the row without an icon.
            if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
                TBitmap picture;
                images->GetBitmap(item->ImageIndex(), picture);
                row->setIcon(0, QIcon(QPixmap::fromImage(ToQImage(picture))));
            }
            row->setSelected(item->Selected());
        }
        // The focused item becomes the current row without changing the selection just set from
        // each item's Selected.
        if (TListItem* focused = list_.ItemFocused(); focused && focused->Index() >= 0)
            tree_->setCurrentItem(tree_->topLevelItem(focused->Index()), 0, QItemSelectionModel::NoUpdate);
    }

    TCustomListView& list_;
    QPointer<QTreeWidget> tree_;
    // Set while the handle itself changes the tree, so that the signal handlers skip what that
    // raises.
    bool applying_ = false;
};

// The rows of an owner-data list, read from the control on demand.
class OwnerDataModel : public QAbstractTableModel {
public:
    explicit OwnerDataModel(TCustomListView& list) : list_(list) {}
    // A flat table: only the root has rows, one per item the control reports.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : list_.Items().Count(); }
    int columnCount(const QModelIndex& parent) const override {
        // At least one column, as in the tree-widget back end.
        return parent.isValid() ? 0 : std::max(list_.Columns().Count(), 1);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row past the current item count yields no data, since the count can change before the
        // view asks again.
        if (!index.isValid() || index.row() >= list_.Items().Count()) return {};
        int column = index.column();
        // Alignment comes from the control's column. The single column shown when there are none
        // gets the view's default.
        if (role == Qt::TextAlignmentRole && column < list_.Columns().Count())
            return QVariant::fromValue(AlignmentOf(list_.Columns().Items(column)->Alignment()));
        if (role != Qt::DisplayRole) return {};
        // The owner's OnData runs inside Qt's painting: an error it raises is reported, and the
        // row shows empty.
        QString text;
        Safely(&list_, [&] {
            TListItem* item = list_.Items().Item(index.row());
            const auto& subItems = item->SubItems();
            if (column == 0) text = ToQString(item->Caption());
            else if (size_t(column - 1) < subItems.size()) text = ToQString(subItems[size_t(column - 1)]);
        });
        return text;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal headers of existing columns have text or alignment.
        if (orientation != Qt::Horizontal || section >= list_.Columns().Count()) return {};
        if (role == Qt::DisplayRole) return ToQString(list_.Columns().Items(section)->Caption());
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(list_.Columns().Items(section)->Alignment()));
        return {};
    }
    // An empty reset makes every attached view drop what it cached and ask again for counts and
    // data. This is how the model follows the control.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TCustomListView& list_;
};

// Back end of an owner-data list: a tree view on OwnerDataModel, with whole-row selection and no
// in-place editing. The selection passes between the control's set of row numbers and Qt's
// selection ranges.
class QtOwnerDataListHandle : public QtHandle {
public:
    QtOwnerDataListHandle(TCustomListView& list, QWidget* parent) : QtHandle(list, new FocusFramedList<QTreeView>(parent)), list_(list) {
        view_ = static_cast<QTreeView*>(widget_.data());
        model_ = new OwnerDataModel(list);
        // Parented to the view, so the model is deleted with it.
        model_->setParent(view_);
        view_->setModel(model_);
        view_->setRootIsDecorated(false);
        view_->setUniformRowHeights(true);
        view_->setAllColumnsShowFocus(true);
        view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ForwardNativeEvents(view_, list);
        StateChanged();
        // Qt reports the selection as ranges. Each range is expanded into its rows, and a row that
        // lies in more than one range is reported once.
        QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, view_, [this] {
            if (applying_) return;
            std::vector<int> selected;
            for (const QItemSelectionRange& range : view_->selectionModel()->selection())
                for (int row = range.top(); row <= range.bottom(); ++row) selected.push_back(row);
            std::sort(selected.begin(), selected.end());
            selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
            InSignal(&list_, [&] { list_.WidgetSelectionChanged(selected); });
        });
        QObject::connect(view_->header(), &QHeaderView::sectionClicked, view_, [this](int section) {
            InSignal(&list_, [&] { list_.WidgetColumnClicked(section); });
        });
        QObject::connect(view_, &QTreeView::doubleClicked, view_, [this](const QModelIndex&) {
            InSignal(&list_, [&] { list_.DblClick(); });
        });
    }

    void StateChanged() override {
        if (!view_) return;
        applying_ = true;
        ApplyFont(view_, list_);
        // The model is reset first, so the columns, widths and selection below are taken against
        // the control's current counts.
        model_->Reset();
        TListColumns& columns = list_.Columns();
        view_->setHeaderHidden(list_.ViewStyle() != TViewStyle::vsReport || columns.Count() == 0);
        ApplyColumnWidths(*view_, columns);
        view_->setSelectionMode(list_.MultiSelect() ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The selected indexes as runs of rows.
        QItemSelection selection;
        int lastColumn = model_->columnCount(QModelIndex()) - 1;
        const std::set<int>& selected = list_.VirtualSelection();
        // Consecutive rows join into one range. For example, {2, 3, 4, 7} gives rows 2 to 4 and
        // row 7, each spanning column 0 to lastColumn.
        for (auto it = selected.begin(); it != selected.end();) {
            int first = *it, last = first;
            for (++it; it != selected.end() && *it == last + 1; ++it) ++last;
            selection.select(model_->index(first, 0), model_->index(last, lastColumn));
        }
        // ClearAndSelect replaces whatever the view had selected. The selectionChanged this raises
        // is ignored because applying_ is set.
        view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // A negative focus leaves the current index as it was.
        if (int focused = list_.VirtualFocus(); focused >= 0)
            view_->selectionModel()->setCurrentIndex(model_->index(focused, 0), QItemSelectionModel::NoUpdate);
        applying_ = false;
    }

private:
    TCustomListView& list_;
    QPointer<QTreeView> view_;
    OwnerDataModel* model_ = nullptr;
    bool applying_ = false;
};

}  // namespace

void RegisterListViewFamily() {
    // The factory gives no handle to a control that is not a TCustomListView. OwnerData, read at
    // creation, chooses between the model-backed view and the rebuilt tree widget.
    RegisterFamily("SysListView32", [](TWinControl& control, const TCreateParams&, QWidget* parent) -> std::unique_ptr<QtHandle> {
        auto* list = dynamic_cast<TCustomListView*>(&control);
        if (!list) return nullptr;
        if (list->OwnerData()) return std::make_unique<QtOwnerDataListHandle>(*list, parent);
        return std::make_unique<QtListViewHandle>(*list, parent);
    });
}

}  // namespace qtbackend
