/*
 * Runs the item settings window: plain defaults are written when a field is left, and tables are
 * edited in grids over in-memory datasets. A Carica method reads a table and refills its dataset;
 * posting a row fires AfterPost, whose handler writes the row in a unit of work, reloads the table
 * and returns to the row. Shared lists used by other windows are then reread where needed. The
 * flags caricaVarianti_ and caricaListini_ tell a refill from typing, and apertura_ holds back
 * writes and page reloads while the constructor runs.
 */
#include "app/stock/windows/U_FCassettoArticoli.h"

#include <initializer_list>
#include <tuple>

#include "app/core/U_Avvisi.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_DatiComuni.h"
#include "app/records/U_ListinoCliente.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_SchedaCliente.h"
#include "app/records/windows/U_ApriListiniCategorie.h"
#include "app/stock/U_ImpostaListini.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/U_TaglieColori.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/stock/windows/U_FArticoli.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_FCassettoArticoli)

namespace zelvora {

using namespace zel::ui;

namespace {
// Evaluated during static initialisation: the comma expression registers the class and then yields
// true, so the window is known by its name before one is created.
const bool registrata = (RegisterWindowClass(&TFCassettoArticoli::Classe), true);
}  // namespace

// Built on the first call and shared by later ones. The strings are the names the layout uses for
// handlers and components, so renaming a member here leaves the layout valid only while its string
// stays the same.
const TWindowClass& TFCassettoArticoli::Classe() {
    using T = TFCassettoArticoli;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoArticoli", zel::forms::U_FCassettoArticoli, "TShapedForm");
        c.On("ValoreExit", &T::ValoreExit).On("CampoExit", &T::CampoExit)
            .On("VisualizzaClientiClick", &T::VisualizzaClientiClick).On("NuovoListinoClick", &T::NuovoListinoClick)
            .On("CancellaListinoClick", &T::CancellaListinoClick).On("NewCassaClick", &T::NewCassaClick)
            .On("TuttiArticoliClick", &T::TuttiArticoliClick).On("PerCategoriaClick", &T::PerCategoriaClick)
            .On("PerFornitoreClick", &T::PerFornitoreClick).On("ProvvigioniClick", &T::ProvvigioniClick)
            .On("NumerazioneOldClick", &T::NumerazioneOldClick).On("NumerazioneSenzaBuchiClick", &T::NumerazioneSenzaBuchiClick)
            .On("CreaEan13Click", &T::CreaEan13Click).On("CalcolaEan13Click", &T::CalcolaEan13Click)
            .On("NuovoTipoTagliaClick", &T::NuovoTipoTagliaClick).On("CancellaTipoTagliaClick", &T::CancellaTipoTagliaClick)
            .On("NuovaTagliaClick", &T::NuovaTagliaClick).On("CancellaTagliaClick", &T::CancellaTagliaClick)
            .On("NuovoColoreClick", &T::NuovoColoreClick).On("CancellaColoreClick", &T::CancellaColoreClick)
            .On("NuovoAltroClick", &T::NuovoAltroClick).On("CancellaAltroClick", &T::CancellaAltroClick)
            .On("NuovaMarcaClick", &T::NuovaMarcaClick).On("CancellaMarcaClick", &T::CancellaMarcaClick)
            .On("NuovaStagioneClick", &T::NuovaStagioneClick).On("CancellaStagioneClick", &T::CancellaStagioneClick)
            .On("NuovoMagazzinoClick", &T::NuovoMagazzinoClick).On("CancellaMagazzinoClick", &T::CancellaMagazzinoClick)
            .On("NuovaUMClick", &T::NuovaUMClick).On("CancellaUMClick", &T::CancellaUMClick).On("FormClose", &T::FormClose)
            .On("SfondoClick", &T::SfondoClick).On("CancellaSfondoClick", &T::CancellaSfondoClick);
        c.On("BtnCampiClick", &T::BtnCampiClick).On("BtnValoriClick", &T::BtnValoriClick)
            .On("BtnMagazziniClick", &T::BtnMagazziniClick).On("BtnListiniClick", &T::BtnListiniClick)
            .On("BtnVariantiClick", &T::BtnVariantiClick).On("BtnUMClick", &T::BtnUMClick).On("BtnMarcaClick", &T::BtnMarcaClick)
            .On("BtnVarieClick", &T::BtnVarieClick);
        c.Component("BtnCampi", &T::BtnCampi).Component("BtnValori", &T::BtnValori).Component("BtnMagazzini", &T::BtnMagazzini)
            .Component("BtnListini", &T::BtnListini).Component("BtnVarianti", &T::BtnVarianti).Component("BtnMarca", &T::BtnMarca)
            .Component("BtnVarie", &T::BtnVarie).Component("BtnUM", &T::BtnUM).Component("PagUM", &T::PagUM)
            .Component("DsUM", &T::DsUM).Component("GrigliaUM", &T::GrigliaUM).Component("BtnNuovaUM", &T::BtnNuovaUM)
            .Component("BtnCancellaUM", &T::BtnCancellaUM).Component("ImgSfondo", &T::ImgSfondo)
            .Component("BtnSfondo", &T::BtnSfondo).Component("BtnCancellaSfondo", &T::BtnCancellaSfondo).Component("Pagine", &T::Pagine).Component("PagCampi", &T::PagCampi)
            .Component("PagValori", &T::PagValori).Component("PagMagazzini", &T::PagMagazzini)
            .Component("PagListini", &T::PagListini).Component("PagVarianti", &T::PagVarianti)
            .Component("PagMarca", &T::PagMarca).Component("PagVarie", &T::PagVarie);
        c.Component("DsMagazzini", &T::DsMagazzini).Component("GrigliaMagazzini", &T::GrigliaMagazzini)
            .Component("BtnNuovoMagazzino", &T::BtnNuovoMagazzino).Component("BtnCancellaMagazzino", &T::BtnCancellaMagazzino);
        c.Component("DsMarche", &T::DsMarche).Component("DsStagioni", &T::DsStagioni)
            .Component("GrigliaMarche", &T::GrigliaMarche).Component("GrigliaStagioni", &T::GrigliaStagioni)
            .Component("BtnNuovaMarca", &T::BtnNuovaMarca).Component("BtnCancellaMarca", &T::BtnCancellaMarca)
            .Component("BtnNuovaStagione", &T::BtnNuovaStagione).Component("BtnCancellaStagione", &T::BtnCancellaStagione);
        c.Component("DsTipiTaglia", &T::DsTipiTaglia).Component("DsTaglie", &T::DsTaglie)
            .Component("DsColori", &T::DsColori).Component("DsAltro", &T::DsAltro)
            .Component("GrigliaTipiTaglia", &T::GrigliaTipiTaglia).Component("GrigliaTaglie", &T::GrigliaTaglie)
            .Component("GrigliaColori", &T::GrigliaColori).Component("GrigliaAltro", &T::GrigliaAltro)
            .Component("BtnNuovoTipoTaglia", &T::BtnNuovoTipoTaglia).Component("BtnCancellaTipoTaglia", &T::BtnCancellaTipoTaglia)
            .Component("BtnNuovaTaglia", &T::BtnNuovaTaglia).Component("BtnCancellaTaglia", &T::BtnCancellaTaglia)
            .Component("BtnNuovoColore", &T::BtnNuovoColore).Component("BtnCancellaColore", &T::BtnCancellaColore)
            .Component("BtnNuovoAltro", &T::BtnNuovoAltro).Component("BtnCancellaAltro", &T::BtnCancellaAltro);
        c.Component("VisualizzaClienti", &T::VisualizzaClienti).Component("LabAttendere", &T::LabAttendere)
            .Component("DsListini", &T::DsListini).Component("GrigliaListini", &T::GrigliaListini)
            .Component("BtnNuovoListino", &T::BtnNuovoListino).Component("BtnCancellaListino", &T::BtnCancellaListino)
            .Component("BtnNewCassa", &T::BtnNewCassa).Component("BtnTuttiArticoli", &T::BtnTuttiArticoli)
            .Component("BtnPerCategoria", &T::BtnPerCategoria).Component("BtnPerFornitore", &T::BtnPerFornitore)
            .Component("BtnProvvigioni", &T::BtnProvvigioni).Component("BtnNumerazioneOld", &T::BtnNumerazioneOld)
            .Component("BtnNumerazioneSenzaBuchi", &T::BtnNumerazioneSenzaBuchi)
            .Component("BtnCreaEan13", &T::BtnCreaEan13).Component("BtnCalcolaEan13", &T::BtnCalcolaEan13);
        // These eight editors share one member type, so a loop binds them. The first entry spells
        // out std::pair because the element type of the list is deduced from it.
        for (auto [nome, campo] : {std::pair{"AAA_CHAR1", &T::AAA_CHAR1}, {"AAA_CHAR2", &T::AAA_CHAR2},
                                   {"AAA_CHAR3", &T::AAA_CHAR3}, {"AAA_LOGIC1", &T::AAA_LOGIC1},
                                   {"AAA_LOGIC2", &T::AAA_LOGIC2}, {"AAA_NUMERIC", &T::AAA_NUMERIC},
                                   {"AAA_DATA1", &T::AAA_DATA1}, {"AAA_DATA2", &T::AAA_DATA2}})
            c.Component(nome, campo);
        c.Component("DsValori", &T::DsValori).Component("ID_IVA", &T::ID_IVA).Component("ID_UM", &T::ID_UM).Component("ID_VAL", &T::ID_VAL)
            .Component("ID_M", &T::ID_M).Component("PREFISSO_EAN", &T::PREFISSO_EAN).Component("RIC_SCO", &T::RIC_SCO)
            .Component("CODICE_AUTOMATICO", &T::CODICE_AUTOMATICO);
        return c;
    }();
    return c;
}

