// Index statistics on a template copy: the template ships them measured on its
// reference rows, a table that fills or outgrows its measure is found stale, and
// recomputing makes it fresh again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/U_StatisticheIndici.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

class StatisticheIndici : public zel::testing::CompanyTest {
protected:
    void Esegui(const std::string& sql) {
        zel::db::Transaction tr(Db());
        tr.Execute(sql);
        tr.Commit();
    }
    double Statistica(const std::string& indice) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = :I");
        st.Set("I", indice);
        return st.Next() ? st.GetDouble(0) : -1;
    }
    bool Vecchia(const std::string& tabella) {
        const std::vector<std::string> v = TabelleConStatisticheVecchie(Db());
        return std::find(v.begin(), v.end(), tabella) != v.end();
    }
};

TEST_F(StatisticheIndici, TheTemplateShipsThemMeasuredOnItsReferenceRows) {
    // The VAT codes are reference data: their key is measured on their rows.
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement n(tr, "SELECT COUNT(*) FROM IVA");
    ASSERT_TRUE(n.Next());
    ASSERT_GT(n.GetInt(0), 1);
    EXPECT_NEAR(Statistica("PK_IVA"), 1.0 / n.GetInt(0), 1e-6);
    EXPECT_EQ(TabelleConStatisticheVecchie(Db()), std::vector<std::string>{}) << "nothing stale as shipped";
}

TEST_F(StatisticheIndici, ATableThatFillsOrOutgrowsItsMeasureIsStaleUntilRecomputed) {
    // Empty as shipped, measured empty: three rows make it stale.
    Esegui("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3) DO BEGIN "
           "INSERT INTO AAA (N, DES, ID_M, ID_PADRE, D) VALUES (:I, 'Articolo', 1, -1, 0); I = I + 1; END END");
    EXPECT_TRUE(Vecchia("AAA"));
    std::vector<int> passi;
    const int n = RicalcolaStatistiche(Db(), {"AAA"}, [&](int fatti, int totale) { passi.push_back(totale - fatti); });
    EXPECT_GT(n, 5) << "every index of the table";
    ASSERT_EQ(static_cast<int>(passi.size()), n + 1);
    EXPECT_EQ(passi.back(), 0) << "the last call says all are done";
    EXPECT_NEAR(Statistica("PK_AAA"), 1.0 / 3, 1e-6);
    EXPECT_FALSE(Vecchia("AAA"));
    // Its key generator moving past twice its measure and a thousand: stale again.
    Esegui("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1010) DO BEGIN "
           "INSERT INTO AAA (N, DES, ID_M, ID_PADRE, D) VALUES (:I, 'Articolo', 1, -1, 0); I = I + 1; END END");
    EXPECT_TRUE(Vecchia("AAA"));
    EXPECT_EQ(RicalcolaStatistiche(Db(), {"AAA", "CCC"}, {}), RicalcolaStatistiche(Db(), {"AAA"}, {}) +
                                                                  RicalcolaStatistiche(Db(), {"CCC"}, {}));
    EXPECT_FALSE(Vecchia("AAA"));
}

TEST_F(StatisticheIndici, AFailedRecomputationIsSaidNotRaised) {
    zel::db::ConnectionParams p = Company().Params(0);
    p.database += ".manca";
    const TEsitoStatistiche e = AggiornaStatistiche(p, true);
    EXPECT_EQ(e.Indici, 0);
    EXPECT_FALSE(e.Errore.empty());
    EXPECT_EQ(TestoErroreStatistiche("x").rfind("Statistiche degli indici non aggiornate", 0), 0u);
    // The same parameters on the real file: every index of the company.
    const TEsitoStatistiche tutte = AggiornaStatistiche(Company().Params(0), true);
    EXPECT_EQ(tutte.Errore, "");
    EXPECT_GT(tutte.Indici, 400);
}

}  // namespace
}  // namespace zelvora
