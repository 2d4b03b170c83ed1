/*
 * Turns receipts into cash register commands and sends them, with the format chosen by a type
 * number. Each receipt line is first written in a neutral language (DISP, SALE, DISC, then a
 * closing word). The translator rewrites it into records gathered for a file (types 3, 5, 6) or
 * key strings for the serial line (types 4, 7), while types 0 and 1 hand the neutral text to a
 * driver library. Two timers pace the work: a transmit tick picks and sends the next step, and a
 * receive tick decides whether another follows. A class holds this state per receipt; the free
 * functions leave command and timers to their caller.
 */
#include "app/pos/U_Ecr.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionIva.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"

namespace zelvora {

namespace {

// Control characters such as CR and LF count as blanks, like the space. The bytes are compared
// unsigned, so the bytes of UTF-8 letters (0x80 and up) are kept.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

bool Contiene(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

std::string Togli(std::string s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
    return s;
}

// The digits of a Currency in the shortest decimal form with `sep` ("12,2", "1.5", "3").
std::string Decimale(zel::Currency v, char sep) {
    std::int64_t raw = v.Raw();
    // The sign is taken off first: for -0.5 the whole part is 0 and would print without its minus.
    std::string segno;
    if (raw < 0) {
        segno = "-";
        raw = -raw;
    }
    std::string s = segno + std::to_string(raw / zel::Currency::Scale);
    std::string f = std::to_string(raw % zel::Currency::Scale);
    // to_string drops the leading zeros of the fraction, so they are put back before the trailing
    // ones are cut: 1.05 is raw 10500, its remainder 500 becomes "0500", then "05".
    f = std::string(4 - f.size(), '0') + f;
    while (!f.empty() && f.back() == '0') f.pop_back();
    if (!f.empty()) s += sep + f;
    return s;
}

// A price in cents with "." before the last two digits, padded to at least `cifre` digits.
std::string Prezzo(std::string p, std::size_t cifre) {
    // The padding also protects the two substr calls below, which need at least two characters.
    // With cifre 3, "5" becomes "005" and then "0.05".
    if (p.size() < cifre) p = std::string(cifre - p.size(), '0') + p;
    return p.substr(0, p.size() - 2) + "." + p.substr(p.size() - 2);
}

// Empty text gives 0. strtoll stops at the first character that is no digit, so "2.5" reads as 2.
std::int64_t Intero(const std::string& s) {
    const std::string t = Trim(s);
    if (t.empty()) return 0;
    return std::strtoll(t.c_str(), nullptr, 10);
}

// The cents of a closing that pays part of a receipt ("CHEQ,A1000;" gives "1000"),
// empty for the closing that pays what is left.
std::string ImportoChiusura(const std::string& comando) {
    // The comma is part of the search, otherwise the A of CASH or CARD would be taken for the
    // amount.
    const std::size_t i = comando.find(",A");
    if (i == std::string::npos) return {};
    std::string c;
    for (std::size_t j = i + 2; j < comando.size() && std::isdigit(static_cast<unsigned char>(comando[j])); ++j)
        c += comando[j];
    return c;
}

// Fields of a sale command after "SALE,": department, price in cents, quantity.
struct TCampiVendita {
    std::string R, p, q;
};
// Splits on commas and semicolons and finds each value by its letter, which is then dropped:
// "SALE, N2,P1250,Q1.5;" gives R "2", p "1250" and q "1.5". A field that is missing comes back
// empty, and the callers decide what that means.
TCampiVendita CampiVendita(const std::string& comando) {
    TCampiVendita c;
    const std::size_t i = comando.find("SALE,");
    std::string resto = i == std::string::npos ? comando : comando.substr(i + 5);
    std::vector<std::string> campi;
    std::string cur;
    for (char ch : resto) {
        if (ch == ',' || ch == ';') {
            campi.push_back(Trim(cur));
            cur.clear();
            // The fourth field is at most the word DISC, which holds none of the letters N, P and
            // Q. The discount text behind it might, so the split ends here.
            if (campi.size() == 4) break;
        } else {
            cur += ch;
        }
    }
    if (campi.size() < 4) campi.push_back(Trim(cur));
    auto campo = [&](char l) -> std::string {
        for (const std::string& f : campi)
            if (f.find(l) != std::string::npos) return f.substr(1);
        return {};
    };
    c.R = campo('N');
    c.p = campo('P');
    c.q = campo('Q');
    return c;
}

// The text after the percent sign, cut to `massimo` bytes: "SALE, N2,P1250,Q1;DISC, %10" gives
// "10". Without a percent sign the result is empty.
std::string Sconto(const std::string& comando, std::size_t massimo) {
    const std::size_t i = comando.find('%');
    return i == std::string::npos ? std::string() : Trim(comando.substr(i + 1)).substr(0, massimo);
}

// a = p x q, or p x round-down(q x 100) / 100 when q has a fraction (remainder dropped).
std::string ImportoCentesimi(const std::string& p, const std::string& q) {
    const std::int64_t pp = Intero(p);
    // A missing quantity counts as 1.
    if (q.find('.') == std::string::npos) return std::to_string(pp * (q.empty() ? 1 : Intero(q)));
    const zel::Currency qq = zel::Currency::Parse(q);
    // Raw carries four decimals, so dividing by 100 leaves two: quantity 1.555 is raw 15550 and
    // becomes 155, and a price of 200 cents then gives 200 x 155 / 100 = 310.
    const std::int64_t q100 = qq.Raw() / 100;
    return std::to_string(pp * q100 / 100);
}

// The high bits of the first byte tell how many bytes the character takes, and each further byte
// adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // The bound on i + k keeps a sequence cut off at the end of the text from being read past
        // it.
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // Characters beyond 16 bits need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Reads up to the zero unit, so the buffer must be terminated; TLibreriaSl::Read sees to that
// before calling.
std::string Utf8(const char16_t* s) {
    std::string out;
    for (; *s; ++s) {
        char32_t c = *s;
        // s[1] can be read because *s is not the terminator. A high surrogate without its partner
        // is not joined and goes out as three bytes of its own.
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            ++s;
        }
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The callers decide on this text and not on the status itself: empty means carry on, so a status
// with no name for that operation counts as success.
std::string ErroreSl(TOperazioneSl op, int stato) {
    const std::string nome = NomeErroreSl(op, stato);
    if (nome.empty()) return {};
    return "Errore " + std::to_string(static_cast<int>(static_cast<std::int8_t>(stato & 0xFF))) + " " + nome;
}

// The key strings that end a receipt on types 4 and 7, compared whole. A part payment such as
// "1000H2T" does not match, so the receipt goes on after it.
bool Chiusura(const std::string& c) { return c == "1T" || c == "2T" || c == "3T" || c == "a"; }

}  // namespace

// Cambiato is called on every call, even when the value stays the same, so whoever hooks it sees
// each re-arming as well.
void TTimerEcr::SetInterval(int ms) {
    interval_ = ms;
    if (Cambiato) Cambiato();
}
void TTimerEcr::SetEnabled(bool on) {
    enabled_ = on;
    if (Cambiato) Cambiato();
}
// A tick that arrives after the timer was disabled is dropped, so it cannot repeat a step.
void TTimerEcr::Scatta() {
    if (enabled_ && OnTimer) OnTimer();
}

// ---------------------------------------------------------------- serial line

std::string DispositivoSeriale(int n) {
    // Ports count from 1 while the device names count from 0: port 1 is /dev/ttyS0 unless
    // ZELVORA_SERIALE_1 holds a path. Below 1 the result is empty, which ApriLinea reports as an
    // invalid port.
    if (n < 1) return {};
    const std::string var = "ZELVORA_SERIALE_" + std::to_string(n);
    const char* p = std::getenv(var.c_str());
    return p && *p ? p : "/dev/ttyS" + std::to_string(n - 1);
}

TComPort::~TComPort() { Chiudi(); }

// Returns an empty text on success and the error otherwise; both outcomes are written to the
// trace.
std::string TComPort::Apri() {
    errore_ = ApriLinea();
    Registra(true, errore_.empty() ? "APERTA " + DispositivoSeriale(ComNumber) + " 9600 XON/XOFF"
                                   : "ERRORE APERTURA " + errore_);
    return errore_;
}

namespace {
// Rows a log file may hold before it is started again from empty.
constexpr std::size_t kVociLog = 10000;

// A file that cannot be opened counts as 0 rows, because the first getline already fails.
std::size_t RigheFile(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::size_t n = 0;
    for (std::string r; std::getline(in, r);) ++n;
    return n;
}

// Two digits per byte with a space between: "1T" gives "31 54".
std::string InEsadecimale(const std::string& b) {
    static const char* cifre = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : b) {
        if (!h.empty()) h += ' ';
        h += cifre[c >> 4];
        h += cifre[c & 15];
    }
    return h;
}
}  // namespace

// `traccia` picks the file: events go to the trace, transmitted bytes to the log. Without a folder
// nothing is written.
void TComPort::Registra(bool traccia, const std::string& riga) {
    if (CartellaLog.empty()) return;
    const std::filesystem::path dir(CartellaLog);
    const std::string file = (dir / (traccia ? "TRACE_Zelvora.trc" : "LOG_Zelvora.log")).string();
    // The existing rows are counted once per port object, at its first entry; after that the two
    // counters are kept in step, so a write need not read the file again.
    if (!contate_) {
        righeLog_ = RigheFile((dir / "LOG_Zelvora.log").string());
        righeTraccia_ = RigheFile((dir / "TRACE_Zelvora.trc").string());
        contate_ = true;
    }
    std::size_t& righe = traccia ? righeTraccia_ : righeLog_;
    // A full file is emptied by this same open. Its counter goes back to 0 after the open has
    // succeeded, so a failed open leaves the count as it was.
    const bool daCapo = righe >= kVociLog;
    std::ofstream out(file, daCapo ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
    if (!out) return;  // a diagnostic aid only: the sale goes on without it
    righe = daCapo ? 0 : righe;
    out << zel::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", zel::Now()) << ' ' << riga << '\n';
    ++righe;
}

std::string TComPort::ApriLinea() {
    // Closing first keeps an already open descriptor from being lost when the port is opened
    // again.
    Chiudi();
    const std::string dev = DispositivoSeriale(ComNumber);
    if (dev.empty()) return "Porta " + std::to_string(ComNumber) + " non valida";
    // O_NONBLOCK makes a write return at once when the line is held, where it would otherwise
    // stall the timer tick that called it. O_NOCTTY keeps the port from becoming the controlling
    // terminal, and O_CLOEXEC keeps it out of programs started from here.
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return dev + ": " + std::strerror(errno);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        // The message is built before the close, which may change errno.
        const std::string e = dev + ": " + std::strerror(errno);
        ::close(fd);
        return e;
    }
    ::cfmakeraw(&t);
    // The flags are added after cfmakeraw because that call clears IXON. CLOCAL ignores the modem
    // control lines and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // The register holds the line with XOFF and frees it with XON.
    t.c_iflag |= IXON | IXOFF;
    // The standard XON (0x11) and XOFF (0x13) characters.
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        const std::string e = dev + ": " + std::strerror(errno);
        ::close(fd);
        return e;
    }
    // The descriptor is stored once the line is fully set up, so a port that failed halfway still
    // counts as closed.
    fd_ = fd;
    return {};
}

// May be called repeatedly: on a closed port it does nothing and leaves no trace row.
void TComPort::Chiudi() {
    if (fd_ >= 0) {
        ::close(fd_);
        Registra(true, "CHIUSA");
    }
    fd_ = -1;
}

// Sends the text as Windows-1252 bytes and returns false when the port is closed or the line
// refuses. Bytes already accepted before a refusal are not taken back, so sending the same text
// again would repeat them.
bool TComPort::PutString(const std::string& testo) {
    if (fd_ < 0) return false;
    const std::string b = zel::Utf8ToCp1252(testo);
    std::size_t fatto = 0;
    // A write may accept part of the bytes; the loop goes on from there. A signal (EINTR) simply
    // repeats the attempt.
    while (fatto < b.size()) {
        const ssize_t n = ::write(fd_, b.data() + fatto, b.size() - fatto);
        if (n < 0 && errno == EINTR) continue;
        // A full line buffer (the register holding it with XOFF) is the line refusing.
        if (n <= 0) {
            // The log gets the bytes that really went out; the trace says how many of the total
            // they were.
            Registra(false, "TX " + InEsadecimale(b.substr(0, fatto)));
            Registra(true, "RIFIUTATO dopo " + std::to_string(fatto) + " di " + std::to_string(b.size()) + " byte");
            return false;
        }
        fatto += static_cast<std::size_t>(n);
    }
    Registra(false, "TX " + InEsadecimale(b));
    return true;
}

// ---------------------------------------------------------------- driver library

TLibreriaSl::TLibreriaSl(const std::string& percorso) {
    h_ = ::dlopen(percorso.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h_) return;
    open_ = reinterpret_cast<int (*)(int)>(::dlsym(h_, "SLW32Open"));
    close_ = reinterpret_cast<int (*)(int)>(::dlsym(h_, "SLW32Close"));
    write_ = reinterpret_cast<int (*)(int, const char16_t*)>(::dlsym(h_, "SLW32Write"));
    read_ = reinterpret_cast<int (*)(int, char16_t*)>(::dlsym(h_, "SLW32Read"));
    // All four functions or none: the methods below test open_ alone, so clearing it makes a
    // library that lacks one of them count as absent.
    if (!open_ || !close_ || !write_ || !read_) open_ = nullptr;
}
TLibreriaSl::~TLibreriaSl() {
    if (h_) ::dlclose(h_);
}
// Without a usable library the methods answer -14, which NomeErroreSl names DRV_BADID, so the user
// gets an ordinary driver error.
int TLibreriaSl::Open(int l) { return open_ ? open_(l) : -14; }
int TLibreriaSl::Close(int l) { return open_ ? close_(l) : -14; }
int TLibreriaSl::Write(int l, const std::string& testo) {
    if (!open_) return -14;
    // At most 127 units are copied, so the zeroed buffer of 128 keeps its terminator; longer text
    // is cut.
    std::u16string u = Utf16(testo).substr(0, 127);
    char16_t buf[128] = {};
    std::copy(u.begin(), u.end(), buf);
    return write_(l, buf);
}
int TLibreriaSl::Read(int l, std::string& risposta) {
    if (!open_) return -14;
    char16_t buf[128] = {};
    const int s = read_(l, buf);
    // Forces a terminator in case the driver filled the whole buffer; Utf8 reads up to it.
    buf[127] = 0;
    risposta = Utf8(buf);
    return s;
}

// The low byte of the status is read as signed, so 0xF2 (242) is -14. The codes -15 and -14 mean
// the same for every operation, the others depend on it: -1 has a name for Write and Read but none
// for Open and Close. Unlisted codes give an empty name.
std::string NomeErroreSl(TOperazioneSl op, int stato) {
    const int c = static_cast<std::int8_t>(stato & 0xFF);
    switch (c) {
        case -15: return "DRV_MEMORY";
        case -14: return "DRV_BADID";
        default: break;
    }
    switch (op) {
        case TOperazioneSl::Open: return c == -3 ? "DRV_OKOPEN" : "";
        case TOperazioneSl::Close: return c == -2 ? "DRV_NOPEN" : "";
        case TOperazioneSl::Write: return c == -8 ? "DRV_TXDERROR" : c == -1 ? "DRV_ERROR" : "";
        case TOperazioneSl::Read:
            return c == -13 ? "DRV_BUFF_OVERRUN" : c == -12 ? "DRV_BUFF_CORTO" : c == -11 ? "DRV_NOSYNC"
                   : c == -1 ? "DRV_ERROR" : "";
    }
    return {};
}

// ---------------------------------------------------------------- the neutral language

std::string DescrizioneEcr(const std::string& testo, std::size_t massimo) {
    std::string t = SostituisciSeparatoriConSpazi(RemoveSpecialChars(testo));
    // These characters end or enclose fields in the commands and records built further down; one
    // left in an article name would split the command.
    for (char& c : t)
        if (c == ';' || c == '"' || c == '\'' || c == '/' || static_cast<unsigned char>(c) < 0x20 ||
            c == 0x7F)
            c = ' ';
    // Cut on a character boundary: the text is UTF-8.
    if (t.size() > massimo) {
        // `n` counts characters while `i` moves over bytes, so an accented letter of two bytes
        // uses up one place.
        std::size_t n = 0, i = 0;
        while (i < t.size() && n < massimo) {
            unsigned char c = t[i];
            i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            ++n;
        }
        // A broken last sequence can carry `i` past the end, and resize would then lengthen the
        // text; min prevents it.
        t.resize(std::min(i, t.size()));
    }
    return t;
}

// Writes a receipt line in the neutral language. Article PANE, VAT id 2, price 12.50 and quantity
// 1.5 give "DISP,:PANE;SALE, N2,P1250,Q1.5;". ID_AAA -1 takes the memo as description, a positive
// id the article, and other values leave it empty. On type 3 the category and code go in front of
// the article name.
std::string ComponiRiga(int tipo, const TRigaEcr& r) {
    std::string d;
    if (r.ID_AAA == -1) d = r.MEMO;
    else if (r.ID_AAA > 0 && tipo == 3) d = r.CATEGORIA.substr(0, 7) + " " + Trim(r.CODA) + " " + "\r\n" + r.articolo;
    else if (r.ID_AAA > 0) d = r.articolo;
    // Type 3 has room for 40 characters, the others get 16. The cleaning also turns the control
    // characters of the type 3 description into blanks, so the command stays on one line.
    d = DescrizioneEcr(d, tipo == 3 ? 40 : 16);
    // Raw has four decimals, so dividing by 100 gives cents: 12.50 is 125000 raw and 1250 cents.
    const std::int64_t cent = Arrotonda2(static_cast<long double>(r.PREZZOIVATO.ToDouble())).Raw() / 100;
    std::string c = "DISP,:" + d + ";SALE, N" + std::to_string(r.ID_IVA) + ",P" + std::to_string(cent) + ",Q" +
                    Decimale(r.QUANTITA, '.') + ";";
    const std::string s = Trim(r.SCONTO);
    // A blank discount or "0" adds no DISC record; "10" adds "DISC, %10".
    if (!s.empty() && s != "0") c += "DISC, %" + DescrizioneEcr(s, 20);
    return c;
}

// Numbers not listed, 1 among them, count as cash.
std::string ComandoIncasso(int tipo) {
    switch (tipo) {
        case 0: return "OPEN";
        case 2: return "CARD";
        case 3: return "CHEQ";
        default: return "CASH";
    }
}

std::vector<std::string> ComandiChiusura(const std::vector<TPagamentoEcr>& pagamenti) {
    // One closing per register tender, in the payments' order, cash last: the
    // register gives change only on it.
    std::vector<std::pair<std::string, zel::Currency>> v;
    for (const TPagamentoEcr& p : pagamenti) {
        // A zero payment must not get a place in the list: as the last one it would become the
        // closing that takes the rest.
        if (p.cifra.IsZero()) continue;
        std::string k = ComandoIncasso(p.tipo);
        if (k == "OPEN") k = "CASH";  // the drawer is no means of payment
        auto it = std::find_if(v.begin(), v.end(), [&](const auto& x) { return x.first == k; });
        if (it == v.end()) v.emplace_back(k, p.cifra);
        else it->second += p.cifra;
    }
    // The stable form keeps the other tenders in the order of the payments while cash moves to the
    // end.
    std::stable_partition(v.begin(), v.end(), [](const auto& x) { return x.first != "CASH"; });
    // With no payment left, the receipt still needs a closing, and cash is used.
    if (v.empty()) return {"CASH"};
    std::vector<std::string> c;
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::string k = v[i].first;
        // The last closing carries no amount: it pays what is left, so rounding the parts cannot
        // leave a difference open.
        if (i + 1 < v.size()) {
            const std::int64_t r = v[i].second.Raw();
            // Rounds raw units to cents, halves away from zero: 12350 gives 124 and -12350 gives
            // -124.
            k += ",A" + std::to_string(r >= 0 ? (r + 50) / 100 : -((-r + 50) / 100));
        }
        c.push_back(std::move(k));
    }
    return c;
}

