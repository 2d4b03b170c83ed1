/*
 * Maintains the tree of item categories, with their descriptions in several languages, pictures,
 * order and e-commerce flag. Carica reads the categories into nodi_ and rebuilds the tree from
 * them, and focusing a node fills the fields from nodi_ without another query. Most commands take
 * the focused category from Corrente, write in one transaction, pass the changed categories to the
 * EShop functions and then call Carica to show the result. The picture commands work on files in
 * the image folder and refresh just the picture.
 */
#include "app/stock/windows/U_FCategorie.h"

#include "app/stock/windows/U_EShopMagazzino.h"

#include <algorithm>
#include <functional>
#include <map>

#include "app/core/U_FunzioniDatabase.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_ImmaginiArticolo.h"
#include "platform/core/Text.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCategorie)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class during static initialisation; the constant exists just to run that
// call.
const bool registrata = (RegisterWindowClass(&TFCategorie::Classe), true);
}  // namespace

const TWindowClass& TFCategorie::Classe() {
    using T = TFCategorie;
    // Built once by the lambda, on the first call.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCategorie", zel::forms::U_FCategorie, "TShapedForm");
        c.On("NuovaClick", &T::NuovaClick).On("NuovaSottoClick", &T::NuovaSottoClick)
            .On("CancellaClick", &T::CancellaClick).On("SalvaClick", &T::SalvaClick).On("FormClose", &T::FormClose)
            .On("LinguaChange", &T::LinguaChange).On("ApriImmagineClick", &T::ApriImmagineClick)
            .On("CancellaImmagineClick", &T::CancellaImmagineClick)
            .On("IncollaImmagineClick", &T::IncollaImmagineClick).On("CopiaImmagineClick", &T::CopiaImmagineClick)
            .On("SuClick", &T::SuClick).On("GiuClick", &T::GiuClick)
            .On("RendiCategoriaClick", &T::RendiCategoriaClick).On("OrdinaPerChange", &T::OrdinaPerChange).On("SelezionaSottoClick", &T::SelezionaSottoClick);
        c.Component("BtnNuova", &T::BtnNuova).Component("BtnNuovaSotto", &T::BtnNuovaSotto)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnSalva", &T::BtnSalva)
            .Component("Albero", &T::Albero).Component("D_BREVE", &T::D_BREVE).Component("D_LUNGA", &T::D_LUNGA)
            .Component("Ecommerce", &T::Ecommerce).Component("Lingua", &T::Lingua)
            .Component("LabImmagine", &T::LabImmagine).Component("Immagine", &T::Immagine)
            .Component("BtnApriImmagine", &T::BtnApriImmagine)
            .Component("BtnCancellaImmagine", &T::BtnCancellaImmagine)
            .Component("BtnIncollaImmagine", &T::BtnIncollaImmagine).Component("BtnCopiaImmagine", &T::BtnCopiaImmagine).Component("BtnSu", &T::BtnSu)
            .Component("BtnGiu", &T::BtnGiu).Component("BtnRendiCategoria", &T::BtnRendiCategoria)
            .Component("BtnSelezionaSotto", &T::BtnSelezionaSotto).Component("OrdinaPer", &T::OrdinaPer);
        return c;
    }();
    return c;
}

TFCategorie::TFCategorie(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Albero->Columns() = {{"Categoria", 300, true}};
    Albero->ColumnsChanged();
    // The node's Data holds the ID_CAT, which finds the category in nodi_. The picture is
    // refreshed even when there is no node, so that the old one does not stay on view.
    Albero->OnFocusedNodeChanged = [this](TObject*, TTreeListNode*, TTreeListNode* n) {
        for (const TNodoCategoria& c : nodi_)
            if (n && c.ID_CAT == static_cast<int>(n->Data)) {
                D_BREVE->SetText(c.D_BREVE);
                D_LUNGA->SetText(c.D_LUNGA);
                Ecommerce->SetChecked(c.CAT1);
            }
        MostraImmagine();
    };
    std::vector<TLingua> lingue;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { lingue = Lingue(tr); });
    for (const TLingua& l : lingue) {
        Lingua->Items().Add(l.LINGUA);
        // lingue_ grows in step with the combo box, so LinguaChange can use the selected index to
        // find the ID_LING.
        lingue_.push_back(l.ID_LING);
    }
    if (!lingue_.empty()) Lingua->SetItemIndex(0);
    UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { AllineaGeneratoriCategorie(tr); });
    Carica();
}

