/*
 * Implements the panel, bevel, image, splitter, timer, radio group and scroll box on top of the
 * base controls. State changes are passed on through Changed, while the image and the radio group
 * also listen to a member object, the picture or the item list, through a callback that captures
 * the control. The timer instead drives the application's timer service and must stop its entry
 * there before it goes away.
 */
#include "platform/ui/ExtCtrls.h"

#include <algorithm>

#include "platform/ui/Forms.h"

namespace zel::ui {

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }

// Each bevel that is not bvNone, bvSpace included, adds the bevel width: a border of 2 with the
// default raised outer bevel of 1 insets every side by 3.
TRect TPanel::AdjustedClientRect() const {
    int inset = BorderWidth();
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    return {inset, inset, ClientWidth() - inset, ClientHeight() - inset};
}

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 50, 50); }

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
    SetBounds(0, 0, 105, 105);
    picture_.SetOnChange([this] { PictureChanged(); });
}

void TImage::PictureChanged() {
    // Only bitmaps resize the control; other formats leave its bounds alone.
    if (autoSize_ && picture_.Format() == TPictureFormat::Bitmap)
        SetBounds(Left(), Top(), picture_.Bitmap().Width(), picture_.Bitmap().Height());
    Changed(Prop::Picture);
}

// ---------------------------------------------------------------- TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner) {
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crSizeWE);
}

TControl* TSplitter::FindNeighbour() const {
    TWinControl* p = Parent();
    if (!p) return nullptr;
    // The control that ends where the splitter starts, on its aligned side.
    for (TControl* c : p->ControlList()) {
        // Hidden or differently aligned controls may share the edge by chance, so they are passed
        // over.
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        switch (Align()) {
            // Edges must meet exactly: a neighbour at 0 with width 100 matches a splitter whose
            // Left is 100.
            case alLeft: if (c->Left() + c->Width() == Left()) return c; break;
            case alRight: if (c->Left() == Left() + Width()) return c; break;
            case alTop: if (c->Top() + c->Height() == Top()) return c; break;
            case alBottom: if (c->Top() == Top() + Height()) return c; break;
            default: break;
        }
    }
    return nullptr;
}

void TSplitter::MoveSplitter(int delta) {
    TControl* n = FindNeighbour();
    if (!n || delta == 0) return;
    switch (Align()) {
        case alLeft: n->SetWidth(std::max(minSize_, n->Width() + delta)); break;
        // The neighbour lies beyond the splitter here, so a positive delta shrinks it: width 200
        // and delta 10 give 190, and the result stops at minSize_.
        case alRight: n->SetWidth(std::max(minSize_, n->Width() - delta)); break;
        case alTop: n->SetHeight(std::max(minSize_, n->Height() + delta)); break;
        case alBottom: n->SetHeight(std::max(minSize_, n->Height() - delta)); break;
        default: return;
    }
    if (OnMoved) OnMoved(this);
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { UpdateTimer(); }

TTimer::~TTimer() {
    // The service's callback holds a raw this, so it has to be stopped first. The weak pointer
    // covers a service that was destroyed earlier.
    if (id_)
        if (auto s = service_.lock()) s->Stop(id_);
}

void TTimer::SetInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    // A running timer is stopped before a new one starts, so a changed interval counts from now;
    // id_ 0 means none is running.
    if (id_) {
        if (auto s = service_.lock()) s->Stop(id_);
        id_ = 0;
    }
    if (!enabled_ || interval_ == 0) return;
    auto service = Application().TimerServicePtr();
    service_ = service;
    id_ = service->Start(interval_, [this] {
        if (OnTimer) OnTimer(this);
    });
}

// ---------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(TComponent* AOwner) : TGroupBox(AOwner), items_([this] {
    // When the list shrinks past the chosen item the choice is cleared, without a click.
    if (itemIndex_ >= items_.Count()) itemIndex_ = -1;
    Changed(Prop::Items);
}) {}

void TRadioGroup::SetItemIndex(int i) {
    if (i < -1 || i >= items_.Count()) throw std::out_of_range("ItemIndex out of range");
    if (i == itemIndex_) return;
    // Stored before Click, so a handler reads the new choice. -1 clears the choice and also clicks
    // if something was chosen.
    itemIndex_ = i;
    Changed(Prop::ItemIndex);
    TGroupBox::Click();
}

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetTabStop(false);
}

}  // namespace zel::ui
