// Received invoices from the file to the company's records, on a copy of the
// template with only the firm's own records added: the journal entries of an
// invoice with a pension-fund contribution, with a withholding and of a credit
// note, on the causals the template's import settings give; the goods receipt
// finds what an earlier step of the same import created; files the import cannot
// take are refused with their reason before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/einvoice/U_FatturaXML.h"
#include "app/einvoice/U_GXML.h"
#include "app/einvoice/testing/FatturaFornitore.h"
#include "app/journal/U_ModelloPN.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/Text.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

class FattureRicevute : public test::RecordTest {
protected:
    // The file loaded as the import window loads it, its 22 % summary mapped by the
    // user to the template's "Iva 22%" in the import settings, the checks passed;
    // the entries built and saved as the journal-entry template saves them.
    TModelloPN& Registra(TFatturaXML& m, const test::TFatturaFornitore& f) {
        m.ApriXML(Scrivi("IT" + f.PivaFornitore + "_" + f.numero + ".xml", FatturaFornitore(f)));
        Esegui({"UPDATE XML_IMPORT_IVA SET ID_IVA = (SELECT ID_IVA FROM IVA WHERE IV_A = 'Iva 22%') WHERE XML_IVA_ALIQ = 22"});
        m.RiapplicaImpostazioni();
        std::vector<std::string> motivi;
        EXPECT_TRUE(m.controlliPrePrimaNota(motivi)) << (motivi.empty() ? "" : motivi.front());
        m.DataRicezione = zel::EncodeDateTime(2026, 3, 5, 10, 0, 0, 0);
        pn = std::make_unique<TModelloPN>(amb);
        EXPECT_TRUE(m.ImportaPrimaNotaNew(*pn, 0));
        EXPECT_TRUE(pn->SalvaScrittureDB()) << (avvisi.empty() ? "" : avvisi.back());
        return *pn;
    }
    // The saved entry's lines, "account side amount" in their order.
    std::vector<std::string> Righe() {
        std::vector<std::string> v;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "SELECT CCO, DARAV, CIFRA FROM PNCONT ORDER BY ID_PNCONT");
            while (st.Next()) v.push_back(zel::Trim(st.GetString(0)) + " " + st.GetString(1) + " " + st.GetCurrency(2).ToString());
        });
        return v;
    }
    std::string ContoFornitore() { return zel::Trim(Testo("SELECT CCON FROM FORN WHERE PIVA CONTAINING '05555555555'")); }
    std::unique_ptr<TModelloPN> pn;
    std::string Scrivi(const std::string& nome, const std::string& testo) {
        const fs::path p = dir.Path() / nome;
        std::ofstream(p, std::ios::binary) << testo;
        return p.string();
    }
    zel::testing::TempDir dir;
};

// A professional's invoice with a contribution of 4 % to the fund: the summary's
// 104.00 is the 100.00 of the line and the 4.00 of the fund, both costs.
TEST_F(FattureRicevute, APensionFundContributionIsACostAndTheEntryBalances) {
    test::TFatturaFornitore f;
    f.cassa = "4.00";
    TFatturaXML m(dati.Connessione(), f.PivaCliente);
    Registra(m, f);
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    const std::string fornitore = ContoFornitore();
    ASSERT_FALSE(fornitore.empty());
    EXPECT_EQ(Righe(), (std::vector<std::string>{fornitore + " A 126.88", "910000 D 104", "250201 D 22.88"}));
    EXPECT_EQ(Valuta("SELECT SUM(IMPONIBILE) FROM REIV"), C("104"));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA"), C("126.88"));
}

// A withholding of 20 % on 1000.00: the supplier is owed the invoice less it, the
// tax office the withholding; the due date is the 1020.00 the file says is paid.
TEST_F(FattureRicevute, AWithholdingIsTakenFromTheSupplierOntoTheTaxOffice) {
    test::TFatturaFornitore f;
    f.righe = {{"Consulenza", "1.00", "1000.00", "22.00", "", ""}};
    f.ritenuta = "20.00";
    TFatturaXML m(dati.Connessione(), f.PivaCliente);
    Registra(m, f);
    const std::string fornitore = ContoFornitore();
    ASSERT_FALSE(fornitore.empty());
    EXPECT_EQ(Righe(), (std::vector<std::string>{fornitore + " A 1220", "910000 D 1000", "250201 D 220",
                                                 fornitore + " D 200", std::string(kContoRitenuteDaVersare) + " A 200"}));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA"), C("1020"));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOSTA) FROM REIV"), C("220"));
}

