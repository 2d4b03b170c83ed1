#pragma once
// A web server outside this machine (a maker's news feed, the tax agency's site)
// stands in the tests as lighttpd on loopback serving the files of a folder over
// HTTPS, with a certificate from an authority made at test time (openssl) and 404
// for anything missing. `configurazione` adds lines to its configuration.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Process.h"
#include "platform/os/TcpProbe.h"
#include "testing/TempDir.h"

namespace zel::testing {

class ServerHttps {
public:
    explicit ServerHttps(const std::string& configurazione = {}) {
        namespace fs = std::filesystem;
        fs::create_directories(Root());
        Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", CaFile(), "-days", "2",
             "-subj", "/O=Test/CN=Test CA"});
        Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", File("srv.key"), "-out", File("srv.csr"), "-subj",
             "/O=Test/CN=127.0.0.1"});
        std::ofstream(File("srv.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        Ssl({"x509", "-req", "-in", File("srv.csr"), "-CA", CaFile(), "-CAkey", File("ca.key"), "-CAcreateserial", "-out",
             File("srv.pem"), "-days", "2", "-extfile", File("srv.ext")});
        std::mt19937 rnd(std::random_device{}());
        for (int attempt = 0; attempt < 10 && !started_; ++attempt) {
            port_ = 20000 + static_cast<int>(rnd() % 20000);
            std::ofstream(File("lighttpd.conf"), std::ios::trunc)
                << "server.document-root = \"" << Root().string() << "\"\n"
                << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
                << "server.modules = (\"mod_openssl\", \"mod_redirect\")\n"
                << "server.errorlog = \"" << File("error.log") << "\"\n"
                // Every request sees the file as it is now.
                << "server.stat-cache-engine = \"disable\"\n"
                << "ssl.engine = \"enable\"\nssl.pemfile = \"" << File("srv.pem") << "\"\nssl.privkey = \""
                << File("srv.key") << "\"\n"
                << "mimetype.assign = (\".json\" => \"application/json\", \".xsd\" => \"application/xml\")\n"
                << configurazione << "\n";
            proc_ = zel::os::Process::Start({"/usr/sbin/lighttpd", "-D", "-f", File("lighttpd.conf")});
            // A refused connection answers at once: the server gets up to 5 s to listen.
            for (int i = 0; i < 250 && !started_; ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (proc_.HasExited()) break;
                started_ = zel::os::TcpPortAnswers("127.0.0.1", std::to_string(port_), std::chrono::milliseconds(100));
            }
        }
        if (!started_) throw std::runtime_error("lighttpd (lighttpd-mod-openssl) did not start");
    }
    ~ServerHttps() {
        if (proc_.Valid()) proc_.Stop(std::chrono::seconds(2));
    }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    std::string CaFile() const { return File("ca.pem"); }
    // Writes the served file `nome` with a modification time `age` from now. A file
    // written an hour ago is older than any fetch (the server's clock in its Date may
    // lag a little); one dated ahead is newer than every fetch so far, so the server
    // answers it in full to a client that asks If-Modified-Since.
    void Pubblica(const std::string& nome, const std::string& contenuto,
                  std::chrono::seconds age = std::chrono::seconds(-3600)) {
        const std::filesystem::path p = Root() / nome;
        std::ofstream(p, std::ios::binary | std::ios::trunc) << contenuto;
        std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() + age);
    }

private:
    std::filesystem::path Root() const { return dir_.Path() / "www"; }
    std::string File(const std::string& n) const { return (dir_.Path() / n).string(); }
    static void Ssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        auto r = zel::os::Run(args);
        if (r.exitCode != 0) throw std::runtime_error("openssl: " + r.stderrText);
    }
    TempDir dir_;
    zel::os::Process proc_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace zel::testing
