/*
 * Lets the user pick a category, type a commission and tick price lists, then writes the
 * commission to the category and to each ticked list. The constructor reads lists and categories
 * once and keeps them in memory; AssociaClick works from those copies and goes back to the
 * database only to write. Combo rows, categorie_ and percorsi_ share one index, with the empty
 * choice at 0, so they must be filled in the same order.
 */
#include "app/stock/windows/U_FProvvigioniArticoli.h"

#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_ImpostaListini.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_FProvvigioniArticoli)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFProvvigioniArticoli::Classe), true);
}

const TWindowClass& TFProvvigioniArticoli::Classe() {
    using T = TFProvvigioniArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProvvigioniArticoli", zel::forms::U_FProvvigioniArticoli, "TShapedForm");
        c.On("AssociaClick", &T::AssociaClick).On("FormClose", &T::FormClose);
        c.Component("Categoria", &T::Categoria).Component("Provvigione", &T::Provvigione)
            .Component("DsListini", &T::DsListini).Component("Griglia", &T::Griglia)
            .Component("BtnAssocia", &T::BtnAssocia);
        return c;
    }();
    return c;
}

TFProvvigioniArticoli::TFProvvigioniArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      listini_(zel::db::Dataset::CreateInMemory({{"ID_LISTINO", FieldType::Integer},
                                                 {"LISTINO", FieldType::String, 20},
                                                 {"Provv", FieldType::Integer},
                                                 {"Cambia", FieldType::Integer},
                                                 {"PREDEFINITO", FieldType::Integer}})) {
    (void)registrata;
    // The component pointers are null until the layout is loaded, so nothing below may move above
    // this call.
    LoadForm(*this, Classe());
    std::vector<TNomeListino> nomi;
    std::vector<TNodoCategoria> albero;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nomi = NomiListini(tr, true);
        albero = AlberoCategorie(tr);
        // Paths are collected in the order of albero; the empty path inserted later at the front
        // shifts them by one, matching the 0 put first in categorie_.
        for (const TNodoCategoria& n : albero) percorsi_.push_back(PercorsoCategoria(tr, n.ID_CAT));
    });
    categorie_.push_back(0);
    percorsi_.insert(percorsi_.begin(), std::string());
    for (const TNodoCategoria& n : albero) categorie_.push_back(n.ID_CAT);
    for (const std::string& p : percorsi_) Categoria->Items().Add(p);
    Categoria->SetItemIndex(0);
    for (const TNomeListino& n : nomi) listini_.LoadRow({n.ID_LISTINO, n.LISTINO, 0, 0, n.PREDEFINITO ? 1 : 0});
    listini_.First();
    DsListini->SetDataSet(&listini_);
    Griglia->AddColumn("LISTINO", "Listino", 220).ReadOnly = true;
    Griglia->AddColumn("Provv", "Provv", 80);
    // The column stores 0 or 1 and shows blank or Sì; AssociaClick takes every non-zero value as
    // ticked.
    auto* spunta = new TEditRepositoryCheckBoxItem(this);
    spunta->Values.Add("0=");
    spunta->Values.Add("1=Sì");
    Griglia->AddColumn("Cambia", "Cambia", 80).RepositoryItem = spunta;
}

TFProvvigioniArticoli::~TFProvvigioniArticoli() {
    // listini_ is a member and dies before the base form, so the data source must let go of it
    // here.
    if (DsListini) DsListini->SetDataSet(nullptr);
}

void TFProvvigioniArticoli::AssociaClick() {
    // A tick or a figure still being edited in the current row has to be posted, or the loop below
    // would read the old value.
    if (listini_.State() != zel::db::DataSetState::Browse) listini_.Post();
    const int i = Categoria->ItemIndex();
    const int cat = i > 0 ? categorie_[static_cast<std::size_t>(i)] : 0;
    const std::string percorso = i > 0 ? percorsi_[static_cast<std::size_t>(i)] : std::string();
    const std::string testo = zel::Trim(Provvigione->Text());
    zel::Currency provv;
    if (!testo.empty() && !ImportoDaCasella(*Provvigione, provv)) return;
    // Runs one write and reports its outcome. False means it failed and the user has been told, so
    // the caller only has to stop.
    const auto esegui = [this](const std::function<void(zel::db::Transaction&)>& f) {
        try {
            UnitaDiLavoro(amb_.Record.Connessione(), f);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Provvigioni non associate: ") + e.what());
            return false;
        }
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto !");
        return true;
    };
    const std::string domanda = "Associo la provvigione del " + testo + "\n Alla categoria: " + percorso;
    // Without a Chiedi callback the write goes ahead unasked. A refusal skips just the category
    // step and still reaches the lists, while a failed write ends the whole click.
    if (!amb_.Chiedi || amb_.Chiedi(domanda))
        if (!esegui([&](zel::db::Transaction& tr) { ProvvigioneCategoria(tr, cat, provv); })) return;
    for (listini_.First(); !listini_.Eof(); listini_.Next()) {
        const zel::db::Field c = listini_.FieldByName("Cambia");
        if (c.IsNull() || c.AsInteger() == 0) continue;
        const zel::db::Field p = listini_.FieldByName("Provv");
        // List commissions are whole numbers and a null counts as 0: a ticked row with 5 writes 5,
        // a ticked row left blank writes 0.
        const int pl = p.IsNull() ? 0 : p.AsInteger();
        const int id = listini_.FieldByName("ID_LISTINO").AsInteger();
        if (amb_.Chiedi && !amb_.Chiedi("Associo la provvigione del " + std::to_string(pl) + "\n Alla categoria: " +
                                        percorso + " e al listino " + listini_.FieldByName("LISTINO").AsString()))
            continue;
        // A refused list is passed over, but a failed write leaves the loop, so the lists after it
        // are not asked about.
        if (!esegui([&](zel::db::Transaction& tr) {
                ProvvigioneListinoCategoria(tr, cat, id, zel::Currency::FromInt(pl));
            }))
            break;
    }
    listini_.First();
}

void TFProvvigioniArticoli::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
