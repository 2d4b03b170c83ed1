/*
 * Maintains variant items, which are rows of AAA whose ID_PADRE names a parent item. The database
 * functions copy values from parent to children, create children, edit their descriptions and
 * suppliers and build their codes, all in the caller's transaction and without committing. Prices
 * work in three stages: TPrezziVariante::Leggi loads the purchase price, the tax factor and the
 * list rows, the editing methods change only the object, and Scrivi stores the result. In mode 1
 * percentages are discounts from a base list; in other modes they are mark-ups on the purchase
 * price.
 */
#include "app/stock/U_GestioneVarianti.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
// The parent's price rows on lists that are not a customer's, as its children take them.
struct TListinoPadre {
    // The values stay database Values, so a NULL of the parent reaches the child as NULL and not
    // as 0.
    int ID_LISTINO;
    zel::db::Value LISTINO, PROVV, SCONTO, QTA;
};
// The rows are collected before the callers write, since they write to the same table. The order
// is fixed by key: should the parent have two rows on one list, CopiaNeiFigli applies the later
// one last and it prevails.
std::vector<TListinoPadre> ListiniPadre(zel::db::Transaction& tr, int ID_PADRE) {
    std::vector<TListinoPadre> righe;
    zel::db::Statement st(tr, "Select L.ID_LISTINO, L.LISTINO, L.PROVV, L.SCONTO, L.QTA From LISTINI_AAA L"
                              " Join NOME_LISTINI N On N.ID_LISTINO = L.ID_LISTINO"
                              " Where L.ID_AAA = :P And Coalesce(N.CLIENTE, 0) <= 0 Order By L.ID_LAAA");
    st.Set("P", ID_PADRE);
    while (st.Next()) righe.push_back({st.GetInt(0), st.Get(1), st.Get(2), st.Get(3), st.Get(4)});
    return righe;
}
}  // namespace

std::string DomandaCopia(TCopiaVarianti c) {
    switch (c) {
        case TCopiaVarianti::Magazzino: return "Copiare il magazzino negli articoli figli?";
        case TCopiaVarianti::CodiceNumerico: return "Copiare il codice numerico negli articoli figli?";
        case TCopiaVarianti::CodiceAlfa: return "Copiare il codice alfa numerico negli articoli figli?";
        case TCopiaVarianti::PrezzoAcquisto: return "Copiare il prezzo d'acquisto negli articoli figli?";
        case TCopiaVarianti::Marca: return "Copiare la marca negli articoli figli?";
        case TCopiaVarianti::Sconti: return "Copiare gli sconti negli articoli figli?";
        case TCopiaVarianti::Listini: return "Copiare i listini negli articoli figli?";
        case TCopiaVarianti::DescEstese: return "Copiare le descrizioni estese negli articoli figli?";
        case TCopiaVarianti::Fornitore: return "Copiare i dati del fornitore negli articoli figli?";
    }
    // Reached only by a value outside the cases above, which gets an empty question.
    return {};
}

