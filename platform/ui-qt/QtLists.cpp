// Choices from a list: combo boxes, data-aware lookup combos, list boxes and check list boxes.
#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

#include "platform/core/Text.h"
#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/DBCtrls.h"

namespace zel::ui::qt {

namespace {

class ListFamily : public QtWinAdapter {
public:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    bool ClicksItself(QWidget*) const override { return true; }
};

// Items, selection and edit text of a combo widget, touched only where they differ.
void ShowCombo(QComboBox* combo, const QStringList& items, int index, bool editable, const std::string& text) {
    QStringList current;
    for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
    if (current != items) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setEditable(editable);
    combo->setCurrentIndex(index);
    if (editable && combo->currentText() != Q(text)) combo->setEditText(Q(text));
}

class ComboBox : public ListFamily {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QComboBox(parent);
        auto* cb = static_cast<TComboBox*>(&c);
        QtRenderer* rr = &r;
        QObject::connect(w, qOverload<int>(&QComboBox::activated), [rr, cb](int i) {
            Safely([&] { cb->UserSelect(i); });
            rr->Refresh(cb);
        });
        // An entry picked from the list shows its text in the edit part before Qt tells
        // of the pick: that text is the pick, anything else the user's typing.
        QObject::connect(w, &QComboBox::editTextChanged, [rr, cb, w](const QString& t) {
            if (rr->Syncing()) return;
            const int i = w->currentIndex();
            Safely([&] {
                if (i >= 0 && i < cb->Items().Count() && w->itemText(i) == t) cb->UserSelect(i);
                else cb->UserSetText(S(t));
            });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* combo = static_cast<QComboBox*>(&w);
        auto* cb = static_cast<TComboBox*>(&c);
        QStringList items;
        for (const auto& s : cb->Items().Items()) items << Q(s);
        combo->setMaxVisibleItems(cb->DropDownCount());
        ShowCombo(combo, items, cb->ItemIndex(), cb->Style() != csDropDownList, cb->Text());
    }
};

// A lookup combo with several list columns drops down a table with their titles.
// The edit shows the list field: its column, or an extra hidden one when the
// columns do not include it (the table's keys move along the current column,
// so that one is shown whenever it can be).
void ShowColumns(QComboBox* combo, const TDBLookupComboBox& lc) {
    auto* table = qobject_cast<QTableView*>(combo->view());
    if (!table) {
        table = new QTableView;
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setShowGrid(false);
        combo->setView(table);  // the combo owns it
    }
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (!model) return;
    const std::vector<std::string>& fields = lc.ListFieldNames();
    const std::string& shown = lc.ListField().empty() ? lc.KeyField() : lc.ListField();
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const std::string& f) { return SameText(f, shown); });
    const int cols = static_cast<int>(fields.size());
    const int textCol = static_cast<int>(found - fields.begin());  // == cols: the extra column
    const int modelCols = textCol < cols ? cols : cols + 1;
    const int rows = static_cast<int>(lc.ListItems().size());
    auto cell = [&](int r, int c) {
        return Q(c < cols ? lc.ListRow(r)[static_cast<std::size_t>(c)] : lc.ListItems()[static_cast<std::size_t>(r)]);
    };
    bool same = model->rowCount() == rows && model->columnCount() == modelCols;
    for (int c = 0; same && c < cols; ++c)
        same = model->headerData(c, Qt::Horizontal).toString() == Q(lc.ListCaption(c));
    for (int r = 0; same && r < rows; ++r)
        for (int c = 0; same && c < modelCols; ++c) same = model->index(r, c).data().toString() == cell(r, c);
    if (!same) {
        model->clear();
        QStringList titles;
        for (int c = 0; c < cols; ++c) titles << Q(lc.ListCaption(c));
        if (modelCols > cols) titles << QString();
        model->setHorizontalHeaderLabels(titles);
        for (int r = 0; r < rows; ++r) {
            QList<QStandardItem*> items;
            for (int c = 0; c < modelCols; ++c) items << new QStandardItem(cell(r, c));
            model->appendRow(items);
        }
        combo->setModelColumn(textCol);
        for (int c = 0; c < modelCols; ++c) table->setColumnHidden(c, c >= cols);
        table->resizeColumnsToContents();
        int width = 0;
        for (int c = 0; c < cols; ++c) width += table->columnWidth(c);
        table->setMinimumWidth(width + table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    }
    combo->setEditable(false);
    combo->setCurrentIndex(lc.ItemIndex());
}

class LookupCombo : public ListFamily {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QComboBox(parent);
        auto* lc = static_cast<TDBLookupComboBox*>(&c);
        QtRenderer* rr = &r;
        QObject::connect(w, qOverload<int>(&QComboBox::activated), [rr, lc](int i) {
            Safely([&] { lc->UserSelect(i); });
            rr->Refresh(lc);
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* lc = static_cast<TDBLookupComboBox*>(&c);
        if (!lc->ListFieldNames().empty()) return ShowColumns(static_cast<QComboBox*>(&w), *lc);
        QStringList items;
        for (const auto& s : lc->ListItems()) items << Q(s);
        ShowCombo(static_cast<QComboBox*>(&w), items, lc->ItemIndex(), false, {});
    }
};

class ListBox : public ListFamily {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = new QListWidget(parent);
        auto* lb = static_cast<TListBox*>(&c);
        QtRenderer* rr = &r;
        QObject::connect(w, &QListWidget::currentRowChanged, [rr, lb](int row) {
            if (!rr->Syncing() && row >= 0) Safely([&] { lb->UserSelect(row); });
        });
        // On an item only: the press before it has made it the current one.
        QObject::connect(w, &QListWidget::itemDoubleClicked, [lb](QListWidgetItem*) { Safely([&] { lb->DblClick(); }); });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* lw = static_cast<QListWidget*>(&w);
        auto* lb = static_cast<TListBox*>(&c);
        QStringList items;
        for (const auto& s : lb->Items().Items()) items << Q(s);
        if (lw->count() != items.size()) {
            lw->clear();
            lw->addItems(items);
        } else {
            for (int i = 0; i < items.size(); ++i)
                if (lw->item(i)->text() != items[i]) lw->item(i)->setText(items[i]);
        }
        lw->setSelectionMode(lb->MultiSelect() ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        if (lb->Columns() > 0) {
            // Row by row across the columns, each a share of the visible width.
            lw->setFlow(QListView::LeftToRight);
            lw->setWrapping(true);
            lw->setResizeMode(QListView::Adjust);
            // The view keeps room for a vertical scroll bar when it wraps.
            const int spazio = lw->viewport()->width() - lw->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
            const int larga = std::max(1, spazio / lb->Columns());
            lw->setGridSize(QSize(larga, lw->fontMetrics().height() + 6));
        } else if (lw->isWrapping()) {
            lw->setFlow(QListView::TopToBottom);
            lw->setWrapping(false);
            lw->setGridSize(QSize());
        }
        lw->setCurrentRow(lb->ItemIndex());
        for (int i = 0; i < lw->count(); ++i) lw->item(i)->setSelected(lb->Selected(i));
    }
    bool DoubleClicksItself() const override { return true; }
};

// The list box with a check box on each item: the model decides, the widget's
// toggle is only the user's request.
class CheckListBox : public ListBox {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* w = static_cast<QListWidget*>(ListBox::Create(c, parent, r));
        auto* cl = static_cast<TCheckListBox*>(&c);
        QtRenderer* rr = &r;
        QObject::connect(w, &QListWidget::itemChanged, [rr, cl, w](QListWidgetItem* item) {
            if (rr->Syncing()) return;
            const int row = w->row(item);
            if (row < 0 || row >= cl->Items().Count()) return;
            if ((item->checkState() == Qt::Checked) != cl->Checked(row)) Safely([&] { cl->UserToggle(row); });
            rr->Refresh(cl);
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer& r) const override {
        ListBox::Apply(c, w, r);
        auto* lw = static_cast<QListWidget*>(&w);
        auto* cl = static_cast<TCheckListBox*>(&c);
        for (int i = 0; i < lw->count() && i < cl->Items().Count(); ++i) {
            QListWidgetItem* item = lw->item(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const Qt::CheckState st = cl->Checked(i) ? Qt::Checked : Qt::Unchecked;
            // An item shows its box only once its check state is set, unchecked included.
            if (!item->data(Qt::CheckStateRole).isValid() || item->checkState() != st) item->setCheckState(st);
        }
    }
};

}  // namespace

const QtAdapter& ComboBoxAdapter() { static const ComboBox a; return a; }
const QtAdapter& LookupComboAdapter() { static const LookupCombo a; return a; }
const QtAdapter& ListBoxAdapter() { static const ListBox a; return a; }
const QtAdapter& CheckListBoxAdapter() { static const CheckListBox a; return a; }

}  // namespace zel::ui::qt
