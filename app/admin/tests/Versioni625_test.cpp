// Database logic that the instruction file adds after 313, on copies of the template:
// the VAT extraction and settlement summary, the posting of staged invoices, the
// deferred-invoice lines of the electronic invoice, the change stamp of items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

using namespace zel;

namespace {

class Versioni625 : public zel::testing::CompanyTest {
protected:
    void Esegui(const std::vector<std::string>& sql) {
        db::Transaction tr(Db());
        for (const auto& s : sql) tr.Execute(s);
        tr.Commit();
    }
    // The first column of the first row as text ("<null>" when null, "<none>" without rows).
    std::string Valore(const std::string& sql) { return Valore(Db(), sql); }
    static std::string Valore(db::Connection& c, const std::string& sql) {
        db::Transaction tr(c);
        db::Statement st(tr, sql);
        std::string v = !st.Next() ? "<none>" : st.IsNull(0) ? "<null>" : st.GetString(0);
        st.CloseCursor();
        tr.Commit();
        return v;
    }
};

// The template's VAT codes (7 at 22 %; 11 excluded, 12 not subject, 13 not taxable
// art. 8, 14 exempt art. 10) and its sales and purchase registers 1 and 2; the
// firm's parties and its own set-up beside them.
const std::vector<std::string> Anagrafiche = {
    // the firm's own: a rate 50 % non-deductible, a second sales register printed with the first
    "INSERT INTO IVA (ID_IVA, IV_A, ALIVA, IVAINDETR, TIVA, ID_PRORATA) VALUES (50, '22I50', 22, 50, 0, 0)",
    "INSERT INTO REGISTRI_IVA (ID_REG, REGISTRO, TIPO, NPROT, P_NPROT) VALUES (4, 'Vendite bis', 2, 1, 1)",
    "INSERT INTO CCC (ID_CLI, RAG, CCON) VALUES (1, 'Rossi srl', '3000000001')",
    "INSERT INTO FORN (ID_FOR, RAG, CCON) VALUES (1, 'Bianchi spa', '7000000001')",
};

void Registrazione(std::vector<std::string>& sql, int id, int riva, int tsogg, const char* datreg,
                   const std::vector<std::string>& righe, const char* extra = "") {
    sql.push_back("INSERT INTO PN (ID_PN, NREG, RIVA, TSOGG, NSOGG, DATREG, DATDOC, NDOCALFA" +
                  std::string(*extra ? ", " : "") + extra + ") VALUES (" + std::to_string(id) + ", " +
                  std::to_string(id) + ", " + std::to_string(riva) + ", " + std::to_string(tsogg) + ", 1, '" + datreg +
                  "', '" + datreg + "', 'D" + std::to_string(id) + "'" + std::string(*extra ? ", 1" : "") + ")");
    for (const auto& r : righe)
        sql.push_back("INSERT INTO REIV (ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (" + std::to_string(id) +
                      ", " + r + ")");
}

}  // namespace

