/*
 * Loads, edits and prices the prizes of the points table, and weighs a choice of prizes against a
 * customer's points. The database functions either read in the caller's transaction or, for saving
 * and deleting, open and commit their own. TSceltaPremi keeps row positions in the caller's prize
 * vector, which it holds by reference, so that vector must outlive the choice and keep its order.
 */
#include "app/pos/U_PremiPunti.h"

#include <algorithm>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
long double LD(zel::Currency c) { return static_cast<long double>(c.Raw()) / zel::Currency::Scale; }
}  // namespace

// The left joins keep a prize whose item or VAT code is missing; its null columns become empty
// text, zero amounts or item 0.
std::vector<TPremioPunti> CaricaPremiPunti(zel::db::Transaction& tr) {
    std::vector<TPremioPunti> v;
    zel::db::Statement s(tr,
                         "Select P.ID_PREMI_PUNTI, P.SOGLIA_PUNTI, P.ID_AAA, P.PREZZO, P.PREZZO_IVATO, P.QUANTITA, "
                         "A.CODA, A.CODN, A.DES, I.IV_A, I.ALIVA From PREMI_PUNTI P Left Join AAA A On A.ID_AAA = P.ID_AAA "
                         "Left Join IVA I On I.ID_IVA = A.ID_IVA Order By P.SOGLIA_PUNTI, P.ID_PREMI_PUNTI");
    auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
    auto importo = [&](int i) { return s.IsNull(i) ? zel::Currency() : s.GetCurrency(i); };
    while (s.Next())
        v.push_back({s.GetInt(0), importo(1), s.IsNull(2) ? 0 : s.GetInt(2), importo(3), importo(4), importo(5),
                     testo(6), testo(7), testo(8), testo(9), importo(10)});
    return v;
}

void ImpostaArticoloPremio(zel::db::Transaction& tr, TPremioPunti& p, int ID_AAA) {
    p.ID_AAA = ID_AAA;
    // Cleared before the query, so an item that is not found leaves blanks instead of the previous
    // item's data.
    p.CODA = p.CODN = p.DES = p.IV_A = "";
    p.ALIVA = {};
    zel::db::Statement s(tr, "Select A.CODA, A.CODN, A.DES, I.IV_A, I.ALIVA From AAA A Left Join IVA I On I.ID_IVA = A.ID_IVA "
                             "Where A.ID_AAA = :A");
    s.Set("A", ID_AAA);
    if (!s.Next()) return;
    auto testo = [&](int i) { return s.IsNull(i) ? std::string() : s.GetString(i); };
    p.CODA = testo(0);
    p.CODN = testo(1);
    p.DES = testo(2);
    p.IV_A = testo(3);
    p.ALIVA = s.IsNull(4) ? zel::Currency() : s.GetCurrency(4);
}

void SalvaPremioPunti(TSQLConnection& dati, TPremioPunti& p) {
    TTransazioneDati tr(dati);
    const bool nuovo = p.ID_PREMI_PUNTI <= 0;
    const int id = nuovo ? Pk(tr.Tr(), "ID_PREMI_PUNTI") : p.ID_PREMI_PUNTI;
    // Both statements use the same parameter names, so one set of bindings serves the insert and
    // the update.
    zel::db::Statement u(tr.Tr(), nuovo ? "Insert Into PREMI_PUNTI (ID_PREMI_PUNTI, SOGLIA_PUNTI, ID_AAA, PREZZO, "
                                          "PREZZO_IVATO, QUANTITA) Values (:K, :S, :A, :P, :I, :Q)"
                                        : "Update PREMI_PUNTI Set SOGLIA_PUNTI = :S, ID_AAA = :A, PREZZO = :P, "
                                          "PREZZO_IVATO = :I, QUANTITA = :Q Where ID_PREMI_PUNTI = :K");
    u.Set("K", id);
    u.Set("S", p.SOGLIA_PUNTI);
    u.Set("A", p.ID_AAA);
    u.Set("P", p.PREZZO);
    u.Set("I", p.PREZZO_IVATO);
    u.Set("Q", p.QUANTITA);
    u.Execute();
    tr.Commit();
    // Set after the commit: if saving throws, a new prize still has no key and can be saved again
    // as new.
    p.ID_PREMI_PUNTI = id;
}

void EliminaPremioPunti(TSQLConnection& dati, int ID_PREMI_PUNTI) {
    TTransazioneDati tr(dati);
    zel::db::Statement d(tr.Tr(), "Delete From PREMI_PUNTI Where ID_PREMI_PUNTI = :K");
    d.Set("K", ID_PREMI_PUNTI);
    d.Execute();
    tr.Commit();
}

// A net 10 with ALIVA 22 becomes 10 * 1.22 = 12.20, before rounding to the given decimals.
zel::Currency PrezzoIvatoPremio(zel::Currency prezzo, zel::Currency ALIVA, int decimali) {
    return ArrotondaImporto(LD(prezzo) * (1 + LD(ALIVA) / 100), decimali);
}

// ALIVA is a percentage, while ScorporoIVA is given a fraction: 22 is passed as 0.22. What it
// returns is taken off the gross.
zel::Currency PrezzoNettoPremio(zel::Currency ivato, zel::Currency ALIVA) {
    return Arrotonda2(LD(ivato - ScorporoIVA(ivato, zel::Currency::FromRaw(ALIVA.Raw() / 100))));
}

zel::Currency SaldoPuntiCliente(zel::db::Transaction& tr, int ID_CLI, zel::Currency documento) {
    zel::db::Statement s(tr, "Select Sum(R.TOT_PUNTI) From DOCMAST M Join DOCDET R On R.ID_DOC = M.ID_DOC Where M.ID_CLI = :C");
    s.Set("C", ID_CLI);
    zel::Currency t;
    // Sum over no rows still returns one row, holding null, so a customer without documents starts
    // from zero.
    if (s.Next() && !s.IsNull(0)) t = s.GetCurrency(0);
    return t + documento;
}

void TSceltaPremi::Scegli(std::size_t riga, bool si) {
    // Keeps invalid positions out of lista_, which PuntiUsati relies on when it indexes premi_
    // unchecked.
    if (riga >= premi_.size()) return;
    const auto i = std::find(lista_.begin(), lista_.end(), riga);
    if (si && i == lista_.end()) lista_.push_back(riga);
    if (!si && i != lista_.end()) lista_.erase(i);
}

bool TSceltaPremi::Scelto(std::size_t riga) const {
    return std::find(lista_.begin(), lista_.end(), riga) != lista_.end();
}

zel::Currency TSceltaPremi::PuntiUsati() const {
    zel::Currency t;
    for (std::size_t i : lista_) t += premi_[i].SOGLIA_PUNTI;
    return t;
}

// Using the balance up exactly is accepted: with 100 points, prizes of 60 and 40 leave 0, and a
// further one of 10 leaves -10 and is refused.
std::string TSceltaPremi::Rifiuto() const {
    return Resto() < zel::Currency() ? "Punti esauriti, scegliere meno premi !" : std::string();
}

}  // namespace zelvora
