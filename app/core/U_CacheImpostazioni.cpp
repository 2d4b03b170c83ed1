/*
 * Keeps query results per database attachment and serves them again while the versions of their
 * tables stand still. Leggi loads the versions and drops the entries they outdate;
 * LeggiImpostazioni looks up or fills an entry, but only on a thread whose TUso marks this very
 * attachment. Outside such a use, or with an unversioned table, the query goes straight to the
 * database. The Valore functions then convert the untyped values of a row.
 */
#include "app/core/U_CacheImpostazioni.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// One kept result with the tables it was read from, which Leggi needs to decide whether it still
// holds.
struct TVoce {
    std::vector<std::string> tabelle;
    TRigheImpostazioni righe;
};

// Kept with the attachment (Transaction::AttachmentLocal).
struct TCacheImpostazioni {
    bool letta = false;    // the versions have been read at least once
    bool attiva = true;    // false: a database without versions, read through
    std::map<std::string, std::int64_t> versioni;
    std::unordered_map<std::string, TVoce> voci;
};

// The cache whose session the calling thread works for (TSessioneImpostazioni::TUso).
thread_local const void* t_inUso = nullptr;

// The statement and its values as one text: type and content of each value.
std::string Chiave(std::string_view sql, const zel::db::Params& params) {
    std::string k(sql);
    for (const auto& [nome, v] : params) {
        k += '\x1f';
        k += nome;
        k += '=';
        // The type digit keeps an integer 5 and a text "5" apart, since both add the same content
        // after it.
        k += static_cast<char>('0' + v.Raw().index());
        std::visit(
            [&k](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // An alternative with no branch below adds nothing beyond its type digit.
                if constexpr (std::is_same_v<T, std::string>)
                    k += x;
                else if constexpr (std::is_same_v<T, zel::Currency>)
                    k += std::to_string(x.Raw());
                else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>)
                    k += std::to_string(x);
                else if constexpr (std::is_same_v<T, double>) {
                    // The raw bytes keep doubles apart that would look alike once printed with
                    // fewer decimals.
                    char b[sizeof x];
                    std::memcpy(b, &x, sizeof x);
                    k.append(b, sizeof b);
                } else if constexpr (std::is_same_v<T, zel::TDateTime>) {
                    char b[sizeof x.Val];
                    std::memcpy(b, &x.Val, sizeof b);
                    k.append(b, sizeof b);
                } else if constexpr (std::is_same_v<T, zel::db::Bytes>) {
                    k.append(x.begin(), x.end());
                }
            },
            v.Raw());
    }
    return k;
}

void Leggi(zel::db::Transaction& tr, TCacheImpostazioni& c) {
    // Read into a separate map because the old versions are still needed for the comparison below.
    std::map<std::string, std::int64_t> versioni;
    try {
        zel::db::Statement st(tr, "SELECT TRIM(TABELLA), N FROM VERSIONI_IMPOSTAZIONI");
        while (st.Next()) versioni[st.GetString(0)] = st.GetInt64(1);
    } catch (const zel::db::DbError&) {
        // A database the ladder has not brought this far: nothing is kept.
        c.attiva = false;
        // Without versions no entry can be checked, so all go. Setting letta keeps
        // LeggiImpostazioni from repeating the failed query at each read; a new session or
        // VerificaImpostazioni tries again.
        c.voci.clear();
        c.letta = true;
        return;
    }
    c.attiva = true;
    for (auto it = c.voci.begin(); it != c.voci.end();) {
        // One moved table is enough to drop an entry: read from A at 7 and B at 3, it goes when A
        // reaches 8 even though B is still 3. A table missing from either map counts as moved.
        const bool cambiata = std::any_of(it->second.tabelle.begin(), it->second.tabelle.end(), [&](const std::string& t) {
            auto a = c.versioni.find(t), b = versioni.find(t);
            return a == c.versioni.end() || b == versioni.end() || a->second != b->second;
        });
        it = cambiata ? c.voci.erase(it) : std::next(it);
    }
    // Replaced only after the sweep; doing it earlier would compare the new versions with
    // themselves and keep outdated rows.
    c.versioni = std::move(versioni);
    c.letta = true;
}

}  // namespace

void VerificaImpostazioni(zel::db::Transaction& tr) { Leggi(tr, tr.AttachmentLocal<TCacheImpostazioni>()); }

