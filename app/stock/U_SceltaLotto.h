#pragma once
// The batch chooser's rules: which batches of an item are listed (by stock, in
// the order of the field being edited), whether the item has any, and a batch
// created or changed from the chooser. Batches live in LOTTO; the stock of a
// batch for an item is the sum of the movement rows that name both.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// No list, stock above 0, stock 0 or less, every batch.
enum class TModalitaLotto { mdNone, mdPositivi, mdNegativi, mdTutti };

struct TLottoScelta {
    int ID_LOTTO = 0;
    std::string LOTTO, NSERIE, ALTRO;
    zel::TDateTime DATA;  // Val 0: none
    zel::Currency Q;      // stock of the batch for the item
};

// Nothing that identifies a batch: no code, serial, other text or date.
bool LottoVuoto(const TLottoScelta& l);

// The item has movement rows naming a batch.
bool HaLotti(zel::db::Transaction& tr, int ID_AAA);

// The list's query for an item (parameter :ID_AAA): by stock, ordered by the field
// being edited ("LOTTO", "NSERIE", "ALTRO" right-aligned so numeric codes sort by
// magnitude, "DATA" as is, "" unordered). mdNone lists nothing: "".
std::string SqlLotti(TModalitaLotto m, std::string_view campoOrdine);
std::vector<TLottoScelta> ElencoLotti(zel::db::Transaction& tr, int ID_AAA, TModalitaLotto m,
                                      std::string_view campoOrdine);

// The filter a chooser opens on for an item that has batches: positive stock on
// a sales document's unloading row and a component consumed by a production
// (a PS movement row, a production order's consumed row), every batch otherwise.
TModalitaLotto ModalitaApertura(std::string_view nomeDataset, std::string_view cs);

// Writes the batch: a new key (the key generator kept in step between years)
// when it has none, else the row changed. The batch must not be empty.
void SalvaLottoScelta(zel::db::Transaction& tr, const TGeneratori& gen, TLottoScelta& l);

}  // namespace zelvora
