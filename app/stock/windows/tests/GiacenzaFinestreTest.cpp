// The stock windows headless, opened from the item editor the way the user does
// (stock detail button, tools list), on a company copied from the template: the
// transfer, the correction, the history edit, the valuation, the stock check and
// the comparison with the year before write what their rules say.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FAspettoMerci.h"
#include "app/stock/windows/U_FCategorie.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FEtichetteCarico.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/windows/U_FCassettoArticoli.h"
#include "app/stock/windows/U_FCassettoCarico.h"
#include "app/stock/windows/U_FRicercaCaricoScarico.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FStrumentiArticoli.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

class Finestre : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 1, -1, 2, 0)",
                   "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 'CM', 10, 1, 1)"});
        app.SetModalRunner(runner);
        a.Record.Dati = &dati;
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = [&](const std::string& t) { messaggi.push_back(t); };
        a.Chiedi = [&](const std::string& d) { domande.push_back(d); return true; };
        a.Cartella = [] { return 0; };
        a.Percorso = [this](int c) { return azienda.Params(c).database; };
        a.Principale = azienda.Params(0);
        zelvora::ImpostaAmbienteMagazzino(a);
        zelvora::RegistraFinestreMagazzino();
    }
    void TearDown() override { dati.Close(); }
    void Esegui(int anno, const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    std::string Valore(int anno, const std::string& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        if (!st.Next() || st.IsNull(0)) return "";
        const zel::db::Value v = st.Get(0);
        if (const auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
        if (const auto* t = v.GetIf<std::string>()) return *t;
        return "?";
    }
    zelvora::TFArticoli* Editor() {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(10);
        return f;
    }

    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<ScriptedModalRunner> runner = std::make_shared<ScriptedModalRunner>();
    zelvora::TAmbienteMagazzino a;
    std::vector<std::string> avvisi, messaggi, domande;
};

TEST_F(Finestre, StockDetailTransfersCorrectsAndEditsTheHistory) {
    zelvora::TFArticoli* ed = Editor();
    ed->BtnGiacenza->Click();
    auto* g = dynamic_cast<zelvora::TFRiepilogoGiacenza*>(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Storia().RecordCount(), 1);
    // Transfer 4 to the shop; more than the stock is refused and reset.
    runner->Expect([&](TForm& form) {
        auto& s = dynamic_cast<zelvora::TFSpostaArticoli&>(form);
        s.Q->SetText("40");
        s.ImpostaClick();
        EXPECT_EQ(avvisi.back(), "la quantità da spostare non può essere superiore alla giacenza !");
        s.Q->SetText("4");
        s.ID_M->SetText("2");
        s.ImpostaClick();
        s.BtnTrasferisci->Click();
    });
    g->BtnTrasferisci->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(SUM(GIACENZA) AS INTEGER) FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 2"), "4");
    // Set the shop to 1: one SM of -3.
    runner->Expect([&](TForm& form) {
        auto& c = dynamic_cast<zelvora::TFCorreggiGiacenza&>(form);
        c.MagazzinoSistema->SetText("2");
        c.NuovaGiacenza->SetText("1");
        c.BtnSistema->Click();
    });
    g->BtnManuale->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN AS INTEGER) FROM CARICO_DET WHERE CS = 'SM'"), "-3");
    // The CM row of the history: 10 -> 12 moves stock by 2.
    g->Storia().First();
    while (!g->Storia().Eof() && zel::Trim(g->Storia().FieldByName("CS").AsString()) != "CM") g->Storia().Next();
    g->NuovaQuantita->SetText("12");
    g->BtnModifica->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "9");
    g->BtnRicalcola->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "9");
    // Valuation from the editor.
    ed->BtnValori->Click();
    EXPECT_EQ(ed->FIFO->Text(), "9,00");
    EXPECT_EQ(Valore(0, "SELECT CAST(CMEDIO AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "9");
    // The alarm shows availability.
    Esegui(0, {"UPDATE AAA SET ORD_CLI = 2, SCORTA = 1 WHERE ID_AAA = 10"});
    zelvora::TFAllarmeArticoli al(nullptr, a);
    al.ID_AAA = 10;
    al.Carica();
    EXPECT_EQ(al.DISP->Caption(), "6,00");
    EXPECT_EQ(runner->Pending(), 0);
}

TEST_F(Finestre, ToolsListRunsTheStockCheckAndTheYearComparison) {
    zelvora::TFArticoli* ed = Editor();
    ed->cxUtility->SetItemIndex(0);
    ed->BtnUtility->Click();
    auto* cm = dynamic_cast<zelvora::TFControlloMagazzino*>(zelvora::IstanzaFinestra("TFControlloMagazzino"));
    ASSERT_NE(cm, nullptr);
    Esegui(0, {"UPDATE AAA SET ORD_CLI = 5, ID_M = 0 WHERE ID_AAA = 10"});
    cm->BtnOrdiniClienti->Click();
    cm->BtnMagazzini->Click();
    cm->BtnRigenera->Click();
    cm->BtnRimanenze->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_CLI AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "0");
    EXPECT_EQ(Valore(0, "SELECT ID_M FROM AAA WHERE ID_AAA = 10"), "1");
    EXPECT_EQ(messaggi, (std::vector<std::string>{"ho sistemato l'ordinato a Cliente", "Sistemati i magazzini fantasma"}));
    ed->cxUtility->SetItemIndex(1);
    ed->BtnUtility->Click();
    EXPECT_EQ(messaggi.back(), "Fatto!");
    // The item is missing in the year before: the comparison lists it and copies it there.
    ed->cxUtility->SetItemIndex(2);
    ed->BtnUtility->Click();
    auto* cf = dynamic_cast<zelvora::TFArticoliAnnoPrecedente*>(zelvora::IstanzaFinestra("TFArticoliAnnoPrecedente"));
    ASSERT_NE(cf, nullptr);
    cf->BtnCarica->Click();
    ASSERT_EQ(cf->Differenze().size(), 1u);
    cf->BtnVersoPrecedente->Click();
    EXPECT_EQ(messaggi.back(), "Elaborato con successo N:1/1");
    EXPECT_EQ(Valore(1, "SELECT DES FROM AAA WHERE ID_AAA = 10"), "Vite");
    cf->BtnCarica->Click();
    EXPECT_TRUE(cf->Differenze().empty());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Finestre, AnOfficialPriceInDiscountModeRederivesPurchaseAndLists) {
    Esegui(0, {"INSERT INTO IVA (ID_IVA, ALIVA) VALUES (99, 22)",
               "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (1, 'Ufficiale', 1, -1)",
               "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (2, 'Rivenditori', 0, -1)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 50)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 2, 40)",
               "UPDATE AAA SET RICARICO = 1, ACQ = 30, ID_IVA = 99 WHERE ID_AAA = 10"});
    zelvora::TFArticoli* ed = Editor();
    EXPECT_TRUE(ed->Ufficiale->Enabled());
    ed->Ufficiale->SetText("100");
    ed->UfficialeExit();
    EXPECT_EQ(ed->ACQ->Text(), "60,00");
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "60");
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 10 AND ID_LISTINO = 2"), "80");
    // 80 net at 22 % shows 97.60 VAT included.
    auto* ds = ed->DsListini->DataSet();
    ds->Last();
    EXPECT_EQ(ds->FieldByName("IVATO").AsCurrency(), zel::Currency::Parse("97.60"));
}

