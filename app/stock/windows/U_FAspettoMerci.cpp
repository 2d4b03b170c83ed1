/*
 * Maintains the list of goods appearances in ASPETTOM, with a grid to choose from and one box to
 * type in. The flag nuovo_ decides whether saving inserts or updates: NuovoClick sets it, and a
 * click in the grid or a completed insert clears it. Each change runs in its own unit of work,
 * after which Carica reads the list again and places the cursor. A new entry is also copied to the
 * adjacent year's data.
 */
#include "app/stock/windows/U_FAspettoMerci.h"

#include "app/stock/U_AspettoMerce.h"
#include "app/records/U_Copiatore.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FAspettoMerci)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAspettoMerci::Classe), true);
}  // namespace

const TWindowClass& TFAspettoMerci::Classe() {
    using T = TFAspettoMerci;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAspettoMerci", zel::forms::U_FAspettoMerci, "TShapedForm");
        c.On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick);
        c.Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva).Component("BtnCancella", &T::BtnCancella)
            .Component("ASPETTO", &T::ASPETTO).Component("DsAspetti", &T::DsAspetti).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFAspettoMerci::TFAspettoMerci(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The source is tied to the member itself, so Carica can replace the contents without binding
    // again.
    DsAspetti->SetDataSet(&aspetti_);
    Carica(0);
    Griglia->AddColumn("ASPETTO", "Descrizione", 200);
    // Clicking the grid returns to updating the chosen entry, dropping a new one that was begun
    // and not saved.
    Griglia->OnCellClick = [this](TColumn&) {
        if (!aspetti_.IsEmpty()) ASPETTO->SetText(aspetti_.FieldByName("ASPETTO").AsString());
        nuovo_ = false;
    };
}

// aspetti_ is destroyed with this object, while the child components are released later by the
// base class, so the source must let go of it first.
TFAspettoMerci::~TFAspettoMerci() {
    if (DsAspetti) DsAspetti->SetDataSet(nullptr);
}

// Reloads the list and moves to the entry with key focus. With 0, or a key that is not found, the
// cursor ends on the first row.
void TFAspettoMerci::Carica(int focus) {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        aspetti_ = zel::db::OpenDataset(tr, "Select ID_ASPM, ASPETTO From ASPETTOM Order By ID_ASPM");
    });
    aspetti_.First();
    while (focus > 0 && !aspetti_.Eof() && aspetti_.FieldByName("ID_ASPM").AsInteger() != focus) aspetti_.Next();
    if (aspetti_.Eof()) aspetti_.First();
}

void TFAspettoMerci::NuovoClick() {
    nuovo_ = true;
    ASPETTO->SetText("");
}

// For an update the key comes from the current grid row, and for an insert from NuovoAspetto;
// either way Carica uses it to stay on the saved entry.
void TFAspettoMerci::SalvaClick() {
    int id = 0;
    if (nuovo_) {
        const auto cartelle = ConnessioniAnni(amb_);
        const TGeneratori gen = GeneratoriMagazzino(amb_, *cartelle);
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { id = NuovoAspetto(tr, gen, ASPETTO->Text()); });
        // Reached only if the insert did not throw, so after an error the next save still inserts.
        nuovo_ = false;
        // A new entry goes into the adjacent year as well (same key).
        if (id > 0 && amb_.Cartella && amb_.Percorso) {
            const int da = amb_.Cartella();
            // The copy goes from cdDati to cdAnno1 or the other way round; from another folder
            // nothing is copied.
            if (da == cdDati || da == cdAnno1) {
                TCopiatore c(da, da == cdDati ? cdAnno1 : cdDati, amb_.Principale, amb_.Percorso, amb_.NoSync);
                // The entry is already stored in the current year, so a failed copy is reported as
                // a notice and the reload still takes place.
                try {
                    c.CopiaAspettoMerce(id);
                } catch (const std::exception& e) {
                    if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
                }
            }
        }
    } else if (!aspetti_.IsEmpty()) {
        id = aspetti_.FieldByName("ID_ASPM").AsInteger();
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { ModificaAspetto(tr, id, ASPETTO->Text()); });
    }
    Carica(id);
}

void TFAspettoMerci::CancellaClick() {
    if (aspetti_.IsEmpty()) return;
    // Key and text are taken from the current row, not from the box, so text typed there does not
    // affect what is deleted.
    const int id = aspetti_.FieldByName("ID_ASPM").AsInteger();
    if (amb_.Chiedi && !amb_.Chiedi(DomandaCancellaAspetto(aspetti_.FieldByName("ASPETTO").AsString()))) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaAspetto(tr, id); });
    Carica(0);
}

}  // namespace zelvora
