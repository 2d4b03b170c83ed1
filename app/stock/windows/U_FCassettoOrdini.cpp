/*
 * Edits the document names of supplier orders in a grid over an in-memory dataset, and picks the
 * price list for new order lines. Carica copies the database rows into nomi_, and the dataset's
 * event handlers, set in the constructor, write the user's changes back, each in its own
 * transaction. The buttons merely post, cancel, append or delete on nomi_. Cambia marks changes
 * made by the code itself, so that most handlers skip them, and ricarica_ asks for a full reload
 * once the current row has been posted.
 */
#include "app/stock/windows/U_FCassettoOrdini.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/core/ScopeGuard.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_FCassettoOrdini)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// The comma operator drops the result of the registration and yields true, so that the class is
// registered while this constant is initialised.
const bool registrata = (RegisterWindowClass(&TFCassettoOrdini::Classe), true);
}  // namespace

const TWindowClass& TFCassettoOrdini::Classe() {
    using T = TFCassettoOrdini;
    // The lambda fills the description once, on the first call, and later calls return the same
    // object.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoOrdini", zel::forms::U_FCassettoOrdini, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("NomeDocumentoClick", &T::NomeDocumentoClick)
            .On("VarieClick", &T::VarieClick).On("ListinoChange", &T::ListinoChange)
            .On("AggiungiClick", &T::AggiungiClick).On("EliminaClick", &T::EliminaClick)
            .On("ConfermaClick", &T::ConfermaClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("BtnNomeDocumento", &T::BtnNomeDocumento).Component("BtnVarie", &T::BtnVarie)
            .Component("PanelNomeDocumento", &T::PanelNomeDocumento).Component("PanelVarie", &T::PanelVarie)
            .Component("DsNomeDocumenti", &T::DsNomeDocumenti).Component("NomeDocumenti", &T::NomeDocumenti)
            .Component("cListino", &T::cListino).Component("BtnAggiungi", &T::BtnAggiungi)
            .Component("BtnElimina", &T::BtnElimina).Component("BtnConferma", &T::BtnConferma)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFCassettoOrdini::TFCassettoOrdini(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      nomi_(zel::db::Dataset::CreateInMemory({{"ID_NOMEDOC", FieldType::Integer},
                                              {"PRE", FieldType::Integer},
                                              {"NOMEDOC", FieldType::String, 20},
                                              {"REPORT", FieldType::String, 300},
                                              {"ID_NUM", FieldType::Integer},
                                              {"NOME", FieldType::String, 20},
                                              {"ProsNum", FieldType::Integer},
                                              {"TipoDoc", FieldType::String, 20}})) {
    (void)registrata;
    // The component pointers are null until LoadForm has run, so everything below depends on this
    // call coming first.
    LoadForm(*this, Classe());
    DsNomeDocumenti->SetDataSet(&nomi_);
    TDBGrid& g = *NomeDocumenti;
    g.AddColumn("PRE", "Predefinito", 70);
    g.AddColumn("NOMEDOC", "Nome documento", 160);
    g.AddColumn("REPORT", "Report", 160);
    g.AddColumn("ID_NUM", "Serie numerica", 140);
    g.AddColumn("ProsNum", "Prossimo numero", 90);
    g.AddColumn("TipoDoc", "", 110);
    for (int i = 0; i < g.ColumnCount(); ++i) {
        const std::string& c = g.Columns(i).FieldName;
        g.Columns(i).ReadOnly = c == "NOME" || c == "TipoDoc";
    }
    nomi_.OnNewRecord = [this](zel::db::Dataset& d) {
        // The earlier value is put back rather than plain false, so a row begun while Cambia is
        // already true does not end that state too soon.
        const bool prima = Cambia;
        Cambia = true;
        zel::ScopeGuard fine([this, prima] { Cambia = prima; });
        d.FieldByName("PRE").SetValue(0);
        d.FieldByName("TipoDoc").SetValue(std::string("Ordine fornitore"));
    };
    nomi_.FieldByName("PRE").SetOnChange([this](zel::db::Field f) {
        // The tick is just remembered here and applied in BeforePost, because a new row has no key
        // to store as the default until it has been saved.
        if (!Cambia) predefinito_ = !f.IsNull() && f.AsInteger() != 0;
    });
    nomi_.FieldByName("ID_NUM").SetOnChange([this](zel::db::Field f) {
        if (Cambia) return;
        const int id = f.IsNull() ? 0 : f.AsInteger();
        // Cambia keeps the ProsNum handler quiet while the number is filled in; otherwise choosing
        // a series would write that series' own number back to the database. For example, picking
        // a series whose NUM is 41 shows 41 and writes nothing. Both cells stay empty if no series
        // has the chosen ID_NUM.
        Cambia = true;
        zel::ScopeGuard fine([this] { Cambia = false; });
        nomi_.FieldByName("NOME").Clear();
        nomi_.FieldByName("ProsNum").Clear();
        for (const TNumerazioneOrdine& n : numerazioni_)
            if (n.ID_NUM == id) {
                nomi_.FieldByName("NOME").SetValue(n.NOME);
                nomi_.FieldByName("ProsNum").SetValue(n.NUM);
            }
    });
    // The next number is the numbering's, written at once for every name using it.
    nomi_.FieldByName("ProsNum").SetOnChange([this](zel::db::Field f) {
        if (Cambia || f.IsNull()) return;
        const zel::db::Field num = nomi_.FieldByName("ID_NUM");
        // A number belongs to a series, so without one there is nothing to write it to.
        if (num.IsNull() || num.AsInteger() <= 0) return;
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { ImpostaProssimoNumero(tr, num.AsInteger(), f.AsInteger()); });
        // Other rows may show the same series, but Carica empties the dataset and cannot run while
        // this row is being edited, so the reload waits for AfterPost.
        ricarica_ = true;
    });
    // Saves the row before the dataset accepts it. Null cells become 0 or an empty string. If the
    // save throws, the rest of this handler is skipped, and ConfermaClick shows the message.
    nomi_.BeforePost = [this](zel::db::Dataset& d) {
        if (Cambia) return;
        TNomeDocOrdine n;
        const auto intero = [&d](const char* c) { return d.FieldByName(c).IsNull() ? 0 : d.FieldByName(c).AsInteger(); };
        const auto testo = [&d](const char* c) { return d.FieldByName(c).IsNull() ? std::string() : d.FieldByName(c).AsString(); };
        n.ID_NOMEDOC = intero("ID_NOMEDOC");
        n.NOMEDOC = testo("NOMEDOC");
        n.REPORT = testo("REPORT");
        n.ID_NUM = intero("ID_NUM");
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaNomeDocOrdine(tr, n); });
        Cambia = true;
        zel::ScopeGuard fine([this] { Cambia = false; });
        // The key is taken from n after the save, so that later edits and the deletion of this row
        // address the stored record.
        d.FieldByName("ID_NOMEDOC").SetValue(n.ID_NOMEDOC);
        if (predefinito_) {
            // The default name is a single setting, not a flag on each record, so the PRE cells of
            // the other rows are brought up to date by the reload.
            if (TVariabiliDB* v = VarDB()) v->SetDOC_FOR(n.ID_NOMEDOC);
            ricarica_ = true;
        }
        predefinito_ = false;
    };
    nomi_.AfterPost = [this](zel::db::Dataset&) {
        if (!ricarica_ || Cambia) return;
        // Cleared before Carica, so that one request leads to one reload.
        ricarica_ = false;
        Carica();
    };
    nomi_.BeforeDelete = [this](zel::db::Dataset& d) {
        const zel::db::Field id = d.FieldByName("ID_NOMEDOC");
        // A row without a key was never stored, so there is nothing to delete in the database.
        if (id.IsNull() || id.AsInteger() <= 0) return;
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { CancellaNomeDocOrdine(tr, id.AsInteger()); });
    };
}

