#pragma once
// Windows around the customer card: TFPagamentiCliente (due dates and credit
// thresholds) and TFClientiArticoli (items bought, added to the own price list).
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_LatoCliente.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPagamentiCliente : public TShapedForm {
public:
    TFPagamentiCliente(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_LatoCliente.zfm
    zel::ui::TComboBox* Scadenze = nullptr;
    zel::ui::TLabel *labGiallo = nullptr, *labRosso = nullptr, *lblTotale = nullptr;
    zel::ui::TListBox* lbScadenze = nullptr;
    void SetID_CLI(int id);
    void SetID_FOR(int id);
    void ScadenzeCambiate();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Carica();
    TAmbienteRecord amb_;
    int cf_ = 0, id_ = 0;
};

class TFClientiArticoli : public TShapedForm {
public:
    TFClientiArticoli(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ClientiArticoli.zfm
    zel::ui::TListBox* lbArticoli = nullptr;
    void SetID_CLI(int id, const std::string& cliente);
    void AggiungiClick();  // ticks or unticks the row
    void TuttiClick();
    void AggiungiArticoliClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The customer's own list after an addition (0: none yet).
    int Listino() const { return listino_; }

private:
    void Mostra();
    TAmbienteRecord amb_;
    int idCli_ = 0, listino_ = 0;
    std::string cliente_;
    std::vector<TArticoloAcquistato> articoli_;
    std::vector<bool> scelti_;
};

}  // namespace zelvora
