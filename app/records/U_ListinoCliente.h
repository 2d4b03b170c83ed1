#pragma once
// A customer's own price list: its creation and deletion, its fill with every
// live item, its rows, and the pricing of a row when its markup/discount, its
// price or its VAT-inclusive price is typed.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// The three price figures of a row and what they are computed from.
struct TPrezziListino {
    int RICARICO = 0;          // 1: discount on the reference list price; 0: markup on the purchase price
    zel::Currency ACQ, RIF;    // purchase price, reference list price
    zel::Currency ALIVA;       // VAT percentage
    zel::Currency RS, PREZZO, PREZZO_IVATO, LISTINO;
};

// `decimali`: the company's amount decimals (rounding halves away from zero).
void PrezzoDaPrezzo(TPrezziListino& r, zel::Currency p, int decimali = 2);
void PrezzoDaIvato(TPrezziListino& r, zel::Currency g, int decimali = 2);
void PrezzoDaRicarico(TPrezziListino& r, zel::Currency s, int decimali = 2);

struct TRigaListinoCliente {
    int ID_LAAA = 0, ID_AAA = 0;
    std::string CODA, DES;
    TPrezziListino Prezzi;
};

// The customer's own list (CLIENTE = the customer), 0 when it has none.
int ListinoDelCliente(TSQLConnection& Dati, int idCli);
// Whether `idListino` is a list of its own of some customer (its rows are shown).
bool ListinoDiCliente(TSQLConnection& Dati, int idListino);
// Creates "Lis. " + name (20 characters) for the customer and makes it the
// customer's ID_LISTINO, in one transaction; raises ERecord when one exists.
int CreaListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag);
// The company's default price list (the ListinoDefault setting; 1 when unset).
int ListinoPredefinito(TSQLConnection& Dati);
// Deletes the list's rows and names; the customer's list keys go back to the
// alternative list, or the default list when that was the deleted one.
void CancellaListinoCliente(TSQLConnection& Dati, int idCli, int listinoDefault);
// Appends every live item with a parent that the list lacks (lists 1 to 5 are
// never filled), in one transaction; the number appended.
int AggiungiTuttiArticoli(TSQLConnection& Dati, int idListino);
std::vector<TRigaListinoCliente> RigheListinoCliente(TSQLConnection& Dati, int idListino);
// Writes a row's price (LISTINO).
void SalvaPrezzoListino(TSQLConnection& Dati, int idLaaa, zel::Currency listino);

}  // namespace zelvora
