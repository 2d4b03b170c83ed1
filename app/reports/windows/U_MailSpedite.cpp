/*
 * Shows the sent mails in a grid. Each refresh reads the log into spedite_, binds it to DsSpedite
 * and builds the columns again; SetFull starts a load when it turns true, the button starts the
 * later ones. The data source is given the address of spedite_, so it is detached before that
 * dataset is replaced or destroyed.
 */
#include "app/reports/windows/U_MailSpedite.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ImpostazioniMail.h"
#include "app/reports/U_ModuloReport.h"

ZEL_FORM(U_MailSpedite)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFEMAIL_SPEDITE::Classe), true);
}

const TWindowClass& TFEMAIL_SPEDITE::Classe() {
    using T = TFEMAIL_SPEDITE;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEMAIL_SPEDITE", zel::forms::U_MailSpedite, "TShapedForm");
        c.On("RefreshClick", &T::RefreshClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("BtnRefresh", &T::BtnRefresh).Component("DsSpedite", &T::DsSpedite).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFEMAIL_SPEDITE::TFEMAIL_SPEDITE(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

TFEMAIL_SPEDITE::~TFEMAIL_SPEDITE() {
    // spedite_ is destroyed right after this body, so the data source must let go of it first.
    if (DsSpedite) DsSpedite->SetDataSet(nullptr);
}

void TFEMAIL_SPEDITE::SetFull(bool v) {
    if (v == full_) return;
    // Turning the value off only clears the flag; turning it on again loads once more.
    full_ = v;
    if (v) RefreshClick();
}

void TFEMAIL_SPEDITE::RefreshClick() {
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) return;
    try {
        // Detached during the replacement. If the read throws, the grid stays unbound and the
        // warning is shown.
        DsSpedite->SetDataSet(nullptr);
        spedite_ = TImpostazioniMail(*m->Amb.Dati, m->Mail.Frase).Spedite();
        DsSpedite->SetDataSet(&spedite_);
        Griglia->ClearColumns();
        // The order here is the order of the columns; a field the result does not have is left
        // out.
        for (auto [campo, titolo] : std::vector<std::pair<const char*, const char*>>{
                 {"ID_MAIL_SPEDITE", "N."}, {"CLIENTE", "Cliente"}, {"FORNITORE", "Fornitore"}, {"DOC_NOME", "Documento"},
                 {"DOC_DATA", "Doc data"}, {"DOC_NUM", "Doc numero"}, {"DOC_ALFA", "Doc alfa"}, {"FROM_EMAIL", "DA e-mail"},
                 {"FROM_NAME", "Da nome"}, {"TO_EMAIL", "A e-mail"}, {"CC_EMAIL", "CC e-mail"}, {"BCC_EMAIL", "CCN e-mail"},
                 {"OGGETTO", "Oggetto"}, {"DATA", "Data invio"}, {"RISULTATO", "Inviato"}, {"ERRORE", "Errore"}})
            if (spedite_.FindField(campo) >= 0) Griglia->AddColumn(campo, titolo, 100);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFEMAIL_SPEDITE::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFEMAIL_SPEDITE::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

}  // namespace zelvora