TEST_F(Finestre, TheReceiptSearchFindsByDateOrNumberAndOpensTheReceipt) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOC, ID_FOR) VALUES (901, 'C', '2026-02-03', 77, 7)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, ID_M) VALUES (901, 10, 'C', 2, 1)",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOC) VALUES (902, 'C', '2026-02-03', 78)"});
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaCaricoScarico*>(zelvora::IstanzaFinestra("TFRicercaCaricoScarico"));
    ASSERT_NE(r, nullptr);
    r->CriterioChange();
    EXPECT_EQ(r->Trovati(), 0);  // nothing before a criterion
    r->Data->SetText("03/02/2026");
    EXPECT_EQ(r->Trovati(), 2 - 1);  // the receipt without rows is not listed
    r->Data->SetText("");
    r->NDOC->SetText("77");
    ASSERT_EQ(r->Trovati(), 1);
    r->BtnVai->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 901);
    EXPECT_EQ(fc->Carico().Righe().size(), 1u);
}

TEST_F(Finestre, ANewAppearanceIsCopiedToTheYearBeforeAndAnEditIsNot) {
    auto* f = dynamic_cast<zelvora::TFAspettoMerci*>(zelvora::CreaFinestraUnaVolta("TFAspettoMerci"));
    ASSERT_NE(f, nullptr);
    const std::string prima0 = Valore(0, "SELECT COUNT(*) FROM ASPETTOM"), prima1 = Valore(1, "SELECT COUNT(*) FROM ASPETTOM");
    f->BtnNuovo->Click();
    f->ASPETTO->SetText("   ");
    f->BtnSalva->Click();  // blank: nothing in either year
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ASPETTOM"), prima0);
    f->BtnNuovo->Click();
    f->ASPETTO->SetText("Cartoni");
    f->BtnSalva->Click();
    const std::string id = Valore(0, "SELECT ID_ASPM FROM ASPETTOM WHERE ASPETTO = 'Cartoni'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Valore(1, "SELECT ASPETTO FROM ASPETTOM WHERE ID_ASPM = " + id), "Cartoni");
    EXPECT_EQ(std::stoi(Valore(1, "SELECT COUNT(*) FROM ASPETTOM")), std::stoi(prima1) + 1);
    // Editing the saved entry changes this year only.
    EXPECT_EQ(std::to_string(f->Aspetti().FieldByName("ID_ASPM").AsInteger()), id);
    f->ASPETTO->SetText("Bancali");
    f->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ASPETTO FROM ASPETTOM WHERE ID_ASPM = " + id), "Bancali");
    EXPECT_EQ(Valore(1, "SELECT ASPETTO FROM ASPETTOM WHERE ID_ASPM = " + id), "Cartoni");
    f->BtnCancella->Click();
    EXPECT_EQ(domande.back(), "Cancellare l'aspetto merci: Bancali ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ASPETTOM WHERE ID_ASPM = " + id), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Supplier and item from the shared searches the program builds after connecting:
// the supplier's checks run once for the pick, the row takes the picked item.
TEST_F(Finestre, TheSupplierAndTheItemArePickedInTheSharedSearches) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)",
               "UPDATE AAA SET CODA = 'VT' WHERE ID_AAA = 10",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC, NDOC, ID_FOR) VALUES (901, 'C', CURRENT_DATE, 77, 7)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, ID_M) VALUES (901, 10, 'C', 2, 1)"});
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    ASSERT_NE(fc, nullptr);
    const auto scegli = [&](TCustomPopupEdit* e, const char* item, const std::string& testo) {
        ASSERT_TRUE(e->DropDown()) << item;
        zelvora::TPannelloRicerca* p = ricerche.Pannello(item);
        ASSERT_EQ(p->Editor(), e);
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    };
    fc->BtnNuovo->Click();
    fc->NDOC->SetText("77");
    scegli(fc->ID_FOR, "cxPopFORN", "Ferr");
    EXPECT_EQ(fc->Carico().Testata().ID_FOR, 7);
    EXPECT_EQ(fc->ID_FOR->Text(), "7");
    EXPECT_EQ(fc->FORNITORE->Text(), "Ferramenta Srl");
    fc->ID_FOR->DoExit();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Attenzione questo documento è già stato caricato!"})
        << "the supplier's checks run once, for the pick";

    scegli(fc->Articolo, "cxPopAAA", "vite");
    EXPECT_EQ(fc->Articolo->Text(), "VT") << "the chosen item shows its code";
    fc->Quantita->SetText("3");
    fc->BtnAggiungi->Click();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 10);
    EXPECT_EQ(fc->Articolo->Text(), "");
    EXPECT_TRUE(ricerche.avvisi.empty());
}

