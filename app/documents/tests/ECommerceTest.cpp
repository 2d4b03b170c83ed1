// The online shops' rows, their sections of Prestashop.ini, the sync switch and
// the collected orders, on a copy of the template company.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "libs/suite/U_GlobaliAzienda.h"
#include "app/documents/U_ECommerce.h"
#include "platform/core/DateTime.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

// Salva and the tests' own LeggiNegozio calls share this phrase, so a key saved by one is read
// back by the other.
constexpr std::string_view kFrase = "frase-azienda";

// Riga and Salva each open a transaction of their own, so a test that writes through its own
// transaction has to commit before Riga can see the rows.
class ECommerceTest : public zel::testing::CompanyTest {
protected:
    // Gives the first column of the first row as text. No row and a null value both come back as
    // "<null>", so a missing row fails the comparison instead of passing for an empty string.
    std::string Riga(const std::string& sql) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement q(tr, sql);
        return q.Next() && !q.IsNull(0) ? q.GetString(0) : "<null>";
    }
    // The shop is taken by value: the id set by the save stays in the copy, so the caller must use
    // the returned id, as its own struct is not updated.
    int Salva(TNegozioEC n) {
        zel::db::Transaction tr(Db());
        SalvaNegozio(tr, n, kFrase);
        tr.Commit();
        return n.ID_ECOMMERCE;
    }
};

TEST_F(ECommerceTest, AShopIsStoredWithItsKeyEncipheredAndReadBackInClear) {
    TNegozioEC n;
    n.SHOPNAME = "Negozio";
    n.SHOPURL = "https://negozio.example";
    n.SHOPPANELURL = "ABCDEF0123456789ABCDEF0123456789";
    n.TIPO = TipoNegozioPrestashop;
    const int id = Salva(n);
    ASSERT_GT(id, 0);
    const std::string stored = Riga("select SHOPPANELURL from ECOMMERCE where ID_ECOMMERCE = " + std::to_string(id));
    EXPECT_EQ(stored.find(n.SHOPPANELURL), std::string::npos) << "the key must not be stored in clear";
    // rfind with start position 0 can match only at the beginning, so this asks whether the stored
    // text starts with "2$".
    EXPECT_EQ(stored.rfind("2$", 0), 0u);
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    const auto letto = LeggiNegozio(tr, id, kFrase);
    ASSERT_TRUE(letto);
    EXPECT_EQ(letto->SHOPPANELURL, n.SHOPPANELURL);
    EXPECT_EQ(letto->SHOPNAME, "Negozio");
    // An id with no row must give an empty result, not an exception.
    EXPECT_FALSE(LeggiNegozio(tr, id + 100, kFrase));
}

TEST_F(ECommerceTest, AKeyStoredInClearIsReadAndEncipheredAtTheNextSave) {
    {
        zel::db::Transaction tr(Db());
        // Plain SQL goes round SalvaNegozio, which would have enciphered the key.
        tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, SHOPPANELURL, TIPO) VALUES (40, 'Vecchio', 'CHIAROCHIARO', 0)");
        tr.Commit();
    }
    // Declared outside the block so that the reading transaction has ended before Salva opens its
    // own.
    TNegozioEC n;
    {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        n = *LeggiNegozio(tr, 40, kFrase);
    }
    EXPECT_EQ(n.SHOPPANELURL, "CHIAROCHIARO");
    Salva(n);
    // Comparing with a second call works only while the same key and phrase give the same text; a
    // random salt in the encipherment would break this check.
    EXPECT_EQ(Riga("select SHOPPANELURL from ECOMMERCE where ID_ECOMMERCE = 40"),
              CifraChiaveNegozio("CHIAROCHIARO", kFrase));
}

TEST_F(ECommerceTest, NoKindChosenStoresWooCommerceAndAKeyTooLongIsRefused) {
    TNegozioEC n;
    n.SHOPNAME = "Senza tipo";
    const int id = Salva(n);
    EXPECT_EQ(Riga("select TIPO from ECOMMERCE where ID_ECOMMERCE = " + std::to_string(id)), "11");
    n.SHOPPANELURL = std::string(73, 'K');
    zel::db::Transaction tr(Db());
    EXPECT_THROW(SalvaNegozio(tr, n, kFrase), std::invalid_argument);
}

TEST_F(ECommerceTest, DeletingAShopTakesItsMapRowsAlong) {
    zel::db::Transaction tr(Db());
    tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, TIPO) VALUES (5, 'Uno', 0)");
    tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, TIPO) VALUES (6, 'Due', 0)");
    tr.Execute("INSERT INTO PRESTA_ETITIES (SHOP_ID, CLASS, LOCAL_ID, REMOTE_ID) VALUES (5, 'AAA', 1, 2)");
    // Same CLASS and LOCAL_ID as the row of shop 5, so a delete that did not filter on SHOP_ID
    // would take this one too.
    tr.Execute("INSERT INTO PRESTA_ETITIES (SHOP_ID, CLASS, LOCAL_ID, REMOTE_ID) VALUES (6, 'AAA', 1, 3)");
    CancellaNegozio(tr, 5);
    tr.Commit();
    EXPECT_EQ(Riga("select count(*) from ECOMMERCE where ID_ECOMMERCE = 5"), "0");
    EXPECT_EQ(Riga("select count(*) from PRESTA_ETITIES where SHOP_ID = 5"), "0");
    EXPECT_EQ(Riga("select count(*) from PRESTA_ETITIES where SHOP_ID = 6"), "1");
}

