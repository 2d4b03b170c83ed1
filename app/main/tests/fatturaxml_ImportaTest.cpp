// The import window of received invoices in the program started unattended: the
// model goes to the program's exchange folder after the settings, and the lines
// grid's layout to the workstation's grid file when the window closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "app/einvoice/windows/U_ImpostazioniImportXML.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

const char* const Campione = "/work/shared/standards/fatturapa/samples/IT01234567890_FPR01.xml";

// The settings are looked at and closed; every other modal window is cancelled.
class Utente : public IModalRunner {
public:
    int impostazioni = 0;
    // Returns at once instead of waiting for input, which lets the test run unattended. A result
    // the form already holds is kept; only mrNone becomes mrCancel.
    void RunModal(TForm& form) override {
        if (dynamic_cast<TFImpostazioniImportXML*>(&form)) ++impostazioni;
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
};

// A file that cannot be opened gives an empty string, so a missing file shows up below as a failed
// search, not as an exception.
std::string Leggi(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FatturaXMLNelProgramma, TheModelReachesTheExchangeFolderAndTheLinesLayoutTheGridFile) {
    if (!fs::is_regular_file(Campione)) GTEST_SKIP() << "sample invoice missing";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zel::testing::TempDir dir, condivisioni;
    prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    fs::create_directories(dir.Path() / "Scambio");
    std::vector<std::string> messaggi;
    // Held here as well as in the options, because the callback reads the counter after `o` has
    // been moved away.
    auto utente = std::make_shared<Utente>();
    TOpzioniProgramma o;
    o.Servizio = std::make_shared<prova::ServizioFinto>();
    o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
    o.Risposte = utente;
    // A failed ASSERT inside the callback leaves only the callback, not the test. This flag is set
    // on its last line, so the check after the run stops the test before the two paths are used
    // half filled.
    bool fatto = false;
    fs::path scambio, griglie;
    o.AllaFine = [&](TAvvioDati&, TFormMain& main) {
        scambio = main.VarGlob()->ScambioDir();
        ASSERT_NE(main.VariabiliINI(), nullptr);
        griglie = main.VariabiliINI()->Griglia_Ini();
        auto* x = dynamic_cast<TFFatturaXML*>(CreaFinestraUnaVolta("TFFatturaXML"));
        ASSERT_NE(x, nullptr);
        x->FileXML = Campione;
        x->CaricaXML();
        ASSERT_EQ(x->numero->Text(), "123");
        x->btnImpostazioni->Click();
        EXPECT_EQ(utente->impostazioni, 1);
        // Finds the column by field name, so the test does not depend on column order. The -1 for
        // a missing column is stopped by the next assertion before it can serve as an index.
        const int descr = [&] {
            for (int i = 0; i < x->GrDocdet->ColumnCount(); ++i)
                if (x->GrDocdet->Columns(i).FieldName == "descrizione") return i;
            return -1;
        }();
        ASSERT_GE(descr, 0);
        // The width has to change before Close, since closing is what writes the layout; the same
        // 321 is looked for in the grid file at the end.
        x->GrDocdet->Columns(descr).Width = 321;
        x->Close();
        fatto = true;
    };
    EXPECT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
    ::unsetenv("ZELVORA_DIR");
    ASSERT_TRUE(fatto);
    EXPECT_TRUE(messaggi.empty()) << messaggi.front();
    // The trailing slash matters: paths compare element by element, and "Scambio/" ends with an
    // empty element that "Scambio" lacks.
    EXPECT_EQ(scambio, dir.Path() / "Scambio/");
    for (const char* f : {"docmast2.xml", "docdet2.xml", "iva2.xml"}) EXPECT_TRUE(fs::is_regular_file(scambio / f)) << f;
    EXPECT_NE(Leggi(scambio / "docmast2.xml").find("numero=\"123\""), std::string::npos);
    const std::string layout = Leggi(griglie);
    EXPECT_NE(layout.find("[FatturaXMLcxGrid1]"), std::string::npos) << layout;
    EXPECT_NE(layout.find("Width=321"), std::string::npos) << layout;
}

}  // namespace
