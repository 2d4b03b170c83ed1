/*
 * Checks helper functions for VAT, packages, texts, discounts, articles, lots and sender mails.
 * The pure ones are called with literal values, amounts going through Cur so that expected results
 * are parsed as Currency and not rounded from doubles. The others run against a company database:
 * Esegui puts the rows in first, then the test opens a Transaction and hands it both to the
 * functions under test and to its own queries, so both see the same changes. Functions that report
 * problems get a lambda that collects their texts in a vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "SchemaAzienda.h"
#include "app/core/U_ZelFunctionIva.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

using namespace zelvora;
using zel::Currency;
using zelvora::test::SchemaAziendaTest;

namespace {
Currency Cur(const char* s) { return Currency::Parse(s); }
}  // namespace

// The amount is gross and the rate a fraction, so the contained tax is amount - amount / (1 +
// rate): 100 at 0.22 gives 100 - 81.967 = 18.03 after rounding to cents. The sign follows the
// amount, and 0.05 at 0.22 yields about 0.009, which rounds to 0.01.
TEST(ScorporoIVA, IvaContenutaNelLordo) {
    struct Caso {
        const char* importo;
        const char* aliquota;
        const char* atteso;
    } casi[] = {
        {"122", "0.22", "22"},   {"122", "0", "0"},        {"100", "0.22", "18.03"},
        {"10", "0.1", "0.91"},   {"-122", "0.22", "-22"},  {"0.05", "0.22", "0.01"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(ScorporoIVA(Cur(c.importo), Cur(c.aliquota)), Cur(c.atteso)) << c.importo << " " << c.aliquota;

    std::vector<std::string> avvisi;
    // A rate of -1 makes the divisor 1 + rate zero. The caller then gets a zero amount and one
    // message instead of an exception.
    EXPECT_EQ(ScorporoIVA(Cur("100"), Cur("-1"), [&](const std::string& t) { avvisi.push_back(t); }), Currency{});
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_TRUE(avvisi[0].starts_with("Errore Scorporo Iva\r\n"));
}

// The first argument is the content of one package, the second the quantity: 10 / 4 = 2.5 becomes
// 3, and 5.1 / 2.5 = 2.04 becomes 3 as well. A content of zero or less gives 0 packages.
TEST(GetColli, ColliArrotondatiPerEccesso) {
    EXPECT_EQ(getColli(Cur("4"), Cur("10")), 3);
    EXPECT_EQ(getColli(Cur("4"), Cur("8")), 2);
    EXPECT_EQ(getColli(Cur("0"), Cur("8")), 0);
    EXPECT_EQ(getColli(Cur("-4"), Cur("8")), 0);
    EXPECT_EQ(getColli(Cur("2.5"), Cur("5.1")), 3);
}

TEST(RoutineTesto, Str2SpaziSpecialiNumerici) {
    EXPECT_EQ(str2(7), "07-");
    EXPECT_EQ(str2(12), "12-");
    // Three digits do not fit the two places and give an empty text, while -5 fills both places
    // with its sign and gets no leading zero.
    EXPECT_EQ(str2(123), "");
    EXPECT_EQ(str2(-5), "-5-");
    EXPECT_EQ(Spazi(3), "   ");
    EXPECT_EQ(Spazi(-1), "");
    EXPECT_FALSE(stringaNumerica("12a"));
    // An empty text counts as numeric, so a caller that needs at least one digit must test for
    // emptiness itself.
    EXPECT_TRUE(stringaNumerica(""));
    EXPECT_TRUE(stringaNumerica("0123"));
    // The special characters become blanks and are not dropped, so the characters around them keep
    // their positions; minus, plus and the accented letter stay.
    EXPECT_EQ(RemoveSpecialChars("a\"#$%&'()*/@[]^_|~b-+è"), "a                 b-+è");
    // Blanks at the edges do not count, and a D in second place of the second code is carried over
    // to the first: C with SD gives CD, C with S stays C.
    EXPECT_EQ(setCS("S ", "SD"), "SD");
    EXPECT_EQ(setCS("C", " SD"), "CD");
    EXPECT_EQ(setCS("C", "S"), "C");
}

