// The customer options, opened from the customer card's drawer button on a
// company copied from the template: captions stored as they change and shown by
// the open card, defaults in browse and edit, the exemption declarations and
// their counter, and the two renumbering tools, each in one transaction.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_AggiungiCampo.h"
#include "app/records/windows/U_CassettoClienti.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "app/records/windows/testing/SchedeDiProva.h"
#include "platform/core/SysUtils.h"

using namespace zel::ui;

namespace {

// Adds to the base fixture the company settings and three live customers whose numbers are easy to
// tell apart. Tests reach the options window through the real customer card, then compare the
// controls with what Testo reads back from the database.
class CassettoClienti : public zelvora::test::TSchedeDiProva {
protected:
    void SetUp() override {
        // The lambda reads vdb when it is called, not now: PreparaModuli builds the shared modules
        // first, and vdb is created further down.
        a.VarDB = [this] { return vdb.get(); };
        PreparaModuli();
        // The Res folder exists by now because PreparaModuli has copied the pictures into it; the
        // file is written before TVarGlob is built on the same root.
        std::ofstream(azienda.DataRoot() / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        glob = std::make_unique<zelvora::TVarGlob>(azienda.DataRoot().string() + "/");
        vdb = std::make_unique<zelvora::TVariabiliDB>(
            zelvora::TAmbienteDati{&dati, glob.get(), [this](const std::string& t) { avvisi.push_back(t); },
                                   [this](const std::string& t) { avvisi.push_back(t); }});
        // Marks the template's own customers as deleted, so the three rows inserted next with D =
        // 0 are the live ones.
        Esegui("update CCC set D = 1");
        // The keys have gaps and N is ten times the key, so numbering by key (3, 7, 12) and by
        // position (1, 2, 3) both differ from the starting 30, 70, 120.
        for (const char* s : {"insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (3, 30, 'Tre', 'TRE', '3000000003', 0)",
                              "insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (7, 70, 'Sette', 'SETTE', '3000000007', 0)",
                              "insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (12, 120, 'Dodici', 'DODICI', '3000000012', 0)"})
            Esegui(s);
    }
    void TearDown() override {
        // The windows are freed before the base teardown, which destroys the shared modules and
        // closes the connection they work on.
        for (const char* f : {"TFAggiungiCampo", "TFCassettoClienti", "TFClienti"})
            if (TForm* w = zelvora::IstanzaFinestra(f)) w->Free();
        TSchedeDiProva::TearDown();
    }
    // The options as the user opens them: the customer card's drawer button.
    zelvora::TFCassettoClienti* DalCassetto() {
        auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
        if (!c) return nullptr;
        EXPECT_TRUE(c->NAV->cassetto->Visible());
        c->NAV->cassetto->Click();
        return dynamic_cast<zelvora::TFCassettoClienti*>(zelvora::IstanzaFinestra("TFCassettoClienti"));
    }
    // Customer numbers in key order, a slash, then the CCC counter: the starting numbers with a
    // counter of 500 read "30,70,120/500".
    std::string Numeri() {
        return Testo("select list(N, ',') from (select N from CCC where ID_CLI in (3, 7, 12) order by ID_CLI)") + "/" +
               Testo("select NUMERO from Numeratori where Tabella = 'CCC'");
    }
    std::unique_ptr<zelvora::TVarGlob> glob;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
};

TEST_F(CassettoClienti, OpensFromTheCardStoresNothingThenStoresEachCaptionAndOpensTheUserFields) {
    Esegui("update APP set VARIE = 'Codice interno' where ID = 31");
    Esegui("update APP set VARIE = '41' where ID = 52");
    // The rows were changed by direct SQL, so the settings are loaded again before the window
    // opens and shows them.
    vdb->CaricaValori();
    // A snapshot of the whole APP table as one string; coalesce is needed because joining a null
    // VARIE would make the entry null and list would leave it out.
    const std::string prima =
        Testo("select list(ID || '=' || coalesce(VARIE, ''), ';') from (select ID, VARIE from APP order by ID)");
    const std::string defaultPrima = Testo("select ID_VAL || '/' || coalesce(ID_IVA, '') from CCC_DEFAULT where ID_CCC_DEFAULT = 1");
    zelvora::TFCassettoClienti* f = DalCassetto();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Opzioni clienti");
    EXPECT_EQ(f->CCC_CHAR1->Text(), "Codice interno");
    EXPECT_EQ(f->edProtocollo->Text(), "41");
    EXPECT_EQ(f->Pagine->ActivePageIndex(), 0);
    EXPECT_FALSE(f->Pagine->Pages(1)->TabVisible());
    EXPECT_EQ(Testo("select list(ID || '=' || coalesce(VARIE, ''), ';') from (select ID, VARIE from APP order by ID)"), prima)
        << "opening stores nothing";
    EXPECT_EQ(Testo("select ID_VAL || '/' || coalesce(ID_IVA, '') from CCC_DEFAULT where ID_CCC_DEFAULT = 1"), defaultPrima);

    // A second click keeps the one window.
    dynamic_cast<zelvora::TFClienti*>(zelvora::IstanzaFinestra("TFClienti"))->NAV->cassetto->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCassettoClienti"), f);

    auto* scheda = dynamic_cast<zelvora::TFClienti*>(zelvora::IstanzaFinestra("TFClienti"));
    // No save button is involved: setting the text is enough to write the APP row and to change
    // the label on the card that is already open.
    f->CCC_CHAR1->SetText("Settore");
    EXPECT_EQ(Testo("select VARIE from APP where ID = 31"), "Settore");
    EXPECT_EQ(dynamic_cast<TLabel*>(scheda->FindComponent("lblCHAR1"))->Caption(), "Settore") << "the open card follows";
    f->CCC_LOGIC2->SetText("Moroso");
    EXPECT_EQ(Testo("select VARIE from APP where ID = 37"), "Moroso");
    EXPECT_EQ(scheda->LOGIC2->Caption(), "Moroso");
    EXPECT_EQ(f->CCC_CHAR1->MaxLength(), 30);

    f->BtnNumeratori->Click();
    EXPECT_EQ(f->Pagine->ActivePageIndex(), 3);
    f->BtnCampi->Click();
    EXPECT_EQ(f->Pagine->ActivePageIndex(), 0);
    dynamic_cast<TButton*>(f->FindComponent("btnAggiungiCampi"))->Click();
    auto* campi = dynamic_cast<zelvora::TFAggiungiCampo*>(zelvora::IstanzaFinestra("TFAggiungiCampo"));
    ASSERT_NE(campi, nullptr);
    EXPECT_EQ(campi->Caption(), "Aggiungi campi alla tabella clienti");
    dynamic_cast<TButton*>(f->FindComponent("btnAggiungiCampi"))->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAggiungiCampo"), campi) << "one open: nothing more";

    Word esc = VK_ESCAPE;
    // From here f must not be used: Escape closes the window, and once the messages are processed
    // the registry no longer finds it.
    f->TastoGiu(esc, {});
    Application().ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCassettoClienti"), nullptr) << "closing frees the window and its global";
}

// Keys 3, 7 and 12 (the other customers deleted, with their own numbers).
TEST_F(CassettoClienti, RenumberingToolsSetTheNumbersAndTheCounterInOneTransaction) {
    zelvora::TFCassettoClienti* f = DalCassetto();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cxOldStyle->Caption(), "Sistema numerazione \"old style\"");
    EXPECT_EQ(f->cxNewStyle->Caption(), "sistema numerazione \" senza buchi\"");
    // Zero serves as a marker: if a tool touched a deleted customer, the count of non-zero numbers
    // at the end of the loop would no longer be 0.
    Esegui("update CCC set N = 0 where D = 1");
    struct Caso {
        TButton* strumento;
        // The first tool makes the number equal to the key, so the highest is 12 and the counter
        // goes to 13; the second counts 1, 2, 3 without gaps and leaves the counter at 4.
        std::string atteso;
    } casi[] = {{f->cxOldStyle, "3,7,12/13"}, {f->cxNewStyle, "1,2,3/4"}};
    for (const Caso& c : casi) {
        risposte->testi.clear();
        c.strumento->Click();
        EXPECT_EQ(Numeri(), c.atteso) << c.strumento->Caption();
        EXPECT_EQ(risposte->testi, std::vector<std::string>{"Sistemata la numerazione"});
    }
    EXPECT_EQ(Testo("select count(*) from CCC where D = 1 and N <> 0"), "0") << "the deleted keep their numbers";

