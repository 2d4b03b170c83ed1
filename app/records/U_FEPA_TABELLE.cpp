/*
 * Loads six code lists into public datasets through one read transaction, and supplies one fixed
 * list from memory. ApriFEPA has to run before the datasets hold rows; TipoOrdinePA needs no
 * connection.
 */
#include "app/records/U_FEPA_TABELLE.h"

#include "platform/db/OpenDataset.h"

namespace zelvora {

void TFEPA_TABELLE::ApriFEPA() {
    // The datasets are assigned one after another, so if a query throws, those before it are
    // already replaced and those after it keep what they had.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        FEPA_REGIME_FISCALE = zel::db::OpenDataset(tr, "select COD_RF, DESCRIZIONE from FEPA_REGIME_FISCALE order by COD_RF");
        FEPA_TIPO_DOCUMENTO = zel::db::OpenDataset(
            tr, "select COD_TD, DESCRIZIONE, Cast(COD_TD || ' - ' || DESCRIZIONE As VarChar(127)) As DES "
                "from FEPA_TIPO_DOCUMENTO order by ID_NUM");
        FEPA_TIPO_CASSA = zel::db::OpenDataset(tr, "select COD_TC, DESCRIZIONE from FEPA_TIPO_CASSA order by COD_TC");
        FEPA_NATURA_IVA = zel::db::OpenDataset(tr, "select COD_NI, DESCRIZIONE from FEPA_NATURA_IVA order by COD_NI");
        FEPA_MODALITA_PAGAMENTO = zel::db::OpenDataset(
            tr, "select COD_MP, Cast(COD_MP || ' - ' || DESCRIZIONE As VarChar(57)) As DES from FEPA_MODALITA_PAGAMENTO "
                "order by COD_MP");
        FEPA_CAUS_PAGAMENTO_RITENUTA = zel::db::OpenDataset(tr, "select * from FEPA_CAUS_PAGAMENTO_RITENUTA");
    });
}

const std::vector<TVoce>& TFEPA_TABELLE::TipoOrdinePA() {
    // Built at the first call and then shared, so the returned reference stays valid.
    static const std::vector<TVoce> v{{"Ordine", 0}, {"Contratto", 1}, {"Convenzione", 2}};
    return v;
}

}  // namespace zelvora
