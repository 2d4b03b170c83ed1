/*
 * Reads and writes the user-defined columns of a registry's side table, whose layout is known only
 * at run time, and maintains the customer code ranges in CCC_CODC. ColonneAggiuntive comes first:
 * it reads the catalogue and yields the column list that the other side-table functions use to
 * build their SQL and convert values to and from text. Reads run inside Lettura and writes inside
 * UnitaDiLavoro, except SalvaValoriAggiuntivi, which joins the caller's transaction. Both ways of
 * saving a row end in ScriviRiga.
 */
#include "app/records/U_DatiAggiuntivi.h"

#include "app/records/U_RigaScheda.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
// Reduces the editors to the few column types that TestoValore and ValoreTesto work with. Logico
// is handled as an integer, the two Euro editors and Quantita share the currency type, and Memo
// falls to plain text with Testo.
TTipoColonna TipoDelEditore(TEditorAggiuntivo e) {
    switch (e) {
        case TEditorAggiuntivo::Intero:
        case TEditorAggiuntivo::Logico: return TTipoColonna::Intero;
        case TEditorAggiuntivo::Euro2:
        case TEditorAggiuntivo::Euro5:
        case TEditorAggiuntivo::Quantita: return TTipoColonna::Valuta;
        case TEditorAggiuntivo::Data: return TTipoColonna::Data;
        default: return TTipoColonna::Testo;
    }
}
// Quoted identifiers are case-sensitive in the database, so table, key and link names must be
// passed exactly as the catalogue spells them.
std::string Quota(const std::string& nome) { return "\"" + zel::StringReplace(nome, "\"", "\"\"", 1) + "\""; }
}  // namespace

// The match is exact and case-sensitive. A domain not listed here, including the ones the database
// generates for columns declared with a plain type, gets the text editor.
TEditorAggiuntivo EditorDelDominio(const std::string& d) {
    if (d == "CONTATORE") return TEditorAggiuntivo::Intero;
    if (d == "EURO2") return TEditorAggiuntivo::Euro2;
    if (d == "EURO5") return TEditorAggiuntivo::Euro5;
    if (d == "QUAN") return TEditorAggiuntivo::Quantita;
    if (d == "DATA") return TEditorAggiuntivo::Data;
    if (d == "LOGIC") return TEditorAggiuntivo::Logico;
    if (d == "NOTE") return TEditorAggiuntivo::Memo;
    return TEditorAggiuntivo::Testo;
}

std::vector<TColonnaAggiuntiva> ColonneAggiuntive(TSQLConnection& Dati, const std::string& tabella,
                                                  const std::string& chiave, const std::string& link) {
    std::vector<TColonnaAggiuntiva> c;
    // Kept apart from the column list because an empty list is legitimate: a side table with just
    // its key and link has no user columns. Only a table absent from the catalogue raises the
    // error below.
    bool esiste = false;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement t(tr, "select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :T");
        t.Set("T", tabella);
        esiste = t.Next();
        zel::db::Statement st(tr,
                              "select trim(RF.RDB$FIELD_NAME), trim(RF.RDB$FIELD_SOURCE), "
                              "cast(RF.RDB$DESCRIPTION as varchar(200)), F.RDB$FIELD_LENGTH "
                              "from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                              "where RF.RDB$RELATION_NAME = :T order by RF.RDB$FIELD_POSITION");
        st.Set("T", tabella);
        while (st.Next()) {
            TColonnaAggiuntiva col;
            col.Nome = st.GetString(0);
            // The key and link are managed by the save functions, so they must not reach the card
            // as editable fields. Letting them through would also name them twice in ScriviRiga's
            // insert.
            if (col.Nome == chiave || col.Nome == link) continue;
            col.Dominio = st.GetString(1);
            // A column without a description is labelled with its own name.
            col.Descrizione = st.IsNull(2) ? col.Nome : zel::Trim(st.GetString(2));
            col.Lunghezza = st.IsNull(3) ? 0 : st.GetInt(3);
            col.Editor = EditorDelDominio(col.Dominio);
            c.push_back(col);
        }
    });
    if (!esiste) throw ERecord(tabella, "errore apertura " + tabella + "\nTabella non presente nel database");
    // Positions are given after the filter, so skipped columns leave no gap. The third remaining
    // column (riga 2) has its editor at 42 and its label at 52.
    int riga = 0;
    for (TColonnaAggiuntiva& col : c) {
        col.TopEdit = riga * 21;
        col.TopEtichetta = 10 + riga * 21;
        ++riga;
    }
    return c;
}

