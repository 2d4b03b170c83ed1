// The reference-data tables and their guarded statements, on a scratch database:
// what a table gets by the kind of its rows and what it already holds.
#include <gtest/gtest.h>

#include "app/admin/U_AggDBSorgente.h"
#include "app/admin/U_DatiRiferimento.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/TestDatabase.h"

namespace zelvora {
namespace {

// The trigger hands out ID_RIGA from G_RIGA when an insert leaves it null, and the child rows of
// the data below name no ID_RIGA. Reading RIGA by that key therefore gives the rows in the order
// they were written. SET TERM changes the terminator while the trigger is declared, since its body
// holds semicolons of its own.
constexpr const char* Schema = R"(
CREATE TABLE CAT (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20), CONTO VARCHAR(6), RIF INTEGER);
CREATE TABLE RIGA (ID_RIGA INTEGER NOT NULL PRIMARY KEY, ID INTEGER, TESTO VARCHAR(10));
CREATE SEQUENCE G_RIGA;
CREATE SEQUENCE G_CAT;
SET TERM ^ ;
CREATE TRIGGER RIGA_BI FOR RIGA BEFORE INSERT AS BEGIN IF (NEW.ID_RIGA IS NULL) THEN NEW.ID_RIGA = NEXT VALUE FOR G_RIGA; END^
SET TERM ; ^
)";

// 1 and 2 the day-one set (2 pointing at 1), 3 named, 4 stated elsewhere, 5 of an
// earlier day-one set; the child rows belong to 1 and 4.
constexpr const char* Dati = R"(# test
@tabella CAT chiave ID se NOME unico NOME completa CONTO rif RIF=CAT generatore G_CAT
| ID | NOME   | CONTO | RIF |
| 1  | Uno    | 100   |     |
| 2  | Due    | 200   | 1   |
! 3  | Tre    | 300   |     |
= 4  | Quattro| 400   |     |
@versione 10
| 5  | Cinque | 500   |     |
@tabella RIGA figlia CAT ID
| ID | TESTO |
| 1  | a     |
| 1  | b     |
| 4  | z     |
)";

// The two expected lists use the format of Elenco, so a null column is written "-" and a table
// without rows is the empty string.
struct Caso {
    const char* nome;
    std::vector<std::string> prima;  // what the database holds before
    const char* cat;                 // ID:NOME:CONTO of CAT after, in key order
    const char* righe;               // ID:TESTO of RIGA after, in key order
};

// Flattens a result into one string, columns joined by ":" and rows by ",", so a whole table
// compares in one check. A null becomes "-" to keep it apart from an empty text: the row 9, 'Mia',
// null reads "9:Mia:-". The query needs an ORDER BY, or the string would depend on the order in
// which the engine returns the rows.
std::string Elenco(zel::db::Connection& c, const char* sql) {
    zel::db::Transaction tr(c);
    zel::db::Statement st(tr, sql);
    std::string out;
    while (st.Next()) {
        std::string r;
        for (int i = 0; i < st.FieldCount(); ++i) r += (i ? ":" : "") + (st.IsNull(i) ? std::string("-") : st.GetString(i));
        out += (out.empty() ? "" : ",") + r;
    }
    st.CloseCursor();
    tr.Commit();
    return out;
}

