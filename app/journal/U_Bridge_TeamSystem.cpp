/*
 * Builds one fixed-length TRAF2000 record for each accepted journal entry of bridge 2 and saves
 * the records in a folder named after the period. PreControlloTeamSystem belongs before the build:
 * it adds missing mapping rows and returns the reasons against exporting, while
 * CostruisciTeamSystem throws on a code that is not a whole number. The builder starts from a
 * blank record, puts zeros in the numeric areas and writes the used groups over them. An entry
 * with more rows than a group table holds is refused whole, and the others go on. SalvaTRAF2000
 * then writes the finished records without the database.
 */
#include "app/journal/U_Bridge_TeamSystem.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/os/FileOps.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace traf2000 {

// Record positions count encoded bytes: "Società" is eight bytes in UTF-8 but seven in
// Windows-1252, so it is converted before being cut or padded.
std::string A(std::string_view utf8, std::size_t larghezza) {
    std::string s = zel::Utf8ToCp1252(utf8);
    s.resize(larghezza, ' ');
    return s;
}

// The minus sign takes the first place of the zero-filled field: -1250 in 12 places is
// "-00000001250". A negative value must therefore leave one place free, and a number that is too
// long keeps its first digits.
std::string N(long long valore, std::size_t larghezza) {
    const bool negativo = valore < 0;
    std::string s = std::to_string(negativo ? -valore : valore);
    if (s.size() > larghezza) s.resize(larghezza);
    else s.insert(0, larghezza - s.size(), '0');
    if (negativo && !s.empty()) s[0] = '-';
    return s;
}

// Day, month and four-digit year: 5 March 2024 gives "05032024". A missing date and one with value
// 0 both give zeros.
std::string D(const std::optional<zel::TDateTime>& data) {
    if (!data || data->Val == 0) return "00000000";
    int a, m, g;
    zel::DecodeDate(*data, a, m, g);
    return N(g, 2) + N(m, 2) + N(a, 4);
}

// Rounds to the nearest cent, with exact halves going to the even one: 1.2350 is 12350 raw and
// gives 124, while 1.2250 stays at 122. The direct use of the raw integer avoids floating point.
long long Centesimi(zel::Currency importo) {
    const std::int64_t r = importo.Raw();  // ten-thousandths
    std::int64_t q = r / 100, resto = r % 100;
    if (resto < 0) resto = -resto;
    // The sign comes from r because q may already be 0: for -0.0075, r is -75 and q is 0, and the
    // result must be -1.
    const int segno = r < 0 ? -1 : 1;
    if (resto > 50 || (resto == 50 && (q % 2 != 0))) q += segno;
    return q;
}

}  // namespace traf2000

