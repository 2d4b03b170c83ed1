// The stock windows headless, opened from the item editor the way the user does
// (stock detail button, tools list), on a company copied from the template: the
// transfer, the correction, the history edit, the valuation, the stock check and
// the comparison with the year before write what their rules say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <QImage>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_ImmaginiArticolo.h"
#include "app/stock/U_PreOrdineFornitore.h"
#include "app/svcclient/ZWH.Hosting.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/stock/windows/U_FAspettoMerci.h"
#include "app/stock/windows/U_FCategorie.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FCaricoTampone.h"
#include "app/stock/windows/U_FEtichetteCarico.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/windows/U_FCassettoArticoli.h"
#include "app/stock/windows/U_FCassettoCarico.h"
#include "app/stock/windows/U_FRicercaCaricoScarico.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FListinoCliente.h"
#include "app/stock/windows/U_FControlloMagazzino.h"
#include "app/stock/windows/U_FStrumentiArticoli.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Menus.h"
#include "testing/CompanyTemplate.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {
// The extra-data boxes a card built, in column order.
std::vector<zel::ui::TEdit*> Caselle(zel::ui::TWinControl* box) {
    std::vector<zel::ui::TEdit*> v;
    for (int i = 0; i < box->ControlCount(); ++i)
        if (auto* e = dynamic_cast<zel::ui::TEdit*>(box->Controls(i))) v.push_back(e);
    return v;
}

// The history's grid row of a movement row by its quantity (-1 when none).
// A receipt row's cell by its field.
std::string CellaCarico(zelvora::TFCaricoMerci& fc, int riga, const std::string& campo) {
    for (int c = 0; c < fc.Griglia->ColumnCount(); ++c)
        if (fc.Griglia->Columns(c).FieldName == campo) return fc.Griglia->CellText(riga, c);
    ADD_FAILURE() << "no column " << campo;
    return {};
}

int RigaStoria(zelvora::TFRiepilogoGiacenza& g, int quan) {
    zel::db::Dataset& d = *g.DsStoria->DataSet();
    for (d.First(); !d.Eof(); d.Next())
        if (d.FieldByName("QUAN").AsCurrency() == zel::Currency::FromInt(quan)) return d.RecNo() - 1;
    return -1;
}

class Finestre : public FinestreMagazzinoDiProva {
protected:
    void TearDown() override {
        zelvora::MyClip().FermaNotifiche();
        FinestreMagazzinoDiProva::TearDown();
    }
    // The copy is confirmed by the clipboard's change notice.
    void NotificheAppunti() {
        zelvora::MyClip().AvviaNotifiche([this](const std::string& t) { avvisi.push_back(t); });
    }
    // The paste question is answered "OK" (clipboard cleared, as offered); its text is kept.
    void ConfermaIncolla(std::string& domanda) {
        runner->Expect([&domanda](TForm& form) {
            auto& d = dynamic_cast<zelvora::TFClipboardMSG&>(form);
            domanda = d.Testo->Caption();
            EXPECT_EQ(d.Caption(), "Incolla documento");
            EXPECT_TRUE(d.CancellaClipboard->Checked());
            d.BtnOk->Click();
        });
    }
    void SetUp() override {
        Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'Vite', 1, -1, 2, 0)",
                   "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 'CM', 10, 1, 1)"});
        Ambiente(messaggi);
    }
    zelvora::TFArticoli* Editor() {
        auto* f = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        f->Show();
        f->Mostra(10);
        return f;
    }
};

TEST_F(Finestre, StockDetailTransfersCorrectsAndEditsTheHistory) {
    zelvora::TFArticoli* ed = Editor();
    ed->BtnGiacenza->Click();
    auto* g = dynamic_cast<zelvora::TFRiepilogoGiacenza*>(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GrigliaStoria->RowCount(), 1);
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
    // "Sistema giacenza" lists both warehouses at their stock; the shop set to 1
    // and the store left alone: one SM of -3.
    runner->Expect([&](TForm& form) {
        auto& c = dynamic_cast<zelvora::TFCorreggiGiacenza&>(form);
        zel::db::Dataset& r = *c.DsSistema->DataSet();
        ASSERT_EQ(c.GrigliaSistema->RowCount(), 2);
        EXPECT_EQ(r.FieldByName("S_Q").AsCurrency(), zel::Currency::FromInt(6));
        ASSERT_TRUE(r.Locate("ID_M", zel::db::Value(2)));
        r.Edit();
        r.FieldByName("N_Q").SetValue(zel::Currency::FromInt(1));
        c.BtnSistema->Click();
    });
    g->BtnManuale->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(CAST(QUAN AS INTEGER) || '@' || ID_M) FROM CARICO_DET WHERE CS = 'SM'"), "-3@2");
    // The CM row of the history typed in its cell: 10 -> 12 moves stock by 2.
    const int cm = RigaStoria(*g, 10);
    ASSERT_GE(cm, 0);
    ASSERT_TRUE(g->GrigliaStoria->UserEditCell(cm, 3, "12"));
    g->DsStoria->DataSet()->Post();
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

// Hand-made rows take date, warehouse and price in their cells; a receipt row
// keeps its cells; an opening-stock row without header gets one, with every other.
TEST_F(Finestre, TheStockDetailEditsDateWarehouseAndPriceOfHandMadeRowsOnly) {
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (11, 11, 'Dado', 1, -1, 0)",
               "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (950, 10, 'RM', 3, 1, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (951, 11, 'RM', 5, 1, 1)",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (901, 'C', '2026-02-01')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 10, 'C', 7, 2, 1)"});
    zelvora::TFArticoli* ed = Editor();
    ed->BtnGiacenza->Click();
    auto* g = dynamic_cast<zelvora::TFRiepilogoGiacenza*>(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"));
    ASSERT_NE(g, nullptr);
    zel::db::Dataset& storia = *g->DsStoria->DataSet();
    // The receipt's row: no cell opens.
    g->GrigliaStoria->SetRow(RigaStoria(*g, 7));
    for (int c = 0; c < g->GrigliaStoria->ColumnCount(); ++c) EXPECT_FALSE(g->GrigliaStoria->CanEditCell(c)) << c;
    // The correction's row: price, warehouse and date, each written at once.
    g->GrigliaStoria->SetRow(RigaStoria(*g, 10));
    ASSERT_TRUE(g->GrigliaStoria->UserEditCell(RigaStoria(*g, 10), 4, "1,5"));
    storia.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(PREZZO AS NUMERIC(9,2)) FROM CARICO_DET WHERE ID_CARICO = 900"), "1.50");
    storia.Locate("QUAN", zel::db::Value(zel::Currency::FromInt(10)));
    storia.Edit();
    storia.FieldByName("ID_M").SetValue(2);
    storia.Post();
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_M || ':' || CAST(GIACENZA AS INTEGER)) FROM (SELECT ID_M, SUM(GIACENZA) AS GIACENZA "
                        "FROM GIACENZA WHERE ID_AAA = 10 GROUP BY ID_M ORDER BY ID_M)"),
              "1:10,2:10");
    storia.Locate("QUAN", zel::db::Value(zel::Currency::FromInt(10)));
    storia.Edit();
    storia.FieldByName("DATDOC").SetValue(zel::EncodeDate(2026, 3, 5));
    storia.Post();
    EXPECT_EQ(Valore(0, "SELECT DATDOC FROM CARICO WHERE ID_CARICO = 900"), "2026-03-05");
    // The opening-stock row without header: a new RM header of that date takes both items' rows.
    storia.Locate("QUAN", zel::db::Value(zel::Currency::FromInt(3)));
    storia.Edit();
    storia.FieldByName("DATDOC").SetValue(zel::EncodeDate(2026, 1, 1));
    storia.Post();
    EXPECT_EQ(Valore(0, "SELECT COUNT(DISTINCT R.ID_CARICO) || ' ' || MIN(C.DATDOC) || ' ' || MIN(C.CS) FROM CARICO_DET R "
                        "JOIN CARICO C ON C.ID_CARICO = R.ID_CARICO WHERE R.ID_CARICO_DET IN (950, 951)"),
              "1 2026-01-01 RM");
    // The history shows the new date and the stock did not move.
    ASSERT_TRUE(storia.Locate("QUAN", zel::db::Value(zel::Currency::FromInt(3))));
    EXPECT_EQ(storia.FieldByName("DATDOC").AsDateTime(), zel::EncodeDate(2026, 1, 1));
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "20");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Finestre, ToolsListRunsTheStockCheckAndTheYearComparison) {
    zelvora::TFArticoli* ed = Editor();
    ed->cxUtility->SetItemIndex(0);
    ed->BtnUtility->Click();
    auto* cm = dynamic_cast<zelvora::TFControlloMagazino*>(zelvora::IstanzaFinestra("TFControlloMagazino"));
    ASSERT_NE(cm, nullptr);
    Esegui(0, {"UPDATE AAA SET ORD_CLI = 5, ID_M = 0 WHERE ID_AAA = 10"});
    cm->BtnSistemaOrdCli->Click();
    cm->BtnMagInesistente->Click();
    cm->BtnRigenera->Click();
    cm->BtnRimanenze->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_CLI AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "0");
    EXPECT_EQ(Valore(0, "SELECT ID_M FROM AAA WHERE ID_AAA = 10"), "1");
    EXPECT_EQ(messaggi, (std::vector<std::string>{"ho sistemato l'ordinato a Cliente", "Sistemati i magazzini fantasma"}));
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Ricrea filtro categorie"));
    ed->BtnUtility->Click();
    EXPECT_EQ(messaggi.back(), "Fatto!");
    // The item is missing in the year before: the comparison lists it and copies it there.
    ed->cxUtility->SetItemIndex(ed->cxUtility->Items().IndexOf("Controllo articoli anni precedenti"));
    ed->BtnUtility->Click();
    auto* cf = dynamic_cast<zelvora::TFArticoliAnnoPrecedente*>(zelvora::IstanzaFinestra("TFArticoliAnnoPrecedente"));
    ASSERT_NE(cf, nullptr);
    cf->BtnCarica->Click();
    ASSERT_EQ(cf->Griglia->RowCount(), 1);
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const std::vector<std::string> anno{"ID_AAA", "Cod Alfa", "Cod Num", "Descrizione"};
    EXPECT_EQ(BandeDi(*cf->Griglia),
              (B{{"INDICE", {"ID"}}, {"Anno precedente", anno}, {"Anno in corso", anno}, {"Differenze", anno}}));
    EXPECT_EQ(cf->Griglia->FooterText(0), "1") << "the rows listed";
    // Missing in the year before: the key mark set, the codes' marks too (a missing side reads as empty).
    EXPECT_EQ(cf->Griglia->Columns(9).FieldName, "D_ID_AAA");
    EXPECT_FALSE(cf->Griglia->CellText(0, 9).empty());
    EXPECT_EQ(cf->Griglia->CellText(0, 9), cf->Griglia->CellText(0, 12));
    cf->BtnVersoPrecedente->Click();
    EXPECT_EQ(messaggi.back(), "Elaborato con successo N:1/1");
    EXPECT_EQ(Valore(1, "SELECT DES FROM AAA WHERE ID_AAA = 10"), "Vite");
    cf->BtnCarica->Click();
    EXPECT_EQ(cf->Griglia->RowCount(), 0);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Finestre, AnOfficialPriceInDiscountModeRederivesPurchaseAndLists) {
    Esegui(0, {"UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (1, 'Ufficiale', 1, -1) MATCHING (ID_LISTINO)",
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, ACQ, CLIENTE) VALUES (2, 'Rivenditori', 0, -1) MATCHING (ID_LISTINO)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 50)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 2, 40)",
               "UPDATE AAA SET RICARICO = 1, ACQ = 30, ID_IVA = 7 WHERE ID_AAA = 10"});  // the template's 22 %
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
    EXPECT_EQ(r->Griglia->RowCount(), 0);  // nothing before a criterion
    r->Data->SetText("03/02/2026");
    EXPECT_EQ(r->Griglia->RowCount(), 2 - 1);  // the receipt without rows is not listed
    r->Data->SetText("");
    r->NDOC->SetText("77");
    ASSERT_EQ(r->Griglia->RowCount(), 1);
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
    EXPECT_EQ(std::to_string(f->DsAspetti->DataSet()->FieldByName("ID_ASPM").AsInteger()), id);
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
    // A discount with a term that cannot be read is refused, not taken as none.
    fc->Sconto->SetText("25x");
    const std::size_t mostrati = ScriptedDialogPort().Shown().size();
    ScriptedDialogPort().Answer(mrOk);
    fc->BtnAggiungi->Click();
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), mostrati + 1);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 25x");
    EXPECT_TRUE(fc->Carico().Righe().empty());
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

