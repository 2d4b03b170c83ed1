// Invoices saved through the document model on a copy of the template company,
// turned into files by the builder "Invia" uses: what the SdI refused before (a
// stamp with no line, an order "0", a pasted control character) and what it would
// refuse (sums that do not add up) - each file that is written validates against
// the official schema, and a refused one names the row and writes nothing.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <filesystem>
#include <functional>

#include "app/documents/U_Documento.h"
#include "app/einvoice/U_FatturaDocumento.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

std::string Schema() {
    return (CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string();
}
std::string Catalogo() { return (CartellaStandard() / "fatturapa/catalog.xml").string(); }

// The value of an XPath expression over the file (string(...)).
std::string XP(const std::string& xml, const std::string& p) {
    // XML_PARSE_NONET keeps the parser off the network. Text that does not parse, the empty text
    // included, gives the marker below, so the failed comparison shows the cause.
    xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "f.xml", nullptr, XML_PARSE_NONET);
    if (!d) return "<non XML>";
    xmlXPathContextPtr c = xmlXPathNewContext(d);
    // Wrapping the expression in string() turns any result into text: a number such as count(...)
    // becomes "2", a node set the text of its first node, and an empty set "". A missing element
    // and an empty one therefore look alike, which is why absence is checked with count(...) = 0.
    xmlXPathObjectPtr o = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + p + ")").c_str()), c);
    // Copied before the frees below, because the text belongs to the XPath object.
    std::string s = o && o->stringval ? reinterpret_cast<const char*>(o->stringval) : "";
    xmlXPathFreeObject(o);
    xmlXPathFreeContext(c);
    xmlFreeDoc(d);
    return s;
}

const std::string B = "/*/FatturaElettronicaBody/";
const std::string Righe = B + "DatiBeniServizi/DettaglioLinee";
const std::string Riepiloghi = B + "DatiBeniServizi/DatiRiepilogo";

// The template's invoice (name 10 on series 2, TD01), its term 2 "Bonifico 30 gg
// d.f." (MP05) and VAT codes 7 (22 %), 8 (10 %), 14 (exempt, art. 10, N4, subject
// to the stamp) and 11 (excluded, art. 15, N1: the stamp's own code); on top the
// firm's own: a VAT-inclusive invoice name, an old name without the e-invoice
// type, a term without its payment code, the stamp charged to the customer.
constexpr int kFattura = 10, kIvata = 9002, kVecchia = 9003, kIva22 = 7, kIva10 = 8, kEsente = 14;