// Rebuilds the tree in the current language and focuses the category whose ID_CAT is focus, or the
// first node when focus is 0. Callers pass the category they worked on, so that it stays selected
// although all nodes are new.
void TFCategorie::Carica(int focus) {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi_ = AlberoCategorie(tr, lingua_); });
    Albero->Clear();
    // The rules give the tree's order by place; "Descrizione" sorts each level by name.
    std::vector<const TNodoCategoria*> ordine;
    // These pointers refer to elements of nodi_, which must not change while the tree is being
    // built.
    for (const TNodoCategoria& c : nodi_) ordine.push_back(&c);
    const bool perDescrizione = OrdinaPer && OrdinaPer->ItemIndex() == 1;
    if (perDescrizione)
        std::stable_sort(ordine.begin(), ordine.end(), [](const TNodoCategoria* a, const TNodoCategoria* b) {
            // Case is ignored, and the stable sort leaves names that compare equal, such as "Vini"
            // and "VINI", in their order by place.
            return zel::UpperCase(a->D_BREVE) < zel::UpperCase(b->D_BREVE);
        });
    std::map<int, std::vector<const TNodoCategoria*>> figli;
    std::vector<const TNodoCategoria*> radici;
    // Categories with a Livello above 0 are grouped under their PADRE and the others become roots.
    // Each group is filled in the order of ordine, so the chosen sorting holds within every level.
    for (const TNodoCategoria* c : ordine) (c->Livello > 0 ? figli[c->PADRE] : radici).push_back(c);
    TTreeListNode* scelto = nullptr;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(TTreeListNode*, const TNodoCategoria*)> aggiungi = [&](TTreeListNode* padre,
                                                                             const TNodoCategoria* c) {
        TTreeListNode* n = Albero->Add(padre, {c->D_BREVE}, c->ID_CAT);
        if (c->ID_CAT == focus || (!scelto && focus == 0)) scelto = n;
        // Looking up a category without children adds an empty group to the map. That is harmless
        // during the recursion, because inserting into a std::map leaves references to its other
        // elements valid.
        for (const TNodoCategoria* f : figli[c->ID_CAT]) aggiungi(n, f);
    };
    for (const TNodoCategoria* c : radici) aggiungi(nullptr, c);
    Albero->FullExpand();
    if (scelto) Albero->SetFocusedNode(scelto);
    if (BtnSu) BtnSu->SetEnabled(!perDescrizione);
    if (BtnGiu) BtnGiu->SetEnabled(!perDescrizione);
}

void TFCategorie::OrdinaPerChange() { Carica(Corrente()); }

// Returns the ID_CAT of the focused node, or 0 without one; the commands that need a category stop
// at 0.
int TFCategorie::Corrente() const {
    const TTreeListNode* n = Albero->FocusedNode();
    return n ? static_cast<int>(n->Data) : 0;
}

// Adds a category beside the focused one, or under it when sotto is true. If category 7 has PADRE
// 3, the new one gets parent 3 in the first case and 7 in the second; with nothing focused, -1 is
// passed.
void TFCategorie::Nuova(bool sotto) {
    int padre = -1;
    for (const TNodoCategoria& c : nodi_)
        if (c.ID_CAT == Corrente()) padre = sotto ? c.ID_CAT : c.PADRE;
    int id = 0;
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { id = NuovaCategoria(tr, padre, "Nuova categoria", "", lingua_); });
    Carica(id);
}

void TFCategorie::NuovaClick() { Nuova(false); }
void TFCategorie::NuovaSottoClick() { Nuova(true); }

void TFCategorie::SalvaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    // The flag as last loaded, compared below so that ImpostaEcommerceCategoria, which can change
    // other categories as well, runs just when the user has altered it.
    bool prima = false;
    for (const TNodoCategoria& c : nodi_)
        if (c.ID_CAT == id) prima = c.CAT1;
    // Starts with the saved category, so that a change of description alone is sent too. The loop
    // below skips this ID to avoid sending it twice.
    std::vector<int> cambiate{id};
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        DescriviCategoria(tr, id, D_BREVE->Text(), D_LUNGA->Text(), lingua_);
        if (Ecommerce->Checked() != prima)
            for (int c : ImpostaEcommerceCategoria(tr, id, Ecommerce->Checked()))
                if (c != id) cambiate.push_back(c);
    });
    // Every category written is sent again, the walked ancestors or descendants too.
    for (int c : cambiate) EShopAggiornaCategoria(c);
    Carica(id);
}

void TFCategorie::CancellaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    std::string domanda;
    bool figli = false;
    // The children are looked for in nodi_, which holds the whole tree as last loaded.
    for (const TNodoCategoria& c : nodi_) figli = figli || c.PADRE == id;
    if (figli) {
        if (amb_.Record.Avviso)
            amb_.Record.Avviso(
                "Impossibile eliminare la categoria selezionata perché contiene delle sottocategorie. Prima di "
                "eliminarla è necessario eliminare tutte le sottocategorie collegate.");
        return;
    }
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { domanda = DomandaCancellaCategoria(tr, id); });
    if (amb_.Chiedi && !amb_.Chiedi(domanda)) return;
    // Starts as Inesistente, so the shop is told of the deletion just when CancellaCategoria
    // reports Cancellata. The tree is reloaded in either case.
    TEsitoCancellaCategoria esito = TEsitoCancellaCategoria::Inesistente;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { esito = CancellaCategoria(tr, id); });
    if (esito == TEsitoCancellaCategoria::Cancellata) EShopCancellaCategoria(id);
    Carica();
}

