/*
 * Lists the documents that match a type, a number range and a date range, then previews, prints,
 * mails or exports them. The window turns its controls into a TFiltroStampaDocumenti with Filtro,
 * and the rules object regole_ does the selecting, merging and mailing; the grid shows that
 * object's dataset through DsDoc. Aggiorna calls Filtro silently while the user types, whereas the
 * preview, print and mail buttons call it with the warning on and stop when it gives nothing.
 */
#include "app/reports/windows/U_StampaDocumentoDaA.h"

#include <filesystem>
#include <tuple>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "platform/core/Text.h"
#include "platform/report/Output.h"
#include "platform/ui/Dialogs.h"

ZEL_FORM(U_StampaDocumentoDaA)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFStampaDocumentoDaA::Classe), true);

// A number of the range: blank is no bound; false when it cannot be read.
bool Numero(const std::string& t, std::optional<int>& v) {
    // Cleared first, so a blank box and an unreadable one both leave no value; only the return
    // tells them apart, true for the blank one and false for the other.
    v.reset();
    if (zel::Trim(t).empty()) return true;
    v = InteroDigitato(t);
    return v.has_value();
}

std::optional<zel::TDateTime> Data(const std::string& t) {
    int g = 0, m = 0, a = 0;
    zel::TDateTime d{};
    // The text is read day first, while TryEncodeDate takes the year first, hence the reversed
    // arguments. Fewer than three numbers, or a day that does not exist such as 31/2/2024, gives
    // no date.
    if (std::sscanf(t.c_str(), "%d/%d/%d", &g, &m, &a) == 3 && zel::TryEncodeDate(a, m, g, d)) return d;
    return std::nullopt;
}
}  // namespace

const TWindowClass& TFStampaDocumentoDaA::Classe() {
    using T = TFStampaDocumentoDaA;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFStampaDocumentoDaA", zel::forms::U_StampaDocumentoDaA, "TShapedForm");
        c.On("FiltroCambiato", &T::FiltroCambiato).On("FiltroDateClick", &T::FiltroDateClick)
            .On("MailPredefinitaClick", &T::MailPredefinitaClick).On("UnicoDestinatarioClick", &T::UnicoDestinatarioClick)
            .On("SpuntaClick", &T::SpuntaClick).On("AnteprimaClick", &T::AnteprimaClick).On("StampaClick", &T::StampaClick).On("EmailClick", &T::EmailClick)
            .On("ExpLunardoClick", &T::ExpLunardoClick).On("OpzioniLunardoClick", &T::OpzioniLunardoClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("cxTipoDoc", &T::cxTipoDoc).Component("cxDaMail", &T::cxDaMail).Component("cxDa", &T::cxDa)
            .Component("cxA", &T::cxA).Component("cxDa_Data", &T::cxDa_Data).Component("cxA_Data", &T::cxA_Data)
            .Component("cxUmail", &T::cxUmail).Component("cxFiltroDate", &T::cxFiltroDate)
            .Component("bMailPredefinita", &T::bMailPredefinita).Component("btnUnicoDestinatario", &T::btnUnicoDestinatario)
            .Component("bSpunta", &T::bSpunta).Component("Anteprima", &T::Anteprima).Component("Stampa", &T::Stampa).Component("Email", &T::Email)
            .Component("ExpLunardo", &T::ExpLunardo).Component("OpzioniLunardo", &T::OpzioniLunardo)
            .Component("cxBar", &T::cxBar).Component("DsDoc", &T::DsDoc).Component("gDoc", &T::gDoc);
        return c;
    }();
    return c;
}

