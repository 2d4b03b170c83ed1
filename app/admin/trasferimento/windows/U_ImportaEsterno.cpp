/*
 * Shows the documents of another database in a grid, lets the user tick and import them,
 * synchronises the two databases and edits the list of known databases. The window holds no
 * copying logic: clicks go to dm_, and Mostra then rebuilds the two in-memory data sets behind the
 * grids from dm_->Docmast(). Grid rows and that vector share one order, so record n is element n -
 * 1. The combo boxes work likewise, by position in altri_, documenti_ and magazzini_. Without a
 * company database dm_ stays null and the window opens with nothing to work on.
 */
#include "app/admin/trasferimento/windows/U_ImportaEsterno.h"

#include <algorithm>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Forms.h"

ZEL_FORM(U_ImportaEsterno)

namespace zelvora {

using namespace zel::ui;

namespace {

// A static inside a function exists from its first use, whatever the order in which the program's
// files are initialised. It stays empty until RegistraFinestraImportaEsterno fills it.
std::function<TAmbienteRecord()>& Ambiente() {
    static std::function<TAmbienteRecord()> a;
    return a;
}

// Registers the class while the program's static objects are built; the comma expression only
// gives the constant a value.
const bool registrata = (RegisterWindowClass(&TFImportaEsterno::Classe), true);

// Reads key and name pairs, with the key in column 0 and the name in column 1; a NULL name becomes
// an empty string. The order of the query is the order of the combo box, so callers must keep the
// vector as long as the box shows it.
std::vector<std::pair<int, std::string>> Codici(TSQLConnection& dati, const char* sql) {
    std::vector<std::pair<int, std::string>> out;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, sql);
        while (s.Next()) out.emplace_back(s.GetInt(0), s.IsNull(1) ? std::string() : zel::Trim(s.GetString(1)));
    });
    return out;
}

// Entry k of the box is element k of v. With keys 1 and 2 and scelto 2 the index is 1; a key not
// in the list gives -1, nothing selected.
void Riempi(TComboBox* c, const std::vector<std::pair<int, std::string>>& v, int scelto) {
    c->Items().Clear();
    int i = -1;
    for (std::size_t k = 0; k < v.size(); ++k) {
        c->Items().Add(v[k].second);
        if (v[k].first == scelto) i = static_cast<int>(k);
    }
    c->SetItemIndex(i);
}

// The reverse of Riempi: from the selected position back to the key, or 0 when nothing is
// selected.
int Codice(const TComboBox* c, const std::vector<std::pair<int, std::string>>& v) {
    const int i = c->ItemIndex();
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].first : 0;
}

}  // namespace

// The function is kept and called each time a window is created, so each window gets the
// environment of that moment, not the one at registration.
void RegistraFinestraImportaEsterno(std::function<TAmbienteRecord()> ambiente) {
    Ambiente() = std::move(ambiente);
    RegistraFinestra("TFImportaEsterno", [](TComponent* owner) -> TForm* {
        return new TFImportaEsterno(owner, Ambiente() ? Ambiente()() : TAmbienteRecord{});
    });
}

const TWindowClass& TFImportaEsterno::Classe() {
    using T = TFImportaEsterno;
    // Built once, on the first call, and shared by later windows. The names given to On and
    // Component are strings, so the compiler does not check them against the form: renaming a
    // component or handler means changing both.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaEsterno", zel::forms::U_ImportaEsterno, "TShapedForm");
        c.On("cxZelvoraEsternoPropertiesEditValueChanged", &T::cxZelvoraEsternoPropertiesEditValueChanged)
            .On("btnCollegaClick", &T::btnCollegaClick).On("btnImportaClick", &T::btnImportaClick)
            .On("btnSincronizzaClick", &T::btnSincronizzaClick).On("btnNuovoClick", &T::btnNuovoClick)
            .On("btnSalvaClick", &T::btnSalvaClick).On("btnEliminaClick", &T::btnEliminaClick)
            .On("Label7Click", &T::Label7Click).On("tabDocumentiShow", &T::tabDocumentiShow)
            .On("tabImpostazioniShow", &T::tabImpostazioniShow).On("FormShow", &T::FormShow)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("cxZelvoraEsterno", &T::cxZelvoraEsterno).Component("cbDocumento", &T::cbDocumento)
            .Component("cbMagazzino", &T::cbMagazzino).Component("Pagine", &T::Pagine)
            .Component("tabDocumenti", &T::tabDocumenti).Component("tabImpostazioni", &T::tabImpostazioni)
            .Component("DsTeste", &T::DsTeste).Component("DsRighe", &T::DsRighe).Component("cxGDoc", &T::cxGDoc)
            .Component("cxGDet", &T::cxGDet).Component("labDB", &T::labDB).Component("LabSync", &T::LabSync)
            .Component("Label7", &T::Label7).Component("edALIAS", &T::edALIAS).Component("edCOMPUTER", &T::edCOMPUTER)
            .Component("edDB", &T::edDB).Component("btnCollega", &T::btnCollega).Component("btnImporta", &T::btnImporta)
            .Component("btnSincronizza", &T::btnSincronizza).Component("btnNuovo", &T::btnNuovo)
            .Component("btnSalva", &T::btnSalva).Component("btnElimina", &T::btnElimina);
        return c;
    }();
    return c;
}

