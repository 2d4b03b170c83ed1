// The openers of other parts' windows through the registry, and the text window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TextFile.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "platform/ui/Forms.h"
#include "testing/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace zelvora;
using namespace zel::ui;

// Plays the user for every modal window these tests raise. A message box has its text recorded and
// is dismissed with Ok; any other form is passed to `guarda`, when one is set, and then cancelled,
// so no test waits for input.
class Risposte : public IModalRunner {
public:
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            avvisi.push_back(d->Msg->Caption());
            d->Ok->Click();
            // Leaving here keeps the result that the Ok click produced; falling through would
            // overwrite it with mrCancel.
            return;
        }
        // The hook runs while the form is still in its modal run, so a test copies what it wants
        // to check into its own variables here.
        if (guarda) guarda(form);
        form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
    std::vector<std::string> avvisi;
    std::function<void(TForm&)> guarda;
};

// Registered in place of the real window. It is both a TForm, which the registry's factory has to
// return, and the interface that receives the ids, and it keeps them in call order.
struct Contratti : TForm, IFinestraContratti {
    explicit Contratti(TComponent* o) : TForm(o) {}
    void SetID_CLI(int id) override { cli.push_back(id); }
    void SetID_FOR(int id) override { forn.push_back(id); }
    std::vector<int> cli, forn;
};

struct PrimaNota : TForm, IFinestraPrimaNota {
    explicit PrimaNota(TComponent* o) : TForm(o) {}
    void Load(const std::vector<int>& id, int anno) override {
        ids = id;
        this->anno = anno;
    }
    std::vector<int> ids;
    // Starts at -1 because 0 is a valid year offset: a Load that never ran cannot be mistaken for
    // Load(ids, 0).
    int anno = -1;
};

struct PrimaNotaSingola : TForm, IFinestraPrimaNotaSingola {
    explicit PrimaNotaSingola(TComponent* o) : TForm(o) {}
    bool Apri(int id, const zel::db::ConnectionParams& p) override {
        this->id = id;
        database = p.database;
        return true;
    }
    void SetEtichetta(const std::string& t) override { etichetta = t; }
    int id = 0;
    std::string database, etichetta;
};

// Records group and variables in separate lists, so a test can tell a report loaded once from
// variables passed on each opening.
struct Stampa : TForm, IFinestraStampaGruppo {
    explicit Stampa(TComponent* o) : TForm(o) {}
    void CaricaReport(const std::string& g, const std::string&) override { gruppi.push_back(g); }
    void CaricaVariabili(const std::string& r) override { variabili.push_back(r); }
    std::vector<std::string> gruppi, variabili;
};

class AperturaFinestre : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(dir.Path() / "Res");
        const fs::path res = fs::path(ZEL_TEST_DATA_DIR) / "../../../../data/Res";
        // The windows take their skin from the Res folder, and a missing skin file raises, so the
        // temporary program folder gets a full copy of the pictures.
        for (const auto& e : fs::directory_iterator(res)) fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
        ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
        // The skin is shared and read once. Without this a window could keep the skin loaded from
        // the folder of an earlier test.
        TZelForm::Rilascia();
        app.SetModalRunner(risposte);
    }
    void TearDown() override {
        // Registrations and the window environment outlast the fixture object, so they are undone
        // here for the next test. The list covers the classes that the tests register, whichever
        // of them this test used.
        for (const char* c : {"TFContratti", "TFFormPN", "TFPrimaNotaSingola", "TFStampa"}) RimuoviFinestra(c);
        ImpostaAmbienteFinestre({});
        TZelForm::Rilascia();
        ::unsetenv("ZELVORA_DIR");
    }
    zel::testing::TempDir dir;
    TApplication app;
    std::shared_ptr<Risposte> risposte = std::make_shared<Risposte>();
};

// With nothing registered, each opener must warn and return instead of failing. Seven calls give
// seven messages in call order; the last two are equal because both search openers look for the
// same window.
TEST_F(AperturaFinestre, SenzaRegistrazioneAvvisaNonRegistrata) {
    XmlVisualizza("/tmp/f.xml");
    MostraReport(nullptr, "R", "Titolo");
    OpenTest();
    ApriPrimaNotaNew(3, 0);
    apriContratti(1, 0);
    Ricerca(nullptr, "CCC", nullptr, 0);
    RicercaInserisci(nullptr, "CCC", "ID_CLI", nullptr);
    EXPECT_EQ(risposte->avvisi,
              (std::vector<std::string>{"FViewXML non registrata", "FStampa non registrata", "FTest non registrata",
                                        "FFormPN non registrata", "FContratti non registrata",
                                        "FRicerca non registrata", "FRicerca non registrata"}));
}

