// The classic till reached as the user reaches it: the main window's "Registratore
// Cassa" on a copy of the template company, an item typed by its code, "Contanti",
// and the receipt on our register simulator (Custom XON/XOFF) and in the database.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FOrdiniClienti.h"
#include "app/documents/windows/U_PreferenzeDocumenti.h"
#include "app/pos/windows/S_MsgSafeMoney.h"
#include "app/pos/windows/U_CassettoRegCassa.h"
#include "app/pos/windows/U_Micrelec.h"
#include "app/pos/windows/U_OperatoreCassaFinestre.h"
#include "app/pos/windows/U_RegCassa.h"
#include "app/pos/windows/U_RegCassaChiusure.h"
#include "app/pos/windows/U_RegCassaIncassoMultiplo.h"
#include "app/pos/windows/U_Utenti.h"
#include "app/pos/windows/U_VerdaliaControlli.h"
#include "app/pos/windows/tests/CassaDiProva.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/RegistratoreSimulato.h"

using namespace zel::ui;

namespace {

// The single-entry window of the journal, as far as ">>>" needs it: the entry it opens.
struct PrimaNotaSingola : TForm, zelvora::IFinestraPrimaNotaSingola {
    using TForm::TForm;
    // Records the id in the class-wide aperta and reports success for a positive id alone, so 0
    // and negative ids count as a failed opening. The connection parameters are ignored, because
    // the journal test asks just which entry was requested.
    bool Apri(int id, const zel::db::ConnectionParams&) override { return (aperta = id) > 0; }
    void SetEtichetta(const std::string&) override {}
    // Static because the window is built by a registered factory and the test holds no pointer to
    // it. The value outlives the window and is never reset here, so a later test that reads it
    // would start from the last id opened.
    static inline int aperta = 0;
};

// googletest builds a new fixture object for each test, so each one has its own company copy,
// simulator, connection and application. A test that needs settings writes them with Impostazioni
// or ImpostazioniRegistratore first, then creates the main form, directly or through Apri,
// Preferenze or Operatori, and then drives the windows. Results are read back through Intero and
// Testo, which look at the database and not at the window's own state.
class RegCassaFinestra : public ::testing::Test {
protected:
    // Prepares the ground in a fixed order: the connection to the copied company, the item to
    // sell, the till's environment, the virtual clock, the program folder, and last the variable
    // that leads serial port 2 to the simulator. No window is created here, so a test can still
    // write its settings or add rows first.
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path root = azienda.DataRoot();
        dati.SetDatabase(azienda.Params(0).database);
        {
            // The item is committed before any window exists, because the windows and the query
            // helpers read in other transactions and would not see uncommitted rows.
            zelvora::TTransazioneDati t(dati);
            // Item 501 costs 10 net in price list 1. With the tax of ID_IVA 7 that becomes 10,00 +
            // 2,20 = 12,20, the figure which the tests expect on the till, on the register and in
            // the journal. UPDATE OR INSERT sets the price whether or not the list already has a
            // row for the item.
            for (const char* s : {
                     "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, D) VALUES (501, 501, 'VINO0001', 'Vino', 7, 0)",
                     "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 501, 10) MATCHING (ID_LISTINO, ID_AAA)",
                 })
                t.Tr().Execute(s);
            t.Commit();
        }
        // Ties the till to this connection and to avvisi, where the tests later find the till's
        // warnings as plain text. Several tests check that the list stayed empty, or print its
        // last entry when an assertion fails.
        zelvora::test::AmbienteCassa(a, dati, avvisi);
        // Installed before any form is created. From here on the timers run on virtual time, so
        // the tests move the clock with Advance and never wait for real delays of 50, 100 or 200
        // ms.
        app.SetTimerService(tempo);
        // The folder that stands for the installed program: Zelvora.ini is written into it, and
        // the operators' drawer counts are looked for in its Res subfolder.
        dir = root / "programma";
        fs::create_directories(dir);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, dir.string() + "/");
        // Opening an ofstream would empty an existing Data.ini, hence the test for its presence.
        // The stream creates the file but not its folder, so Res has to exist by this point.
        if (!fs::exists(dir / "Res/Data.ini")) std::ofstream(dir / "Res/Data.ini").close();
        ::setenv("ZELVORA_SERIALE_2", sim.Percorso().c_str(), 1);
    }
    // Deletes the windows a test left open while the fixture's members are still alive. Members
    // are destroyed in reverse order of declaration, so avvisi and the environment a would
    // otherwise be gone before app. The environment variables belong to the whole process and are
    // cleared so that the next test does not inherit them.
    void TearDown() override {
        if (main) {
            // Each window is looked up again by class name just before its deletion, so one that
            // was closed by the test, or went away with another window, is skipped and not deleted
            // twice. The till comes after the windows opened from it, and the sales editor comes
            // last. A test that opens a window of another class has to delete it itself.
            for (const char* c : {"TFECROperatore", "TFEcrAzzeramento", "TFRegCassaChiusura", "TFRegCassaChiusure",
                                  "TFCassettoRegCassa", "TFOrdiniClienti", "TFRegistratoreCassa", "TFUtenti", "TFCassettoDocAcc",
                                  "TFVerdaliaDoppi", "TFVerdaliaControlli", "TFDocumentiAccompagnatori"})
                if (TForm* f = zelvora::IstanzaFinestra(c)) delete f;
        }
        ricerche.reset();
        ::unsetenv("ZELVORA_SERIALE_2");
        ::unsetenv("ZELVORA_DIR");
    }
    // Replaces the whole file, as an ofstream truncates: a second call drops the sections of the
    // first, so one string must carry all the settings a test needs. Call it before the main form
    // is created, as the tests here do.
    void Impostazioni(const std::string& testo) { std::ofstream(dir / "Zelvora.ini") << testo; }
    // A register of model 4 on serial port 2 (the simulator) and the till's document name.
    void ImpostazioniRegistratore() {
        // Nporta=2 is the port that SetUp redirects through ZELVORA_SERIALE_2. Tests that need no
        // serial line write their own settings instead: NEcr=3 for the command file, or NEcr=-1
        // for a till without a register.
        Impostazioni("[REGISTRATORE CASSA]\nNEcr=4\nNporta=2\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    }
    // Opens the till through the main window's own command, creating the main form on the first
    // call and reusing it afterwards, so a test may close the till and call this again. The
    // command name has no leading T, while the instance is looked up by its full class name. The
    // result is null if the window did not open, so callers assert on it first.
    zelvora::TFRegistratoreCassa* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FRegistratoreCassa");
        return dynamic_cast<zelvora::TFRegistratoreCassa*>(zelvora::IstanzaFinestra("TFRegistratoreCassa"));
    }
    // The sales editor's "Preferenze" (the document settings window).
    zelvora::TFCassettoDocAcc* Preferenze() {
        // Reuses a main form the test has already created, so this helper can be mixed with Apri
        // in one test.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        auto* ed = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
        if (!ed) return nullptr;
        // Click runs the button's handler before it returns, so the settings window can be looked
        // up on the very next line.
        ed->BtnPreferenze->Click();
        return dynamic_cast<zelvora::TFCassettoDocAcc*>(zelvora::IstanzaFinestra("TFCassettoDocAcc"));
    }
    // The sales editor's "Preferenze", then its operators button.
    zelvora::TFUtenti* Operatori() {
        // Goes the user's way in two steps, editor to preferences to operators, and gives null at
        // the first window that does not appear. The test then fails on its own assertion and not
        // on a null pointer inside this helper.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        auto* ed = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
        if (!ed) return nullptr;
        ed->BtnPreferenze->Click();
        auto* p = dynamic_cast<zelvora::TFCassettoDocAcc*>(zelvora::IstanzaFinestra("TFCassettoDocAcc"));
        if (!p) return nullptr;
        p->BtnOperatori->Click();
        return dynamic_cast<zelvora::TFUtenti*>(zelvora::IstanzaFinestra("TFUtenti"));
    }
    // Reads the first column of the first row in a transaction of its own, so it sees committed
    // data and proves that the window really saved. No row and NULL both give -1. A check for 0 or
    // more therefore also proves that there is a value, and COUNT queries, which always return a
    // row, give a true 0.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    // The text counterpart of Intero: no row and NULL both give an empty string. Amounts are cast
    // to VARCHAR in the SQL by the callers, so they come back with a decimal point, unlike the
    // comma shown in the windows.
    std::string Testo(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : "";
    }
    // Finds a column by its field name and not by a fixed position, so a change in the order of
    // the grid's columns does not break the tests. It returns -1 for an unknown field; tests that
    // index Columns with the result assert on it first.
    static int Colonna(const TDBGrid& g, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return c;
        return -1;
    }
    // A receipt of one "Vino" paid in cash on the simulated register.
    void Vendita(zelvora::TFRegistratoreCassa& f) {
        // Articolo and the ASSERT below leave just the function they stand in when they fail:
        // googletest does not stop the calling test, which goes on to its next line with the
        // failure recorded.
        Articolo(f, "VINO0001");
        f.soldi->Click();
        // Moves virtual time in 50 ms steps while the till's send or receive timer is running, and
        // stops as soon as both are off. The limit of 100 steps, 5 seconds of virtual time, makes
        // a dialogue that never ends fail in the check that follows and not hang the run. The same
        // loop follows the payments in the other tests.
        for (int i = 0; i < 100 && (f.TxTimer->Enabled() || f.RxTimer->Enabled()); ++i) tempo->Advance(50);
        // "1T" is the cash tender that closes the receipt. Waiting for it makes sure the simulator
        // has the complete receipt before the caller goes on.
        ASSERT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    }
    // "Preferenze", then "Chiusura giornaliera".
    zelvora::TFRegCassaChiusure* Chiusure(zelvora::TFRegistratoreCassa& f) {
        // Expects a till that is already open; the day list shows what is in the database when it
        // opens, so Vendita has to come before this call.
        f.Cassetto->Click();
        auto* c = dynamic_cast<zelvora::TFCassettoRegCassa*>(zelvora::IstanzaFinestra("TFCassettoRegCassa"));
        if (!c) return nullptr;
        c->btnChiusuraGiornaliera->Click();
        return dynamic_cast<zelvora::TFRegCassaChiusure*>(zelvora::IstanzaFinestra("TFRegCassaChiusure"));
    }
    // An item typed by its code in the new row's "Articolo".
    void Articolo(zelvora::TFRegistratoreCassa& f, const std::string& codice) {
        // The keys go to the form and from there to the control with the focus. The grid is
        // therefore focused and the MEMO cell of the current row clicked first, which opens its
        // in-place editor; Enter then confirms the code and makes the till look the item up.
        f.Griglia->SetFocus();
        f.Griglia->UserCellClick(f.Griglia->Row(), Colonna(*f.Griglia, "MEMO"));
        // Without an editor the typed code would end up elsewhere. As a failure here leaves this
        // helper alone, the tests check the number of receipt rows right after calling it.
        ASSERT_NE(f.Griglia->InplaceEditor(), nullptr);
        f.TypeText(codice);
        f.PressKey(VK_RETURN);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // application goes before the connection it works on, and the company copy, declared first, is
    // removed when nothing uses it any more.
    zel::testing::CompanyCopy azienda{{0}};
    zel::testing::RegistratoreSimulato sim;
    zelvora::TSQLConnection dati;
    TApplication app;
    // Shared with the application, which receives it in SetUp, while the tests keep this handle to
    // move the clock.
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    std::filesystem::path dir;
    // Stays null until a helper or a test creates the form through app. TearDown uses it to tell
    // whether there can be windows to delete.
    zelvora::TFormMain* main = nullptr;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
    const std::int64_t idDoc = 39;  // the template's till
};

TEST_F(RegCassaFinestra, AnItemTypedAndContantiSaveANumberedReceiptAndSendItToTheRegister) {
    ImpostazioniRegistratore();
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Registratore cassa ---> " + Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " +
                                                               std::to_string(idDoc)));
    // Typing the code fills the row from the item: quantity 1 at 10,00 net, shown with tax as
    // 12,20.
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "12,20");
    // The change is worked out from the money handed over: 50,00 - 12,20 = 37,80. It is for
    // display; the payment row checked below still holds 12.20 and not 50.
    f->DenaroDato->SetText("50");
    EXPECT_EQ(f->Resto->Caption(), "37,80");
    f->soldi->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    // The whole dialogue is compared, so a repeated or additional command would fail too. It
    // reads: the text "Vino", 1 piece at 1220 cents, the 7 before R, then 1T for cash without an
    // amount, which closes the receipt.
    EXPECT_EQ(sim.Ricevuto(), "\"Vino\"1*1220H7R1T");
    // The streamed avvisi[0] is evaluated only when the check fails, and then the list has at
    // least one element. Assertions that can fail with an empty list test empty() before they use
    // back().
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    // The till has already moved on to a new receipt here, so the saved one is reached through the
    // id the till remembers and not through Documento().
    const int id = f->UltimoScontrino();
    ASSERT_GT(id, 0);
    const std::string d = std::to_string(id);
    EXPECT_EQ(Intero("SELECT ID_TIPODOC FROM DOCMAST WHERE ID_DOC = " + d), 11);
    EXPECT_GT(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + d), 0);
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO WHERE ID_DOC = " + d), 1);
    // The cast may yield more decimals than two; the first five characters are enough to compare
    // 12.20.
    EXPECT_EQ(Testo("SELECT CAST(CIFRA AS VARCHAR(20)) FROM DOCMAST_INCASSO WHERE ID_DOC = " + d).substr(0, 5), "12.20");
    // A new receipt is open, empty.
    EXPECT_TRUE(f->Documento().Righe().empty());
}

