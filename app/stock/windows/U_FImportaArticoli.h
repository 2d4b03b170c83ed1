#pragma once
// "Importa articoli": a supplier's item list read from a sheet (.csv, .xls, .xlsx,
// .ods; the first row names the columns by the staging fields) into the staging
// grid, each row matched against the items and given the extended description and
// picture kept beside it, or a wholesaler's fixed-column price list through its
// reader. The rows are edited, added and deleted in the grid; "Importa Archivi"
// writes them all in one transaction with a progress bar, then copies the
// pictures and closes.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_ImportaArticoli.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaArticoli : public TShapedForm {
public:
    TFImportaArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFImportaArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaArticoli.zfm

    zel::ui::TEdit *NomeFile = nullptr, *cxDecimali = nullptr;
    zel::ui::TDBPopupEdit* cxForn = nullptr;  // the shared supplier search; its name beside it
    zel::ui::TLabel* RagForn = nullptr;
    zel::ui::TLabel* LabIva = nullptr;
    zel::ui::TComboBox *cxIva = nullptr, *cxMagazzino = nullptr, *cxChiavi = nullptr, *cxModalita = nullptr,
                       *cxRicarico = nullptr;
    zel::ui::TCheckBox *cxIvaInclusa = nullptr, *cxAggListini = nullptr;
    zel::ui::TLookupEdit *ID_CAT = nullptr, *ID_UM = nullptr, *ID_VAL = nullptr;  // the defaults
    zel::ui::TDataSource* DsValori = nullptr;
    zel::ui::TCheckListBox* cxCampi = nullptr;
    // "Attiva Importazione immagini e descrizione estesa su files esterni" and its boxes
    zel::ui::TCheckBox* cxAttiva = nullptr;
    zel::ui::TComboBox *cxCodiceFiles = nullptr, *cxEstensione = nullptr;
    zel::ui::TEdit *cxCartella = nullptr, *cxPrefisso = nullptr;  // "seleziona i campi da aggiornare"
    zel::ui::TButton *BtnNuovaRiga = nullptr, *BtnEliminaRiga = nullptr;
    ZelBitBtn *cxAttivaWizard = nullptr, *cxSistemaDecimali = nullptr, *cxImportaArchivi = nullptr;
    zel::ui::TDataSource* DsA = nullptr;
    zel::ui::TDBGrid* Gimp = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TImage* ImgImporta = nullptr;  // the import's picture, when the installation has it
    zel::ui::TMenuItem *Metel1 = nullptr, *Metel_no_acq = nullptr, *TechData = nullptr;

    // The staging rows as the grid holds them (a pending edit posted).
    const std::vector<TRigaImportArticolo>& Righe() {
        LeggiGriglia();
        return righe_;
    }
    int nDecimali() const { return FnDecimali; }

    void cxAttivaWizardClick();
    void cxSistemaDecimaliClick();
    void cxDecimaliChange();
    void Metel1Click();
    void Metel_no_acqClick();
    void TechDataClick();
    void cxAttivaClick();
    void BtnNuovaRigaClick();
    void BtnEliminaRigaClick();
    void cxFornChange();
    void LabIvaClick();
    void cxImportaArchiviClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    int Decimali(bool& ok);
    void ImportaMetel(bool noAcquisto);
    void LeggiGriglia();
    int Valore(const char* campo) const;
    void MostraFornitore();
    void Mostra();
    TAmbienteMagazzino amb_;
    std::vector<int> iva_, magazzini_;
    int FnDecimali = 0;
    std::vector<TRigaImportArticolo> righe_;
    zel::db::Dataset a_, valori_;
};

}  // namespace zelvora