TFStampaDocumentoDaA::TFStampaDocumentoDaA(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrata;
    LoadForm(*this, Classe());
    TModuloReport* m = ModuloReport();
    // The rules object below is built from the dereferenced report host and the module's database,
    // so without them the constructor throws before anything uses a null pointer.
    if (!m || !m->Amb.Dati || !m->RepView) throw std::logic_error("Stampa/invia documenti senza il modulo dei report");
    TStampaDocumenti::Porte porte;
    porte.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    porte.Messaggio = [](const std::string& t) { ShowMessage(t); };
    // Only a dialog result of 1 counts as a yes; any other result is a no.
    porte.Domanda = [](const std::string& t) { return DialogoMessaggio("Attenzione !", t, 0, "OK", "Annulla") == 1; };
    regole_ = std::make_unique<TStampaDocumenti>(m->Amb, *m->RepView, porte);
    tipi_ = regole_->TipiDocumento();
    // The combo box is filled in the order of tipi_, because Filtro uses the selected index to
    // find the key in tipi_. cxDaMail and conti_ are tied in the same way for EmailClick, so
    // sorting either box would pick the wrong entry.
    for (const auto& [id, nome] : tipi_) cxTipoDoc->Items().Add(nome);
    int scelto = -1;
    zel::db::Transaction tr(m->Amb.Dati->Connessione(), zel::db::TransactionAccess::ReadOnly);
    conti_ = PopolaMyEmail(tr, m->AccountMail, scelto);
    tr.Commit();
    for (std::size_t i = 0; i < conti_.size(); ++i) {
        cxDaMail->Items().Add(conti_[i].Descrizione);
        // When no account has the value in scelto, no entry is selected here.
        if (conti_[i].Valore == scelto) cxDaMail->SetItemIndex(static_cast<int>(i));
    }
}

TFStampaDocumentoDaA::~TFStampaDocumentoDaA() {
    // Members are destroyed after this body and before the base class, so regole_ goes while the
    // form still exists. Detaching now keeps DsDoc from pointing at a dataset that is gone.
    if (DsDoc) DsDoc->SetDataSet(nullptr);
}

std::optional<TFiltroStampaDocumenti> TFStampaDocumentoDaA::Filtro(bool avvisa) const {
    TFiltroStampaDocumenti f;
    const int i = cxTipoDoc->ItemIndex();
    // With no type selected the index is -1 and ID_NOMEDOC keeps its default.
    if (i >= 0 && i < static_cast<int>(tipi_.size())) f.ID_NOMEDOC = tipi_[static_cast<std::size_t>(i)].first;
    // An unreadable bound is no "every document": nothing is listed, printed or sent.
    for (auto [casella, v, nome] : {std::tuple{cxDa, &f.Da, "Da numero"}, std::tuple{cxA, &f.A, "A numero"}})
        if (!Numero(casella->Text(), *v)) {
            if (avvisa) MessaggioAttenzione(ValoreNonValido(nome, casella->Text()));
            return std::nullopt;
        }
    // Both dates are filled in whether or not the box is ticked; FiltroDate travels with them to
    // say if the filter is on.
    f.FiltroDate = cxFiltroDate->Checked();
    f.DaData = Data(cxDa_Data->Text());
    f.AData = Data(cxA_Data->Text());
    return f;
}

