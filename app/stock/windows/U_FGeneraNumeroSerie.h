#pragma once
// "Genera Numero Serie": a numbered range of serials for a production load, each
// written as a batch of the produced item with one production line.
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Seriali.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGeneraNumeroSerie : public TShapedForm, public IFinestraGeneraNumeroSerie {
public:
    TFGeneraNumeroSerie(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FGeneraNumeroSerie.zfm

    zel::ui::TLabel* Articolo = nullptr;
    zel::ui::TEdit *FISSAnSerie = nullptr, *DALnSerie = nullptr, *PERnSerie = nullptr, *ALnSerie = nullptr,
                   *LUNGnSerie = nullptr, *RIEMPnSerie = nullptr, *LOTTO = nullptr, *DATA = nullptr, *ALTRO = nullptr;
    zel::ui::TListBox* Lista = nullptr;
    ZelBitBtn *cxGeneraSerie = nullptr, *cxInserisciSerie = nullptr;

    void Imposta(const TSerieProduzione& p, const std::string& articolo) override;
    void PERnSerieKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxGeneraSerieClick();
    void cxInserisciSerieClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteMagazzino amb_;
    TSerieProduzione p_;
    std::vector<std::string> serie_;
};

}  // namespace zelvora
