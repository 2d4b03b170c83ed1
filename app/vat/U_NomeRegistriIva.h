#pragma once
// The names of the VAT registers of one kind, and the move of sales and
// daily-receipts registers between the normal registers and the special ones
// (type 5), which the periodic settlement leaves out.
#include <optional>
#include <string>

#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The register that no one may rename or move.
inline constexpr int RegistroIvaBloccato = 21;

// ID_REG, REGISTRO, TIPO of the registers of type `tipo`, by TIPO, ID_REG.
zel::db::Dataset CaricaRegistriIva(zel::db::Transaction& tr, int tipo);

// Whether the kind's registers show (and may change) their type: sales, daily
// receipts and special registers.
bool TipoRegistroModificabile(int tipo);

// Stores a register's name and type; the reason in Italian when refused (the
// locked register, an empty name, a type change other than between a sales or
// receipts register and a special one), nothing saved then.
std::optional<std::string> SalvaRegistroIva(zel::db::Transaction& tr, int idReg, const std::string& registro, int tipo);

}  // namespace zelvora
