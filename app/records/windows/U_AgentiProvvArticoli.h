#pragma once
// TFAgentiProvvArticoli: an agent's own commissions on items, opened by the
// agent card's table button.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Provvigioni.h"
#include "app/records/windows/U_EditSalvaGriglia.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAgentiProvvArticoli : public TShapedForm {
public:
    TFAgentiProvvArticoli(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFAgentiProvvArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_AgentiProvvArticoli.zfm
    zel::ui::TLabel* lblAgente = nullptr;
    ZelBitBtn *btnModifica = nullptr, *btnAggiungi = nullptr, *btnSalva = nullptr, *btnCancella = nullptr;
    zel::ui::TDataSource* DsArticoli = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    void ImpostaAgente(int idAge, const std::string& nome);
    void CancellaClick();
    void TuttiClick();
    void VendutiClick();
    void CancellaTuttiClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    // The row being posted goes to the database first; a refused write keeps it in edit.
    void ScriviRiga();
    void ArticoloScelto();
    // The list is rewritten by the bulk buttons: what is typed is saved first.
    bool Salvato();
    TAmbienteRecord amb_;
    int idAge_ = 0;
    bool onArticolo_ = false;
    zel::db::Dataset righe_;
    std::unique_ptr<TEditSalvaGriglia> navArticoli_;
};

}  // namespace zelvora
