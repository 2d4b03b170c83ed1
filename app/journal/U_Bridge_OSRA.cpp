/*
 * Turns the journal entries selected for bridge 1 into fixed-width Windows-1252 lines and saves
 * them as four files. CostruisciOSRA reads header, journal lines and VAT rows entry by entry, then
 * applies the same selection filter to customers and suppliers. The fields come from small
 * functions that return a set width and are joined in layout order, so a field of another length
 * moves everything after it. Problems with accounts, sides or widths go to Avvisi while the line
 * is still produced. SalvaOSRA works on the finished result alone, without the database.
 */
#include "app/journal/U_Bridge_OSRA.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/os/FileOps.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace osra {

// The encoding comes first because widths count output bytes: "è" takes two bytes in UTF-8 but one
// in Windows-1252, so padding the UTF-8 text would leave the field short.
std::string A(std::string_view utf8, std::size_t larghezza) {
    std::string s = zel::Utf8ToCp1252(utf8);
    s.resize(larghezza, ' ');
    return s;
}

// With width 5, "42" becomes "00042" and "1234567" becomes "12345", so an oversized number loses
// its last digits.
std::string Z(std::string_view testo, std::size_t larghezza) {
    std::string s = zel::Utf8ToCp1252(testo);
    if (s.size() > larghezza) s.resize(larghezza);
    else s.insert(0, larghezza - s.size(), '0');
    return s;
}

// A date whose value is 0 is treated like a missing one.
std::string Data(const std::optional<zel::TDateTime>& d) {
    if (!d || d->Val == 0) return "000000";
    return zel::FormatDateTime("yymmdd", *d);
}

// 1234.5 becomes "1234.50", then "123450", then "0000000123450". The sign is dropped here, so a
// record that needs it must write Segno beside the amount.
std::string Importo(zel::Currency c) {
    std::string s = c.Abs().ToFixed(2);
    std::erase(s, '.');
    std::erase(s, ',');
    return Z(s, 13);
}

std::string Segno(zel::Currency c) { return c.Sign() < 0 ? "N" : "P"; }

}  // namespace osra

namespace {
using osra::A;
using osra::Z;

std::string Testo(const Statement& st, const char* c) { return st.IsNull(c) ? std::string() : st.GetString(c); }

// The cast matters: isdigit is undefined for negative char values, which bytes of accented letters
// can be.
std::string SoloCifre(std::string_view s) {
    std::string r;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) r += c;
    return r;
}

// A MOVIM field checked against its width; the line keeps the text as it is.
class TRiga {
public:
    explicit TRiga(std::vector<std::string>& avvisi) : avvisi_(avvisi) {}
    // A wrong width is only reported, never corrected. An empty text in a one-character field adds
    // the warning " ->0 invece di:1" and leaves the line one character short.
    TRiga& Campo(const std::string& t, std::size_t larghezza) {
        if (t.size() != larghezza)
            avvisi_.push_back(t + " ->" + std::to_string(t.size()) + " invece di:" + std::to_string(larghezza));
        s_ += t;
        return *this;
    }
    const std::string& Testo() const { return s_; }

private:
    std::vector<std::string>& avvisi_;
    std::string s_;
};

std::string Anno2(zel::TDateTime d) { return zel::FormatDateTime("yy", d); }

// The first field is the letter and the five-digit key, for instance "C00042", the same form that
// closes a customer's account code in MOVIM. The widths add up to 302.
std::string Soggetto(char tipo, const Statement& s, const char* chiave) {
    const std::string cf = CodiceFiscaleExport(Testo(s, "CFIS")), piva = SoloCifre(Testo(s, "PIVA"));
    const std::string naz = zel::UpperCase(zel::Trim(Testo(s, "NAZIONE")));
    // The tests run in order: no VAT digits gives "P" even for a foreign subject, then a country
    // other than ITALIA gives "E", then a VAT number equal to the fiscal code gives "S", and the
    // rest "D".
    const char* t = piva.empty() ? "P" : (!naz.empty() && naz != "ITALIA") ? "E" : piva == cf ? "S" : "D";
    return A(std::string(1, tipo) + Z(std::to_string(s.GetInt(chiave)), 5), 6) + A(cf, 16) + A(piva, 11) + t +
           A(Testo(s, "RAG"), 50) + A(Testo(s, "INDI"), 28) + A("", 7) + A(Testo(s, "LOCALITA"), 35) +
           Z(Testo(s, "CAP"), 5) + A("", 35) + A("", 20) + A("", 20) + A("", 20) + A("", 4) + A("", 35) + A("", 2) +
           A("", 1) + A("", 4) + A("", 2);
}
}  // namespace

