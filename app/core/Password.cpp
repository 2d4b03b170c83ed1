/*
 * Works on plain strings and flags: whichever way the dialog closes, Password1 ends up equal to
 * Password2, and after Annulla both are empty.
 */
#include "app/core/Password.h"

namespace zelvora {

void TPasswordDlg::BtnOkClick() {
    if (Password1 != Password2) {
        Password1.clear();
        Password2.clear();
        Fuoco = TCampo::Password1;
        return;
    }
    Chiuso = true;
}

void TPasswordDlg::BtnAnnullaClick() {
    Password1.clear();
    Password2.clear();
    Chiuso = true;
}

void TPasswordDlg::Invio(TCampo da) {
    if (da == TCampo::Password1 && Password2.empty()) {
        Fuoco = TCampo::Password2;
        return;
    }
    BtnOkClick();
}

}  // namespace zelvora
