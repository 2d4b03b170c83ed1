// Reference rows: a company database that climbed from the schema before the
// ladder to the program's version holds the same rows as the template, in every
// table that a data file, a ladder step or an instruction writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/admin/U_DatiRiferimento.h"
#include "app/admin/tests/AdminFixture.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zelvora::test;

// The tables the sources write rows into: the data scripts of the schema, the
// ladder's step table and routines, the instruction file.
std::set<std::string> TabelleScritte() {
    const fs::path schema = ZEL_SCHEMA_DIR;
    std::vector<fs::path> fonti{schema / "90_data.sql", schema / "91_ricerche.sql", schema / "bil_layout.sql",
                                schema / "aggdb" / "aggdb.zelagg", schema / ".." / "U_FAggDBPassi.cpp",
                                schema / ".." / "U_FAggDB.cpp"};
    for (const auto& e : fs::directory_iterator(schema / "scala"))
        if (e.path().extension() == ".zelscala") fonti.push_back(e.path());
    static const std::regex scrive(R"((?:INSERT\s+INTO|UPDATE\s+OR\s+INSERT\s+INTO|UPDATE|DELETE\s+FROM|@dati)\s+([A-Z][A-Z0-9_]*)\b)",
                                   std::regex::icase);
    std::set<std::string> out;
    for (const auto& f : fonti) {
        const std::string testo = LeggiFile(f);
        EXPECT_FALSE(testo.empty()) << f;
        for (std::sregex_iterator it(testo.begin(), testo.end(), scrive), fine; it != fine; ++it) {
            std::string t = (*it)[1];
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            out.insert(t);
        }
    }
    return out;
}

struct Colonna {
    std::string nome;
    bool confronta;  // stamps of the moment (DATA_MOD) and blobs are left out
};

// The user tables of a database with their columns, in position order.
std::map<std::string, std::vector<Colonna>> Tabelle(const fs::path& db) {
    zel::db::Connection c(Params(db));
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr,
                          "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF "
                          "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                          "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                          "WHERE R.RDB$SYSTEM_FLAG = 0 AND R.RDB$VIEW_BLR IS NULL ORDER BY 1, RF.RDB$FIELD_POSITION");
    std::map<std::string, std::vector<Colonna>> out;
    while (st.Next()) out[st.GetString(0)].push_back({st.GetString(1), st.GetInt(2) != 261 && st.GetInt(2) != 35});
    st.CloseCursor();
    tr.Commit();
    return out;
}

// The rows of a table as sorted texts of every compared column.
std::vector<std::string> Righe(const fs::path& db, const std::string& tabella, const std::vector<Colonna>& colonne) {
    std::string elenco;
    for (const auto& c : colonne)
        if (c.confronta) elenco += (elenco.empty() ? "\"" : ", \"") + c.nome + "\"";
    std::vector<std::string> out;
    if (elenco.empty()) return out;
    zel::db::Connection conn(Params(db));
    zel::db::Transaction tr(conn, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, "SELECT " + elenco + " FROM \"" + tabella + "\"");
    while (st.Next()) {
        std::string r;
        for (int i = 0; i < st.FieldCount(); ++i)
            r += st.Field(i).name + "=" + (st.IsNull(i) ? std::string("<null>") : st.GetString(i)) + (i + 1 < st.FieldCount() ? " | " : "");
        out.push_back(r);
    }
    st.CloseCursor();
    tr.Commit();
    std::sort(out.begin(), out.end());
    return out;
}

std::string Scalare(const fs::path& db, const std::string& sql) { return zelvora::test::Scalare(db, sql); }

