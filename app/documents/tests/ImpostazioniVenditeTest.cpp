// Document names and series, the sales preferences' registries and maintenance,
// and the recovery of open documents from the previous year, on copies of the
// template company.
#include <gtest/gtest.h>

#include "app/documents/U_ImpostazioniDocumenti.h"
#include "app/documents/U_PreferenzeVendite.h"
#include "app/documents/U_RecuperaDocumenti.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

using test::C;

// Position 0 puts the number before the series text and position 1 puts it after. With position 2
// the whole preview is empty, the name included.
TEST(ImpostazioniDocumenti, SeriesPreviewByPosition) {
    struct Caso {
        int PRE_POST;
        const char* atteso;
    };
    for (const Caso& c : {Caso{0, "Fatture n°12/A"}, Caso{1, "Fatture n°/A12"}, Caso{2, ""}})
        EXPECT_EQ(AnteprimaSerie("Fatture", 12, "/A", c.PRE_POST), c.atteso) << c.PRE_POST;
}

// A type without an e-invoice code gives an empty text, as type 7 does here. The new name saved on
// type 4 in a later test takes its TD04 by the same rule.
TEST(ImpostazioniDocumenti, EInvoiceTypeOfANewName) {
    const std::pair<int, const char*> casi[] = {{2, "TD01"}, {4, "TD04"}, {5, "TD06"}, {10, "TD24"}, {7, ""}};
    for (const auto& [tipo, td] : casi) EXPECT_EQ(TipoFatturaNuovoNome(tipo), td) << tipo;
}

TEST(ImpostazioniDocumenti, FieldsFollowTheType) {
    // The second argument is the warehouse state left by the type chosen before. It is false here,
    // so a warehouse field that turns out true comes from the type itself.
    const TCampiTipo trasferimento = CampiTipo({15, "Trasferimento", "SP", 0, 0, 0}, false);
    EXPECT_TRUE(trasferimento.MagazzinoCarico);
    EXPECT_EQ(trasferimento.EtichettaMagazzino, "Magazzino Scarico");
    // The sign arrives as "S " and must count as "S"; compared with its blank it would match no
    // rule.
    const TCampiTipo fattura = CampiTipo({2, "XD fatt. Acc.", "S ", 1, 0, 0}, false);  // blank-padded sign
    EXPECT_TRUE(fattura.Causale && fattura.Magazzino && fattura.IvaInclusa);
    EXPECT_FALSE(fattura.MagazzinoCarico);
    // The label follows the sign: the same warehouse field is named for loading with "C" and for
    // unloading in the transfer above.
    EXPECT_EQ(CampiTipo({4, "N. Accredito", "C", 1, 0, 0}, false).EtichettaMagazzino, "Magazzino Carico");
    EXPECT_FALSE(CampiTipo({1, "Scontrino", "S", 0, 1, 0}, true).IvaInclusa);
    // A quote leaves the warehouse as the type before left it.
    const TCampiTipo ordine = CampiTipo({6, "Ordine Cliente", "OC", 0, 0, 0}, true);
    // The customer order switches the warehouse off even though the state passed in was true. The
    // quote after it is then tried with both states and returns each one unchanged.
    EXPECT_FALSE(ordine.Magazzino);
    EXPECT_FALSE(CampiTipo({7, "Preventivo", "P", 0, 0, 0}, ordine.Magazzino).Magazzino);
    EXPECT_TRUE(CampiTipo({7, "Preventivo", "P", 0, 0, 0}, true).Magazzino);
    EXPECT_TRUE(CampiTipo({0, "Doc. di trasporto", "S", 0, 0, 1}, false).DocumentoSegue);
}

