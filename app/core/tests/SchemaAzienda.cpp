/*
 * Gives a test its own company: SetUp copies the template and connects to the copy, and Esegui
 * commits a script there.
 */
#include "SchemaAzienda.h"

#include "platform/db/SqlScript.h"

namespace zelvora::test {

const std::string& ModelloAzienda() {
    static const std::string percorso = (zel::testing::CompanyTemplateDir() / "Dati" / "Zelvora.fdb").string();
    return percorso;
}

void SchemaAziendaTest::SetUp() {
    azienda_.emplace(std::vector<int>{0, 1});
    params_ = azienda_->Params(0);
    dati_.Open(params_);
}

void SchemaAziendaTest::TearDown() {
    // Closed before the copy goes, as dati_ is attached to it; a test may have closed it already.
    if (dati_.IsOpen())
        dati_.Close();
    azienda_.reset();
}

void SchemaAziendaTest::Esegui(const std::string& sql) {
    zel::db::Transaction tr(dati_);
    for (const auto& s : zel::db::SplitSqlScript(sql))
        tr.Execute(s);
    tr.Commit();
}

}  // namespace zelvora::test