// Warehouse, purchase price and discounts come from t, the values handed in by the caller;
// everything else is read from the parent's stored rows, so those must be saved first.
// Descriptions and supplier go only to the children in `mostrati`, the other copies to every row
// whose ID_PADRE is the parent, whether or not it is shown.
void CopiaNeiFigli(zel::db::Transaction& tr, int ID_PADRE, TCopiaVarianti c, const TTestaVarianti& t,
                   const std::vector<int>& mostrati) {
    // No warehouse is stored as NULL, so copying it clears the children's warehouse.
    const zel::db::Value m = t.ID_M > 0 ? zel::db::Value(t.ID_M) : zel::db::Value();
    switch (c) {
        case TCopiaVarianti::Magazzino:
            tr.Execute("Update AAA Set ID_M = :M Where ID_PADRE = :P", {{"M", m}, {"P", ID_PADRE}});
            return;
        case TCopiaVarianti::CodiceNumerico:
            tr.Execute("Update AAA Set CODN = (Select CODN From AAA Where ID_AAA = :P) Where ID_PADRE = :P",
                       {{"P", ID_PADRE}});
            return;
        case TCopiaVarianti::CodiceAlfa:
            tr.Execute("Update AAA Set CODA = (Select CODA From AAA Where ID_AAA = :P) Where ID_PADRE = :P",
                       {{"P", ID_PADRE}});
            return;
        case TCopiaVarianti::PrezzoAcquisto:
            tr.Execute("Update AAA Set ACQ = :A Where ID_PADRE = :P", {{"A", t.ACQ}, {"P", ID_PADRE}});
            return;
        case TCopiaVarianti::Marca:
            tr.Execute("Update AAA Set ID_MARCA = (Select ID_MARCA From AAA Where ID_AAA = :P) Where ID_PADRE = :P",
                       {{"P", ID_PADRE}});
            return;
        case TCopiaVarianti::Sconti:
            tr.Execute("Update AAA Set SCONTO1 = :S1, QUA_1 = :Q1, SCONTO2 = :S2, QUA_2 = :Q2 Where ID_PADRE = :P",
                       {{"S1", t.SCONTO1}, {"Q1", t.QUA_1}, {"S2", t.SCONTO2}, {"Q2", t.QUA_2}, {"P", ID_PADRE}});
            return;
        case TCopiaVarianti::Listini: {
            // Only list rows a child already has are updated. A list that the parent has and the
            // child lacks is not added here, whereas NuovoFiglio gives a new child all of them.
            for (const TListinoPadre& l : ListiniPadre(tr, ID_PADRE))
                tr.Execute("Update LISTINI_AAA Set LISTINO = :V, PROVV = :PR, SCONTO = :S, QTA = :Q"
                           " Where ID_LISTINO = :L And ID_AAA In (Select ID_AAA From AAA Where ID_PADRE = :P)",
                           {{"V", l.LISTINO}, {"PR", l.PROVV}, {"S", l.SCONTO}, {"Q", l.QTA}, {"L", l.ID_LISTINO},
                            {"P", ID_PADRE}});
            return;
        }
        case TCopiaVarianti::DescEstese: {
            struct D {
                int ID_LING;
                zel::db::Value DES, ESTESA;
            };
            // The parent's texts are read in full and the statement is closed before the loop
            // writes to the same table.
            std::vector<D> righe;
            {
                zel::db::Statement st(tr, "Select ID_LING, DES, ESTESA From AAA_DES Where ID_AAA = :P Order By ID_LING");
                st.Set("P", ID_PADRE);
                while (st.Next()) righe.push_back({st.GetInt(0), st.Get(1), st.Get(2)});
            }
            for (int figlio : mostrati)
                for (const D& d : righe) {
                    // Update first, and insert only when no row was hit, so a child keeps one row
                    // per language however often the copy is repeated. The parent's empty texts
                    // are copied too and replace what the child had.
                    const std::uint64_t n =
                        tr.Execute("Update AAA_DES Set DES = :D, ESTESA = :E Where ID_AAA = :A And ID_LING = :L",
                                   {{"D", d.DES}, {"E", d.ESTESA}, {"A", figlio}, {"L", d.ID_LING}});
                    if (n == 0)
                        tr.Execute("Insert Into AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES, ESTESA) Values (:K, :A, :L, :D, :E)",
                                   {{"K", Pk(tr, "ID_AAA_DES")}, {"A", figlio}, {"L", d.ID_LING}, {"D", d.DES}, {"E", d.ESTESA}});
                }
            return;
        }
        case TCopiaVarianti::Fornitore: {
            // A Value that is not assigned below stays empty, which is how a missing or zero date
            // is passed on.
            zel::db::Value forn, codf, data, acq;
            {
                // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
                zel::db::Statement st(tr, "Select First 1 ID_FOR, CODF, DATACQ, ACQ From AAA_FOR Where ID_AAA = :P"
                                          " Order By ID_AAA_FOR + 0");
                st.Set("P", ID_PADRE);
                if (!st.Next()) return;  // the parent has no supplier
                forn = st.Get(0), codf = st.Get(1), acq = st.Get(3);
                // A zero date is no date.
                if (!st.IsNull(2) && st.GetDateTime(2).Val != 0) data = st.Get(2);
            }
            for (int figlio : mostrati) {
                // The child's row is matched by supplier, so its rows for other suppliers stay as
                // they are.
                const std::uint64_t n =
                    tr.Execute("Update AAA_FOR Set CODF = :C, DATACQ = :D, ACQ = :Q Where ID_AAA = :A And ID_FOR = :F",
                               {{"C", codf}, {"D", data}, {"Q", acq}, {"A", figlio}, {"F", forn}});
                if (n == 0)
                    tr.Execute("Insert Into AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, DATACQ, ACQ) Values (:K, :A, :F, :C, :D, :Q)",
                               {{"K", Pk(tr, "ID_AAA_FOR")}, {"A", figlio}, {"F", forn}, {"C", codf}, {"D", data}, {"Q", acq}});
            }
            return;
        }
    }
}

