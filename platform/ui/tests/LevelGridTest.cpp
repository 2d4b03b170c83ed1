// The two-level grid as a form file declares it, over a master and a detail
// dataset: each master's own rows, formatted, totalled per master, opened and
// closed by key, kept across reloads, styled per level.
#include <gtest/gtest.h>

#include <map>

#include "platform/ui/FormFile.h"
#include "platform/ui/LevelGrid.h"

using namespace zel::ui;
namespace db = zel::db;

namespace {

// The constructor loads the form at once, so the grid pointer and the event are already bound when
// a test receives the object.
class TLivelli : public TForm {
public:
    TLivelli(TComponent* owner, const TFormText& text) : TForm(owner) { LoadForm(*this, Classe(text)); }
    // Keeps one window class per form text, keyed by the address of the text and not by its file
    // name, because the refusal test loads a second text that is also called livelli.zfm. The
    // handler and the component are registered only when the entry is new. Map nodes do not move,
    // so a returned reference stays valid when another class is added.
    static const TWindowClass& Classe(const TFormText& text) {
        static std::map<const TFormText*, TWindowClassOf<TLivelli>> cls;
        auto [it, fresh] = cls.try_emplace(&text, "TLivelli", text);
        if (fresh) it->second.On("Aperte", &TLivelli::Aperte).Component("Griglia", &TLivelli::Griglia);
        return it->second;
    }
    void Aperte() { ++aperte; }
    TDBLevelGrid* Griglia = nullptr;
    int aperte = 0;
};

const char* const kForm = R"(object Livelli: TLivelli
  object DsTeste: TDataSource
  end
  object DsRighe: TDataSource
  end
  object Griglia: TDBLevelGrid
    DataSource = DsTeste
    DetailSource = DsRighe
    KeyField = 'ID_DOC'
    DetailKeyField = 'ID_DOC'
    DetailFooterVisible = True
    OnExpandedChanged = Aperte
    Columns = <
      item
        FieldName = 'NUMDOC'
        Title = 'Numero'
      end
      item
        FieldName = 'CLIENTE'
        Title = 'Cliente'
        Width = 200
      end>
    DetailColumns = <
      item
        FieldName = 'DES'
        Title = 'Descrizione'
      end
      item
        FieldName = 'QUANTITA'
        Title = 'Q.tà'
        DisplayFormat = '#.##'
        Summary = skSum
      end
      item
        FieldName = 'IMPORTO'
        Title = 'Importo'
        DisplayFormat = '#,#0.00'
        Summary = skSum
        Alignment = taRightJustify
      end>
  end
end
)";

class LevelGrid : public ::testing::Test {
protected:
    // The rows of document 1 lie on both sides of the row of document 2, and document 3 has none,
    // so the grid has to select by key and cope with an empty master. The datasets are attached
    // after the form is loaded.
    void SetUp() override {
        teste.LoadRow({1, 120, "Rossi"});
        teste.LoadRow({2, 121, ""});
        teste.LoadRow({3, 122, "Verdi"});
        for (const auto& [doc, des, q, imp] : std::vector<std::tuple<int, const char*, const char*, const char*>>{
                 {1, "Vite", "2", "1000.5"}, {2, "Dado", "1.5", "3"}, {1, "Rondella", "0.25", "2.25"}})
            righe.LoadRow({doc, des, zel::Currency::Parse(q), zel::Currency::Parse(imp)});
        // Null quantity and amount: the cells must be blank and the totals of document 1
        // unchanged.
        righe.LoadRow({1, "Buono", nullptr, nullptr});
        teste.First();
        righe.First();
        f.reset(new TLivelli(nullptr, text));
        f->Find<TDataSource>("DsTeste")->SetDataSet(&teste);
        f->Find<TDataSource>("DsRighe")->SetDataSet(&righe);
        g = f->Griglia;
    }
    TApplication app;
    db::Dataset teste{{{"ID_DOC", db::FieldType::Integer}, {"NUMDOC", db::FieldType::Integer},
                       {"CLIENTE", db::FieldType::String, 50}}};
    db::Dataset righe{{{"ID_DOC", db::FieldType::Integer}, {"DES", db::FieldType::String, 50},
                       {"QUANTITA", db::FieldType::Numeric, 0, 4}, {"IMPORTO", db::FieldType::Numeric, 0, 4}}};
    const TFormText text{"livelli.zfm", kForm};
    // Declared after the application, the datasets and the text, so it is destroyed before them.
    // The plain pointer g leads into this form and must not be used once f is reset.
    Owned<TLivelli> f;
    TDBLevelGrid* g = nullptr;
};

}  // namespace