TEST(RigheRiferimento, ClimbedDatabaseHoldsTheTemplatesRowsAndNamedKeys) {
    Azienda az;
    CreaDatabase(az.Db(0), SchemaBase());
    const auto msg = AllaVersioneProgramma(az);
    ASSERT_TRUE(msg.empty()) << msg.front();
    ASSERT_EQ(Versione(az.Db(0)), std::to_string(VersioneProgramma));
    zel::testing::CompanyCopy modello;
    const fs::path salita = az.Db(0), az0 = modello.DbFile(0);

    const auto tabelle = Tabelle(az0);
    const auto scritte = TabelleScritte();
    int confrontate = 0;
    // The balance-sheet layout is left out: a later step swaps two lines of the layout
    // that the ladder loads from the very file the template is built from.
    const std::set<std::string> aParte{"BIL", "BIL_DES"};
    for (const auto& t : scritte) {
        if (aParte.count(t)) continue;
        auto it = tabelle.find(t);
        if (it == tabelle.end()) continue;  // a view, a name in a comment, a table a later step dropped
        ++confrontate;
        const auto a = Righe(az0, t, it->second), b = Righe(salita, t, it->second);
        std::vector<std::string> soloModello, soloSalita;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(soloModello));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(soloSalita));
        std::string testo;
        for (std::size_t i = 0; i < soloModello.size() && i < 5; ++i) testo += "- " + soloModello[i] + "\n";
        for (std::size_t i = 0; i < soloSalita.size() && i < 5; ++i) testo += "+ " + soloSalita[i] + "\n";
        EXPECT_TRUE(soloModello.empty() && soloSalita.empty())
            << t << ": " << soloModello.size() << " rows only in the template, " << soloSalita.size()
            << " only in the climbed database (- template, + climbed)\n" << testo;
    }
    EXPECT_GT(confrontate, 40) << "the tables written by the sources were not found";

    // The keys that settings and the posting name, on both roads.
    const struct {
        const char* sql;
        const char* atteso;
    } chiavi[] = {
        {"SELECT NOMEDOC || '/' || ID_TIPODOC FROM NOMEDOC WHERE ID_NOMEDOC = (SELECT CAST(VARIE AS INTEGER) FROM APP WHERE ID = 0)", "DDT/0"},
        {"SELECT NOMEDOC || '/' || ID_TIPODOC FROM NOMEDOC WHERE ID_NOMEDOC = 1", "DDT/0"},
        {"SELECT NOMEDOC || '/' || ID_TIPODOC || '/' || COD_TD FROM NOMEDOC WHERE ID_NOMEDOC = 10", "Fattura/2/TD01"},
        {"SELECT NOMEDOC || '/' || ID_TIPODOC FROM NOMEDOC WHERE ID_NOMEDOC = 38", "Ordine cliente/6"},
        {"SELECT NOMEDOC || '/' || ID_TIPODOC FROM NOMEDOC WHERE ID_NOMEDOC = (SELECT CAST(VARIE AS INTEGER) FROM APP WHERE ID = 42)", "Ordine fornitore/8"},
        {"SELECT F.NOMEDOC FROM NOMEDOC D JOIN NOMEDOC F ON F.ID_NOMEDOC = D.ID_FATTURA WHERE D.ID_NOMEDOC = 1", "Fattura differita"},
        {"SELECT N.ID_NUM FROM NOMEDOC D JOIN NUMERAZIONE N ON N.ID_NUM = D.ID_NUM WHERE D.NOMEDOC = 'Reg.Cassa'", "9"},
        {"SELECT DESCON || '/' || SOGG || '/' || REIVA FROM CAUS WHERE ID_CAUS = 1", "Fattura di vendita/0/1"},
        {"SELECT LIST(TRIM(CCO) || ' ' || DA, ', ') FROM (SELECT CCO, DA FROM CAUSCOL WHERE ID_CAUS = 1 ORDER BY ID_CAUSCOL)",
         "3000xx D, 900101 A, 250101 A"},
        {"SELECT COUNT(*) FROM NOMEDOC N JOIN CAUS C ON C.ID_CAUS = N.ID_CAUS WHERE N.ID_TIPODOC IN (2, 10) AND C.ID_CAUS = 1", "2"},
        {"SELECT C.DESCON || ' ' || C.ACC FROM NOMEDOC N JOIN CAUS C ON C.ID_CAUS = N.ID_CAUS WHERE N.ID_TIPODOC = 4", "Nota di credito 1"},
        {"SELECT IV_A || ' ' || ALIVA FROM IVA WHERE ID_IVA = (SELECT CAST(VARIE AS INTEGER) FROM APP WHERE ID = 51)", "Iva 22% 22.000"},
        {"SELECT ALIVA FROM IVA WHERE ID_IVA = 1", "22.000"},
        {"SELECT LIST(TIVA, ',') FROM (SELECT CAST(TIVA AS INTEGER) AS TIVA FROM IVA WHERE ALIVA = 0 ORDER BY TIVA)", "1,3,9,10"},
        {"SELECT PAGAME FROM PAGAMEN WHERE ID_PAG = 1", "Rimessa diretta"},
        {"SELECT COUNT(*) FROM PAGAMEN WHERE TESTBAN = 1", "1"},
        {"SELECT DIVISA FROM VALUTE WHERE ID_VAL = 1", "EUR"},
        {"SELECT COUNT(*) FROM NOME_LISTINI WHERE ID_LISTINO = 1", "1"},
        {"SELECT CAUSALE_TRASPORTO || ' ' || SF FROM CT WHERE ID_CT = 1", "Vendita 1"},
        {"SELECT COUNT(*) FROM SPESE_FATTURA WHERE ID_SPESE_FATTURA BETWEEN 1 AND 3", "3"},
        {"SELECT TIPO FROM UM WHERE UM = 'KG'", "1"},
        {"SELECT ID_PAG || ' ' || ID_LISTINO || ' ' || ID_VAL FROM CCC_DEFAULT", "1 1 1"},
        {"SELECT LIST(ID_TIPODOC, ',') FROM (SELECT ID_TIPODOC FROM TIPODOC WHERE DA = 1 ORDER BY 1)", "0,1,2,4,5,6,7,13,14,15"},
        {"SELECT LIST(ID_TIPODOC, ',') FROM (SELECT ID_TIPODOC FROM TIPODOC WHERE SF = 1 ORDER BY 1)", "0,13"},
        {"SELECT COUNT(*) FROM NOMEDOC WHERE NCOPIE IS NULL", "0"},
        // new rows take keys after the explicit ones
        {"SELECT TRIM(IIF(GEN_ID(G_NOMEDOC, 0) >= (SELECT MAX(ID_NOMEDOC) FROM NOMEDOC), 'ok', 'behind')) FROM RDB$DATABASE", "ok"},
        {"SELECT TRIM(IIF(GEN_ID(G_NUM, 0) >= 9 AND GEN_ID(G_CAUS, 0) >= (SELECT MAX(ID_CAUS) FROM CAUS) AND GEN_ID(G_IVA, 0) >= 14, "
         "'ok', 'behind')) FROM RDB$DATABASE",
         "ok"},
    };
    for (const auto& c : chiavi)
        for (const auto& db : {az0, salita}) EXPECT_EQ(Scalare(db, c.sql), c.atteso) << c.sql << "\n" << db;
}

