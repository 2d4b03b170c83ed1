#pragma once
// A fresh Firebird database in its own temporary folder, dropped with it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Connection.h"
#include "testing/FirebirdServer.h"
#include "testing/TempDir.h"

namespace zel::testing {

class TestDatabase {
public:
    // The embedded engine, optionally running a DDL script (SET TERM blocks allowed).
    static TestDatabase Embedded(std::string_view ddl = {});
    // Through the local server over TCP (the folder is writable by the server's account).
    static TestDatabase OnServer(const FirebirdServerInfo& server, std::string_view ddl = {});

    db::Connection& Connection() { return conn_; }
    // Parameters that open this same database again (a second connection).
    const db::ConnectionParams& Params() const { return params_; }
    const std::string& Path() const { return path_; }
    const TempDir& Dir() const { return dir_; }

    TestDatabase(TestDatabase&&) noexcept = default;
    ~TestDatabase();

private:
    TestDatabase(TempDir dir, db::ConnectionParams params, std::string path);
    TempDir dir_;
    db::ConnectionParams params_;
    std::string path_;
    db::Connection conn_;
};

// Fixture: Db() is a fresh embedded database; override Ddl() to shape it.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { db_.emplace(TestDatabase::Embedded(Ddl())); }
    void TearDown() override { db_.reset(); }
    virtual std::string Ddl() const { return {}; }
    TestDatabase& Database() { return *db_; }
    db::Connection& Db() { return db_->Connection(); }

private:
    std::optional<TestDatabase> db_;
};

}  // namespace zel::testing
