#include "app/admin/U_AggiornaDatabase.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "app/admin/internal/Catalogo.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/os/FileOps.h"

namespace zelvora {

using namespace zel;

namespace {

int AnnoDi(const TImpostazioniAgg& glob) {
    if (glob.AnnoCorrente) return glob.AnnoCorrente;
    auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day(days).year());
}

}  // namespace

int LeggiVersioneDb(db::Connection& conn) { return internal::LeggiVersione(conn); }

namespace {
// The instruction file of the run: the settings folder's own, else a copy of the
// installed one in the settings folder. The engine writes each step's log into
// the file: the installed one is the package's and stays as shipped (a user may
// not write it at all); the copy keeps the last run's log.
std::string IstruzioniDaEseguire(const std::string& zelDir) {
    const std::string proprio = TDAggDBNew::PercorsoIstruzioni(zelDir);
    std::error_code ec;
    if (std::filesystem::exists(proprio, ec)) return proprio;
    const std::string installato = zel::os::InstalledFile(FileIstruzioni, zelDir).string();
    if (!std::filesystem::exists(installato, ec))
        throw std::runtime_error("File delle istruzioni di aggiornamento non trovato: " + installato);
    const std::filesystem::path copia = std::filesystem::path(zelDir) / "AggDB.esito.ZelDB";
    std::filesystem::copy_file(installato, copia, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copia, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return copia.string();
}
}  // namespace

bool NuovoAggiornamento(int verDB, int Agg, int A, const TImpostazioniAgg& glob, const IAggDialoghiPtr& dialoghi) {
    TParametriAggNew p;
    p.dbPath = glob.dbPath;
    p.PwSYSDBA = glob.PwSYSDBA;
    p.AnnoCorrente = AnnoDi(glob);
    TDAggDBNew agg(IstruzioniDaEseguire(glob.ZelDir), std::move(p), dialoghi);
    agg.Inizializza(verDB, Agg, A);
    agg.Aggiorna();
    return true;
}

void AggiornaDatabase(const db::ConnectionParams& dati, const TImpostazioniAgg& glob, const TScalaAgg& scala,
                      const IAggDialoghiPtr& dialoghi) {
    // The error path below answers with the dialogs: without them nothing starts.
    if (!dialoghi) throw std::invalid_argument("Aggiornamento database: mancano i dialoghi dell'aggiornamento");
    if (!glob.dbPath) throw std::invalid_argument("Aggiornamento database: manca il percorso dei database");
    db::ConnectionParams admin = dati;
    admin.user = "SYSDBA";
    admin.password = glob.PwSYSDBA;
    db::Connection conn(admin);  // released on every path
    int c = LeggiVersioneDb(conn);
    if (c > VersioneProgramma) throw EDatabasePiuRecente(c, VersioneProgramma);
    if (c == VersioneProgramma) return;
    try {
        if (c < VersioneFinaleScala) {
            TFAggDB agg(scala, dialoghi, AnnoDi(glob));
            agg.Fcon = glob.InstLocale ? dati : admin;
            agg.UltimaVersioneDB = VersioneProgramma;
            agg.VersioneRete = glob.InstLocale;
            agg.Fcon.database = dati.database;
            agg.EseguiAggiornamento();
        }
        c = LeggiVersioneDb(conn);
        if (c >= VersioneFinaleScala) NuovoAggiornamento(c, VersioneProgramma, glob.CartellaDati, glob, dialoghi);
    } catch (const std::exception& e) {
        dialoghi->Avviso("Errore generico nell'aggiornamento");
        dialoghi->ShowMessage(internal::TestoErrore(e));
    }
}

std::string FileIniServizio(const std::string& zelDir) {
    return (std::filesystem::path(zelDir) / "ZelSvc" / "Conf" / "ZelSvc.ini").string();
}

void ScriviIniServizio(const TImpostazioniServizio& s) {
    if (!s.CifraTesto) throw std::invalid_argument("ScriviIniServizio needs the settings cipher");
    const std::string file = FileIniServizio(s.ZelDir);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // It holds the database password: owner-only before the secret goes in, whether
    // new or already there (the writes keep the mode).
    zel::os::MakeOwnerOnly(file);
    ini::TIniFile f(file);
    f.WriteString("Firebird", "User", s.Usr);
    const std::string& pw = SameText(s.Usr, "SYSDBA") ? s.PwSYSDBA : s.PwDb;
    f.WriteString("Firebird", "Pswd", s.CifraTesto(pw, s.PassPhrase));
    f.WriteString("Firebird", "Lib32", SameText(s.FBVendorLib, "fbembed.dll") ? ".\\Fb\\fb25\\" + s.FBVendorLib : s.FBVendorLib);
}

}  // namespace zelvora