// Each dataset's field order is a contract with the method that fills it, since LoadRow takes its
// values by position: a field added or moved here must be added or moved there too. The body then
// goes page by page, with columns and handlers in place before the first load.
TFCassettoArticoli::TFCassettoArticoli(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      valori_(zel::db::Dataset::CreateInMemory({{"ID_IVA", zel::db::FieldType::Integer},
                                                {"ID_UM", zel::db::FieldType::Integer},
                                                {"ID_VAL", zel::db::FieldType::Integer},
                                                {"ID_M", zel::db::FieldType::Integer}})),
      listini_(zel::db::Dataset::CreateInMemory({{"ID_LISTINO", zel::db::FieldType::Integer},
                                                 {"LISTINO", zel::db::FieldType::String, 20},
                                                 {"CASSA", zel::db::FieldType::Integer},
                                                 {"ECOM", zel::db::FieldType::Integer},
                                                 {"PREDEFINITO", zel::db::FieldType::Integer},
                                                 {"ACQ", zel::db::FieldType::Integer},
                                                 {"NA", zel::db::FieldType::Integer},
                                                 {"CLIENTE", zel::db::FieldType::Integer}})),
      varianti_{zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                                  {"NOME", zel::db::FieldType::String, 30}}),
                zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                                  {"NOME", zel::db::FieldType::String, 30}}),
                zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                                  {"COD_COLORE", zel::db::FieldType::Integer},
                                                  {"NOME", zel::db::FieldType::String, 30}}),
                zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                                  {"NOME", zel::db::FieldType::String, 30}})},
      marche_(zel::db::Dataset::CreateInMemory({{"ID_MARCA", zel::db::FieldType::Integer},
                                                {"CODA", zel::db::FieldType::String, 50},
                                                {"CODN", zel::db::FieldType::String, 50},
                                                {"MARCA", zel::db::FieldType::String, 30}})),
      stagioni_(zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer},
                                                  {"NOME", zel::db::FieldType::String, 50}})),
      magazzini_(zel::db::Dataset::CreateInMemory({{"ID_M", zel::db::FieldType::Integer},
                                                   {"MAGAZZINO", zel::db::FieldType::String, 40},
                                                   {"PREDEFINITO", zel::db::FieldType::Integer}})),
      um_(zel::db::Dataset::CreateInMemory({{"ID_UM", zel::db::FieldType::Integer},
                                            {"UM", zel::db::FieldType::String, 10},
                                            {"ETIC", zel::db::FieldType::String, 20},
                                            {"CONV", zel::db::FieldType::Numeric, 0, 4},
                                            {"PID_UM", zel::db::FieldType::Integer},
                                            {"TIPO", zel::db::FieldType::Integer},
                                            {"ALTRO", zel::db::FieldType::Numeric, 0, 4}})) {
    (void)registrata;
    // Binds the layout's components to the members; the code below uses them, so this has to come
    // first.
    LoadForm(*this, Classe());
    // default_ keeps the stored defaults for the life of the window: the editors are filled from
    // it and ValoreExit writes through it.
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { default_ = std::make_unique<TDefaultArticoli>(tr); });
    // The row stays in insert state: the lists drop down only over a row being edited.
    valori_.Append();
    DsValori->SetDataSet(&valori_);
    // A key of 0 or less means no choice and is shown as null, which leaves the drop-down empty.
    // ValoreExit turns null back into 0.
    const auto chiave = [](int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); };
    valori_.FieldByName("ID_IVA").SetValue(chiave(default_->ID_IVA()));
    valori_.FieldByName("ID_UM").SetValue(chiave(default_->ID_UM()));
    valori_.FieldByName("ID_VAL").SetValue(chiave(default_->ID_VAL()));
    valori_.FieldByName("ID_M").SetValue(chiave(default_->ID_M()));
    TFComuniForm* comuni = FComuni();
    const std::tuple<const char*, const char*, TLookupEdit*> liste[] = {{"ID_IVA", "LkIvaArticoli", ID_IVA},
                                                                        {"ID_UM", "LkUM", ID_UM},
                                                                        {"ID_VAL", "LkValute", ID_VAL},
                                                                        {"ID_M", "LkMagazzino", ID_M}};
    // The change handlers are attached after the four stored values were set above, so filling the
    // row does not count as a pick.
    for (const auto& [campo, lista, editor] : liste) {
        // Without the shared form the editors simply get no list to drop down.
        if (comuni) editor->SetRepositoryItem(comuni->Lookup(lista));
        // A pick is written at once, as the other defaults.
        valori_.FieldByName(campo).SetOnChange([this](zel::db::Field) { ValoreExit(); });
    }
    // VarDB may be unset or may return null; the eight captions then stay as the layout has them,
    // and CampoExit writes nothing.
    if (TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr) {
        AAA_CHAR1->SetText(v->AAA_CHAR1());
        AAA_CHAR2->SetText(v->AAA_CHAR2());
        AAA_CHAR3->SetText(v->AAA_CHAR3());
        AAA_LOGIC1->SetText(v->AAA_LOGIC1());
        AAA_LOGIC2->SetText(v->AAA_LOGIC2());
        AAA_NUMERIC->SetText(v->AAA_NUMERIC());
        AAA_DATA1->SetText(v->AAA_DATA1());
        AAA_DATA2->SetText(v->AAA_DATA2());
    }
    // Any stored value other than 1 is shown as the first entry. ValoreExit uses the same mapping
    // in reverse, storing 1 for the second entry and 0 otherwise.
    RIC_SCO->SetItemIndex(default_->RIC_SCO() == 1 ? 1 : 0);
    PREFISSO_EAN->SetText(default_->PREFISSO_EAN());
    CODICE_AUTOMATICO->SetChecked(default_->CODICE_AUTOMATICO() == 1);
    // One item serves every yes/no column of the grids. Its entries pair the stored value with the
    // text shown, so 0 appears blank and 1 as "Sì"; the datasets must therefore hold 0 or 1, not a
    // boolean.
    auto* spunta = new TEditRepositoryCheckBoxItem(this);
    spunta->Values.Add("0=");
    spunta->Values.Add("1=Sì");
    GrigliaListini->AddColumn("LISTINO", "Nome listino", 200);
    GrigliaListini->AddColumn("CASSA", "Per registratore di cassa", 140).RepositoryItem = spunta;
    TColumn& ecom = GrigliaListini->AddColumn("ECOM", "Per E-Commerce", 100);
    ecom.RepositoryItem = spunta;
    // Hidden, and kept out of the column chooser as well, but the flag is still loaded and saved
    // with the row, so editing another column does not lose it.
    ecom.Visible = false;
    ecom.VisibleForCustomization = false;
    GrigliaListini->AddColumn("PREDEFINITO", "Predefinito", 90).RepositoryItem = spunta;
    GrigliaListini->AddColumn("ACQ", "Listino ufficiale", 100).RepositoryItem = spunta;
    GrigliaListini->AddColumn("NA", "Numero articoli", 100).ReadOnly = true;
    // Set before the first load. That is harmless because CaricaListini raises caricaListini_ and
    // SalvaListino returns while it is up.
    listini_.AfterPost = [this](zel::db::Dataset& d) { SalvaListino(d); };
    CaricaListini();
    GrigliaTipiTaglia->AddColumn("NOME", "Tipo taglia", 160);
    GrigliaTaglie->AddColumn("NOME", "Taglia", 160);
    GrigliaColori->AddColumn("COD_COLORE", "Cod", 40);
    GrigliaColori->AddColumn("NOME", "Colore", 120);
    GrigliaAltro->AddColumn("NOME", "Altro", 160);
    // Same order as varianti_: size types, sizes, colours, other. The index i is used for all the
    // parallel tables, so the order must agree everywhere.
    TDataSource* sorgenti[4] = {DsTipiTaglia, DsTaglie, DsColori, DsAltro};
    for (int i = 0; i < 4; ++i) {
        // i is captured by value, so each dataset's handler keeps its own table number after the
        // loop ends.
        varianti_[i].AfterPost = [this, i](zel::db::Dataset& d) { SalvaVariante(i, d); };
        sorgenti[i]->SetDataSet(&varianti_[i]);
    }
    // The background picture belongs to the current colour and follows it. During a refill the row
    // moves without the user choosing anything, so the flag suppresses a database read per move.
    varianti_[2].AfterScroll = [this](zel::db::Dataset&) {
        if (!caricaVarianti_) MostraSfondo();
    };
    // The sizes follow the current type.
    varianti_[0].AfterScroll = [this](zel::db::Dataset&) {
        if (!caricaVarianti_) CaricaTabellaVariante(1);
    };
    CaricaVarianti();
    GrigliaMarche->AddColumn("CODA", "Cod. alfa", 100);
    GrigliaMarche->AddColumn("CODN", "Cod. num", 100);
    GrigliaMarche->AddColumn("MARCA", "Marca", 150);
    GrigliaStagioni->AddColumn("NOME", "Stagione", 160);
    marche_.AfterPost = [this](zel::db::Dataset& d) { SalvaMarcaStagione(true, d); };
    stagioni_.AfterPost = [this](zel::db::Dataset& d) { SalvaMarcaStagione(false, d); };
    DsMarche->SetDataSet(&marche_);
    DsStagioni->SetDataSet(&stagioni_);
    CaricaMarche();
    GrigliaMagazzini->AddColumn("MAGAZZINO", "Magazzino", 200);
    GrigliaMagazzini->AddColumn("PREDEFINITO", "Predefinito", 90).RepositoryItem = spunta;
    magazzini_.AfterPost = [this](zel::db::Dataset& d) { SalvaMagazzinoRiga(d); };
    DsMagazzini->SetDataSet(&magazzini_);
    CaricaMagazzini();
    GrigliaUM->AddColumn("UM", "Unità di misura", 110);
    GrigliaUM->AddColumn("ETIC", "Etic", 100).ReadOnly = true;
    GrigliaUM->AddColumn("CONV", "Coef.", 80).DisplayFormat = "0.0000";
    // Kept in a member because CaricaUM refills its entries each time: the units themselves are
    // the choices for the base unit.
    basiUM_ = new TEditRepositoryImageComboBoxItem(this);
    GrigliaUM->AddColumn("PID_UM", "Unità di base", 110).RepositoryItem = basiUM_;
    auto* tipi = new TEditRepositoryImageComboBoxItem(this);
    // The unit types come from the shared data as value and description, joined as "value=text" so
    // that the grid stores the number and shows the description.
    for (const TVoce& t : TDatiComuni::TipoUM()) tipi->Values.Add(std::to_string(t.Valore) + "=" + t.Descrizione);
    GrigliaUM->AddColumn("TIPO", "Tipo", 150).RepositoryItem = tipi;
    GrigliaUM->AddColumn("ALTRO", "Altro", 80).DisplayFormat = "0.####";
    um_.AfterPost = [this](zel::db::Dataset& d) { SalvaUMRiga(d); };
    DsUM->SetDataSet(&um_);
    CaricaUM();
    // A unit written elsewhere (typed in a unit list) shows here too; a row being
    // typed here is left alone.
    if (TModuliCondivisi* m = ModuliCondivisi())
        m->DatiComuni().DopoUM = [this] {
            if (um_.State() == zel::db::DataSetState::Browse) CaricaUM();
        };
    MostraPagina(PagCampi);
    // Cleared last. Until here ValoreExit and CampoExit return at once, and MostraPagina does not
    // read again the tables just loaded.
    apertura_ = false;
}

