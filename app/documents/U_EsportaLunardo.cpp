#include "app/documents/U_EsportaLunardo.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"

namespace zelvora {

namespace {

constexpr const char* kSezione = "LUNARDO";

// Where a record stands, for the messages.
std::string Dove(const TRigaLunardo& r) {
    return "Fattura N° " + std::to_string(r.NUMDOC) + ", DDT N° " + std::to_string(r.DDT_NUMDOC);
}

// Text: cut to its width, or right-aligned with blanks before it.
std::string Testo(const std::string& utf8, std::size_t w) {
    std::string s = zel::Utf8ToCp1252(utf8);
    if (s.size() >= w) return s.substr(0, w);
    return std::string(w - s.size(), ' ') + s;
}

// A whole number, zero-filled to its width; one that does not fit refuses the
// export (`mostrato`: the value as the user knows it, when not the number itself).
std::string Numero(long long n, std::size_t w, const std::string& campo, const TRigaLunardo& r,
                   const std::string& mostrato = {}) {
    const std::string s = std::to_string(n);
    if (n < 0 || s.size() > w)
        throw ELunardo(Dove(r) + ": " + campo + " " + (mostrato.empty() ? s : mostrato) + " non sta nelle " +
                       std::to_string(w) + " cifre del tracciato Lunardo. Esportazione annullata.");
    return std::string(w - s.size(), '0') + s;
}

// An amount rounded to cents, in hundredths (2) or thousandths (3).
std::string Importo(zel::Currency v, int decimali, std::size_t w, const std::string& campo, const TRigaLunardo& r) {
    const zel::Currency c = Arrotonda(v, 2);
    // Raw is in ten-thousandths: hundredths are Raw / 100, thousandths Raw / 10.
    const long long n = decimali == 2 ? c.Raw() / 100 : c.Raw() / 10;
    const long long centesimi = c.Raw() / 100, assoluti = centesimi < 0 ? -centesimi : centesimi;
    const std::string cent = std::to_string(assoluti % 100);
    const std::string mostrato = (centesimi < 0 ? "-" : "") + std::to_string(assoluti / 100) + "," +
                                 (cent.size() < 2 ? "0" : "") + cent;
    return Numero(n, w, campo, r, mostrato);
}

std::string Data(const std::optional<zel::TDateTime>& d) {
    return d ? zel::FormatDateTime("yymmdd", *d) : std::string(6, ' ');
}

long long Intero(const zel::Currency& v) { return Arrotonda(v, 0).Raw() / zel::Currency::Scale; }

std::string Testata(const TRigaLunardo& r, const TImpostazioniLunardo& imp, int progressivo) {
    std::string s = "01";
    s += Numero(progressivo, 5, "il numero progressivo del DDT", r);
    s += Numero(r.NUMDOC, 6, "il numero della fattura", r);
    s += Data(r.DATDOC);
    s += Numero(r.DDT_NUMDOC, 6, "il numero del DDT", r);
    s += Data(r.DDT_DATDOC);
    s += Testo(imp.CodFornitore, 15);
    s += ' ';
    s += Testo(r.COD_CLIENTE, 15);
    s += Testo(r.COD_COOP, 15);
    s += Testo(r.COD_SOCIO, 15);
    s += " FEUR";
    s += std::string(31, ' ');
    return s;
}

std::string Dettaglio(const TRigaLunardo& r, const TImpostazioniLunardo& imp, int progressivo) {
    std::string s = "02";
    s += Numero(progressivo, 5, "il numero progressivo del DDT", r);
    s += Testo(imp.CodiceArticolo == "CODA" ? r.CODA : r.CODN, 15);
    std::string des = r.DES;
    for (char& c : des)
        if (c == '.' || c == ',') c = ' ';
    s += Testo(des, 30);
    s += Testo(zel::Utf8ToCp1252(r.UM).substr(0, 2), 2);
    s += Importo(r.QUANTITA, 2, 7, "la quantità", r);
    const zel::Currency netto = r.PREZZO * (zel::Currency::FromInt(1) - r.SCONTOCAL / 100);
    s += Importo(netto, 3, 9, "il prezzo netto", r);
    s += Importo(r.IMPONIBILE, 3, 9, "l'imponibile", r);
    s += Numero(Intero(r.IMBAL), 4, "i pezzi per confezione", r);
    s += ' ';
    s += Numero(Intero(r.ALIVA), 2, "l'aliquota iva", r);
    s += " 1";
    s += Numero(r.DDT_NUMORD, 6, "il numero d'ordine", r);
    s += std::string(22, ' ');
    s += Data(r.DDT_DATORD);
    s += std::string(6, ' ');
    return s;
}

}  // namespace

TImpostazioniLunardo LeggiImpostazioniLunardo(const std::string& fileIni) {
    const zel::ini::TIniFile ini(fileIni);
    return {ini.ReadString(kSezione, "CodFornitore", ""), ini.ReadString(kSezione, "CodiceArticolo", ""),
            ini.ReadString(kSezione, "MailLunardo", "")};
}

void ScriviImpostazioniLunardo(const std::string& fileIni, const TImpostazioniLunardo& imp) {
    zel::ini::TIniFile ini(fileIni);
    ini.WriteString(kSezione, "CodFornitore", imp.CodFornitore);
    ini.WriteString(kSezione, "CodiceArticolo", imp.CodiceArticolo);
    ini.WriteString(kSezione, "MailLunardo", imp.MailLunardo);
}

std::vector<TRigaLunardo> RigheLunardo(zel::db::Transaction& tr, int ID_DOC) {
    zel::db::Statement st(tr,
                          "Select F.NUMDOC, F.DATDOC, B.ID_DOC, B.NUMDOC, B.DATDOC, B.NUMORD, B.DATORD, DS.COD_CLIENTE, "
                          "DS.COD_COOP, DS.COD_SOCIO, R.CODN, R.CODA, Coalesce(R.DES, R.MEMO), R.UM, R.QUANTITA, "
                          "R.PREZZO, R.SCONTOCAL, R.IMPONIBILE, R.IMBAL, R.ALIVA "
                          "From DOCMAST F Join QDOCDET R On R.ID_FATT = F.ID_DOC "
                          "Join DOCMAST B On B.ID_DOC = R.ID_DOC Left Join DESTINAS DS On DS.ID_DES = B.ID_DES "
                          "Where F.ID_DOC = :D Order By F.NUMDOC, B.NUMDOC, R.ID_DOCDET");
    st.Set("D", ID_DOC);
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
    auto intero = [&](int i) { return st.IsNull(i) ? 0 : st.GetInt(i); };
    auto valuta = [&](int i) { return st.IsNull(i) ? zel::Currency() : st.GetCurrency(i); };
    auto data = [&](int i) { return st.IsNull(i) ? std::optional<zel::TDateTime>() : st.GetDateTime(i); };
    std::vector<TRigaLunardo> righe;
    while (st.Next()) {
        TRigaLunardo r;
        r.NUMDOC = intero(0), r.DATDOC = data(1);
        r.DDT_ID_DOC = intero(2), r.DDT_NUMDOC = intero(3), r.DDT_DATDOC = data(4);
        r.DDT_NUMORD = intero(5), r.DDT_DATORD = data(6);
        r.COD_CLIENTE = testo(7), r.COD_COOP = testo(8), r.COD_SOCIO = testo(9);
        r.CODN = testo(10), r.CODA = testo(11), r.DES = testo(12), r.UM = testo(13);
        r.QUANTITA = valuta(14), r.PREZZO = valuta(15), r.SCONTOCAL = valuta(16), r.IMPONIBILE = valuta(17);
        r.IMBAL = valuta(18), r.ALIVA = valuta(19);
        righe.push_back(std::move(r));
    }
    return righe;
}

std::vector<std::string> RecordLunardo(const std::vector<TRigaLunardo>& righe, const TImpostazioniLunardo& imp,
                                       int& progressivo) {
    std::vector<std::string> out;
    int ddt = 0;
    for (const TRigaLunardo& r : righe) {
        if (r.DDT_ID_DOC != ddt) {
            ddt = r.DDT_ID_DOC;
            ++progressivo;
            out.push_back(Testata(r, imp, progressivo));
        }
        if (!r.IMPONIBILE.IsZero()) out.push_back(Dettaglio(r, imp, progressivo));
        if (!out.empty() && out.back().size() != kLunghezzaRecordLunardo)
            throw ELunardo(Dove(r) + ": record di " + std::to_string(out.back().size()) +
                           " caratteri invece di 128. Esportazione annullata.");
    }
    return out;
}

std::vector<std::string> EsportaLunardo(zel::db::Transaction& tr, const TImpostazioniLunardo& imp,
                                        const std::vector<int>& fatture) {
    std::vector<std::string> out;
    int progressivo = 0;
    for (int id : fatture) {
        std::vector<std::string> r = RecordLunardo(RigheLunardo(tr, id), imp, progressivo);
        out.insert(out.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    }
    return out;
}

void ScriviFileLunardo(const std::string& file, const std::vector<std::string>& record) {
    const std::filesystem::path p(file);
    zel::os::TempFile t(p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path(), ".lunardo");
    std::string dati;
    for (const std::string& r : record) dati += r + "\r\n";
    t.Write(dati);
    t.CommitAs(p);
}

}  // namespace zelvora
