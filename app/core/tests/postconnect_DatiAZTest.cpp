/*
 * Checks the company data form, from the functions that normalise single texts to the settings
 * file for certified mail. The first tests call those functions and ScriviSdiIni directly, with
 * files in a temporary folder. The later ones drive TInformazioni on an opened company database
 * and read the result back through a separate TDatiAzienda or the written ini file, so that they
 * see what was stored and not what the form holds. The mail test depends on order: the file first
 * names the firm's own mailbox, then the request goes out, then the SDI address is put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/S_DatiAZ.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/core/Errors.h"
#include "platform/ini/IniFile.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

TEST(DatiAZ, HostTextsTakePointsAndLoseTheFinalOne) {
    // Commas are turned into points before the last one is dropped: "a,b,c." becomes "a.b.c." and
    // then "a.b.c".
    EXPECT_EQ(NormalizzaHostPec("a,b,c."), "a.b.c");
    EXPECT_EQ(NormalizzaHostPec("smtps.pec.aruba.it"), "smtps.pec.aruba.it");
    EXPECT_EQ(NormalizzaHostPec(""), "");
    EXPECT_EQ(NormalizzaPecInvio("sdi01@pec.fatturapa.it."), "sdi01@pec.fatturapa.it");
}

// The stored form has a decimal comma with two places, or no decimals at all. A point followed by
// groups of three digits separates thousands, so 10.000 is ten thousand, while in 1000000.5 it is
// the decimal mark. An empty input is valid and stays empty, which differs from the nullopt of a
// refusal.
TEST(DatiAZ, ShareCapitalIsStoredAsAValidNumber) {
    // Nothing: refused, never a guess ("8x" was 8, "1,500.00" was 1,50000).
    const std::vector<std::pair<std::string, std::optional<std::string>>> casi{
        {"1.000.000,50 EUR", "1000000,50"}, {"1000000.5", "1000000,50"}, {"10.000", "10000"},
        {"10.000 €", "10000"},               {"1,5", "1,50"},              {",50", "0,50"},
        {"", ""},                            {"8x", std::nullopt},         {"1,500.00", std::nullopt},
        {"Euro", std::nullopt}};
    for (const auto& [in, out] : casi) EXPECT_EQ(NormalizzaCapitaleSociale(in), out) << in;
}

TEST(DatiAZ, PortTexts) {
    EXPECT_EQ(PortaDaTesto(""), 0);
    EXPECT_EQ(PortaDaTesto("  "), 0);
    EXPECT_EQ(PortaDaTesto("465"), 465);
    // A port must be a whole number that fits 16 bits, so 70000 is refused as well as text that is
    // not a number.
    for (const char* t : {"46a", "-1", "70000", "4.5"}) EXPECT_THROW(PortaDaTesto(t), zel::ConvertError) << t;
}

// The values 2 and 3 are kept; 0, which would switch TLS off, and the unknown 9 both become 1.
TEST(DatiAZ, CertifiedMailNeverGoesWithoutTls) {
    EXPECT_EQ(NormalizzaUsoTlsPec(0), 1);
    EXPECT_EQ(NormalizzaUsoTlsPec(2), 2);
    EXPECT_EQ(NormalizzaUsoTlsPec(3), 3);
    EXPECT_EQ(NormalizzaUsoTlsPec(9), 1);
    EXPECT_TRUE(TDatiSdi{}.SSL);
}

TEST(DatiAZ, SdiAddressAndRequiredCompanyData) {
    EXPECT_TRUE(IndirizzoSdiValido("sdi01@pec.fatturapa.it"));
    EXPECT_TRUE(IndirizzoSdiValido("SDI27@PEC.FATTURAPA.IT"));
    // The number after sdi needs two digits, while upper or lower case makes no difference.
    EXPECT_FALSE(IndirizzoSdiValido("sdi1@pec.fatturapa.it"));
    EXPECT_FALSE(IndirizzoSdiValido("rossi@pec.it"));
    EXPECT_EQ(MessaggioIndirizzoSdi(), "L'indirizzo email di SDI deve essere del tipo sdiNN@pec.fatturapa.it");
    EXPECT_TRUE(DatiAziendaCompleti("Rossi\r\nseconda riga", "123456"));
    // Only the first line of the name counts, so a name that starts with a line break is treated
    // as missing. The VAT number needs at least 6 characters, as 123456 passes and 12345 does not.
    EXPECT_FALSE(DatiAziendaCompleti("\r\nRossi", "123456"));
    EXPECT_FALSE(DatiAziendaCompleti("Rossi", "12345"));
}

TEST(DatiAZ, FileGoesToTheServersShareOnAClient) {
    // The company folder is lowercased and loses its slash for the file name. A single machine and
    // a server use the given resource folder, adding a slash if it has none; a client builds the
    // folder from the share and the lowercased company, and ignores its own.
    EXPECT_EQ(FileSdiIni(pcSingolo, "Az1/", "/opt/zel/Az1Res/", ""), "/opt/zel/Az1Res/sdi.az1.ini");
    EXPECT_EQ(FileSdiIni(pcServer, "AZ12/", "/opt/zel/Res", ""), "/opt/zel/Res/sdi.az12.ini");
    EXPECT_EQ(FileSdiIni(pcClient, "Az1/", "/opt/zel/Res/", "/mnt/server/"), "/mnt/server/az1Res/sdi.az1.ini");
}

TEST(DatiAZ, SettingsFileKeysInTheirOrder) {
    zel::testing::TempDir dir;
    // The Res folder is not created here, so ScriviSdiIni has to make it.
    const std::string file = dir.File("Res/sdi.az1.ini");
    TDatiSdi d;
    d.Azienda = "Rossi S.r.l.";
    // The blanks inside the VAT number must be gone in the file, which expects IT01234567890.
    d.PIVA = "IT  01234567890";
    d.EmailInvio = "sdi01@pec.fatturapa.it";
    d.PecRicezione = "rossi@pec.it";
    d.SMTP = "smtps.pec.it";
    d.IMAP = "imaps.pec.it";
    d.IMAPPort = 995;
    d.SSL = true;
    d.Login = "rossi@pec.it";
    d.Password = "segreta";
    d.CodAzienda = "ABC1234";
    ScriviSdiIni(file, d, "frase");

    std::ifstream in(file);
    std::vector<std::string> righe;
    // Empty lines and a trailing carriage return are dropped, so the comparison covers keys and
    // their order but not the line ending style.
    for (std::string r; std::getline(in, r);)
        if (!r.empty()) righe.push_back(r.back() == '\r' ? r.substr(0, r.size() - 1) : r);
    // The expected password is enciphered a second time here, so the comparison needs CifraTesto
    // to give the same result for the same text and phrase. The prefix 2$ is not part of the
    // cipher text and is cut off before deciphering.
    const std::string password = "2$" + CifraTesto("segreta", "frase");
    EXPECT_EQ(righe, (std::vector<std::string>{"[PECInvio]", "Azienda=Rossi S.r.l.", "PIVA=IT01234567890",
                                               "Email=sdi01@pec.fatturapa.it", "[PECRicezione]", "Email=rossi@pec.it",
                                               "SMTP=smtps.pec.it", "Port=465", "IMAP=imaps.pec.it", "IMAPPort=995",
                                               "SSL=1", "Login=rossi@pec.it", "Password=" + password, "UsePec=1",
                                               "[WebService]", "CodAzienda=ABC1234"}));
    EXPECT_EQ(DecifraTesto(password.substr(2), "frase"), "segreta");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // 0600 means that the owner may read and write and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // UsePec keeps the file's value unless given; the keys of the user service stay.
    zel::ini::TIniFile ini(file);
    ini.WriteBool("PECRicezione", "UsePec", false);
    ini.WriteString("IMAP", "mailbox.in", "INBOX;PEC");
    ScriviSdiIni(file, d, "frase");
    // The fallback passed to the read is the opposite of the expected value, so a missing key
    // would fail the check instead of passing by chance. The ini object is older than the rewrite,
    // so it has to see the file's new content.
    EXPECT_FALSE(ini.ReadBool("PECRicezione", "UsePec", true));
    EXPECT_EQ(ini.ReadString("IMAP", "mailbox.in", ""), "INBOX;PEC");
    d.UsePec = true;
    ScriviSdiIni(file, d, "frase");
    EXPECT_TRUE(ini.ReadBool("PECRicezione", "UsePec", false));
}

// A settings file left group- and world-readable (made by hand, or by an older
// version) is owner-only before the enciphered password goes in; its keys stay.
TEST(DatiAZ, ExistingReadableSettingsFileBecomesOwnerOnly) {
    zel::testing::TempDir dir;
    const std::string file = dir.File("sdi.az1.ini");
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the mode is changed.
    std::ofstream(file) << "[IMAP]\nmailbox.in=INBOX\n";
    // The mode is set explicitly because the process umask could remove group or world bits from a
    // new file.
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    TDatiSdi d;
    d.Password = "segreta";
    ScriviSdiIni(file, d, "frase");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    zel::ini::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("IMAP", "mailbox.in", ""), "INBOX");
    EXPECT_EQ(DecifraTesto(ini.ReadString("PECRicezione", "Password", "").substr(2), "frase"), "segreta");
}

}  // namespace
}  // namespace zelvora

#include "AccessoDati.h"
#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliZel.h"

namespace zelvora {
namespace {

// Opens the company database for each test. The base set-up must come first, and messages are
// cleared last so that tests can compare avvisi exactly, without texts left from the set-up.
class Informazioni : public test::AccessoDati {
protected:
    void SetUp() override {
        AccessoDati::SetUp();
        dati.Open();
        avvisi.clear();
    }
};

TEST_F(Informazioni, ANewCompanyStoresSecureMailDefaultsAndShowsTheTlsPorts) {
    TInformazioni f(amb);
    ASSERT_TRUE(f.AZZ().TestC()) << f.AZZ().ErroreConnessione();
    EXPECT_EQ(f.Pec().PecSMTP_PORT, "465");
    EXPECT_EQ(f.Pec().PecIMAP_PORT, "993");
    EXPECT_EQ(f.Pec().PecInvio, TConfigSdi{}.PrimoIndirizzo);
    f.AZZ().SetRAG_SOC("Rossi");  // a record without name and VAT number reads as blank
    // A second object on the same data, created after the form was built, shows that the defaults
    // were stored and not just displayed.
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.B2BActive(), 1);
    EXPECT_EQ(az.PecAUTENTICAZIONE(), 1);
    EXPECT_EQ(az.PecSSL_TLS(), 1);
    EXPECT_EQ(az.PecUSE_TLS(), 1);
    EXPECT_EQ(az.RegimeFiscale(), "RF01");
    EXPECT_EQ(az.REAStatoLiquidazione(), "Non in liquidazione");
    EXPECT_EQ(az.Persona(), "0");
}

TEST_F(Informazioni, HandlersWriteTheNormalisedValuesThrough) {
    TInformazioni f(amb);
    f.AZZ().SetRAG_SOC("Rossi");
    f.PecSMTP_HOSTChanged("a,b,c.");
    f.PecIMAP_HOSTChanged("imap,pec,it");
    f.cxREACapitaleSocialeChanged("1.000.000,50 EUR");
    // 0 asks for no TLS, but the handler applies the same rule as NormalizzaUsoTlsPec and stores
    // 1.
    f.PecUSE_TLSChanged(0);
    f.PecSMTP_PORTChanged("587");
    // The refused text must leave the stored port alone, which is why 993 is still expected below.
    EXPECT_THROW(f.PecIMAP_PORTChanged("99x"), zel::ConvertError);
    f.cxAlboDataIscrizioneChanged(zel::EncodeDate(2020, 3, 1));
    TDatiAzienda az(amb, cdDati);
    EXPECT_EQ(az.PecSMTP_HOST(), "a.b.c");
    EXPECT_EQ(az.PecIMAP_HOST(), "imap.pec.it");
    EXPECT_EQ(az.REACapitaleSociale(), "1000000,50");
    EXPECT_EQ(az.PecUSE_TLS(), 1);
    EXPECT_EQ(az.PecSMTP_PORT(), 587);
    EXPECT_EQ(az.PecIMAP_PORT(), 993);
    // The date is stored as text holding its whole day number, not as a formatted date.
    EXPECT_EQ(az.AlboDataIscrizione(), std::to_string(static_cast<long>(zel::EncodeDate(2020, 3, 1).Val)));
}

TEST_F(Informazioni, OkChecksNameAndVatNumberAndMirrorsB2B) {
    TInformazioni f(amb);
    f.B2BActiveChanged(false);
    // The name is checked before the VAT number. The B2B choice reaches the global object even
    // though this click is refused.
    EXPECT_EQ(f.BtnOkClick("", "IT  01234567890"), TInformazioni::TEsitoOk::NomeMancante);
    EXPECT_FALSE(g->B2B());
    EXPECT_EQ(f.BtnOkClick("Rossi", "0123"), TInformazioni::TEsitoOk::PivaCorta);
    f.B2BActiveChanged(true);
    EXPECT_EQ(f.BtnOkClick("Rossi", "IT  01234567890"), TInformazioni::TEsitoOk::Ok);
    EXPECT_TRUE(g->B2B());
}

TEST_F(Informazioni, MailTestAddressesTheFirmAndTheNextSaveRestoresTheSdi) {
    TInformazioni f(amb);
    f.AZZ().SetRAG_SOC("Rossi");
    f.AZZ().SetPecPSWRD("segreta");
    f.Pec().PecRicezione = "rossi@pec.it";
    // With 1 the file gets the firm's own mailbox as the address to send to, so that a test
    // message comes back to the firm; with 0 it gets the configured SDI address again.
    const std::string file = f.SalvaSdiIni(1);
    EXPECT_EQ(file, g->ResDir() + "sdi.az1.ini");
    zel::ini::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("PECInvio", "Email", ""), "rossi@pec.it");
    EXPECT_EQ(DecifraTesto(ini.ReadString("PECRicezione", "Password", "").substr(2), g->Chiavi().Pec), "segreta");
    f.SalvaSdiIni(0);
    EXPECT_EQ(ini.ReadString("PECInvio", "Email", ""), TConfigSdi{}.PrimoIndirizzo);
    EXPECT_TRUE(avvisi.empty());

    f.PecInvioChanged("rossi@pec.it.");
    f.SalvaSdiIni(0);
    // An address that is not of the SDI form causes a warning, but it is still saved, without its
    // final point.
    EXPECT_EQ(avvisi, (std::vector<std::string>{MessaggioIndirizzoSdi()}));
    EXPECT_EQ(ini.ReadString("PECInvio", "Email", ""), "rossi@pec.it");
    f.Pec().PecSMTP_PORT = "";
    // An empty port stops the save with an exception, although PortaDaTesto alone turns an empty
    // text into 0.
    EXPECT_THROW(f.SalvaSdiIni(0), zel::ConvertError);
}

}  // namespace
}  // namespace zelvora


namespace zelvora {
namespace {

// The user service lives outside this program: it records the request and what
// the file held when it came.
class ServizioPec : public IServizioUtente {
public:
    explicit ServizioPec(std::string file) : file_(std::move(file)) {}
    void Ferma() override {}
    void Inizializza() override {}
    void Richiesta(const std::string& m, const std::string& r,
                   const std::vector<std::pair<std::string, std::string>>& p) override {
        // at() throws if the request carries no parameter, so a call without the company number
        // cannot go unnoticed.
        richiesta = m + " " + r + " " + p.at(0).first + "=" + p.at(0).second;
        // The file is read during the call because the address is replaced again before
        // TestPECClick returns.
        emailAlTest = zel::ini::TIniFile(file_).ReadString("PECInvio", "Email", "");
    }
    void MostraUI() override { mostrata = true; }
    std::string richiesta, emailAlTest;
    bool mostrata = false;

private:
    std::string file_;
};

TEST_F(Informazioni, CertifiedMailTestGoesToTheFirmsMailboxAndRestoresTheSdi) {
    TInformazioni f(amb);
    f.Pec().PecRicezione = "rossi@pec.it";
    ServizioPec s(g->ResDir() + "sdi.az1.ini");
    EXPECT_TRUE(f.TestPECClick(s));
    EXPECT_EQ(s.richiesta, "POST /sdi/test az=1");
    EXPECT_EQ(s.emailAlTest, "rossi@pec.it");
    EXPECT_TRUE(s.mostrata);
    // After the click the file must name the SDI address again, otherwise later invoices would go
    // to the firm's own mailbox.
    EXPECT_EQ(zel::ini::TIniFile(g->ResDir() + "sdi.az1.ini").ReadString("PECInvio", "Email", ""),
              TConfigSdi{}.PrimoIndirizzo);
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Test invio PEC iniziato, attendere la notifica di completamento."}));

    avvisi.clear();
    // With the service out of reach the click returns false and shows the error, and the SDI
    // address must be back in the file in this case too.
    EXPECT_FALSE(f.TestPECClick(*ServizioUtenteNonRaggiungibile()));
    EXPECT_EQ(avvisi, (std::vector<std::string>{"Errore: Servizio utente non raggiungibile"}));
    EXPECT_EQ(zel::ini::TIniFile(g->ResDir() + "sdi.az1.ini").ReadString("PECInvio", "Email", ""),
              TConfigSdi{}.PrimoIndirizzo);
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

TEST_F(Informazioni, ClosingWithoutCompanyDataAsksOrEndsTheProgram) {
    using C = TInformazioni::TChiusura;
    TInformazioni f(amb);
    // The callback is the user's answer when company data is missing: true keeps the form open,
    // false ends the program. A running update closes the form even without the data.
    EXPECT_EQ(f.FormCloseQuery("", "", false, [] { return true; }), C::RestaAperta);    // "OK"
    EXPECT_EQ(f.FormCloseQuery("", "", false, [] { return false; }), C::TerminaProgramma);  // "Annulla"
    EXPECT_EQ(f.FormCloseQuery("", "", true, [] { return true; }), C::Chiudi);           // update running
    // With complete data nobody is asked, so an empty function can be passed; calling it would
    // throw.
    EXPECT_EQ(f.FormCloseQuery("Rossi", "IT  01234567890", false, {}), C::Chiudi);

    std::string rag = "Bianchi", piva = "IT  01234567890";
    // Cancelling replaces the typed texts with the stored ones, passed back through rag and piva.
    // Nothing is stored yet, so Bianchi becomes empty and the program ends; once Rossi is stored,
    // the same click restores that name and just closes the form.
    EXPECT_EQ(f.BtnAnnullaClick(rag, piva, false), C::TerminaProgramma);
    EXPECT_EQ(rag, "");
    f.AZZ().SetRAG_SOC("Rossi");
    f.AZZ().SetPIVA("IT  01234567890");
    EXPECT_EQ(f.BtnAnnullaClick(rag, piva, false), C::Chiudi);
    EXPECT_EQ(rag, "Rossi");
}

}  // namespace
}  // namespace zelvora
