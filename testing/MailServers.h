/*
 * Sets up throw-away certificates with openssl, then starts a mail server process on a free
 * loopback port and waits until the port answers. A test builds the certificate set first, because
 * both servers take their certificate and key files from it. The constructors return with a server
 * ready for connections or throw; the destructors end the process. What clients did is then read
 * from the files the servers leave in their folders.
 */
#pragma once
// Real mail servers on loopback for the SdI tests, each started by the test in a
// throw-away folder and stopped with it: Dovecot (IMAPS, a maildir user) and an
// aiosmtpd sink (SMTPS with AUTH), with certificates from a CA made at test time.
// The servers' scripts are in service/sdi/tests/servers: the including test defines
// ZEL_SDI_TEST_DIR as that tests folder.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/SdiTestSupport.h"
#include "platform/os/Process.h"
#include "platform/os/TcpProbe.h"

namespace SdiTest {

namespace fs = std::filesystem;

// Binds to port 0, for which the kernel picks an unused port, and reads the number back with
// getsockname. The socket is closed so that the server can bind the port itself.
inline int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Throws when the command fails, naming the program alone; its output is discarded.
inline void Run(const std::vector<std::string>& argv) {
    zel::os::RunOptions r;
    r.process.stdoutMode = zel::os::Stdio::Null;
    r.process.stderrMode = zel::os::Stdio::Null;
    r.timeout = std::chrono::seconds(60);
    auto res = zel::os::Run(argv, r);
    if (res.exitCode != 0) throw std::runtime_error("comando non riuscito: " + argv[0]);
}

// A test CA and a server certificate for localhost and 127.0.0.1.
struct TestCa {
    fs::path dir;
    explicit TestCa(const fs::path& d) : dir(d) {
        fs::create_directories(dir);
        const auto p = [&](const char* n) { return (dir / n).string(); };
        // -nodes leaves the keys without a passphrase, so the servers can load them with nobody to
        // type one.
        Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.crt"),
             "-days", "2", "-subj", "/CN=Zelvora Test CA"});
        Run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("srv.key"), "-out", p("srv.csr"), "-subj",
             "/CN=localhost"});
        // The alternative names are added at signing time through this file, so it must exist
        // before the next command. They cover both ways a client may address the server, by name
        // and by IP.
        WriteFile(dir / "ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        Run({"openssl", "x509", "-req", "-in", p("srv.csr"), "-CA", p("ca.crt"), "-CAkey", p("ca.key"),
             "-CAcreateserial", "-out", p("srv.crt"), "-days", "2", "-extfile", p("ext")});
        // A self-signed one for the servers a firm does not trust.
        Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("self.key"), "-out",
             p("self.crt"), "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
        // The certified-mail provider's signing certificate (its envelopes are S/MIME signed).
        Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("prov.key"), "-out",
             p("prov.crt"), "-days", "2", "-subj", "/CN=Gestore PEC di prova"});
    }
    std::string Ca() const { return (dir / "ca.crt").string(); }
    std::string ProviderCrt() const { return (dir / "prov.crt").string(); }
    std::string ProviderKey() const { return (dir / "prov.key").string(); }
};