class FattureSalvate : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA, COD_TD) VALUES (9002, 'Fattura ivata', 2, 2, 1, 1, 'TD01')",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA) VALUES (9003, 'Fattura vecchia', 2, 2, 1, 0)",
            "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE) VALUES (9002, 'Contanti', 1)",
            "UPDATE IVA SET ADDEBITO = 1 WHERE ID_IVA = 14",
            "INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, CCON, ID_PAG, ID_PAG30) VALUES "
            "(9001, 'BETA SPA', 'VIA MILANO 2', '00100', 'ROMA', 'RM', 'ITALIA', '09876543210', '09876543210', '3000009001', 2, 2)",
            // A public administration: its office code and the tender's CIG, no order number.
            "INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, CFIS, CCON, ID_PAG, ID_PAG30) VALUES "
            "(9002, 'COMUNE DI ROMA', 'VIA DEL CAMPIDOGLIO 1', '00186', 'ROMA', 'RM', 'ITALIA', '02438750586', '3000009002', 2, 2)",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO, CIG) VALUES (9001, 9002, 'UFFICIO TECNICO', 'UFABCD', 'Z1A2B3C4D5')",
        });
        // This fixture's amb hides the base's member of the same name, so the base's has to be
        // named in full. The document environment wraps it, and the base's SetUp has run before.
        amb.Rec = RecordTest::amb;
        amb.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        // Each question is answered yes, so a save never waits for a user.
        amb.Domanda = [](const std::string&, const std::string&) { return true; };
    }

    TAziendaFE Azienda() const {
        TAziendaFE a;
        a.COD_FISC = a.PIVA = "01234567890";
        a.RAG_SOC = "ALFA SRL";
        a.RegimeFiscale = "RF01";
        a.INDIRIZZO = "VIA ROMA 1";
        a.CAP = "07100SASSARI";
        return a;
    }

    // The saved invoice's file, built as "Invia" builds it; the builder's refusal
    // is the text the user reads.
    struct Esito {
        std::string file, xml, errore;
    };
    // The builder calls the lambda with the document's id, and the lambda makes a TFatturaPA for
    // that one call. Costruisci of the builder returns only the path, so the lambda also keeps the
    // whole result in ultimo, from which the XML is taken afterwards. A refusal arrives as an
    // exception and becomes errore, with file left empty.
    Esito Costruisci(int idDoc) {
        // Captured by reference, so it is declared before the builder and outlives it.
        TEsitoFE ultimo;
        auto costruttore = CostruttoreFatturaPA([&](int id, const std::vector<std::string>&) {
            TFatturaPA f(dati.Connessione(), Azienda(), {(out.Path() / "OUT").string(), Schema(), Catalogo()});
            ultimo = f.FatturaPA(id, {});
            return ultimo;
        });
        Esito e;
        try {
            e.file = costruttore->Costruisci(idDoc);
        } catch (const std::exception& x) {
            e.errore = x.what();
        }
        // Read after the try block, so it is also set on a refusal; it stays empty if FatturaPA
        // threw before returning a result.
        e.xml = ultimo.xml;
        return e;
    }

    TAmbienteDocumento amb;
    std::vector<std::string> attenzioni;
    // One folder for all cases of a test: files written by earlier cases are still there when a
    // later one runs.
    zel::testing::TempDir out;
};

