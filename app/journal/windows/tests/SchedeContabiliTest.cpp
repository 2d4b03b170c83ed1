// The chart of accounts, causals and currency windows headless, opened from the
// window registry as the dispatcher opens them, on a company copied from the
// template with the year before: what the user does in them reaches both years'
// databases as the chart's, causals' and currencies' rules say.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CausaliContabiliFinestra.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/journal/windows/U_PianoDeiContiFinestra.h"
#include "app/journal/windows/U_ValuteFinestra.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

class SchedeContabili : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = azienda.DataRoot();
        zelvora::test::UsaCartellaProgramma(root);
        dati.SetDatabase(azienda.Params(0).database);
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Chiedi = [this](const std::string& t) { domande.push_back(t); return rispostaOk; };
        a.ChiediSiNo = [this](const std::string& t) { domande.push_back(t); return rispostaSi; };
        a.Anni.Cartella = [] { return zelvora::cdDati; };
        a.Anni.Percorso = [this](zelvora::TCartellaDati c) { return azienda.Params(c).database; };
        a.Anni.Principale = azienda.Params(0);
        a.Anni.Avviso = a.Record.Avviso;
        a.ContabilitaSemplificata = [] { return false; };
        a.RinfrescaLista = [this](const std::string& l) { liste.push_back(l); };
        zelvora::ImpostaAmbienteSchedeContabili(a);
        zelvora::RegistraFinestreSchedeContabili();
        // The shared modules: the generic search works through them.
        zelvora::TAmbienteComuni comuni;
        comuni.Record = a.Record;
        comuni.Permesso = [](zelvora::TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        moduli = std::make_unique<zelvora::TModuliCondivisi>(comuni);
        zelvora::ImpostaModuliCondivisi(moduli.get());
    }
    void TearDown() override {
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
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
        return st.GetString(0);
    }
    template <class F>
    F* Apri(const char* classe) {
        auto* f = dynamic_cast<F*>(zelvora::CreaFinestraUnaVolta(classe));
        if (f) f->Show();
        return f;
    }

    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    zelvora::TAmbienteSchedeContabili a;
    std::vector<std::string> avvisi, domande, liste;
    bool rispostaOk = true, rispostaSi = false;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
    // Last: its windows go before what their handlers record into.
    TApplication app;
};

TEST_F(SchedeContabili, TheMainWindowsCommandsOpenTheCards) {
    { std::FILE* ini = std::fopen((azienda.DataRoot() / "Res/Data.ini").c_str(), "w"); std::fclose(ini); }
    auto* main = app.CreateForm<zelvora::TFormMain>();
    for (auto [comando, classe] : std::vector<std::pair<const char*, const char*>>{
             {"FPianoDeiConti", "TFPianoDeiConti"}, {"FCausali", "TFCausali"}, {"FValute", "TFValute"}}) {
        main->ApriFinestraNew(comando);
        TForm* f = zelvora::IstanzaFinestra(classe);
        ASSERT_NE(f, nullptr) << comando;
        EXPECT_TRUE(f->Visible()) << comando;
    }
    EXPECT_EQ(avvisi, std::vector<std::string>{});
}

