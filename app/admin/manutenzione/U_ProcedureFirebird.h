#pragma once
// The SQL script runner: support's script files (.zelSQL statements, .zelSP
// stored procedures, alike) run on the open company database in one transaction
// up to each COMMIT of the script, with the progress and the first error written
// as the results pane shows them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"

namespace zelvora {

// A file the runner takes: its extension, in any case, is .zelSQL or .zelSP.
bool FileScript(const std::string& percorso);

// The results pane's lines while a script runs: line 2 names the statement last
// started, line 3 the one last finished, the error block and the end follow.
using CRisultatiAggiornati = std::function<void(const std::vector<std::string>& righe)>;

// Runs `script` statement by statement inside one transaction of `conn`, which
// the script's COMMIT (ROLLBACK) lines end and open anew: the first failing
// statement stops the run and rolls back what its COMMITs had not kept;
// otherwise the transaction is committed. `righe` gets the pane's lines
// (`aggiornati` is told after each change). True when the whole script ran and
// was committed.
bool EseguiScript(zel::db::Connection& conn, std::string_view script, std::vector<std::string>& righe,
                  const CRisultatiAggiornati& aggiornati = {});

}  // namespace zelvora
