/*
 * Shows the journal entries as a tree, each one under the entry its ID_PN_PADRE names. Carica
 * rebuilds the whole tree from a fresh read, both at opening and after the link repair started by
 * cxSistemaClick. No entry is dropped: those whose parent cannot be placed end up at the top
 * level.
 */
#include "app/journal/windows/U_AlberoPrimaNotaFinestra.h"

#include <map>

#include "app/core/windows/U_Messaggi.h"
#include "app/journal/U_CassettoPN.h"

ZEL_FORM(U_AlberoPrimaNota)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFAlberoPrimaNota::Classe), true);
// A null date gives an empty cell.
std::string Giorno(const TDataNull& d) { return d ? zel::DateToStr(*d) : ""; }
}  // namespace

const TWindowClass& TFAlberoPrimaNota::Classe() {
    using T = TFAlberoPrimaNota;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAlberoPrimaNota", zel::forms::U_AlberoPrimaNota, "TShapedForm");
        c.On("cxSistemaClick", &T::cxSistemaClick).On("FormClose", &T::FormClose);
        c.Component("Albero", &T::Albero);
        return c;
    }();
    return c;
}

TFAlberoPrimaNota::TFAlberoPrimaNota(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    // The cells built by aggiungi in Carica must keep this order.
    for (const char* t : {"Data reg.", "N° doc", "N° prot.", "Descrizione", "Data doc", "Soggetto"})
        Albero->Columns().push_back({t, 110});
    Albero->ColumnsChanged();
    Carica();
}

void TFAlberoPrimaNota::Carica() {
    Albero->Clear();
    const std::vector<TNodoAlberoPN> nodi = AlberoPrimaNota(amb_);
    // Entries already in the tree, by ID_PN; a child can be added only once its parent is found
    // here.
    std::map<int, TTreeListNode*> fatti;
    const auto aggiungi = [&](const TNodoAlberoPN& n, TTreeListNode* padre) {
        // A protocol number of 0 is shown as an empty cell.
        fatti[n.ID_PN] = Albero->Add(padre, {Giorno(n.DATREG), n.NDOCALFA, n.NPROT ? std::to_string(n.NPROT) : "",
                                             n.CAUSALE, Giorno(n.DATDOC), n.SOGGETTO},
                                     n.ID_PN);
    };
    // Parents first; an entry whose parent never comes (missing, or a loop of links)
    // stands at the top.
    std::vector<const TNodoAlberoPN*> resto;
    // The pointers refer to elements of nodi, which must not change while the passes run.
    for (const TNodoAlberoPN& n : nodi) resto.push_back(&n);
    // Each pass adds the entries whose parent is already placed and keeps the rest for the next.
    // With 3 under 2, 2 under 1 and 1 at the top, read in that order, the passes add 1, then 2,
    // then 3. A pass that adds nothing ends the loop, so circular links cannot keep it running.
    for (bool avanti = true; avanti && !resto.empty();) {
        avanti = false;
        std::vector<const TNodoAlberoPN*> dopo;
        for (const TNodoAlberoPN* n : resto) {
            if (n->ID_PN_PADRE == 0) aggiungi(*n, nullptr), avanti = true;
            else if (auto p = fatti.find(n->ID_PN_PADRE); p != fatti.end()) aggiungi(*n, p->second), avanti = true;
            else dopo.push_back(n);
        }
        resto.swap(dopo);
    }
    // Two entries naming each other as parent both land here. Descendants of an unplaceable entry
    // do too, side by side and not nested.
    for (const TNodoAlberoPN* n : resto) aggiungi(*n, nullptr);
}

void TFAlberoPrimaNota::cxSistemaClick() {
    const std::string avviso = AvvisoScrittureSaltate(SistemaRiferimenti(amb_));
    // The tree is reloaded before the warning appears, so the repaired links are already in place
    // behind the message.
    Carica();
    if (!avviso.empty()) MessaggioAttenzione(avviso);
}

void TFAlberoPrimaNota::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
