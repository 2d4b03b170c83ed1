/*
 * Maintains bills of materials: a page of the item card, a picker of existing bills, a list of
 * them all and a shortage alert. On the page righe_ and the dataset ds_ hold the same rows in the
 * same order, so a cell edit finds its record through RecNo; the database is written first, then
 * the row, the totals and the item's price follow. The picker hands its choice to the open item
 * card or to the production window. The trees come from flat node lists, linked through a map from
 * node ID to tree node.
 */
#include "app/stock/windows/U_FDistinta.h"

#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/U_Produzione.h"
#include "app/stock/windows/U_FArticoli.h"
#include "app/stock/windows/U_FProduzione.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Menus.h"

ZEL_FORM(U_FAllarmeDistinta)
ZEL_FORM(U_FArticoloDistinta)
ZEL_FORM(U_FArticoliDistintaBase)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrate = (RegisterWindowClass(&TFAllarmeDistinta::Classe), RegisterWindowClass(&TFArticoloDistinta::Classe),
                         RegisterWindowClass(&TFArticoliDistintaBase::Classe), true);

// ID_DIS is the key of the bill's row, ID_AAA that of its component. FIGLI gets no value on
// loading: its column only carries the drop-down with the component's own bill.
zel::db::FieldDefs CampiRighe() {
    return {{"ID_DIS", zel::db::FieldType::Integer},    {"ID_AAA", zel::db::FieldType::Integer},
            {"DES", zel::db::FieldType::String, 80},    {"CODA", zel::db::FieldType::String, 20},
            {"CODN", zel::db::FieldType::String, 20},   {"UM", zel::db::FieldType::String, 10},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4}, {"ACQ", zel::db::FieldType::Numeric, 0, 4},
            {"COSTO", zel::db::FieldType::Numeric, 0, 4}, {"FIGLI", zel::db::FieldType::String, 1}};
}

// Four decimals with a comma: 1.5 gives "1,5000".
std::string Testo4(Currency q) { return q.ToFixed(4, ','); }

// Looks a component up by name and type on the item card. A missing one throws while the page is
// being built, instead of leaving a null pointer to be met later at a click.
template <class T>
T* Trova(TComponent& form, const char* nome) {
    T* c = form.Find<T>(nome);
    if (!c) throw std::logic_error(std::string("U_FArticoli.zfm: manca ") + nome);
    return c;
}
}  // namespace

// ---- The item card's page ---------------------------------------------------------------

