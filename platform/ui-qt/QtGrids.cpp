// Rows of data: the data-aware grid (rows read from the model on demand) and the tree list.
#include <QAbstractTableModel>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTreeWidget>
#include <functional>
#include <QHBoxLayout>
#include <QToolButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QStyledItemDelegate>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Popups.h"

namespace zel::ui::qt {

namespace {

// The grid's rows, read from the model on demand.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(TDBGrid* g) : grid_(g) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : grid_->RowCount(); }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(Visible().size());
    }
    QVariant data(const QModelIndex& i, int role) const override {
        auto cols = Visible();
        if (!i.isValid() || i.column() >= cols.size()) return {};
        if (role == Qt::DisplayRole) return Q(grid_->CellText(i.row(), cols[i.column()]));
        if (role == Qt::TextAlignmentRole) return static_cast<int>(ToAlign(grid_->Columns(cols[i.column()]).Alignment));
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)
            return StyleRole(grid_->CellStyle(i.row(), cols[i.column()]), role);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Vertical) {
            // The row's indicator cell.
            if (role != Qt::BackgroundRole && role != Qt::ForegroundRole && role != Qt::FontRole) return {};
            if (section < 0 || section >= grid_->RowCount()) return {};
            return StyleRole(grid_->CellStyle(section, -1), role);
        }
        auto cols = Visible();
        if (section >= cols.size()) return {};
        const TColumn& c = grid_->Columns(cols[section]);
        // A grouping column is marked in its title.
        if (role == Qt::DisplayRole) return Q((c.GroupIndex >= 0 ? "[" : "") + c.TitleCaption() + (c.GroupIndex >= 0 ? "]" : ""));
        if (role == Qt::DecorationRole && !c.HeaderGlyph.Empty()) return QPixmap::fromImage(ToImage(c.HeaderGlyph));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        // A popup or lookup column edits in the grid's own cell editor (the model opens it), never in Qt's.
        const int mc = ModelColumn(i.column());
        if (i.isValid() && grid_->CanEditCell(mc) && !PopupColumn(mc)) f |= Qt::ItemIsEditable;
        return f;
    }
    // Rows read as needed: the view asks once the user scrolls to the last row.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && grid_->CanFetchMore(); }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) Safely([&] { grid_->FetchMore(); });
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::EditRole || !i.isValid()) return false;
        bool ok = false;
        Safely([&] { ok = grid_->UserEditCell(i.row(), ModelColumn(i.column()), S(v.toString())); });
        return ok;
    }
    // New texts on the same rows and columns keep the view's current cell and a
    // click under way (a reset would drop both: the click's row then lands on its
    // first column and the click is lost); other changes read the rows anew.
    void Reset() {
        const int rows = grid_->RowCount(), cols = static_cast<int>(Visible().size());
        if (rows == rows_ && cols == cols_ && rows > 0 && cols > 0) {
            emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
            emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
            emit headerDataChanged(Qt::Vertical, 0, rows - 1);
            return;
        }
        // Rows appended below (read as needed) keep the view where the user scrolled.
        if (rows > rows_ && rows_ > 0 && cols == cols_ && cols > 0) {
            beginInsertRows({}, rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
            emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
            return;
        }
        beginResetModel();
        rows_ = rows;
        cols_ = cols;
        endResetModel();
    }
    // Model column of a view column.
    int ModelColumn(int viewCol) const {
        auto cols = Visible();
        return viewCol >= 0 && viewCol < cols.size() ? cols[viewCol] : -1;
    }
    bool PopupColumn(int mc) const {
        if (mc < 0) return false;
        const TEditRepositoryItem* item = grid_->Columns(mc).RepositoryItem;
        return item && (item->Kind() == ekPopup || item->Kind() == ekLookupComboBox);
    }
    // View column of a model column (-1 when hidden).
    int ViewColumn(int mc) const { return static_cast<int>(Visible().indexOf(mc)); }
    QVector<int> Visible() const {
        QVector<int> v;
        for (int c = 0; c < grid_->ColumnCount(); ++c)
            if (grid_->ColumnShown(c)) v.push_back(c);
        return v;
    }

private:
    int rows_ = -1, cols_ = -1;  // as the view last read them
    static QVariant StyleRole(const TCellStyle& s, int role) {
        if (role == Qt::BackgroundRole && s.Color != clNone) return QBrush(ToQColor(s.Color));
        if (role == Qt::ForegroundRole && s.TextColor != clNone) return QBrush(ToQColor(s.TextColor));
        if (role == Qt::FontRole && s.Bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    TDBGrid* grid_;
};

// Where a cell's buttons lie: at its right end, each as wide as its caption and
// a margin, all shrunk alike when the cell is narrower than they are.
std::vector<QRect> ButtonRects(const QRect& cell, const TColumn& c, const QFontMetrics& fm) {
    std::vector<QRect> r;
    const int n = static_cast<int>(c.Buttons.size());
    if (n == 0) return r;
    std::vector<int> w;
    int total = 0;
    for (const std::string& b : c.Buttons) {
        w.push_back(std::max(18, fm.horizontalAdvance(Q(b)) + 10));
        total += w.back();
    }
    if (total > cell.width()) {
        for (int& x : w) x = cell.width() / n;
        total = w.front() * n;
    }
    int x = cell.right() + 1 - total;
    for (int i = 0; i < n; ++i) {
        r.emplace_back(x, cell.top() + 1, w[static_cast<std::size_t>(i)], cell.height() - 2);
        x += w[static_cast<std::size_t>(i)];
    }
    return r;
}

// A button of a cell: shown row, model column, button (-1 each: none).
struct CellButton {
    int Row = -1, Column = -1, Button = -1;
    friend bool operator==(const CellButton&, const CellButton&) = default;
};

// Paints the buttons of the cells of button columns over their right end, the
// text in the rest; the selected cell's selected button shows the focus.
class CellButtons : public QStyledItemDelegate {
public:
    CellButtons(TDBGrid* g, GridModel* m, QObject* parent) : QStyledItemDelegate(parent), grid_(g), model_(m) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& i) const override {
        const int mc = model_->ModelColumn(i.column());
        if (mc < 0 || grid_->Columns(mc).Buttons.empty()) {
            QStyledItemDelegate::paint(p, option, i);
            return;
        }
        const TColumn& c = grid_->Columns(mc);
        const std::vector<QRect> rects = ButtonRects(option.rect, c, option.fontMetrics);
        QStyle* st = option.widget ? option.widget->style() : QApplication::style();
        QStyleOptionViewItem sfondo = option;
        initStyleOption(&sfondo, i);
        sfondo.text.clear();
        st->drawPrimitive(QStyle::PE_PanelItemViewItem, &sfondo, p, option.widget);
        QStyleOptionViewItem testo = option;
        testo.rect.setRight(rects.front().left() - 1);
        if (testo.rect.width() > 0) QStyledItemDelegate::paint(p, testo, i);
        for (int b = 0; b < static_cast<int>(rects.size()); ++b) {
            QStyleOptionButton ob;
            ob.rect = rects[static_cast<std::size_t>(b)];
            ob.text = Q(c.Buttons[static_cast<std::size_t>(b)]);
            ob.fontMetrics = option.fontMetrics;
            ob.state = QStyle::State_Enabled;
            ob.state |= Pressed == CellButton{i.row(), mc, b} ? QStyle::State_Sunken : QStyle::State_Raised;
            if (i.row() == grid_->Row() && mc == grid_->SelectedIndex() && b == grid_->SelectedButton())
                ob.state |= QStyle::State_HasFocus;
            st->drawControl(QStyle::CE_PushButton, &ob, p, option.widget);
        }
    }
    CellButton Pressed;  // held down by the mouse

private:
    TDBGrid* grid_;
    GridModel* model_;
};

// The mouse on the cells' buttons: a press holds the button down (the view never
// sees it), the release over the same button presses it in the model.
class ButtonClicks : public QObject {
public:
    ButtonClicks(TDBGrid* g, GridModel* m, QTableView* view, CellButtons* d, QWidget* focus)
        : QObject(view), grid_(g), model_(m), view_(view), delegate_(d), focus_(focus) {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonRelease)
            return QObject::eventFilter(o, e);
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton || !view_->model()) return false;
        const CellButton h = At(me->position().toPoint());
        if (t == QEvent::MouseButtonRelease) {
            if (delegate_->Pressed.Button < 0) return false;
            const CellButton premuto = delegate_->Pressed;
            delegate_->Pressed = {};
            view_->viewport()->update();
            // The handler may open windows or close this one: nothing of this object after it.
            if (h == premuto) Safely([&] { grid_->UserButtonClick(h.Row, h.Column, h.Button); });
            return true;
        }
        if (h.Button < 0) return false;
        delegate_->Pressed = h;
        if (focus_) focus_->setFocus(Qt::MouseFocusReason);
        view_->viewport()->update();
        return true;
    }

