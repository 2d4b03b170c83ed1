/*
 * Drives a fiscal register over a serial line as a state machine fed with bytes. Invia records the
 * kind of request in Komm and writes the frame; the received bytes go through RiceviCaratteri,
 * which rebuilds frames in `buffer`, and each valid one reaches Gestisci, which reads it according
 * to Komm. For the chained operations Gestisci advances a row counter and sends the next request,
 * so the progress of a sequence lives in members such as RigaAAA, nPLU and RigaIva, not on the
 * stack. A new request replaces Komm, so one must be answered before the next is sent. The rest
 * reads the shop database and the SQLite command catalogue to build the requests and store the
 * answers.
 */
#include "app/pos/U_Micrelec.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/pos/U_Ecr.h"
#include "app/pos/U_OperatoreCassa.h"
#include "app/pos/internal/VelocitaSeriale.h"
#include "platform/core/Encoding.h"
#include "platform/db/Connection.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

// Goes from the scaled integer straight to long double, so that a price calculation is rounded
// once, at its end.
long double LD(Currency c) { return static_cast<long double>(c.Raw()) / Currency::Scale; }

// Answers may be shorter than expected: a missing field reads as empty text instead of indexing
// past the end.
std::string Campo(const std::vector<std::string>& c, std::size_t i) { return i < c.size() ? c[i] : std::string(); }

// "/" ends a field on the register: descriptions carry "\" in its place.
std::string SenzaBarre(std::string s, std::size_t massimo) {
    // The cut is made on the CP1252 form, where a character is one byte, so an accented letter
    // counts as one and is not split in the middle as a cut on UTF-8 could do.
    for (char& ch : s)
        if (ch == '/') ch = '\\';
    return zel::Cp1252ToUtf8(zel::Utf8ToCp1252(s).substr(0, massimo));
}

// std::stoul stops quietly at the first character it cannot use, so the end position is compared
// with the length: "0G" is refused instead of being read as 0. The exception is caught in
// Gestisci.
unsigned Esadecimale(const std::string& s) {
    std::size_t fine = 0;
    const unsigned long v = std::stoul(s, &fine, 16);
    if (fine != s.size()) throw std::invalid_argument("'" + s + "' non è un numero esadecimale");
    return static_cast<unsigned>(v);
}

}  // namespace

// The sum is taken over CP1252 bytes, the form in which Invia sends the data, and wraps at 256
// before the modulo. For "x/7/0/0" the bytes add up to 412, which wraps to 156 and gives "56".
std::string CalcolaChecksum(std::string_view dati) {
    std::uint8_t somma = 0;
    for (const char ch : zel::Utf8ToCp1252(dati)) somma = static_cast<std::uint8_t>(somma + static_cast<std::uint8_t>(ch));
    const int r = somma % 100;
    return std::string(1, static_cast<char>('0' + r / 10)) + static_cast<char>('0' + r % 10);
}

// The result is still UTF-8 and Invia converts it as a whole; STX, ETX and the checksum digits are
// ASCII and come through unchanged.
std::string ComponiFrame(std::string_view dati) {
    return std::string(1, MicrelecSTX) + std::string(dati) + CalcolaChecksum(dati) + MicrelecETX;
}

bool ControllaChecksum(std::string_view testo) {
    // Without this test the subtraction below would wrap around for a text shorter than two
    // characters.
    if (testo.size() < 2) return false;
    return CalcolaChecksum(testo.substr(0, testo.size() - 2)) == testo.substr(testo.size() - 2);
}

std::vector<std::string> CampiRisposta(std::string_view testo) {
    // Starting with one empty field means the result is never empty, and a text ending in "/"
    // yields an empty last field.
    std::vector<std::string> c(1);
    for (const char ch : testo) {
        if (ch == '/') c.emplace_back();
        else c.back() += ch;
    }
    return c;
}

