#pragma once
// The one way a journal entry reaches the database: its numbers and its rows.
//
// Numbers are taken on the database the entry is written to, inside the caller's
// transaction, so a rolled-back save gives them back and two workstations never
// draw the same one: registration numbers from INC_NREG, protocol numbers from
// NUM_PROTOCOLLO on the counter of the register (REGISTRI_IVA.P_NPROT, or the
// register itself when it has none). No counter ever moves backwards.
//
// ScriviScrittura checks the entry first (VerificaScrittura) and only then
// writes head, lines, VAT lines and due dates; rows of the entry that are no
// longer in the record are deleted, but a paid due date is never replaced.
#include <functional>
#include <stdexcept>
#include <string>

#include "app/core/U_ZelFunctionIva.h"
#include "app/records/recPN.h"

namespace zelvora {

class TAnnoSeguente;

// A journal entry refused: the text is the user's message, in Italian.
class EScritturaPN : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};


// The register row an entry needs: kind and the register whose counter it uses.
struct TRegistroIvaPN {
    int ID_REG = 0;
    std::string REGISTRO;
    int TIPO = static_cast<int>(riNone);  // REGISTRI_IVA.TIPO, a TRegIva
    int NPROT = 0;    // the protocol the next entry takes
    int P_NPROT = 0;  // the register whose counter is used (itself when 0)
    int Numeratore() const { return P_NPROT > 0 ? P_NPROT : ID_REG; }
};

// The register `riva` (ID_REG 0 when there is none).
TRegistroIvaPN LeggiRegistroIva(zel::db::Transaction& tr, int riva);

// The next registration number of the journal; consumed.
int NuovoNREG(zel::db::Transaction& tr);
// The registration number a new entry shows before it is saved (not consumed).
int NREGProvvisorio(zel::db::Transaction& tr);
// The next protocol number of register `riva`'s counter; consumed. Raises
// EScritturaPN when the register does not exist.
int NuovoProtocollo(zel::db::Transaction& tr, int riva);
// The protocol a new entry of register `riva` shows before it is saved.
int ProtocolloProvvisorio(zel::db::Transaction& tr, int riva);

// Every line with a negative amount goes to the other side with its absolute
// value; the side is upper-cased.
void NormalizzaRighe(rPN& pn);
// The entry's checks before any write: every line with an amount has a side
// ("D" or "A") and a sub-account, and debits equal credits once each sum is
// rounded to cents. Raises EScritturaPN with the message.
void VerificaScrittura(const rPN& pn);

struct TOpzioniScrittura {
    // A new entry always takes its protocol from the register's counter; an
    // existing one only when it has none. Entries on other registers keep NPROT.
    bool NumeraProtocollo = true;
    // Due dates of the entry no longer in the record are deleted (paid ones refuse).
    bool SostituisciScadenze = true;
    // The login may change locked entries and the lock itself (PotereBloccoPN).
    bool PotereBlocco = false;
    // The unit of due-date work the entry is written in (its Aperto() is the
    // transaction given to ScriviScrittura): working on the previous year, the
    // paid check looks at the copies and the copies follow the due dates.
    // Without one, the open database alone.
    TAnnoSeguente* Anni = nullptr;
};

// Verifies, numbers (a new entry: key, NREG, and the protocol on a purchases
// register) and writes the entry with its rows in `tr`. The due dates take the
// entry's columns (DatiScritturaInScadenza, their agent stays). A stored entry printed in the journal book is never
// rewritten, one printed in the VAT register keeps its VAT lines, and both
// print flags stay as stored; a locked one (or a change of the lock) needs PotereBlocco.
// Returns the entry's key. Raises EScritturaPN (refused) or
// the database's error; the caller's transaction then rolls everything back.
int ScriviScrittura(zel::db::Transaction& tr, rPN& pn, const TOpzioniScrittura& opz = {});

// The number the next document of type `idNomeDoc` takes, written with its
// series characters as its numbering places them (PRE_POST 0 after, 1 before);
// empty when the type has no numbering. Consumes nothing.
std::string ProssimoNumeroDocumento(zel::db::Transaction& tr, int idNomeDoc);
// A document of type `idNomeDoc` was booked with number `testo` ("FT 12"): its
// numbering moves past that number (13), never back; a text with no number in
// it takes one step. Nothing for a type without numbering.
void AvanzaNumerazioneDocumento(zel::db::Transaction& tr, int idNomeDoc, const std::string& testo);

// Why an entry with these print flags cannot be deleted (the user's message);
// empty when it can.
std::string DivietoEliminazione(int STAMPATO, int STAMIVA);

// Why an entry with a settled due date cannot be deleted (the user's message).
inline constexpr const char* kScritturaConScadenzePagate =
    "Impossibile Eliminare questa scrittura perchè ha delle scadenze già pagate: cancellare prima le scritture dei "
    "pagamenti, o riaprire le scadenze";

// Deletes entry `idPn` on the open database of `anni` (the database removes its
// lines, VAT lines and own-year due dates); the due dates it settled are open
// again. Refused (EScritturaPN) for an entry printed in the journal book or in the
// VAT register, for a locked one when `potereBlocco` is false, and for one with a
// settled due date (here, or its copy in the following year).
void EliminaScrittura(TAnnoSeguente& anni, int idPn, bool potereBlocco);

// The login's right to change and delete locked entries: the database owner and
// SYSDBA, or a login that holds the role ZEL_BLOCCO_PN. A failed check is no right.
bool PotereBloccoPN(zel::db::Transaction& tr);

}  // namespace zelvora
