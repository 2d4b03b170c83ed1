/*
 * Reads, for one item key, the item's header and the rows behind its quantities on supplier and
 * customer order. Each function runs one query on the caller's transaction and copies its columns
 * by name into plain structs; the two order lists come ready made from database procedures, so
 * their row order and balances are decided there. Small helpers settle what a null becomes: empty
 * text, or an unset optional. Nothing is written.
 */
#include "app/stock/U_RiepilogoOrdini.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;

namespace {
// Trimming matters beyond display: Saldo() compares the text with "SALDO" exactly, so a
// blank-padded value would not be recognised.
std::string Str(const Statement& st, const char* c) {
    const int i = st.FieldIndex(c);
    return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i));
}
// Null stays unset instead of becoming zero, so an absent price can be told from a price of 0.
std::optional<Currency> Cur(const Statement& st, const char* c) {
    const int i = st.FieldIndex(c);
    if (st.IsNull(i)) return std::nullopt;
    return st.GetCurrency(i);
}
std::optional<int> Int(const Statement& st, const char* c) {
    const int i = st.FieldIndex(c);
    if (st.IsNull(i)) return std::nullopt;
    return st.GetInt(i);
}
}  // namespace

// The left joins keep an item that has no size, colour or other variant; those names then come
// back empty.
TTestaRiepilogo TestaRiepilogo(zel::db::Transaction& tr, int ID_AAA) {
    TTestaRiepilogo t;
    Statement st(tr,
                 "Select AAA.ID_AAA, AAA.ID_PADRE, AAA.CODA, AAA.CODN, AAA.DES, TAGLIE.TAGLIA, COLORI.COLORE, "
                 "ALTRO.ALTRO From AAA Left Join TAGLIE On (AAA.ID_TAGLIA = TAGLIE.ID_TAGLIA) Left Join COLORI On "
                 "(AAA.ID_COLORI = COLORI.ID_COLORI) Left Join ALTRO On (AAA.ID_ALTRO = ALTRO.ID_ALTRO) Where "
                 "ID_AAA=:ID_AAA");
    st.Set("ID_AAA", ID_AAA);
    if (!st.Next()) return t;
    t.CODA = Str(st, "CODA");
    t.CODN = Str(st, "CODN");
    t.DES = Str(st, "DES");
    t.TAGLIA = Str(st, "TAGLIA");
    t.COLORE = Str(st, "COLORE");
    t.ALTRO = Str(st, "ALTRO");
    // A null parent key counts as 0, so only a positive ID_PADRE makes a variant.
    t.Variante = Int(st, "ID_PADRE").value_or(0) > 0;
    return t;
}

std::vector<TRigaRiepilogoFornitore> RiepilogoOrdineFornitore(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TRigaRiepilogoFornitore> v;
    Statement st(tr, "select * from AAA_ORDINATO_FORNITORE(:ID_AAA)");
    st.Set("ID_AAA", ID_AAA);
    while (st.Next()) {
        TRigaRiepilogoFornitore r;
        r.TIPO = Str(st, "TIPO");
        // TIPO must be filled before this test, because Saldo() reads it. On the balance row the
        // document fields keep their empty defaults.
        if (r.Saldo()) {
            r.SALDO = Cur(st, "SALDO");
        } else {
            const int d = st.FieldIndex("DATA");
            if (!st.IsNull(d)) r.DATA = st.GetDateTime(d);
            r.NUM = Int(st, "NUM");
            r.NDOCALFA = Str(st, "NDOCALFA");
            r.FORNITORE = Str(st, "FORNITORE");
            r.PREZZO = Cur(st, "PREZZO");
            r.ORDINATO = Cur(st, "ORDINATO");
            r.RICEVUTO = Cur(st, "RICEVUTO");
            r.STOP_ORDINE = Int(st, "STOP_ORDINE");
        }
        // The keys are read for both kinds of row, and here null becomes 0 because the fields are
        // plain ints.
        r.ID_ORD = Int(st, "ID_ORD").value_or(0);
        r.ID_CARICO = Int(st, "ID_CARICO").value_or(0);
        r.ID_CARICO_DET = Int(st, "ID_CARICO_DET").value_or(0);
        r.ID_ORDFDET = Int(st, "ID_ORDFDET").value_or(0);
        v.push_back(std::move(r));
    }
    return v;
}

std::vector<TRigaRiepilogoCliente> RiepilogoOrdineCliente(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TRigaRiepilogoCliente> v;
    Statement st(tr, "Select * from AAA_ORDINATO_CLIENTE(:ID_AAA)");
    st.Set("ID_AAA", ID_AAA);
    // A null date gives a default TDateTime, which the row type treats as no date.
    const auto data = [&st](const char* c) {
        const int i = st.FieldIndex(c);
        return st.IsNull(i) ? zel::TDateTime{} : st.GetDateTime(i);
    };
    while (st.Next()) {
        TRigaRiepilogoCliente r;
        r.NOMEDOC = Str(st, "NOMEDOC");
        r.CLIENTE = Str(st, "CLIENTE");
        r.ALFADOC = Str(st, "ALFADOC");
        r.ALFAORD = Str(st, "ALFAORD");
        r.CS = Str(st, "CS");
        r.ID_DOC = Int(st, "ID_DOC");
        r.NUMDOC = Int(st, "NUMDOC");
        r.NUMORD = Int(st, "NUMORD");
        r.ID_DOCDET = Int(st, "ID_DOCDET");
        r.STOP_ORDINE = Int(st, "STOP_ORDINE");
        r.ID_AAA = Int(st, "ID_AAA");
        r.LINK = Int(st, "LINK");
        r.DATDOC = data("DATDOC");
        r.DATORD = data("DATORD");
        r.PREZZO = Cur(st, "PREZZO");
        r.ORDINATO = Cur(st, "ORDINATO");
        r.CONSEGNATO = Cur(st, "CONSEGNATO");
        r.SALDO = Cur(st, "SALDO");
        v.push_back(std::move(r));
    }
    return v;
}

}  // namespace zelvora
