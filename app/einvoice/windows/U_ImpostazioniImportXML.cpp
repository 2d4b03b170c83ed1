/*
 * Lets the user choose which accounting causal or VAT code each kind of imported electronic
 * invoice line is booked with. The constructor reads the settings and pick lists in one
 * transaction into in-memory datasets, builds the grid columns over them and then hooks each
 * dataset's AfterPost, so a posted row goes straight to the database through Lavoro in a
 * transaction of its own. SetStato keeps the grids and the two buttons in step with the state, and
 * FormCloseQuery holds the window open while that state is an editing one. Direzione is called
 * after construction to open the causal page that fits the invoice.
 */
#include "app/einvoice/windows/U_ImpostazioniImportXML.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/einvoice/windows/U_FatturaXMLFinestra.h"
#include "platform/core/Text.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_ImpostazioniImportXML)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the window class while static objects are initialised; the
// constant itself carries no information.
const bool registrata = (RegisterWindowClass(&TFImpostazioniImportXML::Classe), true);

// Dataset has to hold something from the initialiser list on, so the members start as this
// one-column table until the first read replaces them.
zel::db::Dataset Vuoto() { return zel::db::Dataset::CreateInMemory({{"ID", zel::db::FieldType::Integer}}); }

// NULL and 0 mean the same here: no code chosen, the value of the blank entry in the lists.
int Intero(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// A code column showing the description of its code.
TEditRepositoryImageComboBoxItem* Elenco(TComponent* owner, const std::vector<TVoceImport>& voci) {
    auto* e = new TEditRepositoryImageComboBoxItem(owner);
    // Code 0 with an empty description lets the user take a choice back. The other entries follow
    // as code=text, so id 12 with text "Merci" becomes "12=Merci".
    e->Values.Add("0=");
    for (const TVoceImport& v : voci) e->Values.Add(std::to_string(v.id) + "=" + v.testo);
    return e;
}
}  // namespace

const TWindowClass& TFImpostazioniImportXML::Classe() {
    using T = TFImpostazioniImportXML;
    // Built once, on the first call, which comes from the registration above during static
    // initialisation; a function-local static does not depend on the order in which globals are
    // set up.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImpostazioniImportXML", zel::forms::U_ImpostazioniImportXML, "TShapedForm");
        c.On("ModificaClick", &T::ModificaClick).On("SalvaClick", &T::SalvaClick).On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("Pagine", &T::Pagine).Component("PagAcquisto", &T::PagAcquisto)
            .Component("PagVendita", &T::PagVendita).Component("PagIva", &T::PagIva)
            .Component("DsAcquisto", &T::DsAcquisto).Component("DsVendita", &T::DsVendita).Component("DsIva", &T::DsIva)
            .Component("GrAcquisto", &T::GrAcquisto).Component("GrVendita", &T::GrVendita).Component("GrIva", &T::GrIva)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva);
        return c;
    }();
    return c;
}

