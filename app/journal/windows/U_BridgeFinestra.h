#pragma once
// TFBridge "Esporta prima nota": the settings of a journal export bridge (folder,
// notes, default "Modalità", TeamSystem's company code, the chosen causals) and
// its causal, VAT and account mappings; every row posted is written at once. It
// also writes and reads the bridge's SQLite mapping file.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_Bridge_Comuni.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFBridge : public TShapedForm {
public:
    enum class TStato { stClose, stBrowse, stEdit, stInsert };

    TFBridge(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFBridge() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Bridge.zfm

    zel::ui::TEdit *BRIDGE = nullptr, *DIR_SALVATAGGIO = nullptr, *DITTA = nullptr;
    zel::ui::TLabel* LabDitta = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TComboBox* MODALITA = nullptr;
    zel::ui::TButton *cxEsportaSQLITE = nullptr, *cxImportaSQLITE = nullptr, *cxModifica = nullptr, *cxSalva = nullptr,
                     *cxElimina = nullptr, *cxAggiungiCausaleExp = nullptr, *cxEliminaCausaleExp = nullptr;
    zel::ui::TButton *btnCAUSALI = nullptr, *btnIVA = nullptr, *btnSottoconti = nullptr;
    zel::ui::TButton *cxbCAUSALI = nullptr, *cxbIVA = nullptr, *cxbSOTTOCONTI = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagCausali = nullptr, *PagIva = nullptr, *PagSottoconti = nullptr;
    zel::ui::TDataSource *DsCausali = nullptr, *DsIva = nullptr, *DsSottoconti = nullptr, *DsCausaliExp = nullptr;
    zel::ui::TDBGrid *GrCausali = nullptr, *GrIva = nullptr, *GrSottoconti = nullptr, *GrCausaliExp = nullptr;

    // Loads bridge `Value` (1 OSRA, 2 TeamSystem); the bridge already shown is not reloaded.
    void SetID_BRIDGE(int Value);
    int ID_BRIDGE() const { return idBridge_; }
    TStato frmStato() const { return stato_; }

    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void DirKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void btnCAUSALIclick();
    void btnIVAclick();
    void btnSottoconticlick();
    void cxbCAUSALIClick();
    void cxbIVAClick();
    void cxbSOTTOCONTIClick();
    void cxEsportaSQLITEClick();
    void cxImportaSQLITEClick();
    void cxModificaClick();
    void cxSalvaClick();
    void BRIDGEMODALITAChange();
    void AggiungiCausaleExpClick();
    void EliminaCausaleExpClick();
    void EliminaRigaClick();

    zel::db::Dataset& Causali() { return causali_; }
    zel::db::Dataset& Iva() { return iva_; }
    zel::db::Dataset& Sottoconti() { return conti_; }
    zel::db::Dataset& CausaliExp() { return exp_; }

private:
    void SetStato(TStato s);
    void Carica(TTabellaMappa t);
    void Collega(zel::db::Dataset& d, TTabellaMappa t);
    void Scrivi(zel::db::Dataset& d, TTabellaMappa t);
    TBridgeRiga Riga() const;
    zel::db::Dataset& Dati(TTabellaMappa t);

    TAmbienteRecord amb_;
    TBridgeComuni bc_;
    int idBridge_ = 0;
    TStato stato_ = TStato::stBrowse;
    bool carica_ = false;
    TBridgeRiga riga_;
    zel::db::Dataset causali_, iva_, conti_, exp_, listaCausali_;
    zel::ui::TDataSource* dsListaCausali_ = nullptr;
    zel::ui::TEditRepositoryItem* lkCausale_ = nullptr;
};

// A new mapping window on bridge `ponte`, shown; nullptr when it cannot open.
TFBridge* ApriMappeBridge(int ponte);

}  // namespace zelvora
