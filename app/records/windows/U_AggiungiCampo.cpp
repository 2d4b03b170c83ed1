/*
 * Edits the list of additional fields of one table in memory and applies it as a whole. SetTabella
 * picks the table and loads its fields into campi_; new rows and edits stay there until
 * ApplicaClick passes the list to the database. A deletion is different: it reaches the database
 * as soon as it is confirmed. Stato records what happened to a row: 3 for one added here, while 1
 * turns into 2 when the row is edited. The flag carica_ keeps BeforePost from treating the
 * window's own changes as edits.
 */
#include "app/records/windows/U_AggiungiCampo.h"

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"

ZEL_FORM(U_AggiungiCampo)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFAggiungiCampo::Classe), true);
}

const TWindowClass& TFAggiungiCampo::Classe() {
    using T = TFAggiungiCampo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAggiungiCampo", zel::forms::U_AggiungiCampo, "TShapedForm");
        c.On("NuovoClick", &T::NuovoClick).On("TipoChange", &T::TipoChange).On("CancellaClick", &T::CancellaClick)
            .On("ApplicaClick", &T::ApplicaClick).On("FormClose", &T::FormClose);
        c.Component("DsCampi", &T::DsCampi).Component("Griglia", &T::Griglia).Component("cxTipo", &T::cxTipo)
            .Component("BtnNuovo", &T::BtnNuovo).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnApplica", &T::BtnApplica);
        return c;
    }();
    return c;
}

