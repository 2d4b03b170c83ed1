#pragma once
// What every part of the Qt backend shares: text and picture conversions, key
// and mouse translation, the guard that carries a model error to the
// application's handler, and the two container widgets (plain panels, windows).
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

namespace zel::ui {
class TPanel;
}



namespace zel::ui::qt {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Runs a model call from a widget event; an error goes to the application's handler.
template <class F>
void Safely(F&& f) {
    std::optional<TApplication::THandling> handling;
    if (TApplication* app = TApplication::Current()) handling.emplace(*app);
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

QImage ToImage(const TBitmap& b);
QPixmap ToPixmap(const TPicture& p);
QFont ToQFont(const TFont& f);
QColor ToQColor(TColor c);
Qt::CursorShape ToCursor(TCursor c);
Qt::Alignment ToAlign(TAlignment a);
Word ToVk(int key, Qt::KeyboardModifiers mods);
TShiftState ToShift(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton);

// Background of panels, tab sheets and plain containers; a TPanel's bevel and
// centred caption when one is given.
class PanelWidget : public QWidget {
public:
    PanelWidget(TWinControl* c, QWidget* parent, TPanel* panel = nullptr)
        : QWidget(parent), control_(c), panel_(panel) {}
    void paintEvent(QPaintEvent*) override;
    // The component is going: the widget, deleted later, no longer reaches it.
    void Detach() { control_ = nullptr; panel_ = nullptr; }

private:
    TWinControl* control_;
    TPanel* panel_;
};

// Top-level window of a form: the client area is a child below an optional menu bar.
class FormWidget : public QWidget {
public:
    FormWidget(TForm* form) : form_(form) {
        client = new PanelWidget(form, this);
        client->setObjectName(QStringLiteral("client"));
        setAcceptDrops(true);  // dragEnterEvent refuses unless the form takes files
    }
    // The form is going: the widget lives until Qt deletes it later, and the
    // events it still gets (activation above all) must not reach the freed form.
    void Detach() {
        form_ = nullptr;
        client->Detach();
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (form_ && !*syncing) Safely([&] { form_->UserClose(); });
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        int top = menuBar ? menuBar->height() : 0;
        client->setGeometry(0, top, width(), height() - top);
        if (menuBar) menuBar->setGeometry(0, 0, width(), top);
        if (form_ && !*syncing && isVisible()) {
            Safely([&] {
                form_->SetBounds(form_->Left(), form_->Top(), width() + form_->FrameWidth(),
                                 height() - top + form_->FrameHeight());
            });
        }
    }
    void moveEvent(QMoveEvent* e) override {
        QWidget::moveEvent(e);
        if (form_ && !*syncing && isVisible() && isWindow()) {
            QPoint p = frameGeometry().topLeft();
            Safely([&] { form_->SetBounds(p.x(), p.y(), form_->Width(), form_->Height()); });
        }
    }
    // Local files from the desktop, for a form that takes them.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (form_ && form_->OnDropFiles && !DroppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (form_ && form_->OnDropFiles) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (!form_ || !form_->OnDropFiles) return;
        std::vector<std::string> files = DroppedFiles(e->mimeData());
        if (files.empty()) return;
        e->acceptProposedAction();
        Safely([&] { form_->DropFiles(files); });
    }
    static std::vector<std::string> DroppedFiles(const QMimeData* m) {
        std::vector<std::string> files;
        if (m && m->hasUrls())
            for (const QUrl& u : m->urls())
                if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
        return files;
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (form_ && e->type() == QEvent::ActivationChange && isActiveWindow() && !*syncing)
            Safely([&] { form_->Activate(); });
    }
    PanelWidget* client;
    QMenuBar* menuBar = nullptr;
    bool* syncing = nullptr;

private:
    TForm* form_;
};

}  // namespace zel::ui::qt