TFCassettoOrdini::~TFCassettoOrdini() {
    // nomi_ is a member and is destroyed before the TShapedForm base, so the data source must let
    // go of it first.
    if (DsNomeDocumenti) DsNomeDocumenti->SetDataSet(nullptr);
}

// Reloads the names and the series together, because each row takes its NOME from numerazioni_.
// Cambia stays true until the function is left, by an exception too.
void TFCassettoOrdini::Carica() {
    Cambia = true;
    zel::ScopeGuard fine([this] { Cambia = false; });
    const int doc = VarDB() ? VarDB()->DOC_FOR() : 0;
    std::vector<TNomeDocOrdine> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        v = NomiDocOrdine(tr, doc);
        numerazioni_ = NumerazioniOrdine(tr);
    });
    const int prima = nomi_.RecNo();
    nomi_.EmptyDataSet();
    for (const TNomeDocOrdine& n : v) {
        std::string nome;
        for (const TNumerazioneOrdine& k : numerazioni_)
            if (k.ID_NUM == n.ID_NUM) nome = k.NOME;
        // A missing series is loaded as null rather than 0, and the ID_NUM handler and BeforePost
        // turn null back into 0.
        nomi_.LoadRow({n.ID_NOMEDOC, n.PRE ? 1 : 0, n.NOMEDOC, n.REPORT,
                       n.ID_NUM > 0 ? zel::db::Value(n.ID_NUM) : zel::db::Value(), nome, n.ProsNum,
                       std::string("Ordine fornitore")});
    }
    // The cursor returns to the same position, not to the same record. If it stood on row 5 and 4
    // rows remain, it goes to the first.
    if (prima > 0 && prima <= nomi_.RecordCount()) nomi_.SetRecNo(prima);
    else nomi_.First();
}