TEST_F(SchedeContabili, ChartEditorCreatesChecksAndDeletesAccounts) {
    // A group of the firm's own under the template's "4"; 910000 is the template's
    // purchases account, which the purchase causals use.
    Esegui(0, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('40', 'Crediti commerciali')"});
    auto* f = Apri<zelvora::TFPianoDeiConti>("TFPianoDeiConti");
    ASSERT_NE(f, nullptr);
    // A new generic sub-account: level 6 under the group, copied into the year before.
    f->BtnNuovo->Click();
    EXPECT_FALSE(f->cxAlbero->Enabled());
    f->CCO->SetText("4001xx");
    EXPECT_EQ(f->lblCCO->Caption(), "Codice Sottoconto");
    EXPECT_EQ(f->TipoConto->Caption(), "Patrimoniale");
    f->DES->SetText("Clienti Italia");
    f->ARTICOLI->SetChecked(true);
    f->BtnSalva->Click();
    EXPECT_EQ(f->Stato(), zelvora::stBrowse);
    EXPECT_EQ(Valore(0, "SELECT L FROM PDC_IT WHERE CCO = '4001xx'"), "6");
    EXPECT_EQ(Valore(0, "SELECT TRIM(PADRE) FROM PDC_IT WHERE CCO = '4001xx'"), "40");
    EXPECT_EQ(Valore(1, "SELECT DES FROM PDC_IT WHERE CCO = '4001xx'"), "Clienti Italia");
    EXPECT_EQ(f->Corrente().CCO, "4001xx");
    ASSERT_NE(f->cxAlbero->FocusedNode(), nullptr);
    EXPECT_EQ(f->cxAlbero->FocusedNode()->Parent()->Text(), "40 - Crediti commerciali");
    // The same code again: the message when typed and at the save; "No" drops the row.
    f->BtnNuovo->Click();
    f->CCO->SetText("4001xx");
    f->DES->SetText("Doppio");
    f->BtnSalva->Click();
    EXPECT_EQ(std::count(avvisi.begin(), avvisi.end(), zelvora::MsgContoDoppio), 2);
    EXPECT_EQ(domande.back(), "Continuare l'inserimento?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '4001xx'"), "1");
    // "Usa negli articoli" on an account of 4 characters is refused.
    avvisi.clear();
    f->BtnNuovo->Click();
    f->CCO->SetText("4002");
    f->ARTICOLI->SetChecked(true);
    EXPECT_FALSE(f->ARTICOLI->Checked());
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgSoloSottoconti});
    // Empty code and description: discarded without a question.
    f->CCO->SetText("");
    const std::size_t prima = domande.size();
    f->BtnSalva->Click();
    EXPECT_EQ(domande.size(), prima);
    EXPECT_EQ(f->Stato(), zelvora::stBrowse);
    // The code of a sub-account in use cannot change: its template rows would point nowhere.
    ASSERT_TRUE(f->VaiA("910000"));
    f->BtnModifica->Click();
    f->CCO->SetText("910001");
    f->BtnSalva->Click();
    EXPECT_EQ(avvisi.back(), "Impossibile cambiare il codice 910000 perchè usato nelle causali contabili");
    EXPECT_EQ(f->Stato(), zelvora::stEdit);
    f->CCO->SetText("910000");
    f->DES->SetText("Merci c/acquisti Italia");
    // The navigator's keys: Esc saves while editing; browsing, Enter edits and Up goes to the first account.
    Word tasto = VK_ESCAPE;
    f->FormKeyDown(tasto, {});
    EXPECT_EQ(f->Stato(), zelvora::stBrowse);
    EXPECT_EQ(Valore(0, "SELECT DES FROM PDC_IT WHERE CCO = '910000'"), "Merci c/acquisti Italia");
    tasto = VK_RETURN;
    f->FormKeyDown(tasto, {});
    EXPECT_EQ(f->Stato(), zelvora::stEdit);
    f->BtnSalva->Click();
    tasto = VK_UP;
    f->FormKeyDown(tasto, {});
    EXPECT_NE(f->Corrente().CCO, "910000");
    ASSERT_TRUE(f->VaiA("4001xx"));
    // The chart's search: the chosen code gets the focus.
    f->BtnCerca->Click();
    zelvora::TFRicerca* r = nullptr;
    for (int i = 0; i < f->ComponentCount() && !r; ++i) r = dynamic_cast<zelvora::TFRicerca*>(f->Components(i));
    for (int i = 0; i < Application().ComponentCount() && !r; ++i)
        r = dynamic_cast<zelvora::TFRicerca*>(Application().Components(i));
    ASSERT_NE(r, nullptr);
    for (int row = 0; row < r->Griglia->RowCount() && f->Corrente().CCO != "910000"; ++row) {
        r->Griglia->SetRow(row);
        r->Ok->Click();
    }
    // A sub-account used by a causal template stays.
    EXPECT_EQ(f->Corrente().CCO, "910000");
    f->BtnCancella->Click();
    EXPECT_EQ(avvisi.back(), "Impossibile cancellare il Sottoconto perchè usato nelle causali contabili");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '910000'"), "1");
    ASSERT_TRUE(f->VaiA("40"));
    f->BtnCancella->Click();
    EXPECT_EQ(domande.back(), "Cancellare il Gruppo: 40?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '40'"), "0");
    // Print: the report window of the chart's area.
    f->BtnStampa->Click();
    bool stampa = false;
    for (int i = 0; i < Application().ComponentCount(); ++i)
        if (auto* s = dynamic_cast<TForm*>(Application().Components(i)); s && s->Caption() == "Report piano dei conti")
            stampa = s->Visible();
    EXPECT_TRUE(stampa);
}