TRigheImpostazioni LeggiImpostazioni(zel::db::Transaction& tr, std::initializer_list<std::string_view> tabelle,
                                     std::string_view sql, const zel::db::Params& params) {
    TCacheImpostazioni& c = tr.AttachmentLocal<TCacheImpostazioni>();
    // Comparing addresses ties the use to one attachment: a read on another connection inside the
    // same TUso is not served from here.
    const bool inSessione = t_inUso == &c;
    // The versions must be known before any row is read, or a change in between could go
    // unnoticed.
    if (inSessione && !c.letta) Leggi(tr, c);
    // All the listed tables must have a version; a single one without it sends the whole query to
    // the database.
    const bool seguite = inSessione && c.attiva && std::all_of(tabelle.begin(), tabelle.end(), [&](std::string_view t) {
                             return c.versioni.count(std::string(t)) > 0;
                         });
    const std::string chiave = seguite ? Chiave(sql, params) : std::string();
    // The rows are returned by value, so a caller that alters them leaves the kept entry as it
    // was.
    if (seguite)
        if (auto it = c.voci.find(chiave); it != c.voci.end()) return it->second.righe;
    TRigheImpostazioni righe;
    zel::db::Statement st(tr, sql);
    st.Bind(params);
    while (st.Next()) {
        std::vector<zel::db::Value> riga;
        riga.reserve(static_cast<std::size_t>(st.FieldCount()));
        for (int i = 0; i < st.FieldCount(); ++i) riga.push_back(st.Get(i));
        righe.push_back(std::move(riga));
    }
    // Stored with its tables, so that the next Leggi can drop it when one of them moves.
    if (seguite) c.voci[chiave] = {std::vector<std::string>(tabelle.begin(), tabelle.end()), righe};
    return righe;
}

TSessioneImpostazioni::TSessioneImpostazioni(zel::db::Connection& c) {
    TCacheImpostazioni& cache = c.AttachmentLocal<TCacheImpostazioni>();
    // A short transaction of its own, ended before the session's work begins. The versions are
    // read even when the attachment already has some, which drops what changed since the last
    // session.
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    Leggi(tr, cache);
    tr.Commit();
    cache_ = &cache;
}

// The previous mark is remembered, so uses can nest: the inner one ends and the outer one's cache
// is in force again.
TSessioneImpostazioni::TUso::TUso(const void* cache) : prima_(std::exchange(t_inUso, cache)), attivo_(true) {}

TSessioneImpostazioni::TUso::~TUso() {
    // A moved-from TUso is inactive and must not restore the mark, or it would end the use while
    // its new owner still lives.
    if (attivo_) t_inUso = prima_;
}

zel::db::Value LeggiImpostazione(zel::db::Transaction& tr, std::initializer_list<std::string_view> tabelle,
                                 std::string_view sql, const zel::db::Params& params) {
    const TRigheImpostazioni r = LeggiImpostazioni(tr, tabelle, sql, params);
    return r.empty() || r.front().empty() ? zel::db::Value() : r.front().front();
}

int ValoreIntero(const zel::db::Value& v) {
    if (const auto* i = v.GetIf<std::int64_t>()) return static_cast<int>(*i);
    // The fraction is cut toward zero: 2.75 gives 2 and -2.75 gives -2.
    if (const auto* c = v.GetIf<zel::Currency>()) return static_cast<int>(c->Raw() / zel::Currency::Scale);
    if (const auto* b = v.GetIf<bool>()) return *b ? 1 : 0;
    if (const auto* d = v.GetIf<double>()) return static_cast<int>(*d);
    // Text that is no number gives 0 instead of an error.
    if (const auto* t = v.GetIf<std::string>()) return zel::StrToIntDef(zel::Trim(*t), 0);
    return 0;
}

zel::Currency ValoreValuta(const zel::db::Value& v) {
    if (const auto* c = v.GetIf<zel::Currency>()) return *c;
    if (const auto* i = v.GetIf<std::int64_t>()) return zel::Currency::FromInt(*i);
    if (const auto* d = v.GetIf<double>()) return zel::Currency::FromDouble(*d);
    // Text and booleans end here too; unlike ValoreIntero, this function does not parse text.
    return {};
}

std::string ValoreTesto(const zel::db::Value& v) {
    if (const auto* t = v.GetIf<std::string>()) return *t;
    if (const auto* i = v.GetIf<std::int64_t>()) return std::to_string(*i);
    // Only text and integers have a text form here; a currency, a date or a double gives an empty
    // string.
    return {};
}

bool RigaAppImpostazione(int id) {
    // The same rows as the APP trigger of VERSIONI_IMPOSTAZIONI (schema 722).
    static constexpr int kRighe[] = {4, 5, 6, 66, 67, 68, 69, 70, 96};
    return std::find(std::begin(kRighe), std::end(kRighe), id) != std::end(kRighe);
}

}  // namespace zelvora
