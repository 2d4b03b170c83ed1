// Open customer orders delivered from the sales editor's order button, as a user
// does it: the editor opened through the window registry, "Ordini" pressed on a new
// document, the customer picked, the quantities proposed or typed in the grid, and
// "Gira a documento di  vendita >>>"; the editor's own save then moves the orders.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FOrdiniClienti.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;
using zel::Currency;

namespace {
Currency C(const char* s) { return *zel::ParseTypedAmount(s); }
Currency Testo(TEdit* e) { return *zel::ParseTypedAmount(e->Text()); }

class OrdiniClientiFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        // The template's names: 38 "Ordine cliente", 10 "Fattura"; VAT 7 at 22 %.
        Esegui({
            // The customer as the card makes it (the firm's term 1), its order to its own address.
            "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 1, 1)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, ID_M, ID_PADRE, D) VALUES (510, 510, 'Vite', 7, 1, -1, 0)",
            // Order 12: 10 screws and a free-text line; charge 1 of 10.00, charge 2 at 5 %.
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, ID_DES, ID_PAG, NUMDOC, ALFADOC, DATDOC, CS, SP1, SP1_PER, SP2, SP2_PER) "
            "VALUES (500, 6, 38, 8, (SELECT ID_DES FROM CCC WHERE ID_CLI = 8), 1, 12, '', '2026-03-02', 'OC', 10, 0, 3, 5)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, STOP_ORDINE, CP) "
            "VALUES (5000, 500, 1, 510, 10, 0, 'OC', 20, 24.4, 7, 0, 0)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, MEMO, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, STOP_ORDINE, CP) "
            "VALUES (5002, 500, 2, -1, '  Montaggio  ', 2, 0, 'OC', 50, 61, 7, 0, 0)",
        });
        a.Documento.Rec.Dati = &dati;
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 10); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        app.SetTimerService(tempo);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, azienda.DataRoot().string() + "/");
    }
    void TearDown() override { ricerche.reset(); }
    void Esegui(std::initializer_list<const char*> sql) {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : sql) t.Tr().Execute(s);
        t.Commit();
    }
    Currency Valuta(const std::string& sql) {
        Currency v;
        zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetCurrency(0);
        });
        return v;
    }
    // An earlier invoice that delivered 4 screws of the order and took its charge 1.
    void ConsegnaPrecedente() {
        Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, CS, SP1, SP1_PER) "
                "VALUES (501, 2, 10, 8, 3, '', '2026-03-05', 'S', 10, 0)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, CS, PREZZO, ID_IVA, ID_ORD) "
                "VALUES (5001, 501, 1, 510, 4, 'S', 20, 7, 5000)",
                "UPDATE AAA SET GIACENZA = 3 WHERE ID_AAA = 510"});
    }
    zelvora::TFDocumentiAccompagnatori* Editor() {
        return dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    }
    // "Ordini" on a new document of the editor, customer 8 picked.
    zelvora::TFOrdiniClienti* Ordini(zelvora::TFDocumentiAccompagnatori* ed) {
        ed->BtnNuovo->Click();
        EXPECT_TRUE(ed->bOrdine->Enabled());
        ed->bOrdine->Click();
        auto* w = dynamic_cast<zelvora::TFOrdiniClienti*>(zelvora::IstanzaFinestra("TFOrdiniClienti"));
        if (!w) return nullptr;
        EXPECT_EQ(w->Caption(), "Ordini clienti");
        EXPECT_EQ(w->Clienti->Items().Count(), 1);
        w->Clienti->UserSelect(0);
        return w;
    }
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
};

