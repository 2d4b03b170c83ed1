#pragma once
// TNuovaDestinazione: a goods destination added to the document's customer from
// the editor, ready for the document at once.
#include "app/records/recCCC.h"

namespace zelvora {

class TNuovaDestinazione {
public:
    explicit TNuovaDestinazione(const TAmbienteRecord& amb) : amb_(amb) {}

    // A new row for customer c; for the customer prepared last the row being
    // typed stays. The customer's private recipient code (seven characters)
    // comes with it; a public office's code (six) does not. No customer: no row.
    void Prepara(int ID_CLI);
    bool Pronta() const { return riga_.ID_CLI() > 0; }
    rDESTINAS& Riga() { return riga_; }

    // Saves when the name or an address field holds more than blanks: the new
    // destination's key, or 0 when nothing was saved.
    int Salva();

private:
    TAmbienteRecord amb_;
    rDESTINAS riga_;
    int preparato_ = 0;
};

}  // namespace zelvora
