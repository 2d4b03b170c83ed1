/*
 * Edits the search definition of one table in a cycle between the controls and regole_: Mostra
 * copies the rules into the boxes and the grid, and Raccogli copies them back before a save or a
 * move. Editing starts with ModificaClick and ends through save or cancel, and Stato locks or
 * opens the controls to match. Two company-wide settings stay outside this cycle: they are read in
 * the constructor and written when the window closes.
 */
#include "app/records/windows/U_RicercaImpostazioni.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_ModuliCondivisi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RicercaImpostazioni)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFRicercaImpostazioni::Classe), true);

// Lists the fields in the order of campi, so an index in the box is an index in the vector. With
// IDs 7, 9 and 12 and scelto 9, index 1 is selected; an ID not found, such as 0 here, leaves the
// box without a choice.
void Riempi(TComboBox& c, const std::vector<TRigaImpostazione>& campi, int scelto) {
    c.Items().Clear();
    int indice = -1;
    for (std::size_t i = 0; i < campi.size(); ++i) {
        c.Items().Add(campi[i].ALIAS);
        if (campi[i].IDRICERCAD == scelto) indice = static_cast<int>(i);
    }
    c.SetItemIndex(indice);
}
// The inverse of Riempi: index 1 in that example gives back 9, and no selection gives 0.
int Scelto(const TComboBox& c, const std::vector<TRigaImpostazione>& campi) {
    const int i = c.ItemIndex();
    return i >= 0 && i < static_cast<int>(campi.size()) ? campi[static_cast<std::size_t>(i)].IDRICERCAD : 0;
}
}  // namespace

const TWindowClass& TFRicercaImpostazioni::Classe() {
    using T = TFRicercaImpostazioni;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRicercaImpostazioni", zel::forms::U_RicercaImpostazioni, "TShapedForm");
        c.On("TabellaCambiata", &T::TabellaCambiata).On("ModificaClick", &T::ModificaClick)
            .On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick).On("SuClick", &T::SuClick)
            .On("GiuClick", &T::GiuClick).On("TastoGiu", &T::TastoGiu).On("PuoChiudere", &T::PuoChiudere)
            .On("FormClose", &T::FormClose);
        c.Component("cxTabelle", &T::cxTabelle).Component("cxMaiuscole", &T::cxMaiuscole)
            .Component("cxMinuscole", &T::cxMinuscole).Component("cxNumeri", &T::cxNumeri)
            .Component("cxIntelligente", &T::cxIntelligente).Component("cxOrdinamento", &T::cxOrdinamento)
            .Component("DsCampi", &T::DsCampi).Component("Griglia", &T::Griglia).Component("cxMaxRecord", &T::cxMaxRecord)
            .Component("cxSU", &T::cxSU).Component("cxGIU", &T::cxGIU).Component("Modifica", &T::Modifica)
            .Component("Salva", &T::Salva).Component("Annulla", &T::Annulla);
        return c;
    }();
    return c;
}

TFRicercaImpostazioni::TFRicercaImpostazioni(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    TModuliCondivisi* m = ModuliCondivisi();
    if (!m) throw std::logic_error("Impostazioni ricerca senza i moduli condivisi");
    amb_ = m->Comuni().Ambiente();
    regole_ = std::make_unique<TRicercaImpostazioni>(amb_.Record);
    // An in-memory table for the grid. Mostra loads its rows by position, so the order of these
    // fields must match the values listed there.
    campi_ = zel::db::Dataset(zel::db::FieldDefs{{"IDRICERCAD", zel::db::FieldType::Integer},
                                                 {"ALIAS", zel::db::FieldType::String, 50},
                                                 {"RICERCA", zel::db::FieldType::Integer},
                                                 {"NUOVO", zel::db::FieldType::Integer},
                                                 {"CONTIENE", zel::db::FieldType::String, 1}});
    DsCampi->SetDataSet(&campi_);
    // Keeps TabellaCambiata from reacting while the chooser is being filled.
    cambia_ = true;
    tabelle_ = regole_->Tabelle();
    for (const TVoce& t : tabelle_) cxTabelle->Items().Add(t.Descrizione);
    cambia_ = false;
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        cxOrdinamento->SetChecked(v->Attiva_Ordinamento_colonne_ricerca() == 1);
        cxMaxRecord->SetText(std::to_string(v->Max_Record_ricerca()));
    } else {
        // With no database settings to read, the two controls are disabled; FormClose skips them
        // under the same condition.
        cxOrdinamento->SetEnabled(false);
        cxMaxRecord->SetEnabled(false);
    }
    Stato();
}

TFRicercaImpostazioni::~TFRicercaImpostazioni() {
    // campi_ is a member and is destroyed before the base class, so the data source is detached
    // from it first.
    if (DsCampi) DsCampi->SetDataSet(nullptr);
}

void TFRicercaImpostazioni::SetIDRICERCAM(int v) {
    // Moving the chooser could otherwise call TabellaCambiata, which would come back into this
    // method.
    cambia_ = true;
    for (std::size_t i = 0; i < tabelle_.size(); ++i)
        if (tabelle_[i].Valore == v) cxTabelle->SetItemIndex(static_cast<int>(i));
    regole_->SetIDRICERCAM(v);
    SetCaption(regole_->Caption());
    Mostra();
    cambia_ = false;
}

