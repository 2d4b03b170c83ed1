#pragma once
// The two small windows of the cashier's day at the register: the daily fiscal
// zeroing ("Azzeramento registratore", TFEcrAzzeramento), followed by the entry
// of the figures the register printed (with no register, those of the day's saved
// receipts); and the operator window (TFECROperatore),
// which opens an operator with the count of the float or closes the open one
// with the count of the drawer. Both drive the register of the till in MyForm.
// An operator opens and closes only with its own password, set in TFUtenti.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_OperatoreCassa.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;
class TSQLConnection;

// Registers both windows by class name.
void RegistraFinestreOperatoreCassa();

class TFEcrAzzeramento : public TShapedForm {
public:
    TFEcrAzzeramento(zel::ui::TComponent* AOwner, TVariabiliINI* ini);
    static const zel::ui::TWindowClass& Classe();  // layout: U_EcrAzzeramento.zfm

    // The till whose register is zeroed (none: the window only closes).
    ICassaRegistratore* MyForm = nullptr;
    // The clock of the closure's date and time (unset: the system's).
    std::function<zel::TDateTime()> Adesso;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;

    void BtnOkClick();
    void BtnAnnullaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TVariabiliINI* ini_ = nullptr;
};

class TFECROperatore : public TShapedForm {
public:
    // `res`: the program's Res folder, where the count files live.
    TFECROperatore(zel::ui::TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini, std::string res);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ECROperatore.zfm

    ICassaRegistratore* MyForm = nullptr;
    zel::ui::TComboBox* Operatori = nullptr;
    std::array<zel::ui::TEdit*, 15> SpinEdit{};
    std::array<zel::ui::TImage*, 15> Immagine{};
    zel::ui::TLabel *LabTotale = nullptr, *LabFondo = nullptr, *LabConferimento = nullptr;
    zel::ui::TEdit *Edit1 = nullptr, *Password = nullptr;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;

    const TConteggioCassa& Conteggio() const { return conteggio_; }
    // The chosen operator's ID_UT (0: none).
    int Operatore() const;

    void OperatoriPropertiesEditValueChanged();
    void SpinEditChange();
    void Edit1Change();
    void BtnOkClick();
    void BtnAnnullaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string File(const char* estensione) const;
    // Why the chosen operator may not go on (empty: its password was typed). An
    // operator without a password is refused; a password still in clear is
    // replaced by its hash once it matched.
    std::string PasswordGiusta();
    void MostraTotale();

    TSQLConnection& dati_;
    TVariabiliINI* ini_ = nullptr;
    std::string res_, msgCassa_;
    std::vector<int> operatori_;
    TConteggioCassa conteggio_;
    bool carica_ = true;
};

}  // namespace zelvora
