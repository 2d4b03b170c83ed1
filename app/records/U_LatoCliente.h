#pragma once
// Around the customer card: the due dates of a customer or supplier, and the
// items a customer bought, which go into the customer's own price list.
#include <span>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Value.h"

namespace zelvora {

struct TScadenzaSoggetto {
    int ID_SCADFA = 0, PAGATO = 0;
    TDataNull SCAD, DATDOC;
    std::string NDOC, RIF;
    zel::Currency IMPOR;
};
// cf 0 customer, 1 supplier; filtro 2 all, 1 paid, 0 open.
std::vector<TScadenzaSoggetto> ScadenzeSoggetto(TSQLConnection& Dati, int cf, int idChi, int filtro);

struct TArticoloAcquistato {
    int ID_AAA = 0;
    std::string CODA, CODN, DES;  // DES with size, colour and other variant
};
std::vector<TArticoloAcquistato> ArticoliAcquistati(TSQLConnection& Dati, int idCli);
// What a customer was sold of one item: highest, lowest and mean price (the
// taxable amount over the quantity, rounded to `decimali`; 0 without quantity),
// the quantity and the taxable amount.
struct TArticoloVenduto {
    int ID_AAA = 0;
    std::string CODA, CODN, DES, TAGLIA, COLORE, ALTRO;
    zel::Currency MAX_OF_PREZZO, MIN_OF_PREZZO, MED_OF_PREZZO, SUM_OF_QUANTITA, SUM_OF_IMPONIBILE;
};
// The open year (`annoInCorso`) counts the sales documents (kinds 0, 2, 3, 4, 5, 9)
// one row per item and kind; an earlier year's database every document, one row per item.
std::vector<TArticoloVenduto> ArticoliVenduti(zel::db::Transaction& tr, int idCli, bool annoInCorso, int decimali = 2);

// Adds the items to the customer's own list (created, "Lis. " + name, when it has
// none, and made its price list), skipping those already there; one transaction.
// The list's key.
int AggiungiAlListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag, const std::vector<int>& articoli);

}  // namespace zelvora

namespace zelvora {

// A column of the customer or supplier table: its field, title and type
// (strings: characters; numbers: decimals).
struct TColonnaTabellaAnagrafica {
    const char* campo;
    const char* titolo;
    zel::db::FieldType tipo;
    int lunghezza;
};
// The table's columns in order, the key ("Trova") first.
std::span<const TColonnaTabellaAnagrafica> ColonneTabellaAnagrafica(bool fornitori);
// The live customers (fornitori false, TABELLA_CCC) or suppliers with their bank and
// payment terms, by number, one value per column; `filtro` (any case) narrows them
// to names, towns or VAT numbers that contain it.
std::vector<std::vector<zel::db::Value>> TabellaAnagrafica(TSQLConnection& Dati, bool fornitori,
                                                           const std::string& filtro);

}  // namespace zelvora
