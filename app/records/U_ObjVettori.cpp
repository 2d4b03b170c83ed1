#include "app/records/U_ObjVettori.h"

namespace zelvora {

TDbVettori::TDbVettori(const TAmbienteRecord& amb, int ID) {
    FID_SPE = ID;
    try {
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr,
                                 "Select RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, ALBO From SPED Where ID_SPE = :ID");
            s.Set("ID", ID);
            if (s.Next()) LeggiDa(s);
            // The preferred row first; ties in key order, so the answer does not
            // depend on how the engine happens to return them.
            zel::db::Statement e(tr,
                                 "Select First 1 EMAIL From EMAIL Where CHI = 'V' And ID_CHI = :ID "
                                 "Order By PRE Desc Nulls Last, ID_EMAIL");
            e.Set("ID", ID);
            if (e.Next()) rec::Leggi(e, 0, FEMAIL_PRE, 0);
            zel::db::Statement t(tr,
                                 "Select First 1 NUM From TELEFONI Where CHI = 'V' And ID_CHI = :ID "
                                 "Order By PRE Desc Nulls Last, ID_TEL");
            t.Set("ID", ID);
            if (t.Next()) rec::Leggi(t, 0, FTEL_PRE, 0);
        });
    } catch (const std::exception&) {
        Avvisa(amb.Avviso, "Impossibile leggere i valori del Vettore");
    }
}

}  // namespace zelvora
