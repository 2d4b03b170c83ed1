// The item card's variants page on a copy of the template company: the stock
// matrix (a column per size, "Altro" only with several third attributes, colour
// cells), the child of the focused cell with its prices, each edit written at once.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

class SchedaVarianti : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // Items at the template's 22 % (7).
        Esegui(0, {"UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (1, 'Ufficiale', -1) MATCHING (ID_LISTINO)",
                   "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (701, 'S')",
                   "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (702, 'M')",
                   "INSERT INTO COLORI (ID_COLORI, COLORE, COD_COLORE) VALUES (701, 'Rosso', 255)",
                   "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (702, 'Blu')",
                   "INSERT INTO ALTRO (ID_ALTRO, ALTRO) VALUES (701, 'Lana')",
                   "INSERT INTO ALTRO (ID_ALTRO, ALTRO) VALUES (702, 'Cotone')",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_IVA, D) VALUES (20, 20, 'Maglia', 1, 0, 7, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_IVA, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
                   "VALUES (21, 21, 'Maglia', 1, 20, 7, 701, 701, 701, 10, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_IVA, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
                   "VALUES (22, 22, 'Maglia', 1, 20, 7, 702, 701, 702, 0)",
                   // Without a size: no column brings it, so no cell.
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_IVA, ID_COLORI, ID_ALTRO, D) "
                   "VALUES (23, 23, 'Maglia', 1, 20, 7, 702, 701, 0)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (7001, 21, 1, 15)"});
        Ambiente(messaggi);
    }
    std::vector<std::string> Titoli(TDBGrid& g) {
        std::vector<std::string> v;
        for (int c = 0; c < g.ColumnCount(); ++c) v.push_back(g.Columns(c).TitleCaption());
        return v;
    }
};

TEST_F(SchedaVarianti, TheMatrixOpensTheFocusedChildWhosePricesAndCodesAreWrittenAtOnce) {
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(20);
    TDBGrid& m = *ed->GrigliaMatrice;
    EXPECT_EQ(Titoli(m), (std::vector<std::string>{"Colori", "Altro", "S", "M"}));
    ASSERT_EQ(m.RowCount(), 3);
    std::vector<std::string> righe;
    for (int r = 0; r < 3; ++r) righe.push_back(m.CellText(r, 0) + "/" + m.CellText(r, 1) + "/" + m.CellText(r, 2) + "/" + m.CellText(r, 3));
    EXPECT_EQ(righe, (std::vector<std::string>{"Rosso/Lana/0,00/", "Rosso/Cotone//0,00", "Blu/Lana//"}));
    // The colour's code paints its name and its children's cells, not an empty cell.
    EXPECT_EQ(m.CellStyle(0, 0).Color, 255);
    EXPECT_EQ(m.CellStyle(0, 2).Color, 255);
    EXPECT_EQ(m.CellStyle(0, 3).Color, clNone);

    // Size S of the red wool: the child opens under the matrix with its price row.
    m.UserCellClick(0, 2);
    EXPECT_EQ(ed->FID_FIGLIO, 21);
    EXPECT_EQ(ed->LabFiglio->Caption(), "S - Rosso - Lana");
    zel::db::Dataset& prezzi = *ed->DsListiniColori->DataSet();
    ASSERT_EQ(prezzi.RecordCount(), 1);
    EXPECT_EQ(prezzi.FieldByName("ListinoIvato").AsCurrency(), zel::Currency::Parse("18.30"));
    EXPECT_EQ(prezzi.FieldByName("RS").AsCurrency(), zel::Currency::FromInt(50));
    // A new purchase price is written and the markup follows it.
    zel::db::Dataset& figlio = *ed->DsFigli->DataSet();
    figlio.Edit();
    figlio.FieldByName("ACQ").SetValue(zel::Currency::FromInt(12));
    figlio.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) FROM AAA WHERE ID_AAA = 21"), "12");
    EXPECT_EQ(prezzi.FieldByName("RS").AsCurrency(), zel::Currency::FromInt(25));
    // A new price: written, VAT-inclusive and markup shown.
    prezzi.Edit();
    prezzi.FieldByName("LISTINO").SetValue(zel::Currency::FromInt(20));
    prezzi.Post();
    EXPECT_EQ(Valore(0, "SELECT CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_LAAA = 7001"), "20");
    EXPECT_EQ(prezzi.FieldByName("ListinoIvato").AsCurrency(), zel::Currency::Parse("24.40"));
    EXPECT_EQ(prezzi.FieldByName("RS").AsCurrency(), zel::Currency::Parse("66.67"));
    // The barcode button: the child's own automatic EAN-13, written at once.
    ed->BtnEanFiglio->Click();
    const std::string ean = Valore(0, "SELECT CODN FROM AAA WHERE ID_AAA = 21");
    EXPECT_EQ(ean.size(), 13u) << ean;
    EXPECT_EQ(figlio.FieldByName("CODN").AsString(), ean);
    EXPECT_NE(ean, Valore(0, "SELECT COALESCE(CODN, '') FROM AAA WHERE ID_AAA = 20"));
    // An empty cell opens nothing.
    m.UserCellClick(0, 3);
    EXPECT_EQ(ed->FID_FIGLIO, 0);
    EXPECT_EQ(ed->DsFigli->DataSet()->RecordCount(), 0);

    // "X" asks, then marks the child deleted at once: the table drops it, the matrix keeps its cell.
    m.UserCellClick(1, 3);
    ASSERT_EQ(ed->FID_FIGLIO, 22);
    const int righeTabella = ed->TabellaVarianti->RowCount();
    ed->gColoriTable->UserCellClick(0, 0);
    EXPECT_EQ(domande.back(), "cancellare la variante selezionata ?");
    EXPECT_EQ(Valore(0, "SELECT D FROM AAA WHERE ID_AAA = 22"), "1");
    EXPECT_EQ(ed->TabellaVarianti->RowCount(), righeTabella - 1);
    EXPECT_EQ(m.CellText(1, 3), "0,00");
    // Saving the item keeps what the child grid wrote.
    ed->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) || '/' || D FROM AAA WHERE ID_AAA = 21"), "12/0");
    EXPECT_EQ(Valore(0, "SELECT D FROM AAA WHERE ID_AAA = 22"), "1");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// A child without price rows: entering its price grid after editing it writes the