namespace {
using traf2000::A;
using traf2000::Centesimi;
using traf2000::N;

std::string Testo(const Statement& st, const char* c) { return st.IsNull(c) ? std::string() : st.GetString(c); }

// Looks only at the first two characters, in either case, so the caller trims the text first.
bool IniziaConIT(std::string_view s) {
    return s.size() >= 2 && std::toupper(static_cast<unsigned char>(s[0])) == 'I' &&
           std::toupper(static_cast<unsigned char>(s[1])) == 'T';
}

std::string SenzaBlank(std::string s) {
    std::erase(s, ' ');
    return s;
}

// StrToInt: a mapping that is not a whole number stops the run.
long long Intero(const std::string& codice) {
    // Blanks around the code and one leading sign are accepted. Anything else that is not a digit
    // raises an error with the text as it was given.
    const std::string t = zel::Trim(codice);
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    // Catches both an empty text and a sign standing alone.
    if (i == t.size()) throw std::runtime_error("'" + codice + "' non è un valore intero valido");
    for (std::size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k])))
            throw std::runtime_error("'" + codice + "' non è un valore intero valido");
    // Eighteen digits always fit in a long long, so stoll below cannot go out of range.
    if (t.size() - i > 18) throw std::runtime_error("'" + codice + "' non è un valore intero valido");
    return std::stoll(t);
}
// Runs the same conversion as the builder, so the pre-check accepts exactly the codes that can be
// read later.
bool NumeroValido(const std::string& codice) {
    try {
        Intero(codice);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string SoloCifre(std::string_view s) {
    std::string r;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) r += c;
    return r;
}

// Cuts the text before reading it: "1234567" with n = 5 gives 12345. Empty text gives 0, and a
// character that is not a digit in the part kept raises Intero's error.
long long PrimeCifre(const std::string& s, std::size_t n) {
    const std::string t = s.substr(0, n);
    return t.empty() ? 0 : Intero(t);
}

// Seven zeros count as not filled in; a shorter zero such as "0" counts as a code.
bool Mancante(const std::string& m) { return zel::Trim(m).empty() || zel::Trim(m) == "0000000"; }

// The record, filled field by field at its layout positions (1-based, inclusive).
class TRecord {
public:
    // The record has its full length from the start, so every position that no later call touches
    // stays blank.
    TRecord() : r_(kLunghezzaTRAF2000, ' ') {}
    // Both ends are included: 13 to 44 takes 32 characters, stored from offset 12. A text of
    // another length throws instead of shifting the fields behind it. Writing the same positions
    // twice is allowed and the last call wins, which the zero filling relies on.
    void Metti(std::size_t da, std::size_t a, const std::string& s) {
        if (s.size() != a - da + 1) throw std::logic_error("TRAF2000: larghezza errata a " + std::to_string(da));
        r_.replace(da - 1, s.size(), s);
    }
    void Zeri(std::size_t da, std::size_t a) { Metti(da, a, std::string(a - da + 1, '0')); }
    const std::string& Testo() const { return r_; }

private:
    std::string r_;
};

// Account code of an account line.
long long ContoRiga(const std::string& cco, const std::string& mappa, std::vector<std::string>& avvisi) {
    // Ten-character accounts never use the mapping: those starting with 3 give 9999999, those with
    // 7 give 9999998, the others 0.
    const std::string c = zel::Trim(cco);
    if (c.size() == 10) return c[0] == '3' ? 9999999 : c[0] == '7' ? 9999998 : 0;
    // The warning does not end the call. Seven zeros go on as 0, while an empty code makes Intero
    // throw and stops the build.
    if (Mancante(mappa)) avvisi.push_back("Manca conto per: " + cco);
    return Intero(mappa);
}
}  // namespace

// "IT 01234567890" becomes "01234567890". Empty input already gives eleven zeros, so the builder's
// length check raises no warning for a subject without a VAT number.
std::string PartitaIvaTS(std::string_view piva) {
    std::string s = zel::Trim(std::string(piva));
    if (s.empty()) return "00000000000";
    // Only the country prefix goes: the letters of a foreign number (AT...) stay.
    if (IniziaConIT(s)) s.erase(0, 2);
    return SenzaBlank(s);
}

// "ATU12345678" is foreign; "01234567890" is not, because it starts with a digit, and neither is a
// text shorter than four characters.
bool PartitaIvaEstera(std::string_view piva) {
    const std::string s = zel::Trim(std::string(piva));
    return s.size() >= 4 && s.substr(0, 2) != "IT" && std::isalpha(static_cast<unsigned char>(s[0]));
}

