/*
 * Turns a document in the database into fixed-width text records. EsportaEdi queries the codes,
 * the heading and the rows in turn, and gives up with nullopt when either of the first two rules
 * the document out. RecordEuritmo then builds the records from that data with TRecord, reaching
 * the database only through the country lookup it is handed. The caller's problemi list travels by
 * reference down to TRecord and Quantita, which report there what they cut or replace and carry
 * on. TestoEuritmo joins the finished records.
 */
#include "app/einvoice/S_EdiEuritmo.h"

#include <cctype>
#include <cstdlib>

#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/Currency.h"
#include "platform/core/Encoding.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// One record built field by field, in Windows-1252 so that widths count characters.
class TRecord {
public:
    // tag is copied into tag_ before it is moved into r_, because members are initialised in
    // declaration order. Declaring r_ first could leave the messages without their tag.
    TRecord(std::vector<std::string>& problemi, std::string tag) : problemi_(problemi), tag_(tag), r_(std::move(tag)) {}
    // Left-aligned, filled with blanks, cut (and told) at the width.
    TRecord& Campo(const std::string& utf8, std::size_t larghezza, const char* nome = "") {
        // The width is applied after the conversion, so an accented letter that takes two bytes in
        // UTF-8 fills one position.
        std::string v = zel::Utf8ToCp1252(utf8);
        if (v.size() > larghezza) {
            problemi_.push_back(zel::Format("EDI %s: %s \"%s\" troncato a %d caratteri",
                                            {tag_, std::string(nome), utf8, static_cast<std::int64_t>(larghezza)}));
            v.resize(larghezza);
        }
        v.resize(larghezza, ' ');
        r_ += v;
        return *this;
    }
    // Neither pads nor cuts: the text must already have its width, or come last in the record.
    TRecord& Testo(const std::string& t) {
        r_ += zel::Utf8ToCp1252(t);
        return *this;
    }
    // Moves the text out, so it must be the last call on the record.
    std::string Fine() { return std::move(r_); }

private:
    std::vector<std::string>& problemi_;
    std::string tag_, r_;
};

std::string Data(zel::TDateTime d) { return zel::FormatDateTime("yyyymmdd", d); }

// A VAT number with its country prefix: the last 11 characters.
std::string CodiceParte(const std::string& piva) {
    // A number that does not start with a letter is returned untouched. IT01234567890 has 13
    // characters, so substr starts at 2 and gives 01234567890; with 11 characters or fewer it is
    // only trimmed.
    if (piva.size() >= 2 && std::isalpha(static_cast<unsigned char>(piva[0])))
        return zel::Trim(piva.size() > 11 ? piva.substr(piva.size() - 11) : piva);
    return piva;
}

// Drops the dots, then keeps at most four characters: 08.30.00 becomes 083000, then 0830. A
// shorter time is not padded; it ends the BGM and RFF records, so no later field shifts.
std::string Ora(const std::string& ora) {
    std::string s;
    for (char c : ora)
        if (c != '.') s += c;
    return s.substr(0, 4);
}

// A unit outside the list passes through in upper case, and its three-character field in LIN cuts
// it if longer.
std::string Unita(const std::string& um) {
    const std::string u = zel::UpperCase(zel::Trim(um));
    if (u == "PZ" || u == "PC") return "PCE";
    if (u == "KG") return "KGM";
    if (u == "M" || u == "MT" || u == "ML") return "MTR";
    if (u == "MQ") return "MTK";
    if (u == "L" || u == "LT") return "LTR";
    return u;
}

// Writes the quantity as 15 characters with the decimal point implied, relying on Raw counting
// ten-thousandths. With two decimals, 12,5 has raw value 125000, is divided by 100 and becomes
// 000000000001250.
std::string Quantita(const std::string& testo, int decimali, std::vector<std::string>& problemi) {
    std::string t = zel::Trim(testo);
    for (char& c : t)
        if (c == ',') c = '.';
    const auto q = zel::Currency::TryParse(t, '.');
    if (!q) {
        problemi.push_back("EDI LIN: quantità \"" + testo + "\" non numerica, scritta come zero");
        return std::string(15, '0');
    }
    // Decimals are held between 2 and 4: a setting of 0 still gives 2, and 6 gives 4. div is then
    // 100, 10 or 1.
    const int d = decimali > 2 ? std::min(decimali, 4) : 2;
    std::int64_t div = 1;
    for (int i = d; i < 4; ++i) div *= 10;
    std::int64_t raw = q->Raw();
    const bool negativa = raw < 0;
    // Taking the sign off first rounds halves away from zero on both sides: at two decimals 0,125
    // gives 13 and -0,125 gives -13.
    if (negativa) raw = -raw;
    const std::int64_t n = (raw + div / 2) / div;
    std::string s = std::to_string(n);
    // The minus sign uses one of the 15 positions.
    const std::size_t larghezza = negativa ? 14 : 15;
    if (s.size() > larghezza) {
        problemi.push_back("EDI LIN: quantità \"" + testo + "\" troppo grande per il campo");
        s = s.substr(s.size() - larghezza);
    }
    return (negativa ? "-" : "") + std::string(larghezza - s.size(), '0') + s;
}

}  // namespace