// Brings a page to the front and marks its button. The variant, brand and unit pages are also
// reread on each visit, except during construction.
void TFCassettoArticoli::MostraPagina(TTabSheet* p) {
    const std::pair<TTabSheet*, TSpeedButton*> pagine[] = {{PagCampi, BtnCampi},       {PagValori, BtnValori},
                                                           {PagMagazzini, BtnMagazzini}, {PagListini, BtnListini},
                                                           {PagVarianti, BtnVarianti}, {PagMarca, BtnMarca},
                                                           {PagVarie, BtnVarie}};
    for (const auto& [pagina, pulsante] : pagine)
        if (pagina == p) pulsante->SetDown(true);
    Pagine->SetActivePage(p);
    // Other users may have changed the tables meanwhile.
    if (!apertura_ && p == PagVarianti) CaricaVarianti();
    if (!apertura_ && p == PagMarca) CaricaMarche();
    if (!apertura_ && p == PagUM) CaricaUM();
}

TFCassettoArticoli::~TFCassettoArticoli() {
    // The callback captured this window, so it has to be removed before the window goes, or the
    // next unit saved elsewhere would call into a destroyed object.
    if (TModuliCondivisi* m = ModuliCondivisi()) m->DatiComuni().DopoUM = nullptr;
    // The datasets are members and are destroyed before the base form. Each data source is
    // detached first so that none is left pointing at a dataset that is gone.
    if (DsValori) DsValori->SetDataSet(nullptr);
    if (DsListini) DsListini->SetDataSet(nullptr);
    for (TDataSource* d : {DsTipiTaglia, DsTaglie, DsColori, DsAltro, DsMarche, DsStagioni, DsMagazzini, DsUM})
        if (d) d->SetDataSet(nullptr);
}

