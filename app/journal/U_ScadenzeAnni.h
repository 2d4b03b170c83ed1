#pragma once
// Due dates across fiscal years. While the user works on the previous year's
// database, a due date that is still open lives on in the current year's
// database as a copy (ANNO + 1, ID_SCADFA_OLD = its key there); TAnnoSeguente
// keeps the copies in step with what happens to their sources, and holds the
// already-paid checks that come before an entry's due dates are regenerated.
//
// Writes on the two databases run in two transactions committed in two phases
// (ConfermaDueAnni): both are prepared, then the open year's commits, then the
// following year's. A failure up to the second prepare undoes both; after it the
// engine has promised both commits, and a commit that still fails is reported.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/journal/U_Scadenze.h"

namespace zelvora {

// Whether a due date is settled is told by its PAGATO alone: ID_PN_SCADFA names
// the entry that settled it, and a due date reopened by hand still carries it.
bool ScadenzaPagata(const rSCADFA& s);

class TAnnoSeguente {
public:
    // `aperto`: the transaction on the open database. `seguente`: the one on the
    // current year's database when the open folder is the previous year, else
    // nullptr, and every following-year step is skipped.
    TAnnoSeguente(zel::db::Transaction& aperto, zel::db::Transaction* seguente) : aperto_(aperto), seguente_(seguente) {}

    // Working on the previous year.
    bool Attivo() const { return seguente_ != nullptr; }
    zel::db::Transaction& Aperto() { return aperto_; }

    // The copy of the due date ID_SCADFA of the open database, with its subject
    // first; RIF gets "(new)". True when a copy was written.
    bool AggiungiScadenzaAnnoSeguente(int ID_SCADFA);
    bool AggiungiScadenzaAnnoSeguente(const rSCADFA& sorgente);
    // Rewrites the copy from the source (ANNO, ID_SCADFA_OLD and IVA_PER_CASSA stay).
    bool AggiornaScadenzaAnnoSeguente(const rSCADFA& sorgente);
    // Updates the copy, or adds it when there is none.
    bool SincronizzaScadenzaAnnoSeguente(const rSCADFA& sorgente);
    void CancellaScadenzaAnnoSeguente(int ID_SCADFA);
    // The subject into CCC_OLD / FORN_OLD (ANNO 1) unless already there.
    void CopiaClienteAnnoSeguente(int ID_CLI);
    void CopiaFornitoreAnnoSeguente(int ID_FOR);

    // PAGATO of the copy (0 or 1); -1 without a copy; 0 when not working on the previous year.
    int LeggiPagatoScadenza(int ID_SCADFA);
    bool EsisteScadenzaAnnoSeguente(int ID_SCADFA);
    // The copy's PAGATO, and RIF "Modificato in anno precedente".
    bool AggiornaPagatoAnnoSeguente(int ID_SCADFA, int pagato);
    // 0: adds the copy when there is none, else reopens it; 1: marks it paid.
    bool PropagaPagatoAnnoSeguente(int ID_SCADFA, int pagato);
    // PAGATO of the due date in the open database (0 when it is gone).
    int PagatoScadenza(int ID_SCADFA);

    // The due date is settled here, or, working on the previous year, its copy
    // is settled in the following year. The one test of "paid" for every path
    // that replaces an entry's due dates.
    bool Pagata(const rSCADFA& s);
    // The entry's own due dates (ANNO 0) stored in the open database that are settled.
    std::vector<rSCADFA> ScadenzePagate(int ID_PN);
    // The entry has a settled due date: one of `righe` (as its editor holds
    // them) or, for a stored entry, one of those stored.
    bool ScritturaPagata(int ID_PN, const std::vector<rSCADFA>& righe);
    // ScadenzePagate is not empty; each paid copy is told to the user
    // ("Scadenza saldata nell'anno successivo !").
    bool ControllaScadenzaPagataAnnoSeguente(int ID_PN);
    // Deletes the entry's own due dates, and their copies in the following year.
    void CancellaScadenzeScrittura(int ID_PN);
    // The due dates that entry ID_PN of the open database settled are open again,
    // pointing at no entry (it is being deleted); working on the previous year,
    // their copies come back to the following year as a reopening brings them.
    void RiapriScadenzeSaldateDa(int ID_PN);

