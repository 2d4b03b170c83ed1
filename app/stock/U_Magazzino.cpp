/*
 * Keeps stock balances in line with the movement rows in CARICO_DET and values the stock by layers
 * or by average cost. GIACENZA holds the balance by warehouse and AAA.GIACENZA the item's total;
 * database triggers move balances as movements are written, and SospendiEffettoGiacenza sets the
 * transaction's flag to hold that back during rebuilds. Transfers, manual loads and stock
 * corrections are therefore written as movements under a CARICO header. The TFunzioniMagazzino
 * methods work through UnitaDiLavoro or Lettura, while the free functions use the caller's
 * transaction.
 */
#include "app/stock/U_Magazzino.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

// ---- Rules ------------------------------------------------------------------------

Currency QuantitaConSegno(const std::string& CS, Currency q) {
    // The kind decides the sign, whatever was typed: SM turns both 5 and -5 into -5, CM turns both
    // into 5. A kind not listed, such as RE or SP, keeps the sign it came with.
    const std::string k = zel::Trim(CS);
    if (k == "C" || k == "CM" || k == "RM") return q.Abs();
    if (k == "S" || k == "SM") return -q.Abs();
    return q;
}

// Gives a document line its movement kind; testaDistinta says that the item heads a bill of
// materials, which turns S into SD. A document kind not listed gives an empty text, which
// RigeneraScarichi stores as null.
std::string TipoMovimentoRiga(const std::string& CSDocumento, bool testaDistinta) {
    const std::string k = zel::Trim(CSDocumento);
    if (k == "S1") return testaDistinta ? "D1" : "S1";
    if (k == "S") return testaDistinta ? "SD" : "S";
    if (k == "C") return testaDistinta ? "CD" : "C";
    if (k == "P" || k == "OC" || k == "TR" || k == "SP") return k;
    return {};
}

// Returns how much of each load walked is still in stock. Stock 12 over loads of 5, 4 and 10 gives
// 5, 4 and 3: the last load exceeds the 3 left, is cut to it and ends the walk. If the loads run
// out first, the rest of the stock has no entry.
std::vector<Currency> RimanenzeStrati(Currency giacenza, const std::vector<TStrato>& carichi, std::size_t limite,
                                      bool* interrotto) {
    std::vector<Currency> r;
    Currency resto = giacenza;
    if (interrotto) *interrotto = false;
    // The first row is read even when there is none (zeros), as the stored walk does:
    // negative stock is then valued at the first price.
    std::size_t i = 0;
    do {
        const TStrato s = i < carichi.size() ? carichi[i] : TStrato{};
        // With stock -2 and a first load of 5, q is -2 and resto becomes 0, so the walk ends after
        // one row.
        const Currency q = s.QUAN > resto ? resto : s.QUAN;
        r.push_back(q);
        resto = s.QUAN > resto ? Currency{} : resto - q;
        ++i;
        // The test follows the push, so limite 2 stops after the third row, with that row's part
        // already in r. The result is then flagged as interrupted even if that row used up the
        // stock.
        if (i > limite) {
            if (interrotto) *interrotto = true;
            break;
        }
    } while (resto > Currency{} && i < carichi.size());
    return r;
}

Currency ValoreStrati(Currency giacenza, const std::vector<TStrato>& carichi, std::size_t limite, bool* interrotto) {
    const std::vector<Currency> r = RimanenzeStrati(giacenza, carichi, limite, interrotto);
    Currency valore;
    // The second bound matters when there are no loads: r then holds one entry with no load behind
    // it, and the value stays 0.
    for (std::size_t i = 0; i < r.size() && i < carichi.size(); ++i) valore += r[i] * carichi[i].PREZZO;
    return valore;
}

// Multiplies the stock by the average price of the loads passed, weighted by quantity. Loads of 10
// at 2 and 30 at 4 give 140 / 40 = 3.5, so a stock of 8 is worth 28.
Currency ValoreCostoMedio(Currency giacenza, const std::vector<TStrato>& carichi) {
    Currency q, v;
    for (const TStrato& s : carichi) {
        q += s.QUAN;
        v += s.QUAN * s.PREZZO;
    }
    // No loads, or quantities that add up to 0, give a value of 0 instead of a division by zero.
    if (q.IsZero()) return {};
    return giacenza * (v / q);
}

// The variable lives in Firebird's USER_TRANSACTION namespace, so it is visible to this
// transaction alone and ends with it. Code that goes on using the transaction must switch it off
// again with false.
void SospendiEffettoGiacenza(Transaction& tr, bool sospeso) {
    // A select runs only when fetched: read its row so the variable is set now.
    Statement st(tr, "select rdb$set_context('USER_TRANSACTION', 'ZEL_GIACENZA_SOSPESA', :V) from rdb$database");
    // A null value removes the variable, which is how the suspension is lifted.
    st.Set("V", sospeso ? zel::db::Value(std::string("1")) : zel::db::Value());
    st.Next();
}

// ---- Database helpers --------------------------------------------------------------

