/*
 * Asks the user for a receipt number and date in a modal window and hands both back as strings.
 * ChiediScontrino keeps the window on its stack and reads the two boxes after ShowModal returns,
 * while the window still exists.
 */
#include "app/reports/windows/U_NumScontrino.h"

#include <cstdio>

ZEL_FORM(U_NumScontrino)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFNumScontrino::Classe), true);
}

const TWindowClass& TFNumScontrino::Classe() {
    using T = TFNumScontrino;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNumScontrino", zel::forms::U_NumScontrino, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu);
        c.Component("cxNumero", &T::cxNumero).Component("cxData", &T::cxData).Component("BtnOk", &T::BtnOk);
        return c;
    }();
    return c;
}

TFNumScontrino::TFNumScontrino(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    cxData->SetText(zel::DateToStr(zel::Date()));
}

std::string TFNumScontrino::Numero() const {
    std::string s = cxNumero->Text();
    // A text of blanks alone is emptied here, because the search gives npos; the next line then
    // erases from npos + 1, which wraps to 0.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string TFNumScontrino::DataDb() const {
    int g = 0, m = 0, a = 0;
    zel::TDateTime d{};
    // The box is read day first: "5/3/2024" comes back as "2024-03-05".
    if (std::sscanf(cxData->Text().c_str(), "%d/%d/%d", &g, &m, &a) == 3 && zel::TryEncodeDate(a, m, g, d))
        return zel::FormatDateTime("yyyy-mm-dd", d);
    return {};
}

void TFNumScontrino::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

TScontrino ChiediScontrino() {
    TFNumScontrino f(nullptr);
    f.ShowModal();
    return {f.Numero(), f.DataDb()};
}

}  // namespace zelvora