private:
    CellButton At(QPoint p) const {
        const QModelIndex i = view_->indexAt(p);
        const int mc = i.isValid() ? model_->ModelColumn(i.column()) : -1;
        if (mc < 0 || grid_->Columns(mc).Buttons.empty()) return {};
        const std::vector<QRect> rects = ButtonRects(view_->visualRect(i), grid_->Columns(mc), view_->fontMetrics());
        for (int b = 0; b < static_cast<int>(rects.size()); ++b)
            if (rects[static_cast<std::size_t>(b)].contains(p)) return {i.row(), mc, b};
        return {};
    }
    TDBGrid* grid_;
    GridModel* model_;
    QTableView* view_;
    CellButtons* delegate_;
    QWidget* focus_;
};

// A cell's buttons sit at its right end; the rest of the cell lets the row's
// text show through and passes its clicks on to the view, which picks the row.
void AddButtons(TTreeList* t, QTreeWidget* tw, QTreeWidgetItem* item, TTreeListNode* node) {
    for (int c = 0; c < static_cast<int>(t->Columns().size()); ++c) {
        const auto& captions = t->Columns()[static_cast<std::size_t>(c)].Buttons;
        if (captions.empty()) continue;
        auto* cell = new QWidget;
        auto* lay = new QHBoxLayout(cell);
        lay->setContentsMargins(0, 0, 2, 0);
        lay->setSpacing(2);
        lay->addStretch(1);
        for (int b = 0; b < static_cast<int>(captions.size()); ++b) {
            auto* btn = new QToolButton(cell);
            btn->setText(Q(captions[static_cast<std::size_t>(b)]));
            btn->setToolTip(btn->text());
            btn->setObjectName(Q(captions[static_cast<std::size_t>(b)]));
            btn->setAutoRaise(true);
            QObject::connect(btn, &QToolButton::clicked, [t, node, c, b] { Safely([&] { t->ButtonClick(node, c, b); }); });
            lay->addWidget(btn);
        }
        tw->setItemWidget(item, c, cell);
    }
}

