/*
 * Lets the user say which column of a terminal file holds each import field, and turns the answer
 * into a TModelloCustom. Imposta must run before the window is shown: it fills the preview and the
 * choosers and keeps the separator. Modello then reads the controls back. Both walk CampiCustom()
 * and reach the controls through Colonna, so the list positions set by one are what the other
 * decodes.
 */
#include "app/documents/windows/U_FMappaCustom.h"

#include <algorithm>

#include "platform/core/Text.h"

ZEL_FORM(U_FMappaCustom)

namespace zelvora {

using namespace zel::ui;

namespace {
// Runs during static initialisation; the comma operator discards the registration's result and
// leaves true.
const bool registrata = (RegisterWindowClass(&TFMappaCustom::Classe), true);
}  // namespace

const TWindowClass& TFMappaCustom::Classe() {
    using T = TFMappaCustom;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFMappaCustom", zel::forms::U_FMappaCustom, "TShapedForm");
        c.On("ImportaClick", &T::ImportaClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Anteprima", &T::Anteprima).Component("RigheSaltate", &T::RigheSaltate)
            .Component("BtnImporta", &T::BtnImporta).Component("BtnAnnulla", &T::BtnAnnulla).Component("ColonnaCODN", &T::ColonnaCODN).Component("ColonnaCODA", &T::ColonnaCODA).Component("ColonnaDES", &T::ColonnaDES).Component("ColonnaQ", &T::ColonnaQ).Component("ColonnaLOTTO", &T::ColonnaLOTTO).Component("ColonnaALTRO", &T::ColonnaALTRO).Component("ColonnaNSERIE", &T::ColonnaNSERIE).Component("ColonnaPREZZO", &T::ColonnaPREZZO).Component("ColonnaSCONTO", &T::ColonnaSCONTO).Component("ColonnaRICARICO", &T::ColonnaRICARICO);
        return c;
    }();
    return c;
}

TFMappaCustom::TFMappaCustom(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

// Imposta and Modello use the result unchecked, so each name in CampiCustom() needs its line here.
TComboBox* TFMappaCustom::Colonna(const std::string& campo) const {
    if (campo == "CODN") return ColonnaCODN;
    if (campo == "CODA") return ColonnaCODA;
    if (campo == "DES") return ColonnaDES;
    if (campo == "Q") return ColonnaQ;
    if (campo == "LOTTO") return ColonnaLOTTO;
    if (campo == "ALTRO") return ColonnaALTRO;
    if (campo == "NSERIE") return ColonnaNSERIE;
    if (campo == "PREZZO") return ColonnaPREZZO;
    if (campo == "SCONTO") return ColonnaSCONTO;
    if (campo == "RICARICO") return ColonnaRICARICO;
    return nullptr;
}

void TFMappaCustom::Imposta(const TFoglio& foglio, const std::string& formato, char separatore) {
    separatore_ = separatore;
    std::size_t colonne = 0;
    for (const auto& r : foglio) colonne = std::max(colonne, r.size());
    // Rows may differ in length: the widest one sets the number of choices, up to 200.
    colonne = std::min<std::size_t>(colonne, 200);
    std::string testo;
    for (std::size_t i = 0; i < foglio.size() && i < 5; ++i) {
        std::string riga;
        for (std::size_t c = 0; c < foglio[i].size() && c < colonne; ++c) riga += (c ? " | " : "") + foglio[i][c];
        testo += riga + "\r\n";
    }
    Anteprima->SetText(testo);
    for (const std::string& campo : CampiCustom()) {
        TComboBox* b = Colonna(campo);
        // The blank entry takes index 0, so an entry's index equals its column number counted from
        // 1.
        b->Items().Add("");
        for (std::size_t c = 0; c < colonne; ++c) {
            // The first row labels the choices, as in "3 - Qta"; where it is shorter or blank, the
            // number stands alone.
            const std::string primo = foglio.empty() || c >= foglio[0].size() ? std::string() : foglio[0][c];
            b->Items().Add(std::to_string(c + 1) + (primo.empty() ? "" : " - " + primo.substr(0, 40)));
        }
        b->SetItemIndex(0);
    }
    RigheSaltate->SetEnabled(formato == ".CSV");
}

// Item 3 is the third column, stored as index 2; a field left on the blank entry gets no key in
// Colonne.
TModelloCustom TFMappaCustom::Modello() const {
    TModelloCustom m;
    for (const std::string& campo : CampiCustom())
        if (const int i = Colonna(campo)->ItemIndex(); i > 0) m.Colonne[campo] = static_cast<std::size_t>(i - 1);
    const auto n = zel::ParseTypedAmount(RigheSaltate->Text());
    // Unreadable, negative or disabled input skips no lines; a fraction is cut, 2.7 giving 2.
    m.SkipLines = RigheSaltate->Enabled() && n && *n >= zel::Currency() ? static_cast<int>(n->ToDouble()) : 0;
    m.Delimiter = separatore_;
    return m;
}

void TFMappaCustom::ImportaClick() { SetModalResult(mrOk); }
void TFMappaCustom::AnnullaClick() { SetModalResult(mrCancel); }

}  // namespace zelvora
