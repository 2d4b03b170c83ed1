// The older production window (goods received as produced, their components consumed)
// and its drawer.
#include "app/stock/windows/U_FProduzione.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/U_GestioneLotti.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/internal/Produzione.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"

// Shows one production document at a time and keeps it in memory as an item, a quantity, a batch
// and a list of components; the grid is a view of that list. The whole window turns on corrente_:
// at zero the production is new and nothing is written before it is saved, above zero component
// changes go to the database as they are made. The components come from the bill picker or are
// added by hand. Change handlers drive most steps, so code that fills fields sets carica_ to keep
// them quiet. The small drawer edits three preferences directly in the open window.
ZEL_FORM(U_FProduzioneVecchia)
ZEL_FORM(U_FCassettoProduzione)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

using namespace produzione;

// Ties the names used by the layout to handlers and members. The object is built at the first call
// and reused for later windows.
const TWindowClass& TFProduzione::Classe() {
    using T = TFProduzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFProduzione", zel::forms::U_FProduzioneVecchia, "TShapedForm");
        c.On("SerieClick", &T::SerieClick).Component("BtnSerie", &T::BtnSerie);
        c.On("PrimoClick", &T::PrimoClick).On("PrecClick", &T::PrecClick).On("SuccClick", &T::SuccClick)
            .On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("DistintaClick", &T::DistintaClick)
            .On("StampaClick", &T::StampaClick).On("CassettoClick", &T::CassettoClick).On("FormClose", &T::FormClose);
        c.Component("BtnStampa", &T::BtnStampa).Component("BtnCassetto", &T::BtnCassetto)
            .Component("LabCodice", &T::LabCodice).Component("CodiceArticolo", &T::CodiceArticolo);
        c.Component("LOTTOLOTTO", &T::LOTTOLOTTO).Component("LOTTONSERIE", &T::LOTTONSERIE)
            .Component("LOTTOALTRO", &T::LOTTOALTRO).Component("LOTTODATA", &T::LOTTODATA);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrec", &T::BtnPrec).Component("BtnSucc", &T::BtnSucc)
            .Component("BtnUltimo", &T::BtnUltimo).Component("BtnNuovo", &T::BtnNuovo).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnCancella", &T::BtnCancella).Component("BtnDistinta", &T::BtnDistinta)
            .Component("DATDOC", &T::DATDOC).Component("NOTE", &T::NOTE).Component("DsScelta", &T::DsScelta)
            .Component("DsScaricati", &T::DsScaricati).Component("Articolo", &T::Articolo)
            .Component("Quantita", &T::Quantita).Component("CU", &T::CU).Component("TOT", &T::TOT)
            .Component("GrigliaScaricati", &T::GrigliaScaricati);
        c.On("AggiungiScaricoClick", &T::AggiungiScaricoClick).On("CancellaScaricoClick", &T::CancellaScaricoClick)
            .Component("DsSceltaScarico", &T::DsSceltaScarico).Component("ArticoloScarico", &T::ArticoloScarico)
            .Component("BtnAggiungiScarico", &T::BtnAggiungiScarico).Component("BtnCancellaScarico", &T::BtnCancellaScarico);
        return c;
    }();
    return c;
}

