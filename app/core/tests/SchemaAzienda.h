#pragma once
// A company copied from the build's template Az0 into a fresh folder for every
// test: the company database (Dati) and the first year database (Anno1).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora::test {

// The company database of the template (nobody is attached to it: copy it, never
// open it).
const std::string& ModelloAzienda();

class SchemaAziendaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The parameters of a database folder of the copy (0 Dati, 1 Anno1).
    zel::db::ConnectionParams Copia(int cartella) const { return azienda_->Params(cartella); }
    // Where the database of a folder would be (the copy holds only Dati and Anno1).
    std::string FileDb(int cartella) const { return azienda_->DbFile(cartella).string(); }
    zel::db::Connection& Db() { return dati_; }
    const zel::db::ConnectionParams& Params() const { return params_; }
    // A scratch folder of the test.
    const zel::testing::TempDir& Dir() const { return dir_; }
    // Runs statements on the company database, committed.
    void Esegui(const std::string& sql);

private:
    std::optional<zel::testing::CompanyCopy> azienda_;
    zel::testing::TempDir dir_;
    zel::db::ConnectionParams params_;
    zel::db::Connection dati_;
};

}  // namespace zelvora::test
