#pragma once
// TFMyClip: the program's clipboard exchange, one for the whole run. Windows put a
// record's payload (app/records/U_Appunti.h) on the clipboard under its kind's
// format and take it back to paste; before rows are pasted TFClipboardMSG asks,
// offering to clear the clipboard once read. Every change of the clipboard, by
// this program or another instance, is announced with the kind it now holds
// ("Documento copiato in memoria" ...): that notice is the only confirmation of a copy.
// No window of its own: the desktop's change notice reaches it through the
// clipboard port.
#include <string>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Appunti.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// The question before a paste: "OK" confirms, "Annulla" and Esc do not.
class TFClipboardMSG : public TShapedForm {
public:
    explicit TFClipboardMSG(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ClipboardMSG.zfm

    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TCheckBox* CancellaClipboard = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    void OkClick();
    void AnnullaClick();
    // Enter moves to the next control (Shift+Enter back), Esc closes.
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
};

class TFMyClip {
public:
    TFMyClip() = default;
    ~TFMyClip();
    TFMyClip(const TFMyClip&) = delete;
    TFMyClip& operator=(const TFMyClip&) = delete;

    bool FCancellaClipboard = true;  // clear the clipboard once a payload was read
    bool FIncolla = false;           // the last question was answered "OK"
    std::string FmsgText, FmsgCaption;

    // Places a payload under its kind's format (what the clipboard held goes).
    void StreamToClipBoard(const std::string& testo, TTipoAppunti tipo);
    // The payload of that kind on the clipboard ("" when there is none), cleared
    // from the clipboard when FCancellaClipboard is set.
    std::string ClipBoardToStream(TTipoAppunti tipo);
    // The kind the clipboard holds now (an item counts).
    TTipoAppunti TipoPresente();

    // True when the clipboard holds a document, a goods receipt or a supplier
    // order, with the question's texts set; otherwise `avviso` says "Nessun
    // documento da incollare".
    bool DocumentoDaIncollare(const CAvviso& avviso);
    // Asks (TFClipboardMSG, modal); FIncolla and FCancellaClipboard take the answer.
    void MessaggioIncolla();

    // Joins the change notices: each change shows `avviso` with what the clipboard
    // now holds. Called once at start-up; Ferma leaves them.
    void AvviaNotifiche(CAvviso avviso);
    void FermaNotifiche();
    // The change notice (the clipboard-viewer message of the old platform).
    void WMDrawClipboard();

private:
    CAvviso avviso_;
    int ascolto_ = 0;
    bool domanda_ = false;  // the question is open
};

// The program's one instance.
TFMyClip& MyClip();

}  // namespace zelvora
