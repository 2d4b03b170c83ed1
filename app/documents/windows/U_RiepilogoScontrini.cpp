/*
 * Shows two pages: receipts that can still be gathered into summaries up to a chosen date, and
 * receipts already in a summary. On the first page sel_ holds the ticks and the check list mirrors
 * it, with trChChange passing clicks from one to the other. On the second, emessi_ and the grid
 * dataset are filled in the same order, so a record number minus one indexes emessi_. Both routes
 * end in MostraRiepiloghi, which hands the summaries to the preview window; after a trial run that
 * window also takes over freeing the receipts.
 */
#include "app/documents/windows/U_RiepilogoScontrini.h"

#include <algorithm>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_RiepilogoScontriniAnteprima.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

ZEL_FORM(U_RiepilogoScontrini)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator lets the class registration run as the initialiser of a constant, at static
// initialisation, with no explicit call.
const bool registrata = (RegisterWindowClass(&TFRiepilogoScontrini::Classe), true);
std::string Euro(zel::Currency c) { return zel::FormatFloat(",0.00", c.ToDouble()); }
}  // namespace

// The environment is fetched inside each factory, so a window gets the one in force when it is
// opened and not when it was registered. The preview is registered here too, because
// MostraRiepiloghi creates it by name.
void RegistraRiepilogoScontrini() {
    RegistraFinestra("TFRiepilogoScontrini", [](TComponent* owner) -> TForm* {
        return new TFRiepilogoScontrini(owner, AmbienteDocumenti());
    });
    RegistraFinestra("TFRiepilogoScontriniAnteprima", [](TComponent* owner) -> TForm* {
        return new TFRiepilogoScontriniAnteprima(owner, AmbienteDocumenti().Documento.Rec);
    });
}

const TWindowClass& TFRiepilogoScontrini::Classe() {
    using T = TFRiepilogoScontrini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoScontrini", zel::forms::U_RiepilogoScontrini, "TShapedForm");
        c.On("botNuovoclick", &T::botNuovoclick).On("botRistampaclick", &T::botRistampaclick)
            .On("cxDataPropertiesChange", &T::cxDataPropertiesChange).On("trChChange", &T::trChChange)
            .On("OkClick", &T::OkClick).On("NoClick", &T::NoClick).On("botOkRClick", &T::botOkRClick)
            .On("FormClose", &T::FormClose);
        c.Component("botNuovo", &T::botNuovo).Component("botRistampa", &T::botRistampa).Component("Ok", &T::Ok)
            .Component("No", &T::No).Component("botOkR", &T::botOkR).Component("botNoR", &T::botNoR)
            .Component("Pagine", &T::Pagine).Component("tabNuovo", &T::tabNuovo)
            .Component("tabRiemetti", &T::tabRiemetti).Component("lblData", &T::lblData)
            .Component("lblTotali", &T::lblTotali).Component("cxData", &T::cxData).Component("rgTipo", &T::rgTipo)
            .Component("cxTR", &T::cxTR).Component("DsEmessi", &T::DsEmessi).Component("gEmessi", &T::gEmessi);
        return c;
    }();
    return c;
}