TEST_F(SchedeContabili, MissingAccountsAndDuplicatesFromTheChartEditor) {
    // The firm's own: a sub-account typed without its groups under the template's
    // "7", and one code entered twice.
    Esegui(0, {"INSERT INTO PDC_IT (CCO, DES) VALUES ('710203', 'Fornitore vario')",
               "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9201, '550101', 'Uno')",
               "INSERT INTO PDC_IT (ID_PDC, CCO, DES) VALUES (9202, '550101', 'Due')"});
    auto* f = Apri<zelvora::TFPianoDeiConti>("TFPianoDeiConti");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->VaiA("710203"));
    risposte->passo = [](TForm& form) {
        auto& m = dynamic_cast<zelvora::TFSistemaPDC&>(form);
        EXPECT_EQ(m.Righe().RecordCount(), 5);
        m.Griglia->UserEditCell(1, 1, "Fornitori");  // "71"; "710" and "7102" stay without a description
        m.cxAggiungiSottocontoClick();
    };
    f->BtnIngranaggio->Click();
    EXPECT_EQ(Valore(0, "SELECT TRIM(PADRE) FROM PDC_IT WHERE CCO = '71'"), "7");
    EXPECT_EQ(Valore(1, "SELECT DES FROM PDC_IT WHERE CCO = '71'"), "Fornitori");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PDC_IT WHERE CCO IN ('710', '7102')"), "0");
    EXPECT_TRUE(f->VaiA("71"));  // the editor re-read the chart
    // A double-click on an account runs the same check ("710" and "7102" are still missing).
    ASSERT_TRUE(f->VaiA("710203"));
    risposte->passo = [](TForm& form) {
        auto& m = dynamic_cast<zelvora::TFSistemaPDC&>(form);
        EXPECT_EQ(m.Righe().RecordCount(), 5);
        m.SetModalResult(mrCancel);
    };
    f->cxAlbero->DblClick();
    risposte->passo = nullptr;

    f->BtnCassetto->Click();
    auto* m = dynamic_cast<zelvora::TFPianoDeiContiManutenzione*>(zelvora::IstanzaFinestra("TFPianoDeiContiManutenzione"));
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->DsCodici->DataSet()->Locate("CCO", zel::db::Value("550101")));
    m->CaricaRighe();
    m->CancellaClick();
    EXPECT_EQ(domande.back(), "Cancellare il sottoconto?");
    m->DsCodici->DataSet()->Locate("CCO", zel::db::Value("550101"));
    m->CaricaRighe();
    m->CancellaClick();  // the last row of the code: nothing
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '550101'"), "1");
}