int Paese(std::string_view codice) {
    static const std::pair<const char*, int> paesi[] = {
        {"IT", 1}, {"AF", 2}, {"DZ", 3}, {"AD", 4}, {"SA", 5}, {"AR", 6}, {"AU", 7}, {"AT", 8}, {"BE", 9}, {"BO", 10},
        {"BR", 11}, {"BG", 12}, {"CA", 13}, {"CL", 15}, {"CN", 16}, {"CO", 17}, {"CD", 18}, {"CR", 19}, {"CU", 20},
        {"DK", 21}, {"TW", 22}, {"EG", 23}, {"EC", 24}, {"BI", 25}, {"ET", 26}, {"PH", 27}, {"FI", 28}, {"FR", 29},
        {"GB", 31}, {"GR", 32}, {"GT", 33}, {"HT", 34}, {"HN", 35}, {"PK", 36}, {"SM", 37}, {"IQ", 38}, {"IR", 39},
        {"IE", 40}, {"IS", 41}, {"YE", 42}, {"LR", 44}, {"LY", 45}, {"MX", 46}, {"NI", 47}, {"NO", 48}, {"NZ", 49},
        {"NL", 50}, {"PA", 51}, {"PY", 52}, {"PE", 53}, {"PL", 54}, {"PT", 55}, {"MW", 56}, {"TZ", 57}, {"ZM", 58},
        {"MO", 59}, {"RO", 61}, {"VN", 62}, {"DO", 63}, {"SV", 64}, {"SY", 65}, {"SO", 66}, {"ES", 67}, {"SE", 68},
        {"US", 69}, {"SD", 70}, {"CH", 71}, {"TH", 72}, {"ZW", 73}, {"KP", 74}, {"TN", 75}, {"TR", 76}, {"HU", 77},
        {"ZA", 78}, {"UY", 80}, {"VE", 81}, {"JM", 82}, {"MM", 83}, {"KR", 84}, {"LK", 85}, {"AL", 87}, {"JP", 88},
        {"LS", 89}, {"LI", 90}, {"MC", 91}, {"LU", 92}, {"VA", 93}, {"DE", 94}, {"LB", 95}, {"BT", 97}, {"BW", 98},
        {"CY", 101}, {"GI", 102}, {"HK", 103}, {"MG", 104}, {"MT", 105}, {"MY", 106}, {"MA", 107}, {"NR", 109},
        {"MN", 110}, {"GH", 112}, {"DJ", 113}, {"IN", 114}, {"NP", 115}, {"KE", 116}, {"NG", 117}, {"BB", 118},
        {"CM", 119}, {"TT", 120}, {"VU", 121}, {"JO", 122}, {"GF", 123}, {"SR", 124}, {"BN", 125}, {"KW", 126},
        {"MV", 127}, {"MU", 128}, {"ID", 129}, {"BD", 130}, {"WS", 131}, {"UG", 132}, {"AO", 133}, {"MZ", 134},
        {"KH", 135}, {"LA", 136}, {"GN", 137}, {"SZ", 138}, {"MR", 141}, {"BF", 142}, {"CF", 143}, {"TD", 144},
        {"CG", 145}, {"CI", 146}, {"SG", 147}, {"AS", 148}, {"ML", 149}, {"NE", 150}, {"RW", 151}, {"SN", 152},
        {"SL", 153}, {"GU", 154}, {"TG", 155}, {"GD", 156}, {"GA", 157}, {"BJ", 158}, {"GY", 159}, {"BS", 160},
        {"FJ", 161}, {"TO", 162}, {"OM", 163}, {"GM", 164}, {"EH", 166}, {"GQ", 167}, {"QA", 168}, {"BH", 169},
        {"PN", 175}, {"KM", 176}, {"UM", 177}, {"AQ", 180}, {"IL", 182}, {"TF", 183}, {"GW", 185}, {"PG", 186},
        {"ST", 187}, {"CV", 188}, {"SC", 189}, {"FK", 190}, {"SB", 191}, {"DM", 192}, {"TV", 193}, {"KI", 194},
        {"KN", 195}, {"VC", 196}, {"AG", 197}, {"BZ", 198}, {"LC", 199}, {"GL", 200}, {"GG", 201}, {"JE", 202},
        {"IM", 203}, {"FO", 204}, {"NU", 205}, {"NA", 206}, {"BM", 207}, {"MS", 208}, {"AI", 209}, {"TC", 210},
        {"KY", 211}, {"AW", 212}, {"MQ", 213}, {"GP", 214}, {"FM", 215}, {"PW", 216}, {"MH", 217}, {"WF", 218},
        {"MP", 219}, {"PR", 220}, {"VI", 221}, {"PF", 225}, {"YT", 226}, {"RE", 247}, {"VG", 249}, {"AN", 251},
        {"NC", 253}, {"EE", 257}, {"LV", 258}, {"LT", 259}, {"SI", 260}, {"HR", 261}, {"RU", 262}, {"UA", 263},
        {"BY", 264}, {"MD", 265}, {"AM", 266}, {"GE", 267}, {"AZ", 268}, {"KZ", 269}, {"KG", 270}, {"UZ", 271},
        {"TJ", 272}, {"TM", 273}, {"BA", 274}, {"CZ", 275}, {"SK", 276}, {"ER", 277}, {"MK", 278}, {"PS", 279},
        {"BV", 280}, {"CC", 281}, {"CX", 282}, {"GS", 283}, {"HM", 284}, {"NK", 285}, {"SJ", 286}, {"TL", 287},
        {"CS", 288}, {"RS", 289}, {"ME", 290}, {"AX", 292}, {"BL", 293}, {"SX", 294}, {"BQ", 295}, {"CW", 296},
        {"SS", 297}};
    // Only the first two characters count, so a whole VAT number can be passed: "ATU12345678" is
    // looked up as "AT" and gives 8.
    const std::string c = zel::UpperCase(zel::Trim(std::string(codice)).substr(0, 2));
    for (const auto& [k, n] : paesi)
        if (c == k) return n;
    // Any prefix absent from the table gets this number, so the function never fails.
    return 799;
}

