// The distributor's XML price list reached as the user reaches it: a file
// dropped on the item card opens its importer, which writes the items and keeps
// its defaults in brevi.ini.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FBREVI.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/ini/IniFile.h"

using namespace zel::ui;

namespace {

// Drives the import of an XML price list from the file dropped on the item card to the rows in the
// database and the saved defaults. SetUp makes the test company's data folder the program folder
// and seeds a supplier and a default list; the tests write their files into that same folder. One
// test imports an article and reopens the importer to see the default come back, the other checks
// that a refused file leaves the items as they were.
class ListinoBreviFinestra : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        root = azienda.DataRoot().string();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        // The flag is cleared on every list first, so list 1 ends up as the only default whatever
        // the template company holds. The second statement works whether or not row 1 exists.
        Esegui(0, {"UPDATE NOME_LISTINI SET PREDEFINITO = 0",
                   "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (1, 'L1', 1) "
                   "MATCHING (ID_LISTINO)",
                   "INSERT INTO FORN (ID_FOR, RAG, D) VALUES (181, 'Distributore', 0)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        // The variable belongs to the whole process and would reach later tests if left set. It is
        // removed only after the base class has torn down.
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    std::string Scrivi(const std::string& nome, const std::string& testo) {
        const std::string p = root + "/" + nome;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is handed out.
        std::ofstream(p, std::ios::binary) << testo;
        return p;
    }
    zelvora::TFArticoli* Scheda() {
        auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
        ed->Show();
        return ed;
    }
    // Looked up by name at each call because the window is freed after a successful import; null
    // means that it is not open.
    static zelvora::TFBREVI* Importatore() {
        return dynamic_cast<zelvora::TFBREVI*>(zelvora::IstanzaFinestra("TFBREVI"));
    }
    std::string root;
};

// There is no XML declaration, so the refusal test can put a DOCTYPE in front of this text.
const char* kUno =
    "<listino><articoli><articolo><codice>NB-1</codice><descrizione>Portatile</descrizione>"
    "<produttore>Acme</produttore><categoria_merceologica_primaria>Informatica</categoria_merceologica_primaria>"
    "<categoria_merceologica_secondaria>Notebook</categoria_merceologica_secondaria>"
    "<prezzo_netto>450.50</prezzo_netto></articolo></articoli></listino>";

TEST_F(ListinoBreviFinestra, ADroppedListIsImportedAndTheDefaultsKept) {
    zelvora::TFArticoli* ed = Scheda();
    // Both files hold the same list as the one accepted below, so the name alone decides: the
    // prefix must be brvlist_ in lower case.
    ed->DropFiles({Scrivi("BRVLIST_15032021.xml", kUno), Scrivi("note.xml", kUno)});
    EXPECT_EQ(Importatore(), nullptr) << "neither name opens the importer";

    const std::string file = Scrivi("brvlist_15032021.xml", kUno);
    ed->DropFiles({file});
    zelvora::TFBREVI* f = Importatore();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->btnApriFile->Visible());
    EXPECT_EQ(f->File(), file);
    // The digits in the file name read as day, month, year: 15032021 is 15 March 2021.
    EXPECT_EQ(f->DataListino(), zel::EncodeDate(2021, 3, 15));
    f->DsValori->DataSet()->FieldByName("ID_FOR").SetValue(181);
    // Read before the import, because the new item must take this number and the counter may have
    // moved afterwards.
    const std::string n = Valore(0, "SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'");

    f->cxImporta->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_EQ(messaggi[0], "Articoli Brevi\r\nImportati: 1\r\nAggiornati: 0");
    app.ProcessMessages();
    EXPECT_EQ(Importatore(), nullptr) << "closed and freed after the run";
    EXPECT_EQ(Valore(0, "SELECT FOR_PRE || '|' || DES || '|' || N FROM AAA WHERE CODA = 'NB-1'"),
              "181|Portatile|" + n);
    // The XML carries no date, so the year can only come from the file name.
    EXPECT_EQ(Valore(0, "SELECT EXTRACT(YEAR FROM DATA1) FROM AAA WHERE CODA = 'NB-1'"), "2021");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM LISTINI_AAA L JOIN AAA A ON A.ID_AAA = L.ID_AAA WHERE A.CODA = 'NB-1'"),
              "1");
    EXPECT_EQ(zel::ini::TIniFile(zelvora::TFBREVI::FileImpostazioni()).ReadInteger("Default", "ID_BREVI", 0), 181);

    // The first importer is gone, so a supplier of 181 in the new one cannot be left over from its
    // dataset.
    ed->DropFiles({file});
    ASSERT_NE(Importatore(), nullptr);
    EXPECT_EQ(Importatore()->DsValori->DataSet()->FieldByName("ID_FOR").AsInteger(), 181) << "read back from brevi.ini";
    Importatore()->Close();
}

TEST_F(ListinoBreviFinestra, ARefusedFileWritesNothing) {
    const std::string conta = Valore(0, "SELECT COUNT(*) FROM AAA");
    // The name has the right prefix, so the importer opens and the refusal comes only at the
    // import click. The article after the DOCTYPE is the one the other test imports, so its data
    // is not the cause.
    Scheda()->DropFiles({Scrivi("brvlist_x.xml", std::string("<!DOCTYPE l SYSTEM \"http://127.0.0.1:9/x.dtd\">") + kUno)});
    ASSERT_NE(Importatore(), nullptr);
    Importatore()->cxImporta->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("Nessun articolo è stato scritto."), std::string::npos) << avvisi[0];
    EXPECT_TRUE(messaggi.empty());
    // Unlike after a successful run, the window stays, so the test has to close it itself.
    EXPECT_NE(Importatore(), nullptr) << "left open";
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM AAA"), conta);
    Importatore()->Close();
}

}  // namespace
