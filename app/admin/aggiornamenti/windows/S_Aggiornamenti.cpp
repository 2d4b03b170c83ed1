/*
 * Runs the program-update transfer inside a window while TAggiornamenti holds the rules. The
 * constructor loads the controls, wraps them in callbacks and hands those over; showing the window
 * arms a timer whose handler calls Cerca and stays inside it until the transfer ends. One callback
 * processes window messages, so clicks and close requests can arrive in mid-transfer. inCorso_
 * marks that span, chiudi_ remembers a close asked for during it, and Fine settles both once the
 * call returns.
 */
#include "app/admin/aggiornamenti/windows/S_Aggiornamenti.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "platform/ui/Forms.h"

ZEL_FORM(S_Aggiornamenti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAggiornamenti::Classe), true);

// Throws instead of dereferencing null, so the window cannot be built before the main form exists
// and has its globals.
TVarGlob& Impostazioni() {
    if (!FormMain || !FormMain->VarGlob()) throw std::runtime_error("Aggiornamenti: impostazioni non disponibili");
    return *FormMain->VarGlob();
}
}  // namespace

const TWindowClass& TFAggiornamenti::Classe() {
    using T = TFAggiornamenti;
    // A function-local static is built on the first call, whichever comes first: the registration
    // during static initialisation or a constructor.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAggiornamenti", zel::forms::S_Aggiornamenti, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose)
            .On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("TimerControlloTimer", &T::TimerControlloTimer).On("Timer3Timer", &T::Timer3Timer);
        c.Component("Immagine", &T::Immagine).Component("Pagine", &T::Pagine).Component("PagAttesa", &T::PagAttesa)
            .Component("Notizia", &T::Notizia).Component("Stato", &T::Stato).Component("Barra", &T::Barra)
            .Component("Eliminati", &T::Eliminati).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("TimerControllo", &T::TimerControllo).Component("TimerChiusura", &T::TimerChiusura);
        return c;
    }();
    return c;
}

TFAggiornamenti::TFAggiornamenti(TComponent* AOwner, std::optional<TOpzioniAggiornamenti> opzioni)
    : TShapedForm(AOwner) {
    (void)registrata;
    // The control pointers are nullptr until the layout is loaded, so this must come before any
    // use of Stato, Barra or Immagine.
    LoadForm(*this, Classe());
    TVarGlob& g = Impostazioni();
    Stato->AddPanel({}, Barra->Width() / 2);
    Stato->AddPanel({}, Barra->Width() / 2);
    const std::string immagine = g.ZelDir() + "Res/spaggiorna.jpg";
    std::error_code ec;
    if (std::filesystem::exists(immagine, ec)) Immagine->Picture().LoadFromFile(immagine);
    TPorteAggiornamenti p;
    p.Notizia = [this](const std::string& t) { Notizia->SetCaption(t); };
    p.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    p.Progresso = [this](const std::string& caricati, const std::string& velocita, int pct) {
        Stato->SetPanelText(0, caricati);
        // An empty speed leaves the last one on show, so the panel does not flicker between
        // updates.
        if (!velocita.empty()) Stato->SetPanelText(1, velocita);
        Barra->SetPosition(pct);
    };
    p.FileEliminato = [this](const std::string& f) { Eliminati->Items().Add(f); };
    p.ApriUrl = [](const std::string& u) { ApriUrl(u); };
    p.InLinea = [] { return ConnessoAInternet(); };
    // Without this the Annulla click and the close request would wait until the transfer was over.
    p.Elabora = [] { Application().ProcessMessages(); };
    regole_ = std::make_unique<TAggiornamenti>(g, opzioni ? *opzioni : LeggiOpzioniAggiornamenti(g), std::move(p));
}

void TFAggiornamenti::FormShow() {
    Pagine->SetActivePage(PagAttesa);
    BtnOk->SetEnabled(false);
    BtnAnnulla->SetEnabled(false);
    // The check starts from the timer, so FormShow returns before the long call begins.
    TimerControllo->SetEnabled(true);
}

void TFAggiornamenti::TimerControlloTimer() {
    // Switched off first: messages are processed during Cerca, and another tick would start a
    // second check inside the first.
    TimerControllo->SetEnabled(false);
    inCorso_ = true;
    BtnAnnulla->SetEnabled(true);
    esito_ = regole_->Cerca();
    Fine();
}

TAggiornamenti::TEsito TFAggiornamenti::CaricaAggiornamento(const std::string& nome, const std::string& cartella) {
    inCorso_ = true;
    BtnAnnulla->SetEnabled(true);
    esito_ = regole_->CaricaAggiornamento(nome, cartella);
    Fine();
    return esito_;
}

void TFAggiornamenti::Fine() {
    inCorso_ = false;
    BtnOk->SetEnabled(true);
    BtnAnnulla->SetEnabled(true);
    // Closed while the transfer ran: it closes now that nothing of it is left running.
    if (chiudi_) {
        // inCorso_ is already false here, so FormCloseQuery lets this close through.
        Close();
        return;
    }
    // Only a recorded update closes the window by itself; after other results it stays until the
    // user closes it.
    if (esito_ == TAggiornamenti::TEsito::Registrato) TimerChiusura->SetEnabled(true);
}

void TFAggiornamenti::BtnOkClick() { Close(); }

void TFAggiornamenti::BtnAnnullaClick() {
    // During a transfer the button only asks it to stop; the window stays open, and a second click
    // after Fine closes it.
    if (inCorso_) {
        regole_->Annulla();
        return;
    }
    Close();
}

void TFAggiornamenti::FormCloseQuery(bool& CanClose) {
    regole_->Annulla();
    // The transfer runs inside one of this window's handlers: the window goes after it.
    CanClose = !inCorso_;
    if (inCorso_) chiudi_ = true;
}

void TFAggiornamenti::FormClose(TCloseAction& Action) {
    // Both timers stop before the window is released, so no tick reaches a closing form.
    TimerControllo->SetEnabled(false);
    TimerChiusura->SetEnabled(false);
    Action = caFree;
}

void TFAggiornamenti::Timer3Timer() {
    TimerChiusura->SetEnabled(false);
    Close();
}

void RegistraFinestraAggiornamenti() {
    RegistraFinestra("TFAggiornamenti", [](TComponent* owner) -> TForm* { return new TFAggiornamenti(owner); });
}

}  // namespace zelvora
