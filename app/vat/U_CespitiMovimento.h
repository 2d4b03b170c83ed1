#pragma once
// The movements of one asset as its movement window enters them: a single row
// typed in (read, proposed from the next instalment, saved), a purchase of
// several units, and a sale of unsold purchases prepared as sale, fund and
// gain-or-loss rows that the sale preview writes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Lire typed in, in euros: 1 euro = 1936.27 lire, rounded to cents.
zel::Currency LireInEuro(std::int64_t lire);

// One AMMORTAMENTO row as the window edits it.
struct TMovimentoCespite {
    int ID_AMM = 0;  // 0: new
    int ID_CES = 0;
    int ID_OP = 0;
    std::optional<zel::TDateTime> DATA, DATADOC;
    std::string DESCRIZIONE, MATRICOLA, NOTE, NUMDOC, SOGGETTO;
    zel::Currency PERC, VARIAZIONE_IMPORTO, ACC_ESERCIZIO, UTILIZZAZIONE, IMP_NON_AMM;
    std::int64_t VARIAZIONE_IMPORTO_LIRE = 0, ACC_ESERCIZIO_LIRE = 0, UTILIZZAZIONE_LIRE = 0, IMP_NON_AMM_LIRE = 0;
    int RATA = 0, ANNO = 0, ID_CHI = 0;
};

std::optional<TMovimentoCespite> LeggiMovimento(zel::db::Transaction& tr, int ID_AMM);
// The distinct non-empty serial numbers of the asset's movements.
std::vector<std::string> MatricoleCespite(zel::db::Transaction& tr, int ID_CES);

// Operation 3 chosen: the row becomes the asset's next instalment (RATA 1);
// false when the asset has none.
bool ProponiAmmortamento(zel::db::Transaction& tr, TMovimentoCespite& m);
// An instalment row turned into another operation loses its instalment.
void TogliAmmortamento(TMovimentoCespite& m);

// Writes the row (a new one takes its key from ID_AMMORTAMENTO) and the asset's
// running value and fund. Returns the key.
int SalvaMovimento(zel::db::Transaction& tr, TMovimentoCespite& m);

// A movement's description or note ("DESCRIZIONE", "NOTE") as typed in the register's grid.
void ImpostaTestoMovimento(zel::db::Transaction& tr, int ID_AMM, const std::string& campo, const std::string& testo);

// One unit of a purchase.
struct TRigaAcquisto {
    std::string DESCRIZIONE, MATRICOLA, NOTE;
    zel::Currency VARIAZIONE_IMPORTO, IMP_NON_AMM;
    std::int64_t VARIAZIONE_IMPORTO_LIRE = 0, IMP_NON_AMM_LIRE = 0;
};
// One purchase movement per unit with a description and a value, dated and
// documented as the header; then the asset's running value and fund. Returns
// how many were written.
int SalvaAcquisti(zel::db::Transaction& tr, const TMovimentoCespite& testata, const std::vector<TRigaAcquisto>& righe);

// A purchase still unsold (operation 1, no sale movement), with the depreciation
// charged on it since its date, its residual and the price proposed (the residual).
struct TAcquistoVendibile {
    int ID_AMM = 0;
    zel::TDateTime DATA{};
    std::string DESCRIZIONE, MATRICOLA, NOTE, NUMDOC, SOGGETTO;
    std::optional<zel::TDateTime> DATADOC;
    zel::Currency VARIAZIONE_IMPORTO, AMMORTIZZATO, RESIDUO, PREZZO;
    bool VENDI = false;
    zel::Currency PLU_MIN() const { return PREZZO - RESIDUO; }
};
std::vector<TAcquistoVendibile> AcquistiVendibili(zel::db::Transaction& tr, int ID_CES);

// A row of the sale preview: "VE" the sale of the purchase OLD_ID_AMM, "AM" the
// fund it releases, "PM" the gain (positive) or loss (negative).
struct TRigaVenditaPreview {
    std::string OP;
    int OLD_ID_AMM = 0;
    int ID_CES = 0, ID_OP = 0;
    std::optional<zel::TDateTime> DATA, DATADOC;
    std::string DESCRIZIONE, MATRICOLA, NUMDOC, SOGGETTO;
    zel::Currency VARIAZIONE_IMPORTO, UTILIZZAZIONE;
    int ID_CHI = 0;
};
// The preview rows of the ticked purchases, in list order: for each a sale row,
// a fund row when something was depreciated and a gain-or-loss row when the
// price differs from the residual. For prices and depreciation not negative the
// three add up to minus the purchase value.
std::vector<TRigaVenditaPreview> RigheVendita(const TMovimentoCespite& testata,
                                              const std::vector<TAcquistoVendibile>& acquisti);
// Writes the preview rows (a sale and a fund row always as a decrease; rows of
// another kind skipped), marks each sold purchase with its sale movement, then
// the running value and fund of every asset touched.
void SalvaVenditaPreview(zel::db::Transaction& tr, const std::vector<TRigaVenditaPreview>& righe);

}  // namespace zelvora
