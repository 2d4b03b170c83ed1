/*
 * Builds and runs searches that are described by rows in the database: RICERCAM for the search,
 * RICERCAD for its fields, RICERCAT for links to another table. The constructor loads the
 * definition and picks a current field; typed text then goes through a timer to Cerca, QueryTesto
 * and Esegui, which fills risultati_, and Seleziona hands the chosen key to a callback or to
 * dbParent. Table and column names are checked against TCatalogo, and conditions written as text
 * are rebuilt by CondizioneSicura with their literals bound as parameters. CercaCodiceAAA stands
 * apart and resolves a whole code straight into dbParent.
 */
#include "app/records/U_ObjRicerca.h"

#include <cctype>
#include <regex>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

namespace {

// Catalogue lookups are exact, and Firebird stores unquoted names in upper case, so names pass
// through here before they are compared.
std::string Maiuscolo(const std::string& s) { return zel::UpperCase(zel::Trim(s)); }

// The only bare words that pass as SQL. They are tested before column names, so a column called
// like one of them must be written as TABLE.COLUMN. Any other word has to be a column, or the
// condition is rejected.
const std::set<std::string>& ParoleAmmesse() {
    static const std::set<std::string> p{"AND", "OR",  "NOT",     "IS",         "NULL", "LIKE",
                                         "IN",  "BETWEEN", "STARTING", "WITH", "CONTAINING", "UPPER"};
    return p;
}

// The cast matters: std::isalpha is undefined for a negative char, which accented letters can be.
bool InizioNome(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ParteNome(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

}  // namespace

// Loads the columns of the user tables and views. The names are trimmed because the system tables
// pad them, and a null system flag counts as a user table.
TCatalogo::TCatalogo(zel::db::Transaction& tr) {
    zel::db::Statement st(tr,
                          "Select Trim(r.RDB$RELATION_NAME), Trim(f.RDB$FIELD_NAME) From RDB$RELATIONS r "
                          "Join RDB$RELATION_FIELDS f On f.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
                          "Where Coalesce(r.RDB$SYSTEM_FLAG, 0) = 0");
    while (st.Next()) colonne_[st.GetString(0)].insert(st.GetString(1));
}

bool TCatalogo::Tabella(const std::string& t) const { return colonne_.count(t) > 0; }

bool TCatalogo::Colonna(const std::string& t, const std::string& c) const {
    const auto it = colonne_.find(t);
    // An unknown table answers false, the same as an unknown column.
    return it != colonne_.end() && it->second.count(c) > 0;
}

// Rebuilds a condition token by token instead of copying it: names must exist and come out quoted,
// literals become parameters, and anything not recognised throws. With table AAA and prefix F1_,
// the text CODN = 'X' and D = 0 becomes "AAA"."CODN" = :F1_1 AND "AAA"."D" = :F1_2, and X and 0
// are appended to params. The caller passes the same params list for all the pieces of one query.
std::string CondizioneSicura(const TCatalogo& cat, const std::string& testo, const std::vector<std::string>& tabelle,
                             const std::string& prefisso, zel::db::Params& params) {
    std::string out;
    int aperte = 0;
    std::size_t i = 0;
    const std::size_t n = testo.size();
    // Throws on every call, so the code after a rifiuta can rely on what was checked.
    auto rifiuta = [&](const std::string& perche) -> std::string {
        throw EDefinizioneRicerca("Condizione di ricerca non valida (" + perche + "): " + testo);
    };
    // Puts single spaces between tokens, except after an opening parenthesis and before a closing
    // one or a comma: IN(1,2) comes out as IN (:L1, :L2).
    auto aggiungi = [&](const std::string& pezzo) {
        if (!out.empty() && out.back() != '(' && pezzo != ")" && pezzo != ",") out += ' ';
        out += pezzo;
    };
    while (i < n) {
        const char c = testo[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (InizioNome(c)) {
            std::size_t j = i;
            while (j < n && ParteNome(testo[j])) ++j;
            std::string a = zel::UpperCase(testo.substr(i, j - i));
            // A qualified name is looked up in the whole catalogue, so it may name a table that is
            // not in tabelle.
            if (j < n && testo[j] == '.') {
                std::size_t k = j + 1;
                if (k >= n || !InizioNome(testo[k])) rifiuta("nome");
                std::size_t m = k;
                while (m < n && ParteNome(testo[m])) ++m;
                const std::string b = zel::UpperCase(testo.substr(k, m - k));
                if (!cat.Colonna(a, b)) rifiuta(a + "." + b + " non esiste");
                aggiungi(zel::db::QuoteIdentifier(a) + "." + zel::db::QuoteIdentifier(b));
                i = m;
                continue;
            }
            if (ParoleAmmesse().count(a)) {
                aggiungi(a);
                i = j;
                continue;
            }
            // A bare column belongs to the first table in tabelle that has it. Callers put the
            // searched table first, so in a join it wins when both tables have the column.
            std::string trovata;
            for (const std::string& t : tabelle)
                if (cat.Colonna(Maiuscolo(t), a)) {
                    trovata = Maiuscolo(t);
                    break;
                }
            if (trovata.empty()) rifiuta(a + " non esiste");
            aggiungi(zel::db::QuoteIdentifier(trovata) + "." + zel::db::QuoteIdentifier(a));
            i = j;
            continue;
        }
        // A minus or a point starts a number only when a digit follows; otherwise it falls through
        // to the rejection at the end.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            ((c == '-' || c == '.') && i + 1 < n && std::isdigit(static_cast<unsigned char>(testo[i + 1])))) {
            std::size_t j = i + 1;
            while (j < n && (std::isdigit(static_cast<unsigned char>(testo[j])) || testo[j] == '.')) ++j;
            const std::string num = testo.substr(i, j - i);
            // The number comes from the shared list, which grows with each literal, so names stay
            // unique across calls: with two parameters present and prefix L, the next is L3.
            const std::string nome = prefisso + std::to_string(params.size() + 1);
            if (num.find('.') == std::string::npos)
                params.emplace_back(nome, zel::db::Value(static_cast<long long>(std::stoll(num))));
            else
                params.emplace_back(nome, zel::db::Value(zel::Currency::Parse(num)));
            aggiungi(":" + nome);
            i = j;
            continue;
        }
        // Quoted text is decoded before it is bound, a doubled quote standing for one: 'L''ORO'
        // gives L'ORO.
        if (c == '\'') {
            std::string v;
            std::size_t j = i + 1;
            bool chiusa = false;
            while (j < n) {
                if (testo[j] == '\'') {
                    if (j + 1 < n && testo[j + 1] == '\'') {
                        v += '\'';
                        j += 2;
                        continue;
                    }
                    chiusa = true;
                    ++j;
                    break;
                }
                v += testo[j++];
            }
            if (!chiusa) rifiuta("testo non chiuso");
            const std::string nome = prefisso + std::to_string(params.size() + 1);
            params.emplace_back(nome, zel::db::Value(v));
            aggiungi(":" + nome);
            i = j;
            continue;
        }
        // Two-character operators come first; with < ahead of <= the equals sign would be left
        // over as a token of its own.
        static const char* operatori[] = {"<>", "!=", "<=", ">=", "=", "<", ">", ",", "(", ")"};
        bool preso = false;
        for (const char* op : operatori) {
            const std::string o(op);
            if (testo.compare(i, o.size(), o) == 0) {
                if (o == "(") ++aperte;
                // Rejected at once when the count goes below zero. A text such as A = 1) OR (B = 2
                // balances in total, but would close the parentheses that callers put around the
                // condition.
                if (o == ")" && --aperte < 0) rifiuta("parentesi");
                aggiungi(o == "!=" ? "<>" : o);
                i += o.size();
                preso = true;
                break;
            }
        }
        // Semicolons, double quotes, comment marks and arithmetic signs all end here.
        if (!preso) rifiuta(std::string("carattere '") + c + "'");
    }
    if (aperte != 0) rifiuta("parentesi");
    return out;
}

// A catalogue passed in can be shared between searches; with a null one CaricaDefinizione reads
// its own.
TRicerca::TRicerca(const TAmbienteRecord& amb, std::string Tbl, std::string TblColl, TTimerRicerca timer,
                   std::shared_ptr<const TCatalogo> catalogo)
    : amb_(amb), Tabella_(Maiuscolo(Tbl)), TabellaCollegata_(Maiuscolo(TblColl)), timer_(std::move(timer)),
      cat_(std::move(catalogo)) {
    CaricaDefinizione();
    // From here on SetScelta also opens the list.
    inCreazione_ = false;
}

// Both timers hold callbacks that use this object, so they are stopped before it goes.
TRicerca::~TRicerca() {
    if (timerId_ && timer_.Ferma) timer_.Ferma(timerId_);
    FermaTimerAAA();
}

void TRicerca::FermaTimerAAA() {
    if (timerAAA_ && timer_.Ferma) timer_.Ferma(timerAAA_);
    timerAAA_ = 0;
}

// Restarting replaces the pending timer, so only the last scatto runs. Without an Avvia function
// nothing is scheduled and scatto is not called.
void TRicerca::AvviaTimerAAA(std::function<void()> scatto) {
    FermaTimerAAA();
    if (!timer_.Avvia) return;
    timerAAA_ = timer_.Avvia(100, [this, scatto = std::move(scatto)] {
        FermaTimerAAA();  // each tick stops its own timer first
        scatto();
    });
}

// Gives the quoted TABLE.COLUMN for the SQL text, and throws when the catalogue lacks it.
std::string TRicerca::Nome(const std::string& tabella, const std::string& colonna) const {
    const std::string t = Maiuscolo(tabella), c = Maiuscolo(colonna);
    if (!cat_->Colonna(t, c)) throw EDefinizioneRicerca("La colonna " + t + "." + c + " non esiste nel database");
    return zel::db::QuoteIdentifier(t) + "." + zel::db::QuoteIdentifier(c);
}

// Loads the definition from scratch, so it clears all earlier state before reading. The catalogue
// is the exception: once set, it is kept.
void TRicerca::CaricaDefinizione() {
    Chiudi();
    testo_.clear();
    campi_.clear();
    scelte_.clear();
    colonne_.clear();
    Pk_.clear();
    IDRICERCAM_ = cancellati_ = id_maiuscolo_ = id_minuscolo_ = id_numero_ = intelligente_ = 0;
    ALIAS_.clear();
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        if (!cat_) cat_ = std::make_shared<const TCatalogo>(tr);
        zel::db::Statement m(tr,
                             "Select IDRICERCAM, TABELLA, INDICE, ALIAS, D, ID_MAIUSCOLO, ID_MINUSCOLO, ID_NUMERO, "
                             "INTELLIGENTE From RICERCAM Where TABELLA = :TABELLA");
        m.Set("TABELLA", Tabella_);
        // Without a row for this table IDRICERCAM_ stays 0, and the field query below runs with 0.
        // If that gives no fields, the error appears only when Parti builds a query.
        if (m.Next()) {
            IDRICERCAM_ = m.GetInt("IDRICERCAM");
            ALIAS_ = m.GetString("ALIAS");
            cancellati_ = m.GetInt("D");
            id_maiuscolo_ = m.GetInt("ID_MAIUSCOLO");
            id_minuscolo_ = m.GetInt("ID_MINUSCOLO");
            id_numero_ = m.GetInt("ID_NUMERO");
            intelligente_ = m.GetInt("INTELLIGENTE");
        }
        zel::db::Statement d(tr,
                             "Select * From RICERCAD Where IDRICERCAM = :M And (MOSTRA = 1 Or PK = 1 Or RICERCA = 1) "
                             "Order By ORDINE, IDRICERCAD");
        d.Set("M", IDRICERCAM_);
        while (d.Next()) campi_.push_back([&] {
            TCampoRicerca f;
            f.IDRICERCAD = d.GetInt("IDRICERCAD");
            f.CAMPO = Maiuscolo(d.GetString("CAMPO"));
            f.ALIAS = d.GetString("ALIAS");
            f.CAMPO_RICERCA = Maiuscolo(d.GetString("CAMPO_RICERCA"));
            f.TABELLA = Maiuscolo(d.GetString("TABELLA"));
            f.LEGAME = zel::Trim(d.GetString("LEGAME"));
            f.ORDINAMENTO = Maiuscolo(d.GetString("ORDINAMENTO"));
            f.TIPO = Maiuscolo(d.GetString("TIPO"));
            f.CONTIENE = Maiuscolo(d.GetString("CONTIENE"));
            f.PK = d.GetInt("PK");
            f.RICERCA = d.GetInt("RICERCA");
            f.MOSTRA = d.GetInt("MOSTRA");
            f.ORDINE = d.GetInt("ORDINE");
            f.UP = d.GetInt("UP");
            f.NUOVO = d.GetInt("NUOVO");
            f.LUNGHEZZA = zel::StrToIntDef(zel::Trim(d.GetString("LUNGHEZZA")), 0);
            // An empty table means the searched one, and an empty search column means the shown
            // one. Later code relies on both being filled in, and a definition may show one column
            // while searching another.
            if (f.TABELLA.empty()) f.TABELLA = Tabella_;
            if (f.CAMPO_RICERCA.empty()) f.CAMPO_RICERCA = f.CAMPO;
            return f;
        }());
    });
    // Value 0 stands for the intelligent mode; the other choices carry the IDRICERCAD of their
    // field. Being pushed first, the mode is also the starting choice.
    if (intelligente_ == 1) scelte_.push_back({"Intelligente", 0});
    for (const TCampoRicerca& f : campi_) {
        // With several key fields the last one in the reading order is kept.
        if (f.PK == 1) Pk_ = f.CAMPO;
        if (f.RICERCA == 1) scelte_.push_back({f.ALIAS, f.IDRICERCAD});
        // A key that is not shown still gets a column, marked invisible, because the query selects
        // it.
        colonne_.push_back({f.CAMPO, f.ALIAS, f.IDRICERCAD, !(f.PK == 1 && f.MOSTRA == 0)});
    }
    scelta_ = scelte_.empty() ? 0 : scelte_.front().Valore;
    CaricaCampo(scelta_ != 0 ? scelta_ : CampoIntelligente(id_minuscolo_));
}

