/*
 * Runs the component model on Qt widgets in both directions. Model changes reach the observer's
 * Changed, which writes them to the mapped widgets; Qt's events pass through an application-wide
 * filter that hands them to the model. Two maps tie components to widgets, and the shared syncing
 * flag marks the times when the platform itself is changing a widget, so that the resulting
 * signals are not taken for user input. Adapters supply what differs between control classes.
 * Construction installs the Qt services in the application, and destruction puts headless ones
 * back.
 */
#include "platform/core/ScopeGuard.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/PrintDialogs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <cstdio>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui-qt/internal/QtDialogs.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Headless.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

namespace zel::ui::qt {

// ---------------------------------------------------------------- services

class QtTimerService : public ITimerService {
public:
    // Starts a repeating timer and returns its id. Ids count up from 1 and stopped ones are not
    // handed out again, so a late Stop with an old id cannot hit a newer timer.
    int Start(unsigned intervalMs, std::function<void()> tick) override {
        // Qt takes a 0 ms timer to mean a timeout on each turn of the event loop, which would keep
        // the program busy, so 0 is refused with an exception.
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
    // The height is that of one line of the font, whatever the text: an empty text measures 0 wide
    // but still one line high.
    TPoint TextExtent(const TFont& font, std::string_view text) override {
        QFontMetrics m(ToQFont(font));
        QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return {m.horizontalAdvance(t), m.height()};
    }
    int WrappedTextHeight(const TFont& font, std::string_view text, int width) override {
        QFontMetrics m(ToQFont(font));
        QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Qt wraps at word boundaries inside a box of practically unlimited height (1 << 20 is
        // 1048576 pixels), and the height the text took is the answer. A width of 0 or less counts
        // as 1.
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
    // Asks for one ProcessPosted on a coming turn of the Qt loop. While one is pending further
    // calls do nothing, so ten posts in a row cost a single timer.
    void Wake() override {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, qApp, [this] {
            // Cleared before the posted work runs, because that work may post more and call Wake
            // again. Cleared afterwards, the second request would be dropped.
            pending_ = false;
            app_.ProcessPosted();
        });
    }

private:
    TApplication& app_;
    bool pending_ = false;
};

// ---------------------------------------------------------------- renderer

struct QtPlatform::Impl : IComponentObserver, QObject, QtRenderer {
    TApplication& app;
    // Set only when no QApplication existed yet; one that did stays with its creator. Declared
    // this early, it is destroyed after the members below it.
    std::unique_ptr<QApplication> ownedQApp;
    // Qt's own texts (standard buttons, dialogs, editors' menus) in Italian; goes before the application.
    std::unique_ptr<QTranslator> italiano;
    // Component to widget. Qt may delete a widget by itself, for instance along with its parent,
    // and the QPointer then turns null. An entry with a null pointer therefore counts as no
    // widget.
    std::unordered_map<const TComponent*, QPointer<QWidget>> widgets;
    std::unordered_map<const QObject*, TComponent*> owners;  // widget -> component
    // The first function builds a form's window on demand; the second looks up an existing one and
    // gives null if there is none.
    QtModalRunner modal{[this](TForm& f) { return Build(f); },
                        [this](TForm& f) -> QWidget* {
                            auto it = widgets.find(&f);
                            return it != widgets.end() ? it->second.data() : nullptr;
                        }};
    std::vector<TForm*> pendingMenus;
    // Qt goes on handling the chosen action inside its menu after the command returns, so a
    // popup menu is deleted only once it has closed and no menu command runs: a command that
    // runs a loop (ProcessMessages, a modal window) would otherwise let Qt's deferred delete
    // free the menu under it.
    std::vector<QPointer<QMenu>> popups;
    // A rebuilt menu bar is replaced whole and the old one (with its submenus and actions,
    // which clear() would leave behind) freed by the same rule: its command may be running.
    std::vector<QPointer<QMenuBar>> oldMenuBars;
    // Number of menu commands now running, nested ones included. DeleteClosedPopups frees nothing
    // while it is above 0.
    int menuCommands = 0;
    QTimer idle;
    // True while the platform writes model state into widgets. Code that sets it puts back the
    // earlier value rather than false, because such calls nest: Changed sets it and then runs
    // ApplySpecific, which sets it again.
    bool syncing = false;

    Impl(TApplication& a, int& argc, char** argv) : app(a) {
        if (!QApplication::instance()) ownedQApp = std::make_unique<QApplication>(argc, argv);
        // Only the model ends the program (TApplication::Terminate). Left on, Qt quits by
        // itself when a box closes while no other window shows, and from then on every
        // nested loop (each modal window, each message box) returns at once unanswered.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Without the translation files installed Qt keeps its English texts.
        auto t = std::make_unique<QTranslator>();
        if (t->load(QLocale(QLocale::Italian, QLocale::Italy), "qtbase", "_",
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(t.get()))
            italiano = std::move(t);
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QRect g = s->geometry(), w = s->availableGeometry();
            // QRect's right() and bottom() give the last pixel inside, so 1 is added to get the
            // edge just past it: an area 1920 wide starting at 0 has right() 1919 and is passed on
            // as 1920.
            app.Screen().SetMetrics(g.width(), g.height(), {w.left(), w.top(), w.right() + 1, w.bottom() + 1},
                                    static_cast<int>(s->logicalDotsPerInch()));
        }
        app.SetTimerService(std::make_shared<QtTimerService>());
        app.SetDialogPort(std::make_shared<QtDialogPort>());
        InstallFileDialogs();
        InstallPrintDialogs();
        InstallClipboard();
        app.SetTextMetrics(std::make_shared<QtTextMetrics>());
        app.SetEventLoop(std::make_shared<QtEventLoop>(app));
        app.Screen().OnCursorChange = [](TCursor c) {
            // Qt keeps override cursors on a stack. Dropping the last before setting the next
            // keeps it one deep at most, so a single change to crDefault brings back the widgets'
            // own cursors. On an empty stack the call does nothing.
            QApplication::restoreOverrideCursor();
            if (c != crDefault) QApplication::setOverrideCursor(ToCursor(c));
        };
        // Forms created from now on get the observer here, and the loop below gives it to those
        // that already exist.
        app.Screen().OnFormCreated = [this](TForm& f) { f.SetObserver(this); };
        for (TForm* f : app.Screen().FormList()) {
            f->SetObserver(this);
            if (f->Visible()) Build(*f);
        }
        // On the application object the filter sees an event before the widget it is meant for,
        // and it also sees events for inner widgets that belong to no component themselves.
        qApp->installEventFilter(this);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
            Safely([&] {
                // Any state but active counts as deactivated, so going from inactive to hidden
                // calls OnDeactivate a second time.
                if (st == Qt::ApplicationActive && app.OnActivate) app.OnActivate(&app);
                if (st != Qt::ApplicationActive && app.OnDeactivate) app.OnDeactivate(&app);
            });
        });
        QObject::connect(&idle, &QTimer::timeout, [this] { Safely([this] { app.UpdateActions(); }); });
        idle.start(200);
    }

