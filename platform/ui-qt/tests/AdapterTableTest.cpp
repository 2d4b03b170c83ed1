/*
 * Checks that AdapterFor gives a control the adapter of its own class, or of the nearest base
 * class that has one. Each case pairs a new control with the adapter expected for it, and the loop
 * at the end compares the two by address, so the adapter functions must return the same object at
 * every call.
 */
#include <gtest/gtest.h>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

using namespace zel::ui;
using namespace zel::ui::qt;

namespace {
// A control of a program's own: registered nowhere, shown as its nearest registered base.
class Riquadro : public TPanel {
public:
    using TPanel::TPanel;
};
// Derives straight from TWinControl, so the lookup has to go down to the general container
// adapter.
class Contenitore : public TWinControl {
public:
    using TWinControl::TWinControl;
};
}  // namespace

TEST(AdapterTable, EveryControlFindsTheAdapterOfItsNearestRegisteredClass) {
    // Declared before the form so that it is destroyed after it.
    TApplication app;
    Owned<TForm> f(new TForm(nullptr));
    struct Caso {
        TComponent* c;
        const QtAdapter* atteso;
        const char* nome;
    };
    // The cases named "before" have a base class with an adapter too: the more derived one must
    // win.
    const Caso casi[] = {
        {new TButton(f.get()), &PushButtonAdapter(), "TButton"},
        {new TBitBtn(f.get()), &BitBtnAdapter(), "TBitBtn"},
        {new TDBEdit(f.get()), &EditAdapter(), "TDBEdit as TCustomEdit"},
        {new TMaskEdit(f.get()), &EditAdapter(), "TMaskEdit as TCustomEdit"},
        {new TMemo(f.get()), &MemoAdapter(), "TMemo before TCustomEdit"},
        {new TRadioGroup(f.get()), &RadioGroupAdapter(), "TRadioGroup before TGroupBox"},
        {new TDBText(f.get()), &LabelAdapter(), "TDBText as TLabel"},
        {new Riquadro(f.get()), &PanelAdapter(), "unregistered panel as TPanel"},
        {new Contenitore(f.get()), &ContainerAdapter(), "unregistered container as TWinControl"},
        {new TTabSheet(f.get()), &TabSheetAdapter(), "TTabSheet"},
        {new TTreeList(f.get()), &TreeListAdapter(), "TTreeList"},
        {new TCheckListBox(f.get()), &CheckListBoxAdapter(), "TCheckListBox before TListBox"},
    };
    for (const Caso& c : casi) EXPECT_EQ(&AdapterFor(*c.c), c.atteso) << c.nome;
}
