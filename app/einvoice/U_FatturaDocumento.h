#pragma once
// The editor's e-invoice builder over the FatturaPA writer: the saved document's
// file written to the company's outgoing folder, or an error saying why not.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/U_StampaInvio.h"

namespace zelvora {

struct TEsitoFE;

// costruisci: writes the document's file with the current company's writer (schema
// and folders included, so it follows the open company) and gives its outcome. A
// build the checks or the schema stop raises with the writer's message and the
// first schema errors; no writer raises "non disponibile".
// `allegati`: the files dropped on the sending question, attached to the invoice.
ICostruttoreFatturaPtr CostruttoreFatturaPA(
    std::function<TEsitoFE(int ID_DOC, const std::vector<std::string>& allegati)> costruisci);

}  // namespace zelvora
