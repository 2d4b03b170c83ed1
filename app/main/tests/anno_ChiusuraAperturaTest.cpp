// The program's own run on a company with two fiscal years: "Chiusura" on the
// year before writes its seven closing entries there, "Apertura" on the current
// year reads them back from Anno1 and writes the five opening entries in Dati;
// "Annulla" and a second run write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/U_GlobaliZel.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/main/tests/DueAnniDiProva.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/records/recPN.h"
#include "app/vat/windows/S_Bilanci.h"
#include "app/vat/windows/S_Chiusura.h"
#include "app/vat/windows/U_CreaNuovoAnno.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// The helper opens its own connection and commits, so the change is already in the file when the
// program, or a later helper, opens that database. Separate calls are separate transactions; tests
// that create objects depending on each other rely on this.
void Esegui(const fs::path& f, const std::string& sql) {
    zel::db::Connection c(prova::ParametriDb(f));
    zel::db::Transaction tr(c);
    zel::db::Statement(tr, sql).Execute();
    tr.Commit();
}

// Reads through a fresh connection, so it sees only what has been committed, not what the running
// program still holds open. No row and a NULL first column both give "<null>", which keeps them
// apart from an empty string. Counts come back as text too, hence comparisons such as "7".
std::string Primo(const fs::path& f, const std::string& sql) {
    zel::db::Connection c(prova::ParametriDb(f));
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, sql);
    return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
}

// Writes one balanced entry: the same amount in debit on `dare` and in credit on `avere`. The
// causal is 1, so Scritture5, which selects causal 5, does not count it. The date is fixed in June
// 2023, so a test that records into Dati first moves that database's fiscal year to 2023.
void Registra(const fs::path& f, const char* dare, const char* avere, const char* cifra) {
    zel::db::Connection c(prova::ParametriDb(f));
    zel::db::Transaction tr(c);
    rPN pn;
    pn.FID_CAUS = 1;
    pn.SetDATREG(zel::EncodeDate(2023, 6, 1));
    pn.SetCAUSALE("movimento");
    std::vector<rPNCONT> v(2);
    v[0].SetCCO(dare);
    v[0].SetDARAV("D");
    v[1].SetCCO(avere);
    v[1].SetDARAV("A");
    for (auto& r : v) r.SetCIFRA(zel::Currency::Parse(cifra));
    pn.SetPNCONT(v);
    ScriviScrittura(tr, pn);
    tr.Commit();
}

// "CAUSALE: line line ..." of every causal-5 entry, in the order written.
std::vector<std::string> Scritture5(TAvvioDati& dati) {
    // Uses the program's own connection, so the result depends on the folder connected at that
    // moment: after ConnettiCartella(cdAnno1) it lists the closings, after
    // ConnettiCartella(cdDati) the openings. An empty list means that no causal-5 entry is there.
    zel::db::Transaction tr(dati.Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, "SELECT ID_PN, CAUSALE, DATREG FROM PN WHERE ID_CAUS = 5 ORDER BY ID_PN");
    std::vector<std::string> v;
    while (st.Next()) {
        std::string s = zel::DateToStr(st.GetDateTime(2)) + " " + st.GetString(1) + ":";
        // The lines are read by a second statement in the same transaction, bound to the entry of
        // the outer row. Sorting by ID_PNCONT fixes their order, so a whole entry can be compared
        // as one string.
        zel::db::Statement r(tr, "SELECT CCO, DARAV, CIFRA FROM PNCONT WHERE ID_PN = :P ORDER BY ID_PNCONT");
        r.Set("P", st.GetInt(0));
        while (r.Next()) s += " " + r.GetString(0) + " " + r.GetString(1) + " " + r.GetCurrency(2).ToFixed(2);
        v.push_back(s);
    }
    return v;
}

