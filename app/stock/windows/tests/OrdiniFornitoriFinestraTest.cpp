// "Ordini fornitori" reached as the user reaches it: the main window's command and
// toolbar button on a copy of the template company; an order entered with a
// supplier and a line is saved with its number, an order without supplier leaves
// nothing, and a deleted order takes its quantity on order with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FOrdiniFornitori.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class OrdiniFornitoriFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        const std::string root = azienda.DataRoot().string() + "/";
        zelvora::test::CopiaRisorse(root);
        if (!std::filesystem::exists(root + "Res/Data.ini")) std::ofstream(root + "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'VITE', 'Vite', 1, -1, 2, 0)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    zelvora::TFOrdiniFornitori* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("OrdiniFornitori")->Execute();
        return dynamic_cast<zelvora::TFOrdiniFornitori*>(zelvora::IstanzaFinestra("TFOrdiniFornitori"));
    }
    std::string Numerazione() {
        return Valore(0, "SELECT U.NUM FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = N.ID_NUM WHERE N.ID_NOMEDOC = " +
                             std::to_string(f->Ordine().Testata().ID_NOMEDOC));
    }
    void Riga(const char* codice, const char* q, const char* listino, const char* sconto) {
        f->Articolo->SetText(codice);
        f->Quantita->SetText(q);
        f->Listino->SetText(listino);
        f->Sconto->SetText(sconto);
        f->BtnAggiungi->Click();
    }
    zelvora::TFormMain* main = nullptr;
    zelvora::TFOrdiniFornitori* f = nullptr;
};

TEST_F(OrdiniFornitoriFinestra, TheCommandOpensANewOrderThatIsSavedWithItsNumber) {
    f = Apri();
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Ordini Fornitori");
    ASSERT_TRUE(f->Ordine().IsNuovo());  // no order yet: a new one
    const std::string n = Numerazione();
    EXPECT_EQ(f->NUMORD->Text(), n);
    EXPECT_EQ(f->Documento->Text(), "Ordine fornitore");

    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    EXPECT_EQ(f->FORNITORE->Text(), "Ferramenta Srl");
    Riga("vite", "3", "10", "10+5");
    ASSERT_EQ(f->Griglia->RowCount(), 1);
    EXPECT_EQ(f->Griglia->CellText(0, 5), "8,55");
    EXPECT_EQ(f->TOTORD->Text(), "25,65");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "0");
    f->BtnSalva->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    EXPECT_EQ(Valore(0, "SELECT NUMORD FROM ORDF"), n);
    EXPECT_EQ(Numerazione(), std::to_string(std::stoi(n) + 1));
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "3");
    EXPECT_EQ(f->StatusBar1->SimpleText(), "Ordine n° " + n + " salvato");
    EXPECT_FALSE(f->Ordine().IsNuovo());

    // The toolbar button shows the same window.
    f->Close();
    main->Pulsante("ZelBitBtnOrdiniFornitori")->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFOrdiniFornitori"), f);
    EXPECT_TRUE(f->Visible());
}

TEST_F(OrdiniFornitoriFinestra, SavingAFarmersOrderIssuesItsSelfInvoiceAndOnlyThen) {
    std::vector<std::vector<int>> chiamate;
    a.Autofattura = [&chiamate](int idOrd, int numOrd, int idFor) { chiamate.push_back({idOrd, numOrd, idFor}); };
    zelvora::ImpostaAmbienteMagazzino(a);
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("vite", "3", "10", "");
    f->BtnSalva->Click();
    EXPECT_TRUE(chiamate.empty());  // not a farmer's order
    f->AUTOFATTURA->SetChecked(true);
    f->BtnSalva->Click();
    ASSERT_EQ(chiamate.size(), 1u);
    const auto& t = f->Ordine().Testata();
    EXPECT_EQ(chiamate[0], (std::vector<int>{t.ID_ORD, t.NUMORD, 7}));
    EXPECT_EQ(Valore(0, "SELECT AUTOFATTURA FROM ORDF WHERE ID_ORD = " + std::to_string(t.ID_ORD)), "1");
}

TEST_F(OrdiniFornitoriFinestra, AnOrderWithoutSupplierIsAbandonedAndADeletedOneTakesItsLines) {
    Esegui(0, {"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 41, '2026-04-01', 0, 0)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 0, 0)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 900);  // the last order
    EXPECT_EQ(f->NUMORD->Text(), "41");
    EXPECT_EQ(f->FORNITORE->Text(), "Ferramenta Srl");
    const std::string n = Numerazione();

    f->BtnNuovo->Click();
    Riga("VITE", "2", "", "");
    f->BtnSalva->Click();
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 900);  // back on the last order
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "1");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "1");
    EXPECT_EQ(Numerazione(), n);

    f->BtnCancella->Click();
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Cancellare l'ordine: n° 41 del 01/04/2026 ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "0");
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "0");
    EXPECT_TRUE(f->Ordine().IsNuovo());  // none left: a new one
    f->Close();
}

// Closing asks to save an order being entered, and only then.
TEST_F(OrdiniFornitoriFinestra, ClosingAnOrderBeingEnteredAsksToSaveIt) {
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->Close();
    EXPECT_TRUE(domande.empty());  // an untouched new order goes without a word
    f = Apri();
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("VITE", "5", "", "");
    f->Close();
    EXPECT_EQ(domande, (std::vector<std::string>{"Si è in modifica di un Ordine salvare le modifiche?"}));
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "5");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "1");
}

}  // namespace