    // Replaces the due dates of entry `pn.ID_PN` by the instalments of its
    // payment term (written with new keys, and copied when working on the
    // previous year). Nothing is replaced, and false comes back, when one of the
    // present ones or its copy is paid: the caller tells the user to undo the
    // settlements first. `nuova`: the entry was inserted in this transaction, so it
    // has no due dates (nor copies) to look at or replace.
    bool RigeneraScadenzeScrittura(const TScritturaScadenze& pn, zel::Currency Imposta, zel::Currency Imponibile,
                                   zel::TDateTime DataInizio, bool nuova = false);

    // The due date of the open database (EScadenze when it is gone).
    rSCADFA LeggiScadenza(int ID_SCADFA);

private:
    zel::db::Transaction& aperto_;
    zel::db::Transaction* seguente_;
};

// Commits the two transactions of a unit of due-date work (`seguente` may be
// nullptr) in two phases. EScadenze("Scadenze non aggiornate nell'anno
// seguente\n...") when only the following year's final commit failed (it stays
// prepared, for the database administrator to resolve).
void ConfermaDueAnni(zel::db::Transaction& aperto, zel::db::Transaction* seguente);

// Runs `lavoro` over the open database (`aperto`) and, when `seguente` is given
// (the open folder is the previous year), the current year's, in transactions of
// their own committed by ConfermaDueAnni when it returns; any exception undoes
// both and goes on. Not inside an explicit transaction of `aperto` (it would wait
// on its own rows): std::logic_error.
void LavoroScadenze(TSQLConnection& aperto, TSQLConnection* seguente, const std::function<void(TAnnoSeguente&)>& lavoro);

// The current year's database when the open folder is the previous year (Anno1),
// else nullptr.
std::unique_ptr<TMyConn> ConnessioneAnnoSeguente(const TAmbienteDati& amb);

// The program's unit of due-date work: the main connection (the open folder)
// and, when that is the previous year, the current year's database.
void LavoroScadenze(const TAmbienteDati& amb, const std::function<void(TAnnoSeguente&)>& lavoro);
// The same unit of work on the database of fiscal-year folder `cartella`, which
// need not be the open one: that folder's database read-write and, when it is
// the previous year, the current year's beside it (the main connection when the
// current year is the one open). EScadenze("Errore collegamento ad Anno: ...")
// when a database cannot be opened, before anything is written.
void LavoroScadenze(const TAmbienteDati& amb, TCartellaDati cartella, const std::function<void(TAnnoSeguente&)>& lavoro);

// ---- the paid flag of a due date changed by the user (a grid's tick)

enum class TEsitoPagato {
    Nulla,       // the stored flag already says so
    Rifiutato,   // the copy is paid in the following year: the tick goes back
    Salda,       // settle it: the caller hands the due date to the collection/payment generator
    Recupera,    // reopen it: the caller asks TestoRecuperoScadenza, then RiapriScadenza
};
// `nuovo`: the flag the user set (empty = 0). "Scadenza già pagata nell'anno
// seguente" is shown when the tick is refused.
TEsitoPagato CambioPagatoScadenza(TAnnoSeguente& anni, int ID_SCADFA, int nuovo);

// The question before a due date is reopened.
std::string TestoRecuperoScadenza(const std::string& soggetto, const std::string& ndoc, const std::string& datdoc,
                                  const std::string& impor);

// Reopening a settled due date: the settling entry to open for the user (> 0),
// or 0 when there is none to open ("Bisogna cancellare manualmente la scrittura
// che definisce il pagamento" is shown for one settled without an entry).
// Working on the previous year, the copy is reopened (or added again).
int RecuperaScadenza(TAnnoSeguente& anni, int ID_SCADFA);

// The user's answer to TestoRecuperoScadenza carried out: the due date is
// reopened either way; with `recupera` its settling entry is returned as
// RecuperaScadenza returns it (the copy in the following year reopened too).
int RiapriScadenza(TAnnoSeguente& anni, int ID_SCADFA, bool recupera);

}  // namespace zelvora
