#pragma once
// TTotali: the document totals engine as the editor, the deferred-invoice
// generator and the importers call it. Ctotali recomputes a document's totals
// (the arithmetic is CalcolaTotaliDocumento, the record gathers its inputs),
// writes its VAT summary (CAST_IVA) when the document is saved, and reports a
// failure instead of leaving stale totals silently.
#include "app/records/recDOCMAST.h"

namespace zelvora {

class TTotali {
public:
    explicit TTotali(const TAmbienteRecord& amb) : amb_(amb) {}
    // Recomputes the head totals and the VAT rows of `doc`; `ChiediRicalcolo`
    // answers "Il totale del documento è variato ricalcolo la spesa?". A call made
    // while one is running returns at once. False (and "errore nel calcolo totali"
    // with the reason to the warning box) when the computation failed.
    bool Ctotali(rDOCMAST& doc, const std::function<bool()>& ChiediRicalcolo = {});
    // The stamp rule alone: sets BOLLO_IMP and BOLLO_ID_IVA; whether it is charged.
    bool TriggerBollo(rDOCMAST& doc);
    // Replaces the saved document's CAST_IVA rows with `doc`'s, in one transaction.
    void ScriviCastIva(rDOCMAST& doc);
    bool InCorso() const { return CT_; }

private:
    const TAmbienteRecord& amb_;
    bool CT_ = false;
};

}  // namespace zelvora