// The checks come first: on an error only Errore is filled and nothing has been written. After
// that come the key, the copy of the parent's row, its price rows, and last the mark on the
// parent.
TNuovoFiglio NuovoFiglio(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE, int ID_TAGLIA, int ID_COLORI,
                         int ID_ALTRO) {
    TNuovoFiglio r;
    if (ID_TAGLIA <= 0 && ID_COLORI <= 0 && ID_ALTRO <= 0) {
        r.Errore = "Scegliere la taglia, il colore o l'attributo della variante.";
        return r;
    }
    {
        // NULL and 0 both mean that an attribute is not used: a child with size 3 and a NULL
        // colour blocks a new one with size 3 and colour 0. Children with D set do not block.
        zel::db::Statement st(tr, "Select First 1 1 From AAA Where ID_PADRE = :P And Coalesce(D, 0) = 0"
                                  " And Coalesce(ID_TAGLIA, 0) = :T And Coalesce(ID_COLORI, 0) = :C"
                                  " And Coalesce(ID_ALTRO, 0) = :A");
        st.Set("P", ID_PADRE);
        st.Set("T", ID_TAGLIA);
        st.Set("C", ID_COLORI);
        st.Set("A", ID_ALTRO);
        if (st.Next()) {
            r.Errore = "La variante esiste già.";
            return r;
        }
    }
    int chiave = gen.Connessione ? newID_AAA(gen, tr) : 0;
    // Pk also steps in when newID_AAA gives no usable key, not just when there is no connection
    // for it.
    if (chiave < 1) chiave = Pk(tr, "ID_AAA");
    // One text serves as both the insert list and the select list, so the columns cannot get out
    // of step. A column added to it is copied to new children; stock is not in it, and a child
    // starts at 0.
    constexpr const char* copiati =
        "CODA, CODN, DES, ID_CAT, ID_M, FOR_PRE, ID_IVA, ID_UM, ID_MARCA, ID_STAGIONE, ID_ASPM, ID_VAL, RICARICO,"
        " ACQ, CCO, IMBAL, PROVVIG, TIPO_PROV, PESO, RAEE, RAEE_CCO";
    tr.Execute(std::string("Insert Into AAA (ID_AAA, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, GIACENZA, D, ") +
                   copiati + ") Select :ID, :P, :T, :C, :A, 0, 0, " + copiati + " From AAA Where ID_AAA = :P",
               {{"ID", chiave}, {"P", ID_PADRE}, {"T", ID_TAGLIA}, {"C", ID_COLORI}, {"A", ID_ALTRO}});
    // CopiaListiniPadre: the parent's rows on lists that are not a customer's.
    for (const TListinoPadre& l : ListiniPadre(tr, ID_PADRE))
        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO, PROVV, SCONTO, QTA)"
                   " Values (:K, :L, :A, :V, :PR, :S, :Q)",
                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", l.ID_LISTINO}, {"A", chiave}, {"V", l.LISTINO},
                    {"PR", l.PROVV}, {"S", l.SCONTO}, {"Q", l.QTA}});
    // A top item is marked by ID_PADRE 0. Coalesce turns NULL into -1, so a parent never marked
    // before is updated, while one already at 0 is not written again.
    tr.Execute("Update AAA Set ID_PADRE = 0 Where ID_AAA = :P And Coalesce(ID_PADRE, -1) <> 0", {{"P", ID_PADRE}});
    r.ID_AAA = chiave;
    return r;
}

