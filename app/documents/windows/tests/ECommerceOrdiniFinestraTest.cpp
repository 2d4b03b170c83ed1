// The shop orders' list as the registry opens it, on a company copied from the
// template holding more orders than one page: the rows come a page at a time as
// the grid asks, a refresh keeps what was read, and the user can neither reorder,
// filter, group nor add or remove rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_ECommerceFinestre.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

class ECommerceOrdiniFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, TIPO) VALUES (3, 'Bottega', 11)");
            zel::db::Statement ins(t.Tr(), "INSERT INTO QZWH_E2C_ORD (ID, RIF, ID_ECOMMERCE, FATT_DENOM, TOT_LORDO) "
                                           "VALUES (:ID, :RIF, :NEG, 'Cliente', 10)");
            // Keys out of order, and one order of a shop that no longer exists.
            for (int i = 1; i <= kOrdini; ++i) {
                const int id = i % 2 ? 1000 + i : 5000 + i;
                ins.Set("ID", id);
                ins.Set("RIF", "R" + std::to_string(id));
                ins.Set("NEG", 3);
                ins.Execute();
            }
            ins.Set("ID", 1);
            ins.Set("RIF", "SPARITO");
            ins.Set("NEG", 99);
            ins.Execute();
            t.Commit();
        }
        zelvora::TAmbienteECommerce amb;
        amb.Record.Dati = &dati;
        amb.Record.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        zelvora::ImpostaAmbienteECommerce(amb);
        zelvora::RegistraFinestreECommerce();
    }
    void TearDown() override { app.ProcessPosted(); }
    // A row's reference and key (rows from 1).
    static std::string Rif(const zel::db::Dataset& d, int n) {
        const auto* s = d.RowValue(n, "RIF").GetIf<std::string>();
        return s ? *s : std::string();
    }
    static std::int64_t Id(const zel::db::Dataset& d, int n) {
        const auto* i = d.RowValue(n, "ID").GetIf<std::int64_t>();
        return i ? *i : -1;
    }

    static constexpr int kOrdini = 2 * zelvora::TFECOrdini::kPagina + 30;
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    std::vector<std::string> avvisi;
};

TEST_F(ECommerceOrdiniFinestra, TheOrdersComeAPageAtATimeAsTheGridAsksAndTheListIsOnlyRead) {
    auto* f = dynamic_cast<zelvora::TFECOrdini*>(zelvora::CreaFinestraUnaVolta("TFECOrdini"));
    ASSERT_NE(f, nullptr);
    f->Show();
    zel::db::Dataset& o = f->Ordini();
    TDBGrid& g = *f->Griglia;
    ASSERT_EQ(o.RecordCount(), zelvora::TFECOrdini::kPagina);
    EXPECT_EQ(Rif(o, 1), "R1001") << "in key order";
    ASSERT_TRUE(g.CanFetchMore());
    EXPECT_TRUE(g.FetchMore());
    EXPECT_EQ(o.RecordCount(), 2 * zelvora::TFECOrdini::kPagina);
    // The last page is short: no more are offered, and the deleted shop's order never shows.
    EXPECT_FALSE(g.FetchMore());
    EXPECT_FALSE(g.CanFetchMore());
    ASSERT_EQ(o.RecordCount(), kOrdini);
    for (int n = 2; n <= kOrdini; ++n) EXPECT_LT(Id(o, n - 1), Id(o, n)) << "no page repeats or skips";
    for (int n = 1; n <= kOrdini; ++n) EXPECT_NE(Rif(o, n), "SPARITO");

    // An order stored meanwhile (the worker's notice): every row read stays, the new one joins, the row shown kept.
    ASSERT_TRUE(o.Locate("RIF", zel::db::Value(std::string("R5230"))));
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO QZWH_E2C_ORD (ID, RIF, ID_ECOMMERCE) VALUES (9000, 'NUOVO', 3)");
        t.Commit();
    }
    f->Ricarica();
    EXPECT_EQ(o.RecordCount(), kOrdini + 1);
    EXPECT_EQ(o.FieldByName("RIF").AsString(), "R5230");
    EXPECT_EQ(Rif(o, kOrdini + 1), "NUOVO");

    // Titles do not sort, columns neither filter nor group: the rows keep their order.
    const int rif = 2;
    ASSERT_EQ(g.Columns(rif).FieldName, "RIF");
    g.UserTitleClick(rif);
    EXPECT_FALSE(g.UserSetColumnFilter(rif, "R1*"));
    g.UserGroupColumn(1, true);
    EXPECT_EQ(g.Columns(1).GroupIndex, -1);
    EXPECT_TRUE(g.OrderColumns().empty());
    EXPECT_EQ(g.CellText(0, rif), "R1001");
    EXPECT_EQ(g.CellText(1, rif), "R1003");
    // Nothing is added, removed or typed into.
    EXPECT_THROW(o.Append(), zel::SysUtils::EAbort);
    EXPECT_THROW(o.Delete(), zel::SysUtils::EAbort);
    EXPECT_EQ(o.RecordCount(), kOrdini + 1);
    EXPECT_FALSE(g.UserEditCell(0, 3, "Altro"));
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    f->Close();
}

}  // namespace
