#pragma once
// TFImporta: the import window of customers, suppliers or banks over
// TImportazione, opened by the funnel button of their cards. "Attiva Wizard"
// chooses the file with the open dialog and stages its rows in a grid where the
// user corrects them, the matching stored key ("ID") included, and appends rows;
// "Importa archivi" imports the rows as the grid shows them. The backup before
// the import is the backup window's unattended one, opened through the window
// registry; without it nothing is imported.
#include <map>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Importazioni.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImporta : public TShapedForm {
public:
    TFImporta(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, TTipoImportazione tipo);
    ~TFImporta() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Importa.zfm

    zel::ui::TEdit* edFile = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TComboBox *LkIva = nullptr, *LkVal = nullptr, *LkNomeDoc = nullptr, *LkPag = nullptr;
    zel::ui::TButton *cxAttivaWizard = nullptr, *cxImportaArchivi = nullptr, *btnNuovaRiga = nullptr;
    zel::ui::TProgressBar* cxBar = nullptr;
    zel::ui::TMemo* mmEsito = nullptr;

    TImportazione& Importazione() { return imp_; }
    // The staged rows as the grid shows them (one field per staging field, "ID", "Doppio").
    zel::db::Dataset& Righe() { return righe_; }

    void AttivaWizardClick();
    void ImportaArchiviClick();
    void NuovaRigaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void MostraRighe();
    // The grid's rows, corrections and appended rows included, into the import.
    void RaccogliRighe();
    void Riempi(zel::ui::TComboBox* c, TElenco quale, int scelto, bool vuoto);
    int Scelto(const zel::ui::TComboBox* c, TElenco quale) const;
    TAmbienteRecord amb_;
    TTipoImportazione tipo_;
    TImportazione imp_;
    zel::db::Dataset righe_;
    std::map<TElenco, std::vector<TVoceElenco>> elenchi_;
    bool caricato_ = false;
};

}  // namespace zelvora
