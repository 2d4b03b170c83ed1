/*
 * Lists the expense and discount rows, lets the user edit or delete the selected one, and stores a
 * separate text for web payments. List refreshes go through Rinfresca, which rereads the rows and
 * drops the selection, so saving and deleting do nothing until SpesaClick picks a row again. The
 * amount and percentage boxes exclude each other: changing one sets the other to 0, with cambio_
 * marking the changes made by the code itself.
 */
#include "app/records/windows/U_Spese.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_RigaScheda.h"
#include "platform/core/Text.h"

ZEL_FORM(U_Spese)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFSpese::Classe), true);
std::string T(zel::Currency c) { return TestoValore(zel::db::Value(c), TTipoColonna::Valuta); }
zel::Currency V(const TEdit* e, const char* nome) {
    return *ValoreTesto(e->Text(), {nome, TTipoColonna::Valuta, 0}).GetIf<zel::Currency>();
}
}  // namespace

const TWindowClass& TFSpese::Classe() {
    using F = TFSpese;
    static const TWindowClassOf<F> c = [] {
        TWindowClassOf<F> c("TFSpese", zel::forms::U_Spese, "TShapedForm");
        c.On("SpesaClick", &F::SpesaClick).On("ImportoCambiato", &F::ImportoCambiato)
            .On("PercentualeCambiata", &F::PercentualeCambiata).On("SalvaClick", &F::SalvaClick)
            .On("CancellaClick", &F::CancellaClick).On("SalvaTagClick", &F::SalvaTagClick).On("TastoGiu", &F::TastoGiu);
        c.Component("lbSpese", &F::lbSpese).Component("SPESE", &F::SPESE).Component("IMP_SPESE", &F::IMP_SPESE)
            .Component("PERC_SPES_PAG", &F::PERC_SPES_PAG).Component("SPE_SCO", &F::SPE_SCO).Component("TAG", &F::TAG);
        return c;
    }();
    return c;
}

TFSpese::TFSpese(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Rinfresca();
    TAG->SetText(TestoPagamentoWeb(amb_.Connessione()));
}

void TFSpese::Rinfresca() {
    spese_ = ElencoSpese(amb_.Connessione());
    lbSpese->Items().Clear();
    for (const TSpesa& s : spese_)
        lbSpese->Items().Add(std::to_string(s.ID_SPESE) + "  " + s.SPESE + "  " + T(s.IMP_SPESE) + "  " +
                             T(s.PERC_SPES_PAG) + "%  " + (s.SPE_SCO == -1 ? "Sconto" : "Spesa"));
    // corrente_ is an index into spese_, which has just been replaced, so an old value could point
    // at another row or past the end.
    corrente_ = -1;
}

void TFSpese::SpesaClick() {
    const int i = lbSpese->ItemIndex();
    if (i < 0 || i >= static_cast<int>(spese_.size())) return;
    corrente_ = i;
    const TSpesa& s = spese_[static_cast<std::size_t>(i)];
    // Filling the boxes can fire their change handlers; without the flag, loading the percentage
    // would set the amount just loaded to 0.
    cambio_ = true;
    SPESE->SetText(s.SPESE);
    IMP_SPESE->SetText(T(s.IMP_SPESE));
    PERC_SPES_PAG->SetText(T(s.PERC_SPES_PAG));
    SPE_SCO->SetItemIndex(s.SPE_SCO == -1 ? 1 : 0);
    cambio_ = false;
}

void TFSpese::ImportoCambiato() {
    if (cambio_ || !PERC_SPES_PAG) return;
    // The flag stops PercentualeCambiata from answering this SetText by clearing the amount being
    // typed: typing 12 must leave 12 and 0, not 0 and 0.
    cambio_ = true;
    PERC_SPES_PAG->SetText("0");
    cambio_ = false;
}

void TFSpese::PercentualeCambiata() {
    if (cambio_ || !IMP_SPESE) return;
    cambio_ = true;
    IMP_SPESE->SetText("0");
    cambio_ = false;
}

void TFSpese::SalvaClick() {
    if (corrente_ < 0) return;
    // Work on a copy: when a box cannot be read or the save throws, spese_ still matches the list
    // and the selection stays for another try.
    TSpesa s = spese_[static_cast<std::size_t>(corrente_)];
    try {
        s.SPESE = zel::Trim(SPESE->Text());
        s.IMP_SPESE = V(IMP_SPESE, "IMP_SPESE");
        s.PERC_SPES_PAG = V(PERC_SPES_PAG, "PERC_SPES_PAG");
        s.SPE_SCO = SPE_SCO->ItemIndex() == 1 ? -1 : 1;
        SalvaSpese(amb_.Connessione(), {s});
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Spesa non salvata:\n") + e.what());
        return;
    }
    Rinfresca();
}

void TFSpese::CancellaClick() {
    if (corrente_ < 0) return;
    if (!CancellaSpesa(amb_.Connessione(), spese_[static_cast<std::size_t>(corrente_)].ID_SPESE)) {
        MessaggioAttenzione("Le spese da 1 a 6 non si possono cancellare");
        return;
    }
    Rinfresca();
}

void TFSpese::SalvaTagClick() { SalvaTestoPagamentoWeb(amb_.Connessione(), TAG->Text()); }

void TFSpese::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
