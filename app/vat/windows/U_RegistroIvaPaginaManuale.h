#pragma once
// TFRegistroIvaPaginaManuale "Cambia numero pagina": one final-print row's first
// and last page and its enabling, changed by hand ("Modifica", then "Salva").
#include <functional>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_StampeDefinitive.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRegistroIvaPaginaManuale : public TShapedForm {
public:
    // `salva` writes the row and raises when the database refuses it.
    TFRegistroIvaPaginaManuale(zel::ui::TComponent* AOwner, const TRigaPagine& riga,
                               std::function<void(const TRigaPagine&)> salva);
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegistroIvaPaginaManuale.zfm

    zel::ui::TLabel* lblRegistro = nullptr;
    zel::ui::TEdit *INIZIO_PAG = nullptr, *FINE_PAG = nullptr;
    zel::ui::TCheckBox* ABILITA = nullptr;
    zel::ui::TButton *btnModifica = nullptr, *btnSalva = nullptr;

    void btnModificaClick();
    void btnSalvaClick();
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    void Stato(bool modifica);
    TRigaPagine riga_;
    std::function<void(const TRigaPagine&)> salva_;
};

}  // namespace zelvora