std::vector<std::string> RecordEuritmo(const TTestataEdi& t, const std::vector<TRigaEdi>& righe, const TAziendaEdi& az,
                                       const CStatoIso2& iso2, std::vector<std::string>& problemi) {
    // IT stands in when there is no lookup, no answer, or the answer is 00.
    const auto paese = [&](const std::string& stato) {
        const std::string c = iso2 ? iso2(stato) : std::string();
        return c.empty() || c == "00" ? std::string("IT") : c;
    };
    const std::string ora = Ora(t.OraConsegna);
    std::vector<std::string> r;
    r.push_back(TRecord(problemi, "BGM")
                    .Campo(zel::Trim(t.Unb), 35, "UNB")
                    .Campo("ZZ", 4)
                    .Campo("", 14)
                    .Campo(zel::Trim(t.Gln), 35, "GLN")
                    .Campo("14", 4)
                    .Campo("", 14)
                    .Campo("DESADV", 6)
                    .Campo(t.NumDoc, 35, "NUMDOC")
                    .Campo(Data(t.DatDoc), 8)
                    .Testo(ora)
                    .Fine());
    r.push_back(TRecord(problemi, "DTM")
                    .Campo("2", 3)
                    .Campo(Data(t.DatOrd ? *t.DatOrd : t.DatDoc), 35)
                    .Campo("102", 3)
                    .Fine());
    r.push_back(TRecord(problemi, "DTM").Campo("95", 3).Campo(Data(t.DatDoc), 35).Campo("102", 3).Fine());
    r.push_back(
        TRecord(problemi, "RFF").Campo("AAS", 3).Campo(t.NumDoc, 35, "NUMDOC").Campo(Data(t.DatDoc), 8).Testo(ora).Fine());
    // substr(5) throws on a string shorter than five characters, hence the length test for the
    // town. 20100 Milano gives 20100 and Milano.
    const std::string cap = az.CapLocalita.substr(0, 5);
    const std::string localita = az.CapLocalita.size() > 5 ? zel::Trim(az.CapLocalita.substr(5)) : std::string();
    // The three NAD records share one layout, 326 characters with the tag, so a width changed here
    // must change in the other two.
    r.push_back(TRecord(problemi, "NAD")
                    .Campo("SU", 3)
                    .Campo(CodiceParte(az.Piva), 35, "P.IVA")
                    .Campo("VA", 3)
                    .Campo(az.Rag, 70, "ragione sociale")
                    .Campo(az.Indirizzo, 70, "indirizzo")
                    .Campo(localita, 35, "località")
                    .Campo(az.Prov, 9, "provincia")
                    .Campo(cap + "    ", 9)
                    .Campo(paese(az.Nazione), 3)
                    .Campo("", 86)
                    .Fine());
    r.push_back(TRecord(problemi, "NAD")
                    .Campo("BY", 3)
                    .Campo(CodiceParte(t.CccPiva), 35, "P.IVA")
                    .Campo("VA", 3)
                    .Campo(t.CccRag, 70, "ragione sociale")
                    .Campo(t.CccIndi, 70, "indirizzo")
                    .Campo(t.CccLocalita, 35, "località")
                    .Campo(t.CccProv, 9, "provincia")
                    .Campo(t.CccCap, 9, "CAP")
                    .Campo(paese(t.CccNazione), 3)
                    .Campo("", 86)
                    .Fine());
    r.push_back(TRecord(problemi, "NAD")
                    .Campo("DP", 3)
                    .Campo(zel::Trim(t.CodNeg), 35, "codice destinatario")
                    .Campo("92", 3)
                    .Campo(t.DesRag, 70, "ragione sociale")
                    .Campo(t.DesIndi, 70, "indirizzo")
                    .Campo(t.DesLocalita, 35, "località")
                    .Campo(t.DesProv, 9, "provincia")
                    .Campo(t.DesCap, 9, "CAP")
                    .Campo(paese(t.DesNazione), 3)
                    .Campo("", 86)
                    .Fine());
    int n = 0;
    for (const TRigaEdi& l : righe) {
        char contatore[16];
        std::snprintf(contatore, sizeof contatore, "%06d", ++n);
        // Computed once because both values are written twice; a second call to Quantita would
        // repeat its message.
        const std::string q = Quantita(l.Quantita, az.DecimaliQta, problemi), u = Unita(l.Um);
        r.push_back(TRecord(problemi, "LIN")
                        .Testo(contatore)
                        .Campo(l.Codn, 35, "codice a barre")
                        .Campo("EN", 3)
                        .Campo("", 35)
                        .Campo(l.Coda, 35, "codice articolo")
                        .Campo(l.Codice, 35, "codice")
                        .Campo(l.Articolo, 35, "descrizione")
                        .Campo(q, 15)
                        .Campo(u, 3, "unità di misura")
                        .Campo(q, 15)
                        .Campo(u, 3)
                        .Campo("L01", 3)
                        .Campo("", 3)
                        .Fine());
    }
    return r;
}

