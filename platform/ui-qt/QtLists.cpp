// Choices from a list: combo boxes, data-aware lookup combos, list boxes and check list boxes.
#include <algorithm>

#include <QComboBox>
#include <QListWidget>
#include <QStyle>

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
        QObject::connect(w, &QComboBox::editTextChanged, [rr, cb](const QString& t) {
            if (!rr->Syncing()) Safely([&] { cb->UserSetText(S(t)); });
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
