/*
 * Drives the message dialogs, the skinned forms, the animated and latching buttons and the module
 * start-up list, and compares what they leave behind. A modal dialog is answered by a callback
 * queued on ScriptedModals before the call that shows it: the callback inspects the open dialog,
 * then clicks or presses a key, and the blocked call returns with the answer. Fades run on
 * VirtualTimers, so time moves when a test advances it. Dialogs that free themselves do so in
 * ProcessMessages, which has to follow the modal call.
 */
#include <gtest/gtest.h>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "mainwin_Fixture.h"

using namespace zel::ui;
using namespace zelvora;

namespace mainwin {
namespace {

// ---- message dialogs

TEST_F(ProgramFolder, DialogButtonsAndAnswers) {
    struct Caso {
        int mode;
        std::function<void(TMsgDlg&)> azione;
        int risposta;
    };
    int okLeft = -1, noLeft = -1, W = 0;
    bool noVisibile = false;
    const std::vector<Caso> casi = {
        {0, [](TMsgDlg& d) { d.Ok->Click(); }, 1},
        {0, [](TMsgDlg& d) { d.No->Click(); }, 7},
        {0, [](TMsgDlg& d) { d.PressKey(VK_RETURN); }, 1},
        {0, [](TMsgDlg& d) { d.PressKey(VK_ESCAPE); }, 7},
        {0, [](TMsgDlg& d) { d.CloseBtnClick(); }, 7},  // closed from its frame
        {1, [](TMsgDlg& d) { d.Ok->Click(); }, 1},
        {2, [](TMsgDlg& d) { d.Ok->Click(); }, 1},
    };
    for (const Caso& c : casi) {
        ScriptedModals().Expect([&](TForm& f) {
            auto& d = dynamic_cast<TMsgDlg&>(f);
            okLeft = d.Ok->Left();
            noLeft = d.No->Left();
            W = d.Width();
            noVisibile = d.No->Visible();
            EXPECT_EQ(d.Caption(), "Domanda");
            EXPECT_EQ(d.No->Caption(), "No");
            c.azione(d);
        });
        // Cleared so that the check on the global below shows a value written by this call and not
        // one left by the previous row.
        RisultatoDialogo = 0;
        EXPECT_EQ(DialogoMessaggio("Domanda", "Continuare ?", c.mode, "Sì", "No", 0), c.risposta) << c.mode;
        EXPECT_EQ(RisultatoDialogo, c.risposta);
        const int w = 103;
        if (c.mode == 0) {
            // Two buttons of 103 share the width with three equal gaps. With W at 326, for
            // instance, 120 is left over, so Ok starts at 40 and No at 103 + 80 = 183.
            EXPECT_EQ(okLeft, (W - 2 * w) / 3);
            EXPECT_EQ(noLeft, w + 2 * ((W - 2 * w) / 3));
            EXPECT_TRUE(noVisibile);
        } else if (c.mode == 1) {
            EXPECT_EQ(okLeft, (W - w) / 2);
            EXPECT_FALSE(noVisibile);
        } else {  // designed places, shifted by the frame
            const auto& skin = *TZelForm::Corrente();
            EXPECT_EQ(okLeft, 25 + skin.Bordi.Height());
            EXPECT_EQ(noLeft, 155 + skin.Bordi.Height());
        }
    }
    app.ProcessMessages();  // the dialogs free themselves
}

TEST_F(ProgramFolder, WarningWithLongTextGrowsDownwards) {
    int corto = 0, lungo = 0, okCorto = 0, okLungo = 0;
    for (int* h : {&corto, &lungo}) {
        int* ok = h == &corto ? &okCorto : &okLungo;
        ScriptedModals().Expect([h, ok](TForm& f) {
            auto& d = dynamic_cast<TMsgDlg&>(f);
            *h = d.Height();
            *ok = d.Ok->Top();
            EXPECT_EQ(d.Caption(), "Attenzione !");
            EXPECT_EQ(d.Ok->Caption(), "OK");
            d.Ok->Click();
        });
        MessaggioAttenzione(h == &corto ? "" : std::string(2000, 'x'));
    }
    EXPECT_GT(lungo, corto);
    // The button moves down by exactly the height the dialog gained, so its distance from the
    // bottom edge stays the same.
    EXPECT_EQ(lungo - corto, okLungo - okCorto);
    // Debug messages only with the workstation's switch on: none without settings.
    MessaggioDebug("niente");
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// ---- skinned form

struct Fissa : TShapedForm {
    // The counter is shared by both kinds and raised before use, so a first fixed window and a
    // resizable one after it become Fissa1 and Ridimensionabile2. Unique names matter because a
    // window's stored geometry is found again by its name.
    explicit Fissa(TComponent* o, int tag, bool resizable) : TShapedForm(o) {
        static int n = 0;
        SetName((resizable ? "Ridimensionabile" : "Fissa") + std::to_string(++n));
        SetBorderStyle(resizable ? bsSizeable : bsSingle);
        SetBorderIcons(biSystemMenu | biMaximize | biMinimize);
        SetBounds(0, 0, 300, 200);
        SetTag(tag);
        auto* b = new TButton(this);
        b->SetName("Bottone");
        b->SetParent(this);
        b->SetBounds(10, 20, 80, 25);
    }
};

TEST_F(ProgramFolder, SkinnedFormGeometry) {
    const auto* skin = &TZelForm::Crea(CartellaRisorse());
    const int b = skin->Bordi.Height(), c = skin->ActiveCaption.Height();
    auto* f = CreateForm<Fissa>(&app, 600, false);
    EXPECT_EQ(f->BorderStyle(), bsNone);
    // The width gains a border on each side, the height the caption on top and one border below.
    // The designed controls move right by the border and down by the caption, which keeps them at
    // their place in the inner area.
    EXPECT_EQ(f->Width(), 600 + 2 * b);
    EXPECT_EQ(f->Height(), 200 + c + b);
    auto* bt = f->Find<TControl>("Bottone");
    EXPECT_EQ(bt->Left(), 10 + b);
    EXPECT_EQ(bt->Top(), 20 + c);
    ASSERT_NE(f->CloseBtn, nullptr);
    EXPECT_EQ(f->TT1->Left(), f->ClientWidth() - 24);
    EXPECT_EQ(f->CloseBtn->Hint(), "Chiudi");
    // Hit test: the caption drags, the caption buttons and the body do not.
    EXPECT_EQ(f->HitTest(100, 10), htCaption);
    EXPECT_EQ(f->HitTest(f->Width() - 30, 10), htClient);
    EXPECT_EQ(f->HitTest(100, 100), htClient);
    EXPECT_EQ(f->HitTest(2, 100), htClient);  // a fixed window has no resizing edge
    // Maximise and restore keep the height.
    const int h = f->Height();
    f->MaxBtnClick();
    EXPECT_EQ(f->WindowState(), wsMaximized);
    f->MaxBtnClick();
    EXPECT_EQ(f->Height(), h);

    // The keypad's decimal key types the regional separator.
    auto* ed = new TEdit(f);
    ed->SetParent(f);
    f->Show();
    f->SetActiveControl(ed);
    f->TypeText("12");
    // The key-down marks the coming character as the keypad's, so the '.' that follows is typed as
    // ','. After the key-up an ordinary '.' is left alone, which gives "12" + "," + ".5".
    Word k = VK_DECIMAL;
    f->DispatchKeyDown(ed, k, {});
    char32_t ch = U'.';
    if (!f->DispatchKeyPress(ed, ch)) ed->InsertChar(ch);
    k = VK_DECIMAL;
    f->DispatchKeyUp(ed, k, {});
    f->TypeText(".5");
    EXPECT_EQ(ed->Text(), "12,.5");

    auto* r = CreateForm<Fissa>(&app, 0, true);
    EXPECT_LT(r->Tag(), 0);
    EXPECT_NE(r->TP1, nullptr);
    // In a resizable window the designed controls are moved into the panel TP1, and the edges
    // answer the hit test: the point (2, 100) was htClient in the fixed window above.
    EXPECT_EQ(r->Find<TControl>("Bottone")->Parent(), r->TP1);
    EXPECT_EQ(r->HitTest(2, 100), htLeft);
    EXPECT_EQ(r->HitTest(r->Width() - 2, r->Height() - 2), htBottomRight);
    r->SetBounds(r->Left(), r->Top(), 100, 20);
    EXPECT_EQ(r->Width(), 180);
    EXPECT_EQ(r->Height(), 50);
    // A resizable window reopens with its last geometry.
    r->SetBounds(40, 50, 500, 300);
    const std::string nome = r->Name();
    r->Free();
    // Made with new so that the old name is in place before AfterConstruction runs; the
    // constructor alone would hand out a fresh number, under which no geometry is stored.
    auto* r2 = new Fissa(&app, 0, true);
    r2->SetName(nome);
    r2->AfterConstruction();
    EXPECT_EQ(r2->Ini_Width, 500);
    EXPECT_EQ(r2->Ini_Height, 300);
    r2->Free();
    f->Free();
}

TEST_F(ProgramFolder, WindowOpenedFromMainGoesBelowIt) {
    auto* main = app.CreateForm<Fissa>(0, false);
    main->SetBounds(0, 0, 989, 111);
    main->Show();
    auto* f = CreateForm<Fissa>(&app, 0, false);
    EXPECT_EQ(f->Top(), 111 + 3);
    EXPECT_EQ(f->Left(), 100);
    // Too wide for the room to the right: aligned to the work area's right edge.
    main->SetLeft(1000);
    main->Activate();
    auto* g = CreateForm<Fissa>(&app, 400, false);
    // With the main window at 1000 only 280 of the 1280 pixels are left beside it, less than a
    // window with an inner width of 400 needs.
    EXPECT_EQ(g->Left(), 1280 - g->Width());
}

// ---- buttons

TEST_F(ProgramFolder, ZelBitBtnAnimation) {
    TForm form(nullptr);
    auto* vuoto = new ZelBitBtn(&form);
    vuoto->SetParent(&form);
    vuoto->MouseEnter();
    EXPECT_FALSE(vuoto->Animated());
    EXPECT_EQ(VirtualTimers().ActiveCount(), 0);

    auto* b = new ZelBitBtn(&form);
    b->SetParent(&form);
    b->SetAnimGlyph(TBitmap::LoadFromFile(CartellaRisorse() + "Backup.zel"));
    b->Disegna();
    EXPECT_EQ(b->Width(), 42);
    EXPECT_EQ(b->Height(), 42);
    EXPECT_EQ(b->FrameShown(), 1);
    EXPECT_EQ(b->Img()->Caption(), "");  // a square face carries no caption
    b->MouseEnter();
    EXPECT_TRUE(b->Animated());
    // Frame 1 is the resting face; 200 ms bring the fade to frame 3. Leaving the button plays it
    // back from there, and 1000 ms more are enough to reach frame 1 and stop.
    VirtualTimers().Advance(200);
    EXPECT_EQ(b->FrameShown(), 3);
    b->MouseLeave();  // reverses the running fade
    EXPECT_TRUE(b->Animated());
    VirtualTimers().Advance(1000);
    EXPECT_FALSE(b->Animated());
    EXPECT_EQ(b->FrameShown(), 1);
    b->MouseEnter();
    VirtualTimers().Advance(200);
    b->SetEnabled(false);  // mid-fade: the disabled face at once
    EXPECT_EQ(b->FrameShown(), 8);
    EXPECT_EQ(VirtualTimers().ActiveCount(), 0);
}

TEST(TBot, LatchingGroups) {
    TApplication app;
    TForm form(nullptr);
    auto mk = [&](int gruppo) {
        auto* b = new TBot(&form);
        b->SetParent(&form);
        b->SetGruppo(gruppo);
        return b;
    };
    TBot *a = mk(1), *b = mk(1), *z = mk(0);
    int clicks = 0;
    a->OnClick = [&](TObject*) { ++clicks; };
    z->Click();
    a->Click();
    EXPECT_TRUE(a->Down());
    b->Click();
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    // The caption is bold navy while down and regular again once released.
    EXPECT_TRUE(b->Font().Style & fsBold);
    EXPECT_EQ(b->Font().Color, TColor{0x800000});
    EXPECT_FALSE(a->Font().Style & fsBold);
    EXPECT_EQ(a->Font().Color, clBtnText);
    EXPECT_TRUE(z->Down());  // another group
    a->Click();
    a->Click();  // already down: stays down, handler once per click
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks, 3);
    a->SetLatching(false);
    // With latching off, SetDown has no effect and the button, down until now, ends up released.
    a->SetDown(true);
    EXPECT_FALSE(a->Down());
}

}  // namespace
}  // namespace mainwin