TEST_F(Versioni625, VatExtractionAndSettlementSummaryOfAPeriod) {
    std::vector<std::string> sql = Anagrafiche;
    // a sale with a line of each of the template's natures: exempt, excluded, not subject, not taxable
    Registrazione(sql, 1, 1, 0, "2024-01-10",
                  {"7, 100, 22, 122", "14, 50, 0, 50", "11, 10, 0, 10", "12, 20, 0, 20", "13, 40, 0, 40"});
    Registrazione(sql, 2, 2, 1, "2024-01-15", {"50, 100, 22, 122"});                 // purchase, 50% non-deductible
    Registrazione(sql, 3, 1, 0, "2024-01-20", {"7, 200, 44, 244"}, "IVA_PER_CASSA");  // cash basis: due when paid
    Registrazione(sql, 4, 4, 0, "2024-01-25", {"7, 10, 2.2, 12.2"});                 // printed under register 1
    Registrazione(sql, 5, 1, 0, "2024-02-05", {"7, 1000, 220, 1220"});               // next month
    Registrazione(sql, 6, 1, 0, "2024-01-28", {});                                   // no VAT line: left out
    sql.push_back("INSERT INTO PN (ID_PN, NREG, RIVA, DATREG, DATDOC, COMPETENZADF) "
                  "VALUES (7, 7, 1, '2024-02-03', '2024-01-30', 1)");  // VAT of the document's month
    sql.push_back("INSERT INTO REIV (ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (7, 7, 300, 66, 366)");
    sql.push_back("INSERT INTO PN (ID_PN, NREG, RIVA, DATREG) VALUES (8, 8, 0, '2024-01-12')");  // no register
    Esegui(sql);

    Esegui({"EXECUTE PROCEDURE P_ESTRAI_IVA ('2024-01-01', '2024-01-31')"});
    EXPECT_EQ(Valore("SELECT LIST(ID_PN, ',') FROM (SELECT ID_PN FROM PN_REGISTRI_IVA ORDER BY ID_PN)"), "1,2,3,4");
    EXPECT_EQ(Valore("SELECT LIST(ID_PN) FROM PN_REGISTRI_IVA_ESCLUSI"), "6");
    EXPECT_EQ(Valore("SELECT RAG || '|' || IMPONIBILE || '|' || IMPOSTA || '|' || TIPO_REGISTRO FROM PN_REGISTRI_IVA WHERE ID_PN = 1"),
              "Rossi srl|220.00|22.00|Vendite");
    EXPECT_EQ(Valore("SELECT RAG FROM PN_REGISTRI_IVA WHERE ID_PN = 2"), "Bianchi spa");
    EXPECT_EQ(Valore("SELECT P_NPROT || '|' || P_REGISTRO FROM PN_REGISTRI_IVA WHERE ID_PN = 4"), "1|Registro IVA vendite");
    EXPECT_EQ(Valore("SELECT ESIGIBILE FROM PN_REGISTRI_IVA WHERE ID_PN = 3"), "0");
    EXPECT_EQ(Valore("SELECT IMPOSTADET || '|' || IMPOSTAIND FROM REIV_REGISTRI_IVA WHERE ID_PN = 2"), "11.00|11.00");
    EXPECT_EQ(Valore("SELECT IMPOSTA FROM REGISTRI_IVA_TOTALI WHERE RIVA = 1 AND RIGA = '99'"), "66.00");

    // the settlement counts only VAT due in the period
    EXPECT_EQ(Valore("SELECT SUM(IMPOSTA_DET) FROM LIQUIDAZIONE_RIEPILOGO('2024-01-01', '2024-01-31') WHERE TIPO = 2"), "24.20");
    // each nature in its column, as the e-invoice codes the rate's kind
    EXPECT_EQ(Valore("SELECT SUM(ESENTE) || '|' || SUM(ESCLUSO) || '|' || SUM(NON_SOGGETTE) || '|' || SUM(NON_IMPONIBILE) "
                     "FROM LIQUIDAZIONE_RIEPILOGO('2024-01-01', '2024-01-31') WHERE TIPO = 2"),
              "50.00|10.00|20.00|40.00");
    EXPECT_EQ(Valore("SELECT SUM(IMPOSTA_DET) || '|' || SUM(IMPOSTA_IND) FROM LIQUIDAZIONE_RIEPILOGO('2024-01-01', '2024-01-31') WHERE TIPO = 1"),
              "11.00|11.00");

    // a prorata of 20% on the settlement record turns that share of the purchases' deductible VAT
    Esegui({"UPDATE IVA SET ID_PRORATA = 1 WHERE ID_IVA = 50",
            "INSERT INTO LIQUIDAZIONE_IVA (DAL, AL, PRORATA_PERC) VALUES ('2024-01-01', '2024-01-31', 20)",
            "EXECUTE PROCEDURE P_ESTRAI_IVA ('2024-01-01', '2024-01-31')"});
    EXPECT_EQ(Valore("SELECT SUM(IMPOSTA_DET) || '|' || SUM(IMPOSTA_IND) FROM LIQUIDAZIONE_RIEPILOGO('2024-01-01', '2024-01-31') WHERE TIPO = 1"),
              "8.80|13.20");

    // the work tables belong to the connection that filled them
    db::Connection altra(Company().Params());
    EXPECT_EQ(Valore(altra, "SELECT COUNT(*) FROM PN_REGISTRI_IVA"), "0");
    altra.Close();

    // by document date, entry 7 belongs to January; a new extraction replaces the previous one
    Esegui({"EXECUTE PROCEDURE P_ESTRAI_IVA_COMPETENZA ('2024-01-01', '2024-01-31')"});
    EXPECT_EQ(Valore("SELECT LIST(ID_PN, ',') FROM (SELECT ID_PN FROM PN_REGISTRI_IVA ORDER BY ID_PN)"), "1,2,3,4,7");
    Esegui({"EXECUTE PROCEDURE P_ESTRAI_IVA ('2024-02-01', '2024-02-29')"});
    EXPECT_EQ(Valore("SELECT LIST(ID_PN, ',') FROM (SELECT ID_PN FROM PN_REGISTRI_IVA ORDER BY ID_PN)"), "5,7");
}

TEST_F(Versioni625, PrintGroupsFollowThePeriods) {
    Esegui({"INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, DAL, AL) VALUES (1, '2024-02-01', '2024-02-29')",
            "INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, DAL, AL) VALUES (999, '2024-01-01', '2024-01-31')",
            "INSERT INTO REGISTRI_IVA_PAGINE (ID_REG, DAL, AL) VALUES (1, '2024-01-01', '2024-01-31')",
            "EXECUTE PROCEDURE REGISTRI_IVA_PAGINE_GRUPPO"});
    EXPECT_EQ(Valore("SELECT LIST(G, ',') FROM (SELECT DISTINCT EXTRACT(MONTH FROM DAL) || ':' || GRUPPO AS G "
                     "FROM REGISTRI_IVA_PAGINE ORDER BY 1)"),
              "1:1,2:2");
}

