/*
 * Dumps the company's year databases through the database service, packs them with marker files
 * and chosen extras into one archive, and can reuse the dumps to move the years one folder on.
 * EseguiBackup is the core: it calls BackupAnno for the folders, then ComprimiBackup. Autobackup
 * and BkCreaNuovoAnno call it with fixed options and a flag raised. The steps talk through
 * members: NoBk marks a failed dump, ZFileName names the archive, and pwAdmin_ carries the
 * password from the dumps to the packing.
 */
#include "app/admin/backup/S_Backup.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/admin/backup/S_Ripristino.h"
#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/admin/backup/U_ObjBackup.h"
#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

constexpr long isc_io_error = 335544344;      // the database file cannot be opened
constexpr long isc_login = 335544472;         // login refused

// The error code is dropped on purpose: a file that is not there is no error, so callers delete
// without checking first.
void Rimuovi(const std::string& f) {
    std::error_code ec;
    fs::remove(f, ec);
}

// The file the support desk asks for: which archive came out too small.
void ScriviBksicurezza(const std::string& archivio) {
    // Without HOME no file is written; without a Desktop folder it goes into the home folder
    // itself.
    const char* home = std::getenv("HOME");
    if (!home)
        return;
    fs::path dir = fs::path(home) / "Desktop";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        dir = home;
    std::ofstream f(dir / "Bksicurezza.txt");
    f << "Archivio: " << archivio << "\nDimensione: " << DimensioneFile(archivio) << "\nData: "
      << zel::DateTimeToStr(zel::Now()) << "\n";
}

}  // namespace

// Covers every year folder whether or not it was dumped, unlike CancellaTemporanei, which keeps to
// the folders of the run.
void CancellaFileTemporaneiBackup(const TVarGlob& g, const std::string& codiceId) {
    for (TCartellaDati c = cdDati; c <= cdAnno19; ++c) {
        const std::string bk = g.bkPath(c);
        const std::string dir = fs::path(bk).parent_path().string() + "/";
        Rimuovi(bk);
        Rimuovi(dir + "bk.ini");
        Rimuovi(dir + "bk" + codiceId + ".ini");
    }
}

TBackup::TBackup(TAmbienteBackup amb) : amb_(std::move(amb)) {}

void TBackup::Avvisa(const std::string& t) const {
    if (amb_.Avviso)
        amb_.Avviso(t);
}

void TBackup::Stato(const std::string& t) const {
    if (amb_.Stato)
        amb_.Stato(t);
}

// One backup per year folder, then one restore into the next folder for each but the last.
constexpr int kPassiNuovoAnno = 2 * (cdAnno19 + 1) - 1;

// Reports the count before raising it, so the first step shows 0. A full shift has 20 backups and
// 19 restores, 39 steps, and its last report is 38 of 39.
void TBackup::PassoAnni(const std::string& anno) {
    if (amb_.AvanzamentoAnni)
        amb_.AvanzamentoAnni(passiFatti_, kPassiNuovoAnno, anno);
    ++passiFatti_;
}

std::string TBackup::BaseDir() const { return amb_.G->DataRoot() + amb_.G->Azienda(); }

zel::db::ServiceParams TBackup::Servizio(const std::string& pw) const {
    return ParametriServizio(amb_.G->TipoLan(), amb_.G->Server_name(), pw);
}

std::string TBackup::Backup_Pw() const { return PasswordBackup(amb_.CodiceId, zel::Now()); }

TOpzioniBackup TBackup::OpzioniSalvate() const {
    const TVarGlob& g = *amb_.G;
    TOpzioniBackup o;
    o.Directory = g.BackupDir();
    o.SevenZip = g.SevenZip();
    // The three extras are stored only for the Dati folder; for an older year they keep their
    // false defaults. EseguiBackup saves them under the same condition.
    if (g.CartellaDati() == cdDati) {
        o.AnniPrec = g.AnniPrecedenti();
        o.IncludiImg = g.IncludiImg();
        o.IncludiRep = g.IncludiRep();
    }
    return o;
}

