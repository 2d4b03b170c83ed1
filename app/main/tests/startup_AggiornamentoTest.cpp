// The program's own start-up on a company database of an older version: the
// upgrade runs inside the post-connect sequence with its progress window shown
// (offscreen), and the program reaches its main window. The user service and the
// background worker are fakes; everything else is the program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/admin/manutenzione/windows/S_Manutenzione.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/svcclient/ZWH.Hosting.h"
#include "platform/os/Environment.h"
#include "platform/db/Connection.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// Message boxes are answered with OK and recorded; no other modal window is expected.
class Risposte : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            messaggi.push_back(d->Msg->Caption());
            d->Ok->Click();
            return;
        }
        finestre.push_back(form.Name());
        form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
    std::vector<std::string> messaggi, finestre;
};

class AvvioSuDatabaseVecchio : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
        fs::copy_file(ZEL_AGGDB_FILE, TDAggDBNew::PercorsoIstruzioni(dir.Path().string()));
    }
    void TearDown() override {
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    zel::db::ConnectionParams Params() const { return prova::ParametriDb(db); }
    void ImpostaVersione(int v) {
        zel::db::Connection c(Params());
        zel::db::Transaction tr(c);
        zel::db::Statement st(tr, "UPDATE APP SET VARIE = :V WHERE ID = 41");
        st.Set("V", zel::db::Value(std::to_string(v)));
        st.Execute();
        tr.Commit();
    }
    void Esegui(const std::string& sql) {
        zel::db::Connection c(Params());
        zel::db::Transaction tr(c);
        tr.Execute(sql);
        tr.Commit();
    }
    std::string Valore(const std::string& sql) {
        zel::db::Connection c(Params());
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        st.Execute();
        std::string v = st.Next() ? (st.IsNull(0) ? "NULL" : st.GetString(0)) : "nessuna riga";
        st.CloseCursor();
        tr.Commit();
        return v;
    }
    int Versione() {
        zel::db::Connection c(Params());
        return LeggiVersioneDb(c);
    }
    // Runs the program unattended; true when it reached its main window connected.
    bool Esegui() {
        TOpzioniProgramma o;
        o.Servizio = servizio;
        o.Worker = worker;
        o.Risposte = risposte;
        o.Messaggi = std::make_shared<prova::Messaggi>(risposte->messaggi);
        o.AllaFine = [this](TAvvioDati& dati, TFormMain& main) {
            if (allaFine) allaFine(dati);
            collegato = dati.Dati.Connected();
            mainVisibile = main.Visible();
            periodi = EsercizioMesiCorrente().Righe.size();
            if (TModuliCondivisi* m = ModuliCondivisi()) mascheraEuro = m->Comuni().EuroN.Maschera;
            if (auto* f = dati.DialoghiAgg().FinestraNew) {
                ridisegni = f->Ridisegni;
                righe = f->Annate->Lines().Count();
                caption = f->Caption();
                testo = f->Annate->Text();
            }
        };
        return prova::EseguiProgrammaDiProva(std::move(o)) == 0 && collegato && mainVisibile;
    }

    zel::testing::TempDir dir, condivisioni;
    fs::path db;
    std::shared_ptr<prova::ServizioFinto> servizio = std::make_shared<prova::ServizioFinto>();
    std::shared_ptr<prova::WorkerFinto> worker = std::make_shared<prova::WorkerFinto>();
    std::shared_ptr<Risposte> risposte = std::make_shared<Risposte>();
    std::function<void(TAvvioDati&)> allaFine;  // first thing at the end of the run
    bool collegato = false, mainVisibile = false;
    int ridisegni = 0, righe = 0;
    std::string caption, testo, mascheraEuro;
    std::size_t periodi = 0;
};

TEST_F(AvvioSuDatabaseVecchio, SenzaLImmagineDelLucchettoIlProgrammaSiFermaPrimaDellaFinestraPrincipaleEDiceIlPerche) {
    fs::remove(dir.Path() / "Res" / "lucchetto_A.png");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Esegui());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mainVisibile);
    EXPECT_NE(err.find("Immagine \"lucchetto_A.png\" non trovata nella cartella delle risorse"), std::string::npos)
        << err;
}

