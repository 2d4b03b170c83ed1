/*
 * Drives forms the way a user would, through key presses, typed text and clicks, and checks which
 * control reacts, in what order, and which events fire. Many tests share EditForm, whose handlers
 * write to a log, so one comparison proves both what ran and what did not. Input methods such as
 * PressKey and PerformClick go through the enabled, showing and focus rules, while plain setters
 * change state directly. Whether a setter also fires an event differs from control to control, and
 * several tests pin that down.
 */
#include <gtest/gtest.h>

#include "platform/ui/ActnList.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

using namespace zel::ui;

namespace {

// A small editor form, written the way later forms are.
struct EditForm : TForm {
    // Plain pointers: each control is created with the form as its owner, so nothing here deletes
    // them.
    TPanel* Panel1;
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Ok;
    TButton* No;
    std::vector<std::string> log;

    explicit EditForm(TComponent* owner) : TForm(owner) {
        SetName("FEdit");
        SetCaption("Modifica");
        Panel1 = Add<TPanel>("Panel1", this);
        Edit1 = Add<TEdit>("Edit1", Panel1);
        Edit2 = Add<TEdit>("Edit2", Panel1);
        Ok = Add<TButton>("Ok", this);
        No = Add<TButton>("No", this);
        Ok->SetCaption("OK");
        Ok->SetDefault(true);
        Ok->SetModalResult(mrOk);
        No->SetCaption("Annulla");
        No->SetCancel(true);
        No->SetModalResult(mrCancel);
        // The handlers capture this, so they are valid only as long as the form, which also owns
        // the controls that hold them.
        Ok->OnClick = [this](TObject* s) { log.push_back("click " + static_cast<TComponent*>(s)->Name()); };
        Edit1->OnChange = [this](TObject*) { log.push_back("change " + Edit1->Text()); };
        Edit1->OnEnter = [this](TObject*) { log.push_back("enter Edit1"); };
        Edit1->OnExit = [this](TObject*) { log.push_back("exit Edit1"); };
    }
    template <class T>
    T* Add(const char* name, TWinControl* parent) {
        // Owner and parent are separate: the form owns each control, while parent decides where it
        // sits and whose enabled state it inherits. Edit1 and Edit2 sit in Panel1, the buttons
        // directly on the form.
        auto* c = new T(this);
        c->SetName(name);
        c->SetParent(parent);
        return c;
    }
};

}  // namespace

TEST(Input, ClickNeedsAShowingEnabledControl) {
    TApplication app;
    auto* f = app.CreateForm<EditForm>();
    EXPECT_FALSE(f->Ok->PerformClick()) << "form not shown";
    f->Show();
    f->Ok->SetEnabled(false);
    EXPECT_FALSE(f->Ok->PerformClick());
    f->Ok->SetEnabled(true);
    f->Panel1->SetEnabled(false);
    EXPECT_FALSE(f->Edit1->CanFocus()) << "a disabled parent disables the children";
    EXPECT_THROW(f->Edit1->SetFocus(), EInvalidOperation);
    // Ok is a child of the form, not of the disabled panel, so it still clicks. The single log
    // entry below also proves that the two refused clicks never reached OnClick.
    EXPECT_TRUE(f->Ok->PerformClick());
    EXPECT_EQ(f->log, (std::vector<std::string>{"click Ok"}));
    EXPECT_EQ(f->ModalResult(), mrOk) << "a button's modal result goes to its form";
}

TEST(Input, KeyPreviewLetsTheFormSeeKeysFirst) {
    TApplication app;
    auto* f = app.CreateForm<EditForm>();
    f->Show();
    f->Edit1->SetFocus();
    std::vector<std::string> seen;
    // The key arrives by reference, and setting it to 0 stops it there. F2 is swallowed once
    // KeyPreview is on, while F3 passes through to the edit.
    f->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
        seen.push_back("form");
        if (key == VK_F2) key = 0;
    };
    f->Edit1->OnKeyDown = [&](TObject*, Word&, TShiftState) { seen.push_back("edit"); };

    f->PressKey(VK_F2);
    EXPECT_EQ(seen, (std::vector<std::string>{"edit"})) << "without KeyPreview the form hears nothing";
    seen.clear();
    f->SetKeyPreview(true);
    f->PressKey(VK_F2);
    EXPECT_EQ(seen, (std::vector<std::string>{"form"})) << "the form ate the key";
    seen.clear();
    f->PressKey(VK_F3);
    EXPECT_EQ(seen, (std::vector<std::string>{"form", "edit"}));
}

