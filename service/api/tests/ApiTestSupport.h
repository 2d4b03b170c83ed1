/*
 * Gives each test its own folder on disk and its own in-memory log, both tied to the lifetime of
 * the object that holds them.
 */
#pragma once
// A temporary folder and a logger whose entries the tests can count.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"

namespace ApiTest {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp replaces the six X in place, so this must be a writable array, not a pointer to
        // a literal.
        char tmpl[] = "/tmp/zelsvcuXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // With ec, file errors are reported there instead of being thrown out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct LogCapture {
    std::shared_ptr<Zel::Logging::Impl::TIZelRootLogger> root = Zel::Logging::Impl::TIZelRootLogger::Create("test");
    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> mem =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    // Entries already read from mem are kept here, so a later Count with another text still finds
    // them.
    std::vector<Zel::Logging::IZelLogEntryPtr> seen;
    LogCapture() { root->RegisterEmitter("mem", mem); }
    std::shared_ptr<Zel::Logging::IZelLogger> Logger() { return root->GetLogger(); }
    // Entries of the severity whose message contains the text.
    int Count(Zel::Logging::TZelLogSeverity severity, const std::string& text) {
        Zel::Logging::IZelLogEntryPtr e;
        while (mem->TryRead(e)) seen.push_back(e);
        int n = 0;
        for (const auto& entry : seen)
            if (entry->GetSeverity() == severity && entry->GetMessage().find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace ApiTest