// ---------------------------------------------------------------- translation

void TTraduttoreEcr::Inizia() {
    SS1.clear();
    if (Tipo == 6) SS1.push_back("1020;1");
}

// Replaces the file with the gathered records as Windows-1252. A failure throws, and neither
// Traduci nor InviaComando catches it, so it reaches the code that ran the timer tick.
void TTraduttoreEcr::Scrivi(const std::string& file) {
    std::string testo;
    for (const std::string& r : SS1) testo += r + "\r\n";
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("Impossibile scrivere il file " + file);
    f << zel::Utf8ToCp1252(testo);
    // Closing by hand writes out the buffered data, so that a full disk shows up in the check
    // below and not unnoticed in the destructor.
    f.close();
    if (!f) throw std::runtime_error("Impossibile scrivere il file " + file);
}

// Translates the command in place. Types 4 and 7 get the key string to transmit. The file types
// add records to SS1 and leave "End" once the closing has written the batch, or an empty command
// after a part payment. Types below 3, and type 7 on the stateless path, keep the neutral text
// unchanged.
void TTraduttoreEcr::Traduci(std::string& comando) {
    if (Tipo < 3 || (SenzaStato && Tipo == 7)) return;
    std::string k = comando.substr(0, 4), d;
    auto descrizione = [&] {
        const std::size_t fine = comando.find(';');
        // "DISP,:" takes six characters; the description runs from there to the first semicolon.
        d = comando.size() > 6 ? comando.substr(6, fine == std::string::npos ? std::string::npos : fine - 6) : "";
    };
    if (Contiene(comando, "SALE")) {
        if (k == "DISP") {
            descrizione();
            // The description has been saved in `d`, so the DISP part is cut off:
            // "DISP,:PANE;SALE, N2,P1250,Q1;" leaves d "PANE" and a command that starts at SALE.
            k = "SALE";
            const std::size_t i = comando.find(';');
            comando = i == std::string::npos ? std::string() : comando.substr(i + 1, 80);
        }
    } else if (k == "DISP") {
        descrizione();
    }
    // Both tests come after the cut, so an article named DISCO is not taken for a discount.
    const bool vendita = Contiene(comando, "SALE");
    const bool sconto = Contiene(comando, "DISC");

    switch (Tipo) {
        case 3: {
            // The description stands between single quotes in the record, so it may not contain
            // one.
            if (SenzaStato) d = Trim(Togli(d, '\''));
            if (vendita) {
                // The text between two marks; if the second is missing, it runs to the end of the
                // command.
                auto tra = [&](const std::string& da, const std::string& a) {
                    const std::size_t i = comando.find(da);
                    if (i == std::string::npos) return std::string();
                    const std::size_t j = comando.find(a, i + da.size());
                    return comando.substr(i + da.size(), j == std::string::npos ? std::string::npos : j - i - da.size());
                };
                const std::string R = tra(", N", ",");
                std::string p = tra(",P", ",");
                const std::string Q = tra(",Q", ";");
                const std::size_t pv = comando.find(';');
                const std::string resto = pv == std::string::npos ? std::string() : comando.substr(pv + 1, 40);
                if (p.size() == 1) p = "00" + p;
                else if (p.size() == 2) p = "0" + p;
                p = Prezzo(p, 3);
                // Quantity 1 is left out of the record. A negative one loses its sign and becomes
                // a STORNO: "-2" gives QTY=2 with STORNO at the end.
                if (Q == "1") SS1.push_back("VEND REP=" + R + ",PREZZO=" + p + ",DES='" + d + "' ;");
                else if (!Q.empty() && Q[0] == '-')
                    SS1.push_back("VEND REP=" + R + ",QTY=" + Q.substr(1) + ",PREZZO=" + p + ",DES='" + d + "',STORNO ;");
                else SS1.push_back("VEND REP=" + R + ",QTY=" + Q + ",PREZZO=" + p + ",DES='" + d + "' ;");
                // "DISC, %" is seven characters long, so "DISC, %10" gives "10".
                if (resto.substr(0, 4) == "DISC") SS1.push_back("PERCA ALIQ=" + (resto.size() > 7 ? resto.substr(7, 40) : "") + " ;");
            } else if ((k == "CASH" || k == "CARD" || k == "CHEQ") && !ImportoChiusura(comando).empty()) {
                // A part of the payment: its tender and amount; the receipt goes on.
                const std::string t = k == "CASH" ? "1" : k == "CARD" ? ChiusuraCartaTipo3.substr(8, 1) : "3";
                // "CHEQ,A1000;" gives "CHIUS T=3, IMP=10.00 ;". The batch is not written yet,
                // because the final closing is still to come.
                SS1.push_back("CHIUS T=" + t + ", IMP=" + Prezzo(ImportoChiusura(comando), 3) + " ;");
                comando.clear();
            } else if (k == "CASH" || k == "CARD" || k == "CHEQ") {
                const bool carta = k == "CARD";
                SS1.push_back(k == "CASH" ? "CHIUS T=1  ;" : carta ? ChiusuraCartaTipo3 : "CHIUS T=3  ;");
                // Inserting at the front works backwards: CLEAR, put in last, becomes the first
                // record and CHIAVE REG the second, ahead of the sales.
                SS1.insert(SS1.begin(), "CHIAVE REG   ;");
                SS1.insert(SS1.begin(), "CLEAR        ;");
                if (carta && !SenzaStato && !IDLotteria.empty()) {
                    // Position 2 is right behind CLEAR and CHIAVE REG. Here too the order is
                    // reversed, so TERM=167 comes before the code. The code is then cleared so
                    // that the next receipt does not carry it.
                    SS1.insert(SS1.begin() + 2, "INP ALFA=" + IDLotteria + ", TERM=145 ;");
                    SS1.insert(SS1.begin() + 2, "INP TERM=167 ;");
                    IDLotteria.clear();
                }
                // The list is emptied after the write; if the write throws, the records are still
                // there.
                Scrivi(Cartella + "Scontrino.txt");
                SS1.clear();
                comando = "End";
            }
            break;
        }
        case 4:
        case 7: {
            if (k == "DISP" && !vendita) {
                // The ending 2% matters later: the receive step recognises it and leaves such a
                // text without arming the next transmission.
                comando = "\"" + d.substr(0, 22) + "\"1%\"\"2%";
            } else if (vendita) {
                TCampiVendita c = CampiVendita(comando);
                // A discount follows the sale on the same line: "10" gives "10*1M".
                const std::string s = sconto ? Sconto(comando, 20) + "*1M" : "";
                std::string p = c.p, q = c.q;
                auto pad = [](std::string v) { return v.size() == 1 ? "00" + v : v.size() == 2 ? "0" + v : v; };
                const bool pm = Contiene(p, "-"), qm = Contiene(q, "-");
                // The stateless path keeps signs as they come; the branches for negative values
                // below belong to the path with state.
                if (SenzaStato || (!pm && !qm)) {
                    // PANE, department 2, 12.50, quantity 1.5 and discount 10 give
                    // "PANE"1.5*1250H2R10*1M, with the name in quotes. Without a quantity the
                    // multiplier is left out.
                    comando = "\"" + d + "\"" + (q.empty() ? "" : q + "*") + pad(p) + "H" + c.R + "R" + s;
                } else if (pm && !qm) {
                    // A negative price is sent as one total without description or department:
                    // -500 with quantity 2 gives "=1000H4M".
                    comando = "=" + ImportoCentesimi(Togli(p, '-'), q) + "H4M";
                } else {
                    p = Togli(p, '-');
                    q = Togli(q, '-');
                    // For a negative quantity type 4 repeats the whole line without signs behind
                    // "9M", while type 7 sends the total as above.
                    if (Tipo == 4) comando = "9M\"" + d + "\"" + q + "*" + pad(p) + "H" + c.R + "R";
                    else comando = "=" + ImportoCentesimi(p, q) + "H4M";
                }
            } else if (k == "CASH" || k == "CARD" || k == "CHEQ") {
                // A part of the payment carries its amount before the tender key.
                const std::string importo = ImportoChiusura(comando);
                // "CASH;" gives "1T" and ends the receipt; "CHEQ,A1000;" gives "1000H2T" and
                // leaves it open.
                comando = (importo.empty() ? "" : importo + "H") + (k == "CASH" ? "1T" : k == "CARD" ? "3T" : "2T");
            } else if (k == "OPEN") comando = "a";
            break;
        }
        case 5: {
            if (vendita) {
                TCampiVendita c = CampiVendita(comando);
                std::string q = c.q.empty() ? "1" : c.q;
                const int r = static_cast<int>(Intero(c.R));
                // The rate is looked up by department number; without a lookup function it is 0.
                const zel::Currency aliq = Aliquota ? Aliquota(r) : zel::Currency();
                const std::string V = Decimale(aliq, ',');
                // The slash separates the fields of this record, so one inside the description has
                // to be replaced.
                for (char& ch : d)
                    if (ch == '/') ch = '\\';
                const std::int64_t p = Intero(c.p);
                // Dropping the point spoils the size of the quantity (1.5 becomes 15) but not its
                // sign. The product is used just to tell a positive sale from a zero or negative
                // one.
                const std::int64_t qs = Intero(Togli(q, '.'));
                if (qs * p < 1) {
                    // Here the true amount is computed, cut to whole cents and stripped of its
                    // sign: quantity -2 at 500 cents gives "10.00" in a record of kind 4.
                    const zel::Currency a = zel::Currency::Parse(q) * p;
                    std::int64_t cent = a.Raw() / zel::Currency::Scale;
                    if (cent < 0) cent = -cent;
                    SS1.push_back("4/" + Prezzo(std::to_string(cent), 3) + "/" + d + "//4/1/1/");
                } else {
                    // PANE, quantity 1.5, 12.50, department 2 and a rate of 22 give
                    // "3/S/PANE//1.5/12.50/2/22/".
                    SS1.push_back("3/S/" + d + "//" + q + "/" + Prezzo(std::to_string(p), 3) + "/" + c.R + "/" + V + "/");
                }
                if (sconto) SS1.push_back("4/" + Sconto(comando, 4) + "///0/0/0/");
            } else if (k == "CASH" || k == "CARD" || k == "CHEQ") {
                const std::string importo = ImportoChiusura(comando);
                // An amount of 0.00 stands for the closing that pays what is left.
                SS1.push_back(std::string("5/") + (k == "CASH" ? "1" : k == "CARD" ? "2" : "3") + "/" +
                              (importo.empty() ? "0.00" : Prezzo(importo, 3)) + "////");
                if (!importo.empty()) {
                    comando.clear();  // a part of the payment: the receipt goes on
                    break;
                }
                Scrivi(Cartella + "Scontrino.txt");
                SS1.clear();
                comando = "End";
            }
            break;
        }
        case 6: {
            if (comando.empty() || comando == "DISP,:0 ;") {
                // Assigning the list drops the records gathered so far: the file gets this one
                // record, and a new batch is begun at once.
                SS1 = {"1029;1"};
                Scrivi(FileComandiOli);
                Inizia();
            } else if (vendita) {
                TCampiVendita c = CampiVendita(comando);
                std::string q = c.q.empty() ? "1" : c.q;
                for (char& ch : q)
                    if (ch == '.') ch = ',';
                // Cents times 100 are raw units: 1250 becomes 125000, which Decimale writes as
                // "12,5" because it drops trailing zeros.
                const zel::Currency prezzo = zel::Currency::FromRaw(Intero(c.p) * 100);
                SS1.push_back("1021;1;1;" + c.R + ";;;" + d + ";" + Decimale(prezzo, ',') + ";" + q);
                if (sconto) SS1.push_back("1327 ; ; " + Sconto(comando, 20) + "%");
            } else if (k == "CASH" || k == "CARD" || k == "CHEQ") {
                const std::string importo = ImportoChiusura(comando);
                const std::string pagamento = k == "CASH" ? "1030;1;1;" : k == "CARD" ? "1030;4;1;" : "1030;2;1;";
                if (!importo.empty()) {
                    // A part of the payment: its amount in the record; the receipt goes on.
                    SS1.push_back(pagamento + Decimale(zel::Currency::FromRaw(Intero(importo) * 100), ','));
                    comando.clear();
                    break;
                }
                SS1.push_back(pagamento);
                SS1.push_back(k == "CHEQ" ? "1029;1 " : "1029;1");
                Scrivi(FileComandiOli);
                // The next receipt needs its opening record, so the list is started again here and
                // not just emptied.
                Inizia();
                comando = "End";
            }
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------- TEcr

TEcr::TEcr(int nCom, int tipo, std::function<void(const std::string&)> avviso, std::string libreria)
    : nCom_(nCom), tipo_(tipo), avviso_(std::move(avviso)) {
    Traduttore.Tipo = tipo;
    // The handlers hold `this`, so the object must stay at the same address while its timers can
    // fire.
    RxTimer.OnTimer = [this] { RxTimerTimer(); };
    TxTimer.OnTimer = [this] { TxTimerTimer(); };
    // The driver is loaded for types 0 and 1 when a path is given. Otherwise sl_ stays null and
    // the operations report -14.
    if ((tipo == 0 || tipo == 1) && !libreria.empty()) sl_ = std::make_unique<TLibreriaSl>(libreria);
}

// Detaches the handlers first, so that a tick during destruction finds nothing to call.
TEcr::~TEcr() {
    RxTimer.OnTimer = nullptr;
    TxTimer.OnTimer = nullptr;
}

void TEcr::Errore(const std::string& t) {
    if (avviso_) avviso_(t);
}

// Returns 0 when the register can be used, the signed driver code on types 0 and 1, or 1 when the
// serial port fails. Type 2 gives its notice and still returns 0, so selling goes on.
int TEcr::ApriPorta() {
    switch (tipo_) {
        case 0:
        case 1: {
            // Port 0 means that the driver is not opened; ChiudiPorta skips it in the same way.
            if (nCom_ == 0) return 0;
            const int s = sl_ ? sl_->Open(nCom_) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Open, s);
            if (!e.empty()) {
                Errore(e);
                return static_cast<std::int8_t>(s & 0xFF);
            }
            return 0;
        }
        case 2:
            Errore("Il registratore di cassa \"NCR 2190\" non riceve gli scontrini da questo programma: "
                   "gli scontrini vengono salvati senza essere inviati al registratore");
            return 0;
        case 3:
        case 5:
        case 6: Traduttore.Inizia(); return 0;
        case 4:
        case 7: {
            ComPort.ComNumber = nCom_;
            const std::string e = ComPort.Apri();
            if (!e.empty()) {
                Errore("Xon/Xoff Custom errore apertura porta\r\n" + e);
                return 1;
            }
            return 0;
        }
        default: return 0;
    }
}

// For the file types closing drops the records of a receipt whose closing has not come, so they
// never reach the file.
int TEcr::ChiudiPorta() {
    switch (tipo_) {
        case 0:
        case 1:
            if (nCom_ != 0 && sl_) {
                const int s = sl_->Close(nCom_);
                const std::string e = ErroreSl(TOperazioneSl::Close, s);
                if (!e.empty()) {
                    Errore(e);
                    return static_cast<std::int8_t>(s & 0xFF);
                }
            }
            return 0;
        case 3:
        case 5:
        case 6: Traduttore.SS1.clear(); return 0;
        case 4:
        case 7: ComPort.Chiudi(); return 0;
        default: return 0;
    }
}

// Needs riga_ to be a valid index. On types 4 and 7 the line is translated and scheduled at once;
// for the others comando_ keeps the neutral text and the caller sends it.
void TEcr::ComponiRigaCorrente() {
    comando_ = ComponiRiga(tipo_, righe_[riga_]);
    if (tipo_ == 4 || tipo_ == 7) InviaComando(comando_);
}

void TEcr::StampaScontrino(const std::string& cassa, const std::vector<TRigaEcr>& righe, bool salva) {
    StampaScontrino(std::vector<std::string>{cassa}, righe, salva);
}

// Starts a receipt and returns; the remaining lines, the payments and the drawer follow one per
// tick in TxTimerTimer. The rows are copied, so the caller's list may change meanwhile.
void TEcr::StampaScontrino(const std::vector<std::string>& chiusure, const std::vector<TRigaEcr>& righe, bool salva) {
    righe_ = righe;
    if (!salva) {
        // Without saving, type 6 sends the current command; when that is empty, the translator
        // writes its one-record file and begins a new batch.
        if (tipo_ == 6) InviaComando(comando_);
        return;
    }
    // Records of a receipt whose closing never came do not precede this one's.
    if (tipo_ == 3 || tipo_ == 5 || tipo_ == 6) Traduttore.Inizia();
    comando2_.clear();
    mandaScontrino_ = true;
    newScontrino_ = apriCassetto_ = false;
    chiusure_ = chiusure.empty() ? std::vector<std::string>{"CASH"} : chiusure;
    chiusura_ = 0;
    riga_ = 0;
    // These types send nothing, so the receipt is finished at once.
    if (tipo_ == -1 || tipo_ == 2) {
        mandaScontrino_ = false;
        comando_.clear();
        if (OnNuovoScontrino) OnNuovoScontrino();
        return;
    }
    if (righe_.empty()) comando_.clear();
    else ComponiRigaCorrente();
    // Types 4 and 7 were already scheduled by ComponiRigaCorrente; a second call would translate
    // the translated text again. With no rows the transmit tick goes straight to the payments.
    if (tipo_ != 4 && tipo_ != 7) {
        if (comando_.empty()) TxTimer.SetEnabled(true);
        else InviaComando(comando_);
    }
}

namespace {

// What a driver-library register takes in one write: type 0 gets the text before
// its next sale or discount record and keeps the rest for the next write; type 1
// gets the whole command.
std::string ParteDaInviareSl(int tipo, std::string& comando) {
    std::string invio = comando;
    if (tipo == 0) {
        std::size_t i = comando.find("SALE");
        // A record at position 0 is the one to send now, so the search moves on to the next.
        // "DISP,:PANE;SALE, N2,P1250,Q1;DISC, %10" goes out in three writes: the text, the sale,
        // the discount.
        if (i == std::string::npos || i < 1) i = comando.find("DISC");
        if (i != std::string::npos && i >= 1) {
            invio = comando.substr(0, i);
            comando = comando.substr(i, 80);
            return invio;
        }
    }
    comando.clear();
    return invio;
}

}  // namespace

// Translates the command and arms the timer that continues. Nothing is transmitted here, except
// that the file types may write their file during translation. The first step comes after 10 ms;
// Tx and Rx then set 50.
int TEcr::InviaComando(std::string& comando) {
    TxTimer.SetInterval(10);
    RxTimer.SetInterval(10);
    Traduttore.Traduci(comando);
    switch (tipo_) {
        case 0:
        // Driver types begin by reading: the write waits until Rx has seen the register answer
        // SYN.
        case 1: RxTimer.SetEnabled(true); break;
        case 4:
        case 7: TxTimer.SetEnabled(true); break;
        case 3:
        case 5:
        case 6:
            // The records are in the list; the next step follows while the receipt is
            // going out (after its closing too, so the drawer and the end of it come).
            comando.clear();
            if (mandaScontrino_) TxTimer.SetEnabled(true);
            break;
        default: break;
    }
    return 0;
}

// Sends one command and leaves the transmit timer off, so the next one waits for the receive tick.
void TEcr::Tx(std::string& comando) {
    TxTimer.SetEnabled(false);
    TxTimer.SetInterval(50);
    RxTimer.SetInterval(50);
    switch (tipo_) {
        case 0:
        case 1: {
            // On type 0 the part not yet sent stays in `comando`, and the next transmit tick finds
            // it there.
            const std::string invio = ParteDaInviareSl(tipo_, comando);
            const int s = sl_ ? sl_->Write(nCom_, invio) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Write, s);
            if (!e.empty()) {
                Errore(e);
                // Leaving here arms no further tick, so the receipt stops at the failed command.
                return;
            }
            if (!invio.empty()) RxTimer.SetEnabled(true);
            break;
        }
        case 3:
            if (!Contiene(comando, "CHIUS")) {
                Errore(comando);
                TxTimer.SetEnabled(true);
            }
            break;
        case 4:
        case 7:
            if (!ComPort.PutString(comando)) {
                Errore("Xon/Xoff Custom errore di trasmissione");
                return;
            }
            RxTimer.SetEnabled(true);
            break;
        case 5:
        case 6: RxTimer.SetEnabled(true); break;
        default: break;
    }
}

// Ends the wait after a transmission. For types 4 and 7 nothing is read from the line: the tick is
// a pause that clears the sent command and lets the next one go.
void TEcr::Rx(std::string& comando) {
    RxTimer.SetEnabled(false);
    TxTimer.SetInterval(50);
    RxTimer.SetInterval(50);
    switch (tipo_) {
        case 0:
        case 1: {
            std::string r;
            const int s = sl_ ? sl_->Read(nCom_, r) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Read, s);
            if (!e.empty()) {
                Errore(e);
                return;
            }
            // SYN with status 0 means ready for the next write. Another non-empty answer is polled
            // again, while an empty one arms nothing.
            if (r.rfind("SYN", 0) == 0 && s == 0) TxTimer.SetEnabled(true);
            else if (!r.empty()) RxTimer.SetEnabled(true);
            break;
        }
        case 3: TxTimer.SetEnabled(false); break;
        case 4:
        case 7:
            // A closing ends the sequence; other commands are cleared and the next step is armed.
            // A text ending in 2% is left in place and arms nothing.
            if (Chiusura(comando)) {
                TxTimer.SetEnabled(false);
                comando.clear();
            } else if (comando.size() < 2 || comando.compare(comando.size() - 2, 2, "2%") != 0) {
                comando.clear();
                TxTimer.SetEnabled(true);
            }
            break;
        default: break;
    }
}

