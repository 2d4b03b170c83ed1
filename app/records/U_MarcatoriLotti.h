#pragma once
// The colours of the multiple causals' marker types, and a new batch (or serial
// number) of an item.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// A colour value (red in the low byte) as "R", "G", "B": two hexadecimal digits each.
std::array<std::string, 3> ComponentiColore(int colore);

struct TTipoMarcatore {
    int ID = 0;
    std::string TIPO;
    int COLORE = 0;
};
std::vector<TTipoMarcatore> TipiMarcatore(TSQLConnection& Dati);
void SalvaColoreMarcatore(TSQLConnection& Dati, int id, int colore);

struct TLotto {
    int ID_AAA = 0;
    std::string LOTTO, NSERIE, ALTRO, NOTE;
    TDataNull DATA;
};
// Saves the batch when it has a code, a serial number, another identifier or a
// date; its key, or nothing when the batch is empty.
std::optional<int> SalvaLotto(TSQLConnection& Dati, const TLotto& l);

// The batches of an item (those its movements name and those made for it) with
// the item's stock of each, as the shared batch drop-down lists them.
struct TLottoElencato {
    int ID_LOTTO = 0;
    std::string LOTTO, NSERIE, ALTRO;
    TDataNull DATA;
    zel::Currency Q;
};
std::vector<TLottoElencato> LottiDellArticolo(TSQLConnection& Dati, int ID_AAA);

}  // namespace zelvora