void BuildTree(TTreeList* t, QTreeWidget* tw) {
    tw->clear();
    QStringList headers;
    int visibleCols = 0;
    for (const auto& col : t->Columns()) {
        headers << Q(col.Caption);
        ++visibleCols;
    }
    tw->setColumnCount(std::max(1, visibleCols));
    tw->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(t->Columns().size()); ++i) {
        tw->setColumnWidth(i, t->Columns()[static_cast<std::size_t>(i)].Width);
        tw->setColumnHidden(i, !t->Columns()[static_cast<std::size_t>(i)].Visible);
    }
    QTreeWidgetItem* focused = nullptr;
    std::function<void(TTreeListNode&, QTreeWidgetItem*)> add = [&](TTreeListNode& n, QTreeWidgetItem* parent) {
        for (int i = 0; i < n.Count(); ++i) {
            TTreeListNode* k = n.Items(i);
            QStringList texts;
            for (const auto& s : k->Texts) texts << Q(s);
            auto* item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(tw, texts);
            item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(k));
            if (k->HasChildren && k->Count() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            if (k == t->FocusedNode()) focused = item;
            if (k->TextColor != clNone)
                for (int c = 0; c < texts.size(); ++c) item->setForeground(c, QBrush(ToQColor(k->TextColor)));
            if (k->ShowButtons) AddButtons(t, tw, item, k);
            add(*k, item);
            item->setExpanded(k->Expanded);
        }
    };
    add(t->Root(), nullptr);
    if (focused) tw->setCurrentItem(focused);
}

class ItemViewFamily : public QtWinAdapter {
public:
    QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
    bool ClicksItself(QWidget*) const override { return true; }
    bool DoubleClicksItself() const override { return true; }
    // A key filter replaced the character typed in a cell's text editor.
    bool TypeReplaced(TControl&, QWidget& focus, const QString& s) const override {
        auto* le = qobject_cast<QLineEdit*>(&focus);
        if (!le) return false;
        le->insert(s);
        return true;
    }
};

// The rows' indicator cells, painted flat in their row's colour when it has one
// (the style's own shading would change the colour).
class IndicatorHeader : public QHeaderView {
public:
    // Without texts the header would shrink to its frame: the indicator column's usual width.
    IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) { setMinimumWidth(12); }

protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        const QVariant b = model() ? model()->headerData(section, Qt::Vertical, Qt::BackgroundRole) : QVariant();
        if (!b.canConvert<QBrush>()) {
            QHeaderView::paintSection(p, rect, section);
            return;
        }
        p->fillRect(rect, b.value<QBrush>());
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
};

// Sizes the view's columns as the grid wants them whenever the rows' width changes.
class ColumnWidths : public QObject {
public:
    ColumnWidths(TDBGrid* g, QTableView* tv) : QObject(tv), grid_(g), tv_(tv) {
        setObjectName(Name());
        tv->viewport()->installEventFilter(this);
    }
    static QString Name() { return QStringLiteral("zelColumnWidths"); }
    static const ColumnWidths* Of(QTableView* tv) {
        return static_cast<const ColumnWidths*>(tv->findChild<QObject*>(Name(), Qt::FindDirectChildrenOnly));
    }
    void Apply() const {
        const std::vector<int> w = grid_->VisibleWidths(tv_->viewport()->width());
        for (int i = 0; i < static_cast<int>(w.size()); ++i) tv_->setColumnWidth(i, w[static_cast<std::size_t>(i)]);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize && grid_->ColumnAutoWidth()) Apply();
        return QObject::eventFilter(o, e);
    }

private:
    TDBGrid* grid_;
    QTableView* tv_;
};

// The footer row: one cell per shown column with the model's summary text and
// footer style, laid under the rows as the title row lays its sections (widths,
// order, horizontal scrolling). Each cell is a label named after its field.
class FooterRow : public QWidget {
public:
    explicit FooterRow(QTableView* tv) : QWidget(tv), tv_(tv) {
        setObjectName(QStringLiteral("footer"));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
        hide();
        QHeaderView* h = tv->horizontalHeader();
        QObject::connect(h, &QHeaderView::sectionResized, this, [this] { Place(); });
        QObject::connect(h, &QHeaderView::sectionMoved, this, [this] { Place(); });
        QObject::connect(h, &QHeaderView::geometriesChanged, this, [this] { Place(); });
        QObject::connect(tv->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Place(); });
    }
    int RowHeight() const { return fontMetrics().height() + 6; }
    // The model's texts and styles, one cell per view column.
    void Fill(const TDBGrid& g, const QVector<int>& cols) {
        fixed_ = g.FixedColumnCount();
        for (int i = static_cast<int>(cells_.size()); i < cols.size(); ++i) {
            auto* l = new QLabel(this);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setContentsMargins(2, 0, 2, 0);
            cells_.push_back(l);
        }
        while (cells_.size() > cols.size()) delete cells_.takeLast();
        for (int i = 0; i < cols.size(); ++i) {
            const TColumn& c = g.Columns(cols[i]);
            QLabel* l = cells_[i];
            l->setObjectName(Q(c.FieldName));
            l->setText(Q(g.FooterText(cols[i])));
            l->setAlignment(ToAlign(c.Alignment) | Qt::AlignVCenter);
            const TCellStyle s = g.FooterStyle(cols[i]);
            QPalette pal = palette();
            if (s.Color != clNone) pal.setColor(QPalette::Window, ToQColor(s.Color));
            if (s.TextColor != clNone) pal.setColor(QPalette::WindowText, ToQColor(s.TextColor));
            l->setPalette(pal);
            l->setAutoFillBackground(s.Color != clNone);
            QFont f = font();
            f.setBold(s.Bold);
            l->setFont(f);
        }
        Place();
    }
    // Under the viewport, each cell under its column's title.
    void Place() {
        if (isHidden()) return;
        const QRect vp = tv_->viewport()->geometry();
        setGeometry(vp.left(), vp.bottom() + 1, vp.width(), RowHeight());
        const QHeaderView* h = tv_->horizontalHeader();
        for (int i = 0; i < cells_.size(); ++i) {
            QLabel* l = cells_[i];
            const bool shown = i < h->count() && !h->isSectionHidden(i);
            l->setVisible(shown);
            // A fixed column's total stays under it, over the scrolled ones.
            const int x = i < fixed_ ? h->sectionPosition(i) : h->sectionViewportPosition(i);
            if (shown) l->setGeometry(x, 1, h->sectionSize(i), height() - 2);
        }
        for (int i = 0; i < std::min<int>(fixed_, cells_.size()); ++i) cells_[i]->raise();
    }