namespace {
// The shared list of each variant table (the size types have none of their own:
// the sizes list carries them).
const char* ListaVariante(int i) { return i == 2 ? "COLORI" : i == 3 ? "ALTRO" : "TAGLIE"; }
// Indexed like varianti_: 0 size types, 1 sizes, 2 colours, 3 other. ListaVariante above follows
// the same numbering, so a new table has to be added to each of them at the same position.
constexpr TTabellaVariante TabelleVarianti[4] = {TTabellaVariante::TipoTaglia, TTabellaVariante::Taglia,
                                                 TTabellaVariante::Colore, TTabellaVariante::Altro};
// The shared lists other windows pick from, read again when open.
void AggiornaListe(std::initializer_list<const char*> liste) {
    // Only lists already open are read again; a list that is not open is left alone.
    if (TModuliCondivisi* m = ModuliCondivisi())
        for (const char* lista : liste)
            if (m->DatiComuni().Aperto(lista)) m->DatiComuni().Apri(lista);
}
// Reads an integer and gives 0 for a closed or empty dataset and for a null field. Callers rely on
// that 0: for a key it means there is no stored row, so a save inserts and a delete only cancels;
// for a flag it means off.
int Chiave(zel::db::Dataset& d, const char* campo) {
    if (!d.Active() || d.IsEmpty()) return 0;
    const zel::db::Field f = d.FieldByName(campo);
    return f.IsNull() ? 0 : f.AsInteger();
}
}  // namespace

void TFCassettoArticoli::CaricaVarianti() {
    // The size types go first because the sizes are read for the current type.
    for (int i : {0, 2, 3, 1}) CaricaTabellaVariante(i);
}

// Rereads one variant table and keeps the user on the same row where it still exists. Reloading
// the size types also reloads the sizes, and reloading the colours also refreshes the picture,
// because the scroll handlers that normally do this are held back during the refill.
void TFCassettoArticoli::CaricaTabellaVariante(int i) {
    // The current size type decides which sizes are read. With no type, or one not saved yet, this
    // is 0 and the sizes grid is left empty.
    const int tipo = Chiave(varianti_[0], "ID");
    std::vector<TValoreVariante> valori;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        switch (i) {
        case 0: valori = FamiglieTaglie(tr); break;
        case 1: if (tipo > 0) valori = TaglieFamiglia(tr, tipo); break;
        case 2: valori = ColoriVarianti(tr); break;
        default: valori = AltreVarianti(tr); break;
        }
    });
    zel::db::Dataset& d = varianti_[i];
    // Remembered before the dataset is emptied, so the row can be found again after the refill.
    const int corrente = Chiave(d, "ID");
    // From here to the matching reset, row moves and posts come from the refill. Without the flag
    // the scroll handlers would query the database while rows are loaded, and a post would be
    // saved back.
    caricaVarianti_ = true;
    d.EmptyDataSet();
    for (const TValoreVariante& v : valori) {
        // A colour without a code gets null rather than 0, so that a real code of 0 stays
        // distinguishable. SalvaVariante makes the same distinction when it writes.
        if (i == 2) d.LoadRow({v.ID, v.ConColore ? zel::db::Value(v.COD_COLORE) : zel::db::Value(), v.Nome});
        else d.LoadRow({v.ID, v.Nome});
    }
    d.First();
    // If the row has been deleted meanwhile, Locate finds nothing and the first row stays current.
    if (corrente > 0) d.Locate("ID", corrente);
    caricaVarianti_ = false;
    if (i == 2) MostraSfondo();
    if (i == 0 || i == 1) {
        // The sizes' header names their type.
        std::string nome;
        // When only the sizes are reloaded and there is no saved type, the name stays empty and
        // the header falls back to "Taglia".
        if (tipo > 0 || i == 0) nome = varianti_[0].IsEmpty() ? "" : varianti_[0].FieldByName("NOME").AsString();
        GrigliaTaglie->Columns(0).Title = nome.empty() ? "Taglia" : nome;
        // The title was changed directly on the column, so the grid has to be told.
        GrigliaTaglie->ColumnsChanged();
        // The current type may be a different one after the refill. If type 5 was current and has
        // been deleted, the first type takes its place, and this call reads that type's sizes.
        if (i == 0) CaricaTabellaVariante(1);
    }
}

