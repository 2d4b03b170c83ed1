// The totals debug window as the program starts it: created only with the debug
// switch, once; a document's totals computed on a company copied from the
// template fill its grid per rate and its labels; its command shows it; a
// posting's trace starts each time from an empty list.
#include <gtest/gtest.h>

#include <map>

#include "app/records/recDOCMAST.h"
#include "app/records/testing/Fixture.h"
#include "app/records/windows/U_DebugTotali.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Headless.h"

namespace zelvora {
namespace {

using namespace zel::ui;

zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

class DebugTotaliTest : public test::RecordTest {
protected:
    void TearDown() override {
        ImpostaDebugTotali(nullptr);
        RecordTest::TearDown();
    }
    TApplication app;
};

TEST_F(DebugTotaliTest, DebugSwitchOffLeavesTheTotalsUnwatched) {
    TForm main(nullptr);
    auto* comandi = new TActionList(&main);
    EXPECT_EQ(AttivaDebugTotali(&main, comandi, false), nullptr);
    EXPECT_EQ(DebugTotali(), nullptr);
    EXPECT_EQ(comandi->ComponentCount(), 0);
}

TEST_F(DebugTotaliTest, DocumentTotalsFillTheGridAndLabels) {
    TForm main(nullptr);
    auto* comandi = new TActionList(&main);
    TFDebugTotali* f = AttivaDebugTotali(&main, comandi, true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "DebugTotali");
    EXPECT_EQ(AttivaDebugTotali(&main, comandi, true), f);  // created once
    EXPECT_FALSE(f->Visible());

    rDOCMAST d;
    d.Init(0);
    d.SetID_CLI(amb, 0);
    rDOCDET a;
    a.Init(0);
    a.SetID_IVA(test::kIva22);
    a.SetIMPONIBILE(C("100"));
    rDOCDET b = a;
    b.SetID_IVA(test::kIva10);
    b.SetIMPONIBILE(C("50"));
    d.AggiungiRiga(a);
    d.AggiungiRiga(b);
    d.CalcolaTotali(amb);  // what saving a document runs first

    const zel::db::Dataset& acc = f->AccIVA();
    ASSERT_EQ(acc.RecordCount(), 2);
    std::map<int, std::pair<zel::Currency, zel::Currency>> righe;
    auto& ds = const_cast<zel::db::Dataset&>(acc);
    for (ds.First(); !ds.Eof(); ds.Next())
        righe[ds.FieldByName("ID_IVA").AsInteger()] = {ds.FieldByName("IMPONIBILE").AsCurrency(),
                                                      ds.FieldByName("IVA").AsCurrency()};
    EXPECT_EQ(righe[test::kIva22], std::make_pair(C("100"), C("22")));
    EXPECT_EQ(righe[test::kIva10], std::make_pair(C("50"), C("5")));
    EXPECT_EQ(f->GrigliaIva->DataSource()->DataSet(), &acc);
    EXPECT_EQ(f->lblMerce->Caption(), "Totale merce 150,00");
    EXPECT_EQ(f->lblImponibile->Caption(), "Totale imponibile 150,00");
    EXPECT_EQ(f->lblIva->Caption(), "Totale iva 27,00");
    EXPECT_EQ(f->lblFattura->Caption(), "Totale fattura 177,00");
    EXPECT_EQ(f->lblDaPagare->Caption(), "Totale da Pagare 177,00");

    // A second computation replaces the rows, it does not add to them.
    d.FDOCDET.pop_back();
    d.CalcolaTotali(amb);
    EXPECT_EQ(acc.RecordCount(), 1);
    EXPECT_EQ(f->lblFattura->Caption(), "Totale fattura 122,00");

    // Shown on request, from the main window's command.
    EXPECT_TRUE(main.IsShortCut('T', ssCtrl | ssShift));
    EXPECT_TRUE(f->Visible());
}

TEST_F(DebugTotaliTest, EachPostingStartsItsTraceAfresh) {
    TForm main(nullptr);
    TFDebugTotali* f = AttivaDebugTotali(&main, nullptr, true);
    IDebugTotali* dbg = DebugTotali();
    ASSERT_EQ(dbg, f);
    dbg->InizioScrittura();
    dbg->Traccia("* Correzione sconto\r\nSconto (0,01)");
    ASSERT_EQ(f->Lista->Lines().Count(), 2);
    EXPECT_EQ(f->Lista->Lines()[1], "Sconto (0,01)");
    dbg->InizioScrittura();
    dbg->Traccia("* Correzione IMPONIBILE");
    ASSERT_EQ(f->Lista->Lines().Count(), 1);
    EXPECT_EQ(f->Lista->Lines()[0], "* Correzione IMPONIBILE");
}

}  // namespace
}  // namespace zelvora
