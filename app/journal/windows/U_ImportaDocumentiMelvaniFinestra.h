#pragma once
// TFImportaDocumentiMelvani "Importa Melvani": the settings of the import (kept
// in melvani.ini, each written when the user changes it), the rows of the chosen
// file and their import into the journal.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ImportaDocumentiMelvani.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaDocumentiMelvani : public TShapedForm {
public:
    TFImportaDocumentiMelvani(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, std::string fileIni);
    ~TFImportaDocumentiMelvani() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaDocumentiMelvani.zfm

    zel::ui::TComboBox *cxID_CAUS = nullptr, *cxID_IVA_IMPONIBILE = nullptr, *cxID_IVA_BOLLO = nullptr;
    zel::ui::TEdit *cxFILE_IMP = nullptr, *cxCCO_IMPONIBILE = nullptr, *cxCCO_BOLLO = nullptr;
    zel::ui::TButton *cxFileButton = nullptr, *cxButton1 = nullptr, *cxButton2 = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    void cxButton1Click();  // "Apri file"
    void cxButton2Click();  // "Importa in prima nota"
    void cxFILE_IMPPropertiesButtonClick();
    void cxFILE_IMPPropertiesEditValueChanged();
    void cxID_CAUSPropertiesEditValueChanged();
    void cxCCO_IMPONIBILEPropertiesEditValueChanged();
    void cxCCO_BOLLOPropertiesEditValueChanged();
    void cxID_IVA_IMPONIBILEPropertiesEditValueChanged();
    void cxID_IVA_BOLLOPropertiesEditValueChanged();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    const TImpostazioniMelvani& Impostazioni() const { return imp_; }
    zel::db::Dataset& Righe() { return righe_; }

private:
    void Scrivi(const std::string& chiave, const std::string& valore);
    // The account's code, " - " and its description; the code alone when unknown.
    std::string Conto(const std::string& cco);
    void Carica();

    TAmbienteRecord amb_;
    std::string fileIni_;
    TImpostazioniMelvani imp_;
    std::vector<TRigaMelvani> lette_;
    std::vector<int> causali_, iva_;
    zel::db::Dataset righe_;
    bool carica_ = true;
};

}  // namespace zelvora