// Makes up to 200 attempts with 50 ms between them: about 10 seconds if connections are refused at
// once, about 50 if each attempt uses its full 200 ms. A process that has already exited ends the
// wait early, and both cases end in the same exception.
inline void WaitPort(int port, zel::os::Process& proc) {
    for (int i = 0; i < 200; ++i) {
        if (zel::os::TcpPortAnswers("127.0.0.1", std::to_string(port), std::chrono::milliseconds(200))) return;
        if (proc.HasExited()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("server di test non avviato sulla porta " + std::to_string(port));
}

// Dovecot with one user and its maildir; the IMAP session of each login is
// recorded in the user's dovecot.rawlog folder.
struct Dovecot {
    fs::path dir;
    // Chosen when the object is initialised, before the constructor body writes the number into
    // the configuration.
    int port = FreePort();
    std::string user = "pec@az1.test", password = "segreta";
    zel::os::Process proc;
    // The owner of the maildir. It starts as the current user and is replaced by the "mail"
    // account when running as root.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();

    Dovecot(const fs::path& folder, const TestCa& ca, bool selfSigned = false) : dir(folder) {
        fs::create_directories(dir / "run");
        // The mail user walks down to its home.
        for (fs::path p = dir; p.has_relative_path() && p != p.root_path(); p = p.parent_path()) {
            // Stops at the temporary folder, whose permissions are left alone. For /tmp/x/dov, the
            // folders dov and x gain execute permission, which allows passing through but not
            // listing.
            if (p == fs::temp_directory_path()) break;
            fs::permissions(p, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        }
        std::string userdb = "uid=" + std::to_string(uid) + " gid=" + std::to_string(gid);
        if (uid == 0) {  // mail never runs as root: the maildir belongs to the "mail" user
            passwd* pw = ::getpwnam("mail");
            uid = pw->pw_uid;
            gid = pw->pw_gid;
            // Rebuilt because the text above still holds root's ids.
            userdb = "uid=" + std::to_string(uid) + " gid=" + std::to_string(gid);
        }
        WriteFile(dir / "passwd", user + ":{PLAIN}" + password + "\n");
        // The self-signed pair is not issued by the test CA, so a client that trusts this CA has
        // to refuse it.
        const std::string crt = (ca.dir / (selfSigned ? "self.crt" : "srv.crt")).string();
        const std::string key = (ca.dir / (selfSigned ? "self.key" : "srv.key")).string();
        const std::string d = dir.string();
        // Port 0 switches the plain IMAP listener off, leaving IMAPS on the chosen port. %u
        // expands to the full user name, so the home here must stay equal to Home(). The postlogin
        // service puts rawlog between login and session, which is what ClientLines reads.
        std::string conf =
            "base_dir = " + d + "/run\nstate_dir = " + d + "/state\nlog_path = " + d + "/dovecot.log\n"
            "protocols = imap\nlisten = 127.0.0.1\nssl = required\nssl_cert = <" + crt + "\nssl_key = <" + key + "\n"
            "disable_plaintext_auth = yes\nauth_mechanisms = plain login\nauth_failure_delay = 0\nfirst_valid_uid = 1\n"
            "mail_location = maildir:" + d + "/home/%u/Maildir\n"
            "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " + d + "/passwd\n}\n"
            "userdb {\n  driver = static\n  args = " + userdb + " home=" + d + "/home/%u\n}\n"
            "service imap-login {\n  chroot =\n  inet_listener imap {\n    port = 0\n  }\n  inet_listener imaps {\n"
            "    port = " + std::to_string(port) + "\n    ssl = yes\n  }\n}\n"
            "service anvil {\n  chroot =\n}\nservice stats {\n  unix_listener stats-reader {\n    mode = 0666\n  }\n}\n"
            "service imap {\n  executable = imap postlogin\n}\n"
            "service postlogin {\n  executable = script-login -d rawlog\n  unix_listener postlogin {\n  }\n}\n";
        // Started as root, Dovecot switches to its own accounts, which must exist on the machine.
        // An ordinary user cannot switch, so the internal accounts are set to the current one.
        if (::getuid() == 0)
            conf += "default_internal_user = dovecot\ndefault_login_user = dovenull\nservice auth {\n  user = root\n}\n";
        else
            conf += "default_internal_user = " + std::string(::getpwuid(::getuid())->pw_name) +
                    "\ndefault_login_user = " + std::string(::getpwuid(::getuid())->pw_name) + "\n";
        WriteFile(dir / "dovecot.conf", conf);
        // The rawlog folder has to exist beforehand: rawlog records a session just when it finds
        // it.
        for (const char* sub : {"Maildir/new", "Maildir/cur", "Maildir/tmp", "dovecot.rawlog"})
            fs::create_directories(Home() / sub);
        // Done after the folders are made, since as root they would belong to root and the mail
        // user could not write to them.
        Own(dir / "home");
        zel::os::ProcessOptions o;
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        // -F keeps Dovecot in the foreground, so this process handle is the server itself and
        // HasExited and Terminate act on it.
        proc = zel::os::Process::Start({"/usr/sbin/dovecot", "-F", "-c", (dir / "dovecot.conf").string()}, o);
        WaitPort(port, proc);
    }
    ~Dovecot() {
        if (proc.Valid() && !proc.HasExited()) {
            proc.Terminate();
            // Ten seconds for an orderly stop, then a forced one.
            if (!proc.Wait(std::chrono::seconds(10))) proc.Kill();
        }
    }
    fs::path Home() const { return dir / "home" / user; }
    fs::path Maildir() const { return Home() / "Maildir"; }
    void Own(const fs::path& p) const {
        // Changing the owner takes root; for an ordinary user the files already have the right
        // one.
        if (::getuid() != 0) return;
        ::chown(p.c_str(), uid, gid);
        for (const auto& e : fs::recursive_directory_iterator(p)) ::chown(e.path().c_str(), uid, gid);
    }
    // Everything the clients sent in all the sessions so far.
    std::string ClientLines() const {
        // The .in files hold the client's side of each session. They are joined in directory
        // order, which need not be the order of the logins.
        std::string all;
        for (const auto& e : fs::directory_iterator(Home() / "dovecot.rawlog"))
            if (e.path().extension() == ".in") all += ReadFile(e.path());
        return all;
    }
    // Messages in a maildir folder ("" the inbox, ".ZelArchiviate" a sub-folder).
    std::size_t Count(const std::string& folder = "") const {
        std::size_t n = 0;
        // "new" holds messages not yet seen by a client and "cur" those already seen; "tmp" is
        // left out because deliveries there are unfinished. A folder that does not exist counts as
        // 0.
        for (const char* sub : {"new", "cur"}) {
            const fs::path p = Maildir() / folder / sub;
            if (fs::exists(p))
                for ([[maybe_unused]] const auto& e : fs::directory_iterator(p)) ++n;
        }
        return n;
    }
};

// The SMTPS sink.
struct SmtpSink {
    fs::path out;
    int port = FreePort();
    zel::os::Process proc;
    SmtpSink(const fs::path& d, const TestCa& ca, const std::string& user, const std::string& password,
             const std::string& mechanisms, const std::string& holdDir = "")
        : out(d) {
        fs::create_directories(out);
        zel::os::ProcessOptions o;
        o.stdinMode = zel::os::Stdio::Null;
        o.stdoutMode = zel::os::Stdio::Null;
        o.stderrMode = zel::os::Stdio::Null;
        // The script takes its arguments by position, so this order must match it.
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZEL_SDI_TEST_DIR) + "/servers/smtp_sink.py",
                                         std::to_string(port), (ca.dir / "srv.crt").string(),
                                         (ca.dir / "srv.key").string(), user, password, mechanisms, out.string()};
        // Added as one more argument at the end, and left out altogether when empty.
        if (!holdDir.empty()) argv.push_back(holdDir);
        proc = zel::os::Process::Start(argv, o);
        WaitPort(port, proc);
    }
    ~SmtpSink() {
        if (proc.Valid() && !proc.HasExited()) {
            proc.Terminate();
            if (!proc.Wait(std::chrono::seconds(10))) proc.Kill();
        }
    }
    std::vector<fs::path> Mails() const {
        std::vector<fs::path> v;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".eml") v.push_back(e.path());
        // Directory iteration has no fixed order; sorting by path makes the result repeatable.
        std::sort(v.begin(), v.end());
        return v;
    }
    // Empty while the sink has written no auth.log.
    std::string AuthLog() const { return fs::exists(out / "auth.log") ? ReadFile(out / "auth.log") : ""; }
};

}  // namespace SdiTest
