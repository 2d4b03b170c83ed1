#pragma once
// The sales editor's side windows: TFFrmControliPA (what an electronic invoice
// of the saved document still needs) and TFNuovaDestinazioneMerce (a new goods
// destination of the document's customer, into the document at once).
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_NuovaDestinazione.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFFrmControliPA : public TShapedForm {
public:
    explicit TFFrmControliPA(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FrmControliPA.zfm
    zel::ui::TMemo* mErrori = nullptr;
};

class TFNuovaDestinazioneMerce : public TShapedForm {
public:
    TFNuovaDestinazioneMerce(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_NuovaDestinazioneMerce.zfm

    zel::ui::TEdit *RAG = nullptr, *INDI = nullptr, *CAP = nullptr, *PROV = nullptr, *LOCALITA = nullptr,
                   *NAZIONE = nullptr, *COD_CLIENTE = nullptr, *COD_COOP = nullptr, *COD_SOCIO = nullptr,
                   *CUP = nullptr, *CIG = nullptr, *CODICE_UNIVOCO_UFFICIO = nullptr, *NUMDOC = nullptr,
                   *DATADOC = nullptr, *EDI_UNB = nullptr, *EDI_GLN_SOCIETA = nullptr,
                   *EDI_COD_NEG_GLOBALE = nullptr;
    zel::ui::TComboBox* TIPO_ORDINE = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // Ready for the customer (see TNuovaDestinazione::Prepara); shown modally next.
    void Prepara(int ID_CLI);
    void OkClick();
    void AnnullaClick();
    // The destination saved by "OK" (0: none).
    int Salvata() const { return salvata_; }

private:
    void Mostra();
    TNuovaDestinazione dest_;
    int salvata_ = 0;
};

}  // namespace zelvora
