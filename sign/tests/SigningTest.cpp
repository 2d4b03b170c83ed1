/*
 * Exercises captions, certificate filtering, signing and the elevated restart through
 * TSigningSession without opening a window. Dialogs and Elevation take the place of the user and
 * of the elevated process: they return scripted answers and record what they were asked. The
 * Signing fixture shares one TestPki among its tests, so each test picks its own ini and document
 * names, while the protected-file test builds a separate one. The log is shared as well, and the
 * tests that read it clear it first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"
#include "sign/ZelSign.Signing.h"
#include "testing/TestPki.h"

using namespace ZelSign;
using namespace ZelSign::Views;
using namespace ZelXDK::Configuration;
using sign_test::TestPki;
namespace fs = std::filesystem;

namespace {

// Scripted answers for the session. An empty open or save means that dialog was cancelled, and
// asked keeps the requests in order, so a test can also prove that no dialog appeared.
struct Dialogs final : ISigningDialogs {
    std::optional<std::string> open, save;
    bool confirm = true;
    std::vector<std::string> asked, shown;
    std::vector<std::optional<std::string>> passwords;  // answered in order; none left: cancelled
    std::optional<std::string> AskPassword(const std::string& prompt) override {
        asked.push_back(prompt);
        if (passwords.empty()) return std::nullopt;
        auto p = passwords.front();
        passwords.erase(passwords.begin());
        return p;
    }
    // The preset is not recorded; the entry is just "open".
    std::optional<std::string> OpenFile(const std::string&) override {
        asked.push_back("open");
        return open;
    }
    // The preset goes into the entry, so a test can check the suggested output name.
    std::optional<std::string> SaveFile(const std::string& preset) override {
        asked.push_back("save:" + preset);
        return save;
    }
    bool Confirm(const std::string& text) override {
        asked.push_back(text);
        return confirm;
    }
    void ShowInFolder(const std::string& path) override { shown.push_back(path); }
};

// Launches nothing: it keeps the arguments of each run and answers with code, which is 0 unless a
// test changes it.
struct Elevation final : IElevation {
    bool admin = false;
    std::optional<int> code = 0;
    std::vector<std::vector<std::string>> runs;
    bool IsAdmin() override { return admin; }
    std::optional<int> RunElevated(const std::vector<std::string>& args) override {
        runs.push_back(args);
        return code;
    }
};

// Filled by the sink that Log() creates. It lives as long as the process and keeps growing until a
// test clears it.
std::vector<ZelXDK::Logging::TRZelLogMessage> g_log;

// Each call builds a new configuration over the given ini file and then sets the values on it. Two
// sessions made from the same path can therefore share a remembered choice only through that file.
TRConfiguration Conf(const std::string& ini, std::map<std::string, std::string> values) {
    TProviderList p{std::make_shared<Providers::TIIniFileConfigurationProvider>(ini)};
    auto conf = TRConfiguration::Create(p);
    for (const auto& [k, v] : values) conf.SetValue(k, v);
    return conf;
}

ZelXDK::Logging::TRZelLogger Log() {
    return ZelXDK::Logging::TRZelLogger::Create(
        "ZelSign", std::make_shared<ZelXDK::Logging::TIZelLogToProcSink>(
                       [](const ZelXDK::Logging::TRZelLogMessage& m) { g_log.push_back(m); }, true));
}

// One authority and four certificates for all tests of the suite.
class Signing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new TestPki("suite");
        // This one satisfies the default filters; the next lacks nonRepudiation.
        pki->Issue("mario", "/C=IT/O=Studio/CN=Mario Rossi", "digitalSignature,nonRepudiation");
        pki->Issue("firma-sola", "/C=IT/CN=Solo Firma", "digitalSignature");
        // Starts 400 days back and lasts 30, so it ran out about 370 days ago.
        pki->Issue("scaduto", "/C=IT/CN=Scaduto", "digitalSignature,nonRepudiation", 30, "-400d");
        ::setenv("SSL_CERT_FILE", pki->CaFile().c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("SSL_CERT_FILE");
        delete pki;
    }
    static TestPki* pki;
};
// Stays null until SetUpTestSuite, so no keys or files are made during static initialisation.
TestPki* Signing::pki = nullptr;

}  // namespace

TEST(SigningCaptions, CommonNamesAndCaptions) {
    struct Case {
        const char* rdn;
        const char* cn;
    };
    // The third case covers two rules at once: the comma inside the quotes does not split, and the
    // later CN replaces "Primo". The last one shows that a lower-case key is not taken as a CN.
    const Case cases[] = {{"CN=Mario Rossi,O=Studio,C=IT", "Mario Rossi"},
                          {"/C=IT/O=X/CN=Anna", "Anna"},
                          {"CN=Primo, CN=\"Secondo, Bis\"", "Secondo, Bis"},
                          {"O=Nessuno", ""},
                          {"cn=minuscolo", ""}};
    for (const auto& c : cases) EXPECT_EQ(ExtractCN(c.rdn), c.cn) << c.rdn;

    // Instance stays null, so DescribeCertificate skips its protected-file branch and works from
    // the strings alone.
    TRCertificate r;
    r.CertSerial = "0A1B";
    r.CertSubject = "O=Solo Organizzazione";
    EXPECT_EQ(DescribeCertificate(r), "O=Solo Organizzazione");
    r.CertSubject = "CN=Mario";
    r.CertIssuer = "CN=CA Uno";
    EXPECT_EQ(DescribeCertificate(r), "Mario (CA Uno, 0A1B)");
    r.CertIssuer = "O=Senza CN";
    EXPECT_EQ(DescribeCertificate(r), "Mario (0A1B)");
}

TEST_F(Signing, ListsOnlyUsableCertificatesAndRemembersTheChoice) {
    // This path is used by both s and again below; it is what carries the selection from one to
    // the other.
    const std::string ini = pki->File("ZelSign.ini");
    g_log.clear();
    TSigningSession s(Conf(ini, {{"Certs.Store.Path", pki->StoreUri()}}), Log());
    s.RefreshCertificates();
    ASSERT_EQ(s.Certificates().size(), 1u);
    // rfind with position 0 tests for a prefix. The serial follows the issuer in the caption, so
    // the text is compared only up to there.
    EXPECT_EQ(s.Captions()[0].rfind("Mario Rossi (Test CA, ", 0), 0u) << s.Captions()[0];
    std::string warnings;
    for (const auto& m : g_log)
        if (m.Severity == ZelXDK::Logging::TTZelLogSeverity::Warning) warnings += m.ToString(false) + "\n";
    // The (1) is the key usage of "firma-sola", which has only the digitalSignature bit.
    EXPECT_NE(warnings.find("Il certificato dev'essere vincolato con non-repudiation (1)."), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("scaduto"), std::string::npos) << warnings;
    s.Select(0);
    TSigningSession again(Conf(ini, {{"Certs.Store.Path", pki->StoreUri()}}), Log());
    again.RefreshCertificates();
    // Select was never called on this session, so index 0 must come from what the first one
    // stored.
    EXPECT_EQ(again.Selected(), 0);

    // Without the non-repudiation rule the signature-only certificate is listed too.
    TSigningSession relaxed(Conf(pki->File("b.ini"), {{"Certs.Store.Path", pki->StoreUri()},
                                                      {"Certs.RequireNoRepudiation", "false"}}),
                            Log());
    relaxed.RefreshCertificates();
    // "mario" and "firma-sola". The expired certificate stays out, because the validity check does
    // not depend on this filter.
    EXPECT_EQ(relaxed.Certificates().size(), 2u);
}

TEST_F(Signing, UnattendedSigningWritesAVerifiableCadesEnvelope) {
    const std::string input = pki->File("fattura.xml");
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before Sign reads it.
    std::ofstream(input) << "<FatturaElettronica/>";
    const std::string output = input + ".p7m";
    std::ofstream(output) << "vecchio";  // a given output is replaced without a dialog
    TSigningSession s(Conf(pki->File("c.ini"), {{"Certs.Store.Path", pki->StoreUri()}, {"Sign.Input", input},
                                                {"Sign.Output", output}}),
                      Log());
    s.RefreshCertificates();
    s.Select(0);
    Dialogs d;
    // With both Sign.Input and Sign.Output configured there is nothing left to ask, and the
    // outcome differs from the Signed of an interactive run.
    EXPECT_EQ(s.Sign(d), TSignOutcome::SignedUnattended);
    EXPECT_TRUE(d.asked.empty());
    EXPECT_TRUE(d.shown.empty());
    // openssl checks the envelope independently of the signing code. Getting the original text
    // back on stdout also proves that the content is embedded in the .p7m and not detached.
    auto verify = zel::os::Run({"openssl", "cms", "-verify", "-inform", "DER", "-in", output, "-CAfile", pki->CaFile(),
                                "-binary", "-purpose", "any"});
    EXPECT_EQ(verify.exitCode, 0) << verify.stderrText;
    EXPECT_EQ(verify.stdoutText, "<FatturaElettronica/>");
    // Looks for two signed attributes: the signing time and the reference to the signing
    // certificate.
    auto dump = zel::os::Run({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", output});
    EXPECT_NE(dump.stdoutText.find("signingTime"), std::string::npos);
    EXPECT_NE(dump.stdoutText.find("id-smime-aa-signingCertificateV2"), std::string::npos) << dump.stdoutText;
}

TEST_F(Signing, InteractiveSigningAsksOnlyWhenTheDefaultOutputExistsAndCancelAborts) {
    const std::string input = pki->File("doc.xml");
    std::ofstream(input) << "<a/>";
    TSigningSession s(Conf(pki->File("d.ini"), {{"Certs.Store.Path", pki->StoreUri()}}), Log());
    s.RefreshCertificates();
    s.Select(0);
    Dialogs d;
    d.open = input;
    // save is unset here, yet signing succeeds: doc.xml.p7m does not exist yet, so the default
    // name is used without a save dialog.
    EXPECT_EQ(s.Sign(d), TSignOutcome::Signed);
    EXPECT_EQ(d.asked, std::vector<std::string>{"open"});
    EXPECT_EQ(d.shown, std::vector<std::string>{input + ".p7m"});
    d.asked.clear();
    d.save.reset();  // the save dialog is cancelled
    // The first signature left doc.xml.p7m behind, so this time the session has to ask for a name.
    EXPECT_THROW(s.Sign(d), ZelXDK::SysUtils::EAbort);
    EXPECT_EQ(d.asked, (std::vector<std::string>{"open", "save:" + input + ".p7m"}));
    d.open.reset();
    // Cancelling the open dialog raises EAbort as well, whereas a chosen file that does not exist
    // is a real error and raises ESigningError.
    EXPECT_THROW(s.Sign(d), ZelXDK::SysUtils::EAbort);
    d.open = pki->File("manca.xml");
    EXPECT_THROW(s.Sign(d), ESigningError);
}

// Certificate files protected by a password are listed (by their certificate when
// the file shows it, else by the file's name); the password is asked when the
// certificate is used, again after a wrong one, and kept nowhere.
TEST(SigningProtected, ListedAndUnlockedOnlyForTheSignatureWithTheTypedPassword) {
    TestPki pki("protected");
    // The final true leaves the certificate readable without the password, so this file gets a
    // normal caption while the other two show their file names.
    pki.Issue("anna", "/C=IT/CN=Anna Bianchi", "digitalSignature,nonRepudiation", 365, {}, "segreta", true);
    pki.Issue("chiuso", "/C=IT/CN=Carlo Verdi", "digitalSignature,nonRepudiation", 365, {}, "segreta");
    pki.Issue("senza-nr", "/C=IT/CN=Solo Firma", "digitalSignature", 365, {}, "segreta");
    ::setenv("SSL_CERT_FILE", pki.CaFile().c_str(), 1);
    const std::string ini = pki.File("p.ini");
    g_log.clear();
    TSigningSession s(Conf(ini, {{"Certs.Store.Path", pki.StoreUri()}}), Log());
    s.RefreshCertificates();
    const auto captions = s.Captions();
    // "senza-nr" is listed although it lacks nonRepudiation: CheckCertificate lets a certificate
    // pass while it is still unread, and the refusal comes only after unlocking.
    ASSERT_EQ(captions.size(), 3u) << "the protected files are listed";
    EXPECT_EQ(captions[0].rfind("Anna Bianchi (Test CA, ", 0), 0u) << captions[0];
    EXPECT_EQ(captions[1], "chiuso.p12 (protetto da password)");
    EXPECT_EQ(captions[2], "senza-nr.p12 (protetto da password)");

    // riga is the row in the list, password the answers in order, and domande the number of
    // password prompts expected. An empty password list cancels at the first prompt.
    const struct {
        const char* caso;
        int riga;
        std::vector<std::optional<std::string>> password;
        const char* esito;  // "" signed; else the start of the error
        int domande;
    } casi[] = {
        {"certificate in clear", 0, {"segreta"}, "", 1},
        {"a wrong password, then the right one", 1, {"sbagliata", "segreta"}, "", 2},
        {"cancelled", 1, {}, "Inserimento della password annullato", 1},
        {"opened, then refused by the filters", 2, {"segreta"}, "Il certificato dev'essere vincolato con non-repudiation", 1},
    };
    for (const auto& c : casi) {
        const std::string input = pki.File(std::string("doc-") + std::to_string(c.riga) + ".xml");
        std::ofstream(input) << "<doc/>";
        // Two cases use row 1 and so share doc-1.xml. A .p7m left by the first would bring up the
        // save dialog in the second and spoil the existence check below.
        std::filesystem::remove(input + ".p7m");
        s.Select(c.riga);
        Dialogs d;
        d.open = input;
        d.passwords = c.password;
        std::string errore;
        try {
            s.Sign(d);
        } catch (const std::exception& e) {
            errore = e.what();
        }
        // A prefix test. An empty esito matches any text, so for the signed cases the proof is the
        // output file and the openssl check below.
        EXPECT_EQ(errore.rfind(c.esito, 0), 0u) << c.caso << ": " << errore;
        std::vector<std::string> domande;
        // File dialogs are recorded in the same list, so only the password prompts are picked out.
        for (const auto& a : d.asked)
            if (a.find("Password") != std::string::npos) domande.push_back(a);
        // ASSERT and not EXPECT, because the next line reads domande[0].
        ASSERT_EQ(static_cast<int>(domande.size()), c.domande) << c.caso;
        EXPECT_EQ(domande[0].rfind("Password del certificato ", 0), 0u) << c.caso;
        if (c.domande > 1) {
            EXPECT_EQ(domande[1].rfind("Password errata. ", 0), 0u) << c.caso;
        }
        EXPECT_EQ(std::filesystem::exists(input + ".p7m"), std::string(c.esito).empty()) << c.caso;
        if (std::string(c.esito).empty()) {
            auto verify = zel::os::Run({"openssl", "cms", "-verify", "-inform", "DER", "-in", input + ".p7m", "-CAfile",
                                        pki.CaFile(), "-binary", "-purpose", "any"});
            EXPECT_EQ(verify.exitCode, 0) << c.caso << verify.stderrText;
        }
        // The key must be gone after each outcome: signed, cancelled or refused.
        EXPECT_FALSE(s.Certificates()[static_cast<std::size_t>(c.riga)].Instance->Key) << c.caso << ": key forgotten";
    }
    ::unsetenv("SSL_CERT_FILE");
    // Never stored: neither in the settings nor in the log.
    std::ifstream in(ini);
    const std::string impostazioni((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(impostazioni.find("segreta"), std::string::npos) << impostazioni;
    for (const auto& m : g_log) EXPECT_EQ(m.ToString(false).find("segreta"), std::string::npos) << m.ToString(false);
}

TEST_F(Signing, ElevatedRestartPassesAbsoluteUserPathsAndAsksBeforeOverwriting) {
    const std::string input = pki->File("e.xml");
    std::ofstream(input) << "<e/>";
    TSigningSession s(Conf(pki->File("e.ini"), {{"Sign.Input", input}}), Log());
    Elevation el;
    Dialogs d;
    // The default code of 0 counts as a successful signature by the elevated instance.
    EXPECT_TRUE(s.RestartElevated(el, d));
    ASSERT_EQ(el.runs.size(), 1u);
    // No store path was configured, and the machine store is passed explicitly.
    EXPECT_EQ(el.runs[0], (std::vector<std::string>{"--sign-input", input, "--certs-store-path", MachineStoreUri}));
    std::ofstream(input + ".p7m") << "x";
    d.confirm = false;
    // The output now exists and the overwrite is declined, so the call returns false and the run
    // count stays at 1.
    EXPECT_FALSE(s.RestartElevated(el, d));
    EXPECT_EQ(el.runs.size(), 1u);
    el.admin = true;
    EXPECT_FALSE(s.RestartElevated(el, d));

    // A file in somebody else's folder never reaches the elevated instance.
    const fs::path foreign = pki->root / "altrui";
    fs::create_directories(foreign);
    // Giving a folder to another user needs root or CAP_CHOWN; without it the test stops here. A
    // group of -1 leaves the group unchanged.
    ASSERT_EQ(::chown(foreign.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)), 0);
    TSigningSession t(Conf(pki->File("f.ini"), {{"Sign.Input", (foreign / "x.xml").string()}}), Log());
    // Back to a normal user, so that the call gets as far as checking the folder's owner.
    el.admin = false;
    EXPECT_THROW(t.RestartElevated(el, d), ESigningError);
}
