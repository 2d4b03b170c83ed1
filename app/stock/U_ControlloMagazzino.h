#pragma once
// The stock check's data and repairs: the items whose running totals (stock,
// ordered by customers, ordered from suppliers) differ from their movements and
// orders, with the detail behind each; duplicated keys and opening-stock rows;
// sale lines without their movement and movement lines without their header.
// The lists are read as they are; each repair is one transaction.
#include <functional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Every list carries ARTICOLO: description, colour, size and other variant, blank-joined.
// Items whose open customer-order balance differs from ORD_CLI (CTRL_ORD_CLI first
// turns a null ORD_CLI into 0, hence a writing transaction).
zel::db::Dataset LeggiControlloOrdiniClienti(zel::db::Transaction& tr);
// The order lines of an item then their closing row (RIGA_SALDO 1), which alone carries SALDO.
zel::db::Dataset LeggiOrdinatoCliente(zel::db::Transaction& tr, int ID_AAA);
zel::db::Dataset LeggiControlloOrdiniFornitori(zel::db::Transaction& tr);
zel::db::Dataset LeggiOrdinatoFornitore(zel::db::Transaction& tr, int ID_AAA);
// Items whose movement total G_C differs from GIACENZA.
zel::db::Dataset LeggiControlloGiacenza(zel::db::Transaction& tr);
// Every movement of the item and of its variants, newest first, with NUMDOC and CF.
zel::db::Dataset LeggiStoriaArticolo(zel::db::Transaction& tr, int ID_AAA);
// Opening-stock rows repeated with the same item, warehouse, price, quantity and batch.
zel::db::Dataset LeggiRimanenzeDoppie(zel::db::Transaction& tr);
// Item sale lines (S, SD) without a movement row; movement lines whose header is missing.
zel::db::Dataset LeggiOrfaniVendite(zel::db::Transaction& tr);
zel::db::Dataset LeggiOrfaniCarichi(zel::db::Transaction& tr);

// Supplier-order lines whose order no longer exists.
int RigheOrdiniSenzaOrdine(zel::db::Transaction& tr);
void EliminaRigheOrdiniSenzaOrdine(TSQLConnection& dati);
// Null stock and null movement quantities become 0.
void AzzeraGiacenzeNulle(TSQLConnection& dati);
// ORD_FOR in line with the open supplier orders; a database error reaches the caller.
void CorreggiOrdiniFornitori(TSQLConnection& dati);

// "Controlla doppi": per table (CARICO, CARICO_DET, DOCMAST, DOCDET) each key held
// by more than one row, or one "OK" row when there is none.
struct TRisultatoControlloMagazzino {
    std::string TABELLA, RISULTATO;
    int N = 0;
    friend bool operator==(const TRisultatoControlloMagazzino&, const TRisultatoControlloMagazzino&) = default;
};
std::vector<TRisultatoControlloMagazzino> ControllaDoppi(zel::db::Transaction& tr);
// One surplus row removed from every group of repeated opening-stock rows. Returns the rows removed.
int EliminaRimanenzeDoppie(TSQLConnection& dati);
// The movement rows of the listed sale lines written again (P_SCARICO_ARTICOLO), one
// line at a time; `avanza` after each.
void RigeneraOrfaniVendite(TSQLConnection& dati, const std::vector<int>& ID_DOCDET, const std::function<void()>& avanza);
// The listed movement lines deleted.
void EliminaOrfaniCarichi(TSQLConnection& dati, const std::vector<int>& ID_CARICO_DET);

}  // namespace zelvora
