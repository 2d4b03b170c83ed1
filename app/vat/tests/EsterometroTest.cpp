// The invoice-data files of cross-border invoices: periods and progressives, the
// sales and purchases files built from entries (checked by xmllint against the
// published DAT20 schema, offline), the cancellation file and the entries read
// from a copy of the template.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/records/testing/Fixture.h"
#include "app/vat/U_Esterometro.h"
#include "platform/db/Transaction.h"
#include "testing/Standard.h"
#include "testing/TempDir.h"

namespace {

using zel::EncodeDate;
using zelvora::test::C;

// xmllint's verdict on `xml` against the invoice-data schema, offline through the catalog.
std::string Valida(const std::string& xml) {
    // The folder lasts until the function returns, so the file is still there while xmllint runs.
    zel::testing::TempDir dir;
    const std::string file = (dir.Path() / "df.xml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(file) << xml;
    const std::string std = CartellaStandard().string();
    // The catalog redirects the schema's imports to local copies and --nonet forbids fetching
    // them. xmllint writes its verdict to standard error, so without 2>&1 the pipe would stay
    // empty.
    const std::string cmd = "XML_CATALOG_FILES=" + std + "/fatturapa/catalog.xml xmllint --nonet --noout --schema " + std +
                            "/datifattura/xsd/DatiFatturav2.1.xsd " + file + " 2>&1";
    std::string out;
    // If the command cannot be started the text stays empty, and Valido then answers false instead
    // of passing the file.
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}
// xmllint ends with "validates" for a good file and "fails to validate" for a bad one; the final s
// tells them apart.
bool Valido(const std::string& xml) { return Valida(xml).find(" validates") != std::string::npos; }
std::size_t Conta(const std::string& s, const std::string& cosa) {
    std::size_t n = 0;
    // The search resumes one character further on, so overlapping matches count too: "aa" occurs
    // twice in "aaa". For the tags counted here this makes no difference.
    for (std::size_t p = s.find(cosa); p != std::string::npos; p = s.find(cosa, p + 1)) ++n;
    return n;
}

TEST(EsterometroPeriodo, ProgressivesFollowTheFiscalYearAndCountInHexAfterALetter) {
    // Two digits of the year, one character for the period and a counter from 01. Months count
    // from 0, so 2 is March and gives "3". The argument not in use is -1.
    EXPECT_EQ(zelvora::PrimoProgressivoEsterometro(2025, 2, -1), "25301");
    // Index 10 is the eleventh month, written as the hexadecimal digit B to keep the period to one
    // character.
    EXPECT_EQ(zelvora::PrimoProgressivoEsterometro(2025, 10, -1), "25B01");
    // Quarters count from 0 as well: index 3 gives "4", the same character April would have.
    EXPECT_EQ(zelvora::PrimoProgressivoEsterometro(2025, -1, 3), "25401");
    EXPECT_EQ(zelvora::ProgressivoSuccessivo("25301"), "25302");
    // After a digit the counter is decimal, so 09 is followed by 10; after the letter B, further
    // down, 09 is followed by 0A.
    EXPECT_EQ(zelvora::ProgressivoSuccessivo("25309"), "25310");
    std::string p = "25B01";
    // Eight steps lead from 01 to 09, right before the point where decimal and hexadecimal part.
    for (int i = 0; i < 8; ++i) p = zelvora::ProgressivoSuccessivo(p);
    EXPECT_EQ(p, "25B09");
    EXPECT_EQ(zelvora::ProgressivoSuccessivo(p), "25B0A");
    // Blanks are removed even inside the code, letters become capitals and the country prefix is
    // added.
    EXPECT_EQ(zelvora::NomeFileEsterometro(" abc 123 ", "25301"), "ITABC123_DF_25301.xml");

    // December and the fourth quarter are those of the fiscal year, not of the year before today.
    const auto dic = zelvora::PeriodoEsterometro(11, -1, EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    // The result may be empty, and the lines below dereference it.
    ASSERT_TRUE(dic);
    EXPECT_EQ(dic->first, EncodeDate(2025, 12, 1));
    EXPECT_EQ(dic->second, EncodeDate(2025, 12, 31));
    const auto q4 = zelvora::PeriodoEsterometro(-1, 3, EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31));
    EXPECT_EQ(q4->first, EncodeDate(2025, 10, 1));
    // A fiscal year from July: January is the end year's, October the start year's.
    const auto gen = zelvora::PeriodoEsterometro(0, -1, EncodeDate(2024, 7, 1), EncodeDate(2025, 6, 30));
    EXPECT_EQ(gen->first, EncodeDate(2025, 1, 1));
    const auto ott = zelvora::PeriodoEsterometro(9, -1, EncodeDate(2024, 7, 1), EncodeDate(2025, 6, 30));
    EXPECT_EQ(ott->second, EncodeDate(2024, 10, 31));
    // Month 12 and quarter 4 lie just past the last valid indexes, 11 and 3, and give no period.
    EXPECT_FALSE(zelvora::PeriodoEsterometro(12, 4, EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31)));
}

TEST(EsterometroTesti, NatureKindsAmountsAndHeaderVersion) {
    // Each row holds the VAT code, the nature it stands for and the form written to the file,
    // where a sub-code shrinks to its family: 8 gives N2.1, written as N2. Code 0 is two blanks,
    // and indexes outside the table, -1 and 25, give an empty text.
    const std::tuple<int, const char*, const char*> nature[] = {
        {0, "  ", ""}, {3, "N1", "N1"}, {6, "N6", "N6"}, {7, "N7", "N7"}, {8, "N2.1", "N2"}, {16, "N6.1", "N6"},
        {24, "N6.9", "N6"}, {25, "", ""}, {-1, "", ""}};
    for (const auto& [tiva, codice, dat20] : nature) {
        EXPECT_EQ(zelvora::CodiceNatura(tiva), codice) << tiva;
        EXPECT_EQ(zelvora::NaturaDat20(codice), dat20) << tiva;
    }
    EXPECT_EQ(zelvora::NaturaDat20("N8"), "");
    EXPECT_EQ(zelvora::TipoDocumentoDat20(" td04 "), "TD04");
    // A document type not kept as it is falls back to TD01, whereas the unknown nature N8 above
    // becomes empty.
    EXPECT_EQ(zelvora::TipoDocumentoDat20("TD06"), "TD01");
    // The argument is the type of VAT register. Type 7 has no chargeability, a case that the file
    // tests use for an anomaly.
    EXPECT_EQ(zelvora::EsigibilitaDat20(3), "I");
    EXPECT_EQ(zelvora::EsigibilitaDat20(4), "D");
    EXPECT_EQ(zelvora::EsigibilitaDat20(5), "S");
    EXPECT_EQ(zelvora::EsigibilitaDat20(7), "");
    EXPECT_EQ(zelvora::FormatoImportoXml(C("1234.5")), "1234.50");
    EXPECT_EQ(zelvora::FormatoImportoXml(C("-100")), "-100.00");
    EXPECT_EQ(zelvora::VersioneCommentoXml("4.20.527"), "4.2.0.527");
    EXPECT_EQ(zelvora::ProgressivoAnnullamento("IT01234567890_DF_25302.xml"), "25302");
    // In both names the result is the five characters before the extension, with or without an
    // underscore ahead of them.
    EXPECT_EQ(zelvora::ProgressivoAnnullamento("ITX12345.xml"), "12345");
    // This text has neither an XML declaration nor the DatiFattura root, and the call throws
    // instead of returning it unchanged.
    EXPECT_THROW(zelvora::VariaIntestazioenXML("<a>\n<b/>\n</a>\n", "4.20.527", EncodeDate(2026, 1, 5)), std::runtime_error);
}

// The fields are filled by position, so a change in the order of the members would silently swap
// these texts.
zelvora::TAziendaDat20 Azienda() { return {"01234567890", "IT01234567890", "Alfa Srl", "RSSMRA80A01H501U", "1"}; }

zelvora::TDocumentoDat20 Documento(int cliente, const char* piva, const char* td, const char* numero, int tipo,
                                   std::vector<zelvora::TRigaDat20> righe) {
    zelvora::TDocumentoDat20 d;
    d.NSOGG = cliente;
    // The typographic apostrophe is deliberate: the files must write a plain one, while the
    // anomaly messages keep the name as it was given.
    d.Rag = "Kunde " + std::to_string(cliente) + "\u2019s";
    d.Piva = piva;
    d.CodTd = td;
    d.NDocAlfa = numero;
    d.DatDoc = EncodeDate(2025, 3, 10);
    d.DatReg = EncodeDate(2025, 3, 12);
    // The tests pass 2 for sales and 1 for purchases; 4 and 7 are there for their effect on the
    // chargeability.
    d.TipoRegistro = tipo;
    d.Righe = std::move(righe);
    return d;
}

TEST(EsterometroFile, A1001stCustomerOpensASecondSalesFileAndThePurchasesFollow) {
    std::vector<zelvora::TDocumentoDat20> vendite;
    // The customers differ in number but share one VAT number, so the 1000 blocks counted below
    // show that documents are grouped by customer number. A row holds taxable amount, tax, rate
    // and VAT code.
    for (int c = 1; c <= 1001; ++c)
        vendite.push_back(Documento(c, "DE123456789", "TD01", "F1", 2, {{C("100"), C("19"), C("19"), 0}}));
    const std::vector<zelvora::TDocumentoDat20> acquisti = {
        Documento(5001, "FR12345678901", "TD01", "A1", 1, {{C("50"), C("0"), C("0"), 8}})};
    const auto esito = zelvora::CreaFileEsterometro(Azienda(), vendite, acquisti, "25301", "4.20.527",
                                                    EncodeDate(2025, 4, 20));
    // Two sales files, for 1000 customers and the one left over, and then the purchases. Their
    // progressives run on without a gap: 25301, 25302, 25303.
    ASSERT_EQ(esito.File.size(), 3u);
    EXPECT_EQ(esito.File[0].Nome, "IT01234567890_DF_25301.xml");
    EXPECT_EQ(Conta(esito.File[0].Xml, "<CessionarioCommittenteDTE>"), 1000u);
    EXPECT_EQ(esito.File[1].Progressivo, "25302");
    EXPECT_EQ(Conta(esito.File[1].Xml, "<CessionarioCommittenteDTE>"), 1u);
    EXPECT_EQ(esito.File[2].Nome, "IT01234567890_DF_25303.xml");
    const std::string& f = esito.File[2].Xml;
    EXPECT_NE(f.find("<ProgressivoInvio>25303</ProgressivoInvio>"), std::string::npos) << f;
    EXPECT_NE(f.find("<Natura>N2</Natura>"), std::string::npos) << "N2.1 is written as its family\n" << f;
    // Without problems the list is not empty but holds the one line that says so.
    EXPECT_EQ(esito.Anomalie, std::vector<std::string>{zelvora::MsgNessunaAnomalia});
    for (const auto& file : esito.File) EXPECT_TRUE(Valido(file.Xml)) << Valida(file.Xml) << file.Xml.substr(0, 3000);
    // Searching backwards from position 0 compares the start of the file, line breaks included.
    // The header carries the version in its four-part form and the creation date passed in.
    EXPECT_EQ(f.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!--@zel 4.2.0.527  @data 20/04/2025-->\n"
                      "<ns2:DatiFattura versione=\"DAT20\" xmlns:ns2=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v2.0\">\n",
                      0),
              0u)
        << f.substr(0, 400);
}

