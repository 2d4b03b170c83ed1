/*
 * Reads and repairs the links between stock movements and batches, within the caller's transaction
 * and without committing. A batch's stock is the sum of QUAN over its movement lines, and a batch
 * key that is NULL, 0 or negative means no batch. To repair duplicates, TrovaDoppi finds the
 * groups, LottiDelGruppo reads the batches of one group, and UnisciGruppo redirects their lines
 * through SostituisciLotti and may then delete the batches left unused. The optional parts of each
 * query are chosen by the same conditions as its bound parameters, so the two must change
 * together.
 */
#include "app/stock/U_GestioneLotti.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {

// These readers turn NULL into an empty or zero value, so the result structs need no null state.
// Only Data keeps a missing date apart from a real one.
std::string Testo(Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }
int Intero(Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }
zel::Currency Valuta(Statement& st, int i) { return st.IsNull(i) ? zel::Currency{} : st.GetCurrency(i); }
std::optional<zel::TDateTime> Data(Statement& st, int i) {
    return st.IsNull(i) ? std::nullopt : std::optional<zel::TDateTime>(st.GetDateTime(i));
}
// The reverse of Data: a missing date becomes an empty Value.
Value DataValue(const std::optional<zel::TDateTime>& d) { return d ? Value(*d) : Value(); }

// The lines that carry a batch: document rows, production rows, then the movement
// lines the others have not rebuilt. `dove` selects the rows; :A and :B are bound.
void RiscriviLotto(Transaction& tr, const std::string& dove, const zel::db::Params& p) {
    // The same p serves all four statements, so it must bind :DEST as well as the names used in
    // `dove`.
    for (const char* tabella : {"DOCDET", "PRODUZIONE_CARICO", "PRODUZIONE_SCARICO", "CARICO_DET"})
        tr.Execute(std::string("Update ") + tabella + " Set ID_LOTTO = :DEST Where " + dove, p);
}

// Looks at the lines of every item, not just one. ORDFDET is checked here although RiscriviLotto
// does not rewrite it, so a batch named on such a line survives a merge.
bool LottoInUso(Transaction& tr, int ID_LOTTO) {
    for (const char* tabella : {"CARICO_DET", "DOCDET", "PRODUZIONE_CARICO", "PRODUZIONE_SCARICO", "ORDFDET"}) {
        Statement st(tr, std::string("Select First 1 1 From ") + tabella + " Where ID_LOTTO = :L");
        st.Set("L", ID_LOTTO);
        if (st.Next()) return true;
    }
    return false;
}

// The condition on LOTTI_USATI (alias U) of a group's ticked attributes.
std::string CondizioneGruppo(const TFiltroDoppi& f) {
    // Each ticked attribute adds one named parameter, and BindGruppo must set exactly those. For
    // the codes NULL and an empty string count as alike, as they do in the grouping of TrovaDoppi.
    std::string w = "U.ID_AAA = :A";
    if (f.NSERIE) w += " And Coalesce(U.NSERIE, '') = :NSERIE";
    if (f.LOTTO) w += " And Coalesce(U.LOTTO, '') = :LOTTO";
    if (f.ALTRO) w += " And Coalesce(U.ALTRO, '') = :ALTRO";
    // A plain "=" is not true when either side is NULL, so batches without a date would drop out
    // of their own group.
    if (f.DATA) w += " And U.DATA Is Not Distinct From :DATA";
    return w;
}

void BindGruppo(Statement& st, const TFiltroDoppi& f, const TGruppoLottiDoppi& g) {
    st.Set("A", g.ID_AAA);
    if (f.NSERIE) st.Set("NSERIE", g.NSERIE);
    if (f.LOTTO) st.Set("LOTTO", g.LOTTO);
    if (f.ALTRO) st.Set("ALTRO", g.ALTRO);
    if (f.DATA) st.Set("DATA", DataValue(g.DATA));
}