// Takes one step of the receipt per tick, in this order: remaining rows, points message, part
// payments, final closing, drawer, end. A command still pending is finished before a new step is
// chosen.
void TEcr::TxTimerTimer() {
    TxTimer.SetEnabled(false);
    // The command set aside for the lottery code below comes back here and goes out as if nothing
    // had come between.
    if (!comando2_.empty()) {
        comando_ = comando2_;
        comando2_.clear();
    }
    if (comando_.empty()) {
        if (!mandaScontrino_) return;
        const bool fileBased = tipo_ == 3 || tipo_ == 5 || tipo_ == 6;
        if (riga_ + 1 < righe_.size()) {
            ++riga_;
            ComponiRigaCorrente();
        } else if (newScontrino_) {
            mandaScontrino_ = false;
            if (OnNuovoScontrino) OnNuovoScontrino();
            return;
        } else if (ShoppingPlus && !SaldoPuntiShoppingPlus.empty() && SaldoPuntiShoppingPlus != "0" &&
                   (tipo_ == 4 || tipo_ == 7)) {
            comando_ = VecchioSaldoPuntiShoppingPlus.empty()
                           ? "\"RICHIEDI LA TESSERA, AVRESTI " + SaldoPuntiShoppingPlus + "pt.\"@40F"
                           : "\"SALDO PUNTI " + VecchioSaldoPuntiShoppingPlus + "+" + DocumentoSaldoPuntiShoppingPlus +
                                 "=" + SaldoPuntiShoppingPlus + "\"@40F";
            InviaComando(comando_);
            // Setting "0" makes the condition above false, so the message goes out once and the
            // next tick reaches the payments.
            SaldoPuntiShoppingPlus = "0";
        } else if (!apriCassetto_ && chiusura_ + 1 < chiusure_.size()) {
            // A part of a payment in several kinds: the next step takes the next one.
            comando_ = chiusure_[chiusura_++] + ";";
            if (tipo_ == 4 || tipo_ == 7) InviaComando(comando_);
        } else if (!apriCassetto_) {
            SaldoPuntiShoppingPlus.clear();
            comando_ = chiusure_[chiusura_] + ";";
            // Makes the next tick open the drawer instead of closing the receipt a second time.
            apriCassetto_ = true;
            if (tipo_ == 4 || tipo_ == 7) {
                InviaComando(comando_);
                newScontrino_ = true;
                apriCassetto_ = false;
                // The register closes the receipt itself: nothing follows the closing.
                mandaScontrino_ = false;
                // The closing is still in comando_ at this point and is written further down in
                // this same tick, so a handler that starts another receipt here would overwrite
                // it.
                if (OnNuovoScontrino) OnNuovoScontrino();
            }
        } else {
            SaldoPuntiShoppingPlus.clear();
            comando_ = "OPEN;";
            // Lets the tick after the drawer command end the receipt.
            newScontrino_ = true;
            apriCassetto_ = false;
            if (tipo_ == 4 || tipo_ == 7) {
                InviaComando(comando_);
                if (OnNuovoScontrino) OnNuovoScontrino();
            }
        }
        (void)fileBased;
    }
    if (comando_.empty()) return;
    if (tipo_ == 3 || tipo_ == 5 || tipo_ == 6) {
        // File types go through the translator, which stores the records, empties the command and
        // arms the next tick.
        InviaComando(comando_);
    } else if ((tipo_ == 4 || tipo_ == 7) && !Traduttore.IDLotteria.empty()) {
        // The lottery code has to go ahead of the pending command, which waits in comando2_ until
        // the next tick. Clearing the code sends it once per receipt.
        comando2_ = comando_;
        comando_ = "\"" + Traduttore.IDLotteria + "\"" + (tipo_ == 4 ? "@37F" : "@39F");
        Traduttore.IDLotteria.clear();
        Tx(comando_);
    } else {
        Tx(comando_);
    }
}

