/*
 * Maintains document templates, made of item rows, free text rows and tags, and turns one into
 * rows for a document. TFTemplateDoc edits the templates; its two row windows each work on a copy
 * of one row and save it to the database themselves, after which the editor reads the rows again.
 * TFTemplateDocPreview wraps a TAnteprimaModello: template and customer are chosen, tag values
 * filled in, and rows generated from them. It serves both as a test from the editor and, through a
 * callback, as the source of rows for a document.
 */
#include "app/documents/windows/U_TemplateDoc.h"

#include <memory>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/windows/U_ComuniForm.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_TemplateDoc)
ZEL_FORM(U_TemplateRigaLibera)
ZEL_FORM(U_TemplateArticolo)
ZEL_FORM(U_TemplateDocPreview)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the four classes at static initialisation; its value is just
// true.
const bool registrate =
    (RegisterWindowClass(&TFTemplateDoc::Classe), RegisterWindowClass(&TFTemplateRigaLibera::Classe),
     RegisterWindowClass(&TFTemplateArticolo::Classe), RegisterWindowClass(&TFTemplateDocPreview::Classe), true);

const TColor kVerde = RGB(192, 220, 192);

// Two decimals are the minimum and further ones appear only when present: 1.5 is written with two
// decimals, 1.2345 with all four.
std::string Cifra(zel::Currency c) { return zel::FormatCurr("0.00###", c); }

// A typed amount: blank is 0; nullopt when it cannot be read.
std::optional<zel::Currency> Numero(const TEdit* e) {
    const std::string t = zel::Trim(e->Text());
    if (t.empty()) return zel::Currency();
    return ImportoDigitato(t);
}

// Enter to the next control (Shift+Enter back), Esc closes; not while `fermo` holds the focus.
void Tasti(TForm& f, Word& Key, TShiftState Shift, std::initializer_list<const TControl*> fermi) {
    // A control in the list keeps Enter and Esc for itself, as a memo or a grid being edited
    // needs. Null entries are skipped.
    for (const TControl* c : fermi)
        if (c && f.ActiveControl() == c) return;
    if (Key == VK_ESCAPE) {
        // A modal window is ended through its result, which makes ShowModal return; a plain one is
        // closed.
        if (f.Modal()) f.SetModalResult(mrCancel);
        else f.Close();
        // Zero marks the key as handled, so the focused control does not act on it as well.
        Key = 0;
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = f.FindNextControl(f.ActiveControl(), !Shift.Contains(ssShift))) f.SetActiveControl(n);
        Key = 0;
    }
}

// With no notice function in the environment the text is dropped; there is no message box as a
// fallback.
void Avvisa(const TAmbienteRecord& amb, const std::string& t) {
    if (amb.Avviso) amb.Avviso(t);
}

// A template line saved with the price and quantity typed for it; a value that
// cannot be read, or a failed save, is told and the line is not saved.
bool SalvaRiga(const TAmbienteRecord& amb, const std::optional<zel::Currency>& prezzo,
               const std::optional<zel::Currency>& quantita, TRigaModello& riga) {
    // When both values are unreadable the price is the one named.
    if (!prezzo || !quantita) {
        Avvisa(amb, std::string(!prezzo ? "Prezzo" : "Quantità") + " non valido: la riga non è stata salvata");
        return false;
    }
    // The row is touched only once both values are known to be readable.
    riga.PREZZO = *prezzo;
    riga.QTA = *quantita;
    try {
        SalvaRigaModello(amb.Connessione(), riga);
        return true;
    } catch (const std::exception& e) {
        Avvisa(amb, e.what());
        return false;
    }
}
}  // namespace

// ---- TFTemplateRigaLibera