// The rows grid's item cell: a click opens its editor, typing searches after the
// pause in the drop-down and the row takes the chosen item; a code typed and
// confirmed takes its item at once; a text that is no code opens the search and
// writes nothing.
TEST_F(Finestre, TheRowsItemCellSearchesInPlaceAndTheRowTakesTheChosenItem) {
    Esegui(0, {"UPDATE AAA SET CODA = 'VT' WHERE ID_AAA = 10",
               "INSERT INTO AAA (ID_AAA, N, DES, UDES, CODA, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'Dado', 'DADO', 'DA', 1, -1, 3, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, UDES, CODN, ID_M, ID_PADRE, ACQ, D) VALUES (12, 12, 'Bullone', 'BULLONE', '8001234', 1, -1, 4, 0)",
               "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)"});
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    ASSERT_NE(fc, nullptr);
    fc->Show();
    fc->BtnNuovo->Click();
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("2");
    fc->BtnAggiungi->Click();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u);
    zelvora::TPannelloRicerca* p = fc->RicercaArticoli;
    ASSERT_NE(p, nullptr);

    fc->Griglia->SetFocus();
    fc->Griglia->UserCellClick(0, 0);
    TGridPopupEdit* cella = fc->Griglia->InplaceEditor();
    ASSERT_NE(cella, nullptr) << "a click on the item cell opens its editor";
    EXPECT_EQ(cella->Text(), "Vite");
    fc->PressKey(VK_DELETE);
    fc->PressKey('D');
    fc->PressKey('A');
    EXPECT_EQ(cella->Text(), "da");
    tempo->Advance(99);
    EXPECT_FALSE(cella->DroppedDown()) << "the search waits for the pause";
    tempo->Advance(1);
    ASSERT_TRUE(cella->DroppedDown());
    EXPECT_EQ(p->innerXXX->Text(), "da");
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    EXPECT_FALSE(cella->DroppedDown());
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 11);
    EXPECT_EQ(fc->Griglia->CellText(0, 0), "Dado");
    EXPECT_EQ(fc->ActiveControl(), cella) << "the user goes on in the cell";
    fc->PressKey(VK_RETURN);
    EXPECT_EQ(fc->Griglia->InplaceEditor(), nullptr);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 11);

    fc->Griglia->UserCellClick(0, 0);
    fc->PressKey(VK_DELETE);
    fc->TypeText("8001234");
    fc->PressKey(VK_RETURN);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 12) << "a barcode confirmed in the cell takes its item";
    EXPECT_EQ(fc->Griglia->CellText(0, 0), "Bullone");
    EXPECT_EQ(fc->Griglia->InplaceEditor(), nullptr);

    fc->Griglia->UserCellClick(0, 0);
    fc->PressKey(VK_DELETE);
    fc->TypeText("zzz");
    fc->PressKey(VK_RETURN);
    ASSERT_NE(fc->Griglia->InplaceEditor(), nullptr);
    EXPECT_TRUE(fc->Griglia->InplaceEditor()->DroppedDown()) << "no such code: the search opens on the text";
    EXPECT_EQ(p->innerXXX->Text(), "zzz");
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 12);
    EXPECT_EQ(fc->Griglia->CellText(0, 0), "Bullone") << "nothing written";
    fc->Griglia->InplaceEditor()->CloseUp();
    fc->PressKey(VK_ESCAPE);

    // A new row from the grid: its item cell opens for the search at once.
    fc->BtnNuovaRiga->Click();
    TGridPopupEdit* nuova = fc->Griglia->InplaceEditor();
    ASSERT_NE(nuova, nullptr);
    EXPECT_EQ(fc->Griglia->Row(), 1);
    fc->PressKey('D');
    fc->PressKey('A');
    tempo->Advance(100);
    ASSERT_TRUE(nuova->DroppedDown());
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    ASSERT_EQ(fc->Carico().Righe().size(), 2u);
    EXPECT_EQ(fc->Carico().Righe()[1].ID_AAA, 11);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_AAA, 12);

    fc->NDOC->SetText("78");
    fc->ID_FOR->SetText("7");
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA) FROM (SELECT ID_AAA FROM CARICO_DET WHERE ID_CARICO = " +
                            std::to_string(fc->Carico().Testata().ID_CARICO) + " ORDER BY ID_CARICO_DET)"),
              "12,11");
    EXPECT_TRUE(ricerche.avvisi.empty()) << ricerche.avvisi.front();

    TDBGrid vuota(nullptr);
    EXPECT_FALSE(zelvora::FComuni()->cxGappend(&vuota));
    ASSERT_FALSE(ricerche.avvisi.empty());
    EXPECT_EQ(ricerche.avvisi.front(), "Errore nell'aggiunta del record nella griglia  !");
}

