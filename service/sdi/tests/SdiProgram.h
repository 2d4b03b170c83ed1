#pragma once
// The service program as installed, in a workspace of its own with one or more
// companies whose SdI settings the main program's own writer made; its log file
// on; killed and started again on demand. The certificates of the local mail
// servers are trusted through the standard SSL_CERT_FILE.
#include <csignal>
#include <map>
#include <optional>

#include "SdiService.h"

namespace SdiTest {

struct SdiProgram {
    SvcTest::Program prog;
    std::string caFile;
    ShtcTest::LogCapture clientLog;

    // Every company is listed in Data.ini; one without settings has no folder.
    SdiProgram(const std::map<std::uint32_t, std::optional<Settings>>& companies, std::string ca) : caFile(std::move(ca)) {
        ShtcTest::RuntimeDir();
        std::string list = "[Aziende]\n";
        for (const auto& [id, settings] : companies) {
            list += std::to_string(id) + "=Azienda " + std::to_string(id) + "\n";
            if (!settings) continue;
            std::filesystem::create_directories(prog.ws.path / ("Az" + std::to_string(id)));
            WriteSdiSettings(prog.ws.path / "Res" / ("sdi.az" + std::to_string(id) + ".ini"), *settings);
        }
        WriteFile(prog.ws.path / "Res" / "Data.ini", list);
        WriteFile(prog.ws.path / "ZelSvc" / "Conf" / "ZelSvc.ini", "[Logging]\nEnabled=1\n");
        Start();
    }
    void Start() {
        auto o = prog.Options();
        o.environment["SSL_CERT_FILE"] = caFile;
        prog.proc = zel::os::Process::Start(prog.Argv({"--local"}), o);
    }
    // As a power cut would stop it: no chance to finish anything.
    void Kill() {
        prog.proc.Kill();
        prog.proc.Wait(std::chrono::seconds(30));
    }
    // A program started again on a loaded machine may take a while to publish its pipe.
    std::shared_ptr<SvcTest::TIZelSHTCClientOverIPC> Client(std::chrono::seconds limit = std::chrono::seconds(120)) {
        return SvcTest::Connect(prog.ws.path, clientLog, limit);
    }
    std::filesystem::path Ws() const { return prog.ws.path; }
    std::filesystem::path Out(std::uint32_t az = 1) const {
        return prog.ws.path / ("Az" + std::to_string(az)) / "Img" / "Out";
    }
    // What the service logged so far, over all its runs.
    std::string Log() const {
        std::string all;
        const auto dir = prog.ws.path / "ZelSvc" / "Logs";
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir)) all += ReadFile(e.path());
        return all;
    }
    int LogCount(const std::string& text) const {
        const std::string log = Log();
        int n = 0;
        for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
        return n;
    }
};

}  // namespace SdiTest