#include "app/core/U_Inizializzazione.h"

namespace mainwin {
namespace {

TEST(Inizializzazione, OnceInLinkOrderAndBackwards) {
    std::vector<std::string> traccia;
    auto reg = [&](const char* m) {
        RegistraModulo(m, [&traccia, m] { traccia.push_back(std::string("+") + m); },
                       [&traccia, m] { traccia.push_back(std::string("-") + m); });
    };
    // Registered in an order that differs from the run order: U_ReportFunction comes first here
    // and runs last, because TInizializzazione follows a fixed list of modules. A name outside
    // that list is refused with invalid_argument.
    reg("U_ReportFunction");
    reg("ZelXDK.Text");
    reg("ZWH.Hosting.Abstractions");
    EXPECT_THROW(RegistraModulo("Sconosciuto", {}), std::invalid_argument);
    {
        TInizializzazione init;
        EXPECT_EQ(traccia, (std::vector<std::string>{"+ZelXDK.Text", "+ZWH.Hosting.Abstractions", "+U_ReportFunction"}));
        TInizializzazione ancora;  // already done: nothing runs twice
        EXPECT_TRUE(ancora.Eseguiti().empty());
    }
    // At the closing brace both objects are destroyed. ancora ran nothing and so undoes nothing;
    // init runs the second functions in reverse order, once each.
    EXPECT_EQ(traccia, (std::vector<std::string>{"+ZelXDK.Text", "+ZWH.Hosting.Abstractions", "+U_ReportFunction",
                                                 "-U_ReportFunction", "-ZWH.Hosting.Abstractions", "-ZelXDK.Text"}));
    // The registered functions hold a reference to traccia, which dies with the test, so empty
    // ones are registered in their place.
    for (const char* m : {"U_ReportFunction", "ZelXDK.Text", "ZWH.Hosting.Abstractions"}) RegistraModulo(m, {}, {});
}

}  // namespace
}  // namespace mainwin