TEST_F(Finestre, WithAutomaticUpdateOnAMarkedRowSetsTheNewPurchasePrice) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "UPDATE AAA SET CODA = 'VT' WHERE ID_AAA = 10"});
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->BtnCassetto->Click();
    auto* cc = dynamic_cast<zelvora::TFCassettoCarico*>(zelvora::IstanzaFinestra("TFCassettoCarico"));
    ASSERT_NE(cc, nullptr);
    EXPECT_FALSE(cc->Automatico->Checked());
    cc->Automatico->SetChecked(true);
    cc->AutomaticoClick();
    EXPECT_EQ(Valore(0, "SELECT VARIE FROM APP WHERE ID = 48"), "1");
    fc->BtnNuovo->Click();
    fc->ID_FOR->SetText("7");
    fc->NDOC->SetText("5");
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("3");
    fc->Listino->SetText("4");
    fc->Sconto->SetText("25");
    fc->AggiornaListini->SetChecked(true);
    fc->BtnAggiungi->Click();
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS VARCHAR(20)) FROM AAA WHERE ID_AAA = 10"), "3.00000");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = 10 AND ID_FOR = 7"), "1");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;

    // The saved receipt goes to its print window, its rows' labels to the label print window.
    const std::string chiave = Valore(0, "SELECT ID_CARICO FROM CARICO WHERE ID_FOR = 7");
    fc->BtnStampa->Click();
    // The label dialog lists the row with its quantity; the user asks for two labels.
    runner->Expect([&](TForm& form) {
        auto& e = dynamic_cast<zelvora::TFEtichetteCarico&>(form);
        ASSERT_EQ(e.ListaRighe->Items().Count(), 1);
        EXPECT_EQ(e.ListaRighe->Items()[0], "3 x Vite");
        e.NE->SetText("2");
        e.BtnOk->Click();
    });
    fc->BtnEtichette->Click();
    EXPECT_EQ(runner->Pending(), 0);
    zelvora::TFStampa *stampa = nullptr, *etichette = nullptr;
    for (TForm* f : Screen().FormList())
        if (auto* s = dynamic_cast<zelvora::TFStampa*>(f)) (s->Caption() == "Report Carico" ? stampa : etichette) = s;
    ASSERT_NE(stampa, nullptr);
    EXPECT_EQ(stampa->Variabili(), (std::vector<std::string>{"ID_CARICO=" + chiave}));
    ASSERT_NE(etichette, nullptr);
    EXPECT_EQ(etichette->Caption(), "Carico merce -> Etichette Articoli");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A WHERE ID_AAA = 10"), "2");
}