void TEcr::RxTimerTimer() { Rx(comando_); }

// This and the calls below pass a local string to Tx, because Tx may change its argument; comando_
// is left alone.
void TEcr::CopiaUltimoScontrino() {
    std::string c = "1T";
    Tx(c);
}
void TEcr::ApriCassetto() {
    // The file types cannot open the drawer on its own, as they act through a whole batch.
    if (tipo_ != 0 && tipo_ != 1 && tipo_ != 4 && tipo_ != 7) return;
    std::string c = "OPEN;";
    // Gives "a" on types 4 and 7; types 0 and 1 keep "OPEN;".
    Traduttore.Traduci(c);
    Tx(c);
}
void TEcr::AzzeramentoFiscale() {
    std::string c = "1F";
    Tx(c);
}
void TEcr::NuovoOperatore(int n) {
    std::string c = std::to_string(n) + "O";
    Tx(c);
}
// The operator number is not used: the same key string goes out for every operator.
void TEcr::ChiudiOperatore(int) {
    std::string c = "4f";
    Tx(c);
}

// ---------------------------------------------------------------- the stateless path

namespace {
// Created at first use and shared by all the stateless functions, so one setting applies to every
// till that uses them.
TAmbienteEcr& AmbienteEcr() {
    static TAmbienteEcr a;
    return a;
}
// One translator for the whole stateless path, hence one batch of records at a time.
TTraduttoreEcr& TraduttoreUnita() {
    static TTraduttoreEcr t;
    return t;
}
void AvvisoEcr(const std::string& t) {
    if (AmbienteEcr().Avviso) AmbienteEcr().Avviso(t);
}
void PreparaTraduttore(int tipo) {
    TTraduttoreEcr& t = TraduttoreUnita();
    // A change of type starts a new batch. With the same type the records gathered by earlier
    // calls must survive, since a receipt is translated over many calls.
    if (t.Tipo != tipo) {
        t.Tipo = tipo;
        t.Inizia();
    }
    t.SenzaStato = true;
    t.ChiusuraCartaTipo3 = "CHIUS T=2  ;";
    t.Cartella = AmbienteEcr().Cartella;
    t.FileComandiOli = AmbienteEcr().FileComandiOli;
    const auto aliquota = AmbienteEcr().Aliquota;
    t.Aliquota = aliquota;
}
}  // namespace

