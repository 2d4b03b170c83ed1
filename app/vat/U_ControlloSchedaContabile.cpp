#include "app/vat/U_ControlloSchedaContabile.h"

#include "platform/core/Currency.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

std::string TitoloSchedaContabile(zel::db::Transaction& tr, const std::string& conto, zel::TDateTime Dal,
                                  zel::TDateTime Al) {
    std::string des;
    zel::db::Statement st(tr, "Select DES From PDC_IT Where CCO = :CCO");
    st.Set("CCO", conto);
    if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
    return "Scheda contabile: " + conto + "-" + des + " dal:" + zel::DateToStr(Dal) + " al:" + zel::DateToStr(Al);
}

zel::db::Dataset CaricaSchedaContabile(zel::db::Transaction& tr, const std::string& conto, zel::TDateTime Dal,
                                       zel::TDateTime Al, zel::TDateTime inizio, const CLetturaAnno& anno) {
    zel::db::Dataset cds(zel::db::FieldDefs{{"VIRTUALE", FieldType::Integer},       {"DARE", FieldType::Numeric, 0, 2},
                                            {"AVERE", FieldType::Numeric, 0, 2},    {"NREG", FieldType::Integer},
                                            {"CAUSALE", FieldType::String, 120},    {"DESCON", FieldType::String, 30},
                                            {"DATREG", FieldType::Date},            {"NDOCALFA", FieldType::String, 30},
                                            {"DATDOC", FieldType::Date},            {"NPROT", FieldType::String, 10},
                                            {"PDARE", FieldType::Numeric, 0, 2},    {"PAVERE", FieldType::Numeric, 0, 2},
                                            {"ID_PN", FieldType::Integer},          {"ID_SCADFA", FieldType::Integer},
                                            {"ID_PN_O", FieldType::Integer},        {"ID_PNCONT", FieldType::Integer},
                                            {"SLD", FieldType::Numeric, 0, 2},      {"RR_DAL", FieldType::Date},
                                            {"RR_AL", FieldType::Date},             {"SOGGETTO", FieldType::String, 80},
                                            {"TIPO_SOGGETTO", FieldType::String, 10}});
    std::int64_t aperture = 0;
    {
        zel::db::Statement st(tr, "Select Count(ID_PN) From PN Where ID_CAUS = :C and DATREG = :D");
        st.Set("C", 5).Set("D", inizio);
        if (st.Next()) aperture = st.GetInt64(0);
    }
    if (aperture < 1) {
        Currency dare, avere;
        try {
            if (anno)
                anno(1, [&](zel::db::Transaction& prec) {
                    zel::db::Statement st(prec, "Select Sum(IIF(DARAV = 'D', CIFRA, 0)), Sum(IIF(DARAV = 'A', CIFRA, 0)) "
                                                "From PNCONT Where CCO = :CCO");
                    st.Set("CCO", conto);
                    if (st.Next()) {
                        if (!st.IsNull(0)) dare = st.GetCurrency(0);
                        if (!st.IsNull(1)) avere = st.GetCurrency(1);
                    }
                });
        } catch (const std::exception&) {
            dare = avere = Currency();
        }
        const Currency d = dare > avere ? dare - avere : Currency(), a = avere > dare ? avere - dare : Currency();
        if (d + a > Currency())
            cds.LoadRow({1, d, a, 0, AperturaVirtualeTesto, AperturaVirtualeTesto, inizio, Value(), Value(), Value(), Value(),
                         Value(), Value(), Value(), Value(), Value(), dare - avere, Value(), Value(), Value(), Value()});
    }
    zel::db::Statement st(tr, "select * from P_SCHEDA_CONTABILE(:CCO,:DAL,:AL)");
    st.Set("CCO", conto).Set("DAL", Dal).Set("AL", Al);
    while (st.Next()) {
        const Currency d = st.IsNull("DARE") ? Currency() : st.GetCurrency("DARE");
        const Currency a = st.IsNull("AVERE") ? Currency() : st.GetCurrency("AVERE");
        const std::string nreg = st.IsNull("NREG") ? std::string() : st.GetString("NREG");
        cds.LoadRow({0, d, a, nreg.empty() ? Value() : Value(std::atoi(nreg.c_str())), st.Get("CAUSALE"), st.Get("DESCON"),
                     st.Get("DATREG"), st.Get("NDOCALFA"), st.Get("DATDOC"), st.Get("NPROT"), st.Get("PDARE"),
                     st.Get("PAVERE"), st.Get("ID_PN"), st.Get("ID_SCADFA"), st.Get("ID_PN_O"), st.Get("ID_PNCONT"),
                     d - a, st.Get("RR_DAL"), st.Get("RR_AL"), st.Get("SOGGETTO"), st.Get("TIPO_SOGGETTO")});
    }
    cds.First();
    return cds;
}

}  // namespace zelvora