namespace {

// The kinds that RicalcolaGiacenzaArticolo adds up. SP rows come in pairs of opposite sign, so
// they shift stock between warehouses and cancel out in the item's total.
const char* const TipiRicalcolo = "('S', 'C', 'PR', 'PS', 'CM', 'SM', 'RM', 'RE', 'SR', 'SP')";

// A missing row and a null column both give 0, so callers cannot tell the two apart. InteroSql
// does the same, and its callers use 0 as "no such key".
Currency ValutaSql(Transaction& tr, const std::string& sql, const zel::db::Params& p) {
    Statement st(tr, sql);
    st.Bind(p);
    return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency{};
}

int InteroSql(Transaction& tr, const std::string& sql, const zel::db::Params& p) {
    Statement st(tr, sql);
    st.Bind(p);
    return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
}

int NuovaTestata(Transaction& tr, const std::string& CS, zel::TDateTime data, const std::string& note) {
    const int id = Pk(tr, "ID_CARICO");
    tr.Execute("Insert Into CARICO (ID_CARICO, CS, DATDOC, NOTE) Values (:ID, :CS, :D, :NOTE)",
               {{"ID", id}, {"CS", CS}, {"D", data}, {"NOTE", note}});
    return id;
}

// The quantity is stored as given: the caller must already have given it the sign that suits CS.
void NuovaRiga(Transaction& tr, int ID_CARICO, int ID_AAA, Currency q, int ID_M, const std::string& CS,
               Currency prezzo) {
    tr.Execute(
        "Insert Into CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, QUAN, ID_M, CS, PREZZO, CP) "
        "Values (:K, :C, :A, :Q, :M, :CS, :P, 0)",
        {{"K", Pk(tr, "ID_CARICO_DET")}, {"C", ID_CARICO}, {"A", ID_AAA}, {"Q", q}, {"M", ID_M}, {"CS", CS},
         {"P", prezzo}});
}

// The row the triggers move for an item and warehouse (the first by key), 0 when none.
int RigaPrincipale(Transaction& tr, int ID_AAA, int ID_M) {
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    return InteroSql(tr,
                     "Select First 1 ID_GIA From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M "
                     "Order By ID_GIA + 0",
                     {{"A", ID_AAA}, {"M", ID_M}});
}

// Adds in SQL to the balance as it stands, so changes just made by the triggers are kept. Without
// Coalesce a null balance would stay null.
void Aggiungi(Transaction& tr, int ID_GIA, Currency d) {
    tr.Execute("Update GIACENZA Set GIACENZA = Coalesce(GIACENZA, 0) + :D Where ID_GIA = :ID", {{"D", d}, {"ID", ID_GIA}});
}

// At most one row per warehouse: the first located row survives, else none.
void EliminaGiacenzeDoppie(Transaction& tr, int ID_AAA, int ID_M) {
    std::vector<std::pair<int, std::string>> righe;
    {
        Statement st(tr, "Select ID_GIA, UBICAZ From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M Order By ID_GIA");
        st.Set("A", ID_AAA).Set("M", ID_M);
        while (st.Next()) righe.emplace_back(st.GetInt(0), st.IsNull(1) ? std::string() : zel::Trim(st.GetString(1)));
    }
    // A single row stays, located or not; the choice below applies from two rows on.
    if (righe.size() < 2) return;
    bool tenuta = false;
    for (const auto& [id, ub] : righe) {
        // Rows 7 without location, 9 at "A1" and 12 at "B2" leave row 9. Two rows without location
        // both go. The quantities of deleted rows are not carried over, so the caller has to write
        // the balance afterwards.
        if (!tenuta && !ub.empty()) {
            tenuta = true;
            continue;
        }
        tr.Execute("Delete From GIACENZA Where ID_GIA = :ID", {{"ID", id}});
    }
}

void ScriviGiacenzaMagazzino(Transaction& tr, int ID_AAA, int ID_M, Currency q) {
    const zel::db::Params chiave{{"A", ID_AAA}, {"M", ID_M}};
    int n = InteroSql(tr, "Select Count(*) From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M", chiave);
    if (n > 1) {
        EliminaGiacenzeDoppie(tr, ID_AAA, ID_M);
        // Counted again because the clean-up can leave one row or none; with none the balance
        // needs an insert, as an update would find nothing to change.
        n = InteroSql(tr, "Select Count(*) From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M", chiave);
    }
    if (n == 0)
        tr.Execute("Insert Into GIACENZA (ID_GIA, ID_AAA, ID_M, GIACENZA) Values (:K, :A, :M, :Q)",
                   {{"K", Pk(tr, "ID_GIACENZA")}, {"A", ID_AAA}, {"M", ID_M}, {"Q", q}});
    else
        tr.Execute("Update GIACENZA Set GIACENZA = :Q Where ID_AAA = :A And ID_M Is Not Distinct From :M",
                   {{"Q", q}, {"A", ID_AAA}, {"M", ID_M}});
}

int MagazzinoPredefinito(Transaction& tr) {
    // With several warehouses flagged the lowest key wins; 0 means none is. RigeneraScarichi then
    // falls back to 1, SistemaMagazzinoInesistente changes nothing.
    return InteroSql(tr, "Select First 1 ID_M From MAGAZZINO Where PREDEFINITO = 1 Order By ID_M", {});
}

}  // namespace

// ---- TFunzioniMagazzino ------------------------------------------------------------

TFunzioniMagazzino::TFunzioniMagazzino(const TAmbienteRecord& amb) : amb_(amb) {}

// Rebuilds one item's balances from its movements: sum by warehouse, set the balances to 0, remove
// double rows, write the sums. A warehouse that has a GIACENZA row but no movements left thus ends
// at 0 instead of keeping an old figure.
void RicalcolaGiacenzaArticolo(Transaction& tr, int ID_AAA) {
    std::vector<std::pair<int, Currency>> somme;
    {
        Statement st(tr, std::string("Select ID_M, Sum(Coalesce(QUAN, 0)) From CARICO_DET Where ID_AAA = :A "
                                     "And Trim(CS) In ") + TipiRicalcolo + " Group By ID_M");
        st.Set("A", ID_AAA);
        while (st.Next()) somme.emplace_back(st.IsNull(0) ? 0 : st.GetInt(0), st.IsNull(1) ? Currency{} : st.GetCurrency(1));
    }
    tr.Execute("Update GIACENZA Set GIACENZA = 0 Where ID_AAA = :A", {{"A", ID_AAA}});
    tr.Execute("Update AAA Set GIACENZA = 0 Where ID_AAA = :A", {{"A", ID_AAA}});
    std::set<int> magazzini;
    {
        Statement st(tr, "Select Distinct Coalesce(ID_M, 0) From GIACENZA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        while (st.Next()) magazzini.insert(st.GetInt(0));
    }
    // Runs over the warehouses found in GIACENZA, not those in somme, so double rows also go where
    // no movement remains.
    for (int m : magazzini) EliminaGiacenzeDoppie(tr, ID_AAA, m);
    Currency totale;
    for (const auto& [m, q] : somme) {
        // The total is the sum across warehouses: 10 in one and -3 in another give 7 on the item.
        totale += q;
        ScriviGiacenzaMagazzino(tr, ID_AAA, m, q);
    }
    tr.Execute("Update AAA Set GIACENZA = :Q Where ID_AAA = :A", {{"Q", totale}, {"A", ID_AAA}});
}

void TFunzioniMagazzino::RicalcolaGiacenzaMagazzini(int ID_AAA) {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) { RicalcolaGiacenzaArticolo(tr, ID_AAA); });
}

void TFunzioniMagazzino::RicalcolaTutteLeGiacenze() {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        // The keys are gathered first so that the cursor on AAA is closed before the loop updates
        // that same table.
        std::vector<int> articoli;
        {
            Statement st(tr, "Select ID_AAA From AAA Order By ID_AAA");
            while (st.Next()) articoli.push_back(st.GetInt(0));
        }
        for (int id : articoli) RicalcolaGiacenzaArticolo(tr, id);
    });
}

