#pragma once
// The choices of the cards' drop-downs and of the import's default boxes: the
// live rows of a small registry as key and text, read from the main connection.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TVoceElenco {
    int ID = 0;
    std::string Testo;
};

enum class TElenco {
    Iva,               // live VAT rates, in the order of N
    IvaArticoli,       // the rates offered for items
    Valute,
    Pagamenti,         // live payment terms
    NomiDoc,
    Listini,           // price-list names
    Banche,            // live banks, carriers, agents by name
    Vettori,
    Agenti,
    CausaliIncasso,    // accounting causals collecting from a customer
    CausaliPagamento,  // ... paying a supplier
    Spese,             // expenses and discounts of payment terms (rows above 0)
    NatureIva,         // the VAT natures of the settings table
};
std::vector<TVoceElenco> Elenco(TSQLConnection& Dati, TElenco quale);

}  // namespace zelvora