TEST(DatiRiferimento, ATableGetsTheRowsItLacksByTheirKindAndNeverLosesItsOwn) {
    // In the fourth case row 1 holds CONTO '0' and ends with 100, so '0' counts as empty, while
    // the 401 of row 4 stays. Row 1 belongs to the current set, so row 2 still comes but row 5,
    // under @versione 10, does not. In the sixth case 'Tre' sits under key 7: row 3 is left out,
    // and row 7 keeps its null CONTO because the file's 300 belongs to key 3.
    const Caso casi[] = {
        {"an empty table gets the day-one set and the named rows; children go with their parent",
         {},
         "1:Uno:100,2:Due:200,3:Tre:300,5:Cinque:500",
         "1:a,1:b"},
        {"a table with a row of the firm's own gets only the named rows",
         {"INSERT INTO CAT (ID, NOME) VALUES (9, 'Mia')"},
         "3:Tre:300,9:Mia:-",
         ""},
        {"a key the firm took under another name is the firm's; what points at it is not written",
         {"INSERT INTO CAT (ID, NOME) VALUES (1, 'Mia')"},
         "1:Mia:-,3:Tre:300",
         ""},
        {"a row of the file gets its empty column, a set one stays; a table holding one of the current set's still "
         "gets the rest of it, not the earlier set's; a row stated elsewhere gets no children here",
         {"INSERT INTO CAT (ID, NOME, CONTO) VALUES (1, 'Uno', '0')", "INSERT INTO CAT (ID, NOME, CONTO) VALUES (4, 'Quattro', '401')"},
         "1:Uno:100,2:Due:200,3:Tre:300,4:Quattro:401",
         "1:a,1:b"},
        {"a table holding only rows written elsewhere gets every set",
         {"INSERT INTO CAT (ID, NOME) VALUES (4, 'Quattro')"},
         "1:Uno:100,2:Due:200,3:Tre:300,4:Quattro:400,5:Cinque:500",
         "1:a,1:b"},
        {"a name already used under another key is not written twice",
         {"INSERT INTO CAT (ID, NOME) VALUES (7, 'Tre')", "INSERT INTO CAT (ID, NOME) VALUES (4, 'Quattro')"},
         "4:Quattro:400,7:Tre:-",
         ""},
        {"a parent that has children of its own gets none",
         {"INSERT INTO CAT (ID, NOME) VALUES (1, 'Uno')", "INSERT INTO RIGA (ID, TESTO) VALUES (1, 'mia')"},
         "1:Uno:100,2:Due:200,3:Tre:300",
         "1:mia"},
    };
    const auto tabelle = LeggiDatiRiferimento(Dati, "test.zeldati");
    // The statements are built once, without a database, and the same two serve every case: what
    // differs from case to case has to be decided by the SQL when it runs. One statement comes out
    // for each of the two tables.
    const auto istruzioni = IstruzioniRiferimento(tabelle, 20);
    ASSERT_EQ(istruzioni.size(), 2u);
    for (const Caso& c : casi) {
        auto db = zel::testing::TestDatabase::Embedded(Schema);
        {
            // The starting rows are committed first, so the statements find them as data already
            // stored by someone else.
            zel::db::Transaction tr(db.Connection());
            for (const auto& s : c.prima) tr.Execute(s);
            tr.Commit();
        }
        for (int giro = 0; giro < 2; ++giro)  // a second run changes nothing
            for (const auto& s : istruzioni) {
                // Each statement commits before the next one starts, so the child statement works
                // on the parent rows as they were finally stored.
                zel::db::Transaction tr(db.Connection());
                tr.Execute(s);
                tr.Commit();
            }
        EXPECT_EQ(Elenco(db.Connection(), "SELECT ID, NOME, CONTO FROM CAT ORDER BY ID"), c.cat) << c.nome;
        EXPECT_EQ(Elenco(db.Connection(), "SELECT ID, TESTO FROM RIGA ORDER BY ID_RIGA"), c.righe) << c.nome;
        // GEN_ID with step 0 reads the generator without moving it. It must have reached the
        // highest key in the table, including keys inserted by hand: in the second case that is 9,
        // well past the file's own 3. TRIM drops the padding 'ok' can get from sharing a type with
        // the longer 'indietro'.
        EXPECT_EQ(Elenco(db.Connection(), "SELECT TRIM(IIF(GEN_ID(G_CAT, 0) >= COALESCE(MAX(ID), 0), 'ok', 'indietro')) FROM CAT"), "ok")
            << c.nome;
    }
}

TEST(DatiRiferimento, AFaultySourceIsRefusedWithItsLine) {
    // Messages start with the source name and a line counted from 1. A fault in a row gives the
    // row's line, but an option naming an absent column gives the line of @tabella, even though
    // the columns are only known one line later.
    const struct {
        const char* testo;
        const char* messaggio;
    } casi[] = {
        {"| A |\n", "test:1: a row before any @tabella"},
        {"@tabella T chiave A\n| A | B |\n| 1 |\n", "test:3: 1 cells for 2 columns"},
        {"@tabella T chiave C\n| A |\n| 1 |\n", "test:1: chiave names C, which is not a column"},
        {"@tabella T\n| A |\n| 1 |\n", "test:1: T has no chiave"},
        {"@tabella T chiave A boh\n| A |\n", "test:1: unknown option 'boh'"},
        {"@tabella T chiave A rif A=X\n| A |\n", "test:1: rif to X, not stated before"},
        {"@tabella T chiave A\n| A |\n| 1 |\n| 1 |\n", "test:4: a key of T stated twice"},
        {"@tabella T chiave A\n| A |\n|  |\n", "test:3: the key A is empty"},
        {"@tabella T chiave A\n| A |\n@tabella U figlia T A\n| A |\n! 1 |\n", "test:5: the rows of a child table go with their parent"},
        {"@tabella T chiave A\n@versione 3\n", "test:2: @versione before the column line"},
    };
    for (const auto& c : casi) {
        try {
            // Getting past this call means the faulty text was accepted, which is a failure in
            // itself. An exception of another type is not caught here and fails the test too.
            LeggiDatiRiferimento(c.testo, "test");
            ADD_FAILURE() << "accepted: " << c.testo;
        } catch (const ErroreDatiRiferimento& e) {
            EXPECT_STREQ(e.what(), c.messaggio) << c.testo;
        }
    }
    // The instruction file's source names the file it takes the tables from.
    EXPECT_THROW(LeggiSorgenteAggDB("@version 700 2027-01-01 x\n@riferimento dati.zeldati\n", "s.zelagg"), ErroreSorgenteAggDB);
    // With a reader as third argument the same source is accepted: the reader receives the name
    // written after @riferimento and returns the text. Its two tables become two instructions of
    // version 700, the same count as in the first test.
    const auto v = LeggiSorgenteAggDB("@version 700 2027-01-01 x\n@riferimento dati.zeldati\n", "s.zelagg",
                                      [](const std::string& nome) {
                                          EXPECT_EQ(nome, "dati.zeldati");
                                          return std::string(Dati);
                                      });
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].istruzioni.size(), 2u);
}

}  // namespace
}  // namespace zelvora