// Rebuilds the movement rows that derive from documents and production. The order matters:
// warehouses are filled in first, then line kinds are corrected, then the derived rows are deleted
// and written again from their sources.
void TFunzioniMagazzino::RigeneraScarichi() {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        // The same movements are about to be deleted and inserted again; with their effect active
        // the balances would move at each step.
        SospendiEffettoGiacenza(tr);
        // Default warehouse where an item or a row has none.
        int predefinito = MagazzinoPredefinito(tr);
        if (predefinito == 0) predefinito = 1;
        tr.Execute("Update AAA Set ID_M = :M Where Coalesce(ID_M, 0) = 0", {{"M", predefinito}});
        // A child item takes its parent's warehouse when the parent is itself a top item (ID_PADRE
        // = 0). It follows the update above so that a parent without a warehouse has already
        // received the default one.
        tr.Execute(
            "Update AAA F Set ID_M = (Select P.ID_M From AAA P Where P.ID_AAA = F.ID_PADRE) "
            "Where F.ID_PADRE > 0 And Exists (Select 1 From AAA P Where P.ID_AAA = F.ID_PADRE And P.ID_PADRE = 0)");
        // Comes after both updates of AAA, since a movement without a warehouse copies the one its
        // item has by now.
        tr.Execute(
            "Update CARICO_DET R Set ID_M = (Select A.ID_M From AAA A Where A.ID_AAA = R.ID_AAA) "
            "Where Coalesce(R.ID_M, 0) = 0");
        // Line kinds from their documents.
        std::vector<std::pair<int, std::string>> tipi;
        {
            Statement st(tr,
                         "Select R.ID_DOCDET, D.CS, R.CS, "
                         "(Select Count(*) From DISTINTA X Join AAA A On A.ID_AAA = X.ID_AAAP "
                         " Where X.ID_AAAP = R.ID_AAA And Coalesce(A.DISTBASE, 0) = 0) "
                         "From DOCDET R Join DOCMAST D On D.ID_DOC = R.ID_DOC");
            while (st.Next()) {
                // The count is above 0 when the item heads a bill in DISTINTA and its DISTBASE is
                // not set. A line of an S document then becomes SD, and without a bill it stays S.
                const std::string nuovo =
                    TipoMovimentoRiga(st.IsNull(1) ? std::string() : st.GetString(1), st.GetInt(3) > 0);
                const std::string vecchio = st.IsNull(2) ? std::string() : zel::Trim(st.GetString(2));
                // Changed lines are collected and updated after the cursor has closed; lines that
                // already have the right kind are not written.
                if (nuovo != vecchio) tipi.emplace_back(st.GetInt(0), nuovo);
            }
        }
        for (const auto& [id, cs] : tipi)
            tr.Execute("Update DOCDET Set CS = :CS Where ID_DOCDET = :ID",
                       {{"CS", cs.empty() ? zel::db::Value() : zel::db::Value(cs)}, {"ID", id}});
        // Rebuild.
        tr.Execute("Delete From DOCDET Where ID_FATT Is Null And ID_DOC Not In (Select ID_DOC From DOCMAST)");
        // Rows tied to a document line go first. That may leave headers without rows, which the
        // next statement removes, except SP headers, which stay even when empty.
        tr.Execute("Delete From CARICO_DET Where ID_DOCDET > 0");
        tr.Execute("Delete From CARICO C Where Trim(C.CS) <> 'SP' And Not Exists "
                   "(Select 1 From CARICO_DET R Where R.ID_CARICO = C.ID_CARICO)");
        // Only commercial bills: an industrial product is stocked in its own right.
        tr.Execute(
            "Delete From CARICO_DET R Where Trim(R.CS) <> 'SD' And R.ID_AAA In "
            "(Select X.ID_AAAP From DISTINTA X Join AAA A On A.ID_AAA = X.ID_AAAP Where Coalesce(A.DISTBASE, 0) = 0)");
        // The heads of commercial bills have just lost their movements other than SD, so the item
        // total here and the warehouse balances below are set to 0 to agree.
        tr.Execute("Update AAA Set GIACENZA = 0 Where Coalesce(DISTBASE, 0) = 0 And ID_AAA In (Select ID_AAAP From DISTINTA)");
        tr.Execute(
            "Update GIACENZA Set GIACENZA = 0 Where ID_AAA In "
            "(Select X.ID_AAAP From DISTINTA X Join AAA A On A.ID_AAA = X.ID_AAAP Where Coalesce(A.DISTBASE, 0) = 0)");
        // Production loads whose header is gone must be removed before the insert further down,
        // which copies the whole table into the movements.
        tr.Execute("Delete From PRODUZIONE_CARICO Where ID_PRO Not In (Select ID_PRO From PRODUZIONE_TESTA)");
        // Both production links are cleared, because the last two inserts write those rows again
        // and would otherwise double them.
        tr.Execute("Delete From CARICO_DET Where ID_PRO_CA > 0");
        tr.Execute("Delete From CARICO_DET Where ID_PRO_SCA > 0");
        tr.Execute("Execute Procedure RICARICA_CARICO");
        // Transfer lines: their pair of SP rows, as the document trigger writes them.
        tr.Execute(
            "Insert Into CARICO_DET (CS, ID_DOCDET, ID_AAA, ID_LOTTO, PREZZO, QUAN, ID_M) "
            "Select 'SP', ID_DOCDET, ID_AAA, Coalesce(ID_LOTTO, 0), Coalesce(PREZZO, 0), -Coalesce(QUANTITA, 0), "
            "Coalesce(ID_M, 0) From DOCDET Where CS = 'SP' And ID_AAA > 0 And Coalesce(CP, 0) <> -1");
        // The second half of the pair: a line for 4 gives -4 on ID_M above and +4 on ID_M2 here.
        // Both halves need the same filter, or a transfer would change the item's total.
        tr.Execute(
            "Insert Into CARICO_DET (CS, ID_DOCDET, ID_AAA, ID_LOTTO, PREZZO, QUAN, ID_M) "
            "Select 'SP', ID_DOCDET, ID_AAA, Coalesce(ID_LOTTO, 0), Coalesce(PREZZO, 0), Coalesce(QUANTITA, 0), "
            "Coalesce(ID_M2, 0) From DOCDET Where CS = 'SP' And ID_AAA > 0 And Coalesce(CP, 0) <> -1");
        tr.Execute(
            "Insert Into CARICO_DET (CS, ID_PRO_CA, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M) "
            "Select 'PR', Coalesce(ID_PRO_CA, 0), Coalesce(ID_AAA, 0), Coalesce(ID_LOTTO, 0), Coalesce(QUAN, 0), "
            "Coalesce(PREZZO, 0), Coalesce(ID_M, 0) From PRODUZIONE_CARICO");
        // Unlike the loads, which are all written as PR, these rows keep the kind stored with
        // them, and their quantity is copied with the sign it has.
        tr.Execute(
            "Insert Into CARICO_DET (CS, ID_PRO_SCA, ID_PRO_CA, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M) "
            "Select Coalesce(CS, ''), Coalesce(ID_PRO_SCA, 0), Coalesce(ID_PRO_CA, 0), Coalesce(ID_AAA, 0), "
            "Coalesce(ID_LOTTO, 0), Coalesce(QUAN, 0), Coalesce(PREZZO, 0), Coalesce(ID_M, 0) From PRODUZIONE_SCARICO");
        // Lifted as the last step, so none of the inserts above runs with the stock effect active.
        SospendiEffettoGiacenza(tr, false);
    });
}

