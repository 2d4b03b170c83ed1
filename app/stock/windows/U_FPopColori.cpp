/*
 * Lays a parent item's children out as a grid, one row per colour and attribute and one column per
 * size, and passes the outcome to the destination on OK. SetID_PADRE reads the children, then
 * Costruisci turns them into matrice_, whose cells hold an index into figli_ or a negative number
 * where no child exists. Dataset, columns and Figlio follow the row and size order of that matrix,
 * so they are rebuilt together. The mode chooses between read-only stock and editable quantities.
 * The destination has to be set before OK, or nothing is passed on.
 */
#include "app/stock/windows/U_FPopColori.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "platform/core/ScopeGuard.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FPopColori)

namespace zelvora {

using namespace zel::ui;

namespace {
// Static initialisation runs the registration; the comma operator discards its result and leaves
// true as something to store.
const bool registrata = (RegisterWindowClass(&TFPopColori::Classe), true);
// Size fields are named by position, T0, T1 and so on, so an empty or repeated size name does not
// end up as a field name.
std::string Campo(std::size_t t) { return std::string(1, 'T').append(std::to_string(t)); }
}  // namespace

const TWindowClass& TFPopColori::Classe() {
    using T = TFPopColori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPopColori", zel::forms::U_FPopColori, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("FormKeyDown", &T::FormKeyDown).On("cxBOKClick", &T::cxBOKClick)
            .On("cxBAnnullaClick", &T::cxBAnnullaClick);
        c.Component("LabVariante", &T::LabVariante).Component("LabNota", &T::LabNota)
            .Component("DsGriglia", &T::DsGriglia).Component("Griglia", &T::Griglia)
            .Component("cxBOK", &T::cxBOK).Component("cxBAnnulla", &T::cxBAnnulla);
        return c;
    }();
    return c;
}

TFPopColori::TFPopColori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), griglia_(zel::db::FieldDefs{{"COLORE", zel::db::FieldType::String}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    Griglia->OnCellClick = [this](TColumn&) { GrigliaFocusedItemChanged(Griglia->Row(), Griglia->SelectedIndex()); };
    // Cells holding a child, and the colour's name, are painted with the colour.
    Griglia->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        // The attribute column is not tinted, nor is a row whose colour has no code.
        if (!c || c->FieldName == "ALTRO" || r.FieldByName("COD_COLORE").IsNull()) return;
        if (c->FieldName != "COLORE" && r.FieldByName(c->FieldName).IsNull()) return;
        s.Color = static_cast<TColor>(r.FieldByName("COD_COLORE").AsInteger());
        s.TextColor = ColoreTestoContrasto(s.Color);
    };
    // padre_ is still 0 here, so this only sets the mode and its caption; the grid is built once a
    // parent is given.
    SetModalita(TModalitaVarianti::Giacenza);
}

TFPopColori::~TFPopColori() {
    // griglia_ is destroyed as soon as this body ends, before the base form is, so the data source
    // must let go of it first.
    if (DsGriglia) DsGriglia->SetDataSet(nullptr);
}

void TFPopColori::FormClose(TCloseAction& Action) { Action = caFree; }

void TFPopColori::SetModalita(TModalitaVarianti m) {
    modalita_ = m;
    LabNota->SetCaption(m == TModalitaVarianti::Giacenza ? "Nelle caselle c'è la giacenza dell'articolo"
                                                         : "Inserire le quantità di carico nelle caselle");
    // Mode and parent may be set in either order. With a parent already known the grid is rebuilt,
    // which puts typed quantities back to 0.
    if (padre_ > 0) Costruisci();
}

void TFPopColori::SetID_PADRE(int ID_AAA) {
    padre_ = ID_AAA;
    std::string des;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES From AAA where ID_AAA=:ID_AAA");
        st.Set("ID_AAA", ID_AAA);
        if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
        figli_ = LeggiVarianti(tr, ID_AAA);
    });
    SetCaption("Taglie & Colori -> " + des);
    Costruisci();
}

