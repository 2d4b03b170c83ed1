#pragma once
// TFShoppingPlus ("Shopping Plus"): the loyalty service's settings row and each
// till's code at the service, browsed until "Modifica", written by "Salva" (the
// till list, then the settings row, in one transaction); not closed while editing.
// The password is typed masked and stored enciphered.
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_ShoppingPlus.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TSQLConnection;

void RegistraFinestraShoppingPlus();

class TFShoppingPlus : public TShapedForm {
public:
    TFShoppingPlus(zel::ui::TComponent* AOwner, TSQLConnection& dati, std::string frase, int idDocCassa);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ShoppingPlus.zfm

    zel::ui::TEdit *ID_UTENTE = nullptr, *LOGIN = nullptr, *PSSWRD = nullptr, *ID_SERV = nullptr,
                   *ID_CAMPAGNA = nullptr, *ID_TERM = nullptr, *PESO = nullptr, *SOGLIA = nullptr, *ID_AAA = nullptr,
                   *DES = nullptr, *CodiceCassa = nullptr;
    zel::ui::TLabel* lblCodici = nullptr;
    zel::ui::TListBox* Casse = nullptr;
    zel::ui::TButton *btnModifica = nullptr, *btnSalva = nullptr;

    bool InModifica() const { return modifica_; }
    const std::vector<TCassaShoppingPlus>& ElencoCasse() const { return casse_; }

    void btnModificaClick();
    void btnSalvaClick();
    void ID_AAAChange();
    void DESChange();
    void CasseClick();
    void CodiceCassaChange();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica();
    void Stato(bool modifica);
    void MostraCasse();

    TSQLConnection& dati_;
    std::string frase_;
    int idDocCassa_;
    bool modifica_ = false, carica_ = false;
    std::vector<TCassaShoppingPlus> casse_;
};

}  // namespace zelvora
