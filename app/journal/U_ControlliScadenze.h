#pragma once
// The due-date consistency checks of the ledger options: groups of duplicated
// due dates and their deletion, and the dates of unpaid instalments against
// those their payment terms give now. A settled due date, or one with a
// settling entry, is never deleted nor redated here.
#include <functional>
#include <string>
#include <vector>

#include "app/records/recPNCONT.h"
#include "platform/core/Currency.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// Due dates with the same date, amount, subject, kind, document number and date.
struct TGruppoDoppi {
    int Conteggio = 0;
    TDataNull SCAD, DATDOC;
    zel::Currency IMPOR;
    int ID_CHI = 0, CF = 0;
    std::string NDOC;
};
std::vector<TGruppoDoppi> GruppiDoppi(zel::db::Transaction& tr);
// The members of a group (none when its document number or date is empty).
std::vector<rSCADFA> MembriDoppi(zel::db::Transaction& tr, const TGruppoDoppi& g);
// "Cancella scadenza" on member ID_SCADFA of `g`: the refusal, or empty once deleted.
std::string CancellaDoppio(zel::db::Transaction& tr, const TGruppoDoppi& g, int ID_SCADFA);
// "Cancella doppi": one member of each group stays (a settled one when there is
// one); the others go, but never a settled one. The number deleted.
int CancellaDoppi(zel::db::Transaction& tr);

// One stored instalment of an entry beside the date its payment term gives now.
struct TRigaDate {
    int ID_SCADFA = 0;  // 0: the term now gives more instalments than are stored
    int ID_PN = 0, NREG = 0, ID_PAG = 0, PAGATO = 0;
    TDataNull DATREG, DATDOC, SCAD, SCAD_CALC;
    std::string PAGAME, DOCUMENTO;
    bool DIF = false;
};
// The instalments of the entries whose stored dates differ from the recomputed ones.
std::vector<TRigaDate> ControllaDateScadenze(zel::db::Transaction& tr);
// "Correggi": the recomputed date into an unpaid instalment; the refusal for a
// paid one ("Non posso cambiare la data a una scadenza già incassata/pagata !"),
// empty otherwise (also when there is nothing to correct).
std::string CorreggiDataScadenza(zel::db::Transaction& tr, TRigaDate& r);

// ---- the ledger against the account cards

// The year's opening entries are posted (causal 5 on the fiscal year's first day).
bool ScrittureAperture(zel::db::Transaction& tr, zel::TDateTime inizio);
// The open due dates of a subject (kind `CF`, 0 customer, 1 supplier).
zel::Currency TotaleScadenzario(zel::db::Transaction& tr, int CF, int ID_CHI);
// Debits and credits of an account's journal lines.
struct TSommeConto {
    zel::Currency D, A;
};
TSommeConto SommeConto(zel::db::Transaction& tr, const std::string& CCO);
// The balance that the open due dates must equal: customers debit minus credit,
// suppliers credit minus debit, the previous year's sums added while its
// closing has no opening entries here.
zel::Currency SaldoConto(int CF, TSommeConto anno, TSommeConto precedente);

struct TRigaControllo {
    int ID_CHI = 0, CF = 0;
    std::string SOTTOCONTO, SOGGETTO;
    zel::Currency SCADENZARIO, SCHEDA_CONTABILE;
};
// Every customer (CF 0) or supplier (1) whose open due dates differ from its
// account's balance. `precedente` gives the previous year's sums of an account
// (nothing when the opening entries are posted); `avanzamento` done and in all.
std::vector<TRigaControllo> ControlloScadenzario(
    zel::db::Transaction& tr, int CF, const std::function<TSommeConto(const std::string&)>& precedente,
    const std::function<void(int fatti, int totale)>& avanzamento = nullptr);

// The quick filter of the card and the due dates: "Mostra tutto" (item 0) shows
// everything, "Aperture" (1) the opening lines and the carried due dates, any
// later item the lines of that document number. Applied to the rows in code.
struct TFiltroVeloce {
    int Voce = 0;
    std::string Documento;
    bool Scheda(const std::string& DESCON, const std::string& NDOCALFA) const;
    bool Scadenza(int DERIVA_ANNO, const std::string& NDOC) const;
};

}  // namespace zelvora
