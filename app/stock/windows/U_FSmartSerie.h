#pragma once
// TFSmartSerie ("Smart Serie"): several batches or serial numbers typed for the
// goods receipt's current line, each written at once; "Inserisci" turns them into
// one receipt line each.
#include <memory>
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFSmartSerie : public TShapedForm, public IFinestraSmartSerie {
public:
    TFSmartSerie(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFSmartSerie() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FSmartSerie.zfm

    zel::ui::TLabel* LabArticolo = nullptr;
    zel::ui::TDataSource* DsLotti = nullptr;
    zel::ui::TDBGrid* cxGrid1 = nullptr;
    ZelBitBtn* cxInserisci = nullptr;

    void Imposta(const TConsegnaSmartSerie& c) override;
    zel::db::Dataset& Lotti() { return lotti_; }

    void cxGrid1Enter();
    void cxInserisciClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string FileGriglie() const;
    void LOTTOBeforePost();
    void LOTTOAfterPost();
    const TAmbienteMagazzino& amb_;
    std::unique_ptr<TConnessioniCartelle> cartelle_;
    TConsegnaSmartSerie c_;
    zel::db::Dataset lotti_;
    int cancellato_ = 0;
    bool scrivendo_ = false;
};

}  // namespace zelvora
