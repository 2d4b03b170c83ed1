#include "platform/ui-qt/QtPlatform.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/DateTime.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Headless.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zel::ui::qt {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Runs a model call from a widget event; an error goes to the application's handler.
template <class F>
void Safely(F&& f) {
    try {
        f();
    } catch (...) {
        if (TApplication* app = TApplication::Current()) {
            try {
                app->HandleException(std::current_exception());
            } catch (...) {
            }
        }
    }
}

QImage ToImage(const TBitmap& b) {
    if (b.Empty()) return {};
    QImage img(b.Width(), b.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < b.Height(); ++y)
        std::memcpy(img.scanLine(y), b.Pixels().data() + static_cast<std::size_t>(y) * b.Width(),
                    static_cast<std::size_t>(b.Width()) * 4);
    return img;
}

QPixmap ToPixmap(const TPicture& p) {
    if (p.Format() == TPictureFormat::Bitmap) return QPixmap::fromImage(ToImage(p.Bitmap()));
    if (p.Empty()) return {};
    QPixmap px;
    px.loadFromData(reinterpret_cast<const uchar*>(p.Encoded().data()), static_cast<uint>(p.Encoded().size()));
    return px;
}

QFont ToQFont(const TFont& f) {
    QFont qf(Q(f.Name));
    qf.setPointSize(f.Size > 0 ? f.Size : 8);
    qf.setBold(f.Style & fsBold);
    qf.setItalic(f.Style & fsItalic);
    qf.setUnderline(f.Style & fsUnderline);
    qf.setStrikeOut(f.Style & fsStrikeOut);
    return qf;
}

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

Qt::CursorShape ToCursor(TCursor c) {
    switch (c) {
        case crCross: return Qt::CrossCursor;
        case crIBeam: return Qt::IBeamCursor;
        case crSizeNESW: return Qt::SizeBDiagCursor;
        case crSizeNS: return Qt::SizeVerCursor;
        case crSizeNWSE: return Qt::SizeFDiagCursor;
        case crSizeWE: return Qt::SizeHorCursor;
        case crHourGlass: return Qt::WaitCursor;
        case crNo: return Qt::ForbiddenCursor;
        case crAppStart: return Qt::BusyCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        case crSizeAll: return Qt::SizeAllCursor;
        case crNone: return Qt::BlankCursor;
        default: return Qt::ArrowCursor;
    }
}

Qt::Alignment ToAlign(TAlignment a) {
    switch (a) {
        case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
        case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

Word ToVk(int key, Qt::KeyboardModifiers mods) {
    const bool pad = mods & Qt::KeypadModifier;
    if (pad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<Word>(VK_NUMPAD0 + (key - Qt::Key_0));
        switch (key) {
            case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
            case Qt::Key_Plus: return VK_ADD;
            case Qt::Key_Minus: return VK_SUBTRACT;
            case Qt::Key_Asterisk: return VK_MULTIPLY;
            case Qt::Key_Slash: return VK_DIVIDE;
            default: break;
        }
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<Word>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_End: return VK_END;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        default: return 0;
    }
}

TShiftState ToShift(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s = s | ssShift;
    if (m & Qt::ControlModifier) s = s | ssCtrl;
    if (m & Qt::AltModifier) s = s | ssAlt;
    if (b & Qt::LeftButton) s = s | ssLeft;
    if (b & Qt::RightButton) s = s | ssRight;
    if (b & Qt::MiddleButton) s = s | ssMiddle;
    return s;
}

// ---------------------------------------------------------------- widgets

// Background, bevel and centred caption of panels, tab sheets and plain containers.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(TWinControl* c, QWidget* parent) : QWidget(parent), control_(c) {}
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!IsSystemColor(control_->Color()) && control_->Color() != clNone)
            p.fillRect(rect(), ToQColor(control_->Color()));
        if (auto* panel = dynamic_cast<TPanel*>(control_)) {
            if (panel->BevelOuter() == bvRaised || panel->BevelOuter() == bvLowered) {
                bool raised = panel->BevelOuter() == bvRaised;
                QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
                p.setPen(raised ? light : dark);
                p.drawLine(0, 0, width() - 1, 0);
                p.drawLine(0, 0, 0, height() - 1);
                p.setPen(raised ? dark : light);
                p.drawLine(0, height() - 1, width() - 1, height() - 1);
                p.drawLine(width() - 1, 0, width() - 1, height() - 1);
            }
            if (!panel->Caption().empty()) {
                p.setPen(IsSystemColor(panel->Font().Color) ? palette().color(QPalette::WindowText)
                                                             : ToQColor(panel->Font().Color));
                p.drawText(rect(), static_cast<int>(ToAlign(panel->Alignment())), Q(panel->Caption()));
            }
        }
    }

private:
    TWinControl* control_;
};

// Top-level window of a form: the client area is a child below an optional menu bar.
class FormWidget : public QWidget {
public:
    FormWidget(TForm* form) : form_(form) {
        client = new PanelWidget(form, this);
        client->setObjectName(QStringLiteral("client"));
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (!*syncing) Safely([&] { form_->UserClose(); });
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        int top = menuBar ? menuBar->height() : 0;
        client->setGeometry(0, top, width(), height() - top);
        if (menuBar) menuBar->setGeometry(0, 0, width(), top);
        if (!*syncing && isVisible()) {
            Safely([&] {
                form_->SetBounds(form_->Left(), form_->Top(), width() + form_->FrameWidth(),
                                 height() - top + form_->FrameHeight());
            });
        }
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (!*syncing && isVisible() && isWindow()) {
            QPoint p = frameGeometry().topLeft();
            Safely([&] { form_->SetBounds(p.x(), p.y(), form_->Width(), form_->Height()); });
        }
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && !*syncing)
            Safely([&] { form_->Activate(); });
    }
    QWidget* client;
    QMenuBar* menuBar = nullptr;
    bool* syncing = nullptr;

private:
    TForm* form_;
};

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
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        auto cols = Visible();
        if (o != Qt::Horizontal || section >= cols.size()) return {};
        const TColumn& c = grid_->Columns(cols[section]);
        if (role == Qt::DisplayRole) return Q(c.TitleCaption());
        if (role == Qt::DecorationRole && !c.HeaderGlyph.Empty()) return QPixmap::fromImage(ToImage(c.HeaderGlyph));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(i);
        if (i.isValid() && grid_->CanEditCell(ModelColumn(i.column()))) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::EditRole || !i.isValid()) return false;
        bool ok = false;
        Safely([&] { ok = grid_->UserEditCell(i.row(), ModelColumn(i.column()), S(v.toString())); });
        return ok;
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // Model column of a view column.
    int ModelColumn(int viewCol) const {
        auto cols = Visible();
        return viewCol >= 0 && viewCol < cols.size() ? cols[viewCol] : -1;
    }
    QVector<int> Visible() const {
        QVector<int> v;
        for (int c = 0; c < grid_->ColumnCount(); ++c)
            if (grid_->Columns(c).Visible) v.push_back(c);
        return v;
    }

private:
    TDBGrid* grid_;
};

