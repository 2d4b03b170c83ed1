/*
 * Shows and edits one note, for a customer or a supplier, in three uses: the sales note through
 * SetID_CLI, and the prima nota and production notes through their own methods. No button saves
 * it: FormClose stores the text and the check box. datiPN_ tells the uses apart: null means the
 * module's connection, otherwise the one handed in, with tipoPN_ choosing the save function. The
 * sales window is freed on closing and tracked by aperta; the other two are hidden and found again
 * by name.
 */
#include "app/reports/windows/U_NotaCliente.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/reports/U_DialoghiComuni.h"
#include "app/reports/U_ModuloReport.h"

ZEL_FORM(U_NotaCliente)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFNotaCliente::Classe), true);
// The open sales note, or null. It must be cleared when that window closes, or the next call would
// use a freed object.
TFNotaCliente* aperta = nullptr;
}  // namespace

const TWindowClass& TFNotaCliente::Classe() {
    using T = TFNotaCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNotaCliente", zel::forms::U_NotaCliente, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("cxVisualizza", &T::cxVisualizza).Component("cxNota", &T::cxNota);
        return c;
    }();
    return c;
}

TFNotaCliente::TFNotaCliente(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFNotaCliente::SetID_CLI(int id) {
    // Asking again for the same customer keeps the text on screen, with changes not yet stored.
    if (id == id_) return;
    id_ = id;
    TModuloReport* m = ModuloReport();
    if (!m || !m->Amb.Dati) return;
    TNotaCliente n = LeggiNotaCliente(*m->Amb.Dati, id);
    cxVisualizza->SetChecked(n.Visualizza);
    cxNota->SetText(n.Nota);
}

void TFNotaCliente::ImpostaNotaPrimaNota(TSQLConnection& dati, char tipo, int id) {
    // Only the address is kept, and FormClose saves through it, so the connection must live until
    // the window has closed.
    datiPN_ = &dati;
    tipoPN_ = tipo;
    id_ = id;
    SetCaption(tipo == 'C' ? "Nota Cliente" : "Nota fornitore");
    cxVisualizza->SetCaption("Visualizza nota in prima nota");
    const TNotaCliente n = LeggiNotaPrimaNota(dati, tipo, id);
    cxVisualizza->SetChecked(n.Visualizza);
    cxNota->SetText(n.Nota);
}

void TFNotaCliente::ImpostaNotaProduzione(TSQLConnection& dati, int ID_CLI) {
    datiPN_ = &dati;
    // This letter sends the save to SalvaNotaProduzione; other values go to SalvaNotaPrimaNota.
    tipoPN_ = 'P';
    id_ = ID_CLI;
    SetCaption("Nota cliente");
    cxVisualizza->SetCaption("Visualizza nota in produzione");
    const TNotaCliente n = LeggiNotaProduzione(dati, ID_CLI);
    cxVisualizza->SetChecked(n.Visualizza);
    cxNota->SetText(n.Nota);
}

void TFNotaCliente::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFNotaCliente::FormClose(TCloseAction& Action) {
    TModuloReport* m = ModuloReport();
    // An id of 0 or less names no one, so nothing is stored for it.
    if (datiPN_ && id_ > 0) {
        try {
            const TNotaCliente n{cxVisualizza->Checked(), cxNota->Text()};
            if (tipoPN_ == 'P') SalvaNotaProduzione(*datiPN_, id_, n);
            else SalvaNotaPrimaNota(*datiPN_, tipoPN_, id_, n);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    } else if (m && m->Amb.Dati && id_ > 0) {
        try {
            SalvaNotaCliente(*m->Amb.Dati, id_, {cxVisualizza->Checked(), cxNota->Text()});
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // The other two windows close through here as well and must not clear the pointer to the sales
    // note.
    if (aperta == this) aperta = nullptr;
    // Hidden windows stay owned by the application, where FindComponent finds them for the next
    // note.
    Action = datiPN_ ? TCloseAction::caHide : TCloseAction::caFree;
}

TFNotaCliente* ApriNotaCliente(int ID_CLI) {
    if (!aperta) {
        aperta = new TFNotaCliente(nullptr);
        Application().InsertComponent(aperta);
    }
    aperta->SetID_CLI(ID_CLI);
    aperta->Show();
    aperta->cxNota->SetFocus();
    return aperta;
}

void MostraNotaSoggetto(TSQLConnection& dati, char tipo, int id) {
    // One window of its own, beside the sales note (which may be open).
    auto* n = dynamic_cast<TFNotaCliente*>(Application().FindComponent("FNotaPrimaNota"));
    if (!n) {
        n = new TFNotaCliente(nullptr);
        // The name is what the search above looks for on the next call.
        n->SetName("FNotaPrimaNota");
        Application().InsertComponent(n);
    }
    try {
        n->ImpostaNotaPrimaNota(dati, tipo, id);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // Returns once the window has closed, so FormClose has already run its save when the caller
    // goes on.
    n->ShowModal();
}

TFNotaCliente* ApriNotaProduzione(TSQLConnection& dati, int ID_CLI) {
    auto* n = dynamic_cast<TFNotaCliente*>(Application().FindComponent("FNotaProduzione"));
    if (!n) {
        n = new TFNotaCliente(nullptr);
        n->SetName("FNotaProduzione");
        Application().InsertComponent(n);
    }
    // Another customer's note still open is stored before this one is read.
    if (n->Visible()) n->Close();
    try {
        n->ImpostaNotaProduzione(dati, ID_CLI);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // Null tells the caller that the note could not be read and no window was shown.
        return nullptr;
    }
    n->Show();
    n->cxNota->SetFocus();
    return n;
}

}  // namespace zelvora
