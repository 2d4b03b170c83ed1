/*
 * Writes small FatturaPA files with the program's own builder, loads them through TFatturaXML and
 * checks what the import makes of them against a company database. FileFattura fills in company,
 * document, row and VAT summary and returns the path; ApriXML then appends to documenti, matching
 * against the suppliers and the item the fixture inserts before each test. Changes to the import
 * settings are committed before the load that should see them, and the checks before posting run
 * on documents already loaded. The batch test reads a sample from the standard folder instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaXML.h"
#include "testing/Standard.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace zelvora;
using zel::Currency;
namespace fs = std::filesystem;

namespace {

// A purchase invoice from ALFA SRL (01234567890) to BETA SPA (09876543210), written
// by the program's own builder.
std::string FileFattura(const fs::path& dir, const std::string& tipo = "TD01") {
    TAziendaFE a;
    a.COD_FISC = a.PIVA = "01234567890";
    a.RAG_SOC = "ALFA SRL";
    a.RegimeFiscale = "RF01";
    a.CAP = "07100SASSARI";
    TDocumentoFE d;
    d.ID_DOC = 1;
    d.NUMDOC = 5;
    d.NDOC = "5/A";
    d.COD_TD = tipo;
    d.DATDOC = "2026-11-30";
    // Has to agree with the row and the summary below: 2 x 10 = 20.00 taxable, 22 % of it is 4.40,
    // together 24.40.
    d.TOTALEFATTURA = Currency::Parse("24.40");
    d.CCC_RAG = "BETA SPA";
    d.CCC_PIVA = "09876543210";
    d.PAG_COD_MP = "MP05";
    TRigaFE l;
    l.ARTICOLO = "Vite";
    l.CODA = "V-1";
    l.QUANTITA = Currency::FromInt(2);
    l.PREZZO = l.P = Currency::FromInt(10);
    l.IMPONIBILE = Currency::FromInt(20);
    l.IVA_AL = Currency::FromInt(22);
    l.IVA_COD = "22";
    d.righe.push_back(l);
    d.riepiloghi.push_back({Currency::FromInt(22), Currency::FromInt(20), Currency::Parse("4.40"), "22", "Iva 22%", "  "});
    a.Fe_Coda = true;
    TEsitoFE e;
    auto r = CostruisciFatturaPA(d, a, {}, e);
    // The document type is part of the name, so a TD01 and a TD04 written to one folder do not
    // overwrite each other.
    std::string p = (dir / ("IT01234567890_" + tipo + ".xml")).string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << TestoFatturaPA(*r, "");
    return p;
}

// Returns the first column of the first row, read in a transaction of its own. The result of Next
// is not checked, so the query must yield a row, as a count(*) without grouping does.
int Conta(zel::db::Connection& db, const std::string& sql) {
    zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, sql);
    s.Next();
    return s.GetInt(0);
}

}  // namespace

// The comparison form drops a leading country code in either case, blanks and dots, and keeps the
// digits with their leading zero. An empty number stays empty.
TEST(FatturaXML, VatNumbersCompareWithoutCountryPrefixAndBlanks) {
    EXPECT_EQ(NormalizzaPartitaIva("IT  01234567890"), "01234567890");
    EXPECT_EQ(NormalizzaPartitaIva("it01234567890"), "01234567890");
    EXPECT_EQ(NormalizzaPartitaIva(" 0123 456.7890 "), "01234567890");
    EXPECT_EQ(NormalizzaPartitaIva("DE123456789"), "123456789");
    EXPECT_EQ(NormalizzaPartitaIva(""), "");
}

class FatturaXMLDb : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        zel::db::Transaction tr(Db());
        // A firm whose number merely contains the supplier's, then the supplier itself.
        tr.Execute("insert into FORN (ID_FOR, RAG, PIVA, CFIS, CCON, CCO, ID_PAG, D) values "
                   "(9001, 'ALTRA', '001234567890', '', 'F9001', '', 3, 0)");
        tr.Execute("insert into FORN (ID_FOR, RAG, PIVA, CFIS, CCON, CCO, ID_PAG, D) values "
                   "(9002, 'ALFA SRL', 'IT 01234567890', '', 'F9002', '0601', 4, 0)");
        // GAMMA has no VAT number, so it can be found only by its tax code.
        tr.Execute("insert into FORN (ID_FOR, RAG, PIVA, CFIS, CCON, ID_PAG, D) values "
                   "(9003, 'GAMMA', '', 'GMMGMM80A01H501X', 'F9003', 5, 0)");
        // The same code as the row FileFattura writes, so the import finds this item instead of
        // treating the row's as new.
        tr.Execute("insert into AAA (ID_AAA, CODA, D) values (9001, 'V-1', 0)");
        tr.Commit();
    }
};

TEST_F(FatturaXMLDb, PurchaseFindsTheSupplierByEqualNumberAndRecordsNewVatKindsOnce) {
    zel::testing::TempDir dir;
    std::string file = FileFattura(dir.Path());
    TFatturaXML m(Db(), "IT  09876543210");
    // A baseline, because the template may already hold VAT kinds; the later checks compare with
    // it and not with a fixed number.
    int prima = Conta(Db(), "select count(*) from XML_IMPORT_IVA");
    m.ApriXML(file);
    ASSERT_EQ(m.documenti.size(), 1u);
    const auto& d = m.documenti[0];
    // The direction comes from comparing the company's number with both parties: 1 when it is the
    // buyer, 2 when it is the seller, 0 when it is neither.
    EXPECT_EQ(d.ACQ_VEN, 1);
    // A substring search would also accept 9001, whose 001234567890 contains 01234567890; equality
    // of the normalised numbers leaves 9002.
    EXPECT_EQ(d.ID_FOR, 9002);
    EXPECT_EQ(d.CCON, "F9002");
    EXPECT_EQ(d.ID_PAG, 4);
    EXPECT_EQ(d.RAG, "ALFA SRL");
    // The number as the supplier's record stores it, with prefix and blank, not as the file writes
    // it.
    EXPECT_EQ(d.PIVA, "IT 01234567890");
    EXPECT_EQ(d.numero, "5/A");
    EXPECT_EQ(d.ImportoTotaleDocumento, Currency::Parse("24.40"));
    ASSERT_EQ(d.righe.size(), 1u);
    EXPECT_EQ(d.righe[0].ID_AAA, 9001);
    EXPECT_EQ(d.righe[0].NUOVO, 0);
    EXPECT_EQ(d.righe[0].ID_IVA, 1);  // the template's first code at 22 %
    EXPECT_EQ(d.righe[0].CCO, "0601");
    EXPECT_EQ(d.righe[0].quantita, Currency::FromInt(2));
    ASSERT_EQ(d.iva.size(), 1u);
    EXPECT_EQ(d.iva[0].ID_IVA, 0);  // not mapped yet
    EXPECT_EQ(Conta(Db(), "select count(*) from XML_IMPORT_IVA"), prima + 1);
    EXPECT_EQ(d.ckPN, 0);
    // Once posted and received, loading it again points at both.
    {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into PN (ID_PN, NSOGG, TSOGG, DATDOC, NDOCALFA) values (9100, 9002, 1, '2026-11-30', '5/A')");
        tr.Execute("insert into CARICO (ID_CARICO, ID_FOR, DATDOC, NDOCALFA) values (9100, 9002, '2026-11-30', '5/A')");
        tr.Commit();
    }
    m.ApriXML(file);
    // ApriXML appends, so the second load is at index 1 and the first document is still at index
    // 0.
    EXPECT_EQ(m.documenti[1].ckPN, 9100);
    EXPECT_EQ(m.documenti[1].ckCARICO, 9100);
    EXPECT_EQ(m.documenti.size(), 2u);
    EXPECT_EQ(Conta(Db(), "select count(*) from XML_IMPORT_IVA"), prima + 1);

    std::vector<std::string> msg;
    // The VAT kind recorded by the first load has no code of the firm yet, which is enough to
    // refuse the posting.
    EXPECT_FALSE(m.controlliPrePrimaNota(msg));
    EXPECT_EQ(msg.front(), "Manca associazione aliquota iva con quella di Zelvora su documento n°5/A");
    // A document type whose causal the firm cleared in the import settings is refused naming them.
    {
        zel::db::Transaction tr(Db());
        tr.Execute("update XML_IMPORT set ID_CAUS = null where COD_TD = 'TD01' and SOGG = 0");
        tr.Commit();
    }
    msg.clear();
    TFatturaXML senza(Db(), "IT  09876543210");
    senza.ApriXML(file);
    EXPECT_FALSE(senza.controlliPrePrimaNota(msg));
    // The VAT kind is still unmapped here too, so the missing causal is reported ahead of it.
    EXPECT_EQ(msg.front(),
              "Manca la causale contabile sul documento n°5/A (tipo TD01: impostarla in \"Impostazioni importazione "
              "fatture\")");

    // Once mapped, the summary gets its VAT code.
    {
        zel::db::Transaction tr(Db());
        tr.Execute("update XML_IMPORT_IVA set ID_IVA = 7");
        // The template's purchase invoice, paid at once with the supplier payment.
        tr.Execute("update XML_IMPORT set ID_CAUS = 6, PAGATO = 1, ID_CAUS_PAG = 9 where COD_TD = 'TD01' and SOGG = 0");
        tr.Commit();
    }
    // A new object, so the file is loaded once more with the mapping and causals just committed.
    TFatturaXML m2(Db(), "IT  09876543210");
    m2.ApriXML(file);
    EXPECT_EQ(m2.documenti[0].iva[0].ID_IVA, 7);
    EXPECT_EQ(m2.documenti[0].ID_CAUS, 6);
    EXPECT_EQ(m2.documenti[0].ID_CAUS_PAG, 9);
    msg.clear();
    EXPECT_TRUE(m2.controlliPrePrimaNota(msg));
}

TEST_F(FatturaXMLDb, CreditNoteNegatesTheSummaryAndDirectionFollowsTheCompany) {
    zel::testing::TempDir dir;
    std::string file = FileFattura(dir.Path(), "TD04");
    TFatturaXML acquisto(Db(), "09876543210");
    acquisto.ApriXML(file);
    // Only the summary changes sign for a TD04: the taxable 20 becomes -20, while the row's total
    // stays 20 as in the file.
    EXPECT_EQ(acquisto.documenti[0].iva[0].ImponibileImporto, Currency::FromInt(-20));
    EXPECT_EQ(acquisto.documenti[0].righe[0].prezzoTotale, Currency::FromInt(20));
    TFatturaXML vendita(Db(), "IT01234567890");
    vendita.ApriXML(file);
    EXPECT_EQ(vendita.documenti[0].ACQ_VEN, 2);
    TFatturaXML nessuno(Db(), "11111111111");
    nessuno.ApriXML(file);
    EXPECT_EQ(nessuno.documenti[0].ACQ_VEN, 0);
    EXPECT_EQ(nessuno.documenti[0].ID_FOR, 0);
    // Without a VAT number the tax code decides.
    EXPECT_EQ(acquisto.CercaFornitore("", "gmmgmm80a01h501x").ID_FOR, 9003);
    // An unknown supplier is no error; the result carries "NUOVO" in place of an account.
    EXPECT_EQ(acquisto.CercaFornitore("99999999999", "").CCON, "NUOVO");
}

TEST_F(FatturaXMLDb, EveryInvoiceOfABatchBecomesADocument) {
    TFatturaXML m(Db(), "01234567890");
    m.ApriXML((CartellaStandard() / "fatturapa/samples/IT01234567890_FPA03.xml").string());
    ASSERT_EQ(m.documenti.size(), 2u);
    EXPECT_NE(m.documenti[0].numero, m.documenti[1].numero);
    EXPECT_EQ(m.documenti[1].ACQ_VEN, 2);
}