TIdentitaOSRA IdentitaOSRA(const std::string& COD_FISC, const std::string& PIVA, const std::string& RAG_SOC) {
    return {CodiceFiscaleExport(COD_FISC), SoloCifre(PIVA), RAG_SOC};
}

TEsitoOSRA CostruisciOSRA(Transaction& tr, const TIdentitaOSRA& az, zel::TDateTime inizioEsercizio,
                          zel::TDateTime fineEsercizio, zel::TDateTime dal, zel::TDateTime al, int modalita) {
    TEsitoOSRA e;
    // A financial year running from 2024 into 2025 gives "2425".
    const std::string coge = Anno2(inizioEsercizio) + Anno2(fineEsercizio);
    const std::string ditta = A(az.zelCFISC, 16) + A(az.zelPIVA, 11) + A(az.zelRAG, 50);
    Statement testa(tr, "Select NREG, TSOGG, NSOGG, NPROT, DATREG, NDOCALFA, DATDOC From P_PN(:ID) Where ANNO = 0");
    Statement conta(tr, "Select DARAV, Count(*) From PNCONT Where ID_PN = :ID Group By DARAV");
    // First 1 with Order By keeps each lookup to a single value when an account has several
    // mapping rows: the lowest key wins. MASTRO serves ten-character accounts, so "1410000012"
    // looks for the row "1410xx".
    Statement righe(tr,
                    "Select L.ID_PNCONT, L.DARAV, L.CIFRA, L.CCO, "
                    "(Select First 1 M.CCO_EXPORT_DARE From BRIDGE_SOTTOCONTI M Where M.CCO = L.CCO And M.ID_BRIDGE = 1 "
                    "Order By M.ID_BRIDGE_SOTTOCONTI) As CCO_EXPORT_DARE, "
                    "(Select First 1 M.CCO_EXPORT_AVERE From BRIDGE_SOTTOCONTI M Where M.CCO = L.CCO And M.ID_BRIDGE = 1 "
                    "Order By M.ID_BRIDGE_SOTTOCONTI) As CCO_EXPORT_AVERE, "
                    "(Select First 1 M.CCO_EXPORT_DARE From BRIDGE_SOTTOCONTI M Where M.CCO = Left(L.CCO, 4) || 'xx' "
                    "And M.ID_BRIDGE = 1 Order By M.ID_BRIDGE_SOTTOCONTI) As MASTRO "
                    "From PNCONT L Where L.ID_PN = :ID Order By L.ID_PNCONT");
    // The left join keeps a VAT row whose rate is not in IVA; its non-deductible share then counts
    // as 0.
    Statement reiv(tr,
                   "Select R.IMPONIBILE, R.IMPOSTA, Coalesce(I.IVAINDETR, 0) As IVAINDETR, "
                   "(Select First 1 M.IVA_EXPORT From BRIDGE_IVA M Where M.ID_IVA = R.ID_IVA And M.ID_BRIDGE = 1 "
                   "Order By M.ID_BRIDGE_IVA) As IVA_EXPORT "
                   "From REIV R Left Join IVA I On I.ID_IVA = R.ID_IVA Where R.ID_PN = :ID Order By R.ID_REIV");

    for (const TVoceBridge& v : SelezioneBridge(tr, brOSRA, dal, al, modalita)) {
        testa.Set("ID", v.ID_PN);
        // An entry for which the procedure gives no row with ANNO = 0 is left out of the export
        // and of ID_PN.
        if (!testa.Next()) continue;
        // Only one header row is fetched, so the cursor is still open when the entry is done. The
        // destructor closes it on every way out of the iteration, exceptions included, before the
        // next ID is set.
        struct TChiudi {
            Statement& s;
            ~TChiudi() { s.CloseCursor(); }
        } chiudi{testa};
        e.ID_PN.push_back(v.ID_PN);
        const int nreg = testa.GetInt("NREG"), tsogg = testa.GetInt("TSOGG"), nsogg = testa.GetInt("NSOGG");
        const std::optional<zel::TDateTime> datreg =
            testa.IsNull("DATREG") ? std::nullopt : std::optional(testa.GetDateTime("DATREG"));
        const std::optional<zel::TDateTime> datdoc =
            testa.IsNull("DATDOC") ? std::nullopt : std::optional(testa.GetDateTime("DATDOC"));
        const std::string ndocalfa = Testo(testa, "NDOCALFA");
        const int tipo = v.TIPO_REG;
        const char* argomento = tipo == 0 ? "P" : tipo == 1 ? "A" : tipo == 2 ? "V" : tipo == 3 ? "S" : tipo == 4 ? "O" : " ";
        // The code is not simply the type plus one: type 4 goes to "06".
        const char* registro = tipo == 0 ? "01" : tipo == 1 ? "02" : tipo == 2 ? "03" : tipo == 3 ? "04" : tipo == 4 ? "06" : " ";
        // Purchases carry the protocol number, sales the document number as typed. A sale numbered
        // "12/A" ends up as "00012/A" in the seven-character field.
        const std::string protocollo =
            tipo == 1 ? std::to_string(testa.GetInt("NPROT")) : tipo == 2 ? ndocalfa : std::string("0");

        // The sides are counted before any line is built, because every line of the entry carries
        // the same articolo value.
        int d = 0, a = 0;
        conta.Set("ID", v.ID_PN);
        while (conta.Next()) {
            const std::string lato = zel::Trim(Testo(conta, "DARAV"));
            if (lato == "D") d = conta.GetInt(1);
            else if (lato == "A") a = conta.GetInt(1);
        }
        // One debit and two credits, as in 1220 against 1000 and 220, give "1". When a side has no
        // line the text stays empty and Campo reports it on each line of the entry.
        const char* articolo = d == 1 && a == 1 ? "0" : d == 1 && a > 1 ? "1" : d > 1 && a == 1 ? "2" : d > 1 && a > 1 ? "3" : "";

        int n = 0;
        righe.Set("ID", v.ID_PN);
        while (righe.Next()) {
            ++n;
            const std::string lato = zel::Trim(Testo(righe, "DARAV")), cco = zel::Trim(Testo(righe, "CCO"));
            std::string conto;
            if (cco.empty()) {
                e.Avvisi.push_back(" il sottoconto alla riga: " + std::to_string(righe.GetInt("ID_PNCONT")) + " è vuoto !");
                conto = "000000";
            } else if (cco.size() == 6) {
                // A six-character account takes the export code of its own side and falls back to
                // the account itself when that code is blank.
                const std::string m = Testo(righe, lato == "D" ? "CCO_EXPORT_DARE" : "CCO_EXPORT_AVERE");
                conto = lato == "D" || lato == "A" ? (zel::Trim(m).empty() ? cco : zel::Trim(m)) : cco;
            } else if (cco.size() == 10) {
                // Customer 42 under the group code "1410" becomes "1410C00042", and supplier 42
                // "1410F00042".
                if (nsogg > 0 && (tsogg == 0 || tsogg == 1))
                    conto = zel::Trim(Testo(righe, "MASTRO")) + (tsogg == 0 ? "C" : "F") + Z(std::to_string(nsogg), 5);
                // An x left in the export code of the group reaches the composed account; the line
                // is written all the same, with two warnings.
                if (conto.find_first_of("xX") != std::string::npos) {
                    e.Avvisi.push_back("Codice con la x ->" + conto);
                    e.Avvisi.push_back("c'è una X nel codice ->" + conto);
                }
            }
            std::string causale;
            if (lato == "D") causale = v.CAUSALE_EXPORT_DARE;
            else if (lato == "A") causale = v.CAUSALE_EXPORT_AVERE;
            else e.Avvisi.push_back("erroe codice dare avere");
            // A missing causal code becomes "00000".
            const std::string f18 = Z(zel::Trim(causale), 5);
            std::string f20 = "P", f22 = A(lato, 1);
            // Under causal 200, a debit on a six-character account is written as a credit with
            // "N", the letter Segno uses for negative amounts. Both assignments belong to the if,
            // joined by the comma.
            if (f18 == "00200" && zel::Trim(conto).size() == 6 && f22 == "D") f22 = "A", f20 = "N";

            // The widths passed below add up to 215. Their order is the record layout, so a change
            // to one width shifts all later fields.
            TRiga r(e.Avvisi);
            r.Campo(ditta, 77).Campo(datreg ? Anno2(*datreg) : "00", 2).Campo(coge, 4).Campo(argomento, 1).Campo("N", 1)
                .Campo(Z(std::to_string(nreg), 7), 7).Campo(Z(std::to_string(n), 3), 3).Campo(osra::Data(datreg), 6)
                .Campo(A(conto, 12), 12).Campo(registro, 2).Campo("01", 2).Campo(Z(protocollo, 7), 7)
                .Campo(articolo, 1).Campo("R", 1).Campo("000", 3).Campo(f18, 5).Campo("0", 1).Campo(f20, 1)
                .Campo(osra::Importo(righe.GetCurrency("CIFRA")), 13).Campo(f22, 1).Campo(A("", 30), 30)
                .Campo(osra::Data(datdoc), 6).Campo(A(ndocalfa, 7), 7).Campo(" ", 1).Campo(" ", 1).Campo(A("", 20), 20);
            e.MOVIM.push_back(r.Testo());
        }

        int k = 0;
        reiv.Set("ID", v.ID_PN);
        while (reiv.Next()) {
            ++k;
            const zel::Currency imp = reiv.GetCurrency("IMPONIBILE"), iva = reiv.GetCurrency("IMPOSTA");
            const zel::Currency indetr = reiv.GetCurrency("IVAINDETR");
            // "10000" stands for 100.00 per cent. For a purchase with IVAINDETR 40 the remainder
            // 60.00 becomes "6000" and then "06000".
            std::string detr = "10000";
            if (tipo == 1 && !indetr.IsZero()) {
                detr = (zel::Currency::FromInt(100) - indetr).ToFixed(2);
                std::erase(detr, '.');
                detr = Z(detr, 5);
            }
            // This line bypasses TRiga because each piece already has a fixed width; together they
            // make 169. NREG, written as in MOVIM, ties the VAT line to its entry.
            e.IVAMOV.push_back(ditta + Z(std::to_string(nreg), 7) + Z(std::to_string(k), 2) + osra::Segno(imp) +
                               osra::Importo(imp) + osra::Segno(iva) + osra::Importo(iva) +
                               Z(zel::Trim(v.CAUSALE_EXPORT_DARE), 5) + A(Testo(reiv, "IVA_EXPORT"), 3) + "00" +
                               (tipo == 1 ? "N" : tipo == 2 ? "M" : " ") + " " + A("", 6) + " " + detr + A("", 3) +
                               A("", 3) + " " + A("", 2) + A("", 2) + A("", 20));
        }
    }

    // The Exists tests give a subject a single line, however many of the selected entries name it.
    const std::string filtro = FiltroSelezione(modalita);
    auto parametri = [&](Statement& st) {
        st.Set("DAL", dal).Set("AL", al);
        // B is set only when the statement's text contains that parameter.
        if (st.HasParam("B")) st.Set("B", 1);
    };
    Statement cli(tr, "Select C.ID_CLI, C.RAG, C.LOCALITA, C.CAP, C.INDI, C.PROV, C.NAZIONE, C.CFIS, C.PIVA From CCC C "
                      "Where Exists (Select 1" + filtro + " And P.TSOGG = 0 And P.NSOGG = C.ID_CLI) Order By C.ID_CLI");
    parametri(cli);
    while (cli.Next()) e.CLISISP.push_back(Soggetto('C', cli, "ID_CLI"));
    Statement forn(tr, "Select F.ID_FOR, F.RAG, F.LOCALITA, F.CAP, F.INDI, F.PROV, F.NAZIONE, F.CFIS, F.PIVA From FORN F "
                       "Where Exists (Select 1" + filtro + " And P.TSOGG = 1 And P.NSOGG = F.ID_FOR) Order By F.ID_FOR");
    parametri(forn);
    while (forn.Next()) e.FORSISP.push_back(Soggetto('F', forn, "ID_FOR"));
    return e;
}

