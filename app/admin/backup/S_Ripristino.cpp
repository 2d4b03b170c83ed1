/*
 * Replaces the open company's databases with those held in a backup archive, reporting through the
 * callbacks of the environment struct. Ripristina runs the sequence: checks on name and server,
 * confirmation, safety copy, password, extraction into the company folder, then RipristinaGBK_New
 * for the folders involved. That method restores into a file beside the database when the server
 * is local and goes through RipristinaNelServer otherwise. Chiusura ends the runs that got past
 * the confirmation. errore_ keeps the latest message, so a new run clears it first.
 */
#include "app/admin/backup/S_Ripristino.h"

#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/admin/backup/S_Backup.h"
#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/admin/backup/U_ObjBackup.h"
#include "app/core/S_DatiAZ.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

void Rimuovi(const std::string& f) {
    // The error code overload keeps a missing or locked file from throwing; one caller is inside a
    // catch block, about to rethrow.
    std::error_code ec;
    fs::remove(f, ec);
}

// "Dati" -> 0, "Anno7" -> 7, anything else -> -1 (case ignored).
int CartellaDaNome(std::string_view s) {
    // A cdDati result is accepted only if the text itself reads "Dati"; other text giving cdDati
    // becomes -1, so a foreign folder is not taken for the main one.
    const TCartellaDati c = StrToCartellaAnno(s);
    return c != cdDati || zel::SameText(s, "Dati") ? c : -1;
}

struct TMembro {
    int cartella = -1;   // year folder, -1 when not directly in one
    std::string file;    // the name inside it
};

TMembro Analizza(const std::string& nome) {
    const auto p = nome.find('/');
    // Exactly one slash is accepted: "Anno3/backup.gbk" gives {3, "backup.gbk"}, while
    // "backup.gbk" and "Img/a/b.png" give the default -1 with an empty name.
    if (p == std::string::npos || nome.find('/', p + 1) != std::string::npos)
        return {};
    return {CartellaDaNome(std::string_view(nome).substr(0, p)), nome.substr(p + 1)};
}

bool Marcatore(const std::string& f) {
    // The length test comes first because both substr calls rely on it: the shortest match is
    // "bk.ini", six characters.
    return f.size() >= 6 && zel::SameText(f.substr(0, 2), "bk") && zel::SameText(f.substr(f.size() - 4), ".ini");
}

bool FileExtra(const std::string& nome) {
    // The size must exceed the prefix, so a bare "Img/" does not count, while "img/logo.png" does.
    for (const char* d : {"Img/", "Report/", "eCommerce/"})
        if (nome.size() > std::strlen(d) && zel::SameText(nome.substr(0, std::strlen(d)), d))
            return true;
    return false;
}

zel::db::ConnectionParams Parametri(const zel::db::ServiceParams& servizio, const std::string& database) {
    zel::db::ConnectionParams p;
    // Firebird's "server:database" form: the server itself reads the second part, as an alias or
    // as a path on its own disk.
    p.database = servizio.server + ":" + database;
    p.user = servizio.user;
    p.password = servizio.password;
    return p;
}

}  // namespace

