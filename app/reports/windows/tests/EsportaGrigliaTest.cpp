// The grid export dialog opened from the commissions window's "Esporta", as the
// program registers it, on a company copied from the template.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/records/windows/U_GrigliaAnagrafica.h"
#include "app/records/windows/U_ProvvAgenti.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "CartellaProgramma.h"
#include "app/reports/testing/FoglioLetto.h"
#include "testing/CompanyTemplate.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Walks the folder tree as the user does, opening each folder on the way.
TTreeListNode* ApriFino(TTreeList& t, const fs::path& cartella) {
    TTreeListNode* n = nullptr;
    for (int i = 0; i < t.Root().Count(); ++i)
        if (t.Root().Items(i)->Text(0) == "/") n = t.Root().Items(i);
    if (!n) return nullptr;
    // relative_path() leaves out the leading "/", which `n` already stands for: /tmp/x is walked
    // as tmp, then x.
    for (const auto& parte : cartella.relative_path()) {
        // The folder is opened before its children are searched, since the search sees only the
        // nodes present at that moment.
        t.SetExpanded(n, true);
        TTreeListNode* figlio = nullptr;
        for (int i = 0; i < n->Count(); ++i)
            if (n->Items(i)->Text(0) == parte.string()) figlio = n->Items(i);
        // A missing folder ends the walk before the focus moves, so the earlier choice in the tree
        // stays as it was.
        if (!figlio) return nullptr;
        n = figlio;
    }
    t.SetFocusedNode(n);
    return n;
}

}  // namespace

