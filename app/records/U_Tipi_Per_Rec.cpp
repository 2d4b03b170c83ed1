/*
 * Common ground for the typed records: column values are converted to fields, and rows are read
 * and written with SQL built from column lists. A save enters through SalvaRecord, which runs the
 * record's writer inside UnitaDiLavoro or the transaction already open; the writer ends in
 * ScriviRiga, whose failures come back as ERecord and become a message and -1. Loads go through
 * Lettura, which joins an open explicit transaction and so also sees its uncommitted rows.
 */
#include "app/records/U_Tipi_Per_Rec.h"

#include <cmath>
#include <exception>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/db/DbError.h"

namespace zelvora {

// Walks the UTF-8 lead bytes so that a cut never splits a character: "città" is 6 bytes but 5
// characters, and capacity 4 gives "citt". A byte that is no valid lead counts as one character.
std::string Taglia(std::string_view testo, int capacita) {
    if (capacita <= 0) return std::string(testo);
    std::size_t i = 0;
    int n = 0;
    while (i < testo.size() && n < capacita) {
        const auto c = static_cast<unsigned char>(testo[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence broken off at the end of the text claims more bytes than remain; without this
        // i would pass the end.
        if (i + len > testo.size()) len = testo.size() - i;
        i += len;
        ++n;
    }
    return std::string(testo.substr(0, i));
}

namespace rec {
// NULL becomes 0 here, so a field written back later stores 0; only dates keep the difference.
void Leggi(const zel::db::Statement& st, int i, int& f, int) { f = st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
void Leggi(const zel::db::Statement& st, int i, std::int16_t& f, int) {
    f = st.IsNull(i) ? 0 : static_cast<std::int16_t>(st.GetInt64(i));
}
void Leggi(const zel::db::Statement& st, int i, zel::Currency& f, int) {
    f = st.IsNull(i) ? zel::Currency{} : st.GetCurrency(i);
}
void Leggi(const zel::db::Statement& st, int i, double& f, int) { f = st.IsNull(i) ? 0.0 : st.GetDouble(i); }
void Leggi(const zel::db::Statement& st, int i, TDataNull& f, int) {
    if (st.IsNull(i))
        f.reset();
    else
        f = st.GetDateTime(i);
}
void Leggi(const zel::db::Statement& st, int i, std::string& f, int cap) {
    f = st.IsNull(i) ? std::string() : Taglia(st.GetString(i), cap);
}
}  // namespace rec

int MyDB::Pk(zel::db::Transaction& tr, std::string_view G_ID) { return zelvora::Pk(tr, G_ID); }

int MyDB::newN(zel::db::Transaction& tr, std::string_view Tbl) { return ProssimoNumeratore(tr, Tbl); }

zel::Currency MyDB::Euro2(long double value) { return Arrotonda2(value); }

zel::Currency MyDB::ScorporoIva(zel::Currency Cifra, zel::Currency ALIVA) {
    const long double C = static_cast<long double>(Cifra.Raw());
    const long double A = static_cast<long double>(ALIVA.Raw());
    const long double iva = (C - C / (A + 10000.0L) * 10000.0L) / 10000.0L;
    return Euro2(iva);
}

double MyDB::ParSconto(std::string_view str) { return ScontoComposto(str); }

zel::Currency Arrotonda4(double v) { return zel::Currency::FromDouble(v); }

TSQLConnection& TAmbienteRecord::Connessione() const {
    if (!Dati) throw std::invalid_argument("Manca la connessione principale dei record");
    return *Dati;
}

namespace {
std::string TestoDi(const std::exception& e) {
    if (const auto* d = dynamic_cast<const zel::db::DbError*>(&e)) return d->what();
    return e.what();
}
}  // namespace

void UnitaDiLavoro(TSQLConnection& Dati, const std::function<void(zel::db::Transaction&)>& lavoro) {
    TTransazioneDati t(Dati, 0, true);
    lavoro(t.Tr());
    // Reached only when the work returns; an exception skips it and the changes are undone.
    t.Commit();
}

int SalvaRecord(const TAmbienteRecord& amb, const std::string& soggetto,
                const std::function<int(zel::db::Transaction&)>& scrivi, const std::function<void()>& ripristina,
                bool nellaAperta) {
    int chiave = -1;
    try {
        // Asked for inside the try, so a missing connection also ends as a message and -1.
        TSQLConnection& dati = amb.Connessione();
        // With no transaction open the flag has no effect and the save gets its own unit of work.
        if (nellaAperta && dati.InTransaction())
            chiave = scrivi(*dati.Transazione());
        else
            UnitaDiLavoro(dati, [&](zel::db::Transaction& tr) { chiave = scrivi(tr); });
        return chiave;
    } catch (const ERecord& e) {
        // The record is put back before the message appears, so whatever runs meanwhile sees the
        // old values.
        if (ripristina) ripristina();
        // The subject comes from the exception, since the row that failed may be a detail of the
        // record being saved.
        Avvisa(amb.Messaggio, "Errore in salvataggio " + e.Soggetto() + CRLF + e.what());
    } catch (const std::exception& e) {
        if (ripristina) ripristina();
        Avvisa(amb.Messaggio, "Errore in salvataggio " + soggetto + CRLF + TestoDi(e));
    }
    // Not chiave: when the commit itself fails, chiave already holds a key whose row was undone.
    return -1;
}

void ScriviRiga(zel::db::Transaction& tr, std::string_view tabella, std::string_view chiave,
                const std::vector<std::string>& colonne, const zel::db::Params& p, const std::string& soggetto) {
    std::string nomi, valori;
    for (const std::string& c : colonne) {
        if (!nomi.empty()) {
            nomi += ", ";
            valori += ", ";
        }
        nomi += c;
        valori += ":" + c;
    }
    const std::string sql = "Update Or Insert Into " + std::string(tabella) + " (" + nomi + ") Values (" + valori +
                            ") Matching (" + std::string(chiave) + ")";
    // Passes only the parameters the statement names, in column order; p may hold more, such as
    // fields the caller left out of colonne. The first entry of a name wins.
    zel::db::Params usati;
    for (const std::string& c : colonne)
        for (const auto& [n, v] : p)
            if (n == c) {
                usati.emplace_back(n, v);
                break;
            }
    try {
        tr.Execute(sql, usati);
    } catch (const ERecord&) {
        // Already carries its own subject, which wrapping it again would replace.
        throw;
    } catch (const std::exception& e) {
        throw ERecord(soggetto, TestoDi(e));
    }
}

std::string SelectRiga(std::string_view tabella, std::string_view chiave, const std::vector<std::string>& colonne) {
    std::string s = "Select ";
    for (std::size_t i = 0; i < colonne.size(); ++i) s += (i ? ", " : "") + colonne[i];
    return s + " From " + std::string(tabella) + " Where " + std::string(chiave) + " = :ID";
}

// Keeps the order of tutti, so the column list and its placeholders stay aligned.
std::vector<std::string> Colonne(const std::vector<std::string>& tutti, const std::vector<std::string>& senza) {
    std::vector<std::string> r;
    for (const std::string& n : tutti) {
        bool via = false;
        for (const std::string& s : senza) via = via || s == n;
        if (!via) r.push_back(n);
    }
    return r;
}

void Lettura(TSQLConnection& Dati, const std::function<void(zel::db::Transaction&)>& leggi) {
    if (Dati.InTransaction()) {
        leggi(*Dati.Transazione());
        return;
    }
    zel::db::Transaction tr(Dati.Connessione(), zel::db::TransactionAccess::ReadOnly);
    tr.ReusePrepared();  // windows and rules read the same few things again and again
    leggi(tr);
    tr.Commit();
}

}  // namespace zelvora