bool TBackup::EseguiBackup(const TOpzioniBackup& opzioni) {
    TVarGlob& g = *amb_.G;
    std::error_code ec;
    if (!fs::is_directory(opzioni.Directory, ec)) {
        Avvisa("La directory indicata per il backup non esiste !");
        return false;
    }
    ControllaFileEstranei(g.DataRoot(), g.Azienda(), amb_.Avviso);
    // NoBk and ZFileName decide the result at the end, so what an earlier run left in them must go
    // first.
    NoBk = false;
    ZFileName.clear();
    pwAdmin_ = g.PwSYSDBA();
    if (g.TipoLan() == pcClient) {
        // A missing callback counts as an empty password, and both end the backup before anything
        // is dumped.
        pwAdmin_ = amb_.ChiediPasswordAdmin ? amb_.ChiediPasswordAdmin() : std::string{};
        if (pwAdmin_.empty())
            return false;
        // ComprimiBackup packs images and reports from under BaseDir, so a client first copies
        // them there. The old copy is deleted beforehand, or files since removed at the source
        // would still be archived.
        if (opzioni.IncludiImg) {
            CancellaCartella(BaseDir() + "Img");
            CopiaCartellaSenzaConferma(g.BmpDir(), BaseDir() + "Img");
        }
        if (opzioni.IncludiRep) {
            CancellaCartella(BaseDir() + "Report");
            CopiaCartellaSenzaConferma(g.ReportDir(), BaseDir() + "Report");
        }
    }
    TOpzioniBackup o = opzioni;
    // Older years and extras go only with a backup of Dati. The copy is changed, so opzioni keeps
    // what the caller chose.
    if (g.CartellaDati() != cdDati)
        o.AnniPrec = o.IncludiImg = o.IncludiRep = false;
    if (o.AnniPrec) {
        // With the older years included, the first failed dump ends the run before packing, so no
        // archive with a year left out for an error is made.
        if (!BackupAnno(pwAdmin_, g.CartellaDati())) {
            Avvisa("Backup non riuscito dell'anno " + CartellaAnnoToStr(g.CartellaDati()));
            Stato("");
            return false;
        }
        for (TCartellaDati c = cdAnno1; c <= cdAnno19; ++c)
            if (!BackupAnno(pwAdmin_, c)) {
                Avvisa("Backup non riuscito dell'anno " + CartellaAnnoToStr(c));
                Stato("");
                return false;
            }
    } else {
        // The result is not needed here: a failure sets NoBk, which makes ComprimiBackup return
        // early and the final test come out false.
        BackupAnno(pwAdmin_, g.CartellaDati());
    }
    ComprimiBackup(o);
    // The unattended backup and the new-year shift use their own folder and format, which must not
    // replace the user's saved choices.
    if (!inAutobackup && !inNuovoAnno) {
        g.SetBackupDir(opzioni.Directory);
        g.SetSevenZip(opzioni.SevenZip);
        if (g.CartellaDati() == cdDati) {
            g.SetAnniPrecedenti(opzioni.AnniPrec);
            g.SetIncludiImg(opzioni.IncludiImg);
            g.SetIncludiRep(opzioni.IncludiRep);
        }
    }
    Stato("");
    // ZFileName alone proves nothing: after a refused login it holds the text "Errore", and NoBk
    // is what makes the result false.
    return !NoBk && !ZFileName.empty() && fs::exists(ZFileName);
}