// With "grafica" on (the default) the six buttons are pictures from Res that show
// their pressed face while held and pay as the plain ones do; the grid's layout is
// kept under "RegCassa". Without the pictures the plain buttons stay.
TEST_F(RegCassaFinestra, TheGraphicLayoutPressesItsPicturesAndTheGridKeepsItsLayout) {
    namespace fs = std::filesystem;
    ImpostazioniRegistratore();
    // Created here and not by Apri, because the picture folder depends on the main form's ZelDir
    // and has to be prepared before the till opens.
    main = app.CreateForm<zelvora::TFormMain>();
    // This installation's Res (its skin there) lacking one of the till's pictures: the plain buttons.
    const fs::path nostra = fs::path(main->VarGlob()->ZelDir()) / "Res";
    fs::create_directories(nostra);
    fs::copy_file(fs::path(ZEL_POS_RES_DIR) / "ActiveCaption.zel", nostra / "ActiveCaption.zel",
                  fs::copy_options::overwrite_existing);
    const std::string res = zelvora::CartellaImmagini(main->VarGlob()->ZelDir());
    // Dividing by an empty path appends a separator. Paths with and without a trailing separator
    // compare as different, and res ends with one, which is why file names are simply added to it
    // below.
    ASSERT_EQ(fs::path(res), nostra / "");
    // Does nothing if the picture was not there. Either way the set is incomplete, and one missing
    // face is enough for the till to fall back to its plain buttons.
    fs::remove(nostra / "Carta2.zel");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->soldi->Visible());
    EXPECT_FALSE(f->gSoldi->Visible());
    EXPECT_FALSE(f->SfondoGriglia->Visible());
    // 123 is just a recognisable width. It is set before the window closes and looked for in the
    // second window, which shows that the layout was kept and read back.
    for (int k = 0; k < f->Griglia->ColumnCount(); ++k)
        if (f->Griglia->Columns(k).FieldName == "SCONTO") f->Griglia->Columns(k).Width = 123;
    f->Close();
    // A closed window is released when the messages are processed. Without this the lookup below
    // could still find the old one, and the second Apri would not prove that a new window takes up
    // the saved layout.
    app.ProcessMessages();
    ASSERT_EQ(zelvora::IstanzaFinestra("TFRegistratoreCassa"), nullptr);

    fs::create_directories(res);
    // Six buttons with three faces each, from cassetto0.zel to Soldi2.zel: 18 files. Together with
    // the two background pictures below they complete the set, including the one removed above.
    for (const char* base : {"cassetto", "Foglio", "croce", "Assegni", "Carta", "Soldi"})
        for (int i = 0; i < 3; ++i) {
            const std::string nome = base + std::to_string(i) + ".zel";
            fs::copy_file(fs::path(ZEL_POS_RES_DIR) / nome, fs::path(res) / nome, fs::copy_options::overwrite_existing);
        }
    for (const char* nome : {"display.zel", "SfondoRegCassa.zel"})
        fs::copy_file(fs::path(ZEL_POS_RES_DIR) / nome, fs::path(res) / nome, fs::copy_options::overwrite_existing);
    f = Apri();
    ASSERT_NE(f, nullptr);
    int larghezza = 0;
    for (int k = 0; k < f->Griglia->ColumnCount(); ++k)
        if (f->Griglia->Columns(k).FieldName == "SCONTO") larghezza = f->Griglia->Columns(k).Width;
    // The second window was built from scratch with a different set of pictures, yet the column
    // has the width given in the first: the layout does not depend on the graphic or plain look.
    EXPECT_EQ(larghezza, 123);
    EXPECT_TRUE(f->gSoldi->Visible());
    EXPECT_FALSE(f->soldi->Visible());
    EXPECT_TRUE(f->Sfondo->Visible());
    // The receipt panel's picture lies behind the rows and the totals, which stay readable on it.
    ASSERT_TRUE(f->SfondoGriglia->Visible());
    {
        zel::ui::TPicture p;
        p.LoadFromFile(res + "SfondoRegCassa.zel");
        EXPECT_EQ(p.Bitmap().Pixels(), f->SfondoGriglia->Picture().Bitmap().Pixels());
        // Two pictures that both failed to load would have equal, empty pixel lists, so the
        // comparison above means something only together with this check.
        ASSERT_FALSE(p.Bitmap().Empty());
    }
    // Gives the position of a control among the form's controls, used here as the stacking order:
    // a higher index lies in front. A control that is not in the list would get the list's size,
    // higher than any real index.
    const auto indice = [&](const zel::ui::TControl* c) {
        const auto& v = f->ControlList();
        return std::find(v.begin(), v.end(), c) - v.begin();
    };
    const zel::ui::TRect pannello = f->SfondoGriglia->BoundsRect();
    // Relative luminance of a colour, 0 for black and 1 for white, from its three channels; the
    // alpha byte is ignored. Each channel is first turned from its gamma-coded value into linear
    // light by lin.
    const auto luce = [](std::uint32_t argb) {
        const auto lin = [](unsigned v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin((argb >> 16) & 0xFF) + 0.7152 * lin((argb >> 8) & 0xFF) + 0.0722 * lin(argb & 0xFF);
    };
    // Starts from 1, the luminance of white, and sinks to the darkest pixel of the picture. For
    // text darker than its background that pixel gives the lowest contrast, so lighter pixels need
    // no test of their own.
    double piuScuro = 1;
    for (std::uint32_t px : f->SfondoGriglia->Picture().Bitmap().Pixels()) piuScuro = std::min(piuScuro, luce(px));
    for (const zel::ui::TControl* c : std::initializer_list<const zel::ui::TControl*>{
             f->Griglia, f->LabTotale, f->TOTALEFATTURA, f->LabResto, f->Resto, f->LabIncasso, f->DenaroDato}) {
        const zel::ui::TRect r = c->BoundsRect();
        // A control that reached beyond the panel would lie partly on another background, where
        // the contrast measured below would say nothing.
        EXPECT_TRUE(r.Left >= pannello.Left && r.Top >= pannello.Top && r.Right <= pannello.Right &&
                    r.Bottom <= pannello.Bottom) << c->Name();
        EXPECT_LT(indice(f->SfondoGriglia), indice(c)) << c->Name();
        EXPECT_GT(indice(f->SfondoGriglia), indice(f->Sfondo));
        // The grid and the input field are checked for position and order; the contrast is
        // measured for the labels alone.
        if (c == f->Griglia || c == f->DenaroDato) continue;
        // The text's contrast on the lightest and the darkest of the picture: at least 4.5 to 1.
        const double testo = luce(zel::ui::TBitmap::ToArgb(c->Font().Color));
        // The formula expects the text to be the darker of the two, so light text on a dark
        // picture fails it. With black text, luminance 0, the darkest pixel needs at least 4.5 x
        // 0.05 - 0.05 = 0.175.
        EXPECT_GE((piuScuro + 0.05) / (testo + 0.05), 4.5) << c->Name();
    }
    EXPECT_EQ(f->gSoldi->Hint(), "Contanti");
    // Tells whether the button now shows the given face, by comparing pixels with a fresh load of
    // Soldi0, Soldi1 or Soldi2 from the folder the till uses.
    const auto faccia = [&](int i) {
        zel::ui::TPicture p;
        p.LoadFromFile(res + "Soldi" + std::to_string(i) + ".zel");
        return p.Bitmap().Pixels() == f->gSoldi->Picture().Bitmap().Pixels();
    };
    EXPECT_TRUE(faccia(0));
    // Press and release are sent as separate mouse events, so the held state can be looked at in
    // between: face 2 while held, face 0 before and after. The check that face 0 is gone also
    // proves that the two pictures differ. The receipt is still empty here, so nothing is sold.
    f->gSoldi->MouseDown(zel::ui::TMouseButton::mbLeft, {}, 5, 5);
    EXPECT_TRUE(faccia(2));
    EXPECT_FALSE(faccia(0));
    f->gSoldi->MouseUp(zel::ui::TMouseButton::mbLeft, {}, 5, 5);
    EXPECT_TRUE(faccia(0));

    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    // The picture button has to lead to the same result as soldi: a receipt ending in 1T and a
    // payment of kind 1.
    f->gSoldi->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_GT(f->UltimoScontrino(), 0);
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO WHERE ID_DOC = " + std::to_string(f->UltimoScontrino())), 1);
}

