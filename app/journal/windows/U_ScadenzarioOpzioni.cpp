// The ledger's options drawers: the ledger's and the bank receipts'.
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/journal/windows/internal/Scadenzario.h"

// Two option windows work here on settings held outside them and reached through amb_. The first
// loads its combo boxes on opening and writes a choice back as soon as it changes, so it has no
// save step; its buttons run maintenance or open check windows, and call Ricarica where data may
// have changed. The second holds one accounting reason and refuses to close without it. The
// callbacks that read and write settings may be empty, so they are tested before use.
ZEL_FORM(U_CassettoScadenziario)
ZEL_FORM(U_CassettoRiba)

namespace zelvora {

// The ledger's shared helpers, with the names of the toolkit and the entry windows they use.
using namespace scadenzario;

// ---------------------------------------------------------------- options

const TWindowClass& TFCassettoScadenziario::Classe() {
    using T = TFCassettoScadenziario;
    // Built at the first call and kept for the life of the program. LoadForm uses this table to
    // connect the form's names to members, so a handler or component that the class is to use
    // needs its entry here.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoScadenziario", zel::forms::U_CassettoScadenziario, "TShapedForm");
        c.On("DataScadChange", &T::DataScadChange).On("Incasso_NCChange", &T::Incasso_NCChange)
            .On("Pagamento_NCChange", &T::Pagamento_NCChange).On("bAgentiClick", &T::bAgentiClick)
            .On("bRinfrescaClick", &T::bRinfrescaClick).On("bRecuperaClick", &T::bRecuperaClick)
            .On("bControlloDoppioClick", &T::bControlloDoppioClick)
            .On("bControlloDateScadenzeClick", &T::bControlloDateScadenzeClick)
            .On("bControlloScadenziarioClick", &T::bControlloScadenziarioClick)
            .On("btnControllaPagamentiIncassiClick", &T::btnControllaPagamentiIncassiClick)
            .On("Label2Click", &T::Label2Click)
            .On("FormClose", &T::FormClose);
        c.Component("cxDataScad", &T::cxDataScad).Component("cxIncasso_NC", &T::cxIncasso_NC)
            .Component("cxPagamento_NC", &T::cxPagamento_NC).Component("bAgenti", &T::bAgenti)
            .Component("bRinfresca", &T::bRinfresca).Component("bRecupera", &T::bRecupera)
            .Component("bControlloDoppio", &T::bControlloDoppio)
            .Component("bControlloDateScadenze", &T::bControlloDateScadenze)
            .Component("bControlloScadenziario", &T::bControlloScadenziario)
            .Component("btnControllaPagamentiIncassi", &T::btnControllaPagamentiIncassi).Component("Label2", &T::Label2);
        return c;
    }();
    return c;
}

TFCassettoScadenziario::TFCassettoScadenziario(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    // Filling the boxes can raise the same change events as a user's choice. While apertura_ is
    // true the handlers write nothing, so opening the window leaves the stored settings as they
    // are.
    apertura_ = true;
    causali_ = CausaliDi(amb_, -1);
    // A stored "S" selects the first item; any other text, or a missing callback, selects the
    // second. DataScadChange writes back by the same pairing, item 0 as "S" and the rest as "D".
    cxDataScad->SetItemIndex(amb_.LeggiDataScad && amb_.LeggiDataScad() == "S" ? 0 : 1);
    // The keys 59 and 60 must match those in the change handlers, or a choice would be stored
    // under one key and read from another.
    RiempiCausali(cxIncasso_NC, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(59) : 0);
    RiempiCausali(cxPagamento_NC, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(60) : 0);
    apertura_ = false;
}

void TFCassettoScadenziario::DataScadChange() {
    if (!apertura_ && amb_.ScriviDataScad) amb_.ScriviDataScad(cxDataScad->ItemIndex() == 0 ? "S" : "D");
}

void TFCassettoScadenziario::Incasso_NCChange() {
    if (!apertura_ && amb_.ScriviCausale) amb_.ScriviCausale(59, CausaleScelta(cxIncasso_NC, causali_));
}

