/*
 * Build hands each application the stored arguments and one shared memory emitter, and keeps the
 * latest application in LastApp so that a test can still inspect it after a run that threw. Lines
 * drains the emitter into text, which Logged searches by prefix. The folder class stands apart: it
 * creates a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#pragma once
// A builder whose applications take given arguments and record every log
// entry, and a temporary folder.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/core/Zel.IO.ArgsParsing.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"

namespace AppTest {

class TTestAppBuilder final : public Zel::App::Impl_::TIZelAppBuilder {
public:
    explicit TTestAppBuilder(std::vector<std::string> args = {}, std::string appId = "ZelTest")
        : TIZelAppBuilder(appId), _args(std::move(args)) {}

    std::shared_ptr<Zel::App::Core_::IZelAppWriter> Build() override {
        auto app = TIZelAppBuilder::Build();
        app->SetArgs(Zel::IO::ArgsParsing::Impl::TIZelArgs::Create(_args));
        app->GetRootLogger()->RegisterEmitter("memory", Memory);
        LastApp = app;
        return app;
    }

    // "source|severity|message" of every entry logged so far.
    std::vector<std::string> Lines() {
        // Reading takes entries out of the emitter, so they are gathered in _lines; a second call
        // still returns the earlier ones, followed by the new.
        Zel::Logging::IZelLogEntryPtr entry;
        while (Memory->TryRead(entry))
            _lines.push_back(entry->GetSource() + "|" + std::to_string(entry->GetSeverity()) + "|" +
                             entry->GetMessage());
        return _lines;
    }
    bool Logged(const std::string& prefix) {
        for (const auto& line : Lines())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::shared_ptr<Zel::Logging::Impl::TIZelLogMemoryEmitter> Memory =
        std::make_shared<Zel::Logging::Impl::TIZelLogMemoryEmitter>();
    std::shared_ptr<Zel::App::Core_::IZelAppWriter> LastApp;

private:
    std::vector<std::string> _args;
    std::vector<std::string> _lines;
};

class TTempDir {
public:
    TTempDir() {
        // mkdtemp rewrites the six X characters in place, so it needs a writable buffer, and _path
        // can only be taken afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zelapp-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        _path = pattern;
    }
    ~TTempDir() {
        // The error_code overload keeps a failed removal from throwing filesystem_error out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    // Two copies would both delete the same folder, the first one while the other may still be
    // using it.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return _path; }
    std::string File(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

}  // namespace AppTest