private:
    QTableView* tv_;
    QVector<QLabel*> cells_;
    int fixed_ = 0;
};

// The title row of a banded grid: the bands' captions above the columns'
// titles, one cell per run of a band's columns (a label named after the band),
// laid over the sections as they are sized and scrolled. Without bands it is
// the plain title row.
class BandHeader : public QHeaderView {
public:
    // `fixedOnly`: the title row of the fixed columns' view, with their bands only.
    explicit BandHeader(QTableView* tv, bool fixedOnly = false) : QHeaderView(Qt::Horizontal, tv), fixedOnly_(fixedOnly) {
        setSectionsClickable(true);
        setHighlightSections(true);
        QObject::connect(this, &QHeaderView::sectionResized, this, [this] { Place(); });
        QObject::connect(this, &QHeaderView::sectionCountChanged, this, [this] { Place(); });
        QObject::connect(this, &QHeaderView::geometriesChanged, this, [this] { Place(); });
        QObject::connect(tv->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Place(); });
    }
    int BandHeight() const { return captions_.empty() ? 0 : fontMetrics().height() + 6; }
    void SetBands(const TDBGrid& g) {
        std::vector<TBandSpan> spans = g.BandSpans();
        if (fixedOnly_) std::erase_if(spans, [n = g.FixedColumnCount()](const TBandSpan& s) { return s.First >= n; });
        QStringList captions;
        for (int b = 0; b < g.BandCount(); ++b) captions << Q(g.Bands(b).Caption);
        const bool taller = (g.BandCount() > 0) == captions_.empty();
        spans_ = std::move(spans);
        captions_ = captions;
        while (cells_.size() > static_cast<qsizetype>(spans_.size())) delete cells_.takeLast();
        while (cells_.size() < static_cast<qsizetype>(spans_.size())) {
            auto* l = new QLabel(viewport());
            l->setFrameStyle(QFrame::Panel | QFrame::Raised);
            l->setAlignment(Qt::AlignCenter);
            l->setAutoFillBackground(true);
            l->setBackgroundRole(QPalette::Button);
            // A click on a band is not a click on the title under it.
            l->setAttribute(Qt::WA_NoMousePropagation);
            l->show();
            cells_.push_back(l);
        }
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const QString& c = captions_[spans_[i].Band];
            cells_[static_cast<qsizetype>(i)]->setObjectName(c);
            cells_[static_cast<qsizetype>(i)]->setText(c);
        }
        if (taller) emit geometriesChanged();  // the view lays its title row anew
        Place();
    }
    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.rheight() += BandHeight();
        return s;
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        QHeaderView::paintSection(p, rect.adjusted(0, BandHeight(), 0, 0), section);
    }

private:
    void Place() {
        const int h = BandHeight();
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const TBandSpan& s = spans_[i];
            QLabel* l = cells_[static_cast<qsizetype>(i)];
            if (s.First + s.Count > count()) {
                l->hide();
                continue;
            }
            int w = 0;
            for (int c = s.First; c < s.First + s.Count; ++c) w += sectionSize(c);
            l->setGeometry(sectionViewportPosition(s.First), 0, w, h);
            l->show();
        }
    }
    std::vector<TBandSpan> spans_;
    QStringList captions_;
    QVector<QLabel*> cells_;
    bool fixedOnly_;
};

