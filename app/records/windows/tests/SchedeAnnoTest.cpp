// The registry cards on a company with two fiscal years copied from the template:
// the drop-downs that pick a record's keys, and the copy of a record saved for the
// first time into the other year, both through the cards' own save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/journal/windows/U_ValuteFinestra.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ArticoliCliente.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_Fornitori.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/U_SchedaTabella.h"
#include "app/records/windows/U_SchedeSemplici.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/records/windows/testing/RisposteDiProva.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

// The registry cards are tested end to end on a company copied with two year folders, 0 and 1. The
// fixture builds the shared modules on year 0 and tells the cards, through replaceable callbacks,
// which year is open, where each database lies and whether copying is off. A test opens a card,
// types into its controls, saves through the navigator and reads either year back over a fresh
// connection, so only committed data counts. Warnings collect in avvisi; risposte records the
// questions and messages and plays the modal windows. Teardown withdraws the callbacks and
// modules, which are shared program-wide.
class SchedeAnno : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = azienda.DataRoot();
        zelvora::test::UsaCartellaProgramma(root);
        dati.SetDatabase(azienda.Params(0).database);
        // Modal windows run through risposte, so a test can act inside a window that a card opens
        // by setting risposte->passo beforehand.
        app.SetModalRunner(risposte);
        a.Record.Dati = &dati;
        a.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Warnings and messages share one list, so an empty avvisi means that neither was raised
        // through the record callbacks.
        a.Record.Messaggio = a.Record.Avviso;
        a.Permesso = [](zelvora::TNuovoDa) { return true; };
        a.Chiedi = [](const std::string&) { return true; };
        a.ApriScheda = zelvora::ApriSchedaAnagrafica;
        // The modules are held by pointer so that they can be built here, once the environment is
        // filled in, and destroyed in TearDown before the connection closes.
        moduli = std::make_unique<zelvora::TModuliCondivisi>(a);
        zelvora::ImpostaModuliCondivisi(moduli.get());
        // The usual starting point is the current year open with copying on; a test that needs
        // another calls Anno again before it opens its card.
        Anno(zelvora::cdDati, false);
    }
    // The order matters: the shared callbacks and the shared pointer are withdrawn first, then the
    // modules are destroyed, and only then is the connection they were given closed.
    void TearDown() override {
        zelvora::ImpostaAnniSchede({});
        zelvora::ImpostaModuliCondivisi(nullptr);
        moduli.reset();
        dati.Close();
        ::unsetenv("ZELVORA_DIR");
    }
    // The program's year switch: the open folder and the workstation's NoSync.
    void Anno(zelvora::TCartellaDati aperta, bool noSync) {
        // The open folder and the switch are captured by value, so each call fixes a new pair of
        // answers, while the database path is looked up in the company copy when asked for.
        zelvora::ImpostaAnniSchede({[aperta] { return aperta; },
                                       [this](zelvora::TCartellaDati c) { return azienda.Params(c).database; },
                                       [noSync] { return noSync; }});
    }
    // The statements run in one transaction on a connection of their own, committed at the end, so
    // a card's connection can see the rows afterwards.
    void Esegui(int anno, const std::vector<std::string>& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    // Returns the first column of the first row, trimmed. A missing row and an SQL null both come
    // back as "<null>", so a query that must tell them apart uses count or coalesce.
    std::string Testo(int anno, const std::string& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        return st.Next() && !st.IsNull(0) ? zel::Trim(st.GetString(0)) : std::string("<null>");
    }
    // Picks a list row by its text, as a user would. A failed assertion leaves only this helper:
    // the failure is recorded, but the calling test goes on.
    static void Scegli(TComboBox* c, const std::string& testo) {
        const int i = c->Items().IndexOf(testo);
        ASSERT_GE(i, 0) << testo;
        c->UserSelect(i);
    }
    // Declared first and therefore destroyed last, after the connection and the modules that work
    // on its databases.
    zel::testing::CompanyCopy azienda{{0, 1}};
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<zelvora::test::TRisposteDiProva> risposte = std::make_shared<zelvora::test::TRisposteDiProva>();
    std::vector<std::string> avvisi;
    zelvora::TAmbienteComuni a;
    std::unique_ptr<zelvora::TModuliCondivisi> moduli;
};

