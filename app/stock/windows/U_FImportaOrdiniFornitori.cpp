/*
 * Lets the user pick an open supplier order, enter what has arrived on its lines and turn that
 * into a goods receipt. Orders and lines are held twice: in ordini_ and righe_, and in two
 * datasets that feed the grids, row for row in the same order. Choosing an order or changing a
 * combo box reloads the vectors and then the datasets; typing in a cell goes back through field
 * handlers into righe_. carica_ is raised while code fills controls or datasets, so that those
 * handlers stay quiet. CaricaClick finally hands righe_ to the receipt rules, with RiconciliaRiga
 * as callback for conflicts.
 */
#include "app/stock/windows/U_FImportaOrdiniFornitori.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/reports/windows/U_ErrorForm.h"
#include "app/stock/windows/U_FCaricoMerci.h"
#include "app/stock/windows/U_FCaricoSerie.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FImportaOrdiniFornitori)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaOrdiniFornitori::Classe), true);

zel::db::FieldDefs CampiOrdini() {
    return {{"ID_ORD", zel::db::FieldType::Integer},
            {"NUMORD", zel::db::FieldType::Integer},
            {"DAT", zel::db::FieldType::String, 10},
            {"FORNITORE", zel::db::FieldType::String, 80},
            {"CLIENTE", zel::db::FieldType::String, 80}};
}

// MostraRighe passes its values in exactly this order, so a field added here needs its value at
// the same position there. DATACON is text because it is loaded already formatted.
zel::db::FieldDefs CampiRighe() {
    return {{"CODA", zel::db::FieldType::String, 20},
            {"CODN", zel::db::FieldType::String, 20},
            {"CODF", zel::db::FieldType::String, 30},
            {"DES", zel::db::FieldType::String, 80},
            {"DATACON", zel::db::FieldType::String, 10},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTO", zel::db::FieldType::String, 8},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4},
            {"RICEVUTA", zel::db::FieldType::Numeric, 0, 4},
            {"RICEVO_ORA", zel::db::FieldType::Numeric, 0, 4},
            {"ID_M", zel::db::FieldType::Integer},
            {"STOP_ORDINE", zel::db::FieldType::Integer}};
}

std::string Data(zel::TDateTime d) { return d.Val == 0 ? std::string() : zel::DateToStr(d); }
}  // namespace

const TWindowClass& TFImportaOrdiniFornitori::Classe() {
    using T = TFImportaOrdiniFornitori;
    // Built once, on the first call, and shared by later windows. The strings tie the names used
    // in the layout to members, so a handler or control renamed there must be renamed here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaOrdiniFornitori", zel::forms::U_FImportaOrdiniFornitori, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("vOrdiniChange", &T::vOrdiniChange)
            .On("VmerceChange", &T::VmerceChange).On("ImpostaMagazzinoClick", &T::ImpostaMagazzinoClick)
            .On("RicevutoTuttoClick", &T::RicevutoTuttoClick).On("CaricaClick", &T::CaricaClick);
        c.Component("vOrdini", &T::vOrdini).Component("Vmerce", &T::Vmerce).Component("DsOrdini", &T::DsOrdini)
            .Component("DsRighe", &T::DsRighe).Component("GrigliaOrdini", &T::GrigliaOrdini)
            .Component("GrigliaRighe", &T::GrigliaRighe).Component("Magazzino", &T::Magazzino)
            .Component("Seriale", &T::Seriale).Component("BtnImpostaMagazzino", &T::BtnImpostaMagazzino)
            .Component("BtnRicevutoTutto", &T::BtnRicevutoTutto).Component("BtnCarica", &T::BtnCarica);
        return c;
    }();
    return c;
}

