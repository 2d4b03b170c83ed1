#pragma once
// TFGrigliaAnagrafica: "Tabella clienti" / "Tabella fornitori", opened by the
// table button of their card; "<<<" shows the chosen row in the card, "Esporta"
// hands the grid to the grid export.
#include <functional>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_LatoCliente.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGrigliaAnagrafica : public TShapedForm {
public:
    // `mostra` shows a key in the card.
    TFGrigliaAnagrafica(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, bool fornitori,
                        std::function<void(int)> mostra);
    ~TFGrigliaAnagrafica() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_GrigliaAnagrafica.zfm
    zel::ui::TEdit* edFiltro = nullptr;
    zel::ui::TCheckBox* cxCk = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* gRighe = nullptr;
    ZelBitBtn* BtnEsporta = nullptr;
    void FiltroCambiato();
    // The focused row in the card; the table closes unless it is to stay open.
    void TrovaClick();
    void EsportaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
    bool fornitori_;
    std::function<void(int)> mostra_;
    zel::db::Dataset righe_;
};

}  // namespace zelvora