// The arguments are the old report, the new report and the present mail template. The mail
// template is replaced only if it equals the old report, and two empty texts count as equal. That
// is why a new name gets both at once, while a template chosen separately, such as Mail.zrp, is
// kept.
TEST(ImpostazioniDocumenti, MailTemplateFollowsOnlyWhenItMatched) {
    EXPECT_EQ(ReportMailDopo("", "Fattura.zrp", ""), "Fattura.zrp");
    EXPECT_EQ(ReportMailDopo("A.zrp", "B.zrp", "A.zrp"), "B.zrp");
    EXPECT_EQ(ReportMailDopo("A.zrp", "B.zrp", "Mail.zrp"), "Mail.zrp");
}

// On the template's names "Fattura" (10), "Fattura differita" (43) and "Ordine
// fornitore" (40), and its series "Fatture" (2).
class VenditeDbTest : public test::RecordTest {
protected:
    // Name 13 exists so that the deletion test has a name no document uses, and the template's own
    // names stay in place for the other tests.
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The firm's own invoice name, never used, on the template's series "Fatture".
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES (13, 'Libero', 2, 2)",
        });
    }
};

TEST_F(VenditeDbTest, ANameInUseStaysAndAnUnusedOneGoesWhenConfirmed) {
    // One supplier order is enough to make the name used, so the check must look at ORDF and not
    // only at the sales documents.
    Esegui({"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, ID_NOMEDOC) VALUES (1, 1, 1, 40)"});
    std::vector<std::string> domande;
    auto si = [&](const std::string& d) {
        domande.push_back(d);
        return true;
    };
    EXPECT_EQ(CancellaNomeDocumento(amb, 40, "Ordine fornitore", si),
              "Impossibile cancellare il documento: Ordine fornitore perché è stato usato");
    // The check on use comes before the question: the user is not asked to confirm a deletion that
    // cannot happen.
    EXPECT_TRUE(domande.empty());
    EXPECT_EQ(Intero("select count(*) from NOMEDOC where ID_NOMEDOC = 40"), 1);
    // Starts as true so that the refusal has to write false. Declining and deleting both return an
    // empty text, and only this flag tells them apart.
    bool via = true;
    EXPECT_EQ(CancellaNomeDocumento(amb, 13, "Libero", [](const std::string&) { return false; }, &via), "");
    EXPECT_FALSE(via);
    EXPECT_EQ(CancellaNomeDocumento(amb, 13, "Libero", si, &via), "");
    EXPECT_TRUE(via);
    // One question and not two: the declining callback does not record its own, and the refused
    // name asked none.
    EXPECT_EQ(domande, std::vector<std::string>{"Cancellare il documento: Libero?"});
    EXPECT_EQ(Intero("select count(*) from NOMEDOC where ID_NOMEDOC = 13"), 0);
}

TEST_F(VenditeDbTest, ANewNameAndSeriesAreWrittenWithTheirKeys) {
    TImpostazioniDocumenti m(amb);
    m.Apri();
    // The current row of the types decides what follows: the filter and the new name work on type
    // 4, and the new name takes TD04 from it. Moving this after NuovoNome would break the expected
    // code.
    ASSERT_TRUE(m.Tipi().Locate("ID_TIPODOC", zel::db::Value(4)));
    m.FiltraNomi();
    m.NuovoNome();
    m.Nomi().FieldByName("NOMEDOC").SetValue(std::string("Nota di credito B"));
    m.Nomi().FieldByName("ID_NUM").SetValue(2);
    // Sets the mail template too, because it was still empty like the old report; the query below
    // finds Nota.zrp twice.
    m.ImpostaReport("Nota.zrp");
    m.SalvaNome();
    const int id = m.Nomi().FieldByName("ID_NOMEDOC").AsInteger();
    // In SQL a null in a concatenation makes the whole result null, so this one comparison also
    // proves that none of the four columns was left empty.
    EXPECT_GT(id, 0);
    EXPECT_EQ(Testo("select COD_TD || '|' || ID_CT || '|' || REPORT || '|' || REPORT_MAIL from NOMEDOC where ID_NOMEDOC = " +
                    std::to_string(id)),
              "TD04|1|Nota.zrp|Nota.zrp");
    // The series grid: a new series starts at 1, before, and previews itself.
    m.Serie().Append();
    // Only the name and the text are set. The number 1 and the position 0 come from the grid's own
    // defaults, and the preview "Note n°1/NC" is built from all four.
    m.Serie().FieldByName("NOME").SetValue(std::string("Note"));
    m.Serie().FieldByName("CAR").SetValue(std::string("/NC"));
    m.Serie().Post();
    EXPECT_EQ(m.Serie().FieldByName("LK").AsString(), "Note n°1/NC");
    EXPECT_EQ(Intero("select count(*) from NUMERAZIONE where NOME = 'Note' and NUM = 1 and PRE_POST = 0"), 1);
    // A refused write keeps the row in edit and the database as it was.
    m.Serie().Edit();
    // An empty name is the value the write refuses. The row must stay in edit, so that the user
    // can correct it without typing the rest again.
    m.Serie().FieldByName("NOME").SetValue(std::string(""));
    EXPECT_THROW(m.Serie().Post(), std::runtime_error);
    EXPECT_EQ(m.Serie().State(), zel::db::DataSetState::Edit);
}