// Writes opening movements of kind RM for the part of the stock that the movements do not account
// for, and returns how many rows it added. After it, the movement sum of those items reaches their
// stock.
int TFunzioniMagazzino::RimanenzeIniziali(zel::TDateTime inizioEsercizio) {
    int righe = 0;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        // An existing RM header is used again, the lowest key first, so repeated runs gather under
        // one header. The date given applies just to a header created here.
        int testata = InteroSql(tr, "Select First 1 ID_CARICO From CARICO Where CS = 'RM' Order By ID_CARICO", {});
        if (testata == 0) testata = NuovaTestata(tr, "RM", inizioEsercizio, "");
        // The item's stock already contains the quantities about to be written; with the effect
        // active they would be counted a second time.
        SospendiEffettoGiacenza(tr);
        struct Mancante {
            int ID_AAA, ID_M;
            Currency Q;
        };
        std::vector<Mancante> mancanti;
        {
            Statement st(tr,
                         "Select A.ID_AAA, A.ID_M, Coalesce(A.GIACENZA, 0), "
                         "Coalesce((Select Sum(Coalesce(R.QUAN, 0)) From CARICO_DET R Where R.ID_AAA = A.ID_AAA "
                         "  And Trim(R.CS) In ('C', 'S', 'RM', 'RE', 'PR', 'PS', 'CM', 'SM', 'SR', 'SD')), 0) "
                         "From AAA A Where Coalesce(A.DISTBASE, 0) = 1 "
                         "  Or Not Exists (Select 1 From DISTINTA X Where X.ID_AAAP = A.ID_AAA)");
            while (st.Next()) {
                const Currency g = st.GetCurrency(2), gc = st.GetCurrency(3);
                // Stock 10 against movements of 7 gives a row of 3. Where the movements reach or
                // exceed the stock, nothing is written.
                if (gc < g) mancanti.push_back({st.GetInt(0), st.IsNull(1) ? 0 : st.GetInt(1), g - gc});
            }
        }
        for (const Mancante& m : mancanti) NuovaRiga(tr, testata, m.ID_AAA, m.Q, m.ID_M, "RM", {});
        righe = static_cast<int>(mancanti.size());
        SospendiEffettoGiacenza(tr, false);
    });
    return righe;
}

// Reads an item's positive loads of kinds C, RM and CM in the order asked for. The join leaves out
// rows without a CARICO header. The text of ordine becomes part of the SQL, so it must be a fixed
// column list such as kOrdineFIFO.
std::vector<TCaricoDatato> CarichiValutazione(Transaction& tr, int ID_AAA, const char* ordine) {
    std::vector<TCaricoDatato> v;
    Statement st(tr, std::string("Select R.QUAN, Coalesce(R.PREZZO, 0), C.DATDOC From CARICO_DET R "
                                 "Join CARICO C On C.ID_CARICO = R.ID_CARICO "
                                 "Where R.ID_AAA = :A And Trim(R.CS) In ('C', 'RM', 'CM') And R.QUAN > 0 Order By ") +
                         ordine);
    st.Set("A", ID_AAA);
    while (st.Next())
        v.push_back({st.IsNull(2) ? zel::TDateTime{} : st.GetDateTime(2), {st.GetCurrency(0), st.GetCurrency(1)}});
    return v;
}

// Values many items with two reads. The result is in ascending ID_AAA, an order that TrovaValori
// and AggiornaValori depend on.
std::vector<TValoriArticolo> ValoriArticoli(Transaction& tr, bool soloMovimentati) {
    std::vector<TValoriArticolo> v;
    {
        Statement st(tr, soloMovimentati ? "Select A.ID_AAA, Coalesce(A.GIACENZA, 0) From AAA A Where A.D = 0 And "
                                           "Exists (Select 1 From CARICO_DET R Where R.ID_AAA = A.ID_AAA) Order By A.ID_AAA"
                                         : "Select A.ID_AAA, Coalesce(A.GIACENZA, 0) From AAA A Where A.D = 0 "
                                           "Order By A.ID_AAA");
        while (st.Next()) {
            TValoriArticolo x;
            x.ID_AAA = st.GetInt(0);
            x.Giacenza = st.GetCurrency(1);
            v.push_back(x);
        }
    }
    // Every load of the items in stock, oldest first (LIFO's order; FIFO's is its
    // reverse, newest first with equal dates by descending row): one read and one
    // sort on the server instead of a read an item.
    Statement st(tr, std::string("Select R.ID_AAA, R.QUAN, Coalesce(R.PREZZO, 0) From CARICO_DET R "
                                 "Join CARICO C On C.ID_CARICO = R.ID_CARICO Join AAA A On A.ID_AAA = R.ID_AAA "
                                 "Where A.D = 0 And A.GIACENZA > 0 And Trim(R.CS) In ('C', 'RM', 'CM') And R.QUAN > 0 "
                                 "Order By R.ID_AAA, ") +
                         kOrdineLIFO);
    // From here the two lists are merged: st stays on the first load not yet used and riga says
    // whether there is one. This works because both reads are sorted by ID_AAA.
    bool riga = st.Next();
    std::vector<TStrato> carichi;
    for (TValoriArticolo& x : v) {
        carichi.clear();
        while (riga && st.GetInt(0) < x.ID_AAA) riga = st.Next();
        while (riga && st.GetInt(0) == x.ID_AAA) {
            carichi.push_back({st.GetCurrency(1), st.GetCurrency(2)});
            riga = st.Next();
        }
        // The check comes after the item's loads have been consumed, so the cursor is in place for
        // the next item. Items without stock keep the default values.
        if (x.Giacenza <= Currency{}) continue;
        // LIFO has to be computed before the reverse, which changes carichi in place to FIFO's
        // order. The average does not depend on the order.
        x.LIFO = ValoreStrati(x.Giacenza, carichi, 10001, &x.LifoInLoop);
        x.CostoMedio = ValoreCostoMedio(x.Giacenza, carichi);
        std::reverse(carichi.begin(), carichi.end());
        x.FIFO = ValoreStrati(x.Giacenza, carichi, 10001, &x.FifoInLoop);
    }
    return v;
}

// Binary search, so valori must be sorted by ID_AAA. The pointer refers to an element of the
// vector and is valid as long as the vector is not changed; a missing item gives nullptr.
const TValoriArticolo* TrovaValori(const std::vector<TValoriArticolo>& valori, int ID_AAA) {
    auto it = std::lower_bound(valori.begin(), valori.end(), ID_AAA,
                               [](const TValoriArticolo& x, int id) { return x.ID_AAA < id; });
    return it != valori.end() && it->ID_AAA == ID_AAA ? &*it : nullptr;
}