// Each card inserts a record through its navigator; the other year gets it with
// the same key. Saving it again after an edit copies nothing more.
TEST_F(SchedeAnno, ARecordInsertedOnAnyCardReachesTheOtherYearAnEditDoesNot) {
    struct Caso {
        const char* finestra;
        const char* descrizione;  // the control and column of the name
        const char* tabella;
        const char* chiave;
    };
    const Caso casi[] = {
        {"TFClienti", "RAG", "CCC", "ID_CLI"},          {"TFFornitori", "RAG", "FORN", "ID_FOR"},
        {"TFPagamenti", "PAGAME", "PAGAMEN", "ID_PAG"}, {"TFAliquoteIva", "IV_A", "IVA", "ID_IVA"},
        {"TFBanche", "AGE", "BAN", "ID_BAN"},           {"TFSpedizioni", "RAG", "SPED", "ID_SPE"},
        {"TFAgenti", "RAG", "AGENTI", "ID_AGE"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        // The common base class is enough here, because the navigator, the key and the lookup of
        // controls by name are all reached through it. That lets one loop serve every card in the
        // table.
        auto* f = dynamic_cast<zelvora::TSchedaBase*>(zelvora::CreaFinestraUnaVolta(c.finestra));
        ASSERT_NE(f, nullptr);
        auto* nome = dynamic_cast<TEdit*>(f->FindComponent(c.descrizione));
        ASSERT_NE(nome, nullptr);
        f->NAV->new_->Click();
        nome->SetText("Nuovo in corso d'anno");
        // A payment term takes its e-invoice method (none: the card warns).
        if (auto* mp = dynamic_cast<TComboBox*>(f->FindComponent("COD_MP"))) mp->SetItemIndex(1);
        f->NAV->Salva->Click();
        // The key is known only after the save. It then builds the condition used for both years,
        // so finding the row in year 1 also proves that the copy kept the key.
        const int k = f->Chiave();
        ASSERT_GT(k, 0) << (avvisi.empty() ? "" : avvisi.back());
        const std::string dove = std::string(" from ") + c.tabella + " where " + c.chiave + " = " + std::to_string(k);
        EXPECT_EQ(Testo(1, std::string("select ") + c.descrizione + dove), "Nuovo in corso d'anno");
        f->NAV->Edit->Click();
        nome->SetText("Cambiato");
        f->NAV->Salva->Click();
        EXPECT_EQ(Testo(0, std::string("select ") + c.descrizione + dove), "Cambiato");
        // The edit reached year 0 alone: year 1 still holds the name from the first save.
        EXPECT_EQ(Testo(1, std::string("select ") + c.descrizione + dove), "Nuovo in corso d'anno");
        delete f;
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
}

// The other year's generator ran ahead (records made there): the card's new key
// lies beyond it, so the copy does not meet a row of the other year, and this
// year's generator follows.
TEST_F(SchedeAnno, ANewKeyPassesTheOtherYearsGeneratorAndTheCopyKeepsIt) {
    struct Caso {
        const char* finestra;
        const char* descrizione;
        const char* tabella;
        const char* chiave;
        const char* generatore;
    };
    const Caso casi[] = {
        {"TFPagamenti", "PAGAME", "PAGAMEN", "ID_PAG", "G_PAG"}, {"TFAliquoteIva", "IV_A", "IVA", "ID_IVA", "G_IVA"},
        {"TFBanche", "AGE", "BAN", "ID_BAN", "G_BAN"},           {"TFSpedizioni", "RAG", "SPED", "ID_SPE", "G_SPE"},
        {"TFAgenti", "RAG", "AGENTI", "ID_AGE", "G_AGE"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.finestra);
        // With year 1's generator at 7000, the key taken on the year 0 card must be 7001. A key
        // drawn from year 0's generator alone would ignore the records made in the other year.
        Esegui(1, {std::string("set generator ") + c.generatore + " to 7000"});
        auto* f = dynamic_cast<zelvora::TSchedaBase*>(zelvora::CreaFinestraUnaVolta(c.finestra));
        ASSERT_NE(f, nullptr);
        f->NAV->new_->Click();
        dynamic_cast<TEdit*>(f->FindComponent(c.descrizione))->SetText("Dopo l'altro anno");
        if (auto* mp = dynamic_cast<TComboBox*>(f->FindComponent("COD_MP"))) mp->SetItemIndex(1);
        f->NAV->Salva->Click();
        const int k = f->Chiave();
        delete f;
        EXPECT_EQ(k, 7001);
        const std::string dove = std::string(" from ") + c.tabella + " where " + c.chiave + " = " + std::to_string(k);
        EXPECT_EQ(Testo(1, std::string("select ") + c.descrizione + dove), "Dopo l'altro anno");
        // gen_id with a step of 0 reads the generator without advancing it, and RDB$DATABASE
        // serves as a table of exactly one row.
        EXPECT_EQ(Testo(0, std::string("select gen_id(") + c.generatore + ", 0) from RDB$DATABASE"), "7001");
    }
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi.front();
}

// The customer's and the agent's country are picked from the company's country
// table, in name order; the agent's pick is saved.
TEST_F(SchedeAnno, TheCountryListsAreTheCountryTable) {
    // The name is chosen to sort before the real countries, so finding it at position 0 shows both
    // that the list comes from the table and that it is in name order, with no empty row in front.
    Esegui(0, {"insert into NAZIONI (ID_NAZIONI, NAZIONE, ISO_2, ISO_3, ISO_N, UE) values (9001, 'Aaa Terra Nuova', 'XA', 'XAA', 999, 0)"});
    for (const char* finestra : {"TFClienti", "TFAgenti"}) {
        SCOPED_TRACE(finestra);
        auto* f = dynamic_cast<zelvora::TSchedaBase*>(zelvora::CreaFinestraUnaVolta(finestra));
        ASSERT_NE(f, nullptr);
        auto* nazione = dynamic_cast<TComboBox*>(f->FindComponent("NAZIONE"));
        ASSERT_NE(nazione, nullptr);
        ASSERT_GT(nazione->Items().Count(), 1);
        EXPECT_EQ(nazione->Items()[0], "Aaa Terra Nuova");
        EXPECT_GE(nazione->Items().IndexOf("Italia"), 0);
        if (std::string(finestra) == "TFAgenti") {
            f->NAV->new_->Click();
            dynamic_cast<TEdit*>(f->FindComponent("RAG"))->SetText("Agente estero");
            Scegli(nazione, "Portogallo");
            f->NAV->Salva->Click();
            ASSERT_GT(f->Chiave(), 0);
            // The agent's row stores the country's name itself, not a key into the country table.
            EXPECT_EQ(Testo(0, "select NAZIONE from AGENTI where ID_AGE = " + std::to_string(f->Chiave())), "Portogallo");
            f->NAV->Edit->Click();
            EXPECT_EQ(nazione->Text(), "Portogallo");
        }
        delete f;
    }
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Of the three cases only the first expects a copy: current year open and copying on. The second
// turns NoSync on, the third reports a folder one step older than cdAnno1. In both, the customer,
// its e-mail and its phone must all be absent from year 1.
TEST_F(SchedeAnno, TheCustomerTakesItsContactsAlongFromEitherYearButNotFromAnOlderOneOrWithSyncOff) {
    struct Caso {
        zelvora::TCartellaDati aperta;
        bool noSync;
        bool copiato;
    };
    for (const Caso c : {Caso{zelvora::cdDati, false, true}, Caso{zelvora::cdDati, true, false},
                         Caso{zelvora::cdAnno1 + 1, false, false}}) {
        SCOPED_TRACE(std::to_string(c.aperta) + (c.noSync ? " NoSync" : ""));
        // This changes only what the callbacks answer. The card writes through the year 0
        // connection in all three cases, so a missing copy is due to the reported year or the
        // switch, not to where the record was saved.
        Anno(c.aperta, c.noSync);
        auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
        ASSERT_NE(f, nullptr);
        f->NAV->new_->Click();
        f->RAG->SetText("Cliente con recapiti");
        f->edEmail->SetText("ordini@recapiti.it");
        // A contact enters the card's list only through the add handler, and here that happens
        // before the customer's first save. The rows are looked up afterwards by the key which
        // that save gave.
        f->AggiungiEmailClick();
        f->edTelTipo->SetText("Ufficio");
        f->edTelNum->SetText("02 555");
        f->AggiungiTelefonoClick();
        f->NAV->Salva->Click();
        const std::string k = std::to_string(f->Chiave());
        ASSERT_GT(f->Chiave(), 0);
        delete f;
        EXPECT_EQ(Testo(1, "select count(*) from CCC where ID_CLI = " + k), c.copiato ? "1" : "0");
        // The e-mail and phone tables are shared by several cards: CHI holds a letter for the kind
        // of owner, 'C' for customers, and ID_CHI the owner's key. Both are needed, since owners
        // of different kinds can have the same key.
        EXPECT_EQ(Testo(1, "select EMAIL from EMAIL where CHI = 'C' and ID_CHI = " + k),
                  c.copiato ? "ordini@recapiti.it" : "<null>");
        EXPECT_EQ(Testo(1, "select NUM from TELEFONI where CHI = 'C' and ID_CHI = " + k), c.copiato ? "02 555" : "<null>");
    }
}

// The copy in the opposite direction: the card works on year 1, and the new supplier must turn up
// in year 0 under the same key.
TEST_F(SchedeAnno, FromThePreviousYearTheNewSupplierGoesIntoTheCurrentOne) {
    Anno(zelvora::cdAnno1, false);
    zelvora::TSQLConnection anno1;
    anno1.SetDatabase(azienda.Params(1).database);
    // Only the connection differs from the fixture's environment, so warnings still end up in
    // avvisi.
    zelvora::TAmbienteRecord r = a.Record;
    r.Dati = &anno1;
    // The form is created directly, because it has to receive this environment with the year 1
    // connection instead of the one the shared modules were built on.
    std::unique_ptr<zelvora::TFFornitori> f(CreateForm<zelvora::TFFornitori>(nullptr, r));
    f->NAV->new_->Click();
    f->RAG->SetText("Fornitore dell'anno scorso");
    f->NAV->Salva->Click();
    ASSERT_GT(f->Chiave(), 0);
    EXPECT_EQ(Testo(0, "select RAG from FORN where ID_FOR = " + std::to_string(f->Chiave())), "Fornitore dell'anno scorso");
    // The form goes before the connection it uses is closed.
    f.reset();
    anno1.Close();
}

// The customer card's drop-downs: each shows the stored key's row, a pick is
// saved, and a key the list lacks (a rate deleted since) survives an edit.
TEST_F(SchedeAnno, CustomerDropDownsShowPickAndKeepAKeyTheyDoNotList) {
    // The firm's own rate, deleted since the card took it.
    Esegui(0, {"insert into IVA (ID_IVA, N, IV_A, ALIVA, D) values (9102, 9102, 'Iva dismessa', 20, 1)",
               "insert into BAN (ID_BAN, N, AGE, D) values (9201, 9201, 'Banca Prova', 0)",
               "insert into BAN (ID_BAN, N, AGE, D) values (9202, 9202, 'Banca Seconda', 0)",
               "insert into AGENTI (ID_AGE, N, RAG, D) values (9401, 9401, 'Agente Prova', 0)",
               "insert into SPED (ID_SPE, N, RAG, D) values (9501, 9501, 'Vettore Prova', 0)",
               "insert into CCC (ID_CLI, N, RAG, URAG, CCON, D, ID_IVA, ID_BAN, ID_PAG) "
               "values (9001, 9001, 'Con chiavi', 'CON CHIAVI', '3000009001', 0, 9102, 9201, 1)"});
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Chiave(), 9001);
    // The customer still holds key 9102, whose row is marked deleted. The list leaves it out and
    // the box selects nothing, but the key stays in the record, as the check after the save shows.
    EXPECT_EQ(f->LkIva->ItemIndex(), -1) << "a deleted rate is not offered";
    EXPECT_EQ(f->LkIva->Items().IndexOf("Iva dismessa"), -1);
    EXPECT_EQ(f->LkPagamento->Items()[f->LkPagamento->ItemIndex()], "Rimessa diretta");
    EXPECT_FALSE(f->LkPagamento->Enabled()) << "no pick while browsing";
    // A term the firm adds while the card is open.
    Esegui(0, {"insert into PAGAMEN (ID_PAG, N, PAGAME, RATE, D) values (9302, 9302, 'Arrivato dopo', 1, 0)"});
    f->NAV->Edit->Click();
    EXPECT_GE(f->LkPagamento30->Items().IndexOf("Arrivato dopo"), 0) << "an edit reads the lists again";
    EXPECT_EQ(f->LkPagamento->Items()[f->LkPagamento->ItemIndex()], "Rimessa diretta");
    EXPECT_TRUE(f->LkPagamento->Enabled());
    Scegli(f->LkPagamento30, "Rimessa diretta");
    f->NAV->Salva->Click();
    // In order: 9102 survives although its box could not show it, 9201 and the first 1 were not
    // touched, and the last 1 is the term just picked.
    EXPECT_EQ(Testo(0, "select ID_IVA || '/' || ID_BAN || '/' || ID_PAG || '/' || ID_PAG30 from CCC where ID_CLI = 9001"),
              "9102/9201/1/1")
        << "the bank, not touched, stays";
    // The empty row clears a key.
    f->NAV->Edit->Click();
    f->LkPagamento30->UserSelect(0);
    // Only an explicit pick replaces the unlisted key: 9102 becomes 7, the key of the rate chosen
    // here.
    Scegli(f->LkIva, "Iva 22%");
    f->NAV->Salva->Click();
    // coalesce is needed because joining a null with || makes the whole string null, and Testo
    // would then answer "<null>" instead of "7/0".
    EXPECT_EQ(Testo(0, "select ID_IVA || '/' || coalesce(ID_PAG30, 0) from CCC where ID_CLI = 9001"), "7/0");
    delete f;
}

// The drop-downs show descriptions but store keys or numbers, so the checks read the columns and
// compare the numbers behind the chosen texts.
TEST_F(SchedeAnno, PaymentTermAndVatRateDropDownsSaveTheirPicksAndLeaveTheRestAsStored) {
    auto* p = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LkCausaleCliente->Items().IndexOf("Pagamento a fornitore"), -1) << "only causals collecting from customers";
    p->NAV->new_->Click();
    p->PAGAME->SetText("Con causali");
    Scegli(p->LkCausaleCliente, "Incasso Ri.Ba.");
    Scegli(p->LkCausaleFornitore, "Pagamento a fornitore");
    Scegli(p->LkSpese, "Ri.Ba");
    p->NAV->Salva->Click();
    ASSERT_GT(p->Chiave(), 0);
    // In order, the customer causal, the supplier causal and the expenses entry picked above.
    EXPECT_EQ(Testo(0, "select ID_CAUS_CLIENTE || '/' || ID_CAUS_FORNITORE || '/' || SPESE from PAGAMEN where ID_PAG = " +
                           std::to_string(p->Chiave())),
              "11/9/1");
    delete p;

    auto* v = dynamic_cast<zelvora::TFAliquoteIva*>(zelvora::CreaFinestraUnaVolta("TFAliquoteIva"));
    ASSERT_NE(v, nullptr);
    v->NAV->new_->Click();
    v->IV_A->SetText("Con natura");
    Scegli(dynamic_cast<TComboBox*>(v->FindComponent("TIVA")), "Iva non esposta");
    Scegli(dynamic_cast<TComboBox*>(v->FindComponent("SOSTITUZ1")), "Iva 10%");
    v->NAV->Salva->Click();
    const std::string k = std::to_string(v->Chiave());
    ASSERT_GT(v->Chiave(), 0);
    // The casts give whole numbers without decimals in the joined text. SOSTITUZ2 was not picked,
    // and coalesce shows a null there as -1.
    EXPECT_EQ(Testo(0, "select cast(TIVA as integer) || '/' || cast(SOSTITUZ1 as integer) || '/' || "
                       "coalesce(cast(SOSTITUZ2 as integer), -1) from IVA where ID_IVA = " + k),
              "4/8/-1")
        << "the untouched swap target keeps its stored value";
    delete v;
}

// Agents, banks and carriers keep e-mails and phones of their own; a new one takes
// them along into the other year, and a row removed later is deleted by the save.
TEST_F(SchedeAnno, AgentBankAndCarrierCardsKeepTheirContacts) {
    // chi is the letter under which the card files its contacts, so a card that used another
    // kind's letter would fail the lookup.
    struct Caso {
        const char* finestra;
        const char* nome;
        const char* chi;
    };
    for (const Caso c : {Caso{"TFAgenti", "RAG", "A"}, Caso{"TFBanche", "AGE", "B"}, Caso{"TFSpedizioni", "RAG", "V"}}) {
        SCOPED_TRACE(c.finestra);
        auto* f = dynamic_cast<zelvora::TSchedaTabella*>(zelvora::CreaFinestraUnaVolta(c.finestra));
        ASSERT_NE(f, nullptr);
        // The controls are found by name because the three cards are handled through one base
        // class. The names must be those of edit boxes on the card, since the result is used
        // directly.
        const auto casella = [&](const char* n) { return dynamic_cast<TEdit*>(f->FindComponent(n)); };
        f->NAV->new_->Click();
        casella(c.nome)->SetText("Con recapiti");
        casella("edEmail")->SetText("uno@recapiti.it");
        f->AggiungiEmailClick();
        casella("edEmail")->SetText("due@recapiti.it");
        f->AggiungiEmailClick();
        casella("edTelTipo")->SetText("Cellulare");
        casella("edTelNum")->SetText("333 1");
        f->AggiungiTelefonoClick();
        f->NAV->Salva->Click();
        const std::string k = std::to_string(f->Chiave());
        ASSERT_GT(f->Chiave(), 0);
        const std::string dove = std::string(" where CHI = '") + c.chi + "' and ID_CHI = " + k;
        for (const int anno : {0, 1}) {
            // The inner query puts the addresses in key order before list joins them with commas,
            // so the expected text also checks that they were stored in the order they were added.
            EXPECT_EQ(Testo(anno, "select list(EMAIL) from (select EMAIL from EMAIL" + dove + " order by ID_EMAIL)"),
                      "uno@recapiti.it,due@recapiti.it")
                << "anno " << anno;
            EXPECT_EQ(Testo(anno, "select TIPO || ' ' || NUM from TELEFONI" + dove), "Cellulare 333 1");
        }
        f->NAV->Edit->Click();
        auto* lista = dynamic_cast<TListBox*>(f->FindComponent("lbEmail"));
        ASSERT_EQ(lista->Items().Count(), 2);
        lista->UserSelect(0);
        f->EliminaEmailClick();
        f->NAV->Salva->Click();
        EXPECT_EQ(Testo(0, "select list(EMAIL) from EMAIL" + dove), "due@recapiti.it");
        // Removing an e-mail leaves the phone list as it was.
        EXPECT_EQ(dynamic_cast<TListBox*>(f->FindComponent("lbTelefoni"))->Items().Count(), 1);
        delete f;
    }
}

// The customer's utility "Articoli venduti": the open year counts sales documents
// only, one row per item and kind; the year before counts every document per item.
TEST_F(SchedeAnno, ItemsSoldThisYearAndTheYearBefore) {
    // Both years get identical rows, so the different results on the two pages can come only from
    // the different rules for counting them.
    for (const int anno : {0, 1})
        Esegui(anno, {"insert into AAA (ID_AAA, CODA, DES, D) values (9701, 'V1', 'Vite', 0)",
                      "insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9001, 9001, 'Venduto', 'VENDUTO', '3000009001', 0)",
                      "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) values (9711, 3, 9001)",
                      "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) values (9712, 3, 9001)",
                      "insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI) values (9713, 1, 9001)",
                      "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, PREZZO, IMPONIBILE) values (9721, 9711, 9701, 1, 10, 10)",
                      "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, PREZZO, IMPONIBILE) values (9722, 9712, 9701, 2, 7, 14)",
                      "insert into DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, PREZZO, IMPONIBILE) values (9723, 9713, 9701, 4, 1, 4)"});
    auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Chiave(), 9001);
    bool aperta = false;
    // The step runs while UtilityClick has the window open. A failed assertion in it leaves only
    // the step, and a window of another class makes the cast throw. The flag aperta proves
    // afterwards that the step ran at all.
    risposte->passo = [&](TForm& form) {
        auto& f = dynamic_cast<zelvora::TFArticoliCliente&>(form);
        aperta = true;
        EXPECT_EQ(f.Caption(), "Articoli venduti al cliente: Venduto");
        // Each line ends with the highest, lowest and average price and the quantity.
        auto finisceCon = [](const std::string& riga, const std::string& coda) {
            return riga.size() >= coda.size() && riga.compare(riga.size() - coda.size(), coda.size(), coda) == 0;
        };
        ASSERT_EQ(f.lbAnnoInCorso->Items().Count(), 1) << "the kind-1 document is not a sale";
        // The two kind-3 documents sell 1 at 10 and 2 at 7: highest 10, lowest 7, quantity 3. The
        // average is weighted by quantity, (10 + 14) / 3 = 8, where a plain mean of the prices
        // would give 8.5.
        EXPECT_TRUE(finisceCon(f.lbAnnoInCorso->Items()[0], " | 10 | 7 | 8 | 3")) << f.lbAnnoInCorso->Items()[0];
        EXPECT_EQ(f.lbAnnoPrecedente->Items().Count(), 0) << "read when its page is shown";
        f.PaginaClick(f.FindComponent("tabAnnoPrecedente"));
        ASSERT_EQ(f.lbAnnoPrecedente->Items().Count(), 1);
        // All three documents count here: the quantity is 1 + 2 + 4 = 7 and the average is (10 +
        // 14 + 4) / 7 = 4.
        EXPECT_TRUE(finisceCon(f.lbAnnoPrecedente->Items()[0], " | 4 | 7")) << "every document of the year before: "
                                                                          << f.lbAnnoPrecedente->Items()[0];
    };
    // The entry has to be selected first, as UtilityClick opens the window for the current choice.
    c->cbUtility->SetItemIndex(0);
    c->UtilityClick();
    EXPECT_TRUE(aperta);
    delete c;
}

