/*
 * Keeps a goods receipt in memory, a header and its rows, and writes it in one transaction. Nuovo
 * or Apri fills it, the row methods edit it without touching the stored receipt, and Salva checks
 * it, takes the missing keys and writes header, rows, deletions and released batches. Deleted rows
 * and dropped batches wait in two lists until a save succeeds, and a snapshot of header and rows
 * tells whether anything changed. The free functions around the class cover labels, searching,
 * moving between receipts and the item data shown beside a row.
 */
#include "app/stock/U_CaricoMerci.h"

#include "app/stock/U_AppuntiMagazzino.h"

#include <cmath>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/records/U_ObjLotto.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/U_Prezzi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

const std::vector<std::string>& TipiCarico() {
    static const std::vector<std::string> t{"C", "S", "RM", "CM", "SM"};
    return t;
}

// ET_A is emptied and refilled with one record per label: rows asking for 3 and 2 labels give 5
// records and the result 5. Rows without an item are skipped, and a count of 0 or less adds
// nothing.
int PreparaEtichette(Transaction& tr, const std::vector<TEtichetta>& righe) {
    tr.Execute("Delete From ET_A");
    int n = 0;
    for (const TEtichetta& e : righe) {
        if (e.ID_AAA <= 0) continue;
        for (int k = 0; k < e.NE; ++k, ++n)
            tr.Execute("Insert Into ET_A (ID_AAA, ID) Values (:A, :ID)", {{"A", e.ID_AAA}, {"ID", e.ID}});
    }
    return n;
}

// A missing row, a null or any text other than "1" means off.
bool AggiornamentoAutomaticoListini(Transaction& tr) {
    Statement st(tr, "Select VARIE From APP Where ID = 48");
    return st.Next() && !st.IsNull(0) && zel::Trim(st.GetString(0)) == "1";
}

// Only updates, so the APP row must already exist for the setting to be kept.
void ImpostaAggiornamentoAutomaticoListini(Transaction& tr, bool attivo) {
    tr.Execute("Update APP Set VARIE = :V Where ID = 48", {{"V", std::string(attivo ? "1" : "0")}});
}

// The criteria given are combined with And; a zero or empty field is not a criterion. Distinct is
// needed because the join on CARICO_DET repeats a receipt for each of its rows, and that join also
// leaves out receipts without rows.
std::vector<TCaricoTrovato> CercaCarichi(Transaction& tr, const TCriteriCarico& c) {
    std::string sql =
        "Select Distinct C.ID_CARICO, C.NDOC, C.NDOCALFA, C.DATDOC, F.RAG, K.DESCRIZIONE From CARICO C "
        "Left Join FORN F On F.ID_FOR = C.ID_FOR Join CARICO_DET R On R.ID_CARICO = C.ID_CARICO "
        "Join CS K On K.CS = C.CS Where Trim(C.CS) In ('C', 'S', 'CM', 'SM', 'RM')";
    zel::db::Params p;
    // Condition and parameter are added together, so the parameter list also tells whether any
    // criterion was given.
    auto filtro = [&](const char* condizione, const char* nome, zel::db::Value v) {
        sql += std::string(" And ") + condizione;
        p.emplace_back(nome, std::move(v));
    };
    if (c.ID_FOR > 0) filtro("C.ID_FOR = :F", "F", c.ID_FOR);
    if (c.ID_AAA > 0) filtro("R.ID_AAA = :A", "A", c.ID_AAA);
    if (c.ID_LOTTO > 0) filtro("R.ID_LOTTO = :L", "L", c.ID_LOTTO);
    if (c.DATDOC.Val != 0) filtro("C.DATDOC = :D", "D", c.DATDOC);
    if (c.NDOC > 0) filtro("C.NDOC = :N", "N", c.NDOC);
    if (!c.NDOCALFA.empty()) filtro("C.NDOCALFA = :NA", "NA", c.NDOCALFA);
    std::vector<TCaricoTrovato> v;
    // Without criteria the answer is empty instead of every receipt.
    if (p.empty()) return v;
    Statement st(tr, sql + " Order By C.DATDOC Desc, C.ID_CARICO Desc");
    st.Bind(p);
    while (st.Next()) {
        TCaricoTrovato t;
        t.ID_CARICO = st.GetInt(0);
        t.NDOC = st.IsNull(1) ? 0 : st.GetInt(1);
        t.NDOCALFA = st.IsNull(2) ? "" : st.GetString(2);
        if (!st.IsNull(3)) t.DATDOC = st.GetDateTime(3);
        t.RAG = st.IsNull(4) ? "" : st.GetString(4);
        t.DESCRIZIONE = st.IsNull(5) ? "" : st.GetString(5);
        v.push_back(std::move(t));
    }
    return v;
}

