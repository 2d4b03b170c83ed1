#pragma once
// Bitmap buttons and speed buttons.
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

enum class TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
using enum TBitBtnKind;
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
using enum TButtonLayout;

class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(TBitmap g);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n) { numGlyphs_ = n < 1 ? 1 : n; Changed(Prop::Picture); }
    // The face shown for the current state (the first of NumGlyphs, or the
    // disabled one when disabled and present).
    TBitmap CurrentGlyph() const;
    TBitBtnKind Kind() const { return kind_; }
    // A standard kind sets the caption, modal result and default/cancel role.
    void SetKind(TBitBtnKind k);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l) { layout_ = l; Changed(Prop::Style); }
    void Click() override;

private:
    TBitmap glyph_;
    int numGlyphs_ = 1;
    TBitBtnKind kind_ = bkCustom;
    TButtonLayout layout_ = blGlyphLeft;
};

class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    const TBitmap& Glyph() const { return glyph_; }
    void SetGlyph(TBitmap g) { glyph_ = std::move(g); Changed(Prop::Picture); }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n) { numGlyphs_ = n < 1 ? 1 : n; Changed(Prop::Picture); }
    bool Down() const { return down_; }
    // In a group, going down releases the other buttons of the group on the same parent.
    void SetDown(bool v);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int g) { groupIndex_ = g; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; Changed(Prop::Style); }
    void Click() override;

private:
    TBitmap glyph_;
    int numGlyphs_ = 1;
    bool down_ = false, allowAllUp_ = false, flat_ = false;
    int groupIndex_ = 0;
};

}  // namespace zel::ui
