/*
 * Records production: finished items go to PRODUZIONE_CARICO and the components they use up to
 * PRODUZIONE_SCARICO, both under a PRODUZIONE_TESTA header, while an older form keeps them as 'PR'
 * and 'PS' rows of CARICO_DET. The header is saved first to obtain its key; ProduciArticolo then
 * adds the product row and, from the bill of materials, the consumption rows that point to it. For
 * items with serial numbers the order is SerialiProduzione, ValidaSeriali, ProduciArticoloSeriali.
 * The database work runs in the caller's transaction, so the caller decides which steps stand or
 * fall together.
 */
#include "app/stock/U_Produzione.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Retry.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// An unknown item gives an empty description, not an error.
std::string DesArticolo(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement st(tr, "Select DES From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    return st.Next() ? zel::Trim(st.GetString(0)) : std::string();
}

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {

// Draws a new key from the named database source. The name is joined into the SQL text because an
// identifier cannot be a parameter, so callers pass fixed literals.
int Chiave(Transaction& tr, const char* procedura) {
    Statement k(tr, std::string("Select ID From ") + procedura);
    k.Next();
    return k.GetInt(0);
}

// The PRODUZIONE tables mark a missing batch or unit with 0, whereas the CARICO_DET writes further
// down use NULL; keep the two conventions apart.
Value Intero0(int v) { return v > 0 ? Value(v) : Value(0); }

// The item's own warehouse and unit of measure, copied onto new production rows. Both stay 0 when
// the item is missing or has none set.
struct TDatiArticolo {
    int ID_M = 0, ID_UM = 0;
};
TDatiArticolo DatiArticolo(Transaction& tr, int ID_AAA) {
    Statement st(tr, "Select Coalesce(ID_M, 0), Coalesce(ID_UM, 0) From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    if (!st.Next()) return {};
    return {st.GetInt(0), st.GetInt(1)};
}

// A batch no other movement row uses is removed with the row that held it.
void LiberaLotto(Transaction& tr, int ID_LOTTO, const char* esclusione, int chiave) {
    // Batch 0 means the row held none, so there is nothing to release. The condition in esclusione
    // must name its parameter :K, since that is where chiave is bound.
    if (ID_LOTTO <= 0) return;
    Statement st(tr, std::string("Select First 1 1 From CARICO_DET Where ID_LOTTO = :L And Not (") + esclusione + ")");
    st.Set("L", ID_LOTTO);
    st.Set("K", chiave);
    if (st.Next()) return;
    st.CloseCursor();
    tr.Execute("Delete From LOTTO Where ID_LOTTO = :L", {{"L", ID_LOTTO}});
}

}  // namespace

// Hands out the value the series held before the increment: with NUM at 7 the caller gets 7 and 8
// is stored for the next one. A series that does not exist, or whose NUM is still NULL, gives 0.
int NumeroProduzione(Transaction& tr, int ID_NUM) {
    // Another save holding the series makes this one wait, then run again on its number.
    return zel::db::RetryOnConflict([&] {
        Statement st(tr, "Update NUMERAZIONE Set NUM = Coalesce(NUM, 0) + 1 Where ID_NUM = :ID Returning Old.NUM");
        st.Set("ID", ID_NUM);
        st.Execute();
        return st.RowsAffected() == 0 || st.IsNull(0) ? 0 : st.GetInt(0);
    });
}

// Shows the number the next save would take without reserving it. Another save may take it first,
// so the final number is the one SalvaTestaProduzione puts in t.N.
int AnteprimaNumeroProduzione(Transaction& tr, int ID_NUM) {
    Statement st(tr, "Select Coalesce(NUM, 0) From NUMERAZIONE Where ID_NUM = :ID");
    st.Set("ID", ID_NUM);
    return st.Next() ? st.GetInt(0) : 0;
}

// A header with no key yet is inserted, and its new key and number are written back into t, so
// saving the same object again goes to the update. The number is drawn only on insert.
void SalvaTestaProduzione(Transaction& tr, TTestaProduzione& t, int ID_NUM) {
    const Value cliente = t.ID_CLI > 0 ? Value(t.ID_CLI) : Value();
    if (t.ID_PRO <= 0) {
        t.ID_PRO = Chiave(tr, "ID_PRODUZIONE_TESTA");
        t.N = NumeroProduzione(tr, ID_NUM);
        tr.Execute("Insert Into PRODUZIONE_TESTA (ID_PRO, ID_CLI, DATA, N, NOTE, DESCRIZIONE) "
                   "Values (:K, :C, :D, :N, :NOTE, :DES)",
                   {{"K", t.ID_PRO}, {"C", cliente}, {"D", t.DATA}, {"N", t.N}, {"NOTE", t.NOTE}, {"DES", t.DESCRIZIONE}});
        return;
    }
    // N is left out of the update on purpose of the numbering: an existing production keeps the
    // number it was given, whatever ID_NUM is passed.
    tr.Execute("Update PRODUZIONE_TESTA Set ID_CLI = :C, DATA = :D, NOTE = :NOTE, DESCRIZIONE = :DES Where ID_PRO = :K",
               {{"K", t.ID_PRO}, {"C", cliente}, {"D", t.DATA}, {"NOTE", t.NOTE}, {"DES", t.DESCRIZIONE}});
}

std::optional<TTestaProduzione> LeggiTestaProduzione(Transaction& tr, int ID_PRO) {
    Statement st(tr, "Select T.ID_PRO, Coalesce(T.ID_CLI, 0), T.DATA, Coalesce(T.N, 0), T.DESCRIZIONE, T.NOTE, C.RAG "
                     "From PRODUZIONE_TESTA T Left Join CCC C On C.ID_CLI = T.ID_CLI Where T.ID_PRO = :K");
    st.Set("K", ID_PRO);
    if (!st.Next()) return std::nullopt;
    TTestaProduzione t;
    t.ID_PRO = st.GetInt(0);
    t.ID_CLI = st.GetInt(1);
    // A NULL date leaves the field at its default value; the same test guards the other dates read
    // here.
    if (!st.IsNull(2)) t.DATA = st.GetDateTime(2);
    t.N = st.GetInt(3);
    t.DESCRIZIONE = st.GetString(4);
    t.NOTE = st.GetString(5);
    t.RAG = st.GetString(6);
    return t;
}

// The left joins keep a product row even when its item or batch has no match, as happens with
// ID_LOTTO 0 for a row without a batch.
std::vector<TRigaProdotta> RigheProdotte(Transaction& tr, int ID_PRO) {
    std::vector<TRigaProdotta> v;
    Statement st(tr, "Select P.ID_PRO_CA, P.ID_PRO, Coalesce(P.ID_AAA, 0), Coalesce(P.ID_LOTTO, 0), Coalesce(P.ID_M, 0), "
                     "P.QUAN, P.PREZZO, A.CODA, A.CODN, A.DES, L.LOTTO, L.NSERIE, L.ALTRO, L.DATA "
                     "From PRODUZIONE_CARICO P Left Join AAA A On A.ID_AAA = P.ID_AAA "
                     "Left Join LOTTO L On L.ID_LOTTO = P.ID_LOTTO Where P.ID_PRO = :K Order By P.ID_PRO_CA");
    st.Set("K", ID_PRO);
    while (st.Next()) {
        TRigaProdotta r;
        r.ID_PRO_CA = st.GetInt(0);
        r.ID_PRO = st.GetInt(1);
        r.ID_AAA = st.GetInt(2);
        r.ID_LOTTO = st.GetInt(3);
        r.ID_M = st.GetInt(4);
        r.QUAN = st.GetCurrency(5);
        r.PREZZO = st.GetCurrency(6);
        r.CODA = st.GetString(7);
        r.CODN = st.GetString(8);
        r.DES = st.GetString(9);
        r.LOTTO = st.GetString(10);
        r.NSERIE = st.GetString(11);
        r.ALTRO_LOTTO = st.GetString(12);
        if (!st.IsNull(13)) r.DATA_LOTTO = st.GetDateTime(13);
        v.push_back(std::move(r));
    }
    return v;
}

std::vector<TRigaScaricata> RigheScaricate(Transaction& tr, int ID_PRO) {
    std::vector<TRigaScaricata> v;
    // A missing TD is read as -1 so that it stays distinct from 0, which is a real component type.
    // Ordering by ID_PRO_CA keeps the components of one product row together.
    Statement st(tr, "Select S.ID_PRO_SCA, Coalesce(S.ID_PRO_CA, 0), S.ID_PRO, Coalesce(S.ID_AAA, 0), "
                     "Coalesce(S.ID_LOTTO, 0), Coalesce(S.ID_M, 0), Coalesce(S.TD, -1), S.QUAN, S.PREZZO, S.CS, "
                     "A.CODA, A.CODN, A.DES, L.LOTTO, L.NSERIE, L.ALTRO, L.DATA, U.UM "
                     "From PRODUZIONE_SCARICO S Left Join AAA A On A.ID_AAA = S.ID_AAA "
                     "Left Join LOTTO L On L.ID_LOTTO = S.ID_LOTTO Left Join UM U On U.ID_UM = S.ID_UM "
                     "Where S.ID_PRO = :K "
                     "Order By S.ID_PRO_CA, S.ID_PRO_SCA");
    st.Set("K", ID_PRO);
    while (st.Next()) {
        TRigaScaricata r;
        r.ID_PRO_SCA = st.GetInt(0);
        r.ID_PRO_CA = st.GetInt(1);
        r.ID_PRO = st.GetInt(2);
        r.ID_AAA = st.GetInt(3);
        r.ID_LOTTO = st.GetInt(4);
        r.ID_M = st.GetInt(5);
        r.TD = st.GetInt(6);
        // Consumption is stored as a negative quantity, so callers see -3 for three pieces used.
        r.QUAN = st.GetCurrency(7);
        r.PREZZO = st.GetCurrency(8);
        r.CS = zel::Trim(st.GetString(9));
        r.CODA = st.GetString(10);
        r.CODN = st.GetString(11);
        r.DES = st.GetString(12);
        r.LOTTO = st.GetString(13);
        r.NSERIE = st.GetString(14);
        r.ALTRO_LOTTO = st.GetString(15);
        if (!st.IsNull(16)) r.DATA_LOTTO = st.GetDateTime(16);
        r.UM = st.GetString(17);
        v.push_back(std::move(r));
    }
    return v;
}

// The row takes the item's own warehouse, which CambiaMagazzinoProdotto can change later. The
// returned key is what consumption rows need as their ID_PRO_CA.
int AggiungiProdotto(Transaction& tr, int ID_PRO, int ID_AAA, Currency QUAN, Currency PREZZO, int ID_LOTTO) {
    const int id = Chiave(tr, "ID_PRODUZIONE_CARICO");
    tr.Execute("Insert Into PRODUZIONE_CARICO (ID_PRO_CA, ID_PRO, ID_AAA, ID_LOTTO, ID_M, QUAN, PREZZO) "
               "Values (:K, :P, :A, :L, :M, :Q, :PR)",
               {{"K", id}, {"P", ID_PRO}, {"A", ID_AAA}, {"L", Intero0(ID_LOTTO)}, {"M", DatiArticolo(tr, ID_AAA).ID_M},
                {"Q", QUAN}, {"PR", PREZZO}});
    return id;
}

// The sign is imposed here: a quantity of 3 or of -3 is stored as -3, so callers may pass either.
// Warehouse and unit come from the item, and ID_PRO_CA ties the row to the product it was used
// for.
int AggiungiScaricato(Transaction& tr, int ID_PRO, int ID_PRO_CA, int ID_AAA, Currency QUAN, Currency PREZZO, int TD,
                      const std::string& CS, int ID_LOTTO) {
    const int id = Chiave(tr, "ID_PRODUZIONE_SCARICO");
    const TDatiArticolo a = DatiArticolo(tr, ID_AAA);
    tr.Execute("Insert Into PRODUZIONE_SCARICO (ID_PRO_SCA, ID_PRO_CA, ID_PRO, ID_AAA, ID_PADRE, ID_LOTTO, ID_M, QUAN, "
               "PREZZO, CS, ID_UM, TD) Values (:K, :CA, :P, :A, -1, :L, :M, :Q, :PR, :CS, :UM, :TD)",
               {{"K", id}, {"CA", ID_PRO_CA}, {"P", ID_PRO}, {"A", ID_AAA}, {"L", Intero0(ID_LOTTO)}, {"M", a.ID_M},
                {"Q", -zel::Abs(QUAN)}, {"PR", PREZZO}, {"CS", CS}, {"UM", Intero0(a.ID_UM)}, {"TD", TD}});
    return id;
}

// Applies the same sign rule as AggiungiScaricato, so an edited quantity cannot turn consumption
// into a load.
void CambiaQuantitaScaricato(Transaction& tr, int ID_PRO_SCA, Currency QUAN) {
    tr.Execute("Update PRODUZIONE_SCARICO Set QUAN = :Q Where ID_PRO_SCA = :K", {{"Q", -zel::Abs(QUAN)}, {"K", ID_PRO_SCA}});
}

void CambiaPrezzoScaricato(Transaction& tr, int ID_PRO_SCA, Currency PREZZO) {
    tr.Execute("Update PRODUZIONE_SCARICO Set PREZZO = :P Where ID_PRO_SCA = :K", {{"P", PREZZO}, {"K", ID_PRO_SCA}});
}

// Unlike the consumption side, the quantity is stored with the sign it is given.
void CambiaQuantitaProdotto(Transaction& tr, int ID_PRO_CA, Currency QUAN) {
    tr.Execute("Update PRODUZIONE_CARICO Set QUAN = :Q Where ID_PRO_CA = :K", {{"Q", QUAN}, {"K", ID_PRO_CA}});
}

void CambiaPrezzoProdotto(Transaction& tr, int ID_PRO_CA, Currency PREZZO) {
    tr.Execute("Update PRODUZIONE_CARICO Set PREZZO = :P Where ID_PRO_CA = :K", {{"P", PREZZO}, {"K", ID_PRO_CA}});
}

void CambiaMagazzinoProdotto(Transaction& tr, int ID_PRO_CA, int ID_M) {
    tr.Execute("Update PRODUZIONE_CARICO Set ID_M = :M Where ID_PRO_CA = :K", {{"M", ID_M}, {"K", ID_PRO_CA}});
}

void CambiaMagazzinoScaricato(Transaction& tr, int ID_PRO_SCA, int ID_M) {
    tr.Execute("Update PRODUZIONE_SCARICO Set ID_M = :M Where ID_PRO_SCA = :K", {{"M", ID_M}, {"K", ID_PRO_SCA}});
}

// The batch is cleared because a batch belongs to one item, and the warehouse is taken again from
// the new item. Quantity and price stay as they were.
void CambiaArticoloProdotto(Transaction& tr, int ID_PRO_CA, int ID_AAA) {
    tr.Execute("Update PRODUZIONE_CARICO Set ID_AAA = :A, ID_M = :M, ID_LOTTO = 0 Where ID_PRO_CA = :K",
               {{"A", ID_AAA}, {"M", DatiArticolo(tr, ID_AAA).ID_M}, {"K", ID_PRO_CA}});
}

// Besides warehouse and batch, the unit of measure must follow the new item, since consumption
// rows carry their own ID_UM.
void CambiaArticoloScaricato(Transaction& tr, int ID_PRO_SCA, int ID_AAA) {
    const TDatiArticolo a = DatiArticolo(tr, ID_AAA);
    tr.Execute("Update PRODUZIONE_SCARICO Set ID_AAA = :A, ID_M = :M, ID_UM = :UM, ID_LOTTO = 0 Where ID_PRO_SCA = :K",
               {{"A", ID_AAA}, {"M", a.ID_M}, {"UM", Intero0(a.ID_UM)}, {"K", ID_PRO_SCA}});
}

void CambiaLottoProdotto(Transaction& tr, int ID_PRO_CA, int ID_LOTTO) {
    tr.Execute("Update PRODUZIONE_CARICO Set ID_LOTTO = :L Where ID_PRO_CA = :K", {{"L", Intero0(ID_LOTTO)}, {"K", ID_PRO_CA}});
}

void CambiaLottoScaricato(Transaction& tr, int ID_PRO_SCA, int ID_LOTTO) {
    tr.Execute("Update PRODUZIONE_SCARICO Set ID_LOTTO = :L Where ID_PRO_SCA = :K",
               {{"L", Intero0(ID_LOTTO)}, {"K", ID_PRO_SCA}});
}

// The batch number is read first, because it cannot be found any more once the row is gone.
void CancellaScaricato(Transaction& tr, int ID_PRO_SCA) {
    int lotto = 0;
    {
        Statement st(tr, "Select Coalesce(ID_LOTTO, 0) From PRODUZIONE_SCARICO Where ID_PRO_SCA = :K");
        st.Set("K", ID_PRO_SCA);
        if (st.Next()) lotto = st.GetInt(0);
    }
    // The row being removed is still there, so the condition leaves it out of the search for other
    // uses of the batch.
    LiberaLotto(tr, lotto, "ID_PRO_SCA = :K", ID_PRO_SCA);
    tr.Execute("Delete From PRODUZIONE_SCARICO Where ID_PRO_SCA = :K", {{"K", ID_PRO_SCA}});
}

std::string DomandaCancellaProdotto(const std::string& DES) {
    return "Cancellare l'articolo: " + DES + "?\r\n Verranno cancellati anche tutti gli articoli scaricati per produrre "
           "questo articolo";
}

// Consumption rows go first because they refer to the product row through ID_PRO_CA; the product
// row itself goes last.
void CancellaProdotto(Transaction& tr, int ID_PRO_CA) {
    int lotto = 0;
    {
        Statement st(tr, "Select Coalesce(ID_LOTTO, 0) From PRODUZIONE_CARICO Where ID_PRO_CA = :K");
        st.Set("K", ID_PRO_CA);
        if (st.Next()) lotto = st.GetInt(0);
    }
    tr.Execute("Delete From PRODUZIONE_SCARICO Where ID_PRO_CA = :K", {{"K", ID_PRO_CA}});
    LiberaLotto(tr, lotto, "ID_PRO_CA = :K", ID_PRO_CA);
    tr.Execute("Delete From PRODUZIONE_CARICO Where ID_PRO_CA = :K", {{"K", ID_PRO_CA}});
}

// Details are removed before the header they refer to, so no row is ever left pointing at a
// deleted production.
void CancellaProduzione(Transaction& tr, int ID_PRO) {
    tr.Execute("Delete From PRODUZIONE_SCARICO Where ID_PRO = :K", {{"K", ID_PRO}});
    tr.Execute("Delete From PRODUZIONE_CARICO Where ID_PRO = :K", {{"K", ID_PRO}});
    tr.Execute("Delete From PRODUZIONE_TESTA Where ID_PRO = :K", {{"K", ID_PRO}});
}

// Assigns a scanned serial number to a component row of this production. An empty result means no
// objection; otherwise the text is the message for the user. The input is trimmed and put in upper
// case before the search.
std::string ScansioneSeriale(Transaction& tr, int ID_PRO, const std::string& seriale) {
    const std::string s = zel::UpperCase(zel::Trim(seriale));
    int lotto = 0, articolo = 0;
    Currency g;
    {
        // The sum over the batch's movements is its remaining stock. Because of the inner join, a
        // batch with no movement at all is reported as not existing.
        Statement st(tr, "Select L.ID_LOTTO, Coalesce(L.ID_AAA, 0), Sum(R.QUAN) From LOTTO L "
                         "Join CARICO_DET R On R.ID_LOTTO = L.ID_LOTTO Where L.NSERIE = :S "
                         "Group By L.ID_LOTTO, L.ID_AAA");
        st.Set("S", s);
        if (!st.Next()) return "Il n° di serie: " + s + " non esiste !";
        lotto = st.GetInt(0);
        articolo = st.GetInt(1);
        g = st.GetCurrency(2);
    }
    // A piece loaded with +1 and sold with -1 sums to 0 and is refused here.
    if (g <= Currency()) return "N° di serie: " + s + " già venduto !";
    bool trovato = false;
    // Only rows of the serial's own item count. The first one without a batch takes it, and rows
    // already tied to another batch are passed over.
    for (const TRigaScaricata& r : RigheScaricate(tr, ID_PRO)) {
        if (r.ID_AAA != articolo) continue;
        trovato = true;
        if (r.ID_LOTTO == lotto) return "lotto già inserito";
        if (r.ID_LOTTO > 0) continue;
        tr.Execute("Update PRODUZIONE_SCARICO Set ID_LOTTO = :L Where ID_PRO_SCA = :K", {{"L", lotto}, {"K", r.ID_PRO_SCA}});
        return "";
    }
    if (!trovato) return "Nessun articolo  tra quelli in vendita può essere associato al n° di serie: " + s;
    return "";
}

// Splits a quantity over the batches in stock, oldest first. Asking for 10 with batches of 4 and 3
// gives 4, 3 and a last share of 3 on batch 0, so the shares add up to Q. A quantity of 0 or less
// gives no shares.
std::vector<TQuotaLotto> AllocaLotti(Transaction& tr, int ID_AAA, Currency Q) {
    std::vector<TQuotaLotto> v;
    Currency resto = Q;
    {
        // Undated batches are sorted as if from 1899, which puts them ahead of those with later
        // dates; ID_LOTTO settles ties so that the result is repeatable.
        Statement st(tr, "Select ID_LOTTO, GGG From GIACENZA_LOTTO(:A) Where GGG > 0 "
                         "Order By Coalesce(DATA, Cast('1899-01-01' As Date)), ID_LOTTO");
        st.Set("A", ID_AAA);
        while (resto > Currency() && st.Next()) {
            const Currency preso = std::min(st.GetCurrency(1), resto);
            v.push_back({st.GetInt(0), preso});
            resto -= preso;
        }
    }
    if (resto > Currency()) v.push_back({0, resto});
    return v;
}

// Stock already promised to customers does not count: with 10 in stock, 4 on customer orders and 7
// needed, 6 < 7 makes the node short. Exactly enough is not short, and a node of type 0 is never
// reported.
bool NodoCortoProduzione(const TNodoDistinta& n) { return n.TIPO != 0 && n.GIACENZA - n.ORD_CLI < n.Q; }

// Node quantities are taken as those for the whole Q, so the total is divided by Q at the end. For
// Q = 2, nodes of 2 at 3.50 and 4 at 0.25 total 8, which is 4 per unit. A quantity of 0 or less
// has no unit cost and would break the division.
std::optional<Currency> CostoUnitarioProduzione(const std::vector<TNodoDistinta>& albero, Currency Q, int decimali) {
    if (Q <= Currency()) return std::nullopt;
    Currency totale;
    for (const TNodoDistinta& n : albero) totale += Arrotonda(n.Q * n.PREZZO, 4);
    return Arrotonda(totale / Q, decimali);
}

// Adds one produced item with its components and returns the key of the product row. That row must
// be written first, because each consumption row carries its key.
int ProduciArticolo(Transaction& tr, int ID_PRO, const TRichiestaProduzione& r) {
    int lotto = 0;
    // Any one of the three texts is enough to create a batch; a date alone is not, and the product
    // row then gets batch 0.
    if (!zel::Trim(r.LOTTO + r.NSERIE + r.ALTRO).empty()) {
        lotto = Chiave(tr, "ID_LOTTO");
        tr.Execute("Insert Into LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE, ALTRO) Values (:K, :A, :L, :D, :S, :AL)",
                   {{"K", lotto}, {"A", r.ID_AAA}, {"L", r.LOTTO}, {"D", r.DATA ? Value(*r.DATA) : Value()},
                    {"S", r.NSERIE}, {"AL", r.ALTRO}});
    }
    const int prodotto = AggiungiProdotto(tr, ID_PRO, r.ID_AAA, r.Q, r.PREZZO, lotto);
    for (const TNodoDistinta& n : EsplodiDistinta(tr, r.ID_AAA, r.Q)) {
        // Type 0 components are marked "SD" and the others "PS"; ProduciArticoloSeriali uses the
        // same rule, so change both together.
        const std::string cs = n.TIPO == 0 ? "SD" : "PS";
        if (!r.ScaricaLotti) {
            AggiungiScaricato(tr, ID_PRO, prodotto, n.ID_AAA, n.Q, n.PREZZO, n.TIPO, cs);
            continue;
        }
        // One consumption row is written per batch share. What the batches cannot cover still gets
        // a row, with batch 0, so the full quantity is always recorded.
        for (const TQuotaLotto& q : AllocaLotti(tr, n.ID_AAA, n.Q))
            if (q.QUAN > Currency()) AggiungiScaricato(tr, ID_PRO, prodotto, n.ID_AAA, q.QUAN, n.PREZZO, n.TIPO, cs, q.ID_LOTTO);
    }
    return prodotto;
}

// Turns the user's text into a pattern in upper case, with * as the wildcard and an open end:
// "vite*6" becomes "VITE%6%". Blank text stays empty, which CercaProduzioni passes on as NULL.
std::string ModelloDescrizione(const std::string& testo) {
    std::string t = zel::UpperCase(zel::Trim(testo));
    if (t.empty()) return "";
    for (char& c : t)
        if (c == '*') c = '%';
    return t + "%";
}

std::vector<TTestaProduzione> CercaProduzioni(Transaction& tr, const TFiltroProduzione& f) {
    // A criterion the user did not set reaches the procedure as NULL, not as 0.
    auto chiave = [](int v) { return v > 0 ? Value(v) : Value(); };
    std::vector<TTestaProduzione> v;
    Statement st(tr, "Select ID_PRO, Coalesce(ID_CLI, 0), DATA, Coalesce(N, 0), DESCRIZIONE, RAG From "
                     "P_PRODUZIONE_NUOVA(:C, :D, :N, :DES, :AC, :AS, :LC, :LS) Order By DATA, N");
    const std::string modello = ModelloDescrizione(f.DESCRIZIONE);
    st.Set("C", chiave(f.ID_CLI)).Set("D", f.DATA ? Value(*f.DATA) : Value()).Set("N", chiave(f.N));
    st.Set("DES", modello.empty() ? Value() : Value(modello));
    st.Set("AC", chiave(f.ID_AAA_C)).Set("AS", chiave(f.ID_AAA_S)).Set("LC", chiave(f.ID_LOTTO_C)).Set("LS", chiave(f.ID_LOTTO_S));
    while (st.Next()) {
        TTestaProduzione t;
        t.ID_PRO = st.GetInt(0);
        t.ID_CLI = st.GetInt(1);
        if (!st.IsNull(2)) t.DATA = st.GetDateTime(2);
        t.N = st.GetInt(3);
        t.DESCRIZIONE = st.GetString(4);
        t.RAG = st.GetString(5);
        v.push_back(std::move(t));
    }
    return v;
}

// Each query returns three columns, padded with empty literals where one is enough, so a single
// loop can serve all of them. Blank parts are dropped without leaving a double space: "A1", "",
// "blu" gives "A1 blu".
std::string TestoVoceRicercaProduzione(Transaction& tr, TVoceRicercaProduzione voce, int id) {
    using V = TVoceRicercaProduzione;
    const char* sql = voce == V::Cliente ? "Select RAG, '', '' From CCC Where ID_CLI = :K"
                      : voce == V::ArticoloProdotto || voce == V::ArticoloScaricato
                          ? "Select DES, '', '' From AAA Where ID_AAA = :K"
                          : "Select LOTTO, NSERIE, ALTRO From LOTTO Where ID_LOTTO = :K";
    Statement st(tr, sql);
    st.Set("K", id);
    std::string testo;
    if (st.Next())
        for (int c = 0; c < 3; ++c)
            if (const std::string t = st.IsNull(c) ? std::string() : zel::Trim(st.GetString(c)); !t.empty())
                testo += (testo.empty() ? "" : " ") + t;
    return testo;
}

std::vector<TSerieNumerica> SerieNumeriche(Transaction& tr) {
    std::vector<TSerieNumerica> v;
    Statement st(tr, "Select ID_NUM, NOME From NUMERAZIONE Order By NOME, ID_NUM");
    while (st.Next()) v.push_back({st.GetInt(0), st.GetString(1)});
    return v;
}

// Proposes one row per unit to be produced, numbered onward from the item's serial series: a
// series at 15 and 3 units give 15, 16 and 17. The series is not advanced here; ValidaSeriali does
// that once a number is really used.
std::vector<TSerialeProduzione> SerialiProduzione(Transaction& tr, int ID_AAA, Currency Q) {
    // Rounds to whole units and then drops the fixed-point scale, so 2.6 becomes 3 rows.
    const std::int64_t unita = Arrotonda(Q, 0).Raw() / Currency::Scale;
    std::vector<TSerialeProduzione> v;
    if (ID_AAA <= 0 || unita <= 0) return v;
    Statement st(tr, "Select Coalesce(N.FISSA, ''), Coalesce(N.LUNG, 0), Coalesce(N.RIEMP, ''), Coalesce(N.N, 0) "
                     "From AAA A Join NSERIE N On N.ID_NSERIE = A.ID_NSERIE Where A.ID_AAA = :A And A.ID_NSERIE > 0");
    st.Set("A", ID_AAA);
    // An item without a series still gets its rows, with N at 0 and an empty serial to be filled
    // in. The cursor stays on the series record because the loop reads its columns for each unit.
    const bool serie = st.Next();
    for (std::int64_t i = 0; i < unita; ++i) {
        TSerialeProduzione r;
        if (serie) {
            r.N = st.GetInt(3) + static_cast<int>(i);
            r.NSERIE = NSerie(r.N, st.GetString(0), st.GetInt(1), st.GetString(2));
        }
        v.push_back(std::move(r));
    }
    return v;
}

// Creates a batch for each acceptable serial and returns true only if none was refused. Accepted
// rows are marked OK with their ID_LOTTO, so after correcting the others the caller can pass the
// same list again without creating batches twice.
bool ValidaSeriali(Transaction& tr, const TRichiestaProduzione& r, std::vector<TSerialeProduzione>& righe) {
    bool doppi = false;
    int serie = 0;
    {
        Statement st(tr, "Select Coalesce(ID_NSERIE, 0) From AAA Where ID_AAA = :A");
        st.Set("A", r.ID_AAA);
        if (st.Next()) serie = st.GetInt(0);
    }
    for (TSerialeProduzione& s : righe) {
        if (s.OK) continue;
        Statement st(tr, "Select ID_LOTTO From LOTTO Where NSERIE = :S");
        st.Set("S", zel::Trim(s.NSERIE));
        // An empty serial is refused like a duplicate. Since batches are inserted as the loop
        // goes, the second of two equal serials in the same list finds the first and is refused as
        // well.
        if (zel::Trim(s.NSERIE).empty() || st.Next()) {
            doppi = true;
            continue;
        }
        st.CloseCursor();
        s.ID_LOTTO = Chiave(tr, "ID_LOTTO");
        tr.Execute("Insert Into LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA, NSERIE, ALTRO) Values (:K, :A, :L, :D, :S, :AL)",
                   {{"K", s.ID_LOTTO}, {"A", r.ID_AAA}, {"L", r.LOTTO}, {"D", r.DATA ? Value(*r.DATA) : Value()},
                    {"S", zel::Trim(s.NSERIE)}, {"AL", r.ALTRO}});
        s.OK = true;
        // Only numbers that came from the series advance it; rows with N at 0 leave it alone.
        if (serie > 0 && s.N > 0) IncrementaNSerie(tr, serie, s.N);
    }
    return !doppi;
}

int ProduciArticoloSeriali(Transaction& tr, int ID_PRO, const TRichiestaProduzione& r,
                           const std::vector<TSerialeProduzione>& seriali) {
    int prodotto = 0;
    for (const TSerialeProduzione& s : seriali)
        prodotto = AggiungiProdotto(tr, ID_PRO, r.ID_AAA, Currency::FromInt(1), r.PREZZO, s.ID_LOTTO);
    // With no serials there is no product row to attach components to, so nothing is consumed.
    if (prodotto == 0) return 0;
    for (const TNodoDistinta& n : EsplodiDistinta(tr, r.ID_AAA, r.Q)) {
        // Components are written as single pieces without a batch, so 3 units give three rows and
        // ScansioneSeriale can later put a different serial on each.
        const std::int64_t unita = Arrotonda(n.Q, 0).Raw() / Currency::Scale;
        for (std::int64_t i = 0; i < unita; ++i)
            AggiungiScaricato(tr, ID_PRO, prodotto, n.ID_AAA, Currency::FromInt(1), n.PREZZO, n.TIPO, n.TIPO == 0 ? "SD" : "PS");
    }
    return prodotto;
}

// ---- The older form -------------------------------------------------------------------------

std::vector<int> ProduzioniPR(Transaction& tr) {
    std::vector<int> v;
    Statement st(tr, "Select ID_CARICO From QPRODUZIONE Order By ID_CARICO");
    while (st.Next()) v.push_back(st.GetInt(0));
    return v;
}

// An item found on several branches of the bill of materials is added up per warehouse: needs of 2
// and 3 come back as one row of 5.
std::vector<TFogliaProduzione> FoglieProduzione(Transaction& tr, int ID_AAA, Currency Q) {
    std::vector<TFogliaProduzione> v;
    Statement st(tr, "Select F.ID_AAA, A.DES, Coalesce(F.ID_M, 0), Coalesce(A.ACQ, 0), Coalesce(A.GIACENZA, 0), Sum(F.Q) "
                     "From P_FOGLIE_DISTINTA(:A, :Q) F Join AAA A On A.ID_AAA = F.ID_AAA "
                     "Group By F.ID_AAA, A.DES, F.ID_M, A.ACQ, A.GIACENZA Order By 1, 3");
    st.Set("A", ID_AAA);
    st.Set("Q", Q);
    while (st.Next())
        v.push_back({st.GetInt(0), st.GetInt(2), st.GetString(1), st.GetCurrency(3), st.GetCurrency(4), st.GetCurrency(5)});
    return v;
}

// Compares the whole stock with the need, without taking off customer orders as
// NodoCortoProduzione does. Having exactly enough gives no message.
std::vector<std::string> MancanzeProduzione(const std::vector<TFogliaProduzione>& foglie) {
    std::vector<std::string> v;
    for (const TFogliaProduzione& f : foglie)
        if (f.GIACENZA < f.Q) v.push_back("Non ci sono abbastanza " + f.DES + " per produrre la quantità desiderata");
    return v;
}

// Writes a production of the older form as one document: a 'PR' row with the quantity made, then a
// negative 'PS' row per component. The document's key doubles as its number, and that key is
// returned.
int RegistraProduzionePR(Transaction& tr, zel::TDateTime data, int ID_AAA, Currency Q,
                         const std::vector<TFogliaProduzione>& foglie, const std::string& NOTE, int ID_LOTTO) {
    const int id = Chiave(tr, "ID_CARICO");
    tr.Execute("Insert Into CARICO (ID_CARICO, CS, DATDOC, NDOC, NOTE) Values (:K, 'PR', :D, :K, :N)",
               {{"K", id}, {"D", data}, {"N", NOTE}});
    // The produced item is valued at its current purchase price; an unknown item leaves both price
    // and warehouse at 0.
    Currency acq;
    int magazzino = 0;
    {
        Statement st(tr, "Select Coalesce(ACQ, 0), Coalesce(ID_M, 0) From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            acq = st.GetCurrency(0);
            magazzino = st.GetInt(1);
        }
    }
    tr.Execute("Insert Into CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) "
               "Values (:K, :A, 'PR', :Q, :P, :M, :L)",
               {{"K", id}, {"A", ID_AAA}, {"Q", Q}, {"P", acq}, {"M", magazzino},
                {"L", ID_LOTTO > 0 ? Value(ID_LOTTO) : Value()}});
    for (const TFogliaProduzione& f : foglie) {
        const int m = DatiArticolo(tr, f.ID_AAA).ID_M;
        tr.Execute("Insert Into CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) "
                   "Values (:K, :A, 'PS', :Q, :P, :M, :L)",
                   {{"K", id}, {"A", f.ID_AAA}, {"Q", -zel::Abs(f.Q)}, {"P", f.ACQ}, {"M", m},
                    {"L", f.ID_LOTTO > 0 ? Value(f.ID_LOTTO) : Value()}});
    }
    return id;
}

// Saves one component row, updating it when it already has a key and inserting it otherwise. On
// insert the new key and the warehouse used are written back into f, so the next save of the same
// object becomes an update.
void ScriviComponentePR(Transaction& tr, int ID_CARICO, TFogliaProduzione& f) {
    const Value lotto = f.ID_LOTTO > 0 ? Value(f.ID_LOTTO) : Value();
    // A warehouse chosen on the row wins; the item's own is only the fallback.
    const int m = f.ID_M > 0 ? f.ID_M : DatiArticolo(tr, f.ID_AAA).ID_M;
    if (f.ID_CARICO_DET > 0) {
        // The test on CS keeps this update to component rows, so the key of a 'PR' row changes
        // nothing.
        tr.Execute("Update CARICO_DET Set QUAN = :Q, PREZZO = :P, ID_M = :M, ID_LOTTO = :L "
                   "Where ID_CARICO_DET = :K And CS = 'PS'",
                   {{"Q", -zel::Abs(f.Q)}, {"P", f.ACQ}, {"M", m}, {"L", lotto}, {"K", f.ID_CARICO_DET}});
        return;
    }
    const int id = Chiave(tr, "ID_CARICO_DET");
    tr.Execute("Insert Into CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M, ID_LOTTO) "
               "Values (:D, :K, :A, 'PS', :Q, :P, :M, :L)",
               {{"D", id}, {"K", ID_CARICO}, {"A", f.ID_AAA}, {"Q", -zel::Abs(f.Q)}, {"P", f.ACQ}, {"M", m}, {"L", lotto}});
    f.ID_CARICO_DET = id;
    f.ID_M = m;
}

// A key that is not a 'PS' row ends the work before anything is deleted. The batch is read
// beforehand because the row is already gone when LiberaLotto looks for other uses.
void CancellaComponentePR(Transaction& tr, int ID_CARICO_DET) {
    int lotto = 0;
    {
        Statement st(tr, "Select Coalesce(ID_LOTTO, 0) From CARICO_DET Where ID_CARICO_DET = :K And CS = 'PS'");
        st.Set("K", ID_CARICO_DET);
        if (!st.Next()) return;
        lotto = st.GetInt(0);
    }
    tr.Execute("Delete From CARICO_DET Where ID_CARICO_DET = :K And CS = 'PS'", {{"K", ID_CARICO_DET}});
    LiberaLotto(tr, lotto, "ID_CARICO_DET = :K", ID_CARICO_DET);
}

// Touches only the produced side of the document; component rows keep their batches.
void CambiaLottoProduzionePR(Transaction& tr, int ID_CARICO, int ID_LOTTO) {
    tr.Execute("Update CARICO_DET Set ID_LOTTO = :L Where ID_CARICO = :K And CS = 'PR'",
               {{"L", ID_LOTTO > 0 ? Value(ID_LOTTO) : Value()}, {"K", ID_CARICO}});
}

// Details go before the header. The key must be that of a production document, because the first
// statement takes the detail rows whatever their CS.
void CancellaProduzionePR(Transaction& tr, int ID_CARICO) {
    tr.Execute("Delete From CARICO_DET Where ID_CARICO = :K", {{"K", ID_CARICO}});
    tr.Execute("Delete From CARICO Where ID_CARICO = :K And CS = 'PR'", {{"K", ID_CARICO}});
}

// The header is looked up through QPRODUZIONE, and a key not found there gives no result. Detail
// rows are then sorted by CS into the produced item and its components.
std::optional<TProduzionePR> LeggiProduzionePR(Transaction& tr, int ID_CARICO) {
    TProduzionePR p;
    {
        Statement st(tr, "Select ID_CARICO, DATDOC, NOTE From QPRODUZIONE Where ID_CARICO = :K");
        st.Set("K", ID_CARICO);
        if (!st.Next()) return std::nullopt;
        p.ID_CARICO = st.GetInt(0);
        if (!st.IsNull(1)) p.DATDOC = st.GetDateTime(1);
        p.NOTE = st.GetString(2);
    }
    Statement st(tr, "Select Coalesce(R.ID_AAA, 0), Trim(R.CS), R.QUAN, Coalesce(R.PREZZO, 0), Coalesce(R.ID_M, 0), "
                     "A.DES, Coalesce(A.GIACENZA, 0), Coalesce(R.ID_LOTTO, 0), R.ID_CARICO_DET "
                     "From CARICO_DET R Left Join AAA A On A.ID_AAA = R.ID_AAA "
                     "Where R.ID_CARICO = :K Order By R.ID_CARICO_DET");
    st.Set("K", ID_CARICO);
    while (st.Next()) {
        if (st.GetString(1) == "PR") {
            if (p.ID_AAA > 0) continue;  // the units of a generated serial range load the same item
            p.ID_AAA = st.GetInt(0);
            p.QUAN = st.GetCurrency(2);
            p.PREZZO = st.GetCurrency(3);
            p.ID_M = st.GetInt(4);
            p.DES = st.GetString(5);
            p.ID_LOTTO = st.GetInt(7);
        } else {
            // The quantity arrives negative, as stored, unlike the needs from FoglieProduzione.
            // ScriviComponentePR takes the absolute value before setting the sign, so a loaded row
            // can be saved back unchanged.
            p.Componenti.push_back({st.GetInt(0), st.GetInt(4), st.GetString(5), st.GetCurrency(3), st.GetCurrency(6),
                                    st.GetCurrency(2), st.GetInt(7), st.GetInt(8)});
        }
    }
    return p;
}

// Trailing zeros are dropped, then a comma left at the end: "2,5000" becomes "2,5" and "10,0000"
// becomes "10". The comma stops the first step, so the zero of 10 survives.
std::string NotaProduzione(Currency Q, const std::string& articolo) {
    std::string q = Q.ToFixed(4, ',');
    while (!q.empty() && q.back() == '0') q.pop_back();
    if (!q.empty() && q.back() == ',') q.pop_back();
    return "Produzione di " + q + " " + articolo;
}

}  // namespace zelvora
