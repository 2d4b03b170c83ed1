/*
 * Edits four whole-number display settings of the touch till through one shared change handler.
 * The constructor fills the boxes from the INI object while a flag holds that handler back. After
 * that, each change stores the boxes that hold a valid number, then passes the four stored values
 * to the till window if one exists.
 */
#include "app/pos/windows/U_RegCassaNewGrafica.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/pos/windows/U_RegCassaNew.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegCassaNewGrafica)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFregCassaNewGrafica::Classe), true);

// Accepts one to six digits after trimming, so " 50 " gives 50 while "", "-5" and "1.5" give
// nullopt. The length limit keeps std::stoi within an int.
std::optional<int> Intero(const std::string& t) {
    const std::string s = zel::Trim(t);
    if (s.empty() || s.size() > 6) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(s);
}
}  // namespace

const TWindowClass& TFregCassaNewGrafica::Classe() {
    using T = TFregCassaNewGrafica;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFregCassaNewGrafica", zel::forms::U_RegCassaNewGrafica, "TShapedForm");
        c.On("ValoreChange", &T::ValoreChange).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("AltezzaRighe", &T::AltezzaRighe).Component("FontScontrino", &T::FontScontrino)
            .Component("LarghezzaTastiera", &T::LarghezzaTastiera).Component("AltezzaTastiera", &T::AltezzaTastiera);
        return c;
    }();
    return c;
}

TFregCassaNewGrafica::TFregCassaNewGrafica(TComponent* AOwner, TVariabiliINI* ini) : TShapedForm(AOwner), ini_(ini) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Filling the first box could otherwise run ValoreChange while the other three still hold the
    // layout's text, and store that.
    Apertura = true;
    if (ini_) {
        AltezzaRighe->SetText(std::to_string(ini_->CassaGrigliaAltezzaRighe()));
        FontScontrino->SetText(std::to_string(ini_->CassaGrigliasizeFont()));
        LarghezzaTastiera->SetText(std::to_string(ini_->CassaNumeriLarghezza()));
        AltezzaTastiera->SetText(std::to_string(ini_->CassaNumeriAltezza()));
    }
    Apertura = false;
}

void TFregCassaNewGrafica::ValoreChange(TObject*) {
    if (Apertura || !ini_) return;
    const auto a = Intero(AltezzaRighe->Text()), f = Intero(FontScontrino->Text()),
               l = Intero(LarghezzaTastiera->Text()), h = Intero(AltezzaTastiera->Text());
    if (a) ini_->SetCassaGrigliaAltezzaRighe(*a);
    if (f) ini_->SetCassaGrigliasizeFont(*f);
    if (l) ini_->SetCassaNumeriLarghezza(*l);
    if (h) ini_->SetCassaNumeriAltezza(*h);
    // The values come from ini_, not from the boxes, so a box emptied in mid-typing sends the till
    // its last stored number.
    if (auto* t = dynamic_cast<TFRegCassaNew*>(IstanzaFinestra("TFRegCassaNew")))
        t->ImpostaGrafica(ini_->CassaGrigliaAltezzaRighe(), ini_->CassaGrigliasizeFont(), ini_->CassaNumeriLarghezza(),
                          ini_->CassaNumeriAltezza());
}

void TFregCassaNewGrafica::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

void TFregCassaNewGrafica::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
