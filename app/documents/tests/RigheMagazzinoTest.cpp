// What a document row carries for the stock (movement code, warehouses, batch,
// packages, weight), the VAT code a row takes under the header's treatment, the
// header totals that come from the rows, and the side records, on a copy of the
// template company.
#include <gtest/gtest.h>

#include "app/core/U_ZelFunctionIva.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

TEST(RegoleRighe, VatCodeOfARowUnderTheHeadersTreatment) {
    struct Caso {
        int c, h, s1, s2;
        bool zero;
        int atteso;
    } casi[] = {
        {22, 7, -1, -1, false, 22},  // each row its item's code
        {22, 50, -1, -1, false, 50},  // a taxable item takes the treatment
        {4, 50, -1, -1, true, 4},     // an item without VAT keeps its code
        {22, 60, 22, 10, false, 10},  // the pair substitutes its first code
        {4, 60, 22, 10, false, 4},    // and leaves the others
        {22, 0, -1, -1, false, 22},   // no treatment on the header
    };
    for (const Caso& k : casi)
        EXPECT_EQ(IvaRigaDa(k.c, k.h, k.s1, k.s2, k.zero), k.atteso) << k.c << " under " << k.h;
}

TEST(RegoleRighe, MovementCodeOfAKitRow) {
    EXPECT_EQ(setCS("S ", "SD"), "SD");
    EXPECT_EQ(setCS("C ", "SD"), "CD");
    EXPECT_EQ(setCS("S ", "S"), "S");
    EXPECT_EQ(setCS("OC", "SD"), "OC");
}

constexpr int kDdt = 1, kNota = 44, kDdtSede = 9204, kIva22 = 7, kIva10 = 8, kNonImponibile = 13;

class RigheTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The template's VAT codes 7 (22 %), 8 (10 %), 13 (not taxable, art. 8), its DDT (1)
            // and credit note (44), both from warehouse 1, its units 1 (NR) and 2 (KG); the
            // firm's own: a VAT treatment that recodes 22 % to 10 % and a DDT name of its
            // branch, from warehouse 5 into 6.
            "INSERT INTO IVA (ID_IVA, IV_A, ALIVA, SOSTITUZ1, SOSTITUZ2) VALUES (60, 'Edilizia', 0, 7, 8)",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA, ID_M, ID_M2) VALUES (9204, 'DDT sede', 0, 4, 0, 5, 6)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30, ID_IVA) VALUES (8, 'Bianchi', '3000000008', '01234567890', 0, 0, 7)",
            "INSERT INTO ASPETTOM (ID_ASPM, ASPETTO) VALUES (1, 'Cartoni')",
            "INSERT INTO ASPETTOM (ID_ASPM, ASPETTO) VALUES (2, 'Sacchi')",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, ID_UM, ID_M, DETTAGL, DISTBASE, P_DETTAGL, ID_ASPM) VALUES (700, 'Kit', 7, 1, 3, 1, 0, 0, 1) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, ID_UM, ID_M, IMBAL, PESO, ID_ASPM) VALUES (701, 'Vite', 7, 1, 3, 6, 0.5, 1) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, ID_UM, ID_M, ID_ASPM) VALUES (702, 'Farina', 8, 2, 3, 2) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, ID_UM, ID_M) VALUES (703, 'Libro', 13, 1, 3) MATCHING (ID_AAA)",
            "INSERT INTO DISTINTA (ID_DIS, ID_AAAP, ID_AAA, QUAN) VALUES (1, 700, 701, 2)",
        });
        doc.Rec = RecordTest::amb;
        doc.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
    }
    TDocumento Nuovo(int nome) {
        TDocumento d(doc);
        d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        return d;
    }
    std::string Movimenti(int ID_DOC) {
        std::string t;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "Select Trim(C.CS), C.ID_AAA, C.QUAN, C.ID_M, Coalesce(C.ID_LOTTO, 0) From CARICO_DET C "
                                     "Join DOCDET R On R.ID_DOCDET = C.ID_DOCDET Where R.ID_DOC = :D Order By R.ORD, C.ID_AAA");
            s.Set("D", ID_DOC);
            while (s.Next())
                t += s.GetString(0) + " " + std::to_string(s.GetInt64(1)) + " " + s.GetCurrency(2).ToString() + " m" +
                     std::to_string(s.GetInt64(3)) + (s.GetInt64(4) > 0 ? " lotto" : "") + ";";
        });
        return t;
    }
    TAmbienteDocumento doc;
    std::vector<std::string> attenzioni;
};

