#pragma once
// The editor's e-invoice builder over the FatturaPA writer: the saved document's
// file written to the company's outgoing folder, or an error saying why not.
#include <functional>
#include <memory>

#include "app/documents/U_StampaInvio.h"

namespace zelvora {

class TFatturaPA;

// crea: the writer of the current company, schema and folders included (built at
// each call so it follows the open company). A build the checks or the schema stop
// raises with the writer's message and the first schema errors.
ICostruttoreFatturaPtr CostruttoreFatturaPA(std::function<std::unique_ptr<TFatturaPA>()> crea);

}  // namespace zelvora