    // The order matters: first whatever could still call in is stopped (timer, menus, event
    // filter, screen callbacks), then the model forgets this observer, and only then are the
    // windows deleted.
    ~Impl() override {
        idle.stop();
        for (QPointer<QMenu>& m : popups) delete m.data();
        for (QPointer<QMenuBar>& b : oldMenuBars) delete b.data();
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
        // Collected first, because the maps are emptied before the windows go. Only top-level
        // windows are deleted by hand, since Qt deletes their children with them; the QPointer
        // turns null for a window that went with an earlier one.
        std::vector<QPointer<QWidget>> windows;
        for (auto& [c, w] : widgets)
            if (w && w->isWindow()) windows.push_back(w);
        widgets.clear();
        owners.clear();
        for (auto& w : windows) {
            if (!w) continue;
            // Widgets can send signals while they are being destroyed, such as a change of the
            // current row or tab. Disconnected, these no longer reach the model.
            for (QObject* o : w->findChildren<QObject*>()) o->disconnect();
            w->disconnect();
            delete w.data();
        }
        // Widgets given to deleteLater earlier are freed now, while the QApplication still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.SetEventLoop(nullptr);
    }

    // ---- building

    QWidget* Container(TComponent* c) {
        auto it = widgets.find(c);
        if (it == widgets.end() || !it->second) return nullptr;
        QWidget* w = it->second;
        // A form's children live in its client area below the menu bar. For other controls the
        // adapter names the inner widget, such as the panel inside a scroll box.
        if (auto* fw = dynamic_cast<FormWidget*>(w)) return fw->client;
        return AdapterFor(*c).Container(*w);
    }

    void Map(TComponent* c, QWidget* w) {
        w->setObjectName(Q(c->Name()));
        widgets[c] = w;
        owners[w] = c;
    }

    // Makes a form's window with its whole control tree, or returns the one it already has, so
    // repeated calls are cheap. It does not show the window. The menu comes last, and RebuildMenu
    // sets the bounds again because the bar adds to the window's height.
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

    // Builds a control and, by recursion, its children. The widget is mapped before its state is
    // applied because ApplySpecific and Container look it up in the map. Visibility comes last, so
    // a control appears with its state and children in place.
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

    QWidget* Create(TControl* c, QWidget* parent) { return AdapterFor(*c).Create(*c, parent, *this); }

    // ---- applying model state