// The columns of the grid's fixed bands, drawn over the left end of the rows so
// that they stay while the others scroll sideways: a second view of the same
// rows and selection showing only those columns, its title row their bands. The
// grid's own view keeps the keyboard focus.
class FixedView : public QTableView {
public:
    FixedView(QTableView* main) : QTableView(main), main_(main) {
        setObjectName(QStringLiteral("colonneFisse"));
        setFocusPolicy(Qt::NoFocus);
        setFrameStyle(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalHeader(new BandHeader(this, true));
        verticalHeader()->hide();
        verticalHeader()->setDefaultSectionSize(main->verticalHeader()->defaultSectionSize());
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setAutoScroll(false);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        main_->setFocus(Qt::MouseFocusReason);
        QTableView::mousePressEvent(e);
    }
    // Rows read as needed are the grid's view's to ask for.
    void verticalScrollbarValueChanged(int) override {}
    // The wheel scrolls the grid's rows, which this view follows.
    void wheelEvent(QWheelEvent* e) override { QCoreApplication::sendEvent(main_->viewport(), e); }

private:
    QTableView* main_;
};

// The grid's view keeps room for the footer row under the rows. The table view
// lays its own margins first (titles and indicators); the bottom one follows.
class GridView : public QTableView {
public:
    explicit GridView(QWidget* parent) : QTableView(parent), footer_(new FooterRow(this)) {}
    FooterRow& Footer() { return *footer_; }
    void ShowFooter(bool on) {
        footer_->setVisible(on);
        updateGeometries();
    }
    void SetFixedView(QTableView* v) { fixed_ = v; }
    QTableView* Fixed() const { return fixed_; }
    // How many of the first view columns the fixed view shows (0: it hides).
    void SetFixedCount(int n) {
        fixedCount_ = n;
        if (fixed_ && model())
            for (int c = 0; c < model()->columnCount(); ++c) {
                fixed_->setColumnHidden(c, c >= n);
                if (c < n) fixed_->setColumnWidth(c, columnWidth(c));
            }
        PlaceFixed();
    }
    // Over the left end of the titles and rows, as wide as the fixed columns.
    void PlaceFixed() {
        if (!fixed_) return;
        const int n = model() ? std::min(fixedCount_, model()->columnCount()) : 0;
        if (n <= 0) {
            fixed_->hide();
            return;
        }
        int w = 0;
        for (int c = 0; c < n; ++c)
            if (!isColumnHidden(c)) w += columnWidth(c);
        const QRect vp = viewport()->geometry();
        const int hh = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
        fixed_->horizontalHeader()->setVisible(hh > 0);
        fixed_->horizontalHeader()->setFixedHeight(hh);
        fixed_->setGeometry(vp.left(), vp.top() - hh, std::min(w, vp.width()), vp.height() + hh);
        fixed_->show();
        fixed_->raise();
        fixed_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }

protected:
    void updateGeometries() override {
        QTableView::updateGeometries();
        const QMargins m = viewportMargins();
        const int bottom = footer_->isHidden() ? 0 : footer_->RowHeight();
        if (m.bottom() != bottom) setViewportMargins(m.left(), m.top(), m.right(), bottom);
        footer_->Place();
        PlaceFixed();
    }

private:
    FooterRow* footer_;
    QTableView* fixed_ = nullptr;
    int fixedCount_ = 0;
};

class Grid : public ItemViewFamily {
public:
    // The list an edit drops down is the edit's own: a click picks its row with the
    // focus left in the edit, which keeps the keys (a list taking the focus would be
    // the edit left, and its drop-down closed under the press).
    Qt::FocusPolicy FocusPolicy(TControl& c) const override {
        if (dynamic_cast<TCustomPopupEdit*>(c.Parent())) return Qt::NoFocus;
        return ItemViewFamily::FocusPolicy(c);
    }
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* g = static_cast<TDBGrid*>(&c);
        QtRenderer* rr = &r;
        auto* w = new GridView(parent);
        w->setHorizontalHeader(new BandHeader(w));
        auto* m = new GridModel(g);
        m->setParent(w);
        w->setModel(m);
        w->setSelectionBehavior(QAbstractItemView::SelectRows);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
        w->setVerticalHeader(new IndicatorHeader(w));
        w->verticalHeader()->setDefaultSectionSize(18);
        new ColumnWidths(g, w);
        auto* fixed = new FixedView(w);
        fixed->setModel(m);
        fixed->setSelectionModel(w->selectionModel());
        w->SetFixedView(fixed);
        // The fixed view follows the rows' scrolling and the widths (it never scrolls itself).
        QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged, fixed, [fixed](int v) {
            if (fixed->isVisible()) fixed->verticalScrollBar()->setValue(v);
        });
        QObject::connect(w->horizontalHeader(), &QHeaderView::sectionResized, fixed, [w, fixed](int c, int, int size) {
            if (!fixed->isColumnHidden(c)) fixed->setColumnWidth(c, size);
            w->PlaceFixed();
        });
        for (QTableView* v : {static_cast<QTableView*>(w), static_cast<QTableView*>(fixed)}) {
            auto* d = new CellButtons(g, m, v);
            v->setItemDelegate(d);
            new ButtonClicks(g, m, v, d, w);
            QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked, [g, m](int section) {
                const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                Safely([&] { g->UserTitleClick(m->ModelColumn(section), shift); });
            });
            QObject::connect(v, &QTableView::clicked, [g, m](const QModelIndex& i) {
                Safely([&] { g->UserCellClick(i.row(), m->ModelColumn(i.column())); });
            });
            QObject::connect(v, &QTableView::doubleClicked, [g, m](const QModelIndex& i) {
                Safely([&] {
                    g->DblClick();
                    if (i.isValid() && !g->CellEditor()) g->ShowEditor(m->ModelColumn(i.column()));
                });
            });
        }
        // The column chooser: the title row's menu lists the columns the user may show or hide.
        QHeaderView* titles = w->horizontalHeader();
        titles->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(titles, &QHeaderView::customContextMenuRequested, [g, m, titles](const QPoint& p) {
            QMenu menu(titles);
            // Grouping by the column under the pointer.
            if (const int mc = m->ModelColumn(titles->logicalIndexAt(p)); mc >= 0) {
                if (g->ColumnGrouping()) {
                    const bool raggruppata = g->Columns(mc).GroupIndex >= 0;
                    QAction* a = menu.addAction(raggruppata ? QStringLiteral("Togli raggruppamento")
                                                            : QStringLiteral("Raggruppa per questa colonna"));
                    a->setObjectName(raggruppata ? QStringLiteral("Togli raggruppamento")
                                                 : QStringLiteral("Raggruppa per questa colonna"));
                    QObject::connect(a, &QAction::triggered, [g, mc, raggruppata] {
                        Safely([&] { g->UserGroupColumn(mc, !raggruppata); });
                    });
                }
                if (g->ColumnFiltering()) {
                    QAction* f = menu.addAction(QStringLiteral("Filtra per questa colonna..."));
                    f->setObjectName(QStringLiteral("Filtra per questa colonna"));
                    QObject::connect(f, &QAction::triggered, [g, mc, titles] {
                        bool ok = false;
                        const QString t = QInputDialog::getText(
                            titles, Q(g->Columns(mc).TitleCaption()), QStringLiteral("Filtro (* qualsiasi testo):"),
                            QLineEdit::Normal, Q(g->Columns(mc).Filter), &ok);
                        if (ok) Safely([&] { g->UserSetColumnFilter(mc, t.toStdString()); });
                    });
                }
                if (g->Filtering()) {
                    QAction* via = menu.addAction(QStringLiteral("Togli tutti i filtri"));
                    via->setObjectName(QStringLiteral("Togli tutti i filtri"));
                    QObject::connect(via, &QAction::triggered, [g] {
                        Safely([&] {
                            for (int c = 0; c < g->ColumnCount(); ++c)
                                if (!g->Columns(c).Filter.empty()) g->UserSetColumnFilter(c, {});
                        });
                    });
                }
                menu.addSeparator();
            }
            for (int c : g->ChooserColumns()) {
                QAction* a = menu.addAction(Q(g->Columns(c).TitleCaption()));
                a->setCheckable(true);
                a->setChecked(g->Columns(c).Visible);
                QObject::connect(a, &QAction::toggled, [g, c](bool on) { Safely([&] { g->UserSetColumnVisible(c, on); }); });
            }
            if (!menu.isEmpty()) menu.exec(titles->mapToGlobal(p));
        });
        QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [rr, g](const QModelIndex& cur, const QModelIndex&) {
                             if (!rr->Syncing() && cur.isValid()) Safely([&] { g->SetRow(cur.row()); });
                         });
        return w;
    }
    // The row selected, the current cell staying in its column (the view's own
    // selectRow moves it to the first column shown).
    static void SelectRow(QTableView* tv, int row, int column) {
        QAbstractItemModel* m = tv->model();
        if (column < 0 || column >= m->columnCount()) column = 0;
        const QModelIndex i = m->index(row, column);
        if (!i.isValid()) return;
        tv->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The cell editor (a child control of the grid) lies over its cell as the view draws it.
    static void PlaceEditor(TDBGrid* g, QTableView* tv, GridModel* m) {
        TCustomPopupEdit* e = g->CellEditor();
        if (!e) return;
        auto* ew = tv->findChild<QWidget*>(Q(e->Name()), Qt::FindDirectChildrenOnly);
        const int vc = m->ViewColumn(g->EditorColumn());
        if (!ew || vc < 0 || g->Row() < 0) return;
        QRect r = tv->visualRect(m->index(g->Row(), vc));
        r.translate(tv->viewport()->pos());
        ew->setGeometry(r.adjusted(0, 0, 0, 2));
        ew->raise();
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* tv = static_cast<QTableView*>(&w);
        auto* g = static_cast<TDBGrid*>(&c);
        if (auto* m = dynamic_cast<GridModel*>(tv->model())) {
            const int colonna = tv->currentIndex().isValid() ? tv->currentIndex().column() : 0;
            m->Reset();
            if (const ColumnWidths* cw = ColumnWidths::Of(tv)) cw->Apply();
            if (auto* bh = dynamic_cast<BandHeader*>(tv->horizontalHeader())) bh->SetBands(*g);
            tv->horizontalHeader()->setVisible(g->Options() & dgTitles);
            // The first column that orders the rows shows its direction.
            const auto ordine = g->OrderColumns();
            const int vc = ordine.empty() ? -1 : m->ViewColumn(ordine.front().first);
            tv->horizontalHeader()->setSortIndicatorShown(vc >= 0);
            if (vc >= 0)
                tv->horizontalHeader()->setSortIndicator(vc, ordine.front().second ? Qt::DescendingOrder : Qt::AscendingOrder);
            tv->verticalHeader()->setVisible(g->Options() & dgIndicator);
            if (auto* gv = dynamic_cast<GridView*>(tv)) {
                gv->ShowFooter(g->FooterVisible());
                if (g->FooterVisible()) gv->Footer().Fill(*g, m->Visible());
                if (QTableView* fixed = gv->Fixed()) {
                    if (auto* fh = dynamic_cast<BandHeader*>(fixed->horizontalHeader())) fh->SetBands(*g);
                    gv->SetFixedCount(g->FixedColumnCount());
                }
            }
            if (g->Row() >= 0) SelectRow(tv, g->Row(), colonna);
            PlaceEditor(g, tv, m);
        }
    }
    bool Changed(TControl& c, QWidget& w, Prop what, QtRenderer&) const override {
        if (what != Prop::ItemIndex) return false;
        // Only the current row moved: no reset of the rows shown.
        auto* g = static_cast<TDBGrid*>(&c);
        auto* tv = static_cast<QTableView*>(&w);
        if (g->Row() >= 0 && tv->currentIndex().row() != g->Row())
            SelectRow(tv, g->Row(), tv->currentIndex().isValid() ? tv->currentIndex().column() : 0);
        return true;
    }
};

