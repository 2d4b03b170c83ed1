/*
 * Applies a percentage to purchase prices or fills one price list from another. The constructor
 * reads price lists, categories and suppliers in one transaction and turns them into in-memory
 * rows and combo boxes, each box paired by position with a vector of ids. Changing a row's
 * percentage or source touches memory only; ApplicaClick then takes the current row, runs it as
 * one transaction and marks it "Fatto". carica_ is true while the window itself fills or marks
 * something, so that the change handlers react to the user alone.
 */
#include "app/stock/windows/U_FAggiornaListini.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/U_ImpostaListini.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FAggiornaListini)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFAggiornaListini::Classe), true);
}

const TWindowClass& TFAggiornaListini::Classe() {
    using T = TFAggiornaListini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAggiornaListini", zel::forms::U_FAggiornaListini, "TShapedForm");
        c.On("SorgenteChange", &T::SorgenteChange).On("ApplicaClick", &T::ApplicaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("Fornitore", &T::Fornitore).Component("Categoria", &T::Categoria)
            .Component("DsListini", &T::DsListini).Component("Griglia", &T::Griglia)
            .Component("Sorgente", &T::Sorgente).Component("BtnApplica", &T::BtnApplica)
            .Component("Progresso", &T::Progresso);
        return c;
    }();
    return c;
}

TFAggiornaListini::TFAggiornaListini(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory({{"ID_LISTINO", FieldType::Integer},
                                               {"LISTINO", FieldType::String, 20},
                                               {"ID_L", FieldType::Integer},
                                               {"A", FieldType::String, 20},
                                               {"Perc", FieldType::Numeric, 0, 4},
                                               {"Applica", FieldType::String, 10}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    std::vector<TNomeListino> nomi;
    std::vector<TNodoCategoria> albero;
    std::vector<std::string> percorsi;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        nomi = NomiListini(tr, true);
        albero = AlberoCategorie(tr);
        // Read inside the same transaction as the tree; percorsi[i] is the path of albero[i], and
        // the loop that fills the box relies on that.
        for (const TNodoCategoria& n : albero) percorsi.push_back(PercorsoCategoria(tr, n.ID_CAT));
        zel::db::Statement st(tr, "Select ID_FOR, RAG From FORN Where Coalesce(D, 0) = 0 Order By RAG, ID_FOR");
        while (st.Next()) {
            fornitori_.push_back(st.GetInt(0));
            Fornitore->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
        }
    });
    // The blank choice goes to the front of both the vector and the box after the query has filled
    // them. Ids 12 and 7 become 0, 12, 7, so index 0 means no supplier filter.
    fornitori_.insert(fornitori_.begin(), 0);
    Fornitore->Items().Insert(0, "");
    Fornitore->SetItemIndex(0);
    categorie_.push_back(0);
    Categoria->Items().Add("");
    for (std::size_t i = 0; i < albero.size(); ++i) {
        categorie_.push_back(albero[i].ID_CAT);
        Categoria->Items().Add(percorsi[i]);
    }
    Categoria->SetItemIndex(0);

    // The purchase price is source 0 and the price lists follow. sorgenti_, nomiSorgenti_ and the
    // entries of the box must keep the same order, because one index serves all three.
    sorgenti_.push_back(SorgenteAcquisto);
    nomiSorgenti_.push_back("P.zzo Acq.");
    for (const TNomeListino& n : nomi) {
        sorgenti_.push_back(n.ID_LISTINO);
        nomiSorgenti_.push_back(n.LISTINO);
    }
    for (const std::string& s : nomiSorgenti_) Sorgente->Items().Add(s);
    // Every list starts from itself; "Acquisto" has no source.
    for (const TNomeListino& n : nomi) righe_.LoadRow({n.ID_LISTINO, n.LISTINO, n.ID_LISTINO, n.LISTINO, zel::Currency(), std::string()});
    // ID_L is null here, so MostraSorgente leaves the source box without a selection on this row.
    righe_.LoadRow({ListinoAcquisto, std::string("Acquisto"), zel::db::Value(), std::string(), zel::Currency(), std::string()});
    righe_.First();
    // Typing a percentage is what arms a row: ApplicaClick ignores a row whose "Applica" field
    // holds anything else.
    righe_.FieldByName("Perc").SetOnChange([this](zel::db::Field) {
        if (!carica_) righe_.FieldByName("Applica").SetValue(std::string("Applica"));
    });
    righe_.AfterScroll = [this](zel::db::Dataset&) { MostraSorgente(); };
    DsListini->SetDataSet(&righe_);
    Griglia->AddColumn("LISTINO", "Aggiorna Listino", 200).ReadOnly = true;
    Griglia->AddColumn("A", "A ", 160).ReadOnly = true;
    Griglia->AddColumn("Perc", "Perc ricarico", 100);
    Griglia->AddColumn("Applica", "Applica", 80).ReadOnly = true;
    MostraSorgente();
    // The member starts true, so nothing written during construction counts as a user's change.
    // From here on the handlers are live.
    carica_ = false;
}

TFAggiornaListini::~TFAggiornaListini() {
    // The row set is a member and is destroyed before the base class part, so the data source is
    // detached first.
    if (DsListini) DsListini->SetDataSet(nullptr);
}

