/*
 * Fills the connection's VAT work tables for a period through one of two stored procedures, then
 * tops them up with the part still unpaid of last year's cash-basis invoices. EstraiIva must run
 * first, because it refills the tables that IvaPerCassa adds to. IvaPerCassa gathers signed lines
 * in memory, stages them in REIV_TMP and copies from there what is left per rate. Both work on the
 * caller's transaction and leave the commit to it.
 */
#include "app/vat/U_EstrazioneIva.h"

#include <vector>

#include "platform/core/Currency.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

// Only the year of the start date counts: a period from 15/12/2021 to 15/01/2022 gives false.
bool CompetenzaPeriodo(zel::TDateTime Dal) { return zel::YearOf(Dal) != 2021; }

bool EstraiIva(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al, bool competenza,
               const std::function<void(const std::string&)>& avviso) {
    std::int64_t n = 0;
    {
        // A flagged entry counts when either of its dates falls in the period, so a March document
        // registered in April is seen from both months. The count only chooses the procedure,
        // which receives nothing but the two dates.
        zel::db::Statement st(tr, "Select Count(*) FROM PN WHERE COMPETENZADF=1 and ((PN.DATREG between :DAL AND :AL ) "
                                  "or (PN.DATDOC between :DAL AND :AL ))");
        st.Set("DAL", Dal).Set("AL", Al);
        if (st.Next()) n = st.GetInt64(0);
    }
    const bool perDocumento = n > 0 && competenza;
    // The warning goes out before the procedure runs, so the user sees it even when the extraction
    // then throws.
    if (perDocumento && avviso) avviso(MsgCompetenzaDataDocumento);
    tr.Execute(perDocumento ? "Execute Procedure P_ESTRAI_IVA_COMPETENZA(:DAL, :AL)" : "Execute Procedure P_ESTRAI_IVA(:DAL, :AL)",
               {{"DAL", Dal}, {"AL", Al}});
    return perDocumento;
}

std::pair<zel::TDateTime, zel::TDateTime> PeriodoAnnoPrima(zel::TDateTime Dal, zel::TDateTime Al) {
    const zel::TDateTime dal1 = zel::IncMonth(Dal, -12);
    zel::TDateTime al1 = zel::IncMonth(Al, -12);
    // A month's end has to stay a month's end across leap years: 28/02/2025 less 12 months is
    // 28/02/2024, moved here to 29/02/2024. Without this, invoices dated 29/02/2024 would fall in
    // no window.
    if (zel::MonthOf(al1) == 2) al1 = zel::EncodeDate(zel::YearOf(al1), 2, zel::DaysInMonth(zel::YearOf(al1), 2));
    return {dal1, al1};
}

namespace {
struct TRigaIva {
    int ID_IVA = 0;
    Currency IMPONIBILE, IMPOSTA, IMPORTO;
};

// Appends to righe, so the lines of several queries pile up in one list. Columns are read by
// position: each query must select the rate, IMPONIBILE, IMPOSTA and IMPORTO in this order. Nulls
// become zero.
void LeggiRighe(zel::db::Statement& st, std::vector<TRigaIva>& righe, bool negate) {
    while (st.Next()) {
        TRigaIva r;
        r.ID_IVA = st.IsNull(0) ? 0 : st.GetInt(0);
        r.IMPONIBILE = st.IsNull(1) ? Currency() : st.GetCurrency(1);
        r.IMPOSTA = st.IsNull(2) ? Currency() : st.GetCurrency(2);
        r.IMPORTO = st.IsNull(3) ? Currency() : st.GetCurrency(3);
        // Payments are stored with the opposite sign, so a plain sum over an invoice's lines gives
        // what is still unpaid.
        if (negate) r.IMPONIBILE = -r.IMPONIBILE, r.IMPOSTA = -r.IMPOSTA, r.IMPORTO = -r.IMPORTO;
        righe.push_back(r);
    }
}

// The columns of the invoice's entry copied as they are.
constexpr const char* ColonnePN =
    "NREG, ID_BAN, ID_DOC, ID_CAUS, CAUSALE, TSOGG, NSOGG, NPROT, RIVA, DATREG, NDOCALFA, DATDOC, STAMPATO, STAMIVA, "
    "TOTOP, ID_PAG, DATA_IN, DATA_FIN, ID_PN_PADRE, CP, ID_CONTRATTI, EXP, IVA_PER_CASSA, BLOCCO";
}  // namespace