TFImportaOrdiniFornitori::TFImportaOrdiniFornitori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb), ordiniDs_(CampiOrdini()), righeDs_(CampiRighe()) {
    (void)registrata;
    // Must come first: it sets the component pointers bound in Classe(), and the lines below
    // dereference them.
    LoadForm(*this, Classe());
    DsOrdini->SetDataSet(&ordiniDs_);
    DsRighe->SetDataSet(&righeDs_);
    GrigliaOrdini->AddColumn("NUMORD", "N° ordine", 70);
    GrigliaOrdini->AddColumn("DAT", "Data", 80);
    GrigliaOrdini->AddColumn("FORNITORE", "Fornitore", 220);
    GrigliaOrdini->AddColumn("CLIENTE", "Cliente", 200);
    GrigliaRighe->AddColumn("CODA", "cod. alfanumerico", 80);
    GrigliaRighe->AddColumn("CODN", "Cod. numerico", 80);
    GrigliaRighe->AddColumn("CODF", "Cod fornitore", 80);
    GrigliaRighe->AddColumn("DES", "Articolo", 180);
    GrigliaRighe->AddColumn("DATACON", "Data ", 70);
    GrigliaRighe->AddColumn("PREZZO", "Prezzo", 60);
    GrigliaRighe->AddColumn("SCONTO", "Sconto", 50);
    GrigliaRighe->AddColumn("QUAN", "Q.tà ordinata", 60);
    GrigliaRighe->AddColumn("RICEVUTA", "Q.tà ricevuta", 60);
    GrigliaRighe->AddColumn("RICEVO_ORA", "Ricevo ora", 60);
    GrigliaRighe->AddColumn("ID_M", "Magazzino", 60);
    GrigliaRighe->AddColumn("STOP_ORDINE", "Esaudito", 50);
    for (int i = 0; i < GrigliaRighe->ColumnCount(); ++i) {
        const std::string& f = GrigliaRighe->Columns(i).FieldName;
        GrigliaRighe->Columns(i).ReadOnly = f != "RICEVO_ORA" && f != "ID_M" && f != "STOP_ORDINE";
    }
    // The order chosen in the upper grid shows its lines.
    DsOrdini->OnDataChange = [this](TObject*) {
        // Reloads only when the order differs from the one shown. CaricaRighe reads righe_ afresh,
        // so without this test quantities already typed for the same order would be lost.
        if (!carica_ && OrdineCorrente() != ordineRighe_) CaricaRighe();
    };
    // RecNo counts from 1 and righe_ from 0, so record 3 is righe_[2]. RecNo 0 gives index -1 and
    // therefore nullptr, which the handlers below test for.
    const auto riga = [this]() -> TRigaDaRicevere* {
        const int r = righeDs_.RecNo() - 1;
        return r >= 0 && static_cast<std::size_t>(r) < righe_.size() ? &righe_[static_cast<std::size_t>(r)] : nullptr;
    };
    righeDs_.FieldByName("RICEVO_ORA").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        if (TRigaDaRicevere* r = riga()) {
            r->RICEVO_ORA = f.IsNull() ? Currency{} : f.AsCurrency();
            // The warning only informs: the typed quantity is already in righe_ and stays there.
            if (auto a = AvvisoRicevoOra(*r); a && amb_.Record.Avviso) amb_.Record.Avviso(*a);
        }
    });
    righeDs_.FieldByName("ID_M").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        if (TRigaDaRicevere* r = riga()) r->ID_M = f.IsNull() ? 0 : f.AsInteger();
    });
    // Unlike the other two editable cells, this one is written to the database at once, in a unit
    // of work of its own, without waiting for CaricaClick. righe_ takes the new flag only after
    // the write has succeeded, so it keeps the old one when the write throws.
    righeDs_.FieldByName("STOP_ORDINE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_) return;
        TRigaDaRicevere* r = riga();
        if (!r) return;
        const bool esaudito = !f.IsNull() && f.AsInteger() != 0;
        try {
            UnitaDiLavoro(amb_.Record.Connessione(),
                          [&](zel::db::Transaction& tr) { ImpostaEsaudito(tr, r->ID_ORDFDET, esaudito); });
            r->STOP_ORDINE = esaudito ? 1 : 0;
        } catch (const std::exception& e) {
            if (amb_.Record.Debug) amb_.Record.Debug(e.what());
            if (amb_.Record.Avviso) amb_.Record.Avviso("Modifica non riuscita !");
        }
    });
    // The file name is asked for once and kept for FormClose; when it is empty the layout is
    // neither restored nor saved. Restoring follows the AddColumn calls so that it finds the
    // columns in place.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    if (!fileGriglie_.empty()) ApriGriglia(*GrigliaRighe, "gImportaOrdineF", fileGriglie_);
}

TFImportaOrdiniFornitori::~TFImportaOrdiniFornitori() {
    // The datasets are members and are destroyed before the base class part of the form, so the
    // data sources let go of them first.
    if (DsOrdini) DsOrdini->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFImportaOrdiniFornitori::FormShow() {
    // Keeps vOrdiniChange and VmerceChange from querying while the starting values are set;
    // CaricaOrdini does it once at the end.
    carica_ = true;
    vOrdini->SetItemIndex(0);
    Vmerce->SetItemIndex(0);
    Magazzino->SetText("1");
    carica_ = false;
    // Lines left without their order are removed; a failure is only noted.
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { CancellaRigheOrfane(tr); });
    } catch (const std::exception& e) {
        if (amb_.Record.Debug) amb_.Record.Debug(std::string("CancellaOrfani\r\n") + e.what());
    }
    CaricaOrdini();
}