// Replaces the whole environment, fields left at their defaults included. The driver library is
// used through a plain pointer, so its owner must keep it alive.
void ImpostaAmbienteEcr(TAmbienteEcr amb) { AmbienteEcr() = std::move(amb); }

int EcrApriComunicazione(TComPort& porta, int n, int tipo) {
    switch (tipo) {
        case 0:
        case 1: {
            if (n == 0) return 0;
            TLibreriaSl* l = AmbienteEcr().Libreria;
            const int s = l ? l->Open(n) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Open, s);
            if (!e.empty()) {
                AvvisoEcr(e);
                return static_cast<std::int8_t>(s & 0xFF);
            }
            return 0;
        }
        case 2:
            AvvisoEcr("Il registratore di cassa \"NCR 2190\" non riceve gli scontrini da questo programma: "
                      "gli scontrini vengono salvati senza essere inviati al registratore");
            return 0;
        case 3:
        case 5:
        case 6:
            // -2 matches none of the types handled here, so PreparaTraduttore sees a change and
            // starts a new batch even when the type is the same as before.
            TraduttoreUnita().Tipo = -2;
            PreparaTraduttore(tipo);
            return 0;
        case 4:
            porta.ComNumber = n;
            // A port that fails gives 1 without a notice; the reason is left in the port's trace.
            return porta.Apri().empty() ? 0 : 1;
        default: return 0;
    }
}

