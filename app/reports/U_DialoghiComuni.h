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

}  // namespace zelvora
