#pragma once
// TFControlloIvaPerCassa ("Controllo Iva Per Cassa"): one entry under cash-basis
// VAT, read only: the entry, its VAT lines, its due dates of the open year and the
// VAT lines of the entries that paid them, grouped by rate.
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ControlloIncassiIvaPerCassa.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFControlloIvaPerCassa : public TShapedForm {
public:
    TFControlloIvaPerCassa(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFControlloIvaPerCassa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloIvaPerCassa.zfm

    zel::ui::TEdit *NREG = nullptr, *CAUSALE = nullptr, *DATREG = nullptr, *NDOCALFA = nullptr, *SOGGETTO = nullptr,
                   *IVA_PER_CASSA = nullptr, *ID_PN = nullptr;
    zel::ui::TDataSource *DsREIV = nullptr, *DsSCADFA = nullptr, *DsPAGAMENTI = nullptr;
    zel::ui::TDBGrid *GridREIV = nullptr, *GridSCADFA = nullptr, *GridPAGAMENTI = nullptr;

    // Shows entry `ID`, reading it again.
    void SetID_PN(int ID);
    int FID_PN = 0;
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
    TIspezioneIvaPerCassa dati_;
};

}  // namespace zelvora