int CaricoVicino(Transaction& tr, int ID_CARICO, TSpostamentoCarico verso) {
    // Indexed by the value of TSpostamentoCarico, so the order must follow its enumerators: first,
    // previous, next, last. Only the two middle queries use the current key, hence the HasParam
    // test below.
    static constexpr const char* kSql[] = {
        "Select Min(ID_CARICO) From QCARICO",
        "Select Max(ID_CARICO) From QCARICO Where ID_CARICO < :ID",
        "Select Min(ID_CARICO) From QCARICO Where ID_CARICO > :ID",
        "Select Max(ID_CARICO) From QCARICO",
    };
    Statement st(tr, kSql[static_cast<int>(verso)]);
    if (st.HasParam("ID")) st.Set("ID", ID_CARICO);
    // Min and Max return a row even when nothing matches, holding null; this is how moving past
    // either end gives 0.
    return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
}

std::vector<TRigaCarico> RigheNonSalvate(Transaction& tr, const std::vector<TRigaCarico>& righe) {
    std::vector<TRigaCarico> v;
    Statement st(tr, "Select Count(*) From CARICO_DET Where ID_CARICO_DET = :ID");
    for (const TRigaCarico& r : righe) {
        st.Set("ID", r.ID_CARICO_DET);
        if (!st.Next() || st.GetInt(0) == 0) v.push_back(r);
        // The one statement serves all rows, so its cursor is closed before the next key is set.
        st.CloseCursor();
    }
    return v;
}

namespace {
// A row's columns, as the receipt's save and the unsaved-rows buffer write them.
constexpr const char* kColonneRiga =
    "CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, CONTROLLO, CP, LISTINO, SCONTO, "
    "ID_ORDFDET) Values (:K, :C, :A, :L, :Q, :P, :M, :CS, :CTRL, 0, :LI, :SC, :O)";

// The names must match the placeholders in kColonneRiga, which both the insert and the save use.
// RAEE is absent because it is kept on the item and read back from there.
zel::db::Params ParametriRiga(int ID_CARICO, const TRigaCarico& r) {
    return {{"K", r.ID_CARICO_DET}, {"C", ID_CARICO},   {"A", r.ID_AAA},   {"L", r.ID_LOTTO},
            {"Q", r.QUAN},          {"P", r.PREZZO},    {"M", r.ID_M},     {"CS", r.CS},
            {"CTRL", r.CONTROLLO},  {"LI", r.LISTINO},  {"SC", r.SCONTO},  {"O", r.ID_ORDFDET}};
}
}  // namespace

// Unlike the save this is a plain insert that takes no key, so the row must already carry its own.
void InserisciRigaCarico(Transaction& tr, int ID_CARICO, const TRigaCarico& r) {
    tr.Execute(std::string("Insert Into ") + kColonneRiga, ParametriRiga(ID_CARICO, r));
}

// RAEE is charged per unit on top of the price: 3 pieces at 10.50 with 0.20 of RAEE give 32.10.
Currency ImponibileRiga(const TRigaCarico& r) { return Arrotonda(r.QUAN * (r.PREZZO + r.RAEE), 4); }

std::string TArticoloRigaCarico::Articolo() const { return DES + " " + TAGLIA + " " + COLORE + " " + ALTRO; }

