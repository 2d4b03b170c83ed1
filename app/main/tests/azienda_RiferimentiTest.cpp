// The template company holds every reference row the program names or defaults to:
// the keys of U_RiferimentiAzienda.h, the defaults of the settings as the program's
// own settings objects read them on the template, the causals the names, terms,
// registers and asset postings point at (each able to post what it is for), a
// classification for every account, and a report template for every area a window
// opens. Each failure names what the template lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "app/journal/U_GenPagamenti.h"
#include "app/journal/U_ImportaDocumentiMelvani.h"
#include "app/journal/U_importaQuilvane.h"
#include "app/pos/U_Corrispettivi.h"
#include "app/pos/U_RegCassaModello.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/records/U_RegolePagamentiIva.h"
#include "app/vat/S_Chiusura.h"
#include "app/vat/U_CespitiVendita.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

class Riferimenti : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        const auto p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        amb.Dati = &dati;
        amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // The installation's settings over the copy: company 1 of its data root.
        fs::create_directories(Company().DataRoot() / "Res");
        std::ofstream(Company().DataRoot() / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        TAmbienteVarGlob a;
        a.MessaggioAttenzione = amb.Avviso;
        a.ChiudiConnessione = [this] { dati.Close(); };
        g = std::make_unique<TVarGlob>(Company().DataRoot().string(), a);
        amb.VarGlob = g.get();
    }
    void TearDown() override {
        dati.Close();
        CompanyTest::TearDown();
    }
    long Conta(const std::string& sql, const zel::db::Params& p = {}) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        for (const auto& [k, v] : p) st.Set(k, v);
        return st.Next() ? static_cast<long>(st.GetInt64(0)) : 0;
    }
    // Keys of `sql` (one integer column) as a list.
    std::vector<int> Chiavi(const std::string& sql) {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        std::vector<int> v;
        while (st.Next()) v.push_back(st.IsNull(0) ? 0 : st.GetInt(0));
        return v;
    }
    TSQLConnection dati;
    std::unique_ptr<TVarGlob> g;
    TAmbienteDati amb;
    std::vector<std::string> avvisi;
};

TEST_F(Riferimenti, TheTemplateHoldsEveryKeyTheProgramNames) {
    for (int c : {CausaleFatturaVendita, CausaleChiusureAperture, CausaleIncassoRipiego, CausalePagamentoRipiego})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = :C", {{"C", c}}), 1) << "causal " << c;
    for (const char* c : {ContoPerditeProfitti, ContoBilancioApertura, ContoBilancioChiusura, ContoUtiliPortatiANuovo,
                          ContoUtileEsercizio, ContoPerditaEsercizio, kContoRitenuteDaVersare, GruppoClienti, GruppoFornitori})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM PDC_IT WHERE CCO = :C", {{"C", c}}), 1) << "account " << c;
    for (int i : {IvaScontrino, kIvaArticolo})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM IVA WHERE ID_IVA = :I", {{"I", i}}), 1) << "VAT " << i;
    // The school-fee import invoices under a name of its own.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOMEDOC N JOIN TIPODOC T ON T.ID_TIPODOC = N.ID_TIPODOC "
                    "WHERE N.ID_NOMEDOC = :N AND T.PN = 1 AND N.ID_NUM > 0",
                    {{"N", kNomeDocQuilvane}}),
              1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM CODICI_DI_CARICA WHERE ID_CODICI_DI_CARICA = :K", {{"K", CodiceCaricaProposto}}),
              1)
        << "declarant's role " << CodiceCaricaProposto;
    // A name is read with its type: every name's type is there, and the self-invoice's
    // (16), which the names the program writes at its first start take.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOMEDOC N WHERE NOT EXISTS (SELECT 1 FROM TIPODOC T "
                    "WHERE T.ID_TIPODOC = N.ID_TIPODOC)"),
              0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TIPODOC WHERE ID_TIPODOC = 16"), 1) << "self-invoice type";
    for (int k = 1; k <= TipiIncassoFissi; ++k)
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM TIPO_INCASSO WHERE ID_TIPO_INCASSO = :K AND CCO <> ''", {{"K", k}}), 1)
            << "payment kind " << k;
    // The closing and the opening post under causal 5 without refusing.
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    EXPECT_EQ(CausaleChiusureMancante(tr), "");
}