TEST_F(VenditeDbTest, MaintenanceKeepsDeferredInvoicesPostedAndSentDocuments) {
    // Document 2 has no rows of its own because a deferred invoice gathers rows of other documents
    // through ID_FATT. It must therefore not count as empty, and row 60, whose head 77 does not
    // exist, must not count as orphan. Row 61 has neither link and is the one to delete.
    Esegui({
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC) VALUES (1, 10, 2, 1)",   // no rows: goes
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC) VALUES (2, 43, 10, 1)",  // deferred invoice
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC) VALUES (3, 10, 2, 2)",   // posted
        "INSERT INTO PN (ID_PN, ID_DOC) VALUES (900, 3)",
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, FE_SPEDITA) VALUES (4, 10, 2, 3, 1)",  // sent
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC) VALUES (5, 10, 2, 4)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA) VALUES (50, 5, -1)",
        // rows of heads that are gone: one taken into the deferred invoice 2 stays
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA) VALUES (60, 77, 2, -1)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA) VALUES (61, 78, -1)",
    });
    std::string elenco;
    for (const TDocumentoSenzaRighe& d : DocumentiSenzaRighe(amb)) elenco += std::to_string(d.ID_DOC) + " ";
    // Posted and sent documents do appear in the list, since they have no rows. They are held back
    // only when deleting, and then reported as skipped.
    EXPECT_EQ(elenco, "1 3 4 ");
    const TEsitoSenzaRighe e = CancellaDocumentiSenzaRighe(amb);
    EXPECT_EQ(e.Cancellati, 1);
    EXPECT_EQ(e.Saltati, (std::vector<int>{3, 4}));
    // LIST gives no order of its own, so the keys are sorted in the inner query to keep the text
    // stable.
    EXPECT_EQ(Testo("select list(ID_DOC, ' ') from (select ID_DOC from DOCMAST order by ID_DOC)"), "2 3 4 5");
    EXPECT_EQ(CancellaRigheOrfane(amb), 1);
    EXPECT_EQ(Testo("select list(ID_DOCDET, ' ') from (select ID_DOCDET from DOCDET order by ID_DOCDET)"), "50 60");
    // Nothing left to delete: no statement, nothing changes.
    EXPECT_EQ(CancellaDocumentiSenzaRighe(amb).Cancellati, 0);
}

