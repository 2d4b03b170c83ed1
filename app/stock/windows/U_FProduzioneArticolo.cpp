// Producing one item from its bill: the item, the quantity, the serial numbers, the batches consumed.
#include "app/stock/windows/U_FProduzione.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/windows/internal/Produzione.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

// Turns the bill of one chosen item into rows of the production order that is open in the other
// window. Choosing the item or leaving the quantity rebuilds everything derived from those two:
// the component tree, its total, the proposed unit cost and the proposed serials. The check boxes
// decide which batch fields count and are kept as company settings. Producing gathers the fields
// into one request, checks the serials when they are in use, gets the order to write under, writes
// in one unit of work and has the order window show the result.
ZEL_FORM(U_FProduzioneArticolo)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

using namespace produzione;

// Built once, at the first call, and shared by later windows. Handlers and controls are tied to
// the members by the strings given here, so a renamed control or event has to be renamed here as
// well.
const TWindowClass& TFProduzioneArticolo::Classe() {
    using T = TFProduzioneArticolo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProduzioneArticolo", zel::forms::U_FProduzioneArticolo, "TShapedForm");
        c.On("QuantitaExit", &T::QuantitaExit).On("ScaricaLottiClick", &T::ScaricaLottiClick)
            .On("ProduciClick", &T::ProduciClick).On("AbilitaClick", &T::AbilitaClick).On("ValidaClick", &T::ValidaClick);
        c.Component("chkLotto", &T::chkLotto).Component("chkData", &T::chkData).Component("chkAltro", &T::chkAltro)
            .Component("chkSeriali", &T::chkSeriali).Component("DsSeriali", &T::DsSeriali)
            .Component("GrigliaSeriali", &T::GrigliaSeriali);
        c.Component("DsScelta", &T::DsScelta).Component("Articolo", &T::Articolo).Component("Quantita", &T::Quantita)
            .Component("Prezzo", &T::Prezzo).Component("LOTTO", &T::LOTTO).Component("ALTRO", &T::ALTRO)
            .Component("DATA", &T::DATA).Component("ScaricaLotti", &T::ScaricaLotti).Component("Albero", &T::Albero)
            .Component("TOTALE", &T::TOTALE).Component("BtnProduci", &T::BtnProduci);
        return c;
    }();
    return c;
}

TFProduzioneArticolo::TFProduzioneArticolo(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scelta_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})),
      dsSeriali_(zel::db::FieldDefs{{"NSERIE", zel::db::FieldType::String, 20},
                                    {"OK", zel::db::FieldType::String, 2},
                                    {"N", zel::db::FieldType::Integer}}) {
    (void)registrate;
    // The control pointers are null until the layout is loaded, so nothing that touches a control
    // may come before this.
    LoadForm(*this, Classe());
    // The chooser needs one record to hold the item. It is left in insert state, which is why
    // ScegliArticolo calls Edit only when the dataset is in browse state.
    scelta_.Append();
    DsScelta->SetDataSet(&scelta_);
    DsSeriali->SetDataSet(&dsSeriali_);
    GrigliaSeriali->AddColumn("NSERIE", "N° Serie", 150);
    GrigliaSeriali->AddColumn("OK", "", 30).ReadOnly = true;
    GrigliaSeriali->AddColumn("N", "", 60).ReadOnly = true;
    if (TFComuniForm* c = FComuni()) Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    // Runs when the item search writes its key. Values written by the window itself are kept out
    // by carica_.
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && !f.IsNull()) ScegliArticolo(f.AsInteger());
    });
    Albero->Columns() = {{"Articolo", 220}, {"Q.tà", 60}, {"Prezzo", 60}, {"Totale", 70},
                         {"Giacenza", 60}, {"Tipo", 40}, {"Ord. Cli", 60}};
    Albero->ColumnsChanged();
    DATA->Clear();
    {
        // Filling the boxes must not count as clicks: AbilitaClick and ScaricaLottiClick would
        // write the settings straight back.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
        ScaricaLotti->SetChecked(v && v->Produzione_ScaricaLotti() == 1);
        // Without settings the three batch fields start enabled, while serials and the use of
        // batches start off.
        chkLotto->SetChecked(!v || v->Produzione_Lotto() == 1);
        chkData->SetChecked(!v || v->Produzione_Data() == 1);
        chkAltro->SetChecked(!v || v->Produzione_Altro() == 1);
        chkSeriali->SetChecked(v && v->Produzione_NSerie() == 1);
    }
    LOTTO->SetEnabled(chkLotto->Checked());
    DATA->SetEnabled(chkData->Checked());
    ALTRO->SetEnabled(chkAltro->Checked());
    GrigliaSeriali->SetEnabled(chkSeriali->Checked());
}