const std::array<std::string, 8>& BitStatoDispositivo() {
    static const std::array<std::string, 8> b = {"Device busy",     "Fatal error",          "Printer paper end",
                                                 "Printer timeout", "Printer offline",      "(Reserverd set to zero)",
                                                 "Fiscal Physical unit offline", "(Reserverd set to zero)"};
    return b;
}
const std::array<std::string, 8>& BitStatoFiscale() {
    static const std::array<std::string, 8> b = {"Euro Mode active", "Day is open", "Transaction (Receipt open)",
                                                 "(Reserved)",       "Transaction in Payment", "Cash in open",
                                                 "Cash out is open", "Fiscal file full"};
    return b;
}
// The position in this list is the speed index that Apri takes, so its table of constants must
// keep the same order and length.
const std::vector<std::string>& VelocitaMicrelec() {
    static const std::vector<std::string> v = {"1200", "2400", "4800", "9600", "19200", "28800", "57600", "115200"};
    return v;
}

// ---------------------------------------------------------------- the line

TLineaMicrelec::~TLineaMicrelec() { Chiudi(); }

// fd_ is set only once the port is fully configured, so Aperta() does not report a half-prepared
// line. A line already open is closed first, even if the new port then proves invalid.
std::string TLineaMicrelec::Apri(int porta, int velocita) {
    // Index 5 stands for 28800: it gets B19200 as a valid constant for tcsetattr, and
    // ImpostaVelocitaSeriale then sets the real speed.
    static const speed_t velocita_[] = {B1200, B2400, B4800, B9600, B19200, B19200, B57600, B115200};
    Chiudi();
    const std::string dev = DispositivoSeriale(porta);
    if (dev.empty()) return "Porta " + std::to_string(porta) + " non valida";
    if (velocita < 0 || velocita > 7) return "Velocità non valida";
    // O_NONBLOCK keeps both the open and later reads from waiting, which Leggi depends on to
    // return when the line is empty. O_NOCTTY stops the port from becoming the process's
    // controlling terminal.
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return dev + ": " + std::strerror(errno);
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);  // 8 bits, no parity, no flow control
        // CLOCAL ignores the modem control lines, CREAD enables the receiver, and clearing CSTOPB
        // gives one stop bit.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CSTOPB;
        ::cfsetispeed(&t, velocita_[velocita]);
        ::cfsetospeed(&t, velocita_[velocita]);
        // 28800 has no POSIX constant: the kernel is given the exact speed.
        if (::tcsetattr(fd, TCSANOW, &t) == 0 &&
            (velocita != 5 || internal::ImpostaVelocitaSeriale(fd, 28800))) {
            fd_ = fd;
            return {};
        }
    }
    // The message is built before the close, which could overwrite errno.
    const std::string e = dev + ": " + std::strerror(errno);
    ::close(fd);
    return e;
}

