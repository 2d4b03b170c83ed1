/*
 * Reads the lists behind the stock check and carries out the matching repairs, leaving much of the
 * comparison to the database's own CTRL_ sources and procedures. The reading functions work in the
 * caller's transaction and return a dataset or plain values, while the repairs take a connection
 * and open their own unit of work through UnitaDiLavoro. Some lists and repairs form pairs that
 * either share one SQL condition or pass row keys from the caller to the repair. A condition
 * changed in one half of such a pair has to be changed in the other. No state is kept between
 * calls.
 */
#include "app/stock/U_ControlloMagazzino.h"

#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace {
// The item text of the lists and the joins behind it (item alias A).
constexpr const char* kArticolo =
    "CAST(COALESCE(A.DES, '') || ' ' || COALESCE(CO.COLORE, '') || ' ' || COALESCE(T.TAGLIA, '') || ' ' || "
    "COALESCE(AL.ALTRO, '') AS VARCHAR(200)) AS ARTICOLO ";
// These joins refer to alias A, so AAA must already be in the FROM clause when this text is
// appended. They are left joins, so an item without colour, size or other variant stays in the
// list. Its ARTICOLO then keeps the separating blanks: "Maglia" in "Rosso" with nothing else gives
// "Maglia Rosso" followed by two blanks.
constexpr const char* kVarianti =
    "LEFT JOIN COLORI CO ON CO.ID_COLORI = A.ID_COLORI LEFT JOIN TAGLIE T ON T.ID_TAGLIA = A.ID_TAGLIA "
    "LEFT JOIN ALTRO AL ON AL.ID_ALTRO = A.ID_ALTRO ";
}  // namespace

// The left join on AAA keeps a row whose item is missing, with an empty description. RICEVUTO goes
// out under the name CONSEGNATO, the same name LeggiOrdinatoCliente gives to its delivered
// quantity.
zel::db::Dataset LeggiControlloOrdiniClienti(Transaction& tr) {
    return zel::db::OpenDataset(
        tr, std::string("SELECT C.ID_AAA, C.D, C.ID_PADRE, C.ORD_CLI, C.SALDO, C.ORDINATO, C.RICEVUTO AS CONSEGNATO, "
                        "C.CODA, C.CODN, A.DES, CO.COLORE, T.TAGLIA, AL.ALTRO, ") +
                kArticolo + "FROM CTRL_ORD_CLI C LEFT JOIN AAA A ON A.ID_AAA = C.ID_AAA " + kVarianti +
                "ORDER BY C.ID_AAA");
}

// A null ID_DOCDET is what marks the closing row. The query has no ORDER BY, so the rows arrive as
// AAA_ORDINATO_CLIENTE produces them.
zel::db::Dataset LeggiOrdinatoCliente(Transaction& tr, int ID_AAA) {
    // The closing row (no line) carries the balance only, the lines no balance.
    return zel::db::OpenDataset(
        tr,
        "SELECT ID_DOC, NUMDOC, ALFADOC, DATDOC, NUMORD, ALFAORD, DATORD, CS, ID_DOCDET, PREZZO, STOP_ORDINE, NOMEDOC, "
        "ID_AAA, IIF(ID_DOCDET IS NULL, NULL, ORDINATO) AS ORDINATO, IIF(ID_DOCDET IS NULL, NULL, CONSEGNATO) AS CONSEGNATO, "
        "IIF(ID_DOCDET IS NULL, SALDO, NULL) AS SALDO, LINK, CLIENTE, IIF(ID_DOCDET IS NULL, 1, 0) AS RIGA_SALDO "
        "FROM AAA_ORDINATO_CLIENTE(:A)",
        {{"A", ID_AAA}});
}

// Description, colour and size come from CTRL_ORD_FOR itself here; the joined tables serve only to
// build ARTICOLO.
zel::db::Dataset LeggiControlloOrdiniFornitori(Transaction& tr) {
    return zel::db::OpenDataset(
        tr, std::string("SELECT C.ID_AAA, C.D, C.ID_PADRE, C.ORD_FOR, C.SALDO, C.ORD_FOR_CALC, C.DES, C.CODA, C.CODN, "
                        "C.ALTRO, C.COLORE, C.TAGLIA, ") +
                kArticolo + "FROM CTRL_ORD_FOR C LEFT JOIN AAA A ON A.ID_AAA = C.ID_AAA " + kVarianti +
                "ORDER BY C.ID_AAA");
}

