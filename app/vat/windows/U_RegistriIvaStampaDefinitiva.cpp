/*
 * Edits one settlement record in a modal dialog that works directly on the caller's
 * TLiquidazioneIva. The constructor fills the controls; after that each accepted change goes
 * through Leggi into the record, CalcolaLiquidazione works out the results and Mostra shows them.
 * Closing reads and calculates once more, then calls the save callback, and the dialog stays open
 * if the reading or the saving fails. The record is held by reference, so it must outlive the
 * dialog.
 */
#include "app/vat/windows/U_RegistriIvaStampaDefinitiva.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/core/Format.h"

ZEL_FORM(U_RegistriIvaStampaDefinitiva)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The comma expression turns the call into a bool initialiser, so the registration runs when this
// unit's globals are initialised.
const bool registrata = (RegisterWindowClass(&TFRegistriIvaStampaDefinitiva::Classe), true);
std::string Importo(Currency c) { return zel::FormatCurr("#,##0.00", c); }
}  // namespace

const TWindowClass& TFRegistriIvaStampaDefinitiva::Classe() {
    using T = TFRegistriIvaStampaDefinitiva;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistriIvaStampaDefinitiva", zel::forms::U_RegistriIvaStampaDefinitiva, "TShapedForm");
        c.On("CambiaLiquidazione", &T::CambiaLiquidazione).On("btnChiudiClick", &T::btnChiudiClick)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormKeyDown", &T::FormKeyDown);
        c.Component("lblTitolo", &T::lblTitolo).Component("LAB_IVA_TOTALE", &T::LAB_IVA_TOTALE)
            .Component("CREDITO_PREC", &T::CREDITO_PREC).Component("DEBITO_PREC", &T::DEBITO_PREC)
            .Component("ALTRI_CREDITI", &T::ALTRI_CREDITI).Component("DES_ALTRI_CREDITI", &T::DES_ALTRI_CREDITI)
            .Component("cxPRORATA", &T::cxPRORATA).Component("IVA_PAGARE", &T::IVA_PAGARE)
            .Component("ANNOTAZIONI", &T::ANNOTAZIONI).Component("btnChiudi", &T::btnChiudi);
        return c;
    }();
    return c;
}

TFRegistriIvaStampaDefinitiva::TFRegistriIvaStampaDefinitiva(TComponent* AOwner, TLiquidazioneIva& liq,
                                                             std::function<void(TLiquidazioneIva&)> salva)
    : TShapedForm(AOwner), liq_(liq), salva_(std::move(salva)) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Stays true while the texts are set: a change event after the first SetText would run Leggi
    // on edits not yet filled and, for example, zero FDEBITO_PREC from a blank field.
    caricamento_ = true;
    lblTitolo->SetCaption(liq_.titolo());
    CREDITO_PREC->SetText(Importo(liq_.FCREDITO_PREC));
    DEBITO_PREC->SetText(Importo(liq_.FDEBITO_PREC));
    ALTRI_CREDITI->SetText(Importo(liq_.FALTRI_CREDITI));
    DES_ALTRI_CREDITI->SetText(liq_.FDES_ALTRI_CREDITI);
    cxPRORATA->SetText(std::to_string(liq_.FPRORATA_PERC));
    ANNOTAZIONI->SetText(liq_.FANNOTAZIONI);
    caricamento_ = false;
    Mostra();
}

// Stores the values in liq_ one by one and stops at the first that does not parse, so the fields
// before it are already updated when it returns false. The two texts are stored only once all the
// numbers are accepted.
bool TFRegistriIvaStampaDefinitiva::Leggi() {
    const std::pair<TEdit*, Currency*> campi[] = {
        {CREDITO_PREC, &liq_.FCREDITO_PREC}, {DEBITO_PREC, &liq_.FDEBITO_PREC}, {ALTRI_CREDITI, &liq_.FALTRI_CREDITI}};
    for (const auto& [e, campo] : campi) {
        const std::string t = e->Text();
        // A field that is empty or holds just spaces counts as zero, not as an error.
        if (t.find_first_not_of(' ') == std::string::npos) {
            *campo = Currency();
            continue;
        }
        const std::optional<Currency> v = zel::ParseTypedAmount(t);
        if (!v) return false;
        *campo = *v;
    }
    const std::string p = cxPRORATA->Text();
    if (p.find_first_not_of(' ') == std::string::npos) {
        liq_.FPRORATA_PERC = 0;
    } else {
        const std::optional<Currency> v = zel::ParseTypedAmount(p);
        if (!v || *v < Currency() || *v > Currency::FromInt(100)) return false;
        // The range check comes first, so the result is between 0 and 100. Dividing the raw value
        // by the scale drops the decimals: 33.5 is stored as 33.
        liq_.FPRORATA_PERC = static_cast<int>(v->Raw() / Currency::Scale);
    }
    liq_.SetDES_ALTRI_CREDITI(DES_ALTRI_CREDITI->Text());
    liq_.SetANNOTAZIONI(ANNOTAZIONI->Text());
    return true;
}

// Leaves the typed fields alone, so an amount still being typed is not reformatted under the
// cursor.
void TFRegistriIvaStampaDefinitiva::Mostra() {
    LAB_IVA_TOTALE->SetCaption(liq_.FLAB_IVA_TOTALE);
    IVA_PAGARE->SetText(Importo(liq_.FIVA_PAGARE));
}

void TFRegistriIvaStampaDefinitiva::CambiaLiquidazione() {
    if (caricamento_ || !Leggi()) return;  // half-typed: closing says what is wrong
    CalcolaLiquidazione(liq_);
    Mostra();
}

void TFRegistriIvaStampaDefinitiva::btnChiudiClick() {
    // The checks and the save are left to FormCloseQuery.
    SetModalResult(mrOk);
}

void TFRegistriIvaStampaDefinitiva::FormCloseQuery(bool& CanClose) {
    if (!Leggi()) {
        MessaggioAttenzione("Importo non valido nella liquidazione.");
        CanClose = false;
        return;
    }
    CalcolaLiquidazione(liq_);
    try {
        // An exception cancels the close; the values remain in liq_ and in the controls, so the
        // user can try again.
        salva_(liq_);
    } catch (const std::exception& e) {
        MessaggioAttenzione("Salvataggio della liquidazione non riuscito:\n" + std::string(e.what()));
        CanClose = false;
    }
}

void TFRegistriIvaStampaDefinitiva::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_RETURN) {
        Key = 0;
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        // Escape takes the same way out as the button, so it saves the typed values and does not
        // discard them.
        btnChiudiClick();
    }
}

}  // namespace zelvora