int EcrChiudiComunicazione(TComPort& porta, int n, int tipo) {
    switch (tipo) {
        case 0:
        case 1:
            if (n != 0 && AmbienteEcr().Libreria) {
                const int s = AmbienteEcr().Libreria->Close(n);
                const std::string e = ErroreSl(TOperazioneSl::Close, s);
                if (!e.empty()) {
                    AvvisoEcr(e);
                    return static_cast<std::int8_t>(s & 0xFF);
                }
            }
            return 0;
        case 3:
        case 5:
        case 6: TraduttoreUnita().SS1.clear(); return 0;
        case 4: porta.Chiudi(); return 0;
        default: return 0;
    }
}

// Changes the command in place, leaving types below 3 and type 7 as they are. During the register
// test a type 4 sale such as 1*1250H2R gets "1T" added, unless it already ends with it.
void EcrTraduciComando(int tipo, std::string& comando) {
    if (tipo < 3 || tipo == 7) return;
    PreparaTraduttore(tipo);
    TraduttoreUnita().Traduci(comando);
    // The register test closes every test line by itself.
    if (tipo == 4 && AmbienteEcr().TestRegistratore && comando.find('H') != std::string::npos &&
        comando.find('R') != std::string::npos && comando.rfind("1T") != comando.size() - 2)
        comando += "1T";
}

