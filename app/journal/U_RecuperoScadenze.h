#pragma once
// The recovery of the previous year's due dates: the open year's ledger compared
// with the year before's, every difference sorted into one of six lists, and the
// repairs of the rows the user ticks. Both years are read through P_SCADENZIARIO.
#include <functional>
#include <string>
#include <vector>

#include "app/journal/U_ScadenzeAnni.h"

namespace zelvora {

// One row of a list: a due date as P_SCADENZIARIO gives it (ANNO its DERIVA_ANNO).
struct TRigaRecupero {
    rSCADFA R;
    std::string CHI, SOGGETTO;
    int STATO = 0;
    bool Seleziona = false;
};

struct TListeRecupero {
    std::vector<TRigaRecupero> NonPresente;        // 1: previous-year rows missing here
    std::vector<TRigaRecupero> PagatoPrecedente;   // 2: paid there, open here
    std::vector<TRigaRecupero> Cancellato;         // 3: carried here, their origin gone
    std::vector<TRigaRecupero> Diversi;            // 4: the copy here differs
    std::vector<TRigaRecupero> PagatoEntrambi;     // 6: paid in both years
    std::vector<TRigaRecupero> Acconti, AccontiDettaglio;  // carried into more than one row here
};

// The copy here and its source differ in ID_PN, SCAD, CF, IMPOR, ID_CHI, ID_AGE,
// NPROT, NDOC, DATDOC, ID_PAG or IVA_PER_CASSA (RIF, CP, ID_BAN, PAGATO do not count).
bool DatiDiversi(const rSCADFA& precedente, const rSCADFA& copia);

// "Ricerca scadenze": restores missing links in the open year (`aperto`: a
// carried row without one keeps its own key), then fills the lists from the
// previous year (`precedente`). `avanzamento` gets rows done and rows in all.
TListeRecupero RicercaScadenze(zel::db::Transaction& aperto, zel::db::Transaction& precedente,
                               const std::function<void(int fatte, int totale)>& avanzamento = nullptr);

enum class TAzioneRecupero { Importa, CancellaCollegate, CancellaPerChiave, Riconcilia };

// Runs the action on the ticked rows of `lista`, one statement per row on the open
// year (`anni.Aperto()` is the previous year's database, `anni` copies subjects
// into the open one, `aperto`). Rows done leave the list; a row whose statement
// failed stays, and its message comes back.
std::vector<std::string> EseguiRecupero(TAzioneRecupero azione, std::vector<TRigaRecupero>& lista,
                                        zel::db::Transaction& aperto, TAnnoSeguente& anni);

}  // namespace zelvora