// Ordered 10, delivered 4, stock 3: "Consegna tutto il possibile" proposes 3 (the
// free-text line, without stock, nothing), "Consegna tutto" 6 and 2; a quantity typed
// in the grid stands. The new invoice gets rows pointing to the order lines, and its
// save raises what the lines delivered and lowers the item's quantity on order.
TEST_F(OrdiniClientiFinestra, OpenLinesAreDeliveredIntoTheNewDocumentAndItsSaveMovesTheOrder) {
    ConsegnaPrecedente();
    ASSERT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 5000"), C("4"));
    ASSERT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 510"), C("6"));
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_FALSE(ed->bOrdine->Enabled()) << "in browse";
    auto* w = Ordini(ed);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Righe().size(), 2u);
    EXPECT_EQ(w->Righe()[0].Articolo.substr(0, 4), "Vite");
    EXPECT_EQ(w->Righe()[1].Articolo, "Montaggio");
    EXPECT_EQ(w->Ordini->Items().Count(), 1);
    EXPECT_EQ(w->Ordini->Items()[0], "Ordine cliente N°12 Del:02/03/2026");

    w->BtnConsegnaPossibile->Click();
    EXPECT_EQ(w->Righe()[0].QTA, C("3"));
    EXPECT_FALSE(w->Righe()[1].QTA.has_value());
    w->BtnConsegnaTutto->Click();
    EXPECT_EQ(w->Righe()[0].QTA, C("6"));
    EXPECT_EQ(w->Righe()[1].QTA, C("2"));
    // The grid groups the lines by order; the quantity to deliver is typed in it.
    int riga = -1;
    for (int r = 0; r < w->Griglia->RowCount(); ++r)
        if (w->Griglia->CellText(r, 1).rfind("Vite", 0) == 0) riga = r;
    ASSERT_GE(riga, 0);
    ASSERT_TRUE(w->Griglia->UserEditCell(riga, 4, "5"));
    EXPECT_FALSE(w->Griglia->UserEditCell(riga, 2, "1")) << "the ordered quantity is read-only";
    EXPECT_EQ(w->Righe()[0].QTA, C("5"));

    w->BtnGira->Click();
    EXPECT_FALSE(w->Visible());
    const auto& d = ed->Documento();
    EXPECT_EQ(d.Stato(), zelvora::TStatoDoc::stInsert);
    EXPECT_EQ(d.Testa().ID_CLI(), 8);
    EXPECT_EQ(d.Testa().ID_NOMEDOC(), 1);
    ASSERT_EQ(d.Righe().size(), 2u);
    EXPECT_EQ(d.Righe()[0].ID_ORD(), 5000);
    EXPECT_EQ(d.Righe()[0].QUANTITA(), C("5"));
    EXPECT_EQ(d.Righe()[0].ORD(), 1);
    EXPECT_EQ(d.Righe()[0].IMPONIBILE(), C("100"));
    EXPECT_EQ(d.Righe()[0].ID_M(), 1);
    EXPECT_EQ(d.Righe()[1].ID_ORD(), 5002);
    EXPECT_EQ(d.Righe()[1].ID_AAA(), -1);
    EXPECT_EQ(d.Righe()[1].IMPORTO(), C("122"));
    ASSERT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 5000"), C("4")) << "nothing written before the save";

    ed->BtnSalva->Click();
    EXPECT_EQ(ed->Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 5000"), C("9"));
    EXPECT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 5002"), C("2"));
    EXPECT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 510"), C("1"));
    EXPECT_EQ(Valuta("SELECT COUNT(*) FROM CTRL_ORD_CLI"), C("0"));

    // The free-text line is delivered in full, the screws' line is still open.
    ed->BtnNuovo->Click();
    ed->bOrdine->Click();
    w->Clienti->UserSelect(0);
    ASSERT_EQ(w->Righe().size(), 1u);
    EXPECT_EQ(w->Righe()[0].DaConsegnare(), C("1"));
}