// Takes one dialog through four exports: a grid into a folder that has vanished, the same grid
// once the folder is back, a tree as text, and a grid whose window is gone. A successful export
// frees the dialog, while a failed one leaves it open, so the instance is looked up again by class
// name after each opening.
TEST(EsportaGriglia, CommissionsGridToSpreadsheetThenATreeInTheSameDialog) {
    zel::testing::CompanyCopy azienda({0});
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    {
        zelvora::TTransazioneDati t(dati);
        // The accented letter, the ampersand and the angle brackets must come back unchanged from
        // the spreadsheet, whose XML has to escape some of them.
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, URAG, CCON, D) values (9002, 9002, 'Città & <Figli>', "
                       "'CITTA', '3000009002', 0)");
        t.Tr().Execute("insert into AGENTI (ID_AGE, N, RAG, D) values (9501, 9501, 'Alfa', 0)");
        // One document carries a commission of 10 and the next one of -5, so the export is checked
        // for keeping the sign.
        t.Tr().Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_AGE, ID_CLI, ID_NOMEDOC, NUMDOC, DATDOC, TOTMERCE, "
                       "TOTSCONTO, TOTPROV) values (9601, 2, 9501, 9002, 10, 9601, current_date, 200, 0, 10)");
        t.Tr().Execute("insert into DOCMAST (ID_DOC, ID_TIPODOC, ID_AGE, ID_CLI, ID_NOMEDOC, NUMDOC, DATDOC, TOTMERCE, "
                       "TOTSCONTO, TOTPROV) values (9602, 4, 9501, 9002, 44, 9602, current_date, 100, 0, -5)");
        t.Commit();
    }
    zelvora::RegistraFinestreReport();  // as the program does at start-up
    zelvora::TAmbienteRecord amb;
    amb.Dati = &dati;
    // Notices from the window join the program's own answers in one list, so the later count of
    // messages covers both.
    amb.Avviso = [&](const std::string& s) { risposte->testi.push_back(s); };
    amb.Messaggio = amb.Avviso;
    auto* provv = new zelvora::TFProvvAgenti(nullptr, amb);
    ASSERT_EQ(provv->Griglia->RowCount(), 2);
    auto* esporta = provv->Find<TButton>("btnEsporta");
    ASSERT_NE(esporta, nullptr);

    esporta->Click();
    auto* e = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->Caption(), "Esporta griglia");
    EXPECT_EQ(e->cxNome->Caption(), "Provvigioni agenti");
    EXPECT_EQ(e->rgFormato->Items()[e->rgFormato->ItemIndex()], "XLS (Excel)");
    EXPECT_FALSE(e->cxTesto->Checked());

    // HOME may be unset or name no folder on the machine running the test, and then there is
    // nothing to compare.
    if (const char* home = std::getenv("HOME"); home && fs::is_directory(home))
        EXPECT_EQ(e->CartellaScelta(), fs::path(home)) << "nothing chosen: the first root";
    const fs::path cartella = azienda.DataRoot() / "esportazioni";
    fs::create_directories(cartella);
    ASSERT_NE(ApriFino(*e->cxShell, cartella), nullptr);
    // The folder goes away before the click: the error is told, the dialog stays.
    fs::remove(cartella);
    e->cxEsporta->Click();
    app.ProcessPosted();
    ASSERT_EQ(risposte->testi.size(), 1u);
    EXPECT_NE(risposte->testi[0].find("non esiste"), std::string::npos) << risposte->testi[0];
    ASSERT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), e);

    // The folder returns under the same path, so the dialog's earlier choice is good again and no
    // second walk is needed.
    fs::create_directories(cartella);
    e->cxEsporta->Click();
    // The dialog is freed by this point, so `e` must not be used below.
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), nullptr) << "closed and freed after the export";
    const auto celle = zelvora::test::RigheFoglio(cartella / "Provvigioni agenti.xlsx");
    // The heading row plus the two documents.
    ASSERT_EQ(celle.size(), 3u);
    EXPECT_EQ(celle[0], "s:Agente|s:Cliente|s:Documento|s:Base di calcolo|s:% Provv.|s:Totale provvigione|s:Pagato");
    // The two rows are joined so that the checks don't depend on their order.
    std::string righe = celle[1] + "\n" + celle[2];
    EXPECT_NE(righe.find("s:Alfa|s:Città & <Figli>|"), std::string::npos) << righe;
    // The "n:" prefix shows a numeric cell rather than text, and the closing bar keeps 10 from
    // matching 100.
    EXPECT_NE(righe.find("|n:10|"), std::string::npos) << righe;
    EXPECT_NE(righe.find("|n:-5|"), std::string::npos) << righe;

    // Opened again for the grid, then a second opener hands it a tree: one instance.
    esporta->Click();
    auto* e2 = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e2, nullptr);
    TForm altra(nullptr);
    // The tree is owned by `altra`, so it is not deleted by hand.
    auto* albero = new TTreeList(&altra);
    albero->Columns() = {{"Categoria", 100, true}, {"Codice", 60, true}};
    TTreeListNode* padre = albero->Add(nullptr, {"Bevande", "B"});
    albero->Add(padre, {"Acqua <frizzante>", "B1"});
    zelvora::EsportaAlbero(albero, "Categorie");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), e2);
    EXPECT_EQ(e2->Caption(), "Esporta albero");
    EXPECT_EQ(e2->cxNome->Caption(), "Categorie");
    ApriFino(*e2->cxShell, cartella);
    e2->rgFormato->SetItemIndex(2);
    e2->cxEsporta->Click();
    app.ProcessPosted();
    // Binary mode leaves the line ends untranslated, so the CR LF pairs are compared as written.
    std::ifstream txt(cartella / "Categorie.txt", std::ios::binary);
    std::stringstream s;
    s << txt.rdbuf();
    // Columns are parted by tabs and a child is indented by two blanks in the first column. The
    // angle brackets stay as they are in plain text.
    EXPECT_EQ(s.str(), "Categoria\tCodice\r\nBevande\tB\r\n  Acqua <frizzante>\tB1\r\n");

    // The grid's window closes while the dialog is open: a clear error, no crash.
    esporta->Click();
    auto* e3 = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(e3, nullptr);
    // The grid and the `esporta` button go with their window, so neither may be touched after
    // this.
    delete provv;
    e3->cxEsporta->Click();
    app.ProcessPosted();
    // The list still holds the message about the missing folder, hence the look at the last entry.
    EXPECT_NE(risposte->testi.back().find("è stata chiusa"), std::string::npos) << risposte->testi.back();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), e3);
    // The failed export left the dialog open, so the test frees it itself, while `app` is still
    // alive.
    delete e3;
    dati.Close();
}