// "N° serie" takes the batches chooser: the chosen batch is the row's and is saved
// with the receipt; the batch column itself is not offered outside debugging, the
// item's codes are.
TEST_F(RegCassaFinestra, TheSerialNumberColumnChoosesTheRowsBatch) {
    {
        zelvora::TTransazioneDati t(dati);
        // Two batches of the wine, 711 and 712, come in with one piece each on load 910, so the
        // chooser has exactly two serial numbers to offer. The batches and the load are inserted
        // before the detail rows that refer to them.
        for (const char* q : {"UPDATE AAA SET ID_M = 1 WHERE ID_AAA = 501",
                              "INSERT INTO LOTTO (ID_LOTTO, LOTTO, NSERIE) VALUES (711, 'L1', 'SN-0001')",
                              "INSERT INTO LOTTO (ID_LOTTO, LOTTO, NSERIE) VALUES (712, 'L2', 'SN-0002')",
                              "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (910, 'CM', '2026-01-10')",
                              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (910, 501, 711, 'CM', 1, 1, 1)",
                              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (910, 501, 712, 'CM', 1, 1, 1)"})
            t.Tr().Execute(q);
        t.Commit();
    }
    ImpostazioniRegistratore();
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    // Hidden and also missing from the column chooser, unlike CODA below, which is hidden but can
    // be brought in by the user.
    const int lotto = Colonna(*f->Griglia, "LOTTO");
    ASSERT_GE(lotto, 0);
    EXPECT_FALSE(f->Griglia->Columns(lotto).Visible);
    EXPECT_FALSE(f->Griglia->Columns(lotto).VisibleForCustomization);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    // The item's code is there for the column chooser, not shown at first.
    const int coda = Colonna(*f->Griglia, "CODA");
    ASSERT_GE(coda, 0);
    EXPECT_FALSE(f->Griglia->Columns(coda).Visible);
    EXPECT_TRUE(f->Griglia->Columns(coda).VisibleForCustomization);
    EXPECT_EQ(f->Griglia->CellText(0, coda), "VINO0001");
    f->Griglia->SetRow(0);
    // Opening the cell's editor and dropping it down is what brings up the batch chooser; Lotti()
    // then gives access to the window.
    ASSERT_TRUE(f->Griglia->ShowEditor(Colonna(*f->Griglia, "NSERIE")));
    ASSERT_NE(f->Griglia->InplaceEditor(), nullptr);
    ASSERT_TRUE(f->Griglia->InplaceEditor()->DropDown());
    zelvora::TFCTRLLotto* l = f->Lotti();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->GLotto_Serie->RowCount(), 2);
    // The order of the two batches in the chooser is not taken for granted: the row is found by
    // its serial number in whichever column shows it. The value -1 left over would mean that it is
    // not listed, which the assertion stops before the row is used.
    int riga = -1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < l->GLotto_Serie->ColumnCount(); ++c)
            if (l->GLotto_Serie->CellText(r, c) == "SN-0002") riga = r;
    ASSERT_GE(riga, 0);
    // Enters 1 for the wanted batch, makes its row current and confirms. The second batch is taken
    // on purpose, so a chooser that simply returned its first row would be noticed.
    l->GLotto_Serie->UserEditCell(riga, 0, "1");
    l->GLotto_Serie->SetRow(riga);
    l->cxInserisciLotti->Click();
    // Ends the edit of the cell, so that the row and the grid can be read in their final state.
    f->Griglia->HideEditor();
    // The choice must change the row it was opened from and not add another one.
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].ID_LOTTO(), 712);
    EXPECT_EQ(f->Griglia->CellText(0, Colonna(*f->Griglia, "NSERIE")), "SN-0002");

    f->soldi->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    ASSERT_GT(f->UltimoScontrino(), 0) << (avvisi.empty() ? "" : avvisi.back());
    // One DOCDET row is expected for this receipt, carrying the id of the batch and not its serial
    // number.
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM DOCDET WHERE ID_DOC = " + std::to_string(f->UltimoScontrino())), 712);
}

// The register panel opened by the program finds the command catalogue of the
// installation: the expert phrase lists its reading requests.
TEST_F(RegCassaFinestra, TheRegisterPanelReadsTheShippedCatalogue) {
    namespace fs = std::filesystem;
    // The settings hold the hash of the phrase; the user types the phrase itself further down, and
    // the panel has to match the two.
    Impostazioni("[CASSA]\nMicrelecFraseEsperti=" + zelvora::HashPasswordOperatore("tecnico") + "\n");
    main = app.CreateForm<zelvora::TFormMain>();
    const fs::path extdb = fs::path(main->VarGlob()->ZelDir()) / "ExtDb";
    fs::create_directories(extdb);
    // The catalogue goes into the installation folder after the main form has told where that is,
    // and before the panel is created. Without an overwrite option copy_file throws if the file is
    // already there, so the folder has to start without one.
    fs::copy_file(fs::path(ZEL_POS_RES_DIR) / ".." / "ExtDb" / "Micrelec.db", extdb / "Micrelec.db");
    auto* p = dynamic_cast<zelvora::TFMicrelec*>(zelvora::CreaFinestraUnaVolta("TFMicrelec"));
    ASSERT_NE(p, nullptr);
    std::string detto;
    // A modal window runs inside the Click that opens it, so the answer has to be queued
    // beforehand. The handler gets the window, looks at it and must close it, otherwise the Click
    // would not return. The casts are to references: a window of another class throws and does not
    // go unnoticed.
    ScriptedModals().Expect([&detto](TForm& m) {
        detto = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    p->edFrase->SetText("tecnico");
    p->BtnAttiva->Click();
    EXPECT_EQ(detto, "Attivati comandi esperti");
    ASSERT_EQ(p->ListaComandi->Items().Count(), 4);
    EXPECT_EQ(p->ListaComandi->Items()[0], "Leggi reparto [d]");
    // TearDown does not list this window class, so the test deletes the window itself.
    delete p;
}

// A register fed by the command file: the card receipt's records written at its closing.
TEST_F(RegCassaFinestra, ACardReceiptGoesToTheCommandFileOfTypeThree) {
    // The trailing slash is part of the setting: the file is looked for below under this string
    // with the bare name Scontrino.txt appended.
    const std::string cartella = (dir / "ecr").string() + "/";
    std::filesystem::create_directories(cartella);
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=3\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n[General]\nEcrDir=" +
                 cartella + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    f->Carta->Click();
    // No serial line is in use, but the same loop lets the till finish whatever its timers still
    // have to do before the file is read.
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    // Read in binary so that the CR LF at the end of each record is compared as it was written.
    std::ifstream in(cartella + "Scontrino.txt", std::ios::binary);
    std::stringstream testo;
    testo << in.rdbuf();
    // The four records of one receipt, in order: clear, key position, the sale with department 7,
    // price 12.20 and text, and the closing with T=2 for the card. Here the price is in units with
    // a decimal point, while the serial register gets it in cents.
    EXPECT_EQ(testo.str(), "CLEAR        ;\r\nCHIAVE REG   ;\r\nVEND REP=7,PREZZO=12.20,DES='VINO0001   Vino' ;\r\nCHIUS T=2  ;\r\n");
    EXPECT_TRUE(f->Documento().Righe().empty());  // handed over: a new receipt
    // Needs no condition on the document: this test makes a single receipt and the value read
    // belongs to it. 2 is the card, as 1 is cash.
    EXPECT_EQ(Intero("SELECT ID_TIPO_INCASSO FROM DOCMAST_INCASSO"), 2);
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
}

// "Categoria" is the item's category, read-only, offered in the column chooser; the
// register of type 3 prints its first seven letters and the item's code before its text.
TEST_F(RegCassaFinestra, TheCategoryColumnShowsTheItemsCategoryAndTypeThreePrintsIt) {
    {
        zelvora::TTransazioneDati t(dati);
        // The category has a short and a long text, and a second language with other words, so the
        // grid can show "Bevande alcoliche" only by taking D_BREVE of language 0. Its first seven
        // letters, "Bevande", are what the register's text has to start with.
        for (const char* q : {"INSERT INTO CAT (ID_CAT, PADRE) VALUES (77, -1)",
                              "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (771, 77, 0, 'Bevande alcoliche', 'Vini e liquori')",
                              "INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (772, 77, 1, 'Drinks', 'Drinks')",
                              "UPDATE AAA SET ID_CAT = 77 WHERE ID_AAA = 501"})
            t.Tr().Execute(q);
        t.Commit();
    }
    const std::string cartella = (dir / "ecr").string() + "/";
    std::filesystem::create_directories(cartella);
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=3\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n[General]\nEcrDir=" +
                 cartella + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    const int cat = Colonna(*f->Griglia, "CATEGORIA");
    ASSERT_GE(cat, 0);
    EXPECT_EQ(f->Griglia->Columns(cat).Title, "Categoria");
    EXPECT_FALSE(f->Griglia->Columns(cat).Visible);
    EXPECT_TRUE(f->Griglia->Columns(cat).VisibleForCustomization);
    EXPECT_TRUE(f->Griglia->Columns(cat).ReadOnly);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->Griglia->CellText(0, cat), "Bevande alcoliche");
    f->Griglia->SetRow(0);
    // Being read-only shows in practice as well: the cell refuses to open an editor even when it
    // is asked for directly.
    EXPECT_FALSE(f->Griglia->ShowEditor(cat));
    f->Carta->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    std::ifstream in(cartella + "Scontrino.txt", std::ios::binary);
    std::stringstream testo;
    testo << in.rdbuf();
    // Seven letters of the category, the item's code, then its text (the line break a blank).
    EXPECT_NE(testo.str().find("DES='Bevande VINO0001   Vino' ;"), std::string::npos) << testo.str();
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
}

// F5 on the new row makes it a free row: its text and price typed, it goes to the register as its text.
TEST_F(RegCassaFinestra, AFreeRowByF5IsSoldByItsText) {
    ImpostazioniRegistratore();
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Griglia->SetFocus();
    f->PressKey(VK_F5);
    // Row() can be below 0 when the grid has no current row, and max turns that into row 0. The
    // edit goes straight to the cell, so no item lookup by code takes place as it does in
    // Articolo.
    ASSERT_TRUE(f->Griglia->UserEditCell(std::max(0, f->Griglia->Row()), Colonna(*f->Griglia, "MEMO"), "Servizio"));
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    // -1 is the item id of a row without an item. The same value has to reach DOCDET, as the last
    // check of this test shows.
    EXPECT_EQ(f->Documento().Righe()[0].ID_AAA(), -1);
    // The price typed is the one with tax, so 5 gives a total of 5,00 and 500 cents on the
    // register, with nothing added on top.
    ASSERT_TRUE(f->Griglia->UserEditCell(f->Griglia->Row(), Colonna(*f->Griglia, "PREZZOIVATO"), "5"));
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "5,00");
    f->soldi->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto() << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(sim.Ricevuto(), "\"Servizio\"1*500H7R1T");
    EXPECT_EQ(Intero("SELECT ID_AAA FROM DOCDET"), -1);
}

// With NuovaRiga an item with its price opens the next row 200 ms later.
TEST_F(RegCassaFinestra, NuovaRigaOpensTheNextRowAfterAnItemWithItsPrice) {
    // NEcr=-1 keeps the register out of this test, so the virtual clock is moved by nothing but
    // the two steps below.
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nNuovaRiga=1\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_NE(f->DsRighe->DataSet()->State(), zel::db::DataSetState::Insert);
    // 199 ms and then 1 ms more put the check on both sides of the 200 ms limit: the row must not
    // open early, and must open when the time is reached.
    tempo->Advance(199);
    EXPECT_NE(f->DsRighe->DataSet()->State(), zel::db::DataSetState::Insert);
    tempo->Advance(1);
    EXPECT_EQ(f->DsRighe->DataSet()->State(), zel::db::DataSetState::Insert);  // the next row, waiting for its item
    // The row being inserted does not count as a receipt row until it has an item, so the receipt
    // still has one.
    EXPECT_EQ(f->Documento().Righe().size(), 1u);
}

TEST_F(RegCassaFinestra, PayingNothingSavesNothingAndAReceiptWithRowsCannotBeClosed) {
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    // The cashier is told the till works without a register.
    EXPECT_EQ(f->Caption(), "Registratore cassa ---> " +
                                Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(idDoc)) +
                                " - Nessun registratore di cassa collegato");
    // With no rows the cash button neither saves a document nor warns: the list of warnings
    // compared further down holds the refused closing and nothing else.
    f->soldi->Click();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    // Close is refused while the receipt has rows. No messages need to be processed here, as the
    // window has to stay; the check after the message confirms that it is still registered.
    f->Close();
    EXPECT_EQ(avvisi, (std::vector<std::string>{
                          "impossibile chiudere la finestra prima di aver salvato o cancellato lo scontrino"}));
    EXPECT_NE(zelvora::IstanzaFinestra("TFRegistratoreCassa"), nullptr);
    f->Croce->Click();  // cancelled: nothing kept, the window closes
    EXPECT_TRUE(f->Documento().Righe().empty());
    f->Close();
    // The closing that succeeds does need the message loop: the window is released there, and the
    // lookup finds nothing afterwards.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRegistratoreCassa"), nullptr);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
}

