// The backup, restore and new-company windows opened through the window registry
// the dispatcher uses, on installations of the embedded engine: a manual backup
// into a folder of its own (and a screenshot of the window through the Qt backend
// offscreen), the restore of that archive into another installation with its
// safety copy made by the backup window, and a new company from the template.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/admin/backup/windows/U_AmbienteBackup.h"
#include "app/admin/backup/windows/U_FAziendeAggMod.h"
#include "app/admin/backup/windows/U_FBackup.h"
#include "app/admin/backup/windows/U_FRipristino.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/Installazione.h"
#include "testing/TempDir.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;
using zelvora::test::ContaRighe;
using zelvora::test::Installazione;

namespace {

// Every message box answered with its first button ("OK"), as a user agreeing;
// an input query takes the queued text (none left: cancelled). What was said is kept.
class RispondiOk : public IDialogPort {
public:
    std::vector<std::string> Testi;
    std::vector<std::pair<std::string, std::string>> Richieste;  // prompt, proposed value
    std::deque<std::string> Input;
    TModalResult MessageDlg(const DialogRequest& r) override {
        Testi.push_back(r.text);
        return mrOk;
    }
    bool InputQuery(const std::string&, const std::string& prompt, std::string& value) override {
        Richieste.emplace_back(prompt, value);
        if (Input.empty()) return false;
        value = Input.front();
        Input.pop_front();
        return true;
    }
};

class FinestreBackup : public ::testing::Test {
protected:
    void Prepara(zelvora::TVarGlob& g) {
        app.SetDialogPort(risposte);
        zelvora::TAmbienteFinestreBackup a;
        a.VarGlob = [&g] { return &g; };
        a.CodiceId = [] { return std::string("Az1"); };
        a.RagSoc = [] { return std::string("Ditta di prova"); };
        a.UtentiConnessi = [] { return 0; };
        zelvora::ImpostaAmbienteFinestreBackup(a);
        zelvora::RegistraFinestreBackup();
    }
    // Released windows go once the posted work runs.
    void Respira() { app.ProcessMessages(); }

    TApplication app;
    std::shared_ptr<RispondiOk> risposte = std::make_shared<RispondiOk>();
};

std::vector<fs::path> Archivi(const fs::path& dir) {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("Backup", 0) == 0 || e.path().filename().string().rfind("BACKUP", 0) == 0)
            v.push_back(e.path());
    return v;
}