// Shows the stored background of the current colour. A new colour without a key skips the database
// read and clears the picture, as does a colour that has no background stored.
void TFCassettoArticoli::MostraSfondo() {
    const int id = Chiave(varianti_[2], "ID");
    std::vector<std::uint8_t> sfondo;
    if (id > 0) Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { sfondo = SfondoColore(tr, id); });
    if (sfondo.empty()) {
        ImgSfondo->Picture().Clear();
        return;
    }
    try {
        ImgSfondo->Picture().LoadFromBytes(std::move(sfondo));
    } catch (const std::exception&) {
        ImgSfondo->Picture().Clear();  // stored by another program in a format not shown here
    }
}

void TFCassettoArticoli::SfondoClick() {
    const int id = Chiave(varianti_[2], "ID");
    // The background is stored under the colour's key, so a row still being typed has nowhere to
    // put it yet.
    if (id <= 0) {
        MessaggioAttenzione("Salvare prima il colore");
        return;
    }
    TOpenDialog d(this);
    d.SetFilter("Immagini (*.bmp;*.png;*.jpg;*.jpeg;*.gif)|*.bmp;*.png;*.jpg;*.jpeg;*.gif");
    if (!d.Execute()) return;
    std::vector<std::uint8_t> sfondo;
    try {
        sfondo = zel::ui::ReadFileBytes(d.FileName());
        zel::ui::TPicture prova;
        // The bytes are decoded in a trial picture before anything is written. They are passed as
        // a copy, not moved, because the same bytes are saved below.
        prova.LoadFromBytes(sfondo);
        // Thrown inside the try on purpose: an unknown format, an unreadable file and a database
        // error all end in the same message, with nothing shown as saved.
        if (prova.Empty() || prova.Format() == zel::ui::TPictureFormat::Other)
            throw std::runtime_error("formato non riconosciuto");
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaSfondoColore(tr, id, sfondo); });
    } catch (const std::exception& e) {
        MessaggioAttenzione("Sfondo non salvato: " + d.FileName() + ": " + e.what());
        return;
    }
    MostraSfondo();
}

void TFCassettoArticoli::CancellaSfondoClick() {
    const int id = Chiave(varianti_[2], "ID");
    if (id <= 0) return;
    try {
        // An empty byte list stands for no background; MostraSfondo reads it back as such and
        // clears the picture.
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaSfondoColore(tr, id, {}); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia ! ") + e.what());
        return;
    }
    MostraSfondo();
}

// Reads brands and seasons in one transaction and refills both grids, even when only one of them
// changed. Both end on their first row, so a caller that needs a certain row must locate it
// afterwards.
void TFCassettoArticoli::CaricaMarche() {
    std::vector<TMarca> marche;
    std::vector<TValoreVariante> stagioni;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        marche = Marche(tr);
        stagioni = Stagioni(tr);
    });
    // The variants' flag is reused here, as well as for warehouses and units: SalvaMarcaStagione
    // returns while it is up, so the refill is not saved back.
    caricaVarianti_ = true;
    marche_.EmptyDataSet();
    for (const TMarca& m : marche) marche_.LoadRow({m.ID_MARCA, m.CODA, m.CODN, m.MARCA});
    marche_.First();
    stagioni_.EmptyDataSet();
    for (const TValoreVariante& v : stagioni) stagioni_.LoadRow({v.ID, v.Nome});
    stagioni_.First();
    caricaVarianti_ = false;
}

// Save handler for both grids: marca selects brands, otherwise seasons. It runs after the row is
// posted to memory, so a database error is only reported and the reload then replaces the typed
// row with what is stored.
void TFCassettoArticoli::SalvaMarcaStagione(bool marca, zel::db::Dataset& d) {
    if (caricaVarianti_) return;
    const auto testo = [&d](const char* c) {
        const zel::db::Field f = d.FieldByName(c);
        return f.IsNull() ? std::string() : f.AsString();
    };
    const int id = Chiave(d, marca ? "ID_MARCA" : "ID");
    // Starts as the row's own key, so after a failed update the lookup below still returns to the
    // same row.
    int nuovo = id;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The order here is key, name, then the two codes, which differs from the dataset,
            // where the codes come before the name.
            nuovo = marca ? SalvaMarca(tr, {id, testo("MARCA"), testo("CODA"), testo("CODN")})
                          : SalvaStagione(tr, id, testo("NOME"));
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia ! ") + e.what());
    }
    CaricaMarche();
    (marca ? marche_ : stagioni_).Locate(marca ? "ID_MARCA" : "ID", nuovo);
    AggiornaListe({"MARCA", "STAGIONE"});
}

// The appended row has a null key. Chiave reads it as 0, which is how the save handler recognises
// a new brand; nothing reaches the database until the row is posted.
void TFCassettoArticoli::NuovaMarcaClick() { marche_.Append(); }
void TFCassettoArticoli::NuovaStagioneClick() { stagioni_.Append(); }

void TFCassettoArticoli::CancellaMarcaClick() {
    const int id = Chiave(marche_, "ID_MARCA");
    // The row has never been stored, so dropping the edit is enough and no transaction is opened.
    if (id <= 0) {
        if (marche_.Active()) marche_.Cancel();
        return;
    }
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaMarca(tr, id); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nella cancellazione del record nella griglia ! ") + e.what());
    }
    // Reloads after a failure too, so the grid shows what the database really holds.
    CaricaMarche();
}

void TFCassettoArticoli::CancellaStagioneClick() {
    const int id = Chiave(stagioni_, "ID");
    if (id <= 0) {
        if (stagioni_.Active()) stagioni_.Cancel();
        return;
    }
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { CancellaStagione(tr, id); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nella cancellazione del record nella griglia ! ") + e.what());
    }
    CaricaMarche();
}

// Refills the warehouses and goes to the first row; SalvaMagazzinoRiga looks up its own row after
// calling this. The default flag is turned into 1 or 0 for the yes/no column.
void TFCassettoArticoli::CaricaMagazzini() {
    std::vector<TVoceMagazzino> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = ElencoMagazzini(tr); });
    caricaVarianti_ = true;
    magazzini_.EmptyDataSet();
    for (const TVoceMagazzino& m : v) magazzini_.LoadRow({m.ID_M, m.MAGAZZINO, m.PREDEFINITO ? 1 : 0});
    magazzini_.First();
    caricaVarianti_ = false;
}

// Writes one posted warehouse row, then reloads the whole table rather than just that row, so the
// default flags shown for the other warehouses are the stored ones as well.
void TFCassettoArticoli::SalvaMagazzinoRiga(zel::db::Dataset& d) {
    if (caricaVarianti_) return;
    TVoceMagazzino m;
    m.ID_M = Chiave(d, "ID_M");
    m.MAGAZZINO = d.FieldByName("MAGAZZINO").IsNull() ? "" : d.FieldByName("MAGAZZINO").AsString();
    // Chiave serves here to read a flag: null counts as 0 and so as not the default.
    m.PREDEFINITO = Chiave(d, "PREDEFINITO") == 1;
    int nuovo = m.ID_M;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nuovo = SalvaMagazzino(tr, m); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia ! ") + e.what());
    }
    CaricaMagazzini();
    magazzini_.Locate("ID_M", nuovo);
    AggiornaListe({"MAGAZZINO"});
}