// The day's takings from the till to the journal: "Preferenze", "Chiusura
// giornaliera", "Genera scrittura" on the day, the entry's description changed
// and "Salva ": one balanced entry linked to the day, which is then done.
TEST_F(RegCassaFinestra, TheDaysTakingsArePostedFromTheTillOnce) {
    // The register is used here because Vendita waits for the receipt on the simulator. One sale
    // of 12,20 gives the day one row in the list.
    ImpostazioniRegistratore();  // the template's till posts its days with causal 10
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Vendita(*f);
    auto* c = Chiusure(*f);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GrigliaElenco->RowCount(), 1);
    const int stato = Colonna(*c->GrigliaElenco, "STATO"), pn = Colonna(*c->GrigliaElenco, "PN_ID_PN");
    EXPECT_EQ(c->GrigliaElenco->CellText(0, stato), "Genera scrittura");
    EXPECT_EQ(c->GrigliaIva->CellText(0, Colonna(*c->GrigliaIva, "IMPOSTA")), "2,20");

    std::vector<std::string> righe;
    // Collects the lines of the proposed entry as "account debit/credit" from columns 0, 2 and 3,
    // then changes the description and saves. The variables captured by reference live in the test
    // and outlast the handler, which runs inside the click below.
    ScriptedModals().Expect([&](TForm& m) {
        auto& s = dynamic_cast<zelvora::TFRegCassaScrittura&>(m);
        for (int r = 0; r < s.GrigliaPNCONT->RowCount(); ++r)
            righe.push_back(s.GrigliaPNCONT->CellText(r, 0) + " " + s.GrigliaPNCONT->CellText(r, 2) + "/" +
                            s.GrigliaPNCONT->CellText(r, 3));
        EXPECT_TRUE(s.btnSalva->Enabled());
        s.CAUSALE->SetText("Corrispettivi del giorno");
        s.btnSalva->Click();
    });
    c->GrigliaElenco->UserCellClick(0, stato);
    // Nothing pending means that the entry window really opened. Without this check a click that
    // did nothing would show up just as an empty list of lines.
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    // The entry balances: 12,20 cash in debit against 10,00 takings and 2,20 tax in credit.
    EXPECT_EQ(righe, (std::vector<std::string>{"421000 12,20/0,00", "900103 0,00/10,00", "250101 0,00/2,20"}));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
    EXPECT_EQ(Testo("SELECT CAUSALE FROM PN"), "Corrispettivi del giorno");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PNCONT"), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM REIV"), 1);
    // The day is linked to the entry through CHIUSURE_CASSA, and this link is what turns the state
    // into "Fatto" and gives ">>>" something to open.
    EXPECT_EQ(Intero("SELECT ID_PN FROM CHIUSURE_CASSA"), Intero("SELECT ID_PN FROM PN"));
    EXPECT_EQ(c->GrigliaElenco->CellText(0, stato), "Fatto");
    EXPECT_EQ(c->GrigliaElenco->CellText(0, Colonna(*c->GrigliaElenco, "NREG")), std::to_string(Intero("SELECT NREG FROM PN")));
    EXPECT_NE(c->GrigliaElenco->CellStyle(0, pn).TextColor, clGrayText);  // ">>>" leads to the entry now
    // ">>>" opens that entry in the single-entry window of the open year.
    zelvora::RegistraFinestra("TFPrimaNotaSingola", [](TComponent* o) -> TForm* { return new PrimaNotaSingola(o); });
    // Gives the windows opened from here the connection and the main form's globals. The empty
    // value set a few lines later takes these pointers back, because they lead to objects that die
    // with this test.
    zelvora::ImpostaAmbienteFinestre({&dati, main->VarGlob(), nullptr});
    c->GrigliaElenco->UserCellClick(0, pn);
    EXPECT_EQ(PrimaNotaSingola::aperta, Intero("SELECT ID_PN FROM PN"));
    zelvora::ImpostaAmbienteFinestre({});

    // Done: no second entry window, no second entry, also after reloading.
    c->GrigliaElenco->UserCellClick(0, stato);
    // Reads the days again from the database, so the second "Fatto" comes from the stored link and
    // not from what the window remembered. No modal answer is queued for the two clicks around it:
    // they must open no window.
    c->CaricaChiusure();
    EXPECT_EQ(c->GrigliaElenco->CellText(0, stato), "Fatto");
    c->GrigliaElenco->UserCellClick(0, stato);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 1);
}

TEST_F(RegCassaFinestra, ACancelledOrUnbalancedOrUnsavedCausalDayStaysToPost) {
    // One sale is made and the same day is then offered for posting four times, each attempt
    // stopped for another reason. No entry is ever saved, so the day stays open and can be tried
    // again.
    ImpostazioniRegistratore();  // the template's till posts its days with causal 10
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Vendita(*f);
    auto* c = Chiusure(*f);
    ASSERT_NE(c, nullptr);
    const int stato = Colonna(*c->GrigliaElenco, "STATO");
    // A new description, then "Annulla".
    ScriptedModals().Expect([](TForm& m) {
        auto& s = dynamic_cast<zelvora::TFRegCassaScrittura&>(m);
        s.CAUSALE->SetText("Altro");
        s.btnAnnulla->Click();
    });
    // The description typed before "Annulla" is lost with the window: no PN row is written and the
    // state cell still offers the posting.
    c->GrigliaElenco->UserCellClick(0, stato);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    EXPECT_EQ(c->GrigliaElenco->CellText(0, stato), "Genera scrittura");

    // Less money taken than rung up: the sums differ and "Salva " is off.
    {
        zelvora::TTransazioneDati t(dati);
        // No condition is needed, as the sale left a single payment row. The receipt stays at
        // 12,20 while the money taken drops to 10,00, so debit and credit differ by 2,20.
        t.Tr().Execute("UPDATE DOCMAST_INCASSO SET CIFRA = 10");
        t.Commit();
    }
    std::string sbilancio;
    ScriptedModals().Expect([&](TForm& m) {
        auto& s = dynamic_cast<zelvora::TFRegCassaScrittura&>(m);
        EXPECT_FALSE(s.btnSalva->Enabled());
        sbilancio = s.Sbilancio->Caption();
        // With "Salva " disabled the window is left by Esc, which closes it without saving.
        s.PressKey(VK_ESCAPE);
    });
    c->GrigliaElenco->UserCellClick(0, stato);
    EXPECT_EQ(sbilancio, "Dare 10,00 e avere 12,20 non coincidono: la scrittura non può essere salvata");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);

    // The causal grid being edited: the warning, no entry window.
    c->btnModificaCausale->Click();
    std::string testo;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        testo = d.Msg->Caption();
        d.Ok->Click();
    });
    // While the causal grid is in edit mode the click leads to a message box in place of the entry
    // window. The handler's cast to TMsgDlg would throw if the entry window opened instead.
    c->GrigliaElenco->UserCellClick(0, stato);
    EXPECT_EQ(testo, "Salvare la causale per la registrazione per generare la scrittura in prima nota");
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    // A causal changed in the grid is written to the register at once.
    c->NOMEDOC().Edit();
    // An empty Value stores NULL. The check turns NULL into 0 with COALESCE, which tells it apart
    // from a missing row, for which Intero returns -1.
    c->NOMEDOC().FieldByName("ID_CAUS").SetValue(zel::db::Value());
    c->btnSalvaCausale->Click();
    EXPECT_EQ(Intero("SELECT COALESCE(ID_CAUS, 0) FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(idDoc)), 0);
    EXPECT_TRUE(c->btnModificaCausale->Enabled());
    // A register without its causal: said so, no entry window.
    ScriptedModals().Expect([&](TForm& m) {
        testo = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    c->GrigliaElenco->UserCellClick(0, stato);
    // rfind with position 0 can match only at the start, so this tests how the message begins and
    // leaves the rest of its text free.
    EXPECT_EQ(testo.rfind("Scegliere la causale dei corrispettivi del registratore", 0), 0u) << testo;
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// "Azzeramento fiscale": asked, sent to the register, then the figures it
// printed typed into a new fiscal closure of this till's register.
TEST_F(RegCassaFinestra, TheFiscalZeroingIsAskedSentAndItsFiguresRecorded) {
    ImpostazioniRegistratore();
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Azzeramento->Click();
    auto* z = dynamic_cast<zelvora::TFEcrAzzeramento*>(zelvora::IstanzaFinestra("TFEcrAzzeramento"));
    ASSERT_NE(z, nullptr);
    std::string domanda, rifiuto;
    // Two answers are queued in the order in which the windows come up: first the question, then
    // the form for the figures. BtnOk opens both within a single click.
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        domanda = d.Msg->Caption();
        d.Ok->Click();
    });
    ScriptedModals().Expect([&](TForm& m) {
        auto& c = dynamic_cast<zelvora::TFRegCassaChiusura&>(m);
        EXPECT_EQ(c.ID_NOMEDOC(), idDoc);
        // The integer part of a date value is the day and the fraction the time, so floor leaves
        // today at midnight, the value expected in a field that holds a date alone.
        EXPECT_EQ(c.CASSA_CHIUSURA_FISCALE().FieldByName("DATA").AsDateTime().Val, std::floor(zel::Now().Val));
        // Esc while typing is refused.
        ScriptedModals().Expect([&](TForm& a) {
            rifiuto = dynamic_cast<zelvora::TMsgDlg&>(a).Msg->Caption();
            dynamic_cast<zelvora::TMsgDlg&>(a).Ok->Click();
        });
        c.PressKey(VK_ESCAPE);
        // mrNone means that the form was not told to close, so the figures can still be typed and
        // saved after the refused Esc.
        EXPECT_EQ(c.ModalResult(), mrNone);
        c.Find<TDBEdit>("CORRISPETTIVI_GIORNO")->UserSetText("12,20");
        c.Find<TDBEdit>("SCO_FIS_NUMERO")->UserSetText("1");
        c.btnSalva->Click();
    });
    z->BtnOk->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(domanda, "Procedo con l'azzeramento giornaliero del registratore di cassa?");
    EXPECT_EQ(rifiuto, "Salvare le modifiche prima di chiudere la finestra !");
    EXPECT_TRUE(sim.AttendiFine("1F")) << sim.Ricevuto();
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM CASSA_CHIUSURA_FISCALE"), idDoc);
    EXPECT_EQ(Testo("SELECT CAST(CORRISPETTIVI_GIORNO AS VARCHAR(20)) FROM CASSA_CHIUSURA_FISCALE"), "12.20");
    EXPECT_EQ(Intero("SELECT SCO_FIS_NUMERO FROM CASSA_CHIUSURA_FISCALE"), 1);
    // The zeroing window closes itself once the closure is recorded, and is gone after the
    // messages are processed.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEcrAzzeramento"), nullptr);
}

// "Operatore" opens an operator with the float and closes it with the drawer's
// count; the coins left are proposed at the next opening.
TEST_F(RegCassaFinestra, AnOperatorOpensAndClosesWithTheCountOfTheDrawer) {
    ImpostazioniRegistratore();
    {
        zelvora::TTransazioneDati t(dati);
        // The password is stored in clear on purpose, so the test can see it replaced by its hash
        // at the first successful opening.
        t.Tr().Execute("INSERT INTO UTENTI (ID_UT, UTENTE, PSSWD) VALUES (7, 'Rossi', 'rossi1')");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    // The same button serves for opening and closing: which of the two the window does depends on
    // whether an operator is open at that moment, so the caption is checked after each call.
    auto Operatore = [&] {
        f->Operatore->Click();
        return dynamic_cast<zelvora::TFECROperatore*>(zelvora::IstanzaFinestra("TFECROperatore"));
    };
    auto* o = Operatore();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Caption(), "Apertura operatore");
    EXPECT_FALSE(o->SpinEdit[0]->Enabled());
    std::string avviso;
    ScriptedModals().Expect([&](TForm& m) {
        avviso = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    // Refused before anything is sent. The counting fields also stay disabled until an operator is
    // chosen, as there would be nobody to count for.
    o->BtnOk->Click();  // nobody chosen
    EXPECT_EQ(avviso, "Non è stato selezionato alcun operatore!");
    o->Operatori->UserSelect(0);
    EXPECT_TRUE(o->SpinEdit[0]->Enabled());
    EXPECT_EQ(o->SpinEdit[7]->Text(), "0");  // no coin file yet
    // The fields run from the largest banknote to the smallest coin: index 0 is 500, 7 is 2 euro,
    // 9 is 0,50 and 14 is 0,01. So 1 x 500 + 2 x 0,01 = 500,02.
    o->SpinEdit[0]->UserSetText("1");
    o->SpinEdit[14]->UserSetText("2");
    EXPECT_EQ(o->LabTotale->Caption(), "Fondo cassa :500,02");
    // Not without the operator's password: nothing sent, nothing opened.
    o->Password->UserSetText("rossi");
    ScriptedModals().Expect([&](TForm& m) {
        avviso = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    o->BtnOk->Click();
    EXPECT_EQ(avviso, "Password dell'operatore errata!");
    // After the wrong password three things must be untouched: the workstation's current operator,
    // the operator's count file and, as the open window shows, the choice and the figures already
    // typed, which the next attempt reuses.
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "Res/7.csv"));
    o->Password->UserSetText("rossi1");
    o->BtnOk->Click();
    // The password kept in clear became its hash.
    const std::string hash = Testo("SELECT PSSWD FROM UTENTI WHERE ID_UT = 7");
    EXPECT_TRUE(zelvora::VerificaPasswordOperatore(hash, "rossi1"));
    EXPECT_FALSE(zelvora::PasswordOperatoreInChiaro(hash));
    // The operator's id goes into the command: 7O for operator 7. The current operator is set to
    // the same id afterwards, and that makes the next window a closing one.
    EXPECT_TRUE(sim.AttendiFine("7O")) << sim.Ricevuto();
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 7);
    app.ProcessMessages();

    o = Operatore();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Caption(), "Chiusura operatore");
    EXPECT_FALSE(o->Operatori->Enabled());
    EXPECT_EQ(o->Operatore(), 7);
    // 3 x 2,00 + 5 x 0,50 = 8,50, shown as 8,5. The counts of the opening are not carried into
    // this window, otherwise the 500 note would be in the total.
    o->SpinEdit[7]->UserSetText("3");  // 3 x 2 euro
    o->SpinEdit[9]->UserSetText("5");  // 5 x 0,50
    EXPECT_EQ(o->LabTotale->Caption(), "Totale chiusura cassa :8,5");
    // The 5 typed here is taken off the total and the rest stays in the drawer as the float: 8,50
    // - 5,00 = 3,50.
    o->Edit1->UserSetText("5");
    EXPECT_EQ(o->LabFondo->Caption(), "Fondo cassa : 3,5");
    o->Password->UserSetText("rossi1");
    o->BtnOk->Click();
    EXPECT_TRUE(sim.AttendiFine("4f")) << sim.Ricevuto();
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 0);
    app.ProcessMessages();

    // The file is named after the operator's id and has three lines here: the heading, the opening
    // and the closing.
    std::ifstream csv(dir / "Res/7.csv");
    std::string riga;
    std::vector<std::string> righe;
    while (std::getline(csv, riga)) righe.push_back(riga);
    ASSERT_EQ(righe.size(), 3u);
    EXPECT_EQ(righe[0].rfind("Data;500;200;", 0), 0u);
    // The counts follow the heading's order: seven zeros for the banknotes, 3 for 2 euro, 0 for 1
    // euro, 5 for 0,50, five zeros for the smaller coins, and the total 8,5. The date in front
    // changes from day to day, so the rest is searched for inside the line.
    EXPECT_NE(righe[2].find(";0;0;0;0;0;0;0;3;0;5;0;0;0;0;0;8,5"), std::string::npos) << righe[2];

    // The next opening proposes the coins left, not the banknotes.
    o = Operatore();
    ASSERT_NE(o, nullptr);
    o->Operatori->UserSelect(0);
    EXPECT_EQ(o->SpinEdit[7]->Text(), "3");
    EXPECT_EQ(o->SpinEdit[9]->Text(), "5");
    EXPECT_EQ(o->SpinEdit[0]->Text(), "0");
    // Cancelling leaves no operator open, even though one was chosen and the coins were proposed.
    o->BtnAnnulla->Click();
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 0);
}

