/*
 * Lets the user choose whether sent mail is logged and which account sends it, working through the
 * report host. The constructor loads the layout, then fills the check box and the account list
 * from the host; Stato switches the controls between viewing and editing. ModificaClick starts
 * editing, SalvaClick hands the values to the host's settings objects and to AccountMail, and
 * PuoChiudere refuses to close while editing is on.
 */
#include "app/reports/windows/U_CassettoEmail.h"

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_ModuloReport.h"

ZEL_FORM(U_CassettoEmail)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoEmail::Classe), true);
}

const TWindowClass& TFCassettoEmail::Classe() {
    using T = TFCassettoEmail;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoEmail", zel::forms::U_CassettoEmail, "TShapedForm");
        c.On("ModificaClick", &T::ModificaClick).On("SalvaClick", &T::SalvaClick).On("TastoGiu", &T::TastoGiu)
            .On("PuoChiudere", &T::PuoChiudere).On("FormClose", &T::FormClose);
        c.Component("cxSalva", &T::cxSalva).Component("cxPredefinita", &T::cxPredefinita)
            .Component("BtnModifica", &T::BtnModifica).Component("BtnSalva", &T::BtnSalva);
        return c;
    }();
    return c;
}

TFCassettoEmail::TFCassettoEmail(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    // The account list is read over the host's main connection, so the window cannot be built
    // without it.
    if (!m || !m->Amb.Dati) throw std::logic_error("Preferenze E-mail senza la connessione principale");
    TVariabiliDB* vdb = m->VarDB ? m->VarDB() : nullptr;
    cxSalva->SetChecked(vdb && vdb->SALVA_EMAIL() == 1);
    int scelto = -1;
    zel::db::Transaction tr(m->Amb.Dati->Connessione(), zel::db::TransactionAccess::ReadOnly);
    conti_ = PopolaMyEmail(tr, m->AccountMail, scelto);
    tr.Commit();
    // Combo lines are added in the order of conti_, so a line's index is also its account's index;
    // SalvaClick relies on this.
    for (std::size_t i = 0; i < conti_.size(); ++i) {
        cxPredefinita->Items().Add(conti_[i].Descrizione);
        if (conti_[i].Valore == scelto) cxPredefinita->SetItemIndex(static_cast<int>(i));
    }
    Stato(false);
}

void TFCassettoEmail::Stato(bool modifica) {
    modifica_ = modifica;
    cxSalva->SetEnabled(modifica);
    cxPredefinita->SetEnabled(modifica);
    BtnModifica->SetEnabled(!modifica);
    BtnSalva->SetEnabled(modifica);
}

void TFCassettoEmail::ModificaClick() {
    Stato(true);
}

void TFCassettoEmail::SalvaClick() {
    TModuloReport* m = ModuloReport();
    const int i = cxPredefinita->ItemIndex();
    const int conto = i >= 0 && i < static_cast<int>(conti_.size()) ? conti_[static_cast<std::size_t>(i)].Valore : -1;
    if (m) {
        // Each settings source is optional and is skipped when the host does not supply it.
        if (TVariabiliDB* v = m->VarDB ? m->VarDB() : nullptr) v->SetSALVA_EMAIL(cxSalva->Checked() ? 1 : 0);
        if (TVariabiliINI* v = m->VarIni ? m->VarIni() : nullptr) v->SetID_MiaMail(conto);
        m->AccountMail = conto;
    }
    Stato(false);
}

void TFCassettoEmail::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFCassettoEmail::PuoChiudere(bool& CanClose) {
    if (modifica_) {
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
        CanClose = false;
    }
}

void TFCassettoEmail::FormClose(TCloseAction& Action) {
    // The form is released on closing, so no pointer to it may be kept.
    Action = TCloseAction::caFree;
}

}  // namespace zelvora
