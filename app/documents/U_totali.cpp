/*
 * Runs a document's totals computation with a guard against nested calls, turning exceptions into
 * a warning.
 */
#include "app/documents/U_totali.h"


namespace zelvora {

bool TTotali::Ctotali(rDOCMAST& doc, const std::function<bool()>& ChiediRicalcolo) {
    if (CT_) return true;
    CT_ = true;
    // Clears the flag on every way out, so a failed computation does not block later ones.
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

}  // namespace zelvora
