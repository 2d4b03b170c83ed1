/*
 * Opens and tests database connections, controls the Firebird service, writes its configuration
 * files, lays out the data folders and finds out which Firebird version a database belongs to.
 * Most failures become a warning plus a plain result such as false, 0 or svUnknown, though failed
 * writes of configuration files are raised. Service commands pass through Esegui, where
 * TServerFirebird may supply a replacement for running the real program. Start and stop read the
 * state through ServiceGetStatus before and after acting, while ControllaFirebird relies on
 * VersioneDB and chooses its message by the workstation's network role.
 */
#include "app/core/U_ZelFunctionDB.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/core/U_AggiornamentoSchema.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/os/OsError.h"
#include "platform/os/Process.h"
#include "platform/os/TcpProbe.h"

namespace fs = std::filesystem;

namespace zelvora {

namespace {

// The engine's error code for a database whose on-disk structure it does not support; VersioneDB
// recognises an older format by it.
constexpr long isc_wrong_ods = 335544379;

// An empty path becomes "/", the root, not the current folder.
std::string ConBarra(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

bool Contiene(std::string_view testo, std::string_view cosa) {
    // Both texts are raised to upper case, so case does not matter. Pos counts from 1 and gives 0
    // when nothing is found.
    return zel::Pos(zel::UpperCase(cosa), zel::UpperCase(testo)) > 0;
}

// Returns the exit code and leaves the standard output in `uscita`. When fb.Comando is set it
// takes the place of the real process, and the 60 second limit does not apply.
int Esegui(const TServerFirebird& fb, const std::vector<std::string>& argv, std::string& uscita) {
    if (fb.Comando)
        return fb.Comando(argv, uscita);
    zel::os::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    const auto r = zel::os::Run(argv, o);
    uscita = r.stdoutText;
    return r.exitCode;
}

std::string MaiuscoloSenzaSpazi(const std::string& s) {
    std::string r;
    for (char c : zel::UpperCase(s))
        if (c != ' ')
            r += c;
    return r;
}

}  // namespace

// ---- Connection --------------------------------------------------------------

bool ConnettiDB(TSQLConnection& Dati, const CAvviso& messaggio) {
    // A connection that is already open is left as it is, so callers may call this before every
    // use.
    if (Dati.Connected())
        return true;
    try {
        Dati.Open();
        return true;
    } catch (const EDatabasePiuRecente& e) {
        // This error carries a complete message of its own and is shown unchanged. Its handler has
        // to stand before the general one, which would put "Non riesco ad aprire il database" in
        // front.
        Avvisa(messaggio, e.what());
        return false;
    } catch (const std::exception& e) {
        Avvisa(messaggio, std::string("Non riesco ad aprire il database") + CRLF + " Errore: " + e.what());
        return false;
    }
}

bool testConnessioneSilent(const TAmbienteDati& amb, TCartellaDati Annata) {
    if (!amb.VarGlob)
        return false;
    try {
        // The trial uses a connection of its own, so the program's open connection and its
        // transactions are not disturbed.
        TSQLConnection c;
        if (amb.Dati)
            c.CopiaImpostazioni(*amb.Dati);
        // Set after the settings have been copied, so that the path of the requested folder is the
        // one opened.
        c.SetDatabase(amb.VarGlob->dbPath(Annata));
        c.Open();
        c.Close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TestConnessione(const std::string& Server, const std::string& Utente, const std::string& psswrd,
                     const TAmbienteDati& amb) {
    try {
        zel::db::ServiceParams p;
        p.server = Server;
        p.user = Utente;
        p.password = psswrd;
        // Constructing the object is the test: it logs in to the server's service manager, so the
        // user and password are checked without needing a database. It is released at once.
        zel::db::ServiceManager sicurezza(p);
        return true;
    } catch (const std::exception& e) {
        const std::string testo = e.what();
        // The cases are told apart by the engine's English wording, so a server with translated
        // messages ends in the last branch. That branch uses the message dialog, the other two the
        // warning box.
        if (Contiene(testo, "Your user name and password are not defined"))
            Avvisa(amb.Avviso, zel::SameText(Utente, "SYSDBA")
                                   ? "Password errata !"
                                   : "Password errata, oppure client non registrato nel server");
        else if (Contiene(testo, "Unable to complete network request to host"))
            Avvisa(amb.Avviso, "Server: " + Server + " Non raggiungibile, controllare la connessione di rete");
        else
            Avvisa(amb.Messaggio, "user name: " + Utente + CRLF + testo);
        return false;
    }
}

bool TestPorta3050(const std::string& Server, int porta) {
    try {
        return zel::os::TcpPortAnswers(Server, std::to_string(porta));
    } catch (const zel::os::OsError& e) {
        // Same error type, with "Server " put before the text, so callers that catch OsError need
        // no change.
        throw zel::os::OsError(std::string("Server ") + e.what());
    }
}

bool Ping(const std::string& Server, const CAvviso& messaggio) {
    // a host name or address only: never an option of the ping program
    const bool valido = !Server.empty() && Server[0] != '-' &&
                        std::all_of(Server.begin(), Server.end(), [](unsigned char c) {
                            // The lambda takes unsigned char because isalnum is undefined for
                            // negative values, which a plain char may hold for accented letters.
                            return std::isalnum(c) != 0 || c == '.' || c == '-' || c == ':' || c == '_';
                        });
    if (!valido) {
        Avvisa(messaggio, "Server non valido: " + Server);
        return false;
    }
    try {
        zel::os::RunOptions o;
        // One packet with a wait of 3 seconds; the longer limit on the process also covers the
        // time spent resolving the name.
        o.timeout = std::chrono::seconds(10);
        const auto r = zel::os::Run({"ping", "-c", "1", "-W", "3", Server}, o);
        if (r.exitCode == 0)
            return true;
        // The program's error output explains a failure better when there is one; otherwise its
        // normal output is shown, and a fixed text if both are empty.
        const std::string perche = zel::Trim(r.stderrText.empty() ? r.stdoutText : r.stderrText);
        Avvisa(messaggio, perche.empty() ? "Server: " + Server + " non risponde" : perche);
    } catch (const std::exception& e) {
        Avvisa(messaggio, e.what());
    }
    return false;
}

// ---- Service control -----------------------------------------------------------------

std::uint32_t ServiceGetStatus(const TServerFirebird& fb, const std::string& sService) {
    // 0 stands for "state not known": the command failed, the unit is not loaded or its state is
    // none of those listed below. Callers must not read it as stopped.
    std::string uscita;
    try {
        if (Esegui(fb, {"systemctl", "show", "-p", "LoadState", "-p", "ActiveState", sService}, uscita) != 0)
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    std::string carico, stato;
    std::istringstream in(uscita);
    for (std::string riga; std::getline(in, riga);) {
        // Lines are matched by key, so their order in the output does not matter. 10 and 12 are
        // the lengths of the two prefixes.
        if (riga.rfind("LoadState=", 0) == 0)
            carico = zel::Trim(riga.substr(10));
        else if (riga.rfind("ActiveState=", 0) == 0)
            stato = zel::Trim(riga.substr(12));
    }
    // systemctl show succeeds even for a unit that does not exist and reports it as not-found, so
    // the exit code alone cannot tell whether the service is installed.
    if (carico != "loaded")
        return 0;
    if (stato == "active" || stato == "reloading")
        return SERVICE_RUNNING;
    if (stato == "activating")
        return SERVICE_START_PENDING;
    if (stato == "deactivating")
        return SERVICE_STOP_PENDING;
    if (stato == "inactive" || stato == "failed")
        return SERVICE_STOPPED;
    return 0;
}

namespace {

bool Comanda(const TServerFirebird& fb, const std::string& sService, const char* azione, std::uint32_t giaCosi,
             std::uint32_t atteso, int attesaMs) {
    const std::uint32_t prima = ServiceGetStatus(fb, sService);
    // An unknown service, or one already in the wanted state, gives false without a command being
    // run. True therefore means that this call brought the change about.
    if (prima == 0 || prima == giaCosi)
        return false;
    std::string uscita;
    try {
        if (Esegui(fb, {"systemctl", azione, sService}, uscita) != 0)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // A steady clock keeps the wait right when the system time is changed. The state is read at
    // least once, even with attesaMs 0, then every 200 ms; a state of 0 ends the wait early
    // because there is nothing left to follow.
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(attesaMs);
    std::uint32_t stato = ServiceGetStatus(fb, sService);
    while (stato != atteso && stato != 0 && std::chrono::steady_clock::now() < fine) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stato = ServiceGetStatus(fb, sService);
    }
    return stato == atteso;
}

constexpr const char* SenzaPrivilegi =
    "Per avviare o arrestare Firebird servono i privilegi di amministratore: avviare Zelvora come amministratore.";

}  // namespace

bool ServiceStart(const TServerFirebird& fb, const std::string& sService, int attesaMs) {
    return Comanda(fb, sService, "start", SERVICE_RUNNING, SERVICE_RUNNING, attesaMs);
}

bool ServiceStop(const TServerFirebird& fb, const std::string& sService, int attesaMs) {
    return Comanda(fb, sService, "stop", SERVICE_STOPPED, SERVICE_STOPPED, attesaMs);
}

std::uint32_t FirebirdStatus(const TServerFirebird& fb) { return ServiceGetStatus(fb, fb.Servizio); }

bool FirebirdStart(const TServerFirebird& fb, const CAvviso& avviso) {
    // Checked first, so a user without the privilege gets the reason and not just a failed start.
    if (!isZelAdmin()) {
        Avvisa(avviso, SenzaPrivilegi);
        return false;
    }
    const bool ok = ServiceStart(fb, fb.Servizio);
    Avvisa(avviso, ok ? "Firebird Avviato !" : "Firebird non è avviato !");
    return ok;
}

bool FirebirdStop(const TServerFirebird& fb, const CAvviso& avviso) {
    if (!isZelAdmin()) {
        Avvisa(avviso, SenzaPrivilegi);
        return false;
    }
    const bool ok = ServiceStop(fb, fb.Servizio);
    Avvisa(avviso, ok ? "Firebird arrestato !" : "Non riesco ad arrestare Firebird !");
    return ok;
}

// ---- Configuration files ---------------------------------------------------------------

std::string firebirdDir(const TServerFirebird& fb) { return ConBarra(fb.CartellaConf); }

bool ApriPorteFB(const TServerFirebird& fb, const CAvviso& avviso) {
    const std::string file = firebirdDir(fb) + "firebird.conf";
    if (!fs::exists(file)) {
        Avvisa(avviso, "Installare Firebird prima di configurare Zelvora.");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    const std::string testo = ss.str();
    std::string nuovo;
    bool cambiato = false;
    std::size_t i = 0;
    while (i < testo.size()) {
        std::size_t j = testo.find('\n', i);
        const bool conFine = j != std::string::npos;
        if (!conFine)
            j = testo.size();
        // The file is rebuilt line by line, with each line's own ending and without adding a
        // newline after the last line if it had none. This way the untouched lines stay identical
        // byte for byte.
        std::string riga = testo.substr(i, j - i);
        std::string cr;
        // A carriage return is set aside for the comparison, which needs the exact text, and put
        // back afterwards.
        if (!riga.empty() && riga.back() == '\r') {
            riga.pop_back();
            cr = "\r";
        }
        // Only the two default lines in exactly this form are activated. A line already active or
        // edited by hand does not match, so a second run changes nothing.
        if (riga == "#RemoteServiceName = gds_db" || riga == "#RemoteServicePort = 3050") {
            riga.erase(0, 1);
            cambiato = true;
        }
        nuovo += riga + cr + (conFine ? "\n" : "");
        i = j + 1;
    }
    // The file is opened for writing, and thereby emptied, only when there is something to change.
    if (cambiato) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << nuovo;
        // Closed before the test, since buffered data may fail to reach the disk only at that
        // point.
        out.close();
        if (!out)
            throw zel::os::OsError("Non riesco a scrivere " + file);
    }
    return true;
}

bool CaricaVersioneFirebird(TgsServerVersion Versione, const std::string& pathDati, int nAz,
                            const std::string& cartellaProgramma) {
    const std::string programma = ConBarra(cartellaProgramma);
    // Stays empty for the versions that have no folder of their own here.
    std::string d;
    switch (Versione) {
    case svFirebird_15: d = programma + "Fb/fb15/"; break;
    case svFirebird_20: d = programma + "Fb/fb20/"; break;
    case svFirebird_21: d = programma + "Fb/fb21/"; break;
    case svFirebird_25: d = programma + "Fb/fb25/"; break;
    default: break;
    }
    auto scrivi = [](const std::string& file, const std::string& testo) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << testo;
        out.close();
        if (!out)
            throw zel::os::OsError("Non riesco a scrivere " + file);
    };
    scrivi(programma + "firebird.conf", "RootDirectory = " + d + "\nUdfAccess = Restrict UDF; " + d + "udf\n");
    std::string alias;
    const std::string dati = ConBarra(pathDati);
    // Twenty aliases for each company. With pathDati "/srv/dati" and n = 2 the first points to
    // /srv/dati/Az2/Dati/Zelvora.fdb and the next to /srv/dati/Az2/Anno1/Zelvora.fdb. These names
    // follow the folders that CreaCartelleDB makes, so the two must change together.
    for (int n = 1; n <= nAz; ++n) {
        const std::string az = "Az" + std::to_string(n);
        alias += "#" + az + "\n";
        alias += az + "Dati  = " + dati + az + "/Dati/Zelvora.fdb\n";
        for (int k = 1; k <= 19; ++k)
            alias += az + "Anno" + std::to_string(k) + " = " + dati + az + "/Anno" + std::to_string(k) +
                     "/Zelvora.fdb\n";
        alias += "\n";
    }
    // Without a version folder the aliases go next to the program.
    scrivi((d.empty() ? programma : d) + "databases.conf", alias);
    return true;
}

bool FirebirdClientEsiste() { return DllPresente("libfbclient.so.2"); }

bool MoveDir(const std::string& FromDir, const std::string& toDir) {
    std::error_code ec;
    // The result is not looked at here: if the target folder could not be made, the rename and the
    // copy fail as well and false is returned.
    fs::create_directories(toDir, ec);
    fs::path da(FromDir);
    // A path ending in "/" has an empty last part. "/a/b/" is cut to "/a/b" so that the folder
    // arrives as toDir/b and its contents do not land in toDir itself.
    if (!da.has_filename())
        da = da.parent_path();
    const fs::path a = fs::path(toDir) / da.filename();
    fs::rename(da, a, ec);
    if (!ec)
        return true;
    // another file system: copy, then remove the original only when the copy is whole
    fs::copy(da, a, fs::copy_options::recursive, ec);
    // The source is still whole here. The copy does not overwrite, so a file of the same name at
    // the destination also ends this way; what was copied before the error remains there.
    if (ec)
        return false;
    fs::remove_all(da, ec);
    // False at this point means that the copy is complete but the original could not be fully
    // removed.
    return !ec;
}

void CreaCartelleDB(const TVarGlob& g) {
    // Folders that already exist are left alone, so this may be repeated after a company is added.
    // Other errors are raised.
    const std::string radice = ConBarra(g.DataRoot());
    for (int n = 1; n <= g.nAZ(); ++n)
        for (TCartellaDati c = cdDati; c <= cdAnno19; ++c)
            fs::create_directories(radice + "Az" + std::to_string(n) + "/" + CartellaAnnoToStr(c));
}

// ---- Privilege -----------------------------------------------------------------------

bool isZelAdmin() {
    if (::geteuid() == 0)
        return true;
    // CAP_SYS_ADMIN (21) among the effective capabilities
    std::ifstream in("/proc/self/status");
    for (std::string riga; std::getline(in, riga);) {
        if (riga.rfind("CapEff:", 0) == 0) {
            try {
                // The value is a hexadecimal mask with one bit per capability: 200000 has only bit
                // 21 set and gives true. An unreadable value counts as no privilege.
                const unsigned long long cap = std::stoull(zel::Trim(riga.substr(7)), nullptr, 16);
                return (cap >> 21) & 1ULL;
            } catch (const std::exception&) {
                return false;
            }
        }
    }
    // Also reached when the status file cannot be opened or has no such line.
    return false;
}

// ---- Database format -------------------------------------------------------------------

namespace {

// Maps the on-disk structure to the Firebird version that writes it. Major 11 was shared by three
// versions, so only there does the minor number decide. The 0.0 left by an empty answer gives
// svUnknown.
TgsServerVersion DaOds(int major, int minor) {
    switch (major) {
    case 10: return svFirebird_15;
    case 11:
        switch (minor) {
        case 0: return svFirebird_20;
        case 1: return svFirebird_21;
        case 2: return svFirebird_25;
        default: return svUnknown;
        }
    case 12: return svFirebird_30;
    default: return svUnknown;
    }
}

}  // namespace

TgsServerVersion VersioneDB(const std::string& DB, const TAmbienteDati& amb) {
    zel::db::ConnectionParams p;
    // The resolver, if there is one, turns the name into the path actually opened; the error text
    // below shows both.
    p.database = amb.Dati && amb.Dati->Risolutore ? amb.Dati->Risolutore(DB) : DB;
    p.user = "SYSDBA";
    p.password = amb.VarGlob ? amb.VarGlob->PwSYSDBA() : std::string();
    try {
        zel::db::Connection c(p);
        int major = 0, minor = 0;
        {
            zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
            // When the attach succeeds, the engine itself can be asked. An older format never gets
            // this far, because the attach already fails.
            zel::db::Statement s(tr, "select MON$ODS_MAJOR, MON$ODS_MINOR from MON$DATABASE");
            if (s.Next()) {
                major = s.GetInt(0);
                minor = s.GetInt(1);
            }
            tr.Commit();
        }
        c.Close();
        return DaOds(major, minor);
    } catch (const std::exception& e) {
        const std::string testo = e.what();
        const auto* dbe = dynamic_cast<const zel::db::DbError*>(&e);
        // The text is checked as well as the code, for errors that arrive without that code.
        if ((dbe && dbe->GdsCode() == isc_wrong_ods) || Contiene(testo, "unsupported on-disk structure")) {
            // the engine names the structure it found: "found 11.2, support 12.0"
            static const std::regex trovata(R"(found\s+(\d+)\.(\d+))", std::regex::icase);
            std::smatch m;
            // "found 11.2" gives DaOds(11, 2), that is svFirebird_25. So a refused database still
            // reveals its version; only if the text has no numbers is the error shown below.
            if (std::regex_search(testo, m, trovata))
                return DaOds(std::stoi(m[1]), std::stoi(m[2]));
        }
        Avvisa(amb.Messaggio, "DatabaseName=" + p.database + CRLF + "DB=" + DB + CRLF + testo);
        return svUnknown;
    }
}

bool ControllaFirebird(const TAmbienteDati& amb, const std::function<void()>& Termina) {
    // Each path that returns gives true, so the result does not tell the caller to stop; on a
    // client that is left to Termina. amb.VarGlob must be set, as the network role is read from it
    // once an older format is found.
    const TgsServerVersion v = VersioneDB(DatiDi(amb, "ControllaFirebird").Database(), amb);
    // svUnknown: the failure is already shown, and the connection will report it again.
    if (v == svFirebird_30 || v == svUnknown)
        return true;
    const std::string versione = VersioneServerToStr(v);
    switch (amb.VarGlob->TipoLan()) {
    case pcClient:
        Avvisa(amb.Avviso, "Il database (versione (" + versione +
                               ") deve essere convertito alla versione 3.0 de firebird, ma questa operazione può "
                               "essere fatta solo dal server. Zelvora verrà chiuso");
        if (Termina)
            Termina();
        break;
    case pcSingolo:
    case pcServer:
    case pcServerWan:
    case PcSingoloPW:
        // No engine on this machine reads the older formats, so nothing can convert them here.
        Avvisa(amb.Avviso, "Il database (versione (" + versione +
                               ")) non può essere convertito alla versione 3.0 di firebird: nessun motore "
                               "installato su questo computer legge quel formato. Convertirlo con un backup fatto "
                               "dalla versione di firebird che lo ha creato e un ripristino in firebird 3.0.");
        break;
    // The remaining roles, pcClientAdmin and the two still to be configured, get no message.
    default: break;
    }
    return true;
}

std::string GetTextServerVersion(TgsServerVersion AServerVersion, const std::string& testo) {
    // There is no default branch, so the compiler can point out a version added to the enumeration
    // and forgotten here. svUnknown falls through to the caller's own text.
    switch (AServerVersion) {
    case svYaffil: return "Interbase/Yaffil";
    case svFirebird_15: return "Firebird 1.5";
    case svFirebird_20: return "Firebird 2.0";
    case svFirebird_21: return "Firebird 2.1";
    case svFirebird_25: return "Firebird 2.5";
    case svFirebird_30: return "Firebird 3.0";
    case svUnknown: break;
    }
    return testo;
}

// ---- Names --------------------------------------------------------------------------------

std::string GetComputerName() {
    // The array starts zeroed and the call is told one byte less, so the text stays terminated
    // even if a long name is cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

std::string GetUserFromWindows() {
    // The entry lies in storage that a later lookup may overwrite; returning a string copies the
    // name out of it. The effective user is asked for, the same identity that isZelAdmin tests.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    return "Sconosciuto ?";
}

std::string Nome_utente_pc() {
    // Host "pc cassa" and user "admin" give "PCCASSA_ADMIN". Only blanks are dropped; other signs
    // stay, so the result is not limited to letters and digits.
    return MaiuscoloSenzaSpazi(GetComputerName()) + "_" + MaiuscoloSenzaSpazi(GetUserFromWindows());
}

}  // namespace zelvora
