/*
 * Parses tables of reference rows from text and turns them into Firebird EXECUTE BLOCK statements
 * that add missing rows without overwriting filled values. The parser works line by line, checks
 * each table's options once its columns are known, and fills the structures that the generator
 * then reads. Ordinary tables get a block that decides row by row, child tables one that decides
 * per parent. A parent or a referenced table has to be stated before the table that names it, and
 * the statements must run in that same order, because later blocks look for rows the earlier ones
 * may have inserted.
 */
#include "app/admin/U_DatiRiferimento.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/core/Text.h"

namespace zelvora {

using zel::Trim;

namespace {

// Splits the options of a directive, starting at offset da. A quote counts only at the start of a
// word: programma "A = 1" gives the two words programma and A = 1, while a quote inside a bare
// word is kept as a plain character.
std::vector<std::string> Parole(const std::string& riga, std::size_t da) {
    // Words separated by blanks; a word in double quotes keeps its blanks.
    std::vector<std::string> out;
    std::size_t i = da;
    while (i < riga.size()) {
        while (i < riga.size() && riga[i] == ' ') ++i;
        if (i >= riga.size()) break;
        if (riga[i] == '"') {
            const auto f = riga.find('"', i + 1);
            if (f == std::string::npos) throw ErroreDatiRiferimento("unterminated quote");
            out.push_back(riga.substr(i + 1, f - i - 1));
            i = f + 1;
        } else {
            const auto f = riga.find(' ', i);
            out.push_back(riga.substr(i, f == std::string::npos ? std::string::npos : f - i));
            i = f == std::string::npos ? riga.size() : f;
        }
    }
    return out;
}

// Empty pieces are dropped, so "A, ,B" gives A and B, and an empty text gives an empty list.
std::vector<std::string> Elenco(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= s.size()) {
        const auto f = s.find(',', i);
        const std::string c = Trim(s.substr(i, f == std::string::npos ? std::string::npos : f - i));
        if (!c.empty()) out.push_back(c);
        if (f == std::string::npos) break;
        i = f + 1;
    }
    return out;
}

std::vector<std::string> Celle(const std::string& riga) {
    std::vector<std::string> out;
    // Position 0 holds the mark of the row's kind, so the cells start after it.
    std::size_t i = 1;
    for (;;) {
        const auto f = riga.find('|', i);
        out.push_back(Trim(riga.substr(i, f == std::string::npos ? std::string::npos : f - i)));
        if (f == std::string::npos) break;
        i = f + 1;
    }
    // Only one empty piece is removed: "| 1 |  |" splits into 1, empty, empty and keeps the first
    // two, so an empty last cell survives as long as the closing bar is written.
    if (!out.empty() && out.back().empty()) out.pop_back();  // the closing '|'
    return out;
}

// Table and column names go into the SQL text unquoted, so they are held to ASCII-style
// identifiers. The cast to unsigned char is needed because isalpha is undefined for negative
// values.
bool Identificatore(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// An absent value becomes the bare keyword NULL, an empty text becomes '', and inner quotes are
// doubled: L'Aquila is written 'L''Aquila'.
std::string Letterale(const std::optional<std::string>& v) {
    if (!v) return "NULL";
    std::string out = "'";
    for (char c : *v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

std::string Unisci(const std::vector<std::string>& v, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
    return out;
}

// Parameter name of a column of the local routine.
std::string P(std::size_t i) { return "P" + std::to_string(i + 1); }
// Parameter carrying the identifying value expected of the row that reference i points to;
// numbering starts at 1, as for P.
std::string R(std::size_t i) { return "R" + std::to_string(i + 1); }

// A column whose stored value counts as unset: NULL, blank or a zero of any scale.
std::string Vuota(const std::string& c) {
    // The cast to text lets one list of literals serve numeric and text columns alike: a zero in a
    // NUMERIC(9,2) column casts to '0.00'.
    return "(" + c + " IS NULL OR TRIM(CAST(" + c + " AS VARCHAR(1000))) IN ('', '0', '0.0', '0.00', '0.000', '0.0000'))";
}

// Gives the block builders access to the other tables of the source. It holds a reference, so the
// vector must outlive it.
struct Contesto {
    const std::vector<TTabellaRiferimento>& tutte;
    const TTabellaRiferimento* Tabella(const std::string& n) const { return TrovaTabella(tutte, n); }
    // The `se` value this file states for the row of `t` whose single key is `chiave`.
    std::optional<std::string> Identita(const TTabellaRiferimento& t, const std::optional<std::string>& chiave) const {
        // Without a single key or a `se` column there is nothing to compare. The null result
        // becomes a NULL argument, and the generated checks then accept the row on its key alone.
        if (!chiave || t.se.empty() || t.chiave.size() != 1) return std::nullopt;
        for (const auto& r : t.righe)
            if (t.Valore(r, t.chiave[0]) == chiave) return t.Valore(r, t.se);
        return std::nullopt;
    }
};

// Longest value of the column in bytes, used as the VARCHAR length of its parameter: "Rimessa
// diretta" alone gives 15. It starts at 1 because a column with no values would otherwise declare
// VARCHAR(0), which is not valid.
std::size_t Larghezza(const TTabellaRiferimento& t, std::size_t colonna) {
    std::size_t n = 1;
    for (const auto& r : t.righe)
        if (r.valori[colonna]) n = std::max(n, r.valori[colonna]->size());
    return n;
}

// The condition that `t`'s reference column at `i` holds: its row is there, and
// is this file's when the file states it.
std::string CondizioneRif(const Contesto& ctx, const TTabellaRiferimento& t, const TRiferimentoColonna& rif, std::size_t k) {
    // For a reference in the third column, the first of its table, the text tests :P3 against the
    // key of the referenced table and :R1 against that table's `se` column. A row of the firm's
    // own that happens to have the same key therefore does not satisfy the reference.
    const TTabellaRiferimento* a = ctx.Tabella(rif.tabella);
    const std::string chiave = a ? a->chiave.front() : std::string();
    const std::string p = ":" + P(static_cast<std::size_t>(t.Colonna(rif.colonna)));
    // 0 names no row, as the program reads it.
    std::string c = "(" + p + " IS NULL OR " + p + " = '0' OR EXISTS (SELECT 1 FROM " + rif.tabella + " WHERE " + chiave + " = " + p;
    if (a && !a->se.empty()) c += " AND (:" + R(k) + " IS NULL OR " + a->se + " = :" + R(k) + ")";
    return c + "))";
}

// Matches a stored row by key and, where declared, by its `se` value. A row whose `se` column the
// firm has changed to another text no longer matches and so counts as the firm's own.
std::string Identificazione(const TTabellaRiferimento& t, const TRigaRiferimento& r) {
    std::vector<std::string> c;
    for (const auto& k : t.chiave) c.push_back(k + " = " + Letterale(t.Valore(r, k)));
    if (!t.se.empty()) {
        const auto v = t.Valore(r, t.se);
        // A comparison with = NULL is not true for any row, hence the separate IS NULL form.
        c.push_back(v ? t.se + " = " + Letterale(v) : t.se + " IS NULL");
    }
    return "(" + Unisci(c, " AND ") + ")";
}

// True when some row of `t` is none of `righe` and none of the program's.
std::string Estranee(const TTabellaRiferimento& t, const std::vector<const TRigaRiferimento*>& righe) {
    std::vector<std::string> note;
    for (const TRigaRiferimento* r : righe) note.push_back(Identificazione(t, *r));
    // The parentheses keep a condition containing OR as one term of the list.
    if (!t.programma.empty()) note.push_back("(" + t.programma + ")");
    if (note.empty()) return "EXISTS (SELECT 1 FROM " + t.nome + ")";
    return "EXISTS (SELECT 1 FROM " + t.nome + " WHERE NOT (" + Unisci(note, "\n    OR ") + "))";
}

// Builds one block with a local procedure RIGA that handles a single row, followed by one call per
// row and the counter updates. RIGA inserts when the key is free and the other guards hold; when
// the key is taken it can only fill the empty `completa` columns.
std::string BloccoTabella(const Contesto& ctx, const TTabellaRiferimento& t, int versione) {
    const std::size_t n = t.colonne.size();
    std::vector<std::string> param;
    for (std::size_t i = 0; i < n; ++i) param.push_back(P(i) + " VARCHAR(" + std::to_string(Larghezza(t, i)) + ")");
    for (std::size_t k = 0; k < t.rif.size(); ++k) param.push_back(R(k) + " VARCHAR(300)");
    const auto p = [&](const std::string& col) { return ":" + P(static_cast<std::size_t>(t.Colonna(col))); };
    std::vector<std::string> chiave, unico, valori;
    for (const auto& c : t.chiave) chiave.push_back(c + " = " + p(c));
    for (const auto& c : t.unico) unico.push_back(c + " = " + p(c));
    for (std::size_t i = 0; i < n; ++i) valori.push_back(":" + P(i));
    std::vector<std::string> rifOk;
    for (std::size_t k = 0; k < t.rif.size(); ++k) rifOk.push_back(CondizioneRif(ctx, t, t.rif[k], k));

    std::string s = "EXECUTE BLOCK AS\nDECLARE VARIABLE X BIGINT;\nDECLARE VARIABLE PROPRIE SMALLINT;\nDECLARE VARIABLE NOSTRE SMALLINT;\n";
    s += "DECLARE PROCEDURE RIGA (N SMALLINT, " + Unisci(param, ", ") + ") AS\nBEGIN\n";
    s += "  IF (NOT EXISTS (SELECT 1 FROM " + t.nome + " WHERE " + Unisci(chiave, " AND ") + ")) THEN\n  BEGIN\n";
    // N is the caller's permission to insert. It does not affect the completion branch, which is
    // how rows called with 0 still get their empty columns filled.
    std::string cond = "N = 1";
    for (const auto& r : rifOk) cond += " AND " + r;
    if (!unico.empty()) cond += " AND NOT EXISTS (SELECT 1 FROM " + t.nome + " WHERE " + Unisci(unico, " AND ") + ")";
    s += "    IF (" + cond + ") THEN\n      INSERT INTO " + t.nome + " (" + Unisci(t.colonne, ", ") + ") VALUES (" +
         Unisci(valori, ", ") + ");\n  END\n";
    if (!t.completa.empty()) {
        s += "  ELSE\n  BEGIN\n";
        // Limits completion to the row this source describes: under the same key, a row with
        // another `se` value is left alone.
        const std::string seOk = t.se.empty() ? std::string() : " AND " + t.se + " = " + p(t.se);
        for (const auto& c : t.completa) {
            // A reference column is filled only if its target row exists too, so completion
            // follows the same rule as insertion for that column.
            std::string ok = p(c) + " IS NOT NULL";
            for (std::size_t k = 0; k < t.rif.size(); ++k)
                if (t.rif[k].colonna == c) ok += " AND " + rifOk[k];
            // One UPDATE per column lets each be judged on its own: a filled column keeps its
            // value while an empty one beside it is set.
            s += "    IF (" + ok + ") THEN\n      UPDATE " + t.nome + " SET " + c + " = " + p(c) + " WHERE " +
                 Unisci(chiave, " AND ") + seOk + " AND " + Vuota(c) + ";\n";
        }
        s += "  END\n";
    }
    s += "END\nBEGIN\n";

    // PROPRIE: the table holds rows of the firm's own (neither this file's nor the
    // program's); NOSTRE: it holds rows of this file's day-one sets as well.
    std::vector<const TRigaRiferimento*> tutte, altrove;
    for (const auto& r : t.righe) {
        tutte.push_back(&r);
        if (r.tipo == TTipoRiga::Altrove) altrove.push_back(&r);
    }
    // Both flags are taken before the first RIGA call. Computed later, NOSTRE would see the first
    // row just inserted and block the rest of its set.
    s += "  PROPRIE = IIF(" + Estranee(t, tutte) + ", 1, 0);\n";
    s += "  NOSTRE = IIF(" + Estranee(t, altrove) + ", 1, 0);\n";
    for (const auto& r : t.righe) {
        // With versione 640, rows under @versione 627 depend on NOSTRE, while those under 640 or
        // with no version depend on PROPRIE. Testing NOSTRE alone is enough for the older ones: it
        // excludes fewer rows than PROPRIE, so NOSTRE = 0 implies PROPRIE = 0.
        const bool precedente = r.versione != 0 && r.versione < versione;
        const std::string n = r.tipo == TTipoRiga::Nominata ? "1"
                              : r.tipo == TTipoRiga::Altrove ? "0"
                              : precedente                   ? "IIF(NOSTRE = 0, 1, 0)"
                                                             : "IIF(PROPRIE = 0, 1, 0)";
        std::vector<std::string> a{n};
        for (const auto& v : r.valori) a.push_back(Letterale(v));
        // One R argument per reference, in the order the parameters were declared. It is NULL when
        // the source does not state the row pointed to, which leaves only the existence check.
        for (const auto& rif : t.rif) {
            const TTabellaRiferimento* ta = ctx.Tabella(rif.tabella);
            a.push_back(Letterale(ta ? ctx.Identita(*ta, t.Valore(r, rif.colonna)) : std::nullopt));
        }
        s += "  EXECUTE PROCEDURE RIGA (" + Unisci(a, ", ") + ");\n";
    }
    // Steps the generator by the missing distance, or by 0. With a largest key of 12, a generator
    // at 5 moves by 7 to 12, and one at 20 stays there. X only receives the result.
    if (!t.generatore.empty())
        s += "  X = GEN_ID(" + t.generatore + ", MAXVALUE(COALESCE((SELECT MAX(" + t.chiave.front() + ") FROM " + t.nome +
             "), 0) - GEN_ID(" + t.generatore + ", 0), 0));\n";
    // With a largest value of 12, a NUMERO of 9 becomes 13 and one of 15 is kept. On an empty
    // table MAX is NULL, the comparison is not true and nothing changes.
    if (!t.numeratore.empty())
        s += "  UPDATE NUMERATORI SET NUMERO = (SELECT MAX(" + t.colonnaNumeratore + ") + 1 FROM " + t.nome +
             ") WHERE TABELLA = " + Letterale(t.numeratore) + " AND NUMERO <= (SELECT MAX(" + t.colonnaNumeratore +
             ") FROM " + t.nome + ");\n";
    return s + "END";
}

// Writes child rows parent by parent, all or none. The dereference of the parent relies on the
// parser, which refuses a `figlia` whose parent table was not stated before.
std::string BloccoFiglia(const Contesto& ctx, const TTabellaRiferimento& t) {
    const TTabellaRiferimento& padre = *ctx.Tabella(t.padre);
    std::vector<std::string> param, valori;
    for (std::size_t i = 0; i < t.colonne.size(); ++i) {
        param.push_back(P(i) + " VARCHAR(" + std::to_string(Larghezza(t, i)) + ")");
        valori.push_back(":" + P(i));
    }
    std::string s = "EXECUTE BLOCK AS\n";
    s += "DECLARE PROCEDURE RIGA (" + Unisci(param, ", ") + ") AS\nBEGIN\n  INSERT INTO " + t.nome + " (" +
         Unisci(t.colonne, ", ") + ") VALUES (" + Unisci(valori, ", ") + ");\nEND\n";
    s += "DECLARE FUNCTION VUOTO (K VARCHAR(300), S VARCHAR(300)) RETURNS SMALLINT AS\nBEGIN\n";
    // VUOTO answers 1 when the parent row exists, is the stated one, and has no children yet. It
    // is asked once before a parent's group, since after the first insert it would answer 0.
    s += "  RETURN IIF(EXISTS (SELECT 1 FROM " + padre.nome + " WHERE " + padre.chiave.front() + " = :K" +
         (padre.se.empty() ? std::string() : " AND (:S IS NULL OR " + padre.se + " = :S)") + ") AND NOT EXISTS (SELECT 1 FROM " +
         t.nome + " WHERE " + t.colonnaPadre + " = :K), 1, 0);\nEND\nBEGIN\n";
    // The parents in the order their first row appears.
    std::vector<std::optional<std::string>> ordine;
    // The map sorts keys as text, placing 10 before 2, so the separate list is what preserves the
    // source order.
    std::map<std::optional<std::string>, std::vector<const TRigaRiferimento*>> gruppi;
    for (const auto& r : t.righe) {
        const auto k = t.Valore(r, t.colonnaPadre);
        if (!gruppi.count(k)) ordine.push_back(k);
        gruppi[k].push_back(&r);
    }
    for (const auto& k : ordine) {
        const TRigaRiferimento* rp = nullptr;
        for (const auto& r : padre.righe)
            if (padre.Valore(r, padre.chiave.front()) == k) rp = &r;
        // Children of a parent marked '=' are not written here. A parent key that is not among the
        // stated rows still gets its group, with only the key checked in the database.
        if (rp && rp->tipo == TTipoRiga::Altrove) continue;
        s += "  IF (VUOTO(" + Letterale(k) + ", " + Letterale(ctx.Identita(padre, k)) + ") = 1) THEN\n  BEGIN\n";
        for (const TRigaRiferimento* r : gruppi[k]) {
            std::vector<std::string> a;
            for (const auto& v : r->valori) a.push_back(Letterale(v));
            s += "    EXECUTE PROCEDURE RIGA (" + Unisci(a, ", ") + ");\n";
        }
        s += "  END\n";
    }
    return s + "END";
}

}  // namespace

// The comparison is exact, including upper and lower case.
int TTabellaRiferimento::Colonna(std::string_view n) const {
    for (std::size_t i = 0; i < colonne.size(); ++i)
        if (colonne[i] == n) return static_cast<int>(i);
    return -1;
}

std::optional<std::string> TTabellaRiferimento::Valore(const TRigaRiferimento& r, std::string_view colonna) const {
    const int i = Colonna(colonna);
    // Indexing relies on each row having one cell per column, which the parser enforces.
    return i < 0 ? std::nullopt : r.valori[static_cast<std::size_t>(i)];
}

// The pointer leads into the given vector and becomes invalid if that vector grows.
const TTabellaRiferimento* TrovaTabella(const std::vector<TTabellaRiferimento>& tabelle, std::string_view nome) {
    for (const auto& t : tabelle)
        if (t.nome == nome) return &t;
    return nullptr;
}

// Reads the text in one pass, with the last element of `out` as the table being filled. A faulty
// line throws at once, so the caller gets either the complete list or an error.
std::vector<TTabellaRiferimento> LeggiDatiRiferimento(std::string_view testo, std::string_view nome) {
    std::vector<TTabellaRiferimento> out;
    int numero = 0;
    std::size_t start = 0;
    // Runs when the column line arrives, because the options come earlier and name columns not yet
    // known. The table is already in `out` by then, so a `rif` to the table itself is found like
    // one to an earlier table.
    const auto controlla = [&](const TTabellaRiferimento& t, const std::string& dove) {
        const auto c = [&](const std::string& col, const char* opzione) {
            if (t.Colonna(col) < 0) throw ErroreDatiRiferimento(dove + opzione + " names " + col + ", which is not a column");
        };
        if (t.padre.empty() && t.chiave.empty()) throw ErroreDatiRiferimento(dove + t.nome + " has no chiave");
        for (const auto& k : t.chiave) c(k, "chiave");
        for (const auto& k : t.unico) c(k, "unico");
        for (const auto& k : t.completa) c(k, "completa");
        if (!t.se.empty()) c(t.se, "se");
        if (!t.padre.empty()) c(t.colonnaPadre, "figlia");
        if (!t.colonnaNumeratore.empty()) c(t.colonnaNumeratore, "numeratore");
        // The generator step uses the maximum of one key column, which a composite key could not
        // give.
        if (!t.generatore.empty() && t.chiave.size() != 1) throw ErroreDatiRiferimento(dove + "generatore needs a single key");
        for (const auto& r : t.rif) {
            c(r.colonna, "rif");
            const TTabellaRiferimento* a = TrovaTabella(out, r.tabella);
            if (a && a->chiave.size() != 1) throw ErroreDatiRiferimento(dove + "rif to " + r.tabella + ", whose key is not single");
            if (!a && r.tabella != t.nome) throw ErroreDatiRiferimento(dove + "rif to " + r.tabella + ", not stated before");
        }
    };
    std::string doveTabella;
    int versioneRighe = 0;
    while (start <= testo.size()) {
        const auto e = testo.find('\n', start);
        std::string riga(testo.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start));
        start = e == std::string_view::npos ? testo.size() + 1 : e + 1;
        ++numero;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        const std::string dove = std::string(nome) + ":" + std::to_string(numero) + ": ";
        if (Trim(riga).empty() || riga[0] == '#') continue;
        try {
            if (riga.rfind("@tabella", 0) == 0) {
                // This catches a table left without columns when the next one begins; the same
                // check after the loop covers the last table. Both report the position of the
                // incomplete table, not the current line.
                if (!out.empty() && out.back().colonne.empty())
                    throw ErroreDatiRiferimento(doveTabella + out.back().nome + " has no column line");
                auto w = Parole(riga, 8);
                if (w.empty() || !Identificatore(w[0])) throw ErroreDatiRiferimento("@tabella needs a table name");
                TTabellaRiferimento t;
                t.nome = w[0];
                t.riga = numero;
                for (std::size_t i = 1; i < w.size(); ++i) {
                    const std::string& o = w[i];
                    // Advances the loop index past the value it returns, so the loop continues
                    // with the next option. Options with two values, such as `figlia`, call it
                    // twice.
                    const auto arg = [&]() -> const std::string& {
                        if (i + 1 >= w.size()) throw ErroreDatiRiferimento(o + " needs a value");
                        return w[++i];
                    };
                    if (o == "chiave") t.chiave = Elenco(arg());
                    else if (o == "unico") t.unico = Elenco(arg());
                    else if (o == "completa") t.completa = Elenco(arg());
                    else if (o == "se") t.se = arg();
                    else if (o == "generatore") t.generatore = arg();
                    else if (o == "programma") t.programma = arg();
                    else if (o == "rif") {
                        const std::string& a = arg();
                        const auto eq = a.find('=');
                        if (eq == std::string::npos) throw ErroreDatiRiferimento("rif needs COLUMN=TABLE");
                        t.rif.push_back({a.substr(0, eq), a.substr(eq + 1)});
                    } else if (o == "figlia") {
                        t.padre = arg();
                        t.colonnaPadre = arg();
                        // The new table is not in `out` yet, so it cannot name itself as parent.
                        // Children of children are refused as well.
                        const TTabellaRiferimento* p = TrovaTabella(out, t.padre);
                        if (!p || !p->padre.empty() || p->chiave.size() != 1)
                            throw ErroreDatiRiferimento("figlia of " + t.padre + ": not a table with a single key stated before");
                    } else if (o == "numeratore") {
                        t.numeratore = arg();
                        t.colonnaNumeratore = arg();
                    } else {
                        throw ErroreDatiRiferimento("unknown option '" + o + "'");
                    }
                }
                // Lookups by name return the first match, so a second table of the same name would
                // be unreachable for references.
                if (TrovaTabella(out, t.nome)) throw ErroreDatiRiferimento(t.nome + " is stated twice");
                out.push_back(std::move(t));
                // A version applies up to the next @versione or the next table and does not carry
                // over.
                versioneRighe = 0;
                doveTabella = dove;
            } else if (riga.rfind("@versione", 0) == 0) {
                if (out.empty() || out.back().colonne.empty()) throw ErroreDatiRiferimento("@versione before the column line");
                const auto w = Parole(riga, 9);
                if (w.size() != 1 || w[0].empty() || !std::all_of(w[0].begin(), w[0].end(), ::isdigit))
                    throw ErroreDatiRiferimento("@versione needs a version number");
                versioneRighe = std::stoi(w[0]);
            } else if (riga[0] == '|' || riga[0] == '!' || riga[0] == '=') {
                if (out.empty()) throw ErroreDatiRiferimento("a row before any @tabella");
                TTabellaRiferimento& t = out.back();
                auto celle = Celle(riga);
                if (t.colonne.empty()) {
                    if (riga[0] != '|') throw ErroreDatiRiferimento("the column line starts with '|'");
                    std::set<std::string> viste;
                    // A repeated column is refused because Colonna would find only the first of
                    // the two.
                    for (const auto& c : celle)
                        if (!Identificatore(c) || !viste.insert(c).second) throw ErroreDatiRiferimento("bad column '" + c + "'");
                    // The columns must be in place before the check, which looks every option's
                    // column up in them.
                    t.colonne = std::move(celle);
                    controlla(t, doveTabella);
                    continue;
                }
                if (celle.size() != t.colonne.size())
                    throw ErroreDatiRiferimento(std::to_string(celle.size()) + " cells for " + std::to_string(t.colonne.size()) +
                                                " columns");
                TRigaRiferimento r;
                r.tipo = riga[0] == '!' ? TTipoRiga::Nominata : riga[0] == '=' ? TTipoRiga::Altrove : TTipoRiga::Iniziale;
                r.versione = versioneRighe;
                r.riga = numero;
                for (auto& c : celle) r.valori.push_back(c.empty() ? std::nullopt : std::optional<std::string>(c == "''" ? "" : c));
                // Child rows are guarded as a group through their parent, so a mark on a single
                // row would have no effect.
                if (!t.padre.empty() && r.tipo != TTipoRiga::Iniziale)
                    throw ErroreDatiRiferimento("the rows of a child table go with their parent");
                // A NULL key would not match any stored row in the generated test, so the row
                // would look missing at every run.
                for (const auto& k : t.chiave)
                    if (!t.Valore(r, k)) throw ErroreDatiRiferimento("the key " + k + " is empty");
                t.righe.push_back(std::move(r));
            } else {
                throw ErroreDatiRiferimento("unexpected line");
            }
        } catch (const ErroreDatiRiferimento& x) {
            // Messages that already start with the source name carry their own position and pass
            // unchanged; the others get the current line in front.
            const std::string m = x.what();
            throw ErroreDatiRiferimento(m.rfind(std::string(nome), 0) == 0 ? m : dove + m);
        }
    }
    if (!out.empty() && out.back().colonne.empty())
        throw ErroreDatiRiferimento(doveTabella + out.back().nome + " has no column line");
    for (const auto& t : out) {
        // Keys are compared as text, so 1 and 01 count as different. A second row with the same
        // key could not be inserted after the first. Child tables without a key are exempt.
        std::set<std::vector<std::optional<std::string>>> chiavi;
        for (const auto& r : t.righe) {
            std::vector<std::optional<std::string>> k;
            for (const auto& c : t.chiave) k.push_back(t.Valore(r, c));
            if (!t.chiave.empty() && !chiavi.insert(k).second)
                throw ErroreDatiRiferimento(std::string(nome) + ":" + std::to_string(r.riga) + ": a key of " + t.nome +
                                            " stated twice");
        }
    }
    return out;
}

// Works from the parsed tables alone and does not touch a database: the conditions are evaluated
// when the statements run.
std::vector<std::string> IstruzioniRiferimento(const std::vector<TTabellaRiferimento>& tabelle, int versione) {
    const Contesto ctx{tabelle};
    std::vector<std::string> out;
    for (const auto& t : tabelle) {
        // A table without rows gives no statement, so its generator and counter are not moved
        // either.
        if (t.righe.empty()) continue;
        out.push_back(t.padre.empty() ? BloccoTabella(ctx, t, versione) : BloccoFiglia(ctx, t));
    }
    return out;
}

}  // namespace zelvora