// An unknown item gives an empty record. CODF is the supplier's code from the latest dated
// purchase; undated ones are used only when there is no other.
TArticoloRigaCarico ArticoloRigaCarico(Transaction& tr, int ID_AAA, int ID_FOR) {
    TArticoloRigaCarico a;
    Statement st(tr,
                 "Select A.CODA, A.CODN, A.DES, A.CHAR1, A.CHAR2, A.CHAR3, T.TAGLIA, C.COLORE, L.ALTRO, A.ID_UM, A.ID_CAT, "
                 "A.LOGIC1, A.LOGIC2, A.NUMERIC1, A.DATA1, A.DATA2, A.RAEE, A.GIACENZA, "
                 "(Select First 1 F.CODF From AAA_FOR F Where F.ID_AAA = A.ID_AAA And F.ID_FOR = :F "
                 "Order By F.DATACQ Desc Nulls Last) From AAA A Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA "
                 "Left Join COLORI C On C.ID_COLORI = A.ID_COLORI Left Join ALTRO L On L.ID_ALTRO = A.ID_ALTRO "
                 "Where A.ID_AAA = :A");
    st.Set("A", ID_AAA);
    st.Set("F", ID_FOR);
    if (!st.Next()) return a;
    auto t = [&](int k) { return st.IsNull(k) ? std::string() : zel::Trim(st.GetString(k)); };
    auto i = [&](int k) { return st.IsNull(k) ? 0 : st.GetInt(k); };
    a.CODA = t(0);
    a.CODN = t(1);
    a.DES = t(2);
    a.CHAR1 = t(3);
    a.CHAR2 = t(4);
    a.CHAR3 = t(5);
    a.TAGLIA = t(6);
    a.COLORE = t(7);
    a.ALTRO = t(8);
    a.ID_UM = i(9);
    a.ID_CAT = i(10);
    a.LOGIC1 = i(11);
    a.LOGIC2 = i(12);
    a.NUMERIC1 = i(13);
    if (!st.IsNull(14)) a.DATA1 = st.GetDateTime(14);
    if (!st.IsNull(15)) a.DATA2 = st.GetDateTime(15);
    if (!st.IsNull(16)) a.RAEE = st.GetCurrency(16);
    if (!st.IsNull(17)) a.GIACENZA = st.GetCurrency(17);
    a.CODF = t(18);
    return a;
}

void ImpostaRaeeArticolo(Transaction& tr, int ID_AAA, Currency raee) {
    tr.Execute("Update AAA Set RAEE = :RAEE Where ID_AAA = :ID_AAA", {{"RAEE", raee}, {"ID_AAA", ID_AAA}});
}

namespace {
// "25.00" -> "25", "14.50" -> "14.5": the discount text fits its 8 characters.
std::string TestoSconto(Currency s) {
    std::string t = s.ToFixed(2);
    while (!t.empty() && t.back() == '0') t.pop_back();
    // The dot stops the loop above, so zeros of the whole part survive: "100.00" becomes "100."
    // and then "100", and "0.00" becomes "0".
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}
// First column of the first row; no row and null both give zero, which callers treat as "no
// price".
Currency Valuta(Transaction& tr, const std::string& sql, const zel::db::Params& p) {
    Statement st(tr, sql);
    st.Bind(p);
    return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency{};
}
}  // namespace

TCaricoMerci::TCaricoMerci(const TAmbienteRecord& amb, int decimali) : amb_(amb), decimali_(decimali) {}

void TCaricoMerci::Avvisa(const std::string& t) const {
    if (amb_.Avviso) amb_.Avviso(t);
}

// Sets the state Modificato compares with, so it must run after each load, successful save or
// reset.
void TCaricoMerci::Fotografa() {
    fotoTesta_ = testa_;
    fotoRighe_ = righe_;
}

// A value changed and then put back counts as unchanged, but a deleted stored row or a released
// batch counts until the next save or reset.
bool TCaricoMerci::Modificato() const {
    return testa_ != fotoTesta_ || righe_ != fotoRighe_ || !cancellate_.empty() || !rilasciati_.empty();
}

// Nothing is written and no key is taken here; the header keeps key 0 until Salva.
void TCaricoMerci::Nuovo(zel::TDateTime oggi) {
    testa_ = TTestataCarico{};
    testa_.DATDOC = oggi;
    testa_.CS = "C";
    righe_.clear();
    cancellate_.clear();
    rilasciati_.clear();
    nuovo_ = true;
    Fotografa();
}