// A definition with the intelligent mode on may name no field for a kind of
// character: the first field offered searches then, never an empty column.
int TRicerca::CampoIntelligente(int chiave) const {
    // A key counts only if its field was loaded. The fallback is the first field with RICERCA 1,
    // and 0 is returned when there is none.
    if (chiave != 0)
        for (const TCampoRicerca& f : campi_)
            if (f.IDRICERCAD == chiave) return chiave;
    for (const TCampoRicerca& f : campi_)
        if (f.RICERCA == 1) return f.IDRICERCAD;
    return 0;
}

TCampoRicerca TRicerca::LeggiCampo(int idricercad) {
    for (const TCampoRicerca& f : campi_)
        if (f.IDRICERCAD == idricercad) return f;
    // An empty field is the sign for not found; CaricaCampo recognises it by its IDRICERCAD of 0.
    return {};
}

void TRicerca::CaricaCampo(int idricercad) {
    TCampoRicerca f = LeggiCampo(idricercad);
    // An unknown field leaves the current one and the column order as they were.
    if (f.IDRICERCAD == 0) return;
    corrente_ = f;
    // The field's column moves to the front.
    for (std::size_t i = 0; i < colonne_.size(); ++i)
        if (colonne_[i].Tag == idricercad && colonne_[i].Visibile) {
            // Copied before the erase, which would invalidate a reference. The other columns keep
            // their order: from A B C, choosing C gives C A B.
            TColonnaRicerca c = colonne_[i];
            colonne_.erase(colonne_.begin() + static_cast<long>(i));
            colonne_.insert(colonne_.begin(), c);
            break;
        }
}

