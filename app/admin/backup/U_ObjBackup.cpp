#include "app/admin/backup/U_ObjBackup.h"

#include <filesystem>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/core/U_Funzioni.h"
#include "app/core/U_FunzioniGlobali.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/core/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/core/Text.h"
#include "app/core/U_CartellaUfficio.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

constexpr std::string_view General = "General";
constexpr std::string_view Backup = "Backup";

std::string ConBarra(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

void Rimuovi(const std::string& f) {
    std::error_code ec;
    fs::remove(f, ec);
}

}  // namespace

zel::db::ServiceParams ParametriServizio(TTipoLan tipoLan, const std::string& serverName, const std::string& pwSYSDBA) {
    zel::db::ServiceParams p;
    p.server = ZF::GetFBServerName(serverName, tipoLan);
    p.user = "SYSDBA";
    p.password = pwSYSDBA;
    return p;
}

std::string DatabaseServizio(const zel::db::ServiceParams& servizio, const std::string& dataRoot,
                             const std::string& azienda, TCartellaDati cartella) {
    return servizio.server.empty() ? ZF::DbFile(dataRoot, azienda, cartella) : ZF::AliasDB(azienda, cartella);
}

int BuildServer(const zel::db::ServiceParams& servizio, const CAvviso& avviso) {
    return LeggiBuildFirebird(
        [&servizio] {
            zel::db::ServiceManager svc(servizio);
            return svc.ServerVersion();
        },
        avviso);
}

std::string PercorsoDataIni(const std::string& programDir, TTipoLan tipoLan, const std::string& serverName) {
    const std::string dir = ConBarra(programDir);
    switch (tipoLan) {
    case pcServerWan: return {};
    case pcClient:
    case pcClientAdmin: {
        // The server's resource folder as its first company shares it, through the
        // mount point of the server's shares (as the main program reaches it).
        if (serverName.empty())
            return {};
        return zel::os::SafeJoin(CartellaCondivisioni(dir), serverName + "/Az1Res/Data.ini").string();
    }
    default: return DataIniLocale(dir);
    }
}

TZelBackup::TZelBackup(std::string programDir) {
    const std::string dir = ConBarra(std::move(programDir));
    ZelIni = dir + "Zelvora.ini";
    const zel::ini::TIniFile zel(ZelIni);
    TipoLan = static_cast<TTipoLan>(zel.ReadInteger(General, "TipoLan", 0));
    Server_name = zel.ReadString(General, "Server_name", "");
    DataIni = PercorsoDataIni(dir, TipoLan, Server_name);
    std::string pwPredefinita = zel.ReadString(General, "PwServerPredefinita", "");
    if (pwPredefinita.empty())
        pwPredefinita = "masterkey";
    DataRoot = dir;
    PwSYSDBA = pwPredefinita;
    if (!DataIni.empty()) {
        const zel::ini::TIniFile data(DataIni);
        DataRoot = ConBarra(data.ReadString(General, "DataRoot", dir));
        const std::string cifrata = data.ReadString(General, "User", "");
        if (!cifrata.empty())
            PwSYSDBA = ZF::DeCripto(cifrata, TChiaviCifratura::Leggi(zel).DataIni);
    }
}

bool TZelBackup::FaiBackup(TTipoBackup TipoBk, const std::string& Azienda) {
    AZ = Azienda;
    errori_.clear();
    backupFatti_.clear();
    if (TipoBk == bkNone)
        return true;
    if (static_cast<int>(TipoBk) < 0 || static_cast<int>(TipoBk) > static_cast<int>(bkManuale)) {
        // No settings belong to it: there is no folder to write the archive into.
        errori_.push_back("Tipo di backup sconosciuto: " + std::to_string(static_cast<int>(TipoBk)));
        return false;
    }
    AutoBackupDir = DataRoot + AZ + "/AutoBackup/";
    if (!fs::is_directory(DataRoot + AZ)) {
        errori_.push_back("L'azienda " + AZ + " non esiste: manca la cartella " + DataRoot + AZ);
        return false;
    }
    ReadOptions(TipoBk);
    BackupDatabases();
    if (backupFatti_.empty()) {
        if (errori_.empty())
            errori_.push_back("Nessun database da salvare per l'azienda " + AZ);
        return false;
    }
    try {
        PackArchive();
    } catch (const std::exception& e) {
        errori_.push_back(std::string("Errore durante la compressione del backup: ") + e.what());
    }
    for (const auto& f : backupFatti_)
        Rimuovi(f);
    return errori_.empty();
}

