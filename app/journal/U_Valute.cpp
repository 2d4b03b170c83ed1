#include "app/journal/U_Valute.h"

#include <regex>
#include <set>
#include <stdexcept>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

std::optional<TValuta> LeggiValuta(Transaction& tr, int ID_VAL) {
    Statement st(tr,
                 "SELECT ID_VAL, N, DIVISA, CODICE, SIMBOLO, CP, LOCALE, DATA, CAST(CAMBIO AS VARCHAR(32)) AS CAMBIO "
                 "FROM VALUTE WHERE ID_VAL = :ID");
    st.Set("ID", ID_VAL);
    st.Execute();
    if (!st.Next()) return std::nullopt;
    TValuta v;
    v.ID_VAL = st.GetInt("ID_VAL");
    v.N = st.IsNull("N") ? 0 : st.GetInt("N");
    v.DIVISA = st.IsNull("DIVISA") ? "" : zel::TrimRight(st.GetString("DIVISA"));
    v.CODICE = st.IsNull("CODICE") ? "" : zel::TrimRight(st.GetString("CODICE"));
    v.SIMBOLO = st.IsNull("SIMBOLO") ? "" : zel::TrimRight(st.GetString("SIMBOLO"));
    if (!st.IsNull("CP")) v.CP = st.GetInt("CP");
    v.LOCALE = st.IsNull("LOCALE") ? 0 : st.GetInt("LOCALE");
    if (!st.IsNull("DATA")) v.DATA = st.GetDateTime("DATA");
    v.CAMBIO = st.IsNull("CAMBIO") ? "" : zel::Trim(st.GetString("CAMBIO"));
    return v;
}

std::string CambioNormalizzato(const std::string& testo) {
    std::string t = zel::Trim(testo);
    if (t.empty()) return "";
    for (char& c : t)
        if (c == ',') c = '.';
    static const std::regex numero(R"(-?[0-9]{1,12}(\.[0-9]{0,6})?)");
    if (!std::regex_match(t, numero)) throw std::invalid_argument("Cambio non valido: " + testo);
    return t;
}

int SalvaValuta(Transaction& tr, const TGeneratori& gen, TValuta& v, bool inserimento) {
    v.DIVISA = zel::Trim(v.DIVISA);
    if (v.DIVISA.empty()) return 0;
    if (v.DIVISA.size() > 25) v.DIVISA.resize(25);
    const std::string cambio = CambioNormalizzato(v.CAMBIO);
    const bool nuova = inserimento || v.ID_VAL < 1;
    if (nuova) {
        // A currency created here belongs to the current list: the replacement of
        // the old list must never take it for an old one.
        if (!v.CP) v.CP = 2;
        v.N = ProssimoNumeratore(tr, "VALUTE");
        v.ID_VAL = newID_VAL(gen, tr);
        if (v.ID_VAL < 1) v.ID_VAL = Pk(tr, "ID_VAL");
    }
    // A new key that is already taken fails the insert: it never overwrites another currency.
    tr.Execute(
        nuova ? "INSERT INTO VALUTE (ID_VAL, N, DIVISA, CODICE, SIMBOLO, CP, LOCALE, DATA, CAMBIO, D) "
                "VALUES (:ID, :N, :DIVISA, :CODICE, :SIMBOLO, :CP, :LOCALE, :DATA, :CAMBIO, 0)"
              : "UPDATE VALUTE SET N = :N, DIVISA = :DIVISA, CODICE = :CODICE, SIMBOLO = :SIMBOLO, CP = :CP, "
                "LOCALE = :LOCALE, DATA = :DATA, CAMBIO = :CAMBIO WHERE ID_VAL = :ID",
        {{"ID", v.ID_VAL},
         {"N", v.N},
         {"DIVISA", v.DIVISA},
         {"CODICE", zel::UpperCase(zel::Trim(v.CODICE)).substr(0, 3)},
         {"SIMBOLO", zel::Trim(v.SIMBOLO)},
         {"CP", v.CP},
         {"LOCALE", v.LOCALE},
         {"DATA", v.DATA},
         {"CAMBIO", cambio.empty() ? zel::db::Value() : zel::db::Value(cambio)}});
    return v.ID_VAL;
}

std::string DomandaCancellaValuta(const std::string& divisa) { return "Cancellare la valuta: " + zel::Trim(divisa) + " ?"; }

void CancellaValuta(Transaction& tr, int ID_VAL) {
    if (auto v = LeggiValuta(tr, ID_VAL)) RipristinaNumeratore(tr, v->N, "VALUTE");
    tr.Execute("DELETE FROM VALUTE WHERE ID_VAL = :ID", {{"ID", ID_VAL}});
}

const std::vector<std::string>& TabelleValuta() {
    static const std::vector<std::string> t = {"AAA", "AAA_DEFAULT", "CCC", "CCC_DEFAULT", "DOCMAST", "NOMEDOC"};
    return t;
}

TSistemaValute::TSistemaValute(CEsegui lettura, CEsegui scrittura, CAvviso avviso)
    : lettura_(std::move(lettura)), scrittura_(std::move(scrittura)), avviso_(std::move(avviso)) {
    LeggiValuteBase();
}