// Changing the choice drops the typed text and the results. With 0 no field is loaded here;
// QueryElenco picks one when the list opens.
void TRicerca::SetScelta(int valore) {
    testo_.clear();
    Chiudi();
    scelta_ = valore;
    if (valore != 0) CaricaCampo(valore);
    if (!inCreazione_) Open();
}

// Builds the From clause, starting at the table of the current field and not always at the
// searched one. Searching AAA by one of its own fields gives From AAA with left joins. Searching
// it by a FORN field gives From FORN Inner Join AAA On (link), then the other left joins. Literals
// in the links go into params.
std::string TRicerca::Da(zel::db::Params& params) {
    const std::string tr = corrente_.TABELLA.empty() ? Tabella_ : corrente_.TABELLA;
    std::vector<std::string> tabelle{Tabella_, tr};
    std::string da = " From " + zel::db::QuoteIdentifier(tr);
    if (!cat_->Tabella(tr)) throw EDefinizioneRicerca("La tabella " + tr + " non esiste nel database");
    std::string ritorno;  // the join back to the searched table when the field lives elsewhere
    std::string join;
    std::set<std::pair<std::string, std::string>> visti;
    auto condizione = [&](const std::string& t, const std::string& legame) {
        std::vector<std::string> tt{Tabella_, t};
        return CondizioneSicura(*cat_, legame, tt, "L", params);
    };
    for (const TCampoRicerca& f : campi_) {
        if (f.MOSTRA != 1 || f.LEGAME.empty()) continue;
        // Fields that share a table and a link need one join; the insert reports false for a pair
        // already seen.
        if (!visti.insert({f.TABELLA, f.LEGAME}).second) continue;
        if (!cat_->Tabella(f.TABELLA)) throw EDefinizioneRicerca("La tabella " + f.TABELLA + " non esiste nel database");
        if (Tabella_ == tr) {
            join += " Left Join " + zel::db::QuoteIdentifier(f.TABELLA) + " On (" + condizione(f.TABELLA, f.LEGAME) + ")";
        } else if (f.TABELLA == tr) {
            // An inner join, since a row of the field's table that leads to no searched record has
            // nothing to offer as a result.
            ritorno = " Inner Join " + zel::db::QuoteIdentifier(Tabella_) + " On (" + condizione(f.TABELLA, f.LEGAME) + ")";
        } else {
            join += " Left Join " + zel::db::QuoteIdentifier(f.TABELLA) + " On (" + condizione(f.TABELLA, f.LEGAME) + ")";
        }
    }
    // A search field of a joined table that is not shown still needs its way back.
    if (Tabella_ != tr && ritorno.empty() && !corrente_.LEGAME.empty())
        ritorno = " Inner Join " + zel::db::QuoteIdentifier(Tabella_) + " On (" + condizione(tr, corrente_.LEGAME) + ")";
    // The way back comes first because the left joins after it may refer to the searched table.
    da += ritorno + join;
    if (!TabellaCollegata_.empty()) {
        std::string legame;
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& t) {
            zel::db::Statement st(t, "Select LEGAME From RICERCAT Where IDRICERCAM = :M And TABELLA = :T");
            st.Set("M", IDRICERCAM_);
            st.Set("T", TabellaCollegata_);
            if (st.Next()) legame = zel::Trim(st.GetString(0));
        });
        // Some definitions hold the whole join clause: its condition is what counts.
        static const std::regex clausola(R"(^\s*(INNER\s+|LEFT\s+(OUTER\s+)?)?JOIN\s+\w+\s+ON\s+(.*)$)",
                                         std::regex::icase);
        std::smatch m;
        // From a full clause such as Left Join X On A = B only A = B is kept; the kind of join
        // written there is dropped.
        if (std::regex_match(legame, m, clausola)) legame = m[3].str();
        if (legame.empty() || !cat_->Tabella(TabellaCollegata_))
            throw EDefinizioneRicerca("Manca il collegamento della ricerca " + Tabella_ + " con " + TabellaCollegata_);
        // Always an inner join, so only records with a match in the linked table remain. The
        // repeats this can cause are removed by the Distinct in Parti.
        da += " Inner Join " + zel::db::QuoteIdentifier(TabellaCollegata_) + " On (" +
              CondizioneSicura(*cat_, legame, {Tabella_, TabellaCollegata_}, "L", params) + ")";
    }
    return da;
}

