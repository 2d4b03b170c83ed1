#pragma once
// A real Samba server for the tests of a client reaching a server's share: smbd
// (package samba) started by the test in a throw-away folder and stopped with it,
// listening on port 445 of a loopback address of its own (127.x.y.z from the
// test's process id, so parallel tests never meet), the shares of company 1
// ("Az1Res" holding "Data.ini", "Az1Report" holding "Fattura.zrp", "Az1Img"
// holding "logo.png"), one account: the test's own user with the given password. smbd
// needs root; PercheNo() says why a test cannot have it.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/os/Process.h"
#include "platform/os/TcpProbe.h"

namespace zel::testing {

class ServerSamba {
public:
    // Empty when this machine can run the server and mount its shares as a user does.
    static std::string PercheNo() {
        if (::geteuid() != 0) return "smbd serve root";
        for (const char* p : {"/usr/sbin/smbd", "/usr/bin/smbpasswd", "/usr/bin/smbclient", "/usr/bin/smbnetfs",
                              "/usr/bin/fusermount"})
            if (!std::filesystem::exists(p)) return std::string(p) + " non installato";
        if (!std::filesystem::exists("/dev/fuse")) return "/dev/fuse assente";
        return "";
    }

    ServerSamba(const std::filesystem::path& cartella, const std::string& password) : dir_(cartella) {
        const unsigned pid = static_cast<unsigned>(::getpid());
        const unsigned ultimo = std::clamp(pid & 0xffu, 1u, 254u);
        Indirizzo = "127." + std::to_string((pid >> 16) & 0xffu) + "." + std::to_string((pid >> 8) & 0xffu) + "." +
                    std::to_string(ultimo);
        const passwd* pw = ::getpwuid(::geteuid());
        if (!pw) throw std::runtime_error("utente del test sconosciuto");
        Utente = pw->pw_name;
        Condivisione = dir_ / "Az1Res";
        for (const char* d : {"Az1Res", "Az1Report", "Az1Img", "privata", "lock", "stato", "cache", "pid", "log", "ncalrpc"})
            std::filesystem::create_directories(dir_ / d);
        std::ofstream(Condivisione / "Data.ini") << "[General]\nZelVers=2.01.123\n";
        std::ofstream(dir_ / "Az1Report" / "Fattura.zrp") << "report\n";
        std::ofstream(dir_ / "Az1Img" / "logo.png") << "immagine\n";
        const auto p = [&](const char* n) { return (dir_ / n).string(); };
        std::ofstream(dir_ / "smb.conf") << "[global]\n"
                                         << "  interfaces = " << Indirizzo << "/8\n"
                                         << "  bind interfaces only = yes\n  smb ports = 445\n"
                                         << "  private dir = " << p("privata") << "\n"
                                         << "  lock directory = " << p("lock") << "\n"
                                         << "  state directory = " << p("stato") << "\n"
                                         << "  cache directory = " << p("cache") << "\n"
                                         << "  pid directory = " << p("pid") << "\n"
                                         << "  ncalrpc dir = " << p("ncalrpc") << "\n"
                                         << "  log file = " << p("log") << "/smbd.log\n"
                                         << "  passdb backend = tdbsam:" << p("privata") << "/passdb.tdb\n"
                                         << "  server role = standalone server\n  disable netbios = yes\n"
                                         << "  load printers = no\n  printcap name = /dev/null\n"
                                         << "  disable spoolss = yes\n"
                                         << "[Az1Res]\n  path = " << Condivisione.string() << "\n  read only = yes\n"
                                         << "[Az1Report]\n  path = " << p("Az1Report") << "\n  read only = yes\n"
                                         << "[Az1Img]\n  path = " << p("Az1Img") << "\n  read only = yes\n";
        zel::os::RunOptions o;
        o.input = password + "\n" + password + "\n";
        o.timeout = std::chrono::seconds(30);
        const auto r = zel::os::Run({"smbpasswd", "-c", p("smb.conf"), "-s", "-a", Utente}, o);
        if (r.exitCode != 0) throw std::runtime_error("smbpasswd: " + r.stderrText + r.stdoutText);
        // A server of the system's on every address would answer in ours' place.
        if (zel::os::TcpPortAnswers(Indirizzo, "445", std::chrono::milliseconds(200)))
            throw std::runtime_error("la porta 445 di " + Indirizzo + " è già in uso (un smbd del sistema?)");
        zel::os::ProcessOptions po;
        po.stdinMode = zel::os::Stdio::Null;
        po.stdoutMode = zel::os::Stdio::Null;
        po.stderrMode = zel::os::Stdio::Null;
        // In a process group of its own: its stop signals that group.
        smbd_ = zel::os::Process::Start({"/usr/sbin/smbd", "-s", p("smb.conf"), "--foreground"},
                                        po);
        // Ready once the port takes connections; an smbd that ends gives up at once.
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!zel::os::TcpPortAnswers(Indirizzo, "445", std::chrono::milliseconds(200))) {
            if (smbd_.HasExited() || std::chrono::steady_clock::now() > fine)
                throw std::runtime_error("smbd non partito: vedere " + p("log") + "/smbd.log");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServerSamba() {
        if (smbd_.Valid()) smbd_.Stop(std::chrono::seconds(5));
    }
    ServerSamba(const ServerSamba&) = delete;
    ServerSamba& operator=(const ServerSamba&) = delete;

    std::string Indirizzo;                // the server's host name for the client
    std::string Utente;                   // the account
    std::filesystem::path Condivisione;   // what the share Az1Res serves

private:
    std::filesystem::path dir_;
    zel::os::Process smbd_;
};

// Unmounts what a test mounted at `cartella` (lazily: nothing may stay mounted
// into a removed folder).
inline void SmontaCondivisioni(const std::filesystem::path& cartella) {
    zel::os::RunOptions o;
    o.timeout = std::chrono::seconds(30);
    zel::os::Run({"fusermount", "-u", "-z", cartella.string()}, o);
}

}  // namespace zel::testing
