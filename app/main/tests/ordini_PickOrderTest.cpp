// The commands of the order files and of the pick-order package on an installed
// program started unattended: Vendite's "Gestione ordini clienti" and the sales
// editor's "Importa ordine" open their windows, and "Pick Order" packs the open
// company's own record and items. None answers "non registrata".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/U_DatiAzienda.h"
#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_PickOrder.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "platform/db/Connection.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Transaction.h"
#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// Seeds one category, item and price, then drives the commands from the callback that runs at the
// main window. What the export wrote is examined only after the program has ended, by unpacking
// the archive and reading its database.
TEST(OrdiniNelProgramma, TheOrderCommandsOpenAndPickOrderPacksTheOpenCompany) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    zel::testing::TempDir dir, condivisioni, uscita;
    const fs::path db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    {
        // The block closes this connection before the program starts, and the commit makes the
        // rows visible to the program's own connection.
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        // Each row refers to the one before it: item 9901 belongs to category 901, and the price
        // row points to item 9901.
        for (const char* s : {"INSERT INTO CAT (ID_CAT, PADRE) VALUES (901, -1)",
                              "INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_CAT, ID_M, ID_PADRE, D) "
                              "VALUES (9901, 9901, 'PK1', '99001', 'Articolo pick', 901, 1, -1, 0)",
                              "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (99901, 1, 9901, 7.25)"})
            tr.Execute(s);
        tr.Commit();
    }
    // Kept here as well as in the options: the options are moved into the run, and the recorded
    // texts are read afterwards.
    auto utente = std::make_shared<prova::UtenteOk>();
    std::vector<std::string> messaggi;
    TOpzioniProgramma o;
    o.Servizio = std::make_shared<prova::ServizioFinto>();
    o.Worker = std::make_shared<prova::WorkerFinto>();
    o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
    o.Risposte = utente;
    // An ASSERT inside the callback returns only from the callback, so the exit code alone can't
    // tell whether the steps got to the end. This flag can.
    bool fatto = false;
    o.AllaFine = [&](TAvvioDati& dati, TFormMain& main) {
        // The temporary object lives for this statement only, so the name is set before the export
        // begins. It has to come back as RAG in the exported AZ table.
        TDatiAzienda(TAmbienteDati{&dati.Dati, main.VarGlob(), {}, {}}, cdCorrente).SetRAG_SOC("Ditta Pick");
        ASSERT_NE(main.Azione("GestioneOrdini"), nullptr);
        EXPECT_TRUE(main.Azione("GestioneOrdini")->Visible());
        main.Azione("GestioneOrdini")->Execute();
        EXPECT_NE(IstanzaFinestra("TFGestioneOrdini"), nullptr);
        main.ApriFinestraNew("FDocumentiAccompagnatori");
        // Windows are opened by a name without the leading T but looked up by the full class name.
        auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"));
        ASSERT_NE(editor, nullptr);
        editor->BtnImportaOrdine->Click();
        EXPECT_NE(IstanzaFinestra("TFTarsinoImportaOrdini"), nullptr);

        main.Azione("PickOrder")->Execute();
        auto* f = dynamic_cast<TFPickOrder*>(IstanzaFinestra("TFPickOrder"));
        ASSERT_NE(f, nullptr);
        // The row is found by its key, since other categories may precede it. The index in
        // Categorie is also the row in the list box.
        for (std::size_t i = 0; i < f->Categorie().size(); ++i)
            if (f->Categorie()[i].ID_CAT == 901) f->lbCategorie->UserToggle(static_cast<int>(i));
        f->rgTipoEsportazione->SetItemIndex(4);
        f->DirSalvataggio->SetText(uscita.Path().string());
        f->cxEsporta->Click();
        fatto = true;
    };
    EXPECT_EQ(prova::EseguiProgrammaDiProva(std::move(o)), 0);
    ::unsetenv("ZELVORA_DIR");
    // Checked before the archive is touched: without a complete run there would be no export to
    // read.
    ASSERT_TRUE(fatto);
    // Texts reach the test by two routes, the modal windows answered by utente and the message
    // sink, so both are joined before the search.
    std::vector<std::string> tutti = utente->testi;
    tutti.insert(tutti.end(), messaggi.begin(), messaggi.end());
    for (const std::string& t : tutti) EXPECT_EQ(t.find("non registrata"), std::string::npos) << t;
    EXPECT_NE(std::find(utente->testi.begin(), utente->testi.end(), "Fatto"), utente->testi.end());

    const fs::path zip = uscita.Path() / "Completo.zip";
    // unzip -t reads every entry and verifies its checksum, so a damaged archive stops the test
    // here.
    ASSERT_EQ(zel::os::Run({"unzip", "-t", zip.string()}).exitCode, 0);
    const fs::path copia = uscita.Path() / "letto.db";
    // SQLite needs a real file, so the entry's bytes go from unzip's output to disk. Binary mode
    // keeps them unchanged, and the temporary stream closes at the end of the statement, so the
    // file is complete when it is opened.
    std::ofstream(copia, std::ios::binary) << zel::os::Run({"unzip", "-p", zip.string(), "sqZELVORA.db"}).stdoutText;
    zel::db::SqliteDatabase s(copia.string(), zel::db::SqliteOpen::ReadOnly);
    zel::db::SqliteStatement az(s, "SELECT RAG FROM AZ");
    ASSERT_TRUE(az.Step());
    EXPECT_EQ(az.GetString(0), "Ditta Pick");
    zel::db::SqliteStatement aaa(s, "SELECT ID_AAA FROM AAA");
    // The query has no ordering: an item that the table returns ahead of 9901 would fail the
    // check.
    ASSERT_TRUE(aaa.Step());
    EXPECT_EQ(aaa.GetInt(0), 9901);
}

}  // namespace
