#pragma once
// The loyalty-card service in the tests: testing/servizio_fedelta.py (Debian's
// python3) answering its REST and SOAP calls over HTTPS on loopback, with a
// certificate of an authority made at test time. `Servizio(json)` sets what it
// knows (credentials, cards, customers, cards never answered or failing);
// `Richieste()` gives every request it received, in order.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace zel::testing {

class ServizioFedelta {
public:
    explicit ServizioFedelta(const std::string& servizio) {
        Servizio(servizio);
        Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", CaFile(), "-days", "2",
             "-subj", "/O=Test/CN=Test CA"});
        Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", File("srv.key"), "-out", File("srv.csr"), "-subj",
             "/O=Test/CN=127.0.0.1"});
        std::ofstream(File("srv.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        Ssl({"x509", "-req", "-in", File("srv.csr"), "-CA", CaFile(), "-CAkey", File("ca.key"), "-CAcreateserial", "-out",
             File("srv.pem"), "-days", "2", "-extfile", File("srv.ext")});
        zel::os::ProcessOptions o;
        o.stdoutMode = zel::os::Stdio::Pipe;
        proc_ = zel::os::Process::Start(
            {"/usr/bin/python3", ZEL_SERVIZIO_FEDELTA_PY, dir_.Path().string(), File("srv.pem"), File("srv.key")}, o);
        std::string riga;
        char c;
        while (::read(proc_.StdoutFd(), &c, 1) == 1 && c != '\n') riga += c;
        if (riga.empty()) throw std::runtime_error("servizio_fedelta.py did not start");
        porta_ = std::stoi(riga);
    }
    ~ServizioFedelta() {
        if (proc_.Valid()) proc_.Stop(std::chrono::seconds(2));
    }
    void Servizio(const std::string& json) const {
        std::ofstream(File("servizio.json"), std::ios::trunc) << json;
    }
    std::string Leggi() const {
        std::ifstream f(File("servizio.json"));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(porta_); }
    std::string Soap() const { return Base() + "/webservices/spservice.asmx"; }
    std::string CaFile() const { return File("ca.pem"); }
    // One JSON line per request: path, soapaction, content_type, body.
    std::vector<std::string> Richieste() const {
        std::vector<std::string> v;
        std::ifstream f(File("richieste.jsonl"));
        for (std::string r; std::getline(f, r);) v.push_back(r);
        return v;
    }
    void Azzera() const { std::filesystem::remove(File("richieste.jsonl")); }

private:
    std::string File(const std::string& n) const { return (dir_.Path() / n).string(); }
    static void Ssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        auto r = zel::os::Run(args);
        if (r.exitCode != 0) throw std::runtime_error("openssl: " + r.stderrText);
    }
    TempDir dir_;
    zel::os::Process proc_;
    int porta_ = 0;
};

}  // namespace zel::testing