// Carica must precede EditoriColonne, which builds the series editor from numerazioni_. Carica
// also leaves Cambia false, so it is set again here to stop ListinoChange from storing a selection
// made by the code.
void TFCassettoOrdini::FormShow() {
    NomeDocumentoClick();
    Carica();
    if (TModuloReport* m = ModuloReport(); m && m->RepView) report_ = ReportOrdineFornitore(m->RepView->ReportDir());
    EditoriColonne();
    Cambia = true;
    zel::ScopeGuard fine([this] { Cambia = false; });
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { listini_ = ListiniFornitore(tr); });
    cListino->Items().Clear();
    // If the stored price list is not among those read, the first one is shown, and nothing is
    // written until the user chooses.
    int scelto = 0;
    const int attuale = VarDB() ? VarDB()->ListinoFornitore() : 0;
    for (std::size_t i = 0; i < listini_.size(); ++i) {
        cListino->Items().Add(listini_[i].second);
        if (listini_[i].first == attuale) scelto = static_cast<int>(i);
    }
    cListino->SetItemIndex(scelto);
}

// "Report" from the templates of the folder, "Serie numerica" by the numbering's name.
void TFCassettoOrdini::EditoriColonne() {
    // The editors are created once with the form as owner, and later calls just refill them.
    if (!reportEd_) reportEd_ = new TEditRepositoryComboBoxItem(this);
    if (!serieEd_) serieEd_ = new TEditRepositoryImageComboBoxItem(this);
    reportEd_->Items.Clear();
    for (const std::string& r : report_) reportEd_->Items.Add(r);
    serieEd_->Values.Clear();
    // Each entry pairs the key with its text, such as "3=A" for ID_NUM 3 and NOME "A", so the cell
    // keeps the number while the user sees the name.
    for (const TNumerazioneOrdine& n : numerazioni_) serieEd_->Values.Add(std::to_string(n.ID_NUM) + "=" + n.NOME);
    for (int k = 0; k < NomeDocumenti->ColumnCount(); ++k) {
        TColumn& c = NomeDocumenti->Columns(k);
        if (c.FieldName == "REPORT") c.RepositoryItem = reportEd_;
        else if (c.FieldName == "ID_NUM") c.RepositoryItem = serieEd_;
    }
    NomeDocumenti->ColumnsChanged();
}

void TFCassettoOrdini::NomeDocumentoClick() {
    PanelNomeDocumento->SetVisible(true);
    PanelVarie->SetVisible(false);
}

void TFCassettoOrdini::VarieClick() {
    PanelNomeDocumento->SetVisible(false);
    PanelVarie->SetVisible(true);
}

void TFCassettoOrdini::ListinoChange() {
    if (Cambia) return;
    const int i = cListino->ItemIndex();
    // The combo box was filled from listini_ in the same order, so its index selects the pair
    // whose first member is the list's key.
    if (i < 0 || static_cast<std::size_t>(i) >= listini_.size()) return;
    if (TVariabiliDB* v = VarDB()) v->SetListinoFornitore(listini_[static_cast<std::size_t>(i)].first);
}

void TFCassettoOrdini::AggiungiClick() {
    ConfermaClick();
    // If the pending row could not be posted, the dataset is not back in Browse and no new row is
    // begun, so the user can still correct the first one.
    if (nomi_.State() == zel::db::DataSetState::Browse) nomi_.Append();
}

void TFCassettoOrdini::EliminaClick() {
    if (nomi_.IsEmpty()) return;
    if (nomi_.State() != zel::db::DataSetState::Browse) nomi_.Cancel();
    // Tested again because cancelling a new row may have removed the only one there was.
    if (nomi_.IsEmpty()) return;
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare la riga selezionata?")) return;
    try {
        // BeforeDelete deletes the stored record first, and an exception from it ends up in the
        // handler below.
        nomi_.Delete();
    } catch (const std::exception& e) {
        // A name still used by orders stays.
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

void TFCassettoOrdini::ConfermaClick() {
    if (nomi_.State() == zel::db::DataSetState::Browse) return;
    try {
        nomi_.Post();
    } catch (const std::exception& e) {
        if (amb_.Record.Avviso) amb_.Record.Avviso(e.what());
    }
}

void TFCassettoOrdini::AnnullaClick() {
    if (nomi_.State() != zel::db::DataSetState::Browse) nomi_.Cancel();
}

void TFCassettoOrdini::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
