#pragma once
// The rules of the backup window: the manual backup of the open company (working
// year, optionally the older years, images and reports) into one archive, the
// unattended backup other windows call before risky work (Autobackup), and the
// new-year shift that moves every year's database one place back through backup
// and restore (BkCreaNuovoAnno). The window is a thin layer over TBackup.
#include <functional>
#include <string>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/db/Services.h"

namespace zelvora {

class TRipristino;

struct TAmbienteBackup {
    TVarGlob* G = nullptr;
    // The company's identification code (archive password, marker file name) and
    // its business name (marker bk.ini).
    std::string CodiceId;
    std::string RagSoc;
    // The support desk's address named by the new-year shift's warning (a setting).
    std::string EmailAssistenza = "assistenza@zelvora.it";
    CAvviso Avviso;                                   // warning box
    std::function<void(const std::string&)> Stato;   // status line
    // The new-year shift, before each year database it backs up or moves: the steps
    // done, the steps in all, and which year (the folders named as the user sees them).
    std::function<void(int fatti, int totale, const std::string& anno)> AvanzamentoAnni;
    std::function<void(const std::string&)> Debug;   // shown only with the debug switch
    // pcClient: asks the database administrator password; "" stops the backup.
    std::function<std::string()> ChiediPasswordAdmin;
    // Unattended backups hand their archive to an open restore window.
    std::function<void(const std::string& archivio)> ArchivioFatto;
};

struct TOpzioniBackup {
    std::string Directory;  // target folder
    bool AnniPrec = false;
    bool IncludiImg = false;
    bool IncludiRep = false;
    bool SevenZip = true;
};

class TBackup {
public:
    explicit TBackup(TAmbienteBackup amb);

    // The window's options as stored (older year: the three options off).
    TOpzioniBackup OpzioniSalvate() const;
    // The manual backup. True when the archive was made.
    bool EseguiBackup(const TOpzioniBackup& opzioni);
    // Database backup of one year folder into its backup.gbk.
    bool BackupAnno(const std::string& pw, TCartellaDati cartella);
    // Packs the backup files (and the chosen extras) into the archive.
    void ComprimiBackup(const TOpzioniBackup& opzioni);
    // Unattended backup of the working year into AutoBackup (7z); the archive's
    // path, "" when none was made (or the role makes none).
    std::string Autobackup();
    // The new-year shift: archive of every year, then the database of folder j
    // restored into folder j + 1 (j = 0..18). Stops at the first failed restore.
    bool BkCreaNuovoAnno(TRipristino& ripristino);

    // The archive password of the current day (obfuscation only).
    std::string Backup_Pw() const;

    std::string ZFileName;
    bool NoBk = false;
    bool NonCancellareTmp = false;
    bool inAutobackup = false;
    bool inNuovoAnno = false;
    // BkCreaNuovoAnno got past its archive and checks to the restores: a failure
    // from there on may leave some years moved (the archive holds them all).
    bool AnniInSpostamento = false;

private:
    void Avvisa(const std::string& t) const;
    void Stato(const std::string& t) const;
    void PassoAnni(const std::string& anno);
    std::string BaseDir() const;
    zel::db::ServiceParams Servizio(const std::string& pw) const;
    void CancellaTemporanei(bool anniPrec) const;

    TAmbienteBackup amb_;
    std::string pwAdmin_;
    int passiFatti_ = 0;
};

// The backup files and marker files of every year folder of the open company.
void CancellaFileTemporaneiBackup(const TVarGlob& g, const std::string& codiceId);

}  // namespace zelvora