// Discards what the controls hold and fills them from the rules, so typed values must go through
// Raccogli first if they are to survive.
void TFRicercaImpostazioni::Mostra() {
    TRicercaImpostazioni& r = *regole_;
    cxIntelligente->SetChecked(r.INTELLIGENTE == 1);
    Riempi(*cxMaiuscole, r.Campi(), r.ID_MAIUSCOLO);
    Riempi(*cxMinuscole, r.Campi(), r.ID_MINUSCOLO);
    Riempi(*cxNumeri, r.Campi(), r.ID_NUMERO);
    campi_.EmptyDataSet();
    for (const TRigaImpostazione& c : r.Campi())
        campi_.LoadRow({c.IDRICERCAD, c.ALIAS, c.RICERCA, c.NUOVO, c.CONTIENE});
    // The cursor ends on the first row; callers that want another row locate it afterwards.
    campi_.First();
    Stato();
}

void TFRicercaImpostazioni::Stato() {
    const bool modifica = regole_ && regole_->InModifica();
    // The table cannot be changed during an edit, since SetIDRICERCAM would load another
    // definition over the typed values.
    cxTabelle->SetEnabled(!modifica);
    cxSU->SetEnabled(modifica);
    cxGIU->SetEnabled(modifica);
    Griglia->SetReadOnly(!modifica);
    DsCampi->SetAutoEdit(modifica);
}

int TFRicercaImpostazioni::IdSelezionato() const {
    return campi_.IsEmpty() ? 0 : campi_.FieldByName("IDRICERCAD").AsInteger();
}

// The grid's and the boxes' values into the rules.
void TFRicercaImpostazioni::Raccogli() {
    // A row still being edited in the grid is posted first, so that the loop below reads its new
    // values.
    if (campi_.State() != zel::db::DataSetState::Browse) campi_.Post();
    TRicercaImpostazioni& r = *regole_;
    r.INTELLIGENTE = cxIntelligente->Checked() ? 1 : 0;
    r.ID_MAIUSCOLO = Scelto(*cxMaiuscole, r.Campi());
    r.ID_MINUSCOLO = Scelto(*cxMinuscole, r.Campi());
    r.ID_NUMERO = Scelto(*cxNumeri, r.Campi());
    // Rows are numbered from 1 here, unlike the vectors, and are matched to the rules by ID, not
    // by position.
    for (int i = 1; i <= campi_.RecordCount(); ++i) {
        const int id = static_cast<int>(std::get<std::int64_t>(campi_.RowValue(i, "IDRICERCAD").Raw()));
        auto intero = [&](const char* f) {
            const auto& v = campi_.RowValue(i, f);
            // A cell left null counts as 0. The ID above is read without this test because Mostra
            // fills it for each row it loads.
            return v.IsNull() ? 0 : static_cast<int>(std::get<std::int64_t>(v.Raw()));
        };
        const auto& contiene = campi_.RowValue(i, "CONTIENE");
        r.SetRicerca(id, intero("RICERCA"));
        r.SetNuovo(id, intero("NUOVO"));
        r.SetContiene(id, contiene.IsNull() ? std::string() : std::get<std::string>(contiene.Raw()));
    }
}

void TFRicercaImpostazioni::TabellaCambiata() {
    if (cambia_) return;
    const int i = cxTabelle->ItemIndex();
    if (i >= 0 && i < static_cast<int>(tabelle_.size())) SetIDRICERCAM(tabelle_[static_cast<std::size_t>(i)].Valore);
}

void TFRicercaImpostazioni::ModificaClick() {
    regole_->Modifica();
    Stato();
}

void TFRicercaImpostazioni::SalvaClick() {
    if (!regole_->InModifica()) return;
    Raccogli();
    regole_->Salva();
    // Shows the rules as they stand after saving and, through Stato, adapts the controls to the
    // new state.
    Mostra();
}

void TFRicercaImpostazioni::AnnullaClick() {
    // The grid's pending row edit is dropped before the rules are, so the table is back in browse
    // when Mostra empties it.
    if (campi_.State() != zel::db::DataSetState::Browse) campi_.Cancel();
    regole_->Annulla();
    Mostra();
}

void TFRicercaImpostazioni::SuClick() {
    // Typed values are collected before the move, because Mostra reloads the grid from the rules
    // and would lose them.
    Raccogli();
    const int id = IdSelezionato();
    if (regole_->Su(id)) Mostra();
    // Mostra leaves the cursor on the first row; this returns it to the moved field, so the button
    // can be pressed repeatedly on the same one.
    campi_.Locate("IDRICERCAD", id);
}

void TFRicercaImpostazioni::GiuClick() {
    Raccogli();
    const int id = IdSelezionato();
    if (regole_->Giu(id)) Mostra();
    campi_.Locate("IDRICERCAD", id);
}

void TFRicercaImpostazioni::TastoGiu(Word& key, TShiftState) {
    // Escape pressed in the grid is left to the grid and does not close the window.
    if (key == VK_ESCAPE && !Griglia->Focused()) Close();
}

void TFRicercaImpostazioni::PuoChiudere(bool& CanClose) { CanClose = regole_->PuoChiudere(); }

void TFRicercaImpostazioni::FormClose(TCloseAction& Action) {
    // The two company-wide settings are written on closing, also without "Salva".
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        v->SetAttiva_Ordinamento_colonne_ricerca(cxOrdinamento->Checked() ? 1 : 0);
        // The window is closing: an unreadable limit is said and the stored one kept.
        const std::string t = zel::Trim(cxMaxRecord->Text());
        // A readable number is stored. A blank box is skipped without a message and the stored
        // limit stays, while a text such as "abc" brings the warning with the limit that remains.
        if (const auto n = InteroDigitato(t); n && !t.empty())
            v->SetMax_Record_ricerca(*n);
        else if (!t.empty())
            MessaggioAttenzione(ValoreNonValido("N° massimo di record risultanti dalla ricerca", t) + "\nResta " +
                                std::to_string(v->Max_Record_ricerca()));
    }
    // The search window creates this one with new and does not delete it, so it is freed on
    // closing.
    Action = caFree;
}

}  // namespace zelvora
