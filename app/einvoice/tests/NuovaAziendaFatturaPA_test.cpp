// A new company (a plain copy of the template) invoices on every VAT code it ships
// with: each invoice, saved by the document model and built as "Invia" builds it,
// validates against the official FatturaPA schema; an exempt one carries its stamp, and a
// stamp charged to the customer its line.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/documents/U_Documento.h"
#include "app/einvoice/U_FatturaDocumento.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/records/recCCC.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "testing/Standard.h"

namespace zelvora {
namespace {

using test::C;

class NuovaAziendaFatturaPA : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        doc.Rec = RecordTest::amb;
        doc.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
    }
    TAmbienteDocumento doc;
    std::vector<std::string> attenzioni;
    zel::testing::TempDir out;
};

TEST_F(NuovaAziendaFatturaPA, AnInvoiceOnEachShippedVatCodeValidates) {
    const std::string schema = (CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string();
    const std::string catalogo = (CartellaStandard() / "fatturapa/catalog.xml").string();
    rCCC c;
    c.Carica(amb, 0);
    c.SetRAG("BETA SPA");
    c.SetINDI("VIA MILANO 2");
    c.SetCAP("00100");
    c.SetLOCALITA("ROMA");
    c.SetPROV("RM");
    c.SetNAZIONE("ITALIA");
    c.SetPIVA("09876543210");
    c.SetCFIS("09876543210");
    const int cliente = c.Salva(amb);
    ASSERT_GT(cliente, 0) << (messaggi.empty() ? "" : messaggi[0]);
    TAziendaFE az;
    az.COD_FISC = az.PIVA = "01234567890";
    az.RAG_SOC = "ALFA SRL";
    az.RegimeFiscale = "RF01";
    az.INDIRIZZO = "VIA ROMA 1";
    az.CAP = "07100SASSARI";

    std::vector<int> codici;
    std::map<int, bool> conBollo;  // exempt codes: 100.00 is above the stamp's threshold
    Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "SELECT ID_IVA, COALESCE(BOLLO, 0) FROM IVA ORDER BY ID_IVA");
        while (st.Next()) {
            codici.push_back(st.GetInt(0));
            conBollo[st.GetInt(0)] = st.GetInt(1) == 1;
        }
    });
    ASSERT_EQ(codici.size(), 9u);
    // An invoice of one row of 100.00 at a VAT code, saved and built; its file, checked against the schema.
    auto fattura = [&](int iva) {
        TDocumento d(doc);
        d.Nuovo(10, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(cliente);
        EXPECT_TRUE(d.AggiungiRigaLibera("Consulenza", C("100"), C("1"), iva));
        EXPECT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? "" : attenzioni.back());
        TFatturaPA f(dati.Connessione(), az, {(out.Path() / "OUT").string(), schema, catalogo});
        const TEsitoFE e = f.FatturaPA(d.Testa().ID_DOC(), {});
        EXPECT_TRUE(e.costruito) << e.messaggio;
        const auto errori = ValidaFatturaPA(e.xml, schema, catalogo);
        EXPECT_TRUE(errori.empty()) << errori.front();
        return e;
    };
    for (int iva : codici) {
        SCOPED_TRACE("VAT code " + std::to_string(iva));
        const TEsitoFE e = fattura(iva);
        const std::map<int, std::string> natura{{11, "N1"}, {12, "N2.2"}, {13, "N3.1"}, {14, "N4"}};
        if (auto n = natura.find(iva); n != natura.end())
            EXPECT_NE(e.xml.find("<Natura>" + n->second + "</Natura>"), std::string::npos) << e.xml;
        else
            EXPECT_NE(e.xml.find("<AliquotaIVA>"), std::string::npos);
        static const std::regex datiBollo(
            R"(<DatiBollo>\s*<BolloVirtuale>SI</BolloVirtuale>\s*<ImportoBollo>2\.00</ImportoBollo>\s*</DatiBollo>)");
        if (conBollo[iva])
            EXPECT_TRUE(std::regex_search(e.xml, datiBollo)) << e.xml;
        else
            EXPECT_EQ(e.xml.find("<DatiBollo>"), std::string::npos) << e.xml;
    }
    // A stamp charged to the customer is a line of its own on the stamp's VAT code (art. 15: N1).
    Esegui({"UPDATE IVA SET ADDEBITO = 1 WHERE ID_IVA = 11"});
    const TEsitoFE e = fattura(11);
    EXPECT_TRUE(std::regex_search(e.xml, std::regex(R"(<Descrizione>Imposta di bollo</Descrizione>[^]*?<PrezzoTotale>2\.00</PrezzoTotale>\s*<AliquotaIVA>0\.00</AliquotaIVA>\s*<Natura>N1</Natura>)")))
        << e.xml;
    EXPECT_NE(e.xml.find("<ImportoTotaleDocumento>102.00</ImportoTotaleDocumento>"), std::string::npos) << e.xml;
}

}  // namespace
}  // namespace zelvora
