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

// Drives customer cards and documents through their own save methods, then reads the result back
// with SQL. Cliente makes the customer that Salva and the tests bill; warnings raised on the way
// gather in attenzioni, which two of the tests expect to be empty at the end.
class NuovaAzienda : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        doc.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        // Every question is answered yes, so no save stops to wait for a user.
        doc.Domanda = [](const std::string&, const std::string&) { return true; };
        // Must follow the base SetUp, so that documents work in the same environment as the
        // customer cards.
        doc.Rec = RecordTest::amb;
    }
    // A customer made as the customer card makes one.
    int Cliente() {
        rCCC c;
        c.Carica(amb, 0);
        c.SetRAG("Rossi srl");
        // The last digit is a valid check digit: the odd positions sum to 20, the doubled even
        // ones to 23, and 43 needs 7 to reach 50.
        c.SetPIVA("01234567897");
        const int id = c.Salva(amb);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_GT(id, 0) << (messaggi.empty() ? "" : messaggi[0]);
        return id;
    }
    // Saves a document of a name with one row of 100.00 at VAT code 1; its key.
    int Salva(int nome, int cliente) {
        TDocumento d(doc);
        d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(cliente);
        EXPECT_TRUE(d.AggiungiRigaLibera("Consulenza", C("100"), C("1"), 1));
        // On failure the first warning is printed, or else the first message of the record layer.
        EXPECT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? (messaggi.empty() ? "" : messaggi[0]) : attenzioni[0]);
        return d.Testa().ID_DOC();
    }
    TAmbienteDocumento doc;
    std::vector<std::string> attenzioni;
};

TEST_F(NuovaAzienda, AnInvoiceAndACreditNoteTakeNumberOneOfTheirSeriesAndArePosted) {
    const int cliente = Cliente();
    const std::string ccon = Testo("SELECT TRIM(CCON) FROM CCC WHERE ID_CLI = " + std::to_string(cliente));
    // The customer's account is worked out from the mask "3000xx" and the new key; the journal
    // checks below build on it.
    EXPECT_EQ(ccon, CalcolaCCON("3000xx", cliente));
    const struct {
        // Each scrittura starts with a space because the customer's account is put in front of it.
        // The credit note has the same amounts as the invoice with the sides D and A exchanged.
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
        // Both documents get number 1, because each name draws on its own series.
        EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + d), 1);
        EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + d), C("122"));
        EXPECT_EQ(Testo("SELECT N.NOME FROM DOCMAST D JOIN NOMEDOC M ON M.ID_NOMEDOC = D.ID_NOMEDOC "
                        "JOIN NUMERAZIONE N ON N.ID_NUM = M.ID_NUM WHERE D.ID_DOC = " + d),
                  c.serie);
        // The series holds the next number to give, so after one save it stands at 2.
        EXPECT_EQ(Intero(std::string("SELECT NUM FROM NUMERAZIONE WHERE NOME = '") + c.serie + "'"), 2);
        // One line of text for the whole entry, as account, side and amount; the inner ORDER BY
        // keeps the rows in the order they were written.
        EXPECT_EQ(Testo("SELECT LIST(R, ', ') FROM (SELECT TRIM(P.CCO) || ' ' || P.DARAV || ' ' || P.CIFRA AS R "
                        "FROM PNCONT P JOIN PN ON PN.ID_PN = P.ID_PN WHERE PN.ID_DOC = " + d + " ORDER BY P.ID_PNCONT)"),
                  ccon + c.scrittura);
    }
    // The stamp test opens its invoices with the literal key 10 and relies on this.
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM NOMEDOC WHERE NOMEDOC = 'Fattura'"), 10);
    // The message is evaluated only when the check fails, so an empty list is not indexed.
    EXPECT_TRUE(attenzioni.empty()) << attenzioni[0];
}

