#pragma once
// What the parts of the invoice file's writer (S_FatturaPA*.cpp) share: the text and
// number rules of the fields, the attachments, the counterpart's lookups.
#include "app/einvoice/S_FatturaPA.h"
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <set>
#include <chrono>
#include <fstream>
#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/Text.h"

namespace zelvora::scrittura_fe {

using namespace fatturapa;
using zel::Currency;
using zel::Trim;
using zel::UpperCase;

inline bool Dato(const std::string& s) { return !Trim(s).empty(); }

inline std::string SenzaBlank(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

inline std::string PulisciTelefono(const std::string& s) {
    std::string r;
    for (char c : s)
        if (std::string_view("().  -/\\+").find(c) == std::string_view::npos) r += c;
    return r;
}

// Days from `da` to `a` (both yyyy-mm-dd); nullopt when either is not a date.
inline std::optional<long> GiorniTra(const std::string& da, const std::string& a) {
    auto giorno = [](const std::string& s) -> std::optional<std::chrono::sys_days> {
        int y, m, d;
        if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return std::nullopt;
        std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(d))};
        if (!ymd.ok()) return std::nullopt;
        return std::chrono::sys_days(ymd);
    };
    auto x = giorno(da), y = giorno(a);
    if (!x || !y) return std::nullopt;
    return static_cast<long>((*y - *x).count());
}

inline size_t Caratteri(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

inline std::string PrimiCaratteri(const std::string& s, size_t n) {
    size_t i = 0, k = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (k == n) break;
            ++k;
        }
    }
    return s.substr(0, i);
}

inline std::string FileInBase64(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string dati = ss.str();
    std::string b64(4 * ((dati.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(dati.data()), static_cast<int>(dati.size()));
    b64.resize(static_cast<size_t>(n));
    std::string righe;
    for (size_t i = 0; i < b64.size(); i += 76) {
        // LF here: the file is written with CR LF line ends as a whole.
        if (i) righe += "\n";
        righe += b64.substr(i, 76);
    }
    return righe;
}

// A document without a customer order stores order number 0: no order.
inline std::string NumeroOrdine(zel::db::Statement& s, const char* colonna) {
    const int n = s.IsNull(colonna) ? 0 : s.GetInt(colonna);
    return n > 0 ? std::to_string(n) : std::string();
}

// Country names become ISO codes; Italy written out or left empty is "IT".
inline std::string NazioneISO(zel::db::Transaction& tr, const std::string& naz) {
    if (naz.empty() || UpperCase(naz) == "IT") return "IT";
    std::string c = Trim(StatoISO_2(tr, naz));
    return c.empty() || c == "00" ? (naz.size() == 2 ? UpperCase(naz) : "IT") : c;
}

// The supplier ID_FOR as the invoice's other party (the self-invoices' "customer");
// false when there is none.
inline bool FornitoreControparte(zel::db::Transaction& tr, int idFor, TDocumentoFE& d) {
    zel::db::Statement s(tr, "Select * from FORN where ID_FOR=:ID");
    s.Set("ID", idFor);
    if (!s.Next()) return false;
    d.CCC_PIVA = s.GetString("PIVA");
    d.CCC_CFIS = s.GetString("CFIS");
    d.CCC_RAG = s.GetString("RAG");
    d.CCC_INDI = s.GetString("INDI");
    d.CCC_CAP = s.GetString("CAP");
    d.CCC_LOCALITA = s.GetString("LOCALITA");
    d.CCC_PROV = s.GetString("PROV");
    d.CCC_NazioneISO = NazioneISO(tr, Trim(s.GetString("NAZIONE")));
    return true;
}

// An empty line, and the stamp-duty line (the stamp is told in DatiBollo).
inline bool RigaSaltata(const TRigaFE& l, const TAziendaFE& az) {
    bool qZero = !l.QUANTITA || l.QUANTITA->Raw() / Currency::Scale == 0;
    return qZero && (Trim(l.ARTICOLO).empty() || (!Trim(az.BOLLO_DES).empty() && l.ARTICOLO == az.BOLLO_DES));
}

}  // namespace zelvora::scrittura_fe
