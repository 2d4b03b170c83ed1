/*
 * Draws two kinds of button by cutting faces out of bitmaps and stretching or tiling them to the
 * button's size. In ZelBitBtn, mouse events reach a child image and are passed up to the panel;
 * entering and leaving start a timed fade, and every frame goes through Componi, which also places
 * the caption. Changes of glyph, caption or size need a call to Disegna, while SetEnabled makes it
 * itself. TBot repaints from its setters for face and state, and a click latches it and releases
 * the other buttons of its group.
 */
#include "app/core/windows/U_ZelBtns.h"

#include <cstdlib>

#include "app/core/U_ZelRisorseGrafiche.h"

namespace zelvora {

using namespace zel::ui;

ZelBitBtn::ZelBitBtn(TComponent* AOwner) : TPanel(AOwner) {
    SetBounds(0, 0, 104, 25);
    img_ = new TImage(this);
    img_->SetParent(this);
    // The image covers the whole panel, so the panel sees the mouse only through the forwarding
    // handlers below.
    img_->SetAlign(alClient);
    img_->OnClick = [this](TObject*) { Click(); };
    img_->OnDblClick = [this](TObject*) { DblClick(); };
    img_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        MouseDown(b, s, x, y);
        if (Enabled() && !animGlyph_.Empty()) Componi(7);
    };
    img_->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        MouseUp(b, s, x, y);
        if (Enabled() && !animGlyph_.Empty()) Componi(6);
    };
    img_->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { MouseMove(s, x, y); };
    img_->OnMouseEnter = [this](TObject*) { MouseEnter(); };
    img_->OnMouseLeave = [this](TObject*) { MouseLeave(); };
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    SetDoubleBuffered(true);
    timer_ = new TTimer(this);
    timer_->SetEnabled(false);
    timer_->SetInterval(100);
    timer_->OnTimer = [this](TObject*) { Anima(); };
}

void ZelBitBtn::SetAnimGlyph(const TBitmap& strip) {
    if (strip == animGlyph_) return;
    bool was = animated_;
    // A running fade is stopped and started again, so it restarts from its first frame with the
    // new strip.
    if (was) SetAnimated(false);
    animGlyph_ = strip;
    animCount_ = 6;
    if (was) SetAnimated(true);
}

void ZelBitBtn::SetInterval(unsigned ms) {
    timer_->SetInterval(ms);
    if (animated_) {
        // Off and on again makes a running fade take up the new interval at once.
        timer_->SetEnabled(false);
        timer_->SetEnabled(true);
    }
}

void ZelBitBtn::SetAnimated(bool v) {
    // A call during a fade changes nothing here; MouseEnter and MouseLeave rely on this to reverse
    // a running fade just by flipping fadeIn_.
    if (v == animated_) return;
    animated_ = v;
    if (v) {
        // Keeps the face from before the fade, put back only by SetAnimated(false). A fade that
        // runs to its end leaves its last frame showing.
        tempGlyph_ = img_->Picture().Bitmap();
        index_ = fadeIn_ ? 1 : (animCount_ > 0 ? animCount_ : 6);
        // The first frame is drawn at once, so six frames need five ticks, about 500 ms at the
        // default interval. With an empty strip Anima clears animated_, hence the test before the
        // timer starts.
        Anima();
        if (animated_) timer_->SetEnabled(true);
    } else {
        timer_->SetEnabled(false);
        if (!tempGlyph_.Empty()) img_->Picture().Assign(tempGlyph_);
    }
}

void ZelBitBtn::Anima() {
    if (animGlyph_.Empty()) {
        animated_ = false;
        timer_->SetEnabled(false);
        return;
    }
    animCount_ = 6;
    // Draws first, then moves the index. Fading in shows 1 to 6 and stops when the index reaches
    // 7; fading out shows 6 to 1 and stops after drawing 1.
    Componi(index_);
    if (fadeIn_) {
        if (++index_ > animCount_) {
            index_ = 1;
            animated_ = false;
            timer_->SetEnabled(false);
        }
    } else {
        if (index_ <= 1) {
            fadeIn_ = false;
            index_ = 1;
            animated_ = false;
            timer_->SetEnabled(false);
        } else {
            --index_;
        }
    }
}

