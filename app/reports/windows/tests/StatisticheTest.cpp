// The statistics window as the main menu opens it (by class name from the window
// registry) on a company copied from the template: the statistics area's
// templates, and the statistics stored in the database, run read-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/reports/windows/U_Statistiche.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/os/Process.h"
#include "platform/report/Output.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"
#include "CartellaProgramma.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

template <class T>
T* Trova(TComponent& owner) {
    // The first match in component order is returned, so a test that opens several results windows
    // must free each one before looking for the next.
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* t = dynamic_cast<T*>(owner.Components(i))) return t;
    return nullptr;
}

class Statistiche : public ::testing::Test {
protected:
    void SetUp() override {
        // The returned object is shared with the test program's setup. Its `testi` keeps the
        // messages shown, and the tests clear it before the step they want to check.
        risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
        dati.SetDatabase(azienda.Params(0).database);
        modulo.Amb.Dati = &dati;
        modulo.Amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Warnings and plain messages end up in the same list.
        modulo.Amb.Messaggio = modulo.Amb.Avviso;
        const fs::path report = azienda.DataRoot() / "Report";
        // The second area is there to be left out: its template must not appear among the
        // statistics.
        for (const char* area : {"44-Statistiche", "41-Altro"}) fs::create_directories(report / area);
        // Both files are copies of one template, as only their names matter here. They are copied
        // in reverse alphabetical order, so the sorted list can be told from the copying order.
        for (const char* nome : {"Vendite.zrp", "Articoli.zrp"})
            fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "Fattura.zrp", report / "44-Statistiche" / nome);
        fs::copy_file(fs::path(ZEL_TEST_DATA_DIR) / "Fattura.zrp", report / "41-Altro" / "Altro.zrp");
        zelvora::TDatiReport dr;
        dr.ReportDir = report.string() + "/";
        zelvora::TRepView::Porte porte;
        // The prepared report is dropped and only its title kept; the number of titles is the
        // number of previews.
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
            anteprime.push_back(o.Titolo);
        };
        // Queue and copies are joined into one string, so "/1" reads as one copy with no queue
        // named.
        porte.Stampa = [this](const std::string&, const std::string& coda, int copie) {
            stampe.push_back(coda + "/" + std::to_string(copie));
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
        zelvora::ImpostaModuloReport(&modulo);
        zelvora::RegistraFinestreReport();  // as the program does at start-up
        zelvora::TTransazioneDati t(dati);
        // Both customers are in the same province and have keys from 9001 up, the range the stored
        // statistic filters on. Customers already in the template with lower keys don't alter its
        // result.
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, PROV, D) values (9001, 1, 'Rossi', 'MI', 0)");
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, PROV, D) values (9002, 2, 'Bianchi', 'MI', 0)");
        // The statistics are inserted with keys 2, 1, 3, so that a list in key order differs from
        // one in insertion order.
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (2, 'Clienti per provincia', "
                       "'select PROV, count(*) as QUANTI from CCC where ID_CLI >= 9001 group by PROV')");
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (1, 'Pulizia', "
                       "'delete from CCC')");
        // This one returns rows like a query but deletes as it runs, so a check on whether the
        // text gives a result would not be enough to stop it.
        t.Tr().Execute("insert into STATISTICHE (ID_STATISTICHE, DESCRIZIONE, QUERY) values (3, 'Blocco', "
                       "'execute block returns (N integer) as begin delete from CCC; N = 1; suspend; end')");
        t.Commit();
    }
    // The windows must go here: the module and the connection are declared after the application
    // and are destroyed before it, so windows left to the application would outlive what they use.
    // Several results windows may be open, hence the loop; each Free takes one out of the
    // application's components.
    void TearDown() override {
        while (auto* g = Trova<zelvora::TFStatisticheGrafici>(app)) g->Free();
        for (const char* f : {"TFEsportaGriglia", "TFStatistiche"})
            if (TForm* w = zelvora::IstanzaFinestra(f)) w->Free();
        zelvora::ImpostaModuloReport(nullptr);
    }
    // Counts in a transaction of its own, so it sees what has been committed and not an older
    // snapshot.
    std::string Clienti() {
        std::string n;
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement st(t.Tr(), "select count(*) from CCC");
        if (st.Next()) n = std::to_string(st.GetInt(0));
        return n;
    }

    // Declared first and so destroyed last, after the connection to the database it holds.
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
    // The same pointer comes back: asking again for an open window doesn't create a second one.
    EXPECT_EQ(zelvora::CreaFinestraUnaVolta("TFStatistiche"), w) << "one instance";

    f->BtnVideo->Click();
    EXPECT_EQ(anteprime.size(), 1u) << (avvisi.empty() ? "" : avvisi[0]);
    f->BtnStampa->Click();
    EXPECT_EQ(stampe, std::vector<std::string>{"/1"}) << "one copy on the current printer, no dialog";

    // -1 clears the selection. Each of the three buttons must then give the same message, and the
    // preview count must stay at 1.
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
    // In key order the rows are Pulizia, Clienti per provincia and Blocco, at positions 0, 1 and
    // 2. The steps below rely on these positions.
    EXPECT_EQ(elenco.FieldByName("DESCRIZIONE").AsString(), "Pulizia") << "by key";

    // The results window opens just below the main window.
    zel::ui::TForm* principale = app.MainForm();
    // The test program may have no main form yet, and the results window is placed relative to it,
    // so one is created when needed.
    if (!principale) principale = app.CreateForm<zel::ui::TForm>();
    principale->SetBounds(0, 0, 800, 120);
    // The button opens the current record, so one step from the first row selects the customers'
    // statistic.
    elenco.Next();
    f->BtnApriStatistica->Click();
    auto* g = Trova<zelvora::TFStatisticheGrafici>(app);
    ASSERT_NE(g, nullptr);
    // The main window ends at 0 + 120, and the results window starts 3 below it.
    EXPECT_EQ(g->Top(), 123);
    EXPECT_EQ(g->Caption(), "Statistiche grafici");
    EXPECT_EQ(g->lblDescrizione->Caption(), "Clienti per provincia");
    ASSERT_EQ(g->Griglia->ColumnCount(), 2) << "columns from the statement";
    EXPECT_EQ(g->Griglia->Columns(1).FieldName, "QUANTI");
    // Two customers in one province make a single group, with a count of 2.
    ASSERT_EQ(g->Risultato().RecordCount(), 1);
    EXPECT_EQ(g->Risultato().FieldByName("QUANTI").AsInteger(), 2);
    g->BtnEsporta->Click();
    auto* e = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e, nullptr);
    // The export window works on the very grid of the results window, not on a copy.
    EXPECT_EQ(e->Griglia, g->Griglia);
    // Freed here so that the lookup in the loop below can't find this window again.
    g->Free();

    // A stored text that writes is refused, and writes nothing: not a query, or a
    // query that would write in its read-only transaction.
    const std::string prima = Clienti();
    // The positions of the two statistics that write: 0 is the plain delete, 2 the block.
    for (int k : {0, 2}) {
        // Each pass starts again from the first row, so the position doesn't depend on the pass
        // before.
        elenco.First();
        for (int i = 0; i < k; ++i) elenco.Next();
        risposte->testi.clear();
        f->BtnApriStatistica->Click();
        auto* r = Trova<zelvora::TFStatisticheGrafici>(app);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(risposte->testi.size(), 1u) << k;
        // The message begins with the statement itself, so the user can see which stored text was
        // refused.
        EXPECT_EQ(risposte->testi[0].rfind(k == 0 ? "delete from CCC" : "execute block", 0), 0u) << risposte->testi[0];
        // The window opens all the same, but with no columns, as the statement gave no result.
        EXPECT_EQ(r->Griglia->ColumnCount(), 0);
        r->Free();
        // The customer count is compared through a separate transaction, which shows that nothing
        // was deleted and committed.
        EXPECT_EQ(Clienti(), prima);
    }
}

}  // namespace