void TFStampaDocumentoDaA::Aggiorna() {
    // The grid is detached before the list is rebuilt and attached again only afterwards. The
    // early return below leaves it detached, which is what makes it show nothing.
    DsDoc->SetDataSet(nullptr);
    const auto f = Filtro(false);
    if (!f) return;  // still being typed: the list stays empty
    try {
        regole_->Aggiorna(*f);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    DsDoc->SetDataSet(&regole_->DocStampa());
    // The tick state starts over with each new list, so the first SpuntaClick after a refresh
    // unticks the documents.
    spuntati_ = true;
    bSpunta->SetCaption("Deseleziona tutti");
}

void TFStampaDocumentoDaA::FiltroCambiato() {
    Aggiorna();
}

void TFStampaDocumentoDaA::FiltroDateClick() {
    const bool on = cxFiltroDate->Checked();
    cxFiltroDate->SetCaption(on ? "Filtro date attivo" : "Filtro date NON attivo");
    cxDa_Data->SetEnabled(on);
    cxA_Data->SetEnabled(on);
    Aggiorna();
}

void TFStampaDocumentoDaA::MailPredefinitaClick() {
    regole_->MailPredefinita();
}

void TFStampaDocumentoDaA::UnicoDestinatarioClick() {
    regole_->UnicoDestinatario(cxUmail->Text());
}

void TFStampaDocumentoDaA::SpuntaClick() {
    spuntati_ = !spuntati_;
    regole_->Spunta(spuntati_);
    // The caption names what the next click will do, so it is the opposite of the current state.
    bSpunta->SetCaption(spuntati_ ? "Deseleziona tutti" : "Seleziona tutti");
}

void TFStampaDocumentoDaA::AnteprimaClick() {
    const auto f = Filtro(true);
    if (!f) return;
    auto p = regole_->Unisci(*f);
    // No report means nothing to open. Otherwise it is moved into a shared pointer, so that it can
    // live on after this method returns.
    if (p) ApriAnteprima(std::make_shared<zel::report::PreparedReport>(std::move(*p)), {"Documenti"});
}

void TFStampaDocumentoDaA::StampaClick() {
    const auto f = Filtro(true);
    if (!f) return;
    auto p = regole_->Unisci(*f);
    if (!p) return;
    try {
        zel::report::PrintReport(*p, "", 1, "Documenti");
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("non riesco a stampare\r\n") + e.what());
    }
}

void TFStampaDocumentoDaA::EmailClick() {
    TModuloReport* m = ModuloReport();
    if (!m) return;
    const auto f = Filtro(true);
    if (!f) return;
    // Disabled so that a second click cannot start another sending. It is enabled again only if
    // the sending fails, since on success the window closes.
    Email->SetEnabled(false);
    const int i = cxDaMail->ItemIndex();
    // No selected account, or one with a negative Valore, becomes account 0: index -1 gives 0, and
    // so does a Valore of -1.
    int conto = i >= 0 && i < static_cast<int>(conti_.size()) ? conti_[static_cast<std::size_t>(i)].Valore : 0;
    if (conto < 0) conto = 0;
    // Options are copied, so the SALVA_EMAIL setting read below changes this sending only and not
    // the module's own options. Without database variables the copied value stands.
    TOpzioniMail o = m->Mail;
    if (m->VarDB)
        if (TVariabiliDB* v = m->VarDB()) o.SalvaEmail = v->SALVA_EMAIL() == 1;
    bool ok = false;
    try {
        cxBar->SetVisible(true);
        ok = regole_->InviaEmail(*f, conto, o, m->ScambioDir.empty() ? std::filesystem::temp_directory_path().string() : m->ScambioDir);
    } catch (const std::exception& e) {
        ShowMessage(std::string("Errore connessione Server SMTP:\r\n") + e.what());
    }
    // Reached after an exception too, since the handler above does not return; ok is then still
    // false and the window stays open for another try.
    cxBar->SetVisible(false);
    if (ok) Close();
    else Email->SetEnabled(true);
}

void TFStampaDocumentoDaA::ExpLunardoClick() {
    TForm* f = CreaFinestraUnaVolta("TFEsportaLunardo");
    // The cast of a null pointer is null, so this one test covers both a window that could not be
    // created and one that does not implement IEsportaDocumenti.
    auto* e = dynamic_cast<IEsportaDocumenti*>(f);
    if (!e) {
        MessaggioAttenzione("FEsportaLunardo non registrata");
        return;
    }
    // The ticked documents are handed over before the window is shown, so it can appear with them
    // already in place.
    e->EsportaDocumenti(regole_->Spuntati());
    f->Show();
}

void TFStampaDocumentoDaA::OpzioniLunardoClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFImpostazioniLunardo")) f->Show();
    else MessaggioAttenzione("FImpostazioniLunardo non registrata");
}

void TFStampaDocumentoDaA::TastoGiu(Word& key, TShiftState) {
    // While the grid has the focus, Escape is left to the grid and does not close the window.
    if (key == VK_ESCAPE && ActiveControl() != gDoc) Close();
}

void TFStampaDocumentoDaA::FormClose(TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

}  // namespace zelvora
