#include "app/records/windows/U_AggiuntiviScheda.h"

#include <algorithm>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

namespace zelvora {

using namespace zel::ui;

TAggiuntiviScheda::TAggiuntiviScheda(TComponent* owner, TWinControl* box, TSQLConnection& dati, std::string tabella,
                                     std::string chiave, std::string link)
    : dati_(dati), tabella_(std::move(tabella)), chiave_(std::move(chiave)), link_(std::move(link)) {
    try {
        colonne_ = ColonneAggiuntive(dati_, tabella_, chiave_, link_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    for (const TColonnaAggiuntiva& c : colonne_) {
        auto* l = new TLabel(owner);
        l->SetParent(box);
        l->SetBounds(10, c.TopEtichetta, 145, 13);
        l->SetCaption(c.Descrizione);
        auto* e = new TEdit(owner);
        e->SetParent(box);
        e->SetBounds(160, c.TopEdit, std::max(100, box->Width() - 174), 21);
        if (c.Editor == TEditorAggiuntivo::Testo) {
            e->OnDblClick = [e](TObject*) {
                TShell s;
                s.Messaggio = [](const std::string&, const std::string& t) { MessaggioAttenzione(t); };
                ApriUrl(zel::Trim(e->Text()), s);
            };
        }
        caselle_.push_back(e);
    }
}

void TAggiuntiviScheda::Mostra(int id) {
    const auto valori = ValoriAggiuntivi(dati_, tabella_, link_, id, colonne_);
    for (std::size_t i = 0; i < colonne_.size(); ++i) {
        const auto it = valori.find(colonne_[i].Nome);
        caselle_[i]->SetText(it == valori.end() ? "" : it->second);
    }
}

void TAggiuntiviScheda::SolaLettura() {
    for (TEdit* e : caselle_) e->SetReadOnly(true);
}

void TAggiuntiviScheda::Salva(zel::db::Transaction& tr, int id) const {
    std::map<std::string, std::string> valori;
    for (std::size_t i = 0; i < colonne_.size(); ++i) valori[colonne_[i].Nome] = caselle_[i]->Text();
    SalvaValoriAggiuntivi(tr, tabella_, chiave_, chiave_, link_, id, colonne_, valori);
}

}  // namespace zelvora