TFProduzione::TFProduzione(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      scelta_(zel::db::Dataset::CreateInMemory({{"ID_AAA", zel::db::FieldType::Integer},
                                                {"ARTICOLO", zel::db::FieldType::String, 80},
                                                {"ID_LOTTO", zel::db::FieldType::Integer},
                                                {"LOTTOLOTTO", zel::db::FieldType::String, 30},
                                                {"LOTTONSERIE", zel::db::FieldType::String, 30},
                                                {"LOTTOALTRO", zel::db::FieldType::String, 30}})),
      scaricati_(zel::db::FieldDefs{{"DES", zel::db::FieldType::String, 80},
                                    {"QUAN", zel::db::FieldType::Numeric, 0, 4},
                                    {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                    {"ID_M", zel::db::FieldType::Integer},
                                    {"PQ", zel::db::FieldType::Numeric, 0, 4},
                                    {"ID_AAA", zel::db::FieldType::Integer},
                                    {"ID_LOTTO", zel::db::FieldType::Integer},
                                    {"CS", zel::db::FieldType::String, 4},
                                    {"LOTTOLOTTO", zel::db::FieldType::String, 30},
                                    {"LOTTODATA", zel::db::FieldType::Date},
                                    {"LOTTONSERIE", zel::db::FieldType::String, 30},
                                    {"LOTTOALTRO", zel::db::FieldType::String, 30}}),
      sceltaScarico_(zel::db::Dataset::CreateInMemory(
          {{"ID_AAA", zel::db::FieldType::Integer}, {"ARTICOLO", zel::db::FieldType::String, 80}})) {
    (void)registrate;
    // Creates the controls behind the member pointers; the datasets and handlers below can be
    // attached only after it.
    LoadForm(*this, Classe());
    scelta_.Append();
    scelta_.Post();  // a stored record: the batch drop-down refuses an empty set
    DsScelta->SetDataSet(&scelta_);
    DsScaricati->SetDataSet(&scaricati_);
    if (TFComuniForm* c = FComuni()) Articolo->SetRepositoryItem(c->Item("cxPopAAA"));
    // Reacts to the item search only. The window also writes this field itself, always with
    // carica_ set.
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (!carica_ && !f.IsNull()) ScegliArticolo(f.AsInteger());
    });
    if (TFComuniForm* c = FComuni()) LOTTOLOTTO->SetRepositoryItem(c->Item("PopLotto"));
    LOTTODATA->Clear();
    // The batch drop-down delivers its choice through this field, and MostraLotto then fills the
    // visible texts.
    scelta_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field f) {
        if (!carica_) MostraLotto(f.IsNull() ? 0 : f.AsInteger());
    });
    // Blanking any of the three lets the batch go, and MostraLotto(0) empties the others too. Any
    // other text typed here has no effect on the batch.
    for (const char* campo : {"LOTTOLOTTO", "LOTTONSERIE", "LOTTOALTRO"})
        scelta_.FieldByName(campo).SetOnChange([this](zel::db::Field f) {
            if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) MostraLotto(0);
        });
    // The date is a plain control and not a field of scelta_, so it needs a handler of its own for
    // the same rule.
    LOTTODATA->OnChange = [this](TObject*) {
        if (!carica_ && LOTTODATA->IsNull()) MostraLotto(0);
    };
    GrigliaScaricati->AddColumn("DES", "Articolo", 320);
    GrigliaScaricati->AddColumn("QUAN", "Quantità", 90);
    GrigliaScaricati->AddColumn("PREZZO", "Prezzo", 90);
    TColumn& m = GrigliaScaricati->AddColumn("ID_M", "Magazzino", 120);
    if (TFComuniForm* c = FComuni()) m.RepositoryItem = c->Lookup("LkMagazzino");
    GrigliaScaricati->AddColumn("PQ", "Costo", 90);
    GrigliaScaricati->AddColumn("LOTTOLOTTO", "Lotto", 90);
    GrigliaScaricati->AddColumn("LOTTODATA", "Lotto data", 80);
    GrigliaScaricati->AddColumn("LOTTONSERIE", "Lotto N°serie", 90);
    GrigliaScaricati->AddColumn("LOTTOALTRO", "Lotto altro", 90);
    for (int i = 0; i < GrigliaScaricati->ColumnCount(); ++i) {
        TColumn& c = GrigliaScaricati->Columns(i);
        // The prefix test leaves the batch columns open along with quantity and price: "LOTTODATA"
        // starts with LOTTO and can be edited, "ID_M" does not and is read-only.
        c.ReadOnly = c.FieldName != "QUAN" && c.FieldName != "PREZZO" && c.FieldName.rfind("LOTTO", 0) != 0;
    }
    LottiScarico = new TFCTRLLotto(this, amb_);
    LottiScarico->SetGriglia(GrigliaScaricati, "CARICO_DET");
    LottiScarico->SetmodalitaDefault(TModalitaLotto::mdPositivi);
    // Each pair joins a grid field to the batch column it stands for; the chooser serves all four.
    for (auto [campo, ordine] : {std::pair{"LOTTOLOTTO", "LOTTO"}, std::pair{"LOTTODATA", "DATA"},
                                 std::pair{"LOTTONSERIE", "NSERIE"}, std::pair{"LOTTOALTRO", "ALTRO"}})
        LottiScarico->ServiColonna(campo, ordine);
    // Both fields share one handler, which reads the whole pair again, so it does not matter which
    // one was typed.
    for (const char* campo : {"QUAN", "PREZZO"})
        scaricati_.FieldByName(campo).SetOnChange([this](zel::db::Field) {
            if (!carica_) ComponenteCambiato();
        });
    scaricati_.FieldByName("ID_LOTTO").SetOnChange([this](zel::db::Field) {
        if (!carica_) LottoComponente();
    });
    // A batch text emptied (or its date) lets the row's batch go.
    for (const char* campo : {"LOTTOLOTTO", "LOTTONSERIE", "LOTTOALTRO", "LOTTODATA"})
        scaricati_.FieldByName(campo).SetOnChange([this](zel::db::Field f) {
            // Clearing the key fires the ID_LOTTO handler above, which drops the batch from the
            // component and blanks the remaining cells.
            if (!carica_ && (f.IsNull() || zel::Trim(f.AsString()).empty())) scaricati_.FieldByName("ID_LOTTO").Clear();
        });
    sceltaScarico_.Append();
    DsSceltaScarico->SetDataSet(&sceltaScarico_);
    if (TFComuniForm* c = FComuni()) ArticoloScarico->SetRepositoryItem(c->Item("cxPopAAA"));
    // Only the description is looked up here. The component itself is created by
    // AggiungiScaricoClick, which reads the key left in this record.
    sceltaScarico_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        if (carica_ || f.IsNull()) return;
        std::string des;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { des = DesArticolo(tr, f.AsInteger()); });
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ARTICOLO").SetValue(des);
    });
    // The columns as the user left them.
    if (amb_.FileGriglie) fileGriglie_ = amb_.FileGriglie();
    // The saved layout is applied after the columns exist, since it works on those of the grid.
    if (!fileGriglie_.empty()) ApriGriglia(*GrigliaScaricati, "gProduzioneScarico", fileGriglie_);
    // The workstation's choice: a short component refuses the production.
    if (FormMain && FormMain->VariabiliINI()) {
        // When the settings are not available the defaults given in the class stay in force.
        const TVariabiliINI& ini = *FormMain->VariabiliINI();
        Bloccante = ini.BloccanteProduzione() == 1;
        CodiceMostrato = ini.CodiceArticoloProduzione() == 1 ? 1 : 0;
        QtaDefault = ini.QtaProduzione();
    }
    MostraCodice();
    // Comes last because it fills the controls and datasets set up above. With no production
    // stored corrente_ is still zero, and the window opens on a new one.
    UltimoClick();
    if (corrente_ <= 0) NuovoClick();
}