// edit and appends a first row for the default list, written when posted; hiding
// the page closes the child.
TEST_F(SchedaVarianti, AChildWithoutPricesGetsAFirstRowAndHidingThePageClosesIt) {
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(20);
    ed->Pagine->SetActivePage(ed->PagVarianti);
    ed->GrigliaMatrice->UserCellClick(1, 3);
    ASSERT_EQ(ed->FID_FIGLIO, 22);
    zel::db::Dataset& figlio = *ed->DsFigli->DataSet();
    zel::db::Dataset& prezzi = *ed->DsListiniColori->DataSet();
    ASSERT_EQ(prezzi.RecordCount(), 0);
    // Entering without an edit of the child appends nothing.
    ed->SetActiveControl(ed->gListiniColori);
    EXPECT_EQ(prezzi.State(), zel::db::DataSetState::Browse);
    ed->SetActiveControl(ed->gColoriTable);
    figlio.Edit();
    figlio.FieldByName("ACQ").SetValue(zel::Currency::FromInt(10));
    ed->SetActiveControl(ed->gListiniColori);
    EXPECT_EQ(Valore(0, "SELECT CAST(ACQ AS INTEGER) FROM AAA WHERE ID_AAA = 22"), "10");
    ASSERT_EQ(prezzi.State(), zel::db::DataSetState::Insert);
    const std::string lista = Valore(0, "SELECT FIRST 1 ID_LISTINO || '/' || LISTINO FROM NOME_LISTINI "
                                        "ORDER BY CASE WHEN PREDEFINITO = 1 THEN 0 ELSE 1 END, ID_LISTINO");
    EXPECT_EQ(lista.substr(lista.find('/') + 1), prezzi.FieldByName("NOME").AsString());
    prezzi.FieldByName("LISTINO").SetValue(zel::Currency::FromInt(15));
    prezzi.Post();
    EXPECT_EQ(Valore(0, "SELECT ID_LISTINO || '/' || CAST(LISTINO AS INTEGER) FROM LISTINI_AAA WHERE ID_AAA = 22"),
              lista.substr(0, lista.find('/')) + "/15");
    EXPECT_EQ(prezzi.FieldByName("ID_LAAA").AsString(), Valore(0, "SELECT ID_LAAA FROM LISTINI_AAA WHERE ID_AAA = 22"));
    EXPECT_EQ(prezzi.FieldByName("ListinoIvato").AsCurrency(), zel::Currency::Parse("18.30"));
    EXPECT_EQ(prezzi.FieldByName("RS").AsCurrency(), zel::Currency::FromInt(50));
    // Once it has a row, entering again after an edit appends no other.
    ed->SetActiveControl(ed->gColoriTable);
    figlio.Edit();
    figlio.FieldByName("CODA").SetValue(std::string("m22"));
    ed->SetActiveControl(ed->gListiniColori);
    EXPECT_EQ(prezzi.State(), zel::db::DataSetState::Browse);
    EXPECT_EQ(prezzi.RecordCount(), 1);
    EXPECT_EQ(Valore(0, "SELECT CODA FROM AAA WHERE ID_AAA = 22"), "M22");

    // Another page: the child is closed.
    ed->Pagine->SetActivePage(ed->PagMagazzino);
    EXPECT_EQ(ed->FID_FIGLIO, 0);
    EXPECT_EQ(figlio.RecordCount(), 0);
    EXPECT_EQ(prezzi.RecordCount(), 0);
    EXPECT_EQ(ed->LabFiglio->Caption(), "");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// One third attribute: no "Altro" column.
TEST_F(SchedaVarianti, OneThirdAttributeShowsNoAltroColumn) {
    Esegui(0, {"UPDATE AAA SET ID_ALTRO = 701 WHERE ID_PADRE = 20"});
    auto* ed = dynamic_cast<zelvora::TFArticoli*>(zelvora::CreaFinestraUnaVolta("TFArticoli"));
    ed->Show();
    ed->Mostra(20);
    EXPECT_EQ(Titoli(*ed->GrigliaMatrice), (std::vector<std::string>{"Colori", "S", "M"}));
}

}  // namespace
