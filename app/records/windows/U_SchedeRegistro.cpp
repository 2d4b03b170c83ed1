// The registry cards in the main window's window registry (the dispatcher opens
// them by class name), and the quick insert the shared searches call.
#include <memory>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_AccreditiAddebiti.h"
#include "app/records/windows/U_AggiungiCampo.h"
#include "app/records/windows/U_CassettoClienti.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_Contratti.h"
#include "app/records/windows/U_ContrattiGestione.h"
#include "app/records/windows/U_CodiciClienti.h"
#include "app/records/windows/U_Fornitori.h"
#include "app/records/windows/U_Immagini.h"
#include "app/records/windows/U_MarcatoriLotti.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/U_RegistroIncassiPagamenti.h"
#include "app/records/windows/U_RubricaTelefonica.h"
#include "app/records/windows/U_SchedeSemplici.h"

namespace zelvora {

using namespace zel::ui;

namespace {

// The records' environment of the program (the shared modules hold it).
const TAmbienteRecord* AmbienteSchede() {
    TModuliCondivisi* m = ModuliCondivisi();
    // Callers get null once the user has been told, so they must test the pointer and give up
    // without a second message.
    if (!m) {
        MessaggioAttenzione("Archivi non disponibili: nessuna connessione al database");
        return nullptr;
    }
    return &m->Comuni().Ambiente().Record;
}

// Gives the registry a maker for card T. The environment is looked up when the window is opened
// and not when it is registered, because registration runs at program start, before the shared
// modules can be counted on. Without them the maker returns null.
template <class T>
TCreaFinestra Fabbrica() {
    return [](TComponent* owner) -> TForm* {
        const TAmbienteRecord* a = AmbienteSchede();
        return a ? CreateForm<T>(owner, *a) : nullptr;
    };
}

// The lambda runs while the program's static objects are initialised; the constant is there for
// that effect and its value says nothing. The strings are the names under which the windows are
// asked for, so changing one breaks whoever opens the window by it.
const bool registrate = [] {
    RegistraFinestra("TFClienti", Fabbrica<TFClienti>());
    RegistraFinestra("TFPagamenti", Fabbrica<TFPagamenti>());
    RegistraFinestra("TFFornitori", Fabbrica<TFFornitori>());
    RegistraFinestra("TFBanche", Fabbrica<TFBanche>());
    RegistraFinestra("TFSpedizioni", Fabbrica<TFSpedizioni>());
    RegistraFinestra("TFAgenti", Fabbrica<TFAgenti>());
    RegistraFinestra("TFAliquoteIva", Fabbrica<TFAliquoteIva>());
    RegistraFinestra("TFColoriPrincipali", Fabbrica<TFColoriPrincipali>());
    RegistraFinestra("TFRubrica", Fabbrica<TFRubrica>());
    RegistraFinestra("TFAggiungiCampo", Fabbrica<TFAggiungiCampo>());
    RegistraFinestra("TFCassettoClienti", Fabbrica<TFCassettoClienti>());
    RegistraFinestra("TFCodiciClienti", Fabbrica<TFCodiciClienti>());
    RegistraFinestra("TFAccreditiAddebiti", Fabbrica<TFAccreditiAddebiti>());
    RegistraFinestra("TFContrattiGestione", Fabbrica<TFContrattiGestione>());
    RegistraFinestra("TFContratti", Fabbrica<TFContratti>());
    // This card is registered under a longer name than its class has, so it must be opened by this
    // string.
    RegistraFinestra("TFContabilitaSemplificataRegistroIncassiPagamenti", Fabbrica<TFRegistroIncassiPagamenti>());
    // The picture viewer the cards' picture buttons open, one per picture file.
    RegistraFinestra("TFImmagini", [](TComponent* owner) -> TForm* { return CreateForm<TFImmagini>(owner); });
    return true;
}();

// Opens card T on a new record for a search whose text matched no row. Nothing is returned: the
// new key reaches the caller through r.ds, in the field r.id_risultato. `campo` picks the edit
// that receives the typed text.
template <class T>
void InserimentoRapido(const TRichiestaScheda& r, TEdit* (*campo)(T&)) {
    const TAmbienteRecord* a = AmbienteSchede();
    if (!a) return;
    // The card has no owner; the pointer frees it once ShowModal has returned.
    std::unique_ptr<T> f(CreateForm<T>(nullptr, *a));
    f->ds = r.ds;
    f->idRisultato = r.id_risultato;
    f->Inserimento();
    // The text goes in after Inserimento, because starting a new record fills the controls from
    // the row and would wipe it out.
    if (TEdit* e = campo(*f)) e->SetText(r.testo);
    f->ShowModal();
}

// The card is handed over as a maker, so NuovoDaTesto decides when to build it. A missing
// environment makes the maker return null.
template <class T>
int NuovoDaScheda(const char* lookup, const char* chiave, const std::string& testo, const char* campo) {
    return NuovoDaTesto(lookup, chiave, testo, [] () -> TSchedaBase* {
        const TAmbienteRecord* a = AmbienteSchede();
        return a ? CreateForm<T>(nullptr, *a) : nullptr;
    }, campo);
}

}  // namespace

int NuovoPagamento(const std::string& testo) {
    return NuovoDaScheda<TFPagamenti>("LkPagamenti", "ID_PAG", testo, "PAGAME");
}

// Takes the steps of a quick insert by hand, since the card's class is not known here: question,
// card, return target, insert, typed text. Returns 0 when the user refuses, when the card cannot
// be had and when nothing was saved.
int NuovaValuta(const std::string& testo) {
    if (!ConfermaScheda("Valuta " + testo + " non in archivio, aggiungerlo?")) return 0;
    // The currency card belongs to the accounting windows: reached by its class name.
    std::unique_ptr<TForm> f(CreaFinestraNuova("TFValute"));
    // The insert needs the members of TSchedaBase, so a null window or a form of another kind ends
    // here. `f` keeps the ownership; `scheda` is a second view of the same object.
    auto* scheda = dynamic_cast<TSchedaBase*>(f.get());
    if (!scheda) {
        MessaggioAttenzione("Scheda valute non disponibile");
        return 0;
    }
    zel::db::Dataset risultato(zel::db::FieldDefs{{"ID_VAL", zel::db::FieldType::Integer}});
    // The dataset needs a current row for the card to write its key into. The field starts null
    // and stays so when the card closes without saving.
    risultato.Append();
    scheda->ds = &risultato;
    scheda->idRisultato = "ID_VAL";
    scheda->Inserimento();
    if (auto* e = dynamic_cast<TEdit*>(scheda->FindComponent("DIVISA"))) e->SetText(testo);
    scheda->ShowModal();
    const zel::db::Field k = risultato.FieldByName("ID_VAL");
    // A saved currency with key 7 gives 7; a field left null gives 0, which means no new record.
    return k.IsNull() ? 0 : static_cast<int>(k.AsLargeInt());
}

int NuovaAliquotaIva(const std::string& testo) {
    return NuovoDaScheda<TFAliquoteIva>("LkIva", "ID_IVA", testo, "IV_A");
}

void ApriSchedaAnagrafica(const TRichiestaScheda& r) {
    (void)registrate;
    // The kind of record asked for selects both the card and the edit that takes the typed text:
    // RAG for customers, suppliers, agents and carriers, AGE for banks.
    switch (r.tipo) {
        case TNuovoDa::Cliente:
            InserimentoRapido<TFClienti>(r, [](TFClienti& f) { return f.RAG; });
            break;
        case TNuovoDa::Fornitore:
            InserimentoRapido<TFFornitori>(r, [](TFFornitori& f) { return f.RAG; });
            break;
        case TNuovoDa::Agente:
            InserimentoRapido<TFAgenti>(r, [](TFAgenti& f) { return f.RAG; });
            break;
        case TNuovoDa::Banca:
            InserimentoRapido<TFBanche>(r, [](TFBanche& f) { return f.AGE; });
            break;
        case TNuovoDa::Vettore:
            InserimentoRapido<TFSpedizioni>(r, [](TFSpedizioni& f) { return f.RAG; });
            break;
        // Other kinds have no quick insert: the user is told and r.ds is left as it was.
        default:
            MessaggioAttenzione("Scheda non disponibile per l'inserimento rapido");
            break;
    }
}

}  // namespace zelvora
