#include "app/admin/backup/U_BackupPianificato.h"

#include <curl/curl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/os/Process.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

using zel::SysUtils::Exception;

constexpr const char* DiritiMancanti =
    "Per abilitare i backup automatici è necessario aprire Zelvora con privilegi amministrativi";

// Scheduler day bit of day i of the window's list (Monday first).
int BitGiorno(int i) { return i == 6 ? 1 : 1 << (i + 1); }

void ScriviFile(const fs::path& file, const std::string& testo) {
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << testo;
        if (!f)
            throw Exception("Impossibile scrivere " + file.string());
    }
    fs::rename(tmp, file);
}

void Esegui(const std::vector<std::string>& argv, const std::string& input = {}, std::string* out = nullptr) {
    zel::os::RunOptions o;
    o.input = input;
    o.timeout = std::chrono::seconds(30);
    const auto r = zel::os::Run(argv, o);
    if (out)
        *out = r.stdoutText;
    if (r.exitCode != 0)
        throw Exception(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + ": " + zel::Trim(r.stderrText));
}

// An ExecStart argument: quoted, with systemd's specifiers and escapes doubled.
std::string ArgomentoSystemd(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A crontab command word: single-quoted for the shell, '%' escaped for cron.
std::string ArgomentoCron(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '%')
            out += "\\%";
        else
            out += c;
    }
    return out + "'";
}

std::string Cartella(std::string s) {
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

}  // namespace

int MascheraGiorni(const TGiorni& giorni) {
    int m = 0;
    for (int i = 0; i < 7; ++i)
        if (giorni[i])
            m |= BitGiorno(i);
    return m;
}

std::string ProgrammaBackup() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_regular_file(exe.parent_path() / "ZelBackup", ec)) return (exe.parent_path() / "ZelBackup").string();
    return CartellaProgramma() + "ZelBackup";
}

// ---- systemd ------------------------------------------------------------------------

namespace {

std::string NomeUtente() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    const char* u = std::getenv("USER");
    return u ? u : "";
}

