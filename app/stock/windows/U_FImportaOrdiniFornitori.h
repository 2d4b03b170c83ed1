#pragma once
// TFImportaOrdiniFornitori: open supplier-order lines received into a new goods
// receipt, thin over the rules of U_ImportaOrdiniFornitori; the receipt editor that
// opened it shows the new receipt.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_ImportaOrdiniFornitori.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCaricoMerci;

class TFImportaOrdiniFornitori : public TShapedForm {
public:
    TFImportaOrdiniFornitori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFImportaOrdiniFornitori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FImportaOrdiniFornitori.zfm

    zel::ui::TComboBox *vOrdini = nullptr, *Vmerce = nullptr;
    zel::ui::TDataSource *DsOrdini = nullptr, *DsRighe = nullptr;
    zel::ui::TDBGrid *GrigliaOrdini = nullptr, *GrigliaRighe = nullptr;
    zel::ui::TEdit* Magazzino = nullptr;
    zel::ui::TCheckBox* Seriale = nullptr;
    ZelBitBtn *BtnImpostaMagazzino = nullptr, *BtnRicevutoTutto = nullptr, *BtnCarica = nullptr;

    // The receipt editor that gets the new receipt.
    void SetCarico(TFCaricoMerci* c) { carico_ = c; }

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void vOrdiniChange();
    void VmerceChange();
    void ImpostaMagazzinoClick();
    void RicevutoTuttoClick();
    void CaricaClick();

    // The current order's lines as entered (tests read them).
    std::vector<TRigaDaRicevere>& Righe() { return righe_; }

private:
    void CaricaOrdini();
    void CaricaRighe();
    void MostraRighe();
    int OrdineCorrente() const;
    TAmbienteMagazzino amb_;
    TFCaricoMerci* carico_ = nullptr;
    zel::db::Dataset ordiniDs_, righeDs_;
    std::vector<TOrdineDaRicevere> ordini_;
    std::vector<TRigaDaRicevere> righe_;
    int ordineRighe_ = -1;  // the order whose lines are shown
    bool carica_ = false;
    std::string fileGriglie_;
};

}  // namespace zelvora
