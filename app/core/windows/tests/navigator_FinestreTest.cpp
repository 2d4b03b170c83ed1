// The utility object's warning box, centred child windows, and the checks that
// open a window only when the data asks for it.
#include <gtest/gtest.h>

#include "app/core/windows/U_ZelFunctionFinestre.h"
#include "mainwin_Fixture.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

namespace {

using namespace zelvora;

// The program folder fixture supplies what these tests use: the application object, the scripted
// dialog answers and the avvisi list of recorded texts.
class navigatorFinestreTest : public mainwin::ProgramFolder {};

TEST_F(navigatorFinestreTest, TheWarningBoxShowsANullAsAnEmptyText) {
    std::string titolo;
    // The answer is queued before sms runs because the box is modal: the handler reads its caption
    // and text, then presses Ok so that the call can return.
    zel::ui::ScriptedModals().Expect([&](zel::ui::TForm& f) {
        auto& d = dynamic_cast<TMsgDlg&>(f);
        titolo = d.Caption();
        avvisi.push_back(d.Msg->Caption());
        EXPECT_FALSE(d.No->Visible());
        d.Ok->Click();
    });
    sms(std::nullopt);
    EXPECT_EQ(titolo, "Attenzione !");
    EXPECT_EQ(avvisi, std::vector<std::string>{""});
    AnswerDialogs(1, false);
    EXPECT_EQ(Dialogo("Domanda", "Procedo ?", 0, "Si", "No"), 7);
}

TEST_F(navigatorFinestreTest, AChildIsCentredOverItsParent) {
    auto* padre = zel::ui::CreateForm<zel::ui::TForm>(&app);
    auto* figlio = zel::ui::CreateForm<zel::ui::TForm>(&app);
    padre->SetBounds(100, 50, 400, 300);
    figlio->SetBounds(0, 0, 200, 101);
    // Centring gives Left = 100 + (400 - 200) / 2 = 200 and Top = 50 + 199 / 2 = 149, the half
    // pixel being dropped by integer division.
    Show(*padre, *figlio, false);
    EXPECT_EQ(figlio->Left(), 200);
    EXPECT_EQ(figlio->Top(), 50 + (300 - 101) / 2);
    EXPECT_TRUE(figlio->Visible());
    delete figlio;
    delete padre;
}

class navigatorCompanyTest : public zel::testing::CompanyTest {
protected:
    zel::ui::TApplication app;
};

TEST_F(navigatorCompanyTest, VatNumberOrFiscalCodeAvoidTheQuestion) {
    {
        zel::db::Transaction tr(Db());
        tr.Execute("insert into CCC (ID_CLI, PIVA, CFIS) values (9001, '01234567890', null)");
        tr.Execute("insert into CCC (ID_CLI, PIVA, CFIS) values (9002, null, 'RSSMRA80A01H501U')");
        tr.Execute("insert into CCC (ID_CLI, PIVA, CFIS) values (9003, null, null)");
        tr.Commit();
    }
    std::vector<int> chiesti;
    // The callback stands in for the window that asks for the missing data, and records which
    // customer it would open for.
    auto popup = [&](int id) { chiesti.push_back(id); };
    EXPECT_TRUE(EsistePiva(Db(), 9001, popup));
    EXPECT_TRUE(EsistePiva(Db(), 9002, popup));
    EXPECT_TRUE(chiesti.empty());
    // With both columns null the check returns false after calling the callback once; either
    // column alone was enough for 9001 and 9002.
    EXPECT_FALSE(EsistePiva(Db(), 9003, popup));
    EXPECT_EQ(chiesti, std::vector<int>{9003});
}

TEST_F(navigatorCompanyTest, NoDiscountToCheckOpensNothing) {
    bool aperta = false;
    EXPECT_FALSE(ControlloSconti(Db(), [&] { aperta = true; }));
    EXPECT_FALSE(aperta);
}

}  // namespace