// Can be called repeatedly: fd_ goes back to -1, so the destructor does not close a descriptor
// number that may since have been reused.
void TLineaMicrelec::Chiudi() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// One write may take just part of the bytes, so the loop goes on from where it stopped. False can
// therefore also mean that the first part of the data has already gone out.
bool TLineaMicrelec::Scrivi(std::string_view b) {
    if (fd_ < 0) return false;
    std::size_t fatto = 0;
    while (fatto < b.size()) {
        const ssize_t n = ::write(fd_, b.data() + fatto, b.size() - fatto);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        fatto += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until nothing is left; on the non-blocking line that shows as an error return from read,
// so the end of data and a real error both simply end the loop.
std::string TLineaMicrelec::Leggi() {
    std::string out;
    if (fd_ < 0) return out;
    char b[512];
    for (;;) {
        const ssize_t n = ::read(fd_, b, sizeof b);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(b, static_cast<std::size_t>(n));
    }
    return out;
}

// ---------------------------------------------------------------- requests

std::string RichiestaPlu(int n, const TArticoloPlu& a) {
    // An item with CODN "123", DES "Pane 1/2", ID_IVA 2 and a price of 1.22 sent as number 1 gives
    // "P/1/123/Pane 1\2/2//1.22/99999/0//". A CODN longer than 8 characters puts the price itself
    // in place of 99999; that test uses the full code, not the one cut to 13.
    const std::string prezzo = a.Listino_Ivato.ToFixed(2);
    const std::string codice = a.CODN.substr(0, 13);
    return "P/" + std::to_string(n) + "/" + codice + "/" + SenzaBarre(a.DES, 20) + "/" + std::to_string(a.ID_IVA) +
           "//" + prezzo + "/" + (a.CODN.size() <= 8 ? std::string("99999") : prezzo) + "/0//";
}

// The rates carry the panel's decimal separator, so a comma becomes a point on a copy before
// parsing, and the comparison is between numbers, not texts. With "4,00", "10,00" and "22,00" as
// the first three, a rate of 22 gives "3". A text that does not parse is skipped.
std::string GruppoIva(Currency aliquota, const std::array<std::string, 5>& aliquote) {
    for (std::size_t i = 0; i < aliquote.size(); ++i) {
        std::string t = aliquote[i];
        for (char& c : t)
            if (c == ',') c = '.';
        const std::optional<Currency> v = Currency::TryParse(t);
        if (v && *v == aliquota) return std::to_string(i + 1);
    }
    return "5";
}

std::string RichiestaReparto(const TIvaReparto& iva, const std::array<std::string, 5>& aliquote) {
    return "D/" + std::to_string(iva.ID_IVA) + "/" + SenzaBarre(iva.IV_A, 20) + "/" + GruppoIva(iva.ALIVA, aliquote) +
           "//////";
}

int LivelloComandiMicrelec(const std::string& frase, const std::string& hashEsperti, const std::string& hashTutti) {
    // A setting counts only if it is a hash: an empty one or one kept in clear text opens nothing.
    // The phrase for the active commands is tried first, so a phrase matching both gives 1.
    const auto vale = [&](const std::string& h) {
        return !h.empty() && !PasswordOperatoreInChiaro(h) && VerificaPasswordOperatore(h, frase);
    };
    if (vale(hashEsperti)) return 1;
    if (vale(hashTutti)) return 2;
    return 0;
}

// ---------------------------------------------------------------- the link

void TMicrelec::Invia(int komm, const std::string& dati) {
    // Komm is set before the bytes leave because it alone decides how the next answer is read.
    Komm = komm;
    Linea.Scrivi(std::string(1, MicrelecENQ));
    Linea.Scrivi(zel::Utf8ToCp1252(ComponiFrame(dati)));
}

bool TMicrelec::ApriPortaSeriale(int porta, int velocita) {
    if (!Linea.Apri(porta, velocita).empty()) return false;
    Invia(kInfo, "v/");
    return true;
}

void TMicrelec::Ricevi() { RiceviCaratteri(Linea.Leggi()); }

// `buffer` lives between calls, so a frame may arrive split over several reads, or several frames
// in one.
void TMicrelec::RiceviCaratteri(std::string_view byte) {
    for (const char ch : byte) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            // A new start drops whatever is left of an interrupted or refused frame.
            case MicrelecSTX: buffer.clear(); break;
            case MicrelecACK:
            case MicrelecSYN: break;
            // The refusal is acknowledged and the partial text dropped; the request is not sent
            // again from here.
            case MicrelecNAK:
                Linea.Scrivi(std::string(1, MicrelecACK));
                buffer.clear();
                break;
            case MicrelecBEL:
                if (Beep) Beep();
                break;
            case MicrelecETX:
                // A frame that fails its checksum is left unacknowledged: the register repeats it.
                if (!ControllaChecksum(buffer)) break;
                {
                    // The order matters: the text is copied out and the buffer emptied before
                    // Gestisci runs, and the ACK goes out first because Gestisci may write the
                    // next request, whose ENQ must not overtake it.
                    const std::string testo = zel::Cp1252ToUtf8(buffer);
                    Log.push_back(testo);
                    Linea.Scrivi(std::string(1, MicrelecACK));
                    buffer.clear();
                    Gestisci(testo);
                }
                break;
            default:
                // The test uses the unsigned value: where char is signed, a CP1252 letter such as
                // 0xE0 would be negative and be dropped along with the control characters.
                if (u >= 0x20) buffer += ch;
        }
    }
}