TEST_F(AvvioSuDatabaseVecchio, OgniVersioneVecchiaArrivaAQuellaDelProgrammaConLaFinestraDiAvanzamento) {
    for (int v : {624, 600, 313}) {
        SCOPED_TRACE(v);
        ImpostaVersione(v);
        collegato = mainVisibile = false;
        ridisegni = 0;
        risposte->messaggi.clear();
        ASSERT_TRUE(Esegui());
        EXPECT_EQ(Versione(), VersioneProgramma);
        EXPECT_EQ(caption, "Aggiornamento database");
        EXPECT_GE(ridisegni, 2);  // shown, then each version
        EXPECT_EQ(righe, 1);      // the one database of the company
        EXPECT_NE(testo.find("-> " + std::to_string(VersioneProgramma)), std::string::npos) << testo;
        for (const auto& m : risposte->messaggi) EXPECT_EQ(m.find("Errore"), std::string::npos) << m;
        ASSERT_FALSE(worker->opzioni.empty());
        EXPECT_EQ(worker->opzioni.back().Azienda, 1);
        TZelForm::Rilascia();
    }
}

TEST_F(AvvioSuDatabaseVecchio, UnaRigaDiIstruzioniErrataLasciaLUltimaVersioneBuonaEUnMessaggioChiaro) {
    ImpostaVersione(624);
    int precedente = 0;  // the version before the newest one of the instruction file
    {  // a line of the newest version that cannot run
        zel::db::SqliteDatabase agg(TDAggDBNew::PercorsoIstruzioni(dir.Path().string()), zel::db::SqliteOpen::ReadWrite);
        agg.Execute("INSERT INTO ISTRUZIONI (VERSIONE, STEP, TEST, R_TEST, MODALITA, COMANDO) "
                    "VALUES (:V, 999, 0, 0, 0, 'ALTER TABLE TABELLA_CHE_NON_ESISTE ADD X INTEGER')",
                    {{"V", VersioneProgramma}});
        auto st = agg.Prepare("SELECT MAX(VERSIONE) FROM ISTRUZIONI WHERE VERSIONE < " + std::to_string(VersioneProgramma));
        ASSERT_TRUE(st.Step());
        precedente = static_cast<int>(st.GetInt(0));
    }
    ASSERT_TRUE(Esegui());  // no crash, and the program goes on to its main window
    EXPECT_EQ(Versione(), precedente);
    ASSERT_GE(risposte->messaggi.size(), 2u);
    EXPECT_NE(std::find(risposte->messaggi.begin(), risposte->messaggi.end(),
                        "Ci sono stati errori nel aggiornamento del database !"),
              risposte->messaggi.end());
    bool dettaglio = false;
    for (const auto& m : risposte->messaggi)
        dettaglio = dettaglio || (m.find("passo 999") != std::string::npos &&
                                  m.find("TABELLA_CHE_NON_ESISTE") != std::string::npos);
    EXPECT_TRUE(dettaglio);
}

// A template copy a version above the program: the user reads why, the program
// does not come up on it, and the sequence after the connection wrote nothing
// (the discount procedure's row is as it was).
TEST_F(AvvioSuDatabaseVecchio, UnDatabasePiuRecenteDelProgrammaVieneRifiutatoPrimaDiScrivere) {
    Esegui("INSERT INTO DOCMAST (ID_DOC) VALUES (990001)");
    Esegui("UPDATE DOCMAST SET SCONTO_CLI_TIPO = NULL WHERE ID_DOC = 990001");
    ImpostaVersione(VersioneProgramma + 1);
    bool apertaAllaFine = true;
    allaFine = [&](TAvvioDati& dati) { apertaAllaFine = dati.Dati.Connected(); };
    EXPECT_FALSE(Esegui());
    EXPECT_FALSE(apertaAllaFine);
    const std::string atteso = "Il database dell'azienda è alla versione " + std::to_string(VersioneProgramma + 1) +
                               ", più recente di questo programma (" + std::to_string(VersioneProgramma) +
                               "): aggiornare Zelvora su questa postazione.";
    EXPECT_NE(std::find(risposte->messaggi.begin(), risposte->messaggi.end(), atteso), risposte->messaggi.end())
        << ::testing::PrintToString(risposte->messaggi);
    EXPECT_EQ(Versione(), VersioneProgramma + 1);
    EXPECT_EQ(Valore("SELECT SCONTO_CLI_TIPO FROM DOCMAST WHERE ID_DOC = 990001"), "NULL");
    EXPECT_EQ(worker->opzioni.size(), 0u);
}