const TWindowClass& TFTemplateRigaLibera::Classe() {
    using T = TFTemplateRigaLibera;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTemplateRigaLibera", zel::forms::U_TemplateRigaLibera, "TShapedForm");
        c.On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("LabRL", &T::LabRL).Component("RL", &T::RL).Component("PopSegnaposto", &T::PopSegnaposto)
            .Component("PREZZO", &T::PREZZO).Component("QUANTITA", &T::QUANTITA).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFTemplateRigaLibera::TFTemplateRigaLibera(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
}

// The row is copied into riga_, so fields without a control here, such as its id and its template,
// are still there when it is saved.
void TFTemplateRigaLibera::Prepara(const TRigaModello& riga, const std::vector<std::string>& tag) {
    riga_ = riga;
    RL->SetText(riga.RL);
    PREZZO->SetText(Cifra(riga.PREZZO));
    QUANTITA->SetText(Cifra(riga.QTA));
    TMenuItem* radice = PopSegnaposto->Items();
    // The placeholder menu is rebuilt at each call. An entry is taken out before it is deleted, so
    // the menu does not keep a pointer to it.
    while (radice->Count() > 0) {
        TMenuItem* v = radice->Items(0);
        radice->Remove(v);
        delete v;
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        // Tag RAG becomes the entry <RAG>. The lambda captures the text by value because it runs
        // long after this loop has ended.
        const std::string voce = "<" + tag[i] + ">";
        radice->AddItem("Segnaposto" + std::to_string(i), voce, [this, voce](TObject*) { InserisciSegnaposto(voce); });
    }
}

// The placeholder goes at the end of the text after a space, wherever the cursor is: "Gentile"
// becomes "Gentile <RAG>".
void TFTemplateRigaLibera::InserisciSegnaposto(const std::string& voce) { RL->SetText(RL->Text() + " " + voce); }

void TFTemplateRigaLibera::SalvaClick() {
    const auto prezzo = Numero(PREZZO), quantita = Numero(QUANTITA);
    // The text is taken over only when both amounts can be read, since SalvaRiga refuses the row
    // otherwise. An ID_AAA of -1 marks a free row.
    if (prezzo && quantita) {
        riga_.RL = RL->Text();
        riga_.ID_AAA = -1;
    }
    if (SalvaRiga(amb_, prezzo, quantita, riga_)) salvata_ = true;
    // The window closes in either case; the result tells whether the row was written.
    SetModalResult(salvata_ ? mrOk : mrCancel);
}

void TFTemplateRigaLibera::AnnullaClick() { SetModalResult(mrCancel); }

// The text box keeps Enter, which there starts a new line.
void TFTemplateRigaLibera::TastoGiu(Word& Key, TShiftState Shift) { Tasti(*this, Key, Shift, {RL}); }

// ---- TFTemplateArticolo

const TWindowClass& TFTemplateArticolo::Classe() {
    using T = TFTemplateArticolo;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTemplateArticolo", zel::forms::U_TemplateArticolo, "TShapedForm");
        c.On("SalvaClick", &T::SalvaClick).On("AnnullaClick", &T::AnnullaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("DsArticolo", &T::DsArticolo).Component("ID_AAA", &T::ID_AAA).Component("DES", &T::DES)
            .Component("PREZZO", &T::PREZZO).Component("QUANTITA", &T::QUANTITA).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

// The one-row dataset exists only to give the item popup a field to be bound to. Its row is
// appended first, so the field has a record to write to.
TFTemplateArticolo::TFTemplateArticolo(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb), scelta_(zel::db::Dataset::CreateInMemory({{"ID_AAA", zel::db::FieldType::Integer}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    scelta_.Append();
    DsArticolo->SetDataSet(&scelta_);
    if (TFComuniForm* c = FComuni()) ID_AAA->SetRepositoryItem(c->Item("cxPopAAA"));
    // The chosen item's description; no item, no description.
    scelta_.FieldByName("ID_AAA").SetOnChange([this](zel::db::Field f) {
        // A cleared field and an id below 1 both count as no item and give -1. The choice goes
        // straight into riga_, which is what SalvaClick checks and saves.
        const int id = f.IsNull() ? 0 : f.AsInteger();
        riga_.ID_AAA = id >= 1 ? id : -1;
        riga_.DES = id >= 1 ? TdbArticolo(amb_, id).DES() : std::string();
        DES->SetCaption(riga_.DES);
    });
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
}

TFTemplateArticolo::~TFTemplateArticolo() {
    if (DsArticolo) DsArticolo->SetDataSet(nullptr);
}

void TFTemplateArticolo::Prepara(const TRigaModello& riga) {
    // riga_ is assigned before the field, because setting the field can run the change handler
    // above, which writes the id and description into riga_.
    riga_ = riga;
    scelta_.FieldByName("ID_AAA").SetValue(riga.ID_AAA >= 1 ? zel::db::Value(riga.ID_AAA) : zel::db::Value());
    PREZZO->SetText(Cifra(riga.PREZZO));
    QUANTITA->SetText(Cifra(riga.QTA));
}

void TFTemplateArticolo::SalvaClick() {
    const auto prezzo = Numero(PREZZO), quantita = Numero(QUANTITA);
    // The item is checked before the amounts, so a missing item is the one problem told even if a
    // number is wrong too.
    if (riga_.ID_AAA < 1)
        Avvisa(amb_, "Scegliere l'articolo: la riga non è stata salvata");
    else if (SalvaRiga(amb_, prezzo, quantita, riga_))
        salvata_ = true;
    SetModalResult(salvata_ ? mrOk : mrCancel);
}

void TFTemplateArticolo::AnnullaClick() { SetModalResult(mrCancel); }

void TFTemplateArticolo::TastoGiu(Word& Key, TShiftState Shift) { Tasti(*this, Key, Shift, {}); }

// ---- TFTemplateDocPreview

const TWindowClass& TFTemplateDocPreview::Classe() {
    using T = TFTemplateDocPreview;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTemplateDocPreview", zel::forms::U_TemplateDocPreview, "TShapedForm");
        c.On("ModelloChange", &T::ModelloChange).On("EtichettaClick", &T::EtichettaClick)
            .On("GeneraClick", &T::GeneraClick).On("InserisciClick", &T::InserisciClick).On("TastoGiu", &T::TastoGiu);
        c.Component("Pagine", &T::Pagine).Component("PagModello", &T::PagModello).Component("PagCliente", &T::PagCliente)
            .Component("Modello", &T::Modello).Component("CLIENTE", &T::CLIENTE).Component("RAG", &T::RAG)
            .Component("LabModello", &T::LabModello).Component("LabCliente", &T::LabCliente)
            .Component("DsScelte", &T::DsScelte).Component("DsRighe", &T::DsRighe).Component("DsTag", &T::DsTag)
            .Component("GrRighe", &T::GrRighe).Component("GrTag", &T::GrTag).Component("BtnGenera", &T::BtnGenera)
            .Component("BtnInserisci", &T::BtnInserisci);
        return c;
    }();
    return c;
}

// Three in-memory datasets feed the controls: a single row for the customer choice, the generated
// rows, and the tags with their values. The model a_ is opened after the controls are wired.
TFTemplateDocPreview::TFTemplateDocPreview(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      a_(amb),
      scelte_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer}})),
      righe_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", zel::db::FieldType::String},
                                               {"QTA", zel::db::FieldType::Numeric, 0, 4},
                                               {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                               {"ORD", zel::db::FieldType::Integer},
                                               {"LIBERA", zel::db::FieldType::Integer}})),
      tag_(zel::db::Dataset::CreateInMemory({{"TAG", zel::db::FieldType::String}, {"VALORE", zel::db::FieldType::String}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    scelte_.Append();
    DsScelte->SetDataSet(&scelte_);
    DsRighe->SetDataSet(&righe_);
    DsTag->SetDataSet(&tag_);
    if (TFComuniForm* c = FComuni()) CLIENTE->SetRepositoryItem(c->Item("cxPopCCC"));
    // Setting the customer field, by hand or from DaDocumento, is what leads to Cliente.
    scelte_.FieldByName("ID_CLI").SetOnChange([this](zel::db::Field f) { Cliente(f.IsNull() ? 0 : f.AsInteger()); });
    GrRighe->AddColumn("DESCRIZIONE", "Descrizione", 320);
    GrRighe->AddColumn("QTA", "Q.tà", 60).DisplayFormat = "0.###";
    GrRighe->AddColumn("PREZZO", "Prezzo", 80).DisplayFormat = "#,##0.00###";
    GrRighe->AddColumn("ORD", "ORD", 40);
    // Free rows are green in the indicator.
    GrRighe->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        // A null column stands for the row indicator, so the data cells keep their normal colour.
        if (!col && !r.FieldByName("LIBERA").IsNull() && r.FieldByName("LIBERA").AsInteger() == 1) s.Color = kVerde;
    };
    // The tag names are fixed; the value beside each is what the user types and LeggiTag collects.
    GrTag->AddColumn("TAG", "Tag", 110).ReadOnly = true;
    GrTag->AddColumn("VALORE", "Valore", 130);
    // An empty value is shown in the error style.
    GrTag->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col || col->FieldName != "VALORE" || !zel::Trim(r.FieldByName("VALORE").AsString()).empty()) return;
        // If the shared style is not defined, an empty value keeps the normal look.
        if (const auto e = StileComune("StileErrore", TColoriGriglia{})) {
            s.Color = e->Sfondo;
            s.TextColor = e->Testo;
            s.Bold = e->Grassetto;
        }
    };
    a_.Apri();
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
    OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

