/*
 * Runs the whole sequence that follows a database login against a test company and checks its
 * order, its result and what it leaves in the database and settings files. The fixture fills one
 * environment structure with callbacks that append to a shared call log or message list, so a test
 * changes rows or swaps a callback, runs the sequence and compares the lists. Running it twice in
 * one test separates first-time work from work already done. The clock is fixed, so the year-end
 * messages do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AccessoDati.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/admin/U_AggiornamentoDopoConnessione.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_DopoConnessione.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/DateTime.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

// The user service and the background worker live outside this program.
class ServizioRegistrato : public IServizioUtente {
public:
    // The log is held by reference: the service, the worker and the fixture's lambdas append to
    // the same vector, so one comparison covers the order between them. The vector must outlive
    // the calls made here.
    explicit ServizioRegistrato(std::vector<std::string>& c) : c_(c) {}
    void Ferma() override { c_.push_back("Servizio.Ferma"); }
    void Inizializza() override { c_.push_back("Servizio.Inizializza"); }
    void Richiesta(const std::string& m, const std::string& r,
                   const std::vector<std::pair<std::string, std::string>>&) override {
        c_.push_back("Servizio." + m + " " + r);
    }
    void MostraUI() override { c_.push_back("Servizio.MostraUI"); }

private:
    std::vector<std::string>& c_;
};

class WorkerRegistrato : public IWorkerHost {
public:
    explicit WorkerRegistrato(std::vector<std::string>& c) : c_(c) {}
    void CreaConnessione(const TOpzioniWorker& o) override {
        c_.push_back("Worker.CreaConnessione");
        opzioni = o;
    }
    TOpzioniWorker opzioni;

private:
    std::vector<std::string>& c_;
};

// The year end written in SetUp, 31/12/2026, lies 44 days after this date, beyond the 15-day
// warning threshold, so tests that leave it alone get no year-end message.
const zel::TDateTime Oggi = zel::EncodeDate(2026, 11, 17);

class DopoConnessione : public test::AccessoDati {
protected:
    void SetUp() override {
        AccessoDati::SetUp();
        ImpostaVarie(8, "01/01/2026");
        ImpostaVarie(82, "31/12/2026");
        ini = std::make_unique<TVariabiliINI>(dir.Path().string());
        vdb = std::make_unique<TVariabiliDB>(amb);
        orologio = std::make_unique<zel::FixedClock>(Oggi);
        worker = std::make_shared<WorkerRegistrato>(chiamate);

        a.Dati = &dati;
        a.VarGlob = g.get();
        a.Ini = ini.get();
        a.VarDB = vdb.get();
        a.Orologio = orologio.get();
        a.Aggiornamento = std::make_shared<TAggiornamentoSchema>(nullptr);
        a.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.AvvisoColore = [this](const std::string& t, int colore) {
            avvisi.push_back("[" + std::to_string(colore) + "]" + t);
        };
        // Captures the pointer, not a copy of the text; that holds because the names passed below
        // are string literals, which live as long as the program.
        const auto reg = [this](const char* nome) { return [this, nome] { chiamate.push_back(nome); }; };
        a.AbilitaFinestra = [this](bool on) { chiamate.push_back(on ? "Finestra.Abilita" : "Finestra.Disabilita"); };
        a.AggiornaDatabase = [this](const zel::db::ConnectionParams& p) {
            chiamate.push_back("AggiornaDatabase");
            database = p.database;
        };
        a.ApriFEPA = reg("ApriFEPA");
        a.CreaPopRicerca = reg("CreaPopRicerca");
        a.ImpostaEditorNumeri = [this](int d, const std::string&, int q, const std::string&) {
            chiamate.push_back("EditorNumeri " + std::to_string(d) + " " + std::to_string(q));
        };
        a.ImpostaEsercizioMesi = [this](const TEsercizioMesi& m) {
            chiamate.push_back("EsercizioMesi " + std::to_string(m.Righe.size()));
        };
        a.AttivaTriggerMagazzino = reg("AttivaTriggerMagazzino");
        a.AttivaTriggerOrdiniFornitori = reg("AttivaTriggerOrdiniFornitori");
        a.ManutenzioneApertura = reg("ManutenzioneApertura");
        a.CaricaDatiComuni = reg("CaricaDatiComuni");
        a.ControlloSconti = reg("ControlloSconti");
        a.MostraFinestra = reg("MostraFinestra");
        a.Worker = worker;
        dati.Open();
        avvisi.clear();
    }
    void TearDown() override {
        vdb.reset();
        AccessoDati::TearDown();
    }
    TEsitoDopoConnessione Sequenza() { return TDopoConnessione(a).Esegui(); }
    std::vector<std::string> Avvisi(const std::string& inizio) {
        std::vector<std::string> r;
        // rfind with position 0 can match just at the start, which makes this a prefix test. A
        // coloured message begins with its number in brackets, such as [255], so it is not found
        // by its plain text.
        for (const auto& t : avvisi)
            if (t.rfind(inizio, 0) == 0) r.push_back(t);
        return r;
    }

    std::unique_ptr<TVariabiliINI> ini;
    std::unique_ptr<TVariabiliDB> vdb;
    std::unique_ptr<zel::FixedClock> orologio;
    std::shared_ptr<WorkerRegistrato> worker;
    TAmbienteDopoConnessione a;
    std::vector<std::string> chiamate;
    std::string database;
};

TEST_F(DopoConnessione, StepsRunInTheirOrderAndBringSettingsIntoLine) {
    zel::ini::TIniFile(ini->Zelvora_ini()).WriteBool("GENERAL", "ZelSvcStart", true);
    // A new object is built after the file was changed. The assignment destroys the old one, so
    // a.Ini must be pointed at the new one before the sequence runs.
    ini = std::make_unique<TVariabiliINI>(dir.Path().string());
    a.Ini = ini.get();
    a.Servizio = std::make_shared<ServizioRegistrato>(chiamate);
    {
        TDatiAzienda az(amb, cdDati);
        az.SetRAG_SOC("Rossi S.r.l.");
        az.SetPIVA("IT  01234567890");
        az.SetPecSMTP_PORT(0);
        az.SetPecIMAP_PORT(0);
    }
    Esegui("update APP set VARIE = '7' where ID = 44");

    const TEsitoDopoConnessione e = Sequenza();
    // The whole log is compared, so an added, missing or moved step fails here. The window is
    // disabled around the upgrade and enabled again before the next step, the service is stopped
    // before it is initialised, and MostraFinestra is absent because the service answered.
    EXPECT_EQ(chiamate, (std::vector<std::string>{"Finestra.Disabilita", "AggiornaDatabase", "Finestra.Abilita",
                                                   "ApriFEPA", "CreaPopRicerca", "EditorNumeri 2 1", "EsercizioMesi 18",
                                                   "AttivaTriggerMagazzino", "AttivaTriggerOrdiniFornitori",
                                                   "ManutenzioneApertura", "CaricaDatiComuni", "ControlloSconti",
                                                   "Servizio.Ferma", "Servizio.Inizializza",
                                                   "Worker.CreaConnessione"}));
    EXPECT_EQ(database, dati.Database());
    EXPECT_TRUE(e.Migrazioni.B);
    EXPECT_TRUE(e.Migrazioni.D);
    EXPECT_TRUE(e.ServizioAttivo);
    EXPECT_TRUE(g->B2B());
    EXPECT_FALSE(ini->Gdpr());
    EXPECT_TRUE(ini->RegCassa_New());
    EXPECT_EQ(ini->RegCassa_Nporta(), 7);
    EXPECT_EQ(Varie(66), "1");
    // The streamed text is evaluated just when the check fails, that is with at least one message
    // in the list, so front() is not called on an empty vector.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();

    // The SdI settings file of the company, ports 0 written as their TLS defaults.
    EXPECT_EQ(e.FileSdi, g->ResDir() + "sdi.az1.ini");
    zel::ini::TIniFile sdi(e.FileSdi);
    EXPECT_EQ(sdi.ReadString("PECInvio", "Azienda", ""), "Rossi S.r.l.");
    EXPECT_EQ(sdi.ReadString("PECInvio", "PIVA", ""), "IT01234567890");
    EXPECT_EQ(sdi.ReadString("PECInvio", "Email", ""), TConfigSdi{}.PrimoIndirizzo);
    EXPECT_EQ(sdi.ReadString("PECRicezione", "Port", ""), "465");
    EXPECT_EQ(sdi.ReadString("PECRicezione", "IMAPPort", ""), "993");
    EXPECT_EQ(sdi.ReadString("PECRicezione", "SSL", ""), "1");
    EXPECT_EQ(sdi.ReadString("PECRicezione", "UsePec", ""), "1");
    EXPECT_TRUE(fs::exists(FileIniServizio(g->ZelDir())));

    // A second connection: the workstation keeps its cash-register settings, the
    // migrations have nothing left to do.
    Esegui("update APP set VARIE = '9' where ID = 44");
    chiamate.clear();
    const TEsitoDopoConnessione e2 = Sequenza();
    EXPECT_FALSE(e2.Migrazioni.B);
    EXPECT_FALSE(e2.Migrazioni.C);
    EXPECT_FALSE(e2.BilRicostruito);
    EXPECT_EQ(ini->RegCassa_Nporta(), 7);
}

// SetUp leaves Servizio unset. The sequence then reports the failure in one message, shows the
// window once and still goes on to the worker, which stays the last call in the log.
TEST_F(DopoConnessione, UnreachableUserServiceWarnsOnceAndWorkerOptionsAreStillSet) {
    const TEsitoDopoConnessione e = Sequenza();
    EXPECT_EQ(Avvisi("Il servizio utente"),
              (std::vector<std::string>{"Il servizio utente di Zelvora non è attivo\r\nServizio utente non raggiungibile"}));
    EXPECT_FALSE(e.ServizioAttivo);
    EXPECT_EQ(std::count(chiamate.begin(), chiamate.end(), "MostraFinestra"), 1);
    EXPECT_EQ(chiamate.back(), "Worker.CreaConnessione");
    EXPECT_EQ(worker->opzioni.Azienda, 1);
    EXPECT_EQ(worker->opzioni.Usr, "SYSDBA");
    EXPECT_EQ(worker->opzioni.PwDb, g->PwServerPredefinita());
    EXPECT_EQ(worker->opzioni.FbSrvSysPassword, g->PwSYSDBA());
    EXPECT_EQ(e.Worker, worker->opzioni);
    // The SdI file was written before the join failed.
    EXPECT_TRUE(fs::exists(e.FileSdi));
}

// After a climb of the ladder every index is measured again; on any other
// connection only the tables whose statistics went stale, with progress.
TEST_F(DopoConnessione, IndexStatisticsAfterTheLadderAndWhenStale) {
    const std::string versione = Varie(41);
    // Puts the stored schema version one step back; the replaced callback writes the original
    // number again, so the sequence sees the version rise during the upgrade without a schema
    // change.
    Esegui("update APP set VARIE = '" + std::to_string(std::stoi(versione) - 1) + "' where ID = 41");
    a.AggiornaDatabase = [this, versione](const zel::db::ConnectionParams&) {
        Esegui("update APP set VARIE = '" + versione + "' where ID = 41");
    };
    std::vector<std::pair<int, int>> passi;
    a.AvanzamentoStatistiche = [&](int fatti, int totale) { passi.emplace_back(fatti, totale); };
    const int tutti = Sequenza().StatisticheRicalcolate;
    EXPECT_GT(tutti, 400);
    ASSERT_FALSE(passi.empty());
    EXPECT_EQ(passi.back(), std::pair(tutti, tutti));

    // The steps after the statistics write rows of their own into empty tables: the
    // next connection measures those, and then nothing is stale.
    a.AggiornaDatabase = [](const zel::db::ConnectionParams&) {};
    EXPECT_LT(Sequenza().StatisticheRicalcolate, tutti);
    passi.clear();
    EXPECT_EQ(Sequenza().StatisticheRicalcolate, 0) << "nothing stale";
    EXPECT_TRUE(passi.empty());

    // One row in AAA is enough to make that table's statistics stale. The count must be 6 to 39,
    // far below the more than 400 of the full pass.
    Esegui("insert into AAA (N, DES, ID_M, ID_PADRE, D) values (1, 'Articolo', 1, -1, 0)");
    const int articoli = Sequenza().StatisticheRicalcolate;
    EXPECT_GT(articoli, 5);
    EXPECT_LT(articoli, 40) << "the items' indexes only";
    EXPECT_EQ(Sequenza().StatisticheRicalcolate, 0);
    EXPECT_TRUE(Avvisi("Statistiche").empty());
}

TEST_F(DopoConnessione, BalanceSheetLayoutShortOfOneRowIsRebuilt) {
    // Deletes a single row: 198 rows become 197, the sequence rebuilds the layout to 198, and the
    // next run finds it complete and reports no rebuild.
    Esegui("delete from BIL rows 1");
    EXPECT_EQ(Intero("select count(*) from BIL"), 197);
    EXPECT_TRUE(Sequenza().BilRicostruito);
    EXPECT_EQ(Intero("select count(*) from BIL"), 198);
    EXPECT_FALSE(Sequenza().BilRicostruito);
}

TEST_F(DopoConnessione, YearEndWarningsAtAFixedDate) {
    struct Caso {
        int giorni;  // fiscal-year end minus today
        std::vector<std::string> attesi;
    };
    const std::vector<Caso> casi{
        {0, {"[255]\r\nNon creare il nuovo esercizio"}},
        {15, {}},
        {-3, {"L'esercizio è terminato da 3 giorni, ricorda che dovrai eseguire la creazione del nuovo anno prima di "
              "iniziare le operazioni del nuovo esercizio (menu Contabilità->Crea il nuovo anno) !"}},
    };
    for (const Caso& c : casi) {
        // Moves the year end relative to the fixed day: 0 gives 17/11/2026, 15 gives 02/12/2026
        // and -3 gives 14/11/2026.
        ImpostaVarie(82, zel::DateToStr(zel::IncDay(Oggi, c.giorni)));
        avvisi.clear();
        Sequenza();
        // Collects the year-end messages and cuts a red one, marked [255], to the length of the
        // expected text, so that whatever follows is not compared. In the 15-day case nothing is
        // expected: a red message would be cut to an empty string and still fail the comparison as
        // an extra entry.
        std::vector<std::string> fine;
        for (const auto& t : avvisi)
            if (t.find("esercizio") != std::string::npos)
                fine.push_back(t.rfind("[255]", 0) == 0 ? t.substr(0, c.attesi.empty() ? 0 : c.attesi[0].size()) : t);
        EXPECT_EQ(fine, c.attesi) << c.giorni;
    }
}

// The year end is set three days in the past, which in the current year produces the message about
// a finished year; here it must not appear. B2B starts false and stays so, while the first test's
// run in the current year leaves it true.
TEST_F(DopoConnessione, APreviousYearShowsNoYearEndWarningAndLeavesB2BAlone) {
    ImpostaVarie(8, "01/01/2025", cdAnno1);
    ImpostaVarie(82, zel::DateToStr(zel::IncDay(Oggi, -3)), cdAnno1);
    g->CambiaCartellaDati(cdAnno1);
    dati.SetDatabase(g->dbPath(cdAnno1));
    dati.Open();
    avvisi.clear();
    g->SetB2B(false);
    Sequenza();
    EXPECT_FALSE(g->B2B());
    EXPECT_TRUE(Avvisi("L'esercizio").empty());
}

TEST_F(DopoConnessione, AConnectionClosedByTheUpgradeIsOpenedAgain) {
    bool connesso = false;
    a.ImpostaConnesso = [&](bool c) { connesso = c; };
    // Plays an upgrade that drops the connection. The run must reopen it, report true through
    // ImpostaConnesso and warn once.
    a.AggiornaDatabase = [this](const zel::db::ConnectionParams&) { dati.Close(); };
    Sequenza();
    EXPECT_TRUE(connesso);
    EXPECT_TRUE(dati.Connected());
    EXPECT_EQ(Avvisi("Connessione chiusa ?").size(), 1u);
}

TEST(AvvisoFineEsercizio, ThresholdIsFifteenWholeDays) {
    // 0.75 of a day is 18:00. Subtracted as it stands, a year end 15 days ahead would be 14.25
    // days away and fall under the threshold; the expected empty result shows that whole days are
    // compared. Likewise one day past must read as 1, although the raw difference is -1.75.
    const zel::TDateTime oggi{Oggi.Val + 0.75};  // late in the day
    EXPECT_TRUE(AvvisoFineEsercizio(zel::IncDay(Oggi, 14), oggi)->Rosso);
    EXPECT_FALSE(AvvisoFineEsercizio(zel::IncDay(Oggi, 15), oggi));
    EXPECT_NE(AvvisoFineEsercizio(zel::IncDay(Oggi, -1), oggi)->Testo.find("terminato da 1 giorni"), std::string::npos);
}

}  // namespace
}  // namespace zelvora