namespace {

// The chosen values of many items, a block of them a statement: one round trip
// per block instead of one per item. A row that already holds its values is not
// written (the comparison is made in the column's own type), so it keeps its
// change stamp and the shop does not send it again.
class TScritturaValori {
public:
    // The order of colonne_ fixes the order of the parameters: Sql names them and Scrivi fills
    // them by walking the same list.
    TScritturaValori(Transaction& tr, bool fifo, bool lifo, bool costoMedio) : tr_(tr) {
        for (auto [scelto, colonna] : {std::pair{fifo, "FIFO"}, {lifo, "LIFO"}, {costoMedio, "CMEDIO"}})
            if (scelto) colonne_.push_back(colonna);
    }
    // Keeps the address of x, not a copy, so the row must stay in place until its block is
    // written. The callers pass elements of vectors they no longer change.
    void Aggiungi(const TValoriArticolo& x) {
        righe_.push_back(&x);
        if (righe_.size() == kRighe) Scrivi();
    }
    // Must be called at the end: there is no destructor to do it, and up to 99 rows would remain
    // unwritten.
    void Chiudi() {
        if (!righe_.empty()) Scrivi();
    }

private:
    static constexpr std::size_t kRighe = 100;

    // EXECUTE BLOCK (A0 INTEGER = ?, V0_0 TYPE OF COLUMN AAA.FIFO = ?, ...) AS BEGIN
    // UPDATE AAA SET FIFO = :V0_0 WHERE ID_AAA = :A0 AND (FIFO IS DISTINCT FROM :V0_0); ... END
    std::string Sql(std::size_t righe) const {
        std::string in, corpo;
        for (std::size_t r = 0; r < righe; ++r) {
            const std::string n = std::to_string(r);
            in += (r ? ", A" : "A") + n + " INTEGER = ?";
            std::string set, diverso;
            for (std::size_t c = 0; c < colonne_.size(); ++c) {
                // With two columns, row 1 has the parameters A1, V1_0 and V1_1 at positions 3, 4
                // and 5, after the three of row 0.
                const std::string v = "V" + n + "_" + std::to_string(c);
                in += ", " + v + " TYPE OF COLUMN AAA." + colonne_[c] + " = ?";
                set += std::string(c ? ", " : "") + colonne_[c] + " = :" + v;
                diverso += std::string(c ? " OR " : "") + colonne_[c] + " IS DISTINCT FROM :" + v;
            }
            corpo += "UPDATE AAA SET " + set + " WHERE ID_AAA = :A" + n + " AND (" + diverso + ");\n";
        }
        return "EXECUTE BLOCK (" + in + ") AS BEGIN\n" + corpo + "END";
    }
    void Scrivi() {
        // A full block reuses one prepared statement. A short block needs SQL of its own size and
        // comes up once, from Chiudi: 250 rows make two runs of pieno_ and one of resto_ with 50.
        std::optional<Statement>& st = righe_.size() == kRighe ? pieno_ : resto_;
        if (!st) st.emplace(tr_, Sql(righe_.size()));
        std::size_t k = 0;
        for (const TValoriArticolo* x : righe_) {
            st->SetAt(k++, x->ID_AAA);
            // The comparison with std::string is on the text; two plain char pointers would be
            // compared by address.
            for (const char* c : colonne_)
                st->SetAt(k++, c == std::string("FIFO") ? x->FIFO : c == std::string("LIFO") ? x->LIFO : x->CostoMedio);
        }
        st->Execute();
        righe_.clear();
    }

    Transaction& tr_;
    std::vector<const char*> colonne_;
    std::vector<const TValoriArticolo*> righe_;
    std::optional<Statement> pieno_, resto_;
};

}  // namespace

// Writes the chosen columns for items in stock and leaves the others as they are; AggiornaValori
// also sets outdated values back to 0.
void ScriviValori(Transaction& tr, const std::vector<TValoriArticolo>& valori, bool fifo, bool lifo, bool costoMedio) {
    // With no column chosen the generated update would have an empty SET list.
    if (!fifo && !lifo && !costoMedio) return;
    TScritturaValori w(tr, fifo, lifo, costoMedio);
    for (const TValoriArticolo& x : valori)
        if (x.Giacenza > Currency{}) w.Aggiungi(x);
    w.Chiudi();
}

void AggiornaValori(Transaction& tr, const std::vector<TValoriArticolo>& valori, bool fifo, bool lifo, bool costoMedio) {
    if (!fifo && !lifo && !costoMedio) return;
    // The items holding a value other than 0 in a chosen column: those not valued
    // now go back to 0.
    std::vector<TValoriArticolo> zero;
    {
        std::string dove;
        for (auto [scelto, colonna] : {std::pair{fifo, "FIFO"}, {lifo, "LIFO"}, {costoMedio, "CMEDIO"}})
            if (scelto) dove += std::string(dove.empty() ? "" : " Or ") + colonna + " Is Distinct From 0";
        // Is Distinct From also picks up nulls, so a null in a chosen column becomes 0 when the
        // item is not valued now.
        Statement st(tr, "Select ID_AAA From AAA Where " + dove + " Order By ID_AAA");
        while (st.Next()) {
            TValoriArticolo x;
            x.ID_AAA = st.GetInt(0);
            const TValoriArticolo* v = TrovaValori(valori, x.ID_AAA);
            // Items with a current valuation are left out, so no key is in both lists. The new
            // entry has its values at 0, which is what gets written.
            if (!v || v->Giacenza <= Currency{}) zero.push_back(x);
        }
    }
    // The writer holds pointers into zero and valori, so both must be complete before this point
    // and unchanged until Chiudi.
    TScritturaValori w(tr, fifo, lifo, costoMedio);
    // Both lists by ascending key, written in that order.
    auto z = zero.begin();
    for (const TValoriArticolo& x : valori) {
        if (x.Giacenza <= Currency{}) continue;
        // Keys 3 and 8 to reset and 5 and 9 to value are written as 3, 5, 8, 9.
        for (; z != zero.end() && z->ID_AAA < x.ID_AAA; ++z) w.Aggiungi(*z);
        w.Aggiungi(x);
    }
    for (; z != zero.end(); ++z) w.Aggiungi(*z);
    w.Chiudi();
}

std::string AvvisoStratiInLoop(bool fifo, int ID_AAA) {
    return std::string(fifo ? "Calcolo Fifo in loop !" : "Calcolo Lifo in loop !") + "\r\nArticolo ID=" +
           std::to_string(ID_AAA);
}

namespace {
std::vector<TStrato> Carichi(Transaction& tr, int ID_AAA, const char* ordine) {
    std::vector<TStrato> v;
    for (const TCaricoDatato& c : CarichiValutazione(tr, ID_AAA, ordine)) v.push_back(c.S);
    return v;
}
}  // namespace

