/*
 * Connects the report and mail windows to the rest of the program. RegistraFinestreReport stores a
 * creator under each class name, so a window can be opened by its name alone; the functions after
 * it open particular mail windows directly.
 */
#include "app/reports/windows/U_FinestreReport.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/windows/U_CassettoEmail.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_ImpostazioniMail.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_MailSpedite.h"
#include "app/reports/windows/U_Statistiche.h"
#include "app/reports/windows/U_TuttiReport.h"
#include "app/reports/windows/U_StampaDocumentoDaA.h"

namespace zelvora {

using namespace zel::ui;

void RegistraFinestreReport() {
    // The key must match the name callers ask for; the form is built only when the creator runs,
    // with the owner passed to it.
    RegistraFinestra("TFImpostazioniMail", [](TComponent* o) -> TForm* { return new TFImpostazioniMail(o); });
    RegistraFinestra("TFStampaDocumentoDaA", [](TComponent* o) -> TForm* { return new TFStampaDocumentoDaA(o); });
    RegistraFinestra("TFTuttiReport", [](TComponent* o) -> TForm* { return new TFTuttiReport(o); });
    RegistraFinestra("TFCassettoEmail", [](TComponent* o) -> TForm* { return new TFCassettoEmail(o); });
    RegistraFinestra("TFEsportaGriglia", [](TComponent* o) -> TForm* { return new TFEsportaGriglia(o); });
    RegistraFinestra("TFStatistiche", [](TComponent* o) -> TForm* { return new TFStatistiche(o); });
    RegistraFinestra("TFStatistichePluriannuali", [](TComponent* o) -> TForm* { return new TFStatistichePluriannuali(o); });
}

void ApriComposizioneDiProva(int account) {
    TFIndyMail* f = ApriComposizione();
    f->cxOggetto->SetText("Invio di prova");
    f->cxTesto->SetText("Testo di prova");
    f->ScegliAccount(account);
    f->Show();
}

void ApriMailSpedite() {
    auto* f = new TFEMAIL_SPEDITE(nullptr);
    // The counter gives simultaneous windows distinct component names: FEMAIL_SPEDITE_1, then
    // FEMAIL_SPEDITE_2.
    static int contatore = 0;
    f->SetName("FEMAIL_SPEDITE_" + std::to_string(++contatore));
    // The form was created without an owner; this makes the application own it.
    Application().InsertComponent(f);
    f->SetFull(true);
    f->Show();
}

void ApriPreferenzeMail() {
    // When no window is returned, nothing is shown.
    if (TForm* f = CreaFinestraUnaVolta("TFCassettoEmail")) f->Show();
}

}  // namespace zelvora