// A picture with the control's caption drawn over it.
class ImageWidget : public QWidget {
public:
    ImageWidget(TImage* img, QWidget* parent) : QWidget(parent), image_(img) {}
    void SetPixmap(QPixmap px) {
        pixmap_ = std::move(px);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!pixmap_.isNull()) {
            if (image_->Stretch()) {
                QSize sz = image_->Proportional() ? pixmap_.size().scaled(size(), Qt::KeepAspectRatio) : size();
                QRect r(QPoint(0, 0), sz);
                if (image_->Center()) r.moveCenter(rect().center());
                p.drawPixmap(r, pixmap_);
            } else {
                QRect r(QPoint(0, 0), pixmap_.size());
                if (image_->Center()) r.moveCenter(rect().center());
                p.drawPixmap(r.topLeft(), pixmap_);
            }
        }
        if (!image_->Caption().empty()) {
            p.setFont(font());
            p.setPen(palette().color(QPalette::WindowText));
            TPoint o = image_->CaptionOrigin();
            QString text = QString::fromUtf8(image_->Caption().c_str());
            if (o.X < 0) p.drawText(rect(), Qt::AlignCenter, text);
            else p.drawText(QRect(o.X, o.Y, width() - o.X, height() - o.Y), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    QPixmap pixmap_;

private:
    TImage* image_;
};

class SplitterWidget : public QWidget {
public:
    SplitterWidget(TSplitter* s, QWidget* parent) : QWidget(parent), splitter_(s) {}
    void mousePressEvent(QMouseEvent* e) override { start_ = e->globalPosition().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint d = e->globalPosition().toPoint() - start_;
        bool horiz = splitter_->Align() == alLeft || splitter_->Align() == alRight;
        Safely([&] { splitter_->MoveSplitter(horiz ? d.x() : d.y()); });
    }

private:
    TSplitter* splitter_;
    QPoint start_;
};

}  // namespace

// ---------------------------------------------------------------- services

class QtTimerService : public ITimerService {
public:
    int Start(unsigned intervalMs, std::function<void()> tick) override {
        if (intervalMs == 0) throw std::invalid_argument("timer interval must be positive");
        int id = next_++;
        auto* t = new QTimer();
        t->setInterval(static_cast<int>(intervalMs));
        QObject::connect(t, &QTimer::timeout, [tick = std::move(tick)] { Safely(tick); });
        timers_[id] = t;
        t->start();
        return id;
    }
    void Stop(int id) override {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        it->second->stop();
        it->second->disconnect();
        it->second->deleteLater();  // it may be the timer whose tick is running
        timers_.erase(it);
    }
    ~QtTimerService() override {
        for (auto& [id, t] : timers_) delete t;
    }

private:
    std::map<int, QTimer*> timers_;
    int next_ = 1;
};

class QtTextMetrics : public ITextMetrics {
public:
    TPoint TextExtent(const TFont& font, std::string_view text) override {
        QFontMetrics m(ToQFont(font));
        QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return {m.horizontalAdvance(t), m.height()};
    }
    int WrappedTextHeight(const TFont& font, std::string_view text, int width) override {
        QFontMetrics m(ToQFont(font));
        QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return m.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, t).height();
    }
};

class QtEventLoop : public IEventLoop {
public:
    explicit QtEventLoop(TApplication& app) : app_(app) {}
    void Run() override { QApplication::exec(); }
    // The model has decided (its main form closed): leave every loop now. QApplication::quit
    // would first send each window a close event, which a form turns into the user's close
    // (a question, a box answered with its default) and ignores, so the program never ended.
    void Quit() override { QCoreApplication::exit(0); }
    void ProcessEvents() override { QApplication::processEvents(); }
    void Wake() override {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, qApp, [this] {
            pending_ = false;
            app_.ProcessPosted();
        });
    }

private:
    TApplication& app_;
    bool pending_ = false;
};

class QtDialogPort : public IDialogPort {
public:
    TModalResult MessageDlg(const DialogRequest& r) override {
        QMessageBox box;
        box.setWindowTitle(Q(r.caption));
        box.setText(Q(r.text));
        switch (r.type) {
            case mtWarning: box.setIcon(QMessageBox::Warning); break;
            case mtError: box.setIcon(QMessageBox::Critical); break;
            case mtInformation: box.setIcon(QMessageBox::Information); break;
            case mtConfirmation: box.setIcon(QMessageBox::Question); break;
            default: break;
        }
        std::map<QAbstractButton*, TMsgDlgBtn> buttons;
        QAbstractButton* escape = nullptr;
        for (std::uint16_t b = 1; b <= mbClose; b <<= 1) {
            if (!(r.buttons & b)) continue;
            auto btn = static_cast<TMsgDlgBtn>(b);
            auto role = (btn == mbCancel || btn == mbNo || btn == mbAbort || btn == mbClose) ? QMessageBox::RejectRole
                        : btn == mbHelp ? QMessageBox::HelpRole
                                        : QMessageBox::AcceptRole;
            QPushButton* qb = box.addButton(Q(ButtonCaption(btn)), role);
            qb->setObjectName(Q("btn" + ButtonCaption(btn)));
            buttons[qb] = btn;
            if (btn == r.defaultButton) box.setDefaultButton(qb);
            if (btn == mbCancel || (btn == mbNo && !(r.buttons & mbCancel))) escape = qb;
        }
        if (escape) box.setEscapeButton(escape);
        box.exec();
        auto it = buttons.find(box.clickedButton());
        if (it != buttons.end()) return ButtonResult(it->second);
        return (r.buttons & mbCancel) ? mrCancel : (r.buttons & mbNo) ? mrNo : mrCancel;
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        QInputDialog dlg;
        dlg.setWindowTitle(Q(caption));
        dlg.setLabelText(Q(prompt));
        dlg.setTextValue(Q(value));
        dlg.setOkButtonText(QStringLiteral("OK"));
        dlg.setCancelButtonText(QStringLiteral("Annulla"));
        if (dlg.exec() != QDialog::Accepted) return false;
        value = S(dlg.textValue());
        return true;
    }
};

// ---------------------------------------------------------------- renderer

struct QtPlatform::Impl : IComponentObserver, QObject, IModalRunner {
    TApplication& app;
    std::unique_ptr<QApplication> ownedQApp;
    std::unordered_map<const TComponent*, QPointer<QWidget>> widgets;
    std::unordered_map<const QObject*, TComponent*> owners;  // widget -> component
    std::unordered_map<const TComponent*, GridModel*> gridModels;
    std::map<const TForm*, QEventLoop*> modalLoops;
    std::vector<TForm*> pendingMenus;
    QTimer idle;
    bool syncing = false;