TFAggiungiCampo::TFAggiungiCampo(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      campi_(zel::db::FieldDefs{{"NOME", FieldType::String, 64},
                                {"Etichetta", FieldType::String, 50},
                                {"Tipo", FieldType::String, 30},
                                {"L", FieldType::Integer},
                                {"Stato", FieldType::Integer}}) {
    (void)registrata;
    LoadForm(*this, Classe());
    // Filled in the order of TipiCampoAggiuntivo, because TipoChange uses the index of the chosen
    // line to look up the type there.
    for (const auto& [valore, caption] : TipiCampoAggiuntivo()) cxTipo->Items().Add(caption);
    DsCampi->SetDataSet(&campi_);
    Griglia->AddColumn("NOME", "Nome", 160);
    Griglia->AddColumn("Etichetta", "Etichetta", 200);
    // Read-only in the grid: the type is chosen in cxTipo, so that TipoChange can set a matching
    // length.
    Griglia->AddColumn("Tipo", "Tipo", 110).ReadOnly = true;
    Griglia->AddColumn("L", "Lunghezza", 70);
    Griglia->ColumnsChanged();
    campi_.OnNewRecord = [](zel::db::Dataset& d) {
        d.FieldByName("Stato").SetValue(zel::db::Value(3));
        d.FieldByName("Tipo").SetValue(zel::db::Value(std::string("VARCHAR")));
        d.FieldByName("L").SetValue(zel::db::Value(10));
    };
    campi_.BeforePost = [this](zel::db::Dataset& d) {
        // Rows handled while carica_ is set keep their values; otherwise a row with Stato 1 would
        // be marked as edited.
        if (carica_) return;
        zel::db::Field nome = d.FieldByName("NOME");
        const std::string n = zel::UpperCase(nome.AsString());
        if (n != nome.AsString()) nome.SetValue(zel::db::Value(n));
        // A name typed becomes the label until one is given.
        if (d.FieldByName("Etichetta").AsString().empty()) d.FieldByName("Etichetta").SetValue(zel::db::Value(n));
        zel::db::Field stato = d.FieldByName("Stato");
        // Only 1 moves to 2. A row with Stato 3 stays at 3 however often it is posted, so it is
        // still passed on as new.
        if (stato.AsLargeInt() == 1) stato.SetValue(zel::db::Value(2));
        // Only text has a length.
        if (d.FieldByName("Tipo").AsString() != "VARCHAR") d.FieldByName("L").SetValue(zel::db::Value(0));
    };
}

TFAggiungiCampo::~TFAggiungiCampo() {
    // campi_ is a member and is destroyed after this body, so the data source must let go of it
    // here.
    if (DsCampi) DsCampi->SetDataSet(nullptr);
}

void TFAggiungiCampo::SetTabella(const std::string& tabella) {
    // Asking for the table already shown changes nothing, so rows not yet applied are kept. An
    // unknown name also leaves the window as it was; before a first valid table tab_ is null,
    // which the button handlers check.
    if (tabella == entita_) return;
    const TTabellaAggiuntiva* t = TabellaAggiuntiva(tabella);
    if (!t) return;
    entita_ = tabella;
    tab_ = t;
    SetCaption(t->Caption);
    Carica();
}

void TFAggiungiCampo::Carica() {
    // Replaces the whole list with what the database holds; edits not yet applied are lost.
    carica_ = true;
    campi_.EmptyDataSet();
    for (const TCampoAggiuntivo& c : LeggiCampiAggiuntivi(amb_.Connessione(), *tab_))
        campi_.LoadRow({c.Nome, c.Etichetta, c.Tipo, c.L, c.Stato});
    campi_.First();
    carica_ = false;
}

void TFAggiungiCampo::NuovoClick() {
    if (!tab_) return;
    campi_.Last();
    // The new row gets its starting values from OnNewRecord: Stato 3, VARCHAR, length 10.
    campi_.Append();
}

void TFAggiungiCampo::TipoChange() {
    const int i = cxTipo->ItemIndex();
    if (i < 0 || i >= static_cast<int>(TipiCampoAggiuntivo().size()) || campi_.RecordCount() == 0) return;
    // The type of an existing column stays what the schema says.
    if (campi_.State() == zel::db::DataSetState::Browse && campi_.FieldByName("Stato").AsLargeInt() != 3) return;
    const std::string tipo = TipiCampoAggiuntivo()[static_cast<std::size_t>(i)].first;
    // A row already being edited or inserted goes on as it is; only a row at rest has to be
    // opened.
    if (campi_.State() == zel::db::DataSetState::Browse) campi_.Edit();
    campi_.FieldByName("Tipo").SetValue(zel::db::Value(tipo));
    // The length restarts with each choice: VARCHAR gives 10 even if 40 was typed before, another
    // type gives 0.
    campi_.FieldByName("L").SetValue(zel::db::Value(tipo == "VARCHAR" ? 10 : 0));
    campi_.Post();
}

void TFAggiungiCampo::CancellaClick() {
    if (!tab_ || campi_.RecordCount() == 0) return;
    if (campi_.State() != zel::db::DataSetState::Browse) campi_.Post();
    const std::string nome = campi_.FieldByName("NOME").AsString();
    // The first button, OK, answers 1; any other answer leaves the field alone.
    if (DialogoMessaggio("Attenzione !", "Cancellare il campo: " + nome, 0, "OK", "Annulla") != 1) return;
    try {
        CancellaCampoAggiuntivo(amb_.Connessione(), *tab_, nome);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    carica_ = true;
    campi_.Delete();
    carica_ = false;
}

void TFAggiungiCampo::ApplicaClick() {
    if (!tab_) return;
    // Posts the row being typed, so that BeforePost has completed it before the loop reads it.
    if (campi_.State() != zel::db::DataSetState::Browse) campi_.Post();
    std::vector<TCampoAggiuntivo> campi;
    // Rows with Stato 1 are collected too; the Stato passed along tells them apart.
    for (campi_.First(); !campi_.Eof(); campi_.Next()) {
        TCampoAggiuntivo c;
        c.Nome = campi_.FieldByName("NOME").AsString();
        c.Etichetta = campi_.FieldByName("Etichetta").AsString();
        c.Tipo = campi_.FieldByName("Tipo").AsString();
        c.L = static_cast<int>(campi_.FieldByName("L").AsLargeInt());
        c.Stato = static_cast<int>(campi_.FieldByName("Stato").AsLargeInt());
        campi.push_back(std::move(c));
    }
    try {
        ApplicaCampiAggiuntivi(amb_.Connessione(), *tab_, campi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        Carica();
        for (const TCampoAggiuntivo& c : campi)
            if (c.Stato != 1) campi_.AppendRecord({c.Nome, c.Etichetta, c.Tipo, c.L, c.Stato});
        return;
    }
    // The changes are already applied here: the text is only a notice, and the window closes with
    // or without it.
    if (const std::string a = AvvisoCampiAggiuntivi(entita_); !a.empty()) MessaggioAttenzione(a);
    Close();
}

// Closing frees the window, so a caller must not use its pointer afterwards.
void TFAggiungiCampo::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