// Prepares the pieces shared by QueryElenco and QueryTesto, leaving the filters separate because
// the two place their Where differently. The key is selected even when hidden, as GetRisultato
// reads it by name.
TRicerca::TParti TRicerca::Parti() {
    TParti p;
    std::string scegli;
    for (const TCampoRicerca& f : campi_)
        if (f.PK == 1 || f.MOSTRA == 1) scegli += (scegli.empty() ? " " : ", ") + Nome(f.TABELLA, f.CAMPO);
    if (scegli.empty()) throw EDefinizioneRicerca("La ricerca " + Tabella_ + " non ha campi");
    p.testa = "Select Distinct" + scegli + Da(p.params);
    // Rows marked in D are left out only when the definition asks for it and no linked table is in
    // use.
    if (TabellaCollegata_.empty() && cancellati_ == 1) p.filtri.push_back(Nome(Tabella_, "D") + " = 0");
    // Each added filter has its own parameter prefix, F1_, F2_ and so on, and its own parentheses,
    // so an Or inside one does not spread to the others. Bare column names are looked up in the
    // searched table alone.
    for (std::size_t i = 0; i < FiltroAdd.size(); ++i)
        p.filtri.push_back("(" +
                           CondizioneSicura(*cat_, FiltroAdd[i], {Tabella_}, "F" + std::to_string(i + 1) + "_",
                                            p.params) +
                           ")");
    const std::string ord = corrente_.ORDINAMENTO.empty() ? corrente_.CAMPO : corrente_.ORDINAMENTO;
    if (!ord.empty()) p.ordine = " Order By " + Nome(corrente_.TABELLA.empty() ? Tabella_ : corrente_.TABELLA, ord);
    return p;
}