TEST_F(SchedeContabili, CausalEditorAppliesTheRegisterAndReordersTheTemplate) {
    // The firm's own causal, stored by an older version with its rows out of order,
    // on the template's sales register and accounts.
    Esegui(0, {"INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG, BLOCCO, VELOCE) "
               "VALUES (901, 'Vendita vecchia', 0, 1, 1, 1, 1, 1)",
               "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, ID_IVA) VALUES (9101, 901, '250101', 'A', 7)",
               "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, ID_IVA) VALUES (9102, 901, '900101', 'A', 8)",
               "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9103, 901, '3000xx', 'D')",
               "ALTER SEQUENCE G_CAUS RESTART WITH 1000", "ALTER SEQUENCE G_CAUSCOL RESTART WITH 10000"});
    Esegui(1, {"ALTER SEQUENCE G_CAUS RESTART WITH 1000", "ALTER SEQUENCE G_CAUSCOL RESTART WITH 10000"});
    auto* f = Apri<zelvora::TFCausali>("TFCausali");
    ASSERT_NE(f, nullptr);
    // A stored template (VAT row, revenue, generic customer) is saved as (customer, revenue, VAT);
    // the rates stay with the positions. Editing a causal of the internal automatisms warns.
    ASSERT_EQ(f->Causale().ID_CAUS, 901);
    EXPECT_TRUE(f->G->Columns(3).Visible);  // quick entry: the rate column
    f->NAV->Edit->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{zelvora::MsgCausaleBloccata});
    EXPECT_TRUE(f->TNUMDOC->Checked());  // entering edit keeps the stored flags
    f->NAV->Salva->Click();
    EXPECT_EQ(Valore(0, "SELECT LIST(TRIM(CCO) || ':' || DA || ':' || COALESCE(ID_IVA, 0), ',') FROM "
                        "(SELECT CCO, DA, ID_IVA FROM CAUSCOL WHERE ID_CAUS = 901 ORDER BY ID_CAUSCOL)"),
              "3000xx:D:7,900101:A:8,250101:A:0");
    avvisi.clear();
    f->NAV->new_->Click();
    f->DESCON->SetText("Vendita prova");
    auto scegli = [](TComboBox* cb, const std::string& testo) {
        for (int i = 0; i < cb->Items().Count(); ++i)
            if (cb->Items()[i] == testo) return cb->UserSelect(i);
        ADD_FAILURE() << testo;
    };
    scegli(f->SOGG, "Cliente");
    scegli(f->REIVA, "Registro IVA acquisti");
    EXPECT_TRUE(f->TNUMPROCAL->Checked());
    scegli(f->REIVA, "Registro IVA vendite");  // purchases -> sales: 0, 1, 1, 0, 0
    EXPECT_FALSE(f->TNUMPROCAL->Checked());
    EXPECT_TRUE(f->TNUMDOC->Checked());
    EXPECT_TRUE(f->TPAG->Checked());
    EXPECT_FALSE(f->TINC_PAG->Checked());
    EXPECT_FALSE(f->ACC->Checked());
    EXPECT_TRUE(f->TINC_PAG->Enabled());
    // The template typed as (VAT row, revenue, generic customer): the first row must be the customer.
    zel::db::Dataset& righe = f->Righe();
    auto conto = [&](const char* cco) { righe.FieldByName("CCO").SetValue(zel::db::Value(cco)); };
    Word ins = VK_INSERT;
    f->GKeyDown(nullptr, ins, {});  // the grid's insert command
    conto("250101");
    EXPECT_EQ(avvisi, std::vector<std::string>{"Il primo sottoconto deve essere un cliente generico !"});
    EXPECT_EQ(righe.FieldByName("CCO").AsString(), "");
    avvisi.clear();
    conto("3000xx");
    EXPECT_EQ(righe.FieldByName("DES").AsString(), "Clienti");
    f->AggiungiRiga();
    conto("900101");
    // Side and rate are typed in their cells and shown by their descriptions.
    ASSERT_TRUE(f->G->UserEditCell(f->G->Row(), 2, "A"));
    EXPECT_EQ(f->G->CellText(f->G->Row(), 2), "Avere");
    ASSERT_TRUE(f->G->UserEditCell(f->G->Row(), 3, "8"));  // a revenue account takes a rate
    EXPECT_EQ(righe.FieldByName("ID_IVA").AsInteger(), 8);
    EXPECT_EQ(f->G->CellText(f->G->Row(), 3), "Iva 10%");
    f->AggiungiRiga();
    conto("250101");  // rows after the first are free
    ASSERT_TRUE(f->G->UserEditCell(f->G->Row(), 2, "A"));
    f->G->UserEditCell(f->G->Row(), 3, "8");  // the VAT account does not
    EXPECT_TRUE(righe.FieldByName("ID_IVA").IsNull());
    f->NAV->Salva->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{});
    const std::string id = Valore(0, "SELECT ID_CAUS FROM CAUS WHERE DESCON = 'Vendita prova'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Valore(0, "SELECT TNUMDOC || TPAG || TNUMPRO FROM CAUS WHERE ID_CAUS = " + id), "110");
    EXPECT_EQ(Valore(0, "SELECT LIST(TRIM(CCO) || ':' || COALESCE(ID_IVA, 0), ',') FROM (SELECT CCO, ID_IVA FROM "
                        "CAUSCOL WHERE ID_CAUS = " + id + " ORDER BY ID_CAUSCOL)"),
              "3000xx:0,900101:8,250101:0");
    // The new causal went into the year before with its template.
    EXPECT_EQ(Valore(1, "SELECT COUNT(*) FROM CAUSCOL C JOIN CAUS K ON K.ID_CAUS = C.ID_CAUS "
                        "WHERE K.DESCON = 'Vendita prova'"),
              "3");
    EXPECT_NE(std::find(liste.begin(), liste.end(), "CAUSALI"), liste.end());

    // Used by an entry: not deleted.
    Esegui(0, {"INSERT INTO PN (ID_PN, ID_CAUS) VALUES (9900, " + id + ")"});
    f->NAV->cancella->Click();
    EXPECT_EQ(avvisi.back(), "Impossibile cancellare causale contabile: Vendita prova perchè già usata in prima !");
    Esegui(0, {"DELETE FROM PN WHERE ID_PN = 9900"});
    f->NAV->cancella->Click();
    EXPECT_EQ(risposte->testi.back(), "Cancellare la causale contabile: \r\n\"Vendita prova\" ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = " + id), "0");
}