TEST_F(Versioni625, StagedInvoicesBecomeBalancedEntries) {
    // The template's sales invoice causal on its sales register, which has reached protocol 5; the staged
    // posting takes the VAT account from the causal's own VAT row.
    Esegui({"UPDATE REGISTRI_IVA SET NPROT = 5 WHERE ID_REG = 1",
            "INSERT INTO IMP_DOC (ID_IMP_DOC, DATA, NUMERO, CF, ID_CHI, CCON, ID_CAUS, IMPORTO) "
            "VALUES (1, '2024-03-01', 'F1', 0, 1, '3000000001', 1, 124)",
            "INSERT INTO IMP_DOC_DET (ID_IMP_DOC, IMPONIBILE, CCO) VALUES (1, 100, '900101')",
            "INSERT INTO IMP_DOC_DET (ID_IMP_DOC, IMPONIBILE, CCO) VALUES (1, 2, '900200')",
            "INSERT INTO IMP_DOC_IVA (ID_IMP_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (1, 7, 100, 22, 122)"});
    {
        db::Transaction tr(Db());
        db::Statement st(tr, "SELECT NREG, ID_PN FROM IMP_PN");
        int righe = 0;
        while (st.Next()) ++righe;
        st.CloseCursor();
        tr.Commit();
        EXPECT_EQ(righe, 1);
    }
    EXPECT_EQ(Valore("SELECT NPROT || '|' || NDOCALFA || '|' || TOTOP FROM PN"), "5|F1|124.00");
    EXPECT_EQ(Valore("SELECT LIST(R, ',') FROM (SELECT DARAV || CCO || '=' || CIFRA AS R FROM PNCONT ORDER BY DARAV DESC, CCO)"),
              "D3000000001=124.00,A250101=22.00,A900101=100.00,A900200=2.00");
    EXPECT_EQ(Valore("SELECT IMPOSTA FROM REIV"), "22.00");
    EXPECT_EQ(Valore("SELECT COUNT(*) FROM IMP_DOC"), "0");

    // a document that would not balance is refused, and nothing of it is posted
    Esegui({"INSERT INTO IMP_DOC (ID_IMP_DOC, DATA, NUMERO, CF, CCON, ID_CAUS, IMPORTO) "
            "VALUES (2, '2024-03-02', 'F2', 0, '3000000001', 1, 999)",
            "INSERT INTO IMP_DOC_DET (ID_IMP_DOC, IMPONIBILE, CCO) VALUES (2, 100, '900101')"});
    {
        db::Transaction tr(Db());
        db::Statement st(tr, "SELECT NREG FROM IMP_PN");
        EXPECT_THROW(while (st.Next()) {}, db::DbError);
    }
    EXPECT_EQ(Valore("SELECT COUNT(*) FROM PN"), "1");
    EXPECT_EQ(Valore("SELECT COUNT(*) FROM IMP_DOC"), "1");
    EXPECT_EQ(Valore("SELECT NPROT FROM REGISTRI_IVA WHERE ID_REG = 1"), "6");
}

TEST_F(Versioni625, DeferredInvoiceLinesCarryTheirTransportDocumentAndOrder) {
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, CIG) VALUES (1, 6, 7, '2024-01-05', 'CIG-ORD')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, CP) VALUES (10, 1, -1, 'ordinata', 3, -1)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, FLAG) VALUES (2, 0, 11, '2024-01-10', 9)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, FLAG) VALUES (3, 0, 12, '2024-01-12', 9)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (9, 10, 1, '2024-01-31')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_FATT, CP) VALUES (21, 3, -1, 'b', 1, 9, -1)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_FATT, CP) VALUES (20, 2, -1, 'a', 1, 9, -1)",
            "UPDATE DOCDET SET ID_ORD = 10 WHERE ID_DOCDET = 20"});
    EXPECT_EQ(Valore("SELECT LIST(R, ',') FROM (SELECT RIGA || ':' || DDT_NUMDOC || ':' || ARTICOLO AS R "
                     "FROM STP_DOCDET_DIFF_2(9))"),
              "1:11:a,2:12:b");
    EXPECT_EQ(Valore("SELECT ORDINE_NUMORD || '|' || ORDINE_CIG FROM STP_DOCDET_DIFF_2(9) WHERE ID_DOCDET = 20"),
              "7|CIG-ORD");
    EXPECT_EQ(Valore("SELECT COUNT(*) FROM STP_DOCDET_2(2)"), "1");
}