// The counterpart of TEcr::InviaComando, with the command and timers held by the caller. Type 7
// sets the intervals and stops there.
int EcrInviaComando(int tipo, std::string& comando, TTimerEcr& rx, zel::Currency, TTimerEcr& tx) {
    tx.SetInterval(10);
    rx.SetInterval(10);
    if (tipo == 7) return 0;
    EcrTraduciComando(tipo, comando);
    switch (tipo) {
        case 0:
        case 1: rx.SetEnabled(true); break;
        case 4: tx.SetEnabled(true); break;
        case 3:
        case 5:
        case 6: {
            const bool fine = comando.empty() || comando == "End";
            comando.clear();
            // The caller's sequence goes on after a closed batch too.
            (void)fine;
            // Armed after part payments and finished batches alike; the caller's own tick decides
            // when the receipt is over.
            tx.SetEnabled(true);
            break;
        }
        default: break;
    }
    return 0;
}

void EcrTrasmetti(TComPort& porta, int n, std::string& comando, std::string&, TTimerEcr& tx, TTimerEcr& rx, int tipo) {
    tx.SetEnabled(false);
    tx.SetInterval(50);
    rx.SetInterval(50);
    switch (tipo) {
        case 0:
        case 1: {
            // On type 0 `comando` keeps the remainder, so the caller must transmit again until it
            // is empty.
            const std::string invio = ParteDaInviareSl(tipo, comando);
            TLibreriaSl* l = AmbienteEcr().Libreria;
            const int s = l ? l->Write(n, invio) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Write, s);
            if (!e.empty()) {
                AvvisoEcr(e);
                // No timer is armed after a failure, so the caller's sequence stops here.
                return;
            }
            if (!invio.empty()) rx.SetEnabled(true);
            break;
        }
        case 3:
            if (!Contiene(comando, "CHIUS")) {
                AvvisoEcr(comando);
                // The text has been shown as a notice; clearing it keeps the next tick from
                // showing it again.
                comando.clear();
                tx.SetEnabled(true);
            }
            break;
        case 4:
            if (!porta.PutString(comando)) {
                AvvisoEcr("Xon/Xoff Custom errore di trasmissione");
                return;
            }
            rx.SetEnabled(true);
            break;
        case 5:
        case 6: rx.SetEnabled(true); break;
        default: break;
    }
}