// The query for the whole list. In intelligent mode there is no typed character to go by, so the
// field for lower case sets the order.
TQueryRicerca TRicerca::QueryElenco() {
    if (scelta_ == 0) CaricaCampo(CampoIntelligente(id_minuscolo_));
    TParti p = Parti();
    TQueryRicerca q{p.testa, std::move(p.params)};
    for (std::size_t i = 0; i < p.filtri.size(); ++i) q.sql += (i ? " And " : " Where ") + p.filtri[i];
    q.sql += p.ordine;
    return q;
}

// Turns typed text into a query on the current field. No value is returned for empty text or a
// lone asterisk, which Cerca takes as a request for the whole list.
std::optional<TQueryRicerca> TRicerca::QueryTesto(const std::string& testo) {
    if (testo.empty() || testo == "*") return std::nullopt;
    TParti parti = Parti();
    const TCampoRicerca& f = corrente_;
    std::string valore = zel::UpperCase(testo);
    const bool numerico = f.TIPO == "INTEGER" || f.TIPO == "NUMERIC";
    // Text is cut to the declared length of a VARCHAR field, where 0 means no cut; the other types
    // are cut at 14 characters.
    const int limite = f.TIPO == "VARCHAR" ? f.LUNGHEZZA : 14;
    if (limite > 0) valore = Taglia(valore, limite);
    std::string cond;
    zel::db::Value p;
    if (numerico) {
        auto c = valore.empty() ? std::optional<zel::Currency>(zel::Currency()) : zel::ParseTypedAmount(valore);
        // Raw holds the amount times Scale, so a remainder means decimals: for INTEGER, 12 passes
        // and 12.5 is refused. A refused text shows the warning, empties testo_ and the search
        // goes on with 0.
        if (!c || (f.TIPO == "INTEGER" && c->Raw() % zel::Currency::Scale != 0)) {
            Avvisa(amb_.Avviso, "carattere non valido !");
            testo_.clear();
            c = zel::Currency();
        }
        cond = " = :P";
        if (f.TIPO == "INTEGER")
            p = zel::db::Value(static_cast<long long>(c->Raw() / zel::Currency::Scale));
        else
            p = zel::db::Value(*c);
    } else {
        // CONTIENE C finds the text anywhere, otherwise only at the start. An asterisk in the text
        // overrides both with a Like pattern.
        cond = f.CONTIENE == "C" ? " Containing :P" : " Starting With :P";
        p = zel::db::Value(valore);
        if (valore.find('*') != std::string::npos) {
            cond = " Like :P";
            p = zel::db::Value(ModelloJolly(valore));
        }
    }
    const std::string colonna = Nome(f.TABELLA.empty() ? Tabella_ : f.TABELLA, f.CAMPO_RICERCA);
    TQueryRicerca q{parti.testa, std::move(parti.params)};
    // The typed value was put in upper case above, so UP 1 does the same to the column. This
    // condition always opens the Where, and the filters follow with And.
    q.sql += " Where " + (f.UP == 1 ? "Upper(" + colonna + ")" : colonna) + cond;
    for (const std::string& fl : parti.filtri) q.sql += " And " + fl;
    q.sql += parti.ordine;
    // The plain name P cannot meet those made by CondizioneSicura, which all end in a number.
    q.params.emplace_back("P", p);
    return q;
}

