/*
 * Lets the user read marketplace orders from a CSV file, correct them in grids and turn them into
 * documents. ApriFile fills file_, MostraOrdini copies its orders into the ordini_ dataset and
 * MostraRighe shows the lines of the current order. Edits travel back through the AfterPost
 * handlers, so file_ is what cxImportaClick hands to the document creation, not the grids. The
 * settings in imp_ must be loaded before a file is read, because the reading takes them as input.
 * The flag carica_ marks changes made by the code itself, and the dataset handlers return early
 * while it is set.
 */
#include "app/journal/windows/U_ImportaBrenzoloFinestra.h"

#include <filesystem>
#include <memory>

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_ImportaBrenzolo)
ZEL_FORM(U_BrenzoloArticoliNuovi)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The comma expression runs both registrations during static initialization and then yields true;
// the bool only gives them a place to run. The constructors mention it so that it counts as used.
const bool registrate =
    (RegisterWindowClass(&TFImportaBrenzolo::Classe), RegisterWindowClass(&TFBrenzoloArticoliNuovi::Classe), true);

// Null reads as empty text here and as 0 in Intero, so the callers need no null checks of their
// own.
std::string Testo(const zel::db::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// Returns an empty text for a key that is not positive, for a key without a row and for a null
// DES. The callers use that empty text as the sign that the key cannot be accepted.
std::string DescrizioneArticolo(const TAmbienteRecord& amb, int id) {
    std::string des;
    if (id <= 0) return des;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES From AAA Where ID_AAA = :ID");
        st.Set("ID", id);
        if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
    });
    return des;
}

void Tasti(TForm& f, Word& Key, TShiftState Shift, std::initializer_list<TDBGrid*> griglie) {
    // While one of the grids has a cell editor open, Enter and Escape belong to that editor.
    // Without this check Escape would close the whole window in the middle of typing a cell.
    for (TDBGrid* g : griglie)
        if (g->CellEditor()) return;
    if (Key == VK_ESCAPE) {
        // Key is cleared so that the keystroke counts as handled and has no further effect.
        Key = 0;
        f.Close();
    } else if (Key == VK_RETURN) {
        // Enter moves the focus forward and Shift+Enter moves it back; with no next control the
        // focus stays where it is.
        if (TWinControl* n = f.FindNextControl(f.ActiveControl(), !Shift.Contains(ssShift))) f.SetActiveControl(n);
        Key = 0;
    }
}
}  // namespace

// ---------------------------------------------------------------- new items

const TWindowClass& TFBrenzoloArticoliNuovi::Classe() {
    using T = TFBrenzoloArticoliNuovi;
    // Built once, at the first call, and shared by every instance. The strings tie the handlers
    // and components of the layout to the members of the class, so renaming one side means
    // renaming the other.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFBrenzoloArticoliNuovi", zel::forms::U_BrenzoloArticoliNuovi, "TShapedForm");
        c.On("ChiudiClick", &T::ChiudiClick).On("FormKeyDown", &T::FormKeyDown);
        c.Component("DsNuovi", &T::DsNuovi).Component("cxGrid1", &T::cxGrid1).Component("cxChiudi", &T::cxChiudi);
        return c;
    }();
    return c;
}