// The datasets are members and die before the base class, while the data sources belong to the
// form. Detaching them keeps a source from pointing at a dataset that is gone.
TFProduzione::~TFProduzione() {
    for (TDataSource* d : {DsScelta, DsScaricati, DsSceltaScarico})
        if (d) d->SetDataSet(nullptr);
}

// Reads the list again at each move, so productions added or deleted in the meantime are taken
// into account. The chooser gets the ids and returns one of them, or 0 to stay where it is.
void TFProduzione::Vai(const std::function<int(const std::vector<int>&)>& scegli) {
    std::vector<int> produzioni;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { produzioni = ProduzioniPR(tr); });
    if (const int id = scegli(produzioni); id > 0) Mostra(id);
}

void TFProduzione::PrimoClick() {
    Vai([](const std::vector<int>& v) { return v.empty() ? 0 : v.front(); });
}
// The search needs the ids in ascending order. With 3, 7, 12 and 7 shown it finds 7 and steps back
// to 3. It also works when 7 has just been deleted: it then finds 12 and still steps back to 3.
void TFProduzione::PrecClick() {
    Vai([this](const std::vector<int>& v) {
        const auto i = std::lower_bound(v.begin(), v.end(), corrente_);
        return i == v.begin() ? 0 : *std::prev(i);
    });
}
// Takes the first id greater than the current one, so with 3, 7, 12 and 7 shown it gives 12. From
// a new production, where corrente_ is 0, it goes to the first of the list.
void TFProduzione::SuccClick() {
    Vai([this](const std::vector<int>& v) {
        const auto i = std::upper_bound(v.begin(), v.end(), corrente_);
        return i == v.end() ? 0 : *i;
    });
}
void TFProduzione::UltimoClick() {
    Vai([](const std::vector<int>& v) { return v.empty() ? 0 : v.back(); });
}

