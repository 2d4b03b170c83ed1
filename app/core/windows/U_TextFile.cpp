/*
 * Shows a text in a memo and can write it to a file. Classe() binds the layout's names to handlers
 * and fields, the constructor loads the layout through it, and MostraTesto then fills the controls
 * and runs the window modally.
 */
#include "app/core/windows/U_TextFile.h"

#include <fstream>

#include "app/core/windows/U_Messaggi.h"
#include "platform/ui/Forms.h"

ZEL_FORM(U_TextFile)

namespace zelvora {

using namespace zel::ui;

const TWindowClass& TFTextFile::Classe() {
    static const TWindowClassOf<TFTextFile> c = [] {
        TWindowClassOf<TFTextFile> c("TFTextFile", zel::forms::U_TextFile, "TShapedForm");
        c.On("cxSalvaClick", &TFTextFile::cxSalvaClick)
            .On("FormCloseQuery", &TFTextFile::FormCloseQuery)
            .Component("M", &TFTextFile::M)
            .Component("Barra", &TFTextFile::Barra)
            .Component("labNrighe", &TFTextFile::labNrighe)
            .Component("cxSalva", &TFTextFile::cxSalva);
        return c;
    }();
    return c;
}

namespace {
// Registers the class during static initialisation, before any window is created by name.
const bool registrata = (RegisterWindowClass(&TFTextFile::Classe), true);
}

TFTextFile::TFTextFile(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    // Gives M, labNrighe and the other bound fields their controls; they are null until then.
    LoadForm(*this, Classe());
    S = new TSaveDialog(this);
    S->SetFilter("Txt|*.txt");
}

void TFTextFile::cxSalvaClick() {
    S->SetFileName(Caption());
    if (!S->Execute()) return;
    std::string file = S->FileName();
    if (file.find('.') == std::string::npos) file += ".txt";
    // Binary mode writes the memo's line ends unchanged, and an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << M->Lines().Text();
    // A failed open is caught here too, since writing to an unopened stream sets its error state.
    if (!out) MessaggioAttenzione("Impossibile salvare il file " + file);
}

void TFTextFile::FormCloseQuery(bool& CanClose) {
    if (frmStato == TStato::stEdit || frmStato == TStato::stInsert) {
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
        CanClose = false;
    }
}

void MostraTesto(const std::string& txt, const std::string& titolo) {
    // Owned frees the window on return, after the modal loop has ended.
    Owned<TFTextFile> f(CreateForm<TFTextFile>(&Application()));
    f->SetCaption(titolo);
    f->M->Lines().SetText(txt);
    // The count comes from the memo, so it has to follow SetText.
    f->labNrighe->SetCaption("N° righe: " + std::to_string(f->M->Lines().Count()));
    f->SetBounds(f->Left(), f->Top(), 800, 600);
    f->ShowModal();
}

}  // namespace zelvora
