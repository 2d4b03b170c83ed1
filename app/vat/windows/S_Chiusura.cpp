/*
 * Runs two year-end operations behind the same two-step confirmation. TFScrittureAnnuali owns the
 * flow: the first click on Ok swaps the pages, the second calls the virtual Esegui, and the
 * returned text decides whether the window closes. The derived windows supply the layout, the
 * second label and the operation itself. Each must load its layout and then call Prepara before a
 * click can be handled.
 */
#include "app/vat/windows/S_Chiusura.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/vat/S_Apertura.h"
#include "app/vat/S_Chiusura.h"

ZEL_FORM(S_Chiusura)
ZEL_FORM(S_Apertura)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrate = (RegisterWindowClass(&TFChiusura::Classe), RegisterWindowClass(&TFApertura::Classe), true);

TAmbienteDati AmbienteDiFinestra() {
    const TAmbienteFinestre& f = AmbienteFinestre();
    TAmbienteDati a;
    a.Dati = f.Dati;
    // The globals of the window environment come first, then those of the main form; the result
    // may still be null when neither exists.
    a.VarGlob = f.VarGlob ? f.VarGlob : (FormMain ? FormMain->VarGlob() : nullptr);
    a.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    return a;
}
}  // namespace

void RegistraFinestreChiusuraApertura() {
    RegistraFinestra("TFChiusura", [](TComponent* owner) -> TForm* { return new TFChiusura(owner, AmbienteDiFinestra()); });
    RegistraFinestra("TFApertura", [](TComponent* owner) -> TForm* { return new TFApertura(owner, AmbienteDiFinestra()); });
}

TFScrittureAnnuali::TFScrittureAnnuali(TComponent* AOwner, const TAmbienteDati& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
}

// Called from the derived constructors after LoadForm, not from the base one: the layout differs
// by class, and the buttons are null until it is loaded.
void TFScrittureAnnuali::Prepara(TLabel* seconda) {
    pagina2_ = seconda;
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelOKBot(*BtnOk, *bmp);
        ZelAnnullaBot(*BtnAnnulla, *bmp);
    }
    Didascalie("Sì", "No");
}

void TFScrittureAnnuali::Didascalie(const char* ok, const char* annulla) {
    BtnOk->SetCaption(ok);
    BtnAnnulla->SetCaption(annulla);
    // The face is a picture: drawn again with the new text.
    BtnOk->Disegna();
    BtnAnnulla->Disegna();
}

void TFScrittureAnnuali::FormClose(TCloseAction& Action) { Action = caFree; }

void TFScrittureAnnuali::BtnOkClick() {
    // The first click writes nothing. As seconda_ is not reset, each later click goes to Esegui,
    // so after a refusal the user can retry from the second page.
    if (!seconda_) {
        seconda_ = true;
        Didascalie("OK", "Annulla");
        Label1->SetVisible(false);
        pagina2_->SetVisible(true);
        return;
    }
    bool chiudi = false;
    const std::string esito = Esegui(chiudi);
    if (!esito.empty()) {
        DialogoMessaggio("Attenzione !", esito, 1, "OK", "");
        // An empty result closes the window directly. A message keeps it open unless Esegui set
        // chiudi, which starts as false.
        if (!chiudi) return;
    }
    Close();
}

void TFScrittureAnnuali::BtnAnnullaClick() { Close(); }

const TWindowClass& TFChiusura::Classe() {
    using T = TFChiusura;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFChiusura", zel::forms::S_Chiusura, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick);
        // Inherited members have the type pointer to member of TFScrittureAnnuali; the cast turns
        // them into members of T, as the typed Component call expects. Label2 is declared in T
        // itself and needs no cast.
        c.Component("Bevel1", static_cast<TBevel* T::*>(&T::Bevel1))
            .Component("Label1", static_cast<TLabel* T::*>(&T::Label1)).Component("Label2", &T::Label2)
            .Component("BtnOk", static_cast<ZelBitBtn* T::*>(&T::BtnOk))
            .Component("BtnAnnulla", static_cast<ZelBitBtn* T::*>(&T::BtnAnnulla));
        return c;
    }();
    return c;
}

TFChiusura::TFChiusura(TComponent* AOwner, const TAmbienteDati& amb) : TFScrittureAnnuali(AOwner, amb) {
    LoadForm(*this, Classe());
    Prepara(Label2);
}

// The flag is left unnamed and untouched, so a message from the closing keeps the window open.
std::string TFChiusura::Esegui(bool&) {
    const TEsitoChiusura e = EseguiChiusura(DatiDi(amb_, "TFChiusura").Connessione());
    return e.Messaggio;
}

const TWindowClass& TFApertura::Classe() {
    using T = TFApertura;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFApertura", zel::forms::S_Apertura, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick);
        c.Component("Bevel1", static_cast<TBevel* T::*>(&T::Bevel1))
            .Component("Label1", static_cast<TLabel* T::*>(&T::Label1)).Component("Label5", &T::Label5)
            .Component("BtnOk", static_cast<ZelBitBtn* T::*>(&T::BtnOk))
            .Component("BtnAnnulla", static_cast<ZelBitBtn* T::*>(&T::BtnAnnulla));
        return c;
    }();
    return c;
}

TFApertura::TFApertura(TComponent* AOwner, const TAmbienteDati& amb) : TFScrittureAnnuali(AOwner, amb) {
    LoadForm(*this, Classe());
    Prepara(Label5);
}

std::string TFApertura::Esegui(bool& chiudi) {
    const TCartellaDati aperta = amb_.VarGlob ? amb_.VarGlob->CartellaDati() : cdDati;
    // Folders are numbered backwards in time, so the year before is aperta + 1. From cdAnno19
    // onwards that step is refused.
    if (aperta >= cdAnno19) return "impossibile passare all'anno selezionato";
    // The year before is the next folder back, on a connection of the window's own.
    TMyConn precedente(amb_);
    precedente.SetDbName(amb_.VarGlob->dbPath(aperta + 1));
    // Tested before EseguiApertura, so an unreachable previous year is refused before the opening
    // begins.
    if (!precedente.Test) return "impossibile passare all'anno selezionato";
    const TEsitoApertura e = EseguiApertura(DatiDi(amb_, "TFApertura").Connessione(), precedente.Connessione());
    // Unlike the closing, the opening can ask for the window to close after its message has been
    // shown.
    chiudi = e.Chiudi;
    return e.Messaggio;
}

}  // namespace zelvora