zel::db::Dataset LeggiOrdinatoFornitore(Transaction& tr, int ID_AAA) {
    // This test is pasted into each IIF below, so the blanked columns and RIGA_SALDO agree on
    // which row is the balance. TRIM lets a blank-padded TIPO match, and a null TIPO falls to the
    // other branch and counts as an ordinary line.
    const char* saldo = "TRIM(TIPO) = 'SALDO'";
    return zel::db::OpenDataset(
        tr,
        std::string("SELECT TIPO, DATA, NUM, NDOCALFA, FORNITORE, PREZZO, IIF(") + saldo + ", NULL, ORDINATO) AS ORDINATO, " +
            "IIF(" + saldo + ", NULL, RICEVUTO) AS RICEVUTO, IIF(" + saldo + ", SALDO, NULL) AS SALDO, STOP_ORDINE, " +
            "ID_ORDFDET, ID_ORD, ID_CARICO, ID_CARICO_DET, ID_AAA, IIF(" + saldo + ", 1, 0) AS RIGA_SALDO " +
            "FROM AAA_ORDINATO_FORNITORE(:A)",
        {{"A", ID_AAA}});
}

// AAA is joined with an inner join, unlike in the two order checks, so a row without its item is
// left out.
zel::db::Dataset LeggiControlloGiacenza(Transaction& tr) {
    return zel::db::OpenDataset(
        tr, std::string("SELECT G.ID_AAA, A.D, G.ID_PADRE, G.DISTBASE, A.CODA, A.CODN, A.DES, G.G_C, G.GIACENZA, ") +
                kArticolo + "FROM CTRL_GIACENZA G JOIN AAA A ON A.ID_AAA = G.ID_AAA " + kVarianti +
                "ORDER BY G.ID_AAA");
}

// CF is the supplier when the movement has no sale line (ID_DOCDET null or below 1), otherwise the
// customer. NUMDOC joins number and suffix without a blank: 15 and "B" give "15B", and a null part
// adds nothing.
zel::db::Dataset LeggiStoriaArticolo(Transaction& tr, int ID_AAA) {
    return zel::db::OpenDataset(
        tr,
        "SELECT S.NOMEDOC, S.NDOC, S.NDOCALFA, S.DATDOC, S.DESCRIZIONECS, S.FORNITORE, S.CLIENTE, S.MAGAZZINO, "
        "S.QUAN, S.PREZZO, S.CONTROLLO, S.ID_AAA, S.ID_DOCDET, S.ID_CARICO_DET, S.ID_CARICO, "
        "CAST(COALESCE(CAST(S.NDOC AS VARCHAR(12)), '') || COALESCE(S.NDOCALFA, '') AS VARCHAR(32)) AS NUMDOC, "
        "CAST(IIF(COALESCE(S.ID_DOCDET, 0) < 1, S.FORNITORE, S.CLIENTE) AS VARCHAR(80)) AS CF "
        "FROM P_STORIA_ARTICOLO(:A) S ORDER BY S.DATDOC DESC",
        {{"A", ID_AAA}});
}

// A null batch and batch 0 count as the same batch. The grouping matches the one in
// EliminaRimanenzeDoppie, apart from the item's descriptive columns, so N shows how many rows the
// repair finds in each group.
zel::db::Dataset LeggiRimanenzeDoppie(Transaction& tr) {
    return zel::db::OpenDataset(
        tr,
        "SELECT R.ID_AAA, COUNT(*) AS N, R.ID_M, R.PREZZO, R.QUAN, A.CODA, A.CODN, A.DES "
        "FROM CARICO_DET R LEFT JOIN AAA A ON A.ID_AAA = R.ID_AAA WHERE R.CS = 'RM' "
        "GROUP BY R.ID_AAA, R.ID_M, R.PREZZO, R.QUAN, COALESCE(R.ID_LOTTO, 0), A.CODA, A.CODN, A.DES "
        "HAVING COUNT(*) > 1 ORDER BY R.ID_AAA, R.ID_M");
}