// The order of the columns declared here is the order in which Mostra and MostraRighe pass their
// values to LoadRow; change them together.
TFImportaEsterno::TFImportaEsterno(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      teste_(zel::db::Dataset::CreateInMemory({{"DOPPIO", zel::db::FieldType::String},
                                               {"NOMEDOC", zel::db::FieldType::String},
                                               {"DATDOC", zel::db::FieldType::String},
                                               {"Numero", zel::db::FieldType::String},
                                               {"CLIENTE", zel::db::FieldType::String},
                                               {"newCLI", zel::db::FieldType::String},
                                               {"IMPORTA", zel::db::FieldType::String}})),
      righe_(zel::db::Dataset::CreateInMemory({{"articolo", zel::db::FieldType::String},
                                               {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                               {"QLORDA", zel::db::FieldType::Numeric, 0, 4},
                                               {"IMPORTA", zel::db::FieldType::String}})) {
    (void)registrata;
    // Must come before any use of Pagine, labDB, the grids and the other components, whose
    // pointers are bound by the loading.
    LoadForm(*this, Classe());
    // Only missing handlers are filled in. Avviso comes first because Messaggio falls back on it.
    if (!amb_.Avviso) amb_.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    if (!amb_.Messaggio) amb_.Messaggio = amb_.Avviso;
    Pagine->SetActivePage(tabDocumenti);
    labDB->SetCaption("");
    DsTeste->SetDataSet(&teste_);
    DsRighe->SetDataSet(&righe_);
    // RecNo counts from 1 and the vector from 0, hence the - 1. The new tick is asked of dm_,
    // which refuses it for a document already imported, and Mostra then shows what was really set.
    cxGDoc->OnCellClick = [this](TColumn& c) {
        const int i = teste_.RecNo() - 1;
        if (c.FieldName != "IMPORTA" || i < 0 || i >= static_cast<int>(dm_->Docmast().size())) return;
        dm_->SpuntaTesta(static_cast<std::size_t>(i), !dm_->Docmast()[static_cast<std::size_t>(i)].IMPORTA);
        Mostra();
    };
    // A click on the column title ticks all documents and the next one clears them; tutte_
    // remembers which comes next.
    cxGDoc->OnTitleClick = [this](TColumn& c) {
        if (c.FieldName != "IMPORTA") return;
        tutte_ = !tutte_;
        dm_->SpuntaTutte(tutte_);
        Mostra();
        if (!teste_.IsEmpty()) teste_.SetRecNo(1);
    };
    // The lines follow the selected head. While Mostra refills the heads carica_ is true, so the
    // lines are not rebuilt for each row loaded.
    teste_.AfterScroll = [this](zel::db::Dataset&) {
        if (!carica_) MostraRighe();
    };
    if (!amb_.Dati) {
        MessaggioAttenzione("Database dell'azienda non collegato");
        return;
    }
    dm_ = std::make_unique<TdmTrasferimentoDati>(amb_);
    try {
        // Both lists are read before CaricaAltri, which ends in MostraAltro and fills the two
        // combo boxes from them.
        documenti_ = Codici(amb_.Connessione(), "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Order By NOMEDOC");
        magazzini_ = Codici(amb_.Connessione(), "Select ID_M, MAGAZZINO From MAGAZZINO Order By ID_M");
        CaricaAltri(0);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Elenco degli Zelvora esterni non letto\n") + e.what());
    }
}

// Members are destroyed before the base class, so the data sets would go while the form's data
// sources still pointed at them; they are detached first, and the scroll handler is removed.
TFImportaEsterno::~TFImportaEsterno() {
    teste_.AfterScroll = nullptr;
    if (DsTeste) DsTeste->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

// Key of the selected SYNC_EXT row; 0 means none, which is also the ID_SYNC_EXT of a row not saved
// yet.
int TFImportaEsterno::Scelto() const {
    const int i = cxZelvoraEsterno->ItemIndex();
    return i >= 0 && i < static_cast<int>(altri_.size()) ? altri_[static_cast<std::size_t>(i)].ID_SYNC_EXT : 0;
}

// Reads the rows again and selects the one with key scegli. If there is none, as with 0, the first
// row is selected; with an empty list nothing is.
void TFImportaEsterno::CaricaAltri(int scegli) {
    altri_ = dm_->Altri();
    cxZelvoraEsterno->Items().Clear();
    int i = altri_.empty() ? -1 : 0;
    for (std::size_t k = 0; k < altri_.size(); ++k) {
        cxZelvoraEsterno->Items().Add(altri_[k].ALIAS);
        if (altri_[k].ID_SYNC_EXT == scegli) i = static_cast<int>(k);
    }
    cxZelvoraEsterno->SetItemIndex(i);
    MostraAltro();
}

// With no row selected the default TAltroZelvora is shown, so a new entry starts with "Az1Dati" as
// its database and both combo boxes empty.
void TFImportaEsterno::MostraAltro() {
    const int id = Scelto();
    TAltroZelvora a;
    for (const TAltroZelvora& x : altri_)
        if (x.ID_SYNC_EXT == id) a = x;
    edALIAS->SetText(a.ALIAS);
    edCOMPUTER->SetText(a.COMPUTER);
    edDB->SetText(a.DB);
    Riempi(cbDocumento, documenti_, a.ID_NOMEDOC);
    Riempi(cbMagazzino, magazzini_, a.ID_M);
    Label7->SetCaption("Data Sync " + (a.DATA_SYNC ? zel::FormatDateTime("dd-mm-yyyy hh:nn:ss", *a.DATA_SYNC) : ""));
}

// Rebuilds the heads and returns to the row the user was on, or to the last one if the list is now
// shorter: from row 5, with 3 rows left, to row 3.
void TFImportaEsterno::Mostra() {
    const int corrente = teste_.IsEmpty() ? 1 : teste_.RecNo();
    carica_ = true;
    teste_.EmptyDataSet();
    for (const TTestaEsterna& t : dm_->Docmast())
        teste_.LoadRow({std::string(t.DOPPIO ? "X" : ""), t.NOMEDOC,
                        t.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *t.DATDOC) : std::string(), t.Numero(), t.CLIENTE,
                        std::string(t.newCLI() ? "X" : ""), std::string(t.IMPORTA ? "X" : "")});
    if (!teste_.IsEmpty()) teste_.SetRecNo(std::min(corrente, teste_.RecordCount()));
    carica_ = false;
    // Called by hand because the scroll events were ignored during the refill.
    MostraRighe();
}

void TFImportaEsterno::MostraRighe() {
    righe_.EmptyDataSet();
    // A RecNo of 0 would wrap round to a huge index; the IsEmpty and size tests below keep it from
    // being used.
    const std::size_t i = static_cast<std::size_t>(teste_.RecNo() - 1);
    if (!teste_.IsEmpty() && i < dm_->Docmast().size())
        for (const TRigaEsterna& r : dm_->Docmast()[i].Righe)
            righe_.LoadRow({r.articolo, r.QUANTITA, r.QLORDA, std::string(r.IMPORTA ? "X" : "")});
    righe_.First();
}

// The work runs in the window's own thread, so messages are processed here to let the caption be
// painted before the next step begins.
void TFImportaEsterno::Stato(TLabel* l, const std::string& t) {
    l->SetCaption(t);
    Application().ProcessMessages();
}

// A connection belongs to the row it was opened for, so choosing another row closes it and the
// user has to connect again.
void TFImportaEsterno::cxZelvoraEsternoPropertiesEditValueChanged() {
    if (!dm_) return;
    dm_->DisconnettiEXT();
    Mostra();
    MostraAltro();
}

void TFImportaEsterno::btnCollegaClick() {
    if (!dm_) return;
    dm_->CollegaZelvora(Scelto());
    // After a new reading the first click on the title must tick, not clear.
    tutte_ = false;
    Mostra();
}

// Two separate transactions: the documents are copied here first, then this database's data goes
// to the other. A failed import stops before the second; a failed synchronisation leaves the
// imported documents in place, and the message says so.
void TFImportaEsterno::btnImportaClick() {
    if (!dm_ || !dm_->Connesso()) {
        MessaggioAttenzione("Zelvora esterno non collegato!");
        return;
    }
    try {
        Stato(labDB, "Importo i documenti");
        dm_->ImportaDocumenti();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Importazione non riuscita: nessun documento è stato copiato.\n") + e.what());
        return;
    }
    try {
        for (const std::string& a : dm_->Sincronizza([this](const std::string& t) { Stato(labDB, t); }))
            MessaggioAttenzione(a);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Documenti importati, ma sincronizzazione non riuscita: lo Zelvora esterno non "
                                        "è stato modificato.\n") +
                            e.what());
        // The documents did arrive, so the list is read again to mark them as imported. SyncData
        // is skipped: the old date stays, and the next run still sends the items changed since
        // then.
        Stato(labDB, "Ricarico i documenti");
        dm_->DDT();
        Mostra();
        return;
    }
    Stato(labDB, "Ricarico i documenti");
    dm_->DDT();
    Mostra();
    Stato(labDB, "Fine");
    // Only after both parts succeeded, because later runs send just the items changed after this
    // date. CaricaAltri then shows the new date and keeps the same row selected.
    dm_->SyncData();
    CaricaAltri(dm_->Corrente().ID_SYNC_EXT);
    cxGDet->Columns(1).Title = "Quantità";
    cxGDet->Columns(2).Visible = false;
    cxGDet->ColumnsChanged();
    MessaggioAttenzione("Fatto !");
}