    Impl(TApplication& a, int& argc, char** argv) : app(a) {
        if (!QApplication::instance()) ownedQApp = std::make_unique<QApplication>(argc, argv);
        // Only the model ends the program (TApplication::Terminate). Left on, Qt quits by
        // itself when a box closes while no other window shows, and from then on every
        // nested loop (each modal window, each message box) returns at once unanswered.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect g = s->geometry(), w = s->availableGeometry();
            app.Screen().SetMetrics(g.width(), g.height(), {w.left(), w.top(), w.right() + 1, w.bottom() + 1},
                                    static_cast<int>(s->logicalDotsPerInch()));
        }
        app.SetTimerService(std::make_shared<QtTimerService>());
        app.SetDialogPort(std::make_shared<QtDialogPort>());
        app.SetTextMetrics(std::make_shared<QtTextMetrics>());
        app.SetEventLoop(std::make_shared<QtEventLoop>(app));
        app.Screen().OnCursorChange = [](TCursor c) {
            QApplication::restoreOverrideCursor();
            if (c != crDefault) QApplication::setOverrideCursor(ToCursor(c));
        };
        app.Screen().OnFormCreated = [this](TForm& f) { f.SetObserver(this); };
        for (TForm* f : app.Screen().FormList()) {
            f->SetObserver(this);
            if (f->Visible()) Build(*f);
        }
        qApp->installEventFilter(this);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
            Safely([&] {
                if (st == Qt::ApplicationActive && app.OnActivate) app.OnActivate(&app);
                if (st != Qt::ApplicationActive && app.OnDeactivate) app.OnDeactivate(&app);
            });
        });
        QObject::connect(&idle, &QTimer::timeout, [this] { Safely([this] { app.UpdateActions(); }); });
        idle.start(200);
    }

    ~Impl() override {
        idle.stop();
        qApp->removeEventFilter(this);
        app.Screen().OnFormCreated = nullptr;
        app.Screen().OnCursorChange = nullptr;
        // Everything that may have heard of this observer forgets it: owned
        // components and controls parented into the forms alike.
        std::function<void(TComponent*)> forget = [&](TComponent* c) {
            c->SetObserver(nullptr);
            if (auto* w = dynamic_cast<TWinControl*>(c))
                for (TControl* k : w->ControlList()) forget(k);
        };
        for (TForm* f : app.Screen().FormList()) forget(f);
        std::vector<QPointer<QWidget>> windows;
        for (auto& [c, w] : widgets)
            if (w && w->isWindow()) windows.push_back(w);
        widgets.clear();
        owners.clear();
        gridModels.clear();
        for (auto& w : windows) {
            if (!w) continue;
            for (QObject* o : w->findChildren<QObject*>()) o->disconnect();
            w->disconnect();
            delete w.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.SetEventLoop(nullptr);
    }

    // ---- building

    QWidget* Container(TComponent* c) {
        auto it = widgets.find(c);
        if (it == widgets.end() || !it->second) return nullptr;
        QWidget* w = it->second;
        if (auto* fw = dynamic_cast<FormWidget*>(w)) return fw->client;
        if (auto* sa = qobject_cast<QScrollArea*>(w)) return sa->widget();
        return w;
    }

    void Map(TComponent* c, QWidget* w) {
        w->setObjectName(Q(c->Name()));
        widgets[c] = w;
        owners[w] = c;
    }

    QWidget* Build(TForm& form) {
        if (auto it = widgets.find(&form); it != widgets.end() && it->second) return it->second;
        auto* fw = new FormWidget(&form);
        fw->syncing = &syncing;
        Map(&form, fw);
        ApplyForm(form, *fw);
        for (TControl* c : form.ControlList()) BuildControl(c, fw->client);
        RebuildMenu(form);
        return fw;
    }

    void BuildControl(TControl* c, QWidget* parent) {
        QWidget* w = Create(c, parent);
        Map(c, w);
        ApplyCommon(c, w);
        ApplySpecific(c);
        if (auto* wc = dynamic_cast<TWinControl*>(c)) {
            QWidget* inner = Container(c);
            for (TControl* k : wc->ControlList()) BuildControl(k, inner);
        }
        w->setVisible(c->Visible());
    }

    QWidget* Create(TControl* c, QWidget* parent) {
        if (auto* b = dynamic_cast<TButton*>(c)) {
            auto* w = new QPushButton(parent);
            w->setAutoDefault(false);
            QObject::connect(w, &QPushButton::clicked, [b] { Safely([b] { b->PerformClick(); }); });
            return w;
        }
        if (auto* s = dynamic_cast<TSpeedButton*>(c)) return ToolButton(s, parent);
        if (auto* s = dynamic_cast<TToolButton*>(c)) return ToolButton(s, parent);
        if (auto* cb = dynamic_cast<TCheckBox*>(c)) {
            auto* w = new QCheckBox(parent);
            QObject::connect(w, &QCheckBox::clicked, [this, cb] {
                Safely([cb] { cb->PerformClick(); });
                Refresh(cb);  // the model decides the state
            });
            return w;
        }
        if (auto* rb = dynamic_cast<TRadioButton*>(c)) {
            auto* w = new QRadioButton(parent);
            w->setAutoExclusive(false);
            QObject::connect(w, &QRadioButton::clicked, [this, rb] {
                Safely([rb] { rb->PerformClick(); });
                Refresh(rb);
            });
            return w;
        }
        if (auto* m = dynamic_cast<TMemo*>(c)) {
            auto* w = new QPlainTextEdit(parent);
            QObject::connect(w, &QPlainTextEdit::textChanged, [this, m, w] {
                if (!syncing) Safely([&] { m->UserSetText(S(w->toPlainText())); });
            });
            return w;
        }
        if (auto* e = dynamic_cast<TCustomEdit*>(c)) {
            auto* w = new QLineEdit(parent);
            QObject::connect(w, &QLineEdit::textEdited, [this, e, w](const QString& t) {
                Safely([&] { e->UserSetText(S(t)); });
                if (S(w->text()) != e->Text()) Refresh(e);
            });
            return w;
        }
        if (auto* cb = dynamic_cast<TComboBox*>(c)) {
            auto* w = new QComboBox(parent);
            QObject::connect(w, qOverload<int>(&QComboBox::activated), [this, cb](int i) {
                Safely([&] { cb->UserSelect(i); });
                Refresh(cb);
            });
            QObject::connect(w, &QComboBox::editTextChanged, [this, cb](const QString& t) {
                if (!syncing) Safely([&] { cb->UserSetText(S(t)); });
            });
            return w;
        }
        if (auto* lc = dynamic_cast<TDBLookupComboBox*>(c)) {
            auto* w = new QComboBox(parent);
            QObject::connect(w, qOverload<int>(&QComboBox::activated), [this, lc](int i) {
                Safely([&] { lc->UserSelect(i); });
                Refresh(lc);
            });
            return w;
        }
        if (auto* lb = dynamic_cast<TListBox*>(c)) {
            auto* w = new QListWidget(parent);
            QObject::connect(w, &QListWidget::currentRowChanged, [this, lb](int row) {
                if (!syncing && row >= 0) Safely([&] { lb->UserSelect(row); });
            });
            return w;
        }
        if (auto* rg = dynamic_cast<TRadioGroup*>(c)) {
            (void)rg;
            return new QGroupBox(parent);
        }
        if (dynamic_cast<TGroupBox*>(c)) return new QGroupBox(parent);
        if (auto* pc = dynamic_cast<TPageControl*>(c)) {
            auto* w = new PanelWidget(pc, parent);
            auto* bar = new QTabBar(w);
            bar->setObjectName(QStringLiteral("tabs"));
            QObject::connect(bar, &QTabBar::currentChanged, [this, pc](int i) {
                if (syncing) return;
                Safely([&] { pc->UserSelectPage(i); });
                Refresh(pc);
            });
            return w;
        }
        if (auto* g = dynamic_cast<TDBGrid*>(c)) {
            auto* w = new QTableView(parent);
            auto* m = new GridModel(g);
            m->setParent(w);
            w->setModel(m);
            gridModels[g] = m;
            w->setSelectionBehavior(QAbstractItemView::SelectRows);
            w->setSelectionMode(QAbstractItemView::SingleSelection);
            w->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
            QObject::connect(w->horizontalHeader(), &QHeaderView::sectionClicked, [g, m](int section) {
                Safely([&] { g->UserTitleClick(m->ModelColumn(section)); });
            });
            w->verticalHeader()->setDefaultSectionSize(18);
            QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged,
                             [this, g](const QModelIndex& cur, const QModelIndex&) {
                                 if (!syncing && cur.isValid()) Safely([&] { g->SetRow(cur.row()); });
                             });
            QObject::connect(w, &QTableView::clicked, [this, g, m](const QModelIndex& i) {
                Safely([&] { g->UserCellClick(i.row(), m->ModelColumn(i.column())); });
            });
            QObject::connect(w, &QTableView::doubleClicked, [g](const QModelIndex&) { Safely([g] { g->DblClick(); }); });
            return w;
        }
        if (auto* t = dynamic_cast<TTreeList*>(c)) {
            auto* w = new QTreeWidget(parent);
            QObject::connect(w, &QTreeWidget::currentItemChanged, [this, t](QTreeWidgetItem* item, QTreeWidgetItem*) {
                if (syncing) return;
                auto* node = item ? static_cast<TTreeListNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
                Safely([&] { t->SetFocusedNode(node); });
            });
            QObject::connect(w, &QTreeWidget::itemDoubleClicked, [t](QTreeWidgetItem*, int) { Safely([t] { t->DblClick(); }); });
            return w;
        }
        if (auto* p = dynamic_cast<TDateTimePicker*>(c)) {
            auto* w = new QDateTimeEdit(parent);
            w->setCalendarPopup(true);
            QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [this, p](const QDateTime& dt) {
                if (syncing) return;
                Safely([&] {
                    zel::TDateTime v = zel::EncodeDateTime(dt.date().year(), dt.date().month(), dt.date().day(),
                                                           dt.time().hour(), dt.time().minute(), dt.time().second(), 0);
                    p->UserSetDateTime(p->Kind() == dtkDate ? zel::TDateTime{zel::DateOf(v).Val + p->Time().Val}
                                                            : zel::TDateTime{p->Date().Val + zel::TimeOf(v).Val});
                });
            });
            return w;
        }
        if (dynamic_cast<TProgressBar*>(c)) return new QProgressBar(parent);
        if (dynamic_cast<TStatusBar*>(c)) return new QWidget(parent);
        if (auto* sb = dynamic_cast<TScrollBox*>(c)) {
            auto* w = new QScrollArea(parent);
            auto* inner = new PanelWidget(sb, nullptr);
            w->setWidget(inner);
            w->setWidgetResizable(false);
            return w;
        }
        if (auto* wc = dynamic_cast<TWinControl*>(c)) return new PanelWidget(wc, parent);
        if (dynamic_cast<TLabel*>(c)) return new QLabel(parent);
        if (auto* img = dynamic_cast<TImage*>(c)) return new ImageWidget(img, parent);
        if (auto* s = dynamic_cast<TSplitter*>(c)) return new SplitterWidget(s, parent);
        if (auto* b = dynamic_cast<TBevel*>(c)) {
            auto* f = new QFrame(parent);
            (void)b;
            return f;
        }
        return new QWidget(parent);
    }

    template <class T>
    QToolButton* ToolButton(T* b, QWidget* parent) {
        auto* w = new QToolButton(parent);
        w->setAutoRaise(true);
        QObject::connect(w, &QToolButton::clicked, [this, b] {
            Safely([b] { b->PerformClick(); });
            Refresh(b);
        });
        return w;
    }

    // ---- applying model state

    void ApplyForm(TForm& f, FormWidget& w) {
        Qt::WindowFlags flags = Qt::Window;
        if (f.BorderStyle() == bsNone) flags |= Qt::FramelessWindowHint;
        if (f.BorderStyle() == bsDialog) flags = Qt::Dialog;
        if (f.BorderStyle() == bsToolWindow || f.BorderStyle() == bsSizeToolWin) flags |= Qt::Tool;
        if (f.FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
        bool vis = w.isVisible();
        w.setWindowFlags(flags);
        w.setWindowTitle(Q(f.Caption()));
        ApplyFormBounds(f, w);
        ApplyFont(&f, &w);
        if (vis) w.show();
    }

    void ApplyFormBounds(TForm& f, FormWidget& w) {
        bool was = syncing;
        syncing = true;
        int menu = w.menuBar ? w.menuBar->sizeHint().height() : 0;
        if (w.menuBar) w.menuBar->setFixedHeight(menu);
        w.move(f.Left(), f.Top());
        w.resize(f.ClientWidth(), f.ClientHeight() + menu);
        w.client->setGeometry(0, menu, f.ClientWidth(), f.ClientHeight());
        if (f.BorderStyle() == bsSingle || f.BorderStyle() == bsDialog || f.BorderStyle() == bsToolWindow)
            w.setFixedSize(f.ClientWidth(), f.ClientHeight() + menu);
        syncing = was;
    }

    void ApplyFont(TControl* c, QWidget* w) {
        const TFont& f = c->Font();
        w->setFont(ToQFont(f));
        QPalette pal = w->palette();
        if (!IsSystemColor(f.Color)) {
            QColor fc = ToQColor(f.Color);
            pal.setColor(QPalette::WindowText, fc);
            pal.setColor(QPalette::Text, fc);
            pal.setColor(QPalette::ButtonText, fc);
        }
        if (!IsSystemColor(c->Color()) && c->Color() != clNone && c->Color() != clDefault) {
            QColor bc = ToQColor(c->Color());
            bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w);
            pal.setColor(input ? QPalette::Base : QPalette::Window, bc);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                auto* l = dynamic_cast<TLabel*>(c);
                label->setAutoFillBackground(!(l && l->Transparent()));
            }
        }
        w->setPalette(pal);
    }

    void ApplyCommon(TControl* c, QWidget* w) {
        bool was = syncing;
        syncing = true;
        w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
        w->setEnabled(c->Enabled());
        w->setToolTip(Q(c->Hint()));
        if (c->Cursor() != crDefault) w->setCursor(ToCursor(c->Cursor()));
        ApplyFont(c, w);
        if (c->WantsMouseMoves()) w->setMouseTracking(true);
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            w->setFocusPolicy(wc->TabStop() ? Qt::StrongFocus : (dynamic_cast<TCustomEdit*>(c) ? Qt::StrongFocus : Qt::ClickFocus));
        else
            w->setFocusPolicy(Qt::NoFocus);
        syncing = was;
    }

    void Refresh(TComponent* c) { ApplySpecific(c); }

    void SetTextIfDifferent(QLineEdit* e, const std::string& t) {
        QString q = Q(t);
        if (e->text() != q) e->setText(q);
    }

    void ApplySpecific(TComponent* comp) {
        auto it = widgets.find(comp);
        if (it == widgets.end() || !it->second) return;
        QWidget* w = it->second;
        bool was = syncing;
        syncing = true;
        struct Reset {
            bool& s;
            bool v;
            ~Reset() { s = v; }
        } reset{syncing, was};
        auto* c = dynamic_cast<TControl*>(comp);
        if (!c) return;
        if (auto* fw = dynamic_cast<FormWidget*>(w)) {
            fw->setWindowTitle(Q(c->Caption()));
            fw->client->update();
            return;
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            b->setText(Q(c->Caption()));
            if (auto* bb = dynamic_cast<TBitBtn*>(c)) {
                QImage img = ToImage(bb->CurrentGlyph());
                b->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
                if (!img.isNull()) b->setIconSize(img.size());
            }
            return;
        }
        if (auto* tb = qobject_cast<QToolButton*>(w)) {
            tb->setText(Q(c->Caption()));
            if (auto* s = dynamic_cast<TSpeedButton*>(c)) {
                tb->setCheckable(s->GroupIndex() != 0);
                tb->setChecked(s->Down());
                QImage g = ToImage(s->Glyph());
                if (!g.isNull() && s->NumGlyphs() > 1) g = g.copy(0, 0, g.width() / s->NumGlyphs(), g.height());
                tb->setIcon(g.isNull() ? QIcon() : QIcon(QPixmap::fromImage(g)));
                if (!g.isNull()) tb->setIconSize(g.size());
                tb->setToolButtonStyle(s->Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            } else if (auto* t = dynamic_cast<TToolButton*>(c)) {
                tb->setCheckable(t->Style() == tbsCheck);
                tb->setChecked(t->Down());
                QImage g;
                if (auto* bar = dynamic_cast<TToolBar*>(t->Parent()); bar && bar->Images() && t->ImageIndex() >= 0 &&
                                                                     t->ImageIndex() < bar->Images()->Count())
                    g = ToImage(bar->Images()->GetBitmap(t->ImageIndex()));
                tb->setIcon(g.isNull() ? QIcon() : QIcon(QPixmap::fromImage(g)));
                bool captions = !g.isNull() ? (dynamic_cast<TToolBar*>(t->Parent()) &&
                                               static_cast<TToolBar*>(t->Parent())->ShowCaptions())
                                            : true;
                tb->setToolButtonStyle(g.isNull() ? Qt::ToolButtonTextOnly
                                                  : captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
                if (t->Style() == tbsSeparator || t->Style() == tbsDivider) tb->setEnabled(false);
            }
            return;
        }
        if (auto* cb = qobject_cast<QCheckBox*>(w)) {
            auto* m = static_cast<TCheckBox*>(c);
            cb->setText(Q(c->Caption()));
            cb->setTristate(m->AllowGrayed());
            cb->setCheckState(m->State() == cbChecked ? Qt::Checked : m->State() == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
            return;
        }
        if (auto* rb = qobject_cast<QRadioButton*>(w)) {
            rb->setText(Q(c->Caption()));
            rb->setChecked(static_cast<TRadioButton*>(c)->Checked());
            return;
        }
        if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
            auto* m = static_cast<TMemo*>(c);
            if (S(pe->toPlainText()) != m->Text()) pe->setPlainText(Q(m->Text()));
            pe->setReadOnly(m->ReadOnly());
            pe->setLineWrapMode(m->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            return;
        }
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            auto* e = static_cast<TCustomEdit*>(c);
            SetTextIfDifferent(le, e->Text());
            le->setReadOnly(e->ReadOnly());
            le->setMaxLength(e->MaxLength() > 0 ? e->MaxLength() : 32767);
            le->setEchoMode(e->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
            le->setAlignment(ToAlign(e->Alignment()));
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            int index = -1;
            bool editable = false;
            std::string text;
            if (auto* cb = dynamic_cast<TComboBox*>(c)) {
                for (const auto& s : cb->Items().Items()) items << Q(s);
                index = cb->ItemIndex();
                editable = cb->Style() != csDropDownList;
                text = cb->Text();
                combo->setMaxVisibleItems(cb->DropDownCount());
            } else if (auto* lc = dynamic_cast<TDBLookupComboBox*>(c)) {
                for (const auto& s : lc->ListItems()) items << Q(s);
                index = lc->ItemIndex();
            }
            QStringList current;
            for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
            if (current != items) {
                combo->clear();
                combo->addItems(items);
            }
            combo->setEditable(editable);
            combo->setCurrentIndex(index);
            if (editable && combo->currentText() != Q(text)) combo->setEditText(Q(text));
            return;
        }
        if (auto* lw = qobject_cast<QListWidget*>(w)) {
            auto* lb = static_cast<TListBox*>(c);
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
            lw->setCurrentRow(lb->ItemIndex());
            for (int i = 0; i < lw->count(); ++i) lw->item(i)->setSelected(lb->Selected(i));
            return;
        }
        if (auto* gb = qobject_cast<QGroupBox*>(w)) {
            gb->setTitle(Q(c->Caption()));
            if (auto* rg = dynamic_cast<TRadioGroup*>(c)) BuildRadioGroup(rg, gb);
            return;
        }
        if (auto* tv = qobject_cast<QTableView*>(w)) {
            auto* g = static_cast<TDBGrid*>(c);
            if (auto m = gridModels.find(g); m != gridModels.end()) {
                m->second->Reset();
                auto vis = m->second->Visible();
                for (int i = 0; i < vis.size(); ++i) tv->setColumnWidth(i, g->Columns(vis[i]).Width);
                tv->horizontalHeader()->setVisible(g->Options() & dgTitles);
                tv->verticalHeader()->setVisible(g->Options() & dgIndicator);
                if (g->Row() >= 0) tv->selectRow(g->Row());
            }
            return;
        }
        if (auto* tw = qobject_cast<QTreeWidget*>(w)) {
            BuildTree(static_cast<TTreeList*>(c), tw);
            return;
        }
        if (auto* de = qobject_cast<QDateTimeEdit*>(w)) {
            auto* p = static_cast<TDateTimePicker*>(c);
            int y, mo, d, h, mi, s, ms;
            zel::DecodeDateTime(p->DateTime(), y, mo, d, h, mi, s, ms);
            de->setDisplayFormat(p->Kind() == dtkDate ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("HH:mm:ss"));
            de->setDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
            return;
        }
        if (auto* pb = qobject_cast<QProgressBar*>(w)) {
            auto* p = static_cast<TProgressBar*>(c);
            pb->setRange(p->Min(), p->Max());
            pb->setValue(p->Position());
            return;
        }
        if (auto* iw = dynamic_cast<ImageWidget*>(w)) {
            iw->SetPixmap(ToPixmap(static_cast<TImage*>(c)->Picture()));
            return;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (auto* l = dynamic_cast<TLabel*>(c)) {
                label->setText(Q(l->Caption()));
                label->setWordWrap(l->WordWrap());
                Qt::Alignment h = l->Alignment() == taRightJustify ? Qt::AlignRight
                                  : l->Alignment() == taCenter      ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
                label->setAlignment(h | Qt::AlignTop);
            }
            return;
        }
        if (auto* pc = dynamic_cast<TPageControl*>(c)) {
            auto* bar = w->findChild<QTabBar*>(QStringLiteral("tabs"), Qt::FindDirectChildrenOnly);
            while (bar->count() > pc->PageCount()) bar->removeTab(bar->count() - 1);
            for (int i = 0; i < pc->PageCount(); ++i) {
                if (i >= bar->count()) bar->addTab(QString());
                bar->setTabText(i, Q(pc->Pages(i)->Caption()));
                bar->setTabVisible(i, pc->Pages(i)->TabVisible());
            }
            // Qt still draws its current tab when every tab is hidden.
            bool anyTab = false;
            for (int i = 0; i < pc->PageCount(); ++i) anyTab = anyTab || pc->Pages(i)->TabVisible();
            bar->setVisible(anyTab);
            bar->setGeometry(0, 0, c->Width(), 24);
            bar->setCurrentIndex(pc->ActivePageIndex());
            return;
        }
        if (auto* sb = dynamic_cast<TStatusBar*>(c)) {
            for (QObject* o : w->children()) delete o;
            auto addLabel = [&](const std::string& text, int x, int width, TAlignment a) {
                auto* l = new QLabel(Q(text), w);
                l->setFrameShape(QFrame::Panel);
                l->setFrameShadow(QFrame::Sunken);
                l->setAlignment(ToAlign(a));
                l->setGeometry(x, 0, width, c->Height());
                l->show();
            };
            if (sb->SimplePanel()) {
                addLabel(sb->SimpleText(), 0, c->Width(), taLeftJustify);
            } else {
                int x = 0;
                for (int i = 0; i < sb->PanelCount(); ++i) {
                    const auto& p = sb->Panels(i);
                    int width = i + 1 == sb->PanelCount() ? std::max(p.Width, c->Width() - x) : p.Width;
                    addLabel(p.Text, x, width, p.Alignment);
                    x += width;
                }
            }
            return;
        }
        if (auto* sa = qobject_cast<QScrollArea*>(w)) {
            // The inner area spans every child.
            int right = c->Width(), bottom = c->Height();
            for (TControl* k : static_cast<TWinControl*>(c)->ControlList()) {
                right = std::max(right, k->Left() + k->Width());
                bottom = std::max(bottom, k->Top() + k->Height());
            }
            sa->widget()->resize(right, bottom);
            return;
        }
        if (auto* bevel = dynamic_cast<TBevel*>(c)) {
            auto* f = static_cast<QFrame*>(w);
            switch (bevel->Shape()) {
                case TBevelShape::bsTopLine: case TBevelShape::bsBottomLine: f->setFrameShape(QFrame::HLine); break;
                case TBevelShape::bsLeftLine: case TBevelShape::bsRightLine: f->setFrameShape(QFrame::VLine); break;
                case TBevelShape::bsSpacer: f->setFrameShape(QFrame::NoFrame); break;
                default: f->setFrameShape(QFrame::Box); break;
            }
            f->setFrameShadow(bevel->Style() == TBevelStyle::bsRaised ? QFrame::Raised : QFrame::Sunken);
            return;
        }
        w->update();
    }

    void BuildRadioGroup(TRadioGroup* rg, QGroupBox* gb) {
        for (QRadioButton* b : gb->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly)) delete b;
        int n = rg->Items().Count();
        if (n == 0) return;
        TRect r = rg->AdjustedClientRect();
        int cols = rg->Columns();
        int rows = (n + cols - 1) / cols;
        int cw = r.Width() / cols, rh = std::max(1, r.Height() / std::max(1, rows));
        for (int i = 0; i < n; ++i) {
            auto* b = new QRadioButton(Q(rg->Items()[i]), gb);
            b->setAutoExclusive(false);
            b->setObjectName(Q(rg->Name() + "_" + std::to_string(i)));
            b->setGeometry(r.Left + (i / rows) * cw + 6, r.Top + (i % rows) * rh, cw - 8, std::min(rh, 20));
            b->setChecked(i == rg->ItemIndex());
            QObject::connect(b, &QRadioButton::clicked, [this, rg, i] {
                Safely([&] { rg->SetItemIndex(i); });
                Refresh(rg);
            });
            b->show();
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
                if (k == t->FocusedNode()) focused = item;
                add(*k, item);
                item->setExpanded(k->Expanded);
            }
        };
        add(t->Root(), nullptr);
        if (focused) tw->setCurrentItem(focused);
    }

    // ---- menus

    void RebuildMenu(TForm& form) {
        auto it = widgets.find(&form);
        if (it == widgets.end() || !it->second) return;
        auto* fw = dynamic_cast<FormWidget*>(it->second.data());
        if (!fw) return;
        if (!form.Menu()) {
            delete fw->menuBar;
            fw->menuBar = nullptr;
            ApplyFormBounds(form, *fw);
            return;
        }
        if (!fw->menuBar) fw->menuBar = new QMenuBar(fw);
        fw->menuBar->clear();
        FillMenu(fw->menuBar, form.Menu()->Items(), form.Menu()->Images());
        fw->menuBar->show();
        ApplyFormBounds(form, *fw);
    }

    template <class M>
    void FillMenu(M* target, TMenuItem* parent, TCustomImageList* images) {
        for (TMenuItem* item : parent->ItemList()) {
            if (item->IsLine()) {
                if (item->Visible()) target->addSeparator();
                continue;
            }
            if (item->Count() > 0) {
                QMenu* sub = target->addMenu(Q(item->Caption()));
                sub->setObjectName(Q(item->Name()));
                sub->menuAction()->setVisible(item->Visible());
                sub->menuAction()->setEnabled(item->Enabled());
                FillMenu(sub, item, images);
                continue;
            }
            QAction* a = target->addAction(Q(item->Caption()));
            a->setObjectName(Q(item->Name()));
            a->setVisible(item->Visible());
            a->setEnabled(item->Enabled());
            a->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
            a->setChecked(item->Checked());
            a->setToolTip(Q(item->Hint()));
            if (item->ShortCut() != scNone) a->setText(Q(item->Caption() + "\t" + ShortCutToText(item->ShortCut())));
            if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
                a->setIcon(QIcon(QPixmap::fromImage(ToImage(images->GetBitmap(item->ImageIndex())))));
            QObject::connect(a, &QAction::triggered, [item] { Safely([item] { item->Click(); }); });
        }
    }

    TForm* FormOfMenu(TComponent* c) {
        TMenu* menu = dynamic_cast<TMenu*>(c);
        if (auto* mi = dynamic_cast<TMenuItem*>(c)) menu = mi->Menu();
        if (!menu) return nullptr;
        for (TForm* f : app.Screen().FormList())
            if (f->Menu() == menu) return f;
        return nullptr;
    }

    void ScheduleMenu(TForm* f) {
        if (std::find(pendingMenus.begin(), pendingMenus.end(), f) != pendingMenus.end()) return;
        pendingMenus.push_back(f);
        if (pendingMenus.size() == 1)
            QTimer::singleShot(0, this, [this] {
                auto list = std::move(pendingMenus);
                pendingMenus.clear();
                for (TForm* form : list)
                    if (std::find(app.Screen().FormList().begin(), app.Screen().FormList().end(), form) !=
                        app.Screen().FormList().end())
                        RebuildMenu(*form);
            });
    }

    void ShowPopup(TPopupMenu* m) {
        auto* menu = new QMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(Q(m->Name()));
        FillMenu(menu, m->Items(), m->Images());
        QPoint at(m->PopupPoint().X, m->PopupPoint().Y);
        // Below a tool button, where the window really is (frames differ from the model's).
        if (auto* tb = dynamic_cast<TToolButton*>(m->PopupComponent()))
            if (auto it = widgets.find(tb); it != widgets.end() && it->second)
                at = it->second->mapToGlobal(QPoint(0, it->second->height()));
        menu->popup(at);
    }

    // ---- observer

    void Changed(TComponent& c, Prop what) override {
        // A form placed inside another control is shown like a panel.
        if (auto* f = dynamic_cast<TForm*>(&c); f && !f->Parent() && what != Prop::Parent) {
            FormChanged(*f, what);
            return;
        }
        if (what == Prop::Menu) {
            if (TForm* f = FormOfMenu(&c)) ScheduleMenu(f);
            return;
        }
        if (what == Prop::Popup) {
            if (auto* m = dynamic_cast<TPopupMenu*>(&c)) ShowPopup(m);
            return;
        }
        auto* ctl = dynamic_cast<TControl*>(&c);
        if (!ctl) return;
        if (what == Prop::Parent) {
            Reparent(ctl);
            return;
        }
        auto it = widgets.find(&c);
        if (it == widgets.end() || !it->second) return;
        QWidget* w = it->second;
        bool was = syncing;
        syncing = true;
        switch (what) {
            case Prop::Bounds:
                w->setGeometry(ctl->Left(), ctl->Top(), ctl->Width(), ctl->Height());
                if (dynamic_cast<TPageControl*>(ctl) || dynamic_cast<TStatusBar*>(ctl) || dynamic_cast<TRadioGroup*>(ctl) ||
                    dynamic_cast<TImage*>(ctl))
                    ApplySpecific(ctl);
                if (auto* p = ctl->Parent(); p && dynamic_cast<TScrollBox*>(p)) ApplySpecific(p);
                break;
            case Prop::Visible: w->setVisible(ctl->Visible()); break;
            case Prop::Enabled: w->setEnabled(ctl->Enabled()); break;
            case Prop::Hint: w->setToolTip(Q(ctl->Hint())); break;
            case Prop::Cursor: w->setCursor(ToCursor(ctl->Cursor())); break;
            case Prop::Font: case Prop::Color: ApplyFont(ctl, w); w->update(); break;
            case Prop::Focus:
                if (!w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
                break;
            case Prop::ItemIndex:
                if (auto* g = dynamic_cast<TDBGrid*>(ctl)) {
                    // Only the current row moved: no reset of the rows shown.
                    auto* tv = static_cast<QTableView*>(w);
                    if (g->Row() >= 0 && tv->currentIndex().row() != g->Row()) tv->selectRow(g->Row());
                    break;
                }
                ApplySpecific(ctl);
                break;
            case Prop::Caption:
                if (auto* sheet = dynamic_cast<TTabSheet*>(ctl); sheet && sheet->PageControl()) {
                    syncing = was;
                    ApplySpecific(sheet->PageControl());
                    return;
                }
                [[fallthrough]];
            default: ApplySpecific(ctl); break;
        }
        syncing = was;
    }

    void FormChanged(TForm& f, Prop what) {
        auto it = widgets.find(&f);
        bool built = it != widgets.end() && it->second;
        if (!built) {
            if (what == Prop::Visible && f.Visible()) {
                Build(f)->show();
            }
            return;
        }
        auto* fw = dynamic_cast<FormWidget*>(it->second.data());
        if (!fw) return;
        bool was = syncing;
        syncing = true;
        switch (what) {
            case Prop::Visible:
                if (f.Visible()) {
                    fw->show();
                    fw->raise();
                } else {
                    fw->hide();
                }
                break;
            case Prop::Bounds: ApplyFormBounds(f, *fw); break;
            case Prop::Style: ApplyForm(f, *fw); break;
            case Prop::Menu: syncing = was; ScheduleMenu(&f); return;
            case Prop::WindowState:
                if (f.WindowState() == wsMinimized) fw->showMinimized();
                else if (f.Visible()) {
                    if (fw->isMinimized()) fw->showNormal();
                    ApplyFormBounds(f, *fw);  // maximized too: the geometry is the model's
                    fw->raise();
                }
                break;
            case Prop::Enabled: fw->setEnabled(f.Enabled()); break;
            case Prop::Font: case Prop::Color: ApplyFont(&f, fw); fw->client->update(); break;
            case Prop::Focus: fw->activateWindow(); break;
            default: ApplySpecific(&f); break;
        }
        syncing = was;
    }

    void Reparent(TControl* c) {
        auto it = widgets.find(c);
        QWidget* w = it != widgets.end() ? it->second.data() : nullptr;
        QWidget* parent = c->Parent() ? Container(c->Parent()) : nullptr;
        if (!w) {
            if (parent) BuildControl(c, parent);
            return;
        }
        if (!parent) {
            Forget(c, w);
            if (auto* f = dynamic_cast<TForm*>(c); f && f->Visible()) Build(*f)->show();  // a window again
            return;
        }
        if (dynamic_cast<FormWidget*>(w)) {
            // A window going inside another control: rebuilt as a plain container.
            Forget(c, w);
            BuildControl(c, parent);
            return;
        }
        w->setParent(parent);
        w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
        w->setVisible(c->Visible());
        if (c->Parent() && dynamic_cast<TPageControl*>(c->Parent())) ApplySpecific(c->Parent());
    }

    // Detaches a widget from the model before it goes: no event of it reaches the model again.
    void Forget(TComponent* c, QWidget* w) {
        widgets.erase(c);
        gridModels.erase(c);
        if (!w) return;
        owners.erase(w);
        for (QObject* o : w->findChildren<QObject*>()) {
            owners.erase(o);
            o->disconnect();
        }
        w->disconnect();
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    }

    void Destroying(TComponent& c) override {
        auto it = widgets.find(&c);
        if (it != widgets.end()) {
            // Child widgets of this one lose their component too.
            QWidget* w = it->second.data();
            if (w)
                for (QObject* o : w->findChildren<QObject*>()) {
                    auto oi = owners.find(o);
                    if (oi != owners.end()) {
                        widgets.erase(oi->second);
                        gridModels.erase(oi->second);
                    }
                }
            Forget(&c, w);
        }
        if (auto* f = dynamic_cast<TForm*>(&c)) {
            std::erase(pendingMenus, f);
            if (auto m = modalLoops.find(f); m != modalLoops.end()) {
                m->second->quit();
                modalLoops.erase(m);  // tells its runner that the form is gone
            }
        }
    }

    // ---- modal runner

    void RunModal(TForm& form) override {
        QWidget* w = Build(form);
        // Modality is set on a hidden window.
        if (w->isVisible()) w->hide();
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->raise();
        w->activateWindow();
        QEventLoop loop;
        modalLoops[&form] = &loop;
        // Only an answer, the form going or the end of the program ends a modal window; a
        // loop that stops for anything else runs again, and one that will not run any more
        // (the application is quitting) ends it unanswered.
        while (modalLoops.count(&form) && form.ModalResult() == mrNone && !app.Terminated())
            if (loop.exec() != 0) break;
        modalLoops.erase(&form);
        if (auto it = widgets.find(&form); it != widgets.end() && it->second)
            it->second->setWindowModality(Qt::NonModal);
    }

    void EndModal(TForm& form) override {
        if (auto it = modalLoops.find(&form); it != modalLoops.end()) it->second->quit();
    }

    // ---- events from the widgets

    TComponent* ComponentAt(QObject* o, QWidget** mapped) {
        for (QObject* p = o; p; p = p->parent()) {
            auto it = owners.find(p);
            if (it != owners.end()) {
                if (mapped) *mapped = qobject_cast<QWidget*>(p);
                return it->second;
            }
        }
        return nullptr;
    }

    bool eventFilter(QObject* obj, QEvent* ev) override {
        switch (ev->type()) {
            case QEvent::KeyPress: case QEvent::KeyRelease: return KeyEvent(obj, static_cast<QKeyEvent*>(ev));
            case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                MouseEvent(obj, static_cast<QMouseEvent*>(ev));
                return false;
            case QEvent::Enter: case QEvent::Leave: {
                auto it = owners.find(obj);
                auto* c = it == owners.end() ? nullptr : dynamic_cast<TControl*>(it->second);
                if (c && !dynamic_cast<TForm*>(c))
                    Safely([&] { ev->type() == QEvent::Enter ? c->MouseEnter() : c->MouseLeave(); });
                return false;
            }
            case QEvent::FocusIn: {
                QWidget* mapped = nullptr;
                auto* c = dynamic_cast<TWinControl*>(ComponentAt(obj, &mapped));
                if (c && !dynamic_cast<TForm*>(c) && !syncing)
                    if (TForm* f = c->ParentForm(); f && f->ActiveControl() != c && c->CanFocus())
                        Safely([&] { f->SetActiveControl(c); });
                return false;
            }
            default: return false;
        }
    }

    bool KeyEvent(QObject* obj, QKeyEvent* ev) {
        // Keys go first to the focus widget; the same event bubbling up to parents is not seen twice.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? obj != focus : !dynamic_cast<FormWidget*>(obj)) return false;
        QWidget* mapped = nullptr;
        TComponent* comp = ComponentAt(obj, &mapped);
        auto* target = dynamic_cast<TWinControl*>(comp);
        if (!target) return false;
        TForm* form = target->ParentForm();
        if (!form) return false;
        Word key = ToVk(ev->key(), ev->modifiers());
        TShiftState shift = ToShift(ev->modifiers());
        if (ev->key() == Qt::Key_Backtab) shift = shift | ssShift;
        bool consumed = false;
        if (ev->type() == QEvent::KeyRelease) {
            if (key) Safely([&] { form->DispatchKeyUp(target, key, shift); });
            return false;
        }
        if (key) Safely([&] { consumed = form->DispatchKeyDown(target, key, shift); });
        if (consumed) return true;
        QString text = ev->text();
        if (text.isEmpty() || (ev->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Qt's own focus chain must not run: the model decided about Tab.
            return ev->key() == Qt::Key_Tab || ev->key() == Qt::Key_Backtab;
        }
        char32_t ch = text.toUcs4().value(0);
        char32_t original = ch;
        if (ch == U'\n') ch = U'\r';
        Safely([&] { consumed = form->DispatchKeyPress(target, ch); });
        if (consumed) return true;
        if (ch != original && ch != U'\r') {
            // A handler replaced the character: type the new one instead.
            QString s = QString::fromUcs4(&ch, 1);
            if (auto* le = qobject_cast<QLineEdit*>(obj)) {
                le->insert(s);
                Safely([&] { static_cast<TCustomEdit*>(target)->UserSetText(S(le->text())); });
                return true;
            }
            if (auto* pe = qobject_cast<QPlainTextEdit*>(obj)) {
                pe->insertPlainText(s);
                return true;
            }
        }
        return false;
    }

    // A press on a window's own frame (the form, or a graphic control lying on
    // it) moves or resizes the window as the form's HitTest says.
    bool DragFrame(TControl* c, QWidget* mapped, QPoint local) {
        TForm* f = dynamic_cast<TForm*>(c);
        QPoint p = local;
        if (!f) {
            if (dynamic_cast<TWinControl*>(c) || !c->Parent()) return false;
            f = dynamic_cast<TForm*>(c->Parent());
            if (!f) return false;
            p += QPoint(c->Left(), c->Top());
        } else if (auto* fw = dynamic_cast<FormWidget*>(mapped); fw && fw->menuBar) {
            p -= QPoint(0, fw->menuBar->height());
        }
        THitTest h = htClient;
        Safely([&] { h = f->HitTest(p.x(), p.y()); });
        if (h == htClient) return false;
        auto it = widgets.find(f);
        QWindow* win = it != widgets.end() && it->second ? it->second->windowHandle() : nullptr;
        if (!win) return false;
        Qt::Edges e;
        switch (h) {
            case htCaption: return win->startSystemMove();
            case htLeft: e = Qt::LeftEdge; break;
            case htRight: e = Qt::RightEdge; break;
            case htTop: e = Qt::TopEdge; break;
            case htBottom: e = Qt::BottomEdge; break;
            case htTopLeft: e = Qt::TopEdge | Qt::LeftEdge; break;
            case htTopRight: e = Qt::TopEdge | Qt::RightEdge; break;
            case htBottomLeft: e = Qt::BottomEdge | Qt::LeftEdge; break;
            case htBottomRight: e = Qt::BottomEdge | Qt::RightEdge; break;
            default: return false;
        }
        return win->startSystemResize(e);
    }

    void MouseEvent(QObject* obj, QMouseEvent* ev) {
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w || !w->isVisible()) return;
        QPoint pos = ev->position().toPoint();
        // Only the deepest widget under the pointer speaks for the event.
        if (QWidget* child = w->childAt(pos); child && child->isVisible()) return;
        QWidget* mapped = nullptr;
        auto* c = dynamic_cast<TControl*>(ComponentAt(obj, &mapped));
        if (!c) return;
        // `mapped` is w or one of its ancestors: map upwards (mapFrom wants the reverse and
        // walks off the top of the tree).
        QPoint local = mapped && mapped != w ? w->mapTo(mapped, pos) : pos;
        TMouseButton b = ev->button() == Qt::RightButton ? TMouseButton::mbRight
                         : ev->button() == Qt::MiddleButton ? TMouseButton::mbMiddle
                                                            : TMouseButton::mbLeft;
        TShiftState s = ToShift(ev->modifiers(), ev->buttons() | ev->button());
        switch (ev->type()) {
            case QEvent::MouseButtonPress:
                if (b == TMouseButton::mbLeft && DragFrame(c, mapped, local)) return;
                Safely([&] { c->MouseDown(b, s, local.x(), local.y()); });
                if (b == TMouseButton::mbRight && c->PopupMenu()) {
                    QPoint g = ev->globalPosition().toPoint();
                    Safely([&] {
                        c->PopupMenu()->SetPopupComponent(c);
                        c->PopupMenu()->Popup(g.x(), g.y());
                    });
                }
                break;
            case QEvent::MouseButtonRelease: {
                Safely([&] { c->MouseUp(b, s, local.x(), local.y()); });
                // Controls without a clicked signal of their own click on release.
                bool ownClick = qobject_cast<QAbstractButton*>(mapped) || qobject_cast<QAbstractItemView*>(mapped) ||
                                qobject_cast<QComboBox*>(mapped) || qobject_cast<QLineEdit*>(mapped) ||
                                qobject_cast<QPlainTextEdit*>(mapped) || qobject_cast<QTabBar*>(w);
                if (!ownClick && b == TMouseButton::mbLeft && mapped && mapped->rect().contains(local))
                    Safely([&] { c->PerformClick(); });
                break;
            }
            case QEvent::MouseButtonDblClick:
                if (!qobject_cast<QAbstractItemView*>(mapped)) Safely([&] { c->DblClick(); });
                break;
            case QEvent::MouseMove: Safely([&] { c->MouseMove(s, local.x(), local.y()); }); break;
            default: break;
        }
    }
};

// ---------------------------------------------------------------- public

bool UseOffscreenWhenHeadless(bool force) {
    const char* cur = std::getenv("QT_QPA_PLATFORM");
    if (cur && *cur) return std::string(cur) == "offscreen";
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if (force || !((x && *x) || (wl && *wl))) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    return false;
}

QtPlatform::QtPlatform(TApplication& app, int& argc, char** argv) : impl_(std::make_unique<Impl>(app, argc, argv)) {
    app.SetModalRunner(std::shared_ptr<IModalRunner>(impl_.get(), [](IModalRunner*) {}));
}

QtPlatform::~QtPlatform() {
    TApplication& app = impl_->app;
    impl_.reset();
    // Back to headless services: the Qt ones go with the widgets.
    app.SetModalRunner(std::make_shared<ScriptedModalRunner>());
    app.SetDialogPort(std::make_shared<ScriptedDialogs>());
    app.SetTimerService(std::make_shared<VirtualTimerService>());
    app.SetTextMetrics(std::make_shared<FixedTextMetrics>());
}

QWidget* QtPlatform::WidgetFor(TComponent& c) {
    if (auto* f = dynamic_cast<TForm*>(&c)) return impl_->Build(*f);
    auto it = impl_->widgets.find(&c);
    return it == impl_->widgets.end() ? nullptr : it->second.data();
}

QWidget* QtPlatform::Build(TForm& form) { return impl_->Build(form); }

void QtPlatform::ProcessEvents() {
    QApplication::processEvents();
    impl_->app.ProcessPosted();
    QApplication::processEvents();
}

void GrabToPng(QtPlatform& platform, TForm& form, const std::string& path) {
    QWidget* w = platform.Build(form);
    platform.ProcessEvents();
    QPixmap px = w->grab();
    if (px.isNull() || !px.save(Q(path), "PNG")) throw std::runtime_error("cannot write the picture " + path);
}

}  // namespace zel::ui::qt