void TFPopColori::Costruisci() {
    matrice_ = MatriceVarianti(figli_);
    // Colours without a code stay out of this map, which later gives their rows a null COD_COLORE
    // and no tint.
    std::map<int, int> codici;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_COLORI, COD_COLORE From COLORI Where COD_COLORE Is Not Null");
        while (st.Next()) codici[st.GetInt(0)] = st.GetInt(1);
    });
    const bool carico = modalita_ == TModalitaVarianti::Carico;
    zel::db::FieldDefs campi{{"COLORE", zel::db::FieldType::String}, {"ALTRO", zel::db::FieldType::String},
                             {"COD_COLORE", zel::db::FieldType::Integer}};
    // Load mode needs numeric cells with four decimals to type into; stock mode shows text that is
    // already formatted.
    for (std::size_t t = 0; t < matrice_.Taglie.size(); ++t)
        campi.push_back({Campo(t), carico ? zel::db::FieldType::Numeric : zel::db::FieldType::String, 0, carico ? 4 : 0});
    // Detached while griglia_ is replaced, so that the grid does not read a dataset whose fields
    // are changing.
    DsGriglia->SetDataSet(nullptr);
    griglia_ = zel::db::Dataset(campi);
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    for (const TMatriceVarianti::Riga& r : matrice_.Righe) {
        const auto c = codici.find(r.ID_COLORI);
        std::vector<zel::db::Value> v{r.COLORE, r.ALTRO, c == codici.end() ? zel::db::Value() : zel::db::Value(c->second)};
        // A child's cell starts at 0 in load mode and shows its stock without decimals in stock
        // mode. A cell without a child stays null, which also leaves it untinted.
        for (int i : r.Celle) {
            if (i < 0) v.emplace_back();
            else if (carico) v.emplace_back(zel::Currency{});
            else v.emplace_back(figli_[static_cast<std::size_t>(i)].GIACENZA.ToFixed(0, ','));
        }
        griglia_.LoadRow(std::move(v));
    }
    // Only a child's cell takes a quantity; a cleared one is 0 again.
    for (std::size_t t = 0; t < matrice_.Taglie.size(); ++t)
        griglia_.FieldByName(Campo(t)).SetOnChange([this, t](zel::db::Field f) {
            if (carica_) return;
            // RecNo counts from 1, the matrix rows from 0.
            const int r = griglia_.RecNo() - 1;
            const bool figlio = r >= 0 && static_cast<std::size_t>(r) < matrice_.Righe.size() &&
                                matrice_.Righe[static_cast<std::size_t>(r)].Celle[t] >= 0;
            // Correcting the cell is itself a change, so the flag keeps this handler from
            // answering its own write.
            carica_ = true;
            zel::ScopeGuard fine([this] { carica_ = false; });
            if (!figlio) f.Clear();
            else if (f.IsNull()) f.SetValue(zel::Currency{});
        });
    griglia_.First();
    DsGriglia->SetDataSet(&griglia_);
    Griglia->ClearColumns();
    // Colour and attribute in the fixed band: they stay while the sizes scroll.
    TColumn& colori = Griglia->AddColumn("COLORE", "Colori", 100);
    colori.ReadOnly = true;
    colori.Band = 0;
    // Number of columns before the sizes: 1 with the colour alone, 2 when the attribute is shown
    // as well. Figlio subtracts it.
    primaTaglia_ = 1;
    if (matrice_.MostraAltro) {
        TColumn& altro = Griglia->AddColumn("ALTRO", "Altro", 80);
        altro.ReadOnly = true;
        altro.Band = 0;
        primaTaglia_ = 2;
    }
    for (std::size_t t = 0; t < matrice_.Taglie.size(); ++t) {
        TColumn& col = Griglia->AddColumn(Campo(t), matrice_.Taglie[t].TAGLIA.empty() ? "-" : matrice_.Taglie[t].TAGLIA, 60);
        col.Alignment = taRightJustify;
        col.Band = 1;
        col.ReadOnly = !carico;
        if (carico) col.DisplayFormat = "0.##";
    }
    Griglia->ColumnsChanged();
    Griglia->SetReadOnly(!carico);
    // Puts the focus on the first size of the first row, so label and FID_AAA match the new grid;
    // with no rows, -1 clears both.
    GrigliaFocusedItemChanged(griglia_.IsEmpty() ? -1 : 0, primaTaglia_);
}