// The stamp duty of the template: 2.00 on an exempt amount strictly above 77.47, on
// the art. 15 VAT code. Its revenue account takes it only when the customer pays it.
TEST_F(NuovaAzienda, AnExemptInvoiceAboveTheThresholdBearsTheStamp) {
    const int cliente = Cliente();
    const std::string ccon = Testo("SELECT TRIM(CCON) FROM CCC WHERE ID_CLI = " + std::to_string(cliente));
    const int iva = static_cast<int>(Intero("SELECT ID_IVA FROM IVA WHERE DBI = 'E15'"));
    EXPECT_EQ(Intero("SELECT BOLLO_ID_IVA FROM ZELVORA WHERE ID = 1"), iva);
    EXPECT_EQ(Testo("SELECT BOLLO_CCO || ' ' || P.DES FROM ZELVORA Z JOIN PDC_IT P ON P.CCO = Z.BOLLO_CCO WHERE Z.ID = 1"),
              "900200 Rimborsi spese");
    // 77.47 and 77.48 sit on the two sides of the threshold. The last two rows differ only in the
    // charge: the stamp is 2 in both, but the total goes from 100 to 102 only when the customer
    // pays it.
    const struct {
        const char* importo;
        bool addebito;  // the VAT code charges the stamp to the customer
        const char* bollo;
        const char* totale;
        const char* scrittura;  // after the customer's line
    } casi[] = {
        {"77.47", false, "0", "77.47", " D 77.47, 900101 A 77.47"},
        {"77.48", false, "2", "77.48", " D 77.48, 900101 A 77.48"},
        {"100", false, "2", "100", " D 100.00, 900101 A 100.00"},
        {"100", true, "2", "102", " D 102.00, 900101 A 100.00, 900200 A 2.00"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::string(c.importo) + (c.addebito ? " charged" : ""));
        // Set on every pass, before the document is made, because the value left by the previous
        // case stays in the table.
        Esegui({"UPDATE IVA SET ADDEBITO = " + std::to_string(c.addebito ? 1 : 0) + " WHERE ID_IVA = " + std::to_string(iva)});
        TDocumento d(doc);
        d.Nuovo(10, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(cliente);
        ASSERT_TRUE(d.AggiungiRigaLibera("Consulenza", C(c.importo), C("1"), iva));
        ASSERT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? "" : attenzioni.back());
        const std::string id = std::to_string(d.Testa().ID_DOC());
        EXPECT_EQ(Valuta("SELECT BOLLO_IMP FROM DOCMAST WHERE ID_DOC = " + id), C(c.bollo));
        // Without a stamp its VAT code must read 0 too, not only the amount.
        EXPECT_EQ(Intero("SELECT BOLLO_ID_IVA FROM DOCMAST WHERE ID_DOC = " + id), C(c.bollo).IsZero() ? 0 : iva);
        EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + id), C(c.totale));
        // No VAT line appears, as the amount is exempt; in the charged case 102.00 on the customer
        // balances 100.00 of revenue and 2.00 on 900200.
        EXPECT_EQ(Testo("SELECT LIST(R, ', ') FROM (SELECT TRIM(P.CCO) || ' ' || P.DARAV || ' ' || P.CIFRA AS R "
                        "FROM PNCONT P JOIN PN ON PN.ID_PN = P.ID_PN WHERE PN.ID_DOC = " + id + " ORDER BY P.ID_PNCONT)"),
                  ccon + c.scrittura);
    }
    EXPECT_TRUE(attenzioni.empty()) << attenzioni[0];
}

TEST_F(NuovaAzienda, ADeliveryNoteOfTheDefaultNameIsInvoicedNextByTheDeferredInvoice) {
    EXPECT_EQ(Intero("SELECT VARIE FROM APP WHERE ID = 0"), 1);  // the default document
    // Key 1 is the default document just read from APP.
    const int id = Salva(1, Cliente());
    ASSERT_GT(id, 0);
    // The view gives the document name that will invoice this note; the join turns its key into
    // text.
    EXPECT_EQ(Testo("SELECT N.NOMEDOC FROM Q_DA_FATTURARE Q JOIN NOMEDOC N ON N.ID_NOMEDOC = Q.ID_FATTURA "
                    "WHERE Q.ID_DOC = " + std::to_string(id)),
              "Fattura differita");
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), 1);
}

}  // namespace
}  // namespace zelvora