// Any failure gives an empty text, so a missing catalogue does not interrupt the handling of the
// answer.
std::string TMicrelec::TestoErrore(int codice) const {
    if (Catalogo.empty()) return {};
    try {
        zel::db::SqliteDatabase db(Catalogo, zel::db::SqliteOpen::ReadOnly);
        zel::db::SqliteStatement s(db, "SELECT ERRORE FROM ERRORI WHERE N = :N");
        s.Bind("N", static_cast<std::int64_t>(codice));
        if (s.Step() && !s.IsNull(0)) return s.GetString(0);
    } catch (const std::exception&) {
        // No catalogue: the code is shown alone.
    }
    return {};
}

bool TMicrelec::Testa(const std::vector<std::string>& campi) {
    // Four fields are the minimum: reply code, two status words and the checksum. True means that
    // the head could be read, not that the register accepted the request; RispostaErrata tells
    // that.
    if (campi.size() < 4) return false;
    const unsigned codice = Esadecimale(campi[0]);
    // The two status words are parsed just to validate them. All three conversions come before the
    // first assignment, so if one throws, the previous code and status remain.
    Esadecimale(campi[1]);
    Esadecimale(campi[2]);
    RispostaErrata = codice != 0;
    if (RispostaErrata && Beep) Beep();
    CodiceRisposta = campi[0] + " -> " + TestoErrore(static_cast<int>(codice));
    StatoDispositivo = campi[1];
    StatoFiscale = campi[2];
    return true;
}

std::string TMicrelec::Locale(std::string s) const {
    for (char& c : s)
        if (c == '.') c = Decimale;
    return s;
}

