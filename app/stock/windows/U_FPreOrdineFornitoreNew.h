#pragma once
// TFPreOrdineFornitoreNew: the reorder proposal, thin over TPreOrdineFornitore.
// Opened from the supplier order editor, which shows the first order written.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_PreOrdineFornitore.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFOrdiniFornitori;

class TFPreOrdineFornitoreNew : public TShapedForm {
public:
    TFPreOrdineFornitoreNew(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFPreOrdineFornitoreNew() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FPreOrdineFornitoreNew.zfm

    zel::ui::TDataSource *DsFornitori = nullptr, *DsArticoli = nullptr;
    zel::ui::TDBGrid *cxGFornitori = nullptr, *cxG_ARTICOLI_DA_ORDINARE = nullptr;
    zel::ui::TLabel *LabN = nullptr, *LabQ = nullptr;
    ZelBitBtn* Bordina = nullptr;

    // The editor repositioned on the first order written (none: nothing shown).
    void SetEditor(TFOrdiniFornitori* e) { editor_ = e; }

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void BordinaClick();
    // Enter moves to the next control (Shift+Enter back), Esc closes; a cell being edited keeps its keys.
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The current item's customer orders, supplier orders and stock (none below key 1).
    void cxG_ARTICOLI_DA_ORDINAREButtonClick(zel::ui::TColumn& Column, int Row, int Button);
    void OrdCliClick();
    void OrdForClick();
    void GiacenzaClick();

    TPreOrdineFornitore& Proposta() { return proposta_; }

private:
    void MostraArticoli();
    void MostraTotali();
    int FornitoreCorrente() const;
    int ArticoloCorrente();
    TAmbienteMagazzino amb_;
    TPreOrdineFornitore proposta_;
    TFOrdiniFornitori* editor_ = nullptr;
    zel::db::Dataset fornitoriDs_, articoliDs_;
    int fornitoreArticoli_ = -1;  // the supplier whose items are shown
    bool carica_ = false;
    std::string fileGriglie_;
};

}  // namespace zelvora
