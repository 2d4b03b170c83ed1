// A saved document hands its id to the EDI export after the save; the export's
// failure is told and the document stays saved.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

using test::C;

class EsportaEdiTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (22, 'Iva 22', 22, 0, 0, 0, 0) MATCHING (ID_IVA)",
            "UPDATE OR INSERT INTO TIPODOC (ID_TIPODOC, TIPODOC, CS, PN) VALUES (0, 'Doc. di trasporto', 'S', 0) MATCHING (ID_TIPODOC)",
            "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR, CONTROLLO) VALUES (1, 1, 'DDT', '', 0) MATCHING (ID_NUM)",
            "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA) VALUES (1, 'DDT', 0, 1, 0) MATCHING (ID_NOMEDOC)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', 0, 0, 1, 2)",
        });
        amb.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        amb.Domanda = [](const std::string&, const std::string&) { return true; };
        amb.Rec = RecordTest::amb;
    }
    TAmbienteDocumento amb;
    std::vector<std::string> attenzioni;
};

TEST_F(EsportaEdiTest, TheSavedDocumentGoesToTheExportWhoseFailureLeavesItSaved) {
    std::vector<int> esportati;
    amb.EsportaEdi = [&](int id) {
        esportati.push_back(id);
        throw std::runtime_error("disco pieno");
    };
    TDocumento d(amb);
    d.Nuovo(1, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(8);
    d.AggiungiRigaLibera("Vite", C("10"), C("3"), 22);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    ASSERT_EQ(esportati, std::vector<int>{d.Testa().ID_DOC()});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), 1);
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "File EDI non creato: disco pieno");
}

}  // namespace
}  // namespace zelvora
