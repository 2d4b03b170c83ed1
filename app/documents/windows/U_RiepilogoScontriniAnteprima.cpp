/*
 * Lists the summaries handed over by Imposta and prints or previews them through the report
 * module. The vector riepiloghi_ and the grid dataset share one order, so the current record
 * number minus one picks the summary to preview, while printing walks the whole vector. The trial
 * flag travels with the summaries: it goes into the report's variables and decides whether
 * FormClose frees the receipts.
 */
#include "app/documents/windows/U_RiepilogoScontriniAnteprima.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

ZEL_FORM(U_RiepilogoScontriniAnteprima)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRiepilogoScontriniAnteprima::Classe), true);
}

const TWindowClass& TFRiepilogoScontriniAnteprima::Classe() {
    using T = TFRiepilogoScontriniAnteprima;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoScontriniAnteprima", zel::forms::U_RiepilogoScontriniAnteprima, "TShapedForm");
        c.On("NAV1AnteprimaClick", &T::NAV1AnteprimaClick).On("NAV1StampaClick", &T::NAV1StampaClick)
            .On("ChiudiClick", &T::ChiudiClick).On("FormClose", &T::FormClose);
        c.Component("lblData", &T::lblData).Component("cxData", &T::cxData)
            .Component("NAV1Anteprima", &T::NAV1Anteprima).Component("NAV1Stampa", &T::NAV1Stampa)
            .Component("Chiudi", &T::Chiudi).Component("DsDocmast", &T::DsDocmast).Component("gDocmast", &T::gDocmast);
        return c;
    }();
    return c;
}

TFRiepilogoScontriniAnteprima::TFRiepilogoScontriniAnteprima(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      docmast_(zel::db::Dataset::CreateInMemory({{"RAG", zel::db::FieldType::String},
                                                 {"FLAG", zel::db::FieldType::Integer},
                                                 {"TOTALE", zel::db::FieldType::String}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    gDocmast->AddColumn("RAG", "Cliente", 280);
    gDocmast->AddColumn("FLAG", "Riepilogo n°", 90);
    gDocmast->AddColumn("TOTALE", "Totale", 100);
    DsDocmast->SetDataSet(&docmast_);
    cxData->SetDate(zel::DateOf(zel::Now()));
}

// The dataset is a member and is destroyed before the base form, so the data source lets go of it
// first.
TFRiepilogoScontriniAnteprima::~TFRiepilogoScontriniAnteprima() {
    if (DsDocmast) DsDocmast->SetDataSet(nullptr);
}

// The rows are loaded from riepiloghi_ after the move, since the parameter no longer holds the
// summaries by then.
void TFRiepilogoScontriniAnteprima::Imposta(std::vector<TRiepilogo> riepiloghi, bool diProva) {
    riepiloghi_ = std::move(riepiloghi);
    diProva_ = diProva;
    docmast_.EmptyDataSet();
    for (const TRiepilogo& r : riepiloghi_)
        docmast_.LoadRow({r.Cliente, r.Numero, zel::FormatFloat(",0.00", r.Totale.ToDouble())});
    docmast_.First();
}

// The index is not checked here; both callers keep it within riepiloghi_.
bool TFRiepilogoScontriniAnteprima::Stampa(std::size_t i, bool anteprima) {
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return false;
    }
    try {
        TRichiestaReport r{TemplateDocumento(host->ReportDir(), host->ModelliDir(), 12, ReportRiepilogo(amb_))};
        // Variables go as NAME=value text: trial summary 12 on 5 March 2024 gives FLAG=12, PROVA=1
        // and DATA=05/03/2024. The date is the one in the picker at that moment, not the day of
        // the run.
        r.Variabili = {"FLAG=" + std::to_string(riepiloghi_[i].Numero), std::string("PROVA=") + (diProva_ ? "1" : "0"),
                       "DATA=" + zel::FormatDateTime("dd/mm/yyyy", cxData->Date())};
        if (anteprima) host->ReportAnteprima(r);
        else host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return false;
    }
    return true;
}

void TFRiepilogoScontriniAnteprima::NAV1AnteprimaClick() {
    const int i = docmast_.RecNo() - 1;
    if (i >= 0 && i < static_cast<int>(riepiloghi_.size())) Stampa(static_cast<std::size_t>(i), true);
}

// Printing stops at the first failure, so a cause that would affect every summary is told once and
// not once per summary.
void TFRiepilogoScontriniAnteprima::NAV1StampaClick() {
    for (std::size_t i = 0; i < riepiloghi_.size(); ++i)
        if (!Stampa(i, false)) break;
    docmast_.First();
}

void TFRiepilogoScontriniAnteprima::ChiudiClick() { Close(); }

// The flag is dropped after the attempt, even a failed one, so a second close does not free the
// same summaries again. A failure is told but does not keep the window open.
void TFRiepilogoScontriniAnteprima::FormClose(TCloseAction& Action) {
    if (diProva_) {
        try {
            LiberaRiepiloghiProva(amb_, riepiloghi_);
        } catch (const std::exception&) {
            MessaggioAttenzione("errore nella cancellazione del riepilogo di prova");
        }
        diProva_ = false;
    }
    Action = caFree;
}

}  // namespace zelvora