// Each case runs the same path: new document, customer, the case's own changes, save, optional
// fault put straight into the tables, build. Then either the refusal text is checked and that no
// file was added, or the file is validated and its values compared.
TEST_F(FattureSalvate, EachSavedInvoiceBecomesAFileTheSdIAcceptsOrIsRefusedNamingTheRow) {
    struct Caso {
        const char* nome;
        int nomeDoc;
        std::function<void(TDocumento&)> prepara;
        std::vector<std::string> guasto;  // a stored fault the file must not carry ({ID}: the document)
        const char* errore;  // "" : the file is written
        std::vector<std::pair<std::string, std::string>> attesi;  // XPath, value
    };
    // In the stamp case the document model is given one row of 100.00 and the file must show two:
    // the 2.00 stamp is a line of its own with its own nature and summary, which makes the total
    // 102.00. The VAT-inclusive case lists no values, since 1.30 x 37 is there to show that the
    // net amounts pass the amount checks and the schema.
    const std::vector<Caso> casi = {
        {"bollo addebitato al cliente", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Visita medica", C("100"), C("1"), kEsente); },
         {}, "",
         {{"count(" + Righe + ")", "2"},
          {Righe + "[2]/Descrizione", "Imposta di bollo"},
          {Righe + "[2]/PrezzoTotale", "2.00"},
          {Righe + "[2]/Natura", "N1"},
          {"count(" + Riepiloghi + ")", "2"},
          {Riepiloghi + "[Natura='N1']/ImponibileImporto", "2.00"},
          {Riepiloghi + "[Natura='N4']/ImponibileImporto", "100.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/DatiBollo/ImportoBollo", "2.00"},
          {B + "DatiGenerali/DatiGeneraliDocumento/ImportoTotaleDocumento", "102.00"},
          // No customer order: no order block.
          {"count(" + B + "DatiGenerali/DatiOrdineAcquisto)", "0"}}},
        {"pubblica amministrazione con il solo CIG", kFattura,
         [](TDocumento& d) {
             // Replaces the customer 9001 the loop has already set. The destination comes after it
             // because it belongs to customer 9002; its own id 9001 is a key of another table. It
             // carries the office code and the CIG, and the CIG alone must be enough to bring out
             // the order block.
             d.ImpostaCliente(9002);
             d.ImpostaDestinazione(9001);
             d.AggiungiRigaLibera("Servizio", C("50"), C("2"), kIva22);
         },
         {}, "",
         {{"/*/@versione", "FPA12"},
          {"/*/FatturaElettronicaHeader/DatiTrasmissione/CodiceDestinatario", "UFABCD"},
          {"count(" + B + "DatiGenerali/DatiOrdineAcquisto)", "1"},
          {B + "DatiGenerali/DatiOrdineAcquisto/IdDocumento", "1"},
          {B + "DatiGenerali/DatiOrdineAcquisto/Data", "2026-03-10"},
          {B + "DatiGenerali/DatiOrdineAcquisto/CodiceCIG", "Z1A2B3C4D5"}}},
        {"tabulazione verticale incollata nella descrizione", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Vite\v M6 \x1fzincata", C("0.50"), C("100"), kIva22); },
         {}, "",
         {{Righe + "[1]/Descrizione", "Vite M6 zincata"}}},
        {"sconto di testata su due aliquote", kFattura,
         [](TDocumento& d) {
             // The header discount becomes one discount line per VAT rate, so each summary still
             // equals the sum of its lines. At 10 %: 33.33 x 3 = 99.99, discount 9.999 rounded to
             // 10.00, taxable 89.99. At 22 %: 1.99 x 7 = 13.93, discount 1.393 rounded to 1.39.
             d.Testa().SetSCONTO("10");
             d.AggiungiRigaLibera("Libro", C("33.33"), C("3"), kIva10);
             d.AggiungiRigaLibera("Penna", C("1.99"), C("7"), kIva22);
         },
         {}, "",
         {{"count(" + Righe + "[TipoCessionePrestazione='SC'])", "2"},
          {Righe + "[TipoCessionePrestazione='SC'][AliquotaIVA='10.00']/PrezzoTotale", "-10.00"},
          {Righe + "[TipoCessionePrestazione='SC'][AliquotaIVA='22.00']/PrezzoTotale", "-1.39"},
          {Riepiloghi + "[AliquotaIVA='10.00']/ImponibileImporto", "89.99"}}},
        {"prezzi IVA inclusa", kIvata,
         [](TDocumento& d) { d.AggiungiRigaLibera("Bibita", C("1.30"), C("37"), kIva22); },
         {}, "", {}},
        {"nome documento senza tipo della fattura elettronica", kVecchia,
         [](TDocumento& d) { d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22); },
         {}, "Inserire il tipo documento in Preferenze - Apri finestra numerazioni (nome documento \"Fattura vecchia\")",
         {}},
        {"pagamento senza codice FE", kFattura,
         [](TDocumento& d) {
             // Replaces the customer's term 2 with the one SetUp inserts without a payment code.
             d.ImpostaPagamento(9002);
             d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22);
         },
         {}, "Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti (\"Contanti\")", {}},
        {"riga il cui totale non è prezzo per quantità", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22); },
         {"UPDATE DOCDET SET IMPONIBILE = 31 WHERE ID_DOC = {ID}"},
         "Riga 1 \"Cavo\": prezzo totale 31.00, ma prezzo unitario per quantità con sconti e maggiorazioni fa 30.00 "
         "(controllo SdI 00423)",
         {}},
        {"riepilogo che non è la somma delle righe", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22); },
         {"UPDATE CAST_IVA SET IMPONIBILE = 40, IMPOSTA = 8.80, IMPORTO = 48.80 WHERE ID_DOC = {ID}",
          "UPDATE DOCMAST SET TOTALEFATTURA = 48.80 WHERE ID_DOC = {ID}"},
         "Riepilogo IVA aliquota 22.00%: imponibile 40.00, ma le righe con questa IVA sommano 30.00 "
         "(controllo SdI 00422)",
         {}},
        {"imposta che non è imponibile per aliquota", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22); },
         {"UPDATE CAST_IVA SET IMPOSTA = 6.70, IMPORTO = 36.70 WHERE ID_DOC = {ID}",
          "UPDATE DOCMAST SET TOTALEFATTURA = 36.70 WHERE ID_DOC = {ID}"},
         "Riepilogo IVA aliquota 22.00%: imposta 6.70, ma l'imponibile 30.00 per l'aliquota fa 6.60 "
         "(controllo SdI 00421)",
         {}},
        {"totale del documento che non è la somma dei riepiloghi", kFattura,
         [](TDocumento& d) { d.AggiungiRigaLibera("Cavo", C("10"), C("3"), kIva22); },
         {"UPDATE DOCMAST SET TOTALEFATTURA = 40 WHERE ID_DOC = {ID}"},
         "Importo totale del documento 40.00, ma imponibili e imposte dei riepiloghi IVA sommano 36.60",
         {}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        TDocumento d(amb);
        d.Nuovo(c.nomeDoc, zel::EncodeDate(2026, 3, 10));
        // Set before prepara, so a case can replace the customer or the term that comes with it.
        d.ImpostaCliente(9001);
        c.prepara(d);
        // An ASSERT, because the id below has no use without a saved document; a failure here ends
        // the test and the remaining cases do not run.
        ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi.back());
        const int id = d.Testa().ID_DOC();
        std::vector<std::string> guasto;
        for (const std::string& g : c.guasto) guasto.push_back(zel::StringReplace(g, "{ID}", std::to_string(id), zel::rfReplaceAll));
        // The faults go into the tables after the save, since the document model would compute
        // consistent sums. The two summary faults also move the document's total, so that only the
        // intended sum is wrong: with 40.00 and 8.80 the total becomes 48.80, and the lines still
        // add up to 30.00. In the last case the total alone changes, 40.00 against 30.00 + 6.60 =
        // 36.60.
        if (!guasto.empty()) Esegui(guasto);
        // The folder may not exist until a first file has been written, hence the test before
        // counting. The number is compared and not expected to be zero, because earlier cases
        // leave their files there.
        const auto primi = fs::exists(out.Path() / "OUT") ? std::distance(fs::directory_iterator(out.Path() / "OUT"),
                                                                           fs::directory_iterator())
                                                          : 0;
        const Esito e = Costruisci(id);
        // True when the expected text is not empty, that is when the case must be refused.
        if (*c.errore) {
            EXPECT_TRUE(e.file.empty());
            EXPECT_NE(e.errore.find(c.errore), std::string::npos) << e.errore;
            // Refusals that quote an SdI check must begin with the common heading: rfind with
            // position 0 matches only at the start. The mismatch of the document's total quotes no
            // check number, so for it only the message itself is looked for.
            if (std::string(c.errore).find("controllo SdI") != std::string::npos) {
                EXPECT_EQ(e.errore.rfind("La fattura elettronica non supera i controlli di SDI sugli importi: il file "
                                         "non è stato scritto. Correggere il documento:\n",
                                         0),
                          0u)
                    << e.errore;
            }
            const auto dopo = fs::exists(out.Path() / "OUT") ? std::distance(fs::directory_iterator(out.Path() / "OUT"),
                                                                              fs::directory_iterator())
                                                             : 0;
            EXPECT_EQ(dopo, primi) << "no file is written";
            continue;
        }
        ASSERT_FALSE(e.file.empty()) << e.errore;
        const auto schema = ValidaFatturaPA(e.xml, Schema(), Catalogo());
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(schema.empty()) << schema.front();
        for (const auto& [p, v] : c.attesi) EXPECT_EQ(XP(e.xml, p), v) << p;
    }
}

}  // namespace
}  // namespace zelvora
