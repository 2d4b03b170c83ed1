#pragma once
// The takings of a register's day posted to the journal: the day's receipt lines
// split by VAT rate, the payments split onto the accounts of their payment kinds,
// and the register's takings causal giving the revenue and VAT accounts by the
// position of its rows (1st takings, 2nd revenue, 3rd VAT).
//
// The entry is written by the journal's own writer (ScriviScrittura: numbers,
// balance check, rows) together with its link row in CHIUSURE_CASSA, in one
// transaction: either both are there or neither. A day already linked to an
// entry that exists is refused, so the same receipts are never posted twice.
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// A row of the list of closures (procedure ELENCO_CHIUSURE_CASSA).
struct TChiusuraCassa {
    int ID_NOMEDOC = 0;
    zel::TDateTime DATDOC{};
    std::string NOMEDOC;
    int ID_CHIUSURE_CASSA = 0, ID_PN = 0, NREG = 0;
    std::optional<zel::TDateTime> DATREG;
    std::string DESCON, INFO;
    int PN_ID_PN = 0, STATO = 0;
    zel::Currency TOTALEGIORNO;
    int ID_CAUS = 0;
};

std::vector<TChiusuraCassa> ElencoChiusure(zel::db::Transaction& tr, int ID_TIPODOC = 11);

// The figures of a register's day that its saved receipts give: their number and
// total (the fiscal closure of a till with no register, which prints none).
struct TScontriniGiorno {
    int Numero = 0;
    zel::Currency Totale;
};
TScontriniGiorno ScontriniGiorno(zel::db::Transaction& tr, zel::TDateTime giorno, int ID_NOMEDOC);

// One VAT rate of a day's receipt lines; IMPONIBILE + IMPOSTA = IMPORTO.
struct TIvaCorrispettivi {
    int ID_IVA = 0;
    std::string IV_A;
    zel::Currency ALIVA, IMPORTO, IMPOSTA, IMPONIBILE;
};

// The day's receipt lines of the register by VAT rate, in rate order.
std::vector<TIvaCorrispettivi> CaricaIva(zel::db::Transaction& tr, zel::TDateTime giorno, int ID_NOMEDOC);

struct TRigaCorrispettivi {
    std::string DARAV, CCO, DES;
    zel::Currency CIFRA;
    zel::Currency DARE() const { return DARAV == "D" ? CIFRA : zel::Currency(); }
    zel::Currency AVERE() const { return DARAV == "D" ? zel::Currency() : CIFRA; }
};

// The prepared entry; only CAUSALE is the user's to change.
struct TScritturaCorrispettivi {
    int ID_CAUS = 0, RIVA = 0;
    std::string CAUSALE, REGISTRO_IVA;
    zel::TDateTime DATREG{}, DATDOC{};
    std::vector<TRigaCorrispettivi> PNCONT;
    std::vector<TIvaCorrispettivi> REIV;
    zel::Currency TotDARE() const;
    zel::Currency TotAVERE() const;
    bool Pareggia() const;
};

// The entry of a closure row from its VAT breakdown: header from the causal,
// one takings line per payment account (payments without an account, and the
// whole gross amount when the day has no payments, on the causal's first
// account), then the revenue and the VAT lines. EScritturaPN (the message of
// CausaleCorrispettiviIncompleta) when the causal lacks any of its three accounts.
TScritturaCorrispettivi GeneraScrittura(const TAmbienteRecord& amb, const TChiusuraCassa& chiusura,
                                        const std::vector<TIvaCorrispettivi>& iva);

// Why a takings causal cannot post a day: it does not exist, a row of its first
// three names an account the chart lacks, or it has fewer than three rows; each
// message names the window where it is mended. Empty when it can.
std::string CausaleCorrispettiviIncompleta(zel::db::Transaction& tr, int ID_CAUS, const std::string& descrizione);

// Writes the entry (lines of amount 0 left out) and links the closure to it in
// one transaction; on success the closure row shows the entry (STATO 1, "Fatto").
// Raises EScritturaPN with the user's message when refused (day already posted,
// nothing to post, unbalanced, a line without account), or the database's error;
// then nothing is written and the row is unchanged.
void SalvaScrittura(TSQLConnection& dati, TScritturaCorrispettivi& s, TChiusuraCassa& chiusura);

}  // namespace zelvora
