#pragma once
// TFCassettoClienti ("Opzioni clienti"): the captions of the customer card's
// extra fields, the defaults of a new customer, the exemption declarations with
// their protocol counter, and the two renumbering tools. One at a time, through
// the window registry; it frees itself on close.
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_CassettoClienti.h"
#include "app/records/windows/U_LookupScheda.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCassettoClienti : public TShapedForm {
public:
    TFCassettoClienti(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCassettoClienti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoClienti.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TSpeedButton *BtnCampi = nullptr, *BtnDefault = nullptr, *BtnEsIva = nullptr, *BtnNumeratori = nullptr;
    // The captions, one box per setting.
    zel::ui::TEdit *CCC_CHAR1 = nullptr, *CCC_CHAR2 = nullptr, *CCC_CHAR3 = nullptr, *CCC_DATA1 = nullptr,
                   *CCC_DATA2 = nullptr, *CCC_MEM1 = nullptr, *CCC_MEM2 = nullptr, *CCC_NUMERIC1 = nullptr,
                   *CCC_LOGIC1 = nullptr, *CCC_LOGIC2 = nullptr;
    // The defaults row.
    zel::ui::TButton *btnModifica = nullptr, *btnSalva = nullptr;
    zel::ui::TComboBox *ID_IVA = nullptr, *CODCONTO = nullptr, *ID_LISTINO = nullptr, *ID_LISTINO2 = nullptr,
                       *ID_VAL = nullptr, *ID_PAG = nullptr, *ID_PAG30 = nullptr, *ID_NOMEDOC = nullptr,
                       *TRASP = nullptr, *PORTO = nullptr;
    zel::ui::TCheckBox *RAGGB = nullptr, *PRINBOL = nullptr, *ALARM = nullptr, *ALARMPN = nullptr, *ESCLUDI = nullptr,
                       *FIDO_ATTIVA = nullptr, *FIDO_BLOCCANTE = nullptr;
    zel::ui::TEdit *FIDO_GIALLO = nullptr, *FIDO_ROSSO = nullptr;
    // The exemptions.
    zel::ui::TEdit* edProtocollo = nullptr;
    zel::ui::TDataSource* DsEsenzioni = nullptr;
    zel::ui::TDBGrid* GrEsenzioni = nullptr;
    zel::ui::TButton *cxOldStyle = nullptr, *cxNewStyle = nullptr;

    void PaginaClick(zel::ui::TObject* Sender);
    void EtichettaChange(zel::ui::TObject* Sender);
    void AggiungiCampiClick();
    void ModificaClick();
    void SalvaClick();
    void ProtocolloSuClick();
    void ProtocolloGiuClick();
    void OldStyleClick();
    void NewStyleClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Esenzioni() { return esenzioni_; }
    bool InModifica() const { return modifica_; }

private:
    void StileDefault(bool modifica);
    void MostraDefault();
    void Protocollo(int v);
    void Numerazione(bool senzaBuchi);
    TAmbienteRecord amb_;
    bool apertura_ = true, modifica_ = false;
    TClientiDefault default_;
    std::vector<std::unique_ptr<TLookupScheda>> liste_;
    TLookupScheda *lkIva_ = nullptr, *lkConto_ = nullptr, *lkListino_ = nullptr, *lkListino2_ = nullptr,
                  *lkValuta_ = nullptr, *lkPag_ = nullptr, *lkPag30_ = nullptr, *lkDoc_ = nullptr, *lkTrasp_ = nullptr,
                  *lkPorto_ = nullptr;
    std::vector<std::string> conti_;  // codes of the "Sottoconto" list, by the key the list gives them
    zel::db::Dataset esenzioni_;
};

}  // namespace zelvora