bool SalvaOSRA(const std::string& cartella, const TEsitoOSRA& e) {
    if (e.MOVIM.empty()) return false;
    if (zel::Trim(cartella).empty()) throw std::runtime_error("Cartella di salvataggio non indicata");
    namespace fs = std::filesystem;
    // MOVIM must have lines, but the other lists may be empty; their files are still written, so
    // an earlier export's data does not remain beside the new MOVIM.
    const std::pair<const char*, const std::vector<std::string>*> file[] = {
        {"MOVIM", &e.MOVIM}, {"IVAMOV", &e.IVAMOV}, {"FORSISP", &e.FORSISP}, {"CLISISP", &e.CLISISP}};
    // An exception while preparing one of the files leaves the loop before the first CommitAs, so
    // the previous set stays in place.
    std::vector<std::unique_ptr<zel::os::TempFile>> pronti;
    for (const auto& [nome, righe] : file) {
        auto t = std::make_unique<zel::os::TempFile>(fs::path(cartella), std::string(".") + nome);
        std::string testo;
        for (const std::string& r : *righe) testo += r + "\r\n";
        t->Write(testo);
        pronti.push_back(std::move(t));
    }
    // pronti was filled in the order of file, which is why the same index gives the right name.
    for (std::size_t i = 0; i < pronti.size(); ++i) pronti[i]->CommitAs(fs::path(cartella) / file[i].first);
    return true;
}

}  // namespace zelvora