TDistBase::TDistBase(TFArticoli& form, const TAmbienteMagazzino& amb)
    : form_(form),
      amb_(amb),
      ds_(CampiRighe()),
      scelta_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 40}})) {
    (void)registrate;
    tipo_ = Trova<TComboBox>(form, "TIPO_DISTINTA");
    dettagl_ = Trova<TCheckBox>(form, "DETTAGL");
    pDettagl_ = Trova<TCheckBox>(form, "P_DETTAGL");
    quan_ = Trova<TEdit>(form, "QuanDistinta");
    griglia_ = Trova<TDBGrid>(form, "GrigliaDistinta");
    albero_ = Trova<TTreeList>(form, "AlberoDistinta");
    totQuan_ = Trova<TLabel>(form, "TotaleQuanDistinta");
    totCosto_ = Trova<TLabel>(form, "TotaleCostoDistinta");
    Trova<TDataSource>(form, "DsDistinta")->SetDataSet(&ds_);
    // The search cell needs a record to write into. This single one is appended here and its
    // fields are cleared after use, so the dataset works as a scratch row and not as a list.
    scelta_.Append();
    Trova<TDataSource>(form, "DsSceltaDistinta")->SetDataSet(&scelta_);
    if (TFComuniForm* c = FComuni()) Trova<TDBPopupEdit>(form, "ArticoloDistinta")->SetRepositoryItem(c->Item("cxPopAAA"));
    // The chosen component shows its description; the row is written by "Aggiungi".
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (carica_ || f.IsNull()) return;
        std::string des;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, f.AsInteger()); });
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        scelta_.FieldByName("ARTICOLO").SetValue(des);
    });

    griglia_->AddColumn("DES", "Articolo", 100);  // the item search in the cell
    griglia_->AddColumn("CODA", "Cod. alfanum.", 50).ReadOnly = true;
    griglia_->AddColumn("UM", "UM", 30).ReadOnly = true;
    griglia_->AddColumn("QUAN", "Q.tà", 50);
    griglia_->AddColumn("ACQ", "Prezzo", 50).ReadOnly = true;
    griglia_->AddColumn("COSTO", "Costo", 50).ReadOnly = true;
    // The row's component with its own bill, dropped down from its cell.
    auto* popFigli = Trova<TEditRepositoryItem>(form, "PopFigli");
    alberoFigli_ = Trova<TTreeList>(form, "AlberoFigli");
    alberoFigli_->Columns() = {{"Articolo", 220}, {"Q.tà", 80}};
    alberoFigli_->ColumnsChanged();
    griglia_->AddColumn("FIGLI", "Figli", 36).RepositoryItem = popFigli;
    // A false result keeps the popup shut, as when no stored row is focused.
    popFigli->OnInitPopup = [this](TObject*, bool& allow) { allow = FigliPopup(); };
    // A quantity typed in its cell is written at once; the item's price follows.
    ds_.FieldByName("QUAN").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        // RecNo counts from 1 and righe_ from 0: record 3 is righe_[2]. A record with no
        // counterpart in righe_ is ignored.
        const int r = ds_.RecNo() - 1;
        if (r < 0 || static_cast<std::size_t>(r) >= righe_.size()) return;
        TRigaDistinta& riga = righe_[static_cast<std::size_t>(r)];
        const Currency q = f.IsNull() ? Currency() : f.AsCurrency();
        // The copy in memory and the totals change only once the database has taken the quantity;
        // a cleared cell is written as zero.
        if (!Scrivi([&](zel::db::Transaction& tr) { CambiaQuantitaComponente(tr, riga.ID_DIS, q); })) return;
        riga.QUAN = q;
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        ds_.FieldByName("COSTO").SetValue(CostoRiga(riga, amb_.Decimali));
        CostoNellArticolo();
    });

    // A component chosen in the row's item cell replaces the stored one at once.
    ds_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        // CambiaComponenteRiga sets this same field again to show what is stored; without the flag
        // that would call it a second time.
        if (!carica_ && !f.IsNull()) CambiaComponenteRiga(f.AsInteger());
    });
    if (TFComuniForm* c = FComuni()) {
        TPannelloRicerca::TOpzioniArticolo opz;
        // The search panel keeps its default quantity decimals when there is no VarDB callback or
        // it returns null.
        if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) opz.DecimaliQuantita = v->DecimaliQuantita();
        ricerca_ = c->RicercaArticolo(&form_, griglia_, "DES", opz);
    }

    albero_->Columns() = {{"Articolo", 240}, {"Q.tà", 80}};
    albero_->ColumnsChanged();

    tipo_->OnChange = [this](TObject*) {
        // Only the item held by the editor changes here, not the database. Index 1 stores 1 and
        // every other index, no selection included, stores 0. The flag keeps Mostra from writing
        // back the values it is just displaying.
        if (!carica_) form_.Editor().Articolo().SetDISTBASE(static_cast<std::int16_t>(tipo_->ItemIndex() == 1 ? 1 : 0));
    };
    dettagl_->OnClick = [this](TObject*) {
        if (!carica_) form_.Editor().Articolo().SetDETTAGL(static_cast<std::int16_t>(dettagl_->Checked() ? 1 : 0));
    };
    pDettagl_->OnClick = [this](TObject*) {
        if (!carica_) form_.Editor().Articolo().SetP_DETTAGL(static_cast<std::int16_t>(pDettagl_->Checked() ? 1 : 0));
    };
    Trova<ZelBitBtn>(form, "BtnAggiungiDistinta")->OnClick = [this](TObject*) { AggiungiClick(); };
    Trova<TMenuItem>(form, "mnuCancellaDistinta")->OnClick = [this](TObject*) { CancellaClick(); };
    Trova<ZelBitBtn>(form, "BtnCopiaDistinta")->OnClick = [this](TObject*) { CopiaClick(); };
    // The two views latch: the one shown stays down.
    vistaTabellare_ = Trova<TSpeedButton>(form, "BtnVistaTabellare");
    vistaAlbero_ = Trova<TSpeedButton>(form, "BtnVistaAlbero");
    vistaTabellare_->OnClick = [this](TObject*) { VistaTabellareClick(); };
    vistaAlbero_->OnClick = [this](TObject*) { VistaAlberoClick(); };
    Trova<TMenuItem>(form, "mnuAggiornaPrezzo")->OnClick = [this](TObject*) {
        if (amb_.Record.Messaggio) amb_.Record.Messaggio("Aggiorno prezzo articolo");
    };
}

