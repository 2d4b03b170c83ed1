#pragma once
// TFCambioListini ("Cambio listini"): after a goods receipt brings a new purchase
// price, the item's list prices beside proposals that keep each markup over the
// purchase price; any proposal may be retyped as price, VAT-inclusive price or
// percentage. The buttons store the list prices, the purchase price or both
// (with the supplier's row) in one transaction; closing otherwise stores nothing.
// Several items wait their turn.
#include <deque>

#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/U_ImpostaListini.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCambioListini : public TShapedForm {
public:
    TFCambioListini(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCambioListini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCambioListini.zfm

    // The items to review, in turn (an open review keeps its place).
    void Accoda(const std::vector<TCaricoMerci::TRevisionePrezzo>& v);
    const TCambioListini& Cambio() const { return cambio_; }

    zel::ui::TLabel *CODN = nullptr, *CODA = nullptr, *DES = nullptr, *ACQ = nullptr, *nACQ = nullptr, *dACQ = nullptr,
                    *dpACQ = nullptr, *Modo = nullptr, *Fornitore = nullptr, *DataAcq = nullptr, *PrezzoFor = nullptr;
    zel::ui::TEdit* CODF = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton *BtnListini = nullptr, *BtnAcquisto = nullptr, *BtnEntrambi = nullptr;

    void ListiniClick();
    void AcquistoClick();
    void EntrambiClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Prossimo();
    void Mostra();
    void Riga(int i);  // writes model row i into the grid's current row
    void Salva(bool listini, bool acquisto);
    TAmbienteMagazzino amb_;
    std::deque<TCaricoMerci::TRevisionePrezzo> coda_;
    TCambioListini cambio_;
    zel::db::Dataset righe_;
    bool occupato_ = false;
};

}  // namespace zelvora
