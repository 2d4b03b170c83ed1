#pragma once
// Rules of the shared small dialogs: the customer's VAT number and fiscal code
// asked for before an invoice, and the customer's note shown while selling.
#include <string>

#include "app/core/U_ObjComuni.h"

namespace zelvora {

struct TPivaCliente {
    std::string RAG, PIVA, CFIS;
};
TPivaCliente LeggiPivaCliente(TSQLConnection& dati, int ID_CLI);
// Stores the VAT number normalised (as printed) and the fiscal code; returns the stored VAT number.
std::string SalvaPivaCliente(TSQLConnection& dati, int ID_CLI, const std::string& piva, const std::string& cfis);

struct TNotaCliente {
    bool Visualizza = false;  // ALARM 1 (shown while selling) or -1
    std::string Nota;         // MEMORAN
};
TNotaCliente LeggiNotaCliente(TSQLConnection& dati, int ID_CLI);
void SalvaNotaCliente(TSQLConnection& dati, int ID_CLI, const TNotaCliente& n);
// The subject's note shown in the journal when a customer ('C', CCC.MEMORAN) or a
// supplier ('F', FORN.MEMORANDUM) is chosen, with its flag ALARMPN (1 shown, 0 not).
// Any other kind raises std::invalid_argument.
TNotaCliente LeggiNotaPrimaNota(TSQLConnection& dati, char tipo, int id);
void SalvaNotaPrimaNota(TSQLConnection& dati, char tipo, int id, const TNotaCliente& n);
// The customer's note shown when the customer is chosen for a production order
// (CCC.MEMORAN), with its flag ALARM_PRODUZIONE (1 shown, 0 not).
TNotaCliente LeggiNotaProduzione(TSQLConnection& dati, int ID_CLI);
void SalvaNotaProduzione(TSQLConnection& dati, int ID_CLI, const TNotaCliente& n);

}  // namespace zelvora
