/*
 * Shows a text in a modal dialog and hands the answer back through one global, RisultatoDialogo.
 * DialogoMessaggio sets it to 7, builds a TMsgDlg, fills and places its parts, has AdattaTesto fit
 * the height and runs it; the click and key handlers store the answer before they end the modal
 * run. MessaggioAttenzione is a thin caller of it, while MessaggioDebug goes through MostraTesto
 * and stays silent until settings are handed in.
 */
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_TextFile.h"

#include "app/core/U_Avvisi.h"
#include "app/core/U_GlobaliINI.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_Messaggi)

namespace zelvora {

using namespace zel::ui;

int RisultatoDialogo = 7;

namespace {
// Borrowed, not owned: the settings object has to outlive later MessaggioDebug calls, or be
// replaced with null first.
const TVariabiliINI* g_ini = nullptr;

TBitmap CaricaFaccia(const std::string& file) {
    try {
        return TBitmap::LoadFromFile(CartellaRisorse() + file);
    } catch (const std::exception&) {
        return {};  // the button keeps its caption without a face
    }
}
}  // namespace

void ImpostaVariabiliINIMessaggi(const TVariabiliINI* ini) { g_ini = ini; }

namespace {
// Rules that were given no callback speak through the program's message boxes
// wherever windows are linked.
const bool avvisiInstallati = [] {
    // Runs as the constant is initialised; nothing reads the constant's value.
    ImpostaAvvisiUtente({[](const std::string& t) { ShowMessage(t); },
                         [](const std::string& titolo, const std::string& testo) {
                             return MessageDlgCaption(titolo, testo, mtConfirmation, mbOKCancel) == mrOk;
                         }});
    return true;
}();
}  // namespace

namespace {
const bool registrata = (RegisterWindowClass(&TMsgDlg::Classe), true);
}  // namespace

const TWindowClass& TMsgDlg::Classe() {
    using T = TMsgDlg;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TMsgDlg", zel::forms::U_Messaggi, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("NoClick", &T::NoClick).On("TastoGiu", &T::TastoGiu)
            .On("FormClose", &T::FormClose);
        c.Component("Box", &T::Box).Component("Msg", &T::Msg).Component("Ok", &T::Ok).Component("No", &T::No);
        return c;
    }();
    return c;
}

TMsgDlg::TMsgDlg(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Ok and No are null until LoadForm has bound them, so the faces can only be set after it.
    Ok->SetAnimGlyph(CaricaFaccia("Ok25.zel"));
    Ok->Disegna();
    No->SetAnimGlyph(CaricaFaccia("Annulla25.zel"));
    No->Disegna();
}

void TMsgDlg::OkClick() {
    RisultatoDialogo = 1;
    SetModalResult(mrOk);
}

void TMsgDlg::NoClick() {
    RisultatoDialogo = 7;
    SetModalResult(mrNo);
}

void TMsgDlg::TastoGiu(Word& key, TShiftState) {
    if (key == VK_RETURN) {
        RisultatoDialogo = 1;
        key = 0;
        SetModalResult(mrOk);
    } else if (key == VK_ESCAPE) {
        RisultatoDialogo = 7;
        key = 0;
        SetModalResult(mrNo);
    }
}

// The closed dialog frees itself, which is why DialogoMessaggio takes the answer from the global
// and leaves d alone after ShowModal.
void TMsgDlg::FormClose(TCloseAction& Action) { Action = caFree; }

void TMsgDlg::AdattaTesto() {
    // The text keeps a margin of 8 above and below inside Box. With a Box 100 high, spazio is 84:
    // a text of 120 gives d = 36, and Box, window and both buttons follow by 36; a text of 20
    // leaves Box as it is and starts 8 + 32 = 40 below its top.
    const int serve = Application().TextMetrics().WrappedTextHeight(Msg->Font(), Msg->Caption(), Msg->Width());
    const int spazio = Box->Height() - 16;
    if (serve > spazio) {
        const int d = serve - spazio;
        Box->SetHeight(Box->Height() + d);
        Msg->SetBounds(Msg->Left(), Box->Top() + 8, Msg->Width(), serve);
        Ok->SetTop(Ok->Top() + d);
        No->SetTop(No->Top() + d);
        SetHeight(Height() + d);
    } else {
        Msg->SetBounds(Msg->Left(), Box->Top() + 8 + (spazio - serve) / 2, Msg->Width(), serve);
    }
}

int DialogoMessaggio(std::string_view Caption, std::string_view Text, int Mode, std::string_view OkCaption,
                     std::string_view NoCaption, TColor Colour) {
    RisultatoDialogo = 7;
    TMsgDlg* d = nullptr;
    try {
        d = CreateForm<TMsgDlg>(&Application());
    } catch (const std::exception&) {
        // Without the skin the platform's own box still asks the question.
        TMsgDlgButtons b = Mode == 1 ? TMsgDlgButtons(mbOK) : mbOKCancel;
        // Any result but mrOk, closing the box included, counts as 7, as it does in the dialog.
        RisultatoDialogo = MessageDlgCaption(Caption, Text, mtCustom, b) == mrOk ? 1 : 7;
        return RisultatoDialogo;
    }
    const int w = d->Ok->Width(), W = d->Width();
    d->SetCaption(Caption);
    d->Msg->SetCaption(Text);
    TFont f = d->Msg->Font();
    f.Color = Colour;
    d->Msg->SetFont(f);
    if (Mode == 0) {
        // Equal gaps left, between and right: W = 400 and w = 100 give g = 66, so Ok starts at 66
        // and No at 232, with the division's remainder going to the right gap.
        const int g = (W - 2 * w) / 3;
        d->Ok->SetLeft(g);
        d->No->SetLeft(w + 2 * g);
        d->No->Show();
    } else if (Mode == 1) {
        d->Ok->SetLeft((W - w) / 2);
        d->No->Hide();
    }
    d->Ok->SetCaption(OkCaption);
    d->Ok->Disegna();
    d->No->SetCaption(NoCaption);
    d->No->Disegna();
    d->AdattaTesto();
    d->Paint();
    d->ShowModal();
    return RisultatoDialogo;
}

void MessaggioAttenzione(std::string_view Msg, TColor Colour) {
    DialogoMessaggio("Attenzione !", Msg, 1, "OK", "Annulla", Colour);
}

void MessaggioDebug(std::string_view Msg) {
    if (!g_ini || !g_ini->Debug()) return;
    MostraTesto(std::string(Msg), "Zelvora DEBUG");
}

}  // namespace zelvora