// Common ground of the tests: `db` is the database of the current year (Dati) and `anno1` that of
// the year before. In both, row 8 of APP holds the first day of the fiscal year and row 82 the
// last, as dd/mm/yyyy text. Tests change these rows before the program starts, or while its
// connection is closed or about to be renewed.
class ChiusuraApertura : public prova::DueAnni {
protected:
    void SetUp() override {
        DueAnni::SetUp();
        Esegui(db, "UPDATE APP SET VARIE = '01/01/2024' WHERE ID = 8");
        Esegui(anno1, "UPDATE APP SET VARIE = '01/01/2023' WHERE ID = 8");
        // The three entries give a small year with known results. The customer owes 1000 - 400 =
        // 600, the supplier is owed 600, account 180100 holds 400, and income 1000 less cost 600
        // leaves a profit of 400. The amounts expected in the closings and openings come from
        // these.
        Registra(anno1, "3000000001", "801000", "1000");
        Registra(anno1, "901000", "7000000001", "600");
        Registra(anno1, "180100", "3000000001", "400");
    }
    // Opens a window by its menu command and finds it again by class name. The result is null when
    // no such window is open or it has another type, so callers assert on it before use.
    template <class T>
    static T* Apri(TFormMain& main, const char* comando, const char* classe) {
        main.ApriFinestraNew(comando);
        return dynamic_cast<T*>(IstanzaFinestra(classe));
    }
    // "Sì", then "OK".
    static void Conferma(TFScrittureAnnuali& f) {
        // The first click only turns to the second page, where the same button changes from "Sì"
        // to "OK"; the second click does the work. When the work ends by closing the window, the
        // window goes only at the next ProcessMessages, so a caller can still read its labels
        // right after this returns.
        f.BtnOk->Click();
        EXPECT_TRUE(f.SecondaPagina());
        EXPECT_EQ(f.BtnOk->Caption(), "OK");
        EXPECT_EQ(f.BtnAnnulla->Caption(), "Annulla");
        f.BtnOk->Click();
    }
};

TEST_F(ChiusuraApertura, TheYearBeforeIsClosedInItsDatabaseAndTheCurrentYearOpensFromIt) {
    // The steps run inside the program, at its main window. An ASSERT that fails in here returns
    // from this lambda only, not from the test.
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        // Without the year before nothing is opened, and the window says why.
        fs::rename(anno1, anno1.string() + ".via");
        TFApertura* senza = Apri<TFApertura>(main, "FApertura", "TFApertura");
        ASSERT_NE(senza, nullptr);
        // Messages pile up over the whole run. Clearing them just before the confirmation lets the
        // next check compare the complete list with the single expected message.
        risposte->testi.clear();
        Conferma(*senza);
        EXPECT_EQ(risposte->testi, std::vector<std::string>{"impossibile passare all'anno selezionato"});
        // This refusal leaves the window open, so it must be closed by hand before the next step.
        // The refusal of a second opening, further down, closes the window by itself.
        EXPECT_EQ(IstanzaFinestra("TFApertura"), senza);
        EXPECT_EQ(Scritture5(dati), std::vector<std::string>{});
        senza->Close();
        Application().ProcessMessages();
        fs::rename(anno1.string() + ".via", anno1);

        // The closing is written into the connected database, so the program is moved to the year
        // before first. Anno1 must be back under its own name by now.
        ASSERT_TRUE(main.ConnettiCartella(cdAnno1));
        // "No" closes the window and writes nothing.
        TFChiusura* c = Apri<TFChiusura>(main, "FChiusura", "TFChiusura");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Caption(), "Chiusura");
        EXPECT_EQ(c->BtnOk->Caption(), "Sì");
        EXPECT_TRUE(c->Label1->Visible());
        c->BtnAnnulla->Click();
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFChiusura"), nullptr);
        EXPECT_EQ(Scritture5(dati), std::vector<std::string>{});

        // The earlier window is gone once the messages are processed, so the old pointer is dead
        // and the window has to be opened anew.
        c = Apri<TFChiusura>(main, "FChiusura", "TFChiusura");
        ASSERT_NE(c, nullptr);
        Conferma(*c);
        EXPECT_TRUE(c->Label2->Visible());
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFChiusura"), nullptr) << "done, the window closes";
        const std::vector<std::string> chiusure = Scritture5(dati);
        ASSERT_EQ(chiusure.size(), 7u);
        // The third entry carries the profit, 1000 - 600 = 400, to account 508000. The opening
        // finds it there as a liability.
        EXPECT_EQ(chiusure[2], "31/12/2023 Chiusura ril. utile o perdita: 000000 D 400.00 508000 A 400.00");

        // A second closing is refused and the window stays.
        c = Apri<TFChiusura>(main, "FChiusura", "TFChiusura");
        ASSERT_NE(c, nullptr);
        risposte->testi.clear();
        Conferma(*c);
        ASSERT_EQ(risposte->testi.size(), 1u);
        // rfind with position 0 tests only how the text begins; whatever follows these words in
        // the message is left open.
        EXPECT_EQ(risposte->testi[0].rfind("Le chiusure sono già state eseguite", 0), 0u) << risposte->testi[0];
        EXPECT_EQ(IstanzaFinestra("TFChiusura"), c);
        EXPECT_EQ(Scritture5(dati).size(), 7u);
        c->Close();
        Application().ProcessMessages();

        // Back to the current year: from here Scritture5 reads Dati, which has no causal-5 entry
        // yet, and the seven closings stay in Anno1.
        ASSERT_TRUE(main.ConnettiCartella(cdDati));
        TFApertura* a = Apri<TFApertura>(main, "FApertura", "TFApertura");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Caption(), "Apertura");
        Conferma(*a);
        EXPECT_TRUE(a->Label5->Visible());
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFApertura"), nullptr);
        // Account 010000 is the counterpart of the first four entries and ends at zero: credit 400
        // + 600, debit 400 + 600. The fifth entry moves the profit of 400 from 508000 to 507000,
        // which brings 508000 back to zero.
        const std::vector<std::string> aperture = {
            "01/01/2024 Apertura conti accesi alle attività: 010000 A 400.00 180100 D 400.00",
            "01/01/2024 Apertura conti accesi alle passività: 010000 D 400.00 508000 A 400.00",
            "01/01/2024 Apertura conti Clienti: 010000 A 600.00 3000000001 D 600.00",
            "01/01/2024 Apertura conti Fornitori: 010000 D 600.00 7000000001 A 600.00",
            "01/01/2024 Destinazione dell'utile: 507000 A 400.00 508000 D 400.00",
        };
        EXPECT_EQ(Scritture5(dati), aperture);

        a = Apri<TFApertura>(main, "FApertura", "TFApertura");
        ASSERT_NE(a, nullptr);
        risposte->testi.clear();
        Conferma(*a);
        EXPECT_EQ(risposte->testi, std::vector<std::string>{"L'apertura è già stata eseguita !"});
        EXPECT_EQ(Scritture5(dati).size(), 5u);
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFApertura"), nullptr) << "said, and the window closes";
    }));
}