void ZelBitBtn::MouseEnter() {
    TPanel::MouseEnter();
    // mouseOn_ keeps repeated enter events from restarting the fade.
    if (Enabled() && !mouseOn_) {
        fadeIn_ = true;
        SetAnimated(true);
        mouseOn_ = true;
    }
}

void ZelBitBtn::MouseLeave() {
    TPanel::MouseLeave();
    if (Enabled()) {
        // Leaving halfway turns the fade round where it is: with index 4 pending, the next ticks
        // draw 4, 3, 2, 1.
        fadeIn_ = false;
        SetAnimated(true);
    } else {
        // A disabled button only stops the timer, keeping its disabled face.
        timer_->SetEnabled(false);
        animated_ = false;
    }
    mouseOn_ = false;
}

void ZelBitBtn::SetEnabled(bool v) {
    bool changed = v != Enabled();
    TPanel::SetEnabled(v);
    if (changed) Disegna();
}

void ZelBitBtn::Disegna() {
    if (animGlyph_.Empty()) return;
    int fw = animGlyph_.Width() / 8, h = animGlyph_.Height();
    int w = Width();
    if (IconMode()) {
        // With Tag 0 the button takes the width of one frame: a strip 832 wide gives 104. Other
        // icon buttons keep their own width, as does Tag 1 without AutoSize.
        if (Tag() == 0) w = fw;
    } else if (autoSize_) {
        w = TextWidth(Font(), Caption()) + 40;
    }
    SetBounds(Left(), Top(), w, h);
    if (Enabled()) {
        Componi(1);
    } else {
        // A fade still running would draw over the disabled frame at its next tick.
        timer_->SetEnabled(false);
        animated_ = false;
        mouseOn_ = false;
        Componi(8);
    }
}

void ZelBitBtn::Componi(int frame) {
    if (animGlyph_.Empty()) return;
    int fw = animGlyph_.Width() / 8, h = animGlyph_.Height();
    // Frames count from 1: with frames 104 wide, frame 7 starts at 624.
    int x0 = fw * (frame - 1);
    TBitmap face;
    if (IconMode()) {
        face.SetSize(Width() > 0 ? Width() : fw, h, 0);
        // An icon face is one whole frame stretched to the button's width.
        face.CopyRect({0, 0, face.Width(), h}, animGlyph_, {x0, 0, x0 + fw, h});
    } else {
        // Text faces are built from three slices, so the rounded ends are not stretched: 15 pixels
        // at the left, a 20-pixel middle repeated, 15 at the right.
        int F = (Tag() != 0 && !autoSize_) ? Width() : TextWidth(Font(), Caption()) + 40;
        face.SetSize(F, h, 0);
        face.CopyRect({0, 0, 15, h}, animGlyph_, {x0, 0, x0 + 15, h});
        for (int k = 0; k <= F / 20; ++k)
            face.CopyRect({15 + 20 * k, 0, 35 + 20 * k, h}, animGlyph_, {x0 + 15, 0, x0 + 35, h});
        // The right end must come last, because the tiles overrun it: for F = 104 they reach 135,
        // and this covers 89 to 104.
        face.CopyRect({F - 15, 0, F, h}, animGlyph_, {x0 + fw - 15, 0, x0 + fw, h});
    }
    // A square face is taken as a picture alone and gets no caption.
    if (face.Height() != face.Width()) ScriviCaption(face);
    else img_->SetCaption("");
    img_->Picture().Assign(std::move(face));
    shown_ = frame;
}

// Only the size of the face is used; the text is set on the image, not drawn into the bitmap.
void ZelBitBtn::ScriviCaption(TBitmap& face) {
    int tw = TextWidth(Font(), Caption());
    int x;
    if (IconMode()) {
        // Reserves room for the icon and centres the text in the rest. For a face 104 by 25 and
        // text 50 wide, q is 6 * 5 = 30 and x is 30 + 12 - 3 = 39.
        int q = face.Height() / 4 * 5;
        x = q + (face.Width() - tw - q) / 2 - 3;
    } else if (Tag() != 0) {
        x = (face.Width() - tw) / 2;
    } else {
        // Half of the 40 pixels added to the text width, so the caption is centred.
        x = 20;
    }
    int y = (face.Height() - std::abs(TextHeight(Font(), Caption()))) / 2 - 1;
    img_->SetFont(Font());
    img_->SetCaption(Caption());
    img_->SetCaptionOrigin({x < 0 ? 0 : x, y < 0 ? 0 : y});
}