// "Multiplo": the receipt's 12,20 split, 10,00 in cash and the rest by "Salda" on
// the card; refused while anything is left over or overpaid; the receipt saved with
// one payment row per kind and sent to the register kind by kind: the card's 2,20
// with its tender, then cash closing the receipt.
TEST_F(RegCassaFinestra, ASplitPaymentSavesOnePaymentRowPerKind) {
    ImpostazioniRegistratore();  // the template's payment kinds: Contanti, Carta, Assegni
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Multiplo->Visible());
    // No answer is queued, and none may be needed: a receipt without rows gives the split window
    // nothing to divide.
    f->Multiplo->Click();  // nothing to pay yet: no window
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    Articolo(*f, "VINO0001");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);

    std::vector<std::string> testi;
    // Queues one message box, whose text goes into testi. It is called right before the click that
    // must raise the message, also from inside the split window's own handler, so each expected
    // refusal has its answer ready.
    auto Avviso = [&] {
        ScriptedModals().Expect([&](TForm& m) {
            testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
            dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
        });
    };
    // Left unpaid first: "Annulla" pays nothing.
    ScriptedModals().Expect([&](TForm& m) {
        auto& w = dynamic_cast<zelvora::TFRegCassaIncassoMultiplo&>(m);
        EXPECT_EQ(w.Caption(), "Incasso multiplo");
        w.BtnAnnulla->Click();
    });
    f->Multiplo->Click();
    EXPECT_EQ(f->UltimoScontrino(), 0);
    // Cancelling leaves no trace: no receipt saved and no payment kept on the open one, so the
    // second attempt starts from the full 12,20.
    EXPECT_TRUE(f->INCASSI().empty());

    ScriptedModals().Expect([&](TForm& m) {
        auto& w = dynamic_cast<zelvora::TFRegCassaIncassoMultiplo&>(m);
        TDBGrid& g = *w.Griglia;
        EXPECT_EQ(w.Totale->Caption(), "12,20");
        // The kinds are listed by name, not by id: Assegni in row 0, Carta in row 1, Contanti in
        // row 2. The row numbers used below rest on this order.
        ASSERT_EQ(g.RowCount(), 3);
        EXPECT_EQ(g.CellText(0, 0), "Assegni");
        EXPECT_EQ(g.CellText(2, 0), "Contanti");
        g.SetFocus();
        w.PressKey(VK_RETURN);  // Enter moves to the next row
        EXPECT_EQ(g.Row(), 1);
        // 12,20 - 15,00 = -2,80. A negative residual marks an overpayment, which "Salda" must not
        // write into the card's row as a negative amount and which "Incassa" refuses.
        ASSERT_TRUE(g.UserEditCell(2, 1, "15"));
        g.SetRow(1);
        EXPECT_EQ(w.Residuo->Caption(), "-2,80");
        w.BtnSalda->Click();  // nothing left to settle: the card stays empty
        EXPECT_EQ(g.CellText(1, 1), "");
        Avviso();
        w.BtnIncassa->Click();
        // The touch keypad types into the current row's amount, "." the decimal key.
        g.SetRow(2);
        // The first key replaces the 15 already in the cell and does not append to it: 9,50 leaves
        // 12,20 - 9,50 = 2,70. The second round replaces it again with 10,00 and leaves 2,20.
        for (const char* k : {"9", ".", "5", "Enter"}) w.Tasto(k)->Click();
        EXPECT_EQ(w.Residuo->Caption(), "2,70");
        for (const char* k : {"1", "0", "Enter"}) w.Tasto(k)->Click();
        EXPECT_EQ(g.CellText(2, 1), "10,00");
        EXPECT_EQ(w.Residuo->Caption(), "2,20");
        Avviso();
        w.BtnIncassa->Click();
        // "Salda" counts the row's own amount as free again. With 10,00 in cash and 1,00 on the
        // card the residual is 1,20, but the card has to become 2,20, the total less the other
        // rows.
        ASSERT_TRUE(g.UserEditCell(1, 1, "1"));
        g.SetRow(1);
        w.BtnSalda->Click();  // replaces the 1,00 with the residual
        EXPECT_EQ(g.CellText(1, 1), "2,20");
        EXPECT_EQ(w.Residuo->Caption(), "0,00");
        w.BtnIncassa->Click();
    });
    f->Multiplo->Click();
    // The two refusals in the order of the attempts: 15,00 was too much, 10,00 too little. Neither
    // closed the window, as the handler could go on editing after each.
    EXPECT_EQ(testi, (std::vector<std::string>{"incasso maggiore del totale scontrino!", "incasso minore del totale scontrino!"}));
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    // One sale of 1220 cents, then 220H3T for the 2,20 on the card, then 1T without an amount,
    // which closes the receipt with the remaining 10,00 in cash. The card is 3T on the register
    // although its payment kind is 2 in the database.
    EXPECT_EQ(sim.Ricevuto(), "\"Vino\"1*1220H7R220H3T1T");
    const int id = f->UltimoScontrino();
    ASSERT_GT(id, 0);
    const std::string d = std::to_string(id);
    // Two rows and not three: the kind left empty, Assegni, is not saved.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST_INCASSO WHERE ID_DOC = " + d), 2);
    EXPECT_EQ(Testo("SELECT CAST(CIFRA AS VARCHAR(20)) FROM DOCMAST_INCASSO WHERE ID_TIPO_INCASSO = 1 AND ID_DOC = " + d).substr(0, 5),
              "10.00");
    EXPECT_EQ(Testo("SELECT CAST(CIFRA AS VARCHAR(20)) FROM DOCMAST_INCASSO WHERE ID_TIPO_INCASSO = 2 AND ID_DOC = " + d).substr(0, 4),
              "2.20");
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
}

// Without "Abilita incasso multiplo" the till shows no "Multiplo".
TEST_F(RegCassaFinestra, NoSplitPaymentButtonWhenSwitchedOff) {
    // The switch has to be written as 0 to hide the button; in the split payment test the key is
    // missing and the button shows.
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nCassaPagamentoMultiplo=0\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->Multiplo->Visible());
}