void TFProduzione::Mostra(int ID_CARICO) {
    std::optional<TProduzionePR> p;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { p = LeggiProduzionePR(tr, ID_CARICO); });
    // If the production cannot be read the window keeps what it shows, corrente_ included;
    // CancellaClick depends on this to tell whether a move took place.
    if (!p) return;
    corrente_ = p->ID_CARICO;
    articolo_ = p->ID_AAA;
    desArticolo_ = zel::Trim(p->DES);
    // Looks the codes up by articolo_, so it has to follow that assignment.
    LeggiCodici();
    quantita_ = p->QUAN;
    prezzo_ = p->PREZZO;
    magazzino_ = p->ID_M;
    componenti_ = p->Componenti;
    MostraLotto(p->ID_LOTTO);
    DATDOC->SetDate(p->DATDOC);
    NOTE->SetText(p->NOTE);
    Quantita->SetText(quantita_.ToFixed(2, ','));
    {
        // Without the flag, writing ID_AAA would pass for a choice by the user and run
        // ScegliArticolo.
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").SetValue(articolo_);
        scelta_.FieldByName("ARTICOLO").SetValue(desArticolo_);
    }
    // Must come after quantita_ and componenti_ are set, because it also works out the totals from
    // them.
    MostraComponenti();
}

void TFProduzione::SerieClick() {
    // The generator is given the document's id, which a new production does not have yet.
    if (corrente_ <= 0 || articolo_ <= 0) {
        MessaggioAttenzione("Salvare prima la produzione");
        return;
    }
    TSerieProduzione p;
    p.ID_AAA = articolo_;
    p.ID_M = magazzino_;
    p.ID_CARICO = corrente_;
    p.PREZZO = prezzo_;
    p.LOTTO = scelta_.FieldByName("LOTTOLOTTO").AsString();
    p.ALTRO = scelta_.FieldByName("LOTTOALTRO").AsString();
    p.DATA = LOTTODATA->NullableDate();
    ApriGeneraNumeroSerie(p, desArticolo_);
}

// Sets corrente_ to zero, which from here on makes component edits stay in memory, lets the bill
// be opened and makes SalvaClick register a new document.
void TFProduzione::NuovoClick() {
    corrente_ = 0;
    articolo_ = 0;
    desArticolo_.clear();
    // Kept equal to the "1" put in the box below, so the unit cost has a quantity to divide by.
    quantita_ = Currency::FromInt(1);
    componenti_.clear();
    MostraLotto(0);
    DATDOC->SetDate(zel::Date());
    NOTE->SetText("");
    Quantita->SetText("1");
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
        scelta_.FieldByName("ID_AAA").Clear();
        scelta_.FieldByName("ARTICOLO").Clear();
    }
    MostraComponenti();
}

// Redraws the grid from componenti_, one record for one component in the same order.
// RigaComponente relies on that to get from the current record back to the component.
void TFProduzione::MostraComponenti() {
    {
        // The earlier value is restored instead of false, so a caller that is itself filling
        // fields stays protected after the return.
        const bool prima = carica_;
        carica_ = true;
        zel::ScopeGuard fine([this, prima] { carica_ = prima; });
        scaricati_.EmptyDataSet();
        for (std::size_t i = 0; i < componenti_.size(); ++i) {
            const TFogliaProduzione& f = componenti_[i];
            scaricati_.Append();
            scaricati_.FieldByName("DES").SetValue(f.DES);
            // Consumption is shown as negative whatever the sign held in Q, while the cost is
            // positive: 2 pieces at 1.25 show -2 and 2.50.
            scaricati_.FieldByName("QUAN").SetValue(-zel::Abs(f.Q));
            scaricati_.FieldByName("PREZZO").SetValue(f.ACQ);
            scaricati_.FieldByName("ID_M").SetValue(f.ID_M);
            scaricati_.FieldByName("PQ").SetValue(Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali));
            scaricati_.FieldByName("ID_AAA").SetValue(f.ID_AAA);
            scaricati_.FieldByName("CS").SetValue(std::string("PS"));
            // Posted before the batch is shown, because MostraLottoComponente opens the same
            // record again with Edit and posts it itself.
            scaricati_.Post();
            MostraLottoComponente(i);
        }
        scaricati_.First();
    }
    MostraTotali();
}

// Adds the row costs as rounded in the grid, so the total agrees with the column. Rows of 2.50 and
// 1.50 give 4.00, and for a quantity of 4 the unit cost is 1.00. At quantity zero the unit cost is
// left blank, as there is nothing to divide by.
void TFProduzione::MostraTotali() {
    Currency tot;
    for (const TFogliaProduzione& f : componenti_) tot += Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali);
    TOT->SetCaption(tot.ToFixed(amb_.Decimali, ','));
    CU->SetCaption(quantita_.IsZero() ? std::string() : (tot / quantita_).ToFixed(amb_.Decimali, ','));
}

