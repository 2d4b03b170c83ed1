#include "app/records/windows/U_SchedaTabella.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

using namespace zel::ui;

TSchedaTabella::TSchedaTabella(TComponent* AOwner, const TAmbienteRecord& amb, TDefinizioneScheda def,
                               std::string domandaCancella)
    : TSchedaBase(AOwner, amb), riga_(amb, std::move(def)), domanda_(std::move(domandaCancella)) {}

void TSchedaTabella::PaginaClick(TObject* Sender) {
    auto* pagine = dynamic_cast<TPageControl*>(FindComponent("Pagine"));
    if (auto* c = dynamic_cast<TComponent*>(Sender); c && pagine) pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

void TSchedaTabella::Riempi() {
    for (const TColonnaScheda& c : riga_.Definizione().Colonne) {
        TComponent* x = FindComponent(c.Nome);
        if (auto* e = dynamic_cast<TCustomEdit*>(x))
            e->SetText(riga_.Testo(c.Nome));
        else if (auto* k = dynamic_cast<TCheckBox*>(x))
            k->SetChecked(riga_.Intero(c.Nome) == 1);
    }
}

void TSchedaTabella::Mostra(int k) {
    riga_.Carica(k);
    Riempi();
}

void TSchedaTabella::NuovoRecord() {
    riga_.Carica(0);
    Predefiniti();
    Riempi();
    Focalizza(dynamic_cast<TWinControl*>(FindComponent(riga_.Definizione().Descrizione)));
}

int TSchedaTabella::SalvaRecord(bool inserimento) {
    // The checks may correct the controls before their values are taken; an
    // empty record is dropped without them.
    auto* descrizione = dynamic_cast<TCustomEdit*>(FindComponent(riga_.Definizione().Descrizione));
    if ((!descrizione || !zel::Trim(descrizione->Text()).empty()) && !Controlla()) return -1;
    try {
        for (const TColonnaScheda& c : riga_.Definizione().Colonne) {
            TComponent* x = FindComponent(c.Nome);
            if (auto* e = dynamic_cast<TCustomEdit*>(x))
                riga_.SetTesto(c.Nome, e->Text());
            else if (auto* k = dynamic_cast<TCheckBox*>(x))
                riga_.Set(c.Nome, zel::db::Value(k->Checked() ? 1 : 0));
        }
    } catch (const ERecord& e) {
        MessaggioAttenzione(e.what());
        return -1;
    }
    if (zel::Trim(riga_.Testo(riga_.Definizione().Descrizione)).empty()) return 0;
    return riga_.Salva(inserimento, [this](zel::db::Transaction& tr, int id) { SalvaAncora(tr, id); });
}

std::string TSchedaTabella::DomandaCancella() {
    return domanda_ + zel::Trim(riga_.Testo(riga_.Definizione().Descrizione)) + " ?";
}

}  // namespace zelvora
