#pragma once
// Cash-basis VAT check: entries of a VAT register with no VAT-register line, and
// the recomputation of their lines from the due date they paid.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/db/Dataset.h"

namespace zelvora {

// The entries that belong to a VAT register and have no VAT-register line.
std::vector<int> CercaErroriIvaPerCassa(TSQLConnection& dati);

// A due date an entry paid, as the check lists it under the entry.
struct TScadenzaPagata {
    int ID_SCADFA = 0;
    int ID_PN = 0;  // the invoice's entry
    zel::TDateTime SCAD{};
    zel::Currency IMPOR;
    int PAGATO = 0;
};

// The due dates paid by entry `ID_PN`, first the one that drives the recomputation.
std::vector<TScadenzaPagata> ScadenzePagateDa(TSQLConnection& dati, int ID_PN);

struct TEsitoRicalcoloIva {
    std::vector<int> Ricalcolate;         // entries whose lines were stored
    std::vector<std::string> Saltate;     // printed or locked entries, left as they are ("N°reg ...")
    std::vector<std::string> SenzaScadenza;  // entries that paid no due date
};

// Recomputes and stores the VAT lines of the chosen entries, all in one transaction.
// A printed or locked entry is never rewritten: it is listed in Saltate.
TEsitoRicalcoloIva RigeneraRegistroIvaPerCassa(TSQLConnection& dati, TCartellaDati cartella, CLetturaAnno anno,
                                               const std::vector<int>& scelte);

// One entry as the cash-basis inspection shows it: the entry, its VAT lines, its due
// dates of the open year, and the VAT lines of the entries that paid them.
struct TIspezioneIvaPerCassa {
    zel::db::Dataset PN, REIV, SCADFA, PAGAMENTI;
};
TIspezioneIvaPerCassa LeggiIspezioneIvaPerCassa(TSQLConnection& dati, int ID_PN);

}  // namespace zelvora