void TCaricoMerci::Apri(int ID_CARICO) {
    testa_ = TTestataCarico{};
    righe_.clear();
    cancellate_.clear();
    rilasciati_.clear();
    nuovo_ = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        {
            Statement st(tr, "Select ID_CARICO, ID_FOR, DATDOC, NDOC, NDOCALFA, NOTE, Trim(CS) From CARICO Where ID_CARICO = :ID");
            st.Set("ID", ID_CARICO);
            // An unknown key leaves an empty header with key 0 and no rows, and the snapshot after
            // the read makes that state count as unmodified.
            if (!st.Next()) return;
            testa_.ID_CARICO = st.GetInt(0);
            testa_.ID_FOR = st.IsNull(1) ? 0 : st.GetInt(1);
            if (!st.IsNull(2)) testa_.DATDOC = st.GetDateTime(2);
            testa_.NDOC = st.IsNull(3) ? 0 : st.GetInt(3);
            testa_.NDOCALFA = st.IsNull(4) ? "" : st.GetString(4);
            testa_.NOTE = st.IsNull(5) ? "" : st.GetString(5);
            testa_.CS = st.IsNull(6) ? "" : st.GetString(6);
        }
        Statement st(tr,
                     "Select R.ID_CARICO_DET, R.ID_AAA, R.ID_LOTTO, R.QUAN, R.PREZZO, R.LISTINO, R.SCONTO, R.ID_M, Trim(R.CS), "
                     "R.CONTROLLO, R.ID_ORDFDET, L.LOTTO, L.DATA, L.NSERIE, L.ALTRO, A.RAEE From CARICO_DET R "
                     "Left Join LOTTO L On L.ID_LOTTO = R.ID_LOTTO Left Join AAA A On A.ID_AAA = R.ID_AAA "
                     "Where R.ID_CARICO = :ID Order By R.ID_CARICO_DET");
        st.Set("ID", ID_CARICO);
        while (st.Next()) {
            TRigaCarico r;
            auto i = [&](int k) { return st.IsNull(k) ? 0 : st.GetInt(k); };
            auto c = [&](int k) { return st.IsNull(k) ? Currency{} : st.GetCurrency(k); };
            r.ID_CARICO_DET = i(0);
            r.ID_AAA = i(1);
            r.ID_LOTTO = i(2);
            r.QUAN = c(3);
            r.PREZZO = c(4);
            r.LISTINO = c(5);
            r.SCONTO = st.IsNull(6) ? "" : st.GetString(6);
            r.ID_M = i(7);
            r.CS = st.IsNull(8) ? "" : st.GetString(8);
            r.CONTROLLO = i(9);
            r.ID_ORDFDET = i(10);
            if (r.ID_LOTTO > 0) {
                r.LOTTO = st.IsNull(11) ? "" : st.GetString(11);
                if (!st.IsNull(12)) r.LOTTODATA = st.GetDateTime(12);
                r.LOTTONSERIE = st.IsNull(13) ? "" : st.GetString(13);
                r.LOTTOALTRO = st.IsNull(14) ? "" : st.GetString(14);
            }
            r.RAEE = c(15);
            righe_.push_back(r);
        }
    });
    Fotografa();
}

// The reference is good only until rows are next added or removed, since righe_ may move its
// elements.
TRigaCarico& TCaricoMerci::NuovaRiga(Currency quantita) {
    TRigaCarico r;
    r.CS = testa_.CS;
    r.QUAN = quantita;
    righe_.push_back(r);
    return righe_.back();
}

int TCaricoMerci::IncollaRighe(const std::string& testo) {
    std::vector<TRigaCarico> nuove;
    Lettura(amb_.Connessione(), [&](Transaction& tr) { nuove = RigheDaAppunti(tr, testo); });
    for (TRigaCarico& r : nuove) {
        r.CS = testa_.CS;
        righe_.push_back(std::move(r));
        // ScegliLotto works by index, so the row must already be in righe_; it is passed its own
        // batch key just to fill the descriptive columns.
        ScegliLotto(righe_.size() - 1, righe_.back().ID_LOTTO);  // the batch's columns
    }
    return static_cast<int>(nuove.size());
}

