/*
 * Takes one text from the user and hands it to a rules object, which decides whether the change
 * goes through. The constructor builds the rules' environment first and loads the layout
 * afterwards, so missing settings throw before any control is filled. OK copies the edit into the
 * rules and closes only when they accept, so after a refusal the dialog stays open for another
 * try.
 */
#include "app/admin/backup/windows/U_FAziendeAggMod.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/Forms.h"

ZEL_FORM(U_FAziendeAggMod)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFinestraAziendeAggMod::Classe), true);

TAmbienteAziendeAggMod AmbienteRegole(const TAmbienteFinestreBackup& amb) {
    TAmbienteAziendeAggMod a;
    // An unset callback and one that returns null end in the same throw below, so the rules are
    // never built with a null G.
    a.G = amb.VarGlob ? amb.VarGlob() : nullptr;
    if (!a.G) throw std::runtime_error("Nome Azienda: impostazioni non disponibili");
    a.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    a.Domanda = [](const std::string& titolo, const std::string& testo) {
        return DialogoMessaggio(titolo, testo, 0, "OK", "Annulla") == 1;
    };
    a.AzioniAdmin = amb.AzioniAdmin;
    return a;
}
}  // namespace

const TWindowClass& TFinestraAziendeAggMod::Classe() {
    using T = TFinestraAziendeAggMod;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAziendeAggMod", zel::forms::U_FAziendeAggMod, "TShapedForm");
        c.On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Nome", &T::Nome).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFinestraAziendeAggMod::TFinestraAziendeAggMod(TComponent* AOwner, const TAmbienteFinestreBackup& amb)
    : TShapedForm(AOwner), regole_(AmbienteRegole(amb)) {
    (void)registrata;
    LoadForm(*this, Classe());
    regole_.SetStato(TStato::stInsert);
}

void TFinestraAziendeAggMod::SetnAzienda(int n) {
    // The number goes in first, because the text shown next is read back from the rules.
    regole_.SetnAzienda(n);
    Nome->SetText(regole_.Nome());
}

void TFinestraAziendeAggMod::BtnOkClick() {
    regole_.SetNome(Nome->Text());
    if (regole_.BtnOkClick()) {
        SetModalResult(mrOk);
        Close();
    }
}

void TFinestraAziendeAggMod::BtnAnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

// Enter moves to the next control (Shift+Enter back); Esc closes.
void TFinestraAziendeAggMod::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        // Cleared even when no next control was found, so Enter is always used up here.
        Key = 0;
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        BtnAnnullaClick();
    }
}

void TFinestraAziendeAggMod::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
