/*
 * Rebuilds table BIL from an SQL text built into the program. IstruzioniBil cuts that text into
 * one INSERT per line, once per process; ControllaBil counts the rows on a connection and has
 * AggiornaBil replay the statements only when the count differs.
 */
#include "app/admin/U_AggBIL.h"

#include <stdexcept>

#include "app/admin/internal/Catalogo.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace internal {
extern const char* const BilLayoutTesto;  // generated from schema/bil_layout.sql
}

std::string_view BilLayoutSql() { return internal::BilLayoutTesto; }

const std::vector<std::string>& IstruzioniBil() {
    static const std::vector<std::string> istruzioni = [] {
        std::vector<std::string> out;
        std::string_view t = BilLayoutSql();
        const std::string_view inizio = "INSERT INTO BIL (";
        std::size_t start = 0;
        while (start < t.size()) {
            auto e = t.find('\n', start);
            auto riga = t.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
            start = e == std::string_view::npos ? t.size() : e + 1;
            // The space and parenthesis in the prefix keep BIL_DES rows out; an indented line does
            // not match either.
            if (riga.substr(0, inizio.size()) != inizio) continue;
            std::string s(zel::TrimRight(riga));
            if (!s.empty() && s.back() == ';') s.pop_back();
            out.push_back(std::move(s));
        }
        // Throwing here leaves the static uninitialised, so the next call parses again.
        if (out.size() != static_cast<std::size_t>(RigheBil))
            throw std::logic_error("the balance-sheet layout holds " + zel::IntToStr(static_cast<std::int64_t>(out.size())) +
                                   " BIL rows instead of 198");
        return out;
    }();
    return istruzioni;
}

void TFAggBIL::AggiornaBil() {
    // Fetched before the transaction opens: a wrong layout throws before the DELETE.
    const auto& righe = IstruzioniBil();
    zel::db::Transaction tr(conn_);
    tr.Execute("DELETE FROM BIL");
    for (const auto& s : righe) tr.Execute(s);
    tr.Commit();
}

bool ControllaBil(zel::db::Connection& conn) {
    // Only the count decides; row contents are not compared.
    if (internal::LeggiIntero(conn, "SELECT COUNT(*) FROM BIL") == RigheBil) return false;
    TFAggBIL(conn).AggiornaBil();
    return true;
}

}  // namespace zelvora
