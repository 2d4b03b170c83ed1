#pragma once
// What the typed records share: the class-level routines of MyDB (new keys,
// per-table counters, rounding to cents, the VAT inside a gross amount, discount
// chains), the fixed-capacity texts, the unit of work of a Salva, and the
// field lists from which a record's members, setters, loader and writer are made.
//
// A record is declared by a list macro naming each field once:
//   X(name, kind, capacity)  a column with a plain setter (Set<name>)
//   S(name, kind, capacity)  a column whose setter the record writes itself
// kinds: Intero (32-bit), Breve (16-bit), Valuta (Currency), Esteso (double),
// Data (nullable date), Testo (capacity characters; 0 = unbounded).
// ZEL_REC_CAMPI(list) then gives the members F<name>, the readers <name>(), the
// plain setters, LeggiDa (every selected column of a row into its field) and
// Parametri (every field as a named parameter).
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

namespace zelvora {

using TDataNull = std::optional<zel::TDateTime>;

// A text cut to `capacita` characters (code points); 0 keeps it whole.
std::string Taglia(std::string_view testo, int capacita);

// ---- field kinds
namespace rec {
using Intero = int;
using Breve = std::int16_t;
using Valuta = zel::Currency;
using Esteso = double;
using Data = TDataNull;
using Testo = std::string;

inline int Adatta(int v, int) { return v; }
inline std::int16_t Adatta(std::int16_t v, int) { return v; }
inline zel::Currency Adatta(zel::Currency v, int) { return v; }
inline double Adatta(double v, int) { return v; }
inline TDataNull Adatta(const TDataNull& v, int) { return v; }
inline std::string Adatta(const std::string& v, int cap) { return Taglia(v, cap); }

// Reads column i of the current row into a field (NULL: 0, empty or Null).
void Leggi(const zel::db::Statement& st, int i, int& f, int cap);
void Leggi(const zel::db::Statement& st, int i, std::int16_t& f, int cap);
void Leggi(const zel::db::Statement& st, int i, zel::Currency& f, int cap);
void Leggi(const zel::db::Statement& st, int i, double& f, int cap);
void Leggi(const zel::db::Statement& st, int i, TDataNull& f, int cap);
void Leggi(const zel::db::Statement& st, int i, std::string& f, int cap);

inline zel::db::Value Valore(int v) { return zel::db::Value(v); }
inline zel::db::Value Valore(std::int16_t v) { return zel::db::Value(static_cast<int>(v)); }
inline zel::db::Value Valore(zel::Currency v) { return zel::db::Value(v); }
inline zel::db::Value Valore(double v) { return zel::db::Value(v); }
inline zel::db::Value Valore(const TDataNull& v) { return v ? zel::db::Value(*v) : zel::db::Value(); }
inline zel::db::Value Valore(const std::string& v) { return zel::db::Value(v); }
}  // namespace rec

#define ZEL_REC_MEMBRO(N, T, C) ::zelvora::rec::T F##N{};
#define ZEL_REC_LETTORE(N, T, C) \
    const ::zelvora::rec::T& N() const { return F##N; }
#define ZEL_REC_SETTER(N, T, C) \
    void Set##N(const ::zelvora::rec::T& v) { F##N = ::zelvora::rec::Adatta(v, C); }
#define ZEL_REC_NIENTE(N, T, C)
#define ZEL_REC_LEGGI(N, T, C) \
    if (const int i_ = st.FindField(#N); i_ >= 0) ::zelvora::rec::Leggi(st, i_, F##N, C);
#define ZEL_REC_PARAM(N, T, C) p.emplace_back(#N, ::zelvora::rec::Valore(F##N));
#define ZEL_REC_NOME(N, T, C) #N,

#define ZEL_REC_CAMPI(LISTA)                                                   \
    LISTA(ZEL_REC_MEMBRO, ZEL_REC_MEMBRO)                                      \
    LISTA(ZEL_REC_LETTORE, ZEL_REC_LETTORE)                                    \
    LISTA(ZEL_REC_SETTER, ZEL_REC_NIENTE)                                      \
    void LeggiDa(const ::zel::db::Statement& st) { LISTA(ZEL_REC_LEGGI, ZEL_REC_LEGGI) } \
    void Parametri(::zel::db::Params& p) const { LISTA(ZEL_REC_PARAM, ZEL_REC_PARAM) }   \
    static const std::vector<std::string>& NomiCampi() {                       \
        static const std::vector<std::string> n{LISTA(ZEL_REC_NOME, ZEL_REC_NOME)}; \
        return n;                                                              \
    }

// Fields that are no columns (copies of related rows, running totals): members,
// readers and plain setters only.
#define ZEL_REC_EXTRA(LISTA)                                                   \
    LISTA(ZEL_REC_MEMBRO, ZEL_REC_MEMBRO)                                      \
    LISTA(ZEL_REC_LETTORE, ZEL_REC_LETTORE)                                    \
    LISTA(ZEL_REC_SETTER, ZEL_REC_NIENTE)

// ---- MyDB
class MyDB {
public:
    MyDB() = delete;
    // The next ID of the key procedure G_ID (a program constant); errors reach the caller.
    static int Pk(zel::db::Transaction& tr, std::string_view G_ID);
    static int newID_CLI(zel::db::Transaction& tr) { return Pk(tr, "ID_CLI"); }
    static int newID_FOR(zel::db::Transaction& tr) { return Pk(tr, "ID_FOR"); }
    // The counter's number before it advances by one, in one statement (two
    // callers never get the same number); 0 and nothing written for an unknown name.
    static int newN(zel::db::Transaction& tr, std::string_view Tbl);
    // Rounded to 2 decimals, halves away from zero.
    static zel::Currency Euro2(long double value);
    // The VAT inside the gross amount Cifra at the rate ALIVA (a fraction: 0.22), to cents.
    static zel::Currency ScorporoIva(zel::Currency Cifra, zel::Currency ALIVA);
    // The single percentage of a discount chain ("10+5" -> 14.5).
    static double ParSconto(std::string_view str);
};

// A value rounded to 4 decimals, ties to even (the fixed-point conversion).
zel::Currency Arrotonda4(double v);

// ---- what records and lookups need of the program around them
struct TAmbienteRecord {
    TSQLConnection* Dati = nullptr;  // the main connection
    CAvviso Avviso;                  // the standard warning box
    CAvviso Messaggio;               // the platform's plain message box (save failures)
    CAvviso Debug;                   // the debug window (shown only when the Debug switch is on)
    std::string BmpDir;              // the company's images folder, with a trailing delimiter
    // Decides a row the database refused while a cached dataset is written back
    // (the program's reconcile dialog); empty: the write fails as a whole.
    zel::db::ReconcileHandler Riconcilia;
    TSQLConnection& Connessione() const;
};

// A new key of a table inside the save's transaction (empty: the key procedure).
using TNuovaChiave = std::function<int(zel::db::Transaction&)>;

// A failed write of one record: its subject ("Articolo") and the database's text.
class ERecord : public std::runtime_error {
public:
    ERecord(std::string soggetto, const std::string& testo)
        : std::runtime_error(testo), soggetto_(std::move(soggetto)) {}
    const std::string& Soggetto() const { return soggetto_; }

private:
    std::string soggetto_;
};

// Runs `lavoro` as one unit of work on the main connection: inside the caller's
// explicit transaction under a savepoint (undone alone when `lavoro` raises), or
// in a transaction of its own committed when it returns. The exception goes on.
void UnitaDiLavoro(TSQLConnection& Dati, const std::function<void(zel::db::Transaction&)>& lavoro);

// The public shape of every Salva: runs `scrivi` as one unit of work; on failure
// shows "Errore in salvataggio " + subject + CRLF + text, calls `ripristina` (the
// record goes back to how it was before the save) and returns -1; otherwise the
// key that `scrivi` returns. `nellaAperta`: the caller, whose explicit transaction is
// open, undoes it whole when the save fails, so `scrivi` writes straight into it
// with no savepoint of its own.
int SalvaRecord(const TAmbienteRecord& amb, const std::string& soggetto,
                const std::function<int(zel::db::Transaction&)>& scrivi, const std::function<void()>& ripristina,
                bool nellaAperta = false);

// "Update Or Insert Into tabella (colonne) Values (:colonne) Matching (chiave)"
// with the parameters named as the columns; a failure raises ERecord(soggetto).
void ScriviRiga(zel::db::Transaction& tr, std::string_view tabella, std::string_view chiave,
                const std::vector<std::string>& colonne, const zel::db::Params& p, const std::string& soggetto);
// "Select colonne From tabella Where chiave = :ID".
std::string SelectRiga(std::string_view tabella, std::string_view chiave, const std::vector<std::string>& colonne);
// The names of `tutti` without those of `senza`.
std::vector<std::string> Colonne(const std::vector<std::string>& tutti, const std::vector<std::string>& senza = {});

// Reads in the connection's explicit transaction when one is active, otherwise
// in a read-only transaction of its own whose statements stay prepared on the
// connection for the next read of the same text.
void Lettura(TSQLConnection& Dati, const std::function<void(zel::db::Transaction&)>& leggi);

}  // namespace zelvora
