/*
 * Shows the upgrade engines' progress in two windows and passes their messages on to the program's
 * message boxes. Each Avanzamento overload creates its window at the first run, keeps it for later
 * runs, and sets the repaint callback of the engine's state object. When that callback runs,
 * Mostra copies the state into the controls and the event loop gets a turn.
 */
#include "app/main/windows/U_AggDialoghiProgramma.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

ZEL_FORM(U_FAggMsgNew)
ZEL_FORM(U_FmsgAgg)

namespace zelvora {

using namespace zel::ui;

const TWindowClass& TFAggMsgNewFinestra::Classe() {
    static const TWindowClassOf<TFAggMsgNewFinestra> c = [] {
        TWindowClassOf<TFAggMsgNewFinestra> c("TFAggMsgNewFinestra", zel::forms::U_FAggMsgNew, "TShapedForm");
        // Ties the form's components to the pointer members by name. Mostra uses Barra and Annate
        // without a null check, so their names here and in the layout must stay the same.
        c.Component("Titolo", &TFAggMsgNewFinestra::Titolo)
            .Component("Titolo2", &TFAggMsgNewFinestra::Titolo2)
            .Component("Barra", &TFAggMsgNewFinestra::Barra)
            .Component("Annate", &TFAggMsgNewFinestra::Annate);
        return c;
    }();
    return c;
}

namespace {
// The descriptor is a function-local static, built at the first call, so it is ready whichever
// initialiser or constructor asks first.
const TWindowClass& ClasseScala() {
    static const TWindowClassOf<TFmsgAggFinestra> c = [] {
        TWindowClassOf<TFmsgAggFinestra> c("TFmsgAggFinestra", zel::forms::U_FmsgAgg, "TShapedForm");
        c.Component("Ltitolo", &TFmsgAggFinestra::Ltitolo)
            .Component("Lanno", &TFmsgAggFinestra::Lanno)
            .Component("Txt", &TFmsgAggFinestra::Txt)
            .Component("Barra", &TFmsgAggFinestra::Barra);
        return c;
    }();
    return c;
}
const bool registrate = (RegisterWindowClass(&TFAggMsgNewFinestra::Classe), RegisterWindowClass(&ClasseScala), true);
}  // namespace

TFAggMsgNewFinestra::TFAggMsgNewFinestra(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
}

// With year 2024, folder AZ1, start 100, current 105 and end 120 the line reads "2024 AZ1   100 ->
// 105 / 120". The result follows only once there is one.
std::string RigaAvanzamento(const TFAggMsgNew::TRiga& r) {
    std::string s = r.cxAnno + " " + r.cxCartella + "   " + r.cxInizio + " -> " + r.cxCorrente + " / " + r.cxFine;
    if (!r.cxRisultato.empty()) s += "   " + r.cxRisultato;
    return s;
}

void TFAggMsgNewFinestra::Mostra(const TFAggMsgNew& stato) {
    ++Ridisegni;
    Barra->SetRange(stato.BarMin, stato.BarMax);
    // A focus outside the list, such as -1 or any index while the list is empty, leaves the bar's
    // position as it was.
    if (stato.RigaFocus >= 0 && stato.RigaFocus < static_cast<int>(stato.cxAnnate.size()))
        Barra->SetPosition(stato.cxAnnate[stato.RigaFocus].cxBarra);
    std::string testo;
    for (const auto& r : stato.cxAnnate) testo += RigaAvanzamento(r) + "\n";
    Annate->SetText(testo);
    if (stato.Visible != Visible()) SetVisible(stato.Visible);
}

TFmsgAggFinestra::TFmsgAggFinestra(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, ClasseScala());
}

void TFmsgAggFinestra::Mostra(const TFmsgAgg& stato) {
    Ltitolo->SetCaption(TFmsgAgg::Ltitolo);
    Lanno->SetCaption(std::string(TFmsgAgg::Label1) + " " + stato.Lanno);
    Txt->SetCaption(stato.Txt);
    Barra->SetRange(stato.BarMin, stato.BarMax);
    Barra->SetPosition(stato.BarPosition);
    if (stato.Visible != Visible()) SetVisible(stato.Visible);
}

// The leading :: reaches the library's function; a plain ShowMessage here would find this method
// and call itself without end.
void TDialoghiAggProgramma::ShowMessage(const std::string& text) { ::zel::ui::ShowMessage(text); }
void TDialoghiAggProgramma::Avviso(const std::string& text) { MessaggioAttenzione(text); }
void TDialoghiAggProgramma::MessaggioDebug(const std::string& text) { zelvora::MessaggioDebug(text); }
void TDialoghiAggProgramma::ProcessMessages() { Application().ProcessMessages(); }

void TDialoghiAggProgramma::Avanzamento(TFAggMsgNew& stato) {
    if (!FinestraNew) FinestraNew = Application().CreateForm<TFAggMsgNewFinestra>();
    TFAggMsgNewFinestra* f = FinestraNew;
    // The state is held by reference and the window by plain pointer, so both must still exist
    // whenever the engine repaints.
    stato.OnRepaint = [f, &stato] {
        f->Mostra(stato);
        Application().ProcessMessages();
    };
}

void TDialoghiAggProgramma::Avanzamento(TFmsgAgg& stato) {
    if (!FinestraScala) FinestraScala = Application().CreateForm<TFmsgAggFinestra>();
    TFmsgAggFinestra* f = FinestraScala;
    stato.OnRepaint = [f, &stato] {
        f->Mostra(stato);
        Application().ProcessMessages();
    };
}

}  // namespace zelvora