// "@1739822400" (seconds since 1970) or systemd's "Tue 2026-02-17 21:30:00 CET":
// local time; nothing for an empty or "n/a" value.
std::optional<zel::TDateTime> TempoSystemd(const std::string& v) {
    if (v.size() > 1 && v[0] == '@') {
        try {
            const time_t secondi = static_cast<time_t>(std::stoll(v.substr(1)));
            std::tm tm{};
            if (secondi <= 0 || !localtime_r(&secondi, &tm)) return std::nullopt;  // "@0": never
            return zel::EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    int a, me, g, h, mi, se;
    char giorno[8];
    if (std::sscanf(v.c_str(), "%7s %d-%d-%d %d:%d:%d", giorno, &a, &me, &g, &h, &mi, &se) != 7) return std::nullopt;
    zel::TDateTime d, t;
    if (!zel::TryEncodeDate(a, me, g, d) || !zel::TryEncodeTime(h, mi, se, 0, t)) return std::nullopt;
    return zel::TDateTime{d.Val + t.Val};
}

std::map<std::string, std::string> Proprieta(const std::string& testo) {
    std::map<std::string, std::string> out;
    std::istringstream in(testo);
    std::string riga;
    while (std::getline(in, riga)) {
        const auto eq = riga.find('=');
        if (eq != std::string::npos) out[riga.substr(0, eq)] = zel::Trim(riga.substr(eq + 1));
    }
    return out;
}

}  // namespace

TPianificatoreSystemd::TPianificatoreSystemd(std::string cartellaUnita, std::string systemctl, std::string loginctl)
    : dir_(std::move(cartellaUnita)), systemctl_(std::move(systemctl)), loginctl_(std::move(loginctl)) {
    if (dir_.empty()) {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        dir_ = xdg && *xdg ? std::string(xdg) + "/systemd/user" : std::string(home ? home : "") + "/.config/systemd/user";
    }
}

std::string TPianificatoreSystemd::OnCalendar(const TTaskBackup& t) {
    static const char* const nomi[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string giorni;
    if (t.Settimanale)
        for (int i = 0; i < 7; ++i)
            if (t.Maschera & (1 << i))
                giorni += (giorni.empty() ? "" : ",") + std::string(nomi[i]);
    char ora[32];
    std::snprintf(ora, sizeof ora, "*-*-* %02d:%02d:00", t.Ora, t.Minuto);
    return giorni.empty() ? ora : giorni + " " + ora;
}

void TPianificatoreSystemd::Registra(const TTaskBackup& t) {
    fs::create_directories(dir_);
    const std::string descr = "Zelvora: backup pianificato " + t.Nome;
    std::string servizio = "[Unit]\nDescription=" + descr + "\n\n[Service]\nType=oneshot\n";
    if (!t.CartellaProgramma.empty())
        servizio += "Environment=" + ArgomentoSystemd("ZELVORA_DIR=" + t.CartellaProgramma) + "\n";
    servizio += "ExecStart=" + ArgomentoSystemd(t.Programma) + " " + ArgomentoSystemd(t.Argomenti) + "\n";
    ScriviFile(fs::path(dir_) / (t.Nome + ".service"), servizio);
    // Persistent: a run missed while the machine was off happens at the next start.
    ScriviFile(fs::path(dir_) / (t.Nome + ".timer"), "[Unit]\nDescription=" + descr + "\n\n[Timer]\nOnCalendar=" +
                                                          OnCalendar(t) + "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
    if (!systemctl_.empty()) {
        Esegui({systemctl_, "--user", "daemon-reload"});
        Esegui({systemctl_, "--user", "enable", "--now", t.Nome + ".timer"});
    }
}

void TPianificatoreSystemd::Elimina(const std::string& nome) {
    if (!systemctl_.empty()) {
        try {
            Esegui({systemctl_, "--user", "disable", "--now", nome + ".timer"});
        } catch (const std::exception&) {
            // a task that was never registered
        }
    }
    std::error_code ec;
    fs::remove(fs::path(dir_) / (nome + ".timer"), ec);
    fs::remove(fs::path(dir_) / (nome + ".service"), ec);
    if (!systemctl_.empty()) {
        try {
            Esegui({systemctl_, "--user", "daemon-reload"});
        } catch (const std::exception&) {
        }
    }
}

TStatoTask TPianificatoreSystemd::LeggiStato(const std::string& timer, const std::string& servizio) {
    const auto t = Proprieta(timer), s = Proprieta(servizio);
    auto valore = [](const std::map<std::string, std::string>& m, const char* k) {
        const auto it = m.find(k);
        return it == m.end() ? std::string() : it->second;
    };
    TStatoTask st;
    st.Presente = true;
    st.Attivo = valore(t, "UnitFileState") == "enabled";
    if (st.Attivo && valore(t, "ActiveState") == "active") st.Prossima = TempoSystemd(valore(t, "NextElapseUSecRealtime"));
    st.Ultima = TempoSystemd(valore(t, "LastTriggerUSec"));
    // The service's result counts only once it has run to its end.
    if (TempoSystemd(valore(s, "ExecMainExitTimestamp"))) st.UltimaRiuscita = valore(s, "Result") == "success";
    return st;
}

TStatoTask TPianificatoreSystemd::Stato(const std::string& nome) {
    std::error_code ec;
    TStatoTask st;
    if (!fs::exists(fs::path(dir_) / (nome + ".timer"), ec) || !fs::exists(fs::path(dir_) / (nome + ".service"), ec))
        return st;
    if (systemctl_.empty()) {
        st.Presente = st.Attivo = true;
    } else {
        std::string timer, servizio;
        Esegui({systemctl_, "--user", "show", "--timestamp=unix", "-p", "UnitFileState", "-p", "ActiveState", "-p",
                "NextElapseUSecRealtime", "-p", "LastTriggerUSec", nome + ".timer"},
               {}, &timer);
        Esegui({systemctl_, "--user", "show", "--timestamp=unix", "-p", "Result", "-p", "ExecMainExitTimestamp",
                nome + ".service"},
               {}, &servizio);
        st = LeggiStato(timer, servizio);
    }
    st.SenzaSessione = SenzaSessione();
    return st;
}

bool TPianificatoreSystemd::SenzaSessione() {
    if (loginctl_.empty()) return false;
    try {
        std::string out;
        Esegui({loginctl_, "show-user", NomeUtente(), "-p", "Linger", "--value"}, {}, &out);
        return zel::Trim(out) == "yes";
    } catch (const std::exception&) {
        return false;  // a user logind does not know lingers not
    }
}

void TPianificatoreSystemd::AbilitaSenzaSessione() {
    if (loginctl_.empty()) throw Exception("loginctl non disponibile");
    Esegui({loginctl_, "enable-linger", NomeUtente()});
}

// ---- cron ---------------------------------------------------------------------------------

TPianificatoreCron::TPianificatoreCron(std::string crontab) : crontab_(std::move(crontab)) {}

std::string TPianificatoreCron::AggiornaTabella(const std::string& tabella, const std::string& nome,
                                                const std::optional<TTaskBackup>& task) {
    const std::string etichetta = " # " + nome;
    std::istringstream in(tabella);
    std::string riga, out;
    while (std::getline(in, riga))
        if (!riga.ends_with(etichetta))
            out += riga + "\n";
    if (task) {
        std::string giorni = "*";
        if (task->Settimanale) {
            giorni.clear();
            for (int i = 0; i < 7; ++i)
                if (task->Maschera & (1 << i))
                    giorni += (giorni.empty() ? "" : ",") + std::to_string(i);
        }
        out += std::to_string(task->Minuto) + " " + std::to_string(task->Ora) + " * * " + giorni + " ";
        if (!task->CartellaProgramma.empty()) out += "ZELVORA_DIR=" + ArgomentoCron(task->CartellaProgramma) + " ";
        out += ArgomentoCron(task->Programma) + " " + ArgomentoCron(task->Argomenti) + etichetta + "\n";
    }
    return out;
}

std::string TPianificatoreCron::Leggi() const {
    zel::os::RunOptions o;
    o.timeout = std::chrono::seconds(30);
    const auto r = zel::os::Run({crontab_, "-l"}, o);
    return r.exitCode == 0 ? r.stdoutText : std::string{};  // "no crontab for user" is an empty table
}

void TPianificatoreCron::Scrivi(const std::string& tabella) const { Esegui({crontab_, "-"}, tabella); }

void TPianificatoreCron::Registra(const TTaskBackup& t) { Scrivi(AggiornaTabella(Leggi(), t.Nome, t)); }

TStatoTask TPianificatoreCron::Stato(const std::string& nome) {
    TStatoTask st;
    std::istringstream in(Leggi());
    std::string riga;
    while (std::getline(in, riga))
        if (riga.ends_with(" # " + nome)) st.Presente = st.Attivo = true;
    st.SenzaSessione = true;
    return st;
}

void TPianificatoreCron::Elimina(const std::string& nome) {
    const std::string prima = Leggi();
    const std::string dopo = AggiornaTabella(prima, nome, std::nullopt);
    if (dopo != prima)
        Scrivi(dopo);
}

std::unique_ptr<IPianificatore> PianificatoreDiSistema() {
    try {
        zel::os::RunOptions o;
        o.timeout = std::chrono::seconds(10);
        if (zel::os::Run({"systemctl", "--user", "show-environment"}, o).exitCode == 0)
            return std::make_unique<TPianificatoreSystemd>();
    } catch (const std::exception&) {
        // no systemctl on this machine
    }
    return std::make_unique<TPianificatoreCron>();
}

// ---- Settings --------------------------------------------------------------------------------

TImpostazioniGiornaliere LeggiGiornaliero(const TVarGlob& g) {
    TImpostazioniGiornaliere s;
    s.Ora = g.Giornaliero();
    s.Directory = g.DirectoryG();
    s.AnniPrec = g.AnniPrecedentiG();
    s.IncludiImg = g.IncludiImgG();
    s.IncludiRep = g.IncludiRepG();
    s.Pw = g.PwG();
    s.SevenZip = g.SevenZipG();
    s.GDrive = g.GDrive();
    s.SafeSyncURL = g.SafeSyncURL();
    s.SafeSyncUser = g.SafeSyncUser();
    s.SafeSyncPw = g.SafeSyncPw();
    return s;
}

TImpostazioniSettimanali LeggiSettimanale(const TVarGlob& g) {
    TImpostazioniSettimanali s;
    s.Giorni = {g.Giorno0(), g.Giorno1(), g.Giorno2(), g.Giorno3(), g.Giorno4(), g.Giorno5(), g.Giorno6()};
    s.Ora = g.Settimanale();
    s.Directory = g.DirectoryS();
    s.AnniPrec = g.AnniPrecedentiS();
    s.IncludiImg = g.IncludiImgS();
    s.IncludiRep = g.IncludiRepS();
    s.Pw = g.PwS();
    s.SevenZip = g.SevenZipS();
    return s;
}

namespace {
bool OraImpostata(zel::TDateTime t) {
    int h, m, s, ms;
    zel::DecodeTime(t, h, m, s, ms);
    return h != 0 || m != 0;
}
}  // namespace

bool GiornalieroAttivo(const TImpostazioniGiornaliere& s) { return OraImpostata(s.Ora); }

bool SettimanaleAttivo(const TImpostazioniSettimanali& s) { return MascheraGiorni(s.Giorni) != 0; }

bool SettimanalePianificato(const TImpostazioniSettimanali& s) { return OraImpostata(s.Ora) && SettimanaleAttivo(s); }

bool AttivaTask(IPianificatore& p, const TVarGlob& g, const std::string& TaskName, const std::string& P,
                zel::TDateTime ora, const TGiorni& giorni, const TInterazionePianificazione& ui) {
    TTaskBackup t;
    t.Nome = TaskName;
    t.Programma = ui.Programma;
    t.Argomenti = P;
    t.Settimanale = P != "1";
    t.Maschera = MascheraGiorni(giorni);
    t.CartellaProgramma = g.ZelDir();
    int s, ms;
    zel::DecodeTime(ora, t.Ora, t.Minuto, s, ms);
    try {
        p.Registra(t);
    } catch (const std::exception& e) {
        if (ui.Avviso) ui.Avviso(std::string(DiritiMancanti) + "\n(" + e.what() + ")");
        return false;
    }
    bool senzaSessione = false;
    try {
        senzaSessione = p.SenzaSessione();
    } catch (const std::exception&) {
    }
    if (!senzaSessione && ui.Domanda && ui.Domanda(std::string(DomandaSenzaSessione))) {
        try {
            p.AbilitaSenzaSessione();
        } catch (const std::exception& e) {
            if (ui.Avviso)
                ui.Avviso(std::string("Non è stato possibile eseguire i backup anche senza utenti collegati: ") + e.what());
        }
    }
    return true;
}

void SalvaGiornaliero(TVarGlob& g, const TImpostazioniGiornaliere& s, IPianificatore& p,
                      const TInterazionePianificazione& ui) {
    g.SetGiornaliero(s.Ora);
    g.SetDirectoryG(s.Directory);
    g.SetAnniPrecedentiG(s.AnniPrec);
    g.SetIncludiImgG(s.IncludiImg);
    g.SetIncludiRepG(s.IncludiRep);
    g.SetPwG(s.Pw);
    g.SetSevenZipG(s.SevenZip);
    g.SetGDrive(s.GDrive);
    g.SetSafeSyncURL(s.SafeSyncURL);
    g.SetSafeSyncUser(s.SafeSyncUser);
    g.SetSafeSyncPw(s.SafeSyncPw);
    if (GiornalieroAttivo(s)) {
        AttivaTask(p, g, "ZelBackupDay", "1", s.Ora, {}, ui);
    } else {
        try {
            p.Elimina("ZelBackupDay");
        } catch (const std::exception&) {
        }
    }
}

void SalvaSettimanale(TVarGlob& g, const TImpostazioniSettimanali& s, IPianificatore& p,
                      const TInterazionePianificazione& ui) {
    g.SetGiorno0(s.Giorni[0]);
    g.SetGiorno1(s.Giorni[1]);
    g.SetGiorno2(s.Giorni[2]);
    g.SetGiorno3(s.Giorni[3]);
    g.SetGiorno4(s.Giorni[4]);
    g.SetGiorno5(s.Giorni[5]);
    g.SetGiorno6(s.Giorni[6]);
    g.SetSettimanale(s.Ora);
    g.SetDirectoryS(s.Directory);
    g.SetAnniPrecedentiS(s.AnniPrec);
    g.SetIncludiImgS(s.IncludiImg);
    g.SetIncludiRepS(s.IncludiRep);
    g.SetPwS(s.Pw);
    g.SetSevenZipS(s.SevenZip);
    if (SettimanalePianificato(s)) {
        AttivaTask(p, g, "ZelBackupWeek", "2", s.Ora, s.Giorni, ui);
    } else {
        try {
            p.Elimina("ZelBackupWeek");
        } catch (const std::exception&) {
        }
    }
}

std::string DescriviStato(IPianificatore& p, const std::string& nome, bool pianificato, bool* mancante) {
    if (mancante) *mancante = false;
    TStatoTask st;
    try {
        st = p.Stato(nome);
    } catch (const std::exception& e) {
        return std::string("Stato: sconosciuto (") + e.what() + ")";
    }
    if (mancante) *mancante = pianificato && !st.Presente;
    if (!st.Presente)
        return pianificato ? "Stato: NON pianificato (premere OK per pianificarlo)" : "Stato: non pianificato";
    if (!st.Attivo) return "Stato: pianificato ma disattivato";
    std::string t = "Stato: attivo";
    if (st.Prossima) t += ", prossima esecuzione " + zel::FormatDateTime("dd/mm/yyyy hh.nn", *st.Prossima);
    if (st.Ultima) {
        t += "; ultima " + zel::FormatDateTime("dd/mm/yyyy hh.nn", *st.Ultima);
        if (st.UltimaRiuscita) t += *st.UltimaRiuscita ? " (riuscita)" : " (NON riuscita)";
    }
    t += st.SenzaSessione ? "; eseguito anche senza utenti collegati" : "; eseguito solo mentre l'utente è collegato";
    return t;
}

// ---- Cloud ----------------------------------------------------------------------------------

namespace {

struct Caricamento {
    std::string dati;
    std::size_t pos = 0;
};

size_t Leggi(char* buf, size_t size, size_t n, void* u) {
    auto* c = static_cast<Caricamento*>(u);
    const size_t k = std::min(size * n, c->dati.size() - c->pos);
    std::memcpy(buf, c->dati.data() + c->pos, k);
    c->pos += k;
    return k;
}

int Riavvolgi(void* u, curl_off_t offset, int origin) {
    auto* c = static_cast<Caricamento*>(u);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > c->dati.size())
        return CURL_SEEKFUNC_FAIL;
    c->pos = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t Scarta(char*, size_t size, size_t n, void*) { return size * n; }

std::string ScriviFileTest(const std::string& scambio) {
    const std::string file = Cartella(scambio) + std::string(FileTestCloud);
    std::ofstream f(file, std::ios::trunc);
    f << "Test di scrittura\r\n";
    if (!f)
        throw Exception("Impossibile scrivere " + file);
    return file;
}

}  // namespace

std::string TestWebDav(const std::string& url, const std::string& utente, const std::string& password,
                       const std::string& scambio) {
    const std::string file = ScriviFileTest(scambio);
    Caricamento c;
    {
        std::ifstream in(file, std::ios::binary);
        c.dati.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string destinazione = url;
    while (!destinazione.empty() && destinazione.back() == '/')
        destinazione.pop_back();
    destinazione += "/" + std::string(FileTestCloud);
    std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
    if (!h)
        throw Exception("Errore WebDAV: libcurl non disponibile");
    char errore[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h.get(), CURLOPT_URL, destinazione.c_str());
    curl_easy_setopt(h.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h.get(), CURLOPT_READFUNCTION, Leggi);
    curl_easy_setopt(h.get(), CURLOPT_READDATA, &c);
    curl_easy_setopt(h.get(), CURLOPT_SEEKFUNCTION, Riavvolgi);
    curl_easy_setopt(h.get(), CURLOPT_SEEKDATA, &c);
    curl_easy_setopt(h.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(c.dati.size()));
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, Scarta);
    curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, errore);
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT, 60L);
    if (!utente.empty()) {
        curl_easy_setopt(h.get(), CURLOPT_USERNAME, utente.c_str());
        curl_easy_setopt(h.get(), CURLOPT_PASSWORD, password.c_str());
        // Over plain http the password never travels in clear: digest only.
        const bool tls = zel::LowerCase(destinazione).rfind("https://", 0) == 0;
        curl_easy_setopt(h.get(), CURLOPT_HTTPAUTH, tls ? CURLAUTH_ANY : CURLAUTH_DIGEST);
    }
    const CURLcode rc = curl_easy_perform(h.get());
    long stato = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &stato);
    if (rc != CURLE_OK)
        throw Exception(std::string("Errore WebDAV: ") + (*errore ? errore : curl_easy_strerror(rc)));
    if (stato >= 300)
        throw Exception("Errore WebDAV: il server ha risposto " + std::to_string(stato));
    std::error_code ec;
    fs::remove(file, ec);
    return "Controlla sul tuo server Webdav se è stato copiato il file TestZelvora.txt nella cartella principale";
}

std::string TestGoogleDrive(IGoogleDrive& drive, const std::string& cartella, const std::string& scambio) {
    std::string file;
    std::string esito;
    try {
        file = ScriviFileTest(scambio);
        std::string id;
        for (const auto& c : drive.Cartelle())
            if (zel::SameText(c.Nome, cartella)) {
                id = c.Id;
                break;
            }
        if (id.empty())
            id = drive.CreaCartella(cartella);
        drive.Carica(file, id);
        esito = "Test di Backup su Google Drive eseguito con successo, controlla su GDrive se è stata creata la "
                "cartella con il file di test all'interno.";
    } catch (const std::exception&) {
        esito = "Errore, Backup su Google Drive fallito";
    }
    if (!file.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return esito;
}

}  // namespace zelvora