std::vector<TDescrizioneFiglio> DescrizioniFiglio(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TDescrizioneFiglio> r;
    // The condition on the item belongs to the join: in a Where it would drop the languages the
    // child has no text for. Those come back with ID_AAA_DES 0, which makes SalvaDescrizioneFiglio
    // insert a row.
    zel::db::Statement st(tr, "Select L.ID_LING, L.LINGUA, D.ID_AAA_DES, D.DES, D.ESTESA From LING L"
                              " Left Join AAA_DES D On D.ID_LING = L.ID_LING And D.ID_AAA = :A Order By L.ID_LING");
    st.Set("A", ID_AAA);
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    while (st.Next()) {
        TDescrizioneFiglio d;
        d.ID_LING = st.GetInt(0);
        d.LINGUA = testo(1);
        d.ID_AAA_DES = st.IsNull(2) ? 0 : st.GetInt(2);
        d.DES = testo(3);
        d.ESTESA = testo(4);
        r.push_back(std::move(d));
    }
    return r;
}

// The new key is put back into d, so saving the same object again updates the row instead of
// inserting another.
void SalvaDescrizioneFiglio(zel::db::Transaction& tr, int ID_AAA, TDescrizioneFiglio& d) {
    if (d.ID_AAA_DES <= 0) {
        d.ID_AAA_DES = Pk(tr, "ID_AAA_DES");
        tr.Execute("Insert Into AAA_DES (ID_AAA_DES, ID_AAA, ID_LING) Values (:K, :A, :L)",
                   {{"K", d.ID_AAA_DES}, {"A", ID_AAA}, {"L", d.ID_LING}});
    }
    // Only texts that are not empty are written; for an empty one the stored text remains.
    if (!d.DES.empty()) tr.Execute("Update AAA_DES Set DES = :D Where ID_AAA_DES = :K", {{"D", d.DES}, {"K", d.ID_AAA_DES}});
    if (!d.ESTESA.empty())
        tr.Execute("Update AAA_DES Set ESTESA = :E Where ID_AAA_DES = :K", {{"E", d.ESTESA}, {"K", d.ID_AAA_DES}});
}

std::vector<TFornitoreFiglio> FornitoriFiglio(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TFornitoreFiglio> r;
    zel::db::Statement st(tr, "Select F.ID_AAA_FOR, F.ID_FOR, F.CODF, F.DATACQ, Coalesce(F.ACQ, 0), R.RAG,"
                              " Coalesce(A.FOR_PRE, 0) From AAA_FOR F Join AAA A On A.ID_AAA = F.ID_AAA"
                              " Left Join FORN R On R.ID_FOR = F.ID_FOR Where F.ID_AAA = :A Order By F.ID_AAA_FOR");
    st.Set("A", ID_AAA);
    while (st.Next()) {
        TFornitoreFiglio f;
        f.ID_AAA_FOR = st.GetInt(0);
        f.ID_FOR = st.IsNull(1) ? 0 : st.GetInt(1);
        f.CODF = st.IsNull(2) ? std::string() : st.GetString(2);
        // Without a date DATACQ keeps its default value.
        if (!st.IsNull(3)) f.DATACQ = st.GetDateTime(3);
        f.ACQ = st.GetCurrency(4);
        f.RAG = st.IsNull(5) ? std::string() : st.GetString(5);
        // The test above 0 matters: a row without a supplier and an item without a preferred one
        // both read as 0 and would otherwise match.
        f.Predefinito = f.ID_FOR > 0 && f.ID_FOR == st.GetInt(6);
        r.push_back(std::move(f));
    }
    return r;
}