namespace {

// The multi-year page says it is being developed; only with the debug switch does its
// button open the (empty) multi-year window, which Esc closes.
TEST_F(Statistiche, TheMultiYearPageOpensItsWindowOnlyWithTheDebugSwitch) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "no debug");
        // The switch is a function, set before the window is created; it captures the value of
        // this pass.
        modulo.Debug = [debug] { return debug; };
        auto* f = dynamic_cast<zelvora::TFStatistiche*>(zelvora::CreaFinestraUnaVolta("TFStatistiche"));
        ASSERT_NE(f, nullptr);
        f->Show();
        f->BtnPluriannuali->Click();
        EXPECT_EQ(f->Pagine->ActivePageIndex(), 2);
        auto* testo = f->Find<TLabel>("LabSviluppo");
        ASSERT_NE(testo, nullptr);
        EXPECT_EQ(testo->Caption(), "Per ora in sviluppo");
        EXPECT_EQ(f->BtnStatistichePluriannuali->Visible(), debug);
        // Clicked in both passes: while the button is hidden, the click must open nothing.
        f->BtnStatistichePluriannuali->Click();
        TForm* p = zelvora::IstanzaFinestra("TFStatistichePluriannuali");
        if (!debug) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(p->Visible());
            EXPECT_EQ(p->Caption(), "Statistiche pluriannuali");
            p->PressKey(VK_ESCAPE);
            // The window leaves the registry only once its messages have been processed, not on
            // the key press itself.
            app.ProcessMessages();
            EXPECT_EQ(zelvora::IstanzaFinestra("TFStatistichePluriannuali"), nullptr);
        }
        // Closed and processed at the end of each pass, so that the next one gets a new window
        // under its own switch.
        f->Close();
        app.ProcessMessages();
    }
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(Statistiche, WithoutTheDatabaseTheWindowSaysSoAndCloses) {
    // This connection points to a file that isn't there. It is a local of the test, so the module
    // must stop using it before the test ends.
    zelvora::TSQLConnection assente;
    assente.SetDatabase((azienda.DataRoot() / "manca.fdb").string());
    modulo.Amb.Dati = &assente;
    risposte->testi.clear();
    // Creating the window succeeds; the missing database comes up when it is shown. The message
    // appears once, and after the messages are processed the window is no longer in the registry.
    TForm* f = zelvora::CreaFinestraUnaVolta("TFStatistiche");
    ASSERT_NE(f, nullptr);
    f->Show();
    app.ProcessMessages();
    ASSERT_EQ(risposte->testi.size(), 1u);
    // Only the beginning is compared, leaving any detail that follows free.
    EXPECT_EQ(risposte->testi[0].rfind("Non riesco ad aprire il database", 0), 0u) << risposte->testi[0];
    EXPECT_EQ(zelvora::IstanzaFinestra("TFStatistiche"), nullptr);
    // The multi-year window the same.
    risposte->testi.clear();
    TForm* p = zelvora::CreaFinestraUnaVolta("TFStatistichePluriannuali");
    ASSERT_NE(p, nullptr);
    p->Show();
    app.ProcessMessages();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_EQ(risposte->testi[0].rfind("Non riesco ad aprire il database", 0), 0u) << risposte->testi[0];
    EXPECT_EQ(zelvora::IstanzaFinestra("TFStatistichePluriannuali"), nullptr);
    // Back to the fixture's connection, before the local one is destroyed and TearDown runs.
    modulo.Amb.Dati = &dati;
}

}  // namespace