TFBrenzoloArticoliNuovi::TFBrenzoloArticoliNuovi(TComponent* AOwner, const TAmbienteRecord& amb,
                                                 std::vector<TRigaBrenzolo>& righe)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(righe),
      nuovi_(zel::db::FieldDefs{{"Articolo_nuovo", FieldType::Boolean},
                                {"ID_AAA", FieldType::Integer},
                                {"DES", FieldType::String, 100},
                                {"COD", FieldType::String, 20},
                                {"SKU", FieldType::String, 50},
                                {"TITOLO", FieldType::String, 120},
                                {"QUANTITA", FieldType::Numeric, 0, 2},
                                {"PREZZO", FieldType::Numeric, 0, 2}}) {
    (void)registrate;
    // Has to come first: the component pointers used from here on are bound while the layout is
    // loaded.
    LoadForm(*this, Classe());
    DsNuovi->SetDataSet(&nuovi_);
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (righe_[i].Articolo_nuovo) {
            const TRigaBrenzolo& r = righe_[i];
            indici_.push_back(i);
            // A key that is not positive is loaded as null, which leaves the cell blank instead of
            // showing 0. The values follow the order of the field definitions above.
            nuovi_.LoadRow({r.Articolo_nuovo, r.ID_AAA > 0 ? Value(r.ID_AAA) : Value(), r.DES, r.COD, r.SKU, r.TITOLO,
                            r.QUANTITA, r.PREZZO});
        }
    nuovi_.First();
    cxGrid1->AddColumn("Articolo_nuovo", "New", 40).ReadOnly = true;
    cxGrid1->Columns(0).Summary = skCount;
    // The one column left open to typing; the others are set read-only.
    cxGrid1->AddColumn("ID_AAA", "ID_AAA", 60);
    for (const auto& [campo, titolo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"DES", "Articolo Zelvora"}, {"COD", "Codice ricerca"}, {"SKU", "SKU"}, {"TITOLO", "Articolo"},
             {"QUANTITA", "Q.tà"}, {"PREZZO", "Prezzo"}})
        cxGrid1->AddColumn(campo, titolo, 110).ReadOnly = true;
    // An item key typed takes the item's description; the line stays marked until the import.
    nuovi_.AfterPost = [this](zel::db::Dataset& d) {
        // The Post further down triggers this same handler again, and the flag ends that second
        // call at once.
        if (carica_) return;
        // RecNo counts from 1 and indici_ from 0, hence the subtraction; the range check covers a
        // dataset without a current row.
        const int r = d.RecNo() - 1;
        if (r < 0 || r >= static_cast<int>(indici_.size())) return;
        TRigaBrenzolo& l = righe_[indici_[static_cast<std::size_t>(r)]];
        l.ID_AAA = Intero(d.FieldByName("ID_AAA"));
        l.DES = DescrizioneArticolo(amb_, l.ID_AAA);
        // A key without a description is refused by resetting it to 0. Typing 999 for an item that
        // does not exist therefore leaves both the key and the description blank after the row is
        // written back.
        if (l.DES.empty()) l.ID_AAA = 0;
        carica_ = true;
        d.Edit();
        d.FieldByName("DES").SetValue(l.DES.empty() ? Value() : Value(l.DES));
        d.FieldByName("ID_AAA").SetValue(l.ID_AAA > 0 ? Value(l.ID_AAA) : Value());
        d.Post();
        carica_ = false;
    };
    carica_ = false;
}

TFBrenzoloArticoliNuovi::~TFBrenzoloArticoliNuovi() {
    // nuovi_ is a member and is destroyed before the base form, so the data source is detached
    // while the dataset still exists.
    if (DsNuovi) DsNuovi->SetDataSet(nullptr);
}

void TFBrenzoloArticoliNuovi::ChiudiClick() {
    // The editor is closed before the state is checked, so that a row still being edited is posted
    // too. That Post runs AfterPost, which carries the last typed key into the order line.
    cxGrid1->HideEditor();
    if (nuovi_.State() != zel::db::DataSetState::Browse) nuovi_.Post();
    SetModalResult(mrOk);
}

void TFBrenzoloArticoliNuovi::FormKeyDown(Word& Key, TShiftState Shift) { Tasti(*this, Key, Shift, {cxGrid1}); }

// ---------------------------------------------------------------- main window

const TWindowClass& TFImportaBrenzolo::Classe() {
    using T = TFImportaBrenzolo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImportaBrenzolo", zel::forms::U_ImportaBrenzolo, "TShapedForm");
        c.On("btnApriFileClick", &T::btnApriFileClick).On("cxArticoliNuoviClick", &T::cxArticoliNuoviClick)
            .On("cxImportaClick", &T::cxImportaClick)
            .On("cxDocumentoPropertiesEditValueChanged", &T::cxDocumentoPropertiesEditValueChanged)
            .On("SpeseExit", &T::SpeseExit).On("AggiungiPagamentoClick", &T::AggiungiPagamentoClick)
            .On("EliminaPagamentoClick", &T::EliminaPagamentoClick).On("AggiungiCodiceClick", &T::AggiungiCodiceClick)
            .On("EliminaCodiceClick", &T::EliminaCodiceClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormClose", &T::FormClose);
        c.Component("Pagine", &T::Pagine).Component("btnApriFile", &T::btnApriFile)
            .Component("cxArticoliNuovi", &T::cxArticoliNuovi).Component("cxImporta", &T::cxImporta)
            .Component("DsOrdini", &T::DsOrdini).Component("DsRighe", &T::DsRighe)
            .Component("DsPagamenti", &T::DsPagamenti).Component("DsCodici", &T::DsCodici)
            .Component("cxGrid1", &T::cxGrid1).Component("cxGrid2", &T::cxGrid2)
            .Component("GrPagamenti", &T::GrPagamenti).Component("GrCodici", &T::GrCodici)
            .Component("cxDocumento", &T::cxDocumento).Component("cxSpedizione", &T::cxSpedizione)
            .Component("cxAssicurazione", &T::cxAssicurazione).Component("cxContrassegno", &T::cxContrassegno);
        return c;
    }();
    return c;
}

