// A new company, a plain copy of the template, invoices at once with the
// program's own save: its names, series, VAT codes and causal are there.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/records/recCCC.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

class NuovaAzienda : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        doc.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
        doc.Rec = RecordTest::amb;
    }
    // A customer made as the customer card makes one.
    int Cliente() {
        rCCC c;
        c.Carica(amb, 0);
        c.SetRAG("Rossi srl");
        c.SetPIVA("01234567897");
        const int id = c.Salva(amb);
        EXPECT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
        return id;
    }
    // Saves a document of a name with one row of 100.00 at VAT code 1; its key.
    int Salva(int nome, int cliente) {
        TDocumento d(doc);
        d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(cliente);
        EXPECT_TRUE(d.AggiungiRigaLibera("Consulenza", C("100"), C("1"), 1));
        EXPECT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? (messaggi.empty() ? "" : messaggi[0]) : attenzioni[0]);
        return d.Testa().ID_DOC();
    }
    TAmbienteDocumento doc;
    std::vector<std::string> attenzioni;
};

TEST_F(NuovaAzienda, AnInvoiceAndACreditNoteTakeNumberOneOfTheirSeriesAndArePosted) {
    const int cliente = Cliente();
    const std::string ccon = Testo("SELECT TRIM(CCON) FROM CCC WHERE ID_CLI = " + std::to_string(cliente));
    EXPECT_EQ(ccon, CalcolaCCON("3000xx", cliente));
    const struct {
        const char* nome;
        const char* serie;
        const char* scrittura;  // the journal entry: customer, revenue, VAT
    } casi[] = {
        {"Fattura", "Fatture", " D 122.00, 900101 A 100.00, 250101 A 22.00"},
        {"Nota di credito", "Note di credito", " A 122.00, 900101 D 100.00, 250101 D 22.00"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const int nome = static_cast<int>(Intero(std::string("SELECT ID_NOMEDOC FROM NOMEDOC WHERE NOMEDOC = '") + c.nome + "'"));
        const int id = Salva(nome, cliente);
        ASSERT_GT(id, 0);
        const std::string d = std::to_string(id);
        EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + d), 1);
        EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + d), C("122"));
        EXPECT_EQ(Testo("SELECT N.NOME FROM DOCMAST D JOIN NOMEDOC M ON M.ID_NOMEDOC = D.ID_NOMEDOC "
                        "JOIN NUMERAZIONE N ON N.ID_NUM = M.ID_NUM WHERE D.ID_DOC = " + d),
                  c.serie);
        EXPECT_EQ(Intero(std::string("SELECT NUM FROM NUMERAZIONE WHERE NOME = '") + c.serie + "'"), 2);
        EXPECT_EQ(Testo("SELECT LIST(R, ', ') FROM (SELECT TRIM(P.CCO) || ' ' || P.DARAV || ' ' || P.CIFRA AS R "
                        "FROM PNCONT P JOIN PN ON PN.ID_PN = P.ID_PN WHERE PN.ID_DOC = " + d + " ORDER BY P.ID_PNCONT)"),
                  ccon + c.scrittura);
    }
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM NOMEDOC WHERE NOMEDOC = 'Fattura'"), 10);
    EXPECT_TRUE(attenzioni.empty()) << attenzioni[0];
}

TEST_F(NuovaAzienda, ADeliveryNoteOfTheDefaultNameIsInvoicedNextByTheDeferredInvoice) {
    EXPECT_EQ(Intero("SELECT VARIE FROM APP WHERE ID = 0"), 1);  // the default document
    const int id = Salva(1, Cliente());
    ASSERT_GT(id, 0);
    EXPECT_EQ(Testo("SELECT N.NOMEDOC FROM Q_DA_FATTURARE Q JOIN NOMEDOC N ON N.ID_NOMEDOC = Q.ID_FATTURA "
                    "WHERE Q.ID_DOC = " + std::to_string(id)),
              "Fattura differita");
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), 1);
}

}  // namespace
}  // namespace zelvora
