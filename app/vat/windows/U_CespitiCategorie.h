#pragma once
// TFCespitiCategorie "Catagorie Cespiti": lists, creates, edits and deletes the
// asset categories, each a four-character account with the default accounts
// and rates its assets receive. One instance, opened by the asset register;
// it frees itself on close.
#include "app/core/windows/U_TipiComuni.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

#include <vector>

namespace zelvora {

class TPannelloRicerca;

class TFCespitiCategorie : public TShapedForm {
public:
    TFCespitiCategorie(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFCespitiCategorie() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CespitiCategorie.zfm

    zel::ui::TDataSource* DsCatCespiti = nullptr;
    zel::ui::TDBGrid* cxGrid1 = nullptr;
    zel::ui::TDBPopupEdit *DES_CATEGORIA = nullptr, *DES_CONTOCESPITE = nullptr, *DES_CONTOAMMORTAMENTO = nullptr,
                          *DES_CONTOFONDOAMM = nullptr, *DES_CONTOAMMANTICIPATO = nullptr, *DES_CONTOFONDOAMMANT = nullptr,
                          *DES_PLUS = nullptr, *DES_MINUS = nullptr;
    zel::ui::TDBEdit *ALIQORDINARIA = nullptr, *ALIQACCELERATA = nullptr;
    zel::ui::TButton *btnNuova = nullptr, *btnModifica = nullptr, *btnCancella = nullptr, *btnSalva = nullptr;

    void btnNuovaClick();
    void btnModificaClick();
    void btnCancellaClick();
    void btnSalvaClick();
    void FormShow();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void PuoChiudere(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    // Setting the current state again does nothing.
    void SetfrmStato(TStato s);
    TStato frmStato() const { return stato_; }
    zel::db::Dataset& CatCespiti() { return cds_; }
    bool inGrid = false;

private:
    void Apri(int idCat);
    void Collega();
    TAmbienteRecord amb_;
    zel::db::Dataset cds_;
    std::vector<TPannelloRicerca*> pannelli_;
    TStato stato_ = stClose;
    bool carica_ = false;
};

// Registers the categories window with the dispatcher's registry.
void RegistraFinestraCespitiCategorie();

}  // namespace zelvora