TFImpostazioniImportXML::TFImpostazioniImportXML(TComponent* AOwner)
    : TShapedForm(AOwner),
      acquisto_(Vuoto()),
      vendita_(Vuoto()),
      iva_(Vuoto()),
      documenti_(zel::db::Dataset::CreateInMemory({{"ID_NOMEDOC", zel::db::FieldType::Integer},
                                                   {"NOMEDOC", zel::db::FieldType::String, 200},
                                                   {"COD_TD", zel::db::FieldType::String, 10}})) {
    (void)registrata;
    // Fills the component pointers, which are null until now; the code below dereferences them, so
    // nothing that touches a grid or page may move above this call.
    LoadForm(*this, Classe());
    std::vector<TVoceImport> acquisti, vendite, incassi, codici, documenti;
    // A failed read has already been shown by Lavoro. The window is still built, but letto then
    // leads to stClose, where the grids are read-only and both buttons are disabled.
    const bool letto = Lavoro([&](zel::db::Transaction& tr) {
        acquisto_ = ImpostazioniTipiDocumento(tr, ImportAcquisti);
        vendita_ = ImpostazioniTipiDocumento(tr, ImportVendite);
        iva_ = MappatureIva(tr);
        acquisti = CausaliImport(tr, TListaCausali::Acquisti);
        vendite = CausaliImport(tr, TListaCausali::Vendite);
        incassi = CausaliImport(tr, TListaCausali::Incassi);
        codici = CodiciIvaImport(tr);
        documenti = DocumentiImport(tr);
    });
    // The blank choice, which the popup filter below lets through for whatever document type. The
    // real kinds carry their type in the text, so "Fattura" of TD01 reads "Fattura (TD01)".
    documenti_.LoadRow({0, std::string(), std::string()});
    for (const TVoceImport& d : documenti) documenti_.LoadRow({d.id, d.testo + " (" + d.codTd + ")", d.codTd});
    documenti_.First();
    DsDocumenti = new TDataSource(this);
    DsDocumenti->SetDataSet(&documenti_);
    GrAcquisto->ClearColumns();
    GrAcquisto->AddColumn("COD_TD", "Cod", 60).ReadOnly = true;
    GrAcquisto->AddColumn("DESCRIZIONE", "Descrizione", 400).ReadOnly = true;
    GrAcquisto->AddColumn("ID_CAUS", "Causale contabile", 300).RepositoryItem = Elenco(this, acquisti);
    GrVendita->ClearColumns();
    GrVendita->AddColumn("COD_TD", "Cod", 60).ReadOnly = true;
    GrVendita->AddColumn("DESCRIZIONE", "Descrizione", 250).ReadOnly = true;
    GrVendita->AddColumn("ID_CAUS", "Causale contabile", 200).RepositoryItem = Elenco(this, vendite);
    auto* pagato = new TEditRepositoryCheckBoxItem(this);
    pagato->Values.Add("0=");
    pagato->Values.Add("1=Pagato");
    GrVendita->AddColumn("PAGATO", "Pagato", 60).RepositoryItem = pagato;
    GrVendita->AddColumn("ID_CAUS_PAG", "Causale incasso", 200).RepositoryItem = Elenco(this, incassi);
    // The list offers only the kinds of the row's document type, while it is open.
    auto* documento = new TEditRepositoryLookupComboBoxItem(this);
    documento->KeyField = "ID_NOMEDOC";
    documento->ListField = "NOMEDOC";
    documento->SetListSource(DsDocumenti);
    // The type is copied into the filter when the list opens, so the filter does not depend on
    // where vendita_ stands when it runs. On a TD04 row the list shows the blank choice and the
    // TD04 kinds.
    documento->OnInitPopup = [this](TObject*, bool&) {
        const std::string tipo = zel::Trim(vendita_.FieldByName("COD_TD").AsString());
        documenti_.SetFilter([tipo](const zel::db::Dataset& d) {
            return d.FieldByName("ID_NOMEDOC").AsInteger() == 0 || zel::Trim(d.FieldByName("COD_TD").AsString()) == tipo;
        });
    };
    // The list is shared by the column's rows, so a filter left on would hide the kinds that
    // belong to rows of other types.
    documento->OnCloseUp = [this](TObject*) { documenti_.ClearFilter(); };
    GrVendita->AddColumn("ID_NOMEDOC", "Documento", 200).RepositoryItem = documento;
    GrIva->ClearColumns();
    GrIva->AddColumn("XML_IVA_DESC", "Descrizione iva", 250).ReadOnly = true;
    GrIva->AddColumn("XML_IVA_ALIQ", "Aliquota", 70).ReadOnly = true;
    GrIva->AddColumn("XML_ESIGIBILITA", "Esigibilità", 70).ReadOnly = true;
    GrIva->AddColumn("XML_NATURA", "Natura iva", 70).ReadOnly = true;
    GrIva->AddColumn("DES_NATURA", "Desc. Natura", 200).ReadOnly = true;
    GrIva->AddColumn("ID_IVA", "Iva", 200).RepositoryItem = Elenco(this, codici);
    GrIva->AddColumn("ALIVA", "Aliquota", 70).ReadOnly = true;
    // A row is written as soon as it is posted.
    const auto causale = [this](int sogg) {
        return [this, sogg](zel::db::Dataset& d) {
            Lavoro([&](zel::db::Transaction& tr) {
                SalvaImpostazioneTipoDocumento(tr, sogg, d.FieldByName("COD_TD").AsString(),
                                               Intero(d.FieldByName("ID_CAUS")), Intero(d.FieldByName("PAGATO")),
                                               Intero(d.FieldByName("ID_CAUS_PAG")), Intero(d.FieldByName("ID_NOMEDOC")));
            });
        };
    };
    // Set once the datasets hold the rows read above, and before the grids can post anything.
    acquisto_.AfterPost = causale(ImportAcquisti);
    vendita_.AfterPost = causale(ImportVendite);
    iva_.AfterPost = [this](zel::db::Dataset& d) {
        Lavoro([&](zel::db::Transaction& tr) {
            SalvaMappaturaIva(tr, d.FieldByName("ID_XML_IMPORT_IVA").AsInteger(), Intero(d.FieldByName("ID_IVA")));
        });
    };
    DsAcquisto->SetDataSet(&acquisto_);
    DsVendita->SetDataSet(&vendita_);
    DsIva->SetDataSet(&iva_);
    // Without a direction neither causal page applies, so the VAT page is the one left usable
    // until Direzione is called.
    for (TTabSheet* p : {PagAcquisto, PagVendita}) p->SetEnabled(false);
    Pagine->SetActivePage(PagIva);
    SetStato(letto ? TStato::stBrowse : TStato::stClose);
}