// Fields 0 to 2 are the head, the values start at 3 and the last field is the checksum. An
// exception leaves the switch before the next request is sent, which ends the sequence, but
// Aggiorna still runs so the panel shows what was received.
void TMicrelec::Gestisci(const std::string& testo) {
    const std::vector<std::string> c = CampiRisposta(testo);
    try {
        switch (Komm) {
            case kInfo:
                if (!Testa(c)) break;
                // Informazioni[0] is field 3, so fields 6 and 7 below, the PLU and department
                // limits, are also Informazioni[3] and [4].
                for (std::size_t i = 0; i < Informazioni.size(); ++i) Informazioni[i] = Campo(c, 3 + i);
                maxPLU = std::atoi(Campo(c, 6).c_str());
                maxDPT = std::atoi(Campo(c, 7).c_str());
                // The register's own limit becomes the default for both the upload and the
                // read-back; CaricaArticoli later replaces maxAAA with its count.
                maxAAA = maxPLU;
                ArticoliScarico = maxPLU;
                break;
            case kScriviPlu: {
                if (RigaAAA >= AAA.size()) break;
                AAA[RigaAAA].R = testo;
                // Success is judged on the raw text, so an answer too short for Testa is a failure
                // too. With nInvio at 0 the same row is sent again after each of the first four
                // failures, and the fifth one stops the upload.
                if (testo.substr(0, 2) != "00") {
                    Testa(c);
                    Di("Risposta del registratore: " + CodiceRisposta);
                    if (nInvio >= 4) {
                        Di("ho già provato " + std::to_string(nInvio) + " volte");
                        break;
                    }
                    ++nInvio;
                    InviaPLU();
                    break;
                }
                // With maxAAA at 3 and five rows, the answer to row index 2 ends the upload at the
                // limit; with two rows, the answer to index 1 ends it at the end of the list. On
                // an advance, nInvio restarts so that the next row has its own retries.
                if (static_cast<int>(RigaAAA + 1) < maxAAA) {
                    if (RigaAAA + 1 >= AAA.size()) {
                        Di("fine invio -> EOF");
                        break;
                    }
                    ++RigaAAA;
                    nInvio = 0;
                    InviaPLU();
                } else {
                    Di("fine invio -> maxAAA");
                }
                break;
            }
            case kLeggiPlu: {
                if (!Testa(c)) break;
                const Currency stock = Currency::Parse(Campo(c, 11));
                // A PLU without stock is left out, as it has no quantity to book or reset, but the
                // sequence still goes on to the next number.
                if (stock != Currency{}) {
                    TPluLetto r;
                    r.ID = nPLU;
                    r.SearchCode = Campo(c, 3);
                    r.Description = Campo(c, 4);
                    r.department = Campo(c, 5);
                    r.Bonus = Campo(c, 6);
                    r.settings = Campo(c, 7);
                    r.index = Campo(c, 8);
                    r.price = Campo(c, 9);
                    r.MaximunPrice = Campo(c, 10);
                    r.CurrentStock = stock;
                    r.SoldQuantity = Campo(c, 12);
                    r.TotalSales = Campo(c, 13);
                    // Without a CercaArticolo function both ids keep their initial 0.
                    if (CercaArticolo) std::tie(r.ID_AAA, r.ID_M) = CercaArticolo(r.SearchCode);
                    CaricoTmp.push_back(r);
                }
                // The last number is included: with ArticoliScarico at 3, PLUs 1, 2 and 3 are
                // requested and the answer to 3 ends the sequence.
                if (nPLU >= ArticoliScarico) {
                    Di("Fine scaricamento");
                    break;
                }
                ++nPLU;
                RichiediPLU();
                break;
            }
            case kAzzeraPlu:
                Testa(c);
                // Moves one row per answer; when the last row is reached nothing more is sent, and
                // CaricoTmp keeps its rows.
                if (RigaAzzera + 1 < CaricoTmp.size()) {
                    ++RigaAzzera;
                    AzzeraPLU();
                }
                break;
            case kLeggiReparto: {
                if (!Testa(c)) break;
                TRepartoLetto r;
                r.DPT_N = nDPT;
                r.DPT_DESC = Campo(c, 3);
                r.DPT_IVA = Campo(c, 4);
                r.DPT_FLAGS = Campo(c, 5);
                // Prices and quantities are turned to the local decimal separator for display; the
                // description, codes and flags stay as received.
                r.DEP_PRICE = Locale(Campo(c, 6));
                r.DPT_MAX_PRICE = Locale(Campo(c, 7));
                r.DPT_SOLD_Q = Locale(Campo(c, 8));
                r.DPT_SOLD_V = Locale(Campo(c, 9));
                r.DPT_ACC_SOLD_Q = Locale(Campo(c, 10));
                r.DPT_ACC_SOLD_V = Locale(Campo(c, 11));
                r.DPT_CATEGORY_CODE = Campo(c, 12);
                r.DPT_SEC_PRICE = Locale(Campo(c, 13));
                Reparti.push_back(r);
                if (nDPT < maxDPT) {
                    ++nDPT;
                    Invia(kLeggiReparto, "d/" + std::to_string(nDPT) + "/");
                }
                break;
            }
            case kScriviReparto:
                Testa(c);
                // The list is emptied after the last answer, so IvaReparti holds rows just while
                // the departments are being written.
                if (RigaIva + 1 < IvaReparti.size()) {
                    ++RigaIva;
                    InviaReparto();
                } else {
                    IvaReparti.clear();
                    Di("Fine Invio");
                }
                break;
            case kLeggiIva:
                if (!Testa(c)) break;
                for (std::size_t i = 0; i < Iva.size(); ++i) Iva[i] = Locale(Campo(c, 3 + i));
                break;
            case kScriviIva: Testa(c); break;
            case kComando:
                if (!Testa(c)) break;
                // Stopping one short of the size leaves the checksum out. With six fields, numbers
                // 3 and 4 go to the first two rows of cdsR.
                for (std::size_t i = 3; i + 1 < c.size(); ++i) {
                    if (i - 3 >= cdsR.size()) break;  // values beyond the last result row are dropped
                    cdsR[i - 3].VALORE = c[i];
                }
                break;
            default: break;  // the daily closure's answer is only acknowledged
        }
    } catch (const std::exception& e) {
        // An unreadable code or number ends this answer's handling and its sequence.
        Di("Risposta del registratore non valida: " + std::string(e.what()));
    }
    Aggiorna();
}

