/*
 * Draws the models of dialogs and progress windows as Qt widgets and turns clicks and close
 * requests back into calls on those models, which decide whether a window may go. A view creates
 * its widget when first needed and gives it a raw pointer to the model; the model owns the view,
 * so widget and view end with it. A dialog's content is rebuilt from scratch on a change, while a
 * progress window is built once and then updated in place. Closing a progress window queues its
 * removal from the host's table, because that removal ends the widget whose event is still
 * running.
 */
#include "windowhost/qt/QtViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace ZWH::UI::QtViews {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Takes the icon numbers of the dialog options; 0 and unknown numbers give an empty icon, whose
// pixmap is empty too.
QIcon StockIcon(int icon) {
    auto* st = QApplication::style();
    switch (icon) {
        case 1: return st->standardIcon(QStyle::SP_MessageBoxWarning);
        case 2: return st->standardIcon(QStyle::SP_MessageBoxCritical);
        case 3: return st->standardIcon(QStyle::SP_MessageBoxInformation);
        case 4: return st->standardIcon(QStyle::SP_VistaShield);
        default: return {};
    }
}

// Blocks in its own modal loop until answered. No is the default button, and any result other than
// Yes, such as closing the box, counts as No.
bool AskYesNo(QWidget* owner, const std::string& text, const std::string& caption, QMessageBox::Icon icon) {
    QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText("Sì");
    return box.exec() == QMessageBox::Yes;
}

// ---- task dialog -------------------------------------------------------------------------

class TaskDialogWidget final : public QDialog {
public:
    // Not owned. Build sets it before the dialog is shown; reject can run without it, Press
    // cannot.
    TZwhTaskDialog* model = nullptr;

protected:
    // The base class is not called, so without the flag Escape does nothing. With it the request
    // takes the same way as a press on Cancel, and the model can still refuse.
    void reject() override {
        // Escape and the close box count as Cancel only where the dialog allows it.
        if (model && model->Has(tfAllowDialogCancellation)) Press(2);
    }

public:
    // Takes a modal result, not an EventId: 2 for Cancel, or 100 for the first custom button
    // without a given result. A question the model wants asked appears on top of this dialog.
    void Press(int number) {
        auto result = model->ButtonClicked(number, [this](const std::string& t, const std::string& c) {
            return AskYesNo(this, t, c, QMessageBox::Question);
        });
        // No result means the dialog stays open. Otherwise done hides it and makes exec return
        // that number.
        if (result) done(*result);
    }
};