TEST(CreaTabellaSQLITE, UnaRigaPerCampoSenzaVirgolaFinale) {
    using zel::db::FieldType;
    zel::db::Dataset uno(zel::db::FieldDefs{{"CODICE", FieldType::String, 20}});
    // The whole script is compared, line breaks included, because the comma belongs between
    // columns and a single column must have none.
    EXPECT_EQ(CreaTabellaSQLITE(uno, "PICK"),
              " DROP TABLE IF EXISTS PICK;\r\n CREATE TABLE IF NOT EXISTS PICK\r\n(\r\nCODICE TEXT\r\n);");
    zel::db::Dataset tre(zel::db::FieldDefs{
        {"ID", FieldType::Integer}, {"QTA", FieldType::Numeric, 0, 4}, {"FOTO", FieldType::Blob}});
    EXPECT_EQ(CreaTabellaSQLITE(tre, "T"),
              " DROP TABLE IF EXISTS T;\r\n CREATE TABLE IF NOT EXISTS T\r\n(\r\nID INTEGER,\r\nQTA REAL,\r\nFOTO BLOB\r\n);");
    // The table name is placed in the script as text, so a name holding more than an identifier is
    // refused before a script is returned.
    EXPECT_THROW(CreaTabellaSQLITE(uno, "T; DROP"), zel::SysUtils::EArgumentException);
}

namespace {
// Gives these tests a suite name of their own while the set-up stays that of SchemaAziendaTest.
class IvaDbTest : public SchemaAziendaTest {};
}  // namespace

TEST_F(IvaDbTest, AliquoteSostituzioniERegistri) {
    // The template's rates (1 and 7 at 22 %, 8 at 10 %, 10 at 4 %, 11 without a rate) and
    // registers, with the firm's own: a treatment 10 % -> 4 %, the till departments of
    // two rates, a deleted rate and a register of an unknown kind.
    Esegui(
        "UPDATE IVA SET REPARTO = 3 WHERE ID_IVA = 1;"
        "INSERT INTO IVA (ID_IVA, ALIVA, SOSTITUZ1, SOSTITUZ2, REPARTO, D) VALUES (9002, 10, 8, 10, 1, 0);"
        "INSERT INTO IVA (ID_IVA, ALIVA, REPARTO, D) VALUES (9010, 10, 2, 1);"
        "INSERT INTO REGISTRI_IVA (ID_REG, TIPO) VALUES (9002, 77);");
    zel::db::Transaction tr(Db());
    EXPECT_EQ(getALIVA(tr, 1), Cur("22"));
    // A code that is not in the table reads as a zero rate, not as an error.
    EXPECT_EQ(getALIVA(tr, 99), Currency{});
    // Replacement rates unset: the customer's rate for every taxed item; an item
    // without VAT (or a code without a rate) keeps its own.
    EXPECT_EQ(setIVA(tr, 1, 8), 1);
    EXPECT_EQ(setIVA(tr, 1, 11), 11);
    EXPECT_EQ(setIVA(tr, 1, 4), 4) << "a code that does not exist";
    // 10 -> 4 for items at 10, others kept; code 7 keeps the item's rate.
    EXPECT_EQ(setIVA(tr, 9002, 8), 10);
    EXPECT_EQ(setIVA(tr, 9002, 7), 7);
    EXPECT_EQ(setIVA(tr, 7, 8), 8);
    // A customer without a treatment (the card's default, 0): each its own code, never 0.
    EXPECT_EQ(setIVA(tr, 0, 8), 8);
    EXPECT_EQ(TipoRegIva(tr, 1), riVendite);
    // The unknown kind 77 and the absent register 99 both give riNone, so a caller cannot tell the
    // two cases apart.
    EXPECT_EQ(TipoRegIva(tr, 9002), riNone);
    EXPECT_EQ(TipoRegIva(tr, 99), riNone);
    // The departments in order, the deleted rate's left out (the template's rates have none yet).
    const std::vector<TVoce> reparti = CaricaReparti(tr, 0);
    // The next check steps back two elements from end(), which is valid only if they exist, hence
    // ASSERT and not EXPECT.
    ASSERT_GE(reparti.size(), 2u);
    EXPECT_EQ(std::vector<TVoce>(reparti.end() - 2, reparti.end()), (std::vector<TVoce>{{"1", 1}, {"3", 3}}));
    EXPECT_EQ(std::count(reparti.begin(), reparti.end(), TVoce{"2", 2}), 0);
    // No rate uses department 9, yet it comes back as the last entry when passed as the second
    // argument.
    EXPECT_EQ(CaricaReparti(tr, 9).back(), (TVoce{"9", 9}));
}