// The counterpart of TEcr::Rx. The driver's answer is left in `risposta` for the caller.
void EcrRicevi(TComPort&, int n, std::string& comando, std::string& risposta, TTimerEcr& tx, TTimerEcr& rx, int tipo) {
    rx.SetEnabled(false);
    tx.SetInterval(50);
    rx.SetInterval(50);
    switch (tipo) {
        case 0:
        case 1: {
            TLibreriaSl* l = AmbienteEcr().Libreria;
            const int s = l ? l->Read(n, risposta) : -14;
            const std::string e = ErroreSl(TOperazioneSl::Read, s);
            if (!e.empty()) {
                AvvisoEcr(e);
                return;
            }
            if (risposta.rfind("SYN", 0) == 0 && s == 0) tx.SetEnabled(true);
            else if (!risposta.empty()) rx.SetEnabled(true);
            break;
        }
        case 3: tx.SetEnabled(false); break;
        case 4:
            // The second test covers sales that carry their own closing, as in the register test:
            // Chiusura compares the whole string and would miss them.
            if (Chiusura(comando) || (comando.size() >= 2 && comando.compare(comando.size() - 2, 2, "1T") == 0)) {
                tx.SetEnabled(false);
                comando.clear();
            } else if (comando.size() < 2 || comando.compare(comando.size() - 2, 2, "2%") != 0) {
                comando.clear();
                // During the register test no next step is armed, so each test line stands by
                // itself.
                if (!AmbienteEcr().TestRegistratore) tx.SetEnabled(true);
            }
            break;
        default: break;
    }
}

}  // namespace zelvora
