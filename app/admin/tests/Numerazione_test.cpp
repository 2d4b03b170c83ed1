// Protocol, document and registration numbers taken at the same time by two
// attachments of a company database: never the same number twice, none skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

using namespace zel;

namespace {

struct Caso {
    const char* nome;
    const char* numero;    // selects the next number
    const char* registra;  // writes it where the program would (:N)
    const char* conta;     // rows written
    const char* distinti;  // distinct numbers written
};

// On the template: the sales register 1, and the invoice (name 10) on its series "Fatture".
const Caso Casi[] = {
    {"protocollo", "SELECT N FROM NUM_PROTOCOLLO(1)", "INSERT INTO PN (RIVA, NPROT) VALUES (1, :N)",
     "SELECT COUNT(*) FROM PN", "SELECT COUNT(DISTINCT NPROT) FROM PN"},
    {"documento", "SELECT N FROM NUM_DOC(10)", "INSERT INTO DOCMAST (ID_TIPODOC, ID_NOMEDOC, NUMDOC) VALUES (2, 10, :N)",
     "SELECT COUNT(*) FROM DOCMAST", "SELECT COUNT(DISTINCT NUMDOC) FROM DOCMAST"},
    {"registrazione", "SELECT NREG FROM INC_NREG", "INSERT INTO PN (NREG) VALUES (:N)", "SELECT COUNT(*) FROM PN",
     "SELECT COUNT(DISTINCT NREG) FROM PN"},
};

class NumeriConcorrenti : public zel::testing::CompanyTest, public ::testing::WithParamInterface<Caso> {};

int Intero(db::Connection& c, const std::string& sql) {
    db::Transaction tr(c, db::TransactionAccess::ReadOnly);
    db::Statement st(tr, sql);
    int v = st.Next() ? st.GetInt(0) : -1;
    st.CloseCursor();
    tr.Commit();
    return v;
}

}  // namespace

TEST_P(NumeriConcorrenti, NeverIssuedTwiceFromTwoAttachments) {
    const Caso& caso = GetParam();
    constexpr int PerThread = 150;
    struct Esito {
        std::vector<int> numeri;
        int conflitti = 0;
        std::exception_ptr errore;
    } esiti[2];

    auto lavora = [&](Esito& e) {
        try {
            db::Connection c(Company().Params());
            for (int i = 0; i < PerThread; ++i) {
                for (;;) {
                    try {
                        db::Transaction tr(c);
                        db::Statement st(tr, caso.numero);
                        if (!st.Next()) throw std::runtime_error("no number");
                        const int n = st.GetInt(0);
                        st.CloseCursor();
                        tr.Execute(caso.registra, {{"N", n}});
                        tr.Commit();
                        e.numeri.push_back(n);
                        break;
                    } catch (const db::DbError& x) {
                        // the other attachment took the counter first: take the next one
                        if (x.Category() != db::ErrorCategory::Conflict) throw;
                        ++e.conflitti;
                    }
                }
            }
            c.Close();
        } catch (...) {
            e.errore = std::current_exception();
        }
    };
    std::thread a(lavora, std::ref(esiti[0])), b(lavora, std::ref(esiti[1]));
    a.join();
    b.join();
    for (auto& e : esiti)
        if (e.errore) std::rethrow_exception(e.errore);

    std::vector<int> tutti = esiti[0].numeri;
    tutti.insert(tutti.end(), esiti[1].numeri.begin(), esiti[1].numeri.end());
    std::sort(tutti.begin(), tutti.end());
    ASSERT_EQ(tutti.size(), 2u * PerThread);
    EXPECT_EQ(std::adjacent_find(tutti.begin(), tutti.end()), tutti.end()) << "a number was issued twice";
    // the counters start at 1 (INC_NREG at its generator's next value) and skip nothing
    EXPECT_EQ(tutti.back() - tutti.front() + 1, 2 * PerThread) << "numbers were skipped";
    EXPECT_EQ(Intero(Db(), caso.conta), 2 * PerThread);
    EXPECT_EQ(Intero(Db(), caso.distinti), 2 * PerThread);
    RecordProperty("conflicts", esiti[0].conflitti + esiti[1].conflitti);
}

INSTANTIATE_TEST_SUITE_P(Numeri, NumeriConcorrenti, ::testing::ValuesIn(Casi),
                         [](const auto& info) { return std::string(info.param.nome); });