// Every name's report is a template the program ships, in the folder of its type
// ("NN-..."); a name carried from the old ladder keeps its old file name.
TEST(RigheRiferimento, NamesPrintWithTheShippedTemplates) {
    zel::testing::CompanyCopy modello;
    const fs::path report = zel::testing::CompanyTemplateDir() / "Report";
    zel::db::Connection c(Params(modello.DbFile(0)));
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, "SELECT NOMEDOC, ID_TIPODOC, TRIM(REPORT), TRIM(REPORT_MAIL) FROM NOMEDOC WHERE REPORT IS NOT NULL "
                              "AND REPORT NOT LIKE '%.fr3'");
    int n = 0;
    while (st.Next()) {
        ++n;
        const int tipo = st.GetInt(1);
        const std::string prefisso = (tipo < 10 ? "0" : "") + std::to_string(tipo) + "-";
        bool trovato = false;
        for (const auto& e : fs::directory_iterator(report))
            if (e.path().filename().string().rfind(prefisso, 0) == 0) trovato = fs::is_regular_file(e.path() / st.GetString(2));
        EXPECT_TRUE(trovato) << st.GetString(0) << ": " << prefisso << "*/" << st.GetString(2);
        EXPECT_EQ(st.GetString(3), st.GetString(2)) << st.GetString(0);
    }
    st.CloseCursor();
    tr.Commit();
    EXPECT_GE(n, 1);
}

