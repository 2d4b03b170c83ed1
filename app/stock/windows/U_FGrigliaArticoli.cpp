/*
 * Fills one wide read-only grid with the rows of TABELLA_AAA and sends a clicked item to the item
 * card. The table kColonne drives the dataset's fields, the grid's columns and the reading of each
 * row, so the three stay in step as long as they walk it in the same order. The constructor binds
 * the controls, adds the columns, restores the saved layout and then loads the rows; FormClose
 * writes the check box and the layout back. Database errors are reported through the Avviso
 * callback, when one is set, and the window stays open.
 */
#include "app/stock/windows/U_FGrigliaArticoli.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_EditorComuni.h"
#include "app/stock/U_ImpostaListini.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/core/SysUtils.h"
#include "platform/ini/IniFile.h"

ZEL_FORM(U_FGrigliaArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// The comma expression registers the window class during static initialisation; the bool exists
// only to give that call a place to run.
const bool registrata = (RegisterWindowClass(&TFGrigliaArticoli::Classe), true);
constexpr const char* kSezione = "FGrigliaArticoli";
// Given to both ApriGriglia and SalvaGriglia, so the layout saved at closing is looked up under
// the same name at the next opening.
constexpr const char* kVista = "GrigliaArticoli2";

// The program's own INI file, where the workstation keeps its window preferences.
std::string Ini() { return CartellaProgramma() + "Zelvora.ini"; }
// FileGriglie is an optional callback. Without it the path comes back empty, and both callers then
// skip reading or saving the layout.
std::string File(const TAmbienteMagazzino& amb) { return amb.FileGriglie ? amb.FileGriglie() : std::string(); }

// The name in campo is used three times: as dataset field, as grid column and as the column read
// from TABELLA_AAA. A changed name must therefore match the procedure's result too.
struct TColonna {
    const char* campo;
    const char* titolo;
    FieldType tipo;
    int lunghezza;  // strings: characters; numbers: decimals
};
// The procedure's columns in grid order; the L1 … L5 captions are the lists' names.
constexpr TColonna kColonne[] = {
    {"ID_AAA", "Trova", FieldType::Integer, 0},        {"N", "N", FieldType::Integer, 0},
    {"CODA", "Cod. alfanumerico", FieldType::String, 20}, {"CODN", "Cod. numerico", FieldType::String, 20},
    {"DES", "Descrizione", FieldType::String, 80},     {"CATEGORIA", "Categoria", FieldType::String, 20},
    {"FORNITORE", "Fornitore", FieldType::String, 80}, {"DATA1", "data1", FieldType::Date, 0},
    {"DATA2", "Data2", FieldType::Date, 0},            {"LOGIC1", "Logico1", FieldType::Integer, 0},
    {"LOGIC2", "Logico2", FieldType::Integer, 0},      {"CHAR1", "Char1", FieldType::String, 20},
    {"CHAR2", "Char2", FieldType::String, 20},         {"CHAR3", "Char3", FieldType::String, 20},
    {"NUMERIC1", "numeric", FieldType::Integer, 0},    {"ORD_CLI", "Ord. da cliente", FieldType::Numeric, 4},
    {"ORD_FOR", "Ord a Fornitore", FieldType::Numeric, 4}, {"GIACENZA", "Giacenza", FieldType::Numeric, 4},
    {"RIORD", "Q.tà Riordino", FieldType::Numeric, 4}, {"UM", "Um.", FieldType::String, 10},
    {"ASPETTO", "aspetto merci", FieldType::String, 12}, {"DIVISA", "Valuta", FieldType::String, 25},
    {"MAGAZZINO", "Magazzino", FieldType::String, 40}, {"ACQ", "P.zzo Acquisto", FieldType::Numeric, 4},
    {"ALIVA", "aliq. iva", FieldType::Numeric, 4},     {"SOTTSC", "Allarme sottoscorta", FieldType::Integer, 0},
    {"SCORTA", "Scorta minima", FieldType::Numeric, 4}, {"IMBAL", "Q.tà per imballo", FieldType::Numeric, 4},
    {"EVAS", "gg Evasione", FieldType::Integer, 0},    {"CCO", "cod sottoconto", FieldType::String, 6},
    {"L1", "", FieldType::Numeric, 4},                 {"L2", "", FieldType::Numeric, 4},
    {"L3", "", FieldType::Numeric, 4},                 {"L4", "", FieldType::Numeric, 4},
    {"L5", "", FieldType::Numeric, 4},                 {"TAGLIA", "Taglia", FieldType::String, 30},
    {"COLORE", "Colore", FieldType::String, 30},       {"ALTRO", "Altro", FieldType::String, 30},
    {"MARCA", "Marca", FieldType::String, 30},         {"ID_PADRE", "Id_padre", FieldType::Integer, 0},
    {"SCONTO1", "Sconto1", FieldType::Numeric, 4},     {"QUA_1", "Q.tà per sconto1", FieldType::Numeric, 4},
    {"SCONTO2", "Sconto2", FieldType::Numeric, 4},     {"QUA_2", "Q.tà per sconto2", FieldType::Numeric, 4},
    {"CODF", "Cod. fornitore", FieldType::String, 30}, {"FOR_PRE", "", FieldType::Integer, 0}};
constexpr int kNumColonne = static_cast<int>(std::size(kColonne));

// Builds the definitions in kColonne order, the order in which Carica pushes its values. The same
// lunghezza lands in different places: CODA gives size 20, while GIACENZA gives size 0 and 4
// decimals.
zel::db::FieldDefs Campi() {
    zel::db::FieldDefs d;
    for (const TColonna& c : kColonne) {
        if (c.tipo == FieldType::String)
            d.push_back({c.campo, c.tipo, c.lunghezza});
        else if (c.tipo == FieldType::Numeric)
            d.push_back({c.campo, c.tipo, 0, c.lunghezza});
        else
            d.push_back({c.campo, c.tipo});
    }
    return d;
}
}  // namespace

