/*
 * Checks how new keys, serial numbers and document numbers are handed out, and how numbers and
 * dates are validated. The generator tests keep the same generator in two databases, the company's
 * and the first year's, and give both to the code through the Connessione callback of a
 * TGeneratori. They set the generators, take a key, then read both sides again. Warnings arrive
 * through callbacks and are collected in lists, so a test can also assert that nothing was said.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "SchemaAzienda.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

using namespace zelvora;
using zelvora::test::SchemaAziendaTest;

namespace {

// Reads the first column of the first row in a transaction of its own, apart from one the test may
// hold open.
std::int64_t Valore(zel::db::Connection& c, const std::string& sql) {
    zel::db::Transaction tr(c);
    zel::db::Statement st(tr, sql);
    EXPECT_TRUE(st.Next());
    return st.GetInt64(0);
}

// A step of 0 returns the current value without advancing it. Generators are outside transaction
// control, so this also sees steps taken in a transaction that is still uncommitted.
std::int64_t Generatore(zel::db::Connection& c, const std::string& g) {
    return Valore(c, "SELECT GEN_ID(" + g + ", 0) FROM RDB$DATABASE");
}

// The value set counts as already used: after 40 the next key is 41.
void Imposta(zel::db::Connection& c, const std::string& g, int v) {
    zel::db::Transaction tr(c);
    tr.Execute("ALTER SEQUENCE " + g + " RESTART WITH " + std::to_string(v));
    tr.Commit();
}

class GeneratoriTest : public SchemaAziendaTest {
protected:
    void SetUp() override {
        // The base goes first: it makes the copy from which Copia(1) takes its parameters.
        SchemaAziendaTest::SetUp();
        anno1_.Open(Copia(1));
    }
    void TearDown() override {
        // Closed before the base drops the copy that holds this database.
        anno1_.Close();
        SchemaAziendaTest::TearDown();
    }
    // Builds the generator settings for a given open folder. The callback lends the fixture's own
    // connections, so the result must not outlive the fixture. A null answer stands for a folder
    // that cannot be reached: the first year when anno1Raggiungibile is false, and any folder
    // other than cdDati and cdAnno1.
    TGeneratori Gen(TCartellaDati aperta, bool anno1Raggiungibile = true) {
        TGeneratori g;
        g.Cartella = aperta;
        g.Connessione = [this, anno1Raggiungibile](TCartellaDati c) -> zel::db::Connection* {
            if (c == cdDati)
                return &Db();
            return c == cdAnno1 && anno1Raggiungibile ? &anno1_ : nullptr;
        };
        g.Avviso = [this](const std::string& t) { avvisi_.push_back(t); };
        return g;
    }
    zel::db::Connection anno1_;
    std::vector<std::string> avvisi_;
};

}  // namespace

TEST_F(GeneratoriTest, TenutiAlPassoPortanoEntrambiAlMaggiorePiuUno) {
    Imposta(Db(), "G_CCC", 40);
    Imposta(anno1_, "G_CCC", 57);
    zel::db::Transaction tr(Db());
    // The company alone would give 41, but the first year is at 57: the key is max(40, 57) + 1 =
    // 58, and both generators must end there so that neither side gives 58 again.
    EXPECT_EQ(newID_CLI(Gen(cdDati), tr), 58);
    EXPECT_EQ(Generatore(Db(), "G_CCC"), 58);
    EXPECT_EQ(Generatore(anno1_, "G_CCC"), 58);

    // The same from the first year's side, with the company ahead.
    Imposta(Db(), "G_AAA", 57);
    Imposta(anno1_, "G_AAA", 40);
    EXPECT_EQ(newID_AAA(Gen(cdAnno1), tr), 58);
    EXPECT_EQ(Generatore(Db(), "G_AAA"), 58);
    EXPECT_EQ(Generatore(anno1_, "G_AAA"), 58);
    EXPECT_TRUE(avvisi_.empty());
}

TEST_F(GeneratoriTest, PrimoAnnoIrraggiungibileAvanzaSoloLAzienda) {
    Imposta(Db(), "G_CCC", 40);
    Imposta(anno1_, "G_CCC", 57);
    zel::db::Transaction tr(Db());
    // With the first year unreachable its 57 cannot count, so the key is 40 + 1. The fixture's own
    // connection to it is still open, which lets the test see that it did not move.
    EXPECT_EQ(newID_CLI(Gen(cdDati, false), tr), 41);
    EXPECT_EQ(Generatore(Db(), "G_CCC"), 41);
    EXPECT_EQ(Generatore(anno1_, "G_CCC"), 57);
}

TEST_F(GeneratoriTest, NoSyncEAltreCartelleLeggonoSoloIlDatabaseAperto) {
    Imposta(Db(), "G_FOR", 10);
    Imposta(anno1_, "G_FOR", 20);
    TGeneratori g = Gen(cdDati);
    g.NoSync = true;
    // The first year is reachable here, but NoSync leaves it out: 10 gives 11, where max(10, 20) +
    // 1 would give 21.
    EXPECT_EQ(newIDGeneratore(g, "G_FOR"), 11);
    EXPECT_EQ(Generatore(anno1_, "G_FOR"), 20);
}

TEST_F(GeneratoriTest, GeneratoreDellAltroDatabaseNonTornaMaiIndietro) {
    // Another workstation already took keys beyond ours in the first year: our
    // step must not set it back.
    Imposta(Db(), "G_IVA", 40);
    Imposta(anno1_, "G_IVA", 30);
    TGeneratori g = Gen(cdDati);
    // The original callback is kept so that the wrapper can pass requests on to it. The wrapper
    // simulates the other workstation at the first request for the company's connection; the flag
    // keeps later requests from setting the generator again.
    auto altra = g.Connessione;
    bool avanzato = false;
    g.Connessione = [&](TCartellaDati c) -> zel::db::Connection* {
        if (c == cdDati && !avanzato) {
            // Between our read of the first year and our key, it moves far ahead.
            avanzato = true;
            Imposta(anno1_, "G_IVA", 90);
        }
        return altra(c);
    };
    // 41 is max(40, 30) + 1, so the first year was read before it jumped; read afterwards it would
    // have given 91. Bringing it to 41 would now lower it, so it stays at 90.
    EXPECT_EQ(newIDGeneratore(g, "G_IVA"), 41);
    EXPECT_EQ(Generatore(anno1_, "G_IVA"), 90);
}

TEST_F(GeneratoriTest, ChiaveSottoUnoRicadeSullaProceduraConAvviso) {
    TGeneratori g = Gen(cdDati);
    g.Connessione = [](TCartellaDati) -> zel::db::Connection* { return nullptr; };  // nothing reachable
    zel::db::Transaction tr(Db());
    // No generator can be reached, so tr is the only way left to the database. A usable key must
    // still come out of it, and the last warning names the key column.
    const int id = newID_LOTTO(g, tr);
    EXPECT_GT(id, 0);
    ASSERT_FALSE(avvisi_.empty());
    EXPECT_EQ(avvisi_.back(), "Errore chiave primaria ID_LOTTO");
}

TEST_F(SchemaAziendaTest, PkEContatoreSoloInInserimento) {
    zel::db::Transaction tr(Db());
    const int a = Pk(tr, "ID_PN");
    // The name is not case sensitive: both spellings draw on the same sequence of keys.
    EXPECT_EQ(Pk(tr, "id_pn"), a + 1);
    EXPECT_THROW(Pk(tr, "ID_PN; DROP TABLE PN"), zel::SysUtils::EArgumentException);

    zel::db::Dataset ds(zel::db::FieldDefs{{"ID_PN", zel::db::FieldType::Integer}});
    ds.AppendRecord({7});
    ds.Edit();
    // In edit state the record already has its key, so 7 must survive.
    Contatore(tr, ds, "ID_PN");
    EXPECT_EQ(ds.FieldByName("ID_PN").AsInteger(), 7);
    ds.Cancel();
    ds.Append();
    Contatore(tr, ds, "ID_PN");
    // a + 2 directly follows the two keys taken by Pk: neither the refused name nor the call in
    // edit state used one up.
    EXPECT_EQ(ds.FieldByName("ID_PN").AsInteger(), a + 2);

    std::vector<std::string> avvisi;
    ds.Cancel();
    ds.Append();
    // A procedure that does not exist gives one warning and leaves the field null; no exception
    // reaches the caller.
    Contatore(tr, ds, "ID_PN", "ID_NON_ESISTE", [&](const std::string& t) { avvisi.push_back(t); });
    EXPECT_TRUE(ds.FieldByName("ID_PN").IsNull());
    EXPECT_EQ(avvisi.size(), 1u);
}

TEST_F(SchemaAziendaTest, PksDiPiuProcedureInUnaVolta) {
    zel::db::Transaction tr(Db());
    const int pn = Pk(tr, "ID_PN"), doc = Pk(tr, "ID_DOCMAST");
    // The keys come back in one flat list, in the order of the requests: two for ID_PN, none for
    // ID_DOCDET, one for ID_DOCMAST.
    const std::vector<int> k = Pks(tr, {{"ID_PN", 2}, {"ID_DOCDET", 0}, {"ID_DOCMAST", 1}});
    ASSERT_EQ(k.size(), 3u);
    // Compared by minimum and maximum, so the order of the two keys within their group is left
    // open.
    EXPECT_EQ(std::min(k[0], k[1]), pn + 1);
    EXPECT_EQ(std::max(k[0], k[1]), pn + 2);
    EXPECT_EQ(k[2], doc + 1);
    EXPECT_EQ(Pk(tr, "ID_PN"), pn + 3);  // the generator moved by the keys given, no more
    EXPECT_TRUE(Pks(tr, {{"ID_PN", 0}}).empty());
    EXPECT_THROW(Pks(tr, {{"ID_PN) From RDB$DATABASE; --", 1}}), zel::SysUtils::EArgumentException);
}

// The length covers prefix, filler and number: LT and 42 take 4 of 8 places, so four zeros go
// between them. A length that is too short cuts nothing. The filler is repeated whole for each
// missing place: A and 7 leave 3 of 5, so "xy" appears three times and the result is 8 characters
// long.
TEST(NSerie, RiempitivoLunghezzaENumero) {
    struct Caso {
        int n;
        const char* fisso;
        int lunghezza;
        const char* riempitivo;
        const char* atteso;
    } casi[] = {
        {42, "LT", 8, "0", "LT000042"}, {42, "LT", 0, "0", "LT42"},   {42, "LT", 3, "0", "LT42"},
        {5, "", 4, "0", "0005"},        {7, "A", 5, "xy", "Axyxyxy7"}, {123456, "LT", 4, "0", "LT123456"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NSerie(c.n, c.fisso, c.lunghezza, c.riempitivo), c.atteso) << c.atteso;
}

TEST(NumDocECodiceCliFor, PaddingFisso) {
    // Padded on the left to 20 characters; a longer number is kept whole.
    EXPECT_EQ(NumDoc("12"), std::string(18, ' ') + "12");
    EXPECT_EQ(NumDoc(std::string(25, 'x')), std::string(25, 'x'));
    // Ten characters: the first four of the account, then the code filled with zeros to six. The
    // 99 of the longer account is dropped.
    EXPECT_EQ(CodiceCliFor("25", "4010"), "4010000025");
    EXPECT_EQ(CodiceCliFor("25", "401099"), "4010000025");
}

TEST_F(SchemaAziendaTest, IncrementaNSerieSoloInAvanti) {
    Esegui("INSERT INTO NSERIE (ID_NSERIE, N) VALUES (1, 10)");
    zel::db::Transaction tr(Db());
    // Using a number below the stored 10 changes nothing; using 10 itself moves the row to 11, and
    // 5 cannot bring it back.
    EXPECT_FALSE(IncrementaNSerie(tr, 1, 9));
    EXPECT_TRUE(IncrementaNSerie(tr, 1, 10));
    EXPECT_FALSE(IncrementaNSerie(tr, 1, 5));
    // Read through the same transaction, because the increment has not been committed.
    zel::db::Statement st(tr, "SELECT N FROM NSERIE WHERE ID_NSERIE = 1");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 11);
}

TEST_F(SchemaAziendaTest, ControlloProtocolloConIVicini) {
    // Rows 3 and 4 must be ignored: the 50 of 2023 would otherwise block number 6 in April, and
    // the 70 of register 2 would block number 10 in July.
    Esegui(
        "INSERT INTO PN (ID_PN, NPROT, RIVA, DATREG, DATDOC) VALUES (1, 5, 1, '2024-03-10', '2024-03-01');"
        "INSERT INTO PN (ID_PN, NPROT, RIVA, DATREG, DATDOC) VALUES (2, 9, 1, '2024-06-10', '2024-06-01');"
        "INSERT INTO PN (ID_PN, NPROT, RIVA, DATREG, DATDOC) VALUES (3, 50, 1, '2023-12-10', '2023-12-01');"
        "INSERT INTO PN (ID_PN, NPROT, RIVA, DATREG, DATDOC) VALUES (4, 70, 2, '2024-04-10', '2024-04-01');");
    std::vector<std::string> avvisi;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    zel::db::Transaction tr(Db());
    // Between 5 (March) and 9 (June): fits. Last year's 50 and register 2 do not count.
    EXPECT_TRUE(ControlloProtocollo(tr, 6, zel::EncodeDate(2024, 4, 1), 1, avviso));
    // An earlier entry of the same year with the same number.
    EXPECT_FALSE(ControlloProtocollo(tr, 5, zel::EncodeDate(2024, 4, 1), 1, avviso));
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Esiste una registrazione con data precedente a questa con un n° di protocollo maggiore !");
    // A later entry with a smaller number.
    EXPECT_FALSE(ControlloProtocollo(tr, 10, zel::EncodeDate(2024, 4, 1), 1, avviso));
    EXPECT_EQ(avvisi.back(),
              "Esiste una registrazione con data successiva a questa con un n° di protocollo minore di questo !");
    // Nothing after: any number above the earlier ones fits.
    EXPECT_TRUE(ControlloProtocollo(tr, 10, zel::EncodeDate(2024, 7, 1), 1, avviso));
}

TEST(ControlloDataDoc, EstremiDellEsercizioInclusi) {
    std::vector<std::string> avvisi;
    auto avviso = [&](const std::string& t) { avvisi.push_back(t); };
    const auto inizio = zel::EncodeDate(2024, 3, 1), fine = zel::EncodeDate(2025, 2, 28);
    // The function answers only through the callback, so silence means the date is accepted. Both
    // limits are silent, and the day after the end is the first to warn.
    controlloDataDoc(inizio, inizio, fine, avviso);
    controlloDataDoc(fine, inizio, fine, avviso);
    EXPECT_TRUE(avvisi.empty());
    controlloDataDoc(zel::EncodeDate(2025, 3, 1), inizio, fine, avviso);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0],
              " la data del documento: 01/03/2025\r\nNon è compresa nell'intervallo di esercizio.\r\n"
              "Inizio: 01/03/2024 Fine: 28/02/2025");
}

TEST_F(SchemaAziendaTest, NumDocPrendeIlNumeroDellaSerieDelDocumento) {
    // The template's triangulation DDT (name 3) numbers on the transport documents' series 4.
    Esegui("UPDATE NUMERAZIONE SET NUM = 5 WHERE ID_NUM = (SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = 3);");
    zel::db::Transaction tr(Db());
    // The row holds the next number to give: 5 is returned as stored, and the call leaves 6 for
    // the next one.
    EXPECT_EQ(NUM_DOC(tr, 3), 5);
    EXPECT_EQ(NUM_DOC(tr, 3), 6);
}

TEST_F(GeneratoriTest, ConnessioniDelleCartelleAperteAlPrimoUsoOAssenti) {
    Imposta(Db(), "G_SPE", 40);
    Imposta(anno1_, "G_SPE", 57);
    TConnessioniCartelle cartelle(Params(), [this](TCartellaDati c) { return FileDb(c); });
    EXPECT_EQ(cartelle(cdAnno1 + 2), nullptr);  // Anno3 has no database
    TGeneratori g;
    g.Cartella = cdDati;
    // Wrapped by reference, so the generators use the same cartelle object, and the connections it
    // keeps open, that the test checks below.
    g.Connessione = [&](TCartellaDati c) { return cartelle(c); };
    zel::db::Transaction tr(Db());
    EXPECT_EQ(newID_SPE(g, tr), 58);
    EXPECT_EQ(cartelle(cdAnno1), cartelle(cdAnno1));  // kept open
    // Read through the fixture's separate connection: the step to max(40, 57) + 1 was made on the
    // one that cartelle opened.
    EXPECT_EQ(Generatore(anno1_, "G_SPE"), 58);
}