// The receipt's navigator walks the receipts in key order and "Aggiorna" reads the
// one shown again; with changes not saved the user is asked first, and "No" keeps
// them. The rows show the item's codes, unit, category, extra fields, the
// supplier's code, its fee (in the amount and kept by the item) and its stock.
TEST_F(Finestre, TheReceiptNavigatorWalksTheReceiptsAndTheRowsShowTheItem) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO CARICO (ID_CARICO, ID_FOR, CS, DATDOC, NDOC) VALUES (901, 7, 'C', '2026-01-11', 1)",
               "INSERT INTO CARICO (ID_CARICO, ID_FOR, CS, DATDOC, NDOC) VALUES (902, 7, 'C', '2026-01-12', 2)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'C', 4, 2.5, 1)",
               "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ) VALUES (70, 10, 7, 'F-VITE', 2.5)",
               "UPDATE AAA SET CODA = 'VT', CODN = '8001', CHAR1 = 'inox', RAEE = 0.5, "
               "ID_UM = (SELECT MIN(ID_UM) FROM UM) WHERE ID_AAA = 10"});
    bool abbandona = true;
    a.Chiedi = [&](const std::string& d) { domande.push_back(d); return abbandona; };
    zelvora::ImpostaAmbienteMagazzino(a);
    CartellaProgramma();
    zel::ScopeGuard via([] { ::unsetenv("ZELVORA_DIR"); });
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->ZelBmp(), nullptr);
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    ASSERT_NE(fc, nullptr);
    fc->Show();
    // The navigator, drawer and print buttons wear the standard faces.
    zelvora::TZelBmp& bmp = *main->ZelBmp();
    for (auto [b, figura] : {std::pair{fc->BtnPrimo, &bmp.Primo()}, {fc->BtnPrec, &bmp.Precedente()},
                             {fc->BtnSucc, &bmp.Seguente()}, {fc->BtnUltimo, &bmp.Ultimo()},
                             {fc->BtnAggiorna, &bmp.BtnRefresh()}, {fc->BtnCassetto, &bmp.BtnCassetto()},
                             {fc->BtnStampa, &bmp.BtnStampa()}}) {
        EXPECT_FALSE(figura->Empty()) << b->Name();
        EXPECT_EQ(b->AnimGlyph(), *figura) << b->Name();
    }
    ASSERT_EQ(fc->Carico().Testata().ID_CARICO, 902);  // the last receipt
    EXPECT_EQ(fc->FORNITORE->Text(), "Ferramenta Srl") << "a receipt shown names its supplier";
    const auto cella = [&](const char* campo) { return CellaCarico(*fc, 0, campo); };
    std::vector<std::string> titoli;
    for (int c = 0; c < fc->Griglia->ColumnCount(); ++c)
        if (fc->Griglia->Columns(c).Visible) titoli.push_back(fc->Griglia->Columns(c).TitleCaption());
    for (const char* t : {"Cod. alfanumerico", "Cod. numerico", "U.m.", "Categoria", "Aggiorno listini?", "Articolo char1",
                          "Codice fornitore", "RAEE", "Giacenza"})
        EXPECT_NE(std::find(titoli.begin(), titoli.end(), t), titoli.end()) << t;
    EXPECT_EQ(cella("CODA"), "VT");
    EXPECT_EQ(cella("CODN"), "8001");
    EXPECT_EQ(cella("AAACHAR1"), "inox");
    EXPECT_EQ(cella("CODF"), "F-VITE");
    EXPECT_FALSE(cella("ID_UM").empty());
    EXPECT_EQ(fc->TOT_IMPONIBILE->Text(), "12,00");  // 4 x (2,50 + 0,50)
    // The fee typed on the row is the item's at once.
    zel::db::Dataset& righe = *fc->DsRighe->DataSet();
    righe.Edit();
    righe.FieldByName("RAEE").SetValue(zel::Currency::FromInt(1));
    righe.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(RAEE * 100 AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "100");
    EXPECT_EQ(fc->TOT_IMPONIBILE->Text(), "14,00");

    fc->BtnPrec->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 901);
    fc->BtnPrimo->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 900);
    EXPECT_EQ(fc->FORNITORE->Text(), Valore(0, "SELECT F.RAG FROM CARICO C LEFT JOIN FORN F ON F.ID_FOR = C.ID_FOR "
                                               "WHERE C.ID_CARICO = 900"));
    fc->BtnPrec->Click();  // nothing before the first
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 900);
    fc->BtnSucc->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 901);
    fc->BtnUltimo->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 902);
    EXPECT_TRUE(domande.empty());

    // Another workstation changes the receipt: "Aggiorna" shows it as it is now.
    Esegui(0, {"UPDATE CARICO SET NDOC = 22 WHERE ID_CARICO = 902",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'C', 1, 2.5, 1)"});
    fc->BtnAggiorna->Click();
    EXPECT_EQ(fc->NDOC->Text(), "22");
    EXPECT_EQ(fc->Griglia->RowCount(), 2);

    // A change not saved: the user is asked, and "No" keeps the receipt as it is.
    fc->NOTE->SetText("consegna parziale");
    abbandona = false;
    fc->BtnPrimo->Click();
    EXPECT_EQ(domande, (std::vector<std::string>{"Il carico non è stato salvato: abbandonare le modifiche?"}));
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 902);
    EXPECT_EQ(fc->NOTE->Text(), "consegna parziale");
    abbandona = true;
    fc->BtnPrimo->Click();
    EXPECT_EQ(fc->Carico().Testata().ID_CARICO, 900);
    fc->Close();
}

// Rows the database did not keep after the save (an installation's trigger took
// them away) go to the unsaved-rows buffer, which cannot be closed but by "Salva i
// record"; that writes each again with its own key. A row the database holds by
// then fails with its message, the others are still written, and the failed one
// stays in the buffer for another try.
TEST_F(Finestre, RowsTheDatabaseDidNotKeepGoToTheBufferAndAreWrittenFromThere) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')", "UPDATE AAA SET CODA = 'VT' WHERE ID_AAA = 10"});
    Esegui(0, {"CREATE TRIGGER PROVA_SPARISCE FOR CARICO_DET AFTER INSERT POSITION 99 AS BEGIN "
               "IF (NEW.QUAN IN (13, 14) AND NOT EXISTS (SELECT 1 FROM APP WHERE ID = 9900 + NEW.QUAN)) THEN BEGIN "
               "DELETE FROM CARICO_DET WHERE ID_CARICO_DET = NEW.ID_CARICO_DET; "
               "INSERT INTO APP (ID, VARIE) VALUES (9900 + NEW.QUAN, '1'); END END"});
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->Show();
    fc->BtnNuovo->Click();
    fc->ID_FOR->SetText("7");
    fc->NDOC->SetText("31");
    for (const char* q : {"13", "14", "2"}) {
        fc->Articolo->SetText("VT");
        fc->Quantita->SetText(q);
        fc->BtnAggiungi->Click();
    }
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE QUAN IN (13, 14)"), "0");
    auto* t = dynamic_cast<zelvora::TFCaricoTampone*>(zelvora::IstanzaFinestra("TFCaricoTampone"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Visible());
    EXPECT_EQ(t->Caption(), "Carico memoria tampone");
    ASSERT_EQ(t->Griglia->RowCount(), 2);
    EXPECT_EQ(t->Griglia->Columns(0).TitleCaption(), "Articolo");
    EXPECT_NE(t->Griglia->CellText(0, 0).find("Vite"), std::string::npos);

    ScriptedDialogPort().Answer(mrOk);
    t->Close();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Fare click sul pulsante in fondo per chiudere !");
    EXPECT_TRUE(t->Visible());

    // Meanwhile the row of 13 was written by hand with its key: its copy fails.
    const std::string righe = fc->Carico().Testata().ID_CARICO > 0 ? std::to_string(fc->Carico().Testata().ID_CARICO) : "0";
    const int chiave13 = fc->Carico().Righe()[0].ID_CARICO_DET;
    Esegui(0, {"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (" +
               std::to_string(chiave13) + ", " + righe + ", 10, 'C', 13, 1, 1)"});
    const std::size_t prima = ScriptedDialogPort().Shown().size();
    for (int i = 0; i < 2; ++i) ScriptedDialogPort().Answer(mrOk);
    t->BtnSalva->Click();
    ASSERT_EQ(ScriptedDialogPort().Shown().size(), prima + 2);
    EXPECT_NE(ScriptedDialogPort().Shown()[prima].request.text.find("Errore nell'inserimento del record"), std::string::npos);
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Non inseriti 1 records su 2: restano nella memoria tampone");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE QUAN IN (13, 14)"), "2");
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "39");  // 10 + 13 + 14 + 2
    ASSERT_EQ(t->Griglia->RowCount(), 1);
    EXPECT_TRUE(t->Visible());

    // Once the hand-made row is gone again, the buffer writes its row and closes.
    Esegui(0, {"DELETE FROM CARICO_DET WHERE ID_CARICO_DET = " + std::to_string(chiave13)});
    ScriptedDialogPort().Answer(mrOk);
    t->BtnSalva->Click();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Inseriti i records spariti !");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO_DET = " + std::to_string(chiave13)), "1");
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCaricoTampone"), nullptr);  // closed and freed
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
    // The second line offers only the categories on the e-shop.
    Esegui(0, {"UPDATE CAT SET CAT1 = 1 WHERE ID_CAT = 502"});
    ed->Mostra(10);
    ASSERT_EQ(ed->Categoria1->Items().Count(), 2);
    EXPECT_EQ(ed->Categoria1->Items()[1], "Casa->Cucina");
    ed->Categoria1->SetItemIndex(1);
    ed->Categoria1Change();
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_CAT1 FROM AAA WHERE ID_AAA = 10"), "502");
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