// A line counts as orphaned when no CARICO_DET row carries its ID_DOCDET. Lines with a null or
// zero ID_AAA are skipped because they name no item, and the inner join on DOCMAST leaves out
// lines without a document. The COALESCE calls in DOCUMENTO stop one null part from making the
// whole text null.
zel::db::Dataset LeggiOrfaniVendite(Transaction& tr) {
    return zel::db::OpenDataset(
        tr,
        "SELECT R.ID_DOCDET, R.ID_AAA, R.CS, R.QUANTITA, R.PREZZO, R.ID_M, R.ID_LOTTO, R.SCONTOCAL, "
        "A.CODN, A.CODA, A.DES, N.NOMEDOC, D.NUMDOC, D.ALFADOC, D.DATDOC, "
        "CAST(COALESCE(N.NOMEDOC, '') || ' ' || COALESCE(CAST(D.NUMDOC AS VARCHAR(12)), '') || COALESCE(D.ALFADOC, '') "
        "|| ' ' || COALESCE(CAST(D.DATDOC AS VARCHAR(12)), '') AS VARCHAR(80)) AS DOCUMENTO "
        "FROM DOCDET R JOIN DOCMAST D ON D.ID_DOC = R.ID_DOC "
        "LEFT JOIN NOMEDOC N ON N.ID_NOMEDOC = D.ID_NOMEDOC LEFT JOIN AAA A ON A.ID_AAA = R.ID_AAA "
        "WHERE R.ID_AAA > 0 AND R.CS IN ('S', 'SD') "
        "AND NOT EXISTS (SELECT 1 FROM CARICO_DET C WHERE C.ID_DOCDET = R.ID_DOCDET) "
        "ORDER BY D.DATDOC, R.ID_DOCDET");
}

// Rows with a null or zero ID_CARICO refer to no header at all, so they are not reported as having
// lost one.
zel::db::Dataset LeggiOrfaniCarichi(Transaction& tr) {
    return zel::db::OpenDataset(
        tr,
        "SELECT R.ID_CARICO_DET, R.ID_CARICO, R.ID_AAA, R.QUAN, R.PREZZO, A.CODN, A.CODA, A.DES "
        "FROM CARICO_DET R LEFT JOIN AAA A ON A.ID_AAA = R.ID_AAA "
        "WHERE R.ID_CARICO > 0 AND NOT EXISTS (SELECT 1 FROM CARICO H WHERE H.ID_CARICO = R.ID_CARICO) "
        "ORDER BY R.ID_CARICO_DET");
}

// Counts with the same condition that EliminaRigheOrdiniSenzaOrdine deletes by, so the number can
// be shown before that repair is run.
int RigheOrdiniSenzaOrdine(Transaction& tr) {
    Statement st(tr, "SELECT COUNT(*) FROM ORDFDET WHERE ID_ORD NOT IN (SELECT O.ID_ORD FROM ORDF O)");
    return st.Next() ? st.GetInt(0) : 0;
}

void EliminaRigheOrdiniSenzaOrdine(TSQLConnection& dati) {
    UnitaDiLavoro(dati, [](Transaction& tr) {
        tr.Execute("DELETE FROM ORDFDET WHERE ID_ORD NOT IN (SELECT O.ID_ORD FROM ORDF O)");
    });
}

// The WHERE clauses limit both updates to null values, so a second run finds nothing left to
// change. Both tables are handled in the same unit of work.
void AzzeraGiacenzeNulle(TSQLConnection& dati) {
    UnitaDiLavoro(dati, [](Transaction& tr) {
        tr.Execute("UPDATE AAA SET GIACENZA = 0 WHERE GIACENZA IS NULL");
        tr.Execute("UPDATE CARICO_DET SET QUAN = 0 WHERE QUAN IS NULL");
    });
}

void CorreggiOrdiniFornitori(TSQLConnection& dati) {
    UnitaDiLavoro(dati, [](Transaction& tr) { tr.Execute("EXECUTE PROCEDURE CORREGGI_ORDINI_FORNITORI"); });
}