TEST_F(RigheTest, KitRowsTakeTheirMovementCodeAndTheItemsWarehouseAndMoveTheStockWhenSaved) {
    TDocumento d = Nuovo(kDdt);  // a transport document: "S "
    d.AggiungiArticolo(700, C("3"));
    ASSERT_EQ(d.Righe().size(), 2u);  // the kit and its component
    EXPECT_EQ(d.Righe()[0].CS(), "SD");
    EXPECT_EQ(d.Righe()[1].CS(), "S");
    EXPECT_EQ(d.Righe()[0].ID_M(), 1);  // the name's warehouse
    EXPECT_EQ(d.Righe()[0].ID_M2(), 3);  // the name names no second one: the item's
    EXPECT_EQ(d.Righe()[1].ID_M2(), 3);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(Testo("SELECT Trim(CS) FROM DOCDET WHERE ID_AAA = 700"), "SD");
    // The kit row moves no stock of its own; its component unloads 6.
    EXPECT_EQ(Movimenti(d.Testa().ID_DOC()), "SD 700 -3 m1;S 701 -6 m1;");

    TDocumento n = Nuovo(kNota);  // a credit note: "C "
    n.AggiungiArticolo(700, C("1"));
    EXPECT_EQ(n.Righe()[0].CS(), "CD");
    ASSERT_TRUE(n.Salvataggio());
    EXPECT_EQ(Movimenti(n.Testa().ID_DOC()), "CD 700 1 m1;C 701 2 m1;");

    // Another name: the rows take its warehouses and its code.
    TDocumento e = Nuovo(kDdt);
    e.AggiungiArticolo(700, C("1"));
    e.ImpostaNomeDoc(kDdtSede);
    EXPECT_EQ(e.Righe()[0].ID_M(), 5);
    EXPECT_EQ(e.Righe()[0].ID_M2(), 6);
    e.ImpostaNomeDoc(kNota);
    EXPECT_EQ(e.Righe()[0].CS(), "CD");  // the same code as a kit entered on a credit note
    EXPECT_EQ(e.Righe()[1].CS(), "C");
}

TEST_F(RigheTest, AKitUnderStockControlChecksItsComponentsAtOnce) {
    Esegui({
        "UPDATE AAA SET SOTTSC = 1 WHERE ID_AAA IN (700, 701)",
        "UPDATE AAA SET GIACENZA = 5 WHERE ID_AAA = 701",
        "UPDATE OR INSERT INTO GIACENZA (ID_GIA, ID_AAA, ID_M, GIACENZA) VALUES (9001, 701, 1, 5) MATCHING (ID_AAA, ID_M)",
    });
    {
        TDocumento d = Nuovo(kDdt);
        d.AggiungiArticolo(700, C("2"));  // 4 screws: enough
        EXPECT_TRUE(attenzioni.empty());
        d.AggiungiArticolo(700, C("3"));  // 6 screws out of 5: one warning for the bill, none per component
        ASSERT_EQ(attenzioni.size(), 1u);
        EXPECT_EQ(attenzioni[0], "Non ci sono abbastanza componenti in magazzino\r\nper costruire la distinta base !");
    }
    // With the shortage window the program has, the kit and its quantity go there instead.
    attenzioni.clear();
    std::vector<std::pair<int, zel::Currency>> verifiche;
    doc.AllarmeDistinta = [&](int id, zel::Currency q) { verifiche.emplace_back(id, q); };
    TDocumento d = Nuovo(kDdt);
    d.AggiungiArticolo(700, C("3"));
    EXPECT_TRUE(attenzioni.empty());
    ASSERT_EQ(verifiche.size(), 1u);
    EXPECT_EQ(verifiche[0].first, 700);
    EXPECT_EQ(verifiche[0].second, C("3"));
}