namespace {

// The statistics area as the program ships it, on sales of every kind: each
// template listed, previewed and printed, read back from its PDF.
class StatisticheSpedite : public Statistiche {
protected:
    // The base setup comes first, as it provides the connection, the module and the customers that
    // the sales refer to. This one then replaces the area's templates and the report host.
    void SetUp() override {
        Statistiche::SetUp();
        const fs::path area = azienda.DataRoot() / "Report" / "44-Statistiche";
        fs::remove_all(area);
        fs::create_directories(area);
        for (const auto& e : fs::directory_iterator(fs::path(ZEL_REPORTS_DATA_DIR) / "44-Statistiche"))
            if (e.path().extension() == ".zrp") fs::copy_file(e.path(), area / e.path().filename());
        zelvora::TDatiReport dr;
        dr.ReportDir = (azienda.DataRoot() / "Report").string() + "/";
        zelvora::TRepView::Porte porte;
        porte.Avviso = modulo.Amb.Avviso;
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
            // The folder lasts only for this call, so the text has to be taken out of the PDF
            // before returning.
            zel::testing::TempDir d;
            const std::string pdf = (d.Path() / "anteprima.pdf").string();
            zel::report::WritePdf(*p, pdf);
            // With -layout the columns of a report row stay on one text line, and "-" sends the
            // text to standard output. The test needs the pdftotext program on the machine.
            anteprime.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
            // An entry is added even when the page has no chart, so that `grafici` and `anteprime`
            // share the same index.
            grafici.emplace_back();
            for (const auto& it : p->pages.at(0).items)
                if (it.kind == zel::report::ReportObject::Kind::Chart) grafici.back() = it.bars;
            // No window is opened here, so the port itself tells the caller at once that the
            // preview is closed.
            if (o.Chiusa) o.Chiusa();
        };
        // The print port receives the path of a finished PDF, and its text is extracted in the
        // same way as for the preview, so the two can be compared.
        porte.Stampa = [this](const std::string& pdf, const std::string&, int) {
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
        zelvora::TTransazioneDati t(dati);
        for (const char* q : {
                 // Every line at the template's "Iva 22%".
                 "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, ID_PADRE, D) VALUES (601, 601, 'VITE', 'Vite', 7, -1, 0)",
                 "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, ID_PADRE, D) VALUES (602, 602, 'DADO', 'Dado', 7, -1, 0)",
                 // Rossi: an invoice (10 screws for 20.00, 5 nuts for 10.00) and a credit note of 2 screws.
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (801, 3, 9001, 1, '2026-02-01', 'S')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA) VALUES (8011, 801, 1, 601, 10, 20, 'S', 7)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA) VALUES (8012, 801, 2, 602, 5, 10, 'S', 7)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (802, 4, 9001, 1, '2026-02-03', 'C')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA, P_ID_DOCDET) VALUES (8021, 802, 1, 601, 2, 4, 'C', 7, 8011)",
                 // Bianchi: a transport document of 3 nuts billed by a deferred invoice that adds a screw.
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (803, 0, 9002, 1, '2026-02-04', 'S')",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (804, 10, 9002, 2, '2026-02-28', 'S')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA) VALUES (8031, 803, 804, 1, 602, 3, 6, 'S', 7)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA) VALUES (8041, NULL, 804, 2, 601, 1, 2, 'S', 7)",
                 // The transport document's line carried into an invoice: sold once.
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (805, 3, 9002, 3, '2026-03-01', 'S')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA, P_ID_DOCDET) VALUES (8051, 805, 1, 602, 3, 6, 'S', 7, 8031)",
                 // A till receipt of one screw, no customer; an order, which is no sale.
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (806, 11, -2, 1, '2026-03-02', 'S')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, IMPONIBILE, CS, ID_IVA) VALUES (8061, 806, 1, 601, 1, 2, 'S', 7)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS) VALUES (807, 6, 9001, 1, '2026-03-03', 'OC')",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ORD, ID_AAA, QUANTITA, QLORDA, IMPONIBILE, CS, ID_IVA, CP) VALUES (8071, 807, 1, 601, 50, 0, 100, 'OC', 7, 0)",
             })
            t.Tr().Execute(q);
        // Without the commit the report's own transactions would not see these rows.
        t.Commit();
    }
    // The first page's chart of each preview: label and height of each bar.
    std::vector<std::vector<std::pair<std::string, double>>> grafici;
    // The text's lines that carry `parola`, blanks squeezed.
    static std::vector<std::string> Righe(const std::string& testo, const std::string& parola) {
        std::vector<std::string> v;
        std::istringstream in(testo);
        // The stream returned by getline is the loop's condition, so reading stops after the last
        // line.
        for (std::string r; std::getline(in, r);) {
            if (r.find(parola) == std::string::npos) continue;
            std::string s;
            // A blank is kept only after a character that isn't one, so "  VITE   Vite " becomes
            // "VITE Vite " and the loop below drops the one left at the end.
            for (char c : r)
                if (c != ' ' || (!s.empty() && s.back() != ' ')) s += c;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            v.push_back(s);
        }
        return v;
    }
};

