// The settings an edit session keeps: read once while in use, read again when a
// change (from any attachment) moves their table's version, never kept outside a
// session, and unmoved by the counters every document changes.
#include <gtest/gtest.h>

#include "app/core/U_CacheImpostazioni.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

class CacheImpostazioni : public zel::testing::CompanyTest {
protected:
    // Another workstation: its own attachment, committing at once.
    void Altrove(const std::string& sql) {
        zel::db::Connection c(Company().Params(0));
        zel::db::Transaction tr(c);
        tr.Execute(sql);
        tr.Commit();
    }
    // The rate of VAT code `id` as the calling work reads it.
    zel::Currency Aliquota(int id) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        const zel::Currency a =
            ValoreValuta(LeggiImpostazione(tr, {"IVA"}, "Select ALIVA From IVA Where ID_IVA = :I", {{"I", id}}));
        tr.Commit();
        return a;
    }
    void Verifica() {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        VerificaImpostazioni(tr);
        tr.Commit();
    }
    int IdIva() {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "Select Min(ID_IVA) From IVA");
        st.Next();
        return st.GetInt(0);
    }
};

TEST_F(CacheImpostazioni, AChangeAnywhereReachesTheSessionWhenItLooksAtTheVersionsAndNeverOutsideOne) {
    const int id = IdIva();
    Altrove("Update IVA Set ALIVA = 22 Where ID_IVA = " + std::to_string(id));
    // Outside a session every read goes to the database.
    EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(22));
    Altrove("Update IVA Set ALIVA = 21 Where ID_IVA = " + std::to_string(id));
    EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(21));

    TSessioneImpostazioni sessione(Db());
    {
        const auto uso = sessione.Usa();
        EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(21));
        Altrove("Update IVA Set ALIVA = 10 Where ID_IVA = " + std::to_string(id));
        EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(21)) << "the session's own reading";
        // Counters move no version: what is kept stays.
        Altrove("Update NUMERAZIONE Set NUM = Coalesce(NUM, 0) + 1");
        Altrove("Update APP Set VARIE = '7' Where ID = 52");
        Verifica();
        EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(10)) << "the VAT table moved: read again";
        Altrove("Update NUMERAZIONE Set NUM = Coalesce(NUM, 0) + 1");
        Altrove("Update IVA Set ALIVA = 4 Where ID_IVA = " + std::to_string(id) + " And 1 = 0");
        Verifica();
        EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(10));
    }
    // The same attachment outside the session's work reads the database.
    Altrove("Update IVA Set ALIVA = 5 Where ID_IVA = " + std::to_string(id));
    EXPECT_EQ(Aliquota(id), zel::Currency::FromInt(5));
}

TEST_F(CacheImpostazioni, OnlyTheSettingsRowsOfAppAreKept) {
    for (int id : {4, 5, 6, 66, 67, 68, 69, 70, 96}) EXPECT_TRUE(RigaAppImpostazione(id)) << id;
    for (int id : {0, 8, 41, 42, 52, 76, 82}) EXPECT_FALSE(RigaAppImpostazione(id)) << id;
}

}  // namespace
}  // namespace zelvora