std::map<std::string, std::string> ValoriAggiuntivi(TSQLConnection& Dati, const std::string& tabella,
                                                    const std::string& link, int id,
                                                    const std::vector<TColonnaAggiuntiva>& colonne) {
    std::map<std::string, std::string> v;
    // Without columns the select list would be empty and the SQL invalid. The result is an empty
    // map, as it is when the record has no row, so callers must treat a missing name as an empty
    // value.
    if (colonne.empty()) return v;
    // Names come from the catalogue (ColonneAggiuntive) and are quoted.
    std::string sql = "select first 1 ";
    for (std::size_t i = 0; i < colonne.size(); ++i) sql += (i ? ", " : "") + Quota(colonne[i].Nome);
    sql += " from " + Quota(tabella) + " where " + Quota(link) + " = :ID";
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("ID", id);
        // The select lists the columns in the order of colonne, so field i belongs to colonne[i];
        // the two loops must stay in step.
        if (st.Next())
            for (std::size_t i = 0; i < colonne.size(); ++i) {
                const int k = static_cast<int>(i);
                v[colonne[i].Nome] = TestoValore(st.Get(k), TipoDelEditore(colonne[i].Editor));
            }
    });
    return v;
}

namespace {
// Writes `valori` into row `riga` of the side table (inserted when `nuova`).
void ScriviRiga(zel::db::Transaction& tr, const std::string& tabella, const std::string& chiave, const std::string& link,
                int id, int riga, bool nuova, const std::vector<TColonnaAggiuntiva>& colonne,
                const std::map<std::string, std::string>& valori) {
    // One pass prepares both statements: nomi and segnaposti grow together for the insert, assegna
    // serves the update. With one value for a column X, the insert lists key, link and X against
    // :K, :L, :V0, and the update sets X = :V0 where the key is :K.
    std::string nomi = Quota(chiave) + ", " + Quota(link), segnaposti = ":K, :L", assegna;
    zel::db::Params p{{"K", zel::db::Value(riga)}, {"L", zel::db::Value(id)}};
    int n = 0;
    for (const TColonnaAggiuntiva& c : colonne) {
        const auto it = valori.find(c.Nome);
        // A column missing from valori is left out of the statement: an update keeps its stored
        // value and an insert leaves it to the database default.
        if (it == valori.end()) continue;
        // The length limit is passed on for Testo only; the other editors, Memo included, get 0.
        const TColonnaScheda cs{c.Nome, TipoDelEditore(c.Editor), c.Editor == TEditorAggiuntivo::Testo ? c.Lunghezza : 0};
        // Parameters are numbered rather than named after the column, since a quoted column name
        // may hold characters that a parameter name cannot.
        const std::string par = "V" + std::to_string(n++);
        p.emplace_back(par, ValoreTesto(it->second, cs));
        nomi += ", " + Quota(c.Nome);
        segnaposti += ", :" + par;
        assegna += (assegna.empty() ? "" : ", ") + Quota(c.Nome) + " = :" + par;
    }
    // An update with nothing to set would have an empty set clause. A new row is still inserted,
    // carrying just its key and link.
    if (n == 0 && !nuova) return;
    const std::string sql = nuova ? "insert into " + Quota(tabella) + " (" + nomi + ") values (" + segnaposti + ")"
                                  : "update " + Quota(tabella) + " set " + assegna + " where " + Quota(chiave) + " = :K";
    zel::db::Statement st(tr, sql);
    // The update text has no :L, so that parameter is bound for an insert only. An existing row
    // therefore keeps its link to the record.
    for (const auto& [nome, v] : p)
        if (nuova || nome != "L") st.Set(nome, v);
    st.Execute();
}
}  // namespace

void SalvaValoriAggiuntivi(zel::db::Transaction& tr, const std::string& tabella, const std::string& chiave,
                           const std::string& procedura, const std::string& link, int id,
                           const std::vector<TColonnaAggiuntiva>& colonne,
                           const std::map<std::string, std::string>& valori) {
    // An id below 1 belongs to no stored record, so there is nothing to link a row to.
    if (colonne.empty() || id < 1) return;
    int riga = 0;
    {
        // If the record has several rows, the one with the lowest key is the row that gets
        // updated.
        zel::db::Statement st(tr, "select first 1 " + Quota(chiave) + " from " + Quota(tabella) + " where " + Quota(link) +
                                      " = :ID order by 1");
        st.Set("ID", id);
        if (st.Next() && !st.IsNull(0)) riga = st.GetInt(0);
    }
    const bool nuova = riga < 1;
    // The new key is drawn in the same transaction that inserts the row.
    if (nuova) riga = MyDB::Pk(tr, procedura);
    ScriviRiga(tr, tabella, chiave, link, id, riga, nuova, colonne, valori);
}