// A copy that fails (the other year already holds that key) is told to the user;
// the record stays saved in the open year.
TEST_F(SchedeAnno, AFailedCopyIsShownAndTheSaveStands) {
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    f->NAV->new_->Click();
    f->RAG->SetText("Primo copiato");
    f->NAV->Salva->Click();
    const int k = f->Chiave();
    ASSERT_GT(k, 0);
    // The first save copies without a message, so whatever appears after the second one belongs to
    // the failed copy.
    ASSERT_TRUE(risposte->testi.empty());
    // The row takes the key that the next customer is expected to get. The test depends on keys
    // being consecutive, which is why k + 1 is asserted after the save, before the message is
    // looked at.
    Esegui(1, {"insert into CCC (ID_CLI, N, RAG, D) values (" + std::to_string(k + 1) + ", 1, 'Occupato', 0)"});
    f->NAV->new_->Click();
    f->RAG->SetText("Secondo non copiato");
    f->NAV->Salva->Click();
    ASSERT_EQ(f->Chiave(), k + 1) << "keys follow one another";
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back().rfind("Copia nell'altro anno non riuscita:", 0), 0u) << risposte->testi.back();
    EXPECT_EQ(Testo(0, "select RAG from CCC where ID_CLI = " + std::to_string(k + 1)), "Secondo non copiato");
    // The row already in year 1 is not overwritten by the failed copy.
    EXPECT_EQ(Testo(1, "select RAG from CCC where ID_CLI = " + std::to_string(k + 1)), "Occupato");
    delete f;
}