// Groups each table by its key and reports the groups holding more than one row. A table can add
// several rows to the result, or a single "OK" row with N = 0, so each of the tables is
// represented.
std::vector<TRisultatoControlloMagazzino> ControllaDoppi(Transaction& tr) {
    static constexpr std::pair<const char*, const char*> kChiavi[] = {
        {"CARICO", "ID_CARICO"}, {"CARICO_DET", "ID_CARICO_DET"}, {"DOCMAST", "ID_DOC"}, {"DOCDET", "ID_DOCDET"}};
    std::vector<TRisultatoControlloMagazzino> v;
    for (const auto& [tabella, chiave] : kChiavi) {
        // Fixed names of our own schema, never data.
        Statement st(tr, std::string("SELECT ") + chiave + ", COUNT(*) FROM " + tabella + " GROUP BY " + chiave +
                             " HAVING COUNT(*) > 1 ORDER BY " + chiave);
        bool trovati = false;
        while (st.Next()) {
            trovati = true;
            // GROUP BY puts null keys together, so several rows without a key show up as one entry
            // with an empty RISULTATO. For key 120 held by three rows the entry is "120" with N =
            // 3.
            v.push_back({tabella, st.IsNull(0) ? std::string() : std::to_string(st.GetInt64(0)), st.GetInt(1)});
        }
        if (!trovati) v.push_back({tabella, "OK", 0});
    }
    return v;
}

// Each run takes one row from each group, not all the surplus. A group with keys 10, 14 and 19
// loses 19 on the first run and 14 on the second, after which it no longer repeats. A caller that
// wants single rows has to repeat the call until it returns 0.
int EliminaRimanenzeDoppie(TSQLConnection& dati) {
    int n = 0;
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        // The keys are collected first and the inner block ends the SELECT before any delete, so
        // the rows are not removed from under an open cursor.
        std::vector<std::int64_t> righe;
        {
            // One row of each group: its newest.
            Statement st(tr,
                         "SELECT MAX(ID_CARICO_DET) FROM CARICO_DET WHERE CS = 'RM' "
                         "GROUP BY ID_AAA, ID_M, PREZZO, QUAN, COALESCE(ID_LOTTO, 0) HAVING COUNT(*) > 1");
            while (st.Next()) righe.push_back(st.GetInt64(0));
        }
        for (std::int64_t id : righe)
            tr.Execute("DELETE FROM CARICO_DET WHERE ID_CARICO_DET = :ID_CARICO_DET", {{"ID_CARICO_DET", id}});
        n = static_cast<int>(righe.size());
    });
    return n;
}

// Each sale line gets its own unit of work, so the lines are handled independently and `avanza`
// can report progress between them. The list is taken as given: nothing here checks that a line
// still lacks its movement.
void RigeneraOrfaniVendite(TSQLConnection& dati, const std::vector<int>& ID_DOCDET, const std::function<void()>& avanza) {
    for (int id : ID_DOCDET) {
        UnitaDiLavoro(dati, [id](Transaction& tr) {
            // The line's own values; prices and discounts as text, so all their decimals pass.
            Statement st(tr,
                         "SELECT CS, QUANTITA, CAST(PREZZO AS VARCHAR(32)), ID_M, ID_AAA, ID_LOTTO, "
                         "CAST(SCONTOCAL AS VARCHAR(32)) FROM DOCDET WHERE ID_DOCDET = :ID");
            st.Set("ID", id);
            // This return leaves only the lambda, so a sale line that no longer exists is skipped
            // and `avanza` is still called for it.
            if (!st.Next()) return;
            // The Get positions follow the SELECT above, while the names follow the procedure call
            // below; a column added to the SELECT shifts them. The values are stored in `p` before
            // the cursor closes, because the row can't be read afterwards.
            zel::db::Params p{{"K", st.Get(0)}, {"Q", st.Get(1)}, {"P", st.Get(2)}, {"M", st.Get(3)},
                              {"ID", id},       {"A", st.Get(4)}, {"L", st.Get(5)}, {"S", st.Get(6)}};
            st.CloseCursor();
            tr.Execute("EXECUTE PROCEDURE P_SCARICO_ARTICOLO (:K, :Q, :P, :M, :ID, :A, :L, :S)", p);
        });
        if (avanza) avanza();
    }
}

// The whole list goes through in one unit of work, whereas RigeneraOrfaniVendite opens one per
// line. A key without a row deletes nothing.
void EliminaOrfaniCarichi(TSQLConnection& dati, const std::vector<int>& ID_CARICO_DET) {
    UnitaDiLavoro(dati, [&](Transaction& tr) {
        for (int id : ID_CARICO_DET)
            tr.Execute("Delete from CARICO_DET Where ID_CARICO_DET=:ID_CARICO_DET", {{"ID_CARICO_DET", id}});
    });
}

}  // namespace zelvora