// The charges still to give: charge 1 already taken by the earlier invoice proposes
// 0; charge 2, given as 5 %, proposes 0 as an amount and 5 as the percentage. The
// panel shows the order and, negated, the invoice that took from it.
TEST_F(OrdiniClientiFinestra, AChargeAlreadyTakenProposesNothingAndAPercentageStaysAPercentage) {
    struct Caso {
        bool precedente;
        const char* sp1;
        std::size_t righeSpese;
    };
    for (const Caso& c : {Caso{false, "10", 1}, Caso{true, "0", 2}}) {
        SCOPED_TRACE(c.precedente ? "taken" : "not taken");
        if (c.precedente) ConsegnaPrecedente();
        auto* ed = Editor();
        ASSERT_NE(ed, nullptr);
        auto* w = Ordini(ed);
        ASSERT_NE(w, nullptr);
        w->BtnConsegnaTutto->Click();
        EXPECT_EQ(Testo(w->SP1), C(c.sp1));
        EXPECT_EQ(Testo(w->SP2), C("0"));
        EXPECT_EQ(Testo(w->SP2_PER), C("5"));
        EXPECT_EQ(w->GrigliaSpese->RowCount(), static_cast<int>(c.righeSpese));
        // Each charge's amount and percentage stand under a band of the charge's name.
        std::vector<std::pair<std::string, std::vector<std::string>>> bande;
        for (int b = 0; b < w->GrigliaSpese->BandCount(); ++b) {
            auto& [banda, colonne] = bande.emplace_back(w->GrigliaSpese->Bands(b).Caption, std::vector<std::string>{});
            for (int k = 0; k < w->GrigliaSpese->ColumnCount(); ++k)
                if (w->GrigliaSpese->Columns(k).Band == b) colonne.push_back(w->GrigliaSpese->Columns(k).FieldName);
        }
        using B = decltype(bande);
        EXPECT_EQ(bande, (B{{"Documento", {"TIPO", "Documento"}}, {w->LabSP1->Caption(), {"SP1", "SP1_PER"}},
                            {"Spese di imballo", {"SP2", "SP2_PER"}}, {w->LabSP3->Caption(), {"SP3", "SP3_PER"}},
                            {"Sconto", {"SCONTOC", "SCONTO"}}}));
        EXPECT_EQ(w->LabSP2->Caption(), "Spese di imballo");
        // The orders' captions show their charges on request.
        w->Spese->Click();
        bool conSpese = false;
        for (int r = 0; r < w->Griglia->RowCount(); ++r)
            conSpese = conSpese || w->Griglia->CellText(r, 0).find("Spese di imballo: 5,00%") != std::string::npos;
        EXPECT_TRUE(conSpese) << w->Griglia->CellText(0, 0);
        w->Spese->Click();
        if (c.precedente) EXPECT_EQ(w->GrigliaSpese->CellText(1, 0), "F");
        w->BtnGira->Click();
        EXPECT_EQ(ed->Documento().Testa().SP1(), C(c.sp1));
        EXPECT_EQ(ed->Documento().Testa().SP2_PER(), C("5"));
        ed->BtnAnnulla->Click();
    }
}

// An order line's extra columns go with its delivery row once the document is saved.
TEST_F(OrdiniClientiFinestra, TheOrderLinesExtraColumnsGoWithTheirDeliveryRows) {
    Esegui({"ALTER TABLE DOCDET_AGG ADD NOTA_RIGA VARCHAR(40)"});
    Esegui({"INSERT INTO DOCDET_AGG (ID_DOCDET_AGG, ID_DOCDET, NOTA_RIGA) VALUES (70, 5000, 'Al piano terra')"});
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    auto* w = Ordini(ed);
    ASSERT_NE(w, nullptr);
    // Shown in the grid, read-only.
    const int col = w->Griglia->ColumnCount() - 1;
    ASSERT_EQ(w->Griglia->Columns(col).FieldName, "NOTA_RIGA");
    bool mostrata = false;
    for (int r = 0; r < w->Griglia->RowCount(); ++r) mostrata = mostrata || w->Griglia->CellText(r, col) == "Al piano terra";
    EXPECT_TRUE(mostrata);
    EXPECT_FALSE(w->Griglia->UserEditCell(0, col, "x"));
    w->BtnConsegnaTutto->Click();
    w->BtnGira->Click();
    // The delivered rows moved before the save: the values follow their row.
    ASSERT_EQ(ed->Documento().Righe().size(), 2u);
    ASSERT_EQ(ed->Documento().Righe()[0].ID_ORD(), 5000);
    ed->Righe->SetRow(0);
    ed->BtnGiu->Click();
    ASSERT_EQ(ed->Documento().Righe()[1].ID_ORD(), 5000);
    ed->BtnSalva->Click();
    ASSERT_EQ(ed->Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
    std::vector<std::pair<int, std::string>> note;
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "SELECT R.ID_ORD, A.NOTA_RIGA FROM DOCDET R JOIN DOCDET_AGG A ON A.ID_DOCDET = "
                                  "R.ID_DOCDET WHERE R.ID_ORD > 0 ORDER BY R.ID_ORD");
        while (st.Next()) note.emplace_back(st.GetInt(0), st.GetString(1));
    });
    EXPECT_EQ(note, (std::vector<std::pair<int, std::string>>{{5000, "Al piano terra"}}));
}