// Thresholds must be exceeded, not just reached. For document 1 the steps are 100 for 5 and 500
// for 10: 500 still gives 5, 500.01 gives 10, and 100 gives nothing. The stored '5 ' comes back
// without its blank.
TEST_F(IvaDbTest, ScontoClienteAScaglioni) {
    Esegui(
        "INSERT INTO DOCMAST (ID_DOC, SCONTO_CLI, SCONTO_CLI_MAFAT) VALUES (1, '5 ', 100);"
        "INSERT INTO DOCMAST_SCONTI (ID_DOCMAST_SCONTI, ID_DOC, SCONTO, SOGLIA) VALUES (1, 1, '10', 500);"
        "INSERT INTO DOCMAST (ID_DOC, SCONTO_CLI, SCONTO_CLI_MAFAT) VALUES (2, '3', 50);");
    zel::db::Transaction tr(Db());
    EXPECT_EQ(GetScontoCliente(tr, 1, Cur("500")), "5");
    EXPECT_EQ(GetScontoCliente(tr, 1, Cur("500.01")), "10");
    EXPECT_EQ(GetScontoCliente(tr, 1, Cur("100")), "");
    EXPECT_EQ(GetScontoCliente(tr, 1, Currency{}), "");
    EXPECT_EQ(GetScontoCliente(tr, 0, Cur("500")), "");
    // Without tiers of its own only the document's threshold counts.
    EXPECT_EQ(GetScontoCliente(tr, 2, Cur("60")), "3");
    EXPECT_EQ(GetScontoCliente(tr, 2, Cur("50")), "");
}