// The settings' defaults and the values the template stores, read by the program's
// own settings objects: each names a row that is there and fit for its use.
TEST_F(Riferimenti, EverySettingNamesARowFitForItsUse) {
    TVariabiliDB v(amb);
    // A new company's first load asks the fiscal year's start, as the program does.
    v.ChiediInizioEsercizio = [] { return std::optional<zel::TDateTime>(zel::EncodeDate(2026, 1, 1)); };
    v.CaricaValori();
    zel::testing::TempDir postazione;  // a workstation with no settings file: every default
    TVariabiliINI ini(postazione.Path().string());
    const struct {
        const char* nome;
        int valore;
        const char* sql;  // must count 1
    } casi[] = {
        {"IvaDefault", v.IvaDefault(), "SELECT COUNT(*) FROM IVA WHERE ID_IVA = :K AND COALESCE(D, 0) = 0"},
        {"DocumentoDefault", v.DocumentoDefault(), "SELECT COUNT(*) FROM NOMEDOC WHERE ID_NOMEDOC = :K"},
        {"ListinoDefault", v.ListinoDefault(), "SELECT COUNT(*) FROM NOME_LISTINI WHERE ID_LISTINO = :K"},
        {"DOC_FOR", v.DOC_FOR(), "SELECT COUNT(*) FROM NOMEDOC WHERE ID_NOMEDOC = :K AND ID_TIPODOC = 8"},
        {"Pagamento_NC", v.Pagamento_NC(), "SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = :K AND SOGG = 0 AND TINC_PAG = 1"},
        {"Incasso_NC", v.Incasso_NC(), "SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = :K AND SOGG = 1 AND TINC_PAG = 1"},
        {"CausaleRiba", v.CausaleRiba(), "SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = :K AND SOGG = 0 AND TINC_PAG = 1"},
        {"ID_DocCassa", ini.ID_DocCassa(), "SELECT COUNT(*) FROM NOMEDOC WHERE ID_NOMEDOC = :K AND ID_TIPODOC = 11"},
        {"NProduzione", v.NProduzione(), "SELECT COUNT(*) FROM NUMERAZIONE WHERE ID_NUM = :K"},
        // One of the names the order sheet import offers.
        {"PluginTR", ini.PluginTR(),
         "SELECT COUNT(*) FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = N.ID_NUM "
         "WHERE N.ID_NOMEDOC = :K AND N.ID_TIPODOC NOT IN (8, 10, 11, 12) AND U.NUM > 0"},
    };
    for (const auto& c : casi) EXPECT_EQ(Conta(c.sql, {{"K", c.valore}}), 1) << c.nome << " = " << c.valore;
    // The invoice list import's defaults.
    const TImpostazioniMelvani m;
    for (const std::string& c : {m.CCO_IMPONIBILE, m.CCO_BOLLO})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM PDC_IT WHERE CCO = :K", {{"K", c}}), 1) << "Melvani account " << c;
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM CAUS WHERE ID_CAUS = :K AND SOGG = 0 AND REIVA > 0", {{"K", m.ID_CAUS}}), 1);
    for (int i : {m.ID_IVA_IMPONIBILE, m.ID_IVA_BOLLO})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM IVA WHERE ID_IVA = :K", {{"K", i}}), 1) << "Melvani VAT " << i;
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    EXPECT_TRUE(CausaleIncassoPagamento(tr, v.CausaleRiba(), 0));
    EXPECT_EQ(RifiutoRegistratore(tr, ini.ID_DocCassa()), "");
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// The VAT settlement carries a period's debt up to the minimum payment of 25,82 into
// the next period and adds 1 % interest to a quarter's, on the template's options row
// and on one the program makes anew.
TEST_F(Riferimenti, TheSettlementKnowsTheMinimumPaymentAndTheQuarterlyInterest) {
    TAmbienteRecord rec;
    rec.Dati = &dati;
    const zel::Currency minimo = zel::Currency::Parse("25.82"), interessi = zel::Currency::Parse("1");
    EXPECT_EQ(TOpzIva(rec).FMAX_IVA_DEBITO, minimo);
    EXPECT_EQ(TOpzIva(rec).FPERC_INTERESSI_TRI, interessi);
    {
        zel::db::Transaction tr(Db());
        tr.Execute("DELETE FROM REGISTRI_IVA_OPZIONI");
        tr.Commit();
    }
    EXPECT_EQ(TOpzIva(rec).FMAX_IVA_DEBITO, minimo);
    EXPECT_EQ(TOpzIva(rec).FPERC_INTERESSI_TRI, interessi);
}

// What names, terms, registers, the customers' defaults and the asset postings point
// at is there and can post what it is for.
TEST_F(Riferimenti, EveryPostingFindsItsCausalAndTheCausalsItsAccounts) {
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    // A name whose type posts has a causal of three rows, clients', sales' and VAT's.
    for (int n : Chiavi("SELECT N.ID_NOMEDOC FROM NOMEDOC N JOIN TIPODOC T ON T.ID_TIPODOC = N.ID_TIPODOC WHERE T.PN = 1"))
        EXPECT_GE(Conta("SELECT COUNT(*) FROM CAUSCOL L JOIN NOMEDOC N ON N.ID_CAUS = L.ID_CAUS WHERE N.ID_NOMEDOC = :N",
                        {{"N", n}}),
                  3)
            << "document name " << n;
    // Every name has its series.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM NOMEDOC N WHERE N.ID_TIPODOC <> 12 AND NOT EXISTS (SELECT 1 FROM NUMERAZIONE U "
                    "WHERE U.ID_NUM = N.ID_NUM)"),
              0);
    // Every VAT register a causal posts to has a protocol register, which the final prints go by.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM REGISTRI_IVA R WHERE EXISTS (SELECT 1 FROM CAUS C WHERE C.REIVA = R.ID_REG) "
                    "AND NOT EXISTS (SELECT 1 FROM REGISTRI_IVA P WHERE P.ID_REG = R.P_NPROT)"),
              0);
    // The tills' registers post their takings.
    for (int n : Chiavi("SELECT ID_NOMEDOC FROM NOMEDOC WHERE ID_TIPODOC = 11")) {
        EXPECT_EQ(RifiutoRegistratore(tr, n), "") << "till " << n;
        const std::vector<int> c = Chiavi("SELECT COALESCE(ID_CAUS, 0) FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(n));
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(CausaleCorrispettiviIncompleta(tr, c[0], "x"), "") << "till " << n;
    }
    // Every payment term collects and pays with causals that do.
    {
        zel::db::Statement st(tr, "SELECT ID_PAG, COALESCE(ID_CAUS_CLIENTE, 0), COALESCE(ID_CAUS_FORNITORE, 0) FROM PAGAMEN");
        int n = 0;
        while (st.Next()) {
            ++n;
            EXPECT_TRUE(CausaleIncassoPagamento(tr, st.GetInt(1), 0)) << "payment term " << st.GetInt(0);
            EXPECT_TRUE(CausaleIncassoPagamento(tr, st.GetInt(2), 1)) << "payment term " << st.GetInt(0);
        }
        EXPECT_GT(n, 0);
    }
    // Every account a causal, a payment kind, a category or an expense names is in the chart.
    for (const char* sql : {"SELECT CCO FROM CAUSCOL", "SELECT CCO FROM TIPO_INCASSO", "SELECT CCO FROM SPESE_FATTURA",
                            "SELECT BOLLO_CCO FROM ZELVORA", "SELECT CODCONTO FROM CCC_DEFAULT",
                            "SELECT CCO_CONTOCESPITE FROM CATCESPITI", "SELECT CCO_CONTOAMMORTAMENTO FROM CATCESPITI",
                            "SELECT CCO_CONTOFONDOAMM FROM CATCESPITI", "SELECT CCO_PLUS FROM CATCESPITI",
                            "SELECT CCO_MINUS FROM CATCESPITI", "SELECT CCO_CATEGORIA FROM CATCESPITI"}) {
        zel::db::Statement st(tr, std::string("SELECT LIST(DISTINCT TRIM(X.CCO)) FROM (") + sql +
                                      ") X (CCO) WHERE COALESCE(TRIM(X.CCO), '') <> '' AND NOT EXISTS (SELECT 1 FROM PDC_IT P "
                                      "WHERE P.CCO = X.CCO)");
        ASSERT_TRUE(st.Next());
        EXPECT_TRUE(st.IsNull(0)) << sql << ": " << st.GetString(0);
    }
    // The customers' defaults name rows that are there.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM CCC_DEFAULT D WHERE EXISTS (SELECT 1 FROM IVA I WHERE I.ID_IVA = D.ID_IVA) AND "
                    "EXISTS (SELECT 1 FROM PAGAMEN P WHERE P.ID_PAG = D.ID_PAG) AND EXISTS (SELECT 1 FROM NOME_LISTINI L "
                    "WHERE L.ID_LISTINO = D.ID_LISTINO) AND EXISTS (SELECT 1 FROM VALUTE V WHERE V.ID_VAL = D.ID_VAL)"),
              1);
    // A new item and a new document row take a VAT code that is there.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM AAA_DEFAULT D JOIN IVA I ON I.ID_IVA = D.ID_IVA WHERE D.ID_AAA_DEFAULT = 1 "
                    "AND COALESCE(I.D, 0) = 0"),
              1);
    // Received invoices and credit notes book on a purchase register.
    for (const char* td : {"TD01", "TD04"})
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM XML_IMPORT X JOIN CAUS C ON C.ID_CAUS = X.ID_CAUS JOIN REGISTRI_IVA R ON "
                        "R.ID_REG = C.REIVA WHERE X.COD_TD = :T AND X.SOGG = 0 AND C.SOGG = 1 AND R.TIPO = 1",
                        {{"T", td}}),
                  1)
            << td;
    // The asset sale finds the causal of each of its postings.
    EXPECT_NO_THROW(LeggiCausaliCespiti(tr));
    // Every account of the chart has a nature of its own: the year-end's system
    // accounts are order accounts, the results of the year close by their balance.
    {
        zel::db::Statement st(tr, "SELECT LIST(TRIM(P.CCO)) FROM PDC_IT P, NATURA_CONTO(P.CCO) N WHERE CHAR_LENGTH(TRIM(P.CCO)) "
                                  "= 6 AND N.NATURA = 'S' AND P.CCO NOT IN (:U, :P)");
        st.Set("U", ContoUtileEsercizio).Set("P", ContoPerditaEsercizio);
        ASSERT_TRUE(st.Next());
        EXPECT_TRUE(st.IsNull(0)) << "accounts classified nowhere: " << st.GetString(0);
    }
}