// The datasets are members and are destroyed before the base form, so the data sources let go of
// them first.
TFTemplateDocPreview::~TFTemplateDocPreview() {
    for (TDataSource* d : {DsScelte, DsRighe, DsTag})
        if (d) d->SetDataSet(nullptr);
}

// Sets the window up for a document whose customer is known: the template page is shown, the
// customer page hidden, and the callback receives the result. The combo box is filled in the order
// of modelli_, which ModelloChange relies on.
void TFTemplateDocPreview::DaDocumento(int ID_CLI, std::function<void(TAnteprimaModello&)> inserisci) {
    inserisci_ = std::move(inserisci);
    Pagine->SetActivePage(PagModello);
    PagCliente->SetTabVisible(false);
    BtnInserisci->SetVisible(true);
    modelli_ = Modelli(amb_.Connessione());
    Modello->Items().Clear();
    for (const TModelloDoc& m : modelli_) Modello->Items().Add(m.TMPL_DOC);
    // The customer is passed on through the field, as if picked by hand. An id below 1 becomes
    // null, meaning no customer.
    scelte_.FieldByName("ID_CLI").SetValue(ID_CLI >= 1 ? zel::db::Value(ID_CLI) : zel::db::Value());
}

// Sets the window up for trying one template: it is fixed by the caller and the user picks the
// customer. With no callback and the insert button hidden, nothing can leave the window.
void TFTemplateDocPreview::Test(int ID_TMPL_DOC) {
    inserisci_ = nullptr;
    PagModello->SetTabVisible(false);
    Pagine->SetActivePage(PagCliente);
    BtnInserisci->SetVisible(false);
    a_.ScegliModello(ID_TMPL_DOC);
    MostraRighe();
    MostraTag();
}

