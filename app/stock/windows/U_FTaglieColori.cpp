/*
 * Builds a grid of colours by sizes and turns its ticked cells into child items of FID_AAA. The
 * check lists are loaded by CaricaListe and CaricaTaglie; cxMatriceClick then copies the ticked
 * choices into caselle_, taglieMatrice_ and matrice_, and from there on the cells depend on those
 * copies, not on the lists. Each cell is a string of 0 and 1, one character per entry of caselle_.
 * ScegliCella shows the focused cell in the boxes of cxCella, CellaClickCheck writes the boxes
 * back, and cxArticoliClick reads all cells to generate the items.
 */
#include "app/stock/windows/U_FTaglieColori.h"

#include <algorithm>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FTaglieColori)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFTaglieColori::Classe), true);

// Keeps the list in the order of the vector, so that a box's index is also the index of its value;
// the loops in cxMatriceClick rely on this.
void Riempi(TCheckListBox* l, const std::vector<TValoreVariante>& v) {
    l->Items().Clear();
    for (const TValoreVariante& x : v) l->Items().Add(x.Nome);
}
// Names the matrix field of a size after its ID, so size 12 is stored in field T12.
std::string Campo(int ID_TAGLIA) { return std::string(1, 'T').append(std::to_string(ID_TAGLIA)); }
}  // namespace

const TWindowClass& TFTaglieColori::Classe() {
    using T = TFTaglieColori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTaglieColori", zel::forms::U_FTaglieColori, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("cxTipoTagliaPropertiesChange", &T::cxTipoTagliaPropertiesChange)
            .On("cxGtagliaIncludiHeaderClick", &T::cxGtagliaIncludiHeaderClick)
            .On("cxGcoloriIncludiHeaderClick", &T::cxGcoloriIncludiHeaderClick)
            .On("cxGaltroIncludiHeaderClick", &T::cxGaltroIncludiHeaderClick).On("cxMatriceClick", &T::cxMatriceClick)
            .On("cxTuttoClick", &T::cxTuttoClick).On("cxArticoliClick", &T::cxArticoliClick)
            .On("CellaClickCheck", &T::CellaClickCheck)
            .On("cxSpinEdit1PropertiesEditValueChanged", &T::cxSpinEdit1PropertiesEditValueChanged).On("NuovaFamigliaClick", &T::NuovaFamigliaClick)
            .On("NuovaTagliaClick", &T::NuovaTagliaClick).On("NuovoAltroClick", &T::NuovoAltroClick);
        c.Component("cxTipoTaglia", &T::cxTipoTaglia).Component("cxGtagliaIncludi", &T::cxGtagliaIncludi)
            .Component("cxGcoloriIncludi", &T::cxGcoloriIncludi).Component("cxGaltroIncludi", &T::cxGaltroIncludi)
            .Component("cxTutto", &T::cxTutto).Component("cxGtaglia", &T::cxGtaglia).Component("cxGcolori", &T::cxGcolori)
            .Component("cxGaltro", &T::cxGaltro).Component("cxCella", &T::cxCella).Component("cxSpinEdit1", &T::cxSpinEdit1)
            .Component("NuovaFamiglia", &T::NuovaFamiglia).Component("NuovaTaglia", &T::NuovaTaglia)
            .Component("NuovoAltro", &T::NuovoAltro).Component("BtnNuovaFamiglia", &T::BtnNuovaFamiglia)
            .Component("BtnNuovaTaglia", &T::BtnNuovaTaglia).Component("BtnNuovoAltro", &T::BtnNuovoAltro)
            .Component("cxMatrice", &T::cxMatrice).Component("cxArticoli", &T::cxArticoli)
            .Component("DsMatrice", &T::DsMatrice).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFTaglieColori::TFTaglieColori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), matrice_(zel::db::FieldDefs{{"ID_COLORI", zel::db::FieldType::Integer}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Applies the layout's initial choice, so the boxes have their columns before the first change
    // by the user.
    cxSpinEdit1PropertiesEditValueChanged();
    DsMatrice->SetDataSet(&matrice_);
    // Column 0 is the colour name, so the grid's selected index is already the size column counted
    // from 1.
    Griglia->OnCellClick = [this](TColumn&) { ScegliCella(Griglia->Row(), Griglia->SelectedIndex()); };
    // The colour's own code paints its name, the text in the colour that reads on it.
    Griglia->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        // Only the name column is painted; a colour without ConColore keeps the grid's own style.
        if (!c || c->FieldName != "COLORE") return;
        const int id = r.FieldByName("ID_COLORI").AsInteger();
        for (const TValoreVariante& v : colori_)
            if (v.ID == id && v.ConColore) {
                s.Color = static_cast<TColor>(v.COD_COLORE);
                s.TextColor = ColoreTestoContrasto(s.Color);
            }
    };
    CaricaListe();
}

