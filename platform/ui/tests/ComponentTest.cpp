/*
 * Checks the component model: ownership and freeing, references cleared by free notifications,
 * change reports to an observer, the single application, string lists and the in-memory clipboard.
 * The component tests first put a TApplication on the stack, then build forms under it. Make
 * creates a named component with an owner, which frees it, and a parent, which shows it; Recorder
 * notes changes and destructions by name so that their order can be compared.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActnList.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

using namespace zel::ui;

namespace {

// Copies the names during the call, since a component may be gone by the time the test compares
// them.
struct Recorder : IComponentObserver {
    std::vector<std::string> destroyed;
    std::vector<std::pair<std::string, Prop>> changes;
    void Changed(TComponent& c, Prop p) override { changes.emplace_back(c.Name(), p); }
    void Destroying(TComponent& c) override { destroyed.push_back(c.Name()); }
};

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    auto* c = new T(owner);
    try {
        // The name comes before the parent, so a component whose name is refused is freed without
        // having been placed on the form.
        c->SetName(name);
    } catch (...) {
        c->Free();
        throw;
    }
    // Timers, menus and action lists are not controls and take no parent.
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent);
    return c;
}

}  // namespace

TEST(Component, OwnerFreesWhatItOwnsAndFreeLeavesTheOwner) {
    TApplication app;
    Recorder rec;
    auto* form = app.CreateForm<TForm>();
    form->SetName("Form1");
    form->SetObserver(&rec);
    auto* panel = Make<TPanel>(form, form, "Panel1");
    auto* edit = Make<TEdit>(form, panel, "Edit1");
    Make<TButton>(form, panel, "Button1");
    Make<TTimer>(form, nullptr, "Timer1");
    // Panel, edit, button and timer: the form owns them all, although two sit inside the panel.
    EXPECT_EQ(form->ComponentCount(), 4);
    // Names are found without regard to case.
    EXPECT_EQ(form->FindComponent("edit1"), edit);
    EXPECT_EQ(form->Find<TPanel>("PANEL1"), panel);
    EXPECT_EQ(form->FindComponent("Nothing"), nullptr);
    EXPECT_THROW(Make<TLabel>(form, form, "Edit1"), EInvalidOperation);
    EXPECT_EQ(form->ComponentCount(), 4);  // the failed one is not left behind

    form->Show();
    edit->SetFocus();
    EXPECT_EQ(form->ActiveControl(), edit);
    // Freeing the panel frees its children and takes the focus away quietly.
    rec.destroyed.clear();
    panel->Free();
    // The timer is left; it was owned by the form but had no place in the panel.
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
    // The panel is reported before its children, and the children from the last created to the
    // first.
    EXPECT_EQ(rec.destroyed, (std::vector<std::string>{"Panel1", "Button1", "Edit1"}));

    // The application must forget a form that is freed directly, both as main form and in the
    // screen's list.
    form->Free();
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_EQ(app.Screen().FormCount(), 0);
}

TEST(Component, FreeNotificationClearsReferencesToFreedComponents) {
    TApplication app;
    // This form has no owner, so the Owned holder frees it at the end of the test.
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    auto* popup = Make<TPopupMenu>(form.get(), nullptr, "Popup");
    auto* list = Make<TActionList>(form.get(), nullptr, "Actions");
    TAction* act = list->AddAction("Save", "Salva");
    auto* button = Make<TButton>(form.get(), form.get(), "B");
    TMenuItem* item = popup->Items()->AddItem("MSave", "x");
    button->SetPopupMenu(popup);
    // Taking the action replaces the captions: "Salva" comes from it.
    button->SetAction(act);
    item->SetAction(act);
    EXPECT_EQ(button->Caption(), "Salva");
    EXPECT_EQ(item->Caption(), "Salva");
    // A button, a menu item and the action list refer to this action, and each must let go of it.
    act->Free();
    EXPECT_EQ(button->Action(), nullptr);
    EXPECT_EQ(item->Action(), nullptr);
    EXPECT_EQ(list->ActionCount(), 0);
    popup->Free();
    EXPECT_EQ(button->PopupMenu(), nullptr);
}

TEST(Component, OnDestroyRunsWhileTheFormIsWhole) {
    TApplication app;
    struct MyForm : TForm {
        TEdit* edit;
        std::string seen;
        explicit MyForm(TComponent* o) : TForm(o) {
            edit = new TEdit(this);
            edit->SetParent(this);
            edit->SetText("still here");
            OnDestroy = [this](TObject*) { seen = edit->Text(); };
        }
    };
    std::string seen;
    auto* f = app.CreateForm<MyForm>();
    // Replaces the handler set in the constructor: the form's own seen would be gone with the
    // form, so the text goes to a local of the test.
    f->OnDestroy = [f, &seen](TObject*) { seen = f->edit->Text(); };
    // The form owns the edit, so reading its text in the handler shows that OnDestroy comes before
    // the owned components are freed.
    f->Free();
    EXPECT_EQ(seen, "still here");
}

TEST(Component, OnlyOneApplicationAtATime) {
    TApplication app;
    // The failed second construction must leave the first application current.
    EXPECT_THROW(TApplication second, EInvalidOperation);
    EXPECT_EQ(&Application(), &app);
}

TEST(Component, ChangesReachTheObserverOnlyWhenValuesChange) {
    TApplication app;
    Recorder rec;
    Owned<TForm> form(CreateForm<TForm>(nullptr));
    form->SetObserver(&rec);
    auto* l = Make<TLabel>(form.get(), form.get(), "L");  // inherits the observer
    // With AutoSize on, the caption would also resize the label and add a Bounds entry.
    l->SetAutoSize(false);
    rec.changes.clear();
    l->SetCaption("Uno");
    l->SetCaption("Uno");
    l->SetVisible(false);
    l->SetBounds(1, 2, 3, 4);
    // Four calls give three entries: the repeated caption is silent, and the four new bounds count
    // as one change.
    EXPECT_EQ(rec.changes, (std::vector<std::pair<std::string, Prop>>{
                               {"L", Prop::Caption}, {"L", Prop::Visible}, {"L", Prop::Bounds}}));
}

TEST(Strings, TextSplitsLinesAndNotifies) {
    int changes = 0;
    TStrings s([&] { ++changes; });
    // Both kinds of line end split the text.
    s.SetText("uno\r\ndue\ntre");
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s[1], "due");
    EXPECT_EQ(s.IndexOf("TRE"), 2);
    s.BeginUpdate();
    s.Add("quattro");
    s.Delete(0);
    s.EndUpdate();
    // SetText counts once, and the add and delete between BeginUpdate and EndUpdate count once
    // together.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(s.Text(), "due\ntre\nquattro\n");
    EXPECT_THROW(s.Delete(5), std::out_of_range);
}

TEST(MemoryClipboardTest, ANamedFormatReplacesWhatWasThereAndEveryChangeIsAnnounced) {
    zel::ui::MemoryClipboard c;
    int avvisi = 0;
    const int id = zel::ui::AddClipboardListener([&] { ++avvisi; });
    c.SetAsText("testo");
    // The length is given because the payload holds a zero byte, which must not cut it short.
    c.SetAsFormat("DOCUMENTO_STR", std::string("a\0b", 3));
    EXPECT_EQ(c.AsText(), "") << "the clipboard holds the payload alone";
    EXPECT_TRUE(c.HasFormat("DOCUMENTO_STR"));
    EXPECT_FALSE(c.HasFormat("ARTICOLO_STR"));
    EXPECT_EQ(c.AsFormat("DOCUMENTO_STR"), std::string("a\0b", 3));
    c.Clear();
    EXPECT_FALSE(c.HasFormat("DOCUMENTO_STR"));
    // One announcement each for the text, the named format and the clearing.
    EXPECT_EQ(avvisi, 3);
    zel::ui::RemoveClipboardListener(id);
    c.SetAsText("altro");
    EXPECT_EQ(avvisi, 3);
}
