/*
 * Keeps one settlement row per period and works out its debts, credits, interest and captions.
 * AggiornaLiquidazione is the main path: it sums the extracted work tables, reads or starts the
 * row, brings in the previous period's balance, recomputes and saves. CambiaProrata takes a
 * shorter path for a single changed input. The total's caption is more than display text, because
 * RiportoPrecedente and EtichettaIvaPagare decide by comparing it.
 */
#include "app/vat/U_LiquidazioneIva.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_ObjOpzIva.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

std::string TLiquidazioneIva::titolo() const {
    return FPERIODO + " " + (FDAL ? zel::DateToStr(*FDAL) : std::string()) + " - " +
           (FAL ? zel::DateToStr(*FAL) : std::string());
}

// Reads only the row's inputs and overwrites every derived amount, so it can be run again after
// any change with the same result.
void CalcolaLiquidazione(TLiquidazioneIva& L) {
    const Currency V = L.FIVA_VENDITE, C = L.FIVA_CORRISPETTIVI, A = L.FIVA_ACQUISTO;
    L.FIVA_DEBITO_PERIODO = V + C;
    L.FIVA_CREDITO_PERIODO = A;
    if (V + C > A) {
        L.FIVA_TOT_PERIODO = V + C - A;
        L.FLAB_IVA_PERIODO = LabIvaPeriodoDebito;
    } else {
        L.FIVA_TOT_PERIODO = A - (V + C);
        L.FLAB_IVA_PERIODO = LabIvaPeriodoCredito;
    }
    // Added to the caption chosen above, giving for example "Iva periodo a Debito Prorata 20%".
    if (L.FPRORATA_PERC != 0) L.FLAB_IVA_PERIODO += " Prorata " + std::to_string(L.FPRORATA_PERC) + "%";
    L.FCREDITO_TOTALE = A + L.FCREDITO_PREC + L.FALTRI_CREDITI;
    L.FDEBITO_TOTALE = V + C + L.FDEBITO_PREC;
    // Equal totals take the credit branch, with an amount of zero and no interest.
    if (L.FDEBITO_TOTALE > L.FCREDITO_TOTALE) {
        L.FIVA_TOTALE = L.FDEBITO_TOTALE - L.FCREDITO_TOTALE;
        L.FLAB_IVA_TOTALE = LabIvaPeriodoDebito;
        // A quarter's debt of 1000.00 at 1.00 percent gives 1000.00 * 0.0100 = 10.00.
        L.FINTERESSI = L.FTIPO == "T" ? Arrotonda(L.FIVA_TOTALE * (L.FPERC_INTERESSE / 100), 2) : Currency();
        // The limit is compared with the interest included: with MAX_IVA at 100.00, a debt of
        // 95.00 plus 0.95 interest is carried to the next settlement.
        if (L.FIVA_TOTALE + L.FINTERESSI <= L.FMAX_IVA) L.FLAB_IVA_TOTALE = LabDebitoSuccessiva;
    } else {
        L.FIVA_TOTALE = L.FCREDITO_TOTALE - L.FDEBITO_TOTALE;
        L.FLAB_IVA_TOTALE = LabIvaTotaleCredito;
        L.FINTERESSI = Currency();
    }
    L.FIVA_PAGARE = L.FIVA_TOTALE + L.FINTERESSI;
}

namespace {
// The type list is pasted into the SQL, so pass only fixed text such as "2, 4". Sum gives null
// when no row matches, turned here into zero.
Currency SommaDet(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al, const char* tipi) {
    zel::db::Statement st(tr, std::string("Select Sum(IMPOSTA_DET) From LIQUIDAZIONE_RIEPILOGO(:DAL, :AL) Where TIPO in (") +
                                  tipi + ")");
    st.Set("DAL", Dal).Set("AL", Al);
    return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency();
}
}  // namespace

TSommeIva SommeLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    return {SommaDet(tr, Dal, Al, "2, 4"), SommaDet(tr, Dal, Al, "1"), SommaDet(tr, Dal, Al, "3")};
}

Currency IvaAcquistiLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    return SommaDet(tr, Dal, Al, "1");
}

std::optional<TLiquidazioneIva> LeggiLiquidazione(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    // Should two rows share the same bounds, the one with the lowest key is used.
    zel::db::Statement st(tr, "Select * From LIQUIDAZIONE_IVA Where DAL = :DAL and AL = :AL Order By ID_LIQUIDAZIONE_IVA");
    st.Set("DAL", Dal).Set("AL", Al);
    if (!st.Next()) return std::nullopt;
    TLiquidazioneIva L;
    L.LeggiDa(st);
    return L;
}

void SalvaLiquidazione(zel::db::Transaction& tr, TLiquidazioneIva& L) {
    // The new key is written into L, so saving the same object again updates the row instead of
    // adding another.
    if (L.FID_LIQUIDAZIONE_IVA <= 0) L.FID_LIQUIDAZIONE_IVA = MyDB::Pk(tr, "ID_LIQUIDAZIONE_IVA");
    zel::db::Params p;
    L.Parametri(p);
    std::string campi, valori;
    for (const std::string& n : TLiquidazioneIva::NomiCampi()) {
        campi += (campi.empty() ? "" : ", ") + n;
        valori += (valori.empty() ? ":" : ", :") + n;
    }
    tr.Execute("Update or Insert Into LIQUIDAZIONE_IVA (" + campi + ") Values (" + valori +
                   ") Matching (ID_LIQUIDAZIONE_IVA)",
               p);
}