    void ApplyForm(TForm& f, FormWidget& w) {
        Qt::WindowFlags flags = Qt::Window;
        if (f.BorderStyle() == bsNone) flags |= Qt::FramelessWindowHint;
        // Assigned, not added, so it replaces the flags gathered so far. Stay-on-top is added
        // after it and therefore works for dialogs too.
        if (f.BorderStyle() == bsDialog) flags = Qt::Dialog;
        if (f.BorderStyle() == bsToolWindow || f.BorderStyle() == bsSizeToolWin) flags |= Qt::Tool;
        if (f.FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
        // setWindowFlags hides a visible window, so its state is noted here and the window is
        // shown again at the end.
        bool vis = w.isVisible();
        w.setWindowFlags(flags);
        w.setWindowTitle(Q(f.Caption()));
        ApplyFormBounds(f, w);
        ApplyFont(&f, &w);
        if (vis) w.show();
    }

    // The model's client size leaves out the menu bar, so the bar's height is added to the window
    // and the client area starts below it. A client of 400 x 300 under a 22 pixel bar gives a
    // window of 400 x 322 with the client at y = 22.
    void ApplyFormBounds(TForm& f, FormWidget& w) {
        bool was = syncing;
        syncing = true;
        int menu = w.menuBar ? w.menuBar->sizeHint().height() : 0;
        if (w.menuBar) w.menuBar->setFixedHeight(menu);
        w.move(f.Left(), f.Top());
        w.resize(f.ClientWidth(), f.ClientHeight() + menu);
        w.client->setGeometry(0, menu, f.ClientWidth(), f.ClientHeight());
        // These styles pin the window to one size. For the others the model's minimum includes the
        // frame and Qt's does not, so the frame is taken off: MinWidth 320 with a frame of 16
        // gives 304.
        if (f.BorderStyle() == bsSingle || f.BorderStyle() == bsDialog || f.BorderStyle() == bsToolWindow)
            w.setFixedSize(f.ClientWidth(), f.ClientHeight() + menu);
        else if (f.MinWidth() > 0 || f.MinHeight() > 0)
            w.setMinimumSize(std::max(0, f.MinWidth() - f.FrameWidth()), std::max(0, f.MinHeight() - f.FrameHeight()) + menu);
        syncing = was;
    }

    void ApplyFont(TControl* c, QWidget* w) {
        const TFont& f = c->Font();
        w->setFont(ToQFont(f));
        QPalette pal = w->palette();
        // A system colour is not written to the palette. Any other goes into three roles, because
        // Qt's widgets draw text with different ones: labels with WindowText, editors with Text,
        // buttons with ButtonText.
        if (!IsSystemColor(f.Color)) {
            QColor fc = ToQColor(f.Color);
            pal.setColor(QPalette::WindowText, fc);
            pal.setColor(QPalette::Text, fc);
            pal.setColor(QPalette::ButtonText, fc);
        }
        // clNone and clDefault stand for no colour of the control's own, so they are not written
        // either. For a real colour the adapter names the role its widget paints the background
        // with.
        if (!IsSystemColor(c->Color()) && c->Color() != clNone && c->Color() != clDefault) {
            QColor bc = ToQColor(c->Color());
            const QtAdapter& a = AdapterFor(*c);
            pal.setColor(a.BackgroundRole(), bc);
            a.BackgroundColored(*c, *w);
        }
        w->setPalette(pal);
    }

    void ApplyCommon(TControl* c, QWidget* w) {
        bool was = syncing;
        syncing = true;
        w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
        w->setEnabled(c->Enabled());
        w->setToolTip(Q(c->Hint()));
        // A widget without a cursor of its own shows its parent's, so the default is left unset.
        if (c->Cursor() != crDefault) w->setCursor(ToCursor(c->Cursor()));
        ApplyFont(c, w);
        // Without mouse tracking Qt reports moves only while a button is held down.
        if (c->WantsMouseMoves()) w->setMouseTracking(true);
        w->setFocusPolicy(AdapterFor(*c).FocusPolicy(*c));
        syncing = was;
    }

    // The adapters' way back into the platform: after a user's action they call this to bring the
    // widget in line with what the model made of it.
    void Refresh(TComponent* c) override { ApplySpecific(c); }
    bool& Syncing() override { return syncing; }

    void ApplySpecific(TComponent* comp) {
        auto it = widgets.find(comp);
        if (it == widgets.end() || !it->second) return;
        QWidget* w = it->second;
        bool was = syncing;
        syncing = true;
        // Restores the flag on the early returns below and when an adapter throws. Left on, it
        // would make the signal handlers ignore the user.
        zel::ScopeGuard reset([this, was] { syncing = was; });
        auto* c = dynamic_cast<TControl*>(comp);
        if (!c) return;
        if (auto* fw = dynamic_cast<FormWidget*>(w)) {
            fw->setWindowTitle(Q(c->Caption()));
            fw->client->update();
            return;
        }
        AdapterFor(*c).Apply(*c, *w, *this);
    }

    // ---- menus

    void RebuildMenu(TForm& form) {
        auto it = widgets.find(&form);
        if (it == widgets.end() || !it->second) return;
        auto* fw = dynamic_cast<FormWidget*>(it->second.data());
        if (!fw) return;
        if (fw->menuBar) {
            fw->menuBar->hide();
            oldMenuBars.emplace_back(fw->menuBar);
            fw->menuBar = nullptr;
        }
        if (form.Menu()) {
            fw->menuBar = new QMenuBar(fw);
            FillMenu(fw->menuBar, form.Menu()->Items(), form.Menu()->Images());
            fw->menuBar->show();
        }
        ApplyFormBounds(form, *fw);
        DeleteClosedPopups();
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
                // The entry that opens a submenu is its menuAction(). Set on the QMenu itself,
                // these would act on the popup window instead.
                sub->menuAction()->setVisible(item->Visible());
                sub->menuAction()->setEnabled(item->Enabled());
                FillMenu(sub, item, images);
                continue;
            }
            QAction* a = target->addAction(Q(item->Caption()));
            a->setObjectName(Q(item->Name()));
            a->setVisible(item->Visible());
            a->setEnabled(item->Enabled());
            // Qt checks only checkable actions, so this comes before setChecked. An item that is
            // checked counts as checkable even without AutoCheck or RadioItem, or its mark would
            // not show.
            a->setCheckable(item->Checked() || item->AutoCheck() || item->RadioItem());
            a->setChecked(item->Checked());
            a->setToolTip(Q(item->Hint()));
            // Qt shows the part after the tab in the shortcut column. It is text only: no shortcut
            // is registered with the action, so the key reaches the form through KeyEvent and not
            // through this menu.
            if (item->ShortCut() != scNone) a->setText(Q(item->Caption() + "\t" + ShortCutToText(item->ShortCut())));
            if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
                a->setIcon(QIcon(QPixmap::fromImage(ToImage(images->GetBitmap(item->ImageIndex())))));
            QObject::connect(a, &QAction::triggered, [this, item] {
                // Commands nest when one runs a loop in which another is chosen. The count then
                // goes 1, 2, 1, 0, and the cleanup is scheduled at 0; the guard lowers it after an
                // exception too.
                ++menuCommands;
                zel::ScopeGuard done([this] {
                    if (--menuCommands == 0) QTimer::singleShot(0, this, [this] { DeleteClosedPopups(); });
                });
                Safely([item] { item->Click(); });
            });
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

    // Gathers menu changes into one rebuild per form on a coming turn of the loop: a handler that
    // changes ten items causes one rebuild, not ten.
    void ScheduleMenu(TForm* f) {
        if (std::find(pendingMenus.begin(), pendingMenus.end(), f) != pendingMenus.end()) return;
        pendingMenus.push_back(f);
        if (pendingMenus.size() == 1)
            QTimer::singleShot(0, this, [this] {
                // The list is emptied before the rebuilds, so a change made during one starts a
                // new round. A form the screen no longer lists is passed over.
                auto list = std::move(pendingMenus);
                pendingMenus.clear();
                for (TForm* form : list)
                    if (std::find(app.Screen().FormList().begin(), app.Screen().FormList().end(), form) !=
                        app.Screen().FormList().end())
                        RebuildMenu(*form);
            });
    }

    // Fills a new QMenu from the model at each showing, so later changes to the items need no
    // tracking. It returns at once: popup() does not wait for the choice, which arrives through
    // the action's triggered signal.
    void ShowPopup(TPopupMenu* m) {
        auto* menu = new QMenu();
        popups.emplace_back(menu);
        QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this] { DeleteClosedPopups(); });
        });
        menu->setObjectName(Q(m->Name()));
        FillMenu(menu, m->Items(), m->Images());
        QPoint at(m->PopupPoint().X, m->PopupPoint().Y);
        // Below a tool button, where the window really is (frames differ from the model's).
        if (auto* tb = dynamic_cast<TToolButton*>(m->PopupComponent()))
            if (auto it = widgets.find(tb); it != widgets.end() && it->second)
                at = it->second->mapToGlobal(QPoint(0, it->second->height()));
        menu->popup(at);
    }

    void DeleteClosedPopups() {
        if (menuCommands > 0) return;  // again when the last one returns
        std::vector<QPointer<QMenu>> open;
        for (QPointer<QMenu>& m : popups) {
            if (m && m->isVisible()) open.push_back(m);
            else delete m.data();
        }
        popups = std::move(open);
        for (QPointer<QMenuBar>& b : oldMenuBars) delete b.data();
        oldMenuBars.clear();
    }

    // ---- observer

    void Changed(TComponent& c, Prop what) override {
        // A form placed inside another control is shown like a panel.
        if (auto* f = dynamic_cast<TForm*>(&c); f && !f->Parent() && what != Prop::Parent) {
            FormChanged(*f, what);
            return;
        }
        // Menus have no widget in the map, and a control given a parent may not have one yet, so
        // these cases come before the lookup below.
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
        if (what == Prop::Drag) {
            // Started from a handler (a timer, a press): Qt's drag loop runs once it has returned.
            QTimer::singleShot(0, this, [this, ctl] { Trascina(ctl); });
            return;
        }
        auto it = widgets.find(&c);
        if (it == widgets.end() || !it->second) return;
        QWidget* w = it->second;
        const QtAdapter& adapter = AdapterFor(*ctl);
        bool was = syncing;
        syncing = true;
        switch (what) {
            case Prop::Bounds:
                w->setGeometry(ctl->Left(), ctl->Top(), ctl->Width(), ctl->Height());
                // Some adapters place inner parts by the control's size, as the page control does
                // with its tab bar. The parent is told next, because a scroll box sizes its inner
                // area by its children.
                if (adapter.ApplyOnResize()) ApplySpecific(ctl);
                if (auto* p = ctl->Parent()) AdapterFor(*p).ChildMoved(*p, *this);
                break;
            case Prop::Visible: w->setVisible(ctl->Visible()); break;
            case Prop::Enabled: w->setEnabled(ctl->Enabled()); break;
            case Prop::Hint: w->setToolTip(Q(ctl->Hint())); break;
            case Prop::Cursor: w->setCursor(ToCursor(ctl->Cursor())); break;
            case Prop::Font: case Prop::Color: ApplyFont(ctl, w); w->update(); break;
            case Prop::Focus: {
                // An item of the control's own may hold it (a radio group's, just pressed):
                // taking it away would cancel a press not yet released.
                QWidget* held = w->window()->focusWidget();
                if (held != w && !(held && adapter.HoldsFocus(*w, *held))) w->setFocus(Qt::OtherFocusReason);
                break;
            }
            case Prop::ItemIndex:
                if (!adapter.Changed(*ctl, *w, what, *this)) ApplySpecific(ctl);
                break;
            case Prop::Caption:
                // The adapter sees the flag as the caller left it, and the early return below has
                // nothing more to restore.
                syncing = was;
                if (adapter.Changed(*ctl, *w, what, *this)) return;
                syncing = true;
                ApplySpecific(ctl);
                break;
            default: ApplySpecific(ctl); break;
        }
        syncing = was;
    }

    void FormChanged(TForm& f, Prop what) {
        auto it = widgets.find(&f);
        bool built = it != widgets.end() && it->second;
        // Without a window there is nothing to update, since Build will read the model's state as
        // it is by then. Only becoming visible creates the window.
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

    // A control without a widget is built if its new parent has one, and otherwise waits for the
    // parent's own build. Without a parent widget the old widget is dropped, and a visible form
    // becomes a window again. In the remaining cases the widget moves with its children, unless it
    // is a window, which is rebuilt.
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
        // Qt hides a widget that gets a new parent and puts it at (0, 0), so place and visibility
        // have to be set again.
        w->setParent(parent);
        w->setGeometry(c->Left(), c->Top(), c->Width(), c->Height());
        w->setVisible(c->Visible());
        if (TWinControl* p = c->Parent()) AdapterFor(*p).ChildAdded(*p, *this);
    }

    // Detaches a widget from the model before it goes: no event of it reaches the model again.
    void Forget(TComponent* c, QWidget* w) {
        widgets.erase(c);
        if (!w) return;
        owners.erase(w);
        if (auto* fw = dynamic_cast<FormWidget*>(w)) fw->Detach();
        // The deletion comes later, and until then inner widgets could still send signals, so they
        // lose their owner entries and connections as well.
        for (QObject* o : w->findChildren<QObject*>()) {
            owners.erase(o);
            o->disconnect();
            if (auto* fw = dynamic_cast<FormWidget*>(o)) fw->Detach();
        }
        w->disconnect();
        DetachGridViews(*w);
        // No Q_OBJECT on these classes: findChildren<PanelWidget*> would match any widget.
        for (QWidget* c : w->findChildren<QWidget*>())
            if (auto* pw = dynamic_cast<PanelWidget*>(c)) pw->Detach();
        if (auto* pw = dynamic_cast<PanelWidget*>(w)) pw->Detach();
        w->hide();
        w->setParent(nullptr);
        // Deferred, because the change may come from a handler running inside one of this widget's
        // own events.
        w->deleteLater();
    }

    void Destroying(TComponent& c) override {
        auto it = widgets.find(&c);
        if (it != widgets.end()) {
            // Child widgets of this one lose their component too.
            QWidget* w = it->second.data();
            // The components of the inner widgets are found through owners, so this has to run
            // before Forget, which removes those entries.
            if (w)
                for (QObject* o : w->findChildren<QObject*>()) {
                    auto oi = owners.find(o);
                    if (oi != owners.end()) widgets.erase(oi->second);
                }
            Forget(&c, w);
        }
        if (auto* f = dynamic_cast<TForm*>(&c)) {
            std::erase(pendingMenus, f);
            modal.Destroying(*f);
        }
    }

    // ---- events from the widgets

    TComponent* ComponentAt(QObject* o, QWidget** mapped) {
        // Walks up from the object to the nearest mapped widget, so an event on an inner part
        // leads to the control around it. That widget is returned in `mapped` for converting
        // coordinates; when nothing up the tree belongs to the model the result is null and
        // `mapped` stays as it was.
        for (QObject* p = o; p; p = p->parent()) {
            auto it = owners.find(p);
            if (it != owners.end()) {
                if (mapped) *mapped = qobject_cast<QWidget*>(p);
                return it->second;
            }
        }
        return nullptr;
    }

    // With ZEL_TRACE_INPUT set, one line on standard error for each press and release as
    // the window and the deepest widget get it, each click the model runs, and each window
    // shown, hidden, activated or blocked: what tells a click lost on its way from one that
    // reached a handler which did nothing.
    static bool Tracing() {
        static const bool on = std::getenv("ZEL_TRACE_INPUT") != nullptr;
        return on;
    }

    void Trace(const char* what, QObject* obj, const std::string& extra = {}) {
        // A control's unnamed part (a button's picture) is told by the control it belongs to.
        TComponent* c = ComponentAt(obj, nullptr);
        for (auto* ctl = dynamic_cast<TControl*>(c); c && c->Name().empty() && ctl && ctl->Parent();
             ctl = ctl->Parent())
            c = ctl->Parent();
        // The time is in milliseconds modulo 10000000, which keeps it to seven digits at most and
        // starts it over about every 2 hours 46 minutes.
        std::fprintf(stderr, "[input] %lld %s %s %s%s\n", QDateTime::currentMSecsSinceEpoch() % 10000000, what,
                     obj->metaObject()->className(), c ? c->Name().c_str() : "-", extra.c_str());
    }

    void TraceEvent(QObject* obj, QEvent* ev) {
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w) return;
        const char* what = nullptr;
        switch (ev->type()) {
            case QEvent::MouseButtonPress: what = "press"; break;
            case QEvent::MouseButtonRelease: what = "release"; break;
            case QEvent::MouseButtonDblClick: what = "double"; break;
            case QEvent::Show: what = "show"; break;
            case QEvent::Hide: what = "hide"; break;
            case QEvent::WindowActivate: what = "active"; break;
            case QEvent::WindowDeactivate: what = "inactive"; break;
            case QEvent::WindowBlocked: what = "blocked"; break;
            case QEvent::WindowUnblocked: what = "unblocked"; break;
            default: return;
        }
        if (auto* me = dynamic_cast<QMouseEvent*>(ev)) {
            const QPoint pos = me->position().toPoint();
            // The window's event and the deepest widget's; not each parent it bubbles through.
            if (!w->isWindow() && w->childAt(pos)) return;
            QWidget* popup = QApplication::activePopupWidget();
            QWidget* modal = QApplication::activeModalWidget();
            Trace(what, obj, " at " + std::to_string(pos.x()) + "," + std::to_string(pos.y()) +
                                 (w->isVisible() ? "" : " hidden") +
                                 (popup ? " popup " + std::string(popup->metaObject()->className()) : "") +
                                 (modal ? " modal '" + modal->windowTitle().toStdString() + "'" : ""));
        } else if (w->isWindow()) {
            Trace(what, obj);
        }
    }

    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (Tracing()) TraceEvent(obj, ev);
        // Key and drag events can be kept from Qt by returning true. Mouse, hover and focus events
        // are reported to the model and then go on to the widget.
        switch (ev->type()) {
            case QEvent::KeyPress: case QEvent::KeyRelease: return KeyEvent(obj, static_cast<QKeyEvent*>(ev));
            case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                MouseEvent(obj, static_cast<QMouseEvent*>(ev));
                return false;
            case QEvent::Enter: case QEvent::Leave: {
                // Looked up directly and not through the parents, or crossing into an inner part
                // of a control would count as entering it again.
                auto it = owners.find(obj);
                auto* c = it == owners.end() ? nullptr : dynamic_cast<TControl*>(it->second);
                if (c && !dynamic_cast<TForm*>(c))
                    Safely([&] { ev->type() == QEvent::Enter ? c->MouseEnter() : c->MouseLeave(); });
                return false;
            }
            case QEvent::FocusIn: FollowFocus(obj); return false;
            case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop: return EventoTrascina(obj, ev);
            default: return false;
        }
    }

    // The drag the model began: the control's picture under the pointer until the
    // release; the controls that accept drags take drops meanwhile.
    void Trascina(TControl* source) {
        // This call was put off, so the drag may be over or belong to another control by now. The
        // pointer is compared and looked up but not followed, as the control may be gone.
        if (TControl::DragSource() != source) return;
        auto it = widgets.find(source);
        if (it == widgets.end() || !it->second) {
            TControl::EndDrag();
            return;
        }
        std::vector<QPointer<QWidget>> bersagli;
        for (auto& [c, w] : widgets) {
            auto* ctl = dynamic_cast<const TControl*>(c);
            // Only widgets that did not take drops before are switched on and remembered, so one
            // that accepts drops by itself still does after the drag.
            if (ctl && w && (ctl->OnDragOver || ctl->OnDragDrop) && !w->acceptDrops()) {
                w->setAcceptDrops(true);
                bersagli.emplace_back(w);
            }
        }
        auto* drag = new QDrag(it->second);
        auto* dati = new QMimeData;
        dati->setData("application/x-zelvora-trascina", QByteArray());
        drag->setMimeData(dati);
        drag->setPixmap(it->second->grab());
        drag->exec(Qt::MoveAction);
        for (QPointer<QWidget>& w : bersagli)
            if (w) w->setAcceptDrops(false);
        TControl::EndDrag();
    }

    bool EventoTrascina(QObject* obj, QEvent* ev) {
        auto* d = static_cast<QDropEvent*>(ev);
        // Drags that the model did not begin, such as text moved between editors, are left to Qt.
        if (!d->mimeData() || !d->mimeData()->hasFormat("application/x-zelvora-trascina")) return false;
        QWidget* mapped = nullptr;
        auto* c = dynamic_cast<TControl*>(ComponentAt(obj, &mapped));
        auto* w = qobject_cast<QWidget*>(obj);
        TControl* source = TControl::DragSource();
        if (!c || !w || !source) return false;
        const QPoint pos = d->position().toPoint();
        const QPoint local = mapped && mapped != w ? w->mapTo(mapped, pos) : pos;
        bool presa = false;
        Safely([&] {
            presa = ev->type() == QEvent::Drop ? c->DragDrop(source, local.x(), local.y())
                                               : c->AcceptsDrag(source, local.x(), local.y());
        });
        if (presa) d->acceptProposedAction();
        else d->ignore();
        return true;
    }

    // The model's focus moves to the control of a widget Qt has given the focus to.
    void FollowFocus(QObject* obj) {
        auto* c = dynamic_cast<TWinControl*>(ComponentAt(obj, nullptr));
        // While syncing, the focus comes from the model's own Prop::Focus and must not be sent
        // back to it. A control that is already the active one is left alone.
        if (c && !dynamic_cast<TForm*>(c) && !syncing)
            if (TForm* f = c->ParentForm(); f && f->ActiveControl() != c && c->CanFocus())
                Safely([&] { f->SetActiveControl(c); });
    }

    bool KeyEvent(QObject* obj, QKeyEvent* ev) {
        // Keys go first to the focus widget of their window; the same event bubbling up to
        // parents is not seen twice. That window may not be the active one yet: activation
        // comes late on a busy display, after a click has already moved the focus (without a
        // FocusIn) and keys are already arriving.
        auto* ow = qobject_cast<QWidget*>(obj);
        // A box's open list is Qt's own window: its arrows and Return walk and pick
        // its entries, and the box hears of the pick as from a click.
        if (ow && ow->window()->windowType() == Qt::Popup && qobject_cast<QComboBox*>(ow->window()->parentWidget()))
            return false;
        QWidget* focus = ow ? ow->window()->focusWidget() : nullptr;
        // The key counts once: at the window's focus widget or, when it has none, at the form's
        // own widget.
        if (focus ? obj != focus : !dynamic_cast<FormWidget*>(obj)) return false;
        QWidget* mapped = nullptr;
        TComponent* comp = ComponentAt(obj, &mapped);
        auto* target = dynamic_cast<TWinControl*>(comp);
        if (!target) return false;
        TForm* form = target->ParentForm();
        if (!form) return false;
        // The model learns of that focus before the key: the control left gets its exit (a
        // list field takes its typed text there) and the key reaches the right control.
        if (focus && form->ActiveControl() != target && target->CanFocus() && !syncing) {
            FollowFocus(obj);
            if (form->ActiveControl() != target) return true;  // an exit moved the focus elsewhere
        }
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
        // A whole code point, not a UTF-16 unit, so a character beyond U+FFFF arrives in one
        // piece.
        char32_t ch = text.toUcs4().value(0);
        char32_t original = ch;
        if (ch == U'\n') ch = U'\r';
        Safely([&] { consumed = form->DispatchKeyPress(target, ch); });
        if (consumed) return true;
        // If a handler turns ',' into '.', ch is '.' and original ','. The adapter types the
        // point, and true keeps the comma from Qt. The test for a carriage return leaves out the
        // line feed converted above, which no handler replaced.
        if (ch != original && ch != U'\r') {
            // A handler replaced the character: type the new one instead.
            QString s = QString::fromUcs4(&ch, 1);
            if (auto* focusWidget = qobject_cast<QWidget*>(obj);
                focusWidget && AdapterFor(*target).TypeReplaced(*target, *focusWidget, s))
                return true;
        }
        return false;
    }

    // A press on a window's own frame (the form, or a graphic control lying on
    // it) moves or resizes the window as the form's HitTest says.
    bool DragFrame(TControl* c, QWidget* mapped, QPoint local) {
        TForm* f = dynamic_cast<TForm*>(c);
        QPoint p = local;
        if (!f) {
            // Besides the form itself only a graphic control lying directly on it qualifies; a
            // windowed control keeps its presses.
            if (dynamic_cast<TWinControl*>(c) || !c->Parent()) return false;
            f = dynamic_cast<TForm*>(c->Parent());
            if (!f) return false;
            p += QPoint(c->Left(), c->Top());
        } else if (auto* fw = dynamic_cast<FormWidget*>(mapped); fw && fw->menuBar) {
            // The form's widget begins at the menu bar, the model's client area below it: a press
            // at y = 50 under a 22 pixel bar is y = 28 to HitTest.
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
            // From here the window system moves the window. If it cannot, the result is false and
            // the press goes on to the control as usual.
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
        // On a release buttons() no longer holds the button just let go, so button() is added and
        // the shift state names it on press and release alike.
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
                bool ownClick = AdapterFor(*c).ClicksItself(w);
                // Qt sends the release to the widget that took the press even when the pointer has
                // left it. A release outside the control's rectangle is therefore no click.
                if (!ownClick && b == TMouseButton::mbLeft && mapped && mapped->rect().contains(local)) {
                    if (Tracing()) Trace("click", obj);
                    Safely([&] { c->PerformClick(); });
                }
                break;
            }
            case QEvent::MouseButtonDblClick:
                // Qt reports the second quick press as a double click instead of a press, so the
                // model gets no second MouseDown, though it does get the MouseUp that follows.
                if (!AdapterFor(*c).DoubleClicksItself()) Safely([&] { c->DblClick(); });
                break;
            case QEvent::MouseMove: Safely([&] { c->MouseMove(s, local.x(), local.y()); }); break;
            default: break;
        }
    }
};