    // A statement that fails half way leaves every number and the counter as they were.
    Esegui("update CCC set N = ID_CLI * 10 where ID_CLI in (3, 7, 12)");
    Esegui("update Numeratori set NUMERO = 500 where Tabella = 'CCC'");
    Esegui("create exception E_PROVA 'numero rifiutato'");
    // The trigger fires only when customer 12 really changes number. Both tools would change it
    // from 120, to 12 or to 3, so both must fail, possibly after rows 3 and 7 were already
    // updated.
    Esegui("create trigger T_PROVA for CCC before update as begin if (new.ID_CLI = 12 and new.N <> old.N) then "
           "exception E_PROVA; end");
    for (TButton* b : {f->cxNewStyle, f->cxOldStyle}) {
        risposte->testi.clear();
        b->Click();
        EXPECT_EQ(Numeri(), "30,70,120/500") << b->Caption();
        // Exactly one message, carrying the database's own text, so the success message was not
        // shown as well.
        ASSERT_EQ(risposte->testi.size(), 1u);
        EXPECT_NE(risposte->testi[0].find("numero rifiutato"), std::string::npos) << risposte->testi[0];
    }
}

TEST_F(CassettoClienti, DefaultsAreChangedOnlyInEditAndSavedByKey) {
    zelvora::TFCassettoClienti* f = DalCassetto();
    ASSERT_NE(f, nullptr);
    f->BtnDefault->Click();
    EXPECT_FALSE(f->ID_IVA->Enabled());
    EXPECT_FALSE(f->CODCONTO->Enabled()) << "the lists open only in edit";
    EXPECT_FALSE(f->btnSalva->Enabled());
    EXPECT_TRUE(f->FIDO_GIALLO->ReadOnly());
    ASSERT_GE(f->PORTO->Items().Count(), 2);
    for (int i = 0; i < f->ID_NOMEDOC->Items().Count(); ++i)
        if (!f->ID_NOMEDOC->Items()[i].empty())
            EXPECT_NE(f->ID_NOMEDOC->Items()[i].find(" - Prossimo n° "), std::string::npos) << f->ID_NOMEDOC->Items()[i];
    EXPECT_EQ(f->PORTO->Items()[1], "Assegnato");

    f->btnModifica->Click();
    EXPECT_TRUE(f->InModifica());
    EXPECT_TRUE(f->CODCONTO->Enabled());
    EXPECT_TRUE(f->btnSalva->Enabled());
    ASSERT_GE(f->ID_IVA->Items().Count(), 2);
    f->ID_IVA->SetItemIndex(1);
    // The test calls the change handler itself after setting the index, standing in for the user's
    // pick; the other two lists below are handled the same way.
    f->ID_IVA->OnChange(f->ID_IVA);
    // Looked up by its text because the position depends on the accounts in the list; what gets
    // stored is the code before the dash, 3000xx.
    const int conto = f->CODCONTO->Items().IndexOf("3000xx - Clienti");
    ASSERT_GE(conto, 0);
    f->CODCONTO->SetItemIndex(conto);
    f->CODCONTO->OnChange(f->CODCONTO);
    f->PORTO->SetItemIndex(1);
    f->PORTO->OnChange(f->PORTO);
    f->ALARM->SetChecked(true);
    f->FIDO_GIALLO->SetText("");
    f->FIDO_ROSSO->SetText("1500,50");

    // A wrong amount keeps the edit and stores nothing.
    f->FIDO_ROSSO->SetText("mille");
    risposte->testi.clear();
    f->btnSalva->Click();
    EXPECT_TRUE(f->InModifica());
    EXPECT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(Testo("select ALARM from CCC_DEFAULT where ID_CCC_DEFAULT = 1"), "0");

    f->FIDO_ROSSO->SetText("1500,50");
    f->btnSalva->Click();
    EXPECT_FALSE(f->InModifica());
    EXPECT_FALSE(f->ID_IVA->Enabled());
    EXPECT_EQ(Testo("select count(*) from CCC_DEFAULT"), "1");
    // The amounts come back in database form: "1500,50" as 1500.50 and the emptied box as 0.00.
    // The VAT key expected is element 0 of Elenco although item 1 was picked, so the combo's
    // entries sit one place later than the list's.
    EXPECT_EQ(Testo("select ID_IVA || '/' || CODCONTO || '/' || PORTO || '/' || ALARM || '/' || FIDO_GIALLO || '/' || "
                    "FIDO_ROSSO from CCC_DEFAULT where ID_CCC_DEFAULT = 1"),
              std::to_string(zelvora::Elenco(dati, zelvora::TElenco::Iva).at(0).ID) + "/3000xx/1/1/0.00/1500.50");
    EXPECT_EQ(f->FIDO_GIALLO->Text(), "0,00") << "an emptied threshold is 0";

    // Without its row nothing is stored, and the user is told.
    Esegui("delete from CCC_DEFAULT");
    f->btnModifica->Click();
    risposte->testi.clear();
    f->btnSalva->Click();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_NE(risposte->testi[0].find("Manca la riga dei valori default dei clienti"), std::string::npos);
    EXPECT_TRUE(f->InModifica());
    EXPECT_EQ(Testo("select count(*) from CCC_DEFAULT"), "0") << "never inserted here";
}

TEST_F(CassettoClienti, ExemptionsAreEditedInPlaceAndTheCounterOnlySteps) {
    Esegui("update CCC set DATES = '2026-01-15', NUMES = 'A1', PROTES = 5 where ID_CLI = 7");
    // Customer 20 has a protocol but D = 1, and customers 3 and 12 are live without one, so
    // customer 7 is the single row expected.
    Esegui("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D, PROTES) values (20, 20, 'Via', 'VIA', '3000000020', 1, 9)");
    Esegui("update APP set VARIE = '2' where ID = 52");
    vdb->CaricaValori();
    zelvora::TFCassettoClienti* f = DalCassetto();
    ASSERT_NE(f, nullptr);
    zel::db::Dataset& d = f->Esenzioni();
    ASSERT_EQ(d.RecordCount(), 1) << "live customers with a protocol only";
    d.First();
    EXPECT_EQ(d.FieldByName("RAG").AsString(), "Sette");
    d.Edit();
    d.FieldByName("NUMES").SetValue(std::string("B22"));
    d.FieldByName("PROTES").SetValue(6);
    // Post writes straight to CCC without a save button; DATES was not assigned and must keep its
    // value.
    d.Post();
    EXPECT_EQ(Testo("select NUMES || '/' || PROTES || '/' || DATES from CCC where ID_CLI = 7"), "B22/6/2026-01-15");
    EXPECT_THROW(d.Append(), zel::SysUtils::EAbort) << "rows are not added";
    EXPECT_THROW(d.Delete(), zel::SysUtils::EAbort) << "nor deleted";
    EXPECT_EQ(Testo("select count(*) from CCC where ID_CLI = 7"), "1");

    EXPECT_TRUE(f->edProtocollo->ReadOnly()) << "stepped, not typed";
    TButton* giu = dynamic_cast<TButton*>(f->FindComponent("btnProtocolloGiu"));
    TButton* su = dynamic_cast<TButton*>(f->FindComponent("btnProtocolloSu"));
    giu->Click();
    // The counter starts at 2: the first click brings it to 1, the second must leave it there, and
    // the step up then returns it to 2.
    giu->Click();
    EXPECT_EQ(f->edProtocollo->Text(), "1");
    EXPECT_EQ(Testo("select VARIE from APP where ID = 52"), "1") << "never below 1";
    su->Click();
    EXPECT_EQ(Testo("select VARIE from APP where ID = 52"), "2");
}

}  // namespace
