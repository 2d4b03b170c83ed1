#pragma once
// Rules of the payment-term and VAT-rate cards: the instalments a term gives
// (dates and amounts, as the card's test page shows them), the limits of the
// month-end day and of VAT percentages, the built-in rate, and the split of an
// entry's non-deductible VAT over cost accounts.
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TDbPagamenti;

// The fields of a payment term the due-date computation reads.
struct TRegolaPagamento {
    int RATE = 1, PAGIVA = 0;
    int INIZ_GG = 0, INIZ_MM = 0, INIZ_FM = 0, INIZ_FM_GG = 0;
    int INT_GG = 0, INT_MM = 0, INT_FM = 0, INT_FM_GG = 0;
    int SC_AGO_GG = 0, SC_AGO_MM = 0, SC_NAT_GG = 0, SC_NAT_MM = 0;
    static TRegolaPagamento Da(const TDbPagamenti& p);
};

struct TRata {
    zel::TDateTime Data;
    zel::Currency Importo;
};

// The instalments of `regola` for a document of `data` with taxable `imponibile`
// and VAT `iva`: PAGIVA 0 spreads both over the instalments, 1 spreads the
// taxable and adds the VAT to the first, 2 gives the VAT alone to the first and
// spreads the taxable over the others; the first instalment of a spread takes
// its rounding difference; any other PAGIVA gives instalments of 0. A single
// instalment is taxable + VAT, and takes INIZ_FM_GG even without INIZ_FM.
// Amounts are rounded to cents. No instalment for RATE 0.
std::vector<TRata> CalcolaScadenze(const TRegolaPagamento& regola, zel::TDateTime data, zel::Currency imponibile,
                                   zel::Currency iva);

// The August and Christmas moves of one due date.
zel::TDateTime SpostaScadenza(const TRegolaPagamento& regola, zel::TDateTime d);

// The "Aggiungi alla scadenza n° giorni" box: 0 to 28.
int LimitaGiornoFineMese(int v);

// "% Iva" and "% di indetraibilità": the absolute value, at most 100.
zel::Currency LimitaPercentualeIva(zel::Currency v);

// The built-in rate that keeps the item's own rate: it can be neither changed nor deleted.
constexpr int kIvaArticolo = 7;
inline bool AliquotaBloccata(int idIva) { return idIva == kIvaArticolo; }

// The live VAT rates and whether each is offered for items (the drawer).
struct TIvaArticoli {
    int ID_IVA = 0;
    std::string IV_A;
    zel::Currency ALIVA;
    bool ARTICOLI = false;
};
std::vector<TIvaArticoli> AliquotePerArticoli(TSQLConnection& Dati);
// Writes the ticks, in one transaction.
void SalvaAliquotePerArticoli(TSQLConnection& Dati, const std::vector<TIvaArticoli>& righe);

// ---- non-deductible VAT
// One line of a journal entry as the distribution reads and writes it.
struct TRigaIndetraibile {
    std::string DES, CCO;
    zel::Currency CIFRA, DARE, AVERE;
    char DARAV = 'D';
    std::string A;  // "II" on the lines a distribution wrote
};

// The marker of the lines a distribution writes.
inline constexpr const char* kMarcatoreIndetraibile = "II";

// The cost candidates of an entry: line 2 always, then from line 4 on the lines
// not written by a distribution whose account has 6 characters beginning with
// '9' and whose amount is not 0. Indexes into `righe` (0-based).
std::vector<std::size_t> CandidatiIndetraibile(const std::vector<TRigaIndetraibile>& righe);

// The proposal: a line on the VAT line (line 3) giving back `ivaIndet`, then one
// line per cost with its share of `ivaIndet` in proportion to its amount, the last
// one taking the rounding difference. Empty when the costs add up to 0.
std::vector<TRigaIndetraibile> RipartisciIndetraibile(zel::Currency ivaIndet, const TRigaIndetraibile& rigaIva,
                                                      const std::vector<TRigaIndetraibile>& costi);

// Removes the lines of an earlier distribution and appends the proposal, marked.
void ApplicaIndetraibile(std::vector<TRigaIndetraibile>& righe, const std::vector<TRigaIndetraibile>& proposta);

}  // namespace zelvora