TEST_F(Finestre, VariantsSerialAndExtraFieldsAreSavedWithTheItem) {
    Esegui(0, {"INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ORD) VALUES (1, 'S', 1)",
               "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ORD) VALUES (2, 'M', 2)",
               "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (1, 'Rosso')",
               "INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (1, 'SN', 6, '0', 7, 'Matricole')",
               "ALTER TABLE AAA_AGG ADD NOTA VARCHAR(20)"});
    zelvora::TFArticoli* ed = Editor();
    ASSERT_EQ(ed->GrigliaMatrice->ColumnCount(), 1);  // no children: the colour column alone
    EXPECT_EQ(ed->GrigliaMatrice->RowCount(), 0);
    // Two sizes of one colour; the same combination again is refused.
    for (int taglia : {1, 2, 1}) {
        ed->NuovaTaglia->SetItemIndex(taglia);
        ed->NuovoColore->SetItemIndex(1);
        ed->BtnAggiungiVariante->Click();
    }
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("esiste già"), std::string::npos);
    avvisi.clear();
    ASSERT_EQ(ed->TabellaVarianti->RowCount(), 2);
    ASSERT_TRUE(ed->TabellaVarianti->UserEditCell(0, 0, "vite-s"));
    ASSERT_TRUE(ed->TabellaVarianti->UserEditCell(1, 2, "3,5"));
    ASSERT_TRUE(ed->TabellaVarianti->UserEditCell(1, 3, "2"));
    ASSERT_FALSE(ed->TabellaVarianti->CanEditCell(4));  // the size is the child's identity
    ed->NSERIE->SetItemIndex(1);
    ed->NSERIEChange();
    EXPECT_EQ(ed->ESEMPIO->Caption(), "SN0007");
    ASSERT_EQ(Caselle(ed->sbAggiuntivi).size(), 1u);
    Caselle(ed->sbAggiuntivi)[0]->SetText("scaffale 3");
    ed->CHAR1->SetText("blu");
    ed->DATA1->SetText("15/03/2026");
    ed->LOGIC1->SetChecked(true);
    ed->NOVITA->SetChecked(false);
    ed->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;

    EXPECT_EQ(Valore(0, "SELECT ID_PADRE FROM AAA WHERE ID_AAA = 10"), "0");
    EXPECT_EQ(Valore(0, "SELECT ID_NSERIE FROM AAA WHERE ID_AAA = 10"), "1");
    EXPECT_EQ(Valore(0, "SELECT NOTA FROM AAA_AGG WHERE ID_AAA = 10"), "scaffale 3");
    EXPECT_EQ(Valore(0, "SELECT CHAR1 || '/' || CAST(DATA1 AS VARCHAR(10)) || '/' || LOGIC1 || '/' || COALESCE(NOVITA, 0) "
                        "FROM AAA WHERE ID_AAA = 10"),
              "blu/2026-03-15/1/0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND D = 0"), "2");
    EXPECT_EQ(Valore(0, "SELECT CODA FROM AAA WHERE ID_PADRE = 10 AND ID_TAGLIA = 1"), "VITE-S");
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS VARCHAR(20)) || '/' || ID_M FROM AAA WHERE ID_PADRE = 10 AND ID_TAGLIA = 2"),
              "3.50000/2");
    // Each child has a price row at 0 for every default list, nothing else of the parent.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LISTINI_AAA L JOIN AAA A ON A.ID_AAA = L.ID_AAA WHERE A.ID_PADRE = 10"),
              std::to_string(2 * std::stoi(Valore(0, "SELECT COUNT(*) FROM NOME_LISTINI WHERE PREDEFINITO = 1"))));
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LISTINI_AAA L JOIN AAA A ON A.ID_AAA = L.ID_AAA "
                        "WHERE A.ID_PADRE = 10 AND L.LISTINO <> 0"), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND DES IS NOT NULL"), "0");

    // Reread: one colour row, a column per size; a deleted child leaves the table
    // at the save and keeps its cell in the matrix.
    Esegui(0, {"UPDATE COLORI SET COD_COLORE = 255 WHERE ID_COLORI = 1"});
    ed->Mostra(10);
    ASSERT_EQ(ed->GrigliaMatrice->ColumnCount(), 3);
    EXPECT_EQ(ed->GrigliaMatrice->Columns(1).TitleCaption(), "S");
    EXPECT_EQ(ed->GrigliaMatrice->FixedColumnCount(), 1) << "the colours stay at the left of the sizes";
    EXPECT_EQ(ed->GrigliaMatrice->Bands(0).Caption, "Taglie");
    EXPECT_EQ(ed->GrigliaMatrice->CellText(0, 0), "Rosso");
    // The colour's code paints its name and its sizes, in a text colour that reads on it.
    const zel::ui::TCellStyle rosso{static_cast<zel::ui::TColor>(255), zel::ui::clWhite};
    EXPECT_EQ(ed->GrigliaMatrice->CellStyle(0, 0), rosso);
    EXPECT_EQ(ed->GrigliaMatrice->CellStyle(0, 2), rosso);
    EXPECT_EQ(Caselle(ed->sbAggiuntivi)[0]->Text(), "scaffale 3");
    EXPECT_EQ(ed->NSERIE->ItemIndex(), 1);
    // A child's stock detail: a child without movements has no history.
    ed->TabellaVarianti->SetRow(0);
    ed->BtnGiacenzaVariante->Click();
    auto* g = dynamic_cast<zelvora::TFRiepilogoGiacenza*>(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GrigliaStoria->RowCount(), 0);
    // A new category for the parent goes to its children when the user agrees.
    Esegui(0, {"INSERT INTO CAT (ID_CAT, PADRE, ORDINE) VALUES (501, -1, 1)",
               "INSERT INTO CAT_DES (ID_CAT, ID_LING, D_BREVE) VALUES (501, 0, 'Casa')"});
    ed->Mostra(10);
    ed->Categoria->SetItemIndex(1);
    ed->CategoriaChange();
    ed->BtnSalva->Click();
    EXPECT_EQ(domande.back(), "Modificare la categoria anche negli articoli figli?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND ID_CAT = 501"), "2");
    ed->TabellaVarianti->SetRow(1);
    ed->BtnEliminaVariante->Click();
    EXPECT_EQ(domande.back(), "cancellare la variante selezionata ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND D = 1"), "0");  // not before the save
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10 AND D = 1 AND ID_TAGLIA = 2"), "1");
    ed->Mostra(10);
    EXPECT_EQ(ed->TabellaVarianti->RowCount(), 1);
    EXPECT_EQ(ed->GrigliaMatrice->ColumnCount(), 3);
    // A spare text opens as an address only through the allow-list: a script is refused.
    avvisi.clear();
    ed->CHAR1->SetText("javascript:alert(1)");
    ed->CHAR1->DblClick();
    EXPECT_EQ(avvisi.size(), 1u);
}

TEST_F(Finestre, AFailingExtraFieldUndoesTheWholeSave) {
    Esegui(0, {"INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ORD) VALUES (1, 'S', 1)",
               "ALTER TABLE AAA_AGG ADD PEZZI INTEGER"});
    zelvora::TFArticoli* ed = Editor();
    ed->NuovaTaglia->SetItemIndex(1);
    ed->BtnAggiungiVariante->Click();
    ed->DES->SetText("Vite lunga");
    Caselle(ed->sbAggiuntivi)[0]->SetText("tanti");
    ed->BtnSalva->Click();
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_NE(messaggi[0].find("PEZZI"), std::string::npos) << messaggi[0];
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "0");
    EXPECT_EQ(Valore(0, "SELECT DES FROM AAA WHERE ID_AAA = 10"), "Vite");
    // The child waits in the editor for the corrected save.
    Caselle(ed->sbAggiuntivi)[0]->SetText("12");
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA WHERE ID_PADRE = 10"), "1");
    EXPECT_EQ(Valore(0, "SELECT PEZZI FROM AAA_AGG WHERE ID_AAA = 10"), "12");
}

TEST_F(Finestre, TheStockPageListsTheItemsBatches) {
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE) VALUES (70, 10, 'L-2026-1', '2026-02-01', 'X1')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (71, 10, 'L-2026-2', '2026-03-01')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) VALUES (900, 10, 'CM', 4, 1, 1, 70)"});
    zelvora::TFArticoli* ed = Editor();
    // Read only while the "Magazzino" page is shown.
    const int pagina = ed->PagMagazzino->PageIndex();
    const int altra = pagina == 0 ? 1 : 0;
    if (ed->Pagine->ActivePage() == ed->PagMagazzino) {
        ASSERT_TRUE(ed->Pagine->UserSelectPage(altra));
    }
    EXPECT_EQ(ed->GrigliaLotti->RowCount(), 0);
    ed->Mostra(10);
    EXPECT_EQ(ed->GrigliaLotti->RowCount(), 0) << "an item shown elsewhere reads no batches";
    ASSERT_TRUE(ed->Pagine->UserSelectPage(pagina));
    ASSERT_EQ(ed->GrigliaLotti->RowCount(), 2);
    EXPECT_EQ(ed->GrigliaLotti->CellText(0, 0), "L-2026-1");
    EXPECT_EQ(ed->GrigliaLotti->CellText(0, 1), "01/02/2026");
    EXPECT_NE(ed->GrigliaLotti->CellText(0, 4).find('4'), std::string::npos);
    EXPECT_NE(ed->GrigliaLotti->CellText(1, 4).find('0'), std::string::npos);  // an empty batch is listed too
    // While shown, the item shown again brings its batches with it.
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO) VALUES (72, 10, 'L-2026-3')"});
    ed->Mostra(10);
    EXPECT_EQ(ed->GrigliaLotti->RowCount(), 3);
    ASSERT_TRUE(ed->Pagine->UserSelectPage(altra));
    EXPECT_EQ(ed->GrigliaLotti->RowCount(), 0) << "left, the page lets its batches go";
}

