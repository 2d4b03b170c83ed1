#include "testing/TestDatabase.h"

#include "platform/db/SqlScript.h"

namespace zel::testing {

TestDatabase::TestDatabase(TempDir dir, db::ConnectionParams params, std::string path)
    : dir_(std::move(dir)), params_(std::move(params)), path_(std::move(path)),
      conn_(db::Connection::Create(params_)) {}

TestDatabase TestDatabase::Embedded(std::string_view ddl) {
    TempDir dir;
    std::string path = dir.File("test.fdb");
    db::ConnectionParams p;
    p.database = path;
    TestDatabase db(std::move(dir), p, path);
    if (!ddl.empty()) db::RunSqlScript(db.conn_, ddl);
    return db;
}

TestDatabase TestDatabase::OnServer(const FirebirdServerInfo& server, std::string_view ddl) {
    TempDir dir(true);
    std::string path = dir.File("test.fdb");
    TestDatabase db(std::move(dir), server.For(path), path);
    if (!ddl.empty()) db::RunSqlScript(db.conn_, ddl);
    return db;
}

TestDatabase::~TestDatabase() {
    try {
        if (conn_.IsOpen()) conn_.Close();
    } catch (...) {
        // still attached elsewhere or already gone: the folder goes anyway
    }
}

}  // namespace zel::testing

// The Firebird client and engine keep process-wide caches (character set
// converters, ICU tables, big-number constants) that they never free; the leak
// checker of the sanitizer build is told so here, where every database test links.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libEngine12.so\n"
           "leak:libicuuc.so\n"
           "leak:libicui18n.so\n"
           "leak:iconv_open\n"
           "leak:__gconv_lookup_cache\n"
           "leak:mp_init\n";
}