// No customer: said, nothing filled; no order checked: nothing either. In cash-register mode the lines would go to the
// till's receipt, which cannot take them yet: that is said plainly and the editor
// gets nothing either.
TEST_F(OrdiniClientiFinestra, WithoutCustomerOrTillNothingIsFilledAndTheReasonIsSaid) {
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    ed->BtnNuovo->Click();
    ed->bOrdine->Click();
    auto* w = dynamic_cast<zelvora::TFOrdiniClienti*>(zelvora::IstanzaFinestra("TFOrdiniClienti"));
    ASSERT_NE(w, nullptr);
    w->BtnGira->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Manca il cliente !");
    // Every order unchecked: no lines, and "Gira" only closes.
    w->Clienti->UserSelect(0);
    w->BtnConsegnaTutto->Click();
    w->Ordini->UserToggle(0);
    EXPECT_EQ(w->Griglia->RowCount(), 0);
    w->BtnGira->Click();
    EXPECT_FALSE(w->Visible());
    EXPECT_TRUE(ed->Documento().Righe().empty());
    ed->bOrdine->Click();
    ASSERT_TRUE(w->Visible());
    w->ModalitaRegistratore();
    EXPECT_FALSE(w->TrasformaIn->Enabled());
    w->Clienti->UserSelect(0);
    w->BtnConsegnaTutto->Click();
    w->BtnGira->Click();
    EXPECT_NE(avvisi.back().find("registratore di cassa"), std::string::npos) << avvisi.back();
    EXPECT_TRUE(ed->Documento().Righe().empty());
    EXPECT_EQ(Valuta("SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 5000"), C("0"));
}

// "Esaudito" is a check box: a click on its cell closes the line at once (it leaves
// the open lines once reloaded, and comes back with the box "Esaudito" ticked), a
// second click opens it again. The order's destination is in the grid's own
// columns, hidden until the user shows them.
TEST_F(OrdiniClientiFinestra, EsauditoTicksInItsCellAndTheDestinationHasItsColumns) {
    Esegui({"INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI, CAP, NAZIONE, PROV, LOCALITA) "
            "VALUES (40, 8, 'Bianchi Magazzino', 'Via Po 3', '10100', 'IT', 'TO', 'Torino')",
            "UPDATE DOCMAST SET ID_DES = 40 WHERE ID_DOC = 500"});
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    auto* w = Ordini(ed);
    ASSERT_NE(w, nullptr);
    const auto colonna = [w](const char* campo) {
        for (int c = 0; c < w->Griglia->ColumnCount(); ++c)
            if (w->Griglia->Columns(c).FieldName == campo) return c;
        return -1;
    };
    const std::pair<const char*, const char*> destinazione[] = {
        {"D_RAG", "Bianchi Magazzino"}, {"D_INDI", "Via Po 3"}, {"D_CAP", "10100"},
        {"D_NAZIONE", "IT"}, {"D_PROV", "TO"}, {"D_LOCALITA", "Torino"}};
    for (const auto& [campo, atteso] : destinazione) {
        const int c = colonna(campo);
        ASSERT_GE(c, 0) << campo;
        EXPECT_FALSE(w->Griglia->Columns(c).Visible) << campo;
        EXPECT_EQ(w->Griglia->CellText(0, c), atteso) << campo;
        EXPECT_FALSE(w->Griglia->UserEditCell(0, c, "x")) << campo;
    }
    const int esaudito = colonna("STOP_ORDINE");
    ASSERT_GE(esaudito, 0);
    EXPECT_EQ(w->Griglia->Columns(esaudito).Title, "Esaudito");
    EXPECT_EQ(w->Griglia->CellText(0, esaudito), "");
    w->Griglia->UserCellClick(0, esaudito);
    EXPECT_EQ(w->Griglia->CellText(0, esaudito), "Sì");
    EXPECT_EQ(Valuta("SELECT STOP_ORDINE FROM DOCDET WHERE ID_DOCDET = 5000"), C("1"));
    EXPECT_EQ(Valuta("SELECT STOP_ORDINE FROM DOCDET WHERE ID_DOCDET = 5002"), C("0")) << "only the line clicked";
    w->Griglia->UserCellClick(0, colonna("Articolo"));
    EXPECT_EQ(Valuta("SELECT STOP_ORDINE FROM DOCDET WHERE ID_DOCDET = 5000"), C("1")) << "another cell ticks nothing";

    w->Esaudito->Click();
    ASSERT_EQ(w->Righe().size(), 2u);
    w->Esaudito->Click();  // read again without the closed lines: it is no longer offered
    ASSERT_EQ(w->Righe().size(), 1u);
    EXPECT_EQ(w->Righe()[0].Riga.ID_DOCDET(), 5002);
    w->Esaudito->Click();
    ASSERT_EQ(w->Righe().size(), 2u);
    EXPECT_EQ(w->Griglia->CellText(0, esaudito), "Sì");
    w->Griglia->UserCellClick(0, esaudito);
    EXPECT_EQ(w->Griglia->CellText(0, esaudito), "");
    EXPECT_EQ(Valuta("SELECT STOP_ORDINE FROM DOCDET WHERE ID_DOCDET = 5000"), C("0"));
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}
}  // namespace