// The customer table's "Esporta": the table as shown, its filter included, into a
// spreadsheet. The table is shown modally here (as over a card in a quick insert): the
// dialog then comes modally over it, since a window beside a modal one takes no input.
TEST(EsportaGriglia, TheCustomerTableExportsWhatItShows) {
    zel::testing::CompanyCopy azienda({0});
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    {
        zelvora::TTransazioneDati t(dati);
        // Of the two customers added, only this one is in Torino; the other, in Asti, must be
        // missing from the sheet.
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, URAG, INDI, LOCALITA, PROV, PIVA, CCON, D) values (9002, 9002, "
                       "'Rossi & Figli', 'ROSSI', 'Via Roma 1', 'Torino', 'TO', '01234567890', '3000009002', 0)");
        t.Tr().Execute("insert into CCC (ID_CLI, N, RAG, URAG, LOCALITA, CCON, D) values (9003, 9003, 'Verdi', "
                       "'VERDI', 'Asti', '3000009003', 0)");
        t.Commit();
    }
    zelvora::RegistraFinestreReport();
    zelvora::TAmbienteRecord amb;
    amb.Dati = &dati;
    amb.Avviso = [&](const std::string& s) { risposte->testi.push_back(s); };
    amb.Messaggio = amb.Avviso;
    auto* tabella = new zelvora::TFGrigliaAnagrafica(nullptr, amb, false, {});
    tabella->edFiltro->SetText("torino");
    // The typed filter is applied by calling the handler directly; "torino" finds "Torino"
    // whatever the case.
    tabella->FiltroCambiato();
    ASSERT_EQ(tabella->gRighe->RowCount(), 1);
    const fs::path cartella = azienda.DataRoot() / "esportazioni";
    fs::create_directories(cartella);
    bool esportato = false;
    // Both steps are queued before ShowModal, which returns only when the table closes. The first
    // answers the table, and its click opens the dialog modally, so the second step runs while the
    // first is still under way.
    risposte->passi.push_back([&](TForm&) { tabella->BtnEsporta->Click(); });
    risposte->passi.push_back([&](TForm& m) {
        auto* e = dynamic_cast<zelvora::TFEsportaGriglia*>(&m);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->Modal());
        EXPECT_EQ(e->Caption(), "Esporta griglia");
        EXPECT_EQ(e->cxNome->Caption(), "Tabella clienti");
        ASSERT_NE(ApriFino(*e->cxShell, cartella), nullptr);
        e->cxEsporta->Click();
        // A failed ASSERT inside a lambda leaves only the lambda, so this flag tells the test that
        // the step reached its end.
        esportato = true;
    });
    tabella->ShowModal();
    app.ProcessPosted();
    EXPECT_TRUE(esportato);
    EXPECT_TRUE(risposte->passi.empty());
    EXPECT_EQ(zelvora::IstanzaFinestra("TFEsportaGriglia"), nullptr);
    // The text after << is evaluated only when the check fails, so `testi[0]` is not read from an
    // empty list.
    EXPECT_TRUE(risposte->testi.empty()) << risposte->testi[0];
    const auto celle = zelvora::test::RigheFoglio(cartella / "Tabella clienti.xlsx");
    ASSERT_EQ(celle.size(), 2u);
    EXPECT_EQ(celle[0], "s:Trova|s:N° |s:Cliente|s:Indirizzo|s:CAP|s:Località|s:Provincia|s:Nazione|s:Cod. fiscale|"
                        "s:Partita IVA|s:Agente|s:Pagamento|s:Aliquota iva|s:Valuta|s:Listino|s:Listino alternativo|"
                        "s:Data es. iva|s:N° doc es. iva|s:N° prot es. iva|s:DATA1|s:DATA2|s:NUMERIC1|s:CHAR1|s:CHAR2|"
                        "s:CHAR3|s:Sottoconto|s:MEM1|s:MEM2|s:Note|s:Telefono|s:E-Mail");
    // Cutting at the address leaves the first three cells: the "Trova" mark, the number as a
    // numeric cell and the name.
    EXPECT_EQ(celle[1].substr(0, celle[1].find("|s:Via")), "s:<<<|n:9002|s:Rossi & Figli") << celle[1];
    EXPECT_NE(celle[1].find("|s:Torino|s:TO|"), std::string::npos) << celle[1];
    // The table was created without an owner and outlives ShowModal, so it is deleted here, before
    // the connection it works on is closed.
    delete tabella;
    dati.Close();
}