void TDistBase::Avvisa(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

// A new item has no key yet and gives 0, which the callers take as "no bill": Carica shows an
// empty grid and the copy does nothing.
int TDistBase::Articolo() const {
    return form_.Editor().IsNuovo() ? 0 : form_.Editor().Articolo().ID_AAA();
}

// The page's writes go through here. A cyclic bill or a database error becomes a notice and a
// false result, and callers must then leave righe_ and the totals alone; other exceptions pass
// through.
bool TDistBase::Scrivi(const std::function<void(zel::db::Transaction&)>& f) {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), f);
        return true;
    } catch (const EDistintaCiclica& e) {
        Avvisa(e.what());
    } catch (const zel::db::DbError& e) {
        Avvisa(e.what());
    }
    return false;
}

void TDistBase::Mostra() {
    const rAAA& a = form_.Editor().Articolo();
    {
        // The block lowers the flag again before Carica, which raises it for itself.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        tipo_->SetItemIndex(a.DISTBASE() == DistintaIndustriale ? 1 : 0);
        dettagl_->SetChecked(a.DETTAGL() == 1);
        pDettagl_->SetChecked(a.P_DETTAGL() == 1);
        scelta_.FieldByName("ID_AAA").Clear();
        scelta_.FieldByName("ARTICOLO").Clear();
    }
    Carica();
    // The tree is refilled only while it is the view on show; VistaAlberoClick fills it when the
    // user switches to it.
    if (albero_->Visible()) MostraAlbero(Articolo());
}

void TDistBase::Carica() {
    // With no saved item the list stays empty, so the grid is emptied and both totals show zero.
    righe_.clear();
    if (const int id = Articolo(); id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { righe_ = RigheDistinta(tr, id); });
    // Must be up before the rows are filled: setting ID_AAA or QUAN runs their change handlers,
    // which would write to the database for each row loaded.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    ds_.EmptyDataSet();
    // The append order has to match righe_, because the handlers turn the record number into an
    // index.
    for (const TRigaDistinta& r : righe_) {
        ds_.Append();
        ds_.FieldByName("ID_DIS").SetValue(r.ID_DIS);
        ds_.FieldByName("ID_AAA").SetValue(r.ID_AAA);
        ds_.FieldByName("DES").SetValue(r.DES);
        ds_.FieldByName("CODA").SetValue(r.CODA);
        ds_.FieldByName("CODN").SetValue(r.CODN);
        ds_.FieldByName("UM").SetValue(r.UM);
        ds_.FieldByName("QUAN").SetValue(r.QUAN);
        ds_.FieldByName("ACQ").SetValue(r.ACQ);
        ds_.FieldByName("COSTO").SetValue(CostoRiga(r, amb_.Decimali));
        ds_.Post();
    }
    ds_.First();
    // The totals are only displayed here. The item's price is left alone, so opening a card does
    // not change it; the edits call CostoNellArticolo for that.
    Currency q;
    for (const TRigaDistinta& r : righe_) q += r.QUAN;
    totQuan_->SetCaption(Testo4(q));
    totCosto_->SetCaption(CostoDistinta(righe_, amb_.Decimali).ToFixed(4, ','));
}

// Recomputes the totals from righe_ and carries the cost into the item's price, so righe_ must be
// up to date before the call. With Decimali at 2, a cost of 12.5 reads "12,5000" in the label and
// "12,50" in the price box.
void TDistBase::CostoNellArticolo() {
    Currency q;
    for (const TRigaDistinta& r : righe_) q += r.QUAN;
    const Currency costo = CostoDistinta(righe_, amb_.Decimali);
    totQuan_->SetCaption(Testo4(q));
    totCosto_->SetCaption(costo.ToFixed(4, ','));
    // Compared as Currency and not as double, so that tiny binary differences do not pass for a
    // new price.
    if (Currency::FromDouble(form_.Editor().Articolo().ACQ()) == costo) return;
    // Saved with the item; its parents follow in the database.
    form_.Editor().Articolo().SetACQ(costo.ToDouble());
    form_.ACQ->SetText(costo.ToFixed(amb_.Decimali, ','));
}

