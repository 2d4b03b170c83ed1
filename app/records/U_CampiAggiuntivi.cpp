/*
 * Reads the columns of an extension table from the RDB$ system tables and changes them with ALTER
 * TABLE, CREATE INDEX, COMMENT and DROP statements, each run in its own unit of work. The caller
 * turns an entity name into its TTabellaAggiuntiva first and passes that to the functions that
 * list, apply or drop. Stato carries the work between them: reading gives 1, the caller marks rows
 * 2 or 3, and applying brings them back to 1. Table and column names are concatenated into the DDL
 * because an identifier cannot be bound as a parameter.
 */
#include "app/records/U_CampiAggiuntivi.h"

#include <cctype>

#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// The database's longest name (Firebird 3).
constexpr std::size_t kNomeMassimo = 31;

// One statement, committed on its own: DDL that later statements build on.
void EseguiDdl(TSQLConnection& dati, const std::string& sql, const std::string& messaggio) {
    // A database error becomes an ERecord of three parts, one per line: the caller's message, the
    // database's text and the statement that failed.
    try {
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { tr.Execute(sql); });
    } catch (const std::exception& e) {
        throw ERecord("", messaggio + "\r\n" + e.what() + "\r\n" + sql);
    }
}

// A plain identifier: a letter, then letters, digits and underscores (never quoted, never SQL).
bool Semplice(const std::string& nome) {
    // The cast matters because char may be signed: a byte of an accented letter would then be
    // negative, and isalpha is undefined for such values. Once ok is false it stays false, so
    // "1ABC" fails on its first character and "PESO NETTO" on the space.
    bool ok = !nome.empty() && std::isalpha(static_cast<unsigned char>(nome[0]));
    for (char c : nome) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    return ok;
}

// COMMENT ON takes a literal, not a parameter, so the label is quoted here and its single quotes
// doubled: L'altro becomes 'L''altro'.
std::string Letterale(const std::string& testo) {
    std::string r = "'";
    for (char c : testo) r += c == '\'' ? std::string("''") : std::string(1, c);
    return r + "'";
}

}  // namespace

const TTabellaAggiuntiva* TabellaAggiuntiva(const std::string& entita) {
    // Static, so the pointer handed out stays valid for the rest of the program. The main key is
    // listed because the entity name does not always give it: CCC uses ID_CLI, FORN uses ID_FOR.
    static const std::vector<TTabellaAggiuntiva> tabelle = {
        {"AAA", "AAA_AGG", "ID_AAA", "ID_AAA_AGG", "Aggiungi campi alla tabella articoli"},
        {"CCC", "CCC_AGG", "ID_CLI", "ID_CCC_AGG", "Aggiungi campi alla tabella clienti"},
        {"FORN", "FORN_AGG", "ID_FOR", "ID_FORN_AGG", "Aggiungi campi alla tabella fornitori"},
        {"AGENTI", "AGENTI_AGG", "ID_AGE", "ID_AGENTI_AGG", "Aggiungi campi alla tabella Agenti"},
        {"CARICO", "CARICO_AGG", "ID_CARICO", "ID_CARICO_AGG", "Aggiungi campi alla tabella Carico "},
        {"CARICO_DET", "CARICO_DET_AGG", "ID_CARICO_DET", "ID_CARICO_DET_AGG", "Aggiungi campi alla tabella Carico Det"},
        {"DOCMAST", "DOCMAST_AGG", "ID_DOC", "ID_DOCMAST_AGG", "Aggiungi campi alla tabella Docmast"},
        {"DOCDET", "DOCDET_AGG", "ID_DOCDET", "ID_DOCDET_AGG", "Aggiungi campi alla tabella DocDet"},
        {"SCADFA", "SCADFA_AGG", "ID_SCADFA", "ID_SCADFA_AGG", "Aggiungi campi alla tabella Scadenze"}};
    for (const TTabellaAggiuntiva& t : tabelle)
        if (t.Entita == entita) return &t;
    return nullptr;
}