// Record numbers start at 1 and the vector at 0, so record 3 is component 2. An empty grid, or a
// record with no component behind it, gives -1, which callers must check before indexing.
int TFProduzione::RigaComponente() const {
    const int r = scaricati_.RecNo() - 1;
    return scaricati_.IsEmpty() || r < 0 || static_cast<std::size_t>(r) >= componenti_.size() ? -1 : r;
}

// The batch's texts on the current row of the grid, which is row i.
void TFProduzione::MostraLottoComponente(std::size_t i) {
    std::optional<TRigaLotto> l;
    if (const int id = componenti_[i].ID_LOTTO; id > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, id); });
    const bool prima = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, prima] { carica_ = prima; });
    // The record may already be in edit when a batch was picked in its cells; Edit is called only
    // from browse state.
    if (scaricati_.State() == zel::db::DataSetState::Browse) scaricati_.Edit();
    // An empty text is stored as null, so a batch without a serial leaves that cell empty in the
    // database sense.
    auto Testo = [](const std::string& t) { return t.empty() ? zel::db::Value() : zel::db::Value(t); };
    scaricati_.FieldByName("ID_LOTTO").SetValue(l ? zel::db::Value(componenti_[i].ID_LOTTO) : zel::db::Value());
    scaricati_.FieldByName("LOTTOLOTTO").SetValue(Testo(l ? zel::Trim(l->LOTTO) : std::string()));
    scaricati_.FieldByName("LOTTONSERIE").SetValue(Testo(l ? zel::Trim(l->NSERIE) : std::string()));
    scaricati_.FieldByName("LOTTOALTRO").SetValue(Testo(l ? zel::Trim(l->ALTRO) : std::string()));
    scaricati_.FieldByName("LOTTODATA").SetValue(l && l->DATA ? zel::db::Value(*l->DATA) : zel::db::Value());
    scaricati_.Post();
}

// Writes one component of a stored production at once. True also covers a new production, where
// there is nothing to write yet, so callers can take false as a real failure and undo their
// change.
bool TFProduzione::ScriviComponente(std::size_t i) {
    if (corrente_ <= 0) return true;  // a new production is written whole by "Salva"
    const int id = corrente_;
    // Works on a copy: a failed write leaves the vector untouched, and a good one takes over the
    // row as ScriviComponentePR left it.
    TFogliaProduzione f = componenti_[i];
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { ScriviComponentePR(tr, id, f); });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return false;
    }
    componenti_[i] = f;
    return true;
}

// Carries a typed quantity or price from the grid into the component, writes it, and puts the old
// component back if the write fails. An emptied cell counts as zero.
void TFProduzione::ComponenteCambiato() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    auto Letto = [this](const char* campo) {
        const zel::db::Field f = scaricati_.FieldByName(campo);
        return f.IsNull() ? Currency() : f.AsCurrency();
    };
    const TFogliaProduzione prima = componenti_[i];
    // The component keeps the size without the sign, so typing 3 or -3 gives the same consumption
    // and the cell shows -3 in both cases.
    componenti_[i].Q = zel::Abs(Letto("QUAN"));
    componenti_[i].ACQ = Letto("PREZZO");
    if (!ScriviComponente(i)) componenti_[i] = prima;
    // The row shows what is kept: a consumed quantity is negative whatever sign was typed.
    const bool c = carica_;
    carica_ = true;
    // Writing the cells below would fire this same handler again. The guard covers an exception on
    // the way; on the normal path it is dismissed and the flag is restored by hand before the
    // totals.
    zel::ScopeGuard fine([this, c] { carica_ = c; });
    const TFogliaProduzione& f = componenti_[i];
    scaricati_.FieldByName("QUAN").SetValue(-zel::Abs(f.Q));
    scaricati_.FieldByName("PREZZO").SetValue(f.ACQ);
    scaricati_.FieldByName("PQ").SetValue(Arrotonda(zel::Abs(f.ACQ * f.Q), amb_.Decimali));
    fine.Dismiss();
    carica_ = c;
    MostraTotali();
}

// Takes the batch key of the current row into its component, for a batch chosen as well as for one
// let go.
void TFProduzione::LottoComponente() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    const zel::db::Field f = scaricati_.FieldByName("ID_LOTTO");
    const int lotto = f.IsNull() ? 0 : f.AsInteger();
    // An unchanged key is not written again, but the texts are still redrawn below.
    if (lotto != componenti_[i].ID_LOTTO) {
        const int prima = componenti_[i].ID_LOTTO;
        componenti_[i].ID_LOTTO = lotto;
        if (!ScriviComponente(i)) componenti_[i].ID_LOTTO = prima;
    }
    // Runs after a failed write too, and then brings back the texts of the earlier batch.
    MostraLottoComponente(i);
}

