/*
 * Loads an item with its price rows and saves both together. Carica blanks the record, then fills
 * it from the database or from the item defaults. Salva runs SalvaIn through SalvaRecord; a caller
 * that uses SalvaIn directly must itself restore the record after a failure.
 */
#include "app/records/recAAA.h"

#include "app/records/U_ObjAAA_DEFAULT.h"
#include "platform/core/Text.h"

namespace zelvora {

void rAAA::Carica(const TAmbienteRecord& amb, int ID) {
    *this = rAAA{};
    if (ID != 0) {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, SelectRiga("AAA", "ID_AAA", NomiCampi()));
            st.Set("ID", ID);
            // With no such item the fields stay blank and the key 0, which SalvaIn treats as a new
            // item.
            if (st.Next()) LeggiDa(st);
            zel::db::Statement l(tr,
                                 "Select ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, PROVV, CP, SCONTO, QTA From LISTINI_AAA "
                                 "Where ID_AAA = :ID Order By ID_LAAA");
            l.Set("ID", ID);
            while (l.Next()) {
                rLISTINI_AAA r;
                r.LeggiDa(l);
                FLISTINI.push_back(r);
            }
        });
        return;
    }
    TdbAAA_DEFAULT d(amb);
    FECOM = 1;
    FNOVITA = 1;
    FCASSA = 1;
    FRICARICO = d.RIC_SCO();
    FID_PAG_AAA = d.ID_PAG_AAA();
    FID_UM = d.ID_UM();
    FID_M = d.ID_M();
    FID_IVA = d.ID_IVA();
    FID_CAT = d.ID_CAT();
    FID_VAL = d.ID_VAL();
    FESTESA_FORMATO = d.ESTESA_FORMATO();
    // Assigned straight to the field, past the setter that would cut it to the column's 6
    // characters.
    FCCO = Taglia(d.CCO(), 6);
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_LISTINO From NOME_LISTINI Where PREDEFINITO = 1 Order By ID_LISTINO");
        while (st.Next()) {
            rLISTINI_AAA r;
            r.FID_LISTINO = static_cast<int>(st.GetInt64(0));
            FLISTINI.push_back(r);
        }
    });
}

int rAAA::SalvaIn(zel::db::Transaction& tr) {
    // Key and counter number are taken together, once; an item that has a key keeps its N.
    if (FID_AAA < 1) {
        FID_AAA = MyDB::Pk(tr, "ID_AAA");
        FN = MyDB::newN(tr, "AAA");
    }
    zel::db::Params p;
    Parametri(p);
    for (auto& [n, v] : p)
        if (n == "ACQ")
            if (const double* d = v.GetIf<double>()) v = zel::db::Value(Arrotonda4(*d));
    // UDES is no field of the record, so its value and its column name are both added by hand.
    p.emplace_back("UDES", zel::UpperCase(FDES));
    // Stock and the quantities on order belong to the stock triggers: writing back
    // what was read would undo the movements other workstations made meanwhile.
    std::vector<std::string> colonne = Colonne(NomiCampi(), {"PUNTI", "GIACENZA", "ORD_FOR", "ORD_CLI"});
    colonne.push_back("UDES");
    ScriviRiga(tr, "AAA", "ID_AAA", colonne, p, "Articolo");
    // A fresh insert left these columns out and they may be NULL; only the NULLs become 0, so
    // existing quantities stay.
    tr.Execute("Update AAA Set GIACENZA = Coalesce(GIACENZA, 0), ORD_FOR = Coalesce(ORD_FOR, 0), "
               "ORD_CLI = Coalesce(ORD_CLI, 0) Where ID_AAA = :ID And (GIACENZA Is Null Or ORD_FOR Is Null Or "
               "ORD_CLI Is Null)",
               {{"ID", FID_AAA}});
    // By reference, so what a row's save changes stays in FLISTINI. Rows dropped from the list are
    // not deleted from the table.
    for (rLISTINI_AAA& r : FLISTINI) {
        r.FID_AAA = FID_AAA;
        r.SalvaIn(tr);
    }
    return FID_AAA;
}

int rAAA::Salva(const TAmbienteRecord& amb) {
    // Without this copy a failed insert would leave its undone key in the record, and the next
    // Salva would skip taking a key and number.
    const rAAA prima = *this;
    return SalvaRecord(amb, "Articolo", [this](zel::db::Transaction& tr) { return SalvaIn(tr); },
                       [this, &prima] { *this = prima; });
}

}  // namespace zelvora