std::optional<std::vector<std::string>> EsportaEdi(zel::db::Transaction& tr, int ID_DOC, const TAziendaEdi& az,
                                                   std::vector<std::string>& problemi) {
    TTestataEdi t;
    {
        // The document's own codes win over the destination's. COALESCE falls back on null only,
        // so an empty string on the document hides the destination's code.
        zel::db::Statement s(tr,
                             "SELECT D.ID_TIPODOC, COALESCE(D.DES_EDI_UNB, X.EDI_UNB), "
                             "COALESCE(D.DES_EDI_GLN_SOCIETA, X.EDI_GLN_SOCIETA), "
                             "COALESCE(D.DES_EDI_COD_NEG_GLOBALE, X.EDI_COD_NEG_GLOBALE) "
                             "FROM DOCMAST D LEFT JOIN DESTINAS X ON X.ID_DES = D.ID_DES WHERE D.ID_DOC = :D");
        s.Set("D", ID_DOC).Execute();
        if (!s.Next() || s.IsNull(0) || s.GetInt(0) != 0) return std::nullopt;
        const auto testo = [&](int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); };
        t.Unb = testo(1), t.Gln = testo(2), t.CodNeg = testo(3);
        if (t.Unb.empty()) return std::nullopt;
    }
    {
        zel::db::Statement s(tr, "SELECT * FROM STP_DOCMAST(:D)");
        s.Set("D", ID_DOC).Execute();
        if (!s.Next()) return std::nullopt;
        // Finds columns by name; a missing column reads as empty text, like a null.
        const auto testo = [&](const char* c) {
            const int i = s.FindField(c);
            return i < 0 || s.IsNull(i) ? std::string() : s.GetString(i);
        };
        t.NumDoc = testo("NUMDOC");
        t.DatDoc = s.GetDateTime("DATDOC");
        t.OraConsegna = testo("ORACONSEGNA");
        if (const int i = s.FindField("DATORD"); i >= 0 && !s.IsNull(i)) t.DatOrd = s.GetDateTime(i);
        t.CccPiva = testo("CCC_PIVA"), t.CccRag = testo("CCC_RAG"), t.CccIndi = testo("CCC_INDI");
        t.CccLocalita = testo("CCC_LOCALITA"), t.CccProv = testo("CCC_PROV"), t.CccCap = testo("CCC_CAP");
        t.CccNazione = testo("CCC_NAZIONE");
        t.DesRag = testo("DES_RAG"), t.DesIndi = testo("DES_INDI"), t.DesLocalita = testo("DES_LOCALITA");
        t.DesProv = testo("DES_PROV"), t.DesCap = testo("DES_CAP"), t.DesNazione = testo("DES_NAZIONE");
    }
    std::vector<TRigaEdi> righe;
    {
        // The column order must match the fields of TRigaEdi, which are filled by position below.
        zel::db::Statement s(tr, "SELECT CODN, CODA, CODICE, ARTICOLO, QUANTITA, UM FROM STP_DOCDET_2(:D)");
        s.Set("D", ID_DOC).Execute();
        while (s.Next()) {
            const auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
            // A null quantity becomes 0 and raises no message. All four decimals are kept, leaving
            // the rounding to Quantita.
            righe.push_back({testo(0), testo(1), testo(2), testo(3),
                             s.IsNull(4) ? std::string("0") : s.GetCurrency(4).ToFixed(4, '.'), testo(5)});
        }
    }
    return RecordEuritmo(t, righe, az, [&tr](const std::string& stato) { return StatoISO_2(tr, stato); }, problemi);
}

// The last record gets its line end too, and no records give an empty text. The bytes must be
// written without further conversion.
std::string TestoEuritmo(const std::vector<std::string>& record) {
    std::string s;
    for (const std::string& r : record) s += r + "\r\n";
    return s;
}

}  // namespace zelvora
