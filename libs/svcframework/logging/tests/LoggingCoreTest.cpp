/*
 * Checks the logging core without files: severity markers, the filter that decides whether an
 * emitter gets an entry, the logger tree with its dispatch, and the masking of secret
 * configuration values. The filter is tested as a function of configuration, emitter, source and
 * severity, and MapConfig records the keys it asks for. The logger tests create a root, register
 * memory emitters, log, and then drain what arrived. Two tests use several threads, one for the
 * single creation of a sub-logger and one for the locks of logger and configuration.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "libs/svcframework/logging/tests/TestSupport.h"

using namespace Zel::Logging;
using Impl::TIZelLogMemoryEmitter;
using Impl::TIZelRootLogger;
using SvcLoggingTest::MapConfig;

TEST(LogSeverity, MarkersAndNames) {
    // A severity with no marker of its own, such as 7, is shown like 0, while 255 is the
    // diagnostic level.
    const std::tuple<TZelLogSeverity, const char*, const char*> rows[] = {
        {0, " :", "NORM"}, {1, "I:", "INFO"}, {2, "K:", "OKAY"}, {3, "W:", "WARN"},
        {4, "E:", "FAIL"}, {255, "--", "DIAG"}, {7, " :", "NORM"},
    };
    for (auto [sev, marker, name] : rows) {
        EXPECT_EQ(SeverityToMarker(sev, false), marker);
        EXPECT_EQ(SeverityToMarker(sev, true), name);
    }
}

TEST(LogFilter, FollowsTheConfigurationTable) {
    struct Row {
        std::map<std::string, std::string> config;
        const char* emitter;
        const char* source;
        TZelLogSeverity severity;
        bool enabled;
    };
    const std::map<std::string, std::string> none;
    // A minimum set for one emitter leaves the others alone: severity 2 is refused for console but
    // still reaches file.
    const std::map<std::string, std::string> console3{{"emitter.console.minLevel", "3"}};
    const std::map<std::string, std::string> appDiag{{"source.app.minLevel", "-1"}};
    // The deeper key replaces what the parent set. For app.srv the minimum goes from -1 to 0, so
    // severity 255, which ranks as -1, is refused; app itself keeps -1 and lets it through.
    const std::map<std::string, std::string> appDiagSrv0{{"source.app.minLevel", "-1"}, {"source.app.srv.minLevel", "0"}};
    // Switching a source off also silences what lies below it, such as app.srv.x, but not app or
    // app.other. An empty part is skipped, so app..srv counts as app.srv.
    const std::map<std::string, std::string> srvOff{{"source.app.srv.enabled", "false"}};
    // A severity equal to the minimum passes: 7 passes with "7" and fails with "8". In the last
    // row the source sets 3 and the emitter 1, so 3 stands and severity 2 is refused.
    const Row rows[] = {
        {none, "file", "app", 0, true},        {none, "file", "app", 4, true},
        {none, "file", "app", 255, false},     {console3, "console", "app", 2, false},
        {console3, "console", "app", 3, true}, {console3, "console", "app", 4, true},
        {console3, "file", "app", 2, true},    {appDiag, "file", "app", 255, true},
        {appDiag, "file", "app.srv", 255, true}, {appDiagSrv0, "file", "app.srv", 255, false},
        {appDiagSrv0, "file", "app", 255, true}, {srvOff, "file", "app.srv", 4, false},
        {srvOff, "file", "app.srv.x", 4, false}, {srvOff, "file", "app", 0, true},
        {srvOff, "file", "app.other", 0, true},  {srvOff, "file", "app..srv", 4, false},
        {{{"emitter.file.minLevel", "7"}}, "file", "app", 7, true},
        {{{"emitter.file.minLevel", "8"}}, "file", "app", 7, false},
        {{{"emitter.file.enabled", "FALSE"}}, "file", "app", 4, false},
        // An emitter's minimum only raises what the sources set.
        {{{"source.app.minLevel", "3"}, {"emitter.file.minLevel", "1"}}, "file", "app", 2, false},
    };
    for (const auto& row : rows) {
        MapConfig config(row.config);
        // Rows with an empty map pass a null configuration, which must give the defaults:
        // everything enabled, with a minimum of 0.
        bool hasConfig = !row.config.empty();
        EXPECT_EQ(TIZelRootLogger::IsEmitterEnabled(hasConfig ? &config : nullptr, row.emitter, row.source, row.severity),
                  row.enabled)
            << row.emitter << " " << row.source << " " << int(row.severity);
    }
}

TEST(LogFilter, ReadsKeysInOrder) {
    MapConfig config;
    // The answer does not matter here, only the keys asked for. Severity 0 with an empty map is
    // refused nowhere, so the walk goes from the emitter through each source level, outermost
    // first, to the emitter's minimum.
    TIZelRootLogger::IsEmitterEnabled(&config, "file", "app.srv", 0);
    EXPECT_EQ(config.reads, (std::vector<std::string>{"emitter.file.enabled", "source.app.enabled", "source.app.minLevel",
                                                      "source.app.srv.enabled", "source.app.srv.minLevel",
                                                      "emitter.file.minLevel"}));
}

namespace {

struct Throwing : IZelLogEmitter {
    void Write(const IZelLogEntryPtr&) override { throw EZelLogException("rotto"); }
};

// Takes the entries out of the emitter, so each call sees only what was logged since the one
// before.
std::vector<std::string> Drain(TIZelLogMemoryEmitter& mem) {
    std::vector<std::string> out;
    IZelLogEntryPtr e;
    while (mem.TryRead(e)) out.push_back(e->GetSource() + "|" + std::to_string(e->GetSeverity()) + "|" + e->GetMessage());
    return out;
}

}  // namespace

TEST(Logger, TreeSourcesAndDispatch) {
    auto root = TIZelRootLogger::Create("app");
    auto app = root->GetLogger();
    auto srv = app->GetSubLogger("srv");
    EXPECT_EQ(srv, app->GetSubLogger("srv"));
    EXPECT_EQ(srv->GetSource(), "app.srv");
    EXPECT_EQ(srv->GetParent(), app);
    EXPECT_EQ(app->GetParent(), nullptr);

    auto mem = std::make_shared<TIZelLogMemoryEmitter>();
    root->RegisterEmitter("mem", mem);
    root->RegisterEmitter("other", nullptr);  // unregistered id: nothing changes
    srv->LogInformation("ciao %s", {"mondo"});
    // With no configuration attached the minimum is 0, so a diagnostic entry must not show up in
    // the drained list.
    srv->LogDebug("nascosto");
    app->LogCritical("grave");
    EXPECT_EQ(Drain(*mem), (std::vector<std::string>{"app.srv|1|ciao mondo", "app|4|grave"}));

    // A failing emitter stops the dispatch and reaches the caller; replacing an
    // id keeps its place in the order.
    root->RegisterEmitter("bad", std::make_shared<Throwing>());
    auto mem2 = std::make_shared<TIZelLogMemoryEmitter>();
    root->RegisterEmitter("z", mem2);
    EXPECT_THROW(app->LogWarning("w"), EZelLogException);
    // The order is mem, bad, z: mem got the warning before bad threw, and z was never reached.
    EXPECT_EQ(Drain(*mem).size(), 1u);
    EXPECT_TRUE(Drain(*mem2).empty());
    // Registering null under a known id removes that emitter, so dispatch reaches z again.
    root->RegisterEmitter("bad", nullptr);
    app->LogPassing("ok");
    EXPECT_EQ(Drain(*mem2), std::vector<std::string>{"app|2|ok"});

    // Loggers never keep the root alive.
    root.reset();
    // With the root gone there is nobody to dispatch to, and the call must return quietly.
    EXPECT_NO_THROW(srv->LogWarning("nessuno"));
}

TEST(Logger, SubLoggerMadeOnceAcrossThreads) {
    auto root = TIZelRootLogger::Create("app");
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::shared_ptr<IZelLogger>> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = root->GetLogger()->GetSubLogger("x"); });
    for (auto& t : threads) t.join();
    for (auto& l : got) EXPECT_EQ(l, got[0]);
}

// A configuration that logs a change from inside its own lock (as the change
// logger does) while another thread logs and reads that configuration: the
// root logger never holds its lock while reading the configuration, so
// neither thread waits for the other in a cycle.
TEST(Logger, ConfigurationMayLogUnderItsOwnLock) {
    auto root = TIZelRootLogger::Create("app");
    auto config = std::make_shared<MapConfig>(std::map<std::string, std::string>{{"emitter.mem.minLevel", "0"}});
    root->AttachConfig(config);
    auto mem = std::make_shared<TIZelLogMemoryEmitter>();
    root->RegisterEmitter("mem", mem);
    auto changes = root->GetLogger()->GetSubLogger("conf");

    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) root->GetLogger()->LogInformation("lettura");
    });
    for (int i = 0; i < 300; ++i) {
        // The filter reads the configuration on this same thread while the lock is held, which
        // works only because MapConfig's mutex is recursive.
        std::lock_guard lock(config->mutex);  // the pool's lock during a change
        changes->LogInformation("log.x: %d", {i});
    }
    // Must come before join, or the reader would loop for ever.
    stop = true;
    reader.join();
    int seen = 0;
    // Adds 1 for each line whose source is app.conf. The reader's own lines start with "app|" and
    // are not counted, as their number depends on timing.
    for (const auto& line : Drain(*mem)) seen += line.rfind("app.conf|", 0) == 0;
    EXPECT_EQ(seen, 300);
}

TEST(ConfMasking, SecretKeysAreMasked) {
    // The mask has eight characters whatever the length of the value, so "x" and "s3greta" look
    // alike. Keys match without regard to case, and an empty value stays empty, which shows that
    // nothing is set.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"db.password", "s3greta", "********"},
        {"smtp.Passwd", "x", "********"},
        {"api.token", "abc", "********"},
        {"shtc.privateKey", "k", "********"},
        {"app.secret", "k", "********"},
        {"db.password", "", ""},
        {"log.emitter.file.minLevel", "3", "3"},
        {"db.user", "sysdba", "sysdba"},
    };
    for (auto [key, value, shown] : rows) EXPECT_EQ(MaskConfValue(key, value), shown) << key;
}
