/*
 * Adds user-named markers to one automatism, identified by FID_CAUS_W. The radio group decides the
 * kind kept in FMyMrk, and each change of kind relabels and empties the four boxes. Saving passes
 * the kind and the four texts to AggiungiMarcatoriUtente inside one unit of work. SetID_CAUS_W has
 * to run before the save, since the id starts at 0.
 */
#include "app/journal/windows/U_AddMarcatoreMultipleFinestra.h"

#include "app/journal/U_CausaliMultiple.h"

ZEL_FORM(U_AddMarcatoreMultiple)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class while the program's statics are initialised; the
// resulting true only gives the constant a value.
const bool registrata = (RegisterWindowClass(&TFAddMarcatoreMultiple::Classe), true);
}

const TWindowClass& TFAddMarcatoreMultiple::Classe() {
    using T = TFAddMarcatoreMultiple;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAddMarcatoreMultiple", zel::forms::U_AddMarcatoreMultiple, "TShapedForm");
        c.On("cxRadioGroup1PropertiesEditValueChanged", &T::cxRadioGroup1PropertiesEditValueChanged)
            .On("btnSalvaClick", &T::btnSalvaClick).On("btnAnnullaClick", &T::btnAnnullaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("cxRadioGroup1", &T::cxRadioGroup1).Component("lbl1", &T::lbl1).Component("lbl2", &T::lbl2)
            .Component("lbl3", &T::lbl3).Component("lbl4", &T::lbl4).Component("ed1", &T::ed1).Component("ed2", &T::ed2)
            .Component("ed3", &T::ed3).Component("ed4", &T::ed4).Component("btnSalva", &T::btnSalva)
            .Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFAddMarcatoreMultiple::TFAddMarcatoreMultiple(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, so nothing above this line may use
    // them.
    LoadForm(*this, Classe());
    for (const char* t : {"Clienti", "Fornitori", "Protocollo", "Data documento", "N° documento", "Valori (imp, iva,tot)"})
        cxRadioGroup1->Items().Add(t);
    cxRadioGroup1->SetItemIndex(0);
    cxRadioGroup1PropertiesEditValueChanged();
}

void TFAddMarcatoreMultiple::cxRadioGroup1PropertiesEditValueChanged() {
    static const char* const etichette[] = {"", "Cliente", "Fornitore", "Protocollo", "Data documento", "numero documento"};
    // The index counts from 0 and the kinds from 1: "Clienti" at 0 gives 1, "Valori" at 5 gives 6.
    // With nothing selected, -1 gives 0, which leaves one box without a caption.
    FMyMrk = cxRadioGroup1->ItemIndex() + 1;
    TEdit* caselle[] = {ed1, ed2, ed3, ed4};
    TLabel* label[] = {lbl1, lbl2, lbl3, lbl4};
    const bool valori = FMyMrk == 6;
    static const char* const valoriEtichette[] = {"Imponibile", "Iva", "Totale", "Iva Indetraibile"};
    for (int i = 0; i < 4; ++i) {
        // The save reads the four boxes whether visible or not, so text left from another kind
        // must not survive in a hidden one.
        caselle[i]->SetText("");
        // Kind 3 captions the first label "Protocollo" and blanks the others, while kind 6
        // captions all four. The range test keeps FMyMrk inside etichette, whose entry 0 is a
        // blank filler.
        label[i]->SetCaption(valori ? valoriEtichette[i] : i == 0 && FMyMrk >= 1 && FMyMrk <= 5 ? etichette[FMyMrk] : "");
        caselle[i]->SetVisible(i == 0 || valori);
        label[i]->SetVisible(i == 0 || valori);
    }
}

void TFAddMarcatoreMultiple::btnSalvaClick() {
    const std::vector<std::string> caselle{ed1->Text(), ed2->Text(), ed3->Text(), ed4->Text()};
    try {
        UnitaDiLavoro(amb_.Connessione(),
                      [&](zel::db::Transaction& tr) { AggiungiMarcatoriUtente(tr, FID_CAUS_W, FMyMrk, caselle); });
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(std::string("Insert Into CAUSM_MARCATORI\r\n") + e.what());
    }
    SetModalResult(mrOk);
}

void TFAddMarcatoreMultiple::btnAnnullaClick() { SetModalResult(mrCancel); }

void TFAddMarcatoreMultiple::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        // Return walks the controls like Tab, backwards with Shift; the key is then zeroed so that
        // it has no further effect.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

// The form never enters an edit state of its own: closing is always allowed.
void TFAddMarcatoreMultiple::FormCloseQuery(bool&) {}

void TFAddMarcatoreMultiple::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