TEST_F(IvaDbTest, ArticoliPadriImmaginiELotti) {
    Esegui(
        "INSERT INTO AAA (ID_AAA, ID_PADRE, ID_CAT) VALUES (12, -1, 1);"
        "INSERT INTO AAA (ID_AAA, ID_PADRE, ID_CAT) VALUES (13, 12, 1);"
        "INSERT INTO AAA (ID_AAA, ID_PADRE, ID_CAT) VALUES (14, 12, 2);"
        "INSERT INTO CS (CS, M) VALUES ('CA', 1);"
        "INSERT INTO CS (CS, M) VALUES ('XX', 0);"
        "INSERT INTO LOTTO (ID_LOTTO, ID_AAA) VALUES (5, 12);"
        "INSERT INTO LOTTO (ID_LOTTO, ID_AAA) VALUES (6, 12);");
    zel::db::Transaction tr(Db());
    // Article 12, with ID_PADRE -1, is the parent of 13 and 14; a child is not a parent.
    EXPECT_TRUE(TestPadre(tr, 12));
    EXPECT_FALSE(TestPadre(tr, 13));
    AAA_Sync_ID_CAT(tr, 12, 7);
    {
        zel::db::Statement st(tr, "SELECT COUNT(*) FROM AAA WHERE ID_CAT = 7");
        ASSERT_TRUE(st.Next());
        // The family has three rows but the count is 2, so the call must not rewrite all of them.
        // The same holds below, where nullopt stores NULL.
        EXPECT_EQ(st.GetInt(0), 2);
    }
    AAA_Sync_ID_CAT(tr, 12, std::nullopt);
    {
        zel::db::Statement st(tr, "SELECT COUNT(*) FROM AAA WHERE ID_CAT IS NULL");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetInt(0), 2);
    }

    // The name is built from A, the picture's slot and the article number padded to six digits,
    // without an extension: slot 2 of article 12 gives A2000012.
    EXPECT_EQ(ImmagineArticolo("/img", 12, '2'), "/img/A2000012");
    const std::string bmp = Dir().File("img");
    std::filesystem::create_directories(bmp);
    std::ofstream(bmp + "/A1000012.png") << "x";
    std::ofstream(bmp + "/A1000012.gif") << "x";
    std::ofstream(bmp + "/A3000014.jpeg") << "x";
    // Article 12 has both a png and a gif for slot 1, and the gif is the one stored. The result is
    // 0 although two articles receive pictures, so it must not be read as a count of them.
    EXPECT_EQ(ImmaginiTabellaArticoli(tr, bmp), 0);
    {
        zel::db::Statement st(tr, "SELECT IMG1, IMG2, IMG3 FROM AAA WHERE ID_AAA = :ID");
        st.Set("ID", 12);
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(0), "A1000012.gif");
        EXPECT_EQ(st.GetString(1), "");
        // The same statement is run again for another article, so its cursor is closed before the
        // new ID is bound.
        st.CloseCursor();
        st.Set("ID", 14);
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(2), "A3000014.jpeg");
    }

    // Lots: a moving code deletes a lot used by no more than the line being removed.
    using zel::db::FieldType;
    zel::db::Dataset righe(zel::db::FieldDefs{{"ID_LOTTO", FieldType::Integer}, {"CS", FieldType::String, 4}});
    // CancellaLotto works on the dataset's current record, which after this call is the line for
    // lot 5.
    righe.AppendRecord({5, "CA"});
    tr.Execute("INSERT INTO CARICO_DET (ID_CARICO_DET, ID_LOTTO) VALUES (1, 5)");
    EXPECT_TRUE(CancellaLotto(tr, righe, "CARICO_DET"));
    righe.AppendRecord({6, "CA"});
    tr.Execute("INSERT INTO CARICO_DET (ID_CARICO_DET, ID_LOTTO) VALUES (2, 6)");
    tr.Execute("INSERT INTO CARICO_DET (ID_CARICO_DET, ID_LOTTO) VALUES (3, 6)");
    // Lot 6 is used by two rows, so removing one line would leave the other pointing to a missing
    // lot.
    EXPECT_FALSE(CancellaLotto(tr, righe, "CARICO_DET"));
    // A code that moves nothing: only a new line whose lot nobody uses.
    righe.Append();
    // The appended record is filled but not posted, so it is still a new line when CancellaLotto
    // looks at it.
    righe.FieldByName("ID_LOTTO").SetValue(6);
    righe.FieldByName("CS").SetValue("XX");
    EXPECT_FALSE(CancellaLotto(tr, righe, "CARICO_DET"));
    tr.Execute("DELETE FROM CARICO_DET WHERE ID_LOTTO = 6");
    EXPECT_TRUE(CancellaLotto(tr, righe, "CARICO_DET"));
    zel::db::Statement st(tr, "SELECT COUNT(*) FROM LOTTO");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 0);
}

TEST_F(IvaDbTest, MailDelMittenteEDocumentiDiProva) {
    Esegui(
        "INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL) VALUES (2, 'Ufficio', 'uff@ditta.it');"
        "INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL) VALUES (1, ' ', 'info@ditta.it');"
        "INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL) VALUES (3, 'Vuota', '');");
    zel::db::Transaction tr(Db());
    int scelto = 0;
    // The entry for no default comes first with -1. A blank name leaves the bare address as label,
    // and the sender without an address is left out.
    const auto voci = PopolaMyEmail(tr, 2, scelto);
    EXPECT_EQ(voci, (std::vector<TVoce>{{"(Nessuna mail predefinita)", -1},
                                        {"info@ditta.it", 1},
                                        {"Ufficio  [uff@ditta.it]", 2}}));
    EXPECT_EQ(scelto, 2);
    PopolaMyEmail(tr, 9, scelto);
    // Sender 9 does not exist, so the selection falls back to the -1 of the first entry instead of
    // keeping the earlier 2.
    EXPECT_EQ(scelto, -1);

    std::vector<std::string> avvisi;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    EXPECT_TRUE(CancellaDocumentiDiProva(tr, avviso));
    EXPECT_FALSE(ComandoSql(tr, "UPDATE TABELLA_CHE_NON_ESISTE SET X = 1", {}, avviso));
    // One text in total means that the successful deletion reported nothing and the failed
    // statement reported once, returning false instead of throwing.
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("\r\nErrore SQL -> UPDATE TABELLA_CHE_NON_ESISTE SET X = 1"), std::string::npos);
}
