/*
 * Lets the user correct the number of labels for each received article, then writes the label
 * table and opens its print window. Prepara takes the rows and looks up their descriptions into a
 * second vector with the same indexes, and Elenca draws both in the list box. The edit box shows
 * the number of the selected row, and NEExit checks it and stores it back. The database is only
 * read until OK is pressed.
 */
#include "app/stock/windows/U_FEtichetteCarico.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_FEtichetteCarico)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression gives the registration call a value, so it can initialise a constant and
// run with the static initialisation.
const bool registrata = (RegisterWindowClass(&TFEtichetteCarico::Classe), true);
}

const TWindowClass& TFEtichetteCarico::Classe() {
    using T = TFEtichetteCarico;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEtichetteCarico", zel::forms::U_FEtichetteCarico, "TShapedForm");
        c.On("RigaClick", &T::RigaClick).On("NEExit", &T::NEExit).On("OkClick", &T::OkClick)
            .On("AnnullaClick", &T::AnnullaClick);
        c.Component("ListaRighe", &T::ListaRighe).Component("NE", &T::NE).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFEtichetteCarico::TFEtichetteCarico(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFEtichetteCarico::Prepara(std::vector<TEtichetta> righe) {
    righe_ = std::move(righe);
    descrizioni_.assign(righe_.size(), "");
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES From AAA Where ID_AAA = :A");
        for (std::size_t i = 0; i < righe_.size(); ++i) {
            // A row without an article keeps its empty description, so the two vectors stay
            // aligned.
            if (righe_[i].ID_AAA <= 0) continue;
            st.Set("A", righe_[i].ID_AAA);
            if (st.Next() && !st.IsNull(0)) descrizioni_[i] = st.GetString(0);
            st.CloseCursor();
        }
    });
    Elenca();
    if (!righe_.empty()) {
        ListaRighe->SetItemIndex(0);
        RigaClick();
    }
}

void TFEtichetteCarico::Elenca() {
    // Refilling the list loses the selection, so it is remembered here and restored at the end.
    const int i = ListaRighe->ItemIndex();
    ListaRighe->Items().Clear();
    for (std::size_t k = 0; k < righe_.size(); ++k)
        ListaRighe->Items().Add(std::to_string(righe_[k].NE) + " x " + descrizioni_[k]);
    if (i >= 0 && i < ListaRighe->Items().Count()) ListaRighe->SetItemIndex(i);
}

void TFEtichetteCarico::RigaClick() {
    const int i = ListaRighe->ItemIndex();
    if (i >= 0 && i < static_cast<int>(righe_.size())) NE->SetText(std::to_string(righe_[static_cast<std::size_t>(i)].NE));
}

void TFEtichetteCarico::NEExit() {
    const int i = ListaRighe->ItemIndex();
    if (i < 0 || i >= static_cast<int>(righe_.size())) return;
    // Blank or unreadable text becomes -1 and is refused together with typed negatives; 0 is
    // accepted.
    const int n = zel::Trim(NE->Text()).empty() ? -1 : InteroDigitato(NE->Text()).value_or(-1);
    if (n < 0) {
        MessaggioAttenzione("Numero di etichette non valido: " + NE->Text());
        // Puts the stored number back in the box.
        RigaClick();
        return;
    }
    righe_[static_cast<std::size_t>(i)].NE = n;
    Elenca();
}

void TFEtichetteCarico::OkClick() {
    NEExit();  // a number still being typed counts
    try {
        // If this fails the window stays open with the numbers as they are, ready for another OK.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { PreparaEtichette(tr, righe_); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Etichette non preparate:\n") + e.what());
        return;
    }
    ApriStampa("27", "Carico merce -> Etichette Articoli");
    SetModalResult(mrOk);
    Close();
}

void TFEtichetteCarico::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

}  // namespace zelvora