// True means "no error", not "dump made": a year without a database also gives true and leaves no
// file. Later steps therefore test whether the file at bkPath exists.
bool TBackup::BackupAnno(const std::string& pw, TCartellaDati cartella) {
    const TVarGlob& g = *amb_.G;
    Stato("Creo i backup");
    // Counted before the test for a missing database, so absent years also advance the bar and the
    // total holds.
    if (inNuovoAnno)
        PassoAnni("Copia di sicurezza di " + CartellaAnnoToStr(cartella));
    const std::string bk = g.bkPath(cartella);
    // A backup file of an earlier run must never be archived as today's.
    Rimuovi(bk);
    // These roles look for the database file directly. The others learn of a missing one from the
    // server, as isc_io_error below, with the same outcome.
    if ((g.TipoLan() == pcSingolo || g.TipoLan() == pcServer) && !fs::exists(g.DbFile(cartella)))
        return true;
    const auto servizio = Servizio(pw);
    try {
        zel::db::ServiceManager svc(servizio);
        svc.Backup(DatabaseServizio(servizio, g.DataRoot(), g.Azienda(), cartella), bk,
                   zel::db::BackupOptions{.noGarbageCollect = true});
        return true;
    } catch (const zel::db::DbError& e) {
        // A dump broken off halfway must not stay behind, since ComprimiBackup takes whatever file
        // it finds at this path.
        Rimuovi(bk);
        if (e.GdsCode() == isc_io_error)
            return true;
        if (e.GdsCode() == isc_login) {
            if (amb_.Debug)
                amb_.Debug(e.Message() + "\nDatabaseName: " + DatabaseServizio(servizio, g.DataRoot(), g.Azienda(), cartella) +
                           "\nLibraryName: " + g.FBVendorLib() + "\nServerName: " + servizio.server +
                           "\nProtocol: " + std::to_string(g.FBProtocol()) + "\nUser_Name: " + servizio.user);
            ZFileName = "Errore";
            Avvisa("La password di amministrazione fornita è inesatta !");
        } else {
            Avvisa("Il database risulta corrotto il backup non può essere eseguito! (" + std::to_string(e.GdsCode()) + ")");
            if (amb_.Debug)
                amb_.Debug(e.Message());
        }
        NoBk = true;
        return false;
    }
}