// ---------------------------------------------------------------- operations

std::pair<std::string, int> TMicrelec::ListinoCassa(zel::db::Connection& dati) {
    zel::db::Transaction tr(dati);
    zel::db::Statement s(tr, "SELECT FIRST 1 LISTINO, ID_LISTINO FROM NOME_LISTINI WHERE CASSA = 1 ORDER BY ID_LISTINO");
    if (s.Next()) return {s.GetString(0), s.GetInt(1)};
    // An empty name with id 0 tells the caller that no list is flagged for the till.
    return {std::string(), 0};
}

std::pair<int, int> TMicrelec::ArticoloDaCodice(zel::db::Connection& dati, const std::string& codn) {
    zel::db::Transaction tr(dati);
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement s(tr, "SELECT FIRST 1 ID_AAA, ID_M FROM AAA WHERE CODN = :CODN ORDER BY ID_AAA + 0");
    s.Set("CODN", codn);
    // When several items share the code, the one with the lowest ID_AAA wins; a null ID_M becomes
    // 0.
    if (s.Next()) return {s.GetInt(0), s.IsNull(1) ? 0 : s.GetInt(1)};
    return {0, 0};
}

void TMicrelec::CaricaArticoli(zel::db::Connection& dati, int idListino, int nArticoli) {
    (void)idListino;  // the procedure finds the till's price list by itself
    maxAAA = nArticoli;
    AAA.clear();
    // The upload position goes back to the first row along with the new list, since InviaPLU sends
    // the row it points to.
    RigaAAA = 0;
    zel::db::Transaction tr(dati);
    // Every item of the till's list (switch 1), the first N of them when N is given.
    zel::db::Statement s(tr, "SELECT ID_AAA, CODA, CODN, DES, LISTINO, ALIVA, CASSA, ID_IVA "
                             "FROM P_INVIA_CASSA(1, NULL) ORDER BY ID_AAA");
    while (s.Next()) {
        if (nArticoli > 0 && static_cast<int>(AAA.size()) >= nArticoli) break;
        TArticoloPlu a;
        a.ID_AAA = s.GetInt(0);
        a.CODA = s.IsNull(1) ? std::string() : s.GetString(1);
        a.CODN = s.IsNull(2) ? std::string() : s.GetString(2);
        a.DES = s.IsNull(3) ? std::string() : s.GetString(3);
        a.LISTINO = s.IsNull(4) ? Currency{} : s.GetCurrency(4);
        a.ALIVA = s.IsNull(5) ? Currency{} : s.GetCurrency(5);
        a.CASSA = s.IsNull(6) ? 0 : s.GetInt(6);
        a.ID_IVA = s.IsNull(7) ? 0 : s.GetInt(7);
        // Adds VAT to the list price: 10.00 at 22 becomes 10 * 1.22 = 12.20. RichiestaPlu sends
        // this value, not LISTINO.
        a.Listino_Ivato = Arrotonda2(LD(a.LISTINO) * (1 + LD(a.ALIVA) / 100));
        AAA.push_back(a);
    }
    Aggiorna();
}

