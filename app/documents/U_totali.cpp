#include "app/documents/U_totali.h"

#include <stdexcept>

namespace zelvora {

bool TTotali::Ctotali(rDOCMAST& doc, const std::function<bool()>& ChiediRicalcolo) {
    if (CT_) return true;
    CT_ = true;
    struct Fine {
        bool& ct;
        ~Fine() { ct = false; }
    } fine{CT_};
    try {
        TDatiTotali d = doc.DatiTotali(amb_);
        d.ChiediRicalcoloSpesa = ChiediRicalcolo;
        doc.ApplicaTotali(CalcolaTotaliDocumento(d));
        return true;
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, std::string("errore nel calcolo totali\n") + e.what());
        return false;
    }
}

bool TTotali::TriggerBollo(rDOCMAST& doc) {
    TRisultatoTotali r;
    RegolaBollo(doc.DatiTotali(amb_), r);
    doc.SetBOLLO_IMP(r.BOLLO_IMP);
    doc.SetBOLLO_ID_IVA(r.BOLLO_ID_IVA);
    return r.BolloAddebitato;
}

void TTotali::ScriviCastIva(rDOCMAST& doc) {
    if (doc.ID_DOC() < 1) throw std::logic_error("ScriviCastIva: documento non salvato");
    TTransazioneDati t(amb_.Connessione());
    zel::db::Statement del(t.Tr(), "delete from CAST_IVA where id_doc=:id_doc");
    del.Set("id_doc", doc.ID_DOC());
    del.Execute();
    for (rCAST_IVA& c : doc.FCAST_IVA) {
        c.FID_DOC = doc.ID_DOC();
        c.FID_CAST_IVA = 0;
        c.SalvaIn(t.Tr());
    }
    t.Commit();
}

}  // namespace zelvora