// The data source must drop matrice_ before the member is destroyed.
TFTaglieColori::~TFTaglieColori() {
    if (DsMatrice) DsMatrice->SetDataSet(nullptr);
}

void TFTaglieColori::FormClose(TCloseAction& Action) { Action = caFree; }

void TFTaglieColori::CaricaListe() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        famiglie_ = FamiglieTaglie(tr);
        colori_ = ColoriVarianti(tr);
        altri_ = AltreVarianti(tr);
    });
    // The choice is kept by position: with index 2 and only two families left it falls back to the
    // first one. The sizes are read last because they depend on this choice.
    const int scelta = cxTipoTaglia->ItemIndex();
    cxTipoTaglia->Items().Clear();
    for (const TValoreVariante& f : famiglie_) cxTipoTaglia->Items().Add(f.Nome);
    if (!famiglie_.empty()) cxTipoTaglia->SetItemIndex(scelta >= 0 && scelta < static_cast<int>(famiglie_.size()) ? scelta : 0);
    Riempi(cxGcolori, colori_);
    Riempi(cxGaltro, altri_);
    CaricaTaglie();
}

void TFTaglieColori::CaricaTaglie() {
    const int i = cxTipoTaglia->ItemIndex();
    // Without a valid choice the query runs with family 0.
    const int famiglia = i >= 0 && i < static_cast<int>(famiglie_.size()) ? famiglie_[static_cast<std::size_t>(i)].ID : 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { taglie_ = TaglieFamiglia(tr, famiglia); });
    Riempi(cxGtaglia, taglie_);
}

// Relies on famiglie_, which the constructor has already loaded. A family that is not in the list
// leaves the current choice and its sizes in place.
void TFTaglieColori::Prepara(const TConsegnaTaglieColori& c) {
    FID_AAA = c.ID_PADRE;
    for (std::size_t i = 0; i < famiglie_.size(); ++i)
        if (famiglie_[i].ID == c.ID_TIPO_TAGLIA) {
            cxTipoTaglia->SetItemIndex(static_cast<int>(i));
            // Called directly, so the sizes are right whether or not setting the index raises the
            // change event.
            CaricaTaglie();
        }
}

void TFTaglieColori::cxTipoTagliaPropertiesChange() {
    if (cxTipoTaglia->ItemIndex() >= 0) CaricaTaglie();  // an empty choice keeps the sizes shown
}

void TFTaglieColori::Tutti(TCheckListBox* l, bool v) {
    for (int i = 0; i < l->Items().Count(); ++i) l->SetChecked(i, v);
}
void TFTaglieColori::cxGtagliaIncludiHeaderClick() { Tutti(cxGtaglia, cxGtagliaIncludi->Checked()); }
void TFTaglieColori::cxGcoloriIncludiHeaderClick() { Tutti(cxGcolori, cxGcoloriIncludi->Checked()); }
void TFTaglieColori::cxGaltroIncludiHeaderClick() { Tutti(cxGaltro, cxGaltroIncludi->Checked()); }