void TFCassettoArticoli::NuovoMagazzinoClick() {
    magazzini_.Append();
    // Starts the flag at 0 instead of null, one of the two values the yes/no column knows.
    magazzini_.FieldByName("PREDEFINITO").SetValue(zel::db::Value(0));
}

void TFCassettoArticoli::CancellaMagazzinoClick() {
    const int id = Chiave(magazzini_, "ID_M");
    if (id <= 0) {
        if (magazzini_.Active()) magazzini_.Cancel();
        return;
    }
    // A deletion can be turned down in two ways: CancellaMagazzino returns a text, or the database
    // throws. Both end up in this string, and empty means it went through.
    std::string rifiuto;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { rifiuto = CancellaMagazzino(tr, id); });
    } catch (const std::exception& e) {
        rifiuto = e.what();
    }
    if (!rifiuto.empty()) {
        MessaggioAttenzione(rifiuto);
        // Leaves the grid and the shared lists as they are, since the warehouse was not deleted.
        return;
    }
    CaricaMagazzini();
    AggiornaListe({"MAGAZZINO"});
}

// Refills the units together with the choices for their base unit, since each unit can be the base
// of another. Besides the page itself, the callback set in the constructor calls this when a unit
// is saved elsewhere, so the current row is kept where possible.
void TFCassettoArticoli::CaricaUM() {
    std::vector<TVoceUM> v;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { v = ElencoUnitaMisura(tr); });
    const int corrente = Chiave(um_, "ID_UM");
    caricaVarianti_ = true;
    um_.EmptyDataSet();
    basiUM_->Values.Clear();
    // A missing base unit or type is 0 in the record but null in the grid, which leaves the cell
    // blank instead of showing an entry that does not exist.
    const auto chiave = [](int k) { return k > 0 ? zel::db::Value(k) : zel::db::Value(); };
    for (const TVoceUM& u : v) {
        // The fixed text is not stored; it makes the row read as a sentence. A box of twelve
        // pieces shows as its name, "Corrisponde a", 12.0000 and the base unit's name.
        um_.LoadRow({u.ID_UM, u.UM, "Corrisponde a", u.CONV, chiave(u.PID_UM), chiave(u.TIPO), u.ALTRO});
        // Entries have the form key=name, so a unit with key 3 named KG becomes "3=KG": the column
        // stores 3 and shows KG.
        basiUM_->Values.Add(std::to_string(u.ID_UM) + "=" + u.UM);
    }
    um_.First();
    if (corrente > 0) um_.Locate("ID_UM", corrente);
    caricaVarianti_ = false;
    // The base unit column's choices were replaced, so the grid has to refresh how it shows the
    // stored keys.
    GrigliaUM->ColumnsChanged();
}

// Gathers the posted row into a TVoceUM, writes it and reloads. Base unit and type go through
// Chiave, so a blank cell is passed as 0, the reverse of what CaricaUM does.
void TFCassettoArticoli::SalvaUMRiga(zel::db::Dataset& d) {
    if (caricaVarianti_) return;
    const auto valuta = [&d](const char* c) {
        const zel::db::Field f = d.FieldByName(c);
        return f.IsNull() ? zel::Currency() : f.AsCurrency();
    };
    TVoceUM u;
    u.ID_UM = Chiave(d, "ID_UM");
    u.UM = d.FieldByName("UM").IsNull() ? "" : zel::Trim(d.FieldByName("UM").AsString());
    // An empty coefficient leaves the value TVoceUM starts with, whereas an empty ALTRO is written
    // as zero.
    if (!d.FieldByName("CONV").IsNull()) u.CONV = d.FieldByName("CONV").AsCurrency();
    u.PID_UM = Chiave(d, "PID_UM");
    u.TIPO = Chiave(d, "TIPO");
    u.ALTRO = valuta("ALTRO");
    int nuovo = u.ID_UM;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nuovo = SalvaUnitaMisura(tr, u); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia ! ") + e.what());
    }
    CaricaUM();
    // Skipped for a new unit that failed to save: it has no key, and the reload has already
    // dropped it from the grid.
    if (nuovo > 0) um_.Locate("ID_UM", nuovo);
    AggiornaListe({"UM"});
}

void TFCassettoArticoli::NuovaUMClick() {
    um_.Append();
    // CaricaUM fills this text only for rows it loads, so a new row needs it set here.
    um_.FieldByName("ETIC").SetValue(zel::db::Value("Corrisponde a"));
}

void TFCassettoArticoli::CancellaUMClick() {
    // Checked apart from the key, because Chiave gives 0 both for an empty table and for a new
    // row, and only the new row has an edit to cancel.
    if (!um_.Active() || um_.IsEmpty()) return;
    const int id = Chiave(um_, "ID_UM");
    if (id <= 0) {
        um_.Cancel();
        return;
    }
    std::string rifiuto;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { rifiuto = CancellaUnitaMisura(tr, id); });
    } catch (const std::exception& e) {
        rifiuto = e.what();
    }
    if (!rifiuto.empty()) {
        MessaggioAttenzione(rifiuto);
        return;
    }
    CaricaUM();
    AggiornaListe({"UM"});
}

// Stores whatever is still pending before the window goes. The plain fields are written
// explicitly, since closing need not take the focus away from the editor in use; rows being typed
// are posted, which runs their save handlers.
void TFCassettoArticoli::FormClose(TCloseAction& Action) {
    CampoExit();
    ValoreExit();
    // A row still being typed is stored as leaving it would store it.
    for (zel::db::Dataset* d : {&listini_, &varianti_[0], &varianti_[1], &varianti_[2], &varianti_[3], &marche_,
                                &stagioni_, &magazzini_, &um_})
        if (d->Active() && d->State() != zel::db::DataSetState::Browse) d->Post();
    // The price list names are refreshed here because SalvaListino does not reread the shared list
    // after a save.
    AggiornaListe({"NomeListini", "TAGLIE", "COLORI", "ALTRO"});
    Action = caFree;
}

void TFCassettoArticoli::NuovaVariante(int i) {
    // A size is stored under its type, so a saved type must be current before a size can be added.
    if (i == 1 && Chiave(varianti_[0], "ID") <= 0) {
        MessaggioAttenzione("Scegliere prima il tipo taglia");
        return;
    }
    varianti_[i].Append();
}

