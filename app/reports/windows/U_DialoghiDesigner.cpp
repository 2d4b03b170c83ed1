/*
 * Runs two modal prompts, one picking a report from a list and one asking for a new name. Each
 * free function creates its form, shows it, reads the controls once it has closed, and returns an
 * empty optional unless the user confirmed something usable. A unique_ptr owns the form, so the
 * result is copied out of the controls before the form is destroyed on return.
 */
#include "app/reports/windows/U_DialoghiDesigner.h"

#include <memory>
#include <string_view>

#include "app/core/windows/U_Messaggi.h"

ZEL_FORM(U_ApriReport)
ZEL_FORM(U_SalvaReport)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expressions run both registrations during static initialisation; the constant only
// gives them something to initialise.
const bool registrate = (RegisterWindowClass(&TFApriReport::Classe), RegisterWindowClass(&TFSalvaReport::Classe), true);
}

const TWindowClass& TFApriReport::Classe() {
    using T = TFApriReport;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFApriReport", zel::forms::U_ApriReport, "TShapedForm");
        c.Component("ListaReport", &T::ListaReport).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFApriReport::TFApriReport(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
}

const TWindowClass& TFSalvaReport::Classe() {
    using T = TFSalvaReport;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSalvaReport", zel::forms::U_SalvaReport, "TShapedForm");
        c.Component("NomeReport", &T::NomeReport).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFSalvaReport::TFSalvaReport(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
    NomeReport->OnKeyPress = [this](TObject* s, char32_t& k) { NomeTasto(s, k); };
}

void TFSalvaReport::NomeTasto(TObject*, char32_t& key) {
    // The range test must come before the cast to char, which would fold a larger code point onto
    // a listed character: U+013A would become 0x3A, the colon.
    if (key > 127 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(key)) == std::string_view::npos) return;
    // The key is a reference, so zeroing it is what refuses the character.
    key = 0;
    MessaggioAttenzione("i nomi di files non possono contenere i seguenti caratteri:  \\ / : * ? \" < > |");
}

std::optional<std::string> ChiediReportDaAprire(const std::vector<std::string>& nomi) {
    std::unique_ptr<TFApriReport> d(CreateForm<TFApriReport>(nullptr));
    for (const std::string& n : nomi) d->ListaReport->Items().Add(n);
    const TModalResult r = d->ShowModal();
    const int i = d->ListaReport->ItemIndex();
    // A negative index means no row is selected, so OK without a selection counts as no choice.
    if (r != mrOk || i < 0) return std::nullopt;
    return d->ListaReport->Items()[i];
}

std::optional<std::string> ChiediNomeReport() {
    std::unique_ptr<TFSalvaReport> d(CreateForm<TFSalvaReport>(nullptr));
    // OK on an empty box gives the same result as cancelling.
    if (d->ShowModal() != mrOk || d->NomeReport->Text().empty()) return std::nullopt;
    return d->NomeReport->Text();
}

}  // namespace zelvora
