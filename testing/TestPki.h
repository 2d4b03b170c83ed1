#pragma once
// A small PKI made with the openssl program at test time: an authority and
// PKCS#12 files of certificates it issued, in a store folder.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/Process.h"

namespace sign_test {

namespace fs = std::filesystem;

class TestPki {
public:
    explicit TestPki(const std::string& name)
        : root(fs::temp_directory_path() / ("zelsign-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root);
        fs::create_directories(store());
        Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", File("ca.pem"), "-days",
             "3650", "-subj", "/C=IT/O=Test/CN=Test CA"});
    }
    ~TestPki() { fs::remove_all(root); }

    fs::path store() const { return root / "store"; }
    std::string StoreUri() const { return "file://" + store().string(); }
    std::string CaFile() const { return File("ca.pem"); }
    std::string File(const std::string& n) const { return (root / n).string(); }

    // Issues a certificate and stores it as <name>.p12 (no password unless one is
    // given; then its certificates are encrypted too, unless `certsInClear`).
    // `backdate` runs the issue under a clock that far in the past.
    void Issue(const std::string& name, const std::string& subject, const std::string& keyUsage, int days = 365,
               const std::string& backdate = {}, const std::string& password = {}, bool certsInClear = false) {
        const std::string key = File(name + ".key"), csr = File(name + ".csr"), crt = File(name + ".crt"),
                          ext = File(name + ".ext");
        Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", subject});
        {
            std::FILE* f = std::fopen(ext.c_str(), "w");
            std::fprintf(f, "keyUsage=critical,%s\n", keyUsage.c_str());
            std::fclose(f);
        }
        std::vector<std::string> argv{"req", "-x509", "-in", csr, "-CA", File("ca.pem"), "-CAkey", File("ca.key"),
                                      "-out", crt, "-days", std::to_string(days), "-extfile", ext, "-copy_extensions",
                                      "none"};
        argv = {"x509", "-req", "-in", csr, "-CA", File("ca.pem"), "-CAkey", File("ca.key"), "-CAcreateserial", "-out",
                crt, "-days", std::to_string(days), "-extfile", ext};
        Ssl(argv, backdate);
        std::vector<std::string> p12{"pkcs12", "-export", "-inkey", key, "-in", crt, "-certfile", File("ca.pem"), "-out",
                                     (store() / (name + ".p12")).string(), "-passout", "pass:" + password};
        if (certsInClear) p12.insert(p12.end(), {"-certpbe", "NONE"});
        Ssl(p12);
    }

    static void Ssl(std::vector<std::string> args, const std::string& backdate = {}) {
        std::vector<std::string> argv;
        if (!backdate.empty()) argv = {"faketime", "-f", backdate};
        argv.push_back("openssl");
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = zel::os::Run(argv);
        if (r.exitCode != 0) throw std::runtime_error("openssl failed: " + r.stderrText);
    }

    fs::path root;
};

}  // namespace sign_test
