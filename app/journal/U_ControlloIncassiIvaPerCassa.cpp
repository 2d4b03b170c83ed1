/*
 * Finds entries with a VAT register but no REIV line, and rebuilds such lines from the due date
 * the entry settled. RigeneraRegistroIvaPerCassa works in two phases: it first reads and computes
 * for each chosen entry, then replaces the lines of all of them in one unit of work.
 * ScadenzePagateDa supplies the due date that the computation starts from.
 * LeggiIspezioneIvaPerCassa only reads, gathering the data around one entry.
 */
#include "app/journal/U_ControlloIncassiIvaPerCassa.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/journal/U_GenPagamenti.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
}  // namespace

std::vector<int> CercaErroriIvaPerCassa(TSQLConnection& dati) {
    std::vector<int> ids;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // The outer join with a null ID_REIV keeps just the entries without lines; a single line,
        // even a wrong one, takes an entry off the list.
        zel::db::Statement st(tr, "Select P.ID_PN From PN P Left Outer Join REIV R On R.ID_PN = P.ID_PN "
                                  "Where R.ID_REIV Is Null And P.RIVA > 0 Order By P.ID_PN");
        while (st.Next()) ids.push_back(Intero(st, 0));
    });
    return ids;
}

std::vector<TScadenzaPagata> ScadenzePagateDa(TSQLConnection& dati, int ID_PN) {
    std::vector<TScadenzaPagata> v;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // ID_PN_SCADFA is the settling entry, whereas the ID_PN returned is the one the due date
        // belongs to. The order decides which row becomes scad[0] in the recomputation.
        zel::db::Statement st(tr, "Select ID_SCADFA, ID_PN, SCAD, IMPOR, PAGATO From SCADFA "
                                  "Where ID_PN_SCADFA = :P Order By ID_SCADFA");
        st.Set("P", ID_PN);
        while (st.Next())
            v.push_back({Intero(st, 0), Intero(st, 1), st.IsNull(2) ? zel::TDateTime{} : st.GetDateTime(2),
                         st.IsNull(3) ? zel::Currency() : st.GetCurrency(3), Intero(st, 4)});
    });
    return v;
}

TEsitoRicalcoloIva RigeneraRegistroIvaPerCassa(TSQLConnection& dati, TCartellaDati cartella, CLetturaAnno anno,
                                               const std::vector<int>& scelte) {
    TEsitoRicalcoloIva esito;
    struct Calcolo {
        int ID_PN;
        std::vector<TIvaPagamento> righe;
    };
    std::vector<Calcolo> calcoli;
    for (int id : scelte) {
        int nreg = 0;
        bool bloccata = false;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            // Any of the three flags makes the sum nonzero, as in 1 + 0 + 0. Without Coalesce one
            // null would make the whole sum null, Intero would read it as 0, and a locked entry
            // would pass as free.
            zel::db::Statement st(tr, "Select NREG, Coalesce(STAMPATO, 0) + Coalesce(STAMIVA, 0) + "
                                      "Coalesce(BLOCCO, 0) From PN Where ID_PN = :P");
            st.Set("P", id);
            if (st.Next()) {
                nreg = Intero(st, 0);
                bloccata = Intero(st, 1) != 0;
            }
        });
        const std::string nome = "N°reg " + std::to_string(nreg);
        if (bloccata) {
            esito.Saltate.push_back(nome);
            continue;
        }
        const auto scad = ScadenzePagateDa(dati, id);
        if (scad.empty()) {
            esito.SenzaScadenza.push_back(nome);
            continue;
        }
        TGenPagamenti g(dati, cartella, anno, {});
        // Only the first due date, the one with the lowest ID_SCADFA, is loaded, even when the
        // entry settled several.
        g.Carica({{scad[0].ID_SCADFA, scad[0].IMPOR}});
        calcoli.push_back({id, g.CalcolaIvaPerCassa()});
    }
    UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) {
        for (const Calcolo& c : calcoli) {
            // Must come before the deletion: an entry with no computed lines would otherwise lose
            // those it has.
            if (c.righe.empty()) continue;
            // Deleting first makes a repeated run replace the lines instead of doubling them.
            zel::db::Statement del(tr, "Delete From REIV Where ID_PN = :P");
            del.Set("P", c.ID_PN);
            del.Execute();
            for (const TIvaPagamento& r : c.righe) {
                zel::db::Statement ins(tr, "Insert Into REIV (IMPONIBILE, IMPOSTA, ID_PN, ID_IVA, IMPORTO) "
                                           "Values (:IMPONIBILE, :IMPOSTA, :ID_PN, :ID_IVA, :IMPORTO)");
                ins.Set("IMPONIBILE", r.IMPONIBILE).Set("IMPOSTA", r.IMPOSTA).Set("ID_PN", c.ID_PN);
                ins.Set("ID_IVA", r.ID_IVA).Set("IMPORTO", r.IMPORTO);
                ins.Execute();
            }
        }
    });
    // Filled after the writing, under the same condition; an entry with no computed lines appears
    // in none of the three lists.
    for (const Calcolo& c : calcoli)
        if (!c.righe.empty()) esito.Ricalcolate.push_back(c.ID_PN);
    return esito;
}

// IVA_PER_CASSA comes from PN itself, joined to the P_PN result by key.
TIspezioneIvaPerCassa LeggiIspezioneIvaPerCassa(TSQLConnection& dati, int ID_PN) {
    TIspezioneIvaPerCassa r;
    const zel::db::Params p{{"ID_PN", ID_PN}};
    Lettura(dati, [&](zel::db::Transaction& tr) {
        r.PN = zel::db::OpenDataset(tr, "Select P.NREG, P.CAUSALE, P.DATREG, P.NDOCALFA, P.SOGGETTO, N.IVA_PER_CASSA, "
                                        "P.ID_PN From P_PN(:ID_PN) P Join PN N On N.ID_PN = P.ID_PN", p);
        r.REIV = zel::db::OpenDataset(tr, "Select ID_REIV, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO From REIV "
                                          "Where ID_PN = :ID_PN Order By ID_REIV", p);
        r.SCADFA = zel::db::OpenDataset(tr, "Select ID_SCADFA, ANNO, SCAD, IMPOR, IVA_PER_CASSA, PAGATO, ID_PN_SCADFA "
                                            "From SCADFA Where ID_PN = :ID_PN And ANNO = 0 Order By ID_SCADFA", p);
        // Goes from the invoice's due dates to the VAT lines of the entries that settled them; a
        // due date with no such lines drops out. If one entry with two lines settled two due
        // dates, four rows come back, so adding up IMPORTO would count it twice.
        r.PAGAMENTI = zel::db::OpenDataset(
                tr, "Select S.ID_SCADFA, S.ID_SCADFA_OLD, S.IVA_PER_CASSA, S.ID_PN, S.ID_PN_SCADFA, R.IMPONIBILE, "
                    "R.IMPOSTA, R.ID_REIV, R.ID_IVA, R.IMPORTO, S.CP From SCADFA S Join REIV R On R.ID_PN = S.ID_PN_SCADFA "
                    "Where S.ID_PN = :ID_PN And S.ANNO = 0 Order By R.ID_IVA, R.ID_REIV", p);
    });
    return r;
}

}  // namespace zelvora