// Values one item's current stock by layers and stores the result in FIFO or LIFO, as the flag
// says. Unlike ValoriArticoli it does not skip negative stock, which is valued at the first load's
// price.
Currency TFunzioniMagazzino::Strati(int ID_AAA, bool fifo) {
    Currency valore;
    bool interrotto = false;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        const Currency g = ValutaSql(tr, "Select GIACENZA From AAA Where ID_AAA = :A", {{"A", ID_AAA}});
        const auto carichi = Carichi(tr, ID_AAA, fifo ? kOrdineFIFO : kOrdineLIFO);
        valore = ValoreStrati(g, carichi, 10001, &interrotto);
        tr.Execute(std::string("Update AAA Set ") + (fifo ? "FIFO" : "LIFO") + " = :V Where ID_AAA = :A",
                   {{"V", valore}, {"A", ID_AAA}});
    });
    // The warning waits until the unit of work is over, so a message on screen does not keep the
    // transaction open. By then the value reached when the walk was cut has been stored.
    if (interrotto && amb_.Avviso) amb_.Avviso(AvvisoStratiInLoop(fifo, ID_AAA));
    return valore;
}

Currency TFunzioniMagazzino::FIFO(int ID_AAA) { return Strati(ID_AAA, true); }
Currency TFunzioniMagazzino::LIFO(int ID_AAA) { return Strati(ID_AAA, false); }

Currency TFunzioniMagazzino::CostoMedio(int ID_AAA) {
    Currency valore;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        const Currency g = ValutaSql(tr, "Select GIACENZA From AAA Where ID_AAA = :A", {{"A", ID_AAA}});
        // The average does not depend on the order of the loads, so the row key serves to satisfy
        // the parameter.
        valore = ValoreCostoMedio(g, Carichi(tr, ID_AAA, "R.ID_CARICO_DET"));
        tr.Execute("Update AAA Set CMEDIO = :V Where ID_AAA = :A", {{"V", valore}, {"A", ID_AAA}});
    });
    return valore;
}

void TFunzioniMagazzino::SistemaOrdiniClienti(bool mostra) {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        // A negative balance is stored as 0: -3 becomes 0, 4 stays 4. Items that CTRL_ORD_CLI does
        // not list keep the ORD_CLI they have.
        tr.Execute("Update AAA A Set ORD_CLI = (Select MaxValue(Coalesce(C.SALDO, 0), 0) From CTRL_ORD_CLI C "
                   "Where C.ID_AAA = A.ID_AAA) Where A.ID_AAA In (Select ID_AAA From CTRL_ORD_CLI)");
    });
    if (mostra && amb_.Messaggio) amb_.Messaggio("ho sistemato l'ordinato a Cliente");
}

void TFunzioniMagazzino::SistemaOrdiniFornitori(bool mostra) {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        // The same rule as for customers, read from CTRL_ORD_FOR: negative balances become 0 and
        // unlisted items are not touched.
        tr.Execute("Update AAA A Set ORD_FOR = (Select MaxValue(Coalesce(C.SALDO, 0), 0) From CTRL_ORD_FOR C "
                   "Where C.ID_AAA = A.ID_AAA) Where A.ID_AAA In (Select ID_AAA From CTRL_ORD_FOR)");
    });
    if (mostra && amb_.Messaggio) amb_.Messaggio("ho sistemato l'ordinato a fornitore");
}

void TFunzioniMagazzino::SistemaMagazzinoInesistente(bool mostra) {
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        const int m = MagazzinoPredefinito(tr);
        if (m == 0) return;
        // Items come first, because the movements below take their warehouse from the item.
        tr.Execute("Update AAA Set ID_M = :M Where Coalesce(ID_M, 0) = 0", {{"M", m}});
        tr.Execute(
            "Update CARICO_DET R Set ID_M = (Select A.ID_M From AAA A Where A.ID_AAA = R.ID_AAA) "
            "Where Coalesce(R.ID_M, 0) = 0");
    });
    if (mostra && amb_.Messaggio) amb_.Messaggio("Sistemati i magazzini fantasma");
}

// Tells which movement kinds may be edited by hand. A production row of kind PR, for example, is
// refused: RigeneraScarichi deletes it and writes it again from PRODUZIONE_CARICO, which would
// lose the edit.
bool RigaStoriaModificabile(const std::string& CS) {
    const std::string k = zel::Trim(CS);
    return k == "RM" || k == "RE" || k == "SM" || k == "CM";
}

// Applies the fields that are set in m to one movement. The result is false when the row does not
// exist, when its kind cannot be edited and when the database raises an error, the last with a
// warning as well.
bool TFunzioniMagazzino::ModificaRigaStoria(int ID_CARICO_DET, const TModificaStoria& m) {
    bool fatto = false;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
            std::string cs;
            int testata = 0;
            {
                Statement st(tr,
                             "Select Trim(R.CS), (Select C.ID_CARICO From CARICO C Where C.ID_CARICO = R.ID_CARICO) "
                             "From CARICO_DET R Where R.ID_CARICO_DET = :ID");
                st.Set("ID", ID_CARICO_DET);
                if (!st.Next()) return;
                cs = st.IsNull(0) ? std::string() : st.GetString(0);
                // The subselect looks the header up in CARICO, so testata is 0 also when the row
                // names a header that is gone.
                testata = st.IsNull(1) ? 0 : st.GetInt(1);
            }
            if (!RigaStoriaModificabile(cs)) return;
            if (m.QUAN)
                tr.Execute("Update CARICO_DET Set QUAN = :Q Where ID_CARICO_DET = :ID",
                           {{"Q", QuantitaConSegno(cs, *m.QUAN)}, {"ID", ID_CARICO_DET}});
            if (m.ID_M) tr.Execute("Update CARICO_DET Set ID_M = :M Where ID_CARICO_DET = :ID", {{"M", *m.ID_M}, {"ID", ID_CARICO_DET}});
            if (m.PREZZO)
                tr.Execute("Update CARICO_DET Set PREZZO = :P Where ID_CARICO_DET = :ID", {{"P", *m.PREZZO}, {"ID", ID_CARICO_DET}});
            if (m.DATDOC) {
                if (testata > 0) {
                    // The date belongs to the header, so the other movements under the same header
                    // change date too.
                    tr.Execute("Update CARICO Set DATDOC = :D Where ID_CARICO = :K", {{"D", *m.DATDOC}, {"K", testata}});
                } else if (cs == "RM") {
                    // An RM row without a header needs one to carry the date. The new header takes
                    // in the other RM rows that lack one as well, and they get this date.
                    const int nuova = NuovaTestata(tr, "RM", *m.DATDOC, "");
                    // This row is one of them.
                    tr.Execute("Update CARICO_DET R Set ID_CARICO = :K Where Trim(R.CS) = 'RM' "
                               "And Not Exists (Select 1 From CARICO C Where C.ID_CARICO = R.ID_CARICO)",
                               {{"K", nuova}});
                }
            }
            fatto = true;
        });
    } catch (const std::exception&) {
        if (amb_.Avviso) amb_.Avviso("Errore nel salvare la modifica nel database !");
        // Returned here and not through fatto, which may already be true if the error comes when
        // the unit of work closes.
        return false;
    }
    return fatto;
}