TEST(Input, DialogKeysTabEnterEscape) {
    TApplication app;
    auto* f = app.CreateForm<EditForm>();
    f->Show();
    f->Edit1->SetFocus();
    // Tab follows creation order here and crosses containers: Edit1 and Edit2 inside the panel,
    // then Ok on the form. ssShift walks back.
    f->PressKey(VK_TAB);
    EXPECT_EQ(f->ActiveControl(), f->Edit2);
    f->PressKey(VK_TAB, ssShift);
    EXPECT_EQ(f->ActiveControl(), f->Edit1);
    f->Edit2->SetEnabled(false);
    f->PressKey(VK_TAB);
    EXPECT_EQ(f->ActiveControl(), f->Ok) << "disabled controls are skipped";
    // One entry for each focus change of Edit1: SetFocus enters, Tab leaves, Shift+Tab enters
    // again, and the last Tab leaves for Ok. Edit2 has no handlers, so its turn is not logged.
    EXPECT_EQ(f->log, (std::vector<std::string>{"enter Edit1", "exit Edit1", "enter Edit1", "exit Edit1"}));

    f->Edit1->SetFocus();
    f->PressKey(VK_ESCAPE);
    EXPECT_EQ(f->ModalResult(), mrCancel) << "Esc clicks the cancel button";
    f->PressKey(VK_RETURN);
    EXPECT_EQ(f->ModalResult(), mrOk) << "Enter clicks the default button";

    // A form handling Enter itself: no default button, KeyPreview, and the key press follows.
    f->Ok->SetDefault(false);
    f->SetKeyPreview(true);
    std::string pressed;
    // Enter reaches the form's key press handler as the character '\r', and clearing it marks it
    // as handled.
    f->OnKeyPress = [&](TObject*, char32_t& k) {
        if (k == U'\r') {
            pressed = "enter";
            k = 0;
        }
    };
    f->PressKey(VK_RETURN);
    EXPECT_EQ(pressed, "enter");
}

TEST(Input, TypedTextGoesThroughKeyPress) {
    TApplication app;
    auto* f = app.CreateForm<EditForm>();
    f->Show();
    f->Edit1->SetFocus();
    f->SetKeyPreview(true);
    // The numeric keypad's decimal key gives the decimal comma, as the skinned forms do.
    f->OnKeyPress = [](TObject*, char32_t& k) {
        if (k == U'.') k = U',';
    };
    // Each character passes the form's handler before the edit stores it, so '.' is already ','
    // when the text changes.
    f->TypeText("12.5è");
    EXPECT_EQ(f->Edit1->Text(), "12,5è");
    // Backspace removes the whole 'è', although it takes two bytes in UTF-8.
    f->PressKey(VK_BACK);
    EXPECT_EQ(f->Edit1->Text(), "12,5");
    // The limit counts characters already present: "12,5" fills all 4, so the next one is refused.
    // Setting 0 further down lifts the limit.
    f->Edit1->SetMaxLength(4);
    f->TypeText("x");
    EXPECT_EQ(f->Edit1->Text(), "12,5") << "typing stops at MaxLength";
    f->Edit1->SetCharCase(ecUpperCase);
    f->Edit1->SetMaxLength(0);
    f->TypeText("x");
    EXPECT_EQ(f->Edit1->Text(), "12,5X");
    EXPECT_EQ(f->log.back(), "change 12,5X");
}

TEST(Input, ActionsUpdateTheirMenuItemsAndButtons) {
    TApplication app;
    Owned<TForm> f(CreateForm<TForm>(nullptr));
    auto* list = new TActionList(f.get());
    TAction* save = list->AddAction("Salva", "Salva", "File");
    // The menu item and the button take their enabled state from this action, and its shortcut
    // works through the form's PressKey, so one handler serves three routes.
    save->SetShortCut(ShortCut('S', ssCtrl));
    int executed = 0;
    bool canSave = false;
    save->OnExecute = [&](TObject*) { ++executed; };
    // The enabled state is pulled, not pushed: changing canSave has no visible effect on the item
    // or the button until UpdateActions runs this handler.
    save->OnUpdate = [&](TObject* a) { static_cast<TAction*>(a)->SetEnabled(canSave); };
    auto* menu = new TMainMenu(f.get());
    f->SetMenu(menu);
    TMenuItem* file = menu->Items()->AddItem("File1", "&File");
    // The caption is left empty on purpose of the check below, where "Salva" must come from the
    // action.
    TMenuItem* mSave = file->AddItem("Salva1", "");
    mSave->SetAction(save);
    auto* btn = new TSpeedButton(f.get());
    btn->SetParent(f.get());
    btn->SetAction(save);
    f->Show();

    f->UpdateActions();
    EXPECT_FALSE(mSave->Enabled());
    EXPECT_FALSE(btn->Enabled());
    mSave->Click();
    f->PressKey('S', ssCtrl);
    EXPECT_FALSE(btn->PerformClick());
    EXPECT_EQ(executed, 0);

    canSave = true;
    // Updating through the application also reaches this form, though it was not created by
    // app.CreateForm.
    app.UpdateActions();
    EXPECT_TRUE(mSave->Enabled());
    EXPECT_EQ(mSave->Caption(), "Salva");
    mSave->Click();
    f->PressKey('S', ssCtrl);
    EXPECT_TRUE(btn->PerformClick());
    // One execution each from the menu item, the shortcut and the button.
    EXPECT_EQ(executed, 3);

    // A list-wide handler may take every action.
    list->OnExecute = [&](TAction* a, bool& handled) { handled = a == save; };
    mSave->Click();
    EXPECT_EQ(executed, 3);
    // Find looks among an item's children, not at the item itself, and ignores case: "file"
    // matches "&File" only when asked of the parent.
    EXPECT_EQ(file->Find("file"), nullptr);
    EXPECT_EQ(menu->Items()->Find("file"), file) << "'&' is ignored";
}