// The whole turn of a year: the current year closed, the new year created (the
// closed year now in Anno1, the one before in Anno2, Dati emptied with its open
// due dates), then opened from Anno1.
TEST_F(ChiusuraApertura, ClosingCreatingAndOpeningTurnTheYear) {
    // Anno2 is a sibling of the Anno1 folder. Only the folder is made, with no database in it, so
    // the file read there later can only come from the shift.
    const fs::path anno2 = anno1.parent_path().parent_path() / "Anno2" / "Zelvora.fdb";
    fs::create_directories(anno2.parent_path());
    // SetUp's dates are moved back one year, so that Dati is 2023, already over, and Anno1 is
    // 2022. An end in the past is what enables the "Ok" button of the window.
    Esegui(db, "UPDATE APP SET VARIE = '01/01/2023' WHERE ID = 8");
    Esegui(db, "UPDATE APP SET VARIE = '31/12/2023' WHERE ID = 82");
    Esegui(anno1, "UPDATE APP SET VARIE = '01/01/2022' WHERE ID = 8");
    Registra(db, "3000000001", "801000", "1000");
    Registra(db, "901000", "7000000001", "600");
    Registra(db, "180100", "3000000001", "400");
    // Two due dates that differ in PAGATO: 71 is paid, 72 is open. Only the open one may be
    // carried into the emptied Dati.
    Esegui(db, "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (71, 1, 0, 1, 0, 1, 400)");
    Esegui(db, "INSERT INTO SCADFA (ID_SCADFA, ID_PN, ANNO, PAGATO, CF, ID_CHI, IMPOR) VALUES (72, 1, 0, 0, 0, 1, 600)");
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        TFChiusura* c = Apri<TFChiusura>(main, "FChiusura", "TFChiusura");
        ASSERT_NE(c, nullptr);
        Conferma(*c);
        Application().ProcessMessages();
        ASSERT_EQ(Scritture5(dati).size(), 7u);

        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Caption(), "Crea il nuovo anno");
        EXPECT_TRUE(n->Ok->Enabled()) << "the year is over";
        risposte->testi.clear();
        n->Ok->Click();
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFCreaAnno"), nullptr);
        // Few entries: asked, answered "Sì"; then the outcome.
        ASSERT_GE(risposte->testi.size(), 2u);
        EXPECT_EQ(risposte->testi.front().rfind("In prima nota sono presenti poche scritture", 0), 0u);
        EXPECT_EQ(risposte->testi.back(), "Nuovo anno creato correttamente");

        EXPECT_EQ(Primo(anno2, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2022");
        EXPECT_EQ(Primo(anno1, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2023");
        EXPECT_EQ(Primo(anno1, "SELECT COUNT(*) FROM PN WHERE ID_CAUS = 5"), "7") << "the closed year whole in Anno1";
        EXPECT_EQ(Primo(db, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2024");
        EXPECT_EQ(Primo(db, "SELECT VARIE FROM APP WHERE ID = 82"), "31/12/2024");
        EXPECT_EQ(Primo(db, "SELECT COUNT(*) FROM PN"), "0");
        // LIST joins all the rows left into one string, so this also proves that 71 is gone. The
        // survivor reads 72:1:72: its id, ANNO raised from 0 to 1, and ID_SCADFA_OLD naming the
        // row it was copied from, now in Anno1.
        EXPECT_EQ(Primo(db, "SELECT LIST(ID_SCADFA || ':' || ANNO || ':' || ID_SCADFA_OLD) FROM SCADFA"), "72:1:72");
        EXPECT_TRUE(dati.Dati.Connected());
        EXPECT_EQ(main.VarGlob()->CartellaDati(), cdDati);
        std::ifstream log(main.VarGlob()->ZelDir() + "LogCreazioneAnno.txt");
        const std::string testo((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        for (const char* passo : {"ControllaConnessi= True", "RimanenzeIniziali= True", "SpostaDatabase= True",
                                  "SvuotaArchivi= True"})
            EXPECT_NE(testo.find(passo), std::string::npos) << passo << "\n" << testo;
        // The shift moved the bar once per year folder, backups first, naming each year.
        std::vector<std::string> passi;
        std::istringstream righe(testo);
        // Keeps only the numbered progress lines of the shift. getline leaves the carriage return
        // of a CRLF line, so the text is cut there; without one, find gives npos and the whole
        // line is kept.
        for (std::string r; std::getline(righe, r);)
            if ((r.starts_with("Copia di sicurezza di ") || r.starts_with("Sposto ")) && r.find("/39)") != std::string::npos)
                passi.push_back(r.substr(0, r.find('\r')));
        // The 39 steps are 20 backups, Dati and Anno1 to Anno19, then 19 moves, from Dati into
        // Anno1 up to Anno18 into Anno19. The moves start from the newest year and so overwrite
        // Anno1 before its old content reaches Anno2, which is why the backups must come first.
        ASSERT_EQ(passi.size(), 39u) << testo;
        for (int i = 0; i < 39; ++i)
            EXPECT_NE(passi[i].find("(" + std::to_string(i + 1) + "/39)"), std::string::npos) << passi[i];
        EXPECT_EQ(passi.front(), "Copia di sicurezza di Dati (1/39)");
        EXPECT_EQ(passi[19], "Copia di sicurezza di Anno19 (20/39)");
        EXPECT_EQ(passi[20], "Sposto Dati in Anno1 (21/39)");
        EXPECT_EQ(passi.back(), "Sposto Anno18 in Anno19 (39/39)");
        // The pair the program now uses: a due date paid in Anno1 reaches its copy in Dati.
        {
            // One transaction on the closed year and one on the year after it. The inner block
            // ends both, and their connections, before Primo looks at Dati from a connection of
            // its own.
            zel::db::Connection c1(prova::ParametriDb(anno1)), c0(prova::ParametriDb(db));
            zel::db::Transaction t1(c1), t0(c0);
            TAnnoSeguente anni(t1, &t0);
            // The due date is given by its id in Anno1, 72. The change must land on the row of
            // Dati whose ID_SCADFA_OLD is 72, found by that link and not by its own id.
            EXPECT_TRUE(anni.AggiornaPagatoAnnoSeguente(72, 1));
            t0.Commit();
            t1.Commit();
        }
        EXPECT_EQ(Primo(db, "SELECT PAGATO FROM SCADFA WHERE ID_SCADFA_OLD = 72"), "1");

        TFApertura* a = Apri<TFApertura>(main, "FApertura", "TFApertura");
        ASSERT_NE(a, nullptr);
        Conferma(*a);
        Application().ProcessMessages();
        const std::vector<std::string> aperture = Scritture5(dati);
        ASSERT_EQ(aperture.size(), 5u);
        // The customer's 600 is the balance recorded in Dati before the turn. Finding it here
        // shows that the opening read the closed year from its new place in Anno1.
        EXPECT_EQ(aperture[2], "01/01/2024 Apertura conti Clienti: 010000 A 600.00 3000000001 D 600.00");
    }));
}

// A failure while Dati is emptied: Dati is rolled back and the older years come
// back from the shift's archive, so every year is as it was; the user is told.
TEST_F(ChiusuraApertura, AFailedEmptyingLeavesEveryYearAsItWas) {
    const fs::path anno2 = anno1.parent_path().parent_path() / "Anno2" / "Zelvora.fdb";
    fs::create_directories(anno2.parent_path());
    Esegui(db, "UPDATE APP SET VARIE = '01/01/2023' WHERE ID = 8");
    Esegui(db, "UPDATE APP SET VARIE = '31/12/2023' WHERE ID = 82");
    Esegui(anno1, "UPDATE APP SET VARIE = '01/01/2022' WHERE ID = 8");
    Registra(db, "901000", "7000000001", "600");
    // The trigger below fires once per deleted row, so the table needs a row; deleting from an
    // empty table would raise nothing and the creation would succeed.
    Esegui(db, "INSERT INTO CONSERVAZIONE (ID_CONSERVAZIONE) VALUES (1)");
    // The exception is created and committed before the trigger, whose body refers to it by name.
    Esegui(db, "CREATE EXCEPTION E_PROVA 'conservazione rifiutata'");
    Esegui(db, "CREATE TRIGGER T_PROVA FOR CONSERVAZIONE BEFORE DELETE AS BEGIN EXCEPTION E_PROVA; END");
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        risposte->testi.clear();
        n->Ok->Click();
        Application().ProcessMessages();
        ASSERT_GE(risposte->testi.size(), 2u);
        // The last message is the general outcome; the cause and the news that the years were
        // restored come in an earlier one, searched for below.
        EXPECT_EQ(risposte->testi.back(), "Errore nella creazione del nuovo anno!");
        bool detto = false;
        for (const auto& t : risposte->testi)
            detto = detto || (t.find("conservazione rifiutata") != std::string::npos &&
                              t.find("gli archivi di tutti gli anni sono stati ripristinati") != std::string::npos);
        EXPECT_TRUE(detto);
        EXPECT_TRUE(dati.Dati.Connected());
    }));
    EXPECT_EQ(Primo(db, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2023");
    EXPECT_EQ(Primo(db, "SELECT COUNT(*) FROM PN"), "1");
    EXPECT_EQ(Primo(anno1, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2022");
    // Anno2 had a folder but no database before the run. Putting things back therefore includes
    // removing the file that the shift had created there.
    EXPECT_FALSE(fs::exists(anno2));
}

// The shift stops half-way (the restore into Anno2 cannot be written): Anno1
// already holds the current year, so every year is put back from the archive.
TEST_F(ChiusuraApertura, AShiftStoppedHalfWayPutsTheYearsBack) {
    const fs::path anno2 = anno1.parent_path().parent_path() / "Anno2" / "Zelvora.fdb";
    fs::create_directories(anno2.parent_path());
    // Here Anno2 gets a real database, so there is an older year to lose. The three databases then
    // start in 2023, 2022 and 2021, and a year restored into the wrong folder would show at once.
    fs::copy_file(anno1, anno2);
    Esegui(db, "UPDATE APP SET VARIE = '01/01/2023' WHERE ID = 8");
    Esegui(db, "UPDATE APP SET VARIE = '31/12/2023' WHERE ID = 82");
    Esegui(anno1, "UPDATE APP SET VARIE = '01/01/2022' WHERE ID = 8");
    Esegui(anno2, "UPDATE APP SET VARIE = '01/01/2021' WHERE ID = 8");
    // A directory stands where the restore into Anno2 needs a file. The subdirectory inside keeps
    // it from being removed as an empty directory, so the step fails after Anno1 has been
    // replaced.
    fs::create_directories(anno2.string() + ".ripristino/dentro");
    ASSERT_TRUE(Programma([&](TAvvioDati&, TFormMain& main) {
        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        risposte->testi.clear();
        n->Ok->Click();
        Application().ProcessMessages();
        ASSERT_FALSE(risposte->testi.empty());
        EXPECT_EQ(risposte->testi.back(), "Errore nella creazione del nuovo anno!");
        bool detto = false;
        for (const auto& t : risposte->testi) detto = detto || t.rfind("Lo spostamento degli anni non è riuscito.", 0) == 0;
        EXPECT_TRUE(detto);
    }));
    EXPECT_EQ(Primo(db, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2023");
    EXPECT_EQ(Primo(anno1, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2022") << "Anno1 back";
    // These are the three entries SetUp recorded in Anno1; this test records none in Dati, so the
    // count tells the two years apart along with the date.
    EXPECT_EQ(Primo(anno1, "SELECT COUNT(*) FROM PN"), "3");
    EXPECT_EQ(Primo(anno2, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2021");
    EXPECT_FALSE(fs::exists(anno1.parent_path().parent_path() / "Anno3" / "Zelvora.fdb"));
}

// With the program's debug switch the test button runs the same chain as "OK";
// with the workstation's [General] Debug the log also fills the debug window
// beside the form.
TEST_F(ChiusuraApertura, TheDebugSwitchesShowTheTestButtonAndTheLogWindow) {
    const fs::path anno2 = anno1.parent_path().parent_path() / "Anno2" / "Zelvora.fdb";
    fs::create_directories(anno2.parent_path());
    Esegui(db, "UPDATE APP SET VARIE = '01/01/2023' WHERE ID = 8");
    Esegui(db, "UPDATE APP SET VARIE = '31/12/2023' WHERE ID = 82");
    Esegui(anno1, "UPDATE APP SET VARIE = '01/01/2022' WHERE ID = 8");
    // The file's presence is the switch, its content is empty. It is made before the program
    // starts.
    std::ofstream(dir.Path() / "Zelvora.debug").close();
    ASSERT_TRUE(Programma([&](TAvvioDati&, TFormMain& main) {
        // The start-up of a new version clears the workstation's switch: set as the user sets it.
        main.VariabiliINI()->SetDebug(true);
        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(n->cxTest->Visible());
        ASSERT_NE(n->MyDebug, nullptr);
        EXPECT_TRUE(n->MyDebug->Visible());
        EXPECT_EQ(n->MyDebug->Top(), n->Top());
        EXPECT_EQ(n->MyDebug->Left(), n->Left() + n->Width() + 5);
        risposte->testi.clear();
        n->cxTest->Click();
        // The text is copied while the window is still there: the next ProcessMessages closes it,
        // and neither `n` nor its debug window may be used after that.
        const std::string righe = n->MyDebug->debug->Lines().Text();
        for (const char* passo : {"ControllaConnessi= True", "SpostaDatabase= True", "SvuotaArchivi= True",
                                  "Creazione nuovo anno terminata"})
            EXPECT_NE(righe.find(passo), std::string::npos) << passo << "\n" << righe;
        Application().ProcessMessages();
        EXPECT_EQ(IstanzaFinestra("TFCreaAnno"), nullptr);
        ASSERT_FALSE(risposte->testi.empty());
        EXPECT_EQ(risposte->testi.back(), "Nuovo anno creato correttamente");
    }));
    EXPECT_EQ(Primo(anno1, "SELECT VARIE FROM APP WHERE ID = 8"), "01/01/2023") << "the year was turned";
}

// "OK" only from fifteen days before the year's end: sixteen days before, it is
// off and the window says how many days remain.
TEST_F(ChiusuraApertura, TheNewYearCanBeCreatedOnlyInTheLastFifteenDays) {
    // Sets the year's end a number of days from today, so the test does not depend on the date it
    // runs.
    auto fine = [&](int giorni) {
        Esegui(db, "UPDATE APP SET VARIE = '" + zel::DateToStr(zel::IncDay(zel::Date(), giorni)) + "' WHERE ID = 82");
    };
    fine(16);
    ASSERT_TRUE(Programma([&](TAvvioDati&, TFormMain& main) {
        risposte->testi.clear();
        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        EXPECT_FALSE(n->Ok->Enabled());
        EXPECT_FALSE(n->cxTest->Visible()) << "no debug switch";
        EXPECT_EQ(n->MyDebug, nullptr);
        bool detto = false;
        for (const auto& t : risposte->testi) detto = detto || t.rfind("Mancano 16 giorni alla fine", 0) == 0;
        EXPECT_TRUE(detto);
        n->NoClick();
        Application().ProcessMessages();
        // The other side of the limit: 16 days is refused, 15 is allowed. The folder is connected
        // again so that the program works on the changed end.
        fine(15);
        ASSERT_TRUE(main.ConnettiCartella(cdDati));
        main.ApriFinestraNew("FCreaAnno");
        n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->Ok->Enabled());
        n->NoClick();
        Application().ProcessMessages();
    }));
}

// "Bilanci" proposes the fiscal year of the database it reads: opened while the main
// connection is closed (the year's start changed meanwhile), it connects first.
TEST_F(ChiusuraApertura, TheBalanceProposesTheYearOfTheConnectionItOpens) {
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        // The connection is closed before the date changes, so a value kept from the start,
        // 01/01/2024, would be out of date. The window must connect and read the new one.
        dati.ChiudiDati();
        Esegui(db, "UPDATE APP SET VARIE = '01/07/2024' WHERE ID = 8");
        auto* b = Apri<TFBilanci>(main, "FBilanci", "TFBilanci");
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(dati.Dati.Connected());
        EXPECT_EQ(b->BilDal->Text(), "01/07/2024");
        // The end proposed is one year less a day after the start: 01/07/2024 gives 30/06/2025,
        // across two calendar years.
        EXPECT_EQ(b->BilAl->Text(), "30/06/2025");
        b->Close();
        Application().ProcessMessages();
    }));
}

// The end compared is the one of the database the window opens: with the main
// connection closed since the start (the year's end changed meanwhile), opening the
// window connects and reads it, so about half a year ahead the button is off.
TEST_F(ChiusuraApertura, TheYearsEndIsReadFromTheConnectionTheWindowOpens) {
    // At the start the year is 400 days over, which would enable the button. The end is then moved
    // to 160 days ahead, beyond the limit of fifteen, so a disabled button and the number 160 in
    // the message prove that the new value was read.
    Esegui(db, "UPDATE APP SET VARIE = '" + zel::DateToStr(zel::IncDay(zel::Date(), -400)) + "' WHERE ID = 82");
    ASSERT_TRUE(Programma([&](TAvvioDati& dati, TFormMain& main) {
        dati.ChiudiDati();
        Esegui(db, "UPDATE APP SET VARIE = '" + zel::DateToStr(zel::IncDay(zel::Date(), 160)) + "' WHERE ID = 82");
        risposte->testi.clear();
        main.ApriFinestraNew("FCreaAnno");
        auto* n = dynamic_cast<TFCreaAnno*>(IstanzaFinestra("TFCreaAnno"));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(dati.Dati.Connected());
        EXPECT_FALSE(n->Ok->Enabled());
        bool detto = false;
        for (const auto& t : risposte->testi) detto = detto || t.rfind("Mancano 160 giorni alla fine", 0) == 0;
        EXPECT_TRUE(detto);
        n->NoClick();
        Application().ProcessMessages();
    }));
}

}  // namespace
