// The statistics window as the main menu opens it (by class name from the window
// registry) on a company copied from the template: the statistics area's
// templates, and the statistics stored in the database, run read-only.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/reports/windows/U_Statistiche.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "CartellaProgramma.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

template <class T>
T* Trova(TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* t = dynamic_cast<T*>(owner.Components(i))) return t;
    return nullptr;
}

class Statistiche : public ::testing::Test {
protected:
    void SetUp() override {
        risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
        dati.SetDatabase(azienda.Params(0).database);
        modulo.Amb.Dati = &dati;
        modulo.Amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        modulo.Amb.Messaggio = modulo.Amb.Avviso;
        const fs::path report = azienda.DataRoot() / "Report";
        for (const char* area : {"44-Statistiche", "41-Altro"}) fs::create_directories(report / area);
        for (const char* nome : {"Vendite.zrp", "Articoli.zrp"})
            fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "Fattura.zrp", report / "44-Statistiche" / nome);
        fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "Fattura.zrp", report / "41-Altro" / "Altro.zrp");
        zelvora::TDatiReport dr;
        dr.ReportDir = report.string() + "/";
        zelvora::TRepView::Porte porte;
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
            anteprime.push_back(o.Titolo);
        };
        porte.Stampa = [this](const std::string&, const std::string& coda, int copie) {
            stampe.push_back(coda + "/" + std::to_string(copie));
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
        zelvora::RegistraFinestreReport();  // as the program does at start-up
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, PROV, D) values (9001, 1, 'Rossi', 'MI', 0)");
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, PROV, D) values (9002, 2, 'Bianchi', 'MI', 0)");
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (2, 'Clienti per provincia', "
                       "'select PROV, count(*) as QUANTI from CCC where ID_CLI >= 9001 group by PROV')");
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (1, 'Pulizia', "
                       "'delete from CCC')");
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (3, 'Blocco', "
                       "'execute block returns (N integer) as begin delete from CCC; N = 1; suspend; end')");
        t.Commit();
    }
    void TearDown() override {
        while (auto* g = Trova<zelvora::TFStatisticheGrafici>(app)) g->Free();
        for (const char* f : {"TFEsportaGriglia", "TFStatistiche"})
            if (TForm* w = zelvora::IstanzaFinestra(f)) w->Free();
        zelvora::ImpostaModuloReport(nullptr);
    }
    std::string Clienti() {
        std::string n;
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement st(t.Tr(), "select count(*) from CCC");
        if (st.Next()) n = std::to_string(st.GetInt(0));
        return n;
    }

    zel::testing::CompanyCopy azienda{{0}};
    TApplication app;
    std::shared_ptr<zelvora::prova::Risposte> risposte;
    zelvora::TSQLConnection dati;
    zelvora::TModuloReport modulo;
    std::vector<std::string> avvisi, anteprime, stampe;
};

TEST_F(Statistiche, ListsTheAreaSortedPreviewsAndPrintsTheChosenTemplate) {
    TForm* w = zelvora::CreaFinestraUnaVolta("TFStatistiche");
    auto* f = dynamic_cast<zelvora::TFStatistiche*>(w);
    ASSERT_NE(f, nullptr) << "registered: the menu command no longer answers \"non registrata\"";
    f->Show();
    EXPECT_EQ(f->Caption(), "Statistiche");
    ASSERT_EQ(f->ListaReport->Items().Count(), 2) << "only the statistics area";
    EXPECT_EQ(f->ListaReport->Items()[0], "Articoli.zrp");
    EXPECT_EQ(f->ListaReport->Items()[1], "Vendite.zrp");
    EXPECT_EQ(f->ListaReport->ItemIndex(), 0) << "the first is preselected";
    EXPECT_EQ(zelvora::CreaFinestraUnaVolta("TFStatistiche"), w) << "one instance";

    f->BtnVideo->Click();
    EXPECT_EQ(anteprime.size(), 1u) << (avvisi.empty() ? "" : avvisi[0]);
    f->BtnStampa->Click();
    EXPECT_EQ(stampe, std::vector<std::string>{"/1"}) << "one copy on the current printer, no dialog";

    f->ListaReport->SetItemIndex(-1);
    risposte->testi.clear();
    for (TButton* b : {f->BtnVideo, f->BtnStampa, f->BtnDesigner}) b->Click();
    EXPECT_EQ(risposte->testi, std::vector<std::string>(3, "Selezionare un report"));
    EXPECT_EQ(anteprime.size(), 1u);
}

TEST_F(Statistiche, AStoredStatisticRunsAsOneReadOnlySelectAndExports) {
    auto* f = dynamic_cast<zelvora::TFStatistiche*>(zelvora::CreaFinestraUnaVolta("TFStatistiche"));
    ASSERT_NE(f, nullptr);
    f->BtnArchivio->Click();
    EXPECT_EQ(f->Pagine->ActivePageIndex(), 1);
    zel::db::Dataset& elenco = f->Statistiche();
    ASSERT_EQ(elenco.RecordCount(), 3);
    elenco.First();
    EXPECT_EQ(elenco.FieldByName("DESCRIZIONE").AsString(), "Pulizia") << "by key";

    elenco.Next();
    f->BtnApriStatistica->Click();
    auto* g = Trova<zelvora::TFStatisticheGrafici>(app);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Caption(), "Statistiche grafici");
    EXPECT_EQ(g->lblDescrizione->Caption(), "Clienti per provincia");
    ASSERT_EQ(g->Griglia->ColumnCount(), 2) << "columns from the statement";
    EXPECT_EQ(g->Griglia->Columns(1).FieldName, "QUANTI");
    ASSERT_EQ(g->Risultato().RecordCount(), 1);
    EXPECT_EQ(g->Risultato().FieldByName("QUANTI").AsInteger(), 2);
    g->BtnEsporta->Click();
    auto* e = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Griglia, g->Griglia);
    g->Free();

    // A stored text that writes is refused, and writes nothing: not a query, or a
    // query that would write in its read-only transaction.
    const std::string prima = Clienti();
    for (int k : {0, 2}) {
        elenco.First();
        for (int i = 0; i < k; ++i) elenco.Next();
        risposte->testi.clear();
        f->BtnApriStatistica->Click();
        auto* r = Trova<zelvora::TFStatisticheGrafici>(app);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(risposte->testi.size(), 1u) << k;
        EXPECT_EQ(risposte->testi[0].rfind(k == 0 ? "delete from CCC" : "execute block", 0), 0u) << risposte->testi[0];
        EXPECT_EQ(r->Griglia->ColumnCount(), 0);
        r->Free();
        EXPECT_EQ(Clienti(), prima);
    }
}

}  // namespace

namespace {

TEST_F(Statistiche, WithoutTheDatabaseTheWindowSaysSoAndCloses) {
    zelvora::TSQLConnection assente;
    assente.SetDatabase((azienda.DataRoot() / "manca.fdb").string());
    modulo.Amb.Dati = &assente;
    risposte->testi.clear();
    TForm* f = zelvora::CreaFinestraUnaVolta("TFStatistiche");
    ASSERT_NE(f, nullptr);
    f->Show();
    app.ProcessMessages();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0].rfind("Non riesco ad aprire il database", 0), 0u) << risposte->testi[0];
    EXPECT_EQ(zelvora::IstanzaFinestra("TFStatistiche"), nullptr);
    modulo.Amb.Dati = &dati;
}

}  // namespace
