// A saved document hands its id to the EDI export after the save; the export's
// failure is told and the document stays saved.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/records/testing/Fixture.h"

namespace zelvora {
namespace {

using test::C;

// The template company's "DDT" and VAT 22 %.
constexpr int kDdt = 1, kIva22 = 7;

class EsportaEdiTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', 0, 0, 1, 2)"});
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
    d.Nuovo(kDdt, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(8);
    d.AggiungiRigaLibera("Vite", C("10"), C("3"), kIva22);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    ASSERT_EQ(esportati, std::vector<int>{d.Testa().ID_DOC()});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), 1);
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "File EDI non creato: disco pieno");
}

}  // namespace
}  // namespace zelvora