void TZelBackup::ReadOptions(TTipoBackup TipoBk) {
    const zel::ini::TIniFile ini(ZelIni);
    auto leggi = [&](std::string_view dirKey, std::string_view suff, bool anni, bool img, bool rep) {
        BackupDir = ini.ReadString(Backup, dirKey, AutoBackupDir);
        const std::string s(suff);
        AnniPrecedenti = ini.ReadBool(Backup, "AnniPrecedenti" + s, anni);
        IncludiImg = ini.ReadBool(Backup, "IncludiImg" + s, img);
        IncludiRep = ini.ReadBool(Backup, "IncludiRep" + s, rep);
        PwBackup = ini.ReadBool(Backup, "Pw" + s, false);
        SevenZip = ini.ReadBool(Backup, "SevenZip" + s, true);
    };
    switch (TipoBk) {
    case bkGiornaliero: leggi("DirectoryG", "G", false, false, false); break;
    case bkSettimanale: leggi("DirectoryS", "S", true, false, true); break;
    case bkManuale: leggi("Directory", "", false, false, false); break;
    case bkAutobackup:
        BackupDir = AutoBackupDir;
        AnniPrecedenti = IncludiImg = IncludiRep = PwBackup = false;
        SevenZip = true;
        break;
    default: AnniPrecedenti = IncludiImg = IncludiRep = PwBackup = SevenZip = false; return;
    }
    if (BackupDir.empty())
        BackupDir = AutoBackupDir;
    BackupDir = ConBarra(BackupDir);
}

void TZelBackup::BackupDatabases() {
    const TCartellaDati ultima = AnniPrecedenti ? cdAnno19 : cdDati;
    for (TCartellaDati c = cdDati; c <= ultima; ++c)
        BackupDatabase(c);
}

bool TZelBackup::BackupDatabase(TCartellaDati cartella) {
    DB = ZF::AliasDB(AZ, cartella);
    BK = ZF::BkPath(DataRoot, AZ, cartella);
    const std::string file = ZF::DbFile(DataRoot, AZ, cartella);
    // A backup file left by an earlier run must never be packed as today's.
    Rimuovi(BK);
    if (InstLocale(TipoLan) && !fs::exists(file)) {
        if (cartella == cdDati)
            errori_.push_back("Azienda " + AZ + ": manca il database " + file);
        return false;
    }
    try {
        const auto servizio = ParametriServizio(TipoLan, Server_name, PwSYSDBA);
        zel::db::ServiceManager svc(servizio);
        svc.Backup(DatabaseServizio(servizio, DataRoot, AZ, cartella), BK, zel::db::BackupOptions{.noGarbageCollect = true});
        backupFatti_.push_back(BK);
        return true;
    } catch (const zel::db::DbError& e) {
        Rimuovi(BK);
        // An older year the server does not have: nothing to save.
        if (cartella != cdDati && e.GdsCode() == 335544344)
            return false;
        errori_.push_back("Backup di " + DB + " non riuscito: " + e.Message());
        return false;
    } catch (const std::exception& e) {
        Rimuovi(BK);
        errori_.push_back("Backup di " + DB + " non riuscito: " + e.what());
        return false;
    }
}

void TZelBackup::PackArchive() {
    BkDir = DataRoot + AZ + "/";
    if (BackupDir == AutoBackupDir)
        fs::create_directories(BackupDir);
    std::vector<TMembroArchivio> membri;
    for (TCartellaDati c = cdDati; c <= (AnniPrecedenti ? cdAnno19 : cdDati); ++c) {
        const std::string bk = ZF::BkPath(DataRoot, AZ, c);
        if (fs::exists(bk))
            membri.push_back({CartellaAnnoToStr(c) + "/backup.gbk", bk});
    }
    if (IncludiImg) {
        AggiungiFile(membri, BkDir, "Img",
                     {"*.gif", "*.jpg", "*.png", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf", "*.pdf"}, true);
        AggiungiFile(membri, BkDir, "eCommerce", {"*.*"}, true);
    }
    if (IncludiRep)
        AggiungiFile(membri, BkDir, "Report", {"*.*"}, true);
    TOpzioniScritturaArchivio opz;
    opz.Formato = SevenZip ? TFormatoArchivio::SevenZip : TFormatoArchivio::Zip;
    opz.Massima = true;
    nomeFileBackup = BackupDir + ArchiveName(SevenZip ? "7z" : "zip");
    ScriviArchivio(nomeFileBackup, membri, opz);
}

std::string TZelBackup::ArchiveName(const std::string& estensione) {
    const int build = BuildServer(ParametriServizio(TipoLan, Server_name, PwSYSDBA));
    return NomeArchivio(build, zel::Now(), estensione, AZ);
}

}  // namespace zelvora