// A failed query leaves an empty dataset and a short warning; the SQL and the error text go only
// to Debug.
void TRicerca::Esegui(const TQueryRicerca& q) {
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { risultati_ = zel::db::OpenDataset(tr, q.sql, q.params); });
    } catch (const std::exception& e) {
        risultati_ = zel::db::Dataset();
        Avvisa(amb_.Avviso, "errore nella ricerca");
        if (amb_.Debug) amb_.Debug(q.sql + CRLF + e.what());
    }
}

// Shows the unfiltered list. Only definition errors are caught here, because Esegui deals with its
// own; other failures while the query is being built reach the caller.
void TRicerca::Open() {
    Chiudi();
    try {
        Esegui(QueryElenco());
    } catch (const EDefinizioneRicerca& e) {
        Avvisa(amb_.Avviso, "errore nella ricerca");
        if (amb_.Debug) amb_.Debug(e.what());
    }
}

void TRicerca::Cerca(const std::string& testo) {
    Chiudi();
    // Set before QueryTesto, which may clear it for an invalid number. NuovoRecord later passes on
    // what is left.
    testo_ = testo;
    std::optional<TQueryRicerca> q;
    try {
        q = QueryTesto(testo);
    } catch (const EDefinizioneRicerca& e) {
        Avvisa(amb_.Avviso, "errore nella ricerca");
        if (amb_.Debug) amb_.Debug(e.what());
        return;
    }
    if (!q) {
        Open();
        return;
    }
    Esegui(*q);
    // A new record is offered only when the query ran, found nothing and the field allows it. A
    // failed query does not count as an empty result.
    if (Aperta() && risultati_.IsEmpty() && corrente_.NUOVO == 1) NuovoRecord();
}

