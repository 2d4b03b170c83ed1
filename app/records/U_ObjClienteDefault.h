#pragma once
// TdbClienteDefault: what a new customer receives (the CCC_DEFAULT row 1), read
// column by column each time it is asked for. A column that cannot be read goes
// to the debug window and gives 0 or the empty text; so does a missing row or NULL.
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TdbClienteDefault {
public:
    explicit TdbClienteDefault(const TAmbienteRecord& amb) : amb_(amb) {}
    int GetALARM() const { return Intero("Alarm"); }
    int GetALARMPN() const { return Intero("Alarmpn"); }
    std::string GetCODCONTO() const;
    int GetESCLUDI() const { return Intero("escludi"); }
    int GetFIDO_ATTIVA() const { return Intero("fido_attiva"); }
    int GetFIDO_BLOCCANTE() const { return Intero("fido_bloccante"); }
    zel::Currency GetFIDO_GIALLO() const { return Valuta("fido_giallo"); }
    zel::Currency GetFIDO_ROSSO() const { return Valuta("fido_rosso"); }
    int GetID_IVA() const { return Intero("id_iva"); }
    int GetID_LISTINO() const { return Intero("id_listino"); }
    int GetID_LISTINO2() const { return Intero("id_listino2"); }
    int GetID_NOMEDOC() const { return Intero("id_nomedoc"); }
    int GetID_PAG() const { return Intero("id_pag"); }
    int GetID_PAG30() const { return Intero("id_pag30"); }
    int GetID_VAL() const { return Intero("id_val"); }
    int GetPORTO() const { return Intero("porto"); }
    int GetPRINBOL() const { return Intero("prinbol"); }
    int GetRAGGB() const { return Intero("raggb"); }
    int GetTRASP() const { return Intero("trasp"); }
    // One column of the defaults row (a program constant); NULL when unreadable.
    zel::db::Value LeggiCampo(std::string_view colonna) const;

private:
    int Intero(std::string_view c) const;
    zel::Currency Valuta(std::string_view c) const;
    TAmbienteRecord amb_;
};

}  // namespace zelvora