// A payment term typed on the customer card that no term has is created on its
// own card and picked; a name typed in other case picks the existing row.
TEST_F(SchedeAnno, ATermTypedOnTheCustomerCardIsCreatedAndPicked) {
    Esegui(0, {"insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9001, 9001, 'Cliente', 'CLIENTE', '3000009001', 0)"});
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    f->NAV->Edit->Click();
    f->LkPagamento30->UserSetText("rimessa DIRETTA");
    // The typed text is matched against the list when the box is left, so the test calls the exit
    // handler itself, passing the box as sender.
    f->LkPagamento30->OnExit(f->LkPagamento30);
    EXPECT_EQ(f->LkPagamento30->Items()[f->LkPagamento30->ItemIndex()], "Rimessa diretta");
    bool creata = false;
    // The step plays the user on the payment card that the customer card opens: it finds the typed
    // name already filled in, chooses a payment method and saves.
    risposte->passo = [&](TForm& form) {
        auto& p = dynamic_cast<zelvora::TFPagamenti&>(form);
        creata = true;
        EXPECT_EQ(p.frmStato(), zelvora::stInsert);
        EXPECT_EQ(p.PAGAME->Text(), "Bonifico 90 gg");
        p.COD_MP->SetItemIndex(1);
        p.NAV->Salva->Click();
    };
    f->LkPagamento->UserSetText("Bonifico 90 gg");
    f->NAV->Salva->Click();  // the text not left yet is dealt with by the save
    ASSERT_TRUE(creata);
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "pagamento Bonifico 90 gg non in archivio, aggiungerlo?");
    // The join shows that the customer points to the newly created term, while the 30-day term is
    // key 1, the existing row matched earlier despite the different case.
    EXPECT_EQ(Testo(0, "select P.PAGAME || '/' || C.ID_PAG30 from CCC C join PAGAMEN P on P.ID_PAG = C.ID_PAG "
                       "where C.ID_CLI = 9001"),
              "Bonifico 90 gg/1");
    delete f;
}

