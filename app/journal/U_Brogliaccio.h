#pragma once
// The day-book: every journal line of the entries registered between two dates
// (both included), an entry without lines as one row with empty line fields.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

struct TRigaBrogliaccio {
    int ID_PN = 0, NREG = 0, NPROT = 0;
    std::string CAUSALE, DESCON, NDOCALFA, CCO, DARAV, DES;
    TDataNull DATREG, DATDOC, DAL, AL;
    zel::Currency CIFRA;
    // The line's amount on its own side; a line with another side is on neither.
    std::optional<zel::Currency> DARE, AVERE;
};

std::vector<TRigaBrogliaccio> Brogliaccio(const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al);

}  // namespace zelvora
