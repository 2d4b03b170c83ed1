#pragma once
// The program's own buttons. ZelBitBtn is the standard push button: a panel
// whose face is composed from a strip of eight frames (1 normal, 2-5 fade, 6 hot,
// 7 pressed, 8 disabled) shown through a picture child, with a short fade when
// the mouse enters and leaves. TBot is a tab-like button that latches down and
// releases the other buttons of its group.
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

namespace zelvora {

class TZelBmp;

class ZelBitBtn : public zel::ui::TPanel {
public:
    explicit ZelBitBtn(zel::ui::TComponent* AOwner);

    const zel::ui::TBitmap& AnimGlyph() const { return animGlyph_; }
    void SetAnimGlyph(const zel::ui::TBitmap& strip);
    bool Animated() const { return animated_; }
    void SetAnimated(bool v);
    unsigned Interval() const { return timer_->Interval(); }
    void SetInterval(unsigned ms);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; }

    // Lays the face out again after glyph, caption, size, Tag, AutoSize or
    // enabled state changed.
    void Disegna();
    // One animation step (the timer's tick).
    void Anima();

    void SetEnabled(bool v) override;
    void MouseEnter() override;
    void MouseLeave() override;

    zel::ui::TImage* Img() const { return img_; }
    int FrameShown() const { return shown_; }  // frame on the face now (0: none)
    bool IsMouseOn() const { return mouseOn_; }
    bool FadeIn() const { return fadeIn_; }

private:
    bool IconMode() const { return !autoSize_ && Tag() != 1; }
    void Componi(int frame);
    void ScriviCaption(zel::ui::TBitmap& face);
    zel::ui::TImage* img_;
    zel::ui::TTimer* timer_;
    zel::ui::TBitmap animGlyph_, tempGlyph_;
    int animCount_ = 0, index_ = 1, shown_ = 0;
    bool animated_ = false, fadeIn_ = true, mouseOn_ = false, autoSize_ = false;
};

// Latching tab-like button, drawn on its picture from an up and a down face.
class TBot : public zel::ui::TImage {
public:
    explicit TBot(zel::ui::TComponent* AOwner);
    const zel::ui::TBitmap& Bitmap() const { return bitmap_; }
    void SetBitmap(const zel::ui::TBitmap& b);
    const zel::ui::TBitmap& Azzurro() const { return azzurro_; }
    void SetAzzurro(const zel::ui::TBitmap& b);
    bool Down() const { return down_; }
    void SetDown(bool v);
    bool Latching() const { return latching_; }
    void SetLatching(bool v);
    int Gruppo() const { return gruppo_; }
    void SetGruppo(int g) { gruppo_ = g; }
    bool AutoSizeBot() const { return autoSizeBot_; }
    void SetAutoSizeBot(bool v) { autoSizeBot_ = v; }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v) { hotTrack_ = v; }
    void Click() override;
    void Paint();

private:
    zel::ui::TBitmap Componi(const zel::ui::TBitmap& src, int w, int h) const;
    zel::ui::TBitmap bitmap_, azzurro_;
    bool latching_ = true, down_ = false, autoSizeBot_ = false, hotTrack_ = true;
    int gruppo_ = 0;
};

// Gives every TBot of the form its standard faces from the bitmap store.
void ColoraBottoni(zel::ui::TForm& form, TZelBmp& bmp);

}  // namespace zelvora