// Bank, agent and carrier on the customer and supplier cards are picked in the
// shared searches: the box shows the name, a pick is saved and read back, the
// drop-down stays shut while browsing, an emptied box clears its key and a name
// typed over another goes back to the stored one. The supplier's cost account is
// picked the same way in a search of its own, limited to the accounts of group 9.
TEST_F(SchedeAnno, BankAgentAndCarrierArePickedInTheSharedSearches) {
    Esegui(0, {"insert into BAN (ID_BAN, N, AGE, D) values (9201, 9201, 'Banca Prova', 0)",
               "insert into BAN (ID_BAN, N, AGE, D) values (9202, 9202, 'Cassa Seconda', 0)",
               "insert into AGENTI (ID_AGE, N, RAG, D) values (9401, 9401, 'Agente Prova', 0)",
               "insert into SPED (ID_SPE, N, RAG, D) values (9501, 9501, 'Vettore Prova', 0)",
               "insert into CCC (ID_CLI, N, RAG, URAG, CCON, D, ID_BAN) "
               "values (9001, 9001, 'Con banca', 'CON BANCA', '3000009001', 0, 9201)",
               "insert into FORN (ID_FOR, N, RAG, D) values (9002, 9002, 'Fornitore', 0)",
               "update RICERCAD set NUOVO = 1 where CAMPO = 'AGE' and IDRICERCAM = "
               "(select IDRICERCAM from RICERCAM where TABELLA = 'BAN')"});
    // The searches react to typing after a delay. With virtual time the test moves the clock
    // itself and does not have to wait.
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Goes through a whole pick: opens the drop-down, finds its panel, types, requires exactly one
    // match, takes it and checks that the drop-down closed. A null item means the box has a panel
    // of its own, reached through its properties. A shared panel must also name this box as its
    // current editor, or the pick would land elsewhere.
    const auto scegli = [&](TCustomPopupEdit* e, const char* item, const std::string& testo) {
        ASSERT_TRUE(e->DropDown()) << (item ? item : "own search");
        auto* p = item ? ricerche.Pannello(item) : dynamic_cast<zelvora::TPannelloRicerca*>(e->Properties().PopupControl);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Editor(), e);
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    };
    // Types into the box without opening the search and then leaves it, which is when the text is
    // accepted, cleared or put back.
    const auto digita = [](TDBPopupEdit* e, const std::string& t) {
        e->UserSetText(t);
        e->DoExit();
    };

    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Chiave(), 9001);
    EXPECT_EQ(f->BANCA->RepositoryItem(), zelvora::FComuni()->Item("cxPopBAN"));
    EXPECT_EQ(f->BANCA->Text(), "Banca Prova");
    EXPECT_FALSE(f->BANCA->DropDown()) << "no drop-down while browsing";
    f->NAV->Edit->Click();
    scegli(f->BANCA, "cxPopBAN", "Cassa");
    EXPECT_EQ(f->BANCA->Text(), "Cassa Seconda");
    scegli(f->AGENTE, "cxPopAGENTI", "Agente");
    scegli(f->VETTORE, "cxPopSPED", "Vettore");
    EXPECT_EQ(f->VETTORE->Text(), "Vettore Prova");
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo(0, "select ID_BAN || '/' || ID_AGE || '/' || ID_SPE from CCC where ID_CLI = 9001"), "9202/9401/9501");
    delete f;

    // The card is opened afresh, so the three names now come from the stored keys and not from the
    // picks made before.
    f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BANCA->Text() + "/" + f->AGENTE->Text() + "/" + f->VETTORE->Text(),
              "Cassa Seconda/Agente Prova/Vettore Prova");
    f->NAV->Edit->Click();
    digita(f->AGENTE, "");
    digita(f->VETTORE, "Un altro nome");
    EXPECT_EQ(f->VETTORE->Text(), "Vettore Prova");
    f->NAV->Salva->Click();
    // The emptied agent was stored as null, shown here as 0, while the carrier kept 9501 because
    // the name typed over it was not accepted.
    EXPECT_EQ(Testo(0, "select ID_BAN || '/' || coalesce(ID_AGE, 0) || '/' || ID_SPE from CCC where ID_CLI = 9001"),
              "9202/0/9501");

    // A bank the search does not find is created on its card and lands in the box.
    ricerche.risposta = true;
    // Together with the yes answer set above, this lets the search open the bank card when nothing
    // matches the typed name.
    ricerche.apriScheda = zelvora::ApriSchedaAnagrafica;
    risposte->passo = [](TForm& form) {
        auto& b = dynamic_cast<zelvora::TFBanche&>(form);
        EXPECT_EQ(b.AGE->Text(), "Banca Nuova");
        b.NAV->Salva->Click();
    };
    f->NAV->Edit->Click();
    ASSERT_TRUE(f->BANCA->DropDown());
    // No bank matches, so typing alone leads to the question, the bank card and the new record.
    // All of that is over when this call returns, as the checks that follow rely on.
    zelvora::test::TRicercheDiProva::Digita(*ricerche.Pannello("cxPopBAN"), *tempo, "Banca Nuova");
    ASSERT_EQ(ricerche.domande.size(), 1u);
    EXPECT_EQ(f->BANCA->Text(), "Banca Nuova");
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo(0, "select B.AGE from CCC C join BAN B on B.ID_BAN = C.ID_BAN where C.ID_CLI = 9001"), "Banca Nuova");
    // The step expects a bank card and its cast would throw on any other modal window, so it is
    // removed before the supplier part.
    risposte->passo = nullptr;
    delete f;

    auto* fo = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    ASSERT_NE(fo, nullptr);
    ASSERT_EQ(fo->Chiave(), 9002);
    fo->NAV->Edit->Click();
    scegli(fo->BANCA, "cxPopBAN", "Banca Prova");
    scegli(fo->VETTORE, "cxPopSPED", "Vett");
    EXPECT_FALSE(fo->DES->RepositoryItem()) << "the cost account has a search of its own";
    scegli(fo->DES, nullptr, "Costi");  // only the accounts of group 9, not the fixed assets "Costi di ..."
    EXPECT_EQ(fo->DES->Text(), "Costi per servizi");
    // One pick fills two boxes, the account's description and its code. The code is what the
    // supplier's row is checked for below, and the description is looked for again when the card
    // is reopened.
    EXPECT_EQ(fo->CCO->Text(), "911000");
    fo->NAV->Salva->Click();
    EXPECT_EQ(Testo(0, "select ID_BAN || '/' || ID_SPE || '/' || CCO from FORN where ID_FOR = 9002"), "9201/9501/911000");
    delete fo;
    fo = dynamic_cast<zelvora::TFFornitori*>(zelvora::CreaFinestraUnaVolta("TFFornitori"));
    EXPECT_EQ(fo->DES->Text(), "Costi per servizi");
    fo->NAV->Edit->Click();
    digita(fo->DES, "");
    // Emptying the description also clears the code, so no account is left behind without its
    // name.
    EXPECT_EQ(fo->CCO->Text(), "");
    fo->NAV->Salva->Click();
    // The brackets make an empty code visible as "[]" and distinguish it from a missing row, for
    // which Testo would return "<null>".
    EXPECT_EQ(Testo(0, "select '[' || coalesce(CCO, '') || ']' from FORN where ID_FOR = 9002"), "[]");
    delete fo;
    EXPECT_TRUE(ricerche.avvisi.empty()) << ricerche.avvisi.front();
}

