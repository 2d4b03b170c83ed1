/*
 * Drives modal forms, message dialogs, error reporting and timers without a screen or a user.
 * Answers and script steps are queued first, then the call that would wait for a user consumes
 * them and leaves a record that the test reads back. A dialog that finds nothing queued throws
 * EUnexpectedDialog, so the order of queueing and calling matters. Timers follow a virtual clock
 * that moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace {

// A small dialog built in code: its button carries mrOk, so a click ends ShowModal with that
// result.
struct AskForm : TForm {
    TEdit* Edit1;
    TButton* Ok;
    bool allowClose = true;
    explicit AskForm(TComponent* o) : TForm(o) {
        SetName("FAsk");
        SetCaption("Codice");
        Edit1 = new TEdit(this);
        Edit1->SetName("Edit1");
        Edit1->SetParent(this);
        Ok = new TButton(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetModalResult(mrOk);
        // Reads allowClose at the moment of closing, so a test can switch the refusal on and off
        // after the form is built.
        OnCloseQuery = [this](TObject*, bool& can) { can = allowClose; };
    }
};

}  // namespace

TEST(Modal, ScriptDrivesTheModalFormAndRecordsIt) {
    TApplication app;
    auto* f = app.CreateForm<AskForm>();
    // The step is queued before ShowModal and runs while the form is modal, which is why Visible
    // and Modal are checked inside it.
    ScriptedModals().Expect([](TForm& form) {
        auto& ask = static_cast<AskForm&>(form);
        EXPECT_TRUE(ask.Visible());
        EXPECT_TRUE(ask.Modal());
        ask.Edit1->SetFocus();
        ask.TypeText("F24");
        ask.Ok->PerformClick();
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(f->Edit1->Text(), "F24");
    ASSERT_EQ(ScriptedModals().Shown().size(), 1u);
    EXPECT_EQ(ScriptedModals().Shown()[0].caption, "Codice");
    EXPECT_EQ(ScriptedModals().Shown()[0].result, mrOk);

    // Close on a modal form answers Cancel; a refusing OnCloseQuery keeps it open.
    ScriptedModals().Expect([](TForm& form) { form.Close(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    f->allowClose = false;
    // The script asks for mrOk, but the close query refuses. The form stays open with no step left
    // to answer it, so ShowModal throws instead of waiting for ever; the next check shows that the
    // modal state is undone all the same.
    ScriptedModals().Expect([](TForm& form) { form.SetModalResult(mrOk); });
    EXPECT_THROW(f->ShowModal(), EUnexpectedDialog);
    EXPECT_FALSE(f->Modal());
    f->Hide();
    f->allowClose = true;
    f->Show();
    EXPECT_THROW(f->ShowModal(), EInvalidOperation) << "a visible form cannot go modal";
    // Hidden again so that the next failure comes from the empty script and not from the form
    // being visible; the two cases throw different exceptions.
    f->Hide();
    EXPECT_THROW(f->ShowModal(), EUnexpectedDialog) << "no script step";
}

TEST(Modal, CloseActionsHideFreeOrKeep) {
    TApplication app;
    app.CreateForm<TForm>();  // the main form
    auto* f = app.CreateForm<AskForm>();
    TCloseAction action = caNone;
    // Captures action by reference, so each Close below uses the value assigned just before it.
    f->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
    f->Show();
    f->Close();
    EXPECT_TRUE(f->Visible());
    action = caHide;
    f->Close();
    EXPECT_FALSE(f->Visible());
    action = caFree;
    f->Show();
    f->Close();
    // The main form and this one still count, because caFree only marks the form for release;
    // ProcessMessages carries it out. The pointer f must not be used after that.
    EXPECT_EQ(app.Screen().FormCount(), 2) << "freed after the current event";
    app.ProcessMessages();
    EXPECT_EQ(app.Screen().FormCount(), 1);
    EXPECT_EQ(app.FindComponent("FAsk"), nullptr);

    // A modal form that frees itself on close lives until its ShowModal returned.
    auto* m = app.CreateForm<AskForm>();
    m->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    ScriptedModals().Answer(mrOk);
    EXPECT_EQ(m->ShowModal(), mrOk);
    EXPECT_EQ(app.Screen().FormCount(), 2);
    app.ProcessMessages();
    EXPECT_EQ(app.Screen().FormCount(), 1);

    // Closing the main form ends the program.
    app.MainForm()->Show();
    app.MainForm()->Close();
    EXPECT_TRUE(app.Terminated());
}

TEST(Modal, MessageDialogsAreAnsweredAndRecorded) {
    TApplication app;
    app.SetTitle("Zelvora");
    ScriptedDialogs& d = ScriptedDialogPort();
    // Must come before MessageDlg, which takes its answer from the queue at once.
    d.Answer(mrYes);
    EXPECT_EQ(MessageDlg("Esci da Zelvora ?", mtConfirmation, mbYesNo, mbNo), mrYes);
    EXPECT_EQ(d.Last().request.caption, "Conferma");
    EXPECT_EQ(d.Last().request.text, "Esci da Zelvora ?");
    EXPECT_EQ(d.Last().request.buttons, mbYesNo);
    EXPECT_EQ(d.Last().request.defaultButton, mbNo);

    d.Answer(mrCancel);
    // The flags are translated into the same request that MessageDlg makes: the second button of
    // OK and Cancel is Cancel, hence mbCancel as default, and the answer comes back as IDCANCEL.
    EXPECT_EQ(app.MessageBox("Salvare ?", "Attenzione !", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(d.Last().request.type, mtWarning);
    EXPECT_EQ(d.Last().request.defaultButton, mbCancel);

    d.AnswerInput("Az2");
    std::string v = "Az1";
    EXPECT_TRUE(InputQuery("Azienda", "Cartella", v));
    EXPECT_EQ(v, "Az2");
    // An empty optional plays the user who cancels: the call returns false and v keeps "Az2".
    d.AnswerInput(std::nullopt);
    EXPECT_FALSE(InputQuery("Azienda", "Cartella", v));
    EXPECT_EQ(v, "Az2");

    // No answer is left, so the call throws, yet the request is recorded first and can be
    // inspected. Its caption is the application title set above.
    EXPECT_THROW(ShowMessage("nessuno risponde"), EUnexpectedDialog);
    EXPECT_EQ(d.Last().request.caption, "Zelvora");
    EXPECT_EQ(ButtonCaption(mbYes), "Sì");
    EXPECT_EQ(ButtonCaption(mbCancel), "Annulla");
}

TEST(Modal, UnhandledErrorsGoToOnExceptionOrTheErrorDialog) {
    TApplication app;
    ScriptedDialogPort().Answer(mrOk);
    // The exception is thrown inside a posted call and does not leave ProcessMessages, which turns
    // it into an error dialog; the answer queued above closes that dialog.
    app.Post([] { throw std::runtime_error("disco pieno"); });
    app.ProcessMessages();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "disco pieno");
    EXPECT_EQ(ScriptedDialogPort().Last().request.type, mtError);
    std::string seen;
    app.OnException = [&](TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen = ex.what();
        }
    };
    // No answer is queued for this second error, since the handler takes the place of the dialog.
    app.Post([] { throw std::runtime_error("rete assente"); });
    app.ProcessMessages();
    EXPECT_EQ(seen, "rete assente");
}

TEST(Timers, RunOnVirtualTime) {
    TApplication app;
    Owned<TForm> f(CreateForm<TForm>(nullptr));
    auto* t1 = new TTimer(f.get());
    auto* t2 = new TTimer(f.get());
    std::vector<std::string> ticks;
    t1->SetInterval(100);
    t2->SetInterval(250);
    int t1Ticks = 0;
    t1->OnTimer = [&](TObject*) {
        ticks.push_back("t1@" + std::to_string(VirtualTimers().NowMs()));
        // The timer switches itself off from inside its own fourth tick, so it must not fire again
        // at 500.
        if (++t1Ticks == 4) t1->SetEnabled(false);
    };
    t2->OnTimer = [&](TObject*) { ticks.push_back("t2@" + std::to_string(VirtualTimers().NowMs())); };
    VirtualTimers().Advance(99);
    EXPECT_TRUE(ticks.empty());
    VirtualTimers().Advance(401);
    // 99 + 401 brings the clock to 500. The ticks are merged in order of time: t1 at each 100 up
    // to 400, t2 at 250 and 500.
    EXPECT_EQ(ticks, (std::vector<std::string>{"t1@100", "t1@200", "t2@250", "t1@300", "t1@400", "t2@500"}));
    // Changing the interval restarts the count; freeing the timer stops it.
    t2->SetInterval(1000);
    // The clock reaches 1499, one short of 500 + 1000. Under the former interval t2 would have
    // ticked at 750, so an unchanged count proves the restart.
    VirtualTimers().Advance(999);
    EXPECT_EQ(ticks.size(), 6u);
    t2->Free();
    VirtualTimers().Advance(5000);
    EXPECT_EQ(ticks.size(), 6u);
    // t1 is disabled and t2 freed, so neither counts as active.
    EXPECT_EQ(VirtualTimers().ActiveCount(), 0);
}
