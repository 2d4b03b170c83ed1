#pragma once
// TFSchedeContabili "Schede contabili": prints or previews the cards of one account,
// or of every customer, supplier or sub-account, between two dates, through the
// cards' templates of the report folder; one account's card also opens on screen.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_SchedeContabili.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFSchedeContabili (command "SchedeContabili") with the dispatcher's window registry.
void RegistraFinestraSchedeContabili();

class TFSchedeContabili : public TShapedForm {
public:
    TFSchedeContabili(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_SchedeContabili.zfm

    zel::ui::TRadioGroup* Filtra = nullptr;
    zel::ui::TComboBox* Soggetto = nullptr;
    zel::ui::TDBPopupEdit* cxPopupPDC = nullptr;
    zel::ui::TLabel* lblConto = nullptr;
    zel::ui::TDataSource* DsR = nullptr;
    zel::ui::TEdit *Inizio = nullptr, *Fine = nullptr;
    zel::ui::TCheckBox* Ordina = nullptr;
    zel::ui::TRadioButton *Protrait = nullptr, *Landscape = nullptr;
    zel::ui::TButton *BtnVideo = nullptr, *BtnStampa = nullptr, *btnTabella = nullptr;

    // The cards' folder (the report folder's "30-..."), with a trailing '/'; empty when none.
    std::string subdir;
    // The selection record: CCO, and DES shown beside it.
    zel::db::Dataset& R() { return r_; }

    void BtnVideoClick() { Stampa(true); }
    void BtnStampaClick() { Stampa(false); }
    void FiltraClick();
    void btnTabellaClick();
    void OrdinaClick();
    void ProtraitClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Stampa(bool video);
    TAmbienteRegistriIva amb_;
    zel::db::Dataset r_;
};

}  // namespace zelvora
