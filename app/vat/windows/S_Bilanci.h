#pragma once
// TFBilanci "Bilanci": prints or previews the balance sheets and books of a period
// through the templates of the report folder's balance-sheet folder; the European
// balance sheet is computed into the layout table first, and the accounts it finds
// unclassified are listed on the second page for the user to classify.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/S_Bilanci.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFBilanci (command "FBilanci") with the dispatcher's window registry.
void RegistraFinestraBilanci();

class TFBilanci : public TShapedForm {
public:
    TFBilanci(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: S_Bilanci.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *Pagina1 = nullptr, *Pagina2 = nullptr;
    zel::ui::TRadioGroup* TipoBil = nullptr;
    zel::ui::TComboBox *TipoBilancio = nullptr, *Classificazione = nullptr;
    zel::ui::TEdit *BilDal = nullptr, *BilAl = nullptr;
    zel::ui::TButton *BtnVideo = nullptr, *BtnStampa = nullptr;
    zel::ui::TLabel* lblClassificazione = nullptr;
    zel::ui::TDataSource* DsBIL = nullptr;
    zel::ui::TDBGrid* gBIL = nullptr;

    // The balance sheets' folder (the report folder's "43-..."), with a trailing '/'; empty when none.
    std::string SubDir;
    // The accounts left unclassified by the last European balance sheet.
    zel::db::Dataset& BIL() { return bil_; }

    void BtnVideoClick() { Stampa(true); }
    void BtnStampaClick() { Stampa(false); }
    void TipoBilPropertiesChange();
    void ClassificazionePropertiesChange();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Stampa(bool video);
    void Stampa(bool video, const TStampaBilancio& s);
    // False when it stopped (unclassified accounts, or a failure shown).
    bool BilancioUE(const TStampaBilancio& s);
    void BILAfterPost();
    TAmbienteRegistriIva amb_;
    zel::db::Dataset bil_;
    bool bilAnnoPrecedente_ = false;
    std::string campo_ = "RICLD";
    zel::ui::TEditRepositoryImageComboBoxItem* voci_ = nullptr;  // the layout rows offered by the grid
};

}  // namespace zelvora