const TWindowClass& TFGrigliaArticoli::Classe() {
    using T = TFGrigliaArticoli;
    // Built once, at the first call, and shared by later ones. The strings are the names under
    // which handlers and controls are bound, so renaming a method here does not rename it in the
    // layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGrigliaArticoli", zel::forms::U_FGrigliaArticoli, "TShapedForm");
        c.On("CDClick", &T::CDClick).On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose);
        c.Component("cxCD", &T::cxCD).Component("cbRimaniAperto", &T::cbRimaniAperto)
            .Component("BtnEsporta", &T::BtnEsporta).Component("DsArticoli", &T::DsArticoli)
            .Component("gArticoli", &T::gArticoli);
        return c;
    }();
    return c;
}

TFGrigliaArticoli::TFGrigliaArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), articoli_(Campi()) {
    (void)registrata;
    // The control pointers are null until this call binds them, and the lines below use them
    // unchecked, so nothing that touches a control may move above it.
    LoadForm(*this, Classe());
    try {
        // The default of 1 ticks the box on a workstation with no stored preference; an INI file
        // that cannot be read gives the same result below.
        cbRimaniAperto->SetChecked(zel::ini::TIniFile(Ini()).ReadInteger(kSezione, "griArticoli", 1) != 0);
    } catch (const std::exception&) {
        cbRimaniAperto->SetChecked(true);
    }
    // Lists 1 to 5 by key; a missing list leaves its caption empty (its prices are 0).
    std::string nomi[5];
    // List names are only captions: if reading them fails, the user gets a notice and the columns
    // are still created.
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            for (const TNomeListino& l : NomiListini(tr, true))
                if (l.ID_LISTINO >= 1 && l.ID_LISTINO <= 5) nomi[l.ID_LISTINO - 1] = l.LISTINO;
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    for (const TColonna& c : kColonne) {
        const std::string campo = c.campo;
        if (campo == "FOR_PRE") continue;  // carried by the rows, not shown
        std::string titolo = c.titolo;
        // Turns the digit into an index: for "L3", '3' - '1' is 2, the place where list 3 was
        // stored above. The length test and the letter together pick out just L1 to L5.
        if (campo.size() == 2 && campo[0] == 'L') titolo = nomi[campo[1] - '1'];
        TColumn& col = gArticoli->AddColumn(campo, titolo, campo == "DES" || campo == "FORNITORE" ? 200 : 80);
        col.ReadOnly = true;
        if (campo == "ID_AAA") {
            col.Width = 36;
            col.VisibleForCustomization = false;
            col.Sorting = false;
            // Only the displayed text is replaced; the field keeps the item's key, which
            // TrovaClick reads from the dataset.
            col.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
        } else if (campo == "ID_PADRE") {
            col.Visible = false;
        } else if (c.tipo == FieldType::Date) {
            col.DisplayFormat = "dd/mm/yyyy";
        }
    }
    gArticoli->SetReadOnly(true);
    gArticoli->OnCellClick = [this](TColumn& c) {
        // Tested by field name and not by position, so the click still works after the columns
        // have been rearranged.
        if (c.FieldName == "ID_AAA") TrovaClick();
    };
    gArticoli->ColumnsChanged();
    // Comes after the whole column loop, since a stored layout can only be applied to columns that
    // exist.
    if (const std::string f = File(amb_); !f.empty()) ApriGriglia(*gArticoli, kVista, f);
    // The table is read-only: no row is added or removed from the grid.
    articoli_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    articoli_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    DsArticoli->SetDataSet(&articoli_);
    Carica();
    // No click has happened yet, so the handler is called by hand to bring the grid in line with
    // the box's initial state.
    CDClick();
}