// Like the descriptions, a new row hands its key back through f. Predefinito is only read from the
// item and is not stored here.
void SalvaFornitoreFiglio(zel::db::Transaction& tr, int ID_AAA, TFornitoreFiglio& f) {
    const zel::db::Value data = f.DATACQ.Val != 0 ? zel::db::Value(f.DATACQ) : zel::db::Value();
    const zel::db::Value forn = f.ID_FOR > 0 ? zel::db::Value(f.ID_FOR) : zel::db::Value();
    if (f.ID_AAA_FOR <= 0) {
        f.ID_AAA_FOR = Pk(tr, "ID_AAA_FOR");
        tr.Execute("Insert Into AAA_FOR (ID_AAA_FOR, ID_AAA, ID_FOR, CODF, DATACQ, ACQ) Values (:K, :A, :F, :C, :D, :Q)",
                   {{"K", f.ID_AAA_FOR}, {"A", ID_AAA}, {"F", forn}, {"C", f.CODF}, {"D", data}, {"Q", f.ACQ}});
        return;
    }
    // The row is found by its own key, so the supplier itself can be changed.
    tr.Execute("Update AAA_FOR Set ID_FOR = :F, CODF = :C, DATACQ = :D, ACQ = :Q Where ID_AAA_FOR = :K",
               {{"F", forn}, {"C", f.CODF}, {"D", data}, {"Q", f.ACQ}, {"K", f.ID_AAA_FOR}});
}

// ---- prices

TPrezziVariante::TPrezziVariante(int modo, zel::Currency ACQ, zel::Currency K, int ID_ListinoBase, int ListinoDefault,
                                 int decimali, std::vector<TRigaPrezzoVariante> righe)
    : modo_(modo), acq_(ACQ), k_(K), base_(ID_ListinoBase), default_(ListinoDefault), decimali_(decimali),
      righe_(std::move(righe)) {
    // The stored LISTINO is the source and the other figures are derived from it: 10 with a tax
    // factor of 1.22 shows 12.20 with tax. Prezzo has to be filled before the percentages, because
    // Percentuale reads it.
    for (std::size_t i = 0; i < righe_.size(); ++i) {
        TRigaPrezzoVariante& r = righe_[i];
        r.Prezzo = r.PrezzoIvato = {};
        r.Perc = 0;
        if (r.LISTINO == zel::Currency{}) continue;  // an empty row stays empty
        r.Prezzo = R(r.LISTINO.ToDouble());
        r.PrezzoIvato = R(static_cast<long double>(r.LISTINO.ToDouble()) * k_.ToDouble());
    }
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (righe_[i].LISTINO != zel::Currency{}) righe_[i].Perc = Percentuale(i);
}

zel::Currency TPrezziVariante::R(long double x) const { return ArrotondaImporto(x, decimali_); }

// The base list's price as stored, not rounded by R; zero when no row is the base.
zel::Currency TPrezziVariante::PL() const {
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (Base(i)) return righe_[i].LISTINO;
    return {};
}