std::optional<TRiportoLiquidazione> RiportoPrecedente(zel::db::Transaction& tr, const TPeriodoIva& periodo) {
    if (periodo.Tipo != 'M' && periodo.Tipo != 'T') return std::nullopt;
    // The period that ends the day before this one starts (of the same kind when
    // both a month and a quarter end there); none within this fiscal year's database
    // for its first period.
    zel::db::Statement st(tr, "Select * From LIQUIDAZIONE_IVA Where AL = :AL Order By IIF(TIPO = :T, 0, 1), "
                              "ID_LIQUIDAZIONE_IVA");
    // For a period starting on 01/04/2025 this looks for a row ending on 31/03/2025.
    st.Set("AL", zel::IncDay(zel::DateOf(periodo.Dal), -1)).Set("T", std::string(1, periodo.Tipo));
    if (!st.Next()) return std::nullopt;
    TLiquidazioneIva P;
    P.LeggiDa(st);
    TRiportoLiquidazione r;
    if (P.FDEBITO_TOTALE > P.FCREDITO_TOTALE) {
        // A debt above the limit leaves both amounts at zero, since it is paid and not carried.
        // The carried debt is IVA_TOTALE, without the interest.
        if (P.FLAB_IVA_TOTALE == LabDebitoSuccessiva) r.Debito = P.FIVA_TOTALE;
    } else {
        r.Credito = P.FIVA_TOTALE;
    }
    return r;
}

std::string EtichettaIvaPagare(const TLiquidazioneIva& L) {
    if (L.FDEBITO_TOTALE <= L.FCREDITO_TOTALE) return "Iva a credito";
    if (L.FLAB_IVA_TOTALE == LabDebitoSuccessiva) return "Iva da riportare";
    return "Iva da pagare";
}

TOpzioniLiquidazione OpzioniLiquidazione(const TOpzIva& o) { return {o.FPERC_INTERESSI_TRI, o.FMAX_IVA_DEBITO}; }

TLiquidazioneIva AggiornaLiquidazione(zel::db::Transaction& tr, const TPeriodoIva& periodo, const TOpzioniLiquidazione& o) {
    const TSommeIva s = SommeLiquidazione(tr, periodo.Dal, periodo.Al);
    // December is left out by the end month, so the interest of a fourth quarter is zero.
    const bool interessi = periodo.Tipo == 'T' && zel::MonthOf(periodo.Al) != 12;
    std::optional<TLiquidazioneIva> letta = LeggiLiquidazione(tr, periodo.Dal, periodo.Al);
    TLiquidazioneIva L;
    if (!letta) {
        L.FPERIODO = Taglia(periodo.Periodo, 50);
        L.FDES_ALTRI_CREDITI = "Altri crediti";
        L.FDAL = periodo.Dal;
        L.FAL = periodo.Al;
        L.FMAX_IVA = o.MaxIvaDebito;
    } else {
        // Copying the stored row keeps its key, notes, other credits and prorata; only what is set
        // below changes.
        L = *letta;
        if (L.FMAX_IVA == Currency()) L.FMAX_IVA = o.MaxIvaDebito;
    }
    // The previous period's credit, or its debt too small to pay, comes in as this
    // period's carried amount; amounts the user typed (or carried before) stay.
    if (L.FCREDITO_PREC == Currency() && L.FDEBITO_PREC == Currency())
        if (const std::optional<TRiportoLiquidazione> r = RiportoPrecedente(tr, periodo)) {
            // Once a non-zero amount is carried, later refreshes keep it, even if the previous
            // period's row has changed since.
            L.FCREDITO_PREC = r->Credito;
            L.FDEBITO_PREC = r->Debito;
        }
    L.FTIPO = std::string(1, periodo.Tipo);
    L.FPERC_INTERESSE = interessi ? o.PercInteressiTri : Currency();
    L.FIVA_VENDITE = s.Vendite;
    L.FIVA_ACQUISTO = s.Acquisti;
    L.FIVA_CORRISPETTIVI = s.Corrispettivi;
    // Must follow all the inputs set above, and the save must follow it, or stale totals would be
    // stored.
    CalcolaLiquidazione(L);
    SalvaLiquidazione(tr, L);
    return L;
}

void CambiaProrata(zel::db::Transaction& tr, TLiquidazioneIva& L, int prorata) {
    // The percentage has to be in the table before the purchases are summed again, because the
    // database applies it inside that sum. SalvaLiquidazione then writes the whole row with the
    // new totals.
    tr.Execute("Update LIQUIDAZIONE_IVA Set PRORATA_PERC = :PRORATA Where ID_LIQUIDAZIONE_IVA = :ID",
               {{"PRORATA", prorata}, {"ID", L.FID_LIQUIDAZIONE_IVA}});
    L.FPRORATA_PERC = static_cast<std::int16_t>(prorata);
    if (L.FDAL && L.FAL) L.FIVA_ACQUISTO = IvaAcquistiLiquidazione(tr, *L.FDAL, *L.FAL);
    CalcolaLiquidazione(L);
    SalvaLiquidazione(tr, L);
}

}  // namespace zelvora