// The result holds digits only and is never empty, so PrimeCifre can read any part of it.
std::string NumeroDocumentoTS(std::string_view ndocalfa, bool fornitore, long long docmastNdoc) {
    const std::string t = zel::Trim(std::string(ndocalfa));
    std::string n;
    if (fornitore) {
        n = SoloCifre(t);
        // Keeps the end of a supplier's number: "2024/0012345" has the digits 20240012345 and
        // gives "012345".
        if (n.size() > 6) n = n.substr(n.size() - 6);
    } else if (docmastNdoc != 0) {
        // For a customer the number of the linked document goes before the typed one; 0 means
        // there is none.
        n = std::to_string(docmastNdoc);
    } else {
        std::string s = t;
        // When the text is all zeros, find_first_not_of returns npos; the min turns that into the
        // full length and the text is emptied.
        s.erase(0, std::min(s.find_first_not_of('0'), s.size()));
        // What follows the slash is dropped: "0012/A" gives "12".
        if (std::size_t p = s.find('/'); p != std::string::npos) s.resize(p);
        n = SoloCifre(s);
        // Zeros can come to the front again once letters are gone: "FT0045/2024" passes through
        // "FT0045" and "0045" to "45".
        n.erase(0, std::min(n.find_first_not_of('0'), n.size()));
    }
    return n.empty() ? "0" : n;
}

// An empty result means the export can start. The imports must come before the checks, because a
// causal, rate or account without a mapping row is only noticed once its row exists. The first
// table with missing codes ends the check.
std::string PreControlloTeamSystem(const TAmbienteRecord& amb, const CAvviso& avviso) {
    TBridgeComuni bc(amb, avviso);
    bc.importaCausali(brTeamSystem);
    bc.importaIva(brTeamSystem);
    bc.importaSottoconti(brTeamSystem);
    if (!bc.controlloCausali(brTeamSystem)) return "Mancano coodici causali contabili per l'esportazione\r\n";
    if (!bc.controlloIva(brTeamSystem)) return "Mancano aliquote iva per l'esportazione\r\n";
    if (!bc.controlloSottoconti(brTeamSystem)) return "Mancano sottoconti per l'esportazione\r\n";
    // Every code is read as a number in the file: one that is not is named here, not mid-run.
    std::string msg;
    // Here all three tables are read, so one message lists every unreadable code. Only DARE is
    // tested, the field from which the record's codes are taken.
    Lettura(amb.Connessione(), [&](Transaction& tr) {
        for (const TMappa& m : LeggiMappe(tr, brTeamSystem, TTabellaMappa::Causali))
            if (!NumeroValido(m.DARE)) msg += "Causale " + m.DES + ": codice non numerico '" + m.DARE + "'\r\n";
        for (const TMappa& m : LeggiMappe(tr, brTeamSystem, TTabellaMappa::Iva))
            if (!NumeroValido(m.DARE)) msg += "Iva " + m.DES + ": codice non numerico '" + m.DARE + "'\r\n";
        for (const TMappa& m : LeggiMappe(tr, brTeamSystem, TTabellaMappa::Sottoconti))
            if (!NumeroValido(m.DARE)) msg += "Sottoconto " + m.CCO + ": codice non numerico '" + m.DARE + "'\r\n";
    });
    return msg;
}

