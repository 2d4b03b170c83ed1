#pragma once
// Running a short write again when another transaction committed the same row first.

#include <chrono>

#include "DbError.h"

namespace zel::db {

// A statement that updates a row another transaction holds waits for it; when
// that one commits, Firebird 3 reports an update conflict and the statement,
// run again, sees the committed row. Each conflict is somebody else's commit,
// so a busy row (a counter) may give many in a row: the bound is on time, not
// on tries. A true deadlock costs the engine's deadlock time-out per round and
// still ends within it. `f` must be safe to run again (its own transaction, or
// a single statement).
template <class F>
auto RetryOnConflict(F&& f, std::chrono::steady_clock::duration patience = std::chrono::seconds(60)) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        try {
            return f();
        } catch (const DbError& e) {
            if (e.Category() != ErrorCategory::Conflict || std::chrono::steady_clock::now() - start >= patience)
                throw;
        }
    }
}

}  // namespace zel::db
