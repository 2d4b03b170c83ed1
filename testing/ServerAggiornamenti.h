#pragma once
// The maker's update site in the tests: testing/server_aggiornamenti.py (Debian's
// python3) serving a folder over HTTPS with a certificate from an authority made
// at test time, and the signing key of the packages it publishes (a test key; the
// program's own public key is not used). Packages are tar.xz archives made with
// tar and signed with `openssl dgst -sha256 -sign`, as the maker signs them.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace zel::testing {

class ServerAggiornamenti {
public:
    ServerAggiornamenti() {
        namespace fs = std::filesystem;
        fs::create_directories(Radice());
        Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", CaFile(), "-days", "2",
             "-subj", "/O=Test/CN=Test CA"});
        Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", File("srv.key"), "-out", File("srv.csr"), "-subj",
             "/O=Test/CN=127.0.0.1"});
        std::ofstream(File("srv.ext")) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        Ssl({"x509", "-req", "-in", File("srv.csr"), "-CA", CaFile(), "-CAkey", File("ca.key"), "-CAcreateserial", "-out",
             File("srv.pem"), "-days", "2", "-extfile", File("srv.ext")});
        Ssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", File("firma.key")});
        Ssl({"pkey", "-in", File("firma.key"), "-pubout", "-out", ChiavePubblica()});
        zel::os::ProcessOptions o;
        o.stdoutMode = zel::os::Stdio::Pipe;
        proc_ = zel::os::Process::Start({"/usr/bin/python3", ZEL_SERVER_AGGIORNAMENTI_PY, Radice().string(),
                                         File("srv.pem"), File("srv.key")},
                                        o);
        std::string riga;
        char c;
        while (::read(proc_.StdoutFd(), &c, 1) == 1 && c != '\n') riga += c;
        if (riga.empty()) throw std::runtime_error("server_aggiornamenti.py did not start");
        porta_ = std::stoi(riga);
    }
    ~ServerAggiornamenti() {
        if (proc_.Valid()) proc_.Stop(std::chrono::seconds(2));
    }
    std::string Url(const std::string& nome) const { return "https://127.0.0.1:" + std::to_string(porta_) + "/" + nome; }
    std::string CaFile() const { return File("ca.pem"); }
    std::string ChiavePubblica() const { return File("firma.pub.pem"); }
    std::string ChiavePrivata() const { return File("firma.key"); }
    void Pubblica(const std::string& nome, const std::string& contenuto) const {
        std::ofstream(Radice() / nome, std::ios::binary | std::ios::trunc) << contenuto;
    }
    std::string Percorso(const std::string& nome) const { return (Radice() / nome).string(); }
    // The package `nome` of the files (relative path, contents), published with its
    // signature (made with `chiave`, empty: the site's key).
    void PubblicaPacchetto(const std::string& nome, const std::vector<std::pair<std::string, std::string>>& file,
                           const std::string& chiave = {}) const {
        namespace fs = std::filesystem;
        const fs::path sorgente = dir_.Path() / ("src-" + nome);
        fs::remove_all(sorgente);
        std::vector<std::string> argv{"tar", "-cJf", Percorso(nome), "-C", sorgente.string()};
        for (const auto& [p, t] : file) {
            fs::create_directories((sorgente / p).parent_path());
            std::ofstream(sorgente / p, std::ios::binary) << t;
            argv.push_back(p);
        }
        Esegui(argv);
        Firma(Percorso(nome), Percorso(nome) + ".sig", chiave.empty() ? ChiavePrivata() : chiave);
    }
    static void Firma(const std::string& file, const std::string& firma, const std::string& chiave) {
        Ssl({"dgst", "-sha256", "-sign", chiave, "-out", firma, file});
    }
    std::string File(const std::string& n) const { return (dir_.Path() / n).string(); }
    static void Ssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        Esegui(args);
    }
    static void Esegui(const std::vector<std::string>& args) {
        auto r = zel::os::Run(args);
        if (r.exitCode != 0) throw std::runtime_error(args[0] + ": " + r.stderrText);
    }

private:
    std::filesystem::path Radice() const { return dir_.Path() / "www"; }
    TempDir dir_;
    zel::os::Process proc_;
    int porta_ = 0;
};

}  // namespace zel::testing
