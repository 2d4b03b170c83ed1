/*
 * Turns clipboard text into rows ready to be added to a receipt or a supplier order. Both
 * functions first ask TipoAppunti what kind of text it is, then walk the matching row element with
 * RigheAppunti and read its fields by position number. The positions belong to the row element, so
 * the same number can mean different things in different branches. Nothing is stored here: the
 * rows are returned, and the database is read only for an item's warehouse.
 */
#include "app/stock/U_AppuntiMagazzino.h"

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo) {
    std::vector<TRigaCarico> righe;
    const TTipoAppunti tipo = TipoAppunti(testo);
    // Takes ID_M from the item's own record, or 0 when the item is not found or has none. It runs
    // one query per pasted order row.
    auto magazzino = [&](int ID_AAA) {
        zel::db::Statement st(tr, "Select ID_M From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
    };
    // The returned reference points into righe and may dangle after the next push_back, so finish
    // filling a row before adding another.
    auto aggiungi = [&](int a, zel::Currency q, zel::Currency p, int m) -> TRigaCarico& {
        TRigaCarico r;
        r.ID_AAA = a;
        r.QUAN = q;
        r.PREZZO = p;
        r.ID_M = m;
        righe.push_back(r);
        return righe.back();
    };
    if (tipo == TTipoAppunti::Carico) {
        // The links of the copied row to a document line, a supplier-order line or
        // a production row stay with the original: the pasted row is a plain one.
        for (const TRigaAppunti& r : RigheAppunti(testo, "CARICO_DET")) {
            // The item is field 3 here but field 2 in order and document rows. A missing item
            // reads as 0, and the row is dropped.
            const int a = r.Intero(3).value_or(0);
            if (a <= 0) continue;
            TRigaCarico& n = aggiungi(a, r.Importo(5), r.Importo(6), r.Intero(7).value_or(0));
            n.CONTROLLO = r.Intero(9).value_or(0);
            n.ID_LOTTO = r.Intero(4).value_or(0);
            n.LISTINO = r.Importo(11);
            n.SCONTO = zel::Trim(r.Testo(12));
        }
    } else if (tipo == TTipoAppunti::OrdineFornitore) {
        for (const TRigaAppunti& r : RigheAppunti(testo, "ORDFDET")) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(5), r.Importo(6), magazzino(a));
        }
    } else if (tipo == TTipoAppunti::Documento) {
        for (const TRigaAppunti& r : RigheAppunti(testo, "DOCDET")) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(17), r.Importo(10), r.Intero(4).value_or(0));
        }
    }
    return righe;
}

std::vector<TRigaOrdineFornitore> RigheOrdineDaAppunti(const std::string& testo) {
    std::vector<TRigaOrdineFornitore> righe;
    auto libera = [](TRigaOrdineFornitore& n, const std::string& t) {
        n.ID_AAA = 0;
        n.LIBERA = true;
        n.DES = t;
    };
    switch (TipoAppunti(testo)) {
        case TTipoAppunti::OrdineFornitore:
            for (const TRigaAppunti& r : RigheAppunti(testo, "ORDFDET")) {
                TRigaOrdineFornitore n;
                n.ID_AAA = r.Intero(2).value_or(0);
                // Only a negative item turns an order row into a free line: -1 becomes item 0 with
                // the text of field 19, while 0 leaves LIBERA at its default. The document branch
                // below makes 0 a free line too.
                if (n.ID_AAA < 0) libera(n, r.Testo(19));
                n.ID_CLI = r.Intero(3).value_or(0);
                n.ID_LOTTO = r.Intero(4).value_or(0);
                n.QUAN = r.Importo(5);
                n.PREZZO = r.Importo(6);
                // Without a date in the row, DATACON keeps its default.
                if (const auto d = r.Data(7)) n.DATACON = *d;
                n.CP = r.Intero(9).value_or(0);
                n.ID_UM = r.Intero(11).value_or(0);
                n.NOTA = r.Testo(12);
                n.SCONTO = zel::Trim(r.Testo(13));
                n.SCONTOCAL = r.Importo(14);
                n.LISTINO = r.Importo(15);
                n.IMPONIBILE = r.Importo(16);
                n.STOP_ORDINE = r.Intero(17).value_or(0);
                n.ID_IVA = r.Intero(18).value_or(0);
                righe.push_back(std::move(n));
            }
            break;
        case TTipoAppunti::Documento:
            for (const TRigaAppunti& r : RigheAppunti(testo, "DOCDET")) {
                TRigaOrdineFornitore n;
                n.ID_AAA = r.Intero(2).value_or(0);
                if (n.ID_AAA < 1) libera(n, r.Testo(16));
                n.CP = r.Intero(8).value_or(0);
                n.PREZZO = r.Importo(10);
                n.IMPONIBILE = r.Importo(12);
                n.SCONTO = zel::Trim(r.Testo(14));
                n.QUAN = r.Importo(17);
                n.SCONTOCAL = r.Importo(18);
                n.ID_UM = r.Intero(22).value_or(0);
                righe.push_back(std::move(n));
            }
            break;
        case TTipoAppunti::Carico:
            for (const TRigaAppunti& r : RigheAppunti(testo, "CARICO_DET")) {
                TRigaOrdineFornitore n;
                n.ID_AAA = r.Intero(3).value_or(0);
                // No text is read from receipt rows that could replace the item, so a row without
                // one is skipped instead of becoming a free line.
                if (n.ID_AAA <= 0) continue;
                n.QUAN = r.Importo(5);
                n.PREZZO = r.Importo(6);
                n.CP = r.Intero(10).value_or(0);
                // The amount is computed here, whereas the other two branches copy it from the
                // text.
                n.IMPONIBILE = ImponibileRigaOrdine(n.QUAN, n.PREZZO);
                righe.push_back(std::move(n));
            }
            break;
        default:
            break;
    }
    return righe;
}

}  // namespace zelvora
