#pragma once
// The journal checks: each one query over the open year's database that lists the
// entries, lines or documents it finds wrong, with the message shown when it finds
// nothing, and the one repair that needs no other window (orphan lines).
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/DateTime.h"
#include "platform/db/Value.h"

namespace zelvora {

struct TColonnaControllo {
    const char* Campo;
    const char* Titolo;
    bool Conteggio = false;  // its footer counts the rows
};

// One check as its button shows it: a query whose first column is the key of what
// its rows name ("ID_PN" an entry, "ID_DOC" a document to post again), or (no
// query) the class of the window it opens.
struct TControlloPN {
    const char* Pulsante;
    const char* Sql;
    const char* Vuoto;
    std::vector<TColonnaControllo> Colonne;
    const char* Finestra = "";
};

// The checks in the order of their buttons.
const std::vector<TControlloPN>& ControlliPN();

struct TRisultatoControllo {
    std::vector<std::string> Campi;
    std::vector<std::vector<zel::db::Value>> Righe;
};

// Runs check `n` (its index in ControlliPN()); the fiscal year's dates bound where it asks.
TRisultatoControllo EseguiControlloPN(const TAmbienteRecord& amb, std::size_t n, zel::TDateTime inizio,
                                      zel::TDateTime fine);

// Posts document `idDoc` into the journal again (the posting's own messages); the
// entry's key, or 0 for no document.
int RigeneraScritturaPN(const TAmbienteRecord& amb, int idDoc);

// Deletes the journal lines whose entry no longer exists, in one transaction; how many.
int CancellaOrfaniPN(const TAmbienteRecord& amb);

}  // namespace zelvora