// In modes other than 1 a purchase price of 50 and a price of 60 give 20. In mode 1 the base row
// shows how far the purchase price lies below it, 60 against 100 giving 40, and another row its
// discount from the base, 90 against 100 giving 10. Where a divisor or the row's price is 0 the
// result is 0.
double TPrezziVariante::Percentuale(std::size_t i) const {
    const TRigaPrezzoVariante& r = righe_[i];
    const long double PA = R(acq_.ToDouble()).ToDouble(), L = r.LISTINO.ToDouble();
    if (modo_ != 1) {
        const long double P = r.Prezzo.ToDouble();
        return PA != 0 && P != 0 ? static_cast<double>((P / PA - 1) * 100) : 0.0;
    }
    if (Base(i)) return L != 0 ? static_cast<double>((1 - PA / L) * 100) : 0.0;
    const long double pl = PL().ToDouble();
    if (pl == 0 || L == 0) return 0.0;
    return static_cast<double>((1 - L / pl) * 100);
}

// Runs when the base price changes in mode 1: the percentages hold and the amounts follow. With a
// base percentage of 40 and a new price of 200 the purchase price becomes 120, and a row at 10
// becomes 180. The base row is skipped since the caller has already set it.
void TPrezziVariante::RicalcolaDaListinoBase(zel::Currency pl) {
    double percBase = 0;
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (Base(i)) percBase = righe_[i].Perc;
    acq_ = R(static_cast<long double>(pl.ToDouble()) * (1 - percBase / 100.0L));
    for (std::size_t i = 0; i < righe_.size(); ++i) {
        if (Base(i)) continue;
        TRigaPrezzoVariante& r = righe_[i];
        // A percentage of 0 stands for a row without a price, so such a row is emptied and does
        // not take the base price.
        r.LISTINO = r.Perc != 0 ? R(static_cast<long double>(pl.ToDouble()) * (1 - r.Perc / 100.0L)) : zel::Currency{};
        r.Prezzo = R(r.LISTINO.ToDouble());
        r.PrezzoIvato = R(static_cast<long double>(r.Prezzo.ToDouble()) * k_.ToDouble());
    }
}

// The typed price is kept as it is, without rounding. On the base row of mode 1 its percentage
// stays and the other rows move; otherwise only this row's percentage is worked out again, after
// the new price is in place.
void TPrezziVariante::PrezzoDigitato(std::size_t i, zel::Currency prezzo) {
    TRigaPrezzoVariante& r = righe_[i];
    r.LISTINO = r.Prezzo = prezzo;
    r.PrezzoIvato = R(static_cast<long double>(prezzo.ToDouble()) * k_.ToDouble());
    if (modo_ == 1 && Base(i)) RicalcolaDaListinoBase(prezzo);
    else r.Perc = Percentuale(i);
}

void TPrezziVariante::PrezzoIvatoDigitato(std::size_t i, zel::Currency ivato) {
    TRigaPrezzoVariante& r = righe_[i];
    const long double k = k_.ToDouble();
    // The net price is the typed one divided by the tax factor, 12.20 / 1.22 = 10. A factor of 0
    // gives 0 instead of a division by zero.
    r.LISTINO = zel::Currency::FromDouble(static_cast<double>(k != 0 ? ivato.ToDouble() / k : 0));
    r.Prezzo = r.LISTINO;  // to 4 decimals, not rounded by R
    // The typed amount is kept and not recomputed from the net price, so rounding cannot change
    // what was entered.
    r.PrezzoIvato = ivato;
    if (modo_ == 1 && Base(i)) RicalcolaDaListinoBase(r.LISTINO);
    else r.Perc = Percentuale(i);
}

