/*
 * Searches a postal-code catalogue and writes the chosen row into the caller's dataset. A filter
 * change only starts the timer; its tick runs Cerca, which refills righe_, and the grid shows that
 * through dsCAP. OkClick takes the target dataset and field names from ConsegnaCap, so the opener
 * must have filled it before the window is confirmed.
 */
#include "app/core/windows/U_CAP.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"

ZEL_FORM(U_CAP)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCAP::Classe), true);
}

const TWindowClass& TFCAP::Classe() {
    using C = TFCAP;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFCAP", zel::forms::U_CAP, "TShapedForm");
        c.On("FiltroChange", &C::FiltroChange).On("TTimer", &C::TTimer).On("OkClick", &C::OkClick)
            .On("NoClick", &C::NoClick).On("FormClose", &C::FormClose);
        c.Component("cxProv", &C::cxProv).Component("cxLoc", &C::cxLoc).Component("cxCAP", &C::cxCAP)
            .Component("cxINDI", &C::cxINDI).Component("cxGriglia", &C::cxGriglia).Component("dsCAP", &C::dsCAP)
            .Component("Ok", &C::Ok).Component("No", &C::No).Component("T", &C::T);
        return c;
    }();
    return c;
}

TFCAP::TFCAP(TComponent* AOwner, std::string catalogo) : TShapedForm(AOwner), catalogo_(std::move(catalogo)) {
    (void)registrata;
    LoadForm(*this, Classe());
    dsCAP->SetDataSet(&righe_);
    cxGriglia->AddColumn("prov_cap", "Prov.", 40);
    cxGriglia->AddColumn("capi_cap", "Cap", 55);
    cxGriglia->AddColumn("comu_vista", "Comune", 160).Visible = false;
    cxGriglia->AddColumn("fraz_vista", "Località\\frazione", 180);
    cxGriglia->AddColumn("dugt_cap", "dugt_cap", 60).Visible = false;
    cxGriglia->AddColumn("topo_vista", "Indirizzo", 220);
    cxGriglia->AddColumn("nciv_cap", "Civico", 120);
    for (auto [b, faccia] : {std::pair{Ok, "Ok25"}, std::pair{No, "Annulla25"}}) {
        try {
            CaricaGlifoBottone(*b, faccia);
        } catch (const std::exception&) {
            // keeps its caption without a face
        }
        b->Disegna();
    }
}

// righe_ is destroyed before the base part of the form, so the data source is detached while the
// dataset still exists.
TFCAP::~TFCAP() { dsCAP->SetDataSet(nullptr); }

void TFCAP::FiltroChange() { T->SetEnabled(true); }

void TFCAP::TTimer() {
    // Makes the timer one-shot: without this the search would repeat at every interval until the
    // window closed.
    T->SetEnabled(false);
    Cerca();
}

void TFCAP::Cerca() {
    // A missing catalogue surfaces here, as a database error, not as an empty list.
    if (!adSQLITE_)
        adSQLITE_ = std::make_unique<zel::db::SqliteDatabase>(catalogo_, zel::db::SqliteOpen::ReadOnly);
    righe_ = CercaCap(*adSQLITE_, {cxProv->Text(), cxLoc->Text(), cxCAP->Text(), cxINDI->Text()});
}

void TFCAP::OkClick() {
    const TConsegnaCap& c = ConsegnaCap();
    // With no row found or no target dataset, the button does nothing and the dialog stays open.
    if (righe_.IsEmpty() || !c.Dataset) return;
    ScriviCap(righe_, *c.Dataset, c.CampoCap, c.CampoProvincia, c.CampoLocalita);
    SetModalResult(mrOk);
}

void TFCAP::NoClick() {
    SetModalResult(mrCancel);
}

void TFCAP::FormClose(TCloseAction& Action) { Action = caFree; }

void RegistraFinestraCap() {
    RegistraFinestra("TFCAP", [](TComponent* o) -> TForm* {
        const TVarGlob* g = AmbienteFinestre().VarGlob;
        // The folder is read when the window is created, not at registration, so the environment
        // can be set in between. The name is appended without a separator, so the folder must end
        // with one; without VarGlob the path is relative to the working directory.
        return CreateForm<TFCAP>(o, (g ? g->ExtDbDir() : std::string()) + "ZelCap.db");
    });
}

}  // namespace zelvora