// "Operatori" from the sales preferences: a new operator with code, account and
// password, which is stored as its hash only; a row saved again keeps its
// password (one kept in clear becomes its hash); the workstation's default.
TEST_F(RegCassaFinestra, OperatorsAreKeptWithTheirPasswordStoredAsAHashOnly) {
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n");
    {
        zelvora::TTransazioneDati t(dati);
        // VERDI starts with a password in clear, to follow later what an ordinary save does with
        // it.
        t.Tr().Execute("INSERT INTO UTENTI (ID_UT, UTENTE, PSSWD) VALUES (9, 'VERDI', 'verdi1')");
        t.Commit();
    }
    auto* u = Operatori();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->Caption(), "Operatori");
    TDBGrid& g = *u->Griglia;
    ASSERT_EQ(g.RowCount(), 1);
    EXPECT_EQ(g.CellText(0, 0), "VERDI");
    // The mask always has eight characters here, for a password of six as for one of seven, so it
    // does not give away the length.
    EXPECT_EQ(g.CellText(0, 3), "********");
    EXPECT_FALSE(u->Password->Enabled());

    u->BtnAggiungi->Click();
    // Typed in small letters but looked up as BIANCHI below: the name is stored in capitals.
    ASSERT_TRUE(g.UserEditCell(1, 0, "bianchi"));
    ASSERT_TRUE(g.UserEditCell(1, 1, "3"));
    ASSERT_TRUE(g.UserEditCell(1, 2, "421000"));
    ASSERT_TRUE(u->Password->Enabled());
    EXPECT_EQ(u->Password->PasswordChar(), U'*');
    u->Password->UserSetText("segreta");
    u->BtnSalva->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    // State 1 is the resting state after a save, in which the password field is emptied so that
    // the text does not stay on the window.
    EXPECT_EQ(u->FfrmStato(), 1);
    EXPECT_EQ(u->Password->Text(), "");
    const std::int64_t id = Intero("SELECT ID_UT FROM UTENTI WHERE UTENTE = 'BIANCHI'");
    ASSERT_GT(id, 0);
    // The tail shared by the following queries, from FROM on; the leading blank separates it from
    // the column name put in front.
    const std::string w = " FROM UTENTI WHERE ID_UT = " + std::to_string(id);
    EXPECT_EQ(Intero("SELECT CODICE" + w), 3);
    EXPECT_EQ(Testo("SELECT CCO" + w), "421000");
    const std::string hash = Testo("SELECT PSSWD" + w);
    EXPECT_EQ(hash.find("segreta"), std::string::npos);
    EXPECT_TRUE(zelvora::VerificaPasswordOperatore(hash, "segreta"));
    // A prefix of the right password must not pass, so the match is on the whole text.
    EXPECT_FALSE(zelvora::VerificaPasswordOperatore(hash, "segret"));
    EXPECT_EQ(g.CellText(1, 2), "421000 - Cassa contanti");
    EXPECT_EQ(g.CellText(1, 3), "********");
    // The sales editor's operators follow.
    auto* ed = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::IstanzaFinestra("TFDocumentiAccompagnatori"));
    ASSERT_NE(ed, nullptr);
    EXPECT_GE(ed->COMPILATORE->Items().IndexOf("BIANCHI"), 0);

    // Saved again without a password typed: the password stays, now as its hash.
    g.SetRow(0);
    // Only the code is changed here and the password field stays empty. Empty means keep the
    // password, not clear it, and the clear text found in the row is turned into its hash on the
    // way.
    u->BtnModifica->Click();
    ASSERT_TRUE(g.UserEditCell(0, 1, "5"));
    u->BtnSalva->Click();
    const std::string verdi = Testo("SELECT PSSWD FROM UTENTI WHERE ID_UT = 9");
    EXPECT_FALSE(zelvora::PasswordOperatoreInChiaro(verdi));
    EXPECT_TRUE(zelvora::VerificaPasswordOperatore(verdi, "verdi1"));
    EXPECT_EQ(Intero("SELECT CODICE FROM UTENTI WHERE ID_UT = 9"), 5);

    // The default operator of this workstation (listed by name: BIANCHI, VERDI).
    ASSERT_EQ(u->UtentePredefinito->Items().Count(), 2);
    // The list is sorted by name while the grid still has VERDI in row 0, so index 0 here is
    // BIANCHI, whose id is expected in the settings.
    u->UtentePredefinito->UserSelect(0);
    EXPECT_EQ(main->VariabiliINI()->UtentePredefinitoPC(), id);

    // Deleted after asking.
    g.SetRow(1);
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TMsgDlg&>(m).No->Click(); });  // "OK"
    // In this question the confirming button is the dialog's No member, as the deleted row shows;
    // a click on the button called Ok would not stand for consent here.
    u->BtnCancella->Click();
    EXPECT_EQ(Intero("SELECT COUNT(*)" + w), 0);
    EXPECT_EQ(g.RowCount(), 1);
    // The open sales editor follows the deletion as it followed the insertion: IndexOf gives a
    // negative value for a name it no longer lists.
    EXPECT_LT(ed->COMPILATORE->Items().IndexOf("BIANCHI"), 0);
    EXPECT_EQ(ScriptedModals().Pending(), 0);

    // Enter moves to the next control, Esc closes.
    u->Griglia->SetFocus();
    // The exact next control is left open; what counts is that Enter does not keep the focus on
    // the grid.
    u->PressKey(VK_RETURN);
    EXPECT_NE(u->ActiveControl(), u->Griglia);
    u->PressKey(VK_ESCAPE);
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFUtenti"), nullptr);
}

