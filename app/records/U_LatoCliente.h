#pragma once
// Around the customer card: the due dates of a customer or supplier, and the
// items a customer bought, which go into the customer's own price list.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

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
// Adds the items to the customer's own list (created, "Lis. " + name, when it has
// none, and made its price list), skipping those already there; one transaction.
// The list's key.
int AggiungiAlListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag, const std::vector<int>& articoli);

}  // namespace zelvora

namespace zelvora {

// One live customer or supplier of the registry table.
struct TRigaTabellaAnagrafica {
    int ID = 0, N = 0;
    std::string RAG, INDI, LOCALITA, PROV, PIVA, CFIS, CCON;
};
// The live customers (fornitori false) or suppliers, by number; `filtro` (any
// case) narrows them to names, towns or VAT numbers that contain it.
std::vector<TRigaTabellaAnagrafica> TabellaAnagrafica(TSQLConnection& Dati, bool fornitori, const std::string& filtro);

}  // namespace zelvora
