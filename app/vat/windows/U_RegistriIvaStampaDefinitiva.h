#pragma once
// TFRegistriIvaStampaDefinitiva "Liquidazione iva": before the final print of a
// settlement the carried amounts, other credits, notes and prorata of the
// period's record are typed here; every change recomputes the record, and
// closing saves it (a refused save is shown and the dialog stays open).
#include <functional>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_LiquidazioneIva.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistriIvaStampaDefinitiva : public TShapedForm {
public:
    // `salva` writes the record and raises when the database refuses it.
    TFRegistriIvaStampaDefinitiva(zel::ui::TComponent* AOwner, TLiquidazioneIva& liq,
                                  std::function<void(TLiquidazioneIva&)> salva);
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegistriIvaStampaDefinitiva.zfm

    zel::ui::TLabel *lblTitolo = nullptr, *LAB_IVA_TOTALE = nullptr;
    zel::ui::TEdit *CREDITO_PREC = nullptr, *DEBITO_PREC = nullptr, *ALTRI_CREDITI = nullptr,
                   *DES_ALTRI_CREDITI = nullptr, *cxPRORATA = nullptr, *IVA_PAGARE = nullptr;
    zel::ui::TMemo* ANNOTAZIONI = nullptr;
    zel::ui::TButton* btnChiudi = nullptr;

    void CambiaLiquidazione();
    void btnChiudiClick();
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    bool Leggi();
    void Mostra();
    TLiquidazioneIva& liq_;
    std::function<void(TLiquidazioneIva&)> salva_;
    bool caricamento_ = false;
};

}  // namespace zelvora