// Relies on EseguiBackup having run the dumps and set pwAdmin_, which is used here to ask the
// server for its build.
void TBackup::ComprimiBackup(const TOpzioniBackup& o) {
    const TVarGlob& g = *amb_.G;
    Stato("Comprimo i backup");
    if (NoBk)
        return;
    std::string percorso = o.Directory;
    if (percorso.empty() || percorso.back() != '/')
        percorso += '/';
    // The working year's folder name, as the settings place its database.
    std::string F = fs::path(g.DataDir()).parent_path().filename().string();
    // For a DataDir such as "/d/AZ/Dati/", parent_path drops the final slash and filename gives
    // "Dati". The fallback serves a path that yields no folder name.
    if (F.empty())
        F = CartellaAnnoToStr(g.CartellaDati());
    const std::string base = BaseDir();
    // One instant serves the year label, the archive name and the password, so a run across
    // midnight cannot mix two days.
    const zel::TDateTime ora = zel::Now();
    const std::string annata = Annata(o.AnniPrec, g.CartellaDati(), ora);
    const int build = BuildServer(Servizio(pwAdmin_), [this](const std::string& t) { Avvisa(t); });
    const bool seven = o.SevenZip;
    ZFileName = percorso + NomeArchivio(build, ora, seven ? "7z" : "zip");

    std::vector<TMembroArchivio> membri;
    const std::string bk = g.bkPath(g.CartellaDati());
    // A year without a database has no dump; the archive is then made without a backup.gbk for it.
    if (fs::exists(bk))
        membri.push_back({F + "/backup.gbk", bk});
    // The server may still hold the backup file it just wrote.
    if (seven)
        AttendiFileLibero(bk, 1, 30);
    const std::string iniId = base + F + "/bk" + amb_.CodiceId + ".ini";
    if (seven) {
        const std::string iniBk = base + F + "/bk.ini";
        {
            // The inner block ends the life of ini before ScriviArchivio reads the file; the
            // temporary used for iniId below does the same.
            zel::ini::TIniFile ini(iniBk);
            ini.WriteString("Info", "Annata", annata);
            ini.WriteString("Info", "Licenza", amb_.RagSoc);
        }
        membri.push_back({F + "/bk.ini", iniBk});
    }
    // Written for both formats, while the plain bk.ini with the business name goes only into a 7z.
    zel::ini::TIniFile(iniId).WriteString("Info", "Annata", annata);
    membri.push_back({F + "/bk" + amb_.CodiceId + ".ini", iniId});
    // The upper-case spellings are an earlier version's folders, which the program
    // renames at its next start: a backup run before that start still takes them.
    // A public administration's invoice is sent signed: its ".xml.p7m" is the file
    // the SdI received, so it is kept like the plain ones.
    if (o.IncludiImg) {
        const std::string ricevute = "Img/" + std::string(CartellaFeRicevute);
        const std::string inviate = "Img/" + std::string(CartellaFeInviate);
        for (const std::string& in : {ricevute, std::string("Img/IN")})
            AggiungiFile(membri, base, in, {"*.xml", "*.xml.p7m"}, true);
        for (const std::string& out : {inviate, std::string("Img/OUT")})
            AggiungiFile(membri, base, out, {"*.xml", "*.xml.p7m"}, false);
    }
    // EseguiBackup leaves AnniPrec on only when the working folder is Dati, so these years never
    // repeat the member added above.
    if (o.AnniPrec)
        for (TCartellaDati c = cdAnno1; c <= cdAnno19; ++c) {
            const std::string f = g.bkPath(c);
            // BackupAnno deleted any older dump first, so a file found here comes from this run.
            if (fs::exists(f))
                membri.push_back({CartellaAnnoToStr(c) + "/backup.gbk", f});
        }
    if (o.IncludiImg) {
        AggiungiFile(membri, base, "Img",
                     {"*.gif", "*.jpg", "*.png", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf", "*.pdf"}, false);
        AggiungiFile(membri, base, "eCommerce", {"*.*"}, true);
        AggiungiFile(membri, base, "Img", {"*.xsl"}, false);
    }
    if (o.IncludiRep)
        AggiungiFile(membri, base, "Report", {"*.*"}, true);

    TOpzioniScritturaArchivio opz;
    opz.Formato = seven ? TFormatoArchivio::SevenZip : TFormatoArchivio::Zip;
    opz.Password = PasswordBackup(amb_.CodiceId, ora);
    opz.Commento = annata;
    opz.Massima = seven;
    opz.Avanzamento = [this](int fatto, int totale) {
        Stato("Comprimo i backup (" + std::to_string(fatto) + "/" + std::to_string(totale) + ")");
    };
    if (amb_.Debug && !seven)
        amb_.Debug("Percorso:     " + percorso + "\nDirname:      " + F + "\nBakDir:       " + base +
                   "\nAnnata:       " + annata + "\nNomeFieBackup " + ZFileName + "\nPercorso:     " + percorso +
                   "\nScambio:      " + g.ScambioDir());
    try {
        ScriviArchivio(ZFileName, membri, opz);
    } catch (const std::exception& e) {
        Avvisa(std::string("Errore durante la compressione del backup: ") + e.what());
        // An empty name makes EseguiBackup return false; the size test below then also gives its
        // warning.
        ZFileName.clear();
    }
    // The new-year shift sets NonCancellareTmp because it still needs the dumps after the archive
    // is written, and deletes them itself.
    if (!NonCancellareTmp)
        CancellaTemporanei(o.AnniPrec);
    // Only a warning: an archive of 99,999 bytes triggers it, yet the backup still counts as made
    // if the file exists.
    if (ZFileName.empty() || DimensioneFile(ZFileName) < 100000)
        Avvisa("Attenzione il backup potrebbe essere danneggiato, consiglio di ripeterlo!");
}

void TBackup::CancellaTemporanei(bool anniPrec) const {
    const TVarGlob& g = *amb_.G;
    // Removes the three files a run can leave in one year folder: the dump and the two markers.
    auto tre = [&](TCartellaDati c) {
        const std::string bk = g.bkPath(c);
        const std::string dir = fs::path(bk).parent_path().string() + "/";
        Rimuovi(bk);
        Rimuovi(dir + "bk.ini");
        Rimuovi(dir + "bk" + amb_.CodiceId + ".ini");
    };
    tre(g.CartellaDati());
    if (anniPrec)
        for (TCartellaDati c = cdAnno1; c <= cdAnno19; ++c)
            tre(c);
}

std::string TBackup::Autobackup() {
    TVarGlob& g = *amb_.G;
    const TTipoLan t = g.TipoLan();
    // Other roles, pcClient among them, make no unattended backup; the empty result tells the
    // caller so.
    if (t != pcSingolo && t != pcServer && t != pcClientAdmin)
        return {};
    inAutobackup = true;
    fs::create_directories(g.AutoBackupDir());
    // The extras keep their false defaults, so only the working year's database is archived.
    TOpzioniBackup o;
    o.Directory = g.AutoBackupDir();
    o.SevenZip = true;
    const bool ok = EseguiBackup(o);
    inAutobackup = false;
    if (!ok)
        return {};
    // Called only after a successful backup, so the receiver gets the path of an archive that
    // exists.
    if (amb_.ArchivioFatto)
        amb_.ArchivioFatto(ZFileName);
    return ZFileName;
}

bool TBackup::BkCreaNuovoAnno(TRipristino& ripristino) {
    TVarGlob& g = *amb_.G;
    inNuovoAnno = true;
    AnniInSpostamento = false;
    passiFatti_ = 0;
    // The destructor lowers inNuovoAnno on every way out, early returns and exceptions included.
    // Left raised, it would stop later manual backups from saving their options.
    struct Fine {
        TBackup* b;
        ~Fine() { b->inNuovoAnno = false; }
    } fine{this};
    fs::create_directories(g.AutoBackupDir());
    TOpzioniBackup o;
    o.Directory = g.AutoBackupDir();
    o.AnniPrec = o.IncludiImg = o.IncludiRep = true;
    o.SevenZip = false;
    // Must be set before EseguiBackup, whose packing step would otherwise delete the dumps that
    // the checks and restores below depend on.
    NonCancellareTmp = true;
    const bool fatto = EseguiBackup(o);
    // Every return from here on calls this first, so the dumps go and later backups clean up after
    // themselves again.
    auto pulisci = [&] { CancellaTemporanei(true); NonCancellareTmp = false; };
    if (!fatto) {
        pulisci();
        return false;
    }
    // The backups must form one unbroken run from Dati on.
    bool buco = false;
    // Missing years at the end are fine, a gap is not: with dumps for Dati, Anno1 and Anno3, Anno2
    // sets buco and Anno3 stops the shift. The last folder is left out because it is only a target
    // of the restores.
    for (TCartellaDati c = cdDati; c <= 18; ++c) {
        const bool c_esiste = fs::exists(g.bkPath(c));
        if (!c_esiste)
            buco = true;
        else if (buco) {
            // Said, not silent: the new year cannot be opened and the user must know why.
            Avvisa("Manca l'archivio di un anno precedente a " + CartellaAnnoToStr(c) +
                   ": impossibile spostare gli anni per il nuovo esercizio.");
            pulisci();
            return false;
        }
    }
    // Stricter than the limit in ComprimiBackup, and it stops the run: an archive of 180,000 bytes
    // passes there without a warning but ends the shift here, before any database is replaced.
    if (DimensioneFile(ZFileName) < 250000) {
        ScriviBksicurezza(ZFileName);
        Avvisa("Attenzione il backup potrebbe essere danneggiato, sul desktop è stato creato il file Bksicurezza che vi "
               "preghiamo di inviare al servizio di assistenza tecnica " + amb_.EmailAssistenza + "!");
        pulisci();
        return false;
    }
    bool ok = true;
    AnniInSpostamento = true;
    // All dumps were taken before the first restore, so going upwards loses nothing: j = 0 puts
    // Dati into Anno1, and j = 1 still has the dump of the old Anno1 to put into Anno2.
    for (TCartellaDati j = 0; j <= 18 && ok; ++j) {
        PassoAnni("Sposto " + CartellaAnnoToStr(j) + " in " + CartellaAnnoToStr(j + 1));
        ok = ripristino.RipristinaGBK_New(j, j + 1);
    }
    // Runs after a failed restore too; what remains then is the archive, which is not among the
    // files deleted.
    pulisci();
    return ok;
}

}  // namespace zelvora
