#pragma once
// TFEdi.EsportaEdi: after a document's posting, the EDI despatch advice of a
// transport document for an EDI destination, saved where the user says, then the
// EDI provider's portal (when its address is set).
#include <string>

#include "app/einvoice/S_EdiEuritmo.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// Nothing happens for any other document. What does not fit the file is told.
void EsportaEdiDocumento(TSQLConnection& dati, int ID_DOC, const TAziendaEdi& az, const std::string& portale);

}  // namespace zelvora
