// The EDI despatch advice of a transport document: its fixed-width records to the
// character, and a document that is not for EDI writes nothing.
#include <gtest/gtest.h>

#include "app/einvoice/S_EdiEuritmo.h"
#include "platform/core/Encoding.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

std::string Blank(std::size_t n) { return std::string(n, ' '); }
std::string Campo(const std::string& s, std::size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

TTestataEdi Testata() {
    TTestataEdi t;
    t.Unb = " 8012345000004 ";
    t.Gln = "8012345000011";
    t.CodNeg = "8012345000028";
    t.NumDoc = "15";
    t.DatDoc = zel::EncodeDate(2026, 3, 10);
    t.OraConsegna = "08.30";
    t.CccPiva = "IT01234567890", t.CccRag = "Cliente Spa", t.CccIndi = "Via Roma 1", t.CccLocalita = "Milano";
    t.CccProv = "MI", t.CccCap = "20100", t.CccNazione = "Italia";
    t.DesRag = "Magazzino Nord", t.DesIndi = "Via Po 2", t.DesLocalita = "Torino", t.DesProv = "TO", t.DesCap = "10100";
    t.DesNazione = "Atlantide";
    return t;
}

TAziendaEdi Azienda() {
    TAziendaEdi a;
    a.Rag = "Prima Srl", a.Indirizzo = "Via Verdi 3", a.CapLocalita = "40100Bologna", a.Prov = "BO";
    a.Nazione = "Italia", a.Piva = "09876543210", a.DecimaliQta = 3;
    return a;
}

std::string Iso(const std::string& s) { return s == "Italia" ? "IT" : ""; }

TEST(EdiEuritmo, TheRecordsOfATransportDocumentToTheCharacter) {
    std::vector<std::string> problemi;
    const auto r = RecordEuritmo(Testata(), {{"8001234567890", "A-1", "C1", "Vite", "3", "pz "}, {"", "", "", "Nota", "0", "CF"}},
                                 Azienda(), Iso, problemi);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0], "BGM" + Campo("8012345000004", 35) + "ZZ  " + Blank(14) + Campo("8012345000011", 35) + "14  " +
                        Blank(14) + "DESADV" + Campo("15", 35) + "20260310" + "0830");
    EXPECT_EQ(r[0].size(), 162u);
    EXPECT_EQ(r[1], "DTM2  " + Campo("20260310", 35) + "102");  // no order date: the document's
    EXPECT_EQ(r[2], "DTM95 " + Campo("20260310", 35) + "102");
    EXPECT_EQ(r[3], "RFFAAS" + Campo("15", 35) + "20260310" + "0830");
    EXPECT_EQ(r[4], "NADSU " + Campo("09876543210", 35) + "VA " + Campo("Prima Srl", 70) + Campo("Via Verdi 3", 70) +
                        Campo("Bologna", 35) + Campo("BO", 9) + "40100    " + "IT " + Blank(86));
    EXPECT_EQ(r[5].substr(0, 44), "NADBY " + Campo("01234567890", 35) + "VA ");
    EXPECT_EQ(r[6].substr(0, 44), "NADDP " + Campo("8012345000028", 35) + "92 ");
    EXPECT_EQ(r[6].substr(237, 3), "IT ");  // a country the lookup does not know
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(r[static_cast<std::size_t>(i)].size(), 326u);
    EXPECT_EQ(r[7], "LIN000001" + Campo("8001234567890", 35) + "EN " + Blank(35) + Campo("A-1", 35) + Campo("C1", 35) +
                        Campo("Vite", 35) + "000000000003000" + "PCE" + "000000000003000" + "PCE" + "L01" + Blank(3));
    EXPECT_EQ(r[7].size(), 229u);
    EXPECT_EQ(r[8].substr(9 + 35 + 3 + 35 * 4, 18), "000000000000000CF ");
    EXPECT_TRUE(problemi.empty());
}

TEST(EdiEuritmo, WithoutDeliveryTimeTheRecordsAreShorterAndWhatDoesNotFitIsTold) {
    TTestataEdi t = Testata();
    t.OraConsegna = "";
    t.DatOrd = zel::EncodeDate(2026, 3, 1);
    t.CccRag = std::string(80, 'R');
    TAziendaEdi a = Azienda();
    a.DecimaliQta = 2;
    std::vector<std::string> problemi;
    const auto r = RecordEuritmo(t, {{"", "", "", "Àncora", "12,5", "kg"}, {"", "", "", "", "x", ""}}, a, Iso, problemi);
    EXPECT_EQ(r[0].size(), 158u);
    EXPECT_EQ(r[3].size(), 49u);
    EXPECT_EQ(r[1], "DTM2  " + Campo("20260301", 35) + "102");
    EXPECT_EQ(r[5].substr(44, 70), std::string(70, 'R'));
    EXPECT_EQ(r[7].substr(9 + 35 + 3 + 35 * 4 - 35, 35), Campo(zel::Utf8ToCp1252("Àncora"), 35));  // one byte in the file
    EXPECT_EQ(r[7].substr(9 + 35 + 3 + 35 * 4, 18), "000000000001250KGM");
    EXPECT_EQ(r[8].substr(9 + 35 + 3 + 35 * 4, 15), std::string(15, '0'));
    ASSERT_EQ(problemi.size(), 2u);
    EXPECT_NE(problemi[0].find("troncato a 70 caratteri"), std::string::npos) << problemi[0];
    EXPECT_NE(problemi[1].find("non numerica"), std::string::npos) << problemi[1];
    EXPECT_EQ(TestoEuritmo({"A", "B"}), "A\r\nB\r\n");
}

class EdiDb : public zel::testing::CompanyTest {};

TEST_F(EdiDb, OnlyATransportDocumentWithTheDestinationsSenderCodeIsExported) {
    {
        zel::db::Transaction tr(Db());
        tr.Execute("INSERT INTO DESTINAS (ID_DES, RAG, EDI_UNB, EDI_GLN_SOCIETA, EDI_COD_NEG_GLOBALE) VALUES "
                   "(9001, 'Magazzino', '8012345000004', '8012345000011', '8012345000028')");
        tr.Execute("INSERT INTO DESTINAS (ID_DES, RAG) VALUES (9002, 'Senza EDI')");
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, ID_DES) VALUES (9001, 0, 15, '2026-03-10', 9001)");
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, ID_DES) VALUES (9002, 0, 16, '2026-03-10', 9002)");
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, ID_DES) VALUES (9003, 2, 17, '2026-03-10', 9001)");
        tr.Commit();
    }
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    std::vector<std::string> problemi;
    const auto r = EsportaEdi(tr, 9001, Azienda(), problemi);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->front().substr(0, 38), "BGM" + Campo("8012345000004", 35));
    EXPECT_EQ(r->size(), 7u);  // no lines
    EXPECT_FALSE(EsportaEdi(tr, 9002, Azienda(), problemi).has_value());
    EXPECT_FALSE(EsportaEdi(tr, 9003, Azienda(), problemi).has_value());
    EXPECT_FALSE(EsportaEdi(tr, 424242, Azienda(), problemi).has_value());
}

}  // namespace
}  // namespace zelvora