TEST(EsterometroFile, ACreditNoteIsNegatedAndMissingNatureOrChargeabilityIsLeftOutAndReported) {
    // Three faults in three documents: F2 has no tax and no VAT code to explain it, F3 has neither
    // a VAT number nor a register with a chargeability. NC1 is sound, and its amounts are entered
    // as positive.
    const std::vector<zelvora::TDocumentoDat20> vendite = {
        Documento(1, "DE123456789", "td04", "NC1", 2, {{C("100"), C("22"), C("22"), 0}}),
        // Nine digits without a country: an Italian number; a deferred register.
        Documento(2, "123456789", "TD06", "F2", 4, {{C("10"), C("0"), C("0"), 0}}),
        Documento(3, "", "TD01", "F3", 7, {{C("10"), C("2.2"), C("22"), 0}}),
    };
    int avvisi = 0;
    auto az = Azienda();
    // Thirteen digits after the country, two more than an Italian VAT number has. The callback
    // must report it, and the file is produced all the same.
    az.PartitaIva = "IT0123456789012";
    const auto esito = zelvora::CreaFileEsterometro(az, vendite, {}, "25B09", "4.20.527", EncodeDate(2025, 12, 2),
                                                    [&](const std::string& t) {
                                                        EXPECT_EQ(t, zelvora::MsgPartitaIvaLunga);
                                                        ++avvisi;
                                                    });
    // The company's number is reported once for the run, not once for each of the three documents.
    EXPECT_EQ(avvisi, 1);
    ASSERT_EQ(esito.File.size(), 1u);
    const std::string& x = esito.File[0].Xml;
    // The credit note turns 100 and 22 into negative amounts, while the rate keeps its sign: -22
    // on -100 is still 22%.
    EXPECT_NE(x.find("<ImponibileImporto>-100.00</ImponibileImporto>"), std::string::npos) << x;
    EXPECT_NE(x.find("<Imposta>-22.00</Imposta>"), std::string::npos) << x;
    EXPECT_NE(x.find("<Aliquota>22.00</Aliquota>"), std::string::npos) << x;
    EXPECT_NE(x.find("<TipoDocumento>TD04</TipoDocumento>"), std::string::npos) << x;
    // The country is split from the number when two letters lead it. The line break and the blanks
    // belong to the expected text, so a change of indentation breaks this check.
    EXPECT_NE(x.find("<IdPaese>DE</IdPaese>\n          <IdCodice>123456789</IdCodice>"), std::string::npos) << x;
    EXPECT_NE(x.find("<IdPaese>IT</IdPaese>\n          <IdCodice>123456789</IdCodice>"), std::string::npos) << x;
    EXPECT_NE(x.find("<EsigibilitaIVA>D</EsigibilitaIVA>"), std::string::npos) << x;
    EXPECT_NE(x.find("<Denominazione>Kunde 1's</Denominazione>"), std::string::npos) << x;
    EXPECT_EQ(x.find("<Natura"), std::string::npos) << x;
    // Two for three documents: register 2 gives one and register 4 the D checked above, while
    // register 7 leaves the element out.
    EXPECT_EQ(Conta(x, "<EsigibilitaIVA>"), 2u) << x;
    // The messages follow the order of the documents and, within F3, the customer comes before the
    // register.
    EXPECT_EQ(esito.Anomalie, (std::vector<std::string>{"Manca il tipo iva nell'aliquota iva della fattura F2",
                                                        "P.Iva e Cod.Fisc. mancante sul cliente: Kunde 3\u2019s",
                                                        "Manca l'esigibilità iva nel registro della fattura F3"}));
    // The long company number fails the schema as it always did; with eleven digits the file is valid.
    auto valida = zelvora::CreaFileEsterometro(Azienda(), vendite, {}, "25B09", "4.20.527", EncodeDate(2025, 12, 2));
    // The elements left out for the anomalies do not make the file invalid. This run passes no
    // callback, which is therefore optional.
    EXPECT_TRUE(Valido(valida.File[0].Xml)) << Valida(valida.File[0].Xml) << valida.File[0].Xml;

    // Purchases only: one file with the counter 02; nothing at all: the no-anomaly line.
    const auto soloAcquisti = zelvora::CreaFileEsterometro(
        Azienda(), {}, {Documento(9, "", "TD11", "A/1\x01", 1, {{C("10"), C("2.2"), C("22"), 7}})}, "25301", "4.20.527",
        EncodeDate(2025, 4, 1));
    ASSERT_EQ(soloAcquisti.File.size(), 1u);
    // The purchases take the number after the sales even when no sales file exists, so 25301 stays
    // unused.
    EXPECT_EQ(soloAcquisti.File[0].Progressivo, "25302");
    EXPECT_NE(soloAcquisti.File[0].Xml.find("<Natura>N7</Natura>"), std::string::npos) << soloAcquisti.File[0].Xml;
    // The control character \x01 at the end of the number is dropped; XML 1.0 does not allow it in
    // a document.
    EXPECT_NE(soloAcquisti.File[0].Xml.find("<Numero>A/1</Numero>"), std::string::npos) << soloAcquisti.File[0].Xml;
    EXPECT_NE(soloAcquisti.File[0].Xml.find("<Denominazione>Kunde 9's</Denominazione>"), std::string::npos)
        << "a typographic apostrophe would fail the schema's Latin-1 names";
    // The message says supplier and asks for the VAT number alone, unlike the one for customers.
    // It keeps the typographic apostrophe that the file replaced.
    EXPECT_EQ(soloAcquisti.Anomalie, std::vector<std::string>{"P.Iva mancante sul fornitore: Kunde 9\u2019s"});
    EXPECT_TRUE(Valido(soloAcquisti.File[0].Xml)) << Valida(soloAcquisti.File[0].Xml) << soloAcquisti.File[0].Xml;
    const auto niente = zelvora::CreaFileEsterometro(Azienda(), {}, {}, "25301", "4.20.527", EncodeDate(2025, 4, 1));
    EXPECT_TRUE(niente.File.empty());
    EXPECT_EQ(niente.Anomalie, std::vector<std::string>{zelvora::MsgNessunaAnomalia});
}

