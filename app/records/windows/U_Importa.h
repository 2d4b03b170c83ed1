#pragma once
// TFImporta: the import window of customers, suppliers or banks over
// TImportazione, opened by the funnel button of their cards. The backup before
// the import is the backup window's unattended one, opened through the window
// registry; without it nothing is imported.
#include <memory>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Importazioni.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImporta : public TShapedForm {
public:
    TFImporta(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, TTipoImportazione tipo);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Importa.zfm

    zel::ui::TEdit* edFile = nullptr;
    zel::ui::TListBox* lbRighe = nullptr;
    zel::ui::TComboBox *LkIva = nullptr, *LkVal = nullptr, *LkNomeDoc = nullptr, *LkPag = nullptr;
    zel::ui::TButton *cxAttivaWizard = nullptr, *cxImportaArchivi = nullptr, *btnNonDoppio = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;
    zel::ui::TMemo* mmEsito = nullptr;

    TImportazione& Importazione() { return imp_; }

    void AttivaWizardClick();
    void ImportaArchiviClick();
    void NonDoppioClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void MostraRighe();
    void Riempi(zel::ui::TComboBox* c, TElenco quale, int scelto, bool vuoto);
    int Scelto(const zel::ui::TComboBox* c, TElenco quale) const;
    TAmbienteRecord amb_;
    TTipoImportazione tipo_;
    TImportazione imp_;
    std::map<TElenco, std::vector<TVoceElenco>> elenchi_;
    bool caricato_ = false;
};

}  // namespace zelvora
