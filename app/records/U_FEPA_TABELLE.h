#pragma once
// TFEPA_TABELLE: the code lists of the electronic invoice that forms show as
// drop-downs (tax regimes, document types, pension-fund types, VAT natures,
// payment methods, withholding payment reasons), read-only, opened after each
// connection, plus the fixed list of public-administration order kinds.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"

namespace zelvora {

class TFEPA_TABELLE {
public:
    explicit TFEPA_TABELLE(const TAmbienteRecord& amb) : amb_(amb) {}
    // Opens the six lists in their order; database errors reach the caller.
    void ApriFEPA();

    zel::db::Dataset FEPA_REGIME_FISCALE;            // COD_RF, DESCRIZIONE
    zel::db::Dataset FEPA_TIPO_DOCUMENTO;            // COD_TD, DESCRIZIONE, DES = COD_TD - DESCRIZIONE
    zel::db::Dataset FEPA_TIPO_CASSA;                // COD_TC, DESCRIZIONE
    zel::db::Dataset FEPA_NATURA_IVA;                // COD_NI, DESCRIZIONE
    zel::db::Dataset FEPA_MODALITA_PAGAMENTO;        // COD_MP, DES = COD_MP - DESCRIZIONE
    zel::db::Dataset FEPA_CAUS_PAGAMENTO_RITENUTA;   // PR, DES

    // lkTipoOrdinePA: 0 "Ordine", 1 "Contratto", 2 "Convenzione".
    static const std::vector<TVoce>& TipoOrdinePA();

private:
    TAmbienteRecord amb_;
};

}  // namespace zelvora