class TreeList : public ItemViewFamily {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const override {
        auto* t = static_cast<TTreeList*>(&c);
        QtRenderer* rr = &r;
        auto* w = new QTreeWidget(parent);
        QObject::connect(w, &QTreeWidget::currentItemChanged, [rr, t](QTreeWidgetItem* item, QTreeWidgetItem*) {
            if (rr->Syncing()) return;
            auto* node = item ? static_cast<TTreeListNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
            Safely([&] { t->SetFocusedNode(node); });
        });
        QObject::connect(w, &QTreeWidget::itemDoubleClicked, [t](QTreeWidgetItem*, int) { Safely([t] { t->DblClick(); }); });
        // The user's expanding and collapsing go to the model (which may load the children).
        auto nodeOf = [](QTreeWidgetItem* item) { return static_cast<TTreeListNode*>(item->data(0, Qt::UserRole).value<void*>()); };
        QObject::connect(w, &QTreeWidget::itemExpanded, [rr, t, nodeOf](QTreeWidgetItem* item) {
            if (!rr->Syncing()) Safely([&] { t->SetExpanded(nodeOf(item), true); });
        });
        QObject::connect(w, &QTreeWidget::itemCollapsed, [rr, t, nodeOf](QTreeWidgetItem* item) {
            if (!rr->Syncing()) Safely([&] { t->SetExpanded(nodeOf(item), false); });
        });
        return w;
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        BuildTree(static_cast<TTreeList*>(&c), static_cast<QTreeWidget*>(&w));
    }
};

}  // namespace

const QtAdapter& GridAdapter() { static const Grid a; return a; }

void DetachGridViews(QWidget& root) {
    auto detach = [](QTableView* tv) {
        if (!dynamic_cast<GridModel*>(tv->model())) return;
        delete tv->findChild<QObject*>(ColumnWidths::Name(), Qt::FindDirectChildrenOnly);
        // The model stays a child of the view and goes with it, never asked again.
        tv->setModel(nullptr);
    };
    if (auto* tv = qobject_cast<QTableView*>(&root)) detach(tv);
    for (QTableView* tv : root.findChildren<QTableView*>()) detach(tv);
}
const QtAdapter& TreeListAdapter() { static const TreeList a; return a; }

}  // namespace zel::ui::qt
