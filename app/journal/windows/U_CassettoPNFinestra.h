#pragma once
// TFcassettoPN ("Preferenze Prima Nota"): the journal's settings, each written as
// soon as it changes; the protocol counters of the purchase registers; the two
// maintenance actions; the contracts window and the page of the exports and
// imports towards other programs.
#include <memory>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_CassettoPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_ObjOpzIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFcassettoPN : public TShapedForm {
public:
    TFcassettoPN(zel::ui::TComponent* AOwner, const TAmbientePrimaNota& amb);
    ~TFcassettoPN() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoPN.zfm

    zel::ui::TButton *BtnPrincipale = nullptr, *BtnBridge = nullptr, *BtnContratti = nullptr, *BtnMelvani = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagPrincipale = nullptr, *PagBridge = nullptr;
    zel::ui::TEdit *DataInizio = nullptr, *DataFine = nullptr;
    zel::ui::TComboBox *RegimeIva = nullptr, *ContSemp = nullptr;
    zel::ui::TCheckBox *IvaPerCassa = nullptr, *PotereBlocco = nullptr;
    zel::ui::TDataSource* DsRegistri = nullptr;
    zel::ui::TDBGrid* Registri = nullptr;

    void PrincipaleClick();
    void BridgeClick();
    void DataInizioChange();
    void DataFineChange();
    void RegimeIvaChange();
    void ContSempChange();
    void ContSempApriClick();
    void IvaPerCassaClick();
    void PotereBloccoClick();
    void ManutenzioneClick();
    void EliminaProtocolliClick();
    void ContrattiClick();
    void OsraImpostazioniClick();
    void TeamSystemImpostazioniClick();
    void OsraEsportaClick();
    void TeamSystemEsportaClick();
    void BrenzoloClick();
    void OstraniClick();
    void QuilvaneClick();
    void MelvaniClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbientePrimaNota amb_;
    TVariabiliDB* vdb_ = nullptr;
    TVariabiliINI* ini_ = nullptr;
    std::unique_ptr<TOpzIva> opz_;
    std::vector<int> regimi_;
    zel::db::Dataset registri_;
    bool carica_ = true;
    // An installation made for Vascotta: the fourth import button opens its import.
    bool vascotta_ = false;
};

}  // namespace zelvora
