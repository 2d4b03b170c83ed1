/*
 * Reads and writes setting rows by number, and derives the year end from the year start. Rows are
 * seeded with ImpostaVarie, and the functions run on a TMyQ over the same connection. Varie then
 * reads back what was stored, not just what was returned.
 */
#include <gtest/gtest.h>

#include "AccessoDati.h"
#include "app/core/U_RigheApp.h"
#include "platform/db/DbError.h"

using namespace zelvora;
using zelvora::test::AccessoDati;

namespace {

class RigheApp : public AccessoDati {};

TEST_F(RigheApp, AMissingRowReadsEmptyAndABadColumnIsAnError) {
    TMyQ q(dati);
    ImpostaVarie(AppCausaleRiba, "7");
    EXPECT_EQ(LeggiRigaApp(q, AppCausaleRiba), "7");
    EXPECT_EQ(LeggiRigaApp(q, 987654), "");
    EXPECT_THROW(LeggiRigaApp(q, AppDatiAzienda, "DATIAZIENDA; delete from APP"), zel::db::DbError);
    EXPECT_THROW(LeggiRigaApp(q, AppDatiAzienda, "NON_ESISTE"), zel::db::DbError);
    ScriviRigaApp(q, AppCausaleRiba, "9");
    EXPECT_EQ(Varie(AppCausaleRiba), "9");
}

TEST_F(RigheApp, TheYearEndFollowsTheStartOnceAndIsStoredUnlessTheStartIsNoDate) {
    struct Caso {
        const char* inizio;
        const char* fineSalvata;
        const char* attesa;
        const char* salvata;
    };
    const Caso casi[] = {
        {"01/07/2026", "", "30/06/2027", "30/06/2027"},
        {"01/01/2026", "", "31/12/2026", "31/12/2026"},
        {"01/01/2026", "30/09/2026", "30/09/2026", "30/09/2026"},  // a stored end is kept
        {"non è una data", "", "", ""},
        {"", "", "", ""},
    };
    TMyQ q(dati);
    for (const Caso& c : casi) {
        // The cases share one database, so both rows are set again each time: the end stored by
        // the first case would otherwise be kept by the second.
        ImpostaVarie(AppInizioEsercizio, c.inizio);
        ImpostaVarie(AppFineEsercizio, c.fineSalvata);
        EXPECT_EQ(FineEsercizioApp(q), c.attesa) << c.inizio;
        EXPECT_EQ(Varie(AppFineEsercizio), c.salvata) << c.inizio;
    }
}

}  // namespace