// The stock page: a row per warehouse (a new one at 0, written at its post, its
// location edited by key), a "..." per stock value, the variants' total, and
// nothing of it for an item not saved yet.
TEST_F(Finestre, TheStockPageKeepsWarehouseRowsAndValuesOneCostAtATime) {
    zelvora::TFArticoli* ed = Editor();
    ASSERT_EQ(ed->GrigliaGiacenze->RowCount(), 1);
    EXPECT_NE(ed->GrigliaGiacenze->FooterText(2).find("10"), std::string::npos);
    EXPECT_FALSE(ed->LabGiacenzaFigli->Visible());  // no parent: no variants' total
    zel::db::Dataset& g = *ed->DsGiacenze->DataSet();
    g.Append();
    EXPECT_EQ(g.FieldByName("GIACENZA").AsCurrency(), zel::Currency{});
    g.FieldByName("ID_M").SetValue(2);
    g.FieldByName("UBICAZ").SetValue(std::string("A1"));
    g.Post();
    const std::string chiave = g.FieldByName("ID_GIA").AsString();
    EXPECT_FALSE(chiave.empty());
    EXPECT_EQ(Valore(0, "SELECT ID_GIA || '/' || UBICAZ || '/' || CAST(GIACENZA AS INTEGER) FROM GIACENZA "
                        "WHERE ID_AAA = 10 AND ID_M = 2"),
              chiave + "/A1/0");
    g.Edit();
    g.FieldByName("UBICAZ").SetValue(std::string("SCAFFALE12"));  // a location takes 10 characters
    g.Post();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) || '/' || MAX(UBICAZ) FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 2"),
              "1/SCAFFALE12");
    EXPECT_EQ(Valore(0, "SELECT CAST(SUM(GIACENZA) AS INTEGER) FROM GIACENZA WHERE ID_AAA = 10"), "10");
    // A row naming no warehouse is refused, not written.
    g.Append();
    g.FieldByName("UBICAZ").SetValue(std::string("C3"));
    g.Post();
    EXPECT_EQ(avvisi.back(), "Indicare il magazzino della giacenza");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = 10"), "2");

    // Each value button computes and stores its own value only.
    Esegui(0, {"UPDATE AAA SET CMEDIO = 0, FIFO = 0, LIFO = 0 WHERE ID_AAA = 10"});
    ed->cxBtnFIFO->Click();
    EXPECT_EQ(ed->FIFO->Text(), "10,00");
    EXPECT_EQ(Valore(0, "SELECT CAST(FIFO AS INTEGER) || '/' || CAST(CMEDIO AS INTEGER) FROM AAA WHERE ID_AAA = 10"),
              "10/0");
    ed->cxBtnCMEDIO->Click();
    ed->cxBtnLIFO->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(CMEDIO AS INTEGER) || '/' || CAST(LIFO AS INTEGER) FROM AAA WHERE ID_AAA = 10"),
              "10/10");

    // A parent shows its children's total stock in parentheses.
    Esegui(0, {"UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, GIACENZA) VALUES (11, 11, 'Vite M', 1, 10, 0, 3)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, GIACENZA) VALUES (12, 12, 'Vite L', 1, 10, 0, 4.5)"});
    ed->Mostra(10);
    EXPECT_TRUE(ed->LabGiacenzaFigli->Visible());
    EXPECT_EQ(ed->LabGiacenzaFigli->Caption(), "(7,50)");
    EXPECT_EQ(ed->FIFO->Text(), "10,00");  // the stored values are shown with the item

    // A new item: no rows, no value or summary buttons; the stock button opens nothing.
    ed->NuovoClick();
    EXPECT_EQ(ed->GrigliaGiacenze->RowCount(), 0);
    EXPECT_TRUE(ed->GrigliaGiacenze->ReadOnly());
    for (zelvora::ZelBitBtn* b : {ed->cxBtnCMEDIO, ed->cxBtnFIFO, ed->cxBtnLIFO, ed->butORD_FOR, ed->butORD_CLI})
        EXPECT_FALSE(b->Enabled());
    ASSERT_EQ(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"), nullptr);
    ed->BtnGiacenza->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRiepilogoGiacenza"), nullptr);
    ed->Mostra(10);
    EXPECT_TRUE(ed->cxBtnFIFO->Enabled());
    EXPECT_FALSE(ed->GrigliaGiacenze->ReadOnly());
}

// The stock page's reorder data are typed and saved with the item, which keeps the
// stock the triggers moved meanwhile; the reorder proposal then proposes the item
// and dates its line the delivery days ahead.
TEST_F(Finestre, TheStockPageSavesTheReorderDataAndTheProposalUsesThem) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')", "UPDATE AAA SET FOR_PRE = 7 WHERE ID_AAA = 10"});
    zelvora::TFArticoli* ed = Editor();
    EXPECT_EQ(ed->RIORD->Text(), "0,00");
    EXPECT_FALSE(ed->SOTTSC->Checked());
    ed->RIORD->SetText("25");
    ed->SCORTA->SetText("20,125");
    ed->SOTTSC->SetChecked(true);
    ed->EVAS->SetText("7");
    // Another workstation receives 5 more while the card is open.
    Esegui(0, {"INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 'CM', 5, 1, 1)"});
    ed->SalvaClick();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    EXPECT_EQ(Valore(0, "SELECT CAST(RIORD AS INTEGER) || '/' || CAST(SCORTA * 1000 AS INTEGER) || '/' || SOTTSC || '/' || "
                        "EVAS || '/' || CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"),
              "25/20125/1/7/15");
    ed->Mostra(10);
    EXPECT_EQ(ed->RIORD->Text(), "25,00");
    EXPECT_EQ(ed->SCORTA->Text(), "20,1250");
    EXPECT_EQ(ed->EVAS->Text(), "7");
    EXPECT_TRUE(ed->SOTTSC->Checked());
    EXPECT_EQ(ed->GIACENZA->Text(), "15,00");

    zelvora::TPreOrdineFornitore proposta(a.Record);
    proposta.Apri();
    ASSERT_EQ(proposta.Fornitori().size(), 1u);
    ASSERT_EQ(proposta.Articoli(0).size(), 1u);
    EXPECT_EQ(proposta.Articoli(0)[0].ID_AAA, 10);
    proposta.Scegli(0, true);
    const zel::TDateTime oggi = zel::EncodeDate(2026, 5, 4);
    const zelvora::TEsitoPreOrdine e =
        proposta.Genera(oggi, std::stoi(Valore(0, "SELECT FIRST 1 ID_NOMEDOC FROM NOMEDOC WHERE ID_TIPODOC = 8")), 0);
    ASSERT_EQ(e.Ordini.size(), 1u) << (e.Errori.empty() ? "" : e.Errori.front());
    EXPECT_EQ(Valore(0, "SELECT DATACON FROM ORDFDET WHERE ID_AAA = 10"), "2026-05-11");

    // A number the program cannot read is refused and nothing is saved.
    ed->EVAS->SetText("una settimana");
    ScriptedDialogPort().Answer(mrOk);
    ed->SalvaClick();
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido per Evasione gg.: una settimana");
    EXPECT_EQ(Valore(0, "SELECT EVAS FROM AAA WHERE ID_AAA = 10"), "7");
}

TEST_F(Finestre, APictureChosenForASlotReplacesItsFilesInThePictureFolder) {
    namespace fs = std::filesystem;
    const fs::path cartella = fs::temp_directory_path() / ("zel_foto_" + std::to_string(::getpid()));
    fs::remove_all(cartella);
    fs::create_directories(cartella / "origine");
    const std::string bmp = (cartella / "origine" / "vite.bmp").string();
    TBitmap(4, 3, 0xFFFF0000u).SaveToFile(bmp);
    const std::string png = (cartella / "origine" / "Vite.PNG").string();
    {
        std::ofstream f(png, std::ios::binary);
        f << "\x89PNG\r\n\x1a\n";
    }
    a.Record.BmpDir = cartella.string() + "/";
    zelvora::ImpostaAmbienteMagazzino(a);
    auto scelte = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(scelte);
    zelvora::TFArticoli* ed = Editor();
    auto byte0 = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        const int primo = f.get();
        return std::make_pair(primo, f.get());
    };

    // A bitmap is stored as JPEG under the slot's name.
    scelte->Answers = {bmp};
    ed->BtnApriImmagine->Click();
    ASSERT_TRUE(fs::exists(cartella / "A1000010.jpg"));
    EXPECT_EQ(byte0(cartella / "A1000010.jpg"), std::make_pair(0xFF, 0xD8));
    EXPECT_EQ(ed->LabFormato->Caption(), "");
    EXPECT_FALSE(ed->Foto->Picture().Empty());
    // A PNG replaces it; its extension is stored in lower case, so it is found again.
    scelte->Answers = {png};
    ed->BtnApriImmagine->Click();
    EXPECT_FALSE(fs::exists(cartella / "A1000010.jpg"));
    EXPECT_TRUE(fs::exists(cartella / "A1000010.png"));
    EXPECT_EQ(ed->LabFormato->Caption(), "Formato immagine non idoneo per internet");
    // Choosing the slot's own file again keeps it.
    scelte->Answers = {(cartella / "A1000010.png").string()};
    ed->BtnApriImmagine->Click();
    EXPECT_TRUE(fs::exists(cartella / "A1000010.png"));
    // The second slot is separate; deleting empties only the slot shown.
    ed->SlotImmagine->SetItemIndex(1);
    ed->SlotImmagineChange();
    EXPECT_TRUE(ed->Foto->Picture().Empty());
    scelte->Answers = {bmp};
    ed->BtnApriImmagine->Click();
    ed->BtnCancellaImmagine->Click();
    EXPECT_FALSE(fs::exists(cartella / "A2000010.jpg"));
    EXPECT_TRUE(fs::exists(cartella / "A1000010.png"));
    // Without a description nothing is asked.
    ed->DES->SetText(" ");
    ed->BtnApriImmagine->Click();
    EXPECT_EQ(messaggi.back(), "Prima di scegliere un'immagine inserire la descrizione dell'articolo !");
    EXPECT_EQ(scelte->Asked.size(), 4u);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    SetFileDialogPort(nullptr);
    fs::remove_all(cartella);
}

namespace {
std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
}  // namespace