// The checks run from the cheapest on, so that a new item is not saved for a component that would
// then be turned down for a missing choice or an unreadable quantity.
void TDistBase::AggiungiClick() {
    const zel::db::Field scelto = scelta_.FieldByName("ID_AAA");
    if (scelto.IsNull() || scelto.AsInteger() <= 0) {
        Avvisa("scegliere un articolo");
        return;
    }
    Currency q;
    // A blank box leaves q at zero and goes on; text that cannot be read as a number stops here.
    if (!zel::Trim(quan_->Text()).empty() && !ImportoDaCasella(*quan_, q)) return;
    // The rows need the item's key: a new item is saved first.
    if (zel::Trim(form_.DES->Text()).empty()) {
        Avvisa("Prima di inserire la distinta base inserire la descrizione dell'articolo !");
        return;
    }
    if (form_.Editor().IsNuovo()) {
        form_.SalvaClick();
        // SalvaClick's outcome is read from the editor: an item still new after it was not saved,
        // so there is no key to hang the row on.
        if (form_.Editor().IsNuovo()) return;
    }
    // Read after the save, because Articolo() gives 0 for a new item.
    const int padre = Articolo(), componente = scelto.AsInteger();
    if (!Scrivi([&](zel::db::Transaction& tr) { AggiungiComponente(tr, padre, componente, q); })) return;
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        scelta_.FieldByName("ID_AAA").Clear();
        scelta_.FieldByName("ARTICOLO").Clear();
    }
    quan_->SetText("");
    // The reload comes before CostoNellArticolo, which adds up righe_ and would otherwise miss the
    // new component.
    Carica();
    ds_.Last();
    CostoNellArticolo();
}

void TDistBase::CambiaComponenteRiga(int componente) {
    const int r = ds_.RecNo() - 1;
    if (r < 0 || static_cast<std::size_t>(r) >= righe_.size()) return;
    TRigaDistinta& riga = righe_[static_cast<std::size_t>(r)];
    // Choosing the same component again writes nothing, but the code below still restores the
    // row's cells from righe_.
    if (componente > 0 && componente != riga.ID_AAA) {
        std::vector<TRigaDistinta> lette;
        if (Scrivi([&](zel::db::Transaction& tr) {
                CambiaComponente(tr, riga.ID_DIS, componente);
                // Read back in the same unit of work as the change, so description, codes, unit
                // and price of the new component arrive with it. The row is then found by ID_DIS,
                // which identifies it whatever its position.
                lette = RigheDistinta(tr, riga.ID_AAAP);
            }))
            for (const TRigaDistinta& l : lette)
                if (l.ID_DIS == riga.ID_DIS) riga = l;
    }
    // The row shows what is stored: the new component, or the old one when it was refused.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    ds_.FieldByName("ID_AAA").SetValue(riga.ID_AAA);
    ds_.FieldByName("DES").SetValue(riga.DES);
    ds_.FieldByName("CODA").SetValue(riga.CODA);
    ds_.FieldByName("CODN").SetValue(riga.CODN);
    ds_.FieldByName("UM").SetValue(riga.UM);
    ds_.FieldByName("ACQ").SetValue(riga.ACQ);
    ds_.FieldByName("COSTO").SetValue(CostoRiga(riga, amb_.Decimali));
    // The guard lowers the flag if an assignment above throws. On the normal path it is dismissed
    // and the flag lowered by hand, so that CostoNellArticolo runs with change handling active
    // again.
    fine.Dismiss();
    carica_ = false;
    CostoNellArticolo();
}

void TDistBase::CancellaClick() {
    const int r = ds_.RecNo() - 1;
    if (ds_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= righe_.size()) return;
    // The key is taken out first, since Carica empties righe_.
    const int id = righe_[static_cast<std::size_t>(r)].ID_DIS;
    if (!Scrivi([&](zel::db::Transaction& tr) { CancellaComponente(tr, id); })) return;
    Carica();
    CostoNellArticolo();
}

