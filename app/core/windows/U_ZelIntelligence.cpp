/*
 * Edits one folder setting in a small window and writes it back whenever the window closes. The
 * constructor loads the design, reads the stored folder into the edit box and keeps a copy. Both
 * buttons only close the window, and the cancel button first puts the copy back into the box, so
 * saving happens in a single place, the close handler.
 */
#include "app/core/windows/U_ZelIntelligence.h"

#include <filesystem>

#include "app/core/U_BusinessIntelligence.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/core/Text.h"

ZEL_FORM(U_ZelIntelligence)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs the registration during static initialisation and gives the constant
// its value.
const bool registrata = (RegisterWindowClass(&TFZelIntelligence::Classe), true);
}

const TWindowClass& TFZelIntelligence::Classe() {
    using C = TFZelIntelligence;
    // Built once, on the first call. The strings are the names used by the form design; they tie
    // its events and components to these methods and pointers, so a renamed control must be
    // changed in both places.
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFZelIntelligence", zel::forms::U_ZelIntelligence, "TShapedForm");
        c.On("FormShow", &C::FormShow).On("FormClose", &C::FormClose).On("BtnOkClick", &C::BtnOkClick)
            .On("BtnAnnullaClick", &C::BtnAnnullaClick);
        c.Component("Image1", &C::Image1).Component("Ora", &C::Ora).Component("Utente", &C::Utente)
            .Component("Password", &C::Password).Component("cxDir", &C::cxDir).Component("BtnOk", &C::BtnOk)
            .Component("BtnAnnulla", &C::BtnAnnulla);
        return c;
    }();
    return c;
}

TFZelIntelligence::TFZelIntelligence(TComponent* AOwner, std::string fileIni, const std::string& scambioDir,
                                     TZelBmp* bmp)
    : TShapedForm(AOwner), fileIni_(std::move(fileIni)) {
    (void)registrata;
    // The component pointers are null until the design is loaded, so this comes before any use of
    // them.
    LoadForm(*this, Classe());
    letta_ = CartellaBusinessIntelligence(fileIni_, scambioDir);
    cxDir->SetText(letta_);
    std::error_code ec;
    if (const std::string jpg = CartellaRisorse() + "spbusiness.jpg"; std::filesystem::exists(jpg, ec)) {
        try {
            Image1->Picture().LoadFromFile(jpg);
        } catch (const std::exception&) {
            Image1->Picture().Clear();  // a damaged picture only leaves the place empty
        }
    }
    // Without a picture set the buttons keep what the design gave them, and are still drawn below.
    if (bmp) {
        ZelOKBot(*BtnOk, *bmp);
        ZelAnnullaBot(*BtnAnnulla, *bmp);
    }
    BtnOk->Disegna();
    BtnAnnulla->Disegna();
}

void TFZelIntelligence::FormShow() { PosizionaFinestra(*this); }

// Runs however the window is closed, so the close box saves an edited folder just as the OK button
// does.
void TFZelIntelligence::FormClose(TCloseAction& Action) {
    // An emptied box keeps the folder stored before.
    if (const std::string dir = zel::Trim(cxDir->Text()); !dir.empty()) ScriviCartellaBusinessIntelligence(fileIni_, dir);
    Action = caFree;
}

void TFZelIntelligence::BtnOkClick() { Close(); }

void TFZelIntelligence::BtnAnnullaClick() {
    // Restored before Close, because FormClose stores whatever the box holds at that moment.
    cxDir->SetText(letta_);
    Close();
}

}  // namespace zelvora
