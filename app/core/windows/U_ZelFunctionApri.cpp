#include "app/core/windows/U_ZelFunctionApri.h"

#include <stdexcept>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"

namespace zelvora {

using namespace zel::ui;

namespace {

// The window and its interface; nullptr (after the warning) when not registered.
template <class I>
I* Finestra(std::string_view classe, bool nuova, TForm** form = nullptr) {
    // With nuova true each call makes a separate window; otherwise the single-instance creator is
    // asked.
    TForm* f = nuova ? CreaFinestraNuova(classe) : CreaFinestraUnaVolta(classe);
    if (!f) {
        // substr(1) drops the leading T of the class name, so "TFStampa" is reported as "FStampa
        // non registrata". The name must not be empty, as substr would then throw.
        MessaggioAttenzione(std::string(classe.substr(1)) + " non registrata");
        return nullptr;
    }
    auto* i = dynamic_cast<I*>(f);
    // A registered class without the interface is a programming error, not something the user can
    // act on, so it throws instead of warning.
    if (!i) throw std::logic_error(std::string(classe) + ": la finestra registrata non ha l'interfaccia attesa");
    // Written only on success; after a failure the caller's pointer keeps its nullptr.
    if (form) *form = f;
    return i;
}

}  // namespace

void XmlVisualizza(const std::string& xmlFile) {
    TForm* f = nullptr;
    if (auto* x = Finestra<IFinestraXml>("TFViewXML", true, &f)) {
        x->SetXmlInput(xmlFile);
        f->Show();
    }
}

void MostraReport(TForm* frm, const std::string& R, const std::string& titolo) {
    TForm* f = frm;
    // A form passed by the caller is shown as it is: R and titolo are used only when a new window
    // is made here.
    if (!f) {
        auto* s = Finestra<IFinestraStampa>("TFStampa", true, &f);
        if (!s) return;
        // Freed when closed.
        f->OnClose = [prima = f->OnClose](TObject* o, TCloseAction& a) {
            // The earlier handler runs first and may do its own work, but caFree is set after it
            // and so overrides whatever action it chose.
            if (prima) prima(o, a);
            a = caFree;
        };
        s->CaricaReport(R, titolo);
    }
    f->Show();
}

void OpenTest() {
    // No arguments are passed to this window, so no interface is needed and the registry is called
    // directly.
    if (TForm* f = CreaFinestraUnaVolta("TFTest")) f->Show();
    else MessaggioAttenzione("FTest non registrata");
}

void ApriPrimaNotaNew(const std::vector<int>& ID_PN, int Anno) {
    TForm* f = nullptr;
    if (auto* pn = Finestra<IFinestraPrimaNota>("TFFormPN", true, &f)) {
        pn->Load(ID_PN, Anno);
        f->Show();
    }
}

void ApriPrimaNotaNew(int ID_PN, int Anno) { ApriPrimaNotaNew(std::vector<int>{ID_PN}, Anno); }

void apriContratti(int ID_CLI, int ID_FOR) {
    TForm* f = nullptr;
    if (auto* c = Finestra<IFinestraContratti>("TFContratti", false, &f)) {
        // With both ids given, the supplier is set after the customer, so its reload comes last.
        if (ID_CLI != 0) c->SetID_CLI(ID_CLI);
        if (ID_FOR != 0) c->SetID_FOR(ID_FOR);
        f->Show();
    }
}

void Ricerca(TForm* frm, const std::string& Tabella, zel::db::Dataset* ds, std::int16_t tipo) {
    TForm* f = nullptr;
    if (auto* r = Finestra<IFinestraRicerca>("TFRicerca", true, &f)) {
        r->SetFrmChiamante(frm);
        r->SetTipo(tipo);
        r->SetCds(ds);
        // Setting the table builds and opens the search, so the caller form, type and dataset have
        // to be in place before this call.
        r->SetTabella(Tabella);
        f->Show();
    }
}

void RicercaInserisci(TForm* frm, const std::string& Tabella, const std::string& Campo, zel::db::Dataset* trg) {
    TForm* f = nullptr;
    if (auto* r = Finestra<IFinestraRicerca>("TFRicerca", true, &f)) {
        r->SetFrmChiamante(frm);
        r->SetTarget(trg);
        r->SetCampoTarget(Campo);
        // The target dataset and field come before the table for the same reason as in Ricerca;
        // type and source dataset are left at the window's own defaults.
        r->SetTabella(Tabella);
        r->SetOkCaption("Inserisci");
        f->Show();
    }
}

}  // namespace zelvora
