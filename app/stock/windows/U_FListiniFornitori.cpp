/*
 * Adds the items of one supplier to the ticked price lists. The constructor fills the supplier box
 * and the check list once, each beside a vector of ids in the same order. Choosing a supplier sets
 * idFor_ and shows how many items it has; AggiungiClick relies on that id, does the insertion in
 * one unit of work and then shows the inserted and error counts.
 */
#include "app/stock/windows/U_FListiniFornitori.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/stock/U_ImpostaListini.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FListiniFornitori)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFListiniFornitori::Classe), true);
}

const TWindowClass& TFListiniFornitori::Classe() {
    using T = TFListiniFornitori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFListiniFornitori", zel::forms::U_FListiniFornitori, "TShapedForm");
        c.On("FornitoreChange", &T::FornitoreChange).On("AggiungiClick", &T::AggiungiClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose).On("FormShow", &T::FormShow);
        c.Component("Fornitore", &T::Fornitore).Component("Conta", &T::Conta).Component("Listini", &T::Listini)
            .Component("LabInseriti", &T::LabInseriti).Component("LabErrori", &T::LabErrori)
            .Component("Progresso", &T::Progresso).Component("BtnAggiungi", &T::BtnAggiungi);
        return c;
    }();
    return c;
}

TFListiniFornitori::TFListiniFornitori(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    std::vector<TNomeListino> nomi;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nomi = NomiListini(tr, true);
        // A null D passes the filter like 0, and ID_FOR fixes the order of suppliers with the same
        // RAG.
        zel::db::Statement st(tr, "Select ID_FOR, RAG From FORN Where Coalesce(D, 0) = 0 Order By RAG, ID_FOR");
        // The blank first row is paired with id 0, so a row's index is also its index in
        // fornitori_ and choosing the blank means no supplier.
        Fornitore->Items().Add("");
        fornitori_.push_back(0);
        while (st.Next()) {
            fornitori_.push_back(st.GetInt(0));
            Fornitore->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
        }
    });
    for (const TNomeListino& n : nomi) {
        listini_.push_back(n.ID_LISTINO);
        Listini->Items().Add(n.LISTINO);
    }
    Contatori(0, 0);
}

void TFListiniFornitori::FormShow() { PosizionaFinestra(*this); }

void TFListiniFornitori::Contatori(int inseriti, int errori) {
    LabInseriti->SetCaption("Inseriti n° " + std::to_string(inseriti));
    LabErrori->SetCaption("Errori n° " + std::to_string(errori));
}

void TFListiniFornitori::FornitoreChange() {
    const int i = Fornitore->ItemIndex();
    // The sign is tested before the cast, so an index of -1 gives 0, as the blank row does. With
    // three suppliers the vector has four entries: index 2 gives the second supplier, index 4
    // would give 0.
    idFor_ = i > 0 && i < static_cast<int>(fornitori_.size()) ? fornitori_[static_cast<std::size_t>(i)] : 0;
    // Reset before the early return, so that going back to the blank row doesn't leave the
    // previous supplier's count on show.
    Conta->SetText("0");
    Progresso->SetPosition(0);
    if (idFor_ <= 0) return;
    std::size_t n = 0;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { n = ArticoliDelFornitore(tr, idFor_).size(); });
    Conta->SetText(std::to_string(n));
    Progresso->SetRange(0, static_cast<int>(n));
}

void TFListiniFornitori::AggiungiClick() {
    std::vector<int> scelti;
    // The ids are collected in row order, whatever order the boxes were ticked in.
    for (std::size_t i = 0; i < listini_.size(); ++i)
        if (Listini->Checked(static_cast<int>(i))) scelti.push_back(listini_[i]);
    if (scelti.empty()) {
        MessaggioAttenzione("scegliere un listino");
        return;
    }
    // Clears the counts of the previous run, but only once a list is ticked; without one they stay
    // as they were.
    Contatori(0, 0);
    if (idFor_ < 1) {
        MessaggioAttenzione("Scegliere il fornitore");
        return;
    }
    int inseriti = 0, errori = 0;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The items are read again inside the writing transaction, not taken from the count
            // made when the supplier was chosen, and the bar's range follows this new reading.
            const std::vector<int> articoli = ArticoliDelFornitore(tr, idFor_);
            Progresso->SetRange(0, static_cast<int>(articoli.size()));
            int e = 0;
            inseriti = AggiungiRigheListini(tr, articoli, scelti, [this](int pos, int) { Progresso->SetPosition(pos); }, &e);
            errori = e;
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Listini non aggiunti: ") + e.what());
        return;
    }
    // Reached only when the unit of work has returned without an exception. After a failure the
    // labels keep the zeros set before the attempt, even if inseriti had already been assigned.
    Contatori(inseriti, errori);
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("finito");
}

void TFListiniFornitori::TastoGiu(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

void TFListiniFornitori::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