void TFTaglieColori::cxMatriceClick() {
    // Entry 0 stands for the item without another variation. caselle_ and the items of cxCella
    // grow in step, so position i means the same in both: ticking variations 5 and 8 gives {0, 5,
    // 8}, and a cell of 101 then means none and 8.
    caselle_ = {0};
    cxCella->Items().Clear();
    cxCella->Items().Add("");  // no other variation
    for (std::size_t i = 0; i < altri_.size(); ++i)
        if (cxGaltro->Checked(static_cast<int>(i))) {
            caselle_.push_back(altri_[i].ID);
            cxCella->Items().Add(altri_[i].Nome);
        }
    // A copy of the ticked sizes, so that choosing another family later does not change what the
    // columns of the built matrix mean.
    taglieMatrice_.clear();
    for (std::size_t i = 0; i < taglie_.size(); ++i)
        if (cxGtaglia->Checked(static_cast<int>(i))) taglieMatrice_.push_back(taglie_[i]);
    zel::db::FieldDefs campi{{"ID_COLORI", zel::db::FieldType::Integer}, {"COLORE", zel::db::FieldType::String, 30}};
    for (const TValoreVariante& t : taglieMatrice_) campi.push_back({Campo(t.ID), zel::db::FieldType::String, 0});
    // The dataset is replaced as a whole, so the data source is detached first and attached again
    // once the rows are in.
    DsMatrice->SetDataSet(nullptr);
    matrice_ = zel::db::Dataset(campi);
    for (std::size_t i = 0; i < colori_.size(); ++i)
        if (cxGcolori->Checked(static_cast<int>(i))) {
            std::vector<zel::db::Value> riga{colori_[i].ID, colori_[i].Nome};
            // Fills the size fields with empty strings, which read as no box ticked.
            riga.resize(campi.size(), std::string());
            matrice_.LoadRow(std::move(riga));
        }
    matrice_.First();
    DsMatrice->SetDataSet(&matrice_);
    Griglia->ClearColumns();
    Griglia->AddColumn("COLORE", "Colori", 100).Band = 0;  // fixed: stays while the sizes scroll
    // A cell shows the other variations ticked in it ("-" for none).
    for (const TValoreVariante& t : taglieMatrice_) {
        // The position in taglieMatrice_ plus one is the grid column, which CampoCella undoes.
        TColumn& col = Griglia->AddColumn(Campo(t.ID), t.Nome, 70);
        col.Band = 1;
        col.OnGetText = [this](const zel::db::Field& f) {
            const std::string cella = f.IsNull() ? std::string() : f.AsString();
            std::string testo;
            // Walks the cell's characters: 101 gives a dash for entry 0, then the name of the
            // third box. The names come from cxCella, which was filled together with caselle_.
            for (std::size_t i = 0; i < cella.size() && i < caselle_.size(); ++i)
                if (cella[i] == '1') {
                    if (!testo.empty()) testo += " ";
                    testo += i == 0 ? std::string("-") : cxCella->Items()[static_cast<int>(i)];
                }
            return testo;
        };
    }
    Griglia->ColumnsChanged();
    for (int i = 1; i < Griglia->ColumnCount(); ++i) Griglia->Columns(i).Alignment = taCenter;
    // Focuses the first size of the first colour; with no colours the row is -1 and with no sizes
    // the column is 0, which leaves the boxes disabled.
    ScegliCella(matrice_.IsEmpty() ? -1 : 0, taglieMatrice_.empty() ? 0 : 1);
}

// Returns an empty name when no size cell has the focus, that is on the colour column, past the
// last size or in an empty matrix. Its callers take that as nothing to show or write.
std::string TFTaglieColori::CampoCella() const {
    if (colonna_ < 1 || colonna_ > static_cast<int>(taglieMatrice_.size()) || matrice_.IsEmpty()) return {};
    return Campo(taglieMatrice_[static_cast<std::size_t>(colonna_ - 1)].ID);
}

void TFTaglieColori::ScegliCella(int riga, int colonna) {
    colonna_ = colonna;
    // The row is moved before the cell is read, because the read below takes the dataset's current
    // record.
    if (riga >= 0 && riga != Griglia->Row()) Griglia->SetRow(riga);
    Griglia->SetSelectedIndex(colonna);
    const std::string campo = CampoCella();
    const std::string cella = campo.empty() ? std::string() : matrice_.FieldByName(campo).AsString();
    // Characters missing from a short or empty cell count as unticked.
    for (int i = 0; i < cxCella->Items().Count(); ++i)
        cxCella->SetChecked(i, static_cast<std::size_t>(i) < cella.size() && cella[static_cast<std::size_t>(i)] == '1');
    cxCella->SetEnabled(!campo.empty());
}