void TRicerca::Chiudi() { risultati_ = zel::db::Dataset(); }

// The key of the current row, or a null value when nothing is open, there is no row or the
// definition has no key field.
zel::db::Value TRicerca::GetRisultato() {
    if (!Aperta() || risultati_.IsEmpty()) return {};
    if (Pk_.empty()) {
        Avvisa(amb_.Avviso, "Manca chiave primaria !");
        return {};
    }
    return risultati_.FieldByName(Pk_).AsValue();
}

// Cancels the pending search, so a key pressed in time stops the previous one from running.
void TRicerca::TastoPremuto() {
    if (timerId_ && timer_.Ferma) timer_.Ferma(timerId_);
    timerId_ = 0;
}

// Waits for a pause in typing: each release restarts the timer, and only the last one reaches
// Cerca. The field is chosen first, so that the search uses the one that fits the text. The up and
// down arrows update the text but start no search.
void TRicerca::TastoRilasciato(const std::string& testo, bool frecciaSuGiu) {
    testo_ = testo;
    SceltaIntelligente(testo);
    if (frecciaSuGiu || !timer_.Avvia) return;
    TastoPremuto();
    timerId_ = timer_.Avvia(100, [this] {
        // Stops the timer first, so one pause gives one search.
        TastoPremuto();
        Cerca(testo_);
    });
}

// Works only in intelligent mode. The first character selects the field; an unrecognised kind, or
// a kind with no field set, keeps the current one.
void TRicerca::SceltaIntelligente(const std::string& testo) {
    if (scelta_ != 0) return;
    int chiave = 0;
    switch (TipoPrimoCarattere(testo)) {
        case 0: chiave = id_minuscolo_; break;
        case 1: chiave = id_maiuscolo_; break;
        case 2: chiave = id_numero_; break;
        default: return;
    }
    if (chiave != 0) CaricaCampo(chiave);
}

// Puts the dataset into edit only from Browse, so an insert or edit already under way goes on.
// Nothing is posted here. Callers must have checked dbParent.
void TRicerca::Scrivi(const std::string& campo, const zel::db::Value& v) {
    if (dbParent->State() == zel::db::DataSetState::Browse) dbParent->Edit();
    dbParent->FieldByName(campo).SetValue(v);
}

void TRicerca::Seleziona() {
    if (!Aperta()) return;
    if (Pk_.empty()) {
        Avvisa(amb_.Avviso, "Manca chiave primaria !");
        return;
    }
    const zel::db::Value v = GetRisultato();
    if (v.IsNull()) return;
    // The callback takes precedence: when it is set, dbParent is not written.
    if (OnRisultato)
        OnRisultato(Pk_, v);
    else if (dbParent)
        Scrivi(campoRisultato.empty() ? Pk_ : campoRisultato, v);
    testo_.clear();
}

void TRicerca::NuovoRecord() {
    if (OnNewRecord) OnNewRecord(testo_, corrente_.CAMPO, corrente_.ALIAS, dbParent, campoRisultato.empty() ? Pk_ : campoRisultato);
}

