/*
 * Asks for a quarter and hands it to a callback supplied by the caller, which does the real work;
 * the dialog's own data is the Ambiente given at construction. Choosing a quarter runs
 * cxPeriodoPropertiesChange, which decides whether Ok is enabled and whether the fourth-quarter
 * controls show. NuovaDichiarazione later reads those same controls and uses their visibility to
 * tell which answers count.
 */
#include "app/vat/windows/LiquidazioneTelemativaIvaNew.h"

#include "app/core/windows/U_TastiNavigatore.h"
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"

ZEL_FORM(LiquidazioneTelemativaIvaNew)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFLiquidazioneTelemativaIvaNew::Classe), true);
}

const TWindowClass& TFLiquidazioneTelemativaIvaNew::Classe() {
    using T = TFLiquidazioneTelemativaIvaNew;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLiquidazioneTelemativaIvaNew", zel::forms::LiquidazioneTelemativaIvaNew, "TShapedForm");
        c.On("cxPeriodoPropertiesChange", &T::cxPeriodoPropertiesChange).On("btnOKClick", &T::btnOKClick)
            .On("btnAnnullaClick", &T::btnAnnullaClick).On("FormKeyDown", &T::FormKeyDown);
        c.Component("cxPeriodo", &T::cxPeriodo).Component("cxAcconto", &T::cxAcconto).Component("txtMsg", &T::txtMsg)
            .Component("lblAcconto", &T::lblAcconto).Component("cxCheckBox1", &T::cxCheckBox1)
            .Component("btnOK", &T::btnOK).Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFLiquidazioneTelemativaIvaNew::TFLiquidazioneTelemativaIvaNew(TComponent* AOwner, Ambiente amb)
    : TShapedForm(AOwner), amb_(std::move(amb)) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The quarter just ended; none from January to March.
    const int mese = amb_.Oggi.Val != 0 ? zel::MonthOf(amb_.Oggi) : 0;
    if (mese >= 4) {
        // May gives (5 - 1) / 3 - 1 = 0, the first quarter; October to December give 2, the third.
        // The fourth is therefore not preselected in any month.
        cxPeriodo->SetItemIndex((mese - 1) / 3 - 1);
        cxPeriodoPropertiesChange();
    }
}

void TFLiquidazioneTelemativaIvaNew::cxPeriodoPropertiesChange() {
    const int i = cxPeriodo->ItemIndex();
    if (amb_.Debug) {
        // In debug mode Ok needs the approval of Controlla: with no selection, an index beyond
        // Trimestri or no Controlla set, ok stays false and txtMsg keeps its text.
        bool ok = false;
        if (i >= 0 && i < static_cast<int>(amb_.Trimestri.size()) && amb_.Controlla) {
            const TControlloPeriodoLipe c = amb_.Controlla(amb_.Trimestri[static_cast<std::size_t>(i)]);
            ok = c.Ok;
            txtMsg->SetCaption(c.Testo);
        }
        btnOK->SetEnabled(ok);
    } else {
        btnOK->SetEnabled(true);
    }
    const bool quarto = i == 3;
    lblAcconto->SetVisible(quarto);
    cxAcconto->SetVisible(quarto);
    cxCheckBox1->SetVisible(quarto && amb_.RegimeIva == "T");
}

void TFLiquidazioneTelemativaIvaNew::NuovaDichiarazione() {
    const int i = cxPeriodo->ItemIndex();
    if (i < 0 || i > 3) {
        if (amb_.Avviso) amb_.Avviso(MsgSelezionaTrimestre);
        return;
    }
    // Visibility is tested because a tick or method chosen for the fourth quarter can remain in
    // its hidden control after a switch: index 1 then passes quarter 2, false and -1.
    if (amb_.NuovaLiquidazione)
        amb_.NuovaLiquidazione(i + 1, cxCheckBox1->Visible() && cxCheckBox1->Checked(),
                               cxAcconto->Visible() ? cxAcconto->ItemIndex() : -1);
    SetModalResult(mrOk);
}

void TFLiquidazioneTelemativaIvaNew::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

}  // namespace zelvora