// Lists the warehouses where the item has a balance or a movement, once each through the Union.
// One with movements but no GIACENZA row is shown with 0, and several rows in one warehouse are
// added up.
std::vector<TGiacenzaSistema> GiacenzeDaSistemare(Transaction& tr, int ID_AAA) {
    std::vector<TGiacenzaSistema> v;
    Statement st(tr,
                 "Select X.ID_M, M.MAGAZZINO, "
                 "(Select Sum(Coalesce(G.GIACENZA, 0)) From GIACENZA G Where G.ID_AAA = :A And G.ID_M = X.ID_M) "
                 "From (Select ID_M From GIACENZA Where ID_AAA = :A And ID_M > 0 "
                 "      Union Select ID_M From CARICO_DET Where ID_AAA = :A And ID_M > 0) X "
                 "Left Join MAGAZZINO M On M.ID_M = X.ID_M Order By X.ID_M");
    st.Set("A", ID_AAA);
    while (st.Next())
        v.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : zel::Trim(st.GetString(1)),
                     st.IsNull(2) ? Currency{} : st.GetCurrency(2)});
    return v;
}

// Moves quantities of an item between warehouses or locations and returns the key of the SP
// header. The header is written before the lines are examined, so it exists even if they are all
// skipped.
int TFunzioniMagazzino::SpostaArticoli(int ID_AAA, zel::TDateTime data, const std::string& note,
                                       const std::vector<TSpostamento>& righe) {
    int testata = 0;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        testata = NuovaTestata(tr, "SP", data, note);
        for (const TSpostamento& s : righe) {
            if (s.Q <= Currency{}) continue;
            int m1 = 0;
            std::string ub1;
            Currency disponibile;
            {
                Statement st(tr, "Select ID_M, UBICAZ, Coalesce(GIACENZA, 0) From GIACENZA Where ID_GIA = :ID And ID_AAA = :A");
                st.Set("ID", s.ID_GIA).Set("A", ID_AAA);
                // A source row that is gone or belongs to another item is skipped.
                if (!st.Next()) continue;
                m1 = st.IsNull(0) ? 0 : st.GetInt(0);
                ub1 = st.IsNull(1) ? std::string() : zel::Trim(st.GetString(1));
                disponibile = st.GetCurrency(2);
            }
            // The balance was read in this pass of the loop, so a second line drawing on the same
            // row sees what the first one took. Too large a quantity ends the transfer with an
            // exception instead of skipping the line.
            if (s.Q > disponibile)
                throw std::runtime_error("la quantità da spostare non può essere superiore alla giacenza !");
            const std::string ub2 = zel::Trim(s.UBICAZ);
            if (s.ID_M == m1 && ub2 == ub1) continue;
            Currency prezzo = ValutaSql(tr, "Select ACQ From AAA Where ID_AAA = :A", {{"A", ID_AAA}});
            // The pair adds to the target warehouse and takes from the source, so the item's total
            // does not change.
            NuovaRiga(tr, testata, ID_AAA, s.Q, s.ID_M, "SP", prezzo);
            NuovaRiga(tr, testata, ID_AAA, -s.Q, m1, "SP", prezzo);
            // The triggers moved the first row of each warehouse; move the quantity
            // onto the chosen source and target rows instead.
            // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
            int destinazione = InteroSql(tr,
                                         "Select First 1 ID_GIA From GIACENZA Where ID_AAA = :A And ID_M = :M "
                                         "And Coalesce(Trim(UBICAZ), '') = :U Order By ID_GIA + 0",
                                         {{"A", ID_AAA}, {"M", s.ID_M}, {"U", ub2}});
            // Read after the two movements, so that a row the triggers create for the target
            // warehouse is found.
            const int p2 = RigaPrincipale(tr, ID_AAA, s.ID_M);
            if (destinazione == 0) {
                if (ub2.empty()) {
                    destinazione = p2;
                } else {
                    destinazione = Pk(tr, "ID_GIACENZA");
                    // The new location starts at 0 and receives its quantity from the last
                    // Aggiungi below.
                    tr.Execute("Insert Into GIACENZA (ID_GIA, ID_AAA, ID_M, GIACENZA, UBICAZ) Values (:K, :A, :M, 0, :U)",
                               {{"K", destinazione}, {"A", ID_AAA}, {"M", s.ID_M}, {"U", ub2}});
                }
            }
            const int p1 = RigaPrincipale(tr, ID_AAA, m1);
            // Say 5 go from row 12 to row 21, and the main rows are 10 and 20. The triggers took 5
            // from 10 and gave 5 to 20; these steps give 10 its 5 back, take 5 from 12, take 5
            // from 20 and give 5 to 21. Where the chosen row is the main row, its two steps cancel
            // out.
            Aggiungi(tr, p1, s.Q);
            Aggiungi(tr, s.ID_GIA, -s.Q);
            Aggiungi(tr, p2, -s.Q);
            Aggiungi(tr, destinazione, s.Q);
        }
    });
    return testata;
}

// Writes one manual movement under its own header. The text returned is the reason for a refusal,
// and an empty one means it was written; the checks run before a transaction is opened.
std::string TFunzioniMagazzino::CaricoScaricoManuale(int ID_AAA, zel::TDateTime data, const std::string& CS, int ID_M,
                                                     Currency q, const std::string& note, Currency prezzo) {
    if (ID_M <= 0) return "Manca il magazzino";
    if (data.Val == 0) return "Manca la data";
    if (q.IsZero()) return "Manca la quantità";
    if (CS != "CM" && CS != "SM") return "Manca la causale";
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        const int testata = NuovaTestata(tr, CS, data, note);
        // The quantity may come with either sign, as the kind sets it: SM stores it as negative.
        NuovaRiga(tr, testata, ID_AAA, QuantitaConSegno(CS, q), ID_M, CS, prezzo);
    });
    return {};
}

// Brings the stock to the counted quantities by writing the differences as movements, and returns
// how many were written. Setting a warehouse to 0 needs a yes from conferma; without a callback
// those rows are skipped.
int TFunzioniMagazzino::SistemaGiacenza(int ID_AAA, zel::TDateTime data, const std::vector<TNuovaGiacenza>& righe,
                                        const std::function<bool(const std::string&)>& conferma) {
    int scritte = 0;
    UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
        const Currency acq = ValutaSql(tr, "Select ACQ From AAA Where ID_AAA = :A", {{"A", ID_AAA}});
        for (const TNuovaGiacenza& r : righe) {
            // The stock now, read inside this transaction: the row written is the difference.
            const Currency attuale = ValutaSql(
                tr, "Select Sum(Coalesce(GIACENZA, 0)) From GIACENZA Where ID_AAA = :A And ID_M = :M",
                {{"A", ID_AAA}, {"M", r.ID_M}});
            if (r.N_Q.IsZero()) {
                const std::string nome =
                    [&] {
                        Statement st(tr, "Select MAGAZZINO From MAGAZZINO Where ID_M = :M");
                        st.Set("M", r.ID_M);
                        return st.Next() && !st.IsNull(0) ? zel::Trim(st.GetString(0)) : std::to_string(r.ID_M);
                    }();
                if (!conferma || !conferma("Portare a zero la giacenza del: " + nome + "?")) continue;
            }
            if (attuale == r.N_Q) continue;
            // Stock 7 counted as 10 gives a CM of 3, counted as 4 an SM of -3. The difference
            // already has the sign its kind needs.
            const std::string cs = attuale < r.N_Q ? "CM" : "SM";
            const int testata = NuovaTestata(tr, cs, data, "");
            NuovaRiga(tr, testata, ID_AAA, r.N_Q - attuale, r.ID_M, cs, acq);
            ++scritte;
        }
    });
    return scritte;
}

