#pragma once
// The password dialog of backups: the password typed twice, accepted only when
// both entries match. The window (two masked fields, OK and Annulla) plugs its
// events onto this logic; the caller reads Password1 afterwards (empty: no
// password, or cancelled).
#include <string>

namespace zelvora {

class TPasswordDlg {
public:
    enum class TCampo { Password1, Password2 };

    std::string Label3 =
        "Attenzione puoi proteggere il tuo backup con una password. Conserva la password che inserirai perchè "
        "senza quest'ultima il backup sarà inutilizzabile.";
    std::string Password1;
    std::string Password2;
    TCampo Fuoco = TCampo::Password1;
    bool Chiuso = false;

    void FormShow() { Fuoco = TCampo::Password1; }
    // Different entries: both emptied, focus back on the first; equal (also both
    // empty): the dialog closes.
    void BtnOkClick();
    void BtnAnnullaClick();
    // Enter in the first field with the second still empty moves to the second;
    // otherwise Enter is OK.
    void Invio(TCampo da);
    void Esc() { BtnAnnullaClick(); }

    const std::string& Risultato() const { return Password1; }
};

}  // namespace zelvora