TEST_F(Finestre, DescriptionsByLanguageAndTheCategoryPicker) {
    zelvora::TFArticoli* ed = Editor();
    ASSERT_GE(ed->Lingua->Items().Count(), 2);
    EXPECT_EQ(ed->DesLingua->Text(), "Vite");  // the base language row the item's trigger wrote
    ed->Lingua->SetItemIndex(1);
    ed->LinguaChange();
    EXPECT_EQ(ed->DesLingua->Text(), "");
    ed->DesLingua->SetText("Screw");
    ed->EstesaHtml->SetChecked(true);
    ed->EstesaFormatoClick();
    ed->Estesa->SetText("<b>Screw</b>");
    ed->Lingua->SetItemIndex(0);
    ed->LinguaChange();  // the English row is stored when leaving it
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA_DES WHERE ID_AAA = 10 AND ID_LING = 1"), "Screw");
    EXPECT_EQ(Valore(0, "SELECT ESTESA_HTML FROM AAA_DES WHERE ID_AAA = 10 AND ID_LING = 1"), "<b>Screw</b>");
    ed->BtnSalva->Click();  // the format is the item's
    EXPECT_EQ(Valore(0, "SELECT ESTESA_FORMATO FROM AAA WHERE ID_AAA = 10"), "1");
    // The category picker lists the paths and stores the choice with the item.
    Esegui(0, {"INSERT INTO CAT (ID_CAT, PADRE, ORDINE) VALUES (501, -1, 1)",
               "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (501, 0, 'Casa')",
               "INSERT INTO CAT (ID_CAT, PADRE, ORDINE) VALUES (502, 501, 2)",
               "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (502, 0, 'Cucina')"});
    ed->Mostra(10);
    ASSERT_EQ(ed->Categoria->Items().Count(), 3);
    EXPECT_EQ(ed->Categoria->Items()[2], "Casa->Cucina");
    ed->Categoria->SetItemIndex(2);
    ed->CategoriaChange();
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_CAT FROM AAA WHERE ID_AAA = 10"), "502");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Finestre, ANewItemsKeyIsTakenInStepWithTheYearBefore) {
    Esegui(1, {"ALTER SEQUENCE G_AAA RESTART WITH 500"});
    zelvora::TFArticoli* ed = Editor();
    ed->BtnNuovo->Click();
    ed->DES->SetText("Dado");
    ed->BtnSalva->Click();
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), 501);
    EXPECT_EQ(Valore(1, "SELECT GEN_ID(G_AAA, 0) FROM RDB$DATABASE"), "501");
    // The options drawer: an automatic barcode with prefix 20 for the next item.
    ed->BtnCassetto->Click();
    auto* op = dynamic_cast<zelvora::TFCassettoArticoli*>(zelvora::IstanzaFinestra("TFCassettoArticoli"));
    ASSERT_NE(op, nullptr);
    op->PREFISSO_EAN->SetText("2a0");
    op->CODICE_AUTOMATICO->SetChecked(true);
    op->ValoreExit();
    EXPECT_EQ(Valore(0, "SELECT PREFISSO_EAN FROM AAA_DEFAULT WHERE ID_AAA_DEFAULT = 1"), "20");
    ed->BtnNuovo->Click();
    ed->DES->SetText("Rondella");
    ed->BtnSalva->Click();
    EXPECT_EQ(ed->CODN->Text(), zelvora::CodiceAutomatico("20", ed->Editor().Articolo().ID_AAA()));
    // A new item without description is dropped.
    ed->BtnNuovo->Click();
    ed->DES->SetText("  ");
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA"), "3");
}

