#pragma once
// Shared database routines: table counters, the purchase and list prices of an
// item after a goods receipt, the category ancestry table, two one-line updates
// and checks, and the connections to another fiscal year's database or for the
// database administrator.
//
// The routines work inside the caller's transaction; counters are read and
// advanced by one statement, so two workstations never receive the same number.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_Tipi.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// ---- Counters (NUMERATORI; the table name is upper-cased) ----------------------

// The current counter; 0 when the table has none.
int LeggiNumeratore(zel::db::Transaction& dati, std::string_view tabella);
// The current counter, stored incremented by one in the same statement; 0 and
// nothing stored when the table has none. A concurrent transaction that holds the
// row makes this one wait; when that one commits the statement is repeated.
int ProssimoNumeratore(zel::db::Transaction& dati, std::string_view tabella);
// Gives n back (the counter becomes n) only when it still stands at n + 1.
// Returns whether it did.
bool RipristinaNumeratore(zel::db::Transaction& dati, int n, std::string_view tabella);

// ---- Prices after a goods receipt ------------------------------------------------

// What AggiornaPrezzoAcquisto did; a ratio it could not form is reported here
// (and through the warning), never turned into a zero price.
struct TEsitoPrezzi {
    zel::Currency Acquisto;                // the purchase price stored (P)
    int ListiniAggiornati = 0;             // price rows rewritten
    std::vector<int> ListiniSaltati;       // ID_LAAA of rows left alone (no ratio)
    bool ArticoloAggiornato = false;
};

// Updates the item's purchase price and price lists after a goods-receipt line
// (RICARICO 0: lists keep their markup on the purchase price; 1: lists keep their
// ratios to the first list), then the supplier's price row when ID_FOR > 0. A
// zero date means today. When the old purchase price (markup mode) or the first
// list price (ratio mode) is 0 the ratio cannot be formed: those rows are skipped
// and `avviso` says which.
TEsitoPrezzi AggiornaPrezzoAcquisto(zel::db::Transaction& dati, int ID_AAA, int ID_FOR, zel::Currency acquisto,
                                    zel::Currency listino, zel::TDateTime data, const CAvviso& avviso = {});

// ---- Categories ---------------------------------------------------------------------

struct TEsitoFiltroCategorie {
    int Righe = 0;                         // rows written to FILTRO_CAT
    std::vector<int> CategorieInterrotte;  // categories whose climb met a cycle or a missing parent
};

// Rebuilds FILTRO_CAT: for every category, itself and all its ancestors. Parents
// that name no category (or are 0/NULL) become -1 first. A climb that comes back
// to a category already met, or reaches a parent that is no category, stops there
// and is reported through `avviso`.
TEsitoFiltroCategorie RicostruisciFiltroCategorie(zel::db::Transaction& dati, const CAvviso& avviso = {});

// ---- One-line updates and checks ---------------------------------------------------

void SegnaFatturaSpedita(zel::db::Transaction& dati, int ID_DOC);
bool EsisteContoPdcIt(zel::db::Transaction& dati, std::string_view CCO);

// ---- Connections ----------------------------------------------------------------------

// Opens `conn` on the fiscal-year database at `percorso` (TVarGlob::dbPath of the
// folder) with the main connection's other parameters. A failure closes it and
// returns false, with "impossibile passare all'anno selezionato" when `avvisa`.
bool ConnettiAnno(zel::db::Connection& conn, const zel::db::ConnectionParams& principale,
                  const std::string& percorso, bool avvisa, const CMessaggio& messaggio = {});

// The parameters of a database-administrator connection: those of the main
// connection with user "SYSDBA" and the administrator password
// (TVarGlob::PwSYSDBA). The connection itself is opened by the caller.
zel::db::ConnectionParams CreaConnessioneSysdba(const zel::db::ConnectionParams& principale,
                                                const std::string& pwSYSDBA);

}  // namespace zelvora