const TVariante* TFPopColori::Figlio(int riga, int colonna) const {
    // With the attribute shown primaTaglia_ is 2, so grid column 3 is size 1, field T1. The colour
    // column gives -2 and the attribute -1, both refused below.
    const int t = colonna - primaTaglia_;
    if (riga < 0 || static_cast<std::size_t>(riga) >= matrice_.Righe.size() || t < 0 ||
        static_cast<std::size_t>(t) >= matrice_.Taglie.size())
        return nullptr;
    const int i = matrice_.Righe[static_cast<std::size_t>(riga)].Celle[static_cast<std::size_t>(t)];
    // The pointer leads into figli_, so it holds only until SetID_PADRE reads the children again.
    return i < 0 ? nullptr : &figli_[static_cast<std::size_t>(i)];
}

void TFPopColori::GrigliaFocusedItemChanged(int riga, int colonna) {
    if (riga >= 0 && riga != Griglia->Row()) Griglia->SetRow(riga);
    Griglia->SetSelectedIndex(colonna);
    const TVariante* v = Figlio(riga, colonna);
    // 0 means no child under the focus; OK in stock mode then closes without passing anything on.
    FID_AAA = v ? v->ID_AAA : 0;
    LabVariante->SetCaption(v ? v->TAGLIA + " " + v->COLORE + " " + v->ALTRO : std::string());
}

void TFPopColori::FormKeyDown(Word& Key, TShiftState) {
    // In load mode Enter and Esc are not handled here, so confirming a typed quantity does not
    // close the window.
    if (modalita_ != TModalitaVarianti::Giacenza) return;
    if (Key == VK_RETURN) {
        Key = 0;
        cxBOKClick();
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    }
}

void TFPopColori::cxBOKClick() {
    if (modalita_ == TModalitaVarianti::Giacenza) {
        // The focus may have moved without a click, so FID_AAA is taken afresh from the grid.
        GrigliaFocusedItemChanged(Griglia->Row(), Griglia->SelectedIndex());
        if (FID_AAA > 0 && destinazione_) destinazione_->VarianteScelta(FID_AAA);
        Close();
        return;
    }
    // The receipt grid opening a new row by itself would fight the rows written here.
    if (FormMain && FormMain->VariabiliINI() && FormMain->VariabiliINI()->NuovaRigaCAR())
        FormMain->VariabiliINI()->SetNuovaRigaCAR(false);
    // Posts a row still being edited, so that the reads below include the last quantity typed.
    if (griglia_.State() != zel::db::DataSetState::Browse) griglia_.Post();
    std::vector<TQuantitaVariante> righe;
    // Walks the matrix so that each quantity is paired with its child. A row with 2 in T0 and 0 in
    // T1 yields one entry, for the child in T0.
    for (std::size_t r = 0; r < matrice_.Righe.size(); ++r)
        for (std::size_t t = 0; t < matrice_.Taglie.size(); ++t) {
            const int i = matrice_.Righe[r].Celle[t];
            if (i < 0) continue;
            zel::Currency q;
            griglia_.ReadRow(static_cast<int>(r) + 1, [&](const zel::db::Dataset& d) {
                const zel::db::Field f = d.FieldByName(Campo(t));
                if (!f.IsNull()) q = f.AsCurrency();
            });
            if (q > zel::Currency{}) righe.push_back({figli_[static_cast<std::size_t>(i)].ID_AAA, q});
        }
    // Also called with an empty list, when no quantity is above 0.
    if (destinazione_) destinazione_->VariantiCaricate(righe);
    Close();
}

void TFPopColori::cxBAnnullaClick() { Close(); }

}  // namespace zelvora
