#pragma once
// TFAggiornamenti ("Aggiornamenti"): the program-update download with its
// progress, thin over TAggiornamenti. Shown, it starts the update check; the
// result is recorded for the next start of the program.
#include <memory>
#include <optional>

#include "app/admin/aggiornamenti/U_Aggiornamenti.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAggiornamenti : public TShapedForm {
public:
    // `opzioni` empty: the workstation's settings (section Aggiornamenti).
    explicit TFAggiornamenti(zel::ui::TComponent* AOwner, std::optional<TOpzioniAggiornamenti> opzioni = {});
    static const zel::ui::TWindowClass& Classe();  // layout: S_Aggiornamenti.zfm

    // The download command of the update check (Annulla cancels it).
    TAggiornamenti::TEsito CaricaAggiornamento(const std::string& nome, const std::string& cartella);
    TAggiornamenti& Regole() { return *regole_; }
    TAggiornamenti::TEsito Esito() const { return esito_; }

    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void BtnOkClick();
    void BtnAnnullaClick();
    void TimerControlloTimer();
    void Timer3Timer();

    zel::ui::TImage* Immagine = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet* PagAttesa = nullptr;
    zel::ui::TLabel* Notizia = nullptr;
    zel::ui::TStatusBar* Stato = nullptr;
    zel::ui::TProgressBar* Barra = nullptr;
    zel::ui::TListBox* Eliminati = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    zel::ui::TTimer *TimerControllo = nullptr, *TimerChiusura = nullptr;

private:
    void Fine();
    std::unique_ptr<TAggiornamenti> regole_;
    TAggiornamenti::TEsito esito_ = TAggiornamenti::TEsito::Nessuno;
    bool inCorso_ = false;
    bool chiudi_ = false;
};

// Registers "TFAggiornamenti" with the window registry.
void RegistraFinestraAggiornamenti();

}  // namespace zelvora