// One dialog widget, reused each time the dialog is shown or its content changes.
class QtTaskDialogView final : public ITaskDialogView {
public:
    // Builds anew on each showing, which also picks up changes that Refresh skipped while the
    // dialog was hidden. The owner's caption is used only when the dialog has none.
    int ShowModal(TZwhTaskDialog& dialog, const std::string& ownerCaption) override {
        Build(dialog);
        if (!ownerCaption.empty() && dialog.Caption.empty()) _w->setWindowTitle(Q(ownerCaption));
        const int r = _w->exec();
        // A negative result is reported as 0, the answer for a dialog that ended without a choice.
        return r < 0 ? 0 : r;
    }
    // A hidden dialog needs nothing here, since ShowModal rebuilds it anyway.
    void Refresh(TZwhTaskDialog& dialog) override {
        if (_w && _w->isVisible()) Build(dialog);
    }
    // Goes past the model, so no closing prompt is sent. The widget is only hidden; it must stay
    // alive until exec has returned in ShowModal.
    void EndModal(TZwhTaskDialog&) override {
        if (_w && _w->isVisible()) _w->done(0);
    }
    // Keeps the window itself and replaces what is in it. The connected lambdas hold d by
    // reference, so the model must live as long as this widget.
    void Build(TZwhTaskDialog& d) {
        if (!_w) _w = std::make_unique<TaskDialogWidget>();
        _w->model = &d;
        // A widget accepts a new layout only when it has none. Deleting the layout leaves the
        // controls it arranged alive, so they are deleted separately below.
        delete _w->layout();
        // Direct children only: deleting one destroys its own children, and a recursive list would
        // then still hold pointers to those.
        for (auto* c : _w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete c;
        _w->setWindowTitle(Q(d.Caption));
        auto* root = new QVBoxLayout(_w.get());
        auto* head = new QHBoxLayout;
        if (d.MainIcon) {
            auto* icon = new QLabel;
            icon->setPixmap(StockIcon(d.MainIcon).pixmap(32, 32));
            head->addWidget(icon, 0, Qt::AlignTop);
        }
        auto* texts = new QVBoxLayout;
        if (!d.MainInstruction.empty()) {
            auto* mi = new QLabel(Q(d.MainInstruction));
            QFont f = mi->font();
            f.setPointSizeF(f.pointSizeF() * 1.3);
            mi->setFont(f);
            mi->setStyleSheet("color: #003399");
            mi->setWordWrap(true);
            texts->addWidget(mi);
        }
        if (!d.Content.empty()) {
            auto* content = new QLabel(Q(d.Content));
            content->setWordWrap(true);
            // Markup is interpreted only with the flag; otherwise a text such as <b> appears as
            // typed. An activated link goes to the model and is not opened here.
            if (d.Has(tfEnableHyperlinks)) {
                content->setTextFormat(Qt::RichText);
                QObject::connect(content, &QLabel::linkActivated, [&d](const QString& href) {
                    d.HyperlinkClicked(href.toStdString());
                });
            } else {
                content->setTextFormat(Qt::PlainText);
            }
            texts->addWidget(content);
        }
        head->addLayout(texts, 1);
        root->addLayout(head);
        for (const auto& b : d.Buttons) {
            auto* pb = new QPushButton(Q(b.Caption));
            if (!b.Description.empty()) pb->setToolTip(Q(b.Description));
            // Copied, because b refers to an element of the model's vector, which may change while
            // the button exists.
            const int number = b.ModalResult;
            QObject::connect(pb, &QPushButton::clicked, [w = _w.get(), number] { w->Press(number); });
            root->addWidget(pb);
        }
        if (!d.ExpandedText.empty()) {
            auto* expanded = new QLabel(Q(d.ExpandedText));
            expanded->setWordWrap(true);
            expanded->setVisible(d.Has(tfExpandedByDefault));
            auto* toggle = new QPushButton(Q(d.ExpandButtonCaption.empty() ? "Dettagli" : d.ExpandButtonCaption));
            toggle->setCheckable(true);
            toggle->setChecked(expanded->isVisible());
            // Connected after the initial state is set, so that setting it does not report an
            // Expanded the user never caused.
            QObject::connect(toggle, &QPushButton::toggled, [&d, expanded](bool on) {
                expanded->setVisible(on);
                d.Expanded(on);
            });
            root->addWidget(toggle, 0, Qt::AlignLeft);
            root->addWidget(expanded);
        }
        auto* bottom = new QHBoxLayout;
        if (!d.VerificationText.empty()) {
            auto* check = new QCheckBox(Q(d.VerificationText));
            check->setChecked(d.Has(tfVerificationFlagChecked));
            // Also connected after setChecked, so VerificationClicked stands for a change made by
            // the user.
            QObject::connect(check, &QCheckBox::toggled, [&d](bool on) { d.VerificationClicked(on); });
            bottom->addWidget(check);
        }
        bottom->addStretch(1);
        // Indexed by TCommonButton, so the order must match that enum: 3 gives "Annulla", which
        // closes with modal result 2.
        static const char* names[] = {"OK", "Sì", "No", "Annulla", "Riprova", "Chiudi"};
        // Numbers 6 and 7 may be in the set but have no caption here, so the loop ends at 5.
        for (std::uint8_t n = 0; n <= 5; ++n) {
            if (!d.CommonButtons.count(n)) continue;
            auto* pb = new QPushButton(names[n]);
            const int number = ModalResultOf(static_cast<TCommonButton>(n));
            // DefaultButton counts standard buttons. Its initial 0 makes OK the default when OK is
            // shown.
            if (d.DefaultButton == n) pb->setDefault(true);
            QObject::connect(pb, &QPushButton::clicked, [w = _w.get(), number] { w->Press(number); });
            bottom->addWidget(pb);
        }
        root->addLayout(bottom);
        if (!d.FooterText.empty()) {
            auto* footer = new QHBoxLayout;
            if (d.FooterIcon) {
                auto* icon = new QLabel;
                icon->setPixmap(StockIcon(d.FooterIcon).pixmap(16, 16));
                footer->addWidget(icon);
            }
            auto* text = new QLabel(Q(d.FooterText));
            text->setWordWrap(true);
            footer->addWidget(text, 1);
            root->addLayout(footer);
        }
        _w->adjustSize();
    }
    QWidget* Widget() { return _w.get(); }

private:
    std::unique_ptr<TaskDialogWidget> _w;
};

// ---- progress window -------------------------------------------------------------------------

class ProgressWidget final : public QWidget {
public:
    // Not owned. Null again once Gone has run, which marks the window as already on its way out.
    TWProgress* model = nullptr;
    THost* host = nullptr;
    QLabel* status = nullptr;
    QProgressBar* bar = nullptr;
    QListWidget* grid = nullptr;
    QPushButton* button = nullptr;
    // Set when the model itself closes the window, so that closeEvent does not ask the user.
    bool closing = false;

protected:
    // The close box, the button and Close all end up here. An unset PipeClosed counts as an open
    // pipe; a refusal leaves the window on screen.
    void closeEvent(QCloseEvent* e) override {
        if (!closing && model &&
            !model->CloseQuery(host->PipeClosed && host->PipeClosed(), [this](const std::string& t, const std::string& c) {
                return AskYesNo(this, t, c, QMessageBox::Warning);
            })) {
            e->ignore();
            return;
        }
        e->accept();
        Gone();
    }

public:
    // The id and the host are copied because neither the model nor this widget may be used when
    // the timer fires.
    void Gone() {
        if (!model) return;
        const auto id = model->WndId;
        auto* h = host;
        // A further close event finds no model and queues no second removal.
        model = nullptr;
        // The model owns this view: it leaves the table once this event is over.
        QTimer::singleShot(0, qApp, [h, id] { h->Windows.RemoveProgress(id); });
    }
};

class QtProgressView final : public IProgressView {
public:
    explicit QtProgressView(THost& host) : _host(host) {}
    void Show(TWProgress& p) override {
        Build(p);
        if (p.InBackground)
            _w->showMinimized();
        else
            _w->show();
    }
    // Build calls this as its last step, when _w is already set, so the two do not call each other
    // endlessly.
    void Refresh(TWProgress& p) override {
        if (!_w) Build(p);
        _w->setWindowTitle(Q(p.Caption));
        _w->status->setText(Q(p.Status));
        _w->status->setVisible(p.StatusVisible);
        _w->bar->setVisible(p.BarVisible);
        if (p.BarStyle == TWProgress::TBarStyle::Marquee) {
            // An empty range makes QProgressBar show its busy animation instead of a value.
            _w->bar->setRange(0, 0);
        } else {
            _w->bar->setRange(0, 100);
            _w->bar->setValue(p.BarPosition);
        }
        // The normal state gives an empty string, which clears a colour set earlier.
        const char* color = p.BarState == TWProgress::TBarState::Paused  ? "#d8b000"
                            : p.BarState == TWProgress::TBarState::Error ? "#c00000"
                                                                         : "";
        _w->bar->setStyleSheet(*color ? QString("QProgressBar::chunk { background: %1; }").arg(color) : QString());
        // Adds just the rows the list lacks: with 2 shown and 3 in the model, only Rows[2] is
        // added. This relies on rows being appended and never changed or removed.
        while (_w->grid->count() < static_cast<int>(p.Rows.size())) {
            const auto& r = p.Rows[static_cast<std::size_t>(_w->grid->count())];
            // Severity 2 becomes the information icon, 3 the warning and 4 the critical one; other
            // levels get none.
            const int icon = r.Severity == 2 ? 3 : r.Severity == 3 ? 1 : r.Severity == 4 ? 2 : 0;
            _w->grid->addItem(new QListWidgetItem(StockIcon(icon), Q(r.Caption)));
        }
        _w->button->setText(Q(p.ButtonCaption));
        _w->button->setDefault(p.ButtonDefault);
    }
    void Flash(TWProgress&) override {
        if (_w) QApplication::alert(_w.get());
    }
    void Close(TWProgress&) override {
        if (!_w) return;
        // Must be set before close, which runs closeEvent at once.
        _w->closing = true;
        _w->close();
    }
    QWidget* Widget() { return _w.get(); }

private:
    void Build(TWProgress& p) {
        if (_w) return;
        _w = std::make_unique<ProgressWidget>();
        _w->model = &p;
        _w->host = &_host;
        // A third of the primary screen, such as 640 of 1920 pixels, or 480 when there is no
        // screen.
        const int width = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() / 3 : 480;
        _w->resize(width, 329);
        QFont f("Segoe UI");
        f.setPixelSize(12);
        _w->setFont(f);
        auto* root = new QVBoxLayout(_w.get());
        _w->status = new QLabel("Inizializzazione...");
        _w->status->setAlignment(Qt::AlignCenter);
        _w->bar = new QProgressBar;
        _w->bar->setRange(0, 0);
        _w->grid = new QListWidget;
        _w->grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        _w->button = new QPushButton("A&nnulla");
        // The button goes through closeEvent like the close box, so the model decides in both
        // cases.
        QObject::connect(_w->button, &QPushButton::clicked, [w = _w.get()] { w->close(); });
        root->addWidget(_w->status);
        root->addWidget(_w->bar);
        root->addWidget(_w->grid, 1);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch(1);
        bottom->addWidget(_w->button);
        root->addLayout(bottom);
        if (!p.IconResource.empty()) _w->setWindowIcon(QIcon::fromTheme(Q(p.IconResource)));
        // Replaces the placeholder texts above with the model's present state.
        Refresh(p);
    }
    THost& _host;
    std::unique_ptr<ProgressWidget> _w;
};

class QtViewFactory final : public IViewFactory {
public:
    explicit QtViewFactory(THost& host) : _host(host) {}
    std::unique_ptr<ITaskDialogView> NewDialogView() override { return std::make_unique<QtTaskDialogView>(); }
    std::unique_ptr<IProgressView> NewProgressView() override { return std::make_unique<QtProgressView>(_host); }

private:
    THost& _host;
};

}  // namespace

// The host owns the factory while the factory refers back to the host, so the host must outlive
// the factory and its views.
std::shared_ptr<IViewFactory> NewQtViewFactory(THost& host) { return std::make_shared<QtViewFactory>(host); }

// Null for a view of another kind, and for one whose widget has not been built yet.
QWidget* WidgetOf(ITaskDialogView& view) {
    auto* v = dynamic_cast<QtTaskDialogView*>(&view);
    return v ? v->Widget() : nullptr;
}
QWidget* WidgetOf(IProgressView& view) {
    auto* v = dynamic_cast<QtProgressView*>(&view);
    return v ? v->Widget() : nullptr;
}
void Prepare(ITaskDialogView& view, TZwhTaskDialog& dialog) {
    if (auto* v = dynamic_cast<QtTaskDialogView*>(&view)) v->Build(dialog);
}

}  // namespace ZWH::UI::QtViews