// A row never stored simply disappears, while a stored one leaves its key for Salva to delete. Its
// batch is noted in both cases. An index past the end is ignored.
void TCaricoMerci::CancellaRiga(std::size_t i) {
    if (i >= righe_.size()) return;
    if (righe_[i].ID_CARICO_DET > 0) cancellate_.push_back(righe_[i].ID_CARICO_DET);
    if (righe_[i].ID_LOTTO > 0) rilasciati_.push_back(righe_[i].ID_LOTTO);
    righe_.erase(righe_.begin() + static_cast<std::ptrdiff_t>(i));
}

void TCaricoMerci::ScegliArticolo(std::size_t i, int ID_AAA) {
    TRigaCarico& r = righe_.at(i);
    // Choosing the first item, or the same one again, keeps the batch; only a change from one item
    // to another releases it. The key is noted before ScegliLotto clears it.
    if (r.ID_AAA > 0 && r.ID_AAA != ID_AAA && r.ID_LOTTO > 0) {
        // The batch was the other item's.
        rilasciati_.push_back(r.ID_LOTTO);
        ScegliLotto(i, 0);
    }
    r.ID_AAA = ID_AAA;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        int ricarico = 0;
        Currency acqArticolo;
        {
            Statement st(tr, "Select ID_M, RICARICO, ACQ, RAEE From AAA Where ID_AAA = :A");
            st.Set("A", ID_AAA);
            if (st.Next()) {
                r.ID_M = st.IsNull(0) ? 0 : st.GetInt(0);
                ricarico = st.IsNull(1) ? 0 : st.GetInt(1);
                acqArticolo = st.IsNull(2) ? Currency{} : st.GetCurrency(2);
                r.RAEE = st.IsNull(3) ? Currency{} : st.GetCurrency(3);
            }
        }
        const Currency L = Arrotonda(
            Valuta(tr, "Select First 1 LISTINO From LISTINI_AAA Where ID_AAA = :A And ID_LISTINO = 1", {{"A", ID_AAA}}),
            decimali_);
        // The supplier's most recent purchase price comes first, with undated prices last. Without
        // a supplier in the header the search is skipped and P stays zero.
        Currency P = testa_.ID_FOR > 0 ? Valuta(tr,
                                                "Select First 1 ACQ From AAA_FOR Where ID_AAA = :A And ID_FOR = :F "
                                                "Order By DATACQ Desc Nulls Last",
                                                {{"A", ID_AAA}, {"F", testa_.ID_FOR}})
                                       : Currency{};
        // No positive supplier price: the item's own purchase price is used instead.
        if (P <= Currency{}) P = acqArticolo;
        P = Arrotonda(P, decimali_);
        // Here the discount is derived from list price and purchase price, the reverse of
        // CambiaSconto. With any other RICARICO the row's LISTINO and SCONTO stay as they were.
        if (ricarico == 1) {
            r.LISTINO = L;
            r.SCONTO = TestoSconto(ScontoDaListino(L, P));
        }
        r.PREZZO = P;
    });
}

// The discount text is kept as typed and the price recalculated from the list price, overwriting a
// price entered by hand.
void TCaricoMerci::CambiaSconto(std::size_t i, const std::string& sconto) {
    TRigaCarico& r = righe_.at(i);
    r.SCONTO = sconto;
    r.PREZZO = PrezzoScontato(r.LISTINO, sconto);
}

// RAEE belongs to the item, so it is written at once in its own transaction and does not wait for
// Salva. If that fails, the message is shown and the rows keep their old value.
void TCaricoMerci::CambiaRaee(std::size_t i, Currency raee) {
    const int articolo = righe_.at(i).ID_AAA;
    if (articolo <= 0) return;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) { ImpostaRaeeArticolo(tr, articolo, raee); });
    } catch (const std::exception& e) {
        if (amb_.Messaggio) amb_.Messaggio(std::string("Errore nel salvare il raee\r\n") + e.what());
        return;
    }
    // Each row of the same item takes the new value, not just row i.
    for (TRigaCarico& r : righe_)
        if (r.ID_AAA == articolo) r.RAEE = raee;
    for (TRigaCarico& r : fotoRighe_)
        if (r.ID_AAA == articolo) r.RAEE = raee;  // already kept by the item: nothing left to save
}

