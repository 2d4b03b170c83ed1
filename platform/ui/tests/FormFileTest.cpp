/*
 * Exercises the loader that turns form text into live components, and the grid features such text
 * can declare. A test wraps a file name and a text in a TFormText and constructs TProva, whose
 * constructor loads it, so a bad text surfaces as an EFormError thrown out of construction. Good
 * texts are checked through the bound fields, Find and the grid's queries, and fired events
 * through what the handlers leave behind. Bad texts are made by swapping one fragment of a good
 * one and comparing the message, which starts with file and line. Each test sets up a TApplication
 * before its first form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"

using namespace zel::ui;

namespace {

// Apart from ChiaveGiu, which clears the key it is given, the handlers just record their call in
// public members, so a test can tell what ran and with which arguments.
class TProva : public TForm {
public:
    // Loading happens in the constructor body, after the default member initialisers have run.
    // Done any earlier, the nullptr defaults of Ok and Nome would overwrite the pointers the
    // loader had bound.
    TProva(TComponent* owner, const TFormText& text) : TForm(owner) { LoadForm(*this, Classe(text)); }
    static const TWindowClass& Classe(const TFormText& text) {
        // One window class per TFormText object, keyed by its address and not by its content. Map
        // nodes do not move, so a returned reference stays valid while other texts are added.
        static std::map<const TFormText*, TWindowClassOf<TProva>> cls;
        auto [it, fresh] = cls.try_emplace(&text, "TProva", text);
        // Handlers and fields are registered only when the entry is new; later forms on the same
        // TFormText reuse them. The names given here are the ones a form text may use, and each
        // Component must exist in the text with the right class.
        if (fresh)
            it->second.On("FormShow", &TProva::FormShow)
                .On("OkClick", &TProva::OkClick)
                .On("ChiaveGiu", &TProva::ChiaveGiu)
                .On("PulsanteCella", &TProva::PulsanteCella)
                .Component("Ok", &TProva::Ok)
                .Component("Nome", &TProva::Nome);
        return it->second;
    }
    void FormShow() { ++mostrata; }
    void OkClick(TObject* sender) { cliccato = sender; }
    // Zeroing the key tells the caller it was consumed. The signature also differs from
    // FormShow's, which the OnShow = ChiaveGiu error case relies on.
    void ChiaveGiu(Word& key, TShiftState) { key = 0; }
    // Each press: (column's field, row, button, the current record's ID).
    void PulsanteCella(TColumn& c, int row, int button) {
        auto* g = Find<TDBGrid>("Griglia");
        premuti.push_back({c.FieldName, row, button, g->DataSource()->DataSet()->FieldByName("ID").AsInteger()});
    }
    struct Premuto {
        std::string Campo;
        int Riga, Pulsante;
        long long Id;
        // Lets a test compare the whole list of presses in one EXPECT_EQ.
        friend bool operator==(const Premuto&, const Premuto&) = default;
    };
    std::vector<Premuto> premuti;
    TButton* Ok = nullptr;
    TEdit* Nome = nullptr;
    int mostrata = 0;
    TObject* cliccato = nullptr;
};

// The error of a form file once `da` in its text is replaced by `a`; empty when it loads.
std::string ErroreCon(const char* file, std::string testo, std::string_view da, std::string_view a) {
    testo.replace(testo.find(da), da.size(), a);
    // The pointer is taken after the replacement, since replace may move the string's buffer.
    const TFormText errato{file, testo.c_str()};
    try {
        Owned<TProva> f(new TProva(nullptr, errato));
    } catch (const EFormError& e) {
        return e.what();
    }
    return {};
}

const char* const kBuono = R"(// a comment
object Prova: TProva
  Caption = 'Prova ' + 'd''esempio ' + #224
  Width = 300
  Height = 200
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu]
  KeyPreview = True
  OnShow = FormShow
  OnKeyDown = ChiaveGiu
  object Pagine: TPageControl
    Left = 8
    Width = 280
    Height = 150
    object Pag1: TTabSheet
      TabVisible = False
      object LabNome: TLabel
        Caption = 'Nome'
        FocusControl = Nome
      end
      object Nome: TEdit
        Left = 60
        MaxLength = 40
        CharCase = ecUpperCase
        Font.Style = [fsBold]
      end
      object Tipo: TComboBox
        Style = csDropDownList
        Items = ('Uno' 'Due')
      end
    end
  end
  object Ok: TButton
    Caption = 'OK'
    Anchors = [akRight, akBottom]
    OnClick = OkClick
  end
end
)";

}  // namespace

TEST(FormFile, BuildsTheComponentsSetsTheirPropertiesAndBindsHandlersAndFields) {
    TApplication app;
    const TFormText text{"prova.zfm", kBuono};
    Owned<TProva> f(new TProva(nullptr, text));
    EXPECT_EQ(f->Name(), "Prova");
    // A doubled quote inside a string gives one apostrophe, + joins the pieces, and #224 is the
    // character code of à.
    EXPECT_EQ(f->Caption(), "Prova d'esempio à");
    EXPECT_EQ(f->BorderStyle(), bsSingle);
    EXPECT_EQ(f->BorderIcons(), biSystemMenu);
    EXPECT_TRUE(f->KeyPreview());
    ASSERT_NE(f->Ok, nullptr);
    ASSERT_NE(f->Nome, nullptr);
    EXPECT_EQ(f->Ok->Parent(), f.get());
    EXPECT_EQ(f->Ok->Anchors(), akRight | akBottom);
    auto* pagine = f->Find<TPageControl>("Pagine");
    ASSERT_NE(pagine, nullptr);
    ASSERT_EQ(pagine->PageCount(), 1);
    EXPECT_FALSE(pagine->Pages(0)->TabVisible());
    // Nesting in the text decides the parent: Nome sits inside Pag1, so its parent is the page and
    // not the page control.
    EXPECT_EQ(f->Nome->Parent(), pagine->Pages(0));
    EXPECT_EQ(f->Nome->Left(), 60);
    EXPECT_EQ(f->Nome->MaxLength(), 40);
    EXPECT_EQ(f->Nome->CharCase(), ecUpperCase);
    EXPECT_EQ(f->Nome->Font().Style, fsBold);
    // LabNome names Nome before Nome is declared, so this covers a reference to a component
    // further down the text.
    EXPECT_EQ(f->Find<TLabel>("LabNome")->FocusControl(), f->Nome);
    EXPECT_EQ(f->Find<TComboBox>("Tipo")->Items().Items(), (std::vector<std::string>{"Uno", "Due"}));

    f->Ok->Click();
    EXPECT_EQ(f->cliccato, f->Ok);
    // A variable is needed because the handler takes the key by reference and answers through it.
    Word key = VK_F2;
    f->OnKeyDown(f.get(), key, {});
    EXPECT_EQ(key, 0);
    f->Show();
    // Exactly one: loading the form must not have fired OnShow by itself.
    EXPECT_EQ(f->mostrata, 1);
}

TEST(FormFile, AWrongClassPropertyValueHandlerOrFieldFailsWithFileAndLine) {
    struct Caso {
        const char* da, * a;
        const char* errore;
    };
    const Caso casi[] = {
        {"object Ok: TButton", "object Ok: TBottone", "prova.zfm:33: classe sconosciuta: TBottone"},
        {"    MaxLength = 40", "    MaxLenght = 40", "prova.zfm:23: proprietà sconosciuta di TEdit: MaxLenght"},
        {"  KeyPreview = True", "  KeyPreview = Si", "prova.zfm:8: atteso True o False"},
        {"    MaxLength = 40", "    MaxLength = '40'", "prova.zfm:23: atteso un numero intero"},
        {"        CharCase = ecUpperCase", "        CharCase = ecMaiuscolo", "prova.zfm:24: valore non ammesso"},
        {"    OnClick = OkClick", "    OnClick = OkClik", "prova.zfm:36: gestore sconosciuto per OnClick: OkClik"},
        {"  OnShow = FormShow", "  OnShow = ChiaveGiu", "prova.zfm:9: il gestore ChiaveGiu non è adatto all'evento OnShow"},
        {"object Ok: TButton", "object Okay: TButton", "prova.zfm:2: manca il componente Ok"},
        {"object Ok: TButton", "object Ok: TLabel", "prova.zfm:2: il componente Ok non è della classe"},
        {"        FocusControl = Nome", "        FocusControl = Cognome", "prova.zfm:19: componente sconosciuto: Cognome"},
        {"    Caption = 'OK'", "    Caption = 'OK", "prova.zfm:34: stringa non chiusa"},
        {"object Pag1: TTabSheet", "object Pag1: TEdit", "prova.zfm:15: TPageControl non può contenere TEdit"},
        {"object Prova: TProva", "object Prova: TAltra", "prova.zfm:2: la classe del modulo è TProva, non TAltra"},
        {"    MaxLength = 40", "    MaxLength = 99999999999", "prova.zfm:23: numero fuori intervallo"},
        {"    MaxLength = 40", "    MaxLength = 999999999999999999999", "prova.zfm:23: numero fuori intervallo"},
        {"#224", "#1114112", "prova.zfm:3: codice di carattere non valido"},
    };
    TApplication app;
    for (const Caso& c : casi) {
        std::string testo = kBuono;
        const auto at = testo.find(c.da);
        // Stops the test when kBuono no longer contains the fragment, before npos can reach
        // replace.
        ASSERT_NE(at, std::string::npos) << c.da;
        testo.replace(at, std::strlen(c.da), c.a);
        const TFormText text{"prova.zfm", testo.c_str()};
        try {
            Owned<TProva> f(new TProva(nullptr, text));
            ADD_FAILURE() << "loaded: " << c.a;
        } catch (const EFormError& e) {
            // The expected text is only a prefix, so a message may continue past it; the full
            // message is printed on a mismatch.
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(c.errore)), c.errore) << e.what();
            EXPECT_EQ(e.File(), "prova.zfm");
        }
    }
    // A file cut short names its last line.
    const TFormText corto{"corto.zfm", "object Prova: TProva\n  Width = 3\n"};
    EXPECT_THROW(
        try { Owned<TProva> f(new TProva(nullptr, corto)); } catch (const EFormError& e) {
            EXPECT_STREQ(e.what(), "corto.zfm:3: manca 'end' dell'oggetto Prova");
            // Rethrown so that EXPECT_THROW still sees the exception after its message has been
            // checked.
            throw;
        },
        EFormError);
}

TEST(FormFile, CollectionsUnnamedComponentsAndReferencesInTheFilesOrder) {
    TApplication app;
    const char* testo = R"(object Prova: TProva
  object Ok: TButton
  end
  object Nome: TEdit
  end
  object Griglia: TDBGrid
    Columns = <
      item
        FieldName = 'CODICE'
        Title = 'Codice'
        Width = 80
        Alignment = taRightJustify
      end
      item
        FieldName = 'NASCOSTA'
        Visible = False
      end>
  end
  object Azioni: TActionList
    object Salva: TAction
      Caption = 'Salva'
    end
  end
  object Menu: TPopupMenu
    object : TMenuItem
      Caption = '-'
    end
    object Salva1: TMenuItem
      Action = Salva
      Caption = 'Salva il record'
    end
  end
end
)";
    const TFormText text{"collezioni.zfm", testo};
    Owned<TProva> f(new TProva(nullptr, text));
    auto* g = f->Find<TDBGrid>("Griglia");
    ASSERT_EQ(g->ColumnCount(), 2);
    EXPECT_EQ(g->Columns(0).FieldName, "CODICE");
    EXPECT_EQ(g->Columns(0).Title, "Codice");
    EXPECT_EQ(g->Columns(0).Width, 80);
    EXPECT_EQ(g->Columns(0).Alignment, taRightJustify);
    EXPECT_FALSE(g->Columns(1).Visible);
    auto* menu = f->Find<TPopupMenu>("Menu");
    ASSERT_EQ(menu->Items()->Count(), 2);
    // The separator has no name to look up, so it is reached by position.
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "-");
    // The action gave its caption first; the one written after it stays.
    EXPECT_EQ(f->Find<TMenuItem>("Salva1")->Caption(), "Salva il record");

    EXPECT_EQ(ErroreCon("collezioni.zfm", testo, "Width = 80", "Larghezza = 80"),
              "collezioni.zfm:11: proprietà sconosciuta della colonna: Larghezza");
}

// A banded grid as a form file declares it: bands first, each column naming its
// band; a hidden band hides its columns, and the band row follows the columns
// the user shows, hides and moves.
TEST(FormFile, GridCellButtonsReachTheirHandlerByClickAndKeyboardAndAFixedBandStaysLeft) {
    TApplication app;
    const char* testo = R"(object Prova: TProva
  object Ok: TButton
  end
  object Nome: TEdit
  end
  object Griglia: TDBGrid
    OnButtonClick = PulsanteCella
    Bands = <
      item
        Caption = 'Fisse'
        Fixed = True
      end
      item
        Caption = 'Altre'
      end>
    Columns = <
      item
        FieldName = 'ID'
        Band = 0
      end
      item
        Title = 'Copia'
        Buttons = ('<<<-' '->>>')
        Band = 0
      end
      item
        FieldName = 'DES'
        Band = 1
      end>
  end
end
)";
    const TFormText text{"pulsanti.zfm", testo};
    Owned<TProva> f(new TProva(nullptr, text));
    auto* g = f->Find<TDBGrid>("Griglia");
    zel::db::Dataset righe{{{"ID", zel::db::FieldType::Integer}, {"DES", zel::db::FieldType::String, 10}}};
    for (int i = 1; i <= 3; ++i) righe.LoadRow({i, "r" + std::to_string(i)});
    // Puts the cursor on the first record, so the click on the second row has to move it.
    righe.First();
    // Declared after the form and the dataset, so it is destroyed before either of them.
    TDataSource src(f.get());
    src.SetDataSet(&righe);
    g->SetDataSource(&src);
    EXPECT_EQ(g->Columns(1).Buttons, (std::vector<std::string>{"<<<-", "->>>"}));
    EXPECT_EQ(g->CellText(1, 1), "") << "a column of buttons only shows no text";
    using P = TProva::Premuto;

    // A click on the second row's second button: that row becomes current first.
    g->UserButtonClick(1, 1, 1);
    // The arguments are row, column, button, all from zero. Row 1 holds ID 2 because the IDs start
    // at 1, and the field is empty because the Copia column has no FieldName.
    EXPECT_EQ(f->premuti, (std::vector<P>{{"", 1, 1, 2}}));
    g->UserButtonClick(1, 1, 2);  // no such button
    // Row 1, column 0, the ID column. Neither this call nor the one before may reach the handler,
    // so the count stays at one.
    g->UserButtonClick(1, 0, 0);  // a column without buttons
    EXPECT_EQ(f->premuti.size(), 1u);

    // The keyboard: Space presses the selected cell's button, Left/Right step
    // through the cell's buttons before leaving it.
    f->premuti.clear();
    g->SetRow(2);
    // Starts left of the button column, so that Right enters it from the left and lands on button
    // 0.
    g->SetSelectedIndex(0);
    Word k = VK_RIGHT;
    g->KeyDown(k, {});
    EXPECT_EQ(g->SelectedIndex(), 1);
    EXPECT_EQ(g->SelectedButton(), 0);
    k = VK_SPACE;
    g->KeyDown(k, {});
    // The grid clears a key it has used, which is why k is set again before each KeyDown.
    EXPECT_EQ(k, 0);
    k = VK_RIGHT;
    g->KeyDown(k, {});
    EXPECT_EQ(g->SelectedIndex(), 1) << "still in the cell, on its second button";
    k = VK_SPACE;
    g->KeyDown(k, {});
    EXPECT_EQ(f->premuti, (std::vector<P>{{"", 2, 0, 3}, {"", 2, 1, 3}}));
    k = VK_RIGHT;
    g->KeyDown(k, {});
    EXPECT_EQ(g->SelectedIndex(), 2);
    k = VK_SPACE;
    g->KeyDown(k, {});
    EXPECT_EQ(k, VK_SPACE) << "Space on a cell without buttons is not the grid's";
    k = VK_LEFT;
    g->KeyDown(k, {});
    EXPECT_EQ(g->SelectedIndex(), 1);
    EXPECT_EQ(g->SelectedButton(), 1) << "coming back from the right: its last button";

    // The fixed band's columns lead; hidden, nothing stays; not leading, nothing either.
    EXPECT_TRUE(g->Bands(0).Fixed);
    // ID and Copia, the two columns of band 0.
    EXPECT_EQ(g->FixedColumnCount(), 2);
    g->Columns(0).Visible = false;
    // Visible was written directly on the column, so the grid is told of the change here;
    // SetBandVisible below is used without such a call.
    g->ColumnsChanged();
    EXPECT_EQ(g->FixedColumnCount(), 1);
    g->SetBandVisible(0, false);
    EXPECT_EQ(g->FixedColumnCount(), 0);
    g->SetBandVisible(0, true);
    g->MoveColumn(2, 0);
    // DES now comes first and belongs to the band that is not fixed. Copia is shown and fixed but
    // follows it, so the leading run is empty.
    EXPECT_EQ(g->FixedColumnCount(), 0) << "only a leading run of fixed columns stays";

    // A single string is not taken as a list of one: the parentheses are required.
    EXPECT_EQ(ErroreCon("pulsanti.zfm", testo, "('<<<-' '->>>')", "'<<<-'"),
              "pulsanti.zfm:23: attesa una lista ('..' '..')");
}

TEST(FormFile, BandedGridDeclaresBandsAndTheirColumns) {
    TApplication app;
    const char* testo = R"(object Prova: TProva
  object Ok: TButton
  end
  object Nome: TEdit
  end
  object Griglia: TDBGrid
    Bands = <
      item
        Caption = 'Anno precedente'
      end
      item
        Caption = 'Anno in corso'
      end
      item
        Caption = 'Differenze'
        Visible = False
      end>
    Columns = <
      item
        FieldName = 'ID'
      end
      item
        FieldName = 'LOTTO_A1'
        Band = 0
      end
      item
        FieldName = 'DATA_A1'
        Band = 0
      end
      item
        FieldName = 'LOTTO'
        Band = 1
      end
      item
        FieldName = 'D_LOTTO'
        Band = 2
      end>
  end
end
)";
    const TFormText text{"bande.zfm", testo};
    Owned<TProva> f(new TProva(nullptr, text));
    auto* g = f->Find<TDBGrid>("Griglia");
    ASSERT_EQ(g->BandCount(), 3);
    EXPECT_EQ(g->Bands(0).Caption, "Anno precedente");
    EXPECT_FALSE(g->Bands(2).Visible);
    EXPECT_EQ(g->BandOf("DATA_A1"), 0);
    // A column that declares no Band reports -1.
    EXPECT_EQ(g->BandOf("ID"), -1);
    EXPECT_TRUE(g->Columns(4).Visible) << "the column keeps its own visibility";
    EXPECT_FALSE(g->ColumnShown(4)) << "its band hides it";
    using S = TBandSpan;
    // Each span is band, first position, number of columns. ID has no band and gets no span, so
    // band 0 starts at position 1 with two columns and band 1 follows at 3.
    EXPECT_EQ(g->BandSpans(), (std::vector<S>{{0, 1, 2}, {1, 3, 1}}));
    // Five columns less the one hidden by its band.
    EXPECT_EQ(g->VisibleWidths(0).size(), 4u);
    EXPECT_EQ(g->ChooserColumns(), (std::vector<int>{0, 1, 2, 3})) << "the hidden band's columns are not offered";

    g->SetBandVisible(2, true);
    EXPECT_TRUE(g->ColumnShown(4));
    EXPECT_EQ(g->BandSpans(), (std::vector<S>{{0, 1, 2}, {1, 3, 1}, {2, 4, 1}}));
    // A hidden column leaves its band; a column moved into another band splits it.
    g->Columns(1).Visible = false;
    g->ColumnsChanged();
    // Positions count shown columns only: with LOTTO_A1 hidden, DATA_A1 moves up to 1, LOTTO to 2
    // and D_LOTTO to 3.
    EXPECT_EQ(g->BandSpans(), (std::vector<S>{{0, 1, 1}, {1, 2, 1}, {2, 3, 1}}));
    g->Columns(1).Visible = true;
    g->MoveColumn(3, 2);  // LOTTO between LOTTO_A1 and DATA_A1
    // The order is now ID, LOTTO_A1, LOTTO, DATA_A1, D_LOTTO, so band 0 yields two spans of one
    // column, at 1 and 3.
    EXPECT_EQ(g->BandSpans(), (std::vector<S>{{0, 1, 1}, {1, 2, 1}, {0, 3, 1}, {2, 4, 1}}));
    EXPECT_EQ(g->BandOf("LOTTO"), 1) << "a column keeps its band where it goes";

    // Three bands are declared, so 2 is the highest valid index and 3 is the first to be refused.
    EXPECT_EQ(ErroreCon("bande.zfm", testo, "Band = 2", "Band = 3"), "bande.zfm:36: banda inesistente: 3");
}