// A currency typed on the customer card that no row has: asked, created on the
// currency card with the typed name and picked; "Annulla" leaves the key as it was.
TEST_F(SchedeAnno, ACurrencyTypedOnTheCustomerCardIsCreatedAndPicked) {
    Esegui(0, {"insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9001, 9001, 'Cliente', 'CLIENTE', '3000009001', 0)"});
    // The currency card belongs to the accounting cards, which have an environment and a window
    // registration of their own. Both must be in place before the customer card can open it.
    zelvora::TAmbienteSchedeContabili c;
    c.Record = a.Record;
    c.Chiedi = c.ChiediSiNo = [](const std::string&) { return true; };
    c.Anni.Cartella = [] { return zelvora::cdDati; };
    c.Anni.Percorso = [this](zelvora::TCartellaDati d) { return azienda.Params(d).database; };
    c.Anni.Principale = azienda.Params(0);
    c.Anni.Avviso = a.Record.Avviso;
    zelvora::ImpostaAmbienteSchedeContabili(c);
    zelvora::RegistraFinestreSchedeContabili();
    auto* f = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
    ASSERT_NE(f, nullptr);
    f->NAV->Edit->Click();
    int aperte = 0;
    risposte->passo = [&](TForm& form) {
        auto& v = dynamic_cast<zelvora::TFValute&>(form);
        ++aperte;
        EXPECT_EQ(v.frmStato(), zelvora::stInsert);
        EXPECT_EQ(v.DIVISA->Text(), "Corona svedese");
        v.CODICE->SetText("SEK");
        v.NAV->Salva->Click();
    };
    f->LkValuta->UserSetText("Corona svedese");
    f->LkValuta->OnExit(f->LkValuta);
    EXPECT_EQ(aperte, 1);
    ASSERT_FALSE(risposte->testi.empty());
    EXPECT_EQ(risposte->testi.back(), "Valuta Corona svedese non in archivio, aggiungerlo?");
    EXPECT_EQ(f->LkValuta->Text(), "Corona svedese");
    f->NAV->Salva->Click();
    EXPECT_EQ(Testo(0, "select V.DIVISA || '/' || V.CODICE from CCC C join VALUTE V on V.ID_VAL = C.ID_VAL "
                       "where C.ID_CLI = 9001"),
              "Corona svedese/SEK");
    // Kept for comparison: the abandoned attempt below must leave exactly this key.
    const std::string prima = Testo(0, "select ID_VAL from CCC where ID_CLI = 9001");
    // The currency card left without saving: nothing new, the key stays.
    f->NAV->Edit->Click();
    // This step only counts the opening and saves nothing, which stands for a user who leaves the
    // currency card without creating the row.
    risposte->passo = [&](TForm&) { ++aperte; };
    f->LkValuta->UserSetText("Fiorino");
    f->NAV->Salva->Click();
    EXPECT_EQ(aperte, 2);
    EXPECT_EQ(Testo(0, "select ID_VAL from CCC where ID_CLI = 9001"), prima);
    EXPECT_EQ(Testo(0, "select count(*) from VALUTE where DIVISA = 'Fiorino'"), "0");
    delete f;
    // The accounting windows are unregistered and their environment emptied, because its callbacks
    // refer to this fixture and would outlive it.
    for (const char* w : {"TFValute", "TFCausali", "TFPianoDeiConti", "TFPianoDeiContiManutenzione"}) zelvora::RimuoviFinestra(w);
    zelvora::ImpostaAmbienteSchedeContabili({});
}

}  // namespace