// Resolves a whole code into dbParent and returns 1 when an item was found. The steps run in order
// and stop at the first match: CODN, CODA, the supplier's CODF, a serial number for document rows,
// and last a 13-character code that carries a quantity or an amount. Too short a text, or no
// dbParent, gives 0.
int TRicerca::CercaCodiceAAA(const std::string& xxx, int NcaretteriRicerca, int DecimaliQuantita, bool righeDocumento) {
    if (static_cast<int>(xxx.size()) < NcaretteriRicerca || !dbParent) return 0;
    const std::string p20 = Taglia(xxx, 20);
    bool trovato = false, condiviso = false;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        // First column of the first row; no row and NULL both count as nothing found.
        auto primo = [&](const std::string& sql, const std::string& v) -> std::optional<std::int64_t> {
            zel::db::Statement st(tr, sql);
            st.Set("P", v);
            if (st.Next() && !st.IsNull(0)) return st.GetInt64(0);
            return std::nullopt;
        };
        if (auto id = primo("Select ID_AAA From AAA Where CODN = :P And D = 0", p20)) {
            if (primo("Select Count(ID_AAA) As C From AAA Where CODN = :P And D = 0", p20).value_or(0) <= 1) {
                Scrivi("ID_AAA", zel::db::Value(*id));
                trovato = true;
            } else {
                // Also skips the next three steps, though not the 13-character one, which compares
                // a different part of the code.
                condiviso = true;  // a barcode of several items names none of them
            }
        }
        if (!trovato && !condiviso) {
            if (auto id = primo("Select ID_AAA From AAA Where CODA = :P And D = 0", p20)) {
                Scrivi("ID_AAA", zel::db::Value(*id));
                trovato = true;
            }
        }
        if (!trovato && !condiviso) {
            if (auto id = primo("Select AAA_FOR.ID_AAA From AAA_FOR Inner Join AAA On (AAA_FOR.ID_AAA = AAA.ID_AAA) "
                                "Where AAA_FOR.CODF = :P And AAA.D = 0",
                                p20)) {
                Scrivi("ID_AAA", zel::db::Value(*id));
                trovato = true;
            }
        }
        if (!trovato && !condiviso && righeDocumento) {
            zel::db::Statement st(tr,
                                  "Select LOTTO.ID_LOTTO, CARICO_DET.ID_AAA, Sum(CARICO_DET.QUAN) SM, LOTTO.NSERIE "
                                  "From LOTTO Inner Join CARICO_DET On (LOTTO.ID_LOTTO = CARICO_DET.ID_LOTTO) "
                                  "Where LOTTO.NSERIE = :P Group By LOTTO.ID_LOTTO, CARICO_DET.ID_AAA, LOTTO.NSERIE");
            // Serial numbers are compared up to 30 characters, against 20 for the item codes.
            st.Set("P", Taglia(xxx, 30));
            if (st.Next()) {
                // The sum of the movements tells whether the lot is still in stock. At zero or
                // below only the warning is shown, and the row is left alone.
                if (st.GetCurrency("SM") > zel::Currency{}) {
                    Scrivi("ID_AAA", st.Get("ID_AAA"));
                    Scrivi("ID_LOTTO", st.Get("ID_LOTTO"));
                    trovato = true;
                } else {
                    Avvisa(amb_.Avviso, "Il n° di serie è già stato venduto !");
                }
            }
        }
        // The first 7 characters name the item, the next 5 hold a value and the last is not read:
        // 2123456012349 gives item 2123456 and value 01234.
        if (!trovato && xxx.size() == 13) {
            zel::db::Statement st(tr,
                                  "Select AAA.ID_AAA, AAA.TCOD From AAA Where (AAA.TCOD > 0) And (AAA.CODN = :CODN) "
                                  "And D = 0");
            st.Set("CODN", xxx.substr(0, 7));
            if (st.Next()) {
                Scrivi("ID_AAA", st.Get("ID_AAA"));
                trovato = true;
                const std::string parte = xxx.substr(7, 5);
                bool cifre = true;
                for (char c : parte) cifre = cifre && std::isdigit(static_cast<unsigned char>(c));
                // Rows without a quantity (a bill's, a production's) take the item alone.
                if (std::isdigit(static_cast<unsigned char>(xxx[0])) && cifre && dbParent->FindField("QUANTITA") >= 0) {
                    const zel::Currency valore = zel::Currency::FromInt(std::stoll(parte));
                    const int tcod = st.GetInt("TCOD");
                    if (tcod == 1) {
                        // TCOD 1 means a quantity: 01234 with 3 decimals becomes 1.234. Outside 1
                        // to 5 decimals the divisor stays 1 and the value is taken whole.
                        std::int64_t div = 1;
                        if (DecimaliQuantita >= 1 && DecimaliQuantita <= 5)
                            for (int i = 0; i < DecimaliQuantita; ++i) div *= 10;
                        Scrivi("QUANTITA", zel::db::Value(valore / div));
                    } else if (tcod == 2 && dbParent->FindField("PREZZOIVATO") >= 0) {
                        // TCOD 2 means an amount in hundredths: 01234 is 12.34, and with a price
                        // of 2.00 the quantity is 6.17.
                        const zel::Currency importo = valore / 100;
                        const zel::Currency ivato = dbParent->FieldByName("PREZZOIVATO").AsCurrency();
                        if (!ivato.IsZero()) {
                            Scrivi("QUANTITA", zel::db::Value(importo / ivato));
                        } else {
                            // With no price to divide by, the amount itself becomes the price of a
                            // single unit.
                            Scrivi("PREZZOIVATO", zel::db::Value(importo));
                            Scrivi("QUANTITA", zel::db::Value(zel::Currency::FromInt(1)));
                        }
                    }
                }
            }
        }
    });
    return trovato ? 1 : 0;
}

}  // namespace zelvora