// LoadForm comes first because it fills the component pointers used below. The date must be set
// before CaricaScontrini, which reads it as the upper limit.
TFRiepilogoScontrini::TFRiepilogoScontrini(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb.Documento.Rec),
      ds_(zel::db::Dataset::CreateInMemory({{"RAG", zel::db::FieldType::String},
                                            {"FLAG", zel::db::FieldType::Integer},
                                            {"Scontrino", zel::db::FieldType::String},
                                            {"TOTALE", zel::db::FieldType::String},
                                            {"INCLUDI", zel::db::FieldType::String},
                                            {"Recupera", zel::db::FieldType::String}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    gEmessi->AddColumn("RAG", "Cliente", 180);
    gEmessi->AddColumn("FLAG", "Riepilogo n°", 80);
    gEmessi->AddColumn("Scontrino", "Scontrino", 150);
    gEmessi->AddColumn("TOTALE", "Totale", 80);
    gEmessi->AddColumn("INCLUDI", "Ristampa", 60);
    gEmessi->AddColumn("Recupera", "Recupera", 60);
    // Record numbers start at 1 and emessi_ at 0. A record number of 0 becomes -1, which both
    // handlers reject.
    gEmessi->OnCellClick = [this](TColumn& c) {
        const int riga = ds_.RecNo() - 1;
        if (c.FieldName == "INCLUDI") Ristampa(riga);
        else if (c.FieldName == "Recupera") Recupera(riga);
    };
    DsEmessi->SetDataSet(&ds_);
    cxData->SetDate(zel::DateOf(amb.Oggi ? amb.Oggi() : zel::Now()));
    Pagine->SetActivePage(tabNuovo);
    CaricaScontrini();
}

// The data source is detached while ds_ still exists: members are destroyed right after this body,
// before the base form.
TFRiepilogoScontrini::~TFRiepilogoScontrini() {
    if (DsEmessi) DsEmessi->SetDataSet(nullptr);
}

// A failed read is told and leaves an empty selection, so the list, the total and the run agree
// that there is nothing to gather. No read error leaves this method, which the constructor also
// calls.
void TFRiepilogoScontrini::CaricaScontrini() {
    try {
        sel_.Carica(ScontriniDaRiepilogare(amb_, cxData->Date()), false);
    } catch (const std::exception& e) {
        sel_.Carica({}, false);
        MessaggioAttenzione(std::string("Errore nella lettura degli scontrini\r\n") + e.what());
    }
    std::vector<std::string> righe;
    for (const TVoceSelezione& v : sel_.Voci()) righe.push_back(v.Testo);
    cxTR->Items().Assign(righe);
    trChChange();
}

// The control does not say which box was clicked, so the first one that differs from sel_ is taken
// as the change: with nothing ticked in sel_ and box 2 ticked on screen, Spunta(2, true) is
// called. The scan stops there, since a Spunta that alters other entries would make their boxes
// look clicked too.
void TFRiepilogoScontrini::trChChange() {
    for (std::size_t i = 0; i < sel_.Voci().size(); ++i)
        if (cxTR->Checked(static_cast<int>(i)) != sel_.Voci()[i].Ch) {
            sel_.Spunta(i, cxTR->Checked(static_cast<int>(i)));
            break;
        }
    // The boxes are written back from sel_, so whatever Spunta decided is what the user sees.
    for (std::size_t i = 0; i < sel_.Voci().size(); ++i) cxTR->SetChecked(static_cast<int>(i), sel_.Voci()[i].Ch);
    lblTotali->SetCaption("Totale " + Euro(sel_.Totale()));
}

void TFRiepilogoScontrini::cxDataPropertiesChange() { CaricaScontrini(); }

void TFRiepilogoScontrini::botNuovoclick() {
    Pagine->SetActivePage(tabNuovo);
    CaricaScontrini();
}

void TFRiepilogoScontrini::botRistampaclick() {
    Pagine->SetActivePage(tabRiemetti);
    CaricaEmessi();
}

void TFRiepilogoScontrini::CaricaEmessi() {
    // The grid is rebuilt with blank marks, so the numbers picked for reprinting are dropped with
    // it.
    listaFLAG_.clear();
    try {
        emessi_ = ScontriniEmessi(amb_);
    } catch (const std::exception& e) {
        emessi_.clear();
        MessaggioAttenzione(std::string("Errore nella lettura dei riepiloghi\r\n") + e.what());
    }
    ds_.EmptyDataSet();
    for (const TScontrinoEmesso& e : emessi_)
        ds_.LoadRow({e.Cliente, e.FLAG, e.Scontrino, Euro(e.Totale), std::string(""), std::string("Recupera")});
    ds_.First();
}

// Toggles a summary number in listaFLAG_. With rows numbered 7, 7 and 8, a click on the first
// marks both 7 rows and leaves the list as {7}; a click on either of them again clears both.
void TFRiepilogoScontrini::Ristampa(int riga) {
    if (riga < 0 || riga >= static_cast<int>(emessi_.size())) return;
    // A summary is reprinted whole: every receipt of its number follows.
    const int flag = emessi_[static_cast<std::size_t>(riga)].FLAG;
    const auto it = std::find(listaFLAG_.begin(), listaFLAG_.end(), flag);
    const bool includi = it == listaFLAG_.end();
    if (includi) listaFLAG_.push_back(flag);
    else listaFLAG_.erase(it);
    for (std::size_t i = 0; i < emessi_.size(); ++i)
        if (emessi_[i].FLAG == flag) {
            // Edit acts on the current record, so the cursor visits each matching row and then
            // returns to the clicked one.
            ds_.SetRecNo(static_cast<int>(i) + 1);
            ds_.Edit();
            ds_.FieldByName("INCLUDI").SetValue(std::string(includi ? "X" : ""));
            ds_.Post();
        }
    ds_.SetRecNo(riga + 1);
}

// The reference into emessi_ is valid only until CaricaEmessi replaces the vector, so the reload
// comes last. It also clears the reprint marks.
void TFRiepilogoScontrini::Recupera(int riga) {
    if (riga < 0 || riga >= static_cast<int>(emessi_.size())) return;
    const TScontrinoEmesso& e = emessi_[static_cast<std::size_t>(riga)];
    if (DialogoMessaggio("Attenzione !", "Recuperare lo scontrino\n" + e.Scontrino, 0, "OK", "Annulla") != 1) return;
    try {
        RecuperaScontrino(amb_, e.ID_DOC);
    } catch (const std::exception& ex) {
        MessaggioAttenzione(std::string("Errore nel recupero dello scontrino\r\n") + ex.what());
        return;
    }
    CaricaEmessi();
}

void TFRiepilogoScontrini::MostraRiepiloghi(const std::vector<TRiepilogo>& r, bool prova) {
    auto* p = dynamic_cast<TFRiepilogoScontriniAnteprima*>(CreaFinestraNuova("TFRiepilogoScontriniAnteprima"));
    if (!p) {
        // Closing the preview is what normally frees a trial's receipts; with no preview it has to
        // be done here.
        if (prova) LiberaRiepiloghiProva(amb_, r);
        MessaggioAttenzione("TFRiepilogoScontriniAnteprima non registrata");
        return;
    }
    p->Imposta(r, prova);
    p->Show();
}

void TFRiepilogoScontrini::OkClick() {
    const auto selezione = sel_.Selezione();
    if (selezione.empty()) {
        Close();
        return;
    }
    // Only item 1 makes a final run. No choice at all, index -1, counts as a trial.
    const bool prova = rgTipo->ItemIndex() != 1;
    std::vector<TRiepilogo> r;
    try {
        r = GeneraRiepiloghi(amb_, selezione, prova);
    } catch (const std::exception& e) {
        // After an error r is still empty, so no preview opens and the window just closes.
        MessaggioAttenzione(std::string("Errore nella creazione dei riepiloghi\r\n") + e.what());
    }
    if (!r.empty()) MostraRiepiloghi(r, prova);
    Close();
}

// Reprinted summaries are passed as not a trial, so closing their preview frees nothing. This
// window stays open for another choice.
void TFRiepilogoScontrini::botOkRClick() {
    if (listaFLAG_.empty()) {
        MessaggioAttenzione("Non è stato selezionato alcun riepilogo !");
        return;
    }
    try {
        MostraRiepiloghi(Riepiloghi(amb_, listaFLAG_), false);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nella lettura dei riepiloghi\r\n") + e.what());
    }
}

void TFRiepilogoScontrini::NoClick() { Close(); }

void TFRiepilogoScontrini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
