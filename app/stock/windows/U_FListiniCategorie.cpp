/*
 * Adds the items of the ticked categories to the ticked price lists. Both ways of opening the
 * window go through Carica, which rebuilds the two check lists along with listini_ and categorie_,
 * the ids standing at the same positions as the rows. AggiungiClick turns the ticks back into ids
 * through those positions, writes in one unit of work and then runs the opener's callback, if one
 * was given.
 */
#include "app/stock/windows/U_FListiniCategorie.h"

#include <algorithm>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_ImpostaListini.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FListiniCategorie)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFLIstiniCategorie::Classe), true);
}

const TWindowClass& TFLIstiniCategorie::Classe() {
    using T = TFLIstiniCategorie;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLIstiniCategorie", zel::forms::U_FListiniCategorie, "TShapedForm");
        c.On("AggiungiClick", &T::AggiungiClick).On("ListiniClickCheck", &T::ListiniClickCheck)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("Listini", &T::Listini).Component("Categorie", &T::Categorie)
            .Component("BtnAggiungi", &T::BtnAggiungi).Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

TFLIstiniCategorie::TFLIstiniCategorie(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
}

void TFLIstiniCategorie::Carica(int ID_CLI) {
    std::vector<TNomeListino> nomi;
    std::vector<TNodoCategoria> albero;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nomi = NomiListini(tr, ID_CLI > 0);
        albero = AlberoCategorie(tr);
    });
    // Ids and rows are emptied and refilled together, because later code finds a row's id by its
    // position alone. Clearing spuntati_ also drops ticks that belong to the previous content.
    listini_.clear();
    spuntati_.clear();
    Listini->Items().Clear();
    for (const TNomeListino& n : nomi) {
        // With a customer given, the names of other customers are dropped before either container
        // grows, so positions still match. With 0, each name returned is kept.
        if (ID_CLI > 0 && n.CLIENTE != ID_CLI) continue;
        listini_.push_back(n.ID_LISTINO);
        Listini->Items().Add(n.LISTINO);
    }
    categorie_.clear();
    Categorie->Items().Clear();
    for (const TNodoCategoria& n : albero) {
        categorie_.push_back(n.ID_CAT);
        // The tree is drawn by indentation, four spaces a level: Livello 2 puts 8 spaces before
        // the name. Livello must not be negative, since the cast to an unsigned type would make
        // the length enormous.
        Categorie->Items().Add(std::string(static_cast<std::size_t>(n.Livello) * 4, ' ') + n.D_BREVE);
    }
    Progresso->SetPosition(0);
}

void TFLIstiniCategorie::ApriDaOpzioni() {
    // Drops a callback left by an earlier ApriDaClienti, which AggiungiClick would otherwise still
    // call.
    aggiorna_ = nullptr;
    Carica(0);
}

void TFLIstiniCategorie::ApriDaClienti(int ID_CLI, std::function<void()> aggiorna) {
    aggiorna_ = std::move(aggiorna);
    Carica(ID_CLI);
    if (!listini_.empty()) {
        Listini->SetChecked(0, true);
        spuntati_.push_back(listini_.front());
    }
}

void TFLIstiniCategorie::ListiniClickCheck() {
    // The lists are filled in the order they were ticked.
    std::vector<int> ora;
    // The first pass keeps earlier ticks that are still set, in their old order; the second
    // appends new ones in row order. With rows 10, 20, 30 and spuntati_ at 30, 10, unticking 30
    // and ticking 20 gives 10, 20.
    for (int id : spuntati_) {
        const auto it = std::find(listini_.begin(), listini_.end(), id);
        if (it != listini_.end() && Listini->Checked(static_cast<int>(it - listini_.begin()))) ora.push_back(id);
    }
    for (std::size_t i = 0; i < listini_.size(); ++i)
        if (Listini->Checked(static_cast<int>(i)) && std::find(ora.begin(), ora.end(), listini_[i]) == ora.end())
            ora.push_back(listini_[i]);
    spuntati_ = std::move(ora);
}

void TFLIstiniCategorie::AggiungiClick() {
    // Reads the boxes once more, so spuntati_ matches what is on screen before it is used.
    ListiniClickCheck();
    std::vector<int> cat;
    for (std::size_t i = 0; i < categorie_.size(); ++i)
        if (Categorie->Checked(static_cast<int>(i))) cat.push_back(categorie_[i]);
    if (cat.empty()) MessaggioAttenzione("Scegliere almeno una categoria");
    if (spuntati_.empty()) MessaggioAttenzione("Scegliere almeno un listino");
    if (cat.empty() || spuntati_.empty()) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            const std::vector<int> articoli = ArticoliDelleCategorie(tr, cat);
            Progresso->SetRange(0, static_cast<int>(articoli.size()));
            AggiungiRigheListini(tr, articoli, spuntati_, [this](int pos, int) { Progresso->SetPosition(pos); });
        });
    } catch (const std::exception& e) {
        // On a failure the bar goes back to 0 and the return skips both the callback and the
        // closing message.
        Progresso->SetPosition(0);
        MessaggioAttenzione(std::string("Listini non aggiunti: ") + e.what());
        return;
    }
    Progresso->SetPosition(0);
    if (aggiorna_) aggiorna_();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto !");
}

void TFLIstiniCategorie::TastoGiu(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

void TFLIstiniCategorie::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
