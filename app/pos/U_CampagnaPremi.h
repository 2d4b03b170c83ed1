#pragma once
// The customer-prize campaign of the till: one row (PREMI_CLIENTI 1, never
// inserted here) with its name, prize item, dates and whether it is active.
// A new campaign makes every customer eligible for the prize again.
#include <optional>
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TCampagnaPremi {
    std::string CAMPAGNA;
    int ID_AAA = 0;
    std::string CODA, CODN, DES;  // of the prize item
    std::optional<zel::TDateTime> DAL, AL;
    int ATTIVA = 0;
};

TCampagnaPremi LeggiCampagna(zel::db::Transaction& tr);
// The prize item by its id (codes and description; empty for none).
void ImpostaPremio(zel::db::Transaction& tr, TCampagnaPremi& c, int ID_AAA);
// The row updated by its key.
void ScriviCampagna(TSQLConnection& dati, const TCampagnaPremi& c);
// The row emptied and inactive, and every customer's prize flags cleared, together.
void NuovaCampagna(TSQLConnection& dati);

}  // namespace zelvora