// A supplier's credit note on the template's credit-note causal gets a credit
// note's sides; on the purchase invoices' causal it is refused, with the reason,
// before any entry is built.
TEST_F(FattureRicevute, ACreditNoteGetsACreditNotesSidesAndAnInvoiceCausalIsRefused) {
    test::TFatturaFornitore f;
    f.tipo = "TD04";
    TFatturaXML m(dati.Connessione(), f.PivaCliente);
    Registra(m, f);
    const std::string fornitore = ContoFornitore();
    EXPECT_EQ(Righe(), (std::vector<std::string>{fornitore + " D 122", "910000 A 100", "250201 A 22"}));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOSTA) FROM REIV"), C("-22"));
    EXPECT_EQ(Valuta("SELECT SUM(IMPOR) FROM SCADFA"), C("-122"));

    m.documenti[0].ckPN = 0;
    m.documenti[0].ID_CAUS = static_cast<int>(Intero("SELECT ID_CAUS FROM CAUS WHERE DESCON = 'Fattura di acquisto'"));
    std::vector<std::string> motivi;
    EXPECT_FALSE(m.controlliPrePrimaNota(motivi));
    EXPECT_EQ(motivi, std::vector<std::string>{"La nota di credito n°1 ha la causale \"Fattura di acquisto\" di una "
                                               "fattura: scegliere una causale di nota di credito"});
}

// Two invoices of a supplier the records do not know, each with the same two
// items: one supplier, and each item once, the second invoice receiving what the
// first created (by its EAN code, and by the supplier's own code).
TEST_F(FattureRicevute, TwoInvoicesOfANewSupplierCreateItAndEachItemOnce) {
    test::TFatturaFornitore f;
    f.righe = {{"Bullone", "5.00", "0.40", "22.00", "EAN", "8001234567890"},
               {"Dado", "10.00", "0.10", "22.00", "CODICE FORNITORE", "G-77"}};
    TFatturaXML m(dati.Connessione(), f.PivaCliente);
    f.numero = "1";
    m.ApriXML(Scrivi("a.xml", FatturaFornitore(f)));
    f.numero = "2";
    m.ApriXML(Scrivi("b.xml", FatturaFornitore(f)));
    ASSERT_EQ(m.documenti.size(), 2u);
    for (auto& d : m.documenti) {
        EXPECT_EQ(d.ID_FOR, 0);
        d.CARICO = true;
    }
    EXPECT_EQ(m.importaCarico(amb), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM FORN WHERE PIVA CONTAINING '05555555555'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(DISTINCT ID_FOR) FROM CARICO"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE CODN = '8001234567890'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA_FOR WHERE CODF = 'G-77'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(DISTINCT ID_AAA) FROM CARICO_DET"), 2);
    EXPECT_EQ(Valuta("SELECT SUM(QUAN) FROM CARICO_DET WHERE ID_AAA = (SELECT ID_AAA FROM AAA WHERE CODN = '8001234567890')"),
              C("10"));
}

// The entry's save creates the supplier before the goods receipt (the import
// window posts first): the receipt finds it by its VAT number.
TEST_F(FattureRicevute, TheGoodsReceiptFindsTheSupplierThePostingCreated) {
    test::TFatturaFornitore f;
    TFatturaXML m(dati.Connessione(), f.PivaCliente);
    m.ApriXML(Scrivi("a.xml", FatturaFornitore(f)));
    ASSERT_EQ(m.documenti.at(0).ID_FOR, 0);
    m.documenti[0].CARICO = true;
    // what the journal entry's save left: the supplier of the file
    Esegui({"INSERT INTO FORN (ID_FOR, RAG, PIVA, CCON) VALUES (9201, 'GAMMA SRL', 'IT 05555555555', '7000009201')"});
    EXPECT_EQ(m.importaCarico(amb), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM FORN WHERE PIVA CONTAINING '05555555555'"), 1);
    EXPECT_EQ(Intero("SELECT ID_FOR FROM CARICO"), 9201);
}

// A simplified invoice and a ZIP archive are refused with what they are and what
// to do, before the import records anything.
TEST_F(FattureRicevute, ASimplifiedInvoiceAndAnArchiveAreRefusedWithTheirReason) {
    const std::string semplificata =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<p:FatturaElettronicaSemplificata versione=\"FSM10\" "
        "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0\"><FatturaElettronicaHeader/>"
        "<FatturaElettronicaBody/></p:FatturaElettronicaSemplificata>\n";
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(26, '\0') + "<fattura.xml>";
    const struct {
        std::string file, testo, motivo;
    } casi[] = {
        {"IT01234567890_FSM01.xml", semplificata, "fattura elettronica semplificata (FSM10)"},
        {"fatture.zip", zip, "archivio compresso (ZIP), non una fattura elettronica: estrarre le fatture"},
    };
    const std::int64_t prima = Intero("SELECT COUNT(*) FROM XML_IMPORT_IVA");
    for (const auto& c : casi) {
        TFatturaXML m(dati.Connessione(), "09876543210");
        try {
            m.ApriXML(Scrivi(c.file, c.testo));
            ADD_FAILURE() << c.file << " accepted";
        } catch (const EFatturaRicevuta& e) {
            EXPECT_NE(std::string(e.what()).find(c.motivo), std::string::npos) << e.what();
        }
        EXPECT_TRUE(m.documenti.empty());
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM XML_IMPORT_IVA"), prima);
}

}  // namespace
}  // namespace zelvora
