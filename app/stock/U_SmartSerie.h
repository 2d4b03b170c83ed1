#pragma once
// The quick batch and serial entry of a goods-receipt line: each batch typed is
// written to LOTTO at once; then the line becomes the first batch (quantity 1)
// and one more line of the same values is added for every further batch.
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_CaricoMerci.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TLottoSmart {
    int ID_LOTTO = 0;  // 0 until written
    std::string LOTTO, NSERIE, ALTRO, NOTE;
    std::optional<zel::TDateTime> DATA;
};

// Writes the batch (a new one takes its key from newID_LOTTO). A serial the item
// already has is refused: the message to show, and the new row is not kept.
std::optional<std::string> ScriviLottoSmart(TSQLConnection& dati, const TGeneratori& gen, int ID_AAA,
                                            TLottoSmart& l);
void CancellaLottoSmart(TSQLConnection& dati, int ID_LOTTO);

// The values of the receipt line the batches are entered for.
struct TRigaSmart {
    int ID_AAA = 0, ID_M = 0;
    zel::Currency LISTINO, PREZZO;
    std::string SCONTO;
};
// Line `riga` takes the first batch, a new line each further one; all quantity 1.
void TrasferisciLottiSmart(TCaricoMerci& carico, std::size_t riga, const TRigaSmart& v, const std::vector<int>& lotti);

}  // namespace zelvora
