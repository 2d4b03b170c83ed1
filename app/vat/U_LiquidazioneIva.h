#pragma once
// The periodic VAT settlement: one LIQUIDAZIONE_IVA row per period (found by its
// bounds), created or refreshed by every extraction of the period and recomputed
// whenever one of its inputs changes. Amounts are fixed-point; database errors
// reach the caller.
#include <optional>
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TOpzIva;

inline constexpr const char* LabIvaPeriodoDebito = "Iva periodo a Debito";
inline constexpr const char* LabIvaPeriodoCredito = "Iva periodo a Credito";
inline constexpr const char* LabIvaTotaleCredito = "Iva Totale a Credito";
inline constexpr const char* LabDebitoSuccessiva = "Debito da portare alla liquidazione successiva";

#define ZEL_REC_LIQUIDAZIONE_IVA(X, S)                                                                          \
    X(ID_LIQUIDAZIONE_IVA, Intero, 0) X(PERIODO, Testo, 50) X(DAL, Data, 0) X(AL, Data, 0) X(TIPO, Testo, 1)     \
    X(IVA_VENDITE, Valuta, 0) X(IVA_CORRISPETTIVI, Valuta, 0) X(IVA_ACQUISTO, Valuta, 0)                        \
    X(DEBITO_PREC, Valuta, 0) X(CREDITO_PREC, Valuta, 0) X(ALTRI_CREDITI, Valuta, 0)                           \
    X(DES_ALTRI_CREDITI, Testo, 50) X(PERC_INTERESSE, Valuta, 0) X(MAX_IVA, Valuta, 0) X(PRORATA_PERC, Breve, 0) \
    X(IVA_DEBITO_PERIODO, Valuta, 0) X(IVA_CREDITO_PERIODO, Valuta, 0) X(IVA_TOT_PERIODO, Valuta, 0)            \
    X(LAB_IVA_PERIODO, Testo, 50) X(DEBITO_TOTALE, Valuta, 0) X(CREDITO_TOTALE, Valuta, 0)                      \
    X(IVA_TOTALE, Valuta, 0) X(LAB_IVA_TOTALE, Testo, 50) X(INTERESSI, Valuta, 0) X(IVA_PAGARE, Valuta, 0)      \
    X(ANNOTAZIONI, Testo, 1000) X(INIZIO_PAG, Intero, 0) X(FINE_PAG, Intero, 0) X(ID_REG, Intero, 0)

struct TLiquidazioneIva {
    ZEL_REC_CAMPI(ZEL_REC_LIQUIDAZIONE_IVA)
    // PERIODO + " " + DAL + " - " + AL.
    std::string titolo() const;
};

// Recomputes the derived columns from V = IVA_VENDITE, C = IVA_CORRISPETTIVI,
// A = IVA_ACQUISTO, the carried amounts, the other credits, the interest
// percentage (quarters only) and MAX_IVA. The interest is IVA_TOTALE times
// PERC_INTERESSE / 100 (the quotient held with four decimals), to cents with
// halves away from zero.
void CalcolaLiquidazione(TLiquidazioneIva& L);

// The three sums of IMPOSTA_DET of LIQUIDAZIONE_RIEPILOGO(DAL, AL): register
// types 2 and 4 (sales), 1 (purchases), 3 (receipts); none counts as 0. The work
// tables must hold the period's extraction (same connection).
struct TSommeIva {
    zel::Currency Vendite, Acquisti, Corrispettivi;
};
TSommeIva SommeLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);
zel::Currency IvaAcquistiLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);

// The settlement row of the period, when there is one.
std::optional<TLiquidazioneIva> LeggiLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);

// Writes the row (a new key from ID_LIQUIDAZIONE_IVA when it has none).
void SalvaLiquidazione(zel::db::Transaction& tr, TLiquidazioneIva& L);

// What the extraction knows of the period chosen.
struct TPeriodoIva {
    zel::TDateTime Dal, Al;
    std::string Periodo;  // the caption of the period
    char Tipo = 'M';      // "M" month, "T" quarter, "I" whole fiscal year, "S" chosen range
};
// The VAT options the settlement takes.
struct TOpzioniLiquidazione {
    zel::Currency PercInteressiTri, MaxIvaDebito;
};
TOpzioniLiquidazione OpzioniLiquidazione(const TOpzIva& o);

// What the period before `periodo` (a month or a quarter: the row that ends the
// day before it starts) leaves to it: its total credit, or its debt when captioned
// to be carried (not above MAX_IVA). None without such a row.
struct TRiportoLiquidazione {
    zel::Currency Debito, Credito;
};
std::optional<TRiportoLiquidazione> RiportoPrecedente(zel::db::Transaction& tr, const TPeriodoIva& periodo);

// The caption of IVA_PAGARE: "Iva da pagare", "Iva a credito" for a credit (the
// amount is the credit), "Iva da riportare" for a debt carried to the next period.
std::string EtichettaIvaPagare(const TLiquidazioneIva& L);

// Creates or refreshes the period's row after its extraction: the sums, the type,
// the interest percentage (the option for a quarter not ending in December,
// else none), MAX_IVA (the option when still 0); the carried amounts from the
// previous period while the row carries none, else they stay, as other credits,
// notes and prorata do. Recomputes and saves; returns the row.
TLiquidazioneIva AggiornaLiquidazione(zel::db::Transaction& tr, const TPeriodoIva& periodo, const TOpzioniLiquidazione& o);

// A prorata typed by the user: stored at once, the purchases VAT read again (the
// database applies the prorata), recomputed and saved.
void CambiaProrata(zel::db::Transaction& tr, TLiquidazioneIva& L, int prorata);

}  // namespace zelvora