void TFProduzione::AggiungiScaricoClick() {
    const zel::db::Field scelto = sceltaScarico_.FieldByName("ID_AAA");
    if (scelto.IsNull() || scelto.AsInteger() <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    TFogliaProduzione f;
    f.ID_AAA = scelto.AsInteger();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES, Coalesce(ACQ, 0), Coalesce(ID_M, 0), Coalesce(GIACENZA, 0) From AAA Where ID_AAA = :A");
        st.Set("A", f.ID_AAA);
        if (!st.Next()) return;
        f.DES = zel::Trim(st.GetString(0));
        // The item's cost is rounded to the decimals in use before it becomes the price of the
        // row.
        f.ACQ = Arrotonda(st.GetCurrency(1), amb_.Decimali);
        f.ID_M = st.GetInt(2);
        f.GIACENZA = st.GetCurrency(3);
    });
    f.Q = Currency::FromInt(QtaDefault);
    // Added first because ScriviComponente works by index; if the write fails it is taken off
    // again, so the list and the grid still match.
    componenti_.push_back(f);
    if (!ScriviComponente(componenti_.size() - 1)) {
        componenti_.pop_back();
        return;
    }
    {
        carica_ = true;
        zel::ScopeGuard fine([this] { carica_ = false; });
        sceltaScarico_.FieldByName("ID_AAA").Clear();
        sceltaScarico_.FieldByName("ARTICOLO").Clear();
    }
    MostraComponenti();
    // Puts the cursor on the new row, where its quantity, price and batch can be edited straight
    // away.
    scaricati_.Last();
}

void TFProduzione::CancellaScaricoClick() {
    const int r = RigaComponente();
    if (r < 0) return;
    const std::size_t i = static_cast<std::size_t>(r);
    // Only a row that has its own key in a stored production needs deleting from the database; the
    // others exist just in memory. If the deletion fails the row stays in the list.
    if (const int id = componenti_[i].ID_CARICO_DET; corrente_ > 0 && id > 0) {
        try {
            UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaComponentePR(tr, id); });
        } catch (const zel::db::DbError& e) {
            if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
            return;
        }
    }
    componenti_.erase(componenti_.begin() + r);
    MostraComponenti();
}

// False only when the text is not an amount. An empty box is accepted and gives zero.
bool TFProduzione::LeggiQuantita(Currency& q) {
    q = Currency();
    return zel::Trim(Quantita->Text()).empty() || ImportoDaCasella(*Quantita, q);
}

// The item is set first because DistintaClick works on articolo_.
void TFProduzione::ScegliArticolo(int ID_AAA) {
    MostraArticolo(ID_AAA);
    if (corrente_ <= 0) DistintaClick();
}

void TFProduzione::MostraArticolo(int ID_AAA) {
    // Compared before articolo_ is overwritten; choosing the same item again keeps its batch.
    if (ID_AAA != articolo_) MostraLotto(0);  // a batch belongs to its item
    articolo_ = ID_AAA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { desArticolo_ = DesArticolo(tr, ID_AAA); });
    LeggiCodici();
    // The key is written back into the field whose change may have started this call, so the
    // handler has to be off.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
    scelta_.FieldByName("ID_AAA").SetValue(ID_AAA);
    scelta_.FieldByName("ARTICOLO").SetValue(desArticolo_);
}

// Makes a batch the one of the produced row, with 0 for none. Saving passes on lotto_, while the
// four fields only display it.
void TFProduzione::MostraLotto(int ID_LOTTO) {
    std::optional<TRigaLotto> l;
    if (ID_LOTTO > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { l = LeggiLotto(tr, ID_LOTTO); });
    // A key for which no batch is found counts as no batch, so lotto_ never holds an id that could
    // not be read.
    lotto_ = l ? ID_LOTTO : 0;
    // Filling and emptying the four must not set each other off.
    const bool prima = carica_;
    carica_ = true;
    zel::ScopeGuard fine([this, prima] { carica_ = prima; });
    if (scelta_.State() == zel::db::DataSetState::Browse) scelta_.Edit();
    auto Testo = [](const std::string& t) { return t.empty() ? zel::db::Value() : zel::db::Value(t); };
    scelta_.FieldByName("ID_LOTTO").SetValue(lotto_ > 0 ? zel::db::Value(lotto_) : zel::db::Value());
    scelta_.FieldByName("LOTTOLOTTO").SetValue(Testo(l ? zel::Trim(l->LOTTO) : std::string()));
    scelta_.FieldByName("LOTTONSERIE").SetValue(Testo(l ? zel::Trim(l->NSERIE) : std::string()));
    scelta_.FieldByName("LOTTOALTRO").SetValue(Testo(l ? zel::Trim(l->ALTRO) : std::string()));
    if (l && l->DATA) LOTTODATA->SetDate(*l->DATA);
    else LOTTODATA->Clear();
}

