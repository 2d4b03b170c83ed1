/*
 * Turns delivery documents not yet invoiced, up to a chosen date, into deferred invoices, either
 * as a trial or for good. The selection in sel_ is the master: the check list only mirrors it, by
 * index, and its totals feed the label. Confirming generates invoices customer by customer, then
 * opens them in an editor; a trial's transaction spans both steps.
 */
#include "app/documents/windows/U_FatDiffQuery.h"

#include <memory>
#include <optional>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FattureDifferiteD.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FatDiffQuery)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFFattureDifferite::Classe), true);
}

void RegistraFattureDifferite() {
    RegistraFinestra("TFFattureDifferite", [](TComponent* owner) -> TForm* {
        return new TFFattureDifferite(owner, AmbienteDocumenti());
    });
}

const TWindowClass& TFFattureDifferite::Classe() {
    using T = TFFattureDifferite;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFattureDifferite", zel::forms::U_FatDiffQuery, "TShapedForm");
        c.On("FinoAlPropertiesChange", &T::FinoAlPropertiesChange)
            .On("cxGestioneCantieriClick", &T::cxGestioneCantieriClick)
            .On("TRChChange", &T::TRChChange)
            .On("OkClick", &T::OkClick)
            .On("NoClick", &T::NoClick)
            .On("FormClose", &T::FormClose);
        c.Component("rgFattura", &T::rgFattura).Component("FinoAl", &T::FinoAl)
            .Component("cxGestioneCantieri", &T::cxGestioneCantieri).Component("cxTR", &T::cxTR)
            .Component("lblFinoAl", &T::lblFinoAl).Component("lblTotali", &T::lblTotali)
            .Component("Ok", &T::Ok).Component("No", &T::No);
        return c;
    }();
    return c;
}

// The date is set before CaricaDdt() because the query reads it from the control. Without a clock
// in the environment, the system date is used.
TFFattureDifferite::TFFattureDifferite(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), ambDoc_(amb) {
    (void)registrata;
    amb_.Rec = amb.Documento.Rec;
    amb_.PdfPrimaNota = amb.PdfPrimaNota;
    LoadForm(*this, Classe());
    const zel::TDateTime oggi = amb.Oggi ? amb.Oggi() : zel::Now();
    FinoAl->SetDate(zel::DateOf(oggi));
    CaricaDdt();
}

// A failed read empties the selection, so no documents from an earlier date stay behind to be
// invoiced. Lines are added in the order of Voci(), which the other methods rely on.
void TFFattureDifferite::CaricaDdt() {
    try {
        sel_.Carica(DdtDaFatturare(amb_.Rec, FinoAl->Date()), cxGestioneCantieri->Checked());
    } catch (const std::exception& e) {
        sel_.Carica({}, false);
        MessaggioAttenzione(std::string("Errore nella lettura dei documenti da fatturare\r\n") + e.what());
    }
    std::vector<std::string> righe;
    for (const TVoceSelezione& v : sel_.Voci()) righe.push_back(v.Testo);
    cxTR->Items().Assign(righe);
    MostraSelezione();
}

void TFFattureDifferite::MostraSelezione() {
    for (std::size_t i = 0; i < sel_.Voci().size(); ++i) cxTR->SetChecked(static_cast<int>(i), sel_.Voci()[i].Ch);
    lblTotali->SetCaption("Imponibile " + zel::FormatFloat(",0.00", sel_.Imponibile().ToDouble()) + "   Totale " +
                          zel::FormatFloat(",0.00", sel_.Totale().ToDouble()));
}

void TFFattureDifferite::FinoAlPropertiesChange() { CaricaDdt(); }

void TFFattureDifferite::cxGestioneCantieriClick() { CaricaDdt(); }

// After the change all boxes are written again from sel_, which leaves at most one difference to
// find at the next toggle.
void TFFattureDifferite::TRChChange() {
    // The line the user toggled is the one whose box differs from the selection.
    for (std::size_t i = 0; i < sel_.Voci().size(); ++i)
        if (cxTR->Checked(static_cast<int>(i)) != sel_.Voci()[i].Ch) {
            sel_.Spunta(i, cxTR->Checked(static_cast<int>(i)));
            break;
        }
    MostraSelezione();
}

void TFFattureDifferite::OkClick() {
    // Both buttons go off before the work starts, so a second click cannot start another run or
    // close the window midway.
    Ok->SetEnabled(false);
    No->SetEnabled(false);
    const auto selezione = sel_.Selezione();
    if (selezione.empty()) {
        MessaggioAttenzione("Non sono state selezionate fatture !");
        Close();
        return;
    }
    // Only index 1 makes real invoices; any other value, also -1 for no choice, is a trial.
    const bool prova = rgFattura->ItemIndex() != 1;
    // A trial runs inside one transaction, undone once its editor closes: nothing
    // of a trial outlives its run, and no other run's invoices are touched.
    std::optional<TTransazioneDati> trProva;
    if (prova) trProva.emplace(*amb_.Rec.Dati);
    // The wait window while the invoices are made, beside this window's corner.
    if (TForm* attesa = CreaFinestraUnaVolta("TFAttesa")) {
        attesa->SetLeft(Left() + 100);
        attesa->SetTop(Top() + 100);
        attesa->Show();
    }
    TGeneratoreFattureDifferite g(amb_, FinoAl->Date(), prova);
    for (const auto& [cli, ddt] : selezione) g.FatturaCliente(cli, ddt);
    // The wait window is looked up again by name, and may be absent if it could not be created.
    if (TForm* attesa = IstanzaFinestra("TFAttesa")) attesa->Close();
    const std::vector<int> fatture = g.ListaFatture();
    if (fatture.empty()) {
        // The trial is undone before the message appears, so the transaction does not stay open
        // while the user reads it.
        trProva.reset();
        MessaggioAttenzione("Nessuna fattura da stampare");
        Close();
        return;
    }
    // The run's invoices in their editor, which moves over these only.
    {
        // The block destroys the editor before the trial's transaction ends, so the editor never
        // outlives the invoices it shows.
        std::unique_ptr<TFFattureDifferiteD> editor(new TFFattureDifferiteD(this, ambDoc_));
        editor->ImpostaFatture(fatture, prova);
        editor->ShowModal();
    }
    trProva.reset();
    Close();
}

void TFFattureDifferite::NoClick() { Close(); }

// Closing also frees the window, which is why Close() comes last on each path of OkClick().
void TFFattureDifferite::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
