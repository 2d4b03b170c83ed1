#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/U_GlobaliAziendaRoutine.h"

#include "app/reports/U_ImpostazioniMail.h"
#include "app/reports/U_MyMail.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

using namespace zelvora;

namespace {

class ImpostazioniMailTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
    }
    void TearDown() override {
        dati.Close();
        CompanyTest::TearDown();
    }
    TSQLConnection dati;
    std::vector<std::string> avvisi;
};

}  // namespace

// A new account's defaults, a stored password never in clear (however long), the
// TLS switch, the 35-character name warning, the log procedure and deletion.
TEST_F(ImpostazioniMailTest, AccountsAreStoredWithTheirPasswordEnciphered) {
    TImpostazioniMail r(dati, "frase", [this](const std::string& t) { avvisi.push_back(t); });
    EXPECT_TRUE(r.Chiavi().empty());  // the template ships no account, so no login nor password
    TContoMail c = TImpostazioniMail::Nuovo("info@figli.it", "Figli d'Italia");
    EXPECT_EQ(c.SMTP_PORT, 25);
    EXPECT_EQ(c.AUTENTICAZIONE, 0);
    EXPECT_EQ(c.SSL_TLS, 0);
    EXPECT_EQ(c.FROM_COMPANY, "Figli d'Italia");
    // The smart card's driver is looked for in the system's library folder, the C library's own.
    EXPECT_EQ(c.DRIVER_SMARTCARD, CartellaDiSistema() + "bit4opki.dll");
    EXPECT_EQ(CartellaDiSistema().back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(CartellaDiSistema()));
    TImpostazioniMail::ImpostaSslTls(c, true);
    EXPECT_EQ(c.USE_TLS, 1);
    c.FROM_NAME = std::string(36, 'N');
    c.LOGIN = "utente";
    c.Password = std::string(45, 'p') + "'x";
    int id = r.Salva(c);
    ASSERT_GT(id, 0);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("NOME superiore a 35 caratteri"), std::string::npos);
    TContoMail l = r.Leggi(id);
    EXPECT_EQ(l.Password, c.Password);
    EXPECT_EQ(l.DRIVER_SMARTCARD, c.DRIVER_SMARTCARD);
    EXPECT_EQ(l.USE_TLS, 1);
    {
        zel::db::Transaction tr(dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, "SELECT PSWRD FROM MY_MAIL");
        ASSERT_TRUE(st.Next());
        std::string memorizzata = st.GetString(0);
        EXPECT_EQ(memorizzata.rfind("3$", 0), 0u);
        EXPECT_EQ(memorizzata.find("ppp"), std::string::npos);
    }
    TImpostazioniMail::ImpostaSslTls(l, false);
    r.Salva(l);
    EXPECT_EQ(r.Leggi(id).USE_TLS, 0);
    EXPECT_EQ(r.Spedite().RecordCount(), 0);
    r.Cancella(id);
    EXPECT_TRUE(r.Chiavi().empty());
}
