/*
 * Lists the day-book rows between two typed dates in a grid fed by an in-memory dataset. The
 * constructor sets up fields, columns and footers, applies the saved grid layout and then calls
 * DateChange for the first read; later changes to either date run the same method, which replaces
 * the rows. carica_ holds off reading until the window is complete. The layout is kept under one
 * key, read on opening and written back by FormClose.
 */
#include "app/journal/windows/U_BrogliaccioFinestra.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/journal/windows/U_CampiPN.h"

ZEL_FORM(U_Brogliaccio)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression registers the class during static initialisation; the bool exists just to
// give that call a place to run.
const bool registrata = (RegisterWindowClass(&TFBrogliaccio::Classe), true);
const char* const kGriglia = "GrigliaBrogliaccio";
}  // namespace

const TWindowClass& TFBrogliaccio::Classe() {
    using T = TFBrogliaccio;
    // Built on the first call and then shared: later calls return the same description, handlers
    // and component slots included.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBrogliaccio", zel::forms::U_Brogliaccio, "TShapedForm");
        c.On("DateChange", &T::DateChange).On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose);
        c.Component("Da", &T::Da).Component("Al", &T::Al).Component("DsBrogliaccio", &T::DsBrogliaccio)
            .Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFBrogliaccio::TFBrogliaccio(TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al,
                             std::function<std::string()> fileGriglie)
    : TShapedForm(AOwner),
      amb_(amb),
      fileGriglie_(std::move(fileGriglie)),
      righe_(zel::db::Dataset::CreateInMemory({{"NREG", FieldType::Integer},
                                               {"DESCON", FieldType::String, 30},
                                               {"CAUSALE", FieldType::String, 120},
                                               {"NPROT", FieldType::Integer},
                                               {"DATREG", FieldType::Date},
                                               {"NDOCALFA", FieldType::String, 20},
                                               {"DATDOC", FieldType::Date},
                                               {"DARE", FieldType::Numeric, 0, 2},
                                               {"AVERE", FieldType::Numeric, 0, 2},
                                               {"CCO", FieldType::String, 10},
                                               {"DES", FieldType::String, 124},
                                               {"DAL", FieldType::Date},
                                               {"AL", FieldType::Date},
                                               {"ID_PN", FieldType::Integer},
                                               {"DARAV", FieldType::String, 1},
                                               {"CIFRA", FieldType::Numeric, 0, 2}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // carica_ is still true, so a DateChange raised by these two assignments returns at once
    // instead of reading with a single date set.
    Da->SetText(zel::DateToStr(dal));
    Al->SetText(zel::DateToStr(al));
    DsBrogliaccio->SetDataSet(&righe_);
    struct Col {
        const char *campo, *titolo;
        int larghezza;
    };
    for (const Col& c : std::initializer_list<Col>{{"NREG", "N.Reg", 50},
                                                  {"DESCON", "Causale contabile", 150},
                                                  {"CAUSALE", "Descrizione operazione", 200},
                                                  {"NPROT", "N° prot.", 50},
                                                  {"DATREG", "Data reg.", 75},
                                                  {"NDOCALFA", "N°Doc", 80},
                                                  {"DATDOC", "Data doc.", 75},
                                                  {"DARE", "Dare", 90},
                                                  {"AVERE", "Avere", 90},
                                                  {"CCO", "Sottoconto", 80},
                                                  {"DES", "Descrizione sottoconto", 200},
                                                  {"DAL", "Comp. dal", 75},
                                                  {"AL", "Comp. al", 75}})
        Griglia->AddColumn(c.campo, c.titolo, c.larghezza);
    for (const char* nascosto : {"ID_PN", "DARAV", "CIFRA"}) Griglia->AddColumn(nascosto).Visible = false;
    for (int i = 0; i < Griglia->ColumnCount(); ++i) {
        TColumn& col = Griglia->Columns(i);
        if (col.FieldName == "DARE" || col.FieldName == "AVERE") {
            col.DisplayFormat = "#,##0.00";
            col.Summary = TSummaryKind::skSum;
        } else if (col.FieldName == "NREG") {
            col.Summary = TSummaryKind::skCount;
        }
    }
    Griglia->SetFooterVisible(true);
    try {
        // The saved layout comes after the columns and footers, so it finds them in place. An
        // empty fileGriglie_ means no layout is kept, and calling it would throw.
        if (fileGriglie_) ApriGriglia(*Griglia, kGriglia, fileGriglie_(), true);
    } catch (const std::exception&) {
        // Only a preference: the grid stays as designed.
    }
    // The flag must drop before the call, or DateChange would return without reading and the
    // window would open empty.
    carica_ = false;
    DateChange();
}

TFBrogliaccio::~TFBrogliaccio() {
    // righe_ is a member, destroyed before the base class part of the window, so the data source
    // has to let go of it here or it would keep pointing at a dead dataset.
    if (DsBrogliaccio) DsBrogliaccio->SetDataSet(nullptr);
}

void TFBrogliaccio::DateChange() {
    if (carica_) return;
    const TDataNull dal = campi_pn::Data(Da->Text()), al = campi_pn::Data(Al->Text());
    // While a date is half typed it does not parse, and the rows already listed stay as they are.
    if (!dal || !al) return;
    std::vector<TRigaBrogliaccio> righe;
    try {
        // Read into a local list first: if the query throws, the dataset has not been emptied yet
        // and the previous rows remain on show.
        righe = Brogliaccio(amb_, *dal, *al);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Missing dates and amounts become null values, which keeps them apart from a real date or a
    // real zero.
    const auto data = [](const TDataNull& d) { return d ? Value(*d) : Value(); };
    const auto importo = [](const std::optional<zel::Currency>& c) { return c ? Value(*c) : Value(); };
    righe_.EmptyDataSet();
    // Values go in by position, so their order must match the field list given to CreateInMemory
    // in the constructor. A protocol number of 0 is stored as null.
    for (const TRigaBrogliaccio& r : righe)
        righe_.LoadRow({r.NREG, r.DESCON, r.CAUSALE, r.NPROT ? Value(r.NPROT) : Value(), data(r.DATREG), r.NDOCALFA,
                        data(r.DATDOC), importo(r.DARE), importo(r.AVERE), r.CCO, r.DES, data(r.DAL), data(r.AL),
                        r.ID_PN, r.DARAV, r.CIFRA});
    righe_.First();
}

void TFBrogliaccio::EsportaClick() { EsportaGriglia(Griglia, "Brogliaccio"); }

// A layout that cannot be written is ignored, so the window closes all the same and frees itself.
void TFBrogliaccio::FormClose(TCloseAction& Action) {
    try {
        if (fileGriglie_) SalvaGriglia(*Griglia, kGriglia, fileGriglie_());
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    Action = caFree;
}

}  // namespace zelvora