TEST_F(FinestreBackup, ManualBackupThenRestoreOfThatArchiveThroughTheWindows) {
    zel::testing::QtTestPlatform platform{app};
    zel::testing::TempDir cartella;

    Installazione origine;
    zelvora::TVarGlob g(origine.Dir().string());
    Prepara(g);
    auto* bk = dynamic_cast<zelvora::TFBackup*>(zelvora::CreaFinestraUnaVolta("TFBackup"));
    ASSERT_NE(bk, nullptr);
    bk->Show();
    // The password page shows the day's password and says what it is worth.
    bk->BtnPassword->Click();
    EXPECT_EQ(bk->Pagine->ActivePage(), bk->PagPassword);
    EXPECT_EQ(bk->LabPw->Caption(), zelvora::PasswordBackup("Az1", zel::Now()));
    EXPECT_EQ(bk->LabNotaPw->Caption(), zelvora::NotaPasswordBackup);
    EXPECT_EQ(bk->QrPw->Picture().Bitmap(), zelvora::CodiceQR(bk->LabPw->Caption()));
    EXPECT_GT(bk->QrPw->Picture().Bitmap().Width(), 80) << "a QR code of 21+ modules, 4 pixels each";
    platform.ProcessEvents();
    zel::ui::qt::GrabToPng(platform, *bk, std::string(ZEL_BACKUPWIN_ARTIFACT_DIR) + "/backup_FBackup_Password.png");
    // The daily page is off until a time is set.
    EXPECT_FALSE(bk->cxDirG->Enabled());
    bk->BtnManuale->Click();
    bk->cxDir->SetText(cartella.Path().string());
    bk->SevenZip->SetChecked(false);
    EXPECT_TRUE(bk->ModificatoManuale);
    platform.ProcessEvents();
    const std::string png = std::string(ZEL_BACKUPWIN_ARTIFACT_DIR) + "/backup_FBackup.png";
    zel::ui::qt::GrabToPng(platform, *bk, png);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());

    bk->BtnOk->Click();
    EXPECT_TRUE(risposte->Testi.empty()) << risposte->Testi.front();
    const auto fatti = Archivi(cartella.Path());
    ASSERT_EQ(fatti.size(), 1u);
    const std::string archivio = fatti.front().string();
    EXPECT_EQ(fs::path(archivio).extension(), ".zip");
    Respira();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFBackup"), nullptr) << "the window closes after the backup";
    // The manual page's choices are stored.
    EXPECT_EQ(zelvora::TVarGlob(origine.Dir().string()).BackupDir(), cartella.Path().string());

    // Restore into another installation: confirmation, the safety copy by the
    // backup window, the password proposed from the archive's name.
    Installazione destinazione;
    {
        zel::db::Connection c(destinazione.Params(1));
        zel::db::Transaction tr(c);
        tr.Execute("insert into APP (ID, VARIE) values (99001, 'da sostituire')");
        tr.Commit();
    }
    ASSERT_NE(ContaRighe(destinazione.Params(1)), ContaRighe(origine.Params(1)));
    zelvora::TVarGlob g2(destinazione.Dir().string());
    Prepara(g2);
    auto* rp = dynamic_cast<zelvora::TFRipristino*>(zelvora::CreaFinestraUnaVolta("TFRipristino"));
    ASSERT_NE(rp, nullptr);
    rp->Show();
    rp->cxDir->SetText(archivio);
    const std::string pw = zelvora::PasswordBackup("Az1", *zelvora::DataArchivio(fs::path(archivio).filename().string()));
    risposte->Input.push_back(pw);
    rp->BtnOk->Click();
    ASSERT_EQ(risposte->Testi.size(), 1u) << risposte->Testi.back();
    EXPECT_NE(risposte->Testi.front().find("Confermi il ripristino?"), std::string::npos);
    ASSERT_EQ(risposte->Richieste.size(), 1u);
    EXPECT_EQ(risposte->Richieste.front().second, pw) << "the password is proposed from the archive's name";
    EXPECT_EQ(ContaRighe(destinazione.Params(1)), ContaRighe(origine.Params(1)));
    EXPECT_EQ(Archivi(g2.AutoBackupDir()).size(), 1u) << "the safety copy of what was there";
    Respira();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRipristino"), nullptr);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFBackup"), nullptr);
}

// systemd's unit files in a folder of the test; the user's linger kept in memory
// (logind is not ours to switch).
struct SystemdDiProva : zelvora::TPianificatoreSystemd {
    SystemdDiProva(const fs::path& unita, bool& linger) : TPianificatoreSystemd(unita.string(), "", ""), linger_(linger) {}
    bool SenzaSessione() override { return linger_; }
    void AbilitaSenzaSessione() override { linger_ = true; }
    bool& linger_;
};

