/*
 * Shows items and their variants as a two-level tree and leads from a node to the open item card.
 * Carica reads the nodes in one transaction, rebuilds the tree and refills the map from each item
 * to its parent, which ApriArticolo uses to decide what to show. The button in a row, the Enter
 * key and cxVai all end in ApriArticolo. Maintenance runs in its own unit of work and then calls
 * Carica, because it may change descriptions and links.
 */
#include "app/stock/windows/U_FArticoliVarianti.h"

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_ArticoliVarianti.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FArticoliVarianti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class during static initialisation, so it can be created by name. The
// constructor mentions the constant only to mark it as used.
const bool registrata = (RegisterWindowClass(&TFArticoliVarianti::Classe), true);
}  // namespace

const TWindowClass& TFArticoliVarianti::Classe() {
    using T = TFArticoliVarianti;
    // Built once, on the first call. The strings tie the layout's event and component names to
    // members, so a rename has to be made on both sides.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoliVarianti", zel::forms::U_FArticoliVarianti, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("cxTreeKeyDown", &T::cxTreeKeyDown).On("cxVaiClick", &T::cxVaiClick)
            .On("cxManutenzioneClick", &T::cxManutenzioneClick);
        c.Component("cxTree", &T::cxTree).Component("cxVai", &T::cxVai).Component("cxManutenzione", &T::cxManutenzione);
        return c;
    }();
    return c;
}

TFArticoliVarianti::TFArticoliVarianti(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // Must come first: the component pointers start null and are bound while the layout loads.
    LoadForm(*this, Classe());
    cxTree->Columns() = {{"Descrizione", 240}, {"Vai", 40, true, {"<<<"}}, {"Taglia", 80}, {"Colore", 100}, {"Altro", 100}};
    cxTree->ColumnsChanged();
    cxTree->OnButtonClick = [this](TObject*, TTreeListNode*, int, int) { ApriArticolo(); };
    Carica();
}

// caFree makes closing destroy the window instead of hiding it.
void TFArticoliVarianti::FormClose(TCloseAction& Action) { Action = caFree; }

void TFArticoliVarianti::Carica() {
    std::vector<TNodoVariante> nodi;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi = AlberoVarianti(tr); });
    cxTree->Clear();
    padreDi_.clear();
    // Filled for every node, including children whose parent is not in the list, so ApriArticolo
    // finds an entry for whatever is focused.
    for (const TNodoVariante& n : nodi) padreDi_[n.ID_AAA] = n.ID_PADRE;
    // Parents are added in a first pass and children in a second, so a child listed before its
    // parent still finds it. With 12 under 5, node 5 is in padri by the time 12 is placed,
    // whatever the order read.
    std::map<int, TTreeListNode*> padri;
    for (const TNodoVariante& n : nodi)
        if (n.ID_PADRE <= 0) {
            TTreeListNode* t = cxTree->Add(nullptr, {n.DES, "", n.TAGLIA, n.COLORE, n.ALTRO}, n.ID_AAA);
            t->ShowButtons = true;
            padri[n.ID_AAA] = t;
        }
    // A child whose parent is deleted or gone hangs at the top.
    for (const TNodoVariante& n : nodi)
        if (n.ID_PADRE > 0) {
            const auto p = padri.find(n.ID_PADRE);
            TTreeListNode* t = cxTree->Add(p == padri.end() ? nullptr : p->second,
                                           {n.DES, "", n.TAGLIA, n.COLORE, n.ALTRO}, n.ID_AAA);
            t->ShowButtons = true;
        }
    if (cxTree->Root().Count() > 0) cxTree->SetFocusedNode(cxTree->Root().Items(0));
}

void TFArticoliVarianti::ApriArticolo() {
    TTreeListNode* n = cxTree->FocusedNode();
    if (!n) return;
    TNodoVariante nodo;
    nodo.ID_AAA = static_cast<int>(n->Data);
    // Both keys go to ArticoloDelNodo, which picks the item to show from them; the tree node
    // itself carries only its own key.
    nodo.ID_PADRE = padreDi_[nodo.ID_AAA];
    // Only an open item card follows; none, nothing happens.
    if (auto* card = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) card->Mostra(ArticoloDelNodo(nodo));
}

void TFArticoliVarianti::cxTreeKeyDown(Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // Clearing the key marks Enter as handled, so it gets no further processing.
    Key = 0;
    ApriArticolo();
}

void TFArticoliVarianti::cxVaiClick() { ApriArticolo(); }

void TFArticoliVarianti::cxManutenzioneClick() {
    // If no question callback is set, the repair runs without asking.
    if (amb_.Chiedi && !amb_.Chiedi("Sistemare le varianti degli articoli (descrizioni, fornitore, doppi)?")) return;
    TEsitoManutenzione e;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { e = ManutenzioneVarianti(tr); });
    } catch (const std::exception& ex) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("Manutenzione varianti non eseguita: ") + ex.what());
        // After a failure the tree is not reloaded and the success messages are skipped.
        return;
    }
    if (amb_.Record.Messaggio) {
        amb_.Record.Messaggio("Descrizioni aggiornate");
        amb_.Record.Messaggio("Sistemati i doppi");
    }
    Carica();
}

}  // namespace zelvora