TEST_F(Finestre, CategoryTreeBuildsDeletesAndSurvivesALoop) {
    auto* f = dynamic_cast<zelvora::TFCategorie*>(zelvora::CreaFinestraUnaVolta("TFCategorie"));
    ASSERT_NE(f, nullptr);
    f->BtnNuova->Click();
    f->D_BREVE->SetText("Casa");
    f->BtnSalva->Click();
    const int casa = f->Corrente();
    f->BtnNuovaSotto->Click();
    f->D_BREVE->SetText("Cucina");
    f->Ecommerce->SetChecked(true);
    f->BtnSalva->Click();
    const int cucina = f->Corrente();
    EXPECT_EQ(Valore(0, "SELECT CAT1 FROM CAT WHERE ID_CAT = " + std::to_string(casa)), "1");  // climbs up
    // A category with subcategories stays.
    f->Albero->SetFocusedNode(f->Albero->Root().Items(0));
    EXPECT_EQ(f->Corrente(), casa);
    f->BtnCancella->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CAT WHERE ID_CAT = " + std::to_string(casa)), "1");
    ASSERT_FALSE(avvisi.empty());
    avvisi.clear();
    // A parent loop in the data still lists each category once.
    Esegui(0, {"UPDATE CAT SET PADRE = " + std::to_string(cucina) + " WHERE ID_CAT = " + std::to_string(casa)});
    f->Carica();
    EXPECT_EQ(f->Albero->Count(), 2);
    // Closing rebuilds the ancestor table.
    f->Close();
    app.ProcessPosted();
    EXPECT_NE(Valore(0, "SELECT COUNT(*) FROM FILTRO_CAT"), "0");
}

}  // namespace