void TMicrelec::InviaPLU() {
    if (RigaAAA >= AAA.size()) return;
    // The PLU number is the position in the list plus one, so the same item can get another number
    // when the list changes.
    Invia(kScriviPlu, RichiestaPlu(static_cast<int>(RigaAAA + 1), AAA[RigaAAA]));
}

void TMicrelec::RichiediPLU() { Invia(kLeggiPlu, "p/" + std::to_string(nPLU) + "/"); }

void TMicrelec::ScaricaDaRegistratore() {
    CaricoTmp.clear();
    // The list is emptied and the counter set before the first request, because the answers append
    // to one and advance the other.
    nPLU = 1;
    Aggiorna();
    RichiediPLU();
}

// True means that the receipt is committed and the first reset request has been issued; the
// remaining resets follow as the answers arrive, so CaricoTmp must not be changed until they end.
bool TMicrelec::RegistraCarico(zel::db::Connection& dati, const std::string& oggi) {
    if (CaricoTmp.empty()) return false;
    try {
        zel::db::Transaction tr(dati);
        const int id = Pk(tr, "ID_CARICO");
        tr.Execute("INSERT INTO CARICO (ID_CARICO, NOTE, CS, DATDOC) VALUES (:ID, 'Scarico da ECR Micrelec', 'SM', "
                   "CAST(:DATDOC AS DATE))",
                   {{"ID", id}, {"DATDOC", oggi}});
        for (const TPluLetto& r : CaricoTmp) {
            // The price was stored as the register sent it; a comma is turned into a point on a
            // copy before parsing. A price that cannot be parsed throws and undoes the whole
            // receipt.
            std::string prezzo = r.price;
            for (char& ch : prezzo)
                if (ch == ',') ch = '.';
            tr.Execute("INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) "
                       "VALUES (:ID_CARICO, :ID_AAA, :QUAN, :PREZZO, :ID_M, 'SM')",
                       {{"ID_CARICO", id},
                        {"ID_AAA", r.ID_AAA},
                        {"QUAN", r.CurrentStock},
                        {"PREZZO", Currency::Parse(prezzo)},
                        {"ID_M", r.ID_M}});
        }
        tr.Commit();
    } catch (const std::exception&) {
        // One transaction: nothing of the receipt is left, and the register keeps its stock.
        Di("Scarico merce non riuscoto ripetere l'operazione");
        return false;
    }
    // The reset begins after the commit, so the register's stock is not cleared for goods that
    // were not booked.
    RigaAzzera = 0;
    AzzeraPLU();
    return true;
}

void TMicrelec::AzzeraPLU() {
    if (RigaAzzera >= CaricoTmp.size()) return;
    // The PLU is addressed by the `index` text read back from the register. With index "7" the
    // data are "P/7///////0//", where the 0 falls in the same field as the 0 of RichiestaPlu and
    // the fields between are empty.
    Invia(kAzzeraPlu, "P/" + CaricoTmp[RigaAzzera].index + "///////0//");
}

void TMicrelec::LeggiReparti() {
    Reparti.clear();
    nDPT = 1;
    Aggiorna();
    Invia(kLeggiReparto, "d/1/");
}

void TMicrelec::ScriviRepartiIva(zel::db::Connection& dati, int nAliquote) {
    // Filled afresh at each call. The groups come from Iva as it stands when each department is
    // sent, so the register's rates should be read with RichiediIva beforehand.
    IvaReparti.clear();
    RigaIva = 0;
    {
        // The inner block ends the transaction before anything goes out on the serial line. A
        // negative count is taken as 0 and leads to the immediate "Fine Invio".
        zel::db::Transaction tr(dati);
        zel::db::Statement s(tr, "SELECT FIRST " + std::to_string(std::max(0, nAliquote)) +
                                     " ID_IVA, IV_A, ALIVA FROM IVA ORDER BY ID_IVA");
        while (s.Next())
            IvaReparti.push_back({s.GetInt(0), s.IsNull(1) ? std::string() : s.GetString(1),
                                  s.IsNull(2) ? Currency{} : s.GetCurrency(2)});
    }
    if (IvaReparti.empty()) {
        Di("Fine Invio");
        return;
    }
    InviaReparto();
}