TFImportaBrenzolo::TFImportaBrenzolo(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ordini_(zel::db::FieldDefs{{"Importa", FieldType::Boolean},
                                 {"Ordine_Presente", FieldType::Boolean},
                                 {"ID_ORDINE", FieldType::Integer},
                                 {"DATA_ORDINE", FieldType::Date},
                                 {"Cliente_nuovo", FieldType::Boolean},
                                 {"NOME_COMPRATORE", FieldType::String, 120},
                                 {"INDIRIZZO1", FieldType::String, 200},
                                 {"INDIRIZZO2", FieldType::String, 20},
                                 {"CAP", FieldType::String, 5},
                                 {"CITTA", FieldType::String, 100},
                                 {"Provincia", FieldType::String, 2},
                                 {"CODICE_PAESE", FieldType::String, 5},
                                 {"TELEFONO", FieldType::String, 100},
                                 {"EMAIL", FieldType::String, 200},
                                 {"METODO_PAGAMENTO", FieldType::String, 100},
                                 {"ID_PAG", FieldType::Integer},
                                 {"SPESE_SPEDIZIONE", FieldType::Numeric, 0, 2},
                                 {"SPESE_ASSICURAZIONE", FieldType::Numeric, 0, 2},
                                 {"SPESE_CONTRASSEGNO", FieldType::Numeric, 0, 2},
                                 {"TOT_ORDINE", FieldType::Numeric, 0, 2},
                                 {"NOTE", FieldType::String, 1000},
                                 {"MarketPlace", FieldType::String, 50},
                                 {"TransPayPal", FieldType::String, 50}}),
      righe_(zel::db::FieldDefs{{"SKU", FieldType::String, 50},
                                {"COD", FieldType::String, 20},
                                {"Articolo_nuovo", FieldType::Boolean},
                                {"TITOLO", FieldType::String, 120},
                                {"QUANTITA", FieldType::Numeric, 0, 2},
                                {"PREZZO", FieldType::Numeric, 0, 2},
                                {"DES", FieldType::String, 100}}),
      pagamenti_(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                    {"IMPOSTAZIONE", FieldType::String, 50},
                                    {"VALORE", FieldType::Integer}}),
      codici_(zel::db::FieldDefs{{"ID", FieldType::Integer}, {"IMPOSTAZIONE", FieldType::String, 50}}) {
    (void)registrate;
    // The layout is loaded before the datasets are attached, because this call binds the data
    // sources and grids used below.
    LoadForm(*this, Classe());
    Pagine->SetActivePage(Pagine->Pages(0));
    DsOrdini->SetDataSet(&ordini_);
    DsRighe->SetDataSet(&righe_);
    DsPagamenti->SetDataSet(&pagamenti_);
    DsCodici->SetDataSet(&codici_);
    const std::pair<const char*, const char*> colonne[] = {
        {"Importa", "Importa"}, {"Ordine_Presente", "Già importato"}, {"ID_ORDINE", "N° Ordine"},
        {"DATA_ORDINE", "Data Ordine"}, {"Cliente_nuovo", "Cliente nuovo"}, {"NOME_COMPRATORE", "Cliente"},
        {"INDIRIZZO1", "Indirizzo1"}, {"INDIRIZZO2", "Indirizzo2"}, {"CAP", "C.a.p."}, {"CITTA", "Località"},
        {"Provincia", "Prov."}, {"CODICE_PAESE", "Nazione"}, {"TELEFONO", "Telefono"}, {"EMAIL", "E-mail"},
        {"METODO_PAGAMENTO", "Pagamento"}, {"ID_PAG", "Pag Zelvora"}, {"SPESE_SPEDIZIONE", "Spese Spedizione"},
        {"SPESE_ASSICURAZIONE", "Spese Assicurazione"}, {"SPESE_CONTRASSEGNO", "Spese contrassegno"},
        {"TOT_ORDINE", "Totale"}, {"NOTE", "Note"}, {"MarketPlace", "MarketPlace"}, {"TransPayPal", "TransPayPal"}};
    for (const auto& [campo, titolo] : colonne) {
        TColumn& c = cxGrid1->AddColumn(campo, titolo, 90);
        const std::string f = campo;
        // These three describe what was found for the order and identify it, so they cannot be
        // typed over.
        c.ReadOnly = f == "Ordine_Presente" || f == "Cliente_nuovo" || f == "ID_ORDINE";
    }
    // Column 2 is ID_ORDINE, so its footer shows the number of orders; inserting a column before
    // it would move the count.
    cxGrid1->Columns(2).Summary = skCount;
    for (const auto& [campo, titolo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"SKU", "SKU"}, {"COD", "Codice zelvora"}, {"Articolo_nuovo", "Articolo_nuovo"}, {"TITOLO", "Articolo"},
             {"QUANTITA", "Quantità"}, {"PREZZO", "Prezzo"}, {"DES", "Articolo zelvora"}})
        cxGrid2->AddColumn(campo, titolo, 120).ReadOnly = true;
    GrPagamenti->AddColumn("IMPOSTAZIONE", "Pagamento Imp.", 220);
    GrPagamenti->AddColumn("VALORE", "Pagamento Zelvora", 120);
    GrCodici->AddColumn("IMPOSTAZIONE", "Pre-codici articoli", 220).Summary = skCount;
    // What the user changes in an order counts for its document.
    ordini_.AfterPost = [this](zel::db::Dataset& d) {
        // Dataset row r stands for file_.Ordini[r] because MostraOrdini loads the orders in vector
        // order. Sorting the dataset, or adding rows to it, would send the edits to a different
        // order.
        const int r = d.RecNo() - 1;
        if (carica_ || r < 0 || r >= static_cast<int>(file_.Ordini.size())) return;
        TOrdineBrenzolo& o = file_.Ordini[static_cast<std::size_t>(r)];
        // A null check mark counts as not selected.
        o.Importa = !d.FieldByName("Importa").IsNull() && d.FieldByName("Importa").AsBoolean();
        o.NOME_COMPRATORE = Testo(d.FieldByName("NOME_COMPRATORE"));
        o.INDIRIZZO1 = Testo(d.FieldByName("INDIRIZZO1"));
        o.INDIRIZZO2 = Testo(d.FieldByName("INDIRIZZO2"));
        o.CAP = Testo(d.FieldByName("CAP"));
        o.CITTA = Testo(d.FieldByName("CITTA"));
        o.Provincia = Testo(d.FieldByName("Provincia"));
        o.CODICE_PAESE = Testo(d.FieldByName("CODICE_PAESE"));
        o.TELEFONO = Testo(d.FieldByName("TELEFONO"));
        o.EMAIL = Testo(d.FieldByName("EMAIL"));
        o.ID_PAG = Intero(d.FieldByName("ID_PAG"));
        o.SPESE_SPEDIZIONE = d.FieldByName("SPESE_SPEDIZIONE").AsCurrency();
        o.SPESE_ASSICURAZIONE = d.FieldByName("SPESE_ASSICURAZIONE").AsCurrency();
        o.SPESE_CONTRASSEGNO = d.FieldByName("SPESE_CONTRASSEGNO").AsCurrency();
        o.MarketPlace = Testo(d.FieldByName("MarketPlace"));
        o.TransPayPal = Testo(d.FieldByName("TransPayPal"));
        o.NOTE = Testo(d.FieldByName("NOTE"));
    };
    ordini_.AfterScroll = [this](zel::db::Dataset&) {
        // During a load the cursor moves without the user, so the lines are not rebuilt each time;
        // MostraOrdini calls MostraRighe once at the end.
        if (!carica_) MostraRighe();
    };
    // A settings row posted is written at once.
    pagamenti_.AfterPost = [this](zel::db::Dataset& d) { RigaScritta(d, 'P', true); };
    // codici_ has no VALORE field, so false keeps RigaScritta from looking it up and a 0 is
    // written in its place.
    codici_.AfterPost = [this](zel::db::Dataset& d) { RigaScritta(d, 'C', false); };
    // A failed query is reported but does not stop the window from opening; the document list then
    // holds just what was read up to that point.
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Order By NOMEDOC");
            while (st.Next()) {
                // documenti_ and the items of the combo box are filled in step, so position i
                // means the same document in both. A null name is added as empty text for that
                // reason: skipping it would shift the positions after it.
                documenti_.push_back(st.GetInt(0));
                cxDocumento->Items().Add(st.IsNull(1) ? "" : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Follows the document query because the stored document is selected by looking its key up in
    // documenti_.
    CaricaImpostazioni();
    carica_ = false;
}

TFImportaBrenzolo::~TFImportaBrenzolo() {
    // The datasets are members and go before the base form does, so each data source lets go of
    // its dataset first.
    for (TDataSource* d : {DsOrdini, DsRighe, DsPagamenti, DsCodici})
        if (d) d->SetDataSet(nullptr);
}

// Builds the text of an expense field, for example "12 - Trasporto" for key 12, and an empty text
// for 0. If the lookup fails the bare key is shown, so the field can still be read back by
// SpeseExit.
std::string TFImportaBrenzolo::Articolo(int id) {
    try {
        const std::string des = DescrizioneArticolo(amb_, id);
        return id > 0 ? std::to_string(id) + " - " + des : std::string();
    } catch (const std::exception&) {
        return std::to_string(id);
    }
}

void TFImportaBrenzolo::CaricaImpostazioni() {
    // Set for the whole reload so that filling the grids and selecting the document are not taken
    // for user changes and written back to the settings.
    carica_ = true;
    try {
        // If reading fails, imp_ keeps its previous content and the controls are filled from that.
        imp_ = LeggiImpostazioniBrenzolo(amb_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    pagamenti_.EmptyDataSet();
    for (const auto& p : imp_.Pagamenti) pagamenti_.LoadRow({p.ID, p.IMPOSTAZIONE, p.VALORE});
    pagamenti_.First();
    codici_.EmptyDataSet();
    for (const auto& c : imp_.Prefissi) codici_.LoadRow({c.ID, c.IMPOSTAZIONE});
    codici_.First();
    for (std::size_t i = 0; i < documenti_.size(); ++i)
        if (documenti_[i] == imp_.ID_NOMEDOC) cxDocumento->SetItemIndex(static_cast<int>(i));
    MostraSpese();
    carica_ = false;
}

// The texts are rebuilt from the keys in imp_, so whatever was typed and not accepted disappears
// from the fields.
void TFImportaBrenzolo::MostraSpese() {
    cxSpedizione->SetText(Articolo(imp_.ID_AAA_SPEDIZIONE));
    cxAssicurazione->SetText(Articolo(imp_.ID_AAA_ASSICURAZIONE));
    cxContrassegno->SetText(Articolo(imp_.ID_AAA_CONTRASSEGNO));
}

void TFImportaBrenzolo::cxDocumentoPropertiesEditValueChanged() {
    const int i = cxDocumento->ItemIndex();
    // An index of -1 means nothing is selected, and carica_ means that the selection was made by
    // CaricaImpostazioni.
    if (carica_ || i < 0 || i >= static_cast<int>(documenti_.size())) return;
    const int k = documenti_[static_cast<std::size_t>(i)];
    if (k == imp_.ID_NOMEDOC) return;
    // The stored setting is written first and imp_ follows, so an exception from the write leaves
    // imp_ with the old document.
    ScriviImpostazioneBrenzolo(amb_, 1, k);
    imp_.ID_NOMEDOC = k;
}

// One handler serves the three expense fields, and the sender decides which setting is meant: 2
// for shipping, 3 for insurance, 4 for cash on delivery. Number 1 is the document, written by the
// combo box handler.
void TFImportaBrenzolo::SpeseExit(TObject* Sender) {
    auto* e = dynamic_cast<TEdit*>(Sender);
    if (!e) return;
    const int riga = e == cxSpedizione ? 2 : e == cxAssicurazione ? 3 : 4;
    // A reference, so that assigning it after a successful write updates the matching key inside
    // imp_.
    int& attuale = riga == 2 ? imp_.ID_AAA_SPEDIZIONE : riga == 3 ? imp_.ID_AAA_ASSICURAZIONE : imp_.ID_AAA_CONTRASSEGNO;
    std::string t = zel::Trim(e->Text());
    // Accepts both a bare key and the full text that Articolo produces: "12 - Trasporto" is cut to
    // "12" and gives 12. An emptied field gives 0.
    if (std::size_t p = t.find(" - "); p != std::string::npos) t.resize(p);
    const int k = static_cast<int>(zel::StrToInt64Def(t, 0));
    if (k != attuale) {
        try {
            // A positive key must belong to an item that has a description. 0 skips the lookup and
            // is stored, which is how an expense item is removed.
            if (k > 0 && DescrizioneArticolo(amb_, k).empty()) {
                MessaggioAttenzione("Articolo non trovato: " + t);
            } else {
                ScriviImpostazioneBrenzolo(amb_, riga, k);
                attuale = k;
            }
        } catch (const std::exception& ex) {
            MessaggioAttenzione(ex.what());
        }
    }
    // Runs after success, refusal and error alike: an accepted key gains its description, and a
    // refused one gives way to the stored value.
    MostraSpese();
}

void TFImportaBrenzolo::RigaScritta(zel::db::Dataset& d, char tipo, bool conValore) {
    if (carica_) return;
    try {
        // A row just added has a null ID and is passed with 0. The key that comes back is put into
        // the row, so a later edit refers to the same stored row and EliminaRiga can delete it.
        const int id = ScriviRigaBrenzolo(amb_, tipo,
                                          {Intero(d.FieldByName("ID")), Testo(d.FieldByName("IMPOSTAZIONE")),
                                           conValore ? Intero(d.FieldByName("VALORE")) : 0});
        // Writing the key posts the row again, which would call this method again without the
        // flag.
        carica_ = true;
        d.Edit();
        d.FieldByName("ID").SetValue(id);
        d.Post();
        carica_ = false;
        // Read again so that the next file is interpreted with the changed settings.
        imp_ = LeggiImpostazioniBrenzolo(amb_);
    } catch (const std::exception& e) {
        // The exception may have come while the flag was set; left set, it would make later edits
        // go unsaved.
        carica_ = false;
        MessaggioAttenzione(e.what());
    }
}

void TFImportaBrenzolo::AggiungiRiga(zel::db::Dataset& d) {
    // A row still being edited is posted first, which stores it through AfterPost. The appended
    // row is stored when it is posted in its turn.
    if (d.State() != zel::db::DataSetState::Browse) d.Post();
    d.Append();
}

void TFImportaBrenzolo::EliminaRiga(zel::db::Dataset& d) {
    if (d.RecordCount() == 0) return;
    const int id = Intero(d.FieldByName("ID"));
    // An ID of 0 marks a row that was not stored yet, so there is nothing to delete in the
    // database. The stored row goes first: if that throws, the grid row stays.
    if (id > 0) CancellaRigaBrenzolo(amb_, id);
    carica_ = true;
    d.Delete();
    carica_ = false;
    imp_ = LeggiImpostazioniBrenzolo(amb_);
}

void TFImportaBrenzolo::AggiungiPagamentoClick() { AggiungiRiga(pagamenti_); }
void TFImportaBrenzolo::EliminaPagamentoClick() { EliminaRiga(pagamenti_); }
void TFImportaBrenzolo::AggiungiCodiceClick() { AggiungiRiga(codici_); }
void TFImportaBrenzolo::EliminaCodiceClick() { EliminaRiga(codici_); }

void TFImportaBrenzolo::MostraOrdini() {
    carica_ = true;
    // An edit still open is dropped, not posted, since file_ may already hold another file and the
    // typed values would belong to an order that is gone.
    if (ordini_.State() != zel::db::DataSetState::Browse) ordini_.Cancel();
    ordini_.EmptyDataSet();
    // The values are positional and must stay in the order of the field definitions in the
    // constructor; a missing order date becomes null.
    for (const TOrdineBrenzolo& o : file_.Ordini)
        ordini_.LoadRow({o.Importa, o.Ordine_Presente, o.ID_ORDINE, o.DATA_ORDINE ? Value(*o.DATA_ORDINE) : Value(),
                         o.Cliente_nuovo, o.NOME_COMPRATORE, o.INDIRIZZO1, o.INDIRIZZO2, o.CAP, o.CITTA, o.Provincia,
                         o.CODICE_PAESE, o.TELEFONO, o.EMAIL, o.METODO_PAGAMENTO, o.ID_PAG, o.SPESE_SPEDIZIONE,
                         o.SPESE_ASSICURAZIONE, o.SPESE_CONTRASSEGNO, o.TOT_ORDINE, o.NOTE, o.MarketPlace,
                         o.TransPayPal});
    ordini_.First();
    carica_ = false;
    // The scroll handler was muted during the load, so the lines of the first order are shown
    // explicitly.
    MostraRighe();
}

void TFImportaBrenzolo::MostraRighe() {
    const int r = ordini_.RecNo() - 1;
    // Without a current row the order number becomes -1, standing for no order. With orders 501
    // and 502 and the cursor on the second, r is 1 and the lines carrying 502 are loaded.
    const int ordine = r >= 0 && r < static_cast<int>(file_.Ordini.size()) ? file_.Ordini[static_cast<std::size_t>(r)].ID_ORDINE : -1;
    righe_.EmptyDataSet();
    for (const TRigaBrenzolo& l : file_.Righe)
        if (l.ID_ORDINE == ordine)
            righe_.LoadRow({l.SKU, l.COD, l.Articolo_nuovo, l.TITOLO, l.QUANTITA, l.PREZZO, l.DES});
    righe_.First();
}

void TFImportaBrenzolo::btnApriFileClick() {
    TOpenDialog d(this);
    d.SetFilter("Ordini (*.csv)|*.csv;*.CSV");
    d.SetOptions(d.Options() | ofFileMustExist);
    if (d.Execute()) ApriFile(d.FileName());
}

void TFImportaBrenzolo::ApriFile(const std::string& file) {
    // Compared in upper case, so ".csv" and ".CSV" both pass; any other extension leaves the
    // window as it was.
    if (zel::UpperCase(std::filesystem::path(file).extension().string()) != ".CSV") return;
    try {
        file_ = LeggiFileBrenzolo(amb_, imp_, file);
    } catch (const std::exception& e) {
        // After a failed read the data is emptied, so MostraOrdini clears the grids and the orders
        // of the previous file cannot be imported by mistake.
        file_ = TFileBrenzolo{};
        MessaggioAttenzione(e.what());
    }
    MostraOrdini();
    // Lines with unknown items open the assignment window right away; the button can open it again
    // later.
    if (file_.ArticoliNuovi) cxArticoliNuoviClick();
}

void TFImportaBrenzolo::cxArticoliNuoviClick() {
    // The lines are passed by reference, so keys assigned in the window end up in file_. The lines
    // grid holds copies and has to be refilled afterwards.
    std::unique_ptr<TFBrenzoloArticoliNuovi> f(CreateForm<TFBrenzoloArticoliNuovi>(nullptr, amb_, file_.Righe));
    f->ShowModal();
    MostraRighe();
}

void TFImportaBrenzolo::cxImportaClick() {
    // Closing the editors and posting the row brings the last edit into file_ through AfterPost
    // before the documents are created.
    for (TDBGrid* g : {cxGrid1, cxGrid2}) g->HideEditor();
    if (ordini_.State() != zel::db::DataSetState::Browse) ordini_.Post();
    std::vector<std::string> errori;
    try {
        errori = CreaDocumentiBrenzolo(amb_, imp_, file_);
    } catch (const std::exception& e) {
        // An exception joins the messages returned for the orders, so both are reported in the
        // same way.
        errori.push_back(e.what());
    }
    if (!errori.empty()) {
        std::string t = "Ordini non importati:\r\n";
        for (const std::string& e : errori) t += e + "\r\n";
        MessaggioAttenzione(t);
        // With errors the window stays open and shows the orders again from file_, so the user can
        // correct them and retry.
        MostraOrdini();
        return;
    }
    MessaggioAttenzione("Fatto !");
    Close();
}

void TFImportaBrenzolo::FormKeyDown(Word& Key, TShiftState Shift) {
    // The settings grids are listed as well, so Enter and Escape typed in one of their cells stay
    // with the cell.
    Tasti(*this, Key, Shift, {cxGrid1, cxGrid2, GrPagamenti, GrCodici});
}

// The form is freed once closed, so the code that opened it must neither delete it nor use it
// afterwards.
void TFImportaBrenzolo::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