void RipristinaNelServer(const zel::db::ServiceParams& servizio, const std::string& backup, const std::string& database) {
    // Where the server keeps the working database: only it knows the alias's file.
    std::string percorso;
    // The connection lives inside the try block, so it is closed before the restores below have to
    // overwrite the database.
    try {
        zel::db::Connection c(Parametri(servizio, database));
        zel::db::Transaction tr(c);
        zel::db::Statement st(tr, "select trim(MON$DATABASE_NAME) from MON$DATABASE");
        if (st.Next()) percorso = st.GetString(0);
    } catch (const zel::db::DbError& e) {
        if (e.GdsCode() != 335544344)  // anything but a database that is not there yet
            throw;
    }
    zel::db::ServiceManager svc(servizio);
    // Empty when the database was not found or the query gave no row; there is then no known place
    // for a copy beside it.
    if (percorso.empty()) {
        svc.Restore(backup, database, true);
        return;
    }
    const std::string copia = percorso + ".ripristino";
    // Up to 50 tries with 100 ms after each, so about five seconds of waiting. Other errors are
    // swallowed, since this also runs in a catch block whose original exception must reach the
    // caller.
    auto eliminaCopia = [&] {
        // A failed restore's service ends its output before the server lets go of the copy
        // it was writing: the copy is dropped once the server has released it.
        for (int tentativo = 0; tentativo < 50; ++tentativo) {
            try {
                zel::db::Connection(Parametri(servizio, copia)).DropDatabase();
                return;
            } catch (const zel::db::DbError& e) {
                if (e.GdsCode() == 335544344) return;  // none is there
            } catch (const std::exception&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // still held: the next restore replaces it
    };
    try {
        svc.Restore(backup, copia, true);
    } catch (...) {
        eliminaCopia();
        throw;
    }
    try {
        // From here the working database is being overwritten, so a failure must not drop the
        // copy: eliminaCopia is skipped.
        svc.Restore(backup, database, true);
    } catch (const std::exception& e) {
        throw zel::SysUtils::Exception(std::string(e.what()) + "\nIl database ripristinato è rimasto nel server in " +
                                       copia);
    }
    eliminaCopia();
}

TRipristino::TRipristino(TAmbienteRipristino amb) : amb_(std::move(amb)) {}

// Keeps the text for Errore() even where no callback is set. A later message replaces an earlier
// one, so after several failed years the last reason remains.
void TRipristino::Avvisa(const std::string& t) {
    errore_ = t;
    if (amb_.Avviso)
        amb_.Avviso(t);
}

void TRipristino::Stato(const std::string& t) const {
    if (amb_.Stato)
        amb_.Stato(t);
}

// The returns before the temporary files are cleared skip Chiusura, as nothing has been extracted
// yet; the later ones go through it. Exceptions from the safety copy onwards become a message and
// a false result.
bool TRipristino::Ripristina(const std::string& archivio, bool AnniPrec, bool IncludiImg, bool daCompattazione) {
    TVarGlob& g = *amb_.G;
    errore_.clear();
    if (amb_.FermaServizioUtente)
        amb_.FermaServizioUtente();
    const fs::path percorso(archivio);
    const std::string N = percorso.filename().string();
    if (archivio.empty() || percorso.extension().empty()) {
        Avvisa("Nessun file di backup selezionato.");
        return false;
    }
    const auto servizio = ParametriServizio(g.TipoLan(), g.Server_name(), g.PwSYSDBA());
    // The version check also answers nullopt for names it does not recognise, so the name test
    // that follows is still needed.
    if (const auto msg = ControllaVersioneFirebird(N, BuildServer(servizio, [this](const std::string& t) { Avvisa(t); }))) {
        Avvisa(*msg);
        return false;
    }
    if (!NomeArchivioBackup(N)) {
        Avvisa("Il file scelto non è un archivio di backup.");
        return false;
    }
    if (amb_.ChiudiConnessione)
        amb_.ChiudiConnessione();
    if (amb_.UtentiConnessi && amb_.UtentiConnessi() > 0) {
        Avvisa("Altri utenti sono collegati al database: chiudere Zelvora negli altri computer e riprovare.");
        return false;
    }
    // Working in an older year, the restore concerns that year alone: neither the other years nor
    // the images, which lie outside the year folders, are taken.
    if (g.CartellaDati() != cdDati)
        AnniPrec = IncludiImg = false;
    if (!daCompattazione && amb_.Domanda &&
        !amb_.Domanda("Confermi il ripristino? Prima verrà fatta una copia di sicurezza nella cartella " +
                      g.AutoBackupDir()))
        return false;
    CancellaFileTemporaneiBackup(g, amb_.CodiceId);

    bool ok = false;
    try {
        // Skipped for a compaction or where the support office's marker file exists. A missing
        // Autobackup callback counts as a failed copy and stops the restore.
        if (!daCompattazione && (amb_.FileUfficioAssistenza.empty() || !fs::exists(amb_.FileUfficioAssistenza))) {
            // Nothing is replaced without a copy of what is there now.
            if (!amb_.Autobackup || amb_.Autobackup().empty()) {
                Avvisa("La copia di sicurezza non è riuscita: il ripristino è annullato.");
                Chiusura();
                return false;
            }
        }
        // The password depends on the day the archive was made, which its name carries. Without a
        // readable date, today's is used for the proposal.
        const auto data = DataArchivio(N);
        const std::string proposta = PasswordBackup(amb_.CodiceId, data ? *data : zel::Now());
        std::string pw = proposta;
        if (amb_.ChiediPassword) {
            const auto scelta = amb_.ChiediPassword(proposta);
            if (!scelta) {
                Chiusura();
                return false;
            }
            pw = zel::Trim(*scelta);
        }
        Stato("Scompatto il backup ");
        // Listing checks the whole archive and shows which years it holds, which the destination
        // rule below must know before extraction starts.
        const auto voci = ElencoArchivio(archivio, pw);
        const std::string base = g.DataRoot() + g.Azienda();
        // Without the older years: "Dati" and the first older year the archive holds.
        int primoAnno = -1;
        for (const auto& v : voci) {
            const auto m = Analizza(v.Nome);
            // The lowest number wins whatever the order in the archive: with Anno3 listed before
            // Anno1, primoAnno ends as 1.
            if (m.cartella >= cdAnno1 && zel::SameText(m.file, "backup.gbk") && (primoAnno < 0 || m.cartella < primoAnno))
                primoAnno = m.cartella;
        }
        // Decides where a member goes; nullopt leaves it in the archive. In Dati a name such as
        // "x.gbk" is accepted and written as "backup.gbk", while in the year folders it must
        // already be "backup.gbk".
        auto dest = [&](const std::string& nome) -> std::optional<std::string> {
            const auto m = Analizza(nome);
            if (m.cartella < 0)
                return std::nullopt;
            const std::string cartella = CartellaAnnoToStr(m.cartella) + "/";
            if (Marcatore(m.file))
                return cartella + m.file;
            const bool gbk = m.cartella == cdDati
                                 ? m.file.size() > 4 && zel::SameText(m.file.substr(m.file.size() - 4), ".gbk")
                                 : zel::SameText(m.file, "backup.gbk");
            if (!gbk || (!AnniPrec && m.cartella != cdDati && m.cartella != primoAnno))
                return std::nullopt;
            return cartella + "backup.gbk";
        };
        const auto estratti = EstraiArchivio(archivio, base, dest, pw);

        // The archive's year: the zip comment, or the marker of a 7z archive.
        std::string annata = zel::Trim(CommentoZip(archivio));
        if (annata.empty())
            for (const auto& e : estratti)
                if (zel::SameText(fs::path(e).filename().string(), "bk.ini"))
                    annata = zel::Trim(zel::ini::TIniFile(base + e).ReadString("Info", "Annata", ""));
        if (!annata.empty()) {
            // In folder 2 during 2024 the expected text is "2022", so "2023" raises the question,
            // while "Full" just produces the notice further down.
            if (annata != "Full" || g.CartellaDati() == cdDati) {
                const std::string atteso = std::to_string(zel::YearOf(zel::Now()) - g.CartellaDati());
                if (annata != atteso && annata != "Full") {
                    // Without a Domanda callback the answer counts as no, unlike the confirmation
                    // at the start, which is then skipped.
                    const bool si = amb_.Domanda && amb_.Domanda("L'archivio contiene i dati dell'anno " + annata +
                                                                 ". Vuoi ripristinarlo comunque nell'anno di lavoro?");
                    if (!si) {
                        errore_ = "Ripristino annullato: l'archivio è dell'anno " + annata;
                        Chiusura();
                        return false;
                    }
                }
            } else if (amb_.Avviso) {
                amb_.Avviso("L'archivio contiene tutti gli anni: verrà ripristinato solo l'anno di lavoro.");
            }
        }
        // A second pass with its own rule: these files keep their names and replace those in the
        // company folder before a database is touched.
        if (IncludiImg)
            EstraiArchivio(archivio, base,
                           [](const std::string& n) { return FileExtra(n) ? std::optional<std::string>(n) : std::nullopt; },
                           pw);

        Stato("Ripristino gli archivi");
        ok = true;
        if (AnniPrec) {
            // The call stands left of && so that later years are still tried after one has failed;
            // with ok first, the short circuit would skip them.
            for (TCartellaDati c = cdDati; c <= cdAnno19; ++c)
                ok = RipristinaGBK_New(c, c) && ok;
        } else {
            TCartellaDati sorgente = cdDati;
            // The first folder with a backup is the source, Dati before the years. Working in
            // Anno2 with Dati/backup.gbk present, that file goes into Anno2's database.
            for (TCartellaDati c = cdDati; c <= cdAnno19; ++c)
                if (fs::exists(g.bkPath(c))) {
                    sorgente = c;
                    break;
                }
            ok = RipristinaGBK_New(sorgente, g.CartellaDati());
        }
    } catch (const std::exception& e) {
        Avvisa(std::string("Ripristino non riuscito: ") + e.what());
        ok = false;
    }
    Chiusura();
    return ok;
}

bool TRipristino::RipristinaGBK_New(TCartellaDati CartellaGbk, TCartellaDati CartellaDB) {
    const TVarGlob& g = *amb_.G;
    if (CartellaDB >= 128)
        CartellaDB = CartellaGbk;
    const std::string bk = g.bkPath(CartellaGbk);
    std::error_code ec;
    if (!fs::exists(bk, ec))
        return true;
    // A size that cannot be read comes back as the largest value, not 0, so that case goes on to
    // the restore.
    if (fs::file_size(bk, ec) == 0) {
        Avvisa("Non riesco a ripristinare il backup, il file che stai ripristinando è crittografato!");
        return false;
    }
    const auto servizio = ParametriServizio(g.TipoLan(), g.Server_name(), g.PwSYSDBA());
    const std::string file = g.DbFile(CartellaDB);
    try {
        if (servizio.server.empty() || InstLocale(g.TipoLan())) {
            // Into a new file beside the working one, which is replaced only when the
            // restore is complete.
            zel::db::ServiceManager svc(servizio);
            const std::string tmp = file + ".ripristino";
            Rimuovi(tmp);
            fs::create_directories(fs::path(file).parent_path());
            try {
                svc.Restore(bk, tmp, true);
            } catch (...) {
                Rimuovi(tmp);
                throw;
            }
            // Both names are in one folder, so on POSIX the rename swaps the database in a single
            // step.
            fs::rename(tmp, file);
        } else {
            // A client reaches the server's files only by alias.
            RipristinaNelServer(servizio, bk, g.FBdbPath(CartellaDB));
        }
        return true;
    } catch (const std::exception& e) {
        Avvisa(std::string("Non riesco a ripristinare il backup!\n") + e.what());
        return false;
    }
}

// Called after success, failure and cancellation alike. Trouble in switching the synchronisation
// off goes to Avviso directly, not through Avvisa, so errore_ keeps the restore's own reason.
void TRipristino::Chiusura() {
    TVarGlob& g = *amb_.G;
    CancellaFileTemporaneiBackup(g, amb_.CodiceId);
    ControllaFileEstranei(g.DataRoot(), g.Azienda(), amb_.Avviso);
    try {
        Rimuovi(FileSdiIni(g));
    } catch (const std::exception&) {
        // a client whose server share is unreachable has no local copy to drop
    }
    Rimuovi(g.EcomDir() + "Prestashop.ini");
    // The shops' automatic synchronisation stays off until the user turns it on
    // again for the restored data.
    try {
        const auto servizio = ParametriServizio(g.TipoLan(), g.Server_name(), g.PwSYSDBA());
        zel::db::ConnectionParams p;
        p.database = servizio.server.empty() ? g.DbFile(cdDati) : servizio.server + ":" + g.FBdbPath(cdDati);
        p.user = "SYSDBA";
        p.password = g.PwSYSDBA();
        if (servizio.server.empty() && !fs::exists(p.database))
            return;
        zel::db::Connection c(p);
        zel::db::Transaction tr(c);
        zel::db::Statement(tr, "update ECOMMERCE set AUTOSYNC = 0").Execute();
        tr.Commit();
    } catch (const std::exception& e) {
        if (amb_.Avviso)
            amb_.Avviso(std::string("Impossibile disattivare la sincronizzazione dei negozi: ") + e.what());
    }
    Stato("");
}

}  // namespace zelvora
