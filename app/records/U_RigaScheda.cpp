/*
 * Reads, edits and writes one table row whose columns are known only at run time, from a
 * definition. The constructor checks the table, key and column names against the database
 * catalogue before any statement is built from them. The row lives in a map from column name to
 * value: Carica fills it, the text and typed accessors read or change it, and Salva writes the
 * columns it holds. A key below 1 marks a row not yet stored, which makes Salva ask for a new key.
 */
#include "app/records/U_RigaScheda.h"

#include <set>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
// Firebird takes a quoted name literally, case included, so a definition must spell its names
// exactly as the catalogue stores them; the constructor compares them in the same way.
std::string Quota(const std::string& n) { return "\"" + n + "\""; }
}  // namespace

std::string TestoValore(const zel::db::Value& v, TTipoColonna t) {
    if (v.IsNull()) return {};
    switch (t) {
        case TTipoColonna::Intero:
            if (auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
            break;
        case TTipoColonna::Valuta:
            if (auto* c = v.GetIf<zel::Currency>())
                return zel::StringReplace(c->ToString(), ".", ",", 1);
            if (auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
            break;
        case TTipoColonna::Data:
            if (auto* d = v.GetIf<zel::TDateTime>()) return zel::DateToStr(*d);
            break;
        case TTipoColonna::Testo:
            break;
    }
    // Reached when the value's type is not the one the column calls for: it is then shown by the
    // type it has. A currency keeps its point here, and a date in a Testo column gives empty text.
    if (auto* s = v.GetIf<std::string>()) return *s;
    if (auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
    if (auto* c = v.GetIf<zel::Currency>()) return c->ToString();
    return {};
}

// Empty text becomes 0 for integers and amounts but null for dates. Testo alone works from the
// untrimmed text.
zel::db::Value ValoreTesto(const std::string& testo, const TColonnaScheda& c) {
    const std::string t = zel::Trim(testo);
    switch (c.Tipo) {
        case TTipoColonna::Testo:
            return zel::db::Value(Taglia(testo, c.Capacita));
        case TTipoColonna::Intero: {
            if (t.empty()) return zel::db::Value(0);
            const int v = zel::StrToIntDef(t, INT32_MIN);
            // INT32_MIN stands for an unreadable text, so a typed -2147483648 is refused as well.
            if (v == INT32_MIN) throw ERecord(c.Nome, "Valore non numerico in " + c.Nome + ": " + t);
            return zel::db::Value(v);
        }
        case TTipoColonna::Valuta: {
            if (t.empty()) return zel::db::Value(zel::Currency());
            const auto v = zel::ParseTypedAmount(t);
            if (!v) throw ERecord(c.Nome, "Importo non valido in " + c.Nome + ": " + t);
            return zel::db::Value(*v);
        }
        case TTipoColonna::Data: {
            if (t.empty()) return {};
            zel::TDateTime d;
            if (!zel::TryStrToDate(t, d)) throw ERecord(c.Nome, "Data non valida in " + c.Nome + ": " + t);
            return zel::db::Value(d);
        }
    }
    return {};
}

TRigaScheda::TRigaScheda(TAmbienteRecord amb, TDefinizioneScheda def) : amb_(std::move(amb)), def_(std::move(def)) {
    std::set<std::string> note;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T");
        st.Set("T", def_.Tabella);
        while (st.Next()) note.insert(st.GetString(0));
    });
    // An unknown table yields no names at all, so this one test covers both a wrong table and a
    // wrong key.
    if (!note.contains(def_.Chiave)) throw ERecord(def_.Tabella, "Tabella o chiave sconosciuta: " + def_.Tabella);
    for (const TColonnaScheda& c : def_.Colonne)
        if (!note.contains(c.Nome)) throw ERecord(def_.Tabella, "Colonna sconosciuta: " + def_.Tabella + "." + c.Nome);
}

const TColonnaScheda& TRigaScheda::Colonna(const std::string& nome) const {
    for (const TColonnaScheda& c : def_.Colonne)
        if (c.Nome == nome) return c;
    throw std::out_of_range("Colonna " + nome + " non nella scheda " + def_.Tabella);
}

std::string TRigaScheda::Testo(const std::string& colonna) const {
    const auto it = v_.find(colonna);
    return it == v_.end() ? std::string() : TestoValore(it->second, Colonna(colonna).Tipo);
}

void TRigaScheda::SetTesto(const std::string& colonna, const std::string& testo) {
    // The right side is evaluated before the map is touched, so a text that does not convert
    // throws and leaves the old value in place.
    v_[colonna] = ValoreTesto(testo, Colonna(colonna));
}

void TRigaScheda::Set(const std::string& colonna, const zel::db::Value& v) {
    (void)Colonna(colonna);
    v_[colonna] = v;
}

int TRigaScheda::Intero(const std::string& colonna) const {
    const auto it = v_.find(colonna);
    if (it == v_.end()) return 0;
    if (auto* i = it->second.GetIf<std::int64_t>()) return static_cast<int>(*i);
    // Integer division drops the decimals toward zero: 12.75 gives 12 and -12.75 gives -12.
    if (auto* c = it->second.GetIf<zel::Currency>()) return static_cast<int>(c->Raw() / zel::Currency::Scale);
    if (auto* s = it->second.GetIf<std::string>()) return zel::StrToIntDef(zel::Trim(*s), 0);
    return 0;
}

zel::Currency TRigaScheda::Valuta(const std::string& colonna) const {
    const auto it = v_.find(colonna);
    if (it == v_.end()) return {};
    if (auto* c = it->second.GetIf<zel::Currency>()) return *c;
    if (auto* i = it->second.GetIf<std::int64_t>()) return zel::Currency::FromInt(*i);
    return {};
}

void TRigaScheda::Carica(int id) {
    v_.clear();
    id_ = id > 0 ? id : 0;
    if (id < 1) {
        for (const TColonnaScheda& c : def_.Colonne) {
            if (c.Nome == "D") v_["D"] = zel::db::Value(0);
            if (c.Nome == "N" && !def_.Numeratore.empty())
                Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                    v_["N"] = zel::db::Value(LeggiNumeratore(tr, def_.Numeratore));
                });
        }
        // Columns other than D and N stay out of the map, so Salva leaves them out of its column
        // list unless they are set first.
        return;
    }
    std::string sql = "select ";
    for (std::size_t i = 0; i < def_.Colonne.size(); ++i) sql += (i ? ", " : "") + Quota(def_.Colonne[i].Nome);
    sql += " from " + Quota(def_.Tabella) + " where " + Quota(def_.Chiave) + " = :ID";
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("ID", id);
        if (!st.Next()) {
            // No such row: the map stays empty and the key 0, so a later Salva would ask for a new
            // key.
            id_ = 0;
            return;
        }
        for (std::size_t i = 0; i < def_.Colonne.size(); ++i) v_[def_.Colonne[i].Nome] = st.Get(static_cast<int>(i));
    });
}