// ---------------------------------------------------------------- TBot

TBot::TBot(TComponent* AOwner) : TImage(AOwner) {
    SetBounds(0, 0, 95, 22);
    bitmap_.SetSize(95, 22, 0xFFFFFFFFu);
    // Filling from 1,1 leaves a white line along the top and left edges.
    bitmap_.FillRect({1, 1, 95, 22}, TBitmap::ToArgb(0x808080));
    azzurro_.SetSize(95, 22, 0xFFFFFFFFu);
    azzurro_.FillRect({1, 1, 95, 22}, TBitmap::ToArgb(0xFFFF00));
}

void TBot::SetBitmap(const TBitmap& b) {
    bitmap_ = b;
    // The top left pixel gives the colour that becomes transparent.
    if (!bitmap_.Empty()) bitmap_.MakeTransparent(bitmap_.Pixel(0, 0));
    // Both face setters set the height, so the last one called decides it; Paint stretches the
    // other face to fit.
    SetHeight(bitmap_.Empty() ? 22 : bitmap_.Height());
    Paint();
}

void TBot::SetAzzurro(const TBitmap& b) {
    azzurro_ = b;
    if (!azzurro_.Empty()) azzurro_.MakeTransparent(azzurro_.Pixel(0, 0));
    SetHeight(azzurro_.Empty() ? 22 : azzurro_.Height());
    Paint();
}

void TBot::SetDown(bool v) {
    // A button that does not latch cannot be put down.
    down_ = v && latching_;
    Paint();
}

void TBot::SetLatching(bool v) {
    latching_ = v;
    if (!v) down_ = false;
    Paint();
}

TBitmap TBot::Componi(const TBitmap& src, int w, int h) const {
    TBitmap out(w, h, 0);
    if (src.Empty() || w <= 0) return out;
    int sw = src.Width(), sh = src.Height();
    out.CopyRect({0, 0, 10, h}, src, {0, 0, 10, sh});
    // Each 10-pixel source slice is stretched to 20. The tiles pass the right edge (130 for a
    // width of 95), so the right end is drawn after them.
    for (int k = 0; k <= w / 20 + 1; ++k) out.CopyRect({10 + 20 * k, 0, 30 + 20 * k, h}, src, {10, 0, 20, sh});
    out.CopyRect({w - 10, 0, w, h}, src, {sw - 10, 0, sw, sh});
    return out;
}

void TBot::Paint() {
    if (autoSizeBot_) {
        TFont f = Font();
        // Measured in bold even when up, so the width does not jump when the button latches.
        f.Style |= fsBold;
        SetWidth(TextWidth(f, Caption()) + 15);
    }
    // Down: bold navy; up: the regular button text again.
    TFont f = Font();
    if (down_) {
        f.Style |= fsBold;
        f.Color = 0x800000;  // navy
    } else {
        f.Style &= static_cast<decltype(f.Style)>(~fsBold);
        f.Color = clBtnText;
    }
    SetFont(f);
    SetCaptionOrigin({5, 5});
    Picture().Assign(Componi(down_ ? azzurro_ : bitmap_, Width(), Height()));
}

void TBot::Click() {
    // Clicking a button that is already down leaves it down; another of its group has to release
    // it. The group is the TBots of the same owner with an equal gruppo_, which is 0 unless set.
    if (latching_ && !down_) {
        down_ = true;
        if (Owner())
            for (TComponent* c : Owner()->ComponentList())
                if (auto* b = dynamic_cast<TBot*>(c); b && b != this && b->gruppo_ == gruppo_) b->SetDown(false);
    }
    Paint();
    // The click handler runs last and finds the group already updated.
    TImage::Click();
}

void ColoraBottoni(TForm& form, TZelBmp& bmp) {
    for (TComponent* c : form.ComponentList())
        if (auto* b = dynamic_cast<TBot*>(c)) {
            // Tag 1 selects the second pair of faces.
            if (b->Tag() == 1) {
                b->SetBitmap(bmp.PulsGrigio());
                b->SetAzzurro(bmp.PulsBlu());
            } else {
                b->SetBitmap(bmp.Grigio());
                b->SetAzzurro(bmp.Azzurro());
            }
        }
}

}  // namespace zelvora
