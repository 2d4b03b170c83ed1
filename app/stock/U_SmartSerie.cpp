/*
 * Writes quick-entry batches one at a time, each in its own transaction, and then spreads batches
 * over the lines of a goods receipt. ScriviLottoSmart leaves the key of the written batch in
 * ID_LOTTO, and TrasferisciLottiSmart works from a list of such keys. CancellaLottoSmart removes a
 * single batch by its key.
 */
#include "app/stock/U_SmartSerie.h"

#include "app/stock/U_Seriali.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::optional<std::string> ScriviLottoSmart(TSQLConnection& dati, const TGeneratori& gen, int ID_AAA,
                                            TLottoSmart& l) {
    const std::string seriale = zel::Trim(l.NSERIE);
    std::optional<std::string> rifiuto;
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        if (!seriale.empty() && UsoSeriale(tr, ID_AAA, seriale).proprio) {
            // The refusal leaves the lambda by return, not by an exception, so the delete below
            // belongs to a unit of work that ends normally.
            rifiuto = "il seriale:" + seriale + "è già stato inserito." + "l'ultimo inserimento verrà cancellato!";
            if (l.ID_LOTTO > 0) tr.Execute("Delete From LOTTO Where ID_LOTTO = :ID", {{"ID", l.ID_LOTTO}});
            return;
        }
        if (l.ID_LOTTO <= 0) {
            // Without a connection in gen, or when it yields no key, Pk supplies one.
            const int id = gen.Connessione ? newID_LOTTO(gen, tr) : 0;
            l.ID_LOTTO = id > 0 ? id : Pk(tr, "ID_LOTTO");
        }
        tr.Execute("Update Or Insert Into LOTTO (ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO, NOTE) "
                   "Values (:ID, :LOTTO, :DATA, :NSERIE, :ALTRO, :NOTE) Matching (ID_LOTTO)",
                   {{"ID", l.ID_LOTTO}, {"LOTTO", l.LOTTO}, {"DATA", zel::db::Value(l.DATA)}, {"NSERIE", l.NSERIE},
                    {"ALTRO", l.ALTRO}, {"NOTE", l.NOTE}});
    });
    if (rifiuto) l.ID_LOTTO = 0;
    return rifiuto;
}

void CancellaLottoSmart(TSQLConnection& dati, int ID_LOTTO) {
    if (ID_LOTTO <= 0) return;
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        tr.Execute("Delete From LOTTO Where ID_LOTTO = :ID", {{"ID", ID_LOTTO}});
    });
}

void TrasferisciLottiSmart(TCaricoMerci& carico, std::size_t riga, const TRigaSmart& v, const std::vector<int>& lotti) {
    for (std::size_t i = 0; i < lotti.size(); ++i) {
        const std::size_t r = i == 0 ? riga : carico.Righe().size();
        if (i > 0) carico.NuovaRiga(zel::Currency::FromInt(1));
        TRigaCarico& c = carico.Righe().at(r);
        c.ID_AAA = v.ID_AAA;
        c.ID_M = v.ID_M;
        c.LISTINO = v.LISTINO;
        c.SCONTO = v.SCONTO;
        c.PREZZO = v.PREZZO;
        c.QUAN = zel::Currency::FromInt(1);
        carico.ScegliLotto(r, lotti[i]);
    }
}

}  // namespace zelvora