// The whole post-connect sequence of the program on a current database: the
// discount procedure ran (its effect is in the table), the service and the worker
// got their calls, the main window is up.
TEST_F(AvvioSuDatabaseVecchio, LaSequenzaDopoLaConnessioneEseguePassiVeriDelProgramma) {
    Esegui("INSERT INTO DOCMAST (ID_DOC) VALUES (990001)");
    Esegui("UPDATE DOCMAST SET SCONTO_CLI_TIPO = NULL WHERE ID_DOC = 990001");
    ASSERT_EQ(Valore("SELECT SCONTO_CLI_TIPO FROM DOCMAST WHERE ID_DOC = 990001"), "NULL");
    ASSERT_TRUE(Esegui());
    EXPECT_EQ(Valore("SELECT SCONTO_CLI_TIPO FROM DOCMAST WHERE ID_DOC = 990001"), "0");
    EXPECT_EQ(Valore("SELECT TRIM(VARIE) FROM APP WHERE ID = 66"), "1");  // ScontoZel2
    EXPECT_EQ(servizio->avvii, 1);
    ASSERT_EQ(worker->opzioni.size(), 1u);
    EXPECT_EQ(worker->opzioni[0].Usr, "SYSDBA");
    EXPECT_EQ(ridisegni, 0);  // nothing to upgrade: no progress window
    EXPECT_GT(periodi, 0u);  // the fiscal-year periods were computed for the pickers
    EXPECT_FALSE(mascheraEuro.empty());  // the currency editor got its mask
}

// With the program's own worker client: the company's connection fills the
// program-wide worker record, closing the company database empties it (the worker
// goes), and the next connection fills it again.
TEST_F(AvvioSuDatabaseVecchio, IlWorkerDellAziendaFinisceConLaSuaConnessioneERinasceConLaProssima) {
    worker = nullptr;  // the program's real client; its worker program is there, never started here
    fs::copy_file("/bin/true", dir.Path() / "ZWH.bin");
    bool dopoConnessione = false, dopoChiusura = true, dopoRiapertura = false;
    allaFine = [&](TAvvioDati& dati) {
        dopoConnessione = !ZWH::Hosting::TRZwhConnection::Program().IsEmpty();
        dati.ChiudiDati();
        dopoChiusura = !ZWH::Hosting::TRZwhConnection::Program().IsEmpty();
        dati.Dati.Open();
        dopoRiapertura = !ZWH::Hosting::TRZwhConnection::Program().IsEmpty();
    };
    ASSERT_TRUE(Esegui());
    EXPECT_TRUE(dopoConnessione);
    EXPECT_FALSE(dopoChiusura);
    EXPECT_TRUE(dopoRiapertura);
    EXPECT_TRUE(ZWH::Hosting::TRZwhConnection::Program().IsEmpty());  // and at exit
}

// "Manutenzione ed impostazioni" of the main window's commands opens the
// maintenance window of the program, on the company it has open.
TEST_F(AvvioSuDatabaseVecchio, IlComandoManutenzioneApreLaFinestraDelProgramma) {
    std::string classe, pagina;
    int aziende = 0;
    allaFine = [&](TAvvioDati&) {
        ASSERT_NE(FormMain, nullptr);
        FormMain->ApriFinestraNew("FManutenzione");
        auto* f = dynamic_cast<TFManutenzione*>(IstanzaFinestra("TFManutenzione"));
        if (!f) return;
        classe = "TFManutenzione";
        pagina = f->Pagine->ActivePage()->Caption();
        aziende = f->Aziende.RecordCount();
        f->Free();
    };
    ASSERT_TRUE(Esegui());
    EXPECT_EQ(classe, "TFManutenzione") << ::testing::PrintToString(risposte->messaggi);
    EXPECT_EQ(pagina, "Manutenzione");
    EXPECT_GE(aziende, 1);
    for (const auto& m : risposte->messaggi) EXPECT_EQ(m.find("non registrata"), std::string::npos) << m;
}

// A worker program that is not installed: the company's connection leaves the record
// empty (no save tries to start it) and the missing file is named.
TEST_F(AvvioSuDatabaseVecchio, SenzaIlProgrammaInBackgroundNessunWorkerEIlFileNominato) {
    worker = nullptr;
    bool collegato = true;
    allaFine = [&](TAvvioDati&) { collegato = !ZWH::Hosting::TRZwhConnection::Program().IsEmpty(); };
    ASSERT_TRUE(Esegui());
    EXPECT_FALSE(collegato);
    EXPECT_EQ(ZWH::Hosting::MissingWorker(), (zel::os::ProgramFolder() / "ZWH.bin").string());
}

TEST(AggiornamentoSenzaDialoghi, SiRifiutaPrimaDiIniziare) {
    TImpostazioniAgg glob;
    glob.dbPath = [](int) { return std::string("/non/esiste.fdb"); };
    zel::db::ConnectionParams p;
    p.database = "/non/esiste.fdb";
    try {
        AggiornaDatabase(p, glob, TScalaAgg{}, nullptr);
        FAIL() << "nessun errore";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("mancano i dialoghi"), std::string::npos);
    }
}

}  // namespace