TEST_F(RigheTest, TheHeadersVatTreatmentRecodesTheRowsAndTheTotals) {
    TDocumento d = Nuovo(kDdt);
    d.AggiungiArticolo(701, C("1"));
    d.AggiungiArticolo(703, C("1"));
    d.AggiungiRigaLibera("Trasporto", C("10"), C("1"), kIva22);
    EXPECT_EQ(d.Righe()[0].ID_IVA(), kIva22);  // treatment 7: the item's own
    d.ImpostaIva(kNonImponibile);  // exempt customer
    EXPECT_EQ(d.Righe()[0].ID_IVA(), kNonImponibile);
    EXPECT_EQ(d.Righe()[1].ID_IVA(), kNonImponibile);  // already without VAT: its own code
    EXPECT_EQ(d.Righe()[2].ID_IVA(), kNonImponibile);
    EXPECT_EQ(d.Testa().TOTIVA(), C("0"));
    d.ImpostaIva(60);  // 22 % becomes 10 %
    EXPECT_EQ(d.Righe()[0].ID_IVA(), kIva10);
    EXPECT_EQ(d.Righe()[1].ID_IVA(), kNonImponibile);
    EXPECT_EQ(d.Righe()[2].ID_IVA(), kIva10);
    d.CambiaPrezzo(2, C("100"));
    EXPECT_EQ(d.Testa().TOTIVA(), C("10"));
    // A row added under the treatment takes it at once.
    d.AggiungiArticolo(701, C("1"));
    EXPECT_EQ(d.Righe().back().ID_IVA(), kIva10);
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_IVA = 8 AND ID_DOC = " + std::to_string(d.Testa().ID_DOC())), 3);
}