void TFImportaOrdiniFornitori::FormClose(TCloseAction&) {
    if (fileGriglie_.empty()) return;
    try {
        SalvaGriglia(*GrigliaRighe, "gImportaOrdineF", fileGriglie_);
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
    }
}

// Gives 0 when no order is current, which CaricaRighe takes as nothing to read. The position is a
// valid index because CaricaOrdini loads ordiniDs_ in the order of ordini_.
int TFImportaOrdiniFornitori::OrdineCorrente() const {
    const int r = ordiniDs_.RecNo() - 1;
    return r >= 0 && static_cast<std::size_t>(r) < ordini_.size() ? ordini_[static_cast<std::size_t>(r)].ID_ORD : 0;
}

void TFImportaOrdiniFornitori::CaricaOrdini() {
    const int modalita = std::max(0, vOrdini->ItemIndex());
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ordini_ = OrdiniDaRicevere(tr, modalita); });
    carica_ = true;
    {
        // Lowered at the end of this block, also on an exception. While it is up, row changes
        // during loading do not read lines for each order. CaricaRighe is called outside the block
        // because MostraRighe sets the flag to false when done instead of restoring its former
        // value.
        zel::ScopeGuard fine([this] { carica_ = false; });
        ordiniDs_.EmptyDataSet();
        for (const TOrdineDaRicevere& o : ordini_)
            ordiniDs_.LoadRow({o.ID_ORD, o.NUMORD, Data(o.DAT), o.FORNITORE, o.CLIENTE});
        ordiniDs_.First();
    }
    CaricaRighe();
}

void TFImportaOrdiniFornitori::CaricaRighe() {
    ordineRighe_ = OrdineCorrente();
    const int vmerce = std::max(0, Vmerce->ItemIndex());
    righe_.clear();
    if (ordineRighe_ > 0)
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& tr) { righe_ = RigheDaRicevere(tr, ordineRighe_, vmerce); });
    MostraRighe();
}

// Rebuilds the grid from righe_, so code that changes the vector calls this afterwards. Row n must
// stay righe_[n - 1], since the field handlers find their line by position.
void TFImportaOrdiniFornitori::MostraRighe() {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    righeDs_.EmptyDataSet();
    // A zero quantity or warehouse is shown as an empty cell, and the handlers turn an empty cell
    // back into 0, so both sides agree. A line with RICEVO_ORA 0 and ID_M 2 shows a blank and a 2.
    for (const TRigaDaRicevere& r : righe_)
        righeDs_.LoadRow({r.CODA, r.CODN, r.CODF, r.DES, Data(r.DATACON), r.PREZZO, r.SCONTO, r.QUAN, r.RICEVUTA,
                          r.RICEVO_ORA.IsZero() ? zel::db::Value() : zel::db::Value(r.RICEVO_ORA),
                          r.ID_M > 0 ? zel::db::Value(r.ID_M) : zel::db::Value(), r.STOP_ORDINE});
    righeDs_.First();
}

void TFImportaOrdiniFornitori::vOrdiniChange() {
    if (!carica_) CaricaOrdini();
}

void TFImportaOrdiniFornitori::VmerceChange() {
    if (!carica_) CaricaRighe();
}

void TFImportaOrdiniFornitori::ImpostaMagazzinoClick() {
    const auto m = zel::ParseTypedAmount(zel::Trim(Magazzino->Text()));
    ImpostaMagazzino(righe_, m ? static_cast<int>(m->ToDouble()) : 0);
    MostraRighe();
}

void TFImportaOrdiniFornitori::RicevutoTuttoClick() {
    RicevutoTutto(righe_);
    MostraRighe();
}