// "Copia" and "Incolla" of the picture page act on the slot shown: a pasted
// bitmap becomes the slot's only file, a JPEG of quality 80 that decodes.
TEST_F(Finestre, ItemPicturesCopiedAndPastedThroughTheClipboard) {
    namespace fs = std::filesystem;
    const fs::path cartella = fs::temp_directory_path() / ("zel_fotoapp_" + std::to_string(::getpid()));
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    {
        std::ofstream f(cartella / "A1000010.png", std::ios::binary);
        f << "\x89PNG\r\n\x1a\n";
    }
    a.Record.BmpDir = cartella.string() + "/";
    zelvora::ImpostaAmbienteMagazzino(a);
    auto appunti = std::make_shared<MemoryClipboard>();
    SetClipboardPort(appunti);
    zelvora::TFArticoli* ed = Editor();

    // Nothing on the clipboard: told so, the slot untouched.
    ed->BtnIncollaImmagine->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi.back(), "Gli appunti non contengono un'immagine");
    EXPECT_TRUE(fs::exists(cartella / "A1000010.png"));
    avvisi.clear();

    // A wide bitmap replaces the slot's PNG with a JPEG of the full picture.
    TBitmap largo(1000, 500, 0xFF2040C0u);
    largo.SetPixel(999, 499, 0xFFFFFFFFu);
    TPicture p;
    p.Assign(largo);
    appunti->SetAsPicture(p);
    ed->BtnIncollaImmagine->Click();
    EXPECT_FALSE(fs::exists(cartella / "A1000010.png"));
    ASSERT_TRUE(fs::exists(cartella / "A1000010.jpg"));
    const QImage decodificata(QString::fromStdString((cartella / "A1000010.jpg").string()));
    ASSERT_FALSE(decodificata.isNull());
    EXPECT_EQ(decodificata.width(), 1000);
    EXPECT_EQ(decodificata.height(), 500);
    const QColor c = decodificata.pixelColor(10, 10);
    EXPECT_NEAR(c.red(), 0x20, 6);
    EXPECT_NEAR(c.blue(), 0xC0, 6);
    EXPECT_EQ(ed->Foto->Width(), 264);
    EXPECT_EQ(ed->Foto->Height(), 132);
    EXPECT_EQ(ed->LabFormato->Caption(), "");
    EXPECT_EQ(ed->Immagine->Caption(), "Immagine: " + (cartella / "A1000010.jpg").string());

    // "Copia" puts the slot's stored picture on the clipboard; pasted into the
    // second slot the JPEG is kept byte for byte.
    appunti->SetAsPicture(TPicture{});
    ed->BtnCopiaImmagine->Click();
    ASSERT_EQ(appunti->AsPicture().Format(), TPictureFormat::Jpeg);
    EXPECT_EQ(appunti->AsPicture().Encoded(), Bytes(cartella / "A1000010.jpg"));
    ed->SlotImmagine->SetItemIndex(1);
    ed->SlotImmagineChange();
    EXPECT_EQ(ed->Foto->Width(), 264);
    EXPECT_EQ(ed->Foto->Height(), 258);
    ed->BtnIncollaImmagine->Click();
    EXPECT_EQ(Bytes(cartella / "A2000010.jpg"), Bytes(cartella / "A1000010.jpg"));

    // The picture's pop-up menu does the same.
    ASSERT_NE(ed->Foto->PopupMenu(), nullptr);
    appunti->SetAsPicture(TPicture{});
    ed->Foto->PopupMenu()->Items()->Items(0)->Click();
    EXPECT_EQ(appunti->AsPicture().Encoded(), Bytes(cartella / "A2000010.jpg"));
    // An empty slot copies nothing: the clipboard keeps what it had.
    ed->SlotImmagine->SetItemIndex(2);
    ed->SlotImmagineChange();
    ed->BtnCopiaImmagine->Click();
    EXPECT_EQ(appunti->AsPicture().Format(), TPictureFormat::Jpeg);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    SetClipboardPort(nullptr);
    fs::remove_all(cartella);
}

TEST_F(Finestre, ACategoryPictureCopiedAndPastedThroughTheClipboard) {
    namespace fs = std::filesystem;
    const fs::path cartella = fs::temp_directory_path() / ("zel_catapp_" + std::to_string(::getpid()));
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    {
        std::ofstream f(cartella / "CAT501.gif", std::ios::binary);
        f.write("GIF89a\x07\x00\x03\x00", 10);
    }
    a.Record.BmpDir = cartella.string() + "/";
    zelvora::ImpostaAmbienteMagazzino(a);
    auto appunti = std::make_shared<MemoryClipboard>();
    SetClipboardPort(appunti);
    Esegui(0, {"INSERT INTO CAT (ID_CAT, PADRE, ORDINE, CAT1) VALUES (501, -1, 1, 0)",
               "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (9001, 501, 0, 'Casa')"});
    auto* f = dynamic_cast<zelvora::TFCategorie*>(zelvora::CreaFinestraUnaVolta("TFCategorie"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Corrente(), 501);
    EXPECT_EQ(f->LabImmagine->Caption(), "Immagine  7 x 3");

    f->BtnIncollaImmagine->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi.back(), "Gli appunti non contengono un'immagine");
    EXPECT_TRUE(fs::exists(cartella / "CAT501.gif"));
    avvisi.clear();

    // The pasted bitmap becomes the category's only picture, a JPEG.
    TPicture p;
    p.Assign(TBitmap(5, 4, 0xFF00FF00u));
    appunti->SetAsPicture(p);
    f->BtnIncollaImmagine->Click();
    EXPECT_FALSE(fs::exists(cartella / "CAT501.gif"));
    ASSERT_TRUE(fs::exists(cartella / "CAT501.jpg"));
    EXPECT_FALSE(QImage(QString::fromStdString((cartella / "CAT501.jpg").string())).isNull());
    EXPECT_EQ(f->LabImmagine->Caption(), "Immagine  5 x 4");

    appunti->SetAsPicture(TPicture{});
    f->BtnCopiaImmagine->Click();
    ASSERT_EQ(appunti->AsPicture().Format(), TPictureFormat::Jpeg);
    EXPECT_EQ(appunti->AsPicture().Encoded(), Bytes(cartella / "CAT501.jpg"));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    SetClipboardPort(nullptr);
    fs::remove_all(cartella);
}

// The item card and the category window tell the e-shop through the program's
// worker connection; a stand-in worker child records what reaches it.
TEST_F(Finestre, TheItemCardAndTheCategoriesTellTheEShopThroughTheWorker) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/zelzwhXXXXXX";
    const fs::path cartella = ::mkdtemp(tmpl);
    const fs::path out = cartella / "fake.txt";
    ZWH::Hosting::TIZwhConnectionOptions o(4, "u", "p", "");
    o.SetZelRoot(ZEL_FAKE_ZWH_DIR);
    o.AdditionalOptions["FAKEZWH_OUT"] = out.string();
    ZWH::Hosting::TRZwhConnection& worker = ZWH::Hosting::TRZwhConnection::Program();
    worker = ZWH::Hosting::TRZwhConnection::Create(std::move(o), [](std::function<void()> passo) { passo(); });

    zelvora::TFArticoli* ed = Editor();
    ed->DES->SetText("Vite M3");
    ed->BtnSalva->Click();
    ed->BtnNuovo->Click();
    ed->DES->SetText("Dado");
    ed->BtnSalva->Click();
    const int dado = ed->Editor().Articolo().ID_AAA();
    ed->BtnCancella->Click();
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), 10);  // on to the item before
    auto* f = dynamic_cast<zelvora::TFCategorie*>(zelvora::CreaFinestraUnaVolta("TFCategorie"));
    ASSERT_NE(f, nullptr);
    f->BtnNuova->Click();  // a new category is sent only when it is saved
    f->D_BREVE->SetText("Casa");
    f->BtnSalva->Click();
    const int casa = f->Corrente();
    f->BtnNuovaSotto->Click();
    f->D_BREVE->SetText("Cucina");
    f->Ecommerce->SetChecked(true);
    f->BtnSalva->Click();  // the flag climbs to Casa: both are sent
    const int cucina = f->Corrente();
    f->BtnCancella->Click();
    // The worker reads its requests in order: once this one is answered the
    // earlier ones are on record.
    worker.GetCommerce().UpsertArticolo(0).GetTask(true).Wait();
    worker = ZWH::Hosting::TRZwhConnection();

    std::vector<std::string> richieste;
    std::ifstream in(out);
    const std::string prefisso = "ZWH.Zel2Commerce.Internals.ZwhCommerceService.";
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("in: ", 0) != 0) continue;
        const auto p = l.find(prefisso);
        if (p != std::string::npos) richieste.push_back(l.substr(p + prefisso.size(), l.size() - p - prefisso.size() - 1));
    }
    const auto c = [](const char* op, const char* campo, int id) {
        return std::string(op) + "\":{\"" + campo + "\":" + std::to_string(id) + "}";
    };
    EXPECT_EQ(richieste, (std::vector<std::string>{
                             c("UpsertArticolo", "idArticolo", 10), c("UpsertArticolo", "idArticolo", dado),
                             c("DeleteArticolo", "idArticolo", dado), c("UpsertCategoria", "idCategoria", casa),
                             c("UpsertCategoria", "idCategoria", cucina), c("UpsertCategoria", "idCategoria", casa),
                             c("DeleteCategoria", "idCategoria", cucina), c("UpsertArticolo", "idArticolo", 0)}));
    fs::remove_all(cartella);
}

TEST_F(Finestre, TheReceiptKeepsTheColumnsTheUserChoseUnderItsLayoutName) {
    namespace fs = std::filesystem;
    const fs::path ini = fs::temp_directory_path() / ("zel_griglie_" + std::to_string(::getpid()) + ".ini");
    fs::remove(ini);
    a.FileGriglie = [ini] { return ini.string(); };
    zelvora::ImpostaAmbienteMagazzino(a);
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->Show();
    auto colonna = [](TDBGrid& g, const std::string& titolo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).Title == titolo) return c;
        return -1;
    };
    const int lotto = colonna(*fc->Griglia, "Lotto");
    ASSERT_GE(lotto, 0);
    const auto offerte = fc->Griglia->ChooserColumns();
    EXPECT_NE(std::find(offerte.begin(), offerte.end(), lotto), offerte.end());
    EXPECT_TRUE(fc->Griglia->UserSetColumnVisible(lotto, false));
    fc->Close();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;

    Owned<zelvora::TFCaricoMerci> altra(new zelvora::TFCaricoMerci(nullptr, a));
    const int c = colonna(*altra->Griglia, "Lotto");
    ASSERT_GE(c, 0);
    EXPECT_FALSE(altra->Griglia->Columns(c).Visible);
    EXPECT_TRUE(altra->Griglia->Columns(colonna(*altra->Griglia, "N° serie")).Visible);
    fs::remove(ini);
}