// An operator without a password cannot open at the till until "Operatori" gives it one.
TEST_F(RegCassaFinestra, AnOperatorWithoutPasswordIsRefusedUntilOneIsSet) {
    ImpostazioniRegistratore();
    {
        zelvora::TTransazioneDati t(dati);
        // PSSWD is left out and so stays without a value, a case of its own beside a password in
        // clear and a hash.
        t.Tr().Execute("INSERT INTO UTENTI (ID_UT, UTENTE) VALUES (8, 'NERI')");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Operatore->Click();
    auto* o = dynamic_cast<zelvora::TFECROperatore*>(zelvora::IstanzaFinestra("TFECROperatore"));
    ASSERT_NE(o, nullptr);
    o->Operatori->UserSelect(0);
    std::string avviso;
    ScriptedModals().Expect([&](TForm& m) {
        avviso = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    // The opening stops at the message with nothing done: no operator is set and no count file is
    // written. The window stays open and is left by "Annulla".
    o->BtnOk->Click();
    EXPECT_EQ(avviso.rfind("L'operatore non ha una password", 0), 0u) << avviso;
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "Res/8.csv"));
    o->BtnAnnulla->Click();
    app.ProcessMessages();

    // Opened through the sales editor while the till stays open. The till's window is used again
    // further down, so the new password takes effect without restarting the till.
    auto* u = Operatori();
    ASSERT_NE(u, nullptr);
    u->Griglia->SetRow(0);
    u->BtnModifica->Click();
    u->Password->UserSetText("neri1");
    u->BtnSalva->Click();
    u->Close();
    app.ProcessMessages();

    f->Operatore->Click();
    // The pointer from the first attempt belongs to a window already closed, so the instance is
    // looked up again.
    o = dynamic_cast<zelvora::TFECROperatore*>(zelvora::IstanzaFinestra("TFECROperatore"));
    ASSERT_NE(o, nullptr);
    o->Operatori->UserSelect(0);
    o->Password->UserSetText("neri1");
    o->BtnOk->Click();
    EXPECT_TRUE(sim.AttendiFine("8O")) << sim.Ricevuto();
    EXPECT_EQ(main->VariabiliINI()->id_utente(), 8);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// The payment kinds of "Preferenze": a new kind with its account, written at
// once; the fixed kinds and a kind in use are never deleted.
TEST_F(RegCassaFinestra, PaymentKindsTakeTheirAccountAndUsedOnesStay) {
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    {
        zelvora::TTransazioneDati t(dati);
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Cassetto->Click();
    auto* c = dynamic_cast<zelvora::TFCassettoRegCassa*>(zelvora::IstanzaFinestra("TFCassettoRegCassa"));
    ASSERT_NE(c, nullptr);
    c->BtnTipoIncassi->Click();
    TDBGrid& g = *c->GrigliaTipiIncasso;
    ASSERT_EQ(g.RowCount(), 3);  // the template's cash, cards and cheques
    c->BtnAggiungi->Click();
    // State 3 is adding a row; the new row comes at the end, at index 3 after the three fixed
    // kinds.
    EXPECT_EQ(c->FfrmStato(), 3);
    ASSERT_TRUE(g.UserEditCell(3, 0, "Bancomat"));
    ASSERT_TRUE(g.UserEditCell(3, 1, "420001"));
    c->BtnSalva->Click();
    EXPECT_EQ(c->FfrmStato(), 1);
    // The user types just the number; on saving, the grid adds the account's name, while the
    // database keeps the bare number.
    EXPECT_EQ(g.CellText(3, 1), "420001 - Banca c/c");
    const std::int64_t id = Intero("SELECT ID_TIPO_INCASSO FROM TIPO_INCASSO WHERE TIPO_INCASSO = 'Bancomat'");
    // The ids 1 to 3 belong to the fixed kinds, so a new one has to lie above them.
    ASSERT_GT(id, 3);
    EXPECT_EQ(Testo("SELECT CCO FROM TIPO_INCASSO WHERE ID_TIPO_INCASSO = " + std::to_string(id)), "420001");

    // A new row left without a name is dropped.
    c->BtnAggiungi->Click();
    // Saving with the empty row raises no message and leaves four rows, so a row added by mistake
    // does no harm.
    c->BtnSalva->Click();
    EXPECT_EQ(g.RowCount(), 4);

    std::vector<std::string> testi;
    auto Avviso = [&] {
        ScriptedModals().Expect([&](TForm& m) {
            testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
            dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
        });
    };
    // A fixed kind is refused at once with one message and no question, so a single answer is
    // queued.
    g.SetRow(0);
    Avviso();
    c->BtnCancella->Click();
    // In use by a receipt: asked, then refused.
    {
        zelvora::TTransazioneDati t(dati);
        // One payment row that points to the new kind is enough to make it count as used.
        t.Tr().Execute("INSERT INTO DOCMAST_INCASSO (ID_DOCMAST_INCASSO, ID_DOC, ID_TIPO_INCASSO, CIFRA) VALUES (1, 1, " +
                       std::to_string(id) + ", 5)");
        t.Commit();
    }
    g.SetRow(3);
    // Consent is the No member again. The deletion is first confirmed and the check for use comes
    // after it, so two windows follow each other and both answers are queued before the click.
    ScriptedModals().Expect([&](TForm& m) {
        testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
        dynamic_cast<zelvora::TMsgDlg&>(m).No->Click();  // "OK"
    });
    Avviso();
    c->BtnCancella->Click();
    EXPECT_EQ(testi, (std::vector<std::string>{"Impossibile cancellare le prime tre forme di incasso!",
                                               "Cancellare Tipo incasso:\r\nBancomat",
                                               "Impossibile cancellare il tipo incasso:\r\nBancomat\r\nperchè già usato"}));
    // The three fixed kinds and "Bancomat" are still there after both refusals.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM TIPO_INCASSO"), 4);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// A day linked to an entry that no longer exists: shown in red, offered again,
// and its posting takes over the same link row.
TEST_F(RegCassaFinestra, ADayLinkedToAMissingEntryIsRedAndPostsIntoItsLink) {
    ImpostazioniRegistratore();  // the template's till posts its days with causal 10
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Vendita(*f);
    {
        zelvora::TTransazioneDati t(dati);
        // 999999 is the id of no entry, since nothing has been posted in this copy. The link row
        // exists before the closures window opens, so the day is read with its broken link.
        t.Tr().Execute("INSERT INTO CHIUSURE_CASSA (ID_CHIUSURE_CASSA, ID_NOMEDOC, DATDOC, ID_PN) VALUES (77, " +
                       std::to_string(idDoc) + ", CURRENT_DATE, 999999)");
        t.Commit();
    }
    auto* c = Chiusure(*f);
    ASSERT_NE(c, nullptr);
    const int stato = Colonna(*c->GrigliaElenco, "STATO"), info = Colonna(*c->GrigliaElenco, "INFO");
    // The missing entry shows in three cells: INFO in red, the state offering the posting again,
    // and ">>>" grey because there is nothing to open.
    EXPECT_EQ(c->GrigliaElenco->CellStyle(0, info).TextColor, clRed);
    EXPECT_EQ(c->GrigliaElenco->CellText(0, stato), "Genera scrittura");
    EXPECT_EQ(c->GrigliaElenco->CellStyle(0, Colonna(*c->GrigliaElenco, "PN_ID_PN")).TextColor, clGrayText);
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFRegCassaScrittura&>(m).btnSalva->Click(); });
    c->GrigliaElenco->UserCellClick(0, stato);
    // Still one link row, and the next check finds it under its old id 77 with the new entry's id:
    // the posting updated the row and did not add a second one for the same day.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CHIUSURE_CASSA"), 1);
    EXPECT_EQ(Intero("SELECT ID_PN FROM CHIUSURE_CASSA WHERE ID_CHIUSURE_CASSA = 77"), Intero("SELECT ID_PN FROM PN"));
    EXPECT_NE(c->GrigliaElenco->CellStyle(0, info).TextColor, clRed);
}

// "Premi clienti": a new campaign makes every customer eligible again, then
// takes its name and prize, and is switched on.
TEST_F(RegCassaFinestra, ANewPrizeCampaignResetsTheCustomersAndIsSwitchedOn) {
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    {
        zelvora::TTransazioneDati t(dati);
        // The customer has already had a prize, with the flag at 1 and document 5, so the reset
        // below has something to clear.
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, CCON, SCONTO, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2, "
                       "PREMIO_RICEVUTO, ID_DOC_PREMIO) VALUES (8, 'Bianchi', '3000000008', '', 1, 0, 1, 0, 1, 5)");
        t.Tr().Execute("UPDATE PREMI_CLIENTI SET CAMPAGNA = 'Inverno', ATTIVA = 1 WHERE ID_PREMI_CLIENTI = 1");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Cassetto->Click();
    auto* c = dynamic_cast<zelvora::TFCassettoRegCassa*>(zelvora::IstanzaFinestra("TFCassettoRegCassa"));
    ASSERT_NE(c, nullptr);
    c->BtnPremiClienti->Click();
    EXPECT_EQ(c->CAMPAGNA->Text(), "Inverno");
    EXPECT_EQ(c->LabStato->Caption(), "Campagna attiva");
    EXPECT_EQ(c->BtnAttiva->Caption(), "Disattiva campagna");
    // The button has two roles. This first click starts a campaign: it clears the customers'
    // prizes, switches the old campaign off, empties the fields and renames itself "Salva
    // campagna". The click after the typing saves.
    c->BtnNuovaCampagna->Click();
    EXPECT_EQ(c->BtnNuovaCampagna->Caption(), "Salva campagna");
    // Adding the two fields checks both at once: 1 + 5 before, 0 now. A NULL in either would make
    // the sum NULL and give -1.
    EXPECT_EQ(Intero("SELECT PREMIO_RICEVUTO + ID_DOC_PREMIO FROM CCC WHERE ID_CLI = 8"), 0);
    EXPECT_EQ(Intero("SELECT ATTIVA FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), 0);
    EXPECT_EQ(c->CAMPAGNA->Text(), "");
    c->CAMPAGNA->UserSetText("Estate");
    c->Premio->UserSetText("VINO0001");
    c->DAL->UserSetText("01/06/2026");
    // Saving looks the prize up by the code typed: VINO0001 becomes item 501 and its text appears
    // beside the field. The date typed as day, month, year is stored as 2026-06-01. The campaign
    // stays off until the separate button is pressed.
    c->BtnNuovaCampagna->Click();
    EXPECT_EQ(c->BtnNuovaCampagna->Caption(), "Nuova campagna");
    EXPECT_EQ(c->PremioDes->Caption(), "Vino");
    EXPECT_EQ(Testo("SELECT CAMPAGNA FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), "Estate");
    EXPECT_EQ(Intero("SELECT ID_AAA FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), 501);
    EXPECT_EQ(Testo("SELECT CAST(DAL AS VARCHAR(10)) FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), "2026-06-01");
    c->BtnAttiva->Click();
    EXPECT_EQ(Intero("SELECT ATTIVA FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), 1);
    EXPECT_EQ(c->LabStato->Caption(), "Campagna attiva");
    EXPECT_EQ(Testo("SELECT CAMPAGNA FROM PREMI_CLIENTI WHERE ID_PREMI_CLIENTI = 1"), "Estate");
}

// The price list chosen in "Preferenze" is the open receipt's, with a warning;
// closing with the receipt's own list says nothing.
TEST_F(RegCassaFinestra, AnotherPriceListFromPreferenzeIsTheOpenReceiptsOnly) {
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=-1\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) + "\n");
    {
        zelvora::TTransazioneDati t(dati);
        // The second list is marked as the default one, yet the receipt opens on another, as the
        // last check of this test confirms. Choosing list 2 is therefore a real change.
        t.Tr().Execute("INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, PREDEFINITO) VALUES (2, 'Saldi', 0, 1)");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    const int listino = f->Documento().Testa().ID_LISTINO();
    auto Preferenze = [&] {
        f->Cassetto->Click();
        return dynamic_cast<zelvora::TFCassettoRegCassa*>(zelvora::IstanzaFinestra("TFCassettoRegCassa"));
    };
    auto* c = Preferenze();
    ASSERT_NE(c, nullptr);
    // The arrow after the name marks the list the open receipt uses.
    EXPECT_EQ(c->Listino->Text(), "Listino base<--");
    c->Close();  // unchanged: no warning
    app.ProcessMessages();
    // Shown() keeps the windows that appeared, so this proves the silence directly; Pending()
    // would say nothing here, as no answer was queued.
    EXPECT_EQ(ScriptedModals().Shown().size(), 0u);
    c = Preferenze();
    ASSERT_NE(c, nullptr);
    c->Listino->UserSelect(1);
    std::string avviso;
    ScriptedModals().Expect([&](TForm& m) {
        avviso = dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption();
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    // The choice alone changes nothing yet: the warning comes on closing, and the receipt's head
    // carries list 2 afterwards.
    c->Close();
    app.ProcessMessages();
    EXPECT_EQ(avviso, "Cambio listino per questo scontrino");
    EXPECT_EQ(f->Documento().Testa().ID_LISTINO(), 2);
    EXPECT_NE(listino, 2);
}

// "Importa ordini": a customer's order of 5 "Vino" and a free-text line goes onto the
// open receipt (the window in the till's mode, no "Trasforma in:"), 2 of the wine
// typed; paying sends it to the register and delivers the order lines.
TEST_F(RegCassaFinestra, ImportaOrdiniPutsTheOrderLinesOnTheReceiptAndItsSaveDeliversThem) {
    ImpostazioniRegistratore();
    {
        zelvora::TTransazioneDati t(dati);
        // The column is added in a transaction of its own, because the INSERT that names it can be
        // prepared only after the change to the table is committed.
        t.Tr().Execute("ALTER TABLE DOCDET_AGG ADD NOTA_RIGA VARCHAR(40)");
        t.Commit();
    }
    {
        zelvora::TTransazioneDati t(dati);
        // The order has 5 of the wine at 12,20 and a free line, item -1, at 3,05. QLORDA 0 means
        // that nothing has been delivered yet. Only the wine line has a row in DOCDET_AGG.
        for (const char* s : {
                 // An order of the template's "Ordine cliente" (38).
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 0, 0)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, CS) "
                 "VALUES (700, 6, 38, 8, 4, '', '2026-03-02', 'OC')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, STOP_ORDINE, CP) "
                 "VALUES (7000, 700, 1, 501, 5, 0, 'OC', 10, 12.2, 7, 0, 0)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, MEMO, QUANTITA, QLORDA, CS, PREZZO, PREZZOIVATO, ID_IVA, STOP_ORDINE, CP) "
                 "VALUES (7001, 700, 2, -1, 'Consegna', 1, 0, 'OC', 2.5, 3.05, 7, 0, 0)",
                 "INSERT INTO DOCDET_AGG (ID_DOCDET_AGG, ID_DOCDET, NOTA_RIGA) VALUES (70, 7000, 'Al piano terra')",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    // No statement above writes ORD_CLI, so the database itself keeps the ordered quantity up to
    // date. The figure has to be 5 here for the 3 expected after the delivery to mean anything.
    ASSERT_EQ(Intero("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 501"), 5);
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->Foglio->Click();
    auto* w = dynamic_cast<zelvora::TFOrdiniClienti*>(zelvora::IstanzaFinestra("TFOrdiniClienti"));
    ASSERT_NE(w, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    ASSERT_TRUE(w->Visible());
    EXPECT_FALSE(w->TrasformaIn->Enabled());
    ASSERT_EQ(w->Clienti->Items().Count(), 1);
    w->Clienti->UserSelect(0);
    ASSERT_EQ(w->Righe().size(), 2u);
    w->BtnConsegnaTutto->Click();
    int riga = -1;
    // The wine is found by the start of its text, as the grid's rows need not match the order's
    // lines one to one.
    for (int r = 0; r < w->Griglia->RowCount(); ++r)
        if (w->Griglia->CellText(r, 1).rfind("Vino", 0) == 0) riga = r;
    ASSERT_GE(riga, 0);
    // "Consegna tutto" has filled in the full quantities; this cuts the wine down from 5 to 2 and
    // leaves the free line at 1.
    ASSERT_TRUE(w->Griglia->UserEditCell(riga, 4, "2"));
    w->BtnGira->Click();
    // The window is hidden and not destroyed, so w can be used again after the payment.
    EXPECT_FALSE(w->Visible());
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
    const auto& righe = f->Documento().Righe();
    ASSERT_EQ(righe.size(), 2u);
    // Each receipt row keeps the id of its order line in ID_ORD. The save uses this link to book
    // the delivery back onto the order.
    EXPECT_EQ(righe[0].ID_ORD(), 7000);
    EXPECT_EQ(righe[0].QUANTITA(), zel::Currency::FromInt(2));
    EXPECT_EQ(righe[1].ID_ORD(), 7001);
    EXPECT_EQ(f->Documento().Testa().ID_NOMEDOC(), idDoc) << "the receipt keeps its own name";
    // 2 x 12,20 + 1 x 3,05 = 27,45.
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "27,45");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 0) << "nothing written before paying";
    f->soldi->Click();
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_EQ(sim.Ricevuto(), "\"Vino\"2*1220H7R\"Consegna\"1*305H7R1T");
    const int id = f->UltimoScontrino();
    ASSERT_GT(id, 0);
    const std::string d = std::to_string(id);
    EXPECT_EQ(Intero("SELECT ID_CLI FROM DOCMAST WHERE ID_DOC = " + d), 8);
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM DOCMAST WHERE ID_DOC = " + d), idDoc);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + d + " AND ID_ORD IN (7000, 7001)"), 2);
    // The quantities delivered are now on the order lines, 2 of 5 and 1 of 1, and the item's
    // ordered quantity has dropped by the 2 delivered, from 5 to 3.
    EXPECT_EQ(Intero("SELECT CAST(QLORDA AS INTEGER) FROM DOCDET WHERE ID_DOCDET = 7000"), 2);
    EXPECT_EQ(Intero("SELECT CAST(QLORDA AS INTEGER) FROM DOCDET WHERE ID_DOCDET = 7001"), 1);
    EXPECT_EQ(Intero("SELECT CAST(ORD_CLI AS INTEGER) FROM AAA WHERE ID_AAA = 501"), 3);
    // The order line's own columns went with its receipt row; the line without any adds no row.
    EXPECT_EQ(Testo("SELECT A.NOTA_RIGA FROM DOCDET R JOIN DOCDET_AGG A ON A.ID_DOCDET = R.ID_DOCDET "
                    "WHERE R.ID_DOC = " + d + " AND R.ID_ORD = 7000"),
              "Al piano terra");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET R JOIN DOCDET_AGG A ON A.ID_DOCDET = R.ID_DOCDET "
                     "WHERE R.ID_DOC = " + d),
              1);
    // Opened again, the order shows only what is still open.
    f->Foglio->Click();
    ASSERT_TRUE(w->Visible());
    w->Clienti->UserSelect(0);
    ASSERT_EQ(w->Righe().size(), 1u);
    // 5 ordered less 2 delivered leaves 3. The free line was delivered in full and is no longer
    // listed.
    EXPECT_EQ(w->Righe()[0].DaConsegnare(), zel::Currency::FromInt(3));
    w->Close();
    // The same window opened by the sales editor's "Ordini" delivers into the editor again.
    auto* ed = dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    ASSERT_NE(ed, nullptr);
    ed->BtnNuovo->Click();
    ed->bOrdine->Click();
    ASSERT_TRUE(w->Visible());
    // The window is the same object the till used, so the editor has to take it out of the till's
    // mode: the flag is cleared and "Trasforma in:" can be used again.
    EXPECT_FALSE(w->xRegistratoreCassa);
    EXPECT_TRUE(w->TrasformaIn->Enabled());
}

// The classic till pays cash through the cash-handling machine the same way.
TEST_F(RegCassaFinestra, CashWaitsForTheMachineAndAReceiptNotPaidThereIsNotSaved) {
    namespace fs = std::filesystem;
    const fs::path sm = dir / "safemoney";
    fs::create_directories(sm);
    Impostazioni("[REGISTRATORE CASSA]\nNEcr=4\nNporta=2\n[CASSA]\nID_DocCassa=" + std::to_string(idDoc) +
                 "\nCartellaSafeMoney=" + sm.string() + "\n");
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    Articolo(*f, "VINO0001");
    // The cashier gives up at the machine: void.txt is written for it, no document is saved, and
    // the receipt keeps its row so that it can be paid again.
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TMsgSafeMoney&>(m).BtnAnnulla->Click(); });
    f->soldi->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_TRUE(fs::exists(sm / "void.txt"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    ASSERT_EQ(f->Documento().Righe().size(), 1u);

    // Plays the machine's part from inside the waiting window: it reads the amount asked for,
    // answers with paid.txt and lets the window's timer notice it.
    ScriptedModals().Expect([&](TForm& m) {
        std::ifstream in(sm / "tobepaid.txt", std::ios::binary);
        std::string riga;
        std::getline(in, riga);
        // The amount is in cents, padded to nine digits: 12,20 becomes 000001220. getline removes
        // the line feed but leaves the carriage return.
        EXPECT_EQ(riga, "000001220\r");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the clock moves.
        std::ofstream(sm / "paid.txt") << "ok";
        // 100 ms of virtual time are enough for one look at the folder, which ends the wait with
        // mrOk. The till then goes on to save and print.
        tempo->Advance(100);
        EXPECT_EQ(m.ModalResult(), mrOk);
    });
    f->soldi->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    for (int i = 0; i < 100 && (f->TxTimer->Enabled() || f->RxTimer->Enabled()); ++i) tempo->Advance(50);
    EXPECT_TRUE(sim.AttendiFine("1T")) << sim.Ricevuto();
    EXPECT_GT(f->UltimoScontrino(), 0);
    // The void.txt of the cancelled attempt is gone, so it cannot be taken for a cancellation of
    // the payment just made.
    EXPECT_FALSE(fs::exists(sm / "void.txt"));
}

// The document settings' "Documenti doppi Verdalia" and "Controlli Verdalia":
// today's three equal receipts give two pairs, one receipt of a pair is deleted;
// the day against the register's closure; the closures and the registers' codes.
TEST_F(RegCassaFinestra, TheRetailNetworksChecksFindDuplicatesAndCompareTheDay) {
    const std::string oggi = zel::FormatDateTime("yyyy-mm-dd", zel::Now());
    {
        zelvora::TTransazioneDati t(dati);
        // The three receipts agree in day, till, amount and time and differ in number. The closure
        // below declares two receipts and 24,40, which fits the day only after one of the three is
        // deleted.
        for (int id : {701, 702, 703})
            t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC, TOTALEFATTURA, ORACONS) "
                           "VALUES (" + std::to_string(id) + ", 11, " + std::to_string(idDoc) + ", " +
                           std::to_string(id) + ", '" + oggi + "', 12.20, '10.00')");
        t.Tr().Execute("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, IMPORTO, ORD, CS, CP) "
                       "VALUES (7021, 702, 501, 1, 12.20, 1, 'S', 0)");
        t.Tr().Execute("INSERT INTO CASSA_CHIUSURA_FISCALE (ID_CASSA_CHIUSURA_FISCALE, ID_NOMEDOC, DATA, ORA, "
                       "CORRISPETTIVI_GIORNO, SCO_FIS_NUMERO) VALUES (1, " + std::to_string(idDoc) + ", '" + oggi +
                       "', '20:00', 24.40, 2)");
        t.Commit();
    }
    auto* p = Preferenze();
    ASSERT_NE(p, nullptr);
    p->BtnVerdaliaDoppi->Click();
    auto* d = dynamic_cast<zelvora::TFVerdaliaDoppi*>(zelvora::IstanzaFinestra("TFVerdaliaDoppi"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Caption(), "Documenti doppi Verdalia");
    d->cxApri->Click();
    EXPECT_EQ(d->lblStato->Caption(), "Ricerca terminata");
    TDBGrid& g = *d->GrigliaDoppi;
    // Two pairs of two rows each. A receipt can stand in more than one pair, which is why three
    // receipts make four rows.
    ASSERT_EQ(g.RowCount(), 4);
    const int del = Colonna(g, "DEL");
    EXPECT_EQ(g.CellText(1, Colonna(g, "NUMDOC")), "702");
    EXPECT_EQ(d->Righe().RecordCount(), 0);  // 701 has no lines
    // Moving to another row reloads the lines shown below the list: none for 701, one for 702.
    g.SetRow(1);
    ASSERT_EQ(d->Righe().RecordCount(), 1);  // the focused receipt's lines
    EXPECT_EQ(d->Righe().FieldByName("DES").AsString(), "Vino");
    EXPECT_EQ(d->GrigliaRighe->FooterText(Colonna(*d->GrigliaRighe, "IMPORTO")), "12,20");
    // The mark is checked when the row is posted, so each edit is followed by Post. The first mark
    // is accepted.
    ASSERT_TRUE(g.UserEditCell(1, del, "1"));  // 702 in the first pair
    d->Doppi().Post();
    std::vector<std::string> testi;
    ScriptedModals().Expect([&](TForm& m) {
        testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();
    });
    ASSERT_TRUE(g.UserEditCell(0, del, "1"));  // 701, the same pair: refused
    d->Doppi().Post();
    EXPECT_EQ(testi, std::vector<std::string>{"Impossibile scegliere entrambi i documenti nel gruppo"});
    // The refused mark on 701 is not counted. At least one receipt of the pair therefore stays,
    // whatever the user ticks.
    EXPECT_EQ(d->Segnati(), 1);
    EXPECT_EQ(g.FooterText(del), "1");
    EXPECT_EQ(g.FooterText(del + 1), "4");  // "id_doc": the rows
    ScriptedModals().Expect([&](TForm& m) {
        testi.push_back(dynamic_cast<zelvora::TMsgDlg&>(m).Msg->Caption());
        dynamic_cast<zelvora::TMsgDlg&>(m).Ok->Click();  // "OK"
    });
    d->cxCancella->Click();
    EXPECT_EQ(testi.back(), "Cancellare i documenti selezionati?");
    // Two receipts are left in the database and they still equal each other, so the list goes from
    // two pairs to one.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 11"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = 702"), 0);
    EXPECT_EQ(g.RowCount(), 2);
    // A result belongs to the day it was searched for; changing the day clears the rows and the
    // state text and does not search again.
    d->Giorno->UserSetDateTime(zel::EncodeDate(2020, 1, 1));  // another day: the pairs go
    EXPECT_EQ(g.RowCount(), 0);
    EXPECT_EQ(d->lblStato->Caption(), "");

    p->BtnVerdaliaControlli->Click();
    auto* c = dynamic_cast<zelvora::TFVerdaliaControlli*>(zelvora::IstanzaFinestra("TFVerdaliaControlli"));
    ASSERT_NE(c, nullptr);
    c->btnRicerca->Click();
    ASSERT_EQ(c->Importi().RecordCount(), 1);
    // The day now has 2 x 12,20 = 24,40 in documents, which agrees in number and amount with the
    // register's closure.
    EXPECT_EQ(c->Importi().FieldByName("NUMERO_SC").AsInteger(), 2);
    EXPECT_EQ(c->Importi().FieldByName("TOTALE_DOC").AsString(), c->Importi().FieldByName("TOTALE_CASSA").AsString());
    EXPECT_EQ(c->GrigliaImporti->FooterText(Colonna(*c->GrigliaImporti, "TOTALE_CASSA")), "24,40");
    c->btnChiusure->Click();
    EXPECT_TRUE(c->PagChiusure->Visible());
    ASSERT_EQ(c->Chiusure().RecordCount(), 1);
    c->btnCodici->Click();
    EXPECT_EQ(c->Chiusure().RecordCount(), 0);  // closed when left
    TDBGrid& k = *c->GrigliaCasse;
    ASSERT_GE(k.RowCount(), 1);
    ASSERT_TRUE(k.UserEditCell(0, 1, "NEG-1"));
    // The code typed in the grid is not saved by a button: it is still being edited until the page
    // is left, and the query then finds it in the database.
    c->btnConfronto->Click();  // leaving the page posts the change
    EXPECT_EQ(Testo("SELECT SHOPPING_PLUS FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(idDoc)), "NEG-1");
    // A closure deleted only on "OK".
    c->btnChiusure->Click();
    // The same deletion is tried twice: refused first, with the closure still there, then
    // confirmed. Here Ok is the consent and No the refusal.
    for (bool ok : {false, true}) {
        ScriptedModals().Expect([&](TForm& m) {
            auto& dlg = dynamic_cast<zelvora::TMsgDlg&>(m);
            testi.push_back(dlg.Msg->Caption());
            (ok ? dlg.Ok : dlg.No)->Click();
        });
        c->btnCancella->Click();
        EXPECT_EQ(testi.back(), "Cancellare chiusura contabile selezionata?");
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM CASSA_CHIUSURA_FISCALE"), ok ? 0 : 1);
    }
    EXPECT_EQ(c->Chiusure().RecordCount(), 0);
    // The list is empty now, so the button must return without a question. None is queued, and the
    // check below finds nothing outstanding.
    c->btnCancella->Click();  // nothing to delete: nothing asked
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    Word esc = VK_ESCAPE;
    c->FormKeyDown(esc, {});
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFVerdaliaControlli"), nullptr);
}

}  // namespace