TEST_F(VenditeDbTest, RowTotalsCheckListsTheHeadOfEachWrongRow) {
    // Each head tests a different rule. With IVAINC 0 the net price is used: 10 x 3 less 10% is
    // 27, compared with IMPONIBILE. With IVAINC 1 it is PREZZOIVATO against IMPORTO. In the type
    // 11 document the price is rounded first: 1.005 becomes 1.01, and 100 pieces make 101, where
    // the unrounded price would give 100.5.
    Esegui({
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, IVAINC) VALUES (1, 10, 2, 0)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, PREZZO, QUANTITA, SCONTOCAL, IMPONIBILE) VALUES (1, 1, 10, 3, 10, 27)",
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, IVAINC) VALUES (2, 10, 2, 1)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, PREZZOIVATO, QUANTITA, IMPORTO) VALUES (2, 2, 12.2, 1, 12.2)",
        // a cash-register row: its price to cents even with three amount decimals
        "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, IVAINC) VALUES (3, 10, 11, 0)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, PREZZO, QUANTITA, IMPONIBILE) VALUES (3, 3, 1.005, 100, 101)",
    });
    EXPECT_EQ(TestoControlloTotali(ControlloTotaliRighe(amb, 3)), "Totali righe OK!");
    // Two rows of document 1 are now wrong: 30 stored where 27 is due, and 5 where 2 x 2 is 4. The
    // result has one entry for each wrong row, so the same head appears twice.
    Esegui({"UPDATE DOCDET SET IMPONIBILE = 30 WHERE ID_DOCDET = 1",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, PREZZO, QUANTITA, IMPONIBILE) VALUES (4, 1, 2, 2, 5)"});
    EXPECT_EQ(ControlloTotaliRighe(amb, 3), (std::vector<int>{1, 1}));
    EXPECT_EQ(TestoControlloTotali({1, 1}), "1,1");
}

TEST_F(VenditeDbTest, RegistriesWriteAtOnceAndEditOnlyWhereTheyMust) {
    TRegistro ct(amb, TRegistroVendite::CausaliTrasporto);
    int scritture = 0;
    // Called after a write has gone through; a single Post must call it once.
    ct.DopoScrittura = [&] { ++scritture; };
    ct.Apri();
    ct.Dati().Append();
    ct.Dati().FieldByName("CAUSALE_TRASPORTO").SetValue(std::string("Reso"));
    ct.Dati().FieldByName("SF").SetValue(0);
    ct.Dati().Post();
    // The key was not set by the test: it is read from the row after Post, when the write has
    // supplied it.
    const int id = ct.Dati().FieldByName("ID_CT").AsInteger();
    EXPECT_EQ(Testo("select CAUSALE_TRASPORTO from CT where ID_CT = " + std::to_string(id)), "Reso");
    EXPECT_EQ(scritture, 1);

    // The template's "Spese di trasporto" (1) moved to another of its revenue accounts.
    TRegistro spese(amb, TRegistroVendite::SpeseFattura);
    spese.Apri();
    // This registry has fixed rows, so adding and deleting throw while editing works. The lines
    // below also show that a refused Append leaves the data usable for Locate and Edit.
    EXPECT_THROW(spese.Dati().Append(), std::runtime_error);
    ASSERT_TRUE(spese.Dati().Locate("ID_SPESE_FATTURA", zel::db::Value(1)));
    spese.Dati().Edit();
    spese.Dati().FieldByName("CCO").SetValue(std::string("900201"));
    spese.Dati().FieldByName("IMP_SPESE").SetValue(C("2.50"));
    spese.Dati().Post();
    // The test sets only the account code. The account's name in the same row has to follow it
    // after Post, or the grid would show the old name beside the new code.
    EXPECT_EQ(spese.Dati().FieldByName("SOTTOCONTO").AsString(), "Altri ricavi e proventi");
    EXPECT_EQ(Testo("select CCO || ' ' || IMP_SPESE from SPESE_FATTURA where ID_SPESE_FATTURA = 1"), "900201 2.50");
    EXPECT_THROW(spese.Dati().Delete(), std::runtime_error);
    EXPECT_EQ(Intero("select count(*) from SPESE_FATTURA where ID_SPESE_FATTURA = 1"), 1);
}

// ---- recovery from the previous year

