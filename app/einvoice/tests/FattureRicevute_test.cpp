// Received invoices from the file to the company's records, on a copy of the
// template with only the firm's own records added: the goods receipt finds what
// an earlier step of the same import created, and files the import cannot take
// are refused with their reason before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/einvoice/U_FatturaXML.h"
#include "app/einvoice/U_GXML.h"
#include "app/einvoice/tests/FatturaFornitore.h"
#include "app/records/testing/Fixture.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

class FattureRicevute : public test::RecordTest {
protected:
    std::string Scrivi(const std::string& nome, const std::string& testo) {
        const fs::path p = dir.Path() / nome;
        std::ofstream(p, std::ios::binary) << testo;
        return p.string();
    }
    zel::testing::TempDir dir;
};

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
