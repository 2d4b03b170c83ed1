/*
 * Collects paths, names and settings as text for display, and has a second program carry out
 * operations that need administrator rights. The request goes into section INPUT of AdminLog.ini,
 * the program is started through a launcher with that file's folder as its argument, and its
 * answer is read from section OUTPUT of the same file. AzioniAdminDelProgramma drives the whole
 * path: it builds the request, lets AzioniAdmin write, launch and read, and then stores the office
 * folder that came back. The steps must keep this order, because request and answer share one
 * file.
 */
#include "app/admin/manutenzione/U_ParametriGlobali.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/core/U_Funzioni.h"
#include "app/core/U_FunzioniGlobali.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/os/Process.h"
#include "platform/os/SystemInfo.h"

namespace fs = std::filesystem;

namespace zelvora {

// The eight stars do not depend on the password, so its length is not shown. An empty one stays
// empty, which tells the reader that none is set.
std::string Mascherata(const std::string& password) { return password.empty() ? std::string() : "********"; }

namespace {

// A folder on a server share that is not mounted raises: the line stays empty.
template <class F>
std::string Valore(F&& f) {
    // The getter arrives as a callable so that it runs inside this try; passed as a finished
    // value, it would throw before Valore was entered.
    try {
        return f();
    } catch (const std::exception&) {
        return {};
    }
}

// This system's own name; a system without os-release is still this one.
std::string NomeSistema() {
    const std::string nome = zel::os::OperatingSystemName();
    return nome.empty() ? "Linux" : nome;
}

// A file that cannot be opened gives an empty string and no exception. AzioniAdmin relies on this
// when there is no log to read.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<TVoceParametro> ParametriGlobali(const TVarGlob& g, const TServerFirebird& fb) {
    // Read once, so that the rows for the year's folders and the database path refer to the same
    // year.
    const TCartellaDati anno = g.CartellaDati();
    static const char* const protocolli[] = {"TCP", "SPX", "NamedPipe", "Local"};
    // 0 to 3 pick a name from the table, so 0 shows "TCP"; another value, such as 7, is shown as
    // its digits.
    const int p = g.FBProtocol();
    // An exception from a getter not wrapped in Valore abandons the whole list, so a new row whose
    // path may be on an unmounted share needs the wrapper. For PwSYSDBA the mask is applied
    // outside Valore, so a failed read looks like an unset password.
    return {
        {"ZelDir", g.ZelDir()},
        {"ResDir", g.ResDir()},
        {"ScambioDir", g.ScambioDir()},
        {"Server_Name", g.Server_name()},
        {"DataDir", Valore([&] { return g.DataDir(); })},
        {"DataRoot", g.DataRoot()},
        {"EcomDir", Valore([&] { return g.EcomDir(); })},
        {"AutoBackupDir", Valore([&] { return g.AutoBackupDir(); })},
        {"BmpDir", Valore([&] { return g.BmpDir(); })},
        {"ReportDir", Valore([&] { return g.ReportDir(); })},
        {"AggDir", Valore([&] { return g.AggDir(); })},
        {"TmpBmpDir", g.TmpBmpDir()},
        {"DocDir", Valore([&] { return g.DocDir(); })},
        {"PrimaNotaDir", Valore([&] { return g.GetPrimaNotaDir(anno); })},
        {"IvaDir", Valore([&] { return g.GetIvaDir(anno); })},
        {"File_Zelvora_ini", g.File_Zelvora_ini()},
        {"File_Data_ini", g.File_Data_ini()},
        {"Usr", Valore([&] { return g.Usr(); })},
        {"PwDb", Mascherata(g.PwDb())},
        {"Rem", Mascherata(g.Rem())},
        {"PwSYSDBA", Mascherata(Valore([&] { return g.PwSYSDBA(); }))},
        {"FBServer", Valore([&] { return g.FBServerName(); })},
        {"FBProtocolo", p >= 0 && p <= 3 ? protocolli[p] : std::to_string(p)},
        {"Dir Firebird", firebirdDir(fb)},
        {"CartellaDati", CartellaAnnoToStr(anno)},
        {"Azienda", g.Azienda()},
        {"TipoLan", TipoLanToStr(g.TipoLan())},
        {"Path Dbx", Valore([&] { return g.dbPath(anno); })},
        {"Sistema Operativo", NomeSistema()},
        {"Firewall", zel::os::ReadFirewallStatus().Text},
        {"Directory corrente", Valore([] { return fs::current_path().string(); })},
    };
}

std::string StatoServizioToStr(std::uint32_t stato) {
    static const char* const nomi[] = {"FIREBIRD NON INSTALLATO", "SERVICE_STOPPED",         "SERVICE_START_PENDING",
                                       "SERVICE_STOP_PENDING",    "SERVICE_RUNNING",         "SERVICE_CONTINUE_PENDING",
                                       "SERVICE_PAUSE_PENDING",   "SERVICE_PAUSED"};
    // The value is unsigned, so the upper bound is the only check needed: 4 gives
    // "SERVICE_RUNNING", 9 gives "9".
    return stato < 8 ? nomi[stato] : std::to_string(stato);
}

std::vector<std::string> ElencoParametri(const zel::db::ConnectionParams& p) {
    std::vector<std::string> r{"database=" + p.database, "user_name=" + p.user, "password=" + Mascherata(p.password)};
    if (!p.role.empty()) r.push_back("sql_role_name=" + p.role);
    r.push_back("lc_ctype=" + p.charset);
    return r;
}

std::string ProvaConnessione(const zel::db::ConnectionParams& p, const std::string& riuscita) {
    try {
        zel::db::Connection c(p);
        // Closing inside the try means that an error at this point is reported as text too.
        // Success and failure both return a string, so the caller can tell them apart only by
        // comparing with riuscita.
        c.Close();
        return riuscita;
    } catch (const std::exception& e) {
        return e.what();
    }
}

// ---- AdminLog.ini -------------------------------------------------------------

TRichiestaAdmin RichiestaAdmin(const TVarGlob& g, const TServerFirebird& fb, bool conDocDir) {
    TRichiestaAdmin r;
    r.DataRoot = g.DataRoot();
    r.AggDir = Valore([&] { return g.AggDir(); });
    r.BmpDir = Valore([&] { return g.BmpDir(); });
    r.ReportDir = Valore([&] { return g.ReportDir(); });
    // Without conDocDir the field stays nullopt and ScriviAdminLog writes no DocDir key. With it,
    // a folder that cannot be read still gives the key, with an empty value.
    if (conDocDir) r.DocDir = Valore([&] { return g.DocDir(); });
    r.FirebirdDir = firebirdDir(fb);
    r.nAz = static_cast<int>(g.ListaAz().size());
    r.ComputerName = GetComputerName();
    return r;
}

void ScriviAdminLog(const std::string& file, const TRichiestaAdmin& r) {
    std::error_code ec;
    // Starting from no file keeps an OUTPUT section of an earlier run from being read as the
    // answer to this one, and drops optional keys that run had written. Removing a file that does
    // not exist sets no error.
    fs::remove(file, ec);
    if (ec) throw std::runtime_error("Non riesco a cancellare " + file + ": " + ec.message());
    zel::ini::TIniFile ini(file);
    ini.WriteString("INPUT", "DataRoot", r.DataRoot);
    ini.WriteString("INPUT", "AggDir", r.AggDir);
    ini.WriteString("INPUT", "BmpDir", r.BmpDir);
    ini.WriteString("INPUT", "ReportDir", r.ReportDir);
    if (r.DocDir) ini.WriteString("INPUT", "DocDir", *r.DocDir);
    ini.WriteString("INPUT", "FirebirdDir", r.FirebirdDir);
    ini.WriteInteger("INPUT", "nAz", r.nAz);
    ini.WriteString("INPUT", "ComputerName", r.ComputerName);
    ini.WriteInteger("INPUT", "Fai_Alias", r.Fai_Alias ? 1 : 0);
    ini.WriteInteger("INPUT", "Fai_CondividiCartelle", r.Fai_CondividiCartelle ? 1 : 0);
    ini.WriteInteger("INPUT", "Fai_TogliCondivisione", r.Fai_TogliCondivisione ? 1 : 0);
    // Unlike the three flags above, which are written as 0 when off, this key and those of the
    // update are left out when not requested.
    if (r.Fai_CartellaUfficio) ini.WriteInteger("INPUT", "Fai_CartellaUfficio", 1);
    if (r.Fai_Aggiornamento) {
        ini.WriteInteger("INPUT", "Fai_Aggiornamento", 1);
        ini.WriteString("INPUT", "Pacchetto", r.Pacchetto);
        ini.WriteString("INPUT", "CartellaProgramma", r.CartellaProgramma);
    }
}

TEsitoOutput LeggiOutputAdmin(const std::string& file) {
    const zel::ini::TIniFile ini(file);
    TEsitoOutput e;
    // The defaults stand for keys the program did not write, so a run that ended before answering
    // reads as "no error" here. AzioniAdmin therefore also looks at the exit code.
    e.Errore = ini.ReadInteger("OUTPUT", "ERRORE", 0) != 0;
    e.Messaggio = ini.ReadString("OUTPUT", "MSG_ERRORE", "");
    e.CartellaUfficio = ini.ReadString("OUTPUT", "CartellaUfficio", "");
    e.Gruppo = ini.ReadString("OUTPUT", "Gruppo", "");
    e.AziendeSpostate = ini.ReadString("OUTPUT", "AziendeSpostate", "");
    e.RiavviaServer = ini.ReadInteger("OUTPUT", "RiavviaServer", 0) != 0;
    return e;
}

// ---- Elevation ------------------------------------------------------------------

std::string ElevazioneNonDisponibile(const std::string& programma, const std::string& path, const std::string& azioni) {
    bool pkexec = false;
    std::stringstream dirs(path);
    // Walks the folders of PATH until one holds an executable pkexec. Empty entries, which a shell
    // takes as the current folder, are skipped.
    for (std::string d; std::getline(dirs, d, ':') && !pkexec;)
        pkexec = !d.empty() && ::access((fs::path(d) / "pkexec").c_str(), X_OK) == 0;
    if (!pkexec)
        return "pkexec non è installato (pacchetto Debian \"pkexec\"): le operazioni di amministratore non sono "
               "state eseguite.";
    // Without an action naming the program pkexec would refuse it, or drop its display.
    const std::string annotazione = "\"org.freedesktop.policykit.exec.path\">" + programma + "</annotate>";
    std::error_code ec;
    // The error_code forms do not throw: a missing or unreadable folder ends the loop and leads to
    // the message below.
    for (fs::directory_iterator it(azioni, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".policy") continue;
        // This is a plain text search, not XML parsing: the annotation must hold exactly the path
        // in programma, with no blanks around it, or the action is not recognised.
        if (Leggi(it->path()).find(annotazione) != std::string::npos) return {};
    }
    return "Nessuna azione polkit in " + azioni + " per " + programma +
           " (reinstallare Zelvora): le operazioni di amministratore non sono state eseguite.";
}

CAvvioElevato AvvioPkexec(std::function<void()> attesa) {
    // The callback is moved into the returned function, which can therefore outlive this call.
    return [attesa = std::move(attesa)](const std::vector<std::string>& argv) -> int {
        if (argv.empty()) throw std::runtime_error("Nessun programma da avviare");
        const char* path = std::getenv("PATH");
        // Checked before the start, so that the caller gets a reason it can show instead of a bare
        // exit code.
        const std::string perche = ElevazioneNonDisponibile(argv.front(), path ? path : "");
        if (!perche.empty()) throw std::runtime_error(perche);
        std::vector<std::string> comando{"pkexec"};
        comando.insert(comando.end(), argv.begin(), argv.end());
        zel::os::Process figlio = zel::os::Process::Start(comando);
        while (!figlio.HasExited()) {
            // Called on this same thread about every 50 ms while the child runs, so the end of the
            // child is noticed only after it returns. An empty function is allowed.
            if (attesa) attesa();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A child without an exit code gives -1, which AzioniAdmin treats as a failure like other
        // non-zero codes.
        return figlio.ExitCode().value_or(-1);
    };
}

TEsitoAzioniAdmin AzioniAdmin(const TRichiestaAdmin& r, const std::string& cartella, const std::string& zelAdmin,
                              const CAvvioElevato& avvia) {
    const std::string file = (fs::path(cartella) / "AdminLog.ini").string();
    TEsitoAzioniAdmin e;
    int codice = 0;
    try {
        ScriviAdminLog(file, r);
        // The program receives the folder, not the file, so it has to be the same folder the
        // request was just written to.
        codice = avvia({zelAdmin, cartella});
    } catch (const std::exception& ex) {
        e.Messaggio = ex.what();
        // Leaves before anything is read back: if the launch failed, the file holds the request
        // and no answer.
        return e;
    }
    e.Log = Leggi(fs::path(cartella) / "AdminLog.txt");
    const TEsitoOutput out = LeggiOutputAdmin(file);
    // Stored before the result is judged, so the caller sees what the program reported even when
    // the run counts as failed.
    e.Output = out;
    // The order of the tests matters. The program's own message comes first because it says more
    // than a number; then 126 and 127, which the general non-zero test would otherwise take.
    // Without ERRORE, code 3 ends in the text with "codice 3", and code 0 is the only way to
    // Riuscito.
    if (out.Errore) {
        e.Messaggio = "Errore comando privilegiato:\n" + out.Messaggio;
    } else if (codice == 126 || codice == 127) {
        // pkexec's own codes: the authentication dialog dismissed, or the user not authorised.
        e.Messaggio = "Autenticazione di amministratore annullata o negata: le operazioni di amministratore non sono "
                      "state eseguite.";
    } else if (codice != 0) {
        e.Messaggio = "Errore comando privilegiato:\nZelAdmin è terminato con il codice " + std::to_string(codice);
    } else {
        e.Riuscito = true;
    }
    return e;
}

std::optional<TEsitoAzioniAdmin> AzioniAdminDelProgramma(TVarGlob& g, const TServerFirebird& fb,
                                                         TAzioniAdmin azioni, const CAvvioElevato& avvio) {
    // Alias is not part of this test: with an empty server name, a request for aliases alone
    // returns nullopt, and no file is written and no password asked.
    if (!azioni.Condividi && !azioni.TogliCondivisione && !azioni.CartellaUfficio && g.FBServerName().empty())
        return std::nullopt;
    TRichiestaAdmin r = RichiestaAdmin(g, fb, true);
    r.Fai_Alias = azioni.Alias;
    r.Fai_CondividiCartelle = azioni.Condividi;
    r.Fai_TogliCondivisione = azioni.TogliCondivisione;
    // The office folder is requested only while none is set, so a repeated call does not ask for
    // it again.
    r.Fai_CartellaUfficio = azioni.CartellaUfficio && g.CartellaUfficio().empty();
    TEsitoAzioniAdmin e = AzioniAdmin(r, g.ZelDir(), zel::os::InstalledFile("ZelAdmin", g.ZelDir()).string(), avvio);
    // Does not depend on Riuscito: a folder the program reported is stored even when a later step
    // of the run failed.
    if (!e.Output.CartellaUfficio.empty()) g.ImpostaCartellaUfficio(e.Output.CartellaUfficio);
    return e;
}

std::string TestoCartellaUfficio(const TEsitoOutput& out) {
    // Expects an answer with CartellaUfficio and Gruppo filled, since both go into the text
    // without a check.
    std::string t = "Le aziende di questo server sono ora nella cartella dell'ufficio " + out.CartellaUfficio +
                    ", del gruppo " + out.Gruppo + ", a cui appartengono il server Firebird e questo utente";
    // With no moved companies the sentence simply ends in a full stop; otherwise they are listed
    // in brackets first.
    t += out.AziendeSpostate.empty() ? "." : " (spostate: " + out.AziendeSpostate + ").";
    t += "\nGli alias del server Firebird puntano alle aziende di questa cartella, e le condivisioni delle "
         "immagini, dei report e degli aggiornamenti vi sono dentro.";
    if (out.RiavviaServer) t += "\nSe il server Firebird non è stato riavviato: sudo systemctl restart firebird3.0";
    t += "\nOgni utente dell'ufficio che usa le cartelle condivise deve far parte del gruppo " + out.Gruppo +
         " (sudo adduser <utente> " + out.Gruppo + ") e avere una password di rete (sudo smbpasswd -a <utente>).";
    return t;
}

}  // namespace zelvora