TEST(ECommerceIni, SyncOffWritesOnlyEnabledAndKeepsNameAndAddress) {
    zel::testing::TempDir dir;
    const std::string file = (dir.Path() / "Prestashop.ini").string();
    ScriviSezioneNegozio(file, 3, "Negozio", "https://n.example", true);
    ScriviSezioneNegozio(file, 4, "Altro", "https://a.example", true);
    ScriviSezioneNegozio(file, 3, "Nuovo nome", "https://nuovo.example", false);
    zel::ini::TIniFile ini(file);
    // The default is the opposite of the expected value, here and for shop4 below, so a missing
    // key fails the test instead of passing by its default.
    EXPECT_FALSE(ini.ReadBool("shop3", "Enabled", true));
    EXPECT_EQ(ini.ReadString("shop3", "DisplayName", ""), "Negozio");
    EXPECT_EQ(ini.ReadString("shop3", "Url", ""), "https://n.example");
    // The section is removed by file name while `ini` is already open, so the next check also
    // needs TIniFile to show the file's present content, not a copy loaded when it was built.
    CancellaSezioneNegozio(file, 3);
    EXPECT_FALSE(ini.SectionExists("shop3"));
    EXPECT_TRUE(ini.ReadBool("shop4", "Enabled", false));
}

TEST(ECommerceSync, TheButtonFollowsTheYearTheKindAndTheInstallation) {
    struct Caso {
        int tipo;
        TCartellaDati cartella;
        TTipoLan lan;
        bool daClient, atteso;
    };
    // Folder 1 refuses both kinds, even with daClient set. In cdDati a Prestashop shop is refused
    // only on pcClient without daClient, while WooCommerce passes there without it.
    for (const Caso& c : {Caso{TipoNegozioPrestashop, cdDati, pcSingolo, false, true},
                          Caso{TipoNegozioPrestashop, cdDati, pcServer, false, true},
                          Caso{TipoNegozioPrestashop, cdDati, pcClient, false, false},
                          Caso{TipoNegozioPrestashop, cdDati, pcClient, true, true},
                          Caso{TipoNegozioPrestashop, 1, pcSingolo, true, false},
                          Caso{TipoNegozioWooCommerce, cdDati, pcClient, false, true},
                          Caso{TipoNegozioWooCommerce, 1, pcSingolo, false, false}})
        EXPECT_EQ(SincronizzazionePossibile(c.tipo, c.cartella, c.lan, c.daClient), c.atteso)
            << c.tipo << " " << int(c.cartella) << " " << int(c.lan) << " " << c.daClient;
    // An address or key made only of spaces counts as missing.
    EXPECT_FALSE(UrlEChiavePresenti("https://n.example", "  "));
    EXPECT_FALSE(UrlEChiavePresenti(" ", "KEY"));
    EXPECT_TRUE(UrlEChiavePresenti("https://n.example", "KEY"));
}

TEST(ECommerceOrdini, MillisecondsSince1970AreShownInLocalTime) {
    const char* prima = std::getenv("TZ");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string salvato = prima ? prima : "";
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
    // Rome was one hour ahead of UTC in January 1970, so 0 ms shows as 01:00; the July date below
    // gets two hours, 10:00 becoming 12:00.
    EXPECT_EQ(zel::FormatDateTime("yyyy-mm-dd hh:nn:ss", DataOrdineLocale(0)), "1970-01-01 01:00:00");
    // Summer time: 2025-07-01 10:00:00.250 UTC.
    EXPECT_EQ(zel::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", DataOrdineLocale(1751364000250LL)),
              "2025-07-01 12:00:00.250");
    // TZ belongs to the whole process, so later tests would inherit Rome. The pointer is tested
    // only for null, which tells a variable that was unset from one set to an empty string.
    if (prima) ::setenv("TZ", salvato.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ECommerceTest, OrdersOfADeletedShopAreNotListed) {
    zel::db::Transaction tr(Db());
    tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, TIPO) VALUES (7, 'Vivo', 11)");
    tr.Execute("INSERT INTO QZWH_E2C_ORD (ID, RIF, ID_ECOMMERCE, TOT_LORDO) VALUES (1, 'A-1', 7, 12.5)");
    // Shop 8 has no row in ECOMMERCE, so this order stands for one whose shop was deleted.
    tr.Execute("INSERT INTO QZWH_E2C_ORD (ID, RIF, ID_ECOMMERCE, TOT_LORDO) VALUES (2, 'B-1', 8, 3)");
    // Runs in the inserting transaction, which is why the rows are visible without a commit.
    zel::db::Statement q(tr, SqlOrdiniEC);
    std::vector<std::string> rif;
    while (q.Next()) rif.push_back(q.GetString("RIF") + "@" + q.GetString("SHOPNAME"));
    EXPECT_EQ(rif, (std::vector<std::string>{"A-1@Vivo"}));
}

}  // namespace
}  // namespace zelvora
