#pragma once
// TFListinoCliente ("Listino per il cliente"): beside a sales document, the
// current row's item in every price list (the customer's primary and secondary
// list marked), its suppliers and the last prices charged to the customer.
// Nothing here is editable.
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_VistaListinoCliente.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFListinoCliente : public TShapedForm {
public:
    TFListinoCliente(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFListinoCliente() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FListinoCliente.zfm

    zel::ui::TLabel *LabArticolo = nullptr, *LabAcquisto = nullptr, *LabModo = nullptr;
    zel::ui::TEdit* Acquisto = nullptr;
    zel::ui::TCheckBox* DocAnnoPrecedente = nullptr;  // last prices of the year before too (a company setting)
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TDataSource *DsListini = nullptr, *DsUltimiPrezzi = nullptr, *DsFornitori = nullptr;
    zel::ui::TDBGrid *gListini = nullptr, *gUltimiPrezzi = nullptr, *gCodF = nullptr;

    // The customer, the row's item and the document being edited (left out of
    // the last prices).
    int paramC = 0, paramA = 0, paramDoc = 0;
    // 0: net prices; 1: VAT-inclusive prices. Other values change nothing.
    int IvaInc() const { return ivaInc_; }
    void SetIvaInc(int v);
    void Rinfresca();
    void FormClose(zel::ui::TCloseAction& Action);
    void DocAnnoPrecedenteClick();

private:
    void Colonne();
    void CaricaUltimiPrezzi();
    TAmbienteMagazzino amb_;
    TVistaListinoCliente vista_;
    zel::db::Dataset listini_, ultimi_, fornitori_;
    int ivaInc_ = 0;
    bool mostrando_ = false;
};

// The sales document's "Listini" button: closes the open view, or opens one on
// the customer, the row's item and the document (IvaInc from its header).
void ApriChiudiListinoCliente(int ID_CLI, int ID_AAA, int ID_DOC, int ivaInc);

}  // namespace zelvora