std::vector<TRigaAggiuntiva> RigheAggiuntive(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave,
                                             const std::string& link, int id,
                                             const std::vector<TColonnaAggiuntiva>& colonne) {
    std::vector<TRigaAggiuntiva> v;
    // The key is field 0, which shifts each user column by one: colonne[i] is read from field i +
    // 1 below. With no user columns the query is still valid and returns the keys alone.
    std::string sql = "select " + Quota(chiave);
    for (const TColonnaAggiuntiva& c : colonne) sql += ", " + Quota(c.Nome);
    sql += " from " + Quota(tabella) + " where " + Quota(link) + " = :ID order by 1";
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("ID", id);
        while (st.Next()) {
            TRigaAggiuntiva r;
            r.Chiave = st.IsNull(0) ? 0 : st.GetInt(0);
            for (std::size_t i = 0; i < colonne.size(); ++i)
                r.Valori[colonne[i].Nome] = TestoValore(st.Get(static_cast<int>(i) + 1), TipoDelEditore(colonne[i].Editor));
            v.push_back(std::move(r));
        }
    });
    return v;
}

int SalvaRigaAggiuntiva(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave,
                        const std::string& procedura, const std::string& link, int id, int riga,
                        const std::vector<TColonnaAggiuntiva>& colonne, const std::map<std::string, std::string>& valori) {
    // The lambda captures riga by reference, so a key drawn for a new row is what the function
    // returns; for an existing row the caller gets its own number back.
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        const bool nuova = riga < 1;
        if (nuova) riga = MyDB::Pk(tr, procedura);
        ScriviRiga(tr, tabella, chiave, link, id, riga, nuova, colonne, valori);
    });
    return riga;
}

void CancellaRigaAggiuntiva(TSQLConnection& Dati, const std::string& tabella, const std::string& chiave, int riga) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // Deletes by the row's own key, so the record's other rows stay.
        zel::db::Statement st(tr, "delete from " + Quota(tabella) + " where " + Quota(chiave) + " = :K");
        st.Set("K", riga);
        st.Execute();
    });
}

// Both ends are included: 100 to 199 gives 199 - 100 + 1 = 100 codes. An end that is 0, as a null
// is read, means the range is not filled in and counts 0.
int TotaleIntervallo(int da, int a) { return da > 0 && a > 0 ? a - da + 1 : 0; }

std::vector<TIntervalloCodici> IntervalliCodici(TSQLConnection& Dati) {
    std::vector<TIntervalloCodici> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_CCC_CODC, CCC_CODC, PARTE_FISSA, DA_N, A_N From CCC_CODC order by ID_CCC_CODC");
        while (st.Next())
            v.push_back({st.GetInt(0), st.IsNull(1) ? "" : st.GetString(1), st.IsNull(2) ? "" : st.GetString(2),
                         st.IsNull(3) ? 0 : st.GetInt(3), st.IsNull(4) ? 0 : st.GetInt(4)});
    });
    return v;
}

int SalvaIntervallo(TSQLConnection& Dati, TIntervalloCodici r) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // r is a copy, so the caller's structure does not receive the new key and must take it
        // from the return value.
        if (r.ID < 1) r.ID = MyDB::Pk(tr, "ID_CCC_CODC");
        // Matching on the key makes one statement serve both cases: an ID already stored is
        // updated, and one that is not, whether just drawn or passed in, is inserted.
        zel::db::Statement st(tr,
                              "update or insert into CCC_CODC (ID_CCC_CODC, CCC_CODC, PARTE_FISSA, DA_N, A_N) "
                              "values (:ID, :D, :P, :DA, :A) matching (ID_CCC_CODC)");
        // The texts are cut to 100 and 7 characters before binding, so a longer entry is shortened
        // instead of being sent whole.
        st.Set("ID", r.ID).Set("D", Taglia(r.Descrizione, 100)).Set("P", Taglia(zel::UpperCase(r.ParteFissa), 7))
            .Set("DA", r.Da).Set("A", r.A);
        st.Execute();
    });
    return r.ID;
}

void CancellaIntervallo(TSQLConnection& Dati, int id) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from CCC_CODC where ID_CCC_CODC = :ID");
        st.Set("ID", id);
        st.Execute();
    });
}

}  // namespace zelvora
