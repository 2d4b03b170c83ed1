#pragma once
// The reference rows a document's editing and its save read again and again
// (VAT codes, causals and their lines, VAT registers, payments and expenses,
// units, document names and their series, the company's stamp-duty settings,
// a few settings rows of APP): each read once and kept with the attachment as
// long as its tables stand as they were.
//
// The rows kept serve only the edit session's own work (TSessioneImpostazioni,
// from a document's new or edit to its save or cancel, used by its totals, its
// row defaults and its save): every other read goes to the database, so no other
// window ever computes with a kept row.
//
// How a change reaches the cache, at this workstation or another: every change of
// those tables moves the table's row in VERSIONI_IMPOSTAZIONI, in the changing
// transaction itself (their triggers), so the new version becomes visible with
// the change. A session reads the versions when it starts and the save reads them
// again; what was read from a table that moved is dropped. The versions are read
// before the rows, so a row kept is never older than the version it is kept
// under. A table without a version row is never kept.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"

namespace zelvora {

using TRigheImpostazioni = std::vector<std::vector<zel::db::Value>>;

// The rows of `sql` with `params`; `tabelle` are the tables it reads.
TRigheImpostazioni LeggiImpostazioni(zel::db::Transaction& tr, std::initializer_list<std::string_view> tabelle,
                                     std::string_view sql, const zel::db::Params& params = {});
// The first row's first column (a null value when there is no row).
zel::db::Value LeggiImpostazione(zel::db::Transaction& tr, std::initializer_list<std::string_view> tabelle,
                                 std::string_view sql, const zel::db::Params& params = {});

// A value read as the typed getters of a statement read it: null is 0 or "".
int ValoreIntero(const zel::db::Value& v);
zel::Currency ValoreValuta(const zel::db::Value& v);
std::string ValoreTesto(const zel::db::Value& v);

// Reads the versions and drops what they say has changed.
void VerificaImpostazioni(zel::db::Transaction& tr);

// An edit session on an attachment: the versions read when it starts.
class TSessioneImpostazioni {
public:
    explicit TSessioneImpostazioni(zel::db::Connection& c);

    // While it lives, this thread's reads on the session's attachment use the rows kept.
    class TUso {
    public:
        TUso() = default;
        explicit TUso(const void* cache);
        ~TUso();
        TUso(TUso&& o) noexcept : prima_(o.prima_), attivo_(std::exchange(o.attivo_, false)) {}
        TUso& operator=(TUso&&) = delete;

    private:
        const void* prima_ = nullptr;
        bool attivo_ = false;
    };
    TUso Usa() const { return TUso(cache_); }

private:
    const void* cache_;  // the attachment's; only compared, never followed
};

// The rows of APP the versions follow (settings, not counters).
bool RigaAppImpostazione(int id);

}  // namespace zelvora