// The number, suffix and date come from the first source that applies: the document row, then the
// production, then the receipt head. A production has no suffix, hence the Null. The text stops
// before Where because MovimentiDiLotto appends its own condition, and that function reads the
// columns by position, so a column added in the middle shifts its indexes and the sort number.
const char* kMovimenti =
    "Select R.ID_CARICO_DET, R.ID_CARICO, R.ID_DOCDET, D.ID_DOC, R.ID_AAA, R.ID_LOTTO, R.ID_M, R.QUAN, R.PREZZO, "
    "R.CS, K.DESCRIZIONE, N.NOMEDOC, "
    "Case When R.ID_DOCDET > 0 Then D.NUMDOC When R.ID_PRO_CA > 0 Or R.ID_PRO_SCA > 0 Then PT.N Else H.NDOC End, "
    "Case When R.ID_DOCDET > 0 Then D.ALFADOC When R.ID_PRO_CA > 0 Or R.ID_PRO_SCA > 0 Then Null "
    "Else H.NDOCALFA End, "
    "Case When R.ID_DOCDET > 0 Then D.DATDOC When R.ID_PRO_CA > 0 Or R.ID_PRO_SCA > 0 Then PT.DATA "
    "Else H.DATDOC End, "
    "C.RAG, F.RAG, A.CODA, A.CODN, A.DES "
    "From CARICO_DET R "
    "Left Join CARICO H On H.ID_CARICO = R.ID_CARICO "
    "Left Join DOCDET DR On DR.ID_DOCDET = R.ID_DOCDET And R.ID_DOCDET > 0 "
    "Left Join DOCMAST D On D.ID_DOC = DR.ID_DOC "
    "Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC "
    "Left Join PRODUZIONE_CARICO PC On PC.ID_PRO_CA = R.ID_PRO_CA And R.ID_PRO_CA > 0 "
    "Left Join PRODUZIONE_SCARICO PS On PS.ID_PRO_SCA = R.ID_PRO_SCA And R.ID_PRO_SCA > 0 "
    "Left Join PRODUZIONE_TESTA PT On PT.ID_PRO = Coalesce(PC.ID_PRO, PS.ID_PRO) "
    "Left Join CS K On K.CS = R.CS "
    "Left Join CCC C On C.ID_CLI = Coalesce(D.ID_CLI, H.ID_CLI) "
    "Left Join FORN F On F.ID_FOR = H.ID_FOR "
    "Left Join AAA A On A.ID_AAA = R.ID_AAA ";

// A batch of item ID_AAA from the columns ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO, quantity.
TLottoDiArticolo LottoLetto(Statement& st, int ID_AAA) {
    // The item comes from the caller because the queries that feed this already select a single
    // one. Both must keep the column order given above.
    TLottoDiArticolo l;
    l.ID_AAA = ID_AAA;
    l.ID_LOTTO = Intero(st, 0);
    l.LOTTO = Testo(st, 1);
    l.DATA = Data(st, 2);
    l.NSERIE = Testo(st, 3);
    l.ALTRO = Testo(st, 4);
    l.Q = Valuta(st, 5);
    return l;
}

}  // namespace

// Batches whose movements add up to 0 are listed as well: lines of 10 and -10 give a row with Q 0.
// The left join keeps the lines without a batch and gathers them in the row with ID_LOTTO 0.
std::vector<TLottoDiArticolo> LottiDiArticolo(Transaction& tr, int ID_AAA) {
    std::vector<TLottoDiArticolo> v;
    Statement st(tr,
                 "Select Coalesce(L.ID_LOTTO, 0), L.LOTTO, L.DATA, L.NSERIE, L.ALTRO, Sum(Coalesce(R.QUAN, 0)) "
                 "From CARICO_DET R Left Join LOTTO L On L.ID_LOTTO = R.ID_LOTTO "
                 "Where R.ID_AAA = :A "
                 "Group By 1, L.LOTTO, L.DATA, L.NSERIE, L.ALTRO Order By L.DATA, 1");
    st.Set("A", ID_AAA);
    while (st.Next()) v.push_back(LottoLetto(st, ID_AAA));
    return v;
}

std::vector<TMovimentoDiLotto> MovimentiDiLotto(Transaction& tr, int ID_AAA, int ID_LOTTO) {
    std::string sql = kMovimenti;
    // Either branch opens the Where, so the item condition can follow with And.
    sql += ID_LOTTO > 0 ? "Where R.ID_LOTTO = :L" : "Where Coalesce(R.ID_LOTTO, 0) <= 0";
    if (ID_AAA > 0) sql += " And R.ID_AAA = :A";
    // Column 15 is the date of the document, production or receipt; the line key settles the order
    // within a day.
    sql += " Order By 15, R.ID_CARICO_DET";
    Statement st(tr, sql);
    // Only the parameters that are present in the text are set.
    if (ID_LOTTO > 0) st.Set("L", ID_LOTTO);
    if (ID_AAA > 0) st.Set("A", ID_AAA);
    std::vector<TMovimentoDiLotto> v;
    while (st.Next()) {
        TMovimentoDiLotto m;
        m.ID_CARICO_DET = Intero(st, 0);
        m.ID_CARICO = Intero(st, 1);
        m.ID_DOCDET = Intero(st, 2);
        m.ID_DOC = Intero(st, 3);
        m.ID_AAA = Intero(st, 4);
        m.ID_LOTTO = Intero(st, 5);
        m.ID_M = Intero(st, 6);
        m.QUAN = Valuta(st, 7);
        m.PREZZO = Valuta(st, 8);
        m.CS = Testo(st, 9);
        m.TIPO_MOVIMENTO = Testo(st, 10);
        m.NOMEDOC = Testo(st, 11);
        m.NUMDOC = Intero(st, 12);
        m.ALFADOC = Testo(st, 13);
        m.DATDOC = Data(st, 14);
        m.CLIENTE = Testo(st, 15);
        m.FORNITORE = Testo(st, 16);
        m.CODA = Testo(st, 17);
        m.CODN = Testo(st, 18);
        m.DES = Testo(st, 19);
        v.push_back(std::move(m));
    }
    return v;
}

