/*
 * Works out an asset's running value, depreciation fund and next instalment from its movement
 * rows. The two recalculations read the rows in order, carry the totals in memory and then write
 * them back; each starts again from VARIAZIONE_IMPORTO, so neither needs the other to have run.
 * The next instalment is different: it sums the rows in SQL, takes a rate by type and number, and
 * writes nothing. Its number comes from the count of provisions already stored, so the caller must
 * save one before asking for the next.
 */
#include "app/vat/U_CespitiComuni.h"

#include <algorithm>
#include <vector>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;

namespace {

constexpr const char* kRighe = " FROM AMMORTAMENTO WHERE ID_CES = :ID_CES ORDER BY DATA, RATA, ID_AMM";

Currency Cento() { return Currency::FromInt(100); }

void Aggiorna(zel::db::Transaction& tr, const std::string& sql, const zel::db::Params& p) { tr.Execute(sql, p); }

}  // namespace

void TCespite::CalcolaValore(zel::db::Transaction& tr, int ID_CES) {
    struct Riga {
        std::int64_t id;
        Currency valore;
    };
    // Changes of 1000, 0, 500 and -300 store 1000, nothing, 1500 and 1200. The updates wait until
    // the reading statement is closed.
    std::vector<Riga> righe;
    {
        Statement st(tr, std::string("SELECT ID_AMM, VARIAZIONE_IMPORTO") + kRighe);
        st.Set("ID_CES", ID_CES);
        st.Execute();
        Currency v;
        while (st.Next()) {
            const Currency var = st.GetCurrency(1);
            if (var.IsZero()) continue;
            v += var;
            righe.push_back({st.GetInt64(0), v});
        }
    }
    for (const Riga& r : righe)
        Aggiorna(tr, "UPDATE AMMORTAMENTO SET IMPORTO_AGGIORNATO = :V WHERE ID_AMM = :ID_AMM",
                 {{"V", r.valore}, {"ID_AMM", static_cast<long long>(r.id)}});
}

void TCespite::CalcolaAmmortamento(zel::db::Transaction& tr, int ID_CES) {
    struct Riga {
        std::int64_t id;
        Currency fondo, residuo;
    };
    std::vector<Riga> righe;
    {
        Statement st(tr, std::string("SELECT ID_AMM, VARIAZIONE_IMPORTO, ACC_ESERCIZIO, UTILIZZAZIONE") + kRighe);
        st.Set("ID_CES", ID_CES);
        st.Execute();
        Currency v, t;
        while (st.Next()) {
            v += st.GetCurrency(1);
            t -= st.GetCurrency(3);
            const Currency acc = st.GetCurrency(2);
            // Rows without a provision have already moved `v` and `t`. Value 1000 and provision
            // 100 store 100 and 900; a sale row with change -30 and release 30 then gives 970 and
            // 70, and a further provision of 100 stores 170 and 800.
            if (acc.IsZero()) continue;
            t += acc;
            righe.push_back({st.GetInt64(0), t, v - t});
        }
    }
    for (const Riga& r : righe)
        Aggiorna(tr, "UPDATE AMMORTAMENTO SET TOT_ACC = :T, RESIDUO_AMM = :R WHERE ID_AMM = :ID_AMM",
                 {{"T", r.fondo}, {"R", r.residuo}, {"ID_AMM", static_cast<long long>(r.id)}});
}

std::optional<Currency> TCespite::PercentualeRata(int tipo, int n, Currency o, Currency x) {
    // With ordinary rate 20 and accelerated 30, Accelerato gives 10 + 30 - 20 = 20 and then 30;
    // Anticipato gives 20, 40, 40 and then 20.
    switch (static_cast<TTipoAmmortamento>(tipo)) {
        case TTipoAmmortamento::Ordinario: return Arrotonda(n == 0 ? o / 2 : o, 2);
        case TTipoAmmortamento::Anticipato: return Arrotonda(n == 1 || n == 2 ? o * 2 : o, 2);
        case TTipoAmmortamento::Accelerato: return Arrotonda(n == 0 ? o / 2 + x - o : x, 2);
        case TTipoAmmortamento::Costante: return Arrotonda(o, 2);
        case TTipoAmmortamento::Totale: return Cento();
        case TTipoAmmortamento::Ridotto: break;
    }
    return std::nullopt;
}