void TFTaglieColori::CellaClickCheck() {
    const std::string campo = CampoCella();
    if (campo.empty()) return;
    std::string cella;
    // The whole string is rebuilt from all boxes, which keeps its length equal to that of
    // caselle_: three boxes with the first and last ticked give 101.
    for (int i = 0; i < cxCella->Items().Count(); ++i) cella += cxCella->Checked(i) ? '1' : '0';
    matrice_.Edit();
    matrice_.FieldByName(campo).SetValue(cella);
    matrice_.Post();
}

void TFTaglieColori::cxTuttoClick() {
    // One character for each box, the one for no other variation included; with three boxes,
    // ticking gives 111 and unticking 000.
    const std::string cella(caselle_.size(), cxTutto->Checked() ? '1' : '0');
    for (matrice_.First(); !matrice_.Eof(); matrice_.Next()) {
        matrice_.Edit();
        for (const TValoreVariante& t : taglieMatrice_) matrice_.FieldByName(Campo(t.ID)).SetValue(cella);
        matrice_.Post();
    }
    matrice_.First();
    // The loop has moved the current record, so the focus returns to the first row in the same
    // column and the boxes show the new content.
    ScegliCella(matrice_.IsEmpty() ? -1 : 0, colonna_);
}

void TFTaglieColori::cxArticoliClick() {
    // All cells are gathered before the database is touched, so the children are written in a
    // single unit of work.
    std::vector<TCombinazione> combinazioni;
    for (matrice_.First(); !matrice_.Eof(); matrice_.Next())
        for (const TValoreVariante& t : taglieMatrice_)
            for (const TCombinazione& c : CombinazioniCella(matrice_.FieldByName("ID_COLORI").AsInteger(), t.ID,
                                                            matrice_.FieldByName(Campo(t.ID)).AsString(), caselle_))
                combinazioni.push_back(c);
    // Without a parent nothing is generated and the window just closes.
    if (FID_AAA > 0) {
        try {
            // Held in this scope until the work is done, because the generators are made from
            // these connections.
            const auto cartelle = ConnessioniAnni(amb_);
            const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle);
            UnitaDiLavoro(amb_.Record.Connessione(),
                          [&](zel::db::Transaction& tr) { GeneraFigli(tr, gen, FID_AAA, combinazioni); });
        } catch (const std::exception& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso("Varianti non generate: " + std::string(e.what()));
            // Leaves the window open with the matrix as ticked, so the user can try again.
            return;
        }
        // The cast gives null when there is no such card window, and the refresh is then skipped.
        if (auto* card = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) card->MatriceTagliaColori(FID_AAA);
    }
    Close();
}

void TFTaglieColori::NuovaFamigliaClick() {
    const std::string nome = zel::Trim(NuovaFamiglia->Text());
    if (nome.empty()) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { NuovaFamigliaTaglie(tr, nome); });
    NuovaFamiglia->SetText("");
    CaricaListe();
}

void TFTaglieColori::NuovaTagliaClick() {
    const std::string nome = zel::Trim(NuovaTaglia->Text());
    if (nome.empty()) return;
    // Qualified because the edit control of the same name, a member of the class, hides the free
    // function.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { zelvora::NuovaTaglia(tr, nome); });
    NuovaTaglia->SetText("");
    // A size without a family shows only among all sizes.
    CaricaListe();
}

void TFTaglieColori::NuovoAltroClick() {
    const std::string nome = zel::Trim(NuovoAltro->Text());
    if (nome.empty()) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { zelvora::NuovoAltro(tr, nome); });
    NuovoAltro->SetText("");
    CaricaListe();
}

void TFTaglieColori::cxSpinEdit1PropertiesEditValueChanged() {
    // An empty choice has index -1 and gives 1 column; index 2 gives 3.
    cxCella->SetColumns(std::clamp(cxSpinEdit1->ItemIndex() + 1, 1, 5));
}

}  // namespace zelvora
