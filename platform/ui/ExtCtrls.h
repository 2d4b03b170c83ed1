#pragma once
// Panels, bevels, images, splitters, timers, radio groups and scroll boxes.
#include "platform/ui/StdCtrls.h"

namespace zel::ui {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using enum TBevelCut;

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut b) { bevelOuter_ = b; Changed(Prop::Style); Realign(); }
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut b) { bevelInner_ = b; Changed(Prop::Style); Realign(); }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w) { bevelWidth_ = w; Changed(Prop::Style); Realign(); }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a) { alignment_ = a; Changed(Prop::Style); }
    bool ParentBackground() const { return parentBackground_; }
    void SetParentBackground(bool v) { parentBackground_ = v; Changed(Prop::Color); }
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }
    TRect AdjustedClientRect() const override;

private:
    TBevelCut bevelOuter_ = bvRaised, bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    TAlignment alignment_ = taCenter;
    bool parentBackground_ = true, doubleBuffered_ = false;
};

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
public:
    explicit TBevel(TComponent* AOwner);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s) { shape_ = s; Changed(Prop::Style); }
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s) { style_ = s; Changed(Prop::Style); }

private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

class TImage : public TControl {
public:
    explicit TImage(TComponent* AOwner);
    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool v) { stretch_ = v; Changed(Prop::Style); }
    bool Center() const { return center_; }
    void SetCenter(bool v) { center_ = v; Changed(Prop::Style); }
    bool Proportional() const { return proportional_; }
    void SetProportional(bool v) { proportional_ = v; Changed(Prop::Style); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; Changed(Prop::Style); }
    // With AutoSize a bitmap picture gives the control its size.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { autoSize_ = v; PictureChanged(); }
    // The caption is drawn over the picture in the control's font, its top-left
    // corner at CaptionOrigin (centred when x is negative). Faces composed by
    // the program (buttons drawn from glyph strips) carry their text this way.
    TPoint CaptionOrigin() const { return captionOrigin_; }
    void SetCaptionOrigin(TPoint p) { captionOrigin_ = p; Changed(Prop::Picture); }

private:
    void PictureChanged();
    TPicture picture_;
    TPoint captionOrigin_{-1, -1};
    bool stretch_ = false, center_ = false, proportional_ = false, transparent_ = false, autoSize_ = false;
};

// Resizes the aligned control it sits beside. The backend reports drags as MoveSplitter.
class TSplitter : public TControl {
public:
    explicit TSplitter(TComponent* AOwner);
    int MinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v; }
    // Moves the edge by delta pixels (positive: right/down); the neighbour keeps at least MinSize.
    void MoveSplitter(int delta);
    TNotifyEvent OnMoved;

private:
    TControl* FindNeighbour() const;
    int minSize_ = 30;
};

// A repeating timer: runs OnTimer every Interval milliseconds while Enabled, on
// the application's timer service (virtual time in tests).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    TNotifyEvent OnTimer;

private:
    void UpdateTimer();
    unsigned interval_ = 1000;
    bool enabled_ = true;
    int id_ = 0;
    std::weak_ptr<class ITimerService> service_;
};

class TRadioGroup : public TGroupBox {
public:
    explicit TRadioGroup(TComponent* AOwner);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    int ItemIndex() const { return itemIndex_; }
    // Fires OnClick when the choice changes (as the old platform did).
    void SetItemIndex(int i);
    int Columns() const { return columns_; }
    void SetColumns(int c) { columns_ = c < 1 ? 1 : c; Changed(Prop::Items); }

private:
    TStrings items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

class TScrollBox : public TWinControl {
public:
    explicit TScrollBox(TComponent* AOwner);
    // Children may lie beyond the visible area; the backend scrolls.
    TPoint ScrollPos() const { return scroll_; }
    void ScrollTo(int x, int y) { scroll_ = {x, y}; Changed(Prop::ItemIndex); }

private:
    TPoint scroll_;
};

}  // namespace zel::ui
