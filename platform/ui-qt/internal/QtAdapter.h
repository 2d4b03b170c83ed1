#pragma once
// One adapter per control family: it creates the family's widget, shows the
// control's state on it and routes the widget's events back to the model. The
// renderer (QtPlatform.cpp) finds a control's adapter by its component class in
// one table (QtAdapters.cpp), following the class's bases, and never asks what
// kind a control is. A new kind of control: one file with its adapter, one row.
#include <QPalette>
#include <QWidget>

#include "platform/ui/Classes.h"
#include "platform/ui/Controls.h"

namespace zel::ui::qt {

// What an adapter may ask of the renderer.
class QtRenderer {
public:
    virtual ~QtRenderer() = default;
    // True while the renderer writes the model's state into widgets (their
    // signals must not reach the model then).
    virtual bool& Syncing() = 0;
    // Shows c's own state again (after the user changed it: the model decides).
    virtual void Refresh(TComponent* c) = 0;
};

class QtAdapter {
public:
    virtual ~QtAdapter() = default;
    virtual QWidget* Create(TControl& c, QWidget* parent, QtRenderer& r) const = 0;
    // Captions, items, values, pictures: the state only this family shows.
    virtual void Apply(TControl& c, QWidget& w, QtRenderer& r) const;
    // Where the children of the control's widget go.
    virtual QWidget* Container(QWidget& w) const { return &w; }
    // A property change the family handles itself; false: Apply runs.
    virtual bool Changed(TControl& c, QWidget& w, Prop what, QtRenderer& r) const;
    // The family's look depends on its size (Apply again after a move or resize).
    virtual bool ApplyOnResize() const { return false; }
    // A child of this control was moved or resized / entered it.
    virtual void ChildMoved(TControl& c, QtRenderer& r) const;
    virtual void ChildAdded(TControl& c, QtRenderer& r) const;
    virtual Qt::FocusPolicy FocusPolicy(TControl& c) const;
    // Which palette role a non-system colour paints (fields use Base).
    virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }
    virtual void BackgroundColored(TControl& c, QWidget& w) const;
    // The widget clicks / double-clicks through a signal of its own (no click on release).
    virtual bool ClicksItself(QWidget* pressed) const;
    virtual bool DoubleClicksItself() const { return false; }
    // The control's focus may sit on this inner widget of its own (a radio group's item):
    // the control taking the focus leaves it there.
    virtual bool HoldsFocus(QWidget& w, QWidget& inner) const { (void)w; (void)inner; return false; }
    // A key handler replaced the typed character: type s instead; false when the family has no text.
    virtual bool TypeReplaced(TControl& c, QWidget& focus, const QString& s) const;
};

// Windowed controls: they take the focus when they are tab stops, on a click otherwise.
class QtWinAdapter : public QtAdapter {
public:
    Qt::FocusPolicy FocusPolicy(TControl& c) const override {
        return static_cast<TWinControl&>(c).TabStop() ? Qt::StrongFocus : Qt::ClickFocus;
    }
};

// The adapter of c's most derived class that has one.
const QtAdapter& AdapterFor(const TComponent& c);

// ---- the families (one file each; rows in QtAdapters.cpp)
const QtAdapter& PushButtonAdapter();    // QtButtons.cpp: TButton
const QtAdapter& BitBtnAdapter();        //               TBitBtn (its glyph)
const QtAdapter& SpeedButtonAdapter();   //               TSpeedButton
const QtAdapter& ToolButtonAdapter();    //               TToolButton
const QtAdapter& CheckBoxAdapter();      // QtChecks.cpp:  TCheckBox
const QtAdapter& RadioButtonAdapter();   //               TRadioButton
const QtAdapter& RadioGroupAdapter();    //               TRadioGroup
const QtAdapter& EditAdapter();          // QtEdits.cpp:   TCustomEdit
const QtAdapter& MemoAdapter();          //               TMemo
const QtAdapter& ComboBoxAdapter();      // QtLists.cpp:   TComboBox
const QtAdapter& LookupComboAdapter();   //               TDBLookupComboBox
const QtAdapter& ListBoxAdapter();       //               TListBox
const QtAdapter& CheckListBoxAdapter();  //               TCheckListBox
const QtAdapter& GridAdapter();          // QtGrids.cpp:   TDBGrid
// The grid views under `root` stop reading their controls: their widgets may still
// get a focus, a paint or a resize before their deferred delete, after the control is gone.
void DetachGridViews(QWidget& root);     // QtGrids.cpp
const QtAdapter& TreeListAdapter();      //               TTreeList
const QtAdapter& LevelGridAdapter();     // QtLevelGrid.cpp: TDBLevelGrid
const QtAdapter& PageControlAdapter();   // QtPages.cpp:   TPageControl
const QtAdapter& TabSheetAdapter();      //               TTabSheet
const QtAdapter& ContainerAdapter();     // QtPanels.cpp:  TWinControl (any container)
const QtAdapter& DockAdapter();          // QtDock.cpp:    TDock
const QtAdapter& PanelAdapter();         //               TPanel
const QtAdapter& GroupBoxAdapter();      //               TGroupBox
const QtAdapter& ScrollBoxAdapter();     //               TScrollBox
const QtAdapter& StatusBarAdapter();     //               TStatusBar
const QtAdapter& GraphicAdapter();       // QtGraphics.cpp: TControl (drawn by the model)
const QtAdapter& LabelAdapter();         //               TLabel
const QtAdapter& ImageAdapter();         //               TImage
const QtAdapter& SplitterAdapter();      //               TSplitter
const QtAdapter& BevelAdapter();         //               TBevel
const QtAdapter& DateTimeAdapter();      // QtValues.cpp:  TDateTimePicker
const QtAdapter& ProgressBarAdapter();   //               TProgressBar
const QtAdapter& HtmlViewAdapter();      // QtHtmlView.cpp: THtmlView
const QtAdapter& PopupEditAdapter();     // QtPopups.cpp:  TCustomPopupEdit (popup and lookup edits)

}  // namespace zel::ui::qt