// Applies all four boxes whichever was clicked, so the fields and the stored settings agree with
// what is ticked.
void TFProduzioneArticolo::AbilitaClick() {
    if (carica_) return;
    LOTTO->SetEnabled(chkLotto->Checked());
    DATA->SetEnabled(chkData->Checked());
    ALTRO->SetEnabled(chkAltro->Checked());
    GrigliaSeriali->SetEnabled(chkSeriali->Checked());
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        v->SetProduzione_Lotto(chkLotto->Checked() ? 1 : 0);
        v->SetProduzione_Data(chkData->Checked() ? 1 : 0);
        v->SetProduzione_Altro(chkAltro->Checked() ? 1 : 0);
        v->SetProduzione_NSerie(chkSeriali->Checked() ? 1 : 0);
    }
    MostraSeriali();
}

// Fills the vector and the grid in the same order, one row for one serial. LeggiSeriali and
// ValidaSeriali pair them by position and depend on this. With the box off or no item chosen both
// end up empty.
void TFProduzioneArticolo::MostraSeriali() {
    seriali_.clear();
    if (chkSeriali->Checked() && articolo_ > 0)
        Lettura(amb_.Record.Connessione(),
                [&](zel::db::Transaction& tr) { seriali_ = SerialiProduzione(tr, articolo_, quantita_); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    dsSeriali_.EmptyDataSet();
    for (const TSerialeProduzione& s : seriali_) {
        dsSeriali_.Append();
        dsSeriali_.FieldByName("NSERIE").SetValue(s.NSERIE);
        dsSeriali_.FieldByName("OK").SetValue(s.OK ? "OK" : "");
        dsSeriali_.FieldByName("N").SetValue(s.N);
        dsSeriali_.Post();
    }
    dsSeriali_.First();
}

void TFProduzioneArticolo::LeggiSeriali() {
    // A serial still being typed is posted first, otherwise the loop would not find it in the row.
    if (dsSeriali_.State() != zel::db::DataSetState::Browse) dsSeriali_.Post();
    int i = 0;
    for (dsSeriali_.First(); !dsSeriali_.Eof() && static_cast<std::size_t>(i) < seriali_.size(); dsSeriali_.Next(), ++i) {
        TSerialeProduzione& s = seriali_[static_cast<std::size_t>(i)];
        // A serial already accepted keeps its value, whatever its cell says now.
        if (s.OK) continue;
        const std::string typed = zel::Trim(dsSeriali_.FieldByName("NSERIE").AsString());
        if (typed != s.NSERIE) {
            s.NSERIE = typed;
            s.N = 0;  // typed by the user: the series does not follow it
        }
    }
}

// Collects the fields into r; false means that the price text could not be read. An empty price is
// no error and leaves r.PREZZO at its initial value. A field whose box is off is passed as empty
// even if text is still in it.
bool TFProduzioneArticolo::Richiesta(TRichiestaProduzione& r) {
    r.ID_AAA = articolo_;
    r.Q = quantita_;
    if (!zel::Trim(Prezzo->Text()).empty() && !ImportoDaCasella(*Prezzo, r.PREZZO)) return false;
    r.LOTTO = chkLotto->Checked() ? zel::Trim(LOTTO->Text()) : std::string();
    r.ALTRO = chkAltro->Checked() ? zel::Trim(ALTRO->Text()) : std::string();
    if (chkData->Checked()) r.DATA = DATA->NullableDate();
    r.ScaricaLotti = ScaricaLotti->Checked();
    return true;
}

bool TFProduzioneArticolo::ValidaSeriali() {
    if (!chkSeriali->Checked()) return true;
    TRichiestaProduzione r;
    if (!Richiesta(r)) return false;
    LeggiSeriali();
    bool ok = false;
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // function that does the check. The outcome comes back in the OK mark of each serial.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ok = zelvora::ValidaSeriali(tr, r, seriali_); });
    carica_ = true;
    {
        zel::ScopeGuard fine([this] { carica_ = false; });
        int i = 0;
        for (dsSeriali_.First(); !dsSeriali_.Eof() && static_cast<std::size_t>(i) < seriali_.size(); dsSeriali_.Next(), ++i) {
            // Only the mark is rewritten, row by row, so the serials stay as they were read from
            // the grid.
            dsSeriali_.Edit();
            dsSeriali_.FieldByName("OK").SetValue(seriali_[static_cast<std::size_t>(i)].OK ? "OK" : "");
            dsSeriali_.Post();
        }
    }
    if (!ok && amb_.Record.Avviso) amb_.Record.Avviso("alcuni seriali sono già stati inseriti");
    return ok;
}

TFProduzioneArticolo::~TFProduzioneArticolo() {
    if (DsScelta) DsScelta->SetDataSet(nullptr);
}

void TFProduzioneArticolo::ScegliArticolo(int ID_AAA) {
    articolo_ = ID_AAA;
    std::string des;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, ID_AAA); });
    {
        // Writing ID_AAA fires the change handler, which would call this method again without end
        // if carica_ were not set.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").SetValue(ID_AAA);
        scelta_.FieldByName("ARTICOLO").SetValue(des);
    }
    Ricostruisci();
}