std::optional<TRAmmortamento> TCespite::ProssimoAmmortamento(zel::db::Transaction& tr, int ID_CES) {
    Statement ces(tr, "SELECT ALIQORDINARIA, ALIQACCELERATA, ENTRATAFUNZIONE, TIPOAMMORTAMENTO FROM CESPITI WHERE ID_CES = :ID_CES");
    ces.Set("ID_CES", ID_CES);
    ces.Execute();
    if (!ces.Next()) return std::nullopt;
    const Currency o = ces.GetCurrency(0), x = ces.GetCurrency(1);
    const zel::TDateTime entrata = ces.GetDateTime(2);
    const int tipo = ces.GetInt(3);

    Statement somme(tr,
                    "SELECT COUNT(IIF(ACC_ESERCIZIO <> 0, ID_AMM, NULL)), SUM(COALESCE(VARIAZIONE_IMPORTO, 0)), "
                    "SUM(COALESCE(ACC_ESERCIZIO, 0)), SUM(COALESCE(UTILIZZAZIONE, 0)), SUM(COALESCE(IMP_NON_AMM, 0)), "
                    "SUM(COALESCE(PERC, 0)) FROM AMMORTAMENTO WHERE ID_CES = :ID_CES");
    somme.Set("ID_CES", ID_CES);
    somme.Execute();
    somme.Next();
    const int n = somme.GetInt(0);
    const Currency V = somme.GetCurrency(1), fondo = somme.GetCurrency(2) - somme.GetCurrency(3);
    const Currency B = V - somme.GetCurrency(4), sommaPerc = somme.GetCurrency(5);

    const std::optional<Currency> perc = PercentualeRata(tipo, n, o, x);
    if (!perc) return std::nullopt;
    TRAmmortamento r;
    // The date is 31 December, `n` years after the entry year: entry in May 2023 with two
    // provisions gives 31 December 2025.
    r.Data = zel::IncMonth(zel::EncodeDate(zel::YearOf(entrata), 12, 31), 12 * n);
    // A purchase added in the instalment's year after the first is in its own first
    // year: it takes the first year's rate, the rest of the base the year's rate.
    Currency aggiunte;
    if (n > 0) {
        const int anno = zel::YearOf(r.Data);
        Statement a(tr, "SELECT SUM(COALESCE(VARIAZIONE_IMPORTO, 0) - COALESCE(IMP_NON_AMM, 0)) FROM AMMORTAMENTO "
                        "WHERE ID_CES = :ID_CES AND ID_OP = :OP AND VARIAZIONE_IMPORTO > 0 AND DATA >= :I AND DATA <= :F");
        a.Set("ID_CES", ID_CES).Set("OP", OpAcquisto).Set("I", zel::EncodeDate(anno, 1, 1)).Set("F", r.Data);
        a.Execute();
        // Capped at the base, so that `B - aggiunte` does not turn negative.
        if (a.Next() && !a.IsNull(0)) aggiunte = std::min(a.GetCurrency(0), B);
    }
    const Currency aliquota = *perc / 100;
    // Whether a type has a rate does not depend on the instalment number, so this one exists
    // because `perc` did.
    const Currency primoAnno = *PercentualeRata(tipo, 0, o, x) / 100;
    // Ordinario at 20, base 10000 with 2000 added, second instalment: 8000 × 20% + 2000 × 10% =
    // 1800, so Perc is 18.
    r.quota = (B - aggiunte) * aliquota + aggiunte * primoAnno;
    // The instalment's share of the base: the year's rate, or between the two rates with additions.
    r.Perc = aggiunte.IsZero() || B.IsZero() ? aliquota * 100 : Arrotonda(r.quota * 100 / B, 3);
    // Base 1000, fund 950, percentages so far 95, rate 10: the quota of 100 is cut to 50 and Perc
    // to 5. With nothing left to depreciate a result is still returned, with quota 0.
    if (r.quota > B - fondo) {
        r.quota = B - fondo;
        r.Perc = Cento() - sommaPerc;
    }
    r.Rata = n + 1;
    r.Descrizione = static_cast<TTipoAmmortamento>(tipo) == TTipoAmmortamento::Totale
                        ? "Ammortamento totale ex art. 67/6°c."
                        : std::to_string(n + 1) + "° Q.ta Amm. " + std::to_string(zel::YearOf(r.Data));
    return r;
}

Currency TCespite::CalcolaAmmortato(zel::db::Transaction& tr, int ID_CES, Currency ACQ, zel::TDateTime DATA) {
    // The time of `DATA` is dropped so that an instalment of the same day counts.
    Statement st(tr, "SELECT ID_AMM, PERC FROM AMMORTAMENTO WHERE ID_CES = :ID_CES AND DATA >= :DATA AND ID_OP = :OP");
    st.Set("ID_CES", ID_CES).Set("DATA", zel::DateOf(DATA)).Set("OP", OpAmmortamento);
    st.Execute();
    Currency somma;
    while (st.Next()) somma += Arrotonda(ACQ * (st.GetCurrency(1) / 100), 2);
    return somma;
}

std::string TCespite::DesPdc(zel::db::Transaction& tr, const std::string& xxx) {
    // If the chart holds a code twice, the lowest ID_PDC supplies the description.
    Statement st(tr, "SELECT FIRST 1 CCO, DES FROM PDC_IT WHERE CCO = :CCO ORDER BY ID_PDC");
    st.Set("CCO", xxx);
    st.Execute();
    if (xxx.empty() || !st.Next()) return " - ";
    return st.GetString(0) + " - " + st.GetString(1);
}

}  // namespace zelvora
