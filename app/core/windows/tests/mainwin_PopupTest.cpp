// The dock's pop-up and the core's small windows headless, each opened on the
// program's own path: "Altri" on the dock, a command picture, the dispatcher.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/U_BusinessIntelligence.h"
#include "app/core/U_Dock.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/WindowsForms.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Attesa.h"
#include "app/core/windows/U_FDebug.h"
#include "app/core/windows/U_ImportaOrdiniExt.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_MainNew.h"
#include "app/core/windows/U_MainNew2.h"
#include "app/core/windows/U_PiccoleFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelIntelligence.h"
#include "app/core/windows/tests/mainwin_Fixture.h"
#include "platform/ui/FileDialogs.h"

namespace {

using namespace zelvora;
using namespace zel::ui;
using mainwin::ProgramFolder;
namespace fs = std::filesystem;

class PopupDock : public ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        RegistraPiccoleFinestre();
        main = app.CreateForm<TFormMain>(TAmbienteMain{});
        dock.reset(CreateForm<TFormMainNew>(nullptr, main));
    }
    void TearDown() override {
        for (const char* c : {"TFZelIntelligence", "TFAttesa", "TFDebug", "TFImportaOrdiniExt"})
            if (TForm* f = IstanzaFinestra(c)) f->Free();
        dock.reset();
        main->Free();
        ProgramFolder::TearDown();
    }
    TFormMainNew2* ApriPopup() {
        dock->ZelDock->ClickItem(static_cast<int>(dock->ZelDock->Items().size()) - 1);
        return dock->Popup();
    }
    TFormMain* main = nullptr;
    Owned<TFormMainNew> dock;
};

TEST_F(PopupDock, AltriApreIComandiPerAreaEUnaFiguraApreLaSuaFinestra) {
    EXPECT_EQ(dock->ZelDock->Items().back().Picture, CartellaRisorse() + "Altri.png");
    EXPECT_TRUE(fs::exists(dock->ZelDock->Items().back().Picture)) << "shipped with the program";
    for (TAction* a : main->ActionList1->ActionItems())
        if (!a->Name().empty()) EXPECT_TRUE(fs::exists(dir / "Res" / (a->Name() + ".png"))) << a->Name();
    fs::remove(dir / "Res/ZelIntelligence.png");
    TFormMainNew2* p = ApriPopup();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->Pager->PageCount(), 8);
    EXPECT_EQ(p->Pager->Pages(6)->Caption(), "Plugins");
    // beside the "Altri" button at the bottom edge, inside the work area
    EXPECT_EQ(p->Top() + p->Height(), dock->Top());
    TImage* img = p->Immagine("ZelIntelligence");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->Parent(), p->Pager->Pages(6));
    EXPECT_TRUE(img->Picture().Empty());  // its picture file is gone: an empty place, the caption still works
    EXPECT_FALSE(p->Immagine("PickOrder")->Picture().Empty());
    EXPECT_EQ(p->Immagine("GestioneOrdini"), nullptr);  // a command without a category is on no page
    p->Etichetta("ZelIntelligence")->Click();
    auto* bi = dynamic_cast<TFZelIntelligence*>(IstanzaFinestra("TFZelIntelligence"));
    ASSERT_NE(bi, nullptr);
    EXPECT_TRUE(bi->Visible());
    EXPECT_EQ(ApriPopup(), p);  // one pop-up at a time
}

// A picture held pressed for a second and a half is dragged: dropped on the dock it
// becomes a button before "Altri" (for this run, the settings untouched); released
// before, it is a click; the release that ends a drag clicks nothing.
TEST_F(PopupDock, UnaFiguraTenutaPremutaSiTrascinaSulDockEDiventaUnSuoPulsante) {
    TFormMainNew2* p = ApriPopup();
    ASSERT_NE(p, nullptr);
    TImage* img = p->Immagine("ZelIntelligence");
    ASSERT_NE(img, nullptr);
    const std::size_t prima = dock->ZelDock->Items().size();
    img->MouseDown(TMouseButton::mbLeft, {}, 10, 10);
    VirtualTimers().Advance(1000);
    EXPECT_EQ(TControl::DragSource(), nullptr) << "not yet";
    VirtualTimers().Advance(600);
    ASSERT_EQ(TControl::DragSource(), img);
    EXPECT_FALSE(dock->ZelDock->AcceptsDrag(p->Etichetta("ZelIntelligence"), 5, 5)) << "only a command's picture";
    ASSERT_TRUE(dock->ZelDock->DragDrop(img, 5, 5));
    EXPECT_EQ(TControl::DragSource(), nullptr);
    ASSERT_EQ(dock->ZelDock->Items().size(), prima + 1);
    const TDockItem& nuovo = dock->ZelDock->Items()[prima - 1];
    EXPECT_EQ(nuovo.Hint, "ZelIntelligence");
    EXPECT_EQ(nuovo.Caption, "ZelIntelligence");
    EXPECT_FALSE(nuovo.CaptionVisible);
    EXPECT_EQ(nuovo.Picture, CartellaRisorse() + "ZelIntelligence.png");
    EXPECT_EQ(main->ActionList1->Actions(nuovo.Tag)->Name(), "ZelIntelligence");
    EXPECT_EQ(dock->ZelDock->Items().back().Hint, "Altri");
    EXPECT_EQ(LeggiConfigDock((dir / "Zelvora.ini").string()).Pulsanti.size(), PulsantiDockPredefiniti().size());
    img->MouseUp(TMouseButton::mbLeft, {}, 10, 10);
    img->Click();  // the release ending the drag
    EXPECT_EQ(IstanzaFinestra("TFZelIntelligence"), nullptr);
    // A press released before the time is a plain click.
    img->MouseDown(TMouseButton::mbLeft, {}, 10, 10);
    VirtualTimers().Advance(500);
    img->MouseUp(TMouseButton::mbLeft, {}, 10, 10);
    img->Click();
    VirtualTimers().Advance(2000);
    EXPECT_EQ(TControl::DragSource(), nullptr);
    ASSERT_NE(IstanzaFinestra("TFZelIntelligence"), nullptr);
    IstanzaFinestra("TFZelIntelligence")->Close();
}