// Cuts the link to the document that opened the window. The callback is dropped before closing, so
// InserisciClick does nothing from here on.
void TFTemplateDocPreview::Sgancia() {
    inserisci_ = nullptr;
    BtnInserisci->SetVisible(false);
    Close();
}

void TFTemplateDocPreview::ModelloChange() {
    const int i = Modello->ItemIndex();
    // An index of -1, no template chosen, leaves the preview as it is.
    if (i < 0 || i >= static_cast<int>(modelli_.size())) return;
    a_.ScegliModello(modelli_[static_cast<std::size_t>(i)].ID_TMPL_DOC);
    MostraRighe();
    MostraTag();
}

void TFTemplateDocPreview::EtichettaClick() {
    const zel::db::Field f = scelte_.FieldByName("ID_CLI");
    const int id = f.IsNull() ? 0 : f.AsInteger();
    // The field has not changed, so its change event would not help. Dropping the customer in the
    // model and choosing the same id again makes the model go through the choice anew.
    a_.ScegliCliente(0);
    Cliente(id);
}

// An id below 1 clears the name and is still passed to the model. The messages that come back are
// told one by one.
void TFTemplateDocPreview::Cliente(int id) {
    RAG->SetCaption(id >= 1 ? TdbCliente(amb_, id).RAG() : std::string());
    for (const std::string& e : a_.ScegliCliente(id)) Avvisa(amb_, e);
}

// Copies the grid's values into the model. A cell still being edited is posted first, or the value
// just typed would be missed.
void TFTemplateDocPreview::LeggiTag() {
    if (tag_.State() == zel::db::DataSetState::Edit || tag_.State() == zel::db::DataSetState::Insert) tag_.Post();
    // Dataset rows count from 1 and the model's tags from 0: row 1 fills tag 0. The loop stops at
    // the shorter of the two.
    for (int r = 1; r <= tag_.RecordCount() && r <= static_cast<int>(a_.Tag().size()); ++r) {
        const zel::db::Value& v = tag_.RowValue(r, "VALORE");
        a_.Tag()[static_cast<std::size_t>(r - 1)].VALORE = v.IsNull() ? std::string() : *v.GetIf<std::string>();
    }
}

// The order matters: the typed values must be in the model before Genera uses them, and the rows
// are shown after.
void TFTemplateDocPreview::GeneraClick() {
    LeggiTag();
    a_.Genera();
    MostraRighe();
}

void TFTemplateDocPreview::InserisciClick() {
    if (!inserisci_) return;
    // The rows are generated again before they are handed over, so values typed since the last
    // preview are included.
    GeneraClick();
    inserisci_(a_);
    Close();
}

