#pragma once
// TTotali: the document totals engine as the editor, the deferred-invoice
// generator and the importers call it. Ctotali recomputes a document's totals
// (the arithmetic is CalcolaTotaliDocumento, the record gathers its inputs; the
// record's save writes the VAT summary with the head) and reports a failure
// instead of leaving stale totals silently.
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

private:
    const TAmbienteRecord& amb_;
    bool CT_ = false;
};

}  // namespace zelvora
