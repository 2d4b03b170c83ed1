// Lookup objects on a copy of the template company: a row, a missing row, the
// values computed from the row.
#include <gtest/gtest.h>

#include "app/records/U_ObjAgente.h"
#include "app/records/U_ObjBanca.h"
#include "app/records/U_ObjLotto.h"
#include "app/records/U_ObjNomeDoc.h"
#include "app/records/U_ObjNserie.h"
#include "app/records/U_ObjPagamenti.h"
#include "app/records/U_ObjPianoDeiConti.h"
#include "app/records/U_ObjRegIva.h"
#include "app/records/U_ObjUm.h"
#include "app/records/recDOCDET.h"
#include "app/records/testing/Fixture.h"

namespace zelvora::test {
namespace {

using LookupTest = RecordTest;

TEST_F(LookupTest, RowsMissingRowsAndComputedValues) {
    // The firm's own two-instalment term, a discount row its DDT carries and the DDT count so far.
    Esegui({"INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, INIZ_GG) VALUES (9012, 'Due rate', 2, 0)",
            "INSERT INTO AD (ID_AD, DES, PER, CCO) VALUES (3, 'Sconto', 5, '580200')",
            "UPDATE NOMEDOC SET ID_AD1 = 0, ID_AD2 = 3 WHERE ID_NOMEDOC = " + std::to_string(kNomeDdt),
            "UPDATE NUMERAZIONE SET NUM = 4 WHERE ID_NUM = (SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = " +
                std::to_string(kNomeDdt) + ")",
            "INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (1, 'SN', 8, '0', 42, 'Serie')",
            "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB) VALUES (2, 'Banca', '01234', '05678')"});
    EXPECT_TRUE(TDbPagamenti(amb, 1).Immediato());
    EXPECT_FALSE(TDbPagamenti(amb, 2).Immediato()) << "30 days";
    EXPECT_FALSE(TDbPagamenti(amb, 9012).Immediato()) << "two instalments";
    EXPECT_EQ(TDbPagamenti(amb, 1).PAGAME(), "Rimessa diretta");
    TDbNomeDoc n(amb, kNomeDdt);
    EXPECT_EQ(n.NUM(), 4);
    EXPECT_EQ(n.AD1_PER(), zel::Currency{});
    EXPECT_EQ(n.AD1_CCO(), "");
    EXPECT_EQ(n.AD2_PER(), C("5"));
    EXPECT_EQ(n.AD2_CCO(), "580200");
    EXPECT_EQ(TDbNserie(amb, 1).ESEMPIO(), "SN000042");
    EXPECT_EQ(TdbPDC(amb, "NESSUNO").CCO(), "");
    EXPECT_EQ(TDbRegIva(amb, 99).REGISTRO(), "");
    EXPECT_EQ(TDbAgente(amb, 5).ID_AGE(), 5);
    TDbBanca b(amb, 2);
    EXPECT_EQ(b.ABI(), "01234");
    EXPECT_EQ(b.AGE(), "Banca");
    EXPECT_TRUE(avvisi.empty());

    // The line takes the item's unit, VAT and account, but not again for the same item.
    Esegui({"INSERT INTO AAA (ID_AAA, DES, ID_UM, ID_IVA, CCO, D) VALUES (1, 'Vite', 3, " + std::to_string(kIva22) + ", '580100', 0)"});
    rDOCDET r;
    r.Init(0);
    r.SetID_AAA(amb, 1);
    EXPECT_EQ(r.ID_UM(), 3);
    EXPECT_EQ(r.ID_IVA(), kIva22);
    EXPECT_EQ(r.CCO(), "580100");
    r.SetID_IVA(kIva10);
    r.SetID_AAA(amb, 1);
    EXPECT_EQ(r.ID_IVA(), kIva10);
    r.SetID_AAA(amb, -1);
    EXPECT_EQ(r.ID_IVA(), 0);
    EXPECT_EQ(r.CCO(), "");
}

TEST_F(LookupTest, AnUnreadableRowWarnsWithTheClassText) {
    // A database that cannot be read: the class's warning, empty values, no exception.
    TSQLConnection rotta;
    rotta.SetDatabase((Company().DataRoot() / "nessuno.fdb").string());
    TAmbienteRecord altro = amb;
    altro.Dati = &rotta;
    TDbLotto l(altro, 1);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Impossibile leggere i valori del Lotto");
    EXPECT_EQ(l.ID_LOTTO(), 1);
    EXPECT_EQ(l.LOTTO(), "");
    TDbUM u(altro, 2);
    ASSERT_EQ(avvisi.size(), 2u);
    EXPECT_EQ(avvisi[1], "Impossibile leggere i valori del'unità di misura");
    EXPECT_EQ(u.UM(), "");
    EXPECT_EQ(u.ALTRO(), zel::Currency());
}

}  // namespace
}  // namespace zelvora::test