TEST(EsterometroFile, TheCancellationFileCarriesTheChosenNamesProgressive) {
    // The progressive taken from the name is written as it is, without moving to the next, and the
    // blanks around the file identifier are trimmed.
    const std::string x = zelvora::FileAnnullamentoDat20(
        zelvora::ProgressivoAnnullamento("IT01234567890_DF_25302.xml"), " 123456 ", "4.20.527", EncodeDate(2025, 5, 2));
    EXPECT_NE(x.find("<ProgressivoInvio>25302</ProgressivoInvio>"), std::string::npos) << x;
    EXPECT_NE(x.find("<IdFile>123456</IdFile>"), std::string::npos) << x;
    EXPECT_TRUE(Valido(x)) << Valida(x) << x;
}

class EsterometroDati : public zelvora::test::RecordTest {};

TEST_F(EsterometroDati, ForeignEntriesOfThePeriodAreReadWithTheirLinesLessTheExcludedCausals) {
    // Four entries, of which F1 alone qualifies: F2 has an Italian customer, F3 the excluded
    // causal 13, F4 a date in April. The three lines of F1 try an ordinary amount, an untaxed one
    // and a line of zeros.
    Esegui({
        // The firm excludes the template's asset sales (causal 13) from the communication.
        "INSERT INTO LIQ_TEL_CAUS_ES (ID_LIQ_TEL_CAUS_ES, ID_CAUS, OPERAZIONI) VALUES (1, 13, 'A')",
        "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (7001, 7001, 'Kunde GmbH', 'KUNDE GMBH', '3000007001', 'DE123456789', 'Germania', 0)",
        "INSERT INTO CCC (ID_CLI, N, RAG, URAG, CCON, PIVA, NAZIONE, D) VALUES (7002, 7002, 'Rossi Srl', 'ROSSI SRL', '3000007002', '01234567890', 'Italia', 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9001, 1, '2025-03-12', '2025-03-10', 'F1', 1, 1, 0, 7001, 1)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9001, 9001, 7, 100, 22, 122)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9002, 9001, 13, 40, 0, 40)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9003, 9001, 7, 0, 0, 0)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9002, 2, '2025-03-13', '2025-03-13', 'F2', 1, 2, 0, 7002, 1)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9004, 9002, 7, 10, 2.2, 12.2)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9003, 3, '2025-03-14', '2025-03-14', 'F3', 1, 3, 0, 7001, 13)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9005, 9003, 7, 10, 2.2, 12.2)",
        "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, NDOCALFA, RIVA, NPROT, TSOGG, NSOGG, ID_CAUS) VALUES (9004, 4, '2025-04-01', '2025-04-01', 'F4', 1, 4, 0, 7001, 1)",
        "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9006, 9004, 7, 10, 2.2, 12.2)",
    });
    std::vector<zelvora::TDocumentoDat20> v, a;
    zelvora::Lettura(dati, [&](zel::db::Transaction& tr) {
        // The flag chooses the side: false reads the sales, true the purchases. The same entries
        // must not turn up in both lists.
        v = zelvora::LeggiDocumentiDat20(tr, false, EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31));
        a = zelvora::LeggiDocumentiDat20(tr, true, EncodeDate(2025, 3, 1), EncodeDate(2025, 3, 31));
    });
    EXPECT_TRUE(a.empty());
    ASSERT_EQ(v.size(), 1u) << "the Italian customer, the excluded causal and April are left out";
    EXPECT_EQ(v[0].Rag, "Kunde GmbH");
    EXPECT_EQ(v[0].NDocAlfa, "F1");
    // The document's own date, not the registration of two days later.
    EXPECT_EQ(v[0].DatDoc, EncodeDate(2025, 3, 10));
    // The type comes from the register's record: the entry names register 1, and its type is 2,
    // sales.
    EXPECT_EQ(v[0].TipoRegistro, 2);
    ASSERT_EQ(v[0].Righe.size(), 2u) << "the zero line on the default code 7 is left out";
    EXPECT_EQ(v[0].Righe[0].Imposta, C("22"));
    // The line stores the key 13 of the VAT rate, and the reading turns it into that rate's code,
    // 10. Code 0 would lead to the missing-nature anomaly.
    EXPECT_EQ(v[0].Righe[1].Tiva, 10);  // the template's "Non imponibile art. 8"
    EXPECT_EQ(v[0].Righe[1].Aliquota, C("0"));
}

}  // namespace