TEST_F(PopupDock, SiChiudeAlTimerSoloColPuntatoreFuoriESpostaIlDock) {
    TFormMainNew2* p = ApriPopup();
    p->FormMouseEnter();
    p->Timer1->OnTimer(p->Timer1);
    EXPECT_EQ(dock->Popup(), p);  // the pointer is over it
    dynamic_cast<TButton*>(p->FindComponent("SpostaDock"))->Click();
    EXPECT_EQ(dock->ZelDock->Position(), dpLeft);
    EXPECT_EQ(dock->Left(), 0);
    EXPECT_EQ(LeggiConfigDock((dir / "Zelvora.ini").string()).Posizione, 1) << "kept at once";
    AnswerDialogs(1, false);
    dynamic_cast<TButton*>(p->FindComponent("Esci"))->Click();  // the main window's exit question, Annulla
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Esci da Zelvora ?");
    p->FormMouseLeave();
    VirtualTimers().Advance(10000);
    app.ProcessMessages();
    EXPECT_EQ(dock->Popup(), nullptr);  // closed and freed; the next "Altri" makes a new one
    EXPECT_NE(ApriPopup(), nullptr);
}

TEST_F(PopupDock, ZelIntelligenceDalComandoRicordaLaCartellaScelta) {
    main->ApriFinestraNew("FZelIntelligence");
    auto* bi = dynamic_cast<TFZelIntelligence*>(IstanzaFinestra("TFZelIntelligence"));
    ASSERT_NE(bi, nullptr);
    EXPECT_EQ(bi->Tag(), 533);
    const std::string scelta = (dir / "bi").string();
    bi->cxDir->SetText(scelta);
    bi->BtnAnnulla->Click();  // cancel keeps the folder stored before
    app.ProcessMessages();
    EXPECT_EQ(IstanzaFinestra("TFZelIntelligence"), nullptr);
    const std::string ini = (dir / "Zelvora.ini").string();
    EXPECT_NE(CartellaBusinessIntelligence(ini, ""), scelta);
    main->ApriFinestraNew("FZelIntelligence");
    bi = dynamic_cast<TFZelIntelligence*>(IstanzaFinestra("TFZelIntelligence"));
    bi->cxDir->SetText(scelta);
    bi->BtnOk->Click();
    app.ProcessMessages();
    EXPECT_EQ(CartellaBusinessIntelligence(ini, ""), scelta);
    main->ApriFinestraNew("FZelIntelligence");
    EXPECT_EQ(dynamic_cast<TFZelIntelligence*>(IstanzaFinestra("TFZelIntelligence"))->cxDir->Text(), scelta);
}

TEST_F(PopupDock, AttesaGiraOgniCentoMillisecondiEDebugEOrdiniEsterni) {
    auto* a = dynamic_cast<TFAttesa*>(CreaFinestraUnaVolta("TFAttesa"));
    ASSERT_NE(a, nullptr);
    a->Show();
    EXPECT_EQ(a->cxBar->Position(), 0);
    VirtualTimers().Advance(300);
    EXPECT_EQ(a->N, 3);
    EXPECT_EQ(a->cxBar->Position(), 3);
    EXPECT_EQ(a->Cornicetta->Caption(), "//");  // the third tick, N was 2
    EXPECT_EQ(CreaFinestraUnaVolta("TFAttesa"), a);
    a->Close();
    app.ProcessMessages();
    EXPECT_EQ(IstanzaFinestra("TFAttesa"), nullptr);

    Owned<TFDebug> d(CreateForm<TFDebug>(nullptr));
    d->Aggiungi("uno");
    d->Aggiungi("due");
    EXPECT_EQ(d->debug->Lines().Count(), 2);
    dynamic_cast<TButton*>(d->FindComponent("btnClear"))->Click();
    EXPECT_EQ(d->debug->Lines().Count(), 0);

    auto file = std::make_shared<ScriptedFileDialogs>();
    file->Answers.push_back((dir / "ordine.DB").string());
    SetFileDialogPort(file);
    ApriImportaOrdiniEsterni();
    auto* o = dynamic_cast<TFImportaOrdiniExt*>(IstanzaFinestra("TFImportaOrdiniExt"));
    ASSERT_NE(o, nullptr);
    o->cxImportaFile->Click();
    SetFileDialogPort(nullptr);
    ASSERT_EQ(file->Asked.size(), 1u);
    EXPECT_EQ(file->Asked[0].Filter, "db|*.DB");
    EXPECT_EQ(o->OrdineDB(), (dir / "ordine.DB").string());
}

}  // namespace
