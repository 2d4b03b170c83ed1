#pragma once
// The due-date ledger's rules: the list of due dates by the seven filters of
// P_SCADENZIARIO, the alignment of customers' due dates to their entries, the
// ledger's maintenance, an advance on one due date, the spreading of a total
// collected from a subject over its open due dates, and the manual due date.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "platform/core/Currency.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The ledger's filters; an empty one does not filter.
struct TFiltriScadenzario {
    std::optional<int> ID_AGE, ID_PAG, ANNO, MESE, CF, PAGATO, ID_CHI;
};

// The ledger's rows (every column of P_SCADENZIARIO), ordered by due date.
zel::db::Dataset LeggiScadenzario(zel::db::Transaction& tr, const TFiltriScadenzario& f);

// A customer's due date of the year follows the subject of its entry.
void AllineaSoggettoScadenze(zel::db::Transaction& tr);

// The years of the due dates, ascending; the payment terms in use (key, name).
std::vector<int> AnniScadenze(zel::db::Transaction& tr);
std::vector<std::pair<int, std::string>> PagamentiInUso(zel::db::Transaction& tr);

// "Manutenzione Scadenzario": agents, the entries' data, zero amounts, orphans,
// PAGATO -1 and stale collection links, in the caller's transaction.
void ManutenzioneScadenzario(zel::db::Transaction& tr);

// An advance on a due date of amount `importo`: the message refusing it, or
// empty. Accepted: not zero, the due date's sign, at most its amount.
std::string ControllaAcconto(zel::Currency importo, zel::Currency acconto);

// One open due date of the spreading window.
struct TRigaSaldo {
    int ID_SCADFA = 0;
    zel::Currency IMPOR;
    zel::Currency Soldi;  // assigned now
    bool Includi = true;
    bool ED = false, IC = false;  // deferred VAT, cash-basis VAT
};

// The absolute total of the included credit notes.
zel::Currency TotaleNoteCredito(const std::vector<TRigaSaldo>& righe);
// Spreads `totale` (plus the included credit notes) over the included rows in
// their order (oldest first); false when there is nothing to spread.
bool SpalmaIncasso(std::vector<TRigaSaldo>& righe, zel::Currency totale);
// The settlements the spreading asks: one list of the ordinary rows, then one
// of its own for every deferred-VAT or cash-basis row (each settled once).
std::vector<std::vector<std::pair<int, zel::Currency>>> GruppiSaldo(const std::vector<TRigaSaldo>& righe);
// The open due dates of a subject, oldest first (working on the previous year,
// those whose copy in the following year is open too).
std::vector<TRigaSaldo> ScadenzeAperteSoggetto(TAnnoSeguente& anni, TCartellaDati cartella, int CF, int ID_CHI,
                                               const CLetturaAnno& anno);

// "Incasso\Pagamento": 1 or -1; the amount takes its absolute value times it.
zel::Currency SegnoScadenzaManuale(zel::Currency importo, int incassoPagamento);
// The messages refusing a manual due date ("Manca la data di scadenza !",
// "Manca l'importo della scadenza !"), empty when it can be saved.
std::vector<std::string> ControllaScadenzaManuale(const rSCADFA& s);
// Writes a due date changed in its own window, or a new manual one (a new key,
// no journal entry, ANNO 0), and its copy in the following year. A settled due
// date keeps its amount (EScadenze: reopen it first). Its key.
int SalvaScadenza(TAnnoSeguente& anni, rSCADFA& s);
// Refreshes the copies of the subjects of carried due dates (CCC_OLD, FORN_OLD,
// BAN_OLD, AGENTI_OLD of the open year `tr`, folder `cartella`) from the database
// each comes from: `anno(n, leggi)` runs `leggi` on the database n years back and
// is false when it cannot be opened (that year is skipped). Years beyond the
// ninth folder are not read. `stato` gets the text of the year being read.
void ImportaDati(zel::db::Transaction& tr, TCartellaDati cartella,
                 const std::function<bool(int n, const std::function<void(zel::db::Transaction&)>& leggi)>& anno,
                 const std::function<void(const std::string&)>& stato);

// "Dettaglio scadenza": one due date followed through the year databases.
struct TRigaSchedaScadenza {
    std::string NREG, NPROT, CAUSALE, NDOCALFA;
    TDataNull DATREG, DATDOC;
    zel::Currency DARE, AVERE;
    int ID_PN = 0;
};
struct TRigaDettaglio {
    TCartellaDati CARTELLA = 0;  // the folder the row was read from
    rSCADFA R;                   // ANNO: its DERIVA_ANNO
    std::string SOGGETTO;
    std::vector<TRigaSchedaScadenza> Scheda;  // the subject's account card in that year
};
struct TDettaglioScadenza {
    std::string CCON, CHI;
    std::vector<TRigaDettaglio> Righe;
};
// The due date K of the open year (`tr`, folder `cartella`) with its sister
// instalments, or, for a carried one, the open year's rows of the same origin
// and the rows it was carried from in the older years (read through `anno`,
// which raises for a year out of reach: that year is skipped).
TDettaglioScadenza DettaglioScadenza(zel::db::Transaction& tr, TCartellaDati cartella, int K, const CLetturaAnno& anno);

// Deletes a due date that is open: a settled one is reopened first (EScadenze).
void CancellaScadenzaAperta(TAnnoSeguente& anni, int ID_SCADFA);

}  // namespace zelvora
