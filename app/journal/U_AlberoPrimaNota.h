#pragma once
// The journal tree: entries with the entry each one settles as its parent, and the
// repair that rebuilds those links from the due dates.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

struct TNodoAlberoPN {
    int ID_PN = 0, ID_PN_PADRE = 0, NPROT = 0;
    TDataNull DATREG, DATDOC;
    std::string NDOCALFA, CAUSALE, SOGGETTO;
};

// Every entry, by registration number; ID_PN_PADRE 0 at the top.
std::vector<TNodoAlberoPN> AlberoPrimaNota(const TAmbienteRecord& amb);

// "Sistema Riferimenti", in one transaction: each entry that settled a due date and
// carries another document number takes the due date's protocol, document number
// and date and hangs under the due date's entry (several due dates: the last one
// read decides). Entries already printed in the journal or the VAT register, or
// locked, are left as they are: their registration numbers are returned.
std::vector<int> SistemaRiferimenti(const TAmbienteRecord& amb);

}  // namespace zelvora