namespace {
// A line changed by another user since it was shown: the shared reconcile dialog,
// on the line's own columns (what this receipt would make of it, what the table
// holds now, what was read).
zel::db::ReconcileAction RiconciliaRiga(const zel::db::ReconcileHandler& gestore, TConflittoRicezione& c) {
    using zel::db::FieldType;
    using zel::db::Value;
    // The row, newValues, oldValues and curValues share these positions: 2 is QUAN, 3 RICEVUTA, 4
    // STOP_ORDINE. A field added or moved here has to be moved in all of them.
    zel::db::FieldDefs campi{{"ID_ORDFDET", FieldType::Integer},
                             {"DES", FieldType::String, 80},
                             {"QUAN", FieldType::Numeric, 0, 4},
                             {"RICEVUTA", FieldType::Numeric, 0, 4},
                             {"STOP_ORDINE", FieldType::Integer}};
    campi[1].inUpdate = false;  // the item's, not the line's
    zel::db::Dataset riga = zel::db::Dataset::CreateInMemory(campi);
    const TRigaDaRicevere& l = *c.Letta;
    riga.LoadRow({l.ID_ORDFDET, l.DES, l.QUAN, l.RICEVUTA, l.STOP_ORDINE});
    riga.First();
    zel::db::ReconcileError e;
    e.table = "ORDFDET";
    e.kind = zel::db::UpdateKind::Modified;
    e.error = zel::db::DbError(zel::db::ErrorCategory::Conflict,
                               c.Attuale ? "Riga dell'ordine modificata da un altro utente"
                                         : "Riga dell'ordine cancellata da un altro utente");
    // The received quantity is the one value proposed: with 4 read as received and 3 arriving now,
    // it is 7.
    e.newValues = {std::nullopt, std::nullopt, std::nullopt, Value(l.RICEVUTA + l.RICEVO_ORA), std::nullopt};
    e.oldValues = {Value(l.ID_ORDFDET), Value(l.DES), Value(l.QUAN), Value(l.RICEVUTA), Value(l.STOP_ORDINE)};
    // A current value is filled in only where the table now differs from what was read. For a
    // deleted line all five stay empty, and the error text tells the two cases apart.
    e.curValues.assign(5, std::nullopt);
    if (c.Attuale) {
        if (c.Attuale->QUAN != l.QUAN) e.curValues[2] = Value(c.Attuale->QUAN);
        if (c.Attuale->RICEVUTA != l.RICEVUTA) e.curValues[3] = Value(c.Attuale->RICEVUTA);
        if (c.Attuale->STOP_ORDINE != l.STOP_ORDINE) e.curValues[4] = Value(c.Attuale->STOP_ORDINE);
    }
    const zel::db::ReconcileAction a = gestore ? gestore(riga, e) : GestisciErroreRiconciliazione(riga, e);
    // The answer is the total to reach, not the amount to add. It may arrive as typed text or as a
    // Currency; when it is neither, or the text does not parse, RicevutaCorretta becomes 0.
    if (a == zel::db::ReconcileAction::Correct) {
        // Typed in the dialog: the received quantity the line is to reach.
        const std::optional<Value>& v = e.newValues[3];
        std::optional<Currency> q;
        if (v && v->GetIf<std::string>()) q = zel::ParseTypedAmount(zel::Trim(*v->GetIf<std::string>()));
        else if (v && v->GetIf<Currency>()) q = *v->GetIf<Currency>();
        c.RicevutaCorretta = q ? *q : Currency{};
    }
    return a;
}
}  // namespace

void TFImportaOrdiniFornitori::CaricaClick() {
    if (righeDs_.State() != zel::db::DataSetState::Browse) righeDs_.Post();
    const int r = ordiniDs_.RecNo() - 1;
    if (r < 0 || static_cast<std::size_t>(r) >= ordini_.size()) {
        Close();
        return;
    }
    int id = 0;
    const CRiconciliaRicezione riconcilia = [gestore = amb_.Record.Riconcilia](TConflittoRicezione& c) {
        return RiconciliaRiga(gestore, c);
    };
    try {
        if (Seriale->Checked()) {
            // Each line's serials are entered in their own window, which writes the rows itself.
            id = CaricaOrdineSeriali(amb_.Record.Connessione(), ordini_[static_cast<std::size_t>(r)], righe_,
                                     zel::Date(), [](const TConsegnaCaricoSerie& c) {
                                         auto* f = dynamic_cast<TFCaricoSerie*>(CreaFinestraNuova("TFCaricoSerie"));
                                         if (!f) throw std::runtime_error("FCaricoSerie non registrata");
                                         f->Imposta(c);
                                         f->ShowModal();
                                         // Read before Release, since the window must not be used
                                         // once it has been released.
                                         const int n = f->Scritti();
                                         f->Release();
                                         return n;
                                     },
                                     riconcilia);
        } else {
            id = CaricaOrdine(amb_.Record.Connessione(), ordini_[static_cast<std::size_t>(r)], righe_, zel::Date(),
                              riconcilia);
        }
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // Without a new id, or when SetCarico was not called with an editor, there is nothing to show
    // and the window just closes.
    if (id > 0 && carico_) {
        carico_->Apri(id);
        carico_->Show();
    }
    Close();
}

}  // namespace zelvora
