#include "app/records/windows/U_MyClipBoard.h"

#include <memory>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/ui/Clipboard.h"

ZEL_FORM(U_ClipboardMSG)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFClipboardMSG::Classe), true);

constexpr TTipoAppunti kTipi[] = {TTipoAppunti::OrdineFornitore, TTipoAppunti::Documento, TTipoAppunti::Carico,
                                  TTipoAppunti::Articolo};
}  // namespace

const TWindowClass& TFClipboardMSG::Classe() {
    using T = TFClipboardMSG;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFClipboardMSG", zel::forms::U_ClipboardMSG, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("Testo", &T::Testo).Component("CancellaClipboard", &T::CancellaClipboard)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFClipboardMSG::TFClipboardMSG(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The program's pictures on the buttons, when the main window has its store.
    if (FormMain && FormMain->ZelBmp()) {
        ZelOKBot(*BtnOk, *FormMain->ZelBmp());
        ZelAnnullaBot(*BtnAnnulla, *FormMain->ZelBmp());
    }
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
}

void TFClipboardMSG::OkClick() { SetModalResult(mrOk); }
void TFClipboardMSG::AnnullaClick() { SetModalResult(mrCancel); }

void TFClipboardMSG::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        SetModalResult(mrCancel);
        Key = 0;
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

TFMyClip::~TFMyClip() { FermaNotifiche(); }

void TFMyClip::StreamToClipBoard(const std::string& testo, TTipoAppunti tipo) {
    Clipboard().SetAsFormat(FormatoAppunti(tipo), testo);
}

std::string TFMyClip::ClipBoardToStream(TTipoAppunti tipo) {
    IClipboardPort& c = Clipboard();
    if (!c.HasFormat(FormatoAppunti(tipo))) return {};
    std::string testo = c.AsFormat(FormatoAppunti(tipo));
    if (FCancellaClipboard) c.Clear();
    return testo;
}

TTipoAppunti TFMyClip::TipoPresente() {
    IClipboardPort& c = Clipboard();
    for (TTipoAppunti t : kTipi)
        if (c.HasFormat(FormatoAppunti(t))) return t;
    return TTipoAppunti::Nessuno;
}

bool TFMyClip::DocumentoDaIncollare(const CAvviso& avviso) {
    FmsgText.clear();
    FmsgCaption.clear();
    IClipboardPort& c = Clipboard();
    for (TTipoAppunti t : {TTipoAppunti::Documento, TTipoAppunti::Carico, TTipoAppunti::OrdineFornitore})
        if (c.HasFormat(FormatoAppunti(t))) {
            FmsgText = DomandaIncolla(t);
            FmsgCaption = "Incolla documento";
            return true;
        }
    if (avviso) avviso("Nessun documento da incollare");
    return false;
}

void TFMyClip::MessaggioIncolla() {
    FCancellaClipboard = true;
    FIncolla = false;
    if (domanda_) return;
    domanda_ = true;
    struct Fine {
        bool& d;
        ~Fine() { d = false; }
    } fine{domanda_};
    std::unique_ptr<TFClipboardMSG> d(new TFClipboardMSG(nullptr));
    d->Testo->SetCaption(FmsgText);
    d->SetCaption(FmsgCaption);
    d->CancellaClipboard->SetChecked(FCancellaClipboard);
    if (d->ShowModal() != mrOk) return;
    FCancellaClipboard = d->CancellaClipboard->Checked();
    FIncolla = true;
}

void TFMyClip::AvviaNotifiche(CAvviso avviso) {
    FermaNotifiche();
    avviso_ = std::move(avviso);
    ascolto_ = AddClipboardListener([this] { WMDrawClipboard(); });
}

void TFMyClip::FermaNotifiche() {
    if (ascolto_) RemoveClipboardListener(ascolto_);
    ascolto_ = 0;
    avviso_ = nullptr;
}

void TFMyClip::WMDrawClipboard() {
    if (!avviso_) return;
    switch (TipoPresente()) {
        case TTipoAppunti::OrdineFornitore: avviso_("Ordine fornitore copiato in memoria"); break;
        case TTipoAppunti::Documento: avviso_("Documento copiato in memoria"); break;
        case TTipoAppunti::Carico: avviso_("Carico copiato in memoria"); break;
        case TTipoAppunti::Articolo: avviso_("Articolo copiato in memoria"); break;
        default: break;
    }
}

TFMyClip& MyClip() {
    static TFMyClip c;
    return c;
}

}  // namespace zelvora
