/*
 * Extracts the annual VAT data for the fiscal year while the window is being built, then offers
 * the report templates found in the matching folder. The estratto_ flag links the two halves:
 * CaricaReport fills the list only if the extraction succeeded. The three buttons get their
 * template from Scelto and pass it, with the same variables, to the report host for preview, print
 * or editing.
 */
#include "app/vat/windows/S_IvaAnnuale.h"

#include <algorithm>

#include "app/core/U_FunzioniFile.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/vat/U_IvaAnnuale.h"
#include "platform/db/Transaction.h"

ZEL_FORM(S_IvaAnnuale)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFIvaAnnuale::Classe), true);
// Null when there is no report module, or when the module has no viewer; callers have to test it.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
// Scope-bound, so the normal cursor returns even when the extraction throws.
struct CursoreAttesa {
    CursoreAttesa() { Screen().SetCursor(crHourGlass); }
    ~CursoreAttesa() { Screen().SetCursor(crDefault); }
};
}  // namespace

void RegistraFinestraIvaAnnuale() {
    RegistraFinestra("TFIvaAnnuale", [](TComponent* owner) -> TForm* { return new TFIvaAnnuale(owner, AmbienteRegistriIva()); });
}

const TWindowClass& TFIvaAnnuale::Classe() {
    using T = TFIvaAnnuale;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFIvaAnnuale", zel::forms::S_IvaAnnuale, "TShapedForm");
        c.On("BtnVideoClick", &T::BtnVideoClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("BtnDesignerClick", &T::BtnDesignerClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("ListaReport", &T::ListaReport).Component("BtnDesigner", &T::BtnDesigner)
            .Component("BtnVideo", &T::BtnVideo).Component("BtnStampa", &T::BtnStampa);
        return c;
    }();
    return c;
}

TFIvaAnnuale::TFIvaAnnuale(TComponent* AOwner, const TAmbienteRegistriIva& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    SetCaption("Iva annuale");
    try {
        // Thrown into the handler below, so a missing connection and a failed extraction end the
        // same way: one message, estratto_ still false and an empty list.
        if (!amb_.Record.Dati || !amb_.Esercizio) throw std::runtime_error("connessione all'azienda mancante");
        const auto [inizio, fine] = amb_.Esercizio();
        CursoreAttesa attesa;
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { EstraiIvaAnnuale(tr, inizio, fine); });
        // Reached only when UnitaDiLavoro returns without an exception, so the flag can't be set
        // by an extraction that broke off midway.
        estratto_ = true;
    } catch (const std::exception& e) {
        // The work tables may hold another period: nothing is offered to print from them.
        MessaggioAttenzione(std::string("Estrazione dell'iva annuale non riuscita: ") + e.what());
    }
    // Stands outside the try block because it is needed after a failure too: it sets the caption
    // and leaves the list empty.
    CaricaReport("45", "Iva annuale");
}

void TFIvaAnnuale::CaricaReport(const std::string& R, const std::string& Titolo) {
    TRepView* h = Host();
    // Only code 45 has a folder here; another code, or no host, gives an empty SubDir and
    // therefore no files.
    SubDir = h && R == "45" ? CartellaIvaAnnuale(h->ReportDir()) : std::string();
    std::vector<std::string> nomi;
    if (estratto_ && !SubDir.empty()) ElencoFile(SubDir, nomi, Rext, false);
    // The comparison is by character code, so capitals come before lower case: "Zeta" precedes
    // "alfa". The first name in this order is the one preselected.
    std::sort(nomi.begin(), nomi.end());
    ListaReport->Items().Clear();
    for (const std::string& n : nomi) ListaReport->Items().Add(n);
    if (!nomi.empty()) ListaReport->SetItemIndex(0);
    SetCaption(Titolo);
}

// Gives the full path of the selected template, or an empty string when nothing is selected, which
// the buttons treat as a refusal. Folder and name are joined as they are, so SubDir must already
// end with a separator.
std::string TFIvaAnnuale::Scelto() const {
    const int i = ListaReport->ItemIndex();
    if (i < 0 || i >= ListaReport->Items().Count()) return {};
    return SubDir + ListaReport->Items()[i];
}

void TFIvaAnnuale::BtnVideoClick() {
    const std::string r = Scelto();
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    if (TRepView* h = Host()) h->ReportAnteprima({r, variabili_, {}, false});
}

void TFIvaAnnuale::BtnStampaClick() {
    const std::string r = Scelto();
    // Returning the call is valid because both functions are void; it shows the message and leaves
    // in one statement.
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    TRepView* h = Host();
    if (!h) return MessaggioAttenzione("Stampa non disponibile");
    try {
        // A failure while printing is caught and shown, so the window stays open with its
        // selection and the user can try again.
        h->ReportStampa({r, variabili_, {}, false}, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFIvaAnnuale::BtnDesignerClick() {
    const std::string r = Scelto();
    if (r.empty()) return MessaggioAttenzione("Selezionare un report");
    if (TRepView* h = Host()) h->ReportModifica({r, variabili_, {}, false});
}

void TFIvaAnnuale::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // The key is cleared before closing so that Escape isn't handled a second time further
        // along.
        Key = 0;
        Close();
    }
}

// Frees the object that the registered factory created with new.
void TFIvaAnnuale::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