TEST_F(AperturaFinestre, ContrattiUnaVoltaConLeSolePartiDiverseDaZeroPrimaNotaNuovaOgniVolta) {
    RegistraFinestra("TFContratti", [](TComponent* o) -> TForm* { return new Contratti(o); });
    RegistraFinestra("TFFormPN", [](TComponent* o) -> TForm* { return new PrimaNota(o); });
    // Both ids are 0, so the window opens and is shown but neither setter is called.
    apriContratti(0, 0);
    auto* c = dynamic_cast<Contratti*>(IstanzaFinestra("TFContratti"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->cli.empty() && c->forn.empty());
    EXPECT_TRUE(c->Visible());
    apriContratti(7, 9);
    EXPECT_EQ(IstanzaFinestra("TFContratti"), c);  // the same window
    // Exactly one entry after two openings: the 0, 0 call added nothing and the 7, 9 call added
    // one id to each list.
    EXPECT_EQ(c->cli, std::vector<int>{7});
    EXPECT_EQ(c->forn, std::vector<int>{9});

    ApriPrimaNotaNew(42, 2);
    auto* p1 = dynamic_cast<PrimaNota*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->ids, std::vector<int>{42});
    EXPECT_EQ(p1->anno, 2);
    // The overload taking a list of ids. IstanzaFinestra afterwards returns the newest window of
    // the class, which is how p2 is told from p1.
    ApriPrimaNotaNew({1, 2}, 0);
    auto* p2 = dynamic_cast<PrimaNota*>(IstanzaFinestra("TFFormPN"));
    EXPECT_NE(p2, p1);  // a new one; the first stays open
    EXPECT_TRUE(p1->Visible());
    EXPECT_TRUE(risposte->avvisi.empty());
}

TEST_F(AperturaFinestre, MostraTestoFinestraModale800x600ConIlNumeroDiRighe) {
    std::string caption, righe, testo;
    int w = 0, h = 0;
    // dynamic_cast to a reference throws std::bad_cast if another kind of form is opened, so a
    // wrong window cannot pass unnoticed.
    risposte->guarda = [&](TForm& f) {
        auto& t = dynamic_cast<TFTextFile&>(f);
        caption = t.Caption();
        righe = t.labNrighe->Caption();
        testo = t.M->Lines().Text();
        w = t.Width();
        h = t.Height();
    };
    MostraTesto("uno\ndue\ntre", "Elenco");
    EXPECT_EQ(caption, "Elenco");
    // Two line breaks separate three lines, and the last one counts without a closing line break.
    EXPECT_EQ(righe, "N° righe: 3");
    EXPECT_NE(testo.find("due"), std::string::npos);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST_F(AperturaFinestre, ImmagineNumeroSuSeiCifre) {
    // The number is padded to at least six digits and never cut: 42 becomes 000042, while 1234567
    // keeps its seven digits. The folder may come with or without its final slash, and the path
    // has a single one either way.
    EXPECT_EQ(FileImmagine("/dati/Img", 42, "F"), "/dati/Img/F000042.Jpg");
    EXPECT_EQ(FileImmagine("/dati/Img/", 1234567, "A"), "/dati/Img/A1234567.Jpg");
    ApriImmagine(0, "F");  // nothing for a number not above 0
    EXPECT_TRUE(risposte->avvisi.empty());
}

TEST_F(AperturaFinestre, PrimaNotaDegliAnniDaZeroADiciannove) {
    {
        std::FILE* f = std::fopen((dir.Path() / "Res/Data.ini").c_str(), "w");
        // Points the data root at the temporary folder and declares company 1. The file is written
        // and closed before TVarGlob is built on that folder.
        std::fprintf(f, "[General]\nDataRoot=%s/\n[Aziende]\n1=Prima\n", dir.Path().c_str());
        std::fclose(f);
    }
    TVarGlob g(dir.Path().string(), {});
    TSQLConnection dati;
    // The environment is given the addresses of two locals, so both must stay alive for every
    // opener called below.
    ImpostaAmbienteFinestre({&dati, &g, nullptr});
    RegistraFinestra("TFPrimaNotaSingola", [](TComponent* o) -> TForm* { return new PrimaNotaSingola(o); });
    // Id 0 returns before a window is created, so the registry still has no instance.
    VerificaPrimaNotaAnno(0, 3);  // no entry: nothing
    EXPECT_EQ(IstanzaFinestra("TFPrimaNotaSingola"), nullptr);
    // First, middle and last accepted offset. Each one selects the database that dbPath gives for
    // that many years back, and the label repeats the number.
    for (int anni : {0, 9, 19}) {
        VerificaPrimaNotaAnno(7, anni);
        auto* f = dynamic_cast<PrimaNotaSingola*>(IstanzaFinestra("TFPrimaNotaSingola"));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->id, 7);
        EXPECT_EQ(f->database, g.dbPath(anni));
        EXPECT_EQ(f->etichetta, "Scrittura di prima nota relativa a: " + std::to_string(anni) + " anni fa");
        EXPECT_EQ(f->Caption(), "Verifica Prima Nota");
        EXPECT_EQ(f->Width(), 735);
    }
    // 20 is the first offset past the end, since 0 to 19 are accepted.
    EXPECT_THROW(VerificaPrimaNotaAnno(7, 20), std::out_of_range);
}

TEST_F(AperturaFinestre, StampaRiusataPerCaptionEChiusaPerCaption) {
    RegistraFinestra("TFStampa", [](TComponent* o) -> TForm* { return new Stampa(o); });
    const std::vector<std::string> v1{"A=1"}, v2{"B=2"};
    TForm* a = ApriStampa("20", "Report Articoli", &v1);
    // Same caption as the first call, so the open window is returned and only the variables are
    // passed again: `gruppi` keeps one "20" while `variabili` grows to A=1, B=2.
    TForm* b = ApriStampa("20", "Report Articoli", &v2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    auto* s = dynamic_cast<Stampa*>(a);
    EXPECT_EQ(s->gruppi, std::vector<std::string>{"20"});
    EXPECT_EQ(s->variabili, (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_TRUE(a->Visible());
    ChiudiFinestra("Report Articoli");
    EXPECT_FALSE(a->Visible());
}

}  // namespace
