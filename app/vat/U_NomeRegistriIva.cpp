/*
 * Lists the VAT registers of one type and saves a register's name and type inside the caller's
 * transaction. A save runs its checks first and reaches the update only when all pass; a refusal
 * comes back as the message text, and an empty optional means the row was updated.
 */
#include "app/vat/U_NomeRegistriIva.h"

#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

zel::db::Dataset CaricaRegistriIva(zel::db::Transaction& tr, int tipo) {
    return zel::db::OpenDataset(tr, "Select ID_REG, REGISTRO, TIPO From REGISTRI_IVA Where TIPO = :tipoR Order By TIPO, ID_REG",
                                {{"tipoR", tipo}});
}

bool TipoRegistroModificabile(int tipo) { return tipo == 2 || tipo == 3 || tipo == 5; }

std::optional<std::string> SalvaRegistroIva(zel::db::Transaction& tr, int idReg, const std::string& registro, int tipo) {
    if (idReg == RegistroIvaBloccato) return std::string("Questo registro iva non è modificabile.");
    if (registro.find_first_not_of(' ') == std::string::npos) return std::string("Il nome del registro iva è obbligatorio.");
    zel::db::Statement letto(tr, "Select TIPO From REGISTRI_IVA Where ID_REG = :ID");
    letto.Set("ID", idReg);
    if (!letto.Next()) return std::string("Registro iva inesistente.");
    // A NULL type counts as 0, so such a register can be renamed only by passing 0 again.
    const int prima = letto.IsNull(0) ? 0 : static_cast<int>(letto.GetInt(0));
    // Purchases and deferred VAT always count in the settlement; a register only
    // moves to or from the special ones.
    const auto normale = [](int t) { return t == 2 || t == 3; };
    // An unchanged type passes whatever it is, so a plain rename works. Otherwise one side must be
    // 5 and the other 2 or 3: 5 to 3 is accepted, 2 to 3 is refused.
    if (tipo != prima && !((prima == 5 && normale(tipo)) || (tipo == 5 && normale(prima))))
        return std::string("Il tipo di questo registro iva non è modificabile.");
    zel::db::Statement st(tr, "Update REGISTRI_IVA Set REGISTRO = :REGISTRO, TIPO = :TIPO Where ID_REG = :ID");
    st.Set("REGISTRO", registro).Set("TIPO", tipo).Set("ID", idReg);
    st.Execute();
    return std::nullopt;
}

}  // namespace zelvora