// An empty box means zero. Text that is not an amount leaves the last good quantity and the tree
// built for it.
void TFProduzioneArticolo::QuantitaExit() {
    Currency q;
    if (zel::Trim(Quantita->Text()).empty()) q = Currency();
    else if (!ImportoDaCasella(*Quantita, q)) return;
    quantita_ = q;
    Ricostruisci();
}

void TFProduzioneArticolo::ScaricaLottiClick() {
    if (carica_) return;
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) v->SetProduzione_ScaricaLotti(ScaricaLotti->Checked() ? 1 : 0);
}

// Reads the bill again for the current item and quantity, then redraws all that depends on them.
// With no item the tree is empty and the total is zero.
void TFProduzioneArticolo::Ricostruisci() {
    nodi_.clear();
    if (articolo_ > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi_ = EsplodiDistinta(tr, articolo_, quantita_); });
    Albero->Clear();
    std::map<int, TTreeListNode*> perId;
    Currency totale;
    for (const TNodoDistinta& n : nodi_) {
        // Each amount is rounded before it is added, so the total is the sum of the amounts shown:
        // 2 at 1.50 and 3 at 0.50 give 3.00 and 1.50, total 4.50.
        const Currency tot = Arrotonda(n.Q * n.PREZZO, 4);
        totale += tot;
        auto it = perId.find(n.ID_PADRE);
        // A node whose parent has not been met yet goes under the root, so parents must come
        // before their children in nodi_.
        TTreeListNode* padre = it == perId.end() ? &Albero->Root() : it->second;
        TTreeListNode* nodo = Albero->Add(padre,
                                          {n.DES, Q4(n.Q), Q4(n.PREZZO), Q4(tot), Q4(n.GIACENZA), std::to_string(n.TIPO),
                                           Q4(n.ORD_CLI)});
        if (NodoCortoProduzione(n)) nodo->TextColor = clRed;
        perId[n.ID] = nodo;
    }
    Albero->FullExpand();
    TOTALE->SetCaption(Q4(totale));
    // When no unit cost can be worked out the price box keeps its text.
    if (auto costo = CostoUnitarioProduzione(nodi_, quantita_, amb_.Decimali)) Prezzo->SetText(costo->ToFixed(amb_.Decimali, ','));
    MostraSeriali();
}

void TFProduzioneArticolo::ProduciClick() {
    QuantitaExit();
    // The rows belong to the order window, so without an open one there is nothing to write to and
    // the click does nothing.
    auto* ordine = dynamic_cast<TFProduzione_nuova*>(IstanzaFinestra("TFProduzione_nuova"));
    if (!ordine) return;
    if (articolo_ <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    TRichiestaProduzione r;
    if (!Richiesta(r)) return;
    const bool conSeriali = chkSeriali->Checked();
    if (conSeriali && !ValidaSeriali()) return;
    // Asked for only after the checks, because this call can store a new order, which a refused
    // request should not cause.
    const int id = ordine->OrdineCorrente();
    if (id <= 0) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            if (conSeriali) ProduciArticoloSeriali(tr, id, r, seriali_);
            else ProduciArticolo(tr, id, r);
        });
    } catch (const zel::db::DbError& e) {
        // On a database error the window stays open with its fields, so the user can try again.
        if (amb_.Record.Avviso) amb_.Record.Avviso(std::string("CARICO post error\r\n") + e.what());
        return;
    }
    ordine->Mostra(id);
    Close();
}

}  // namespace zelvora