// Both years are copies of the template: its names "Ordine cliente" (38), "Conto
// lavorazione" (4), "Ordine fornitore" (40) and "Scontrino" (2).
class RecuperoTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Run on both years: the recovered rows point to customer 8 and item 70 by key, so these
        // must exist on each side. MATCHING lets the statement work whether or not the template
        // already has the key.
        const char* const base[] = {
            "UPDATE OR INSERT INTO CCC (ID_CLI, RAG) VALUES (8, 'Bianchi') MATCHING (ID_CLI)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES) VALUES (70, 'Vite') MATCHING (ID_AAA)",
        };
        Esegui(std::vector<std::string>(std::begin(base), std::end(base)));
        prima_.emplace(std::vector<int>{0}, 2);
        anno_.Open(prima_->Params(0));
        zel::db::Transaction tr(anno_);
        for (const char* s : base) tr.Execute(s);
        // QLORDA is the part already delivered. Row 51 is open with 4 of 10, row 52 is closed with
        // 2 of 2, and note row 62 has no item. For the supplier order the same part is RICEVUTA, 1
        // of 5.
        for (const char* s : {
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (5, 38, 6, 8, 12, "
                 "'2025-11-03', 'OC')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, QLORDA, CS, ORD) VALUES (51, 5, 70, 10, 4, 'OC', 1)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, QLORDA, ORD) VALUES (52, 5, 70, 2, 2, 2)",  // closed
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (6, 4, 14, 8, 3, "
                 "'2025-12-01')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, QLORDA, ORD) VALUES (61, 6, 70, 10, 4, 1)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, QLORDA, ORD) VALUES (62, 6, -1, ' nota ', "
                 "1, 0, 2)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, FLAG) VALUES (7, 2, 1, 8, "
                 "1, '2025-12-30', NULL)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, ORD) VALUES (71, 7, 70, 1, 1)",
                 "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, ID_NOMEDOC) VALUES (9, 1, 4, '2025-12-10', 40)",
                 "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, PREZZO) VALUES (91, 9, 70, 5, 1, 3)",
             })
            tr.Execute(s);
        // The recovery reads in its own transactions, and uncommitted rows would not be visible
        // there.
        tr.Commit();
    }
    void TearDown() override {
        // The connection is closed before the copy it is open on goes away with the fixture.
        anno_.Close();
        RecordTest::TearDown();
    }
    // Optional because the second copy is made in SetUp, after the base class has prepared its
    // own. It is declared before the connection, so it is destroyed after it.
    std::optional<zel::testing::CompanyCopy> prima_;
    zel::db::Connection anno_;
};

TEST_F(RecuperoTest, AnOpenCustomerOrderComesOverWithWhatIsLeftAndBecomesATwin) {
    TRecuperoDocumenti r(amb, anno_);
    r.Carica(6);
    ASSERT_EQ(r.Teste().size(), 1u);
    ASSERT_EQ(r.Teste()[0].Righe.size(), 1u);  // the delivered row stays behind
    // The list shows the quantities as they stand in the old year; the remainder is worked out
    // only when the order is copied.
    EXPECT_EQ(r.Teste()[0].Righe[0].Quantita, C("10"));
    EXPECT_EQ(r.Teste()[0].Righe[0].Ricevuta, C("4"));
    EXPECT_EQ(r.Teste()[0].Numero, "12 ");
    // A ticked head none of whose rows is ticked is not copied.
    r.SpuntaTesta(0, true);
    // Unticking the only row leaves the head ticked with nothing to copy. Ticking the head again
    // below ticks its rows as well, which is why the second import succeeds.
    r.SpuntaRiga(0, 0, false);
    EXPECT_EQ(r.Importa().Documenti, 0);
    r.SpuntaTesta(0, true);
    const TRecuperoDocumenti::TEsito e = r.Importa();
    EXPECT_EQ(e.Errore, "");
    EXPECT_EQ(e.Documenti, 1);
    // The copy keeps its number and date and stores the old key in ID_DOC_A1, the link from new
    // year to old.
    EXPECT_EQ(Testo("select NUMDOC || ' ' || DATDOC || ' ' || ID_DOC_A1 || ' ' || trim(CS) from DOCMAST where ID_DOC_A1 = 5"),
              "12 2025-11-03 5 OC");
    // Of 10 ordered, 4 were delivered in the old year: the copy asks for 10 - 4 = 6 and starts
    // with nothing delivered. Copying 10 and 0 would order the delivered pieces again.
    EXPECT_EQ(Testo("select QUANTITA || ' ' || QLORDA || ' ' || CS || ' ' || ID_DOCDET_A1 from DOCDET where ID_DOCDET_A1 = 51"),
              "6.0000 0.0000 OC 51");
    EXPECT_EQ(Valuta("select ORD_CLI from AAA where ID_AAA = 70"), C("6"));  // on order recomputed
    // Read again, the order is its own twin and cannot be ticked.
    ASSERT_EQ(r.Teste().size(), 1u);
    // No Carica is called in between: the import has reloaded the list itself. Ticking everything
    // passes over a head marked as double, so a repeated import cannot make a second copy.
    EXPECT_TRUE(r.Teste()[0].Doppio);
    r.SpuntaTutte(true);
    EXPECT_FALSE(r.Teste()[0].Importa);
    EXPECT_EQ(r.Importa().Documenti, 0);
    EXPECT_EQ(Intero("select count(*) from DOCMAST where ID_DOC_A1 = 5"), 1);
}