// Both codes are emptied first, so an item that is missing or not chosen cannot show those of the
// one before.
void TFProduzione::LeggiCodici() {
    codaArticolo_.clear();
    codnArticolo_.clear();
    if (articolo_ > 0)
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select CODA, CODN From AAA Where ID_AAA = :A");
            st.Set("A", articolo_);
            if (!st.Next()) return;
            codaArticolo_ = zel::Trim(st.GetString(0));
            codnArticolo_ = zel::Trim(st.GetString(1));
        });
    MostraCodice();
}

// Uses the codes already in memory, so the drawer can call it on a change of preference without a
// database read.
void TFProduzione::MostraCodice() {
    LabCodice->SetCaption(CodiceMostrato == 1 ? "Cod.Numerico" : "Cod. Alfanumerico");
    CodiceArticolo->SetText(articolo_ > 0 ? (CodiceMostrato == 1 ? codnArticolo_ : codaArticolo_) : std::string());
}

void TFProduzione::CassettoClick() {
    // The drawer refers to this window and changes its members. It is modal and local, so it is
    // gone before this method returns.
    TFCassettoProduzione d(nullptr, *this);
    d.ShowModal();
}

// Preferences changed in the drawer live only in the members until this point; here they reach the
// workstation's settings, together with the grid layout.
void TFProduzione::FormClose(TCloseAction&) {
    SalvaGriglie({{GrigliaScaricati, "gProduzioneScarico"}}, fileGriglie_, amb_);
    if (!FormMain || !FormMain->VariabiliINI()) return;
    TVariabiliINI& ini = *FormMain->VariabiliINI();
    ini.SetBloccanteProduzione(Bloccante ? 1 : 0);
    ini.SetCodiceArticoloProduzione(CodiceMostrato);
    ini.SetQtaProduzione(QtaDefault);
}

const TWindowClass& TFCassettoProduzione::Classe() {
    using T = TFCassettoProduzione;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoProduzione", zel::forms::U_FCassettoProduzione, "TShapedForm");
        c.On("CodiceClick", &T::CodiceClick).On("QuantitaExit", &T::QuantitaExit).On("BloccanteClick", &T::BloccanteClick);
        c.Component("rgCodice", &T::rgCodice).Component("Quantita", &T::Quantita).Component("chkBloccante", &T::chkBloccante);
        return c;
    }();
    return c;
}

// carica_ is true from the start, so filling the controls here cannot write half-loaded values
// back to the window. It is released only after the last one is set.
TFCassettoProduzione::TFCassettoProduzione(TComponent* AOwner, TFProduzione& produzione)
    : TShapedForm(AOwner), produzione_(produzione) {
    (void)registrate;
    LoadForm(*this, Classe());
    rgCodice->SetItemIndex(produzione_.CodiceMostrato);
    Quantita->SetText(std::to_string(produzione_.QtaDefault));
    chkBloccante->SetChecked(produzione_.Bloccante);
    carica_ = false;
}

void TFCassettoProduzione::CodiceClick() {
    if (carica_) return;
    // Any index other than 1, including no selection, means the alphanumeric code.
    produzione_.CodiceMostrato = rgCodice->ItemIndex() == 1 ? 1 : 0;
    produzione_.MostraCodice();
}

void TFCassettoProduzione::QuantitaExit() {
    if (carica_) return;
    // Text that is not a whole number becomes -1 and is refused with the negative ones; zero is
    // accepted. With 1 in force, "abc" gives the warning and puts "1" back, while "5" becomes the
    // new default.
    const int q = zel::StrToIntDef(zel::Trim(Quantita->Text()), -1);
    if (q < 0) {
        if (const auto& avviso = produzione_.Ambiente().Record.Avviso)
            avviso("Valore non valido per Quantità default: " + Quantita->Text());
        Quantita->SetText(std::to_string(produzione_.QtaDefault));
        return;
    }
    produzione_.QtaDefault = q;
}