int IvaPerCassa(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al, const CLetturaAnno& anno,
                const std::function<void(const std::string&)>& avviso) {
    // Leftover rows of an earlier run would enter the sums per ID_PN below, and ID_REIV is
    // numbered again from 1.
    tr.Execute("Delete From REIV_TMP");
    const auto [dal1, al1] = PeriodoAnnoPrima(Dal, Al);
    std::vector<int> fatture;
    {
        zel::db::Statement st(tr, "Select Distinct ID_PN From SCADFA Where ANNO = 1 and IVA_PER_CASSA = 1 "
                                  "and DATDOC between :DAL and :AL");
        st.Set("DAL", dal1).Set("AL", al1);
        while (st.Next()) fatture.push_back(st.GetInt(0));
    }
    // Leaving here avoids opening the previous year's database when no invoice needs it.
    if (fatture.empty()) return 0;

    struct TFattura {
        int E = 0;
        std::vector<TRigaIva> righe;
        zel::db::Params pn;  // the entry's columns from the previous year
    };
    std::vector<TFattura> lette;
    try {
        // Everything needed from the previous year is copied into lette inside the callback, so
        // nothing below relies on prec still being open.
        anno(1, [&](zel::db::Transaction& prec) {
            for (int E : fatture) {
                TFattura f;
                f.E = E;
                zel::db::Statement r(prec, "Select ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO From REIV Where ID_PN = :E Order By ID_REIV");
                r.Set("E", E);
                LeggiRighe(r, f.righe, false);
                // The same invoice id is looked up with ANNO = 0 here, in its own year's database,
                // and with ANNO = 1 in this year's.
                zel::db::Statement p(prec, "Select V.ID_IVA, V.IMPONIBILE, V.IMPOSTA, V.IMPORTO From SCADFA S "
                                           "Join PN P On P.ID_PN = S.ID_PN_SCADFA Join REIV V On V.ID_PN = P.ID_PN "
                                           "Where S.ID_PN = :E and S.ANNO = 0 Order By V.ID_REIV");
                p.Set("E", E);
                LeggiRighe(p, f.righe, true);
                // The names read here become the insert's columns further down, so a column added
                // to ColonnePN must exist in both PN and PN_REGISTRI_IVA. RIVA has to stay in the
                // list, since the register is found through it.
                zel::db::Statement e(prec, std::string("Select ") + ColonnePN + " From PN Where ID_PN = :E");
                e.Set("E", E);
                if (e.Next())
                    for (int i = 0; i < e.FieldCount(); ++i) f.pn.emplace_back(e.Field(i).name, e.Get(i));
                lette.push_back(std::move(f));
            }
        });
    } catch (const std::exception&) {
        // Lines already read are dropped too: either all the invoices are handled or none is.
        if (avviso) avviso(MsgAnnoPrecedente);
        return 0;
    }

    int n = 1;
    for (TFattura& f : lette) {
        // A payment of this year counts only if registered by Al and less than 12 months after its
        // DATDOC. With an invoice of 122.00, 61.00 paid last year and 30.50 this year, the lines
        // add up to a residual of 30.50.
        zel::db::Statement c(tr, "Select V.ID_IVA, V.IMPONIBILE, V.IMPOSTA, V.IMPORTO From SCADFA S "
                                 "Join PN P On P.ID_PN = S.ID_PN_SCADFA Join REIV V On V.ID_PN = P.ID_PN "
                                 "Where S.ID_PN = :E and S.ANNO = 1 and P.DATREG <= :AL "
                                 "and P.DATREG < DateAdd(12 Month To P.DATDOC) Order By V.ID_REIV");
        c.Set("E", f.E).Set("AL", Al);
        LeggiRighe(c, f.righe, true);
        for (const TRigaIva& r : f.righe)
            tr.Execute("Insert Into REIV_TMP (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) "
                       "Values (:ID_REIV, :ID_PN, :ID_IVA, :IMPONIBILE, :IMPOSTA, :IMPORTO)",
                       {{"ID_REIV", n++}, {"ID_PN", f.E}, {"ID_IVA", r.ID_IVA}, {"IMPONIBILE", r.IMPONIBILE},
                        {"IMPOSTA", r.IMPOSTA}, {"IMPORTO", r.IMPORTO}});
    }

    int aggiunte = 0;
    for (const TFattura& f : lette) {
        {
            zel::db::Statement s(tr, "Select Coalesce(Sum(IMPORTO), 0) From REIV_TMP Where ID_PN = :E");
            s.Set("E", f.E);
            // Skips an invoice paid in full, or whose entry was not found in the previous year.
            // The test is on the total of all rates together.
            if (!s.Next() || s.GetCurrency(0) == Currency() || f.pn.empty()) continue;
        }
        int riva = 0;
        for (const auto& [nome, v] : f.pn)
            if (nome == "RIVA")
                if (const std::int64_t* i = v.GetIf<std::int64_t>()) riva = static_cast<int>(*i);
        // The type decides how the tax is split in the insert below. For type 1, an IMPOSTA of
        // 22.00 with IVAINDETR 40 gives 13.20 deductible and 22.00 - 13.20 = 8.80 not; the
        // subtraction keeps the two parts equal to the whole after rounding. Other types get the
        // full tax and 0.
        int tipo = 0;
        zel::db::Params p = f.pn;
        // The minus sign keeps the added entry apart from one of this year stored under the same
        // positive number.
        p.emplace_back("ID_PN", -f.E);
        {
            zel::db::Statement s(tr, "Select R.REGISTRO, Coalesce(R.TIPO, 0), Coalesce(PR.ID_REG, R.ID_REG), "
                                     "Coalesce(PR.REGISTRO, R.REGISTRO) From REGISTRI_IVA R "
                                     "Left Join REGISTRI_IVA PR On PR.ID_REG = NullIf(R.P_NPROT, 0) Where R.ID_REG = :R");
            s.Set("R", riva);
            const bool c = s.Next();
            if (c) tipo = s.GetInt(1);
            // Without a register the row is still added, with null register columns and type 0.
            p.emplace_back("REGISTRO", c ? s.Get(0) : zel::db::Value());
            p.emplace_back("TIPO", tipo);
            p.emplace_back("P_NPROT", c ? s.Get(2) : zel::db::Value());
            p.emplace_back("P_REGISTRO", c ? s.Get(3) : zel::db::Value());
        }
        static const char* const tipi[] = {"Nessun registro", "Acquisti", "Vendite", "Corrispettivi", "Differita", "Split payment"};
        p.emplace_back("TIPO_REGISTRO", tipi[tipo >= 0 && tipo <= 5 ? tipo : 0]);
        // Every rate of the residual: the settlement counts each one.
        tr.Execute("Insert Into REIV_REGISTRI_IVA (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO, CP, IV_A, "
                   "IVAINDETR, ALIVA, TIVA, ID_PRORATA, IMPOSTADET, IMPOSTAIND) "
                   "Select -T.ID_PN, -T.ID_PN, T.ID_IVA, T.IMPONIBILE, T.IMPOSTA, T.IMPORTO, 0, I.IV_A, "
                   "Coalesce(I.IVAINDETR, 0), I.ALIVA, I.TIVA, I.ID_PRORATA, "
                   "IIF(Cast(:TIPO As Integer) = 1, Cast(T.IMPOSTA * (100 - Coalesce(I.IVAINDETR, 0)) / 100 As Numeric(18,2)), T.IMPOSTA), "
                   "IIF(Cast(:TIPO As Integer) = 1, T.IMPOSTA - Cast(T.IMPOSTA * (100 - Coalesce(I.IVAINDETR, 0)) / 100 As Numeric(18,2)), 0) "
                   "From (Select ID_PN, ID_IVA, Sum(IMPONIBILE) IMPONIBILE, Sum(IMPOSTA) IMPOSTA, Sum(IMPORTO) IMPORTO "
                   "From REIV_TMP Where ID_PN = :E Group By ID_PN, ID_IVA) T Left Join IVA I On I.ID_IVA = T.ID_IVA",
                   {{"E", f.E}, {"TIPO", tipo}});
        // The entry's totals are read back from the rows just inserted, so the entry and its rates
        // agree.
        Currency imponibile, imposta, importo;
        {
            zel::db::Statement s(tr, "Select Coalesce(Sum(IMPONIBILE), 0), Coalesce(Sum(IMPOSTA), 0), "
                                     "Coalesce(Sum(IMPORTO), 0) From REIV_REGISTRI_IVA Where ID_PN = :ID_PN");
            s.Set("ID_PN", -f.E);
            if (s.Next()) imponibile = s.GetCurrency(0), imposta = s.GetCurrency(1), importo = s.GetCurrency(2);
        }
        p.emplace_back("IMPONIBILE", imponibile);
        p.emplace_back("IMPOSTA", imposta);
        p.emplace_back("IMPORTO", importo);
        std::string campi, valori;
        for (const auto& [nome, v] : p) {
            campi += (campi.empty() ? "" : ", ") + nome;
            valori += (valori.empty() ? ":" : ", :") + nome;
        }
        tr.Execute("Insert Into PN_REGISTRI_IVA (" + campi + ", ESIGIBILE, STATO, COMPETENZADF) Values (" + valori +
                       ", 1, 'Iva per cassa', 0)",
                   p);
        ++aggiunte;
    }
    return aggiunte;
}

}  // namespace zelvora