void TFCategorie::FormClose(TCloseAction& Action) {
    // Done once on closing, so that a single run covers all the changes made while the window was
    // open.
    UnitaDiLavoro(amb_.Record.Connessione(),
                  [&](zel::db::Transaction& tr) { RicostruisciFiltroCategorie(tr, amb_.Record.Avviso); });
    Action = caFree;
}

void TFCategorie::LinguaChange() {
    const int i = Lingua->ItemIndex();
    // Without a valid selection the language falls back to 0. The reload then shows the names in
    // the new language and keeps the focused category.
    lingua_ = i >= 0 && i < static_cast<int>(lingue_.size()) ? lingue_[static_cast<std::size_t>(i)] : 0;
    Carica(Corrente());
}

void TFCategorie::MostraImmagine() {
    // Cleared first, so that the early returns below leave no picture or size from the previous
    // category.
    Immagine->Picture().Clear();
    LabImmagine->SetCaption("Immagine");
    const int id = Corrente();
    if (id <= 0) return;
    const std::string file = CercaImmagineCategoria(CartellaImmagini(amb_), id);
    if (file.empty()) return;
    try {
        Immagine->Picture().LoadFromFile(file);
    } catch (const std::exception&) {
        // A failed load may have left something in the picture, so it is emptied again before the
        // message.
        Immagine->Picture().Clear();
        if (amb_.Record.Avviso) amb_.Record.Avviso("Errore su apertura immagine");
        return;
    }
    // Adds the size to the caption when it can be read, for example "Immagine  800 x 600".
    if (auto d = DimensioniImmagine(file))
        LabImmagine->SetCaption("Immagine  " + std::to_string(d->first) + " x " + std::to_string(d->second));
}

void TFCategorie::ApriImmagineClick() {
    const int id = Corrente();
    if (id <= 0) return;
    TOpenDialog d(this);
    d.SetFilter(
        "All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|GIF Image (*.gif)|*.gif|JPEG Image File "
        "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
    if (!d.Execute()) return;
    try {
        SalvaImmagineCategoria(CartellaImmagini(amb_), id, d.FileName());
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        // After a failure the picture on view is left alone, since MostraImmagine runs only once
        // the file has been saved.
        return;
    }
    MostraImmagine();
}

void TFCategorie::IncollaImmagineClick() {
    const int id = Corrente();
    if (id <= 0) return;
    try {
        // Takes the clipboard's picture inside the try block, so a failure to read it is reported
        // in the same way as a failure to save it.
        IncollaImmagineCategoria(CartellaImmagini(amb_), id, Clipboard().AsPicture());
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    MostraImmagine();
}

void TFCategorie::CopiaImmagineClick() {
    if (Corrente() <= 0 || Immagine->Picture().Empty()) return;
    Clipboard().SetAsPicture(Immagine->Picture());
}

void TFCategorie::CancellaImmagineClick() {
    const int id = Corrente();
    // The file is looked up first, so the user is not asked to confirm the deletion of a picture
    // that does not exist.
    if (id <= 0 || CercaImmagineCategoria(CartellaImmagini(amb_), id).empty()) return;
    if (amb_.Chiedi && !amb_.Chiedi("Sei sicuro di voler eliminare l'immagine?")) return;
    CancellaImmagineCategoria(CartellaImmagini(amb_), id);
    MostraImmagine();
}

// Moves the focused category one way or the other among its places, up when su is true. Carica
// disables the two buttons while the tree is sorted by name, and the test here enforces the same
// rule.
void TFCategorie::Sposta(bool su) {
    if (OrdinaPer->ItemIndex() == 1) return;  // places mean nothing in a tree sorted by name
    const int id = Corrente();
    if (id <= 0) return;
    int altra = 0;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { altra = SpostaCategoria(tr, id, su); });
    // No other category took part, so nothing has to be sent or reloaded.
    if (altra <= 0) return;
    EShopAggiornaCategoria(id);
    // The move concerns both categories, so both are sent.
    EShopAggiornaCategoria(altra);
    Carica(id);
}

void TFCategorie::SuClick() { Sposta(true); }
void TFCategorie::GiuClick() { Sposta(false); }

void TFCategorie::RendiCategoriaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    bool fatto = false;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { fatto = RendiCategoria(tr, id); });
    // When RendiCategoria reports that it did nothing, the shop and the tree are left as they are.
    if (!fatto) return;
    EShopAggiornaCategoria(id);
    Carica(id);
}

void TFCategorie::SelezionaSottoClick() {
    const int id = Corrente();
    if (id <= 0) return;
    std::vector<int> cambiate;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { cambiate = SelezionaSottocategorie(tr, id); });
    // The function returns the IDs it changed, and exactly those are sent; the tree is reloaded
    // even if there are none.
    for (int c : cambiate) EShopAggiornaCategoria(c);
    Carica(id);
}

}  // namespace zelvora