// Selects in the box the source of the current row, or nothing (-1) when the row has none. The
// flag is put back to its earlier value rather than cleared, because the constructor calls this
// while it still has to stay true.
void TFAggiornaListini::MostraSorgente() {
    if (righe_.IsEmpty()) return;
    const zel::db::Field f = righe_.FieldByName("ID_L");
    int indice = -1;
    for (std::size_t i = 0; i < sorgenti_.size(); ++i)
        if (!f.IsNull() && sorgenti_[i] == f.AsInteger()) indice = static_cast<int>(i);
    const bool prima = carica_;
    carica_ = true;
    Sorgente->SetItemIndex(indice);
    carica_ = prima;
}

void TFAggiornaListini::SorgenteChange() {
    const int i = Sorgente->ItemIndex();
    if (carica_ || righe_.IsEmpty() || i < 0 || i >= static_cast<int>(sorgenti_.size())) return;
    // A row already in edit, for example with a percentage just typed, is not opened again; the
    // Post below stores both changes together.
    if (righe_.State() == zel::db::DataSetState::Browse) righe_.Edit();
    righe_.FieldByName("ID_L").SetValue(zel::db::Value(sorgenti_[static_cast<std::size_t>(i)]));
    righe_.FieldByName("A").SetValue(nomiSorgenti_[static_cast<std::size_t>(i)]);
    righe_.Post();
}

void TFAggiornaListini::ApplicaClick() {
    if (righe_.IsEmpty()) return;
    // A percentage still being typed is posted first, so that both the test on the next line and
    // the calculation see it.
    if (righe_.State() != zel::db::DataSetState::Browse) righe_.Post();
    // A row marked "Fatto" does not run a second time until its percentage is changed, which sets
    // "Applica" again.
    if (righe_.FieldByName("Applica").AsString() != "Applica") return;
    const std::string nome = righe_.FieldByName("LISTINO").AsString();
    // When no question callback is set, the update goes ahead without asking.
    if (amb_.Chiedi && !amb_.Chiedi("Aggiornare " + nome + "?")) return;
    const int destinazione = righe_.FieldByName("ID_LISTINO").AsInteger();
    const zel::db::Field fs = righe_.FieldByName("ID_L");
    const int sorgente = fs.IsNull() ? 0 : fs.AsInteger();
    const zel::db::Field fp = righe_.FieldByName("Perc");
    const zel::Currency perc = fp.IsNull() ? zel::Currency() : fp.AsCurrency();
    TFiltroListini filtro;
    // Index 0 is the blank entry and -1 no choice; both leave the filter field as TFiltroListini
    // sets it.
    if (const int i = Fornitore->ItemIndex(); i > 0) filtro.ID_FOR = fornitori_[static_cast<std::size_t>(i)];
    if (const int i = Categoria->ItemIndex(); i > 0) filtro.ID_CAT = categorie_[static_cast<std::size_t>(i)];
    const zel::Currency fattore = FattoreRicarico(perc);
    const auto messaggio = [this](const std::string& t) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio(t);
    };

    // Three conditions together select the purchase price update: a percentage other than zero,
    // the purchase row, and the purchase price as its source. Any other combination goes to
    // RiempiListino.
    if (!perc.IsZero() && destinazione == ListinoAcquisto && sorgente == SorgenteAcquisto) {
        const bool anche = !amb_.Chiedi || amb_.Chiedi("Aggiornare anche i listini");
        try {
            // EAggiornaAcquisto is caught before std::exception because it tells which of the two
            // steps failed; in the opposite order the general handler would take it.
            UnitaDiLavoro(amb_.Record.Connessione(),
                          [&](zel::db::Transaction& tr) { AggiornaAcquisto(tr, fattore, filtro, anche); });
        } catch (const EAggiornaAcquisto& e) {
            // One transaction: neither statement's change is kept.
            MessaggioAttenzione(std::string(e.Listini ? "Errore su aggiornamento Listini !" : "Errore su aggiornamento Acquisto !") +
                                "\n" + e.what());
            // Leaving here skips the "Fatto" mark, so the row stays armed and can be run again.
            return;
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore su aggiornamento Acquisto !\n") + e.what());
            return;
        }
        if (anche) {
            messaggio("Aggiornato acquisto");
            messaggio("Aggiornato listino");
        } else {
            messaggio("Fatto !");
        }
    } else {
        if (perc.IsZero()) messaggio("Clono il listino/prezzo scelto");
        try {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
                // The callback moves the progress bar while the rows are worked through. The bar
                // goes back to 0 after a failure as well as after a success.
                RiempiListino(tr, destinazione, sorgente, fattore, filtro, amb_.Decimali, [this](int pos, int max) {
                    Progresso->SetRange(0, max);
                    Progresso->SetPosition(pos);
                });
            });
        } catch (const std::exception& e) {
            Progresso->SetPosition(0);
            MessaggioAttenzione(std::string("Listino non aggiornato: ") + e.what());
            return;
        }
        Progresso->SetPosition(0);
    }
    // Marks the row as done. A second click stops at the test on "Applica".
    carica_ = true;
    righe_.Edit();
    righe_.FieldByName("Applica").SetValue(std::string("Fatto"));
    righe_.Post();
    carica_ = false;
}

void TFAggiornaListini::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) Close();
}

void TFAggiornaListini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
