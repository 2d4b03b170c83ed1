/*
 * Edits one RUBRICA row through the shared table card: DefRubrica gives it the table, key and
 * columns, and Classe binds the layout's events to the handlers. Callers open it with Nuovo for a
 * new entry or ApriVoce for an existing one, and set OnChiusa to be told when the window is
 * destroyed.
 */
#include "app/records/windows/U_rub2.h"

ZEL_FORM(U_rub2)

namespace zelvora {

using namespace zel::ui;
using T = TTipoColonna;

namespace {
const bool registrata = (RegisterWindowClass(&TFRub2::Classe), true);

TDefinizioneScheda DefRubrica() {
    return {"RUBRICA", "ID_RUB", "ID_RUBRICA", "", "RAG",
            {{"RAG", T::Testo, 80}, {"INDI", T::Testo, 40}, {"CAP", T::Testo, 5}, {"LOCALITA", T::Testo, 50},
             {"PROV", T::Testo, 4}, {"NAZIONE", T::Testo, 50}, {"D", T::Intero}}};
}
}  // namespace

const TWindowClass& TFRub2::Classe() {
    static const TWindowClassOf<TFRub2> c = [] {
        using F = TFRub2;
        TWindowClassOf<F> c("TFRub2", zel::forms::U_rub2, "TShapedForm");
        c.On("TastoGiu", &F::TastoGiu).On("TastoSu", &F::TastoSu).On("PuoChiudere", &F::PuoChiudere)
            .On("PaginaClick", &F::PaginaClick).On("RigaEmailClick", &F::RigaEmailClick)
            .On("AggiungiEmailClick", &F::AggiungiEmailClick).On("ModificaEmailClick", &F::ModificaEmailClick)
            .On("EliminaEmailClick", &F::EliminaEmailClick).On("RigaTelefonoClick", &F::RigaTelefonoClick)
            .On("AggiungiTelefonoClick", &F::AggiungiTelefonoClick).On("ModificaTelefonoClick", &F::ModificaTelefonoClick)
            .On("EliminaTelefonoClick", &F::EliminaTelefonoClick);
        c.Component("RAG", &F::RAG);
        return c;
    }();
    return c;
}

TFRub2::TFRub2(TComponent* AOwner, const TAmbienteRecord& amb)
    : TSchedaTabella(AOwner, amb, DefRubrica(), "Cancellare ") {
    (void)registrata;
    LoadForm(*this, Classe());
    Contatti("R", -1);
    PreparaTabella(false);
    NAV->cassetto->SetVisible(false);
}

TFRub2::~TFRub2() {
    // Calling an empty std::function throws, hence the test for callers that set no callback.
    if (OnChiusa) OnChiusa();
}

void TFRub2::Nuovo() { Inserimento(); }

void TFRub2::ApriVoce(int idRub) {
    // An edit or insert under way is kept: the request is ignored rather than moving to another
    // row over what was typed.
    if (frmStato() == stEdit || frmStato() == stInsert) return;
    VaiA(idRub);
    Modifica();
}

}  // namespace zelvora
