/*
 * Exercises the upkeep of due dates carried from one fiscal year into the next, where a copy in
 * the following year's database points back to its source through ID_SCADFA_OLD. Most cases go
 * through Lavora, which hands a TAnnoSeguente on both databases to the body; what the body wrote
 * is checked afterwards with fresh queries, so those checks see committed data. User notices are
 * collected in a list, which a test clears when it needs to tell one step's messages from
 * another's. The last two tests read a copy's entry back from the year it came from, the final one
 * with real settings and database files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/U_Avvisi.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "app/journal/testing/FixtureAnni.h"
#include "app/records/testing/Fixture.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora::test {
namespace {

// The previous year's database open (Anno1) beside the current year's (Dati).
class ScadenzeAnni : public DueAnniTest {
protected:
    // The three sources differ in how they were settled: 501 is open, 502 is paid with no settling
    // entry (ID_PN_SCADFA -1), and 503 is paid by entry 57. 503 also has ANNO 1, so it is itself a
    // carried row.
    void SetUp() override {
        DueAnniTest::SetUp();
        ImpostaAvvisiUtente({[this](const std::string& t) { messaggi.push_back(t); }, nullptr});
        Esegui(anno1, {"insert into CCC (ID_CLI, RAG, CCON) values (9001, 'Rossi Srl', '3000009001')",
                       "insert into FORN (ID_FOR, RAG) values (9002, 'Bianchi Spa')",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, RIF, NDOC) values "
                       "(501, 77, 0, '2023-12-31', 0, 0, 100, 9001, 'rif', 'F1')",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) values "
                       "(502, 77, 0, '2024-01-31', 1, 0, 50, 9001, -1)",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) values "
                       "(503, 78, 1, '2023-06-30', 1, 1, 70, 9002, 57)"});
    }
    // The notice callback captures this fixture, so it is replaced before the fixture goes away;
    // otherwise a later notice would write into a destroyed list.
    void TearDown() override {
        ImpostaAvvisiUtente({});
        DueAnniTest::TearDown();
    }
    // Work on the previous year (with the current year's database) or, with
    // `precedente` false, on the current year alone.
    void Lavora(const std::function<void(TAnnoSeguente&)>& f, bool precedente = true) {
        // A null second database is how the absence of a following year is expressed; anno1 is the
        // opened database in both cases.
        LavoroScadenze(anno1, precedente ? &dati : nullptr, f);
    }

    std::vector<std::string> messaggi;
};

TEST_F(ScadenzeAnni, ACopyCarriesItsSourceAndItsSubjectOnce) {
    Lavora([](TAnnoSeguente& a) {
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(501));
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(502));
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(503));  // itself a copy: two years on
    });
    // The copy's ANNO is the source's plus one (0 becomes 1), and the reference gets the suffix
    // (new). Entry number, amount, document and paid flag come over unchanged.
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || ID_PN || '|' || RIF || '|' || IMPOR || '|' || NDOC || '|' || PAGATO "
                          "from SCADFA where ID_SCADFA_OLD = 501"),
              "1|77|rif(new)|100.00|F1|0");
    // 503 starts at ANNO 1 and arrives at 2. Its RIF was null, so the suffix stands alone.
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || RIF from SCADFA where ID_SCADFA_OLD = 503"), "2|(new)");
    // 501 and 502 belong to the same customer, yet the subject is copied once, under the year it
    // was read from.
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) || '|' || max(ANNO) from CCC_OLD where ID_CLI = 9001"),
              "1|Rossi Srl|1");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from FORN_OLD where ID_FOR = 9002"), "1|Bianchi Spa");
}

TEST_F(ScadenzeAnni, TheCurrentYearTouchesNoOtherDatabase) {
    Lavora(
        [](TAnnoSeguente& a) {
            // With no following year, adding reports false, while the paid state reads 0 and
            // passing it on reports true, so callers can continue without a special case.
            EXPECT_FALSE(a.Attivo());
            EXPECT_FALSE(a.AggiungiScadenzaAnnoSeguente(501));
            EXPECT_EQ(a.LeggiPagatoScadenza(501), 0);
            EXPECT_TRUE(a.PropagaPagatoAnnoSeguente(501, 0));
            a.CancellaScadenzeScrittura(77);
        },
        false);
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA"), "0");
    EXPECT_EQ(Testo(dati, "select count(*) from CCC_OLD"), "0");
    // The deletion still works on the opened database: both rows of entry 77 are gone, although
    // there were no copies to remove.
    EXPECT_EQ(Testo(anno1, "select count(*) from SCADFA where ID_PN = 77"), "0");
}

TEST_F(ScadenzeAnni, APaidCopyBlocksTheTickAndReopeningAddsAFreshCopy) {
    Lavora([](TAnnoSeguente& a) {
        // -1 means that no copy exists, which differs from 0 for a copy still open.
        EXPECT_EQ(a.LeggiPagatoScadenza(501), -1);
        EXPECT_EQ(CambioPagatoScadenza(a, 501, 1), TEsitoPagato::Salda);  // no copy: it can be settled
        a.AggiungiScadenzaAnnoSeguente(501);
        EXPECT_TRUE(a.AggiornaPagatoAnnoSeguente(501, 1));
        EXPECT_EQ(a.LeggiPagatoScadenza(501), 1);
    });
    // Runs in a new unit of work, so the refusal rests on the paid flag that the previous one
    // committed.
    Lavora([](TAnnoSeguente& a) { EXPECT_EQ(CambioPagatoScadenza(a, 501, 1), TEsitoPagato::Rifiutato); });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Scadenza già pagata nell'anno seguente"});
    EXPECT_EQ(Testo(dati, "select RIF from SCADFA where ID_SCADFA_OLD = 501"), "Modificato in anno precedente");

    // 502 was settled without an entry and its copy deleted when it was settled
    messaggi.clear();
    // Reopening takes two steps: the check answers that the due date has to be recovered, and the
    // recovery then adds the copy. It returns 0 because 502 names no settling entry to open, and
    // the user is told to remove that entry by hand.
    Lavora([](TAnnoSeguente& a) {
        EXPECT_EQ(CambioPagatoScadenza(a, 502, 0), TEsitoPagato::Recupera);
        EXPECT_EQ(RecuperaScadenza(a, 502), 0);
    });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Bisogna cancellare manualmente la scrittura che definisce il pagamento"});
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || coalesce(RIF, '') from SCADFA where ID_SCADFA_OLD = 502"), "1|(new)");
    // settled by entry 57: that entry is the one to open
    Lavora([](TAnnoSeguente& a) { EXPECT_EQ(RecuperaScadenza(a, 503), 57); });
}

TEST_F(ScadenzeAnni, PaidChecksAndDeletionCoverBothYears) {
    Lavora([](TAnnoSeguente& a) {
        a.AggiungiScadenzaAnnoSeguente(501);
        EXPECT_TRUE(a.ControllaScadenzaPagataAnnoSeguente(77));  // 502 is paid here
    });
    // With 502 reopened nothing of entry 77 is paid in this year, and 501's copy is still open, so
    // the same check turns false.
    Esegui(anno1, {"update SCADFA set PAGATO = 0 where ID_SCADFA = 502"});
    Lavora([](TAnnoSeguente& a) { EXPECT_FALSE(a.ControllaScadenzaPagataAnnoSeguente(77)); });
    // Covers both calls so far: finding a paid row in the opened year gives a result but no
    // message. The message appears only below, when the paid row is the copy in the following
    // year.
    EXPECT_TRUE(messaggi.empty());
    Lavora([](TAnnoSeguente& a) {
        a.AggiornaPagatoAnnoSeguente(501, 1);
        EXPECT_TRUE(a.ControllaScadenzaPagataAnnoSeguente(77));  // paid in the following year
    });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Scadenza saldata nell'anno successivo !"});
    // One call removes 501 and 502 here and the copy of 501 in the following year; 503 belongs to
    // entry 78 and stays.
    Lavora([](TAnnoSeguente& a) { a.CancellaScadenzeScrittura(77); });
    EXPECT_EQ(Testo(anno1, "select list(ID_SCADFA) from SCADFA"), "503");  // ANNO 1 rows are not the entry's own
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_PN = 77"), "0");
}

TEST_F(ScadenzeAnni, SynchronisingUpdatesOrAddsAndAFailureUndoesBothYears) {
    Lavora([](TAnnoSeguente& a) {
        // The row is held in memory. The first call finds no copy and adds one; the second finds
        // it and updates it with the changed values, so the count below stays at 1.
        rSCADFA s = a.LeggiScadenza(501);
        EXPECT_TRUE(a.SincronizzaScadenzaAnnoSeguente(s));
        // These setters change only the record in memory, so the source in the previous year keeps
        // its amount of 100.
        s.SetIMPOR(zel::Currency::FromInt(80));
        s.SetRIF("cambiata");
        EXPECT_TRUE(a.SincronizzaScadenzaAnnoSeguente(s));
    });
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(IMPOR) || '|' || max(RIF) || '|' || max(ANNO) from SCADFA "
                          "where ID_SCADFA_OLD = 501"),
              "1|80.00|cambiata|1");
    // Writes to both databases before throwing, so that a rollback of just one side would show up
    // in one of the two queries that follow. The exception must also reach the caller.
    EXPECT_THROW(Lavora([](TAnnoSeguente& a) {
                     a.Aperto().Execute("update SCADFA set IMPOR = 1 where ID_SCADFA = 501");
                     a.CancellaScadenzaAnnoSeguente(501);
                     throw std::runtime_error("interrotto");
                 }),
                 std::runtime_error);
    // Neither the 1 written before the exception nor the 80 set on the in-memory record has
    // reached this row.
    EXPECT_EQ(Testo(anno1, "select IMPOR from SCADFA where ID_SCADFA = 501"), "100.00");
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 501"), "1");
    Lavora([](TAnnoSeguente& a) { a.CancellaScadenzaAnnoSeguente(501); });
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 501"), "0");
    // inside an explicit transaction of its own connection the work would wait on itself
    anno1.StartTransaction();
    // The refusal comes before the body runs and is a logic_error. The rollback after it closes
    // the explicit transaction so that the connection is free again.
    EXPECT_THROW(Lavora([](TAnnoSeguente&) {}), std::logic_error);
    anno1.Rollback();
}

TEST_F(ScadenzeAnni, RegeneratingReplacesOpenDueDatesOnlyAndCopiesThem) {
    // The firm's own term in two instalments.
    Esegui(anno1, {"insert into PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM) values (9001, '2 rate', 2, 0, 30, 1)"});
    TScritturaScadenze pn;
    pn.ID_PN = 77;
    pn.ID_CHI = 9001;
    pn.ID_PAG = 9001;
    // The third argument is the amount to split, 100 here; the second stays at zero.
    const auto rigenera = [&](TAnnoSeguente& a) {
        return a.RigeneraScadenzeScrittura(pn, zel::Currency(), zel::Currency::FromInt(100), zel::EncodeDate(2023, 12, 1));
    };
    // A single paid row is enough to refuse the whole regeneration, and the rows already there,
    // 501 included, must survive the refusal.
    Lavora([&](TAnnoSeguente& a) { EXPECT_FALSE(rigenera(a)); });  // 502 is paid
    EXPECT_EQ(Testo(anno1, "select list(ID_SCADFA) from (select ID_SCADFA from SCADFA where ID_PN = 77 order by 1)"),
              "501,502");
    Esegui(anno1, {"update SCADFA set PAGATO = 0 where ID_SCADFA = 502"});
    Lavora([&](TAnnoSeguente& a) {
        // Gives 501 a copy first, so the regeneration also has an old copy to remove and not just
        // new ones to add.
        a.AggiungiScadenzaAnnoSeguente(501);
        EXPECT_TRUE(rigenera(a));
    });
    // The amount is unchanged at 100.00 over the two instalments of the term, which shows that 501
    // and 502 (100 and 50) were replaced and not added to.
    EXPECT_EQ(Testo(anno1, "select sum(IMPOR) || '|' || count(*) from SCADFA where ID_PN = 77 and ANNO = 0"), "100.00|2");
    // the old copy went with its source; the new rows have theirs
    EXPECT_EQ(Testo(dati, "select sum(IMPOR) || '|' || count(*) from SCADFA where ID_PN = 77"), "100.00|2");
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 501"), "0");
}

TEST_F(ScadenzeAnni, ALoadedDueDateReadsItsEntryInTheEntrysYear) {
    Esegui(anno1, {"insert into PN (ID_PN, NREG, RIVA, NDOCALFA) values (77, 12, 18, 'F1')"});
    Lavora([](TAnnoSeguente& a) { a.AggiungiScadenzaAnnoSeguente(501); });
    // Stands in for the reader of other years. The due date is loaded from folder 0 and has ANNO
    // 1, so folder 1 must be requested; any other folder fails the test.
    const auto anno = [this](TCartellaDati c, const std::function<void(zel::db::Transaction&)>& f) {
        ASSERT_EQ(c, 1);
        zel::db::Transaction tr(anno1.Connessione());
        f(tr);
    };
    // The copy got a new key when it was added, so it is looked up through its link to 501.
    const std::string id = Testo(dati, "select ID_SCADFA from SCADFA where ID_SCADFA_OLD = 501");
    Lettura(dati, [&](zel::db::Transaction& tr) {
        TDBScadenza s(tr, 0, std::stoi(id), anno);
        EXPECT_EQ(s.PN().NREG(), 12);
        EXPECT_EQ(s.AnnoOrigine(), 1);
        EXPECT_TRUE(s.EsigibilitaDifferita());
        EXPECT_EQ(s.ConvertiRegistro(), 6);
        EXPECT_EQ(s.SOGGETTO(), "Cliente");
        EXPECT_EQ(s.NOME(), "Rossi Srl");  // from CCC_OLD: the customer is not in this year's CCC
        TmyScadList l;
        // The list takes ownership of the due date together with the amount being paid on it. The
        // two totals are separate: 30 paid now, against the full 100 of the due date.
        l.Add(std::make_unique<TDBScadenza>(tr, 0, std::stoi(id), anno), C("30"));
        EXPECT_EQ(l.TotPag(), C("30"));
        EXPECT_EQ(l.ToTScad(), C("100"));
        // an entry whose year cannot be read
        TDBScadenza perso(tr, 0, std::stoi(id), [](TCartellaDati, const std::function<void(zel::db::Transaction&)>&) {
            throw std::runtime_error("Errore collegamento ad Anno: ");
        });
        EXPECT_EQ(perso.PN().ID_PN(), -1);
        EXPECT_EQ(perso.Riga().IMPOR(), C("100"));
    });
}

namespace fs = std::filesystem;

// The program's own settings and main connection, working on the previous year.
TEST(ScadenzeProgramma, ThePreviousYearWritesTheCopyInTheCurrentYearsDatabase) {
    zel::testing::TempDir dir;
    fs::create_directories(dir.Path() / "Res");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the settings are read.
    std::ofstream(dir.File("Res/Data.ini")) << "[Aziende]\n1=Azienda 1\n";
    for (TCartellaDati c : {cdDati, cdAnno1}) {
        const fs::path f = dir.Path() / "Az1" / CartellaAnnoToStr(c) / "Zelvora.fdb";
        fs::create_directories(f.parent_path());
        fs::copy_file(zel::testing::CompanyTemplateDir() / CartellaAnnoToStr(c) / "Zelvora.fdb", f);
        // Copying a file also copies its attributes, so a read-only template would give a database
        // that cannot be written without this step.
        fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
    TVarGlob g(dir.Path().string());
    // The working folder decides which year counts as the opened one. It is changed again twice
    // below, and the result of each later call depends on it.
    g.CambiaCartellaDati(cdAnno1);
    TSQLConnection dati;
    ConfiguraDati(dati, g);
    dati.SetDatabase(g.dbPath(cdAnno1));
    TAmbienteDati amb;
    amb.Dati = &dati;
    amb.VarGlob = &g;
    {
        zel::db::Transaction tr(dati.Connessione());
        tr.Execute("insert into PN (ID_PN, NREG) values (77, 31)");
        tr.Execute("insert into SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, IMPOR, ID_CHI) values (501, 77, 0, 0, 2, 10, 0)");
        tr.Commit();
    }
    LavoroScadenze(amb, [](TAnnoSeguente& a) {
        // A fatal assertion leaves just this lambda, not the test, so the add is skipped but the
        // code after the call still runs.
        ASSERT_TRUE(a.Attivo());
        a.AggiungiScadenzaAnnoSeguente(501);
    });
    int copia = 0;
    {
        // Besides opening a connection on the current year, this lambda switches the shared
        // settings to it. The change outlives the block, and the check for a missing following
        // year further down relies on it.
        const std::unique_ptr<TMyConn> corrente = [&] {
            g.CambiaCartellaDati(cdDati);
            auto c = std::make_unique<TMyConn>(amb);
            c->SetDbName(g.dbPath(cdDati));
            return c;
        }();
        zel::db::Transaction tr(corrente->Connessione());
        zel::db::Statement st(tr, "select ID_SCADFA from SCADFA where ID_SCADFA_OLD = 501 and ANNO = 1");
        ASSERT_TRUE(st.Next());
        copia = st.GetInt(0);
        // from the current year the copy's entry is read in the previous year's database
        TDBScadenza s(tr, cdDati, copia, LetturaAnnoDi(amb));
        EXPECT_EQ(s.PN().NREG(), 31);
        EXPECT_EQ(s.NOME(), "Sottoconto");
    }
    // in the current year there is no following year
    EXPECT_EQ(ConnessioneAnnoSeguente(amb), nullptr);
    // a following year that cannot be opened stops the work before anything is written
    g.CambiaCartellaDati(cdAnno1);
    // Goes back to the previous year and moves the current year's file away, so a following year
    // is expected but cannot be opened. The connection to that file was closed with the block
    // above.
    fs::rename(dir.Path() / "Az1" / "Dati" / "Zelvora.fdb", dir.Path() / "Az1" / "Dati" / "altrove.fdb");
    bool eseguito = false;
    try {
        LavoroScadenze(amb, [&](TAnnoSeguente&) { eseguito = true; });
        FAIL() << "the work ran without the following year";
    } catch (const EScadenze& e) {
        // rfind with position 0 tests for a prefix; the rest of the message is left free.
        EXPECT_EQ(std::string(e.what()).rfind("Errore collegamento ad Anno: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(eseguito);
}

}  // namespace
}  // namespace zelvora::test
