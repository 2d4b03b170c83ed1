// Backup and restore, users, statistics through the services manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "testing/TestDatabase.h"

namespace {

using zel::db::Connection;
using zel::db::DbError;
using zel::db::ServiceManager;
using zel::db::ServiceParams;
using zel::db::Statement;
using zel::db::Transaction;
using zel::testing::TestDatabase;

// Flattens each row to ID|NOME|SALDO, in key order, so that the contents of two databases can be
// compared as plain vectors. The transaction has nothing to commit and ends with the function.
std::vector<std::string> Rows(Connection& c) {
    Transaction tr(c);
    Statement st(tr, "select ID, NOME, SALDO from ART order by ID");
    std::vector<std::string> out;
    while (st.Next()) out.push_back(st.GetString(0) + "|" + st.GetString(1) + "|" + st.GetCurrency(2).ToString());
    return out;
}

void BackupRestoreKeepsRows(TestDatabase& db, const ServiceParams& sp) {
    {
        Transaction tr(db.Connection());
        Statement ins(tr, "insert into ART values (:I, :N, :S)");
        // The amounts use all four decimals (i = 1 gives 1.2345, i = 50 gives 61.7250) and the
        // names hold an accented letter, so a loss of scale or of encoding would show in the
        // comparison.
        for (int i = 1; i <= 50; ++i) ins.Bind({{"I", i}, {"N", "Articolo è " + std::to_string(i)}, {"S", zel::Currency::FromRaw(i * 12345)}}).Execute();
        // A backup sees committed rows, so the inserts must be committed before it starts.
        tr.Commit();
    }
    const auto before = Rows(db.Connection());
    ServiceManager svc(sp);
    const std::string backup = db.Dir().File("copia.fbk");
    const std::string restored = db.Dir().File("ripristino.fdb");
    svc.Backup(db.Path(), backup);
    svc.Restore(backup, restored);
    auto params = db.Params();
    // The services manager gets bare paths because it is already bound to its server, while a
    // connection needs the server in front of the path. An empty server name leaves the path
    // local, for the embedded engine.
    params.database = (sp.server.empty() ? "" : sp.server + ":") + restored;
    Connection copy(params);
    EXPECT_EQ(Rows(copy), before);
    // Equality alone would also hold for two empty lists; the count shows that rows really made
    // the trip.
    EXPECT_EQ(before.size(), 50u);
    // With the copy closed, the refusal below cannot be put down to an attachment this test still
    // holds.
    copy.Close();
    // Restoring over an existing file needs the explicit replace.
    EXPECT_THROW(svc.Restore(backup, restored), DbError);
    EXPECT_NE(svc.DatabaseStatistics(restored).find("Page size"), std::string::npos);
    EXPECT_THROW(svc.Backup(db.Dir().File("missing.fdb"), backup), DbError);

    // A backup file cut short must not restore as a database without rows.
    const std::string half = db.Dir().File("meta.fbk");
    {
        // The test process opens the backup itself, so in the server run the server must share
        // this file system and leave the file readable to the test's account.
        std::ifstream in(backup, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The temporary stream is flushed and closed at the end of this statement, so the restore
        // finds the full half on disk.
        std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // gbak's words vary with the file and the engine's state ("incomplete", "expected
    // backup description record", a dropped service connection): the restore fails.
    EXPECT_THROW(svc.Restore(half, db.Dir().File("da_meta.fdb")), DbError);
}

// SALDO has four decimals, the same scale as Currency, so the raw values are stored without
// rounding.
constexpr const char* kDdl = "create table ART (ID integer not null primary key, NOME varchar(40), SALDO numeric(18,4));";

TEST(ServicesTest, BackupWithoutGarbageCollectionRestoresAndTheVersionNamesTheBuild) {
    auto db = TestDatabase::Embedded(kDdl);
    // Default parameters name no server, so the service runs on the embedded engine.
    ServiceManager svc(ServiceParams{});
    const std::string backup = db.Dir().File("nogc.fbk");
    svc.Backup(db.Path(), backup, zel::db::BackupOptions{.noGarbageCollect = true});
    svc.Restore(backup, db.Dir().File("nogc.fdb"));
    // "LI-V3.0.11.33703 Firebird 3.0": platform, version with its build, product.
    const std::string version = svc.ServerVersion();
    EXPECT_NE(version.find("-V3."), std::string::npos) << version;
}

TEST(ServicesTest, EmbeddedBackupRestoreGivesTheSameRows) {
    auto db = TestDatabase::Embedded(kDdl);
    BackupRestoreKeepsRows(db, ServiceParams{});
}

TEST(ServicesTest, ServerBackupRestoreGivesTheSameRows) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    auto db = TestDatabase::OnServer(server, kDdl);
    BackupRestoreKeepsRows(db, ServiceParams{server.server, server.user, server.password});
}

TEST(ServicesTest, ServerUsersCreateAlterListDelete) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& server = zel::testing::FirebirdServer();
    ServiceManager svc(ServiceParams{server.server, server.user, server.password});
    // The process id keeps runs at the same time from sharing a user. The name is in upper case
    // because Firebird folds plain user names that way and the lookup below compares exactly.
    const std::string name = "ZEL_T" + std::to_string(::getpid());
    // Asks the server for the list at each call, so the answer reflects the latest change; an
    // empty result means the user is not there.
    auto find = [&]() -> std::optional<zel::db::UserInfo> {
        for (auto& u : svc.Users())
            if (u.name == name) return u;
        return std::nullopt;
    };
    struct Cleanup {  // a failed run must not leave its user on the server
        ServiceManager& svc;
        std::string name;
        // On a run that passes, the user is already deleted and this second delete throws; the
        // error is swallowed because an exception leaving a destructor would end the process. The
        // guard is declared after svc, so it is destroyed while the reference still holds.
        ~Cleanup() {
            try {
                svc.DeleteUser(name);
            } catch (const DbError&) {
            }
        }
    } cleanup{svc, name};
    svc.AddUser({name, "Pw-1", "Niccolò", "", "Dell'Acqua", false});
    auto u = find();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->firstName, "Niccolò");
    EXPECT_EQ(u->lastName, "Dell'Acqua");
    EXPECT_THROW(svc.AddUser({name, "x", "", "", "", false}), DbError);  // exists already

    // The first name is left unset on purpose: after the change it must still be Niccolò, which
    // shows that unset fields are not blanked.
    zel::db::UserChange change;
    change.name = name;
    change.password = "Pw-2";
    change.lastName = "Rossi";
    svc.ModifyUser(change);
    u = find();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->firstName, "Niccolò");
    EXPECT_EQ(u->lastName, "Rossi");
    // The new password opens a database; the old one no longer does.
    auto db = TestDatabase::OnServer(server);
    auto params = db.Params();
    params.user = name;
    params.password = "Pw-2";
    // The braces matter: with parentheses the statement would declare a new variable called params
    // and try no login with these credentials.
    EXPECT_NO_THROW(Connection{params});
    params.password = "Pw-1";
    try {
        Connection refused(params);
        ADD_FAILURE() << "old password accepted";
    } catch (const DbError& e) {
        // The category tells a refused login from a server that could not be reached, which would
        // also throw.
        EXPECT_EQ(e.Category(), zel::db::ErrorCategory::Permission) << e.what();
    }

    svc.DeleteUser(name);
    EXPECT_FALSE(find());
    EXPECT_THROW(svc.DeleteUser(name), DbError);
}

}  // namespace