// Every report area a window opens, and the area of every document name's type, has
// a template in the template company's report folder.
TEST_F(Riferimenti, EveryReportAreaAWindowOpensHasItsTemplates) {
    std::set<std::string> aree;
    static const std::regex apre(R"re((?:ApriStampa|StampaDalNavigatore|CaricaReport)\s*\(\s*"(\d\d)")re");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ZEL_SOURCE_DIR) / "app")) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp" || e.path().string().find("/tests/") != std::string::npos)
            continue;
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string testo = ss.str();
        for (std::sregex_iterator i(testo.begin(), testo.end(), apre), f; i != f; ++i) aree.insert((*i)[1]);
    }
    EXPECT_TRUE(aree.count("31") && aree.count("39") && aree.count("49")) << "the windows' areas were not found";
    for (int t : Chiavi("SELECT DISTINCT ID_TIPODOC FROM NOMEDOC")) aree.insert((t < 10 ? "0" : "") + std::to_string(t));
    const fs::path report = zel::testing::CompanyTemplateDir() / "Report";
    for (const std::string& a : aree) {
        int modelli = 0;
        for (const auto& d : fs::directory_iterator(report))
            if (d.is_directory() && d.path().filename().string().rfind(a + "-", 0) == 0)
                for (const auto& f : fs::directory_iterator(d.path())) modelli += f.path().extension() == ".zrp";
        EXPECT_GT(modelli, 0) << "report area " << a;
    }
}

}  // namespace