// Every row of the reference data is in the template as the file states it (each
// cell it gives), its children in order under their parent: the file is the
// template's whole reference set.
TEST(RigheRiferimento, TheTemplateHoldsEveryRowOfTheReferenceData) {
    const auto tabelle = LeggiDatiRiferimento(LeggiFile(fs::path(ZEL_SCHEMA_DIR) / "aggdb" / "riferimento.zeldati"),
                                              "riferimento.zeldati");
    zel::testing::CompanyCopy modello;
    zel::db::Connection c(Params(modello.DbFile(0)));
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    int righe = 0;
    for (const auto& t : tabelle) {
        for (const auto& r : t.righe) {
            std::string dove;
            zel::db::Params p;
            for (std::size_t i = 0; i < t.colonne.size(); ++i) {
                if (!r.valori[i]) continue;
                const std::string n = "P" + std::to_string(i);
                dove += std::string(dove.empty() ? "" : " AND ") + t.colonne[i] + " = :" + n;
                p.push_back({n, *r.valori[i]});
            }
            zel::db::Statement st(tr, "SELECT COUNT(*) FROM " + t.nome + " WHERE " + dove);
            for (const auto& [k, v] : p) st.Set(k, v);
            ASSERT_TRUE(st.Next());
            EXPECT_GE(st.GetInt64(0), 1) << t.nome << " row of line " << r.riga << " is not in the template as stated";
            ++righe;
        }
        if (t.padre.empty()) continue;
        // The children in the file's order are the parent's rows in key order.
        std::map<std::string, std::vector<std::string>> attese;
        for (const auto& r : t.righe) attese[*t.Valore(r, t.colonnaPadre)].push_back(t.Valore(r, "CCO").value_or(""));
        for (const auto& [padre, conti] : attese) {
            zel::db::Statement st(tr, "SELECT TRIM(CCO) FROM " + t.nome + " WHERE " + t.colonnaPadre + " = :P ORDER BY ID_" + t.nome);
            st.Set("P", padre);
            std::vector<std::string> v;
            while (st.Next()) v.push_back(st.IsNull(0) ? "" : st.GetString(0));
            EXPECT_EQ(v, conti) << t.nome << " of " << padre;
        }
    }
    EXPECT_GT(righe, 0);
}

