/*
 * Collects a selection of account cards and sends it to the report host. A one-row in-memory data
 * set holds the chosen account, and its change handler looks up the description. Stampa gathers
 * the controls into a TRichiestaSchede, PreparaSchede turns that into a template name and
 * variables, and the host previews or prints the template found in subdir. btnTabellaClick does
 * without templates and opens one account's card on screen.
 */
#include "app/vat/windows/U_SchedeContabili.h"

#include <filesystem>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/records/U_ObjLettura.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

ZEL_FORM(U_SchedeContabili)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFSchedeContabili::Classe), true);
// Asked again at each use; the result is null when there is no report module or it has no view, so
// callers must test it.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
}  // namespace

void RegistraFinestraSchedeContabili() {
    // The lambda runs at each opening, so AmbienteRegistriIva is read then and not at
    // registration.
    RegistraFinestra("TFSchedeContabili",
                     [](TComponent* owner) -> TForm* { return new TFSchedeContabili(owner, AmbienteRegistriIva()); });
}

const TWindowClass& TFSchedeContabili::Classe() {
    using T = TFSchedeContabili;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSchedeContabili", zel::forms::U_SchedeContabili, "TShapedForm");
        c.On("BtnVideoClick", &T::BtnVideoClick).On("BtnStampaClick", &T::BtnStampaClick)
            .On("FiltraClick", &T::FiltraClick).On("btnTabellaClick", &T::btnTabellaClick)
            .On("OrdinaClick", &T::OrdinaClick).On("ProtraitClick", &T::ProtraitClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Filtra", &T::Filtra).Component("Soggetto", &T::Soggetto).Component("cxPopupPDC", &T::cxPopupPDC)
            .Component("lblConto", &T::lblConto).Component("DsR", &T::DsR).Component("Inizio", &T::Inizio)
            .Component("Fine", &T::Fine).Component("Ordina", &T::Ordina).Component("Protrait", &T::Protrait)
            .Component("Landscape", &T::Landscape).Component("BtnVideo", &T::BtnVideo)
            .Component("BtnStampa", &T::BtnStampa).Component("btnTabella", &T::btnTabella);
        return c;
    }();
    return c;
}

TFSchedeContabili::TFSchedeContabili(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      r_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10}, {"DES", FieldType::String, 200}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The selection is this single row, appended before the data source is attached so that the
    // popup has a row to edit.
    r_.Append();
    DsR->SetDataSet(&r_);
    // A blank account clears the description without a query; otherwise the code is put before the
    // text found, so "0101" with "Cassa" gives "0101 Cassa". The handler writes DES and not CCO,
    // so it does not trigger itself.
    r_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        const std::string cco = f.IsNull() ? std::string() : zel::Trim(f.AsString());
        const std::string des =
            cco.empty() ? std::string()
                        : cco + " " + LeggiTesto(amb_.Record, "Select First 1 DES From PDC_IT Where CCO = :C", {{"C", cco}});
        r_.FieldByName("DES").SetValue(zel::db::Value(des));
        lblConto->SetCaption(des);
    });
    if (TFComuniForm* c = FComuni()) cxPopupPDC->SetRepositoryItem(c->Item("cxPopPDC_10"));
    // Without an Esercizio callback the two dates keep what the layout gave them.
    if (amb_.Esercizio) {
        const auto [inizio, fine] = amb_.Esercizio();
        Inizio->SetText(zel::DateToStr(inizio));
        Fine->SetText(zel::DateToStr(fine));
    }
    // With no report host subdir stays empty, and Stampa then refuses to go on.
    if (TRepView* h = Host()) subdir = CartellaSchede(h->ReportDir());
    Filtra->SetItemIndex(0);
    Soggetto->SetItemIndex(0);
    FiltraClick();
}

void TFSchedeContabili::FiltraClick() {
    // Index 1 means all the accounts of a kind; any other index, even -1 for no selection, means
    // one account.
    const bool uno = Filtra->ItemIndex() != 1;
    cxPopupPDC->SetVisible(uno);
    lblConto->SetVisible(uno);
    Soggetto->SetVisible(!uno);
    btnTabella->SetEnabled(uno);
}

void TFSchedeContabili::OrdinaClick() {
    // The cards by document number exist in landscape only.
    if (Ordina->Checked()) Landscape->SetChecked(true);
}

// Choosing portrait while Ordina is checked is turned back to landscape by the same rule.
void TFSchedeContabili::ProtraitClick() { OrdinaClick(); }

void TFSchedeContabili::Stampa(bool video) {
    // A row still in edit or insert state is posted first, so that the account just chosen is part
    // of the record when it is read below.
    if (r_.State() == zel::db::DataSetState::Edit || r_.State() == zel::db::DataSetState::Insert) r_.Post();
    TRichiestaSchede q;
    q.Tutti = Filtra->ItemIndex() == 1;
    // ItemIndex is -1 when nothing is selected; the clamp makes that the first kind of card
    // instead of a negative enum value.
    q.Soggetto = static_cast<TTipoScheda>(std::max(0, Soggetto->ItemIndex()));
    const zel::db::Field cco = r_.FieldByName("CCO");
    q.Conto = cco.IsNull() ? std::string() : cco.AsString();
    q.Ordina = Ordina->Checked();
    q.Verticale = Protrait->Checked();
    q.Inizio = Inizio->Text();
    q.Fine = Fine->Text();
    if (const TAmbienteFinestre& f = AmbienteFinestre(); f.VarGlob) q.Lingua = f.VarGlob->Lingua();
    const TStampaSchede s = PreparaSchede(q);
    if (!s.Errore.empty()) {
        MessaggioAttenzione(s.Errore);
        return;
    }
    // No error but no template either means that the account fits none of the kinds of card.
    if (s.Modello.empty()) {
        MessaggioAttenzione("Il conto " + zel::Trim(q.Conto) + " non è un sottoconto, un cliente o un fornitore.");
        return;
    }
    const std::string file = subdir + s.Modello;
    std::error_code ec;
    // An empty subdir is refused by its own test, because the bare template name would be looked
    // up in the current directory. The error_code overload gives false on a file system error
    // instead of throwing.
    if (subdir.empty() || !std::filesystem::is_regular_file(file, ec)) {
        MessaggioAttenzione("Il report: " + file + " non esiste !");
        return;
    }
    TRepView* host = Host();
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return;
    }
    TRichiestaReport r{file, s.Variabili, {}};
    try {
        if (video) host->ReportAnteprima(r);
        else host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFSchedeContabili::btnTabellaClick() {
    const zel::db::Field cco = r_.FieldByName("CCO");
    if (cco.IsNull() || zel::Trim(cco.AsString()).empty()) return;
    // Dates that do not read leave the card to the fiscal year.
    zel::TDateTime dal{}, al{};
    // Each date falls back on its own: a good start with an unreadable end passes the start and an
    // empty end.
    if (!zel::TryStrToDate(zel::Trim(Inizio->Text()), dal)) dal = {};
    if (!zel::TryStrToDate(zel::Trim(Fine->Text()), al)) al = {};
    ApriControlloSchedaContabile(zel::Trim(cco.AsString()), dal, al);
}

void TFSchedeContabili::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// The registered lambda creates the form with new; caFree has it destroyed once it is closed.
void TFSchedeContabili::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