void TCaricoMerci::CambiaListino(std::size_t i, Currency listino) {
    TRigaCarico& r = righe_.at(i);
    r.LISTINO = listino;
    r.PREZZO = PrezzoScontato(listino, r.SCONTO);
}

// The old batch's columns are cleared before the new one is read, so none of them can linger. A
// key of 0 or less detaches the batch. The one left behind is not noted in rilasciati_ here;
// ScegliArticolo does that before calling.
void TCaricoMerci::ScegliLotto(std::size_t i, int ID_LOTTO) {
    TRigaCarico& r = righe_.at(i);
    r.ID_LOTTO = ID_LOTTO > 0 ? ID_LOTTO : 0;
    r.LOTTO.clear();
    r.LOTTONSERIE.clear();
    r.LOTTOALTRO.clear();
    r.LOTTODATA = zel::TDateTime{};
    if (r.ID_LOTTO == 0) return;
    const TDbLotto l(amb_, r.ID_LOTTO);
    r.LOTTO = l.LOTTO();
    r.LOTTONSERIE = l.NSERIE();
    r.LOTTOALTRO = l.ALTRO();
    if (l.DATA()) r.LOTTODATA = *l.DATA();
}

// With `smart` the text goes into the row's own column and ID_LOTTO is untouched. Without it a
// filled field changes nothing here, and an emptied one detaches the batch with all its columns.
void TCaricoMerci::CambiaCampoLotto(std::size_t i, TCampoLottoCarico campo, const std::string& testo, bool smart) {
    TRigaCarico& r = righe_.at(i);
    const std::string t = zel::Trim(testo);
    zel::TDateTime data;
    // For the date, text that cannot be read as a date counts as empty, as does the zero date.
    const bool vuoto = campo == TCampoLottoCarico::DATA ? !zel::TryStrToDate(t, data) || data.Val == 0 : t.empty();
    if (smart) {
        switch (campo) {
            case TCampoLottoCarico::LOTTO: r.LOTTO = t; break;
            case TCampoLottoCarico::NSERIE: r.LOTTONSERIE = t; break;
            case TCampoLottoCarico::ALTRO: r.LOTTOALTRO = t; break;
            case TCampoLottoCarico::DATA: r.LOTTODATA = vuoto ? zel::TDateTime{} : data; break;
        }
        return;
    }
    if (vuoto) ScegliLotto(i, 0);
}

// Rows tied to a supplier order line keep their own type, so header and rows may differ
// afterwards.
void TCaricoMerci::CambiaTipo(const std::string& CS) {
    testa_.CS = CS;
    for (TRigaCarico& r : righe_)
        if (r.ID_ORDFDET == 0) r.CS = CS;
}

// Needs a supplier and at least one of the two document numbers, otherwise there is nothing to
// compare. The receipt's own key is excluded so that a stored one does not report itself; a new
// one has key 0.
std::optional<std::string> TCaricoMerci::AvvisoDuplicato() {
    if (testa_.ID_FOR <= 0 || (testa_.NDOC <= 0 && testa_.NDOCALFA.empty())) return std::nullopt;
    bool trovato = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        std::string sql =
            "Select First 1 ID_CARICO From QCARICO Where ID_FOR = :F And DATDOC = :D And NDOC Is Not Distinct From :N "
            "And ID_CARICO <> :ID";
        zel::db::Params p{{"F", testa_.ID_FOR}, {"D", testa_.DATDOC}, {"N", testa_.NDOC}, {"ID", testa_.ID_CARICO}};
        // The alphanumeric part narrows the search only when filled in.
        if (!testa_.NDOCALFA.empty()) {
            sql += " And NDOCALFA = :A";
            p.emplace_back("A", testa_.NDOCALFA);
        }
        Statement st(tr, sql);
        st.Bind(p);
        trovato = st.Next();
    });
    if (!trovato) return std::nullopt;
    return "Attenzione questo documento è già stato caricato!";
}

