/*
 * Lists due dates on two pages, lets those of the first page be excluded or included, and previews
 * or prints the current list. Both pages share one in-memory dataset, scadenze_, attached to the
 * data source of the visible page, with rate_ holding the same rows as they were read.
 * ApriScadenze refills both from the database according to the page and its radio group.
 * Exclusions go through Escludi, which writes to the database and then reloads, so the grid shows
 * what was stored. carica_ marks the times when changes come from the code and not from the user.
 */
#include "app/journal/windows/U_MancatiIncassiPagamentiFinestra.h"

#include <filesystem>

#include "app/core/U_GlobaliDB.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ContabilitaSemplificataMancatiIncassiPagamenti)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFContabilitaSemplificataMancatiIncassiPagamenti::Classe), true);
// Null when there is no report module or it has no viewer; callers must test it.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
// Turns an absent date into a null value, so the grid cell stays empty instead of showing a zero
// date.
Value Data(const TDataNull& d) { return d ? Value(*d) : Value(); }
}  // namespace

const TWindowClass& TFContabilitaSemplificataMancatiIncassiPagamenti::Classe() {
    using T = TFContabilitaSemplificataMancatiIncassiPagamenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFContabilitaSemplificataMancatiIncassiPagamenti",
                            zel::forms::U_ContabilitaSemplificataMancatiIncassiPagamenti, "TShapedForm");
        // The strings are the names used by the layout, so a rename there must be repeated here.
        c.On("btnAnniPrecedentiClick", &T::btnAnniPrecedentiClick).On("btnMancatiClick", &T::btnMancatiClick)
            .On("rgAnniPrecedentiClick", &T::rgAnniPrecedentiClick).On("rgMancatiClick", &T::rgMancatiClick)
            .On("btnEscludiTuttoClick", &T::btnEscludiTuttoClick).On("btnIncludiTuttoClick", &T::btnIncludiTuttoClick)
            .On("btnEscludiAnniPrecedentiClick", &T::btnEscludiAnniPrecedentiClick)
            .On("btnVideoClick", &T::btnVideoClick).On("btnStampaClick", &T::btnStampaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("btnAnniPrecedenti", &T::btnAnniPrecedenti).Component("btnMancati", &T::btnMancati)
            .Component("Pagine", &T::Pagine).Component("PagAnniPrecedenti", &T::PagAnniPrecedenti)
            .Component("PagMancati", &T::PagMancati).Component("rgAnniPrecedenti", &T::rgAnniPrecedenti)
            .Component("rgMancati", &T::rgMancati).Component("DsAnniPrecedenti", &T::DsAnniPrecedenti)
            .Component("DsMancati", &T::DsMancati).Component("grAnniPrecedenti", &T::grAnniPrecedenti)
            .Component("grMancati", &T::grMancati);
        return c;
    }();
    return c;
}