void TPrezziVariante::PercentualeDigitata(std::size_t i, double perc) {
    TRigaPrezzoVariante& r = righe_[i];
    r.Perc = perc;
    const long double PA = acq_.ToDouble(), k = k_.ToDouble();
    if (modo_ == 1 && Base(i)) {
        // On the base row the price stays and the purchase price gives way: 40 on a base of 100
        // sets it to 60. The other rows depend on the base price, so they need no change.
        acq_ = zel::Currency::FromDouble(static_cast<double>(PL().ToDouble() * (1 - perc / 100.0L)));
        return;
    }
    const long double base = modo_ == 1 ? static_cast<long double>(PL().ToDouble()) : PA;
    // Typing 0 empties the row, and so does any percentage in mode 1 while the base has no price.
    if (perc == 0 || (modo_ == 1 && base == 0)) {
        r.LISTINO = r.Prezzo = r.PrezzoIvato = {};
        return;
    }
    // In mode 1, 10 on a base of 100 gives 90; in the others, 20 on a purchase price of 50 gives
    // 60.
    const long double L = modo_ == 1 ? base * (1 - perc / 100.0L) : base * (1 + perc / 100.0L);
    // LISTINO, the figure that Scrivi stores, keeps the decimals of Currency; only the two shown
    // prices are rounded by R.
    r.LISTINO = zel::Currency::FromDouble(static_cast<double>(L));
    r.Prezzo = R(L);
    r.PrezzoIvato = R(L * k);
}

// In mode 1 no price moves, and only the row on the default list gets a new percentage. In the
// other modes the percentages hold and the prices follow: at 20, a purchase price going from 50 to
// 60 takes the price from 60 to 72.
void TPrezziVariante::AcquistoCambiato(zel::Currency ACQ) {
    acq_ = ACQ;
    const long double PA = R(ACQ.ToDouble()).ToDouble(), k = k_.ToDouble();
    for (std::size_t i = 0; i < righe_.size(); ++i) {
        TRigaPrezzoVariante& r = righe_[i];
        if (modo_ == 1) {
            if (r.ID_LISTINO != default_) continue;
            const long double L = r.LISTINO.ToDouble();
            r.Perc = L != 0 ? static_cast<double>((1 - PA / L) * 100) : 0.0;
            continue;
        }
        // A row without a percentage ends up empty, whatever price it had.
        const long double L = r.Perc != 0 ? PA * (1 + r.Perc / 100.0L) : 0;
        r.Prezzo = R(L);
        r.PrezzoIvato = R(L * k);
        r.LISTINO = zel::Currency::FromDouble(static_cast<double>(L));
    }
}

TPrezziVariante TPrezziVariante::Leggi(zel::db::Transaction& tr, int ID_AAA, int ID_ListinoBase, int ListinoDefault,
                                       int decimali) {
    // These starting values remain if the item is not found: mode 0, no purchase price and a
    // factor of 1.
    int modo = 0;
    zel::Currency acq, k = zel::Currency::FromInt(1);
    {
        zel::db::Statement st(tr, "Select Coalesce(A.RICARICO, 0), Coalesce(A.ACQ, 0), Coalesce(I.ALIVA, 0) From AAA A"
                                  " Left Join IVA I On I.ID_IVA = A.ID_IVA Where A.ID_AAA = :A");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            modo = st.GetInt(0);
            acq = st.GetCurrency(1);
            // A rate of 22 becomes the factor 1.22. An item without a rate gets 0 from the query
            // and so a factor of 1.
            k = Arrotonda(static_cast<long double>(1 + st.GetCurrency(2).ToDouble() / 100.0), 4);
        }
    }
    std::vector<TRigaPrezzoVariante> righe;
    // Customers' own lists are left out, so they are neither shown nor touched by Scrivi.
    zel::db::Statement st(tr, "Select L.ID_LAAA, L.ID_LISTINO, N.LISTINO, Coalesce(L.LISTINO, 0) From LISTINI_AAA L"
                              " Join NOME_LISTINI N On N.ID_LISTINO = L.ID_LISTINO"
                              " Where L.ID_AAA = :A And Coalesce(N.CLIENTE, 0) <= 0 Order By N.LISTINO");
    st.Set("A", ID_AAA);
    while (st.Next()) {
        TRigaPrezzoVariante r;
        r.ID_LAAA = st.GetInt(0);
        r.ID_LISTINO = st.GetInt(1);
        r.Listino = st.IsNull(2) ? std::string() : st.GetString(2);
        r.LISTINO = st.GetCurrency(3);
        righe.push_back(std::move(r));
    }
    return TPrezziVariante(modo, acq, k, ID_ListinoBase, ListinoDefault, decimali, std::move(righe));
}

