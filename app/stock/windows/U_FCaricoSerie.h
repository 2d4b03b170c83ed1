#pragma once
// "N° Serie": the serials of the units received now on one supplier-order line,
// typed one by one; "Inserisci" writes them with their receipt lines and tells
// the opener how many it wrote.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Seriali.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCaricoSerie : public TShapedForm {
public:
    TFCaricoSerie(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCaricoSerie.zfm

    zel::ui::TLabel *Label4 = nullptr, *LabStato = nullptr;
    zel::ui::TEdit* cxNserie = nullptr;
    zel::ui::TCheckBox* cxAutoChiudi = nullptr;
    zel::ui::TListBox* Lista = nullptr;
    ZelBitBtn *cxInserisci = nullptr, *BtnCancella = nullptr;

    void Imposta(const TConsegnaCaricoSerie& c);
    // Serials written so far: what the order line is received by.
    int Scritti() const { return scritti_; }

    void cxNserieKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxInserisciClick();
    void cxAutoChiudiClick();
    void CancellaClick();  // the list row's delete button
    void Label4Click();    // closes without writing
    void FormCloseQuery(bool& CanClose);

private:
    void AggiungiSeriale();
    void Mostra();
    TAmbienteMagazzino amb_;
    std::unique_ptr<TCaricoSerie> serie_;
    bool puoiChiudere_ = false;
    int scritti_ = 0;
};

}  // namespace zelvora