TDisponibilita TFunzioniMagazzino::Disponibilita(int ID_AAA) {
    TDisponibilita d;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Select DES, Coalesce(GIACENZA, 0), Coalesce(ORD_CLI, 0), Coalesce(SCORTA, 0) From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        // For an unknown item the result keeps its default values.
        if (!st.Next()) return;
        d.DES = st.IsNull(0) ? std::string() : st.GetString(0);
        d.GIACENZA = st.GetCurrency(1);
        d.OR_C = st.GetCurrency(2);
        d.SCORTA = st.GetCurrency(3);
        // Stock 20 with OR_C 6 and SCORTA 5 leaves 9. The result may be negative.
        d.DISP = d.GIACENZA - d.OR_C - d.SCORTA;
    });
    return d;
}

std::vector<TVoceMagazzino> ElencoMagazzini(zel::db::Transaction& tr) {
    std::vector<TVoceMagazzino> r;
    Statement st(tr, "Select ID_M, MAGAZZINO, Coalesce(PREDEFINITO, 0) From MAGAZZINO Order By ID_M");
    while (st.Next()) r.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1), st.GetInt(2) == 1});
    return r;
}

int SalvaMagazzino(zel::db::Transaction& tr, const TVoceMagazzino& m) {
    // A positive key updates that warehouse, otherwise a new key is drawn and the row inserted;
    // the caller gets the key in both cases.
    const int id = m.ID_M > 0 ? m.ID_M : Pk(tr, "ID_MAGAZZINO");
    const zel::db::Params p{{"ID", id}, {"N", m.MAGAZZINO}, {"P", m.PREDEFINITO ? 1 : 0}};
    if (m.ID_M > 0)
        tr.Execute("Update MAGAZZINO Set MAGAZZINO = :N, PREDEFINITO = :P Where ID_M = :ID", p);
    else
        tr.Execute("Insert Into MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) Values (:ID, :N, :P)", p);
    return id;
}

std::string CancellaMagazzino(zel::db::Transaction& tr, int ID_M) {
    // Table names cannot be bound as parameters, hence the fixed list. The first table that uses
    // the warehouse ends the search with a message; an empty text means it was deleted.
    for (const char* tabella : {"AAA", "GIACENZA", "CARICO_DET", "DOCDET"}) {
        Statement st(tr, std::string("Select First 1 1 From ") + tabella + " Where ID_M = :M");
        st.Set("M", ID_M);
        if (!st.Next()) continue;
        Statement n(tr, "Select MAGAZZINO From MAGAZZINO Where ID_M = :M");
        n.Set("M", ID_M);
        const std::string nome = n.Next() && !n.IsNull(0) ? n.GetString(0) : std::string();
        return "Impossibile cancellare il magazzino: " + nome + " perchè usato negli articoli o nei movimenti !";
    }
    tr.Execute("Delete From MAGAZZINO Where ID_M = :M", {{"M", ID_M}});
    return {};
}

std::vector<TVoceUM> ElencoUnitaMisura(zel::db::Transaction& tr) {
    std::vector<TVoceUM> r;
    Statement st(tr, "Select ID_UM, UM, CONV, Coalesce(PID_UM, 0), Coalesce(TIPO, 0), ALTRO From UM Order By ID_UM");
    // A missing CONV stays without value, whereas a missing ALTRO or PID_UM is read as 0.
    while (st.Next())
        r.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : zel::Trim(st.GetString(1)),
                     st.IsNull(2) ? std::optional<Currency>() : st.GetCurrency(2), st.GetInt(3), st.GetInt(4),
                     st.IsNull(5) ? Currency() : st.GetCurrency(5)});
    return r;
}

int SalvaUnitaMisura(zel::db::Transaction& tr, const TVoceUM& u) {
    const int id = u.ID_UM > 0 ? u.ID_UM : Pk(tr, "ID_UM");
    // A PID_UM of 0 is stored as null, the counterpart of the Coalesce in ElencoUnitaMisura.
    const zel::db::Params p{{"ID", id},
                            {"UM", u.UM},
                            {"CONV", u.CONV},
                            {"PID", u.PID_UM > 0 ? zel::db::Value(u.PID_UM) : zel::db::Value()},
                            {"TIPO", u.TIPO},
                            {"ALTRO", u.ALTRO}};
    if (u.ID_UM > 0)
        tr.Execute("Update UM Set UM = :UM, CONV = :CONV, PID_UM = :PID, TIPO = :TIPO, ALTRO = :ALTRO Where ID_UM = :ID", p);
    else
        tr.Execute("Insert Into UM (ID_UM, UM, CONV, PID_UM, TIPO, ALTRO) Values (:ID, :UM, :CONV, :PID, :TIPO, :ALTRO)", p);
    return id;
}

std::string CancellaUnitaMisura(zel::db::Transaction& tr, int ID_UM) {
    // The last query looks for units that refer to this one through PID_UM. It leaves out the unit
    // itself, so one that refers to itself can still be deleted.
    for (const char* sql : {"Select First 1 1 From AAA Where ID_UM = :U", "Select First 1 1 From AAA_DEFAULT Where ID_UM = :U",
                            "Select First 1 1 From DOCDET Where ID_UM = :U", "Select First 1 1 From ORDFDET Where ID_UM = :U",
                            "Select First 1 1 From UM Where PID_UM = :U And ID_UM <> :U"}) {
        Statement st(tr, sql);
        st.Set("U", ID_UM);
        if (!st.Next()) continue;
        Statement n(tr, "Select UM From UM Where ID_UM = :U");
        n.Set("U", ID_UM);
        const std::string nome = n.Next() && !n.IsNull(0) ? zel::Trim(n.GetString(0)) : std::string();
        return "Impossibile cancellare l'unità di misura: " + nome + " perchè usata negli articoli o nei documenti !";
    }
    tr.Execute("Delete From UM Where ID_UM = :U", {{"U", ID_UM}});
    return {};
}

}  // namespace zelvora