void TFTemplateDocPreview::MostraRighe() {
    righe_.EmptyDataSet();
    for (std::size_t i = 0; i < a_.Righe().size(); ++i) {
        const TRigaModello& r = a_.Righe()[i];
        // LIBERA is 1 for a free row and 0 for an item row; the grid's indicator colour depends on
        // it.
        righe_.LoadRow({a_.Descrizione(i), r.QTA, r.PREZZO, r.ORD, r.Libera() ? 1 : 0});
    }
    righe_.First();
}

void TFTemplateDocPreview::MostraTag() {
    tag_.EmptyDataSet();
    for (const TTagModello& t : a_.Tag()) tag_.LoadRow({t.TAG, t.VALORE});
    tag_.First();
}

// Both grids keep Enter and Esc for their own editing.
void TFTemplateDocPreview::TastoGiu(Word& Key, TShiftState Shift) { Tasti(*this, Key, Shift, {GrTag, GrRighe}); }

// ---- TFTemplateDoc

const TWindowClass& TFTemplateDoc::Classe() {
    using T = TFTemplateDoc;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTemplateDoc", zel::forms::U_TemplateDoc, "TShapedForm");
        c.On("PrimoClick", &T::PrimoClick).On("PrecedenteClick", &T::PrecedenteClick)
            .On("SeguenteClick", &T::SeguenteClick).On("UltimoClick", &T::UltimoClick).On("NuovoClick", &T::NuovoClick)
            .On("ModificaClick", &T::ModificaClick).On("SalvaClick", &T::SalvaClick)
            .On("CancellaClick", &T::CancellaClick).On("TestClick", &T::TestClick)
            .On("ModificaRigaClick", &T::ModificaRigaClick).On("AggiungiArticoloClick", &T::AggiungiArticoloClick)
            .On("AggiungiRigaLiberaClick", &T::AggiungiRigaLiberaClick).On("CancellaRigaClick", &T::CancellaRigaClick)
            .On("AggiungiTagClick", &T::AggiungiTagClick).On("EliminaTagClick", &T::EliminaTagClick)
            .On("PaginaTagClick", &T::PaginaTagClick).On("TemplateLabelClick", &T::TemplateLabelClick)
            .On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("BtnPrimo", &T::BtnPrimo).Component("BtnPrecedente", &T::BtnPrecedente)
            .Component("BtnSeguente", &T::BtnSeguente).Component("BtnUltimo", &T::BtnUltimo)
            .Component("BtnNuovo", &T::BtnNuovo).Component("BtnModifica", &T::BtnModifica)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnTest", &T::BtnTest).Component("BtnModificaRiga", &T::BtnModificaRiga)
            .Component("BtnAggiungiArticolo", &T::BtnAggiungiArticolo)
            .Component("BtnAggiungiRigaLibera", &T::BtnAggiungiRigaLibera)
            .Component("BtnCancellaRiga", &T::BtnCancellaRiga).Component("BtnTagClienti", &T::BtnTagClienti)
            .Component("BtnTagCustom", &T::BtnTagCustom).Component("BtnAggiungiTag", &T::BtnAggiungiTag)
            .Component("BtnEliminaTag", &T::BtnEliminaTag).Component("TMPL_DOC", &T::TMPL_DOC)
            .Component("NuovoTag", &T::NuovoTag).Component("NOTE", &T::NOTE).Component("LabTMPL_DOC", &T::LabTMPL_DOC)
            .Component("DsRighe", &T::DsRighe).Component("DsTagClienti", &T::DsTagClienti).Component("DsTag", &T::DsTag)
            .Component("GrRighe", &T::GrRighe).Component("GrTagClienti", &T::GrTagClienti).Component("GrTag", &T::GrTag)
            .Component("PagTag", &T::PagTag).Component("PagClienti", &T::PagClienti).Component("PagCustom", &T::PagCustom)
            .Component("StatusBar1", &T::StatusBar1);
        return c;
    }();
    return c;
}