// Stock of 5 in one warehouse and -2 in another totals 3, so two adjustments follow, -5 as "SM"
// and +2 as "CM", and 2 is returned. With 5 and -5 the total is 0 and nothing is written.
int AzzeraLotto(Transaction& tr, int ID_AAA, int ID_LOTTO, zel::TDateTime data) {
    struct Quota {
        int ID_M;
        zel::Currency Q;
    };
    // The sums are collected before anything is inserted, because the adjustments go into the very
    // table being summed.
    std::vector<Quota> quote;
    zel::Currency totale;
    {
        Statement st(tr, ID_LOTTO > 0 ? "Select ID_M, Sum(Coalesce(QUAN, 0)) From CARICO_DET "
                                        "Where ID_AAA = :A And ID_LOTTO = :L Group By ID_M"
                                      : "Select ID_M, Sum(Coalesce(QUAN, 0)) From CARICO_DET "
                                        "Where ID_AAA = :A And Coalesce(ID_LOTTO, 0) <= 0 Group By ID_M");
        st.Set("A", ID_AAA);
        if (ID_LOTTO > 0) st.Set("L", ID_LOTTO);
        while (st.Next()) {
            const Quota q{Intero(st, 0), Valuta(st, 1)};
            totale = totale + q.Q;
            // Warehouses already at 0 are left out here, so the size of this list is also the
            // number of adjustments.
            if (!q.Q.IsZero()) quote.push_back(q);
        }
    }
    if (totale.IsZero()) return 0;
    // Each warehouse its own adjustment, so that every warehouse ends at 0 and
    // each movement has the kind of its own sign.
    for (const Quota& q : quote) {
        const std::string cs = q.Q > zel::Currency{} ? "SM" : "CM";
        // Each adjustment has its own head in CARICO, written before the line that carries its
        // key.
        const int testa = Pk(tr, "ID_CARICO");
        tr.Execute("Insert Into CARICO (ID_CARICO, NOTE, CS, DATDOC) Values (:ID, 'Retifica manuale', :CS, :D)",
                   {{"ID", testa}, {"CS", cs}, {"D", data}});
        // The quantity is the stock with its sign reversed, at price 0. For movements without a
        // batch ID_LOTTO is stored as 0, which the query above counts as no batch next time.
        tr.Execute("Insert Into CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, CP) "
                   "Values (:K, :C, :A, :L, :Q, 0, :M, :CS, 0)",
                   {{"K", Pk(tr, "ID_CARICO_DET")}, {"C", testa}, {"A", ID_AAA},
                    {"L", ID_LOTTO > 0 ? Value(ID_LOTTO) : Value(0)}, {"Q", zel::Currency{} - q.Q},
                    {"M", q.ID_M}, {"CS", cs}});
    }
    return static_cast<int>(quote.size());
}

// Only the sign of the destination is tested, so the caller must pass the key of an existing
// batch. The destination may itself be among the chosen ones and is then skipped.
void SostituisciLotti(Transaction& tr, int ID_AAA, int destinazione, const std::vector<int>& scelti) {
    if (destinazione <= 0) return;
    for (const int b : scelti) {
        if (b == destinazione) continue;
        // Lines without a batch may hold NULL, 0 or a negative key, so they need a range test
        // instead of an equality, and :B is not bound for them.
        if (b > 0)
            RiscriviLotto(tr, "ID_LOTTO = :B And ID_AAA = :A", {{"DEST", destinazione}, {"B", b}, {"A", ID_AAA}});
        else
            RiscriviLotto(tr, "Coalesce(ID_LOTTO, 0) <= 0 And ID_AAA = :A", {{"DEST", destinazione}, {"A", ID_AAA}});
    }
}