// The second half of btnImportaClick on its own, with progress shown in LabSync. A failure returns
// before SyncData, so the date does not move.
void TFImportaEsterno::btnSincronizzaClick() {
    if (!dm_ || !dm_->Connesso()) {
        MessaggioAttenzione("Zelvora esterno non collegato!");
        return;
    }
    try {
        for (const std::string& a : dm_->Sincronizza([this](const std::string& t) {
                 Stato(LabSync, t == "Sincronizzo Magazzino" ? std::string("Sincronizzo magazzino") : t);
             }))
            MessaggioAttenzione(a);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Sincronizzazione non riuscita: lo Zelvora esterno non è stato modificato.\n") +
                            e.what());
        return;
    }
    Stato(LabSync, "Fine sincronizzazione");
    dm_->SyncData();
    CaricaAltri(dm_->Corrente().ID_SYNC_EXT);
    MessaggioAttenzione("Fatto !");
}

// Nothing is written yet: with no selection Scelto gives 0, the fields show the defaults, and
// btnSalvaClick then saves a new row.
void TFImportaEsterno::btnNuovoClick() {
    cxZelvoraEsterno->SetItemIndex(-1);
    if (dm_) dm_->DisconnettiEXT();
    Mostra();
    MostraAltro();
}

void TFImportaEsterno::btnSalvaClick() {
    if (!dm_) return;
    TAltroZelvora a;
    a.ID_SYNC_EXT = Scelto();
    // Starts from the stored row so that what the form cannot edit, such as DATA_SYNC, is kept.
    // For a new entry the key is 0, no row matches and the defaults remain.
    for (const TAltroZelvora& x : altri_)
        if (x.ID_SYNC_EXT == a.ID_SYNC_EXT) a = x;
    a.ALIAS = zel::Trim(edALIAS->Text());
    a.COMPUTER = zel::Trim(edCOMPUTER->Text());
    a.DB = zel::Trim(edDB->Text());
    a.ID_NOMEDOC = Codice(cbDocumento, documenti_);
    a.ID_M = Codice(cbMagazzino, magazzini_);
    if (a.DB.empty()) {
        MessaggioAttenzione("Indicare l'archivio dello Zelvora esterno");
        return;
    }
    try {
        // SalvaAltro returns the key, new or old, so the row just saved is the one selected after
        // the reload.
        CaricaAltri(dm_->SalvaAltro(a));
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Zelvora esterno non salvato\n") + e.what());
    }
}

void TFImportaEsterno::btnEliminaClick() {
    if (!dm_ || Scelto() < 1) return;
    try {
        dm_->EliminaAltro(Scelto());
        Mostra();
        CaricaAltri(0);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Zelvora esterno non eliminato\n") + e.what());
    }
}

// Sets the date to now without sending anything: items changed before the click will then count as
// already synchronised.
void TFImportaEsterno::Label7Click() {
    if (!dm_ || !dm_->Connesso()) return;
    dm_->SyncData();
    CaricaAltri(dm_->Corrente().ID_SYNC_EXT);
}

void TFImportaEsterno::tabDocumentiShow() { labDB->SetCaption(""); }
void TFImportaEsterno::tabImpostazioniShow() { LabSync->SetCaption(""); }
void TFImportaEsterno::FormShow() { PosizionaFinestra(*this); }

void TFImportaEsterno::FormKeyDown(Word& key, TShiftState shift) {
    TastiFinestra(*this, nullptr, key, shift);
}

// The connection is closed with the window, and caFree has the form destroyed instead of hidden.
void TFImportaEsterno::FormClose(TCloseAction& Action) {
    if (dm_) dm_->DisconnettiEXT();
    Action = caFree;
}

}  // namespace zelvora
