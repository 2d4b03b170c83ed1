/*
 * Translates between the model's values and Qt's: pictures, fonts, colours, cursors and alignments
 * go out to widgets, while keys, modifiers and mouse buttons come in as virtual key codes and
 * shift states. The conversions keep no state, and those that choose from a list have a fallback
 * for values they don't list. The panel painting at the end uses the colour and alignment
 * conversions to draw straight from the control, reading its properties at each paint.
 */
#include "platform/ui-qt/internal/QtCommon.h"

#include <QPainter>
#include <cstring>

#include "platform/ui/ExtCtrls.h"

namespace zel::ui::qt {

// Gives an image with its own copy of the pixels, or a null image for an empty bitmap. Rows are
// copied one at a time into Qt's scan lines, with 4 bytes to a pixel: at width 10, row 3 starts at
// element 30 and takes 40 bytes. The bitmap's pixels must already be in ARGB32 layout.
QImage ToImage(const TBitmap& b) {
    if (b.Empty()) return {};
    QImage img(b.Width(), b.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < b.Height(); ++y)
        std::memcpy(img.scanLine(y), b.Pixels().data() + static_cast<std::size_t>(y) * b.Width(),
                    static_cast<std::size_t>(b.Width()) * 4);
    return img;
}

// Raw bitmaps skip the Empty test here because ToImage makes it. Other formats are recognised by
// Qt from the data itself; data it can't decode leaves the pixmap null, the same result as an
// empty picture.
QPixmap ToPixmap(const TPicture& p) {
    if (p.Format() == TPictureFormat::Bitmap) return QPixmap::fromImage(ToImage(p.Bitmap()));
    if (p.Empty()) return {};
    QPixmap px;
    px.loadFromData(reinterpret_cast<const uchar*>(p.Encoded().data()), static_cast<uint>(p.Encoded().size()));
    return px;
}

QFont ToQFont(const TFont& f) {
    QFont qf(Q(f.Name));
    // Qt accepts only point sizes above zero, so any other size becomes 8.
    qf.setPointSize(f.Size > 0 ? f.Size : 8);
    qf.setBold(f.Style & fsBold);
    qf.setItalic(f.Style & fsItalic);
    qf.setUnderline(f.Style & fsUnderline);
    qf.setStrikeOut(f.Style & fsStrikeOut);
    return qf;
}

// Takes the red, green and blue bytes as they are, so a system colour has to be sorted out first,
// as paintEvent does with IsSystemColor.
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

// Keypad keys are tested first because Qt gives them the same codes as the main keys and only the
// modifier tells them apart: 5 on the keypad becomes VK_NUMPAD0 + 5, 5 on the top row stays 0x35.
// Keypad keys not listed there, such as Enter, go on to the common table; 0 means no virtual key.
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
    // Qt's codes for letters and digits are the ASCII ones, equal to the virtual key codes, so
    // they pass unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<Word>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return static_cast<Word>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Escape: return VK_ESCAPE;
        // Qt reports Shift+Tab as Backtab; the Shift itself reaches the model through ToShift.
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

TShiftState ToShift(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s = s | ssShift;
    if (m & Qt::ControlModifier) s = s | ssCtrl;
    if (m & Qt::AltModifier) s = s | ssAlt;
    if (b & Qt::LeftButton) s = s | ssLeft;
    if (b & Qt::RightButton) s = s | ssRight;
    if (b & Qt::MiddleButton) s = s | ssMiddle;
    return s;
}

void PanelWidget::paintEvent(QPaintEvent*) {
    // After Detach the widget can still be painted until it is deleted, but there is no control
    // left to read.
    if (!control_) return;
    QPainter p(this);
    // A system colour or clNone is not filled in, which leaves the background Qt has already given
    // the widget.
    if (!IsSystemColor(control_->Color()) && control_->Color() != clNone)
        p.fillRect(rect(), ToQColor(control_->Color()));
    if (TPanel* panel = panel_) {
        if (panel->BevelOuter() == bvRaised || panel->BevelOuter() == bvLowered) {
            bool raised = panel->BevelOuter() == bvRaised;
            QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
            // Light on the top and left with dark on the bottom and right looks raised; swapping
            // the two pens looks lowered. The second pair of lines is drawn over the first where
            // they meet at the corners.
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

}  // namespace zel::ui::qt