// The customer tags are read once here and shown in their own grid, while rows and template tags
// are read again for each template shown.
TFTemplateDoc::TFTemplateDoc(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      dsRighe_(zel::db::Dataset::CreateInMemory({{"DESCRIZIONE", zel::db::FieldType::String},
                                                 {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                                 {"QTA", zel::db::FieldType::Numeric, 0, 4},
                                                 {"ORD", zel::db::FieldType::Integer},
                                                 {"LIBERA", zel::db::FieldType::Integer}})),
      dsTagClienti_(zel::db::Dataset::CreateInMemory({{"ALIAS_TABELLA", zel::db::FieldType::String},
                                                      {"TAG", zel::db::FieldType::String}})),
      dsTag_(zel::db::Dataset::CreateInMemory({{"TAG", zel::db::FieldType::String}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&dsRighe_);
    DsTagClienti->SetDataSet(&dsTagClienti_);
    DsTag->SetDataSet(&dsTag_);
    GrRighe->AddColumn("DESCRIZIONE", "Descrizione", 330);
    GrRighe->AddColumn("PREZZO", "Prezzo", 80).DisplayFormat = "#,##0.00###";
    GrRighe->AddColumn("QTA", "Q.tà", 60).DisplayFormat = "0.###";
    GrRighe->AddColumn("ORD", "ORD", 40);
    GrRighe->OnGetContentStyle = [](const zel::db::Dataset& r, const TColumn* col, TCellStyle& s) {
        if (!col && !r.FieldByName("LIBERA").IsNull() && r.FieldByName("LIBERA").AsInteger() == 1) s.Color = kVerde;
    };
    GrTagClienti->AddColumn("ALIAS_TABELLA", "Tag da", 110);
    GrTagClienti->AddColumn("TAG", "Tag", 140);
    GrTag->AddColumn("TAG", "Tag", 250);
    PagTag->SetActivePage(PagClienti);
    // A database error is told and leaves the window open with whatever was loaded before it.
    try {
        tagClienti_ = TagClienti(amb_.Connessione());
        for (const TTagCliente& t : tagClienti_) dsTagClienti_.LoadRow({t.ALIAS_TABELLA, t.TAG});
        dsTagClienti_.First();
        Carica();
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    OnShow = [this](TObject*) { PosizionaFinestra(*this); };
}

TFTemplateDoc::~TFTemplateDoc() {
    for (TDataSource* d : {DsRighe, DsTagClienti, DsTag})
        if (d) d->SetDataSet(nullptr);
}

// Reads the templates again and stays on the current one by id, not by position, so a list that
// has changed does not move the user elsewhere. With ids 3, 5 and 9 and m_ on 5, position 1 is
// shown; if the id is no longer there the last one is shown.
void TFTemplateDoc::Carica() {
    const int id = m_.ID_TMPL_DOC;
    modelli_ = Modelli(amb_.Connessione());
    pos_ = modelli_.empty() ? 0 : modelli_.size() - 1;
    for (std::size_t i = 0; i < modelli_.size(); ++i)
        if (modelli_[i].ID_TMPL_DOC == id) pos_ = i;
    Mostra(pos_);
}

// Showing a template ends any editing: the state returns to browse and the text boxes are
// overwritten. An index past the end, as with an empty list, shows a blank template.
void TFTemplateDoc::Mostra(std::size_t i) {
    stato_ = TStatoModello::Browse;
    m_ = i < modelli_.size() ? modelli_[i] : TModelloDoc{};
    pos_ = i;
    TMPL_DOC->SetText(m_.TMPL_DOC);
    NOTE->SetText(m_.NOTE);
    MostraDettagli();
}

// Reads the rows and tags of m_ from the database and brings the controls in line with stato_. It
// is called after each change to a row or tag, so the vectors and the grids keep the same order
// and a record number minus one finds the entry. A template without an id has none to read.
void TFTemplateDoc::MostraDettagli() {
    righe_ = m_.ID_TMPL_DOC > 0 ? RigheModello(amb_.Connessione(), m_.ID_TMPL_DOC) : std::vector<TRigaModello>{};
    tag_ = m_.ID_TMPL_DOC > 0 ? TagModello(amb_.Connessione(), m_.ID_TMPL_DOC) : std::vector<TTagModello>{};
    // The position is noted before the rows are emptied and restored if it still exists. After the
    // last of four rows is deleted, 4 is beyond the three left and the cursor stays on the first.
    const int riga = dsRighe_.RecNo();
    dsRighe_.EmptyDataSet();
    for (const TRigaModello& r : righe_)
        dsRighe_.LoadRow({r.Libera() ? r.RL : r.DES, r.PREZZO, r.QTA, r.ORD, r.Libera() ? 1 : 0});
    dsRighe_.First();
    if (riga > 1 && riga <= dsRighe_.RecordCount()) dsRighe_.SetRecNo(riga);
    dsTag_.EmptyDataSet();
    for (const TTagModello& t : tag_) dsTag_.LoadRow({t.TAG});
    dsTag_.First();
    // The name and notes can be typed in only while inserting or editing.
    const bool browse = stato_ == TStatoModello::Browse;
    TMPL_DOC->SetReadOnly(browse);
    NOTE->SetReadOnly(browse);
    StatusBar1->SetSimpleText(m_.ID_TMPL_DOC > 0 ? "ID_TMPL_DOC: " + std::to_string(m_.ID_TMPL_DOC) : "");
}

void TFTemplateDoc::PrimoClick() {
    if (!modelli_.empty()) Mostra(0);
}
void TFTemplateDoc::PrecedenteClick() {
    // At the first template the position stays 0; subtracting from an unsigned 0 would wrap to a
    // huge index.
    if (!modelli_.empty()) Mostra(pos_ > 0 ? pos_ - 1 : 0);
}
void TFTemplateDoc::SeguenteClick() {
    // The position stops at the last template: with three of them, 2 stays 2. The test for an
    // empty list also keeps size() - 1 from wrapping.
    if (!modelli_.empty()) Mostra(std::min(pos_ + 1, modelli_.size() - 1));
}
void TFTemplateDoc::UltimoClick() {
    if (!modelli_.empty()) Mostra(modelli_.size() - 1);
}

// Nothing is written yet: m_ has no id until PostaModello succeeds. The state is set before
// MostraDettagli, which unlocks the boxes according to it.
void TFTemplateDoc::NuovoClick() {
    m_ = TModelloDoc{};
    stato_ = TStatoModello::Insert;
    TMPL_DOC->SetText("");
    NOTE->SetText("");
    MostraDettagli();
}

// Only a template already saved can be edited. Its rows and tags are read again on the way in.
void TFTemplateDoc::ModificaClick() {
    if (m_.ID_TMPL_DOC < 1) return;
    stato_ = TStatoModello::Edit;
    MostraDettagli();
}

// Writes the head of the template, with the name cut to its first 100 characters. It leaves the
// state alone, so the methods that add rows and tags can use it to give a new template an id while
// editing goes on.
bool TFTemplateDoc::PostaModello() {
    m_.TMPL_DOC = zel::Copy(TMPL_DOC->Text(), 1, 100);
    m_.NOTE = NOTE->Text();
    try {
        SalvaModello(amb_.Connessione(), m_);
        return true;
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return false;
    }
}

void TFTemplateDoc::SalvaClick() {
    if (stato_ == TStatoModello::Browse) return;
    // After a failed save the state and the typed text stay as they are, so the user can correct
    // them and try again.
    if (!PostaModello()) return;
    Carica();
}

void TFTemplateDoc::CancellaClick() {
    if (m_.ID_TMPL_DOC < 1) return;
    if (DialogoMessaggio("Attenzione", "Cancellare il modello documento?", 0, "OK", "Annulla") != 1) return;
    try {
        CancellaModello(amb_.Connessione(), m_.ID_TMPL_DOC);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    // With m_ blank, Carica finds no matching id and moves to the last template of the list.
    m_ = TModelloDoc{};
    Carica();
}

void TFTemplateDoc::TestClick() {
    if (m_.ID_TMPL_DOC < 1) return;
    // The registered window is used when there is one, through the call that creates it once;
    // otherwise a window is made directly with this editor's environment.
    auto* p = dynamic_cast<TFTemplateDocPreview*>(FinestraRegistrata("TFTemplateDocPreview")
                                                      ? CreaFinestraUnaVolta("TFTemplateDocPreview")
                                                      : new TFTemplateDocPreview(nullptr, amb_));
    if (!p) return;
    p->Test(m_.ID_TMPL_DOC);
    p->Show();
}

// The placeholders offered for free rows: the customer tags first, then those of the template
// shown.
std::vector<std::string> TFTemplateDoc::Segnaposto() const {
    std::vector<std::string> t;
    for (const TTagCliente& c : tagClienti_) t.push_back(c.TAG);
    for (const TTagModello& m : tag_) t.push_back(m.TAG);
    return t;
}

// The row is taken by value, so the window works on its own copy and the reload at the end can
// replace righe_ freely. That reload runs however the window was closed. The smart pointer
// destroys the window at the end of its block.
void TFTemplateDoc::ApriRiga(TRigaModello r, bool articolo) {
    if (!articolo) {
        std::unique_ptr<TFTemplateRigaLibera> w(new TFTemplateRigaLibera(nullptr, amb_));
        w->Prepara(r, Segnaposto());
        w->ShowModal();
    } else {
        std::unique_ptr<TFTemplateArticolo> w(new TFTemplateArticolo(nullptr, amb_));
        w->Prepara(r);
        w->ShowModal();
    }
    MostraDettagli();
}

void TFTemplateDoc::ModificaRigaClick() {
    // Rows can be changed only while the template is being inserted or edited.
    if (stato_ == TStatoModello::Browse || dsRighe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(dsRighe_.RecNo() - 1);
    if (i < righe_.size()) ApriRiga(righe_[i], !righe_[i].Libera());
}

void TFTemplateDoc::AggiungiArticoloClick() {
    if (stato_ == TStatoModello::Browse) return;
    // A template being inserted is written first, so that its rows point to it.
    if (m_.ID_TMPL_DOC < 1 && !PostaModello()) return;
    TRigaModello r;
    r.ID_TMPL_DOC = m_.ID_TMPL_DOC;
    // 0 means an item still to be chosen, while -1 would make this a free row. The item window
    // shows it as an empty field.
    r.ID_AAA = 0;
    ApriRiga(r, true);
}

// Works like AggiungiArticoloClick: a new template is written first, and the row is not opened if
// that fails.
void TFTemplateDoc::AggiungiRigaLiberaClick() {
    if (stato_ == TStatoModello::Browse) return;
    if (m_.ID_TMPL_DOC < 1 && !PostaModello()) return;
    TRigaModello r;
    r.ID_TMPL_DOC = m_.ID_TMPL_DOC;
    r.ID_AAA = -1;
    ApriRiga(r, false);
}

// The deletion is written at once and does not wait for the template to be saved. The row is found
// by position, which holds because grid and vector were loaded together.
void TFTemplateDoc::CancellaRigaClick() {
    if (stato_ == TStatoModello::Browse || dsRighe_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(dsRighe_.RecNo() - 1);
    if (i >= righe_.size()) return;
    if (DialogoMessaggio("Attenzione", "Cancellare la riga selezionata?", 0, "OK", "Annulla") != 1) return;
    try {
        CancellaRigaModello(amb_.Connessione(), righe_[i].ID_TMPL_DOC_DET);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    MostraDettagli();
}

void TFTemplateDoc::AggiungiTagClick() {
    // The tag is trimmed before the test, so spaces alone do not create one.
    const std::string tag = zel::Trim(NuovoTag->Text());
    if (stato_ == TStatoModello::Browse || tag.empty()) return;
    if (m_.ID_TMPL_DOC < 1 && !PostaModello()) return;
    // The id of 0 stands for a tag not saved yet. Its text is cut to 100 characters, like the
    // template's name.
    TTagModello t{0, m_.ID_TMPL_DOC, zel::Copy(tag, 1, 100), ""};
    try {
        SalvaTagModello(amb_.Connessione(), t);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    NuovoTag->SetText("");
    MostraDettagli();
}

// Unlike a row, a tag is deleted without asking, and at once in the database.
void TFTemplateDoc::EliminaTagClick() {
    if (stato_ == TStatoModello::Browse || dsTag_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(dsTag_.RecNo() - 1);
    if (i >= tag_.size()) return;
    try {
        CancellaTagModello(amb_.Connessione(), tag_[i].ID_TMPL_DOC_TAG);
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
    }
    MostraDettagli();
}

// Two buttons share this handler; any sender other than the custom tag button leads to the
// customer page.
void TFTemplateDoc::PaginaTagClick(TObject* Sender) {
    PagTag->SetActivePage(Sender == BtnTagCustom ? PagCustom : PagClienti);
}

// Reads both tag lists again, so the next free row window offers the placeholders now in the
// database.
void TFTemplateDoc::TemplateLabelClick() {
    tagClienti_ = TagClienti(amb_.Connessione());
    tag_ = m_.ID_TMPL_DOC > 0 ? TagModello(amb_.Connessione(), m_.ID_TMPL_DOC) : std::vector<TTagModello>{};
}

// The notes keep Enter for new lines, and the two grids keep their own keys.
void TFTemplateDoc::TastoGiu(Word& Key, TShiftState Shift) {
    Tasti(*this, Key, Shift, {GrRighe, GrTagClienti, NOTE});
}

void TFTemplateDoc::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
