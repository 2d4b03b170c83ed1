/*
 * Lets the user pick a file in an open dialog and keeps its name, showing the same text in a
 * label; the file itself is not opened here.
 */
#include "app/core/windows/U_ImportaOrdiniExt.h"

ZEL_FORM(U_ImportaOrdiniExt)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFImportaOrdiniExt::Classe), true);
}

const TWindowClass& TFImportaOrdiniExt::Classe() {
    using C = TFImportaOrdiniExt;
    static const TWindowClassOf<C> c = [] {
        TWindowClassOf<C> c("TFImportaOrdiniExt", zel::forms::U_ImportaOrdiniExt, "TShapedForm");
        c.On("cxImportaFileClick", &C::cxImportaFileClick).On("FormClose", &C::FormClose);
        c.Component("cxImportaFile", &C::cxImportaFile).Component("NomeFile", &C::NomeFile).Component("O", &C::O);
        return c;
    }();
    return c;
}

TFImportaOrdiniExt::TFImportaOrdiniExt(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFImportaOrdiniExt::cxImportaFileClick() {
    if (O->Execute()) SetOrdineDB(O->FileName());
}

// The stored name and the label change together here. NomeFile is null until LoadForm has run, so
// this cannot be called earlier.
void TFImportaOrdiniExt::SetOrdineDB(const std::string& v) {
    FOrdineDB = v;
    NomeFile->SetCaption(v);
}

// caFree destroys the window on close, so OrdineDB has to be read before that.
void TFImportaOrdiniExt::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