TEST_F(LevelGrid, EachMasterShowsItsOwnRowsFormattedWithTheirTotals) {
    ASSERT_EQ(g->ColumnCount(glMaster), 2);
    ASSERT_EQ(g->ColumnCount(glDetail), 3);
    EXPECT_EQ(g->Columns(glMaster, 1).Width, 200);
    EXPECT_EQ(g->Columns(glDetail, 2).Alignment, taRightJustify);
    ASSERT_EQ(g->MasterCount(), 3);
    EXPECT_EQ(g->MasterText(0, 0), "120");
    EXPECT_EQ(g->MasterText(2, 1), "Verdi");
    // The rows whose link holds the master's key, in the detail's order.
    ASSERT_EQ(g->DetailCount(0), 3);
    EXPECT_EQ(g->DetailText(0, 1, 0), "Rondella");
    EXPECT_EQ(g->DetailText(0, 0, 2), "1.000,50");
    // The format '#.##' demands no digit before the separator, so 0.25 gives ",25" and not "0,25".
    EXPECT_EQ(g->DetailText(0, 1, 1), ",25");
    EXPECT_EQ(g->DetailText(0, 2, 2), "") << "a NULL stays blank";
    EXPECT_EQ(g->DetailCount(2), 0);
    // Totals per master, over its rows only, in the column's format; none without a summary.
    EXPECT_EQ(g->FooterText(0, 2), "1.002,75");
    // 2 + 0.25 = 2.25; the row with the null quantity adds nothing.
    EXPECT_EQ(g->FooterText(0, 1), "2,25");
    EXPECT_EQ(g->FooterText(1, 2), "3,00");
    // A master without rows has an empty total, not "0,00".
    EXPECT_EQ(g->FooterText(2, 2), "");
    EXPECT_EQ(g->FooterText(0, 0), "");
    // A row added to a master counts at once.
    righe.AppendRecord({2, "Bullone", zel::Currency::Parse("1"), zel::Currency::Parse("7")});
    EXPECT_EQ(g->DetailCount(1), 2);
    EXPECT_EQ(g->FooterText(1, 2), "10,00");

    // The master the user picks is the master dataset's row.
    g->SetFocusedMaster(2);
    // RecNo counts from 1 and the grid's masters from 0, so master 2 is record 3.
    EXPECT_EQ(teste.RecNo(), 3);
    teste.First();
    EXPECT_EQ(g->FocusedMaster(), 0);

    // Styles asked per level on the cell's own row.
    g->OnGetContentStyle = [](TGridLevelKind level, const db::Dataset& r, const TColumn& c, TCellStyle& s) {
        if (level == glMaster && c.FieldName == "CLIENTE" && r.FieldByName("CLIENTE").AsString().empty()) s.Color = clRed;
        if (level == glDetail && r.FieldByName("DES").AsString() == "Rondella") s.Bold = true;
    };
    // The arguments are level, master, detail row and column; a master cell passes -1 as its
    // detail row. Master 1 is the one loaded with an empty CLIENTE.
    EXPECT_EQ(g->CellStyle(glMaster, 1, -1, 1).Color, clRed);
    EXPECT_EQ(g->CellStyle(glMaster, 0, -1, 1).Color, clNone);
    EXPECT_EQ(g->CellStyle(glMaster, 1, -1, 0).Color, clNone);
    EXPECT_TRUE(g->CellStyle(glDetail, 0, 1, 0).Bold);
    EXPECT_FALSE(g->CellStyle(glDetail, 0, 0, 0).Bold);
}

TEST_F(LevelGrid, OpenMastersAreKeptByKeyAcrossReloadsAndAWrongColumnIsRefused) {
    g->FullExpand();
    EXPECT_EQ(f->aperte, 3);
    EXPECT_TRUE(g->Expanded(0) && g->Expanded(1) && g->Expanded(2));
    g->SetExpanded(1, false);
    g->SetExpanded(1, false);  // already closed: nothing to tell
    // Three openings and one closing make four calls; the repeated closing adds none.
    EXPECT_EQ(f->aperte, 4);
    // Read again without the first document: the others keep their state by key.
    teste.EmptyDataSet();
    teste.LoadRow({2, 121, ""});
    teste.LoadRow({3, 122, "Verdi"});
    teste.First();
    // Row 0 is now document 2, which was closed, and row 1 is document 3, still open. State kept
    // by position would give the opposite answers.
    EXPECT_FALSE(g->Expanded(0));
    EXPECT_TRUE(g->Expanded(1));
    teste.LoadRow({1, 120, "Rossi"});
    // Document 1 comes back as the third row and is open again, so its key was remembered while
    // the row was gone.
    EXPECT_TRUE(g->Expanded(2));
    g->FullCollapse();
    EXPECT_FALSE(g->Expanded(1));

    std::string sbagliato = kForm;
    // The 15 characters are the length of "Summary = skSum". Only the first occurrence changes,
    // the one in the QUANTITA column.
    sbagliato.replace(sbagliato.find("Summary = skSum"), 15, "Summary = skMedia");
    const TFormText errato{"livelli.zfm", sbagliato.c_str()};
    try {
        // Loading happens in the constructor, so the refusal must come from here; the next line is
        // reached only if the wrong value was accepted.
        Owned<TLivelli> g2(new TLivelli(nullptr, errato));
        ADD_FAILURE();
    } catch (const EFormError& e) {
        EXPECT_STREQ(e.what(), "livelli.zfm:32: valore non ammesso: skMedia");
    }
}