// Returns nullopt when the key is not in LOTTO.
std::optional<TRigaLotto> LeggiLotto(Transaction& tr, int ID_LOTTO) {
    Statement st(tr, "Select ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO, NOTE, DATA From LOTTO Where ID_LOTTO = :L");
    st.Set("L", ID_LOTTO);
    if (!st.Next()) return std::nullopt;
    TRigaLotto l;
    l.ID_LOTTO = Intero(st, 0);
    l.ID_AAA = Intero(st, 1);
    l.LOTTO = Testo(st, 2);
    l.NSERIE = Testo(st, 3);
    l.ALTRO = Testo(st, 4);
    // Notes are free text and keep their blanks, unlike the codes, which Testo trims.
    l.NOTE = st.IsNull(5) ? std::string() : st.GetString(5);
    l.DATA = Data(st, 6);
    return l;
}

bool SalvaRigaLotto(Transaction& tr, const TRigaLotto& l) {
    // Notes alone do not make a batch: a code that is not blank, or a date, is required.
    if (zel::Trim(l.LOTTO).empty() && zel::Trim(l.NSERIE).empty() && zel::Trim(l.ALTRO).empty() && !l.DATA) return false;
    // The item of the batch is not written, so a changed ID_AAA in the row has no effect. The
    // number of rows updated is not looked at: true means that the row passed the check above.
    tr.Execute("Update LOTTO Set LOTTO = :LOTTO, NSERIE = :NSERIE, ALTRO = :ALTRO, DATA = :DATA, NOTE = :NOTE "
               "Where ID_LOTTO = :L",
               {{"LOTTO", zel::Trim(l.LOTTO)},
                {"NSERIE", zel::Trim(l.NSERIE)},
                {"ALTRO", zel::Trim(l.ALTRO)},
                {"DATA", DataValue(l.DATA)},
                {"NOTE", l.NOTE},
                {"L", l.ID_LOTTO}});
    return true;
}

// Distinct is needed because the join yields an item once per movement line. Items with D set are
// returned too, with the flag for the caller to judge. GIACENZA is the item's stored stock, not a
// sum over its batches.
std::vector<TArticoloConLotti> ArticoliConLotti(Transaction& tr) {
    std::vector<TArticoloConLotti> v;
    Statement st(tr,
                 "Select Distinct A.ID_AAA, A.CODA, A.CODN, A.DES, A.D, A.GIACENZA From AAA A "
                 "Join CARICO_DET R On R.ID_AAA = A.ID_AAA Where R.ID_LOTTO > 0 Order By A.DES, A.ID_AAA");
    while (st.Next()) {
        TArticoloConLotti a;
        a.ID_AAA = Intero(st, 0);
        a.CODA = Testo(st, 1);
        a.CODN = Testo(st, 2);
        a.DES = Testo(st, 3);
        a.D = Intero(st, 4) != 0;
        a.GIACENZA = Valuta(st, 5);
        v.push_back(std::move(a));
    }
    return v;
}

std::vector<TGruppoLottiDoppi> TrovaDoppi(Transaction& tr, const TFiltroDoppi& f) {
    std::vector<TGruppoLottiDoppi> v;
    // With nothing ticked all batches of an item would count as alike.
    if (f.Vuoto()) return v;
    // The attributes are fixed column names chosen by the ticks; values never enter the text.
    std::string campi;
    // The order of these columns must match the reading further down. The same text goes into
    // Select and Group By, so the grouped values are the ones returned.
    if (f.NSERIE) campi += ", Coalesce(U.NSERIE, '')";
    if (f.LOTTO) campi += ", Coalesce(U.LOTTO, '')";
    if (f.ALTRO) campi += ", Coalesce(U.ALTRO, '')";
    if (f.DATA) campi += ", U.DATA";
    // Count takes rows, not distinct batches, so it relies on LOTTI_USATI holding one row for each
    // item and batch.
    Statement st(tr, "Select U.ID_AAA, A.CODA, A.CODN, A.DES, Count(U.ID_LOTTO)" + campi +
                         " From LOTTI_USATI U Join AAA A On A.ID_AAA = U.ID_AAA"
                         " Group By U.ID_AAA, A.CODA, A.CODN, A.DES" + campi +
                         " Having Count(U.ID_LOTTO) > 1 Order By A.DES, U.ID_AAA");
    while (st.Next()) {
        TGruppoLottiDoppi g;
        g.ID_AAA = Intero(st, 0);
        g.CODA = Testo(st, 1);
        g.CODN = Testo(st, 2);
        g.DES = Testo(st, 3);
        g.N = Intero(st, 4);
        // The ticked columns follow the five fixed ones without gaps: with NSERIE and DATA ticked,
        // NSERIE is column 5 and DATA column 6.
        int i = 5;
        // The codes are taken untrimmed because BindGruppo compares them with the column again.
        // The Coalesce in the query has already replaced NULL.
        if (f.NSERIE) g.NSERIE = st.GetString(i++);
        if (f.LOTTO) g.LOTTO = st.GetString(i++);
        if (f.ALTRO) g.ALTRO = st.GetString(i++);
        if (f.DATA) g.DATA = Data(st, i++);
        v.push_back(std::move(g));
    }
    return v;
}