TEST_F(StatisticheSpedite, SalesByItemAndByCustomerArePreviewedAndPrinted) {
    auto* f = dynamic_cast<zelvora::TFStatistiche*>(zelvora::CreaFinestraUnaVolta("TFStatistiche"));
    ASSERT_NE(f, nullptr);
    f->Show();
    ASSERT_EQ(f->ListaReport->Items().Count(), 2);
    EXPECT_EQ(f->ListaReport->Items()[0], "Venduto per articolo.zrp");
    EXPECT_EQ(f->ListaReport->Items()[1], "Venduto per cliente.zrp");

    // Screws: 10 invoiced, 2 credited, 1 on the deferred invoice, 1 at the till; nuts: 5 invoiced, 3 delivered.
    f->BtnVideo->Click();
    ASSERT_EQ(anteprime.size(), 1u) << (avvisi.empty() ? "" : avvisi[0]);
    const std::string& articoli = anteprime[0];
    // The amount is 20 - 4 + 2 + 2 = 20, and 20 of the total 36 is 55,56 %.
    EXPECT_EQ(Righe(articoli, "VITE"), std::vector<std::string>{"VITE Vite 10,00 20,00 55,56 %"}) << articoli;
    // 5 + 3 pieces for 10 + 6 = 16, which is 44,44 % of 36. Had the carried line been counted
    // again, there would be 11 pieces.
    EXPECT_EQ(Righe(articoli, "DADO"), std::vector<std::string>{"DADO Dado 8,00 16,00 44,44 %"}) << articoli;
    EXPECT_LT(articoli.find("VITE"), articoli.find("DADO")) << "highest first";
    EXPECT_EQ(Righe(articoli, "Articoli:"), std::vector<std::string>{"Articoli: 2 36,00"}) << articoli;
    using Barre = std::vector<std::pair<std::string, double>>;
    // The bars carry the item's description and its net amount, in the same descending order as
    // the rows.
    EXPECT_EQ(grafici.at(0), (Barre{{"Vite", 20}, {"Dado", 16}}));
    EXPECT_NE(articoli.find("Primi 15 articoli per imponibile"), std::string::npos) << articoli;
    f->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u);
    // Preview and print are produced by separate runs and must show the same row.
    EXPECT_EQ(Righe(stampe[0], "VITE"), Righe(articoli, "VITE"));

    f->ListaReport->SetItemIndex(1);
    f->BtnVideo->Click();
    ASSERT_EQ(anteprime.size(), 2u) << (avvisi.empty() ? "" : avvisi[0]);
    const std::string& clienti = anteprime[1];
    // Each name twice: under its bar in the chart, then on its row.
    using Testi = std::vector<std::string>;
    // Rossi's invoice of 30 less the credit note of 4 leaves 26, or 72,22 % of 36. The credit note
    // counts as a document, hence the 2.
    EXPECT_EQ(Righe(clienti, "Rossi"), (Testi{"Rossi", "Rossi 2 26,00 72,22 %"})) << clienti;
    // 6 delivered and 2 added on the deferred invoice make 8, or 22,22 % of 36.
    EXPECT_EQ(Righe(clienti, "Bianchi"), (Testi{"Bianchi", "Bianchi 2 8,00 22,22 %"})) << clienti;
    // The till receipt has customer key -2 and no name of its own among the rows added here; it is
    // shown under this heading, with 2 of 36.
    EXPECT_EQ(Righe(clienti, "Clienti al banco"), (Testi{"Clienti al banco", "Clienti al banco 1 2,00 5,56 %"})) << clienti;
    EXPECT_EQ(Righe(clienti, "Clienti:"), std::vector<std::string>{"Clienti: 3 36,00"}) << clienti;
    // The three bars add up to 36, the same total as in the report by item.
    EXPECT_EQ(grafici.at(1), (Barre{{"Rossi", 26}, {"Bianchi", 8}, {"Clienti al banco", 2}}));
    // The text after the check is evaluated only when it fails, and then the list has a first
    // element to show.
    EXPECT_TRUE(avvisi.empty()) << avvisi[0];
}

}  // namespace
