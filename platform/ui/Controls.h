#pragma once
// TControl and TWinControl: the visual tree (Parent/Controls), geometry with the
// old platform's Align and Anchors computed here (a backend only places what the
// model says), visibility, enabling, focus, fonts, colours and input events.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

namespace zel::ui {

class TWinControl;
class TForm;
class TPopupMenu;
class TAction;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // ---- tree
    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* p);
    // The form this control sits on (itself for a form); nullptr when not placed.
    TForm* ParentForm() const;

    // ---- geometry (relative to the parent's client area)
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    void SetClientSize(int w, int h);
    TPoint ClientToScreen(TPoint p) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a) { anchors_ = a; }

    // ---- state
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a visible form too.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);
    // Enabled, and every parent too.
    bool EffectiveEnabled() const;

    // Caption and Text are one value, as on the old platform.
    const std::string& Caption() const { return text_; }
    void SetCaption(std::string_view s) { SetText(s); }
    const std::string& Text() const { return text_; }
    virtual void SetText(std::string_view s);

    const std::string& Hint() const { return hint_; }
    void SetHint(std::string_view h);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    const TFont& Font() const { return font_; }
    virtual void SetFont(const TFont& f);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* m);

    // The action this control follows (caption, enabled, visible, hint, checked)
    // and executes on click.
    TAction* Action() const { return action_; }
    void SetAction(TAction* a);
    // Called by the action when one of its properties changed.
    virtual void ActionChanged();

    // ---- input
    // A click as the user makes it: nothing happens unless the control is showing
    // and enabled (returns false then).
    bool PerformClick();
    // The click itself: action, then OnClick (buttons set their form's ModalResult).
    virtual void Click();
    virtual void DblClick();
    // Mouse input in the control's coordinates; controls that draw themselves
    // override these (and call the base to fire the events).
    virtual void MouseDown(TMouseButton b, TShiftState s, int x, int y) { if (OnMouseDown) OnMouseDown(this, b, s, x, y); }
    virtual void MouseUp(TMouseButton b, TShiftState s, int x, int y) { if (OnMouseUp) OnMouseUp(this, b, s, x, y); }
    virtual void MouseMove(TShiftState s, int x, int y) { if (OnMouseMove) OnMouseMove(this, s, x, y); }
    virtual void MouseEnter() { if (OnMouseEnter) OnMouseEnter(this); }
    virtual void MouseLeave() { if (OnMouseLeave) OnMouseLeave(this); }
    // Whether the backend must report every mouse move (not only while a button is down).
    virtual bool WantsMouseMoves() const { return static_cast<bool>(OnMouseMove); }

    // ---- dragging inside the program: BeginDrag makes this control the one the
    // pointer carries (the backend moves it under the pointer); a control whose
    // OnDragOver accepts it takes it where it is released (OnDragDrop). The drag
    // ends with the drop, or when the pointer lets go anywhere else (EndDrag).
    void BeginDrag();
    bool Dragging() const;
    // The control being dragged, or nullptr.
    static TControl* DragSource();
    static void EndDrag();
    // The backend's questions: does this control take `source` at (x, y) of its
    // client area, and the drop itself (false when not taken).
    bool AcceptsDrag(TControl* source, int x, int y);
    bool DragDrop(TControl* source, int x, int y);
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, bool& Accept)> OnDragOver;
    std::function<void(TObject* Sender, TObject* Source, int X, int Y)> OnDragDrop;

    TNotifyEvent OnClick, OnDblClick, OnResize;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter, OnMouseLeave;

    // Lets a backend announce a change it cannot see from the properties (a
    // subclass that paints itself, for example).
    void Invalidate() { Changed(Prop::Picture); }

protected:
    void Notification(TComponent* c, TOperation op) override;
    // The control's own handling of a size change (layout of children).
    virtual void Resized(int oldWidth, int oldHeight);
    // Ancestor classes read these when laying out.
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    // Initial visibility without events (forms start hidden).
    void InitVisible(bool v) { visible_ = v; }

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    TAnchors anchors_ = DefaultAnchors;
    bool visible_ = true;
    bool enabled_ = true;
    bool showHint_ = false;
    std::string text_, hint_;
    TFont font_;
    TColor color_ = clBtnFace;
    TCursor cursor_ = crDefault;
    TPopupMenu* popupMenu_ = nullptr;
    TAction* action_ = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<std::size_t>(i)); }
    const std::vector<TControl*>& ControlList() const { return controls_; }

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }

    // Lays out the aligned children inside the client area (minus BorderWidth).
    void Realign();
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v) { borderWidth_ = v; Realign(); }
    // While > 0, Realign waits; DisableAlign/EnableAlign nest.
    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();

    // ---- focus
    bool CanFocus() const;
    // Raises EInvalidOperation when the control cannot take the focus, as the old platform did.
    void SetFocus();
    bool Focused() const;

    // ---- keys: the model's default handling after the events ran (a combo
    // moving its selection, an edit taking a character ...).
    virtual void KeyDown(Word& key, TShiftState shift);
    virtual void KeyPress(char32_t& key);
    virtual void KeyUp(Word& key, TShiftState shift);
    // Takes a typed character as text input (edits); false when not a text control.
    virtual bool InsertChar(char32_t ch);
    // Keys the control handles itself before the form treats them as dialog keys
    // (arrows in an edit, Enter in a memo).
    virtual bool WantsKey(Word key) const;
    // Keys the control takes even before its window's key preview, while it is in a
    // passing state of its own (an open drop-down: Enter takes the row, Esc closes it).
    virtual bool HoldsKey(Word) const { return false; }

    // Focus arrives / leaves: fire OnEnter / OnExit (data controls write first).
    virtual void DoEnter() { if (OnEnter) OnEnter(this); }
    virtual void DoExit() { if (OnExit) OnExit(this); }

    // The part of the client area children are laid out in (inside bevels, the
    // caption of a group box, the tabs of a page control).
    virtual TRect AdjustedClientRect() const;

    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter, OnExit;

protected:
    void Resized(int oldWidth, int oldHeight) override;
    // Layout of children beyond Align (tool bars line their buttons up).
    virtual void AlignControls(TRect& client);
    // Frees the child controls (the last first); derived destructors whose
    // children reach back into them call it first.
    void DestroyControls();

private:
    friend class TControl;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    std::vector<TControl*> controls_;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    int borderWidth_ = 0;
    int alignDisabled_ = 0;
    bool aligning_ = false;
};

// Text of a UTF-32 character as UTF-8.
std::string Utf8Char(char32_t ch);

}  // namespace zel::ui
