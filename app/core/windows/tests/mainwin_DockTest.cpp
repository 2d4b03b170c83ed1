// The dock main window headless: its buttons from Zelvora.ini, its edge, its clicks.
#include <gtest/gtest.h>

#include "app/core/U_Dock.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_MainNew.h"
#include "app/core/windows/U_MainNew2.h"
#include "app/core/windows/tests/mainwin_Fixture.h"
#include "platform/ini/IniFile.h"

namespace {

using namespace zelvora;
using namespace zel::ui;
using mainwin::ProgramFolder;

TEST_F(ProgramFolder, DockUndiciPulsantiPiuAltriLoZeroNascondeLaPosizioneTorna) {
    auto* main = app.CreateForm<TFormMain>(TAmbienteMain{});
    {
        Owned<TFormMainNew> d(CreateForm<TFormMainNew>(nullptr, main));
        const auto& it = d->ZelDock->Items();
        ASSERT_EQ(it.size(), 12u);  // empty Buttons: the eleven defaults and "Altri"
        EXPECT_EQ(it[0].Hint, "Backup");
        EXPECT_EQ(it[10].Hint, "Rubrica");
        EXPECT_EQ(it[11].Hint, "Altri");
        EXPECT_FALSE(it[11].CaptionVisible);
        EXPECT_EQ(d->ZelDock->Position(), dpBottom);
        EXPECT_EQ(d->Top() + d->Height(), 984);  // on the bottom edge of the work area
    }
    WriteIni("[Buttons]\nPrimaNota=1\nClienti=0\n[Dock]\nPosition=1\n");
    {
        Owned<TFormMainNew> d(CreateForm<TFormMainNew>(nullptr, main));
        const auto& it = d->ZelDock->Items();
        ASSERT_EQ(it.size(), 3u);
        EXPECT_TRUE(it[0].Visible);
        EXPECT_FALSE(it[1].Visible);  // a value of 0 hides its button
        EXPECT_EQ(d->ZelDock->Position(), dpLeft);
        EXPECT_EQ(d->Left(), 0);
        d->ZelDock->SetPosition(dpRight);
        d->Close();
    }
    EXPECT_EQ(LeggiConfigDock((dir / "Zelvora.ini").string()).Posizione, 3);  // the edge round-trips
    main->Free();
}

TEST_F(ProgramFolder, DockCliccatoEseguaIlComandoDelMenu) {
    auto* main = app.CreateForm<TFormMain>(TAmbienteMain{});
    Owned<TFormMainNew> d(CreateForm<TFormMainNew>(nullptr, main));
    // Backup's window is not in the program yet: the dispatcher says so, as the menu would.
    AnswerDialogs(1);
    d->ZelDock->ClickItem(0);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("non registrata"), std::string::npos);
    d->ZelDock->ClickItem(11);  // "Altri": the pop-up with every command
    ASSERT_NE(d->Popup(), nullptr);
    EXPECT_TRUE(d->Popup()->Visible());
    main->Free();
}

}  // namespace