TEST_F(RecuperoTest, ConsignmentReceiptsAndSupplierOrdersKeepTheirQuantities) {
    TRecuperoDocumenti r(amb, anno_);
    // Unlike the customer order, this type keeps both figures, 10 and 4, instead of being reduced
    // to the remainder.
    r.Carica(14);
    ASSERT_EQ(r.Teste().size(), 1u);  // two open rows, one head
    ASSERT_EQ(r.Teste()[0].Righe.size(), 2u);
    // With no item to name, the row shows its memo, trimmed of the blanks around it.
    EXPECT_EQ(r.Teste()[0].Righe[1].Articolo, "nota");
    r.SpuntaTutte(true);
    EXPECT_EQ(r.Importa().Righe, 2);
    EXPECT_EQ(Testo("select QUANTITA || ' ' || QLORDA from DOCDET where ID_DOCDET_A1 = 61"), "10.0000 4.0000");

    // A null FLAG must count as open. A plain SQL comparison with null is not true, so a simple
    // test on the value would lose this receipt.
    r.Carica(1);  // a receipt whose FLAG is missing
    ASSERT_EQ(r.Teste().size(), 1u);

    // Type 8 is read from ORDF and ORDFDET and not from the sales tables, with its own link
    // columns, ID_ORD_A1 and ID_ORDFDET_A1. Quantity 5 and received 1 are copied as they are.
    r.Carica(8);
    ASSERT_EQ(r.Teste().size(), 1u);
    EXPECT_EQ(r.Teste()[0].Righe[0].Articolo, "Vite");
    r.SpuntaTesta(0, true);
    EXPECT_EQ(r.Importa().Documenti, 1);
    EXPECT_EQ(Testo("select o.NUMORD || ' ' || o.ID_ORD_A1 || ' ' || d.QUAN || ' ' || d.RICEVUTA || ' ' || d.ID_ORDFDET_A1 "
                    "from ORDF o join ORDFDET d on d.ID_ORD = o.ID_ORD where o.ID_ORD_A1 = 9"),
              "4 9 5.0000 1.0000 91");
    EXPECT_TRUE(r.Teste()[0].Doppio);
}

// "SD" and "S " both become "S1", while the other signs only lose their blanks. "OC" has to pass
// unchanged, because the recovered customer order is expected with that sign in its head and row.
TEST(RecuperoDocumenti, StockSignOfTheNewYear) {
    const std::pair<const char*, const char*> casi[] = {{"SD", "S1"}, {"S ", "S1"}, {"OC", "OC"}, {" C", "C"}, {"", ""}};
    for (const auto& [da, a] : casi) EXPECT_EQ(NormalizzaCS(da), a) << da;
}

}  // namespace
}  // namespace zelvora
