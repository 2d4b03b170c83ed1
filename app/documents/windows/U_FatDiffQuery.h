#pragma once
// TFFattureDifferite ("Fatture differite"): the notes still to invoice up to a
// date, ticked by customer, work site or one by one, made into trial or
// definitive deferred invoices by TGeneratoreFattureDifferite, which then go to
// their editor (TFFattureDifferiteD); its close ends the run.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_FattureDifferite.h"
#include "app/documents/windows/U_Documento.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFFattureDifferite with the window registry (the main window's
// "FFattureDifferite").
void RegistraFattureDifferite();

class TFFattureDifferite : public TShapedForm {
public:
    TFFattureDifferite(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FatDiffQuery.zfm

    zel::ui::TRadioGroup* rgFattura = nullptr;
    zel::ui::TDateTimePicker* FinoAl = nullptr;
    zel::ui::TCheckBox* cxGestioneCantieri = nullptr;
    zel::ui::TCheckListBox* cxTR = nullptr;
    zel::ui::TLabel *lblFinoAl = nullptr, *lblTotali = nullptr;
    ZelBitBtn *Ok = nullptr, *No = nullptr;

    void FinoAlPropertiesChange();
    void cxGestioneCantieriClick();
    void TRChChange();
    void OkClick();
    void NoClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void CaricaDdt();
    void MostraSelezione();
    TAmbienteDocumenti ambDoc_;
    TAmbienteFattureDifferite amb_;
    TSelezioneDdt sel_;
};

}  // namespace zelvora