TEST_F(Finestre, AReceiptIsCopiedAndItsRowsPastedIntoAnotherWithItsKind) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE) VALUES (70, 10, 'L-1', '2026-01-02', 'S9')",
               "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT) VALUES (80, 7, 12, '2026-01-05')",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN) VALUES (81, 80, 10, 6)",
               "UPDATE CARICO_DET SET ID_LOTTO = 70, ID_ORDFDET = 81 WHERE ID_CARICO = 900"});
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    fc->Apri(900);
    // The row shows its batch and the supplier order it comes from.
    ASSERT_EQ(fc->Griglia->RowCount(), 1);
    EXPECT_EQ(CellaCarico(*fc, 0, "LOTTO"), "L-1");
    EXPECT_EQ(CellaCarico(*fc, 0, "LOTTODATA"), "02/01/2026");
    EXPECT_EQ(CellaCarico(*fc, 0, "LOTTONSERIE"), "S9");
    EXPECT_EQ(CellaCarico(*fc, 0, "RIFORDINE"), "Fornitore: Ferramenta Srl  n° 12 del: 05/01/2026  Ordinato: 6,00");
    // Its indicator cell is painted as a row received against an order; its cells keep the grid's look.
    EXPECT_EQ(fc->Griglia->CellStyle(0, -1).Color, zel::ui::RGB(192, 220, 192));
    EXPECT_EQ(fc->Griglia->CellStyle(0, 0), zel::ui::TCellStyle{});
    EXPECT_FALSE(fc->Griglia->CanEditCell(0)) << "its item stays the order's";

    NotificheAppunti();
    fc->BtnCopia->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Carico copiato in memoria"}));
    avvisi.clear();
    const std::string copiato = Clipboard().AsFormat("CARICO_DET_STR");
    EXPECT_EQ(copiato.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CARICO_MERCE>\r\n<CARICO>\r\n", 0), 0u);
    EXPECT_NE(copiato.find("<cs><![CDATA[CM]]></cs>"), std::string::npos);
    EXPECT_NE(copiato.find("<quan>10,0000</quan>"), std::string::npos);

    // Into a new unload: the rows take its kind (and sign) and keep the batch;
    // the link to the supplier order stays with the original row.
    fc->BtnNuovo->Click();
    const auto& tipi = zelvora::TipiCarico();
    fc->Tipo->SetItemIndex(static_cast<int>(std::find(tipi.begin(), tipi.end(), "S") - tipi.begin()));
    fc->TipoChange();
    fc->NDOC->SetText("6");
    std::string domanda;
    ConfermaIncolla(domanda);
    fc->BtnIncolla->Click();
    EXPECT_EQ(domanda, "Incollare righe carico merce?");
    ASSERT_EQ(fc->Griglia->RowCount(), 1);
    EXPECT_EQ(fc->Griglia->CellStyle(0, -1), zel::ui::TCellStyle{}) << "the pasted row is not the order's";
    EXPECT_EQ(CellaCarico(*fc, 0, "LOTTO"), "L-1") << "the pasted row shows its batch";
    EXPECT_TRUE(fc->Griglia->CanEditCell(0));
    fc->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    const std::string nuovo = Valore(0, "SELECT ID_CARICO FROM CARICO WHERE ID_CARICO <> 900");
    ASSERT_NE(nuovo, "");
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN AS VARCHAR(20)) || '/' || ID_LOTTO || '/' || COALESCE(ID_ORDFDET, 0) "
                        "FROM CARICO_DET WHERE ID_CARICO = " + nuovo),
              "-10.0000/70/0");
    // Pasted once: the clipboard is empty now.
    fc->BtnIncolla->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Nessun documento da incollare"}));

    // A supplier order's item rows (not its free-text ones) come with the item's warehouse.
    avvisi.clear();
    Clipboard().SetAsFormat("ORDINE_FORNITORI_STR", 
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ORDINE_FORNITORE>\r\n<ORDF>\r\n\r\n</ORDF>\r\n<ORDFDET>\r\n"
        "<row>\r\n<id_ordfdet>1</id_ordfdet><id_ord>1</id_ord><id_aaa>10</id_aaa><id_cli></id_cli><id_lotto></id_lotto>"
        "<quan>4,0000</quan><prezzo>1,50000</prezzo>\r\n\r\n</row>\r\n"
        "<row>\r\n<id_ordfdet>2</id_ordfdet><id_ord>1</id_ord><id_aaa>-3</id_aaa>\r\n\r\n</row>\r\n"
        "</ORDFDET>\r\n</ORDINE_FORNITORE>\r\n");
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Ordine fornitore copiato in memoria"}));
    ConfermaIncolla(domanda);
    fc->BtnIncolla->Click();
    EXPECT_EQ(domanda, "Incollare righe ordine fornitore?");
    ASSERT_EQ(fc->Griglia->RowCount(), 2);
    EXPECT_EQ(CellaCarico(*fc, 1, "ID_M"), "1");  // the item's warehouse
}

TEST_F(Finestre, CategoriesInAnotherLanguageAndTheirPicture) {
    namespace fs = std::filesystem;
    const fs::path cartella = fs::temp_directory_path() / ("zel_cat_" + std::to_string(::getpid()));
    fs::remove_all(cartella);
    fs::create_directories(cartella / "origine");
    const std::string bmp = (cartella / "origine" / "casa.bmp").string();
    TBitmap(5, 4).SaveToFile(bmp);
    const std::string gif = (cartella / "origine" / "casa.GIF").string();
    {
        std::ofstream f(gif, std::ios::binary);
        f.write("GIF89a\x07\x00\x03\x00", 10);
    }
    a.Record.BmpDir = cartella.string() + "/";
    zelvora::ImpostaAmbienteMagazzino(a);
    auto scelte = std::make_shared<ScriptedFileDialogs>();
    SetFileDialogPort(scelte);
    Esegui(0, {"INSERT INTO CAT (ID_CAT, PADRE, ORDINE, CAT1) VALUES (501, -1, 1, 0)",
               "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (9001, 501, 0, 'Casa')",
               "INSERT INTO CAT (ID_CAT, PADRE, ORDINE, CAT1) VALUES (502, -1, 2, 0)",
               "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) VALUES (9002, 502, 0, 'Garage')"});
    auto* f = dynamic_cast<zelvora::TFCategorie*>(zelvora::CreaFinestraUnaVolta("TFCategorie"));
    ASSERT_NE(f, nullptr);
    ASSERT_GE(f->Lingua->Items().Count(), 2);
    EXPECT_EQ(f->D_BREVE->Text(), "Casa");
    // In the second language the category is there without a description; typing one adds its row.
    f->Lingua->SetItemIndex(1);
    f->LinguaChange();
    ASSERT_EQ(f->Corrente(), 501);
    EXPECT_EQ(f->D_BREVE->Text(), "");
    f->D_BREVE->SetText("Home");
    f->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT D_BREVE FROM CAT_DES WHERE ID_CAT = 501 AND ID_LING = 1"), "Home");
    EXPECT_EQ(Valore(0, "SELECT D_BREVE FROM CAT_DES WHERE ID_CAT = 501 AND ID_LING = 0"), "Casa");
    f->Lingua->SetItemIndex(0);
    f->LinguaChange();
    EXPECT_EQ(f->D_BREVE->Text(), "Casa");
    // Moving a category down swaps its place with the next sibling; at the end nothing moves.
    f->Lingua->SetItemIndex(0);
    f->Carica(501);
    f->BtnGiu->Click();
    EXPECT_EQ(f->Albero->Root().Items(0)->Data, 502u);
    EXPECT_EQ(f->Corrente(), 501);
    f->BtnGiu->Click();
    EXPECT_EQ(f->Albero->Root().Items(1)->Data, 501u);
    f->BtnSu->Click();
    EXPECT_EQ(f->Albero->Root().Items(0)->Data, 501u);
    // Keys written by other means: the next category still gets a free one.
    f->BtnNuovaSotto->Click();
    const int cucina = f->Corrente();
    EXPECT_GT(cucina, 502);
    f->BtnNuovaSotto->Click();
    const int pentole = f->Corrente();
    // On the e-shop, Casa takes its whole subtree along.
    Esegui(0, {"UPDATE CAT SET CAT1 = 1 WHERE ID_CAT = 501"});
    f->Carica(501);
    f->BtnSelezionaSotto->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CAT WHERE CAT1 = 1 AND ID_CAT IN (" + std::to_string(cucina) + ", " +
                            std::to_string(pentole) + ")"),
              "2");
    // "Rendi categoria" lifts a second-level category only.
    f->Carica(pentole);
    f->BtnRendiCategoria->Click();
    EXPECT_EQ(Valore(0, "SELECT PADRE FROM CAT WHERE ID_CAT = " + std::to_string(pentole)), std::to_string(cucina));
    f->Carica(cucina);
    f->BtnRendiCategoria->Click();
    EXPECT_EQ(Valore(0, "SELECT PADRE FROM CAT WHERE ID_CAT = " + std::to_string(cucina)), "-1");
    // Sorted by description the places do not count, and nothing can be moved.
    f->Carica(501);
    f->BtnGiu->Click();
    EXPECT_EQ(f->Albero->Root().Items(0)->Data, 502u);
    f->OrdinaPer->SetItemIndex(1);
    f->OrdinaPerChange();
    EXPECT_EQ(f->Albero->Root().Items(0)->Data, 501u);
    EXPECT_FALSE(f->BtnSu->Enabled());
    f->OrdinaPer->SetItemIndex(0);
    f->OrdinaPerChange();
    f->Carica(501);

    // A picture chosen replaces the category's earlier one, whatever its format.
    scelte->Answers = {bmp};
    f->BtnApriImmagine->Click();
    EXPECT_TRUE(fs::exists(cartella / "CAT501.bmp"));
    EXPECT_EQ(f->LabImmagine->Caption(), "Immagine  5 x 4");
    scelte->Answers = {gif};
    f->BtnApriImmagine->Click();
    EXPECT_FALSE(fs::exists(cartella / "CAT501.bmp"));
    EXPECT_TRUE(fs::exists(cartella / "CAT501.gif"));
    EXPECT_EQ(f->LabImmagine->Caption(), "Immagine  7 x 3");
    f->BtnCancellaImmagine->Click();
    EXPECT_EQ(domande.back(), "Sei sicuro di voler eliminare l'immagine?");
    EXPECT_FALSE(fs::exists(cartella / "CAT501.gif"));
    EXPECT_TRUE(f->Immagine->Picture().Empty());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    SetFileDialogPort(nullptr);
    fs::remove_all(cartella);
}

