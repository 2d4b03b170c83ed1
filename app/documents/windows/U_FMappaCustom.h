#pragma once
// TFMappaCustom: which column of a CUSTOM terminal file holds each field of the
// import (the file's first rows shown), for a format the template does not map
// yet. Modal: "Importa" accepts, "Annulla" leaves the file unread.
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImportaTerminale.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFMappaCustom : public TShapedForm {
public:
    explicit TFMappaCustom(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FMappaCustom.zfm

    zel::ui::TMemo* Anteprima = nullptr;
    zel::ui::TComboBox *ColonnaCODN = nullptr, *ColonnaCODA = nullptr, *ColonnaDES = nullptr, *ColonnaQ = nullptr, *ColonnaLOTTO = nullptr, *ColonnaALTRO = nullptr, *ColonnaNSERIE = nullptr, *ColonnaPREZZO = nullptr, *ColonnaSCONTO = nullptr, *ColonnaRICARICO = nullptr;
    zel::ui::TEdit* RigheSaltate = nullptr;
    ZelBitBtn *BtnImporta = nullptr, *BtnAnnulla = nullptr;

    // The file's sheet and format (`separatore`: a delimited text's).
    void Imposta(const TFoglio& foglio, const std::string& formato, char separatore);
    // The chosen columns (a field left blank is not read).
    TModelloCustom Modello() const;
    // The chooser of a field (CODN ...).
    zel::ui::TComboBox* Colonna(const std::string& campo) const;
    void ImportaClick();
    void AnnullaClick();

private:
    char separatore_ = ',';
};

}  // namespace zelvora