// Save handler of the four variant tables, with i as the table number. Posts made while a table is
// being refilled are ignored; otherwise the row is written, its table reloaded and the shared list
// that carries it reread.
void TFCassettoArticoli::SalvaVariante(int i, zel::db::Dataset& d) {
    if (caricaVarianti_) return;
    const int id = Chiave(d, "ID");
    const std::string nome = d.FieldByName("NOME").IsNull() ? "" : d.FieldByName("NOME").AsString();
    // Stays without a value for the other tables and for a colour whose code is blank, so that
    // blank is not stored as code 0.
    std::optional<int> cod;
    if (i == 2 && !d.FieldByName("COD_COLORE").IsNull()) cod = d.FieldByName("COD_COLORE").AsInteger();
    int nuovo = id;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The key of the current size type goes along for all tables; for a size it names the
            // type the size belongs to.
            nuovo = SalvaValoreVariante(tr, TabelleVarianti[i], id, nome, Chiave(varianti_[0], "ID"), cod);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia ! ") + e.what());
    }
    CaricaTabellaVariante(i);
    // The refill flag is down again here, so if this moves to another row the scroll handler
    // brings the sizes or the picture along.
    if (nuovo > 0) varianti_[i].Locate("ID", nuovo);
    AggiornaListe({ListaVariante(i)});
}

// Deletes the current row of table i. A new row is only cancelled; a stored one can be refused by
// text or by exception, and then the grid stays as it is. After a deletion the table is reloaded,
// and for a size type its sizes too.
void TFCassettoArticoli::CancellaVariante(int i) {
    zel::db::Dataset& d = varianti_[i];
    if (!d.Active() || d.IsEmpty()) return;
    const int id = Chiave(d, "ID");
    if (id <= 0) {
        d.Cancel();
        return;
    }
    std::string rifiuto;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { rifiuto = CancellaValoreVariante(tr, TabelleVarianti[i], id); });
    } catch (const std::exception& e) {
        rifiuto = e.what();
    }
    if (!rifiuto.empty()) {
        MessaggioAttenzione(rifiuto);
        return;
    }
    CaricaTabellaVariante(i);
    AggiornaListe({ListaVariante(i)});
}

// Rereads the price lists, with the customers' own lists included or not according to the check
// box, and returns to the row that was current if it is still among them.
void TFCassettoArticoli::CaricaListini() {
    std::vector<TNomeListino> nomi;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { nomi = NomiListini(tr, VisualizzaClienti->Checked()); });
    const int corrente = listini_.Active() && !listini_.IsEmpty() ? listini_.FieldByName("ID_LISTINO").AsInteger() : 0;
    caricaListini_ = true;
    // The grid is detached while the dataset is emptied and refilled, and attached again once the
    // right row is current, so it does not follow the steps in between.
    DsListini->SetDataSet(nullptr);
    listini_.EmptyDataSet();
    for (const TNomeListino& n : nomi)
        listini_.LoadRow({n.ID_LISTINO, n.LISTINO, n.CASSA ? 1 : 0, n.ECOM ? 1 : 0, n.PREDEFINITO ? 1 : 0, n.ACQ ? 1 : 0,
                          n.NA, n.CLIENTE});
    listini_.First();
    if (corrente > 0) listini_.Locate("ID_LISTINO", corrente);
    DsListini->SetDataSet(&listini_);
    caricaListini_ = false;
    LabAttendere->SetVisible(false);
}

void TFCassettoArticoli::VisualizzaClientiClick() { CaricaListini(); }

// Writes a posted price list row and then reloads all of them. The flag check at the top matters
// twice: it ignores refills, and it stops the second Post further down from calling this method
// again without end.
void TFCassettoArticoli::SalvaListino(zel::db::Dataset& d) {
    if (caricaListini_) return;
    const auto intero = [&d](const char* c) {
        const zel::db::Field f = d.FieldByName(c);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    TNomeListino l;
    l.ID_LISTINO = intero("ID_LISTINO");
    l.LISTINO = d.FieldByName("LISTINO").AsString();
    l.CASSA = intero("CASSA") == 1;
    l.ECOM = intero("ECOM") == 1;
    l.PREDEFINITO = intero("PREDEFINITO") == 1;
    l.ACQ = intero("ACQ") == 1;
    // Null and -1 both mean that the list belongs to no customer; NuovoListinoClick starts new
    // rows with -1.
    l.CLIENTE = d.FieldByName("CLIENTE").IsNull() ? -1 : intero("CLIENTE");
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaNomeListino(tr, l); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Listino non salvato: ") + e.what());
    }
    // Puts the key held after the save into the row, because CaricaListini uses the current row's
    // ID_LISTINO to find it again. A new list starts at 0 and could not be found by that.
    caricaListini_ = true;
    d.Edit();
    d.FieldByName("ID_LISTINO").SetValue(zel::db::Value(l.ID_LISTINO));
    d.Post();
    caricaListini_ = false;
    // The other lists' flags as stored (the item card reads the official list
    // when it uses it).
    CaricaListini();
}

void TFCassettoArticoli::NuovoListinoClick() {
    listini_.Append();
    listini_.FieldByName("CLIENTE").SetValue(zel::db::Value(-1));
    // The flags and the item count start at 0, so the yes/no columns do not meet a null in a new
    // row. The count is read-only in the grid.
    for (const char* c : {"CASSA", "ECOM", "PREDEFINITO", "ACQ", "NA"}) listini_.FieldByName(c).SetValue(zel::db::Value(0));
}

void TFCassettoArticoli::CancellaListinoClick() {
    if (listini_.IsEmpty()) return;
    const int id = listini_.FieldByName("ID_LISTINO").IsNull() ? 0 : listini_.FieldByName("ID_LISTINO").AsInteger();
    if (id <= 0) {
        listini_.Cancel();
        return;
    }
    // Asked of the database rather than read from the grid, where the flag may be out of date. The
    // same key is then handed to the deletion.
    const int predefinito = ListinoPredefinito(amb_.Record.Connessione());
    if (id == predefinito) {
        MessaggioAttenzione("Impossibile cancellare il listino predefinito !");
        return;
    }
    // With no Chiedi callback set, the deletion goes ahead without a question.
    if (amb_.Chiedi && !amb_.Chiedi("Cancellare il listino: " + listini_.FieldByName("LISTINO").AsString() + "?")) return;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { CancellaNomeListino(tr, id, predefinito); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Listino non cancellato: ") + e.what());
    }
    CaricaListini();
}

void TFCassettoArticoli::NewCassaClick() {
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { NuovaCassa(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto");
}

// Adds rows for all items to the price lists flagged as default. The lists are read afresh instead
// of taken from the grid, and include customers' lists when the check box is ticked.
void TFCassettoArticoli::TuttiArticoliClick() {
    std::vector<int> predefiniti;
    // The lambda returns the vector by value, and the loop keeps that temporary alive until it
    // ends.
    for (const TNomeListino& n : [&] {
             std::vector<TNomeListino> v;
             Lettura(amb_.Record.Connessione(),
                     [&](zel::db::Transaction& tr) { v = NomiListini(tr, VisualizzaClienti->Checked()); });
             return v;
         }())
        if (n.PREDEFINITO) predefiniti.push_back(n.ID_LISTINO);
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The items are read in the same transaction that adds the rows, so a failure in
            // either leaves through the same catch.
            AggiungiRigheListini(tr, TuttiGliArticoli(tr), predefiniti);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Listini non aggiunti: ") + e.what());
        return;
    }
    // Refreshes the item count shown for each list.
    CaricaListini();
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Aggiunti i listini !");
}

void TFCassettoArticoli::PerCategoriaClick() {
    TForm* f = CreaFinestraUnaVolta("TFLIstiniCategorie");
    // Casting a null window gives null, so if the window cannot be created the click does nothing.
    // ApriDaOpzioni is called before the window is shown.
    if (auto* c = dynamic_cast<IFinestraListiniCategorie*>(f)) {
        c->ApriDaOpzioni();
        f->Show();
    }
}

void TFCassettoArticoli::ProvvigioniClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFProvvigioniArticoli")) f->Show();
}