// The sales document's "Listini" button opens the customer's view of the row's
// item; pressed again it closes it.
TEST_F(Finestre, TheCustomerPriceListViewMarksTheCustomersListsAndItsLastPrices) {
    Esegui(0, {"UPDATE AAA SET ID_IVA = 7, CODA = 'VT', RICARICO = 0 WHERE ID_AAA = 10",  // the template's 22 %
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (50, 'Negozio', 0) MATCHING (ID_LISTINO)",
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (51, 'Ingrosso', 0) MATCHING (ID_LISTINO)",
               "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (9050, 50, 10, 10)",
               "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (9051, 51, 10, 0)",
               "INSERT INTO CCC (ID_CLI, RAG, ID_LISTINO, ID_LISTINO2) VALUES (300, 'Rossi', 50, 50)",
               "INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
               "INSERT INTO AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, ACQ) VALUES (1, 10, 7, 'F-10', 2)",
               "INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, ID_TIPODOC) VALUES (700, 300, 4, '/B', '2026-02-01', 7)",
               "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, PREZZO, PREZZOIVATO, CS) VALUES (7001, 700, 10, 9.5, 11.59, 'P')",
               "INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC, ID_TIPODOC) VALUES (701, 300, 5, '2026-03-01', 7)",
               "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, PREZZO, PREZZOIVATO, CS) VALUES (7011, 701, 10, 9, 10.98, 'P')"});
    zelvora::ApriChiudiListinoCliente(300, 10, 701, 0);
    auto* f = dynamic_cast<zelvora::TFListinoCliente*>(zelvora::IstanzaFinestra("TFListinoCliente"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LabModo->Caption(), "Ricarico");
    EXPECT_EQ(f->Acquisto->Text(), "2,00");
    std::map<std::string, std::vector<std::string>> righe;
    for (int r = 0; r < f->gListini->RowCount(); ++r)
        righe[f->gListini->CellText(r, 2)] = {f->gListini->CellText(r, 1), f->gListini->CellText(r, 3),
                                              f->gListini->CellText(r, 6)};
    ASSERT_EQ(righe.count("Negozio"), 1u);
    EXPECT_EQ(righe["Negozio"][0], "Pr. & Sec.");
    EXPECT_NE(righe["Negozio"][1].find("10"), std::string::npos);
    EXPECT_NE(righe["Negozio"][2].find("400"), std::string::npos);  // markup on 2.00
    EXPECT_EQ(righe["Ingrosso"][0], "");
    EXPECT_EQ(righe["Ingrosso"][2].find_first_not_of("0,."), std::string::npos);  // no price, no markup
    // The document being edited is left out of the last prices.
    ASSERT_EQ(f->gUltimiPrezzi->RowCount(), 1);
    EXPECT_EQ(f->gUltimiPrezzi->CellText(0, 1), "4/B");
    ASSERT_EQ(f->gCodF->RowCount(), 1);
    EXPECT_EQ(f->gCodF->CellText(0, 3), "Ferramenta Srl");
    // With the year before: its documents too (one has the key of the document
    // being edited here, and still counts), newest first.
    Esegui(1, {"INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, DATDOC, ID_TIPODOC) VALUES (701, 300, 9, '2025-11-01', 7)",
               "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, PREZZO, PREZZOIVATO, CS) VALUES (7011, 701, 10, 8, 9.76, 'P')"});
    f->DocAnnoPrecedente->SetChecked(true);
    f->DocAnnoPrecedenteClick();
    ASSERT_EQ(f->gUltimiPrezzi->RowCount(), 2);
    EXPECT_EQ(f->gUltimiPrezzi->CellText(0, 1), "4/B");
    EXPECT_EQ(f->gUltimiPrezzi->CellText(1, 1), "9");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // VAT-inclusive prices: 10 at 22 % is 12,20.
    f->SetIvaInc(1);
    EXPECT_EQ(f->gListini->Columns(3).TitleCaption(), "Prezzo Ivato");
    EXPECT_EQ(f->LabAcquisto->Caption(), "Prezzo Acquisto Ivato");
    bool trovato = false;
    for (int r = 0; r < f->gListini->RowCount(); ++r)
        trovato = trovato || f->gListini->CellText(r, 3).find("12,2") != std::string::npos;
    EXPECT_TRUE(trovato);
    f->SetIvaInc(2);  // changes nothing
    EXPECT_EQ(f->gListini->Columns(3).TitleCaption(), "Prezzo Ivato");
    zelvora::ApriChiudiListinoCliente(300, 10, 701, 0);
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFListinoCliente"), nullptr);
}

TEST_F(Finestre, AnItemCopiedIsPastedAsANewItemWithoutStock) {
    Esegui(0, {"UPDATE AAA SET CODA = 'VT', ACQ = 2, CHAR1 = 'a<b' WHERE ID_AAA = 10",
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (50, 'Negozio', 0) MATCHING (ID_LISTINO)",
               "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (9050, 50, 10, 3.5)"});
    zelvora::TFArticoli* ed = Editor();
    NotificheAppunti();
    ed->BtnCopiaArticolo->Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Articolo copiato in memoria"}));
    ed->BtnIncollaArticolo->Click();
    const int nuovo = ed->Editor().Articolo().ID_AAA();
    ASSERT_GT(nuovo, 0);
    ASSERT_NE(nuovo, 10);
    const std::string k = std::to_string(nuovo);
    EXPECT_EQ(Valore(0, "SELECT DES || '/' || CODA || '/' || CHAR1 || '/' || CAST(ACQ AS VARCHAR(20)) || '/' || "
                        "CAST(GIACENZA AS VARCHAR(20)) || '/' || CASSA FROM AAA WHERE ID_AAA = " + k),
              "Vite/VT/a<b/2.00000/0.0000/1");
    EXPECT_NE(Valore(0, "SELECT N FROM AAA WHERE ID_AAA = " + k), Valore(0, "SELECT N FROM AAA WHERE ID_AAA = 10"));
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS VARCHAR(20)) FROM LISTINI_AAA WHERE ID_LISTINO = 50 AND ID_AAA = " + k),
              "3.50000");
    // Its warehouses come along, empty; the original keeps its stock.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM GIACENZA WHERE GIACENZA <> 0 AND ID_AAA = " + k), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = " + k),
              Valore(0, "SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = 10"));
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS VARCHAR(20)) FROM AAA WHERE ID_AAA = 10"), "10.0000");
    // A receipt on the clipboard is not an item: nothing is created.
    avvisi.clear();
    Clipboard().SetAsFormat("CARICO_DET_STR", "<?xml version=\"1.0\"?>\r\n<CARICO_MERCE>\r\n</CARICO_MERCE>\r\n");
    ed->BtnIncollaArticolo->Click();
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), nuovo);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Carico copiato in memoria"}));
}

namespace {

// The item's VAT rate and warehouse are picked by name from the shared lists and
// its preferred supplier through the supplier search; the save stores the keys,
// and the item read again shows the names. A variant's warehouse is picked by name
// in its cell too.
TEST_F(Finestre, TheItemsVatWarehouseAndSupplierArePickedByNameAndStoredAsKeys) {
    Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)"});
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    zelvora::TFArticoli* f = Editor();
    EXPECT_EQ(f->ID_M->Text(), "Magazzino") << "the stored warehouse shows its name";

    f->ID_IVA->UserSetText("iva 10%");  // the template's 8
    f->ID_IVA->DoExit();
    f->ID_M->UserSetText("Negozio");
    f->ID_M->DoExit();
    ASSERT_TRUE(f->FOR_PRE->DropDown());
    zelvora::TPannelloRicerca* p = ricerche.Pannello("cxPopFORN");
    zelvora::test::TRicercheDiProva::Digita(*p, *tempo, "Ferr");
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    EXPECT_EQ(f->FOP->Text(), "Ferramenta Srl");
    f->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_IVA || ',' || ID_M || ',' || FOR_PRE FROM AAA WHERE ID_AAA = 10"), "8,2,7");

    f->Mostra(10);
    EXPECT_EQ(f->ID_IVA->Text(), "Iva 10%");
    EXPECT_EQ(f->ID_M->Text(), "Negozio");
    EXPECT_EQ(f->FOP->Text(), "Ferramenta Srl");

    // Emptied, the keys go back to none; a name the list lacks leaves the key as it was.
    f->ID_M->UserSetText("Deposito inesistente");
    f->ID_M->DoExit();
    f->FOR_PRE->UserSetText("");
    f->FOR_PRE->DoExit();
    EXPECT_EQ(f->FOP->Text(), "");
    f->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COALESCE(ID_M, 0) || ',' || COALESCE(FOR_PRE, 0) FROM AAA WHERE ID_AAA = 10"), "2,0");
    EXPECT_TRUE(ricerche.avvisi.empty()) << ricerche.avvisi.front();
}

// A receipt row's warehouse is picked by name in its cell; the save stores its key.
TEST_F(Finestre, AReceiptRowsWarehouseIsPickedByNameInItsCell) {
    Esegui(0, {"UPDATE AAA SET CODA = 'VT' WHERE ID_AAA = 10",
               "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (7, 'Ferramenta Srl', 0)"});
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    auto* fc = dynamic_cast<zelvora::TFCaricoMerci*>(zelvora::CreaFinestraUnaVolta("TFCaricoMerci"));
    ASSERT_NE(fc, nullptr);
    fc->Show();
    fc->BtnNuovo->Click();
    fc->NDOC->SetText("79");
    fc->ID_FOR->SetText("7");
    fc->Articolo->SetText("VT");
    fc->Quantita->SetText("2");
    fc->BtnAggiungi->Click();
    ASSERT_EQ(fc->Carico().Righe().size(), 1u);
    int col = -1;
    for (int i = 0; i < fc->Griglia->ColumnCount(); ++i)
        if (fc->Griglia->Columns(i).FieldName == "ID_M") col = i;
    ASSERT_GE(col, 0);
    EXPECT_EQ(fc->Griglia->CellText(0, col), "Magazzino") << "the item's warehouse, by name";

    fc->Griglia->SetFocus();
    fc->Griglia->UserCellClick(0, col);
    ASSERT_NE(fc->Griglia->InplaceLookup(), nullptr);
    fc->Griglia->InplaceLookup()->UserSetText("negozio");
    fc->PressKey(VK_RETURN);
    EXPECT_EQ(fc->Carico().Righe()[0].ID_M, 2);
    EXPECT_EQ(fc->Griglia->CellText(0, col), "Negozio");
    fc->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_M FROM CARICO_DET WHERE ID_CARICO = " +
                            std::to_string(fc->Carico().Testata().ID_CARICO)),
              "2");
    EXPECT_TRUE(ricerche.avvisi.empty()) << ricerche.avvisi.front();
}

}  // namespace