TEsitoTeamSystem CostruisciTeamSystem(Transaction& tr, long long ditta, zel::TDateTime dal, zel::TDateTime al,
                                      int modalita) {
    TEsitoTeamSystem esito;
    // The left joins keep entries without a linked document or a known causal; their document
    // number and ACC then read as 0.
    Statement testa(tr,
                    "Select P.NREG, P.ID_CAUS, P.CAUSALE, P.TSOGG, P.NSOGG, P.NPROT, P.RIVA, P.DATREG, P.NDOCALFA, "
                    "P.DATDOC, P.SOGGETTO, P.CFIS, P.CAP, P.INDI, P.LOCALITA, P.NAZIONE, P.PIVA, P.PROV, "
                    "Coalesce(D.NUMDOC, 0) As DOCMAST_NDOC, Coalesce(C.ACC, 0) As ACC, "
                    "(Select First 1 M.CAUSALE_EXPORT_DARE From BRIDGE_CAUSALI M Where M.ID_CAUS = P.ID_CAUS And "
                    "M.ID_BRIDGE = 2 Order By M.ID_BRIDGE_CAUSALI) As CAUSALE_EXPORT_DARE "
                    "From P_PN(:ID) P Left Join DOCMAST D On D.ID_DOC = P.ID_DOC Left Join CAUS C On C.ID_CAUS = P.ID_CAUS "
                    "Where P.ANNO = 0");
    // First 1 with Order By yields one code even when a rate has several mapping rows: the one
    // with the lowest key.
    Statement reiv(tr,
                   "Select R.IMPONIBILE, R.IMPOSTA, R.IMPORTO, (Select First 1 M.IVA_EXPORT From BRIDGE_IVA M Where "
                   "M.ID_IVA = R.ID_IVA And M.ID_BRIDGE = 2 Order By M.ID_BRIDGE_IVA) As IVA_EXPORT "
                   "From REIV R Where R.ID_PN = :ID Order By R.ID_REIV");
    const std::string mappaConto =
        "(Select First 1 M.CCO_EXPORT_DARE From BRIDGE_SOTTOCONTI M Where M.CCO = L.CCO And M.ID_BRIDGE = 2 "
        "Order By M.ID_BRIDGE_SOTTOCONTI) As CCO_EXPORT_DARE";
    // Accounts of ten or more characters and those starting with 7620 or 3420 stay out of the
    // revenue groups; the account lines read by the next statement have no such filter.
    Statement ricavi(tr, "Select L.CCO, L.CIFRA, L.DARAV, " + mappaConto +
                             " From PNCONT L Where L.ID_PN = :ID And Char_Length(L.CCO) < 10 And L.CCO Not Starting "
                             "With '7620' And L.CCO Not Starting With '3420' Order By L.ID_PNCONT");
    Statement conti(tr, "Select L.CCO, L.CIFRA, L.DARAV, " + mappaConto +
                            " From PNCONT L Where L.ID_PN = :ID Order By L.ID_PNCONT");

    for (const TVoceBridge& voce : SelezioneBridge(tr, brTeamSystem, dal, al, modalita)) {
        testa.Set("ID", voce.ID_PN);
        const bool trovata = testa.Next();
        // The guard is set before the test for a found row, so the cursor is closed after a
        // skipped, refused or failed entry too, and the statement can be run again.
        zel::ScopeGuard chiudi([&] { testa.CloseCursor(); });
        if (!trovata) continue;
        TRecord r;
        const int nreg = testa.GetInt("NREG");
        const int tsogg = testa.GetInt("TSOGG");
        const int riva = testa.GetInt("RIVA");
        const std::string soggetto = Testo(testa, "SOGGETTO"), piva = Testo(testa, "PIVA");
        const std::string pivaPulita0 = PartitaIvaTS(piva);
        const bool estera = PartitaIvaEstera(piva);
        std::string pivaPulita = pivaPulita0;
        // A domestic number of the wrong length is reported, then cut to 11 or filled on the left:
        // "123456789" becomes "00123456789". A foreign number keeps its own length here.
        if (!estera && pivaPulita.size() != 11) {
            esito.Avvisi.push_back("Partita iva -> " + pivaPulita + " lunghezza sbagliata: " +
                                   std::to_string(pivaPulita.size()));
            pivaPulita = pivaPulita0.substr(0, 11);
            pivaPulita.insert(0, 11 - pivaPulita.size(), '0');
        }
        const std::string cf = CodiceFiscaleExport(Testo(testa, "CFIS"));
        // An unreadable causal code ends the whole build, not only this entry.
        const long long causale = Intero(voce.CAUSALE_EXPORT_DARE);
        // The three-digit form is what the comparisons with "001", "011" and "020" below expect: a
        // mapping of "1" becomes "001".
        const std::string codCausale = N(causale, 3);

        r.Metti(1, 5, N(ditta, 5));
        r.Metti(6, 6, "3");
        r.Zeri(7, 12);
        r.Metti(13, 44, A(soggetto, 32));
        r.Metti(45, 74, A(Testo(testa, "INDI"), 30));
        r.Metti(75, 79, A(Testo(testa, "CAP"), 5));
        r.Metti(80, 104, A(Testo(testa, "LOCALITA"), 25));
        r.Metti(105, 106, A(Testo(testa, "PROV"), 2));
        // A fiscal code equal to the VAT number is left blank rather than written twice.
        r.Metti(107, 122, A(cf == pivaPulita ? "" : cf, 16));
        r.Metti(123, 133, A(pivaPulita, 11));
        r.Metti(134, 134, zel::Trim(piva).empty() ? "S" : "N");
        {
            // Gives the 1-based place of the first blank in the name, so "Rossi Mario" yields "06"
            // and a name without blanks "00". It is measured on the encoded text, as the name
            // field itself is.
            const std::string s = zel::Utf8ToCp1252(soggetto);
            const std::size_t p = s.find(' ');
            r.Metti(135, 136, N(p == std::string::npos ? 0 : static_cast<long long>(p + 1), 2));
        }
        r.Metti(137, 140, N(estera ? Paese(piva) : 0, 4));
        // The foreign number goes here with 12 places, since the field at 123 holds only 11.
        r.Metti(141, 152, A(estera ? pivaPulita0 : "", 12));
        r.Zeri(174, 181);
        r.Zeri(246, 267);
        r.Metti(268, 270, codCausale);
        r.Metti(271, 285, A(Testo(testa, "CAUSALE"), 15));
        r.Metti(372, 379, traf2000::D(testa.IsNull("DATREG") ? std::nullopt
                                                             : std::optional(testa.GetDateTime("DATREG"))));
        r.Metti(380, 387, traf2000::D(testa.IsNull("DATDOC") ? std::nullopt
                                                             : std::optional(testa.GetDateTime("DATDOC"))));
        const std::string ndoc =
            NumeroDocumentoTS(Testo(testa, "NDOCALFA"), tsogg != 0, testa.GetInt64("DOCMAST_NDOC"));
        // For a supplier, "012345" becomes "01234500"; for a customer the field is all zeros.
        r.Metti(388, 395, tsogg != 0 ? N(PrimeCifre(ndoc, 6), 6) + "00" : N(0, 8));
        // Suppliers use the protocol number here, customers the document number, each limited to
        // its first five digits. The value is written again at 5924.
        const long long n038 = tsogg != 0 ? PrimeCifre(std::to_string(testa.GetInt("NPROT")), 5) : PrimeCifre(ndoc, 5);
        r.Metti(396, 400, N(n038, 5));
        r.Zeri(401, 474);

        // VAT groups and the invoice total.
        std::string rifiuto;
        // ACC = 1 reverses the sign of taxable amount, tax and total. This happens before the sum,
        // so the invoice total is reversed as well.
        const bool acc = testa.GetInt("ACC") == 1;
        zel::Currency totale;
        int k = 0;
        reiv.Set("ID", voce.ID_PN);
        while (reiv.Next()) {
            zel::Currency imp = reiv.GetCurrency("IMPONIBILE"), iva = reiv.GetCurrency("IMPOSTA"),
                          tot = reiv.GetCurrency("IMPORTO");
            if (acc) imp = -imp, iva = -iva, tot = -tot;
            totale += tot;
            if (k < 8) {
                // A group takes 31 places: 12 for the taxable amount, 3 for the rate code, 5 zeros
                // and 11 for the tax. The second starts at 506 and the eighth ends at 722, just
                // before the total.
                const std::size_t b = 475 + 31 * static_cast<std::size_t>(k);
                r.Metti(b, b + 11, N(Centesimi(imp), 12));
                r.Metti(b + 12, b + 14, N(Intero(Testo(reiv, "IVA_EXPORT")), 3));
                r.Zeri(b + 15, b + 19);
                r.Metti(b + 20, b + 30, N(Centesimi(iva), 11));
            }
            // Rows beyond the eighth are counted but not written, so that the refusal can name the
            // real number.
            ++k;
        }
        // The refusal is only noted here; the entry is dropped after the record has been filled.
        if (k > 8) rifiuto = std::to_string(k) + " righe iva (al massimo 8)";
        for (int g = k; g < 8; ++g) r.Zeri(475 + 31 * static_cast<std::size_t>(g), 475 + 31 * static_cast<std::size_t>(g) + 30);
        r.Metti(723, 734, N(Centesimi(totale), 12));

        // Revenue groups.
        r.Zeri(735, 886);
        // The eight groups of 19 places are already zero at this point, so unused ones need no
        // further work.
        if (riva != 0) {
            // The side that counts as positive: credit for causal 001, debit for 011. Under 001 a
            // debit of 50.00 is written as "-00000005000". Other causals keep the stored sign.
            const char rif = codCausale == "001" ? 'A' : codCausale == "011" ? 'D' : ' ';
            int g = 0;
            ricavi.Set("ID", voce.ID_PN);
            while (ricavi.Next()) {
                const std::string mappa = Testo(ricavi, "CCO_EXPORT_DARE"), lato = zel::Trim(Testo(ricavi, "DARAV"));
                if (Mancante(mappa)) esito.Avvisi.push_back("manca codice per: " + Testo(ricavi, "CCO"));
                long long cifra = Centesimi(ricavi.GetCurrency("CIFRA"));
                if (codCausale == "001" || codCausale == "011") {
                    if (lato != std::string(1, rif)) cifra = -cifra;
                } else if (codCausale == "020" && lato != "A") {
                    // Leaves before g is raised, so under causal 020 only the credit lines take a
                    // group and count towards the eight.
                    continue;
                }
                if (g < 8) {
                    const std::size_t b = 735 + 19 * static_cast<std::size_t>(g);
                    r.Metti(b, b + 6, N(Intero(mappa), 7));
                    r.Metti(b + 7, b + 18, N(cifra, 12));
                }
                ++g;
            }
            // An earlier refusal, for too many VAT rows, keeps its text.
            if (g > 8 && rifiuto.empty()) rifiuto = std::to_string(g) + " righe di ricavo (al massimo 8)";
        }
        r.Metti(887, 889, "999");

        // Account lines.
        for (std::size_t l = 0; l < 80; ++l) {
            // Eighty slots of 64 places run from 973 to 6092. The zeros leave the side at b + 7
            // and the places from b + 20 to b + 37 blank, so an unused slot carries no side.
            const std::size_t b = 973 + 64 * l;
            r.Zeri(b, b + 6);
            r.Zeri(b + 8, b + 19);
            r.Zeri(b + 38, b + 63);
        }
        // Entries with RIVA = 0 list all their lines; with causal 020 and RIVA set, only the debit
        // lines are filled in.
        if (riva == 0 || codCausale == "020") {
            int l = 0;
            conti.Set("ID", voce.ID_PN);
            while (conti.Next()) {
                const std::string lato = zel::Trim(Testo(conti, "DARAV"));
                const bool riempi = riva == 0 || lato == "D";
                if (riempi && l < 80) {
                    const std::size_t b = 973 + 64 * static_cast<std::size_t>(l);
                    r.Metti(b, b + 6, N(ContoRiga(Testo(conti, "CCO"), Testo(conti, "CCO_EXPORT_DARE"), esito.Avvisi), 7));
                    r.Metti(b + 7, b + 7, A(lato, 1));
                    r.Metti(b + 8, b + 19, N(Centesimi(conti.GetCurrency("CIFRA")), 12));
                }
                // Counts the lines left out too, so a slot follows the line's place in the entry:
                // with sides A, D, A under causal 020, the debit fills the second slot and the
                // first stays zero.
                ++l;
            }
            if (l > 80 && rifiuto.empty()) rifiuto = std::to_string(l) + " righe (al massimo 80)";
        }

        // Reference groups and the closing fields.
        for (std::size_t g = 0; g < 10; ++g) r.Zeri(6094 + 19 * g, 6111 + 19 * g);
        // Carries what the five-digit field at 396 leaves out: a customer's document 1234567 has
        // 12345 there and "67" here. The length test keeps substr from starting past the end of a
        // short number.
        r.Metti(6283, 6288, A(ndoc.size() > 5 ? ndoc.substr(5, 6) : "", 6));
        r.Zeri(6290, 6713);
        r.Zeri(6740, 6781);
        r.Zeri(6784, 6794);
        r.Zeri(6797, 6812);
        r.Metti(6813, 6813, "X");
        r.Zeri(6834, 6854);
        r.Zeri(6899, 6906);
        r.Zeri(6908, 6913);
        r.Zeri(6915, 6916);
        r.Zeri(6918, 6941);
        r.Zeri(6962, 6962);
        r.Zeri(6967, 6972);
        // These places lie inside the 78th account slot, so this has to come after the loop that
        // puts zeros in the slots, which would overwrite some of them.
        r.Metti(5924, 5943, A(N(n038, 5), 20));

        // A refused entry appears neither in ID_PN nor in Record, so the two lists stay parallel
        // and hold accepted entries only.
        if (!rifiuto.empty()) {
            esito.Rifiutate.push_back("N° reg. " + std::to_string(nreg) + ": " + rifiuto);
            continue;
        }
        esito.ID_PN.push_back(voce.ID_PN);
        esito.Record.push_back(r.Testo());
    }
    return esito;
}