// The first text of each pair is used as the SQL type by DefinizioneCampo, so a new entry other
// than VARCHAR must name a domain that exists in the database. The second is only the caption.
const std::vector<std::pair<std::string, std::string>>& TipiCampoAggiuntivo() {
    static const std::vector<std::pair<std::string, std::string>> tipi = {
        {"VARCHAR", "Testo"}, {"CONTATORE", "Intero"}, {"EURO2", "Euro 2 decimali"},
        {"EURO5", "Euro fino a 4 decimali"}, {"QUAN", "Quantità fino a 4 decimali"}, {"DATA", "Data"},
        {"LOGIC", "Logico"}, {"NOTE", "Note"}};
    return tipi;
}

std::vector<TCampoAggiuntivo> LeggiCampiAggiuntivi(TSQLConnection& dati, const TTabellaAggiuntiva& t) {
    std::vector<TCampoAggiuntivo> campi;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // The description is a blob, hence the cast of its first 100 characters. The length
        // prefers RDB$CHARACTER_LENGTH because RDB$FIELD_LENGTH counts bytes: in UTF8 a
        // VARCHAR(10) has 10 characters but 40 bytes.
        zel::db::Statement st(tr,
                              "SELECT TRIM(RF.RDB$FIELD_NAME), TRIM(RF.RDB$FIELD_SOURCE), "
                              "CAST(SUBSTRING(RF.RDB$DESCRIPTION FROM 1 FOR 100) AS VARCHAR(100)), "
                              "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) "
                              "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                              "WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION");
        st.Bind({{"T", t.Tabella}});
        while (st.Next()) {
            TCampoAggiuntivo c;
            c.Nome = zel::Trim(st.GetString(0));
            // The two keys tie the row to its record and must not be offered for relabelling or
            // dropping.
            if (zel::SameText(c.Nome, t.Chiave) || zel::SameText(c.Nome, t.Pk)) continue;
            const std::string fonte = zel::Trim(st.GetString(1));
            c.Etichetta = st.IsNull(2) ? std::string() : zel::Trim(st.GetString(2));
            c.Stato = 1;
            // A column declared with a domain has that domain's name as its source, such as EURO2.
            // One declared with a plain type gets an automatic domain whose name starts with RDB$,
            // and is listed as VARCHAR with its length. The rfind at position 0 is a starts-with
            // test.
            if (fonte.rfind("RDB$", 0) != 0) {
                c.Tipo = fonte;
                c.L = 0;
            } else {
                c.Tipo = "VARCHAR";
                c.L = st.IsNull(3) ? 0 : static_cast<int>(st.GetInt64(3));
            }
            campi.push_back(std::move(c));
        }
    });
    return campi;
}

std::string NomeCampoNonValido(const TTabellaAggiuntiva& t, const std::string& nome) {
    if (!Semplice(nome))
        return "Il nome del campo \"" + nome + "\" non è valido: solo lettere, cifre e _, iniziando con una lettera";
    // The index name is the longer of the two, so measuring it also bounds the column name. For
    // CARICO_DET_AGG, 14 characters plus 5 for "_IDX_" leave 12 of the 31. The limit holds for
    // NOTE columns too, although they get no index.
    if ((t.Tabella + "_IDX_" + nome).size() > kNomeMassimo)
        return "Il nome del campo \"" + nome + "\" è troppo lungo: al più " +
               std::to_string(kNomeMassimo - t.Tabella.size() - 5) + " caratteri";
    return {};
}

std::string DefinizioneCampo(const std::string& tipo, int l) {
    // Handled before the list, where VARCHAR also appears and would come back without its length.
    // The leading space lets the result follow the column name directly.
    if (tipo == "VARCHAR") return " VARCHAR(" + std::to_string(l) + ")";
    // Only a type matching the list exactly is passed on, so unknown text never becomes part of an
    // ALTER TABLE.
    for (const auto& [valore, caption] : TipiCampoAggiuntivo())
        if (valore == tipo) return " " + tipo;
    return {};
}