// Called by the picker with the item whose bill is to be copied. Returns the count given by
// CopiaDistinta, or 0 when the card's item is unsaved, no source was chosen or the write was
// refused.
int TDistBase::AccodaDistinta(int sorgente) {
    const int padre = Articolo();
    if (padre <= 0 || sorgente <= 0) return 0;
    int n = 0;
    if (!Scrivi([&](zel::db::Transaction& tr) { n = CopiaDistinta(tr, sorgente, padre); })) return 0;
    Carica();
    CostoNellArticolo();
    return n;
}

// Nothing is read back after ShowModal: on OK the picker itself calls AccodaDistinta on the open
// card. A saved item is required, as the copied rows need its key.
void TDistBase::CopiaClick() {
    if (Articolo() <= 0) return;
    auto* p = dynamic_cast<TFArticoloDistinta*>(CreaFinestraUnaVolta("TFArticoloDistinta"));
    if (!p) return;
    p->Formatta("Articoli");
    p->ShowModal();
}

void TDistBase::VistaTabellareClick() {
    albero_->SetVisible(false);
    griglia_->SetVisible(true);
    vistaTabellare_->SetDown(true);
}

void TDistBase::VistaAlberoClick() { MostraAlbero(Articolo()); }

bool TDistBase::FigliPopup() {
    const int r = ds_.RecNo() - 1;
    if (ds_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= righe_.size()) return false;
    // The tree starts from the row's component, not from the item on the card.
    RiempiAlbero(*alberoFigli_, righe_[static_cast<std::size_t>(r)].ID_AAA);
    return true;
}

void TDistBase::MostraAlbero(int ID_AAA) {
    griglia_->SetVisible(false);
    albero_->SetVisible(true);
    vistaAlbero_->SetDown(true);
    RiempiAlbero(*albero_, ID_AAA);
}

void TDistBase::RiempiAlbero(TTreeList& albero, int ID_AAA) {
    albero.Clear();
    if (ID_AAA <= 0) return;
    std::vector<TNodoAlbero> nodi;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi = AlberoDistinta(tr, ID_AAA); });
    } catch (const zel::db::DbError& e) {
        // After the notice nodi is still empty, so the tree is simply left blank.
        Avvisa(e.what());
    }
    std::map<int, TTreeListNode*> perId;
    for (const TNodoAlbero& n : nodi) {
        // A node whose parent is not in the map goes under the root, so parents must come before
        // their children in the list. With nodes 1 (parent 0) and 2 (parent 1), the first finds no
        // 0 and becomes a top node, the second hangs below it.
        auto it = perId.find(n.ID_P);
        TTreeListNode* padre = it == perId.end() ? &albero.Root() : it->second;
        perId[n.ID] = albero.Add(padre, {n.DES.substr(0, 200), Testo4(n.Q)}, n.ID_AAA);
    }
    albero.FullExpand();
}

// ---- Picker --------------------------------------------------------------------------------

const TWindowClass& TFArticoloDistinta::Classe() {
    using T = TFArticoloDistinta;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoloDistinta", zel::forms::U_FArticoloDistinta, "TShapedForm");
        c.On("ArticoloChange", &T::ArticoloChange).On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Messaggio", &T::Messaggio).Component("Articolo", &T::Articolo).Component("Albero", &T::Albero)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla)
            .Component("LabQuantita", &T::LabQuantita).Component("Quantita", &T::Quantita);
        return c;
    }();
    return c;
}

TFArticoloDistinta::TFArticoloDistinta(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Albero->Columns() = {{"Distinta articolo", 280}, {"Q.tà", 70}, {"Giacenza", 70}};
    Albero->ColumnsChanged();
}

