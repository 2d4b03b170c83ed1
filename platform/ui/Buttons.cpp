/*
 * Implements two kinds of button that can carry a picture strip. TBitBtn turns a chosen kind into
 * a caption, a modal result and a keyboard role, and looks at the kind again when clicked.
 * TSpeedButton has a down state governed by its group: Click decides the new state, and SetDown
 * applies the group rule to the siblings on the same parent.
 */
#include "platform/ui/Buttons.h"

#include "platform/ui/Forms.h"

namespace zel::ui {

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

void TBitBtn::SetGlyph(TBitmap g) {
    glyph_ = std::move(g);
    Changed(Prop::Picture);
}

TBitmap TBitBtn::CurrentGlyph() const {
    if (glyph_.Empty()) return {};
    int n = numGlyphs_;
    int w = glyph_.Width() / n;
    // A strip 32 wide with two glyphs has w 16, so a disabled button gets columns 16 to 32.
    int frame = (!EffectiveEnabled() && n >= 2) ? 1 : 0;
    return glyph_.Section({frame * w, 0, frame * w + w, glyph_.Height()});
}

void TBitBtn::SetKind(TBitBtnKind k) {
    kind_ = k;
    struct KindInfo {
        const char* caption;
        TModalResult result;
    };
    // Rows are looked up by the numeric value of the kind, so they must keep the order of
    // TBitBtnKind.
    static const KindInfo info[] = {
        {"", mrNone},          {"OK", mrOk},          {"Annulla", mrCancel}, {"Aiuto", mrNone},
        {"Sì", mrYes},         {"No", mrNo},          {"Chiudi", mrNone},    {"Interrompi", mrAbort},
        {"Riprova", mrRetry},  {"Ignora", mrIgnore},  {"Tutti", mrAll},
    };
    if (k == bkCustom) return;
    const KindInfo& i = info[static_cast<int>(k)];
    SetCaption(i.caption);
    SetModalResult(i.result);
    if (k == bkOK || k == bkYes) SetDefault(true);
    if (k == bkCancel || k == bkNo) SetCancel(true);
}

void TBitBtn::Click() {
    if (kind_ == bkClose) {
        if (TForm* f = ParentForm()) {
            f->Close();
            TWinControl::Click();
            return;
        }
    }
    TButton::Click();
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 23, 22); }

void TSpeedButton::SetDown(bool v) {
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    down_ = v;
    if (v && Parent())
        for (TControl* c : Parent()->ControlList())
            if (auto* s = dynamic_cast<TSpeedButton*>(c); s && s != this && s->groupIndex_ == groupIndex_ && s->down_) {
                s->down_ = false;
                s->Changed(Prop::Checked);
            }
    Changed(Prop::Checked);
}

void TSpeedButton::Click() {
    if (groupIndex_ != 0) {
        // A grouped button that is already down stays down unless allowAllUp_ is set.
        if (!down_) SetDown(true);
        else if (allowAllUp_) SetDown(false);
    }
    TControl::Click();
}

}  // namespace zel::ui