// Prices with tax and percentages are not stored, since Leggi derives them again. The list rows
// are found by their own keys and only ACQ by ID_AAA, so pass the item that was given to Leggi.
void TPrezziVariante::Scrivi(zel::db::Transaction& tr, int ID_AAA) const {
    for (const TRigaPrezzoVariante& r : righe_)
        tr.Execute("Update LISTINI_AAA Set LISTINO = :L Where ID_LAAA = :K", {{"L", r.LISTINO}, {"K", r.ID_LAAA}});
    tr.Execute("Update AAA Set ACQ = :A Where ID_AAA = :ID", {{"A", acq_}, {"ID", ID_AAA}});
}

std::string CodiceAlfaFiglio(const std::vector<TParteSchemaCodice>& schema, const TAttributiFiglio& f) {
    std::string codice;
    for (const TParteSchemaCodice& p : schema) {
        const bool cod = p.Valore == TValoreAttributo::Codice;
        // Fixed text is tested first, so it goes in whatever its Valore says. A schema of the
        // fixed text "T-", the size's code and the colour's name gives "T-MRed" for a child with
        // size code "M" and colour "Red".
        if (p.Parte == TParteCodice::Fissa) codice += p.Testo;
        else if (p.Valore == TValoreAttributo::Nessuno) continue;
        else if (p.Parte == TParteCodice::Taglia) codice += cod ? f.COD_TAGLIA : f.TAGLIA;
        else if (p.Parte == TParteCodice::Colore) codice += cod ? f.COD_COLORE : f.COLORE;
        else codice += cod ? f.COD_ALTRO : f.ALTRO;
    }
    // CODA holds 20 characters: cut on a character boundary, never inside one.
    std::size_t fine = 0;
    // n counts characters while fine counts bytes. In UTF-8 the bytes after a character's first
    // have 10 as their top bits, and the inner loop takes them along, so twenty two-byte
    // characters keep all 40 bytes.
    for (int n = 0; fine < codice.size() && n < 20; ++n) {
        ++fine;
        while (fine < codice.size() && (static_cast<unsigned char>(codice[fine]) & 0xC0) == 0x80) ++fine;
    }
    return codice.substr(0, fine);
}

// Gives every child a new code, those with D set included, and overwrites the old one. Codes are
// not compared with each other: if the schema leaves out the colour, children that differ only in
// colour get the same code. The result is the number of children.
int GeneraCodiciAlfa(zel::db::Transaction& tr, int ID_PADRE, const std::vector<TParteSchemaCodice>& schema) {
    std::vector<std::pair<int, std::string>> codici;
    {
        zel::db::Statement st(tr, "Select A.ID_AAA, T.TAGLIA, T.CODICE, C.COLORE, C.CODICE, L.ALTRO, L.CODICE From AAA A"
                                  " Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA"
                                  " Left Join COLORI C On C.ID_COLORI = A.ID_COLORI"
                                  " Left Join ALTRO L On L.ID_ALTRO = A.ID_ALTRO"
                                  " Where A.ID_PADRE = :P Order By A.ID_AAA");
        st.Set("P", ID_PADRE);
        while (st.Next()) {
            // An attribute the child lacks becomes an empty string, so its part simply vanishes
            // from the code.
            auto t = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
            // The six values are matched by position with the members of TAttributiFiglio, so the
            // query's column order must follow them.
            codici.emplace_back(st.GetInt(0), CodiceAlfaFiglio(schema, {t(1), t(2), t(3), t(4), t(5), t(6)}));
        }
    }
    for (const auto& [id, codice] : codici)
        tr.Execute("Update AAA Set CODA = :C Where ID_AAA = :A", {{"C", codice}, {"A", id}});
    return static_cast<int>(codici.size());
}

}  // namespace zelvora