// Must run before each use, as it sets the caller that OkClick acts on and fills padri_. The combo
// box gets its entries in the same order as padri_, because Scelto goes from one to the other by
// index.
void TFArticoloDistinta::Formatta(const std::string& chiamante) {
    chiamante_ = chiamante;
    // The window lives on between uses: the bills are read again each time.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { padri_ = PadriDistinta(tr); });
    Articolo->Items().Clear();
    // The code is added only when there is one: "Tavolo" with code "T1" reads "Tavolo - T1".
    for (const TPadreDistinta& p : padri_) Articolo->Items().Add(p.DES + (p.CODA.empty() ? "" : " - " + p.CODA));
    Albero->Clear();
    // Column 2 is the stock, of no use when a bill is only being copied.
    Albero->Columns()[2].Visible = chiamante != "Articoli";
    Albero->ColumnsChanged();
    LabQuantita->SetVisible(chiamante == "Produzione");
    Quantita->SetVisible(chiamante == "Produzione");
    Messaggio->SetCaption(chiamante == "Produzione" ? "Articolo" : "Scegli articolo da cui copiare la distinta base");
}

// Gives 0 when nothing is selected (index -1) or the index lies outside padri_; the callers take 0
// as no choice.
int TFArticoloDistinta::Scelto() const {
    const int i = Articolo->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < padri_.size() ? padri_[static_cast<std::size_t>(i)].ID_AAA : 0;
}

void TFArticoloDistinta::ArticoloChange() {
    Albero->Clear();
    const int id = Scelto();
    if (id <= 0) return;
    std::vector<TNodoAlbero> nodi;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi = AlberoDistinta(tr, id); });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
    // Linked as in RiempiAlbero, parents first, with the stock as a third column.
    std::map<int, TTreeListNode*> perId;
    for (const TNodoAlbero& n : nodi) {
        auto it = perId.find(n.ID_P);
        TTreeListNode* padre = it == perId.end() ? &Albero->Root() : it->second;
        perId[n.ID] = Albero->Add(padre, {n.DES, Testo4(n.Q), Testo4(n.GIACENZA)}, n.ID_AAA);
    }
    Albero->FullExpand();
}

void TFArticoloDistinta::OkArticolo() {
    // Looked up at the click and not kept from the opening; with no item card open, nothing is
    // copied.
    auto* ed = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"));
    if (ed && ed->Distinta()) ed->Distinta()->AccodaDistinta(Scelto());
}

// Preselects an item and a quantity. It searches padri_, so Formatta has to come first; an item
// that has no bill there leaves the selection as it was. The quantity is shown with two decimals:
// 2.5 gives "2,50".
void TFArticoloDistinta::Prepara(int ID_AAA, Currency quantita) {
    for (std::size_t i = 0; i < padri_.size(); ++i)
        if (padri_[i].ID_AAA == ID_AAA) Articolo->SetItemIndex(static_cast<int>(i));
    Quantita->SetText(quantita.ToFixed(2, ','));
    ArticoloChange();
}

// False keeps the picker open: no item chosen, a quantity that is blank, unreadable or not above
// zero, no production window, or a shortage while Bloccante is set.
bool TFArticoloDistinta::OkProduzione() {
    const int id = Scelto();
    Currency q;
    if (id <= 0 || zel::Trim(Quantita->Text()).empty() || !ImportoDaCasella(*Quantita, q) || q <= Currency()) return false;
    auto* w = dynamic_cast<TFProduzione*>(IstanzaFinestra("TFProduzione"));
    if (!w) return false;
    std::vector<TFogliaProduzione> foglie;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { foglie = FoglieProduzione(tr, id, q); });
    const std::vector<std::string> mancanze = MancanzeProduzione(foglie);
    // Shortages are announced one by one even when they do not block; without Bloccante the bill
    // is then applied all the same.
    for (const std::string& m : mancanze)
        if (amb_.Record.Avviso) amb_.Record.Avviso(m);
    if (!mancanze.empty() && Bloccante) return false;
    // foglie is moved away here, so the shortages had to be worked out before.
    w->ApplicaDistinta(id, q, std::move(foglie));
    return true;
}

void TFArticoloDistinta::OkClick() {
    if (chiamante_ == "Articoli") OkArticolo();
    else if (chiamante_ == "Produzione" && !OkProduzione()) return;
    SetModalResult(mrOk);
    Close();
}

void TFArticoloDistinta::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

// ---- List of every bill ---------------------------------------------------------------------