void TFCassettoScadenziario::Pagamento_NCChange() {
    if (!apertura_ && amb_.ScriviCausale) amb_.ScriviCausale(60, CausaleScelta(cxPagamento_NC, causali_));
}

void TFCassettoScadenziario::bAgentiClick() {
    try {
        // The maintenance runs as one unit of work. If it throws, the message is shown and neither
        // the reload nor the success notice follows.
        UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { ManutenzioneScadenzario(tr); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    Ricarica();
    Avvisa(amb_, "Manutenzione Eseguita");
}

void TFCassettoScadenziario::bRinfrescaClick() {
    // Shown without ShowModal, because the import has to run while the window is open and reports
    // its progress there. Both the failing and the normal path close it before a message appears.
    TFSistemaScadfa f(nullptr, amb_);
    f.Show();
    try {
        f.ImportaDati();
    } catch (const std::exception& e) {
        f.Close();
        Avvisa(amb_, e.what());
        return;
    }
    f.Close();
    Ricarica();
    Avvisa(amb_, "Dati rinfrescati");
}

void TFCassettoScadenziario::bRecuperaClick() {
    std::unique_ptr<TFScadenzeInfrannuali> f = std::make_unique<TFScadenzeInfrannuali>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloDoppioClick() {
    std::unique_ptr<TFScadenzeDoppie> f = std::make_unique<TFScadenzeDoppie>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloDateScadenzeClick() {
    std::unique_ptr<TFControlloDateScadenze> f = std::make_unique<TFControlloDateScadenze>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::bControlloScadenziarioClick() {
    std::unique_ptr<TFControlloScadenzario> f = std::make_unique<TFControlloScadenzario>(nullptr, amb_);
    f->ShowModal();
    Ricarica();
}

void TFCassettoScadenziario::btnControllaPagamentiIncassiClick() {
    // No Ricarica follows here or in Label2Click: the two windows they open just read and show
    // rows.
    std::unique_ptr<TFScadfacontrolloIncassiPagamenti> f = std::make_unique<TFScadfacontrolloIncassiPagamenti>(nullptr, amb_);
    f->ShowModal();
}

void TFCassettoScadenziario::Label2Click() {
    std::unique_ptr<TFScadenzeLibere> f = std::make_unique<TFScadenzeLibere>(nullptr, amb_);
    f->ShowModal();
}

void TFCassettoScadenziario::FormClose(TCloseAction& Action) { Action = caHide; }

const TWindowClass& TFCassettoRiba::Classe() {
    using T = TFCassettoRiba;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoRiba", zel::forms::U_CassettoRiba, "TShapedForm");
        c.On("CAUSChange", &T::CAUSChange).On("CancellaClick", &T::CancellaClick).On("OKClick", &T::OKClick)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("cxCAUS", &T::cxCAUS).Component("btnCancella", &T::btnCancella).Component("btnOK", &T::btnOK);
        return c;
    }();
    return c;
}

TFCassettoRiba::TFCassettoRiba(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
    causali_ = CausaliDi(amb_, -1);
    RiempiCausali(cxCAUS, causali_, amb_.LeggiCausale ? amb_.LeggiCausale(64) : 0);
}

void TFCassettoRiba::CAUSChange() {
    if (amb_.ScriviCausale) amb_.ScriviCausale(64, CausaleScelta(cxCAUS, causali_));
}

void TFCassettoRiba::CancellaClick() {
    // The choice is cleared in code, and CAUSChange is then called directly so that storing it
    // does not depend on the control raising an event.
    cxCAUS->SetItemIndex(-1);
    CAUSChange();
}

void TFCassettoRiba::OKClick() { Close(); }

void TFCassettoRiba::FormCloseQuery(bool& CanClose) {
    // OKClick calls Close and so passes through this test too: a reason of 0 keeps the window
    // open.
    CanClose = CausaleScelta(cxCAUS, causali_) != 0;
    if (!CanClose) Avvisa(amb_, "scegliere una causale contabile!");
}

}  // namespace zelvora