// The checks run before the transaction opens, so a refusal writes nothing. Supplier and document
// number are demanded only of a new receipt of type "C"; rows, quantities and items are checked
// for all types.
TEsitoSalvaCarico TCaricoMerci::Salva(const CDomanda& conferma) {
    // Discarding goes through Cancella, so a receipt already stored is deleted from the database
    // as well.
    auto scarta = [&] {
        Cancella();
        return TEsitoSalvaCarico::Scartato;
    };
    if (nuovo_ && testa_.CS == "C") {
        if (testa_.ID_FOR <= 0) {
            if (conferma && conferma("Non posso salvare un carico merci senza fornitore Cancellare carico?"))
                return scarta();
            return TEsitoSalvaCarico::Annullato;
        }
        if (testa_.NDOC <= 0 && testa_.NDOCALFA.empty()) {
            Avvisa("manca il N° del documento");
            return TEsitoSalvaCarico::Annullato;
        }
    }
    if (righe_.empty()) {
        // Without a `conferma` callback the answer counts as no, and the receipt stays as it is.
        if (conferma && conferma("Non posso salvare un carico merci senza articoli. Cancellare carico?")) return scarta();
        return TEsitoSalvaCarico::Annullato;
    }
    for (const TRigaCarico& r : righe_) {
        if (r.QUAN.IsZero()) {
            Avvisa("Impossibile salvare con quantità a zero");
            return TEsitoSalvaCarico::Annullato;
        }
        if (r.ID_AAA <= 0) {
            Avvisa("Impossibile salvare senza articolo");
            return TEsitoSalvaCarico::Annullato;
        }
    }
    // The transaction assigns keys and changes quantities in memory as it goes. These copies undo
    // that on failure; otherwise the rows would hold keys that were rolled back.
    const TTestataCarico primaT = testa_;
    const std::vector<TRigaCarico> primaR = righe_;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
            const bool automatico = AggiornamentoAutomaticoListini(tr);
            daRivedere_.clear();
            if (testa_.ID_CARICO <= 0) testa_.ID_CARICO = Pk(tr, "ID_CARICO");
            // Matching on the key lets one statement serve new and existing receipts. A missing
            // supplier is stored as null, not 0.
            tr.Execute(
                "Update Or Insert Into CARICO (ID_CARICO, ID_FOR, DATDOC, NDOC, NDOCALFA, NOTE, CS) "
                "Values (:ID, :F, :D, :N, :A, :NOTE, :CS) Matching (ID_CARICO)",
                {{"ID", testa_.ID_CARICO},
                 {"F", testa_.ID_FOR > 0 ? zel::db::Value(testa_.ID_FOR) : zel::db::Value()},
                 {"D", testa_.DATDOC},
                 {"N", testa_.NDOC},
                 {"A", testa_.NDOCALFA},
                 {"NOTE", testa_.NOTE},
                 {"CS", testa_.CS}});
            for (int id : cancellate_) tr.Execute("Delete From CARICO_DET Where ID_CARICO_DET = :ID", {{"ID", id}});
            for (TRigaCarico& r : righe_) {
                if (r.ID_CARICO_DET <= 0) r.ID_CARICO_DET = Pk(tr, "ID_CARICO_DET");
                // The quantity is adjusted to the row's type before it is written, and the
                // adjusted value stays in memory, which is why Etichette takes the absolute value.
                r.QUAN = QuantitaConSegno(r.CS, r.QUAN);
                tr.Execute(std::string("Update Or Insert Into ") + kColonneRiga + " Matching (ID_CARICO_DET)",
                           ParametriRiga(testa_.ID_CARICO, r));
                // Only rows marked CONTROLLO 1 on these three types affect purchase prices. With
                // automatic updating the price is applied in this transaction; otherwise it is
                // queued in daRivedere_, which starts empty at each save.
                if (r.CONTROLLO == 1 && (r.CS == "C" || r.CS == "CM" || r.CS == "RM")) {
                    if (automatico)
                        AggiornaPrezzoAcquisto(tr, r.ID_AAA, testa_.ID_FOR, r.PREZZO, r.LISTINO, testa_.DATDOC, amb_.Avviso);
                    else
                        daRivedere_.push_back({r.ID_AAA, testa_.ID_FOR, Arrotonda(r.PREZZO, decimali_), testa_.DATDOC});
                }
            }
            // A batch no movement row names any more goes (as a row never saved would leave it).
            zel::db::Dataset rilascio = zel::db::Dataset::CreateInMemory(
                {{"CS", zel::db::FieldType::String}, {"ID_LOTTO", zel::db::FieldType::Integer}});
            // Runs after deletions and rows are written, so the check on a batch sees the
            // receipt's final rows. One dataset record is reused: each pass appends it, and Cancel
            // discards it before the next.
            for (int L : rilasciati_) {
                rilascio.Append();
                rilascio.FieldByName("CS").SetValue(zel::db::Value(testa_.CS));
                rilascio.FieldByName("ID_LOTTO").SetValue(zel::db::Value(L));
                CancellaLotto(tr, rilascio, "CARICO_DET");
                rilascio.Cancel();
            }
        });
    } catch (const std::exception& e) {
        // cancellate_ and rilasciati_ are left alone, so a second attempt still carries out the
        // pending deletions.
        daRivedere_.clear();
        testa_ = primaT;
        righe_ = primaR;
        if (amb_.Messaggio) amb_.Messaggio(std::string("i dati inseriti non sono stati salvati !\r\n") + e.what());
        return TEsitoSalvaCarico::Annullato;
    }
    // Reached only when the transaction succeeded; the pending work is done and the saved state
    // becomes the new snapshot.
    cancellate_.clear();
    rilasciati_.clear();
    nuovo_ = false;
    Fotografa();
    return TEsitoSalvaCarico::Salvato;
}