TEST_F(Versioni625, ItemsAndPricesCarryTheirLastChange) {
    Esegui({"INSERT INTO AAA (ID_AAA, DES, ID_M) VALUES (1, 'Vite', 1)",
            "UPDATE AAA SET DATA_MOD = '2000-01-01' WHERE ID_AAA = 1"});
    // the stamp is the time of the change, whatever the statement wrote
    EXPECT_EQ(Valore("SELECT IIF(DATA_MOD > '2020-01-01', 'recente', 'vecchia') FROM AAA WHERE ID_AAA = 1"), "recente");
}

TEST_F(Versioni625, TillDaysAgainstTheirPostingAndTheRegistersClosures) {
    // The template's till (name 39, takings causal 10).
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, DATDOC, TOTALEFATTURA) VALUES (1, 11, 39, '2024-05-02', 10)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, DATDOC, TOTALEFATTURA) VALUES (2, 11, 39, '2024-05-02', 5.5)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, DATDOC, TOTALEFATTURA) VALUES (3, 11, 39, '2024-05-03', 7)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, IMPORTO, CP) VALUES (1, 1, -1, 'x', 1, 10, -1)",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, IMPORTO, CP) VALUES (2, 2, -1, 'y', 1, 5, -1)",
            "INSERT INTO PN (ID_PN, NREG, ID_CAUS, DATREG) VALUES (40, 12, 10, '2024-05-02')",
            "INSERT INTO CHIUSURE_CASSA (ID_NOMEDOC, DATDOC, ID_PN) VALUES (39, '2024-05-02', 40)",
            "INSERT INTO CASSA_CHIUSURA_FISCALE (ID_NOMEDOC, DATA, CORRISPETTIVI_GIORNO, SCO_FIS_NUMERO, SCONTI) "
            "VALUES (39, '2024-05-02', 15.5, 2, 0.5)"});
    EXPECT_EQ(Valore("SELECT LIST(R, ',') FROM (SELECT DATDOC || ':' || STATO || ':' || TOTALEGIORNO || ':' || COALESCE(NREG, '-') AS R "
                     "FROM ELENCO_CHIUSURE_CASSA(11) ORDER BY DATDOC)"),
              "2024-05-02:1:15.50:12,2024-05-03:0:7.00:-");
    Esegui({"DELETE FROM PN WHERE ID_PN = 40"});
    EXPECT_EQ(Valore("SELECT STATO FROM ELENCO_CHIUSURE_CASSA(11) WHERE DATDOC = '2024-05-02'"), "-1");
    EXPECT_EQ(Valore("SELECT NUMERO_SC || '|' || TOTALE_DOC || '|' || TOTALE_RIGHE || '|' || TOTALE_CASSA || '|' || SCONTRINI_CASSA "
                     "FROM CTRL_IMPORTI('2024-05-02')"),
              "2|15.50|15.00|15.50|2");
    EXPECT_EQ(Valore("SELECT ID_CAT || '|' || IMPORTO FROM CTRL_CATEGORIE('2024-05-02')"), "0|15.00");
}

// Only a change from one price to another goes to the till (its list only) and the shop.
TEST_F(Versioni625, PriceChangesFlagTheTillAndTheShop) {
    Esegui({"INSERT INTO AAA (ID_AAA, DES, ID_M) VALUES (1, 'Vite', 1)",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, CLIENTE) VALUES (901, 'Cassa', 1, -1) "
            "MATCHING (ID_LISTINO)",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, CLIENTE) VALUES (902, 'Ingrosso', 0, -1) "
            "MATCHING (ID_LISTINO)"});
    struct Caso {
        int listino;
        const char* prima;
        const char* dopo;
        const char* flag;  // CASSA|ECOM afterwards
    };
    const Caso casi[] = {{901, "NULL", "12", "0|0"}, {901, "10", "12", "1|1"}, {902, "10", "12", "0|1"},
                         {901, "12", "12", "0|0"},   {901, "12", "NULL", "0|0"}};
    for (const auto& c : casi) {
        SCOPED_TRACE(std::to_string(c.listino) + ": " + c.prima + " -> " + c.dopo);
        const std::string l = std::to_string(c.listino);
        Esegui({"DELETE FROM LISTINI_AAA WHERE ID_AAA = 1",
                "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 1, " + l + ", " + c.prima + ")",
                "UPDATE AAA SET CASSA = 0, ECOM = 0 WHERE ID_AAA = 1"});
        Esegui({std::string("UPDATE LISTINI_AAA SET LISTINO = ") + c.dopo + " WHERE ID_LAAA = 9001"});
        EXPECT_EQ(Valore("SELECT CASSA || '|' || ECOM FROM AAA WHERE ID_AAA = 1"), c.flag);
    }
}