// Common part of the two numbering buttons, which differ only in senzaBuchi. The connection is
// passed on directly instead of opening a unit of work here.
void TFCassettoArticoli::Numerazione(bool senzaBuchi) {
    try {
        NumerazioneArticoli(amb_.Record.Connessione(), senzaBuchi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Numerazione non sistemata: ") + e.what());
        return;
    }
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Sistemata la numerazione");
}

void TFCassettoArticoli::NumerazioneOldClick() { Numerazione(false); }
void TFCassettoArticoli::NumerazioneSenzaBuchiClick() { Numerazione(true); }

// Runs a tool that rewrites item codes, in a fixed order: question, backup, then the work in one
// unit of work. If the user declines or there is no backup window, lavoro is not called.
void TFCassettoArticoli::StrumentoEan13(const std::string& domanda,
                                         const std::function<void(zel::db::Transaction&)>& lavoro) {
    if (!ChiediConferma("Attenzione !", domanda)) return;
    // Every code is rewritten: never without the backup first.
    auto* backup = dynamic_cast<IAutoBackup*>(CreaFinestraUnaVolta("TFBackup"));
    if (!backup) {
        MessaggioAttenzione("Backup non disponibile: nessun codice modificato");
        return;
    }
    // Outside the try below: an exception from the backup leaves the method before any code is
    // touched.
    backup->Autobackup();
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), lavoro);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Nessun codice modificato: ") + e.what());
        return;
    }
    if (amb_.Record.Messaggio) amb_.Record.Messaggio("Fatto");
}

void TFCassettoArticoli::CreaEan13Click() {
    // Uses the stored prefix, which ValoreExit has already cut down to digits, and not the text in
    // the field. The lambda may hold it by reference because StrumentoEan13 calls it before
    // returning.
    const std::string prefisso = default_->PREFISSO_EAN();
    StrumentoEan13("Tutti i codici numerici presenti negli articoli verranno sostituiti con quelli creati in automatico, "
                   "proseguire?",
                   [&](zel::db::Transaction& tr) { CreaEan13Articoli(tr, prefisso); });
}

// Meant for codes that lack their last digit. Under the EAN-13 rule the digits are weighted 1 and
// 3 in turn: 123456789012 adds up to 92, the next multiple of ten is 100, so the check digit is 8
// and the code becomes 1234567890128.
void TFCassettoArticoli::CalcolaEan13Click() {
    StrumentoEan13("Verrà calcolato il codice di controllo Ean 13 per i codici di 12 caratteri presenti, proseguire?",
                   [](zel::db::Transaction& tr) { CompletaEan13Articoli(tr); });
}

void TFCassettoArticoli::PerFornitoreClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFListiniFornitori")) f->Show();
}

// Writes the eight extra field captions when one of them is left or the window closes. It does
// nothing during construction or when no settings object is available.
void TFCassettoArticoli::CampoExit() {
    TVariabiliDB* v = amb_.VarDB ? amb_.VarDB() : nullptr;
    if (apertura_ || !v) return;
    // Compares the stored text with the typed one and calls the setter only on a difference, so
    // leaving a field unchanged writes nothing.
    const auto metti = [](const std::string& prima, const std::string& ora, auto scrivi) {
        if (ora != prima) scrivi(ora);
    };
    metti(v->AAA_CHAR1(), AAA_CHAR1->Text(), [v](const std::string& t) { v->SetAAA_CHAR1(t); });
    metti(v->AAA_CHAR2(), AAA_CHAR2->Text(), [v](const std::string& t) { v->SetAAA_CHAR2(t); });
    metti(v->AAA_CHAR3(), AAA_CHAR3->Text(), [v](const std::string& t) { v->SetAAA_CHAR3(t); });
    metti(v->AAA_LOGIC1(), AAA_LOGIC1->Text(), [v](const std::string& t) { v->SetAAA_LOGIC1(t); });
    metti(v->AAA_LOGIC2(), AAA_LOGIC2->Text(), [v](const std::string& t) { v->SetAAA_LOGIC2(t); });
    metti(v->AAA_NUMERIC(), AAA_NUMERIC->Text(), [v](const std::string& t) { v->SetAAA_NUMERIC(t); });
    metti(v->AAA_DATA1(), AAA_DATA1->Text(), [v](const std::string& t) { v->SetAAA_DATA1(t); });
    metti(v->AAA_DATA2(), AAA_DATA2->Text(), [v](const std::string& t) { v->SetAAA_DATA2(t); });
    // An item window that is already open gets its captions renewed at once; if none is open the
    // cast gives null and nothing happens.
    if (auto* articoli = dynamic_cast<TFArticoli*>(IstanzaFinestra("TFArticoli"))) articoli->EtichetteAggiuntive();
}

// Writes all the plain defaults together, whichever one changed. It runs when a field is left, on
// a pick in one of the four lists and on closing; the check on apertura_ keeps it from writing
// while the editors are being filled.
void TFCassettoArticoli::ValoreExit() {
    if (apertura_) return;
    std::string prefisso;
    // Anything but digits is dropped and the field is rewritten with the result: "80-12a" becomes
    // "8012". The comparison with '0' and '9' does not depend on the locale.
    for (char c : PREFISSO_EAN->Text())
        if (c >= '0' && c <= '9') prefisso += c;  // digits only
    PREFISSO_EAN->SetText(prefisso);
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // An empty choice is passed as 0, the value the constructor shows as null.
        const auto chiave = [this](const char* campo) {
            const zel::db::Field f = valori_.FieldByName(campo);
            return f.IsNull() ? 0 : f.AsInteger();
        };
        default_->SetID_IVA(tr, chiave("ID_IVA"));
        default_->SetID_UM(tr, chiave("ID_UM"));
        default_->SetID_VAL(tr, chiave("ID_VAL"));
        default_->SetID_M(tr, chiave("ID_M"));
        default_->SetRIC_SCO(tr, RIC_SCO->ItemIndex() == 1 ? 1 : 0);
        default_->SetPREFISSO_EAN(tr, prefisso);
        default_->SetCODICE_AUTOMATICO(tr, CODICE_AUTOMATICO->Checked() ? 1 : 0);
    });
}

}  // namespace zelvora