// ---------------------------------------------------------------- public

bool UseOffscreenWhenHeadless(bool force) {
    // Returns whether Qt will run without a screen. Call it before the QApplication is created,
    // because Qt reads the variable then. A platform already chosen in the environment wins, even
    // over `force`.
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
    // The runner is a member of Impl, so the shared pointer's deleter does nothing. The pointer is
    // of no use once impl_ is gone, which is why the destructor installs another runner.
    app.SetModalRunner(std::shared_ptr<IModalRunner>(&impl_->modal, [](IModalRunner*) {}));
}

QtPlatform::~QtPlatform() {
    TApplication& app = impl_->app;
    impl_.reset();
    // Back to headless services: the Qt ones go with the widgets.
    app.SetModalRunner(std::make_shared<ScriptedModalRunner>());
    app.SetDialogPort(std::make_shared<ScriptedDialogs>());
    SetClipboardPort(nullptr);
    SetPrintDialogPort(nullptr);
    app.SetTimerService(std::make_shared<VirtualTimerService>());
    app.SetTextMetrics(std::make_shared<FixedTextMetrics>());
}

// A form is built if need be. Any other component is only looked up, and gives null while it has
// no widget, for instance because its form is not built yet.
QWidget* QtPlatform::WidgetFor(TComponent& c) {
    if (auto* f = dynamic_cast<TForm*>(&c)) return impl_->Build(*f);
    auto it = impl_->widgets.find(&c);
    return it == impl_->widgets.end() ? nullptr : it->second.data();
}

QWidget* QtPlatform::Build(TForm& form) { return impl_->Build(form); }

// Posted calls may change widgets, so Qt gets a second pass to handle what they caused, such as
// repaints, before this returns.
void QtPlatform::ProcessEvents() {
    QApplication::processEvents();
    impl_->app.ProcessPosted();
    QApplication::processEvents();
}

// Works for a form that is not on screen, since grab() renders the widget tree itself. An empty
// picture or a failed write ends in an exception.
void GrabToPng(QtPlatform& platform, TForm& form, const std::string& path) {
    QWidget* w = platform.Build(form);
    platform.ProcessEvents();
    QPixmap px = w->grab();
    if (px.isNull() || !px.save(Q(path), "PNG")) throw std::runtime_error("cannot write the picture " + path);
}

}  // namespace zel::ui::qt