TEST(Input, AutoCheckAndRadioMenuItems) {
    TApplication app;
    Owned<TForm> f(CreateForm<TForm>(nullptr));
    auto* popup = new TPopupMenu(f.get());
    TMenuItem* a = popup->Items()->AddItem("A", "100%");
    TMenuItem* b = popup->Items()->AddItem("B", "150%");
    for (TMenuItem* i : {a, b}) {
        i->SetAutoCheck(true);
        i->SetRadioItem(true);
    }
    TMenuItem* plain = popup->Items()->AddItem("C", "Pulsante");
    plain->SetAutoCheck(true);
    a->Click();
    // a and b are radio items in the same menu, so checking b clears a. The plain item added after
    // them toggles by itself.
    b->Click();
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    int clicks = 0;
    plain->OnClick = [&](TObject*) { ++clicks; };
    plain->Click();
    EXPECT_TRUE(plain->Checked()) << "the check mark has already toggled when OnClick runs";
    plain->SetEnabled(false);
    plain->Click();
    EXPECT_EQ(clicks, 1);
    // The text puts Shift before Ctrl whatever order the flags are combined in.
    EXPECT_EQ(ShortCutToText(ShortCut(VK_F5, ssCtrl | ssShift)), "Shift+Ctrl+F5");
    EXPECT_EQ(TextToShortCut("Ctrl+S"), ShortCut('S', ssCtrl));
    // An unknown modifier makes the whole text invalid and gives scNone, not a shortcut for the
    // bare key.
    EXPECT_EQ(TextToShortCut("Meta+Q"), scNone);
}

TEST(Input, CheckBoxesRadioButtonsAndSpeedButtonGroups) {
    TApplication app;
    Owned<TForm> f(CreateForm<TForm>(nullptr));
    f->Show();
    auto* cb = new TCheckBox(f.get());
    cb->SetParent(f.get());
    int clicks = 0;
    cb->OnClick = [&](TObject*) { ++clicks; };
    cb->SetChecked(true);  // the old platform fired OnClick for a change in code too
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(cb->PerformClick());
    EXPECT_FALSE(cb->Checked());
    EXPECT_EQ(clicks, 2);

    TRadioButton* r[2];
    TSpeedButton* s[2];
    for (int i = 0; i < 2; ++i) {
        r[i] = new TRadioButton(f.get());
        r[i]->SetParent(f.get());
        s[i] = new TSpeedButton(f.get());
        s[i]->SetParent(f.get());
        // Both buttons share group 1, so pressing one releases the other, much as the radio
        // buttons under one parent do.
        s[i]->SetGroupIndex(1);
    }
    r[0]->PerformClick();
    r[1]->PerformClick();
    EXPECT_FALSE(r[0]->Checked());
    EXPECT_TRUE(r[1]->Checked());
    s[0]->PerformClick();
    s[1]->PerformClick();
    s[1]->PerformClick();  // without AllowAllUp it stays down
    EXPECT_FALSE(s[0]->Down());
    EXPECT_TRUE(s[1]->Down());
}