const TWindowClass& TFArticoliDistintaBase::Classe() {
    using T = TFArticoliDistintaBase;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFArticoliDistintaBase", zel::forms::U_FArticoliDistintaBase, "TShapedForm");
        c.Component("Albero", &T::Albero);
        return c;
    }();
    return c;
}

TFArticoliDistintaBase::TFArticoliDistintaBase(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Albero->Columns() = {{"", 56, true, {"<<<"}}, {"Cod. numerico", 100}, {"Cod. alfanum.", 100},
                         {"Descrizione", 280}, {"Giacenza", 80}, {"Tipo distinta", 100}};
    Albero->ColumnsChanged();
    // The button in the first column, marked "<<<", sends the row's item to the item card.
    Albero->OnButtonClick = [this](TObject*, TTreeListNode* n, int, int) { MostraArticolo(n); };
    Carica();
}

void TFArticoliDistintaBase::Carica() {
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { voci_ = ListaDistinte(tr); });
    Albero->Clear();
    std::map<int, TTreeListNode*> perId;
    for (const TVoceDistinte& v : voci_) {
        auto it = perId.find(v.PADRE);
        TTreeListNode* padre = it == perId.end() ? &Albero->Root() : it->second;
        TTreeListNode* n = Albero->Add(padre, {"", v.CODN, v.CODA, v.DES, Testo4(v.GIACENZA), TipoDistinta(v.DISTBASE)},
                                       v.ID_AAA);
        n->ShowButtons = true;
        // Entered under the node's own ID so that later rows can find it as their parent; the
        // item's key travels separately, as the node's data.
        perId[v.ID] = n;
    }
    Albero->FullExpand();
}

void TFArticoliDistintaBase::MostraArticolo(TTreeListNode* n) {
    if (!n || n->Data <= 0) return;
    // Works on an item card already open and does not create one.
    if (auto* ed = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) ed->Mostra(static_cast<int>(n->Data));
}

// ---- Shortage --------------------------------------------------------------------------------

const TWindowClass& TFAllarmeDistinta::Classe() {
    using T = TFAllarmeDistinta;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAllarmeDistinta", zel::forms::U_FAllarmeDistinta, "TShapedForm");
        c.On("ChiudiClick", &T::ChiudiClick).On("TastoGiu", &T::TastoGiu);
        c.Component("Messaggio", &T::Messaggio).Component("Albero", &T::Albero).Component("BtnChiudi", &T::BtnChiudi);
        return c;
    }();
    return c;
}

TFAllarmeDistinta::TFAllarmeDistinta(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    Albero->Columns() = {{"Articolo", 260}, {"Q.tà", 80}, {"Giacenza", 80}};
    Albero->ColumnsChanged();
}

// Explodes the bill for the quantity asked, fills the tree and shows the window only if something
// is short. The tree is completed before ShowModal, which does not return until the window is
// closed.
void TFAllarmeDistinta::VerificaGiacenza(int ID_AAA, long double quantita) {
    const Currency q = Currency::FromDouble(static_cast<double>(quantita));
    // Cleared before the read, so a read that throws does not leave the previous check's alarm
    // standing.
    allarme_ = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nodi_ = EsplodiDistinta(tr, ID_AAA, q); });
    allarme_ = DistintaCorta(nodi_);
    Albero->Clear();
    std::map<int, TTreeListNode*> perId;
    for (const TNodoDistinta& n : nodi_) {
        auto it = perId.find(n.ID_PADRE);
        TTreeListNode* padre = it == perId.end() ? &Albero->Root() : it->second;
        TTreeListNode* nodo = Albero->Add(padre, {n.DES, Testo4(n.Q), Testo4(n.GIACENZA)}, n.Corto ? 1 : 0);
        // Red marks the short nodes themselves, so the user can see at which level of the bill
        // stock is lacking.
        if (n.Corto) nodo->TextColor = clRed;
        perId[n.ID] = nodo;
    }
    Albero->FullExpand();
    if (allarme_)
        ShowModal();
    else
        Close();
}

void TFAllarmeDistinta::ChiudiClick() {
    SetModalResult(mrOk);
    Close();
}

void TFAllarmeDistinta::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) {
        // Zeroing the key marks Escape as handled, so it is not processed further once the window
        // is closing.
        key = 0;
        ChiudiClick();
    }
}

}  // namespace zelvora