std::vector<TValuta> TSistemaValute::ValuteCorrenti() {
    std::vector<TValuta> r;
    lettura_([&](Transaction& tr) {
        Statement st(tr, "SELECT ID_VAL, CODICE, DIVISA FROM VALUTE WHERE CP = 2 ORDER BY CODICE, ID_VAL");
        st.Execute();
        while (st.Next()) {
            TValuta v;
            v.ID_VAL = st.GetInt(0);
            v.CODICE = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            v.DIVISA = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            v.CP = 2;
            r.push_back(std::move(v));
        }
    });
    return r;
}

void TSistemaValute::LeggiValuteBase() {
    for (const TValuta& v : ValuteCorrenti()) {
        if (idEuro_ == 0 && zel::SameText(v.CODICE, "EUR")) idEuro_ = v.ID_VAL;
        if (idUsd_ == 0 && zel::SameText(v.CODICE, "USD")) idUsd_ = v.ID_VAL;
    }
}

std::vector<TValutaDaScegliere> TSistemaValute::CaricaValuteUsate() {
    const std::vector<TValuta> correnti = ValuteCorrenti();
    std::set<int> chiaviCorrenti;
    for (const TValuta& v : correnti) chiaviCorrenti.insert(v.ID_VAL);
    std::vector<TValutaDaScegliere> usate;
    lettura_([&](Transaction& tr) {
        std::string sql;
        for (const std::string& t : TabelleValuta())
            sql += (sql.empty() ? "" : " UNION ") + std::string("SELECT ID_VAL FROM ") + t + " WHERE ID_VAL > 0";
        Statement st(tr, "SELECT U.ID_VAL, V.DIVISA, V.CODICE FROM (" + sql +
                             ") U LEFT JOIN VALUTE V ON V.ID_VAL = U.ID_VAL ORDER BY U.ID_VAL");
        st.Execute();
        while (st.Next()) {
            TValutaDaScegliere u;
            u.OLD_ID_VAL = st.GetInt(0);
            u.DIVISA = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            u.CODICE = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            if (!chiaviCorrenti.count(u.OLD_ID_VAL)) usate.push_back(std::move(u));
        }
    });
    std::vector<TValutaDaScegliere> daScegliere;
    for (TValutaDaScegliere& u : usate) {
        // The ISO code decides; a name is trusted only where it is the code itself.
        int nuovo = -1;
        for (const TValuta& v : correnti)
            if (!u.CODICE.empty() && zel::SameText(v.CODICE, u.CODICE)) {
                nuovo = v.ID_VAL;
                break;
            }
        if (nuovo < 0 && u.DIVISA == "USD") nuovo = idUsd_;
        if (nuovo < 0 && u.DIVISA == "EUR Euro") nuovo = idEuro_;
        if (nuovo < 0 || !SostituisciValuta(u.OLD_ID_VAL, nuovo)) daScegliere.push_back(std::move(u));
    }
    return daScegliere;
}

bool TSistemaValute::SostituisciValuta(int vecchio, int nuovo) {
    if (nuovo <= 0) {
        Avvisa(avviso_, MsgScegliereValuta);
        return false;
    }
    std::string tabella;
    try {
        scrittura_([&](Transaction& tr) {
            for (const std::string& t : TabelleValuta()) {
                tabella = t;
                tr.Execute("UPDATE " + t + " SET ID_VAL = :NUOVO WHERE ID_VAL = :VECCHIO",
                           {{"NUOVO", nuovo}, {"VECCHIO", vecchio}});
            }
        });
    } catch (const std::exception& e) {
        Avvisa(avviso_, "Errore aggiornamento tabella: " + tabella + "\r\n" + e.what());
        return false;
    }
    return true;
}

void TSistemaValute::Conferma(std::vector<TValutaDaScegliere>& lista) {
    for (std::size_t i = lista.size(); i-- > 0;)
        if (SostituisciValuta(lista[i].OLD_ID_VAL, lista[i].NEW_ID_VAL)) lista.erase(lista.begin() + static_cast<long>(i));
}

namespace {
std::string CondizioneInutilizzate() {
    std::string w = "COALESCE(V.CP, 0) <> 2";
    for (const std::string& t : TabelleValuta())
        w += " AND NOT EXISTS (SELECT 1 FROM " + t + " X WHERE X.ID_VAL = V.ID_VAL)";
    return w;
}
}  // namespace

int TSistemaValute::ValuteVecchieInutilizzate() {
    int n = 0;
    lettura_([&](Transaction& tr) {
        Statement st(tr, "SELECT COUNT(*) FROM VALUTE V WHERE " + CondizioneInutilizzate());
        st.Execute();
        if (st.Next()) n = st.GetInt(0);
    });
    return n;
}

int TSistemaValute::CancellaValuteVecchie() {
    int n = 0;
    scrittura_([&](Transaction& tr) {
        n = static_cast<int>(tr.Execute("DELETE FROM VALUTE V WHERE " + CondizioneInutilizzate()));
    });
    return n;
}

}  // namespace zelvora