namespace {

// The drawer's defaults are picked by name and written at once as keys; a new
// item then starts in the picked warehouse with the picked VAT rate.
TEST_F(Finestre, TheDrawersDefaultsArePickedByNameAndANewItemTakesThem) {
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    zelvora::TFArticoli* ed = Editor();
    ed->BtnCassetto->Click();
    auto* op = dynamic_cast<zelvora::TFCassettoArticoli*>(zelvora::IstanzaFinestra("TFCassettoArticoli"));
    ASSERT_NE(op, nullptr);
    op->ID_M->UserSetText("negozio");
    op->ID_M->DoExit();
    op->ID_IVA->UserSetText("Iva 10%");  // the template's 8
    op->ID_IVA->DoExit();
    EXPECT_EQ(Valore(0, "SELECT ID_M || ',' || ID_IVA FROM AAA_DEFAULT WHERE ID_AAA_DEFAULT = 1"), "2,8");
    EXPECT_EQ(op->ID_M->Text(), "Negozio");

    ed->BtnNuovo->Click();
    EXPECT_EQ(ed->ID_M->Text(), "Negozio");
    EXPECT_EQ(ed->ID_IVA->Text(), "Iva 10%");
    ed->DES->SetText("Rondella");
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT ID_M || ',' || ID_IVA FROM AAA WHERE DES = 'Rondella'"), "2,8");
    EXPECT_TRUE(ricerche.avvisi.empty()) << ricerche.avvisi.front();
}

}  // namespace

namespace {

// A caption typed in the drawer is stored in the company's settings and the open
// item card relabels its extra field at once.
TEST_F(Finestre, TheDrawersExtraFieldCaptionIsStoredAndRelabelsTheItemCard) {
    const std::filesystem::path cartella = azienda.DataRoot() / "programma";
    std::filesystem::create_directories(cartella / "Res");
    std::ofstream(cartella / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
    zelvora::TAmbienteVarGlob ag;
    ag.MessaggioAttenzione = [&](const std::string& t) { avvisi.push_back(t); };
    zelvora::TVarGlob g(cartella.string() + "/", ag);
    zelvora::TAmbienteDati ad;
    ad.Dati = &dati;
    ad.VarGlob = &g;
    ad.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
    ad.Messaggio = ad.Avviso;
    Esegui(0, {"UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8"});  // the year's start, read with the settings
    zelvora::TVariabiliDB v(ad);
    v.CaricaValori();
    a.VarDB = [&v] { return &v; };
    zelvora::ImpostaAmbienteMagazzino(a);
    zelvora::TFArticoli* ed = Editor();
    ed->BtnCassetto->Click();
    auto* op = dynamic_cast<zelvora::TFCassettoArticoli*>(zelvora::IstanzaFinestra("TFCassettoArticoli"));
    ASSERT_NE(op, nullptr);
    op->AAA_CHAR1->SetText("Materiale");
    op->CampoExit();
    EXPECT_EQ(Valore(0, "SELECT VARIE FROM APP WHERE ID = 25"), "Materiale");
    EXPECT_EQ(ed->LabCHAR1->Caption(), "Materiale");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

// The stock check's page buttons: the standard faces from the program's pictures,
// one of the group down at a time, each showing its page.
TEST_F(Finestre, TheStockChecksPageButtonsLatchAsOneGroupWithTheStandardFaces) {
    CartellaProgramma();
    zel::ScopeGuard via([] { ::unsetenv("ZELVORA_DIR"); });
    auto* main = app.CreateForm<zelvora::TFormMain>();
    ASSERT_NE(main->ZelBmp(), nullptr);
    zelvora::TFArticoli* ed = Editor();
    ed->cxUtility->SetItemIndex(0);
    ed->BtnUtility->Click();
    auto* cm = dynamic_cast<zelvora::TFControlloMagazino*>(zelvora::IstanzaFinestra("TFControlloMagazino"));
    ASSERT_NE(cm, nullptr);
    const zelvora::TBot semplice(nullptr);
    for (zelvora::TBot* b : {cm->BOrdCli, cm->BOrdFor, cm->BGiacenza, cm->Bvarie, cm->bOrfani}) {
        EXPECT_NE(b->Bitmap(), semplice.Bitmap()) << b->Name();
        EXPECT_NE(b->Azzurro(), semplice.Azzurro()) << b->Name();
    }
    EXPECT_TRUE(cm->BOrdCli->Down());
    cm->BGiacenza->Click();
    EXPECT_TRUE(cm->BGiacenza->Down());
    EXPECT_FALSE(cm->BOrdCli->Down());
    EXPECT_EQ(cm->Pagine->ActivePage(), cm->Tgiacenza);
    cm->bOrfani->Click();
    EXPECT_FALSE(cm->BGiacenza->Down());
    EXPECT_EQ(cm->Pagine->ActivePage(), cm->TOrfani);
}

TEST_F(Finestre, TheStockCheckPagesListTheirItemsAndTheirButtonsRepair) {
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, GIACENZA) VALUES (11, 11, 'Dado', 1, -1, 1, 5)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN) VALUES (62, 6000, 10, 2)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (0, 10, 'RM', 1, 1, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (0, 10, 'RM', 1, 1, 1)"});
    zelvora::TFArticoli* ed = Editor();
    ed->cxUtility->SetItemIndex(0);
    ed->BtnUtility->Click();
    auto* cm = dynamic_cast<zelvora::TFControlloMagazino*>(zelvora::IstanzaFinestra("TFControlloMagazino"));
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->Caption(), "Controllo magazzino");
    EXPECT_EQ(cm->Pagine->ActivePage(), cm->TordinatoDaCliente);
    for (int i = 0; i < cm->Pagine->PageCount(); ++i) EXPECT_FALSE(cm->Pagine->Pages(i)->TabVisible());
    // No discrepancy: an empty list, and the repair still runs and says so.
    EXPECT_EQ(cm->gOrdCli->RowCount(), 0);
    cm->BtnSistemaOrdCli->Click();
    EXPECT_EQ(messaggi.back(), "ho sistemato l'ordinato a Cliente");

    // The supplier page asks before removing the order line whose order is gone.
    cm->BOrdFor->Click();
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "0");
    EXPECT_FALSE(cm->OrdCli().Active());
    cm->BtnSistemaOrdFor->Click();
    EXPECT_EQ(messaggi.back(), "ho sistemato l'ordinato a fornitore");

    // The stock page: the deleted item with stock but no movements, its history empty; "Vai" shows it in the editor.
    cm->BGiacenza->Click();
    ASSERT_EQ(cm->gGiacenza->RowCount(), 1);
    EXPECT_EQ(cm->Giacenze().FieldByName("ID_AAA").AsInteger(), 11);
    EXPECT_NE(cm->gGiacenza->CellStyle(0, 1), zel::ui::TCellStyle{});  // D = 1 drawn apart
    EXPECT_TRUE(cm->Storia().IsEmpty());
    cm->Vai(cm->Giacenze());
    EXPECT_EQ(ed->Editor().Articolo().ID_AAA(), 11);
    cm->BtnCorreggi->Click();
    EXPECT_EQ(domande.size(), 2u);
    EXPECT_EQ(messaggi.back(), "giacenze sistemate");
    EXPECT_EQ(cm->gGiacenza->RowCount(), 0);
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "12");
    // Rebuilding the document movements leaves no total behind them.
    Esegui(0, {"UPDATE AAA SET GIACENZA = 40 WHERE ID_AAA = 10"});
    cm->BtnRigenera->Click();
    EXPECT_EQ(cm->gGiacenza->RowCount(), 0);
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "12");

    // Maintenance: four clean tables, the double opening row removed.
    cm->Bvarie->Click();
    cm->BtnControllaDoppi->Click();
    ASSERT_EQ(cm->Risultati().RecordCount(), 4);
    for (cm->Risultati().First(); !cm->Risultati().Eof(); cm->Risultati().Next())
        EXPECT_EQ(cm->Risultati().FieldByName("RISULTATO").AsString(), "OK");
    ASSERT_EQ(cm->gDoppi->RowCount(), 1);
    cm->BtnRimDoppie->Click();
    EXPECT_EQ(messaggi.back(), "Finito");
    EXPECT_EQ(cm->gDoppi->RowCount(), 0);

    // Orphans: nothing to mend says nothing; an orphan movement line is found and removed.
    cm->bOrfani->Click();
    EXPECT_TRUE(cm->bVendite->Down());
    EXPECT_EQ(cm->PagineOrfani->ActivePage(), cm->TVendite);
    const std::size_t n = messaggi.size();
    cm->BtnSistemaVendite->Click();
    EXPECT_EQ(messaggi.size(), n);
    EXPECT_FALSE(cm->Progresso->Visible());
    cm->BtnCercaVendite->Click();
    EXPECT_EQ(cm->LabVendite->Caption(), "Controllo effettuato non ci sono problemi");
    Esegui(0, {"INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (4321, 10, 'C', 1, 1, 1)"});
    cm->bCarichi->Click();
    cm->BtnCercaCarichi->Click();
    EXPECT_EQ(cm->LabCarichi->Caption(), "Controllo effettuato ci sono orfani");
    cm->BtnSistemaCarichi->Click();
    EXPECT_EQ(cm->LabCarichi->Caption(), "Problema risolto");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO = 4321"), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(Finestre, TheCustomerOrderDetailEndsWithItsBalanceRowAlone) {
    Esegui(0, {"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, CS) VALUES (600, 6, 4, '2026-03-05', 'OC')",
               "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, QLORDA) VALUES (601, 600, 10, 'OC', 3, 1)",
               "UPDATE AAA SET ORD_CLI = 9 WHERE ID_AAA = 10"});
    zelvora::TFArticoli* ed = Editor();
    ed->cxUtility->SetItemIndex(0);
    ed->BtnUtility->Click();
    auto* cm = dynamic_cast<zelvora::TFControlloMagazino*>(zelvora::IstanzaFinestra("TFControlloMagazino"));
    ASSERT_NE(cm, nullptr);
    ASSERT_EQ(cm->gOrdCli->RowCount(), 1);
    TDBGrid& g = *cm->gOrdCliDet;
    ASSERT_EQ(g.RowCount(), 2);
    std::map<std::string, int> col;
    for (int i = 0; i < g.ColumnCount(); ++i) col[g.Columns(i).TitleCaption()] = i;
    EXPECT_EQ(g.CellText(0, col["Ordinato"]), "3");
    EXPECT_EQ(g.CellText(0, col["Saldo"]), "");
    EXPECT_EQ(g.CellText(1, col["Nome Doc"]), "");
    EXPECT_EQ(g.CellText(1, col["Ordinato"]), "");
    EXPECT_EQ(g.CellText(1, col["Saldo"]), "2");
    EXPECT_NE(g.CellStyle(1, col["Saldo"]), zel::ui::TCellStyle{});
    EXPECT_EQ(g.FooterText(col["Ordinato"]), "3");
    EXPECT_EQ(g.FooterText(col["Saldo"]), "2");
    // The repair writes the balance and the list empties.
    cm->BtnSistemaOrdCli->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_CLI AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "2");
    EXPECT_EQ(cm->gOrdCli->RowCount(), 0);
    EXPECT_FALSE(cm->OrdCliDet().Active());
}