TFGrigliaArticoli::~TFGrigliaArticoli() {
    // The dataset is a member and dies before the base form does, so its hooks are cleared and the
    // data source is detached first.
    articoli_.BeforeInsert = articoli_.BeforeDelete = nullptr;
    if (DsArticoli) DsArticoli->SetDataSet(nullptr);
}

// Empties the dataset before reading, so a second call does not double the rows. If the read fails
// midway, the rows loaded up to then stay in the grid beside the notice.
void TFGrigliaArticoli::Carica() {
    articoli_.EmptyDataSet();
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "select * from TABELLA_AAA order by N");
            while (st.Next()) {
                std::vector<zel::db::Value> v;
                v.reserve(kNumColonne);
                // Values are fetched by name but stored by position: the procedure may return its
                // columns in another order, while v must follow kColonne.
                for (const TColonna& c : kColonne) v.push_back(st.Get(c.campo));
                articoli_.LoadRow(std::move(v));
            }
        });
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Tabella articoli non caricata: " + std::string(e.what()));
    }
    articoli_.First();
}

void TFGrigliaArticoli::CDClick() {
    gArticoli->SetColumnSorting(cxCD->Checked());
    gArticoli->SetColumnFiltering(cxCD->Checked());
}

void TFGrigliaArticoli::EsportaClick() { EsportaGriglia(gArticoli, "Tabella articoli"); }

void TFGrigliaArticoli::TrovaClick() {
    // RecNo counts from 1, so a value below 1 means there is no current row.
    const int n = articoli_.RecNo();
    if (n < 1) return;
    // GetIf yields null when the value is not an integer, which also covers a null key; such a row
    // is ignored.
    const auto* id = articoli_.RowValue(n, "ID_AAA").GetIf<std::int64_t>();
    if (!id || *id <= 0) return;
    // Looks up an existing card and does not create one: with no TFArticoli instance the click
    // does nothing.
    auto* scheda = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"));
    if (!scheda) return;
    // The window closes only if the card accepted the item and the box is unticked; a refusal
    // leaves the grid open for another choice.
    if (scheda->MostraDaTabella(static_cast<int>(*id)) && !cbRimaniAperto->Checked()) Close();
}

void TFGrigliaArticoli::FormClose(TCloseAction& Action) {
    try {
        zel::ini::TIniFile ini(Ini());
        ini.WriteInteger(kSezione, "griArticoli", cbRimaniAperto->Checked() ? 1 : 0);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    // Stands outside the try block, so the layout is saved even when the INI file could not be
    // written.
    if (const std::string f = File(amb_); !f.empty()) SalvaGriglia(*gArticoli, kVista, f);
    Action = caFree;
}

}  // namespace zelvora
