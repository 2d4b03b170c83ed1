/*
 * Builds serial numbers from a numbered series, finds which items already use one, and loads units
 * as one LOTTO batch plus one CARICO_DET line each. GeneraSerie gives a list that InserisciSerie
 * can write for a production; TCaricoSerie collects typed serials for a supplier order until the
 * requested count is reached, then Scrivi writes them. Both writers call UsoSeriale for each
 * serial inside their own transaction, and a serial the item already has stops the whole run by an
 * exception.
 */
#include "app/stock/U_Seriali.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

// A count of 0 or less still gives one serial; N = 7 with a count of 3 gives those of 7, 8 and 9.
// The stored next number of the series is not moved.
std::vector<std::string> ProvaSerie(int N, const std::string& fissa, int lung, const std::string& riemp, int quanti) {
    std::vector<std::string> v;
    for (int i = 0; i < std::max(1, quanti); ++i) v.push_back(NSerie(N + i, fissa, lung, riemp));
    return v;
}

std::vector<TSerieSeriali> SerieSeriali(Transaction& tr) {
    std::vector<TSerieSeriali> v;
    Statement st(tr, "SELECT ID_NSERIE, DES, FISSA, RIEMP, LUNG, N FROM NSERIE ORDER BY ID_NSERIE");
    const auto testo = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    const auto intero = [&st](int i) { return st.IsNull(i) ? 0 : st.GetInt(i); };
    while (st.Next()) v.push_back({intero(0), testo(1), testo(2), testo(3), intero(4), intero(5)});
    return v;
}

// The new key is put into s, so saving the same record again updates it. Just the first character
// of RIEMP is stored, while s keeps the text it came with.
void SalvaSerieSeriali(Transaction& tr, TSerieSeriali& s) {
    const bool nuova = s.ID_NSERIE <= 0;
    if (nuova) s.ID_NSERIE = Pk(tr, "ID_NSERIE");
    const zel::db::Params p{{"ID", s.ID_NSERIE}, {"DES", s.DES},   {"FISSA", s.FISSA},
                            {"RIEMP", s.RIEMP.substr(0, 1)}, {"LUNG", s.LUNG}, {"N", s.N}};
    tr.Execute(nuova ? "INSERT INTO NSERIE (ID_NSERIE, DES, FISSA, RIEMP, LUNG, N) VALUES (:ID, :DES, :FISSA, :RIEMP, :LUNG, :N)"
                     : "UPDATE NSERIE SET DES = :DES, FISSA = :FISSA, RIEMP = :RIEMP, LUNG = :LUNG, N = :N WHERE ID_NSERIE = :ID",
               p);
}

// Both ends count: from 10 for 5 gives 14. A count of 0 gives an end below the start, for which
// GeneraSerie returns no serials.
int AlNumero(int dal, int per) { return dal + per - 1; }

std::vector<std::string> GeneraSerie(const TIntervalloSerie& s) {
    if (s.LUNG > 0) {
        // Room needed by the fixed part and the digits: "AB" and 1000 need 6, so a LUNG of 5 is
        // refused. With LUNG 0 or less no length is checked.
        const auto serve = [&](int n) { return s.FISSA.size() + std::to_string(n).size(); };
        if (static_cast<std::size_t>(s.LUNG) < serve(s.DAL))
            throw std::runtime_error("Il primo n° di serire è troppo lungo");
        if (static_cast<std::size_t>(s.LUNG) < serve(s.AL))
            throw std::runtime_error("I'ultimo n° di serire è troppo lungo");
    }
    std::vector<std::string> v;
    for (int n = s.DAL; n <= s.AL; ++n) v.push_back(NSerie(n, s.FISSA, s.LUNG, s.RIEMP));
    return v;
}

TUsoSeriale UsoSeriale(Transaction& tr, int ID_AAA, const std::string& seriale) {
    TUsoSeriale u;
    // movement lines name the item; batches made by production carry it themselves
    Statement st(tr,
                 "SELECT U.ID_AAA, A.DES FROM LOTTI_USATI U LEFT JOIN AAA A ON A.ID_AAA = U.ID_AAA "
                 "WHERE U.NSERIE = :S "
                 "UNION SELECT L.ID_AAA, A.DES FROM LOTTO L LEFT JOIN AAA A ON A.ID_AAA = L.ID_AAA "
                 "WHERE L.NSERIE = :S2 AND L.ID_AAA > 0");
    st.Set("S", seriale);
    st.Set("S2", seriale);
    // The rows of other items come in no set order, and the first one met gives the description. A
    // null description becomes an empty text, which still counts as found.
    while (st.Next()) {
        const int a = st.IsNull(0) ? 0 : st.GetInt(0);
        if (a == ID_AAA) u.proprio = true;
        else if (!u.altroArticolo) u.altroArticolo = st.IsNull(1) ? std::string() : st.GetString(1);
    }
    return u;
}