// Has no range check of its own: both callers make sure that RigaIva points to an existing row.
void TMicrelec::InviaReparto() { Invia(kScriviReparto, RichiestaReparto(IvaReparti[RigaIva], Iva)); }

void TMicrelec::RichiediIva() { Invia(kLeggiIva, "e/"); }

// The reverse of the conversion made when the rates are read: each value is copied and its local
// separator turned into a point, so "22,00" goes out as "22.00" while Iva keeps the form shown on
// the panel.
void TMicrelec::ScriviIva() {
    std::string d = "b/";
    for (std::string v : Iva) {
        for (char& ch : v)
            if (ch == Decimale) ch = '.';
        d += v + "/";
    }
    Invia(kScriviIva, d);
}

void TMicrelec::ChiusuraGiornaliera() { Invia(kChiusura, "x/7/0/0"); }

// Unlike TestoErrore, this and CaricaComando catch nothing, so an error on opening or querying the
// catalogue reaches the caller.
std::vector<TComandoCatalogo> TMicrelec::Comandi(bool tutti) const {
    std::vector<TComandoCatalogo> out;
    zel::db::SqliteDatabase db(Catalogo, zel::db::SqliteOpen::ReadOnly);
    zel::db::SqliteStatement s(db, std::string("SELECT ID, DESCRIZIONE, COMANDO FROM COMANDI ") +
                                       (tutti ? "" : "WHERE ATTIVO = 1 ") + "ORDER BY COMANDO");
    while (s.Step()) out.push_back({s.GetInt(0), s.GetString(1) + " [" + s.GetString(2) + "]"});
    return out;
}

void TMicrelec::CaricaComando(int id) {
    zel::db::SqliteDatabase db(Catalogo, zel::db::SqliteOpen::ReadOnly);
    {
        zel::db::SqliteStatement s(db, "SELECT COMANDO FROM COMANDI WHERE ID = :ID");
        s.Bind("ID", static_cast<std::int64_t>(id));
        P = s.Step() ? s.GetString(0) : std::string();
    }
    const auto carica = [&](const char* tabella, std::vector<TCampoComando>& righe) {
        righe.clear();
        // The ORDER BY N is essential: InviaComando sends the parameters in row order, and the
        // answer's values are matched to the result rows by position alone. VALORE starts empty,
        // and ID is just the row's number from 1.
        zel::db::SqliteStatement s(db, std::string("SELECT CAMPO, TIPO, DESCRIZIONE FROM ") + tabella +
                                           " WHERE ID_C = :ID ORDER BY N");
        s.Bind("ID", static_cast<std::int64_t>(id));
        while (s.Step()) {
            TCampoComando c;
            c.ID = static_cast<int>(righe.size()) + 1;
            c.CAMPO = s.GetString(0);
            c.Note = "TIPO:\r" + s.GetString(1) + "\r\nDESCRIZIONE:\r" + s.GetString(2);
            righe.push_back(c);
        }
    };
    carica("C_DOMANDA", cdsD);
    carica("C_RISPOSTA", cdsR);
    Aggiorna();
}

void TMicrelec::InviaComando() {
    // Log is emptied so that it shows the answers from this command on, and a half-received frame
    // is discarded.
    Log.clear();
    buffer.clear();
    // Each parameter adds its value and a "/", even when empty, so the later ones keep their
    // places: command "d" with the single value "3" gives "d/3/".
    std::string d = P + "/";
    for (const TCampoComando& c : cdsD) d += c.VALORE + "/";
    Invia(kComando, d);
}

}  // namespace zelvora