TEST_F(SchedeContabili, CurrencyCardSavesCopiesAndReplacesTheOldList) {
    Esegui(0, {"DELETE FROM VALUTE", "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP, D) VALUES (1, 'Euro', 'EUR', 2, 0) MATCHING (ID_VAL)",
               "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP, D) VALUES (13, 'Boliviano boliviano', 'BOB', 0, 0) MATCHING (ID_VAL)",
               "UPDATE OR INSERT INTO VALUTE (ID_VAL, DIVISA, CODICE, CP, D) VALUES (14, 'Vecchia', 'XYZ', 0, 0) MATCHING (ID_VAL)",
               "INSERT INTO CCC (ID_CLI, RAG, ID_VAL) VALUES (503, 'Verdi', 13)",
               "UPDATE AAA_DEFAULT SET ID_VAL = 1", "UPDATE CCC_DEFAULT SET ID_VAL = 1",
               "ALTER SEQUENCE G_VAL RESTART WITH 100"});
    Esegui(1, {"ALTER SEQUENCE G_VAL RESTART WITH 100"});
    auto* f = Apri<zelvora::TFValute>("TFValute");
    ASSERT_NE(f, nullptr);
    // By keys: numeric "+" starts a currency, Enter walks its fields, Esc saves;
    // a blank name saves nothing.
    f->PressKey(VK_ADD);
    ASSERT_EQ(f->frmStato(), zelvora::stInsert);
    f->DIVISA->SetFocus();
    f->PressKey(VK_RETURN);
    EXPECT_EQ(f->ActiveControl(), f->CODICE);
    f->PressKey(VK_RETURN, ssShift);
    EXPECT_EQ(f->ActiveControl(), f->DIVISA);
    f->PressKey(VK_ESCAPE);
    EXPECT_EQ(f->frmStato(), zelvora::stBrowse);
    EXPECT_TRUE(f->Visible());
    f->NAV->new_->Click();
    f->DIVISA->SetText("Franco svizzero");
    f->CODICE->SetText("CHF");
    f->CAMBIO->SetText("0,945123");
    f->DATA->SetText("01/12/2026");
    f->NAV->Salva->Click();
    const std::string id = Valore(0, "SELECT ID_VAL FROM VALUTE WHERE CODICE = 'CHF'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Valore(0, "SELECT CAST(CAMBIO AS VARCHAR(20)) FROM VALUTE WHERE ID_VAL = " + id), "0.945123");
    EXPECT_EQ(Valore(1, "SELECT DIVISA FROM VALUTE WHERE ID_VAL = " + id), "Franco svizzero");
    // The "Valuta" label: the boliviano is not turned into euro; the user picks.
    risposte->passo = [](TForm& form) {
        auto& s = dynamic_cast<zelvora::TFSistemaValute&>(form);
        ASSERT_EQ(s.Lista().size(), 1u);
        EXPECT_EQ(s.Lista()[0].OLD_ID_VAL, 13);
        bool chiudi = true;
        s.PuoChiudere(chiudi);  // not while currencies are left
        EXPECT_FALSE(chiudi);
        // Enter walks the controls (Shift+Enter back; on a button it presses it);
        // Esc closes, refused the same way.
        s.Griglia->SetFocus();
        s.PressKey(VK_RETURN);
        EXPECT_EQ(s.ActiveControl(), s.cxCambia);
        s.Griglia->SetFocus();
        s.PressKey(VK_RETURN, ssShift);
        EXPECT_EQ(s.ActiveControl(), s.cxAnnulla);
        s.PressKey(VK_ESCAPE);
        EXPECT_EQ(s.ModalResult(), mrNone);
        // Nothing chosen yet: said, and the row stays.
        s.cxCambiaClick();
        ASSERT_EQ(s.Lista().size(), 1u);
        // The new currency picked by its code in the row's "Nuova Valuta" cell.
        s.Griglia->SetFocus();
        s.Griglia->SetSelectedIndex(3);
        s.TypeText("EUR");
        ASSERT_NE(s.Griglia->InplaceLookup(), nullptr);
        s.PressKey(VK_RETURN);
        EXPECT_EQ(s.Griglia->CellEditor(), nullptr);
        EXPECT_EQ(s.Griglia->CellText(0, 3), "EUR");
        EXPECT_EQ(s.Lista()[0].NEW_ID_VAL, 1);
        s.cxCambiaClick();
        s.SetModalResult(mrOk);
    };
    f->Label1Click();
    EXPECT_EQ(avvisi, (std::vector<std::string>{zelvora::MsgChiudiSistemaValute, zelvora::MsgChiudiSistemaValute,
                                                "Scegliere una nuova valuta !"}));
    EXPECT_EQ(Valore(0, "SELECT ID_VAL FROM CCC WHERE ID_CLI = 503"), "1");
    EXPECT_EQ(domande.back(), zelvora::DomandaCancellaValuteVecchie);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM VALUTE WHERE ID_VAL IN (13, 14)"), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM VALUTE WHERE ID_VAL = " + id), "1");  // a new currency is of the current list
}