void TFCassettoProduzione::BloccanteClick() {
    // Takes effect at the next opening of the bill, when DistintaClick copies the value to the
    // picker.
    if (!carica_) produzione_.Bloccante = chkBloccante->Checked();
}

void TFProduzione::StampaClick() {
    ApriStampa("48", "Report Produzione", {"ID_CARICO=" + std::to_string(corrente_)});
}

// Opens the bill picker for a new production only; a stored one keeps its components. It does
// nothing when the item is not chosen, the quantity cannot be read or the item has no usable
// industrial bill.
void TFProduzione::DistintaClick() {
    if (corrente_ > 0 || articolo_ <= 0) return;
    Currency q;
    if (!LeggiQuantita(q)) return;
    bool industriale = false;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select Coalesce(DISTBASE, 0), Coalesce(D, 0) From AAA Where ID_AAA = :A");
        st.Set("A", articolo_);
        industriale = st.Next() && st.GetInt(0) == DistintaIndustriale && st.GetInt(1) == 0;
        // The cursor is closed before HaDistinta uses the same transaction for its own reading.
        st.CloseCursor();
        industriale = industriale && HaDistinta(tr, articolo_);
    });
    if (!industriale) return;
    auto* p = dynamic_cast<TFArticoloDistinta*>(CreaFinestraUnaVolta("TFArticoloDistinta"));
    if (!p) return;
    p->Formatta("Produzione");
    // Handed over before Prepara, so the picker already knows whether short components block when
    // it gets the item and quantity.
    p->Bloccante = Bloccante;
    p->Prepara(articolo_, q);
    p->ShowModal();
}

// Replaces the whole component list, rows added by hand included, and sets the date to today and
// the note to the standard text.
void TFProduzione::ApplicaDistinta(int ID_AAA, Currency q, std::vector<TFogliaProduzione> foglie) {
    // Calls MostraArticolo and not ScegliArticolo, which would open the picker again for a new
    // production.
    if (ID_AAA != articolo_) MostraArticolo(ID_AAA);
    quantita_ = q;
    Quantita->SetText(q.ToFixed(2, ','));
    componenti_ = std::move(foglie);
    DATDOC->SetDate(zel::Date());
    NOTE->SetText(NotaProduzione(q, desArticolo_));
    MostraComponenti();
}

// A stored production gets just its note, date and batch here, since its components are written as
// they change. A new one is registered whole from the fields and the list.
void TFProduzione::SalvaClick() {
    if (corrente_ > 0) {
        const int id = corrente_;
        const std::string nota = NOTE->Text();
        const zel::TDateTime data = DATDOC->Date();
        // Header and batch change in one unit of work, so one is not kept without the other.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            tr.Execute("Update CARICO Set NOTE = :N, DATDOC = :D Where ID_CARICO = :K", {{"N", nota}, {"D", data}, {"K", id}});
            CambiaLottoProduzionePR(tr, id, lotto_);
        });
        return;
    }
    if (articolo_ <= 0) {
        if (amb_.Record.Avviso) amb_.Record.Avviso("scegliere un articolo");
        return;
    }
    Currency q;
    if (!LeggiQuantita(q)) return;
    quantita_ = q;
    int id = 0;
    try {
        // If registering fails corrente_ is still zero and the fields are untouched, so the user
        // can correct them and save again.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            id = RegistraProduzionePR(tr, DATDOC->Date(), articolo_, q, componenti_, NOTE->Text(), lotto_);
        });
    } catch (const zel::db::DbError& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
        return;
    }
    // Reading the document back sets corrente_ and takes over the stored components, so later
    // edits work on their database rows.
    Mostra(id);
}

void TFProduzione::CancellaClick() {
    if (corrente_ <= 0) return;
    // When no question callback is set the deletion goes ahead without asking.
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare la produzione di: " + desArticolo_ + "?")) return;
    const int id = corrente_;
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaProduzionePR(tr, id); });
    PrecClick();
    // corrente_ still holds the deleted id if the move found nothing. Deleting 3 from 3, 7, 12
    // finds nothing before it, so the next step shows 7; deleting the last one left ends in a new
    // production.
    if (corrente_ == id) SuccClick();
    if (corrente_ == id) NuovoClick();
}

}  // namespace zelvora