#include "app/core/windows/U_MsgDlgTD22.h"

namespace mainwin {
namespace {

TEST_F(ProgramFolder, Td22DialogAnswersAndFreesItself) {
    for (bool ok : {true, false}) {
        MsgDlgTd22 = CreateForm<TMsgDlgTd22>(&app);
        EXPECT_EQ(MsgDlgTd22->Edit1->Text(), "F24");
        ScriptedModals().Expect([ok](TForm& f) {
            auto& d = dynamic_cast<TMsgDlgTd22&>(f);
            // The key gives the opposite of the button that follows: Escape sets 7, then Ok sets
            // 1. RisultatoDialogo at the end therefore comes from the button, and the dialog has
            // stayed open after the key.
            d.PressKey(ok ? VK_ESCAPE : VK_RETURN);  // the keys answer, the buttons close
            EXPECT_EQ(RisultatoDialogo, ok ? 7 : 1);
            EXPECT_EQ(d.ModalResult(), mrNone);
            (ok ? d.Ok : d.No)->Click();
        });
        EXPECT_EQ(MsgDlgTd22->ShowModal(), ok ? mrOk : mrNo);
        EXPECT_EQ(RisultatoDialogo, ok ? 1 : 7);
        app.ProcessMessages();
        EXPECT_EQ(MsgDlgTd22, nullptr);
    }
}

}  // namespace
}  // namespace mainwin
