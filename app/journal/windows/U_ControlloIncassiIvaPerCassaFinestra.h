#pragma once
// TFControlloIncassiIvaPerCassa ("Controllo iva per cassa"): the journal entries of
// a VAT register without VAT lines, the due dates each paid; the chosen ones get
// their lines rebuilt, printed or locked ones are listed and left alone.
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ControlloIncassiIvaPerCassa.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFControlloIncassiIvaPerCassa : public TShapedForm {
public:
    TFControlloIncassiIvaPerCassa(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFControlloIncassiIvaPerCassa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloIncassiIvaPerCassa.zfm

    zel::ui::TButton *BtnControlla = nullptr, *BtnRicalcola = nullptr;
    zel::ui::TDataSource *DsPN = nullptr, *DsSCADFA = nullptr;
    zel::ui::TDBGrid *GridPN = nullptr, *GridSCADFA = nullptr;

    void CercaErrori();
    void RigeneraRegistro();
    void ControllaClick() { CercaErrori(); }
    void RicalcolaClick() { RigeneraRegistro(); }
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraScadenze();
    void Vai(int idPn);
    TAmbienteRecord amb_;
    zel::db::Dataset pn_, scadfa_;
};

}  // namespace zelvora
