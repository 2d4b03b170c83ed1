// Graphic controls the model draws or describes: labels, images, splitters,
// bevels, and any other control without a window of its own.
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui-qt/internal/QtCommon.h"
#include "platform/ui/ExtCtrls.h"

namespace zel::ui::qt {

namespace {

// A picture with the control's caption drawn over it.
class ImageWidget : public QWidget {
public:
    // The image is not owned and is read again at every paint, so it must outlive the painting of
    // this widget.
    ImageWidget(TImage* img, QWidget* parent) : QWidget(parent), image_(img) {}
    // update() only schedules the repaint; the new picture appears when paintEvent next runs.
    void SetPixmap(QPixmap px) {
        pixmap_ = std::move(px);
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!pixmap_.isNull()) {
            if (image_->Stretch()) {
                // Proportional keeps the picture's shape within the widget: 200x100 in a 100x100
                // widget is drawn as 100x50, and Center then puts its top at 25. Otherwise it
                // fills the widget, whatever its shape.
                QSize sz = image_->Proportional() ? pixmap_.size().scaled(size(), Qt::KeepAspectRatio) : size();
                QRect r(QPoint(0, 0), sz);
                if (image_->Center()) r.moveCenter(rect().center());
                p.drawPixmap(r, pixmap_);
            } else {
                // Without Stretch the picture keeps its own size. A larger one is cut at the right
                // and bottom, or on all sides when centred, as its origin then becomes negative.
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
            // A negative X asks for a centred caption, and Y is then ignored. Otherwise the text
            // starts at the origin and has the room up to the right and bottom edges.
            if (o.X < 0) p.drawText(rect(), Qt::AlignCenter, text);
            else p.drawText(QRect(o.X, o.Y, width() - o.X, height() - o.Y), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    QPixmap pixmap_;

private:
    TImage* image_;
};

// Nothing moves while the mouse is dragged: the press notes where it started, and the release
// hands the whole distance to the model in one call.
class SplitterWidget : public QWidget {
public:
    SplitterWidget(TSplitter* s, QWidget* parent) : QWidget(parent), splitter_(s) {}
    // Screen coordinates make the distance independent of where the widget lies.
    void mousePressEvent(QMouseEvent* e) override { start_ = e->globalPosition().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint d = e->globalPosition().toPoint() - start_;
        // A splitter aligned left or right moves sideways, any other up or down. From a press at
        // (300, 200) to a release at (340, 210) the first kind moves by 40, the second by 10.
        // Leftward and upward drags give negative values.
        bool horiz = splitter_->Align() == alLeft || splitter_->Align() == alRight;
        Safely([&] { splitter_->MoveSplitter(horiz ? d.x() : d.y()); });
    }

private:
    TSplitter* splitter_;
    QPoint start_;
};

// Leaves everything but the widget's creation to the base adapter, so the widget has no content of
// its own.
class Graphic : public QtAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QWidget(parent); }
};

class Label : public QtAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QLabel(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* label = static_cast<QLabel*>(&w);
        auto* l = static_cast<TLabel*>(&c);
        label->setText(Q(l->Caption()));
        label->setWordWrap(l->WordWrap());
        // Whatever is neither right nor centre falls to the left, and the text stays at the top.
        Qt::Alignment h = l->Alignment() == taRightJustify ? Qt::AlignRight
                          : l->Alignment() == taCenter      ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignTop);
    }
    void BackgroundColored(TControl& c, QWidget& w) const override {
        // With the fill off, the label lets its parent's background show through.
        static_cast<QLabel&>(w).setAutoFillBackground(!static_cast<TLabel&>(c).Transparent());
    }
};

class Image : public QtAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        return new ImageWidget(static_cast<TImage*>(&c), parent);
    }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        static_cast<ImageWidget&>(w).SetPixmap(ToPixmap(static_cast<TImage&>(c).Picture()));
    }
    bool ApplyOnResize() const override { return true; }
};

class Splitter : public QtAdapter {
public:
    QWidget* Create(TControl& c, QWidget* parent, QtRenderer&) const override {
        return new SplitterWidget(static_cast<TSplitter*>(&c), parent);
    }
};

class Bevel : public QtAdapter {
public:
    QWidget* Create(TControl&, QWidget* parent, QtRenderer&) const override { return new QFrame(parent); }
    void Apply(TControl& c, QWidget& w, QtRenderer&) const override {
        auto* bevel = static_cast<TBevel*>(&c);
        auto* f = static_cast<QFrame*>(&w);
        // A spacer takes up its room without drawing anything, and shapes not named here get a
        // full box.
        switch (bevel->Shape()) {
            case TBevelShape::bsTopLine: case TBevelShape::bsBottomLine: f->setFrameShape(QFrame::HLine); break;
            case TBevelShape::bsLeftLine: case TBevelShape::bsRightLine: f->setFrameShape(QFrame::VLine); break;
            case TBevelShape::bsSpacer: f->setFrameShape(QFrame::NoFrame); break;
            default: f->setFrameShape(QFrame::Box); break;
        }
        // Shape and shadow are set apart because QFrame combines them when it paints; any style
        // but raised counts as sunken.
        f->setFrameShadow(bevel->Style() == TBevelStyle::bsRaised ? QFrame::Raised : QFrame::Sunken);
    }
};

}  // namespace

// Each of these functions builds its adapter at the first call and returns the same const object
// from then on. Anything particular to one control must therefore live in its widget, as
// ImageWidget and SplitterWidget do with their pointers.
const QtAdapter& GraphicAdapter() { static const Graphic a; return a; }
const QtAdapter& LabelAdapter() { static const Label a; return a; }
const QtAdapter& ImageAdapter() { static const Image a; return a; }
const QtAdapter& SplitterAdapter() { static const Splitter a; return a; }
const QtAdapter& BevelAdapter() { static const Bevel a; return a; }

}  // namespace zel::ui::qt