std::string SalvaTRAF2000(const std::string& cartella, zel::TDateTime dal, zel::TDateTime al,
                          const std::vector<std::string>& record) {
    if (zel::Trim(cartella).empty()) throw std::runtime_error("Cartella di salvataggio non indicata");
    namespace fs = std::filesystem;
    // A January export goes into a folder such as "2024-01-01 - 2024-01-31"; exporting the same
    // period again uses the same folder.
    const fs::path sotto = fs::path(cartella) / (zel::FormatDateTime("yyyy-mm-dd", dal) + " - " +
                                                  zel::FormatDateTime("yyyy-mm-dd", al));
    // Creates only the last level, so the chosen folder must already exist or this throws; a
    // period folder already there is no error. It comes before the test for records, so the folder
    // appears even when there is nothing to write.
    fs::create_directory(sotto);
    // The empty path tells the caller that no file was written.
    if (record.empty()) return {};
    const fs::path file = sotto / "TRAF2000";
    zel::os::TempFile t(sotto, ".TRAF2000");
    std::string testo;
    // Every record has the same length, so the size with CR LF is known in advance and the text
    // grows without reallocating.
    testo.reserve(record.size() * (kLunghezzaTRAF2000 + 2));
    for (const std::string& r : record) testo += r + "\r\n";
    // The text is written whole to the temporary file before it takes the final name.
    t.Write(testo);
    t.CommitAs(file);
    return file.string();
}

}  // namespace zelvora