TFContabilitaSemplificataMancatiIncassiPagamenti::TFContabilitaSemplificataMancatiIncassiPagamenti(TComponent* AOwner,
                                                                                                   const TAmbientePrimaNota& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scadenze_(zel::db::Dataset::CreateInMemory({{"ID_SCADFA", FieldType::Integer},
                                                  {"ESCLUDI_SEMP", FieldType::Boolean},
                                                  {"NDOC", FieldType::String, 20},
                                                  {"DATDOC", FieldType::Date},
                                                  {"SOGGETTO", FieldType::String, 80},
                                                  {"SCAD", FieldType::Date},
                                                  {"IMPOR", FieldType::Numeric, 0, 2},
                                                  {"NPROT", FieldType::Integer},
                                                  {"PN_DATAREG", FieldType::Date},
                                                  {"PN_NREG", FieldType::Integer},
                                                  {"DERIVATA", FieldType::String, 20},
                                                  {"PAGATO", FieldType::Boolean}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Without a report host the folder is empty and both paths become relative; Stampa checks that
    // the file exists before using it.
    const std::string dir = Host() ? Host()->ReportDir() : std::string();
    ReportAnniPrecedenti = dir + "39-Scadenziario/IncassiPagamentiAnniPrecedenti.zrp";
    ReporMancatiIncassiPagamenti = dir + "39-Scadenziario/MancatiIncassiPagamentii.zrp";
    for (TDBGrid* g : {grAnniPrecedenti, grMancati}) {
        // The tick column belongs to the first page alone and is the one column not set read-only,
        // so it is the sole value the user can change in the grids.
        if (g == grAnniPrecedenti) g->AddColumn("ESCLUDI_SEMP", "Escludi", 50);
        const std::pair<const char*, const char*> colonne[] = {
                {"NDOC", "N° documento"},  {"DATDOC", "Data Documento"},  {"SOGGETTO", "Soggetto"},
                {"SCAD", "Scadenza"},      {"IMPOR", "Importo"},          {"NPROT", "N° Protocollo"},
                {"PN_DATAREG", "Data Incasso"}, {"PN_NREG", "N° reg"},   {"DERIVATA", "Scrittura derivata"},
                {"PAGATO", "Pagato"}};
        for (const auto& [campo, titolo] : colonne) {
            // The subject gets 180, the other columns 80.
            TColumn& c = g->AddColumn(campo, titolo, std::string(campo) == "SOGGETTO" ? 180 : 80);
            c.ReadOnly = true;
            if (std::string(campo) == "IMPOR") {
                c.DisplayFormat = "#,##0.00";
                c.Alignment = taRightJustify;
            }
        }
    }
    // A change of the tick is written at once.
    scadenze_.FieldByName("ESCLUDI_SEMP").SetOnChange([this](zel::db::Field f) {
        // Filling the dataset can also change this field, and without the carica_ test loading a
        // row could write it back and start another reload. The page test keeps exclusions to the
        // first page.
        if (carica_ || !PrimaPagina()) return;
        // An empty tick counts as not excluded.
        Escludi({scadenze_.FieldByName("ID_SCADFA").AsInteger()}, !f.IsNull() && f.AsBoolean());
    });
    // Setting the index may run the radio groups' click handlers; with carica_ true they do not
    // query the database while the form is still being built.
    carica_ = true;
    rgAnniPrecedenti->SetItemIndex(0);
    rgMancati->SetItemIndex(0);
    carica_ = false;
    Pagine->SetActivePage(PagAnniPrecedenti);
    DsAnniPrecedenti->SetDataSet(&scadenze_);  // opens on the first page, with an empty list
}

TFContabilitaSemplificataMancatiIncassiPagamenti::~TFContabilitaSemplificataMancatiIncassiPagamenti() {
    // scadenze_ is a member and goes before the base class part of the form, so neither data
    // source may still point to it. The tests cover a form whose components were never loaded.
    if (DsAnniPrecedenti) DsAnniPrecedenti->SetDataSet(nullptr);
    if (DsMancati) DsMancati->SetDataSet(nullptr);
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::Avviso(const std::string& t) const {
    // The callback is optional; when it is not set, the message is dropped silently.
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::ApriScadenze() {
    const bool prima = PrimaPagina();
    // Index 1 of the radio group gives 1; 0, or no selection, gives 0. On the second page with
    // index 1 the call below becomes RateScadenziario(connection, 1, 0, false), while the first
    // page passes 1 and true as its last two arguments.
    const int cf = (prima ? rgAnniPrecedenti : rgMancati)->ItemIndex() == 1 ? 1 : 0;
    // Read before the dataset is emptied, so if the query throws, the old list remains on screen.
    rate_ = RateScadenziario(amb_.Record.Connessione(), cf, prima ? 1 : 0, prima);
    carica_ = true;
    scadenze_.EmptyDataSet();
    // The values must keep the order of the fields defined in the constructor. The integer flags
    // become booleans by comparison with zero.
    for (const TRataRegistro& r : rate_)
        scadenze_.AppendRecord({r.ID_SCADFA, r.ESCLUDI_SEMP != 0, r.NDOC, Data(r.DATDOC), r.SOGGETTO, Data(r.SCAD), r.IMPOR,
                                r.NPROT, Data(r.PN_DATAREG), r.PN_NREG, r.DERIVATA, r.PAGATO != 0});
    scadenze_.First();
    carica_ = false;
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnAnniPrecedentiClick() {
    btnAnniPrecedenti->SetDown(true);
    // Detaching comes first, so the shared dataset is never attached to both pages at once. The
    // page must then be active before ApriScadenze, which asks PrimaPagina what to read.
    DsMancati->SetDataSet(nullptr);  // hiding a page closes its list
    Pagine->SetActivePage(PagAnniPrecedenti);
    DsAnniPrecedenti->SetDataSet(&scadenze_);
    ApriScadenze();
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnMancatiClick() {
    btnMancati->SetDown(true);
    // The mirror of btnAnniPrecedentiClick. The list is read again even if this page was already
    // showing, so the button also works as a refresh.
    DsAnniPrecedenti->SetDataSet(nullptr);
    Pagine->SetActivePage(PagMancati);
    DsMancati->SetDataSet(&scadenze_);
    ApriScadenze();
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::rgAnniPrecedentiClick() {
    // A click that concerns the hidden page is ignored; its radio group is consulted when that
    // page is opened.
    if (!carica_ && PrimaPagina()) ApriScadenze();
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::rgMancatiClick() {
    if (!carica_ && !PrimaPagina()) ApriScadenze();
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::Escludi(const std::vector<int>& ids, bool escludi) {
    if (ids.empty()) return;
    // Taken before the reload, which empties the dataset and loses the position.
    const int riga = scadenze_.RecNo();
    EscludiRate(amb_.Record.Connessione(), ids, escludi);
    ApriScadenze();
    // Returns to the row the user was on: with riga = 4 the loop steps three times from the first
    // row and ends on the fourth. If the new list is shorter, Eof stops it. The position is
    // restored by number, not by ID_SCADFA.
    for (int i = 1; i < riga && !scadenze_.Eof(); ++i) scadenze_.Next();
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnEscludiTuttoClick() {
    std::vector<int> ids;
    // Works on the rows last read into rate_, so it covers the type chosen in the radio group and
    // not the other one.
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    if (PrimaPagina()) Escludi(ids, true);
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnIncludiTuttoClick() {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    // Same path as excluding, with the flag reversed; on the second page the click has no effect.
    if (PrimaPagina()) Escludi(ids, false);
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnEscludiAnniPrecedentiClick() {
    if (!PrimaPagina()) return;
    // The fiscal year's start as the company keeps it; its first day is not "before".
    zel::TDateTime inizio{};
    // The company's variables come first and the settings serve as a fallback. Either source may
    // be missing, and a value of zero or less counts as no date.
    if (TVariabiliDB* v = amb_.VariabiliDB ? amb_.VariabiliDB() : nullptr) inizio = v->InizioEsercizio();
    if (inizio.Val <= 0 && amb_.Impostazioni)
        if (const auto i = amb_.Impostazioni().InizioEsercizio) inizio = *i;
    // Stops here because without a start date there is nothing to compare the rows with.
    if (inizio.Val <= 0) return Avviso("Manca la data di inizio dell'esercizio: nessuna scadenza esclusa");
    // Sets the exclusion for the rows picked and does not clear it on the others. When none
    // qualify, Escludi returns at once without a reload.
    Escludi(RateAnniPrecedenti(rate_, inizio), true);
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::Stampa(bool video) {
    const std::string& file = PrimaPagina() ? ReportAnniPrecedenti : ReporMancatiIncassiPagamenti;
    std::error_code ec;
    // The error_code overload reports a path that cannot be examined as not being a file, instead
    // of throwing from a button click.
    if (!std::filesystem::is_regular_file(file, ec)) return Avviso("Manca il report :" + file);
    TRepView* host = Host();
    if (!host) return Avviso("Stampa non disponibile");
    // Uses the radio group of the visible page, as ApriScadenze does, so that TIPO agrees with the
    // rows being printed.
    const bool pagamenti = (PrimaPagina() ? rgAnniPrecedenti : rgMancati)->ItemIndex() == 1;
    TRichiestaReport r;
    r.Report = file;
    r.Variabili.push_back(std::string("TIPO=") + (pagamenti ? "Pagamenti" : "Incassi"));
    // The report receives a pointer to the form's own dataset, not a copy, so it prints the list
    // as loaded, and the form must stay alive while the report reads it.
    r.Dataset["Scadenze"] = &scadenze_;
    try {
        if (video) host->ReportAnteprima(r);
        else host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::btnVideoClick() { Stampa(true); }
void TFContabilitaSemplificataMancatiIncassiPagamenti::btnStampaClick() { Stampa(false); }

void TFContabilitaSemplificataMancatiIncassiPagamenti::FormKeyDown(Word& Key, TShiftState Shift) {
    // While a grid has the focus its keys are left alone, so Escape and Enter can serve the grid
    // and do not close the form or move the focus.
    if (grAnniPrecedenti->Focused() || grMancati->Focused()) return;
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        // Enter moves to the next control and Shift+Enter to the previous one.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        // Clearing the key marks Enter as handled, even when there was no control to move to.
        Key = 0;
    }
}

void TFContabilitaSemplificataMancatiIncassiPagamenti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
