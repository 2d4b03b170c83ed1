#pragma once
// Two fiscal years of one company: the previous year's database open (Anno1)
// beside the current year's (Dati), where the previous year's open due dates
// live on as copies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

namespace zelvora::test {

class DueAnniTest : public ::testing::Test {
protected:
    void SetUp() override {
        copia.emplace(std::vector<int>{0, 1});
        Apri(dati, 0);
        Apri(anno1, 1);
    }
    void TearDown() override {
        dati.Close();
        anno1.Close();
    }
    // `c` on the database of fiscal-year folder `cartella`.
    void Apri(TSQLConnection& c, int cartella) {
        const zel::db::ConnectionParams p = copia->Params(cartella);
        c.SetDatabase(p.database);
        c.SetUser_Name(p.user);
        c.SetPassword(p.password);
    }
    static void Esegui(TSQLConnection& c, const std::vector<std::string>& sql) {
        zel::db::Transaction tr(c.Connessione());
        for (const std::string& s : sql) tr.Execute(s);
        tr.Commit();
    }
    // The first column of the first row as text ("" for none or null).
    static std::string Testo(TSQLConnection& c, const std::string& sql) {
        std::string v;
        Lettura(c, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    }

    std::optional<zel::testing::CompanyCopy> copia;
    TSQLConnection dati, anno1;
};

}  // namespace zelvora::test