int TRigaScheda::Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra) {
    if (!def_.Descrizione.empty() && zel::Trim(Testo(def_.Descrizione)).empty()) return 0;
    const auto prima = v_;
    const int idPrima = id_;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            if (id_ < 1) id_ = nuovaChiave_ ? nuovaChiave_(tr) : MyDB::Pk(tr, def_.ProceduraChiave);
            // The number shown by Carica was only read and may have been taken meanwhile, so the
            // real one is drawn here, inside the transaction.
            if (inserimento && !def_.Numeratore.empty()) v_["N"] = zel::db::Value(MyDB::newN(tr, def_.Numeratore));
            std::vector<std::string> colonne{def_.Chiave};
            zel::db::Params p{{def_.Chiave, zel::db::Value(id_)}};
            for (const TColonnaScheda& c : def_.Colonne) {
                const auto it = v_.find(c.Nome);
                if (it == v_.end()) continue;
                colonne.push_back(c.Nome);
                p.emplace_back(c.Nome, it->second);
            }
            ScriviRiga(tr, def_.Tabella, def_.Chiave, colonne, p, def_.Tabella);
            if (extra) extra(tr, id_);
        });
    } catch (const std::exception& e) {
        // The lambda may already have changed N and the key in memory; without this a retry would
        // treat a key that was never stored as an existing one.
        v_ = prima;
        id_ = idPrima;
        if (amb_.Messaggio) amb_.Messaggio("Errore in salvataggio " + def_.Tabella + "\r\n" + e.what());
        return -1;
    }
    return id_;
}

void TRigaScheda::Cancella(int id) {
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update " + Quota(def_.Tabella) + " set D = 1 where " + Quota(def_.Chiave) + " = :ID");
        st.Set("ID", id);
        st.Execute();
    });
}

}  // namespace zelvora
