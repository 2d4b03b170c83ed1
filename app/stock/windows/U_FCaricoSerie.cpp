/*
 * Collects the serial numbers for one order line and writes them together. Imposta must come
 * first: it creates serie_, and until then the typing, delete and write handlers do nothing. Enter
 * passes the typed text to serie_, which accepts or refuses it, and Mostra redraws the list from
 * serie_. cxInserisciClick writes what was collected, and the window closes once puoiChiudere_ is
 * raised.
 */
#include "app/stock/windows/U_FCaricoSerie.h"

#include <exception>

#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCaricoSerie)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCaricoSerie::Classe), true);
}

const TWindowClass& TFCaricoSerie::Classe() {
    using T = TFCaricoSerie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCaricoSerie", zel::forms::U_FCaricoSerie, "TShapedForm");
        c.On("cxNserieKeyDown", &T::cxNserieKeyDown).On("cxInserisciClick", &T::cxInserisciClick)
            .On("cxAutoChiudiClick", &T::cxAutoChiudiClick).On("CancellaClick", &T::CancellaClick)
            .On("Label4Click", &T::Label4Click).On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("Label4", &T::Label4).Component("LabStato", &T::LabStato).Component("cxNserie", &T::cxNserie)
            .Component("cxAutoChiudi", &T::cxAutoChiudi).Component("Lista", &T::Lista)
            .Component("cxInserisci", &T::cxInserisci).Component("BtnCancella", &T::BtnCancella);
        return c;
    }();
    return c;
}

TFCaricoSerie::TFCaricoSerie(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // The component pointers are null until LoadForm binds them, so no editor can be touched above
    // this line.
    LoadForm(*this, Classe());
    cxNserie->SetMaxLength(30);
    cxNserie->SetCharCase(TEditCharCase::ecUpperCase);
    const TVariabiliINI* ini = FormMain ? FormMain->VariabiliINI() : nullptr;
    cxAutoChiudi->SetChecked(ini && ini->AutoChiudi() == 1);
}

void TFCaricoSerie::Imposta(const TConsegnaCaricoSerie& c) {
    serie_ = std::make_unique<TCaricoSerie>(c);
    Label4->SetCaption(c.DES.empty() ? std::string("Articolo") : c.DES);
    Mostra();
}

void TFCaricoSerie::Mostra() {
    // The list is filled in the order of Seriali(), which lets CancellaClick use the list index as
    // the serial's index.
    Lista->Items().Clear();
    if (!serie_) return;
    for (const std::string& s : serie_->Seriali()) Lista->Items().Add(s);
    LabStato->SetCaption(serie_->Stato());
}

void TFCaricoSerie::cxNserieKeyDown(Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
        Key = 0;
        AggiungiSeriale();
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    }
}

void TFCaricoSerie::AggiungiSeriale() {
    if (!serie_) return;
    // Taken before Aggiungi, because a serial accepted now can itself bring Mancanti to 0 and its
    // text must still be cleared.
    const bool giaTutti = serie_->Mancanti() == 0;  // the field keeps its text then
    std::optional<std::string> rifiuto;
    try {
        Lettura(*amb_.Record.Dati, [&](zel::db::Transaction& tr) {
            rifiuto = serie_->Aggiungi(tr, cxNserie->Text(), amb_.Chiedi);
        });
    } catch (const std::exception& e) {
        // A database error is treated as a refusal, so it is shown and also blocks the automatic
        // write below.
        rifiuto = std::string(e.what());
    }
    if (!giaTutti) cxNserie->SetText("");
    if (rifiuto && !rifiuto->empty()) MessaggioAttenzione(*rifiuto);
    Mostra();
    // An empty refusal shows no message but still counts as one here. With three units and two
    // serials in, accepting the third brings Mancanti to 0 and, if the box is ticked, writes at
    // once.
    if (!rifiuto && serie_->Mancanti() == 0 && cxAutoChiudi->Checked()) {
        const std::string des = serie_->Consegna().DES;
        cxInserisciClick();
        if (puoiChiudere_ && amb_.Record.Messaggio) amb_.Record.Messaggio("Seriali per l'articolo " + des + " inseriti !");
    }
}

void TFCaricoSerie::cxInserisciClick() {
    if (!serie_) return;
    try {
        scritti_ = serie_->Scrivi(*amb_.Record.Dati);
    } catch (const std::exception& e) {
        // After a failed write puoiChiudere_ stays false and the serials stay in serie_, so the
        // user can try again.
        MessaggioAttenzione(e.what());
        return;
    }
    puoiChiudere_ = true;
    Close();
}

void TFCaricoSerie::cxAutoChiudiClick() {
    if (FormMain && FormMain->VariabiliINI()) FormMain->VariabiliINI()->SetAutoChiudi(cxAutoChiudi->Checked() ? 1 : 0);
}

void TFCaricoSerie::CancellaClick() {
    const int i = Lista->ItemIndex();
    // ItemIndex is negative when no row is selected.
    if (!serie_ || i < 0) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare il N° di serie selezionato")) return;
    serie_->Togli(static_cast<std::size_t>(i));
    Mostra();
}

void TFCaricoSerie::Label4Click() {
    puoiChiudere_ = true;
    Close();
}

void TFCaricoSerie::FormCloseQuery(bool& CanClose) { CanClose = puoiChiudere_; }

}  // namespace zelvora