// A firm's own rows are never touched: a table holding the firm's own rows gets
// none of the template's day-one rows, only those the program names by key (when
// what they point at is there); a row of an earlier day-one set that the firm
// deleted does not come back; an empty column of a template row is filled, a set
// one stays. A second run adds nothing.
TEST(RigheRiferimento, AFirmsOwnRowsStayAsTheyAre) {
    zel::testing::CompanyCopy copia;
    const fs::path db = copia.DbFile(0);
    {
        zel::db::Connection c(Params(db));
        zel::db::Transaction tr(c);
        for (const char* s : {"DELETE FROM NOMEDOC WHERE ID_NOMEDOC NOT IN (41, 42)",
                              "DELETE FROM NUMERAZIONE WHERE NOME <> 'Riepilogo Scontrini'",
                              "INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME) VALUES (100, 7, 'Mie fatture')",
                              "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM) VALUES (100, 'Mia fattura', 2, 100)",
                              "UPDATE IVA SET ALIVA = 21 WHERE ID_IVA = 7", "DELETE FROM PAGAMEN WHERE ID_PAG > 1",
                              "UPDATE PAGAMEN SET ID_CAUS_CLIENTE = NULL, ID_CAUS_FORNITORE = 2 WHERE ID_PAG = 1",
                              "DELETE FROM PDC_IT WHERE CCO IN ('000000', '420001', '910000', '250201')",
                              "INSERT INTO PDC_IT (CCO, DES) VALUES ('580100', 'Ricavi della bottega')",
                              "DELETE FROM CAUS WHERE ID_CAUS IN (5, 6)",
                              "UPDATE ZELVORA SET BOLLO = 16, BOLLO_SOGLIA = 100, BOLLO_ID_IVA = 12, BOLLO_CCO = '250101', "
                              "BOLLO_DES = 'Marca' WHERE ID = 1",
                              "UPDATE REGISTRI_IVA SET P_NPROT = NULL WHERE ID_REG IN (1, 2)",
                              "UPDATE REGISTRI_IVA SET P_NPROT = 1 WHERE ID_REG = 3",
                              "UPDATE APP SET VARIE = '313' WHERE ID = 41"})
            tr.Execute(s);
        tr.Commit();
    }
    const struct {
        const char* sql;
        const char* atteso;
    } casi[] = {
        // names: the till's (named, with its named series) comes back; the default
        // document's and the supplier order's do not, their invoice and series are gone
        {"SELECT LIST(NOMEDOC, ',') FROM (SELECT NOMEDOC FROM NOMEDOC ORDER BY ID_NOMEDOC)",
         "Cassa,Reg.Cassa,Riepilogo scontrini,Mia fattura"},
        // series: the till's and the production's, which settings name, come back
        {"SELECT LIST(NOME, ',') FROM (SELECT NOME FROM NUMERAZIONE ORDER BY ID_NUM)",
         "Riepilogo Scontrini,Cassa,Produzione,Mie fatture"},
        {"SELECT TRIM(VARIE) FROM APP WHERE ID = 76", "12"},
        {"SELECT ALIVA FROM IVA WHERE ID_IVA = 7", "21.000"},
        {"SELECT COUNT(*) FROM PAGAMEN", "1"},
        {"SELECT ID_CAUS_CLIENTE || ' ' || ID_CAUS_FORNITORE FROM PAGAMEN WHERE ID_PAG = 1", "8 2"},
        // the chart holds an account of the firm's: only the named accounts come back
        {"SELECT LIST(CCO, ',') FROM (SELECT TRIM(CCO) AS CCO FROM PDC_IT WHERE CCO IN ('000000', '420001', '910000', "
         "'250201', '580100') ORDER BY CCO)",
         "000000,420001,580100"},
        // causals: the closing's is named, the purchase invoice is day-one in a table of the template's only
        {"SELECT LIST(ID_CAUS || ' ' || DESCON, ',') FROM (SELECT ID_CAUS, DESCON FROM CAUS WHERE ID_CAUS IN (5, 6) ORDER BY 1)",
         "5 Chiusura e apertura dei conti,6 Fattura di acquisto"},
        {"SELECT COUNT(*) FROM CAUSCOL WHERE ID_CAUS = 6", "3"},
        {"SELECT COUNT(*) FROM SPESE", "7"},
        // registers: an empty protocol register becomes the register's own; the takings
        // the firm numbers on the sales protocol stay there
        {"SELECT LIST(ID_REG || ' ' || P_NPROT, ',') FROM (SELECT ID_REG, P_NPROT FROM REGISTRI_IVA ORDER BY ID_REG)",
         "1 1,2 2,3 1"},
        {"SELECT BOLLO || ' ' || BOLLO_SOGLIA || ' ' || BOLLO_ID_IVA || ' ' || BOLLO_CCO || ' ' || BOLLO_DES FROM ZELVORA "
         "WHERE ID = 1",
         "16.0000 100.0000 12 250101 Marca"},
    };
    for (int giro = 1; giro <= 2; ++giro) {
        Azienda az;  // the instruction file again, through the program's own driver
        fs::create_directories(az.Db(0).parent_path());
        fs::copy_file(db, az.Db(0));
        const auto msg = AllaVersioneProgramma(az);
        ASSERT_TRUE(msg.empty()) << msg.front();
        for (const auto& c : casi) EXPECT_EQ(Scalare(az.Db(0), c.sql), c.atteso) << "run " << giro << ": " << c.sql;
        if (giro == 1) {
            fs::remove(db);
            fs::copy_file(az.Db(0), db);
            zel::db::Connection c(Params(db));
            zel::db::Transaction tr(c);
            tr.Execute("UPDATE APP SET VARIE = '313' WHERE ID = 41");
            tr.Commit();
        }
    }
}

}  // namespace
}  // namespace zelvora