// Queries LOTTI_USATI anew, so the result reflects the rows as they are now and may differ from
// the N of the group. The order by key matters: SistemaTuttiDoppi keeps the first batch.
std::vector<TLottoDiArticolo> LottiDelGruppo(Transaction& tr, const TFiltroDoppi& f, const TGruppoLottiDoppi& g) {
    std::vector<TLottoDiArticolo> v;
    if (f.Vuoto()) return v;
    Statement st(tr, "Select U.ID_LOTTO, U.LOTTO, U.DATA, U.NSERIE, U.ALTRO, U.Q From LOTTI_USATI U Where " +
                         CondizioneGruppo(f) + " Order By U.ID_LOTTO");
    BindGruppo(st, f, g);
    while (st.Next()) v.push_back(LottoLetto(st, g.ID_AAA));
    return v;
}

std::vector<TMovimentoDiLotto> MovimentiDelGruppo(Transaction& tr, const TFiltroDoppi& f, const TGruppoLottiDoppi& g) {
    std::vector<TMovimentoDiLotto> v;
    // The lines come batch by batch, so they are sorted by date only within each batch.
    for (const TLottoDiArticolo& l : LottiDelGruppo(tr, f, g))
        for (TMovimentoDiLotto& m : MovimentiDiLotto(tr, g.ID_AAA, l.ID_LOTTO)) v.push_back(std::move(m));
    return v;
}

void UnisciGruppo(Transaction& tr, const TFiltroDoppi& f, const TGruppoLottiDoppi& g, int destinazione, bool elimina) {
    if (destinazione <= 0) return;
    // The batches are all read into a vector before the first line is rewritten, so the changes
    // below do not disturb the loop. If the destination is not part of the group, every batch of
    // the group is moved.
    for (const TLottoDiArticolo& l : LottiDelGruppo(tr, f, g)) {
        if (l.ID_LOTTO == destinazione) continue;
        SostituisciLotti(tr, g.ID_AAA, destinazione, {l.ID_LOTTO});
        // Another item may still name the batch: it keeps it.
        if (elimina && !LottoInUso(tr, l.ID_LOTTO))
            tr.Execute("Delete From LOTTO Where ID_LOTTO = :OLD_LOTTO", {{"OLD_LOTTO", l.ID_LOTTO}});
    }
}

int SistemaTuttiDoppi(Transaction& tr, const TFiltroDoppi& f) {
    int n = 0;
    for (const TGruppoLottiDoppi& g : TrovaDoppi(tr, f)) {
        const std::vector<TLottoDiArticolo> lotti = LottiDelGruppo(tr, f, g);
        // A group that no longer has two batches is neither merged nor counted.
        if (lotti.size() < 2) continue;
        // With batches 12, 15 and 20 alike, 12 stays, the item's lines of 15 and 20 move to it,
        // and those two are deleted if nothing else names them.
        UnisciGruppo(tr, f, g, lotti.front().ID_LOTTO, true);
        ++n;
    }
    return n;
}

// The counterpart of TrovaDoppi: it groups by batch and counts items, where that one groups by
// item and counts batches. It only reports; nothing is changed.
std::vector<TLottoMultiplo> LottiMultipli(Transaction& tr) {
    std::vector<TLottoMultiplo> v;
    Statement st(tr,
                 "Select U.ID_LOTTO, U.LOTTO, U.NSERIE, U.ALTRO, U.DATA, Count(U.ID_AAA) CONTA From LOTTI_USATI U "
                 "Group By U.ID_LOTTO, U.LOTTO, U.NSERIE, U.ALTRO, U.DATA Having Count(U.ID_AAA) > 1 "
                 "Order By U.ID_LOTTO");
    while (st.Next()) {
        TLottoMultiplo l;
        l.ID_LOTTO = Intero(st, 0);
        l.LOTTO = Testo(st, 1);
        l.NSERIE = Testo(st, 2);
        l.ALTRO = Testo(st, 3);
        l.DATA = Data(st, 4);
        l.CONTA = Intero(st, 5);
        v.push_back(std::move(l));
    }
    return v;
}

}  // namespace zelvora