// A receipt without a key is only cleared from memory. The database goes first, so an exception
// from the delete reaches the caller with header and rows still in place.
void TCaricoMerci::Cancella() {
    if (testa_.ID_CARICO > 0) {
        const int id = testa_.ID_CARICO;
        UnitaDiLavoro(amb_.Connessione(),
                      [&](Transaction& tr) { tr.Execute("Delete From CARICO Where ID_CARICO = :ID", {{"ID", id}}); });
    }
    testa_ = TTestataCarico{};
    righe_.clear();
    cancellate_.clear();
    rilasciati_.clear();
    nuovo_ = false;
    Fotografa();
}

// One label per piece, with the sign ignored and the quantity rounded to the nearest whole: -3
// gives 3, 2.5 gives 3 and 0.4 gives none. Rows not saved yet carry key 0.
std::vector<TEtichetta> TCaricoMerci::Etichette() const {
    std::vector<TEtichetta> v;
    for (const TRigaCarico& r : righe_)
        v.push_back({r.ID_AAA, r.ID_CARICO_DET, static_cast<int>(std::llround(r.QUAN.Abs().ToDouble()))});
    return v;
}

// Returns an empty text when the order line is not found. A missing date leaves the place after
// "del:" blank, and the quantity uses a decimal comma, so 12 reads "12,00".
std::string RiferimentoOrdine(zel::db::Transaction& tr, int ID_ORDFDET) {
    zel::db::Statement st(tr,
                          "Select F.RAG, O.NUMORD, O.DAT, D.QUAN From ORDFDET D Join ORDF O On O.ID_ORD = D.ID_ORD"
                          " Left Join FORN F On F.ID_FOR = O.ID_FOR Where D.ID_ORDFDET = :ID");
    st.Set("ID", ID_ORDFDET);
    if (!st.Next()) return {};
    const std::string data = st.IsNull(2) ? std::string() : zel::DateToStr(st.GetDateTime(2));
    return "Fornitore: " + st.GetString(0) + "\r\n n° " + std::to_string(st.GetInt(1)) + " del: " + data +
           "\r\n Ordinato: " + st.GetCurrency(3).ToFixed(2, ',');
}

}  // namespace zelvora