TFImpostazioniImportXML::~TFImpostazioniImportXML() {
    // The datasets are members and are destroyed before the base class, so the data sources must
    // let go of them here or they would be left pointing at dead objects.
    for (TDataSource* d : {DsAcquisto, DsVendita, DsIva, DsDocumenti})
        if (d) d->SetDataSet(nullptr);
}

// Commit is reached only if f returns normally. An exception, including the one for no open
// company, ends in a message and false, so callers need not report it again.
bool TFImpostazioniImportXML::Lavoro(const std::function<void(zel::db::Transaction&)>& f) {
    try {
        TAmbienteFatturaXML a = AmbienteFatturaXML();
        if (!a.Dati) throw std::runtime_error("Nessuna azienda aperta.");
        zel::db::Transaction tr(a.Dati->Connessione());
        f(tr);
        tr.Commit();
        return true;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return false;
    }
}

// A value outside 1, 2 and 3 disables both causal pages and leaves the current page shown. Editing
// starts only from stBrowse, so a window whose read failed stays locked even with modifica set.
void TFImpostazioniImportXML::Direzione(int acqVen, bool modifica) {
    const bool vendite = acqVen == 2, acquisti = acqVen == 1 || acqVen == 3;
    PagAcquisto->SetEnabled(acquisti);
    PagVendita->SetEnabled(vendite);
    if (acquisti) Pagine->SetActivePage(PagAcquisto);
    else if (vendite) Pagine->SetActivePage(PagVendita);
    if (modifica && stato_ == TStato::stBrowse) SetStato(TStato::stEdit);
}

// State changes go through here so that stato_, the grids and the buttons cannot disagree.
void TFImpostazioniImportXML::SetStato(TStato s) {
    stato_ = s;
    const bool modifica = s == TStato::stEdit || s == TStato::stInsert;
    for (TDBGrid* g : {GrAcquisto, GrVendita, GrIva}) g->SetReadOnly(!modifica);
    btnSalva->SetEnabled(modifica);
    btnModifica->SetEnabled(s == TStato::stBrowse);
}

void TFImpostazioniImportXML::ModificaClick() {
    if (stato_ == TStato::stBrowse) SetStato(TStato::stEdit);
}

void TFImpostazioniImportXML::SalvaClick() {
    if (stato_ != TStato::stEdit && stato_ != TStato::stInsert) return;
    // Rows the user has left were written when they were posted; what remains is a row still being
    // edited. Post runs AfterPost, which writes it, and this comes before the grids turn
    // read-only.
    for (zel::db::Dataset* d : {&acquisto_, &vendita_, &iva_})
        if (d->State() == zel::db::DataSetState::Edit || d->State() == zel::db::DataSetState::Insert) d->Post();
    SetStato(TStato::stBrowse);
}

void TFImpostazioniImportXML::FormKeyDown(Word& Key, TShiftState Shift) {
    // Inside a grid the keys are the grid's.
    for (TDBGrid* g : {GrAcquisto, GrVendita, GrIva})
        if (g->Focused() || g->CellEditor()) return;
    // Escape goes through Close and so still meets FormCloseQuery. Setting Key to 0 marks the key
    // as handled.
    if (Key == VK_ESCAPE) {
        Key = 0;
        Close();
    } else if (Key == VK_RETURN) {
        // Return acts as Tab, and Shift with Return goes backwards.
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFImpostazioniImportXML::FormCloseQuery(bool& CanClose) {
    CanClose = stato_ != TStato::stEdit && stato_ != TStato::stInsert;
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
}

// The form is freed after closing, so a caller must not keep its pointer.
void TFImpostazioniImportXML::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