// The daily and weekly pages: controls off until a time (a day) is set; OK stores
// the touched pages, writes their timers after asking to run them with nobody
// logged in, and no manual backup is made. Opened again, the pages say what the
// scheduler holds.
TEST_F(FinestreBackup, ScheduledPagesStoreTheirSettingsAndTimers) {
    Installazione inst;
    zelvora::TVarGlob g(inst.Dir().string());
    Prepara(g);
    zel::testing::TempDir unita;
    bool linger = false;
    zelvora::TAmbienteFinestreBackup a = zelvora::AmbienteFinestreBackup();
    a.Pianificatore = [&unita, &linger] { return std::make_unique<SystemdDiProva>(unita.Path(), linger); };
    zelvora::ImpostaAmbienteFinestreBackup(a);
    auto* bk = dynamic_cast<zelvora::TFBackup*>(zelvora::CreaFinestraUnaVolta("TFBackup"));
    ASSERT_NE(bk, nullptr);
    bk->Show();
    EXPECT_EQ(bk->labStatoG->Caption(), "Stato: non pianificato");
    EXPECT_EQ(bk->labStatoS->Caption(), "Stato: non pianificato");
    bk->BtnGiornaliero->Click();
    EXPECT_FALSE(bk->PwG->Enabled());
    bk->DayBkTime->UserSetDateTime(zel::EncodeTime(21, 30, 0, 0));
    EXPECT_TRUE(bk->PwG->Enabled());
    bk->BtnSettimanale->Click();
    EXPECT_FALSE(bk->WeekBkTime->Enabled());
    bk->Giorni[0]->SetChecked(true);
    bk->Giorni[6]->SetChecked(true);
    EXPECT_TRUE(bk->WeekBkTime->Enabled());
    bk->WeekBkTime->UserSetDateTime(zel::EncodeTime(10, 30, 0, 0));
    bk->BtnOk->Click();
    // Asked once (the daily task); the yes switched linger on before the weekly one.
    EXPECT_EQ(risposte->Testi, std::vector<std::string>{std::string(zelvora::DomandaSenzaSessione)});
    EXPECT_TRUE(linger);
    EXPECT_TRUE(Archivi(g.AutoBackupDir()).empty()) << "no manual backup from the scheduled pages";
    std::ifstream giorno(unita.Path() / "ZelBackupDay.timer"), settimana(unita.Path() / "ZelBackupWeek.timer");
    const std::string g1((std::istreambuf_iterator<char>(giorno)), {}), s1((std::istreambuf_iterator<char>(settimana)), {});
    EXPECT_NE(g1.find("OnCalendar=*-*-* 21:30:00"), std::string::npos) << g1;
    EXPECT_NE(s1.find("OnCalendar=Sun,Mon *-*-* 10:30:00"), std::string::npos) << s1;
    const zelvora::TVarGlob letto(inst.Dir().string());
    EXPECT_TRUE(letto.Giorno0());
    EXPECT_TRUE(letto.Giorno6());
    Respira();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFBackup"), nullptr);
    // The daily task lost outside the program: the page says so, and OK makes it again.
    fs::remove(unita.Path() / "ZelBackupDay.timer");
    auto* di_nuovo = dynamic_cast<zelvora::TFBackup*>(zelvora::CreaFinestraUnaVolta("TFBackup"));
    ASSERT_NE(di_nuovo, nullptr);
    EXPECT_EQ(di_nuovo->labStatoG->Caption(), "Stato: NON pianificato (premere OK per pianificarlo)");
    EXPECT_EQ(di_nuovo->labStatoS->Caption(), "Stato: attivo; eseguito anche senza utenti collegati");
    di_nuovo->BtnGiornaliero->Click();
    di_nuovo->BtnOk->Click();
    EXPECT_TRUE(fs::exists(unita.Path() / "ZelBackupDay.timer"));
    Respira();
    auto* terza = dynamic_cast<zelvora::TFBackup*>(zelvora::CreaFinestraUnaVolta("TFBackup"));
    ASSERT_NE(terza, nullptr);
    EXPECT_EQ(terza->labStatoG->Caption(), "Stato: attivo; eseguito anche senza utenti collegati");
    terza->Close();
    Respira();
}

TEST_F(FinestreBackup, NewCompanyFromTheTemplate) {
    Installazione inst(3);
    for (int a = 0; a <= 19; ++a) {
        const fs::path d = inst.Dir() / "Az0" / (a == 0 ? "Dati" : "Anno" + std::to_string(a));
        fs::create_directories(d);
        std::ofstream(d / "Zelvora.fdb") << "db " << a;
    }
    for (const char* s : {"AutoBackup", "eCommerce", "Img", "Report"}) fs::create_directories(inst.Dir() / "Az0" / s);
    zelvora::TVarGlob g(inst.Dir().string());
    Prepara(g);
    auto* f = dynamic_cast<zelvora::TFinestraAziendeAggMod*>(zelvora::CreaFinestraUnaVolta("TFAziendeAggMod"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Nome Azienda");
    f->Show();
    // A blank name is refused and the dialog stays.
    f->Nome->SetText("   ");
    f->BtnOk->Click();
    EXPECT_EQ(risposte->Testi.back(), "Impossibile aggiungere una nuova azienda senza inserire il nome !");
    Respira();
    ASSERT_EQ(zelvora::IstanzaFinestra("TFAziendeAggMod"), f);
    f->Nome->SetText("Nuova Ditta Srl");
    f->BtnOk->Click();
    EXPECT_EQ(risposte->Testi.back(),
              "La nuova azienda è stata creata, per poterla utilizzare chiudere e riaprire Zelvora !");
    EXPECT_EQ(g.leggiAzienda(4), "Nuova Ditta Srl");
    EXPECT_TRUE(fs::exists(inst.Dir() / "Az4" / "Anno19" / "Zelvora.fdb"));
    Respira();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFAziendeAggMod"), nullptr);
}

}  // namespace