TEST_F(RigheTest, SalesBatchesAreWrittenThroughAndReleasedWithTheirRow) {
    Esegui({"UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (70, '1') MATCHING (ID)"});  // LottoVendita
    TDocumento d = Nuovo(kDdt);
    d.AggiungiArticolo(701, C("2"));
    d.CambiaLotto(0, TCampoLotto::LOTTO, "L-1");
    d.CambiaLotto(0, TCampoLotto::NSERIE, "N9");
    d.CambiaLotto(0, TCampoLotto::DATA, "31/01/2026");
    const int lotto = d.Righe()[0].ID_LOTTO();
    ASSERT_GT(lotto, 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO"), 1);  // one batch, three fields
    const TLottoRiga l = d.LottoRiga(0);
    EXPECT_EQ(l.LOTTO, "L-1");
    EXPECT_EQ(l.NSERIE, "N9");
    ASSERT_TRUE(l.DATA);
    EXPECT_EQ(*l.DATA, zel::EncodeDate(2026, 1, 31));
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(Movimenti(d.Testa().ID_DOC()), "S 701 -2 m1 lotto;");

    // A saved row deleted: the batch stays while the edit can still be cancelled...
    ASSERT_TRUE(d.ModificaDocumento());
    d.AggiungiRigaLibera("Nota", C("0"), C("1"), kIva22);
    d.EliminaRiga(0);
    d.Annulla();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO"), 1);
    // ...and goes with the save that deletes the row.
    ASSERT_TRUE(d.ModificaDocumento());
    d.EliminaRiga(0);
    d.AggiungiRigaLibera("Nota", C("0"), C("1"), kIva22);
    ASSERT_TRUE(d.Salvataggio());
    // The deleted row left the database with its stock movement.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), 1);
    EXPECT_EQ(Movimenti(d.Testa().ID_DOC()), "");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO"), 0);

    // An unsaved row deleted releases its batch at once.
    TDocumento n = Nuovo(kDdt);
    n.AggiungiArticolo(701, C("1"));
    n.CambiaLotto(0, TCampoLotto::LOTTO, "L-2");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO"), 1);
    n.EliminaRiga(0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO"), 0);

    // Without sales batches, a blank field drops the row's batch and writes nothing
    // (from the next edit session: the settings are read once per session).
    Esegui({"UPDATE APP SET VARIE = '0' WHERE ID = 70", "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (90, 'X')"});
    TDocumento m = Nuovo(kDdt);
    m.AggiungiArticolo(701, C("1"));
    m.ScegliLotto(0, 90);
    EXPECT_EQ(m.LottoRiga(0).LOTTO, "X");
    m.CambiaLotto(0, TCampoLotto::LOTTO, "Y");
    EXPECT_EQ(m.Righe()[0].ID_LOTTO(), 90);
    m.CambiaLotto(0, TCampoLotto::LOTTO, "  ");
    EXPECT_EQ(m.Righe()[0].ID_LOTTO(), 0);
    EXPECT_EQ(Testo("SELECT LOTTO FROM LOTTO WHERE ID_LOTTO = 90"), "X");
}

TEST_F(RigheTest, HeaderCommissionPackagesWeightAndAspectComeFromTheRows) {
    TDocumento n = Nuovo(kNota);  // credit note: the commission is negative
    n.AggiungiRigaLibera("A", C("100"), C("1"), kIva22);
    n.AggiungiRigaLibera("B", C("50"), C("1"), kIva22);
    n.CambiaProvvigione(0, C("10"));
    n.CambiaProvvigione(1, C("10"));
    EXPECT_EQ(n.Testa().TOTPROV(), C("-15"));
    ASSERT_TRUE(n.Salvataggio());
    EXPECT_EQ(Valuta("SELECT TOTPROV FROM DOCMAST WHERE ID_DOC = " + std::to_string(n.Testa().ID_DOC())), C("-15"));

    TDocumento d = Nuovo(kDdt);
    d.AggiungiArticolo(701, C("13"));  // 6 a package: 3 packages, 6.5 kg
    d.AggiungiArticolo(702, C("1"));   // sold by the kilo
    d.CambiaLordoTara(1, C("12"), C("2"), C("0.5"));
    EXPECT_EQ(d.Righe()[1].QUANTITA(), C("11"));
    d.AggiungiArticolo(701, C("1"));
    EXPECT_EQ(d.Testa().COLLI(), 4);
    EXPECT_EQ(d.Testa().PESO(), C("18"));  // 6.5 + 11 + 0.5
    EXPECT_EQ(d.Testa().ASPETTOEST(), "Cartoni, Sacchi");
    d.EliminaRiga(0);
    EXPECT_EQ(d.Testa().COLLI(), 1);
    EXPECT_EQ(d.Testa().PESO(), C("11.5"));
    d.EliminaRiga(1);
    EXPECT_EQ(d.Testa().ASPETTOEST(), "Sacchi");
    ASSERT_TRUE(d.Salvataggio());
    const std::string id = std::to_string(d.Testa().ID_DOC());
    EXPECT_EQ(Intero("SELECT COLLI FROM DOCMAST WHERE ID_DOC = " + id), 0);
    EXPECT_EQ(Valuta("SELECT PESO FROM DOCMAST WHERE ID_DOC = " + id), C("11"));
}

TEST_F(RigheTest, PlantProtectionRegisterNumberIsGivenOnceAndTheVatNumberIsAskedFor) {
    Esegui({"ALTER TABLE AAA_AGG ADD PRESIDIO VARCHAR(30)"});
    Esegui({
        "INSERT INTO AAA_AGG (ID_AAA_AGG, ID_AAA, PRESIDIO) VALUES (1, 702, 'Reg. 1234')",
        // The firm's own series of its plant-protection register.
        "INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (9209, 41, 'Fitofarmaci', 'RF')",
        "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (104, '9209') MATCHING (ID)",
        "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (9, 'Senza', '3000000009', 0, 0)",
    });
    std::vector<int> chiesti;
    doc.ChiediPiva = [&chiesti](int id) { chiesti.push_back(id); };
    TDocumento d = Nuovo(kDdt);
    d.AggiungiArticolo(701, C("1"));
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(d.Testa().NUMORD(), 0);  // nothing of the register sold
    TDocumento f = Nuovo(kDdt);
    f.AggiungiArticolo(702, C("1"));
    ASSERT_TRUE(f.Salvataggio());
    EXPECT_EQ(f.Testa().NUMORD(), 41);
    EXPECT_EQ(f.Testa().ALFAORD(), "RF");
    EXPECT_EQ(Intero("SELECT NUMORD FROM DOCMAST WHERE ID_DOC = " + std::to_string(f.Testa().ID_DOC())), 41);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 9209"), 42);
    TDocumento g = Nuovo(kDdt);
    g.Testa().SetNUMORD(7);  // already numbered
    g.AggiungiArticolo(702, C("1"));
    ASSERT_TRUE(g.Salvataggio());
    EXPECT_EQ(g.Testa().NUMORD(), 7);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 9209"), 42);
    // The VAT-number check runs for the customer when chosen and after the save.
    EXPECT_EQ(chiesti, (std::vector<int>{8, 8, 8, 8, 8, 8}));
    // Without the register's series the sale is saved and the gap said.
    Esegui({"UPDATE APP SET VARIE = '' WHERE ID = 104"});
    TDocumento h = Nuovo(kDdt);
    h.AggiungiArticolo(702, C("1"));
    ASSERT_TRUE(h.Salvataggio());
    EXPECT_EQ(h.Testa().NUMORD(), 0);
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back().rfind("Serie numerica per fitofarmaci non impostata", 0), 0u);
}

TEST_F(RigheTest, SideRecordsReadTheirRowOnce) {
    Esegui({
        "DELETE FROM SPESE_FATTURA",  // the test's own expenses
        "UPDATE OR INSERT INTO SPESE_FATTURA (ID_SPESE_FATTURA, SPESE, ID_IVA, IMP_SPESE, PER) VALUES (4, 'Imballo', 7, 3.5, 0) MATCHING (ID_SPESE_FATTURA)",
        "UPDATE OR INSERT INTO SPESE_FATTURA (ID_SPESE_FATTURA, SPESE, ID_IVA, IMP_SPESE, PER) VALUES (7, 'Trasporto', 7, 12, 0) MATCHING (ID_SPESE_FATTURA)",
        "INSERT INTO RIVALSA_CASSA (ID_RIVALSA_CASSA, DES, PER, ID_IVA, CCO) VALUES (2, 'Cassa 4%', 4, 7, '0500000001')",
        "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI, CUP, TIPO_ORDINE) VALUES (5, 8, 'Cantiere', 'Via Po 1', 'CUP1', 1)",
    });
    const TdbSpeseFattura s(RecordTest::amb);
    EXPECT_EQ(s.Spesa[0].SPESE, "Imballo");
    EXPECT_EQ(s.Spesa[1].ID_SPESE_FATTURA, 7);
    EXPECT_EQ(s.Spesa[2].ID_SPESE_FATTURA, 7);  // fewer than three: the last repeated
    EXPECT_EQ(s.Spesa[2].IMP_SPESE, C("12"));
    const TDbRIVALSA_CASSA r(RecordTest::amb, 2);
    EXPECT_EQ(r.FPER, C("4"));
    EXPECT_EQ(r.FID_IVA, C("7"));
    const TDbDestinazione dd(RecordTest::amb, 5);
    EXPECT_EQ(dd.FRAG, "Cantiere");
    EXPECT_EQ(dd.FTIPO_ORDINE, 1);
    const TDbDestinazione nessuna(RecordTest::amb, 99);  // deleted: empty, no message
    EXPECT_TRUE(nessuna.FRAG.empty());
    EXPECT_FALSE(nessuna.FDATADOC);
    EXPECT_TRUE(avvisi.empty());
    // A new header takes the default expenses by their keys 1 to 3, not by position.
    TDocumento senza = Nuovo(kDdt);
    EXPECT_EQ(senza.Testa().SP1(), C("0"));
    Esegui({
        "UPDATE OR INSERT INTO SPESE_FATTURA (ID_SPESE_FATTURA, SPESE, ID_IVA, IMP_SPESE, PER) VALUES (1, 'Incasso', 7, 2.5, 0) MATCHING (ID_SPESE_FATTURA)",
        "UPDATE OR INSERT INTO SPESE_FATTURA (ID_SPESE_FATTURA, SPESE, ID_IVA, IMP_SPESE, PER) VALUES (2, 'Assicurazione', 7, 9, 10) MATCHING (ID_SPESE_FATTURA)",
    });
    TDocumento conSpese = Nuovo(kDdt);
    EXPECT_EQ(conSpese.Testa().SP1(), C("2.5"));
    EXPECT_EQ(conSpese.Testa().SP1_IVA(), kIva22);
    EXPECT_EQ(conSpese.Testa().SP2(), C("0"));  // a percentage of goods not yet there
    EXPECT_EQ(conSpese.Testa().SP2_PER(), C("10"));
    EXPECT_EQ(conSpese.Testa().SP3(), C("0"));
    // The fund rate of a document name goes into the header.
    TDocumento d = Nuovo(kDdt);
    d.ImpostaCassa(2);
    EXPECT_EQ(d.Testa().CASSA_P(), C("4"));
    EXPECT_EQ(d.Testa().CASSA_ID_IVA(), kIva22);
}

}  // namespace
}  // namespace zelvora