namespace {
// A batch without an item is stored with a null ID_AAA, so UsoSeriale can reach its item only
// through the movement lines.
int NuovoLotto(Transaction& tr, int ID_AAA, const std::string& seriale, const TSerieProduzione* p) {
    const int id = Pk(tr, "ID_LOTTO");
    tr.Execute("INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE, DATA, LOTTO, ALTRO) "
               "VALUES (:ID_LOTTO, :ID_AAA, :NSERIE, :DATA, :LOTTO, :ALTRO)",
               {{"ID_LOTTO", id},
                {"ID_AAA", ID_AAA > 0 ? Value(ID_AAA) : Value()},
                {"NSERIE", seriale},
                {"DATA", p && p->DATA ? Value(*p->DATA) : Value()},
                {"LOTTO", p && !p->LOTTO.empty() ? Value(p->LOTTO) : Value()},
                {"ALTRO", p && !p->ALTRO.empty() ? Value(p->ALTRO) : Value()}});
    return id;
}

// One unit per line. A warehouse or order line of 0 is stored as null; InserisciSerie passes 0
// because its lines have no supplier order.
void RigaCarico(Transaction& tr, int ID_CARICO, int ID_AAA, int ID_LOTTO, const zel::Currency& prezzo, int ID_M,
                const char* cs, int ID_ORDFDET) {
    tr.Execute("INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, ID_ORDFDET) "
               "VALUES (:ID_CARICO, :ID_AAA, :ID_LOTTO, 1, :PREZZO, :ID_M, :CS, :ID_ORDFDET)",
               {{"ID_CARICO", ID_CARICO},
                {"ID_AAA", ID_AAA},
                {"ID_LOTTO", ID_LOTTO},
                {"PREZZO", prezzo},
                {"ID_M", ID_M > 0 ? Value(ID_M) : Value()},
                {"CS", std::string(cs)},
                {"ID_ORDFDET", ID_ORDFDET > 0 ? Value(ID_ORDFDET) : Value()}});
}

std::string GiaPresente(const std::string& s) { return "N° di serie già presente nell'archivio: " + s; }
}  // namespace

void InserisciSerie(TSQLConnection& dati, const TSerieProduzione& p, const std::vector<std::string>& seriali) {
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        for (const std::string& s : seriali) {
            // The check sees the rows this transaction has already written, so a serial repeated
            // in the list is refused at its second turn.
            if (UsoSeriale(tr, p.ID_AAA, s).proprio) throw std::runtime_error(GiaPresente(s));
            const int lotto = NuovoLotto(tr, p.ID_AAA, s, &p);
            RigaCarico(tr, p.ID_CARICO, p.ID_AAA, lotto, p.PREZZO, p.ID_M, "PR", 0);
        }
    });
}

std::optional<std::string> TCaricoSerie::Aggiungi(Transaction& tr, const std::string& seriale,
                                                  const std::function<bool(const std::string&)>& conferma) {
    if (Mancanti() == 0) return std::string("Sono già stati inseriti tutti i seriali richiesti !");
    // Normalised before the checks, so " ab1" and "AB1" are the same serial.
    std::string s = zel::Trim(seriale);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (s.size() > 30) s.resize(30);
    if (s.empty()) return std::nullopt;
    if (std::find(seriali_.begin(), seriali_.end(), s) != seriali_.end())
        return std::string("N° di serie già inserito nella lista !");
    const TUsoSeriale u = UsoSeriale(tr, c_.ID_AAA, s);
    if (u.proprio) return std::string("N° di serie già presente nell'archivio");
    // Without a conferma callback the answer counts as no.
    if (u.altroArticolo &&
        !(conferma && conferma(" il N° di serie: " + s + " è già stato associato all'articolo: " + *u.altroArticolo +
                               "\n Inserire lo stesso?")))
        return std::string();  // refused by the user: nothing more to say
    seriali_.push_back(s);
    return std::nullopt;
}

// An index past the end is ignored.
void TCaricoSerie::Togli(std::size_t i) {
    if (i < seriali_.size()) seriali_.erase(seriali_.begin() + static_cast<std::ptrdiff_t>(i));
}

int TCaricoSerie::Scrivi(TSQLConnection& dati) {
    if (Mancanti() > 0) throw std::runtime_error("Mancano ancora: " + std::to_string(Mancanti()) + " N° di serie");
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        for (const std::string& s : seriali_) {
            // checked again: another workstation may have loaded it since
            if (UsoSeriale(tr, c_.ID_AAA, s).proprio) throw std::runtime_error(GiaPresente(s));
            // Key 0 leaves the batch without an item; the receipt line written next ties the two.
            const int lotto = NuovoLotto(tr, 0, s, nullptr);
            RigaCarico(tr, c_.ID_CARICO, c_.ID_AAA, lotto, c_.PREZZO, c_.ID_M, "C", c_.ID_ORDFDET);
        }
    });
    return static_cast<int>(seriali_.size());
}

}  // namespace zelvora