void ApplicaCampiAggiuntivi(TSQLConnection& dati, const TTabellaAggiuntiva& t, std::vector<TCampoAggiuntivo>& campi) {
    for (TCampoAggiuntivo& c : campi) {
        if (c.Stato != 2 && c.Stato != 3) continue;
        // Firebird stores unquoted names in upper case; the caller's row is changed to match what
        // the catalogue will hold.
        c.Nome = zel::UpperCase(zel::Trim(c.Nome));
        if (c.Stato == 3) {
            // Name, length and type are all checked before the first statement, so a refused row
            // leaves the table as it was. Rows applied before it stay applied.
            if (const std::string perche = NomeCampoNonValido(t, c.Nome); !perche.empty()) throw ERecord(c.Nome, perche);
            if (c.Tipo == "VARCHAR" && (c.L < 1 || c.L > 8191))
                throw ERecord(c.Nome, "Lunghezza non valida per il campo " + c.Nome + ": " + std::to_string(c.L));
            const std::string def = DefinizioneCampo(c.Tipo, c.L);
            if (def.empty()) throw ERecord(c.Nome, "Tipo di campo sconosciuto: " + c.Tipo);
            // The column has to be committed before the index and the comment can refer to it,
            // which is why these are separate calls and in this order.
            EseguiDdl(dati, "ALTER TABLE " + t.Tabella + " ADD " + c.Nome + def, "Impossibile aggiungere il campo: " + c.Nome);
            if (c.Tipo != "NOTE")
                EseguiDdl(dati, "CREATE INDEX " + t.Tabella + "_IDX_" + c.Nome + " ON " + t.Tabella + " (" + c.Nome + ")",
                          "Impossibile creare l'indice del campo: " + c.Nome);
        }
        // The schema's tables are read-only: the label goes through the comment statement.
        EseguiDdl(dati, "COMMENT ON COLUMN " + t.Tabella + "." + c.Nome + " IS " + Letterale(c.Etichetta),
                  "Impossibile scrivere l'etichetta del campo: " + c.Nome);
        // Reached only when each statement of the row has succeeded. If a later row throws, this
        // one is already 1 and another call with the same list passes over it.
        c.Stato = 1;
    }
}

void CancellaCampoAggiuntivo(TSQLConnection& dati, const TTabellaAggiuntiva& t, const std::string& nome) {
    const std::string n = zel::UpperCase(zel::Trim(nome));
    // Built ahead of the name check only so that the error can quote it; it is executed at the
    // very end.
    const std::string sql = "ALTER TABLE " + t.Tabella + " DROP " + n;
    if (!Semplice(n)) throw ERecord(n, "Impossibile cancellare il campo: " + n + "\r\nNome non valido\r\n" + sql);
    std::vector<std::string> indici;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        // Firebird refuses to drop a column that an index uses. The search goes by column, not by
        // the "_IDX_" name, so it also finds indexes named otherwise and those where this column
        // is one of several.
        zel::db::Statement st(tr,
                              "SELECT TRIM(I.RDB$INDEX_NAME) FROM RDB$INDEX_SEGMENTS S "
                              "JOIN RDB$INDICES I ON I.RDB$INDEX_NAME = S.RDB$INDEX_NAME "
                              "WHERE UPPER(TRIM(S.RDB$FIELD_NAME)) = :F AND UPPER(TRIM(I.RDB$RELATION_NAME)) = :T");
        st.Bind({{"F", n}, {"T", t.Tabella}});
        while (st.Next()) indici.push_back(st.GetString(0));
    });
    for (const std::string& i : indici) {
        // The index's name comes from the catalogue: quoted as it is stored.
        std::string q;
        // Inside a quoted identifier a double quote is written twice.
        for (char c : i) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        const std::string drop = "DROP INDEX \"" + q + "\"";
        // A failure here leaves the column in place, but indexes already dropped in earlier turns
        // are not restored.
        try {
            UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { tr.Execute(drop); });
        } catch (const std::exception& e) {
            throw ERecord(n, "Impossibile cancellare l'indice: " + i + "\r\n" + e.what() + "\r\n" + drop);
        }
    }
    try {
        UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { tr.Execute(sql); });
    } catch (const std::exception& e) {
        throw ERecord(n, "Impossibile cancellare il campo: " + n + "\r\n" + e.what() + "\r\n" + sql);
    }
}

std::string AvvisoCampiAggiuntivi(const std::string& entita) {
    const char* finestra = entita == "AAA"      ? "Articoli"
                           : entita == "CCC"    ? "Clienti"
                           : entita == "FORN"   ? "Fornitori"
                           : entita == "AGENTI" ? "Agenti"
                                                : nullptr;
    // The null test must come first: appending a null character pointer to a string is undefined.
    return finestra ? std::string("Chiudere e riaprire la finestra ") + finestra + " per vedere le modifiche fatte!"
                    : std::string();
}

}  // namespace zelvora