TEST_F(SchedeContabili, ACausalOrCurrencyTypedInACardsDropDownIsMadeOnItsCardAndPicked) {
    for (int anno : {0, 1})
        Esegui(anno, {"ALTER SEQUENCE G_CAUS RESTART WITH 1000", "ALTER SEQUENCE G_VAL RESTART WITH 100"});
    // The payment term's causal of collection: a new customer causal that collects.
    std::unique_ptr<zelvora::TFPagamenti> p(CreateForm<zelvora::TFPagamenti>(nullptr, a.Record));
    p->NAV->new_->Click();
    risposte->passo = [](TForm& form) {
        auto& c = dynamic_cast<zelvora::TFCausali&>(form);
        EXPECT_EQ(c.DESCON->Text(), "Incasso prova");
        for (int i = 0; i < c.SOGG->Items().Count(); ++i)
            if (c.SOGG->Items().Objects(i) == 0) c.SOGG->UserSelect(i);
        c.TINC_PAG->SetChecked(true);
        c.NAV->Salva->Click();
    };
    p->LkCausaleCliente->UserSetText("Incasso prova");
    p->LkCausaleCliente->DoExit();
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Causale contabile Incasso prova non in archivio, aggiungerla?");
    const std::string caus = Valore(0, "SELECT ID_CAUS FROM CAUS WHERE DESCON = 'Incasso prova'");
    ASSERT_FALSE(caus.empty());
    EXPECT_EQ(p->LkCausaleCliente->Text(), "Incasso prova");

    // The customer's currency; a card closed without saving leaves the drop-down as it was.
    std::unique_ptr<zelvora::TFClienti> c(CreateForm<zelvora::TFClienti>(nullptr, a.Record));
    c->NAV->new_->Click();
    const std::string prima = c->LkValuta->Text();
    risposte->passo = [](TForm&) {};
    c->LkValuta->UserSetText("Rublo");
    c->LkValuta->DoExit();
    EXPECT_EQ(risposte->testi.back(), "Valuta Rublo non in archivio, aggiungerlo?");
    EXPECT_EQ(c->LkValuta->Text(), prima);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM VALUTE WHERE DIVISA = 'Rublo'"), "0");
    risposte->passo = [](TForm& form) {
        auto& v = dynamic_cast<zelvora::TFValute&>(form);
        EXPECT_EQ(v.DIVISA->Text(), "Rublo");
        v.CODICE->SetText("RUB");
        v.NAV->Salva->Click();
    };
    c->LkValuta->UserSetText("Rublo");
    c->LkValuta->DoExit();
    EXPECT_EQ(Valore(0, "SELECT CODICE FROM VALUTE WHERE DIVISA = 'Rublo'"), "RUB");
    EXPECT_EQ(c->LkValuta->Text(), "Rublo");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