TEST(Input, CheckListBoxChecksFollowTheirItemsAndSpaceTogglesTheCurrentOne) {
    TApplication app;
    Owned<TForm> f(CreateForm<TForm>(nullptr));
    f->Show();
    auto* cl = new TCheckListBox(f.get());
    cl->SetParent(f.get());
    int clickChecks = 0;
    cl->OnClickCheck = [&](TObject*) { ++clickChecks; };
    cl->Items().Add("a@x.it");
    cl->Items().Add("b@x.it");
    cl->SetChecked(1, true);
    EXPECT_EQ(clickChecks, 0) << "a check set in code is no user's click";
    // The check belongs to the item, not to its index: b moves from 1 to 2 when c is inserted, and
    // back to 1 when a is deleted.
    cl->Items().Insert(0, "c@x.it");  // c a b
    cl->Items().Add("d@x.it");        // c a b d
    EXPECT_EQ((std::vector<bool>{cl->Checked(0), cl->Checked(1), cl->Checked(2), cl->Checked(3)}),
              (std::vector<bool>{false, false, true, false}));
    cl->Items().Delete(1);  // c b d
    EXPECT_TRUE(cl->Checked(1));
    EXPECT_FALSE(cl->Checked(0));

    cl->SetFocus();
    cl->SetItemIndex(0);
    // A typed space acts on the current item like a user's click, so unlike SetChecked it fires
    // OnClickCheck.
    f->TypeText(" ");
    EXPECT_TRUE(cl->Checked(0));
    EXPECT_EQ(clickChecks, 1);
    cl->SetEnabled(false);
    cl->UserToggle(0);
    EXPECT_TRUE(cl->Checked(0)) << "a disabled list takes no clicks";
    cl->Items().Clear();
    // The same text as the item checked earlier, to show that checks are not remembered by string.
    cl->Items().Add("b@x.it");
    EXPECT_FALSE(cl->Checked(0)) << "a cleared list forgets its checks";
    EXPECT_THROW(cl->Checked(1), std::out_of_range);
}

TEST(Input, EscNothingTakesClosesTheWindowButNeverTheMainOne) {
    TApplication app;
    auto* main = app.CreateForm<EditForm>();  // the first form is the main window
    Owned<EditForm> f(CreateForm<EditForm>(nullptr));
    // EditForm sets No as its cancel button, which would take Esc first and only set the modal
    // result.
    f->No->SetCancel(false);  // no cancel button: Esc falls through to the window
    main->No->SetCancel(false);
    main->Show();
    f->Show();
    f->Edit1->SetFocus();
    f->PressKey(VK_ESCAPE);
    EXPECT_FALSE(f->Visible()) << "Esc closes a window with no cancel button";

    main->Edit1->SetFocus();
    main->PressKey(VK_ESCAPE);
    EXPECT_TRUE(main->Visible()) << "the main window stays";

    // A window that handles its keys itself decides what Esc does.
    f->Show();
    f->SetKeyPreview(true);
    // The handler leaves the key untouched, yet Esc no longer closes the window: KeyPreview
    // together with an assigned OnKeyDown is enough.
    f->OnKeyDown = [](TObject*, Word&, TShiftState) {};
    f->Edit1->SetFocus();
    f->PressKey(VK_ESCAPE);
    EXPECT_TRUE(f->Visible());
}

// An empty date is a state the picker must be asked for: without AllowNull Clear() keeps the
// date, so no existing window can lose one.
TEST(Input, ADatePickerIsLeftEmptyOnlyWhenItAllowsAnEmptyDate) {
    TApplication app;
    Owned<TForm> f(new TForm(nullptr));
    auto* d = new TDateTimePicker(f.get());
    int changes = 0;
    d->OnChange = [&](TObject*) { ++changes; };
    const zel::TDateTime giorno = zel::EncodeDate(2026, 3, 14);
    // OnChange is already attached, so the zero count below also proves that SetDate is silent.
    d->SetDate(giorno);

    d->Clear();
    // The user's clear obeys AllowNull just as the programmatic one does.
    d->UserClear();
    EXPECT_FALSE(d->IsNull());
    EXPECT_EQ(d->NullableDate(), giorno);
    EXPECT_EQ(d->Text(), zel::DateToStr(giorno));
    EXPECT_EQ(changes, 0);

    d->SetAllowNull(true);
    d->Clear();
    EXPECT_TRUE(d->IsNull());
    EXPECT_FALSE(d->NullableDate().has_value());
    EXPECT_EQ(d->Text(), "");
    EXPECT_EQ(changes, 0) << "a programmatic clear is silent";

    // The picker was emptied from this very date. A comparison with the old date alone would find
    // no difference and lose the event.
    d->UserSetDateTime(giorno);
    EXPECT_EQ(d->NullableDate(), giorno) << "the date it had before it was emptied is a change";
    EXPECT_EQ(changes, 1);
    d->UserClear();
    d->UserClear();
    EXPECT_TRUE(d->IsNull());
    EXPECT_EQ(changes, 2) << "emptying an empty picker changes nothing";
    d->SetDate(giorno);
    EXPECT_EQ(d->NullableDate(), giorno);
    EXPECT_EQ(changes, 2);

    d->Clear();
    // Taking the permission away while the picker is empty must leave a real date, so it falls
    // back to today and not to the date held earlier.
    d->SetAllowNull(false);
    EXPECT_EQ(d->NullableDate(), zel::Date()) << "without an empty state it holds today";
}
