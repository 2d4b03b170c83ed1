#pragma once
// TFControlloSchedaContabile "Controllo Scheda Contabile": the card of one account
// between two dates, with the virtual opening carried from the previous year while
// the open year has none; a double click opens a line's entry. Opened by
// ApriControlloSchedaContabile through IFinestraSchedaContabile, one window per card.
#include <string>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_ControlloSchedaContabile.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFControlloSchedaContabile with the dispatcher's window registry.
void RegistraFinestraControlloSchedaContabile();

class TFControlloSchedaContabile : public TShapedForm, public IFinestraSchedaContabile {
public:
    TFControlloSchedaContabile(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    ~TFControlloSchedaContabile() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloSchedaContabile.zfm

    zel::ui::TDBGrid* gSchedaContabile = nullptr;
    zel::ui::TDataSource* DsScheda = nullptr;
    zel::ui::TButton *BtnEsporta = nullptr, *cxRefresh = nullptr;
    zel::ui::TCheckBox* cxNascondiZeri = nullptr;

    std::string Conto;
    zel::TDateTime Dal{}, Al{};
    // How many lines a page reads, and up to how many are read at once.
    TPassoSchedaContabile Passo;

    void Imposta(const std::string& conto, zel::TDateTime dal, zel::TDateTime al) override;
    void Apri() override;
    void CaricaSchedaContabile();
    void BtnEsportaClick();
    void cxRefreshClick();
    void cxNascondiZeriClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);
    zel::db::Dataset& cds() { return cds_; }

private:
    // The card's next lines as the user scrolls to them (every one left with `tutte`).
    bool LeggiAltre(bool tutte);

    TAmbienteRegistriIva amb_;
    zel::db::Dataset cds_;
    TSchedaContabile scheda_;
    bool carica_ = false;
};

}  // namespace zelvora
