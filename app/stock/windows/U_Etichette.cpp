/*
 * Keeps three lists of label subjects, one per kind, and prints labels from them. A choice changes
 * liste_ first, and Mostra then rebuilds that kind's in-memory rows from it, so the grid is a
 * copy; the count typed in N is what travels back, through AfterPost. The print, preview and
 * design buttons go through ScriviTabella, which posts a pending edit and has the list write the
 * label table, and the report frame starts only when that succeeds. tipo_ is the page shown and
 * also the index into the parallel arrays of boxes, pages and row sets.
 */
#include "app/stock/windows/U_Etichette.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/records/windows/U_PopupScheda.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_Etichette)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
// The comma expression makes the registration the initializer of a constant, so the window class
// is registered during static initialization. The constructor mentions the constant so that it
// does not count as unused.
const bool registrata = (RegisterWindowClass(&TFEtichette::Classe), true);

// The order of the fields is fixed by two readers: Mostra loads its rows by position, and the
// constructor takes the title of the first grid column from field 1. For Clienti that field, and
// so the title, is "Cliente".
zel::db::FieldDefs Campi(TTipoEtichette t) {
    const char* nome = t == TTipoEtichette::Articoli ? "Articolo" : t == TTipoEtichette::Clienti ? "Cliente" : "Fornitore";
    return {{"ID", FieldType::Integer}, {nome, FieldType::String, 250}, {"N", FieldType::Integer},
            {"CODA", FieldType::String, 40}, {"CODN", FieldType::String, 40}};
}
}  // namespace

const TWindowClass& TFEtichette::Classe() {
    using T = TFEtichette;
    // Built on the first call and kept for the life of the program; later calls return the same
    // object.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEtichette", zel::forms::U_Etichette, "TShapedForm");
        // The compiler checks the member behind each name but not the string itself: a handler or
        // component renamed in the layout needs the same change here.
        c.On("PaginaClick", &T::PaginaClick).On("btnArticoliTuttiClick", &T::btnArticoliTuttiClick)
            .On("btnClientiTuttiClick", &T::btnClientiTuttiClick).On("btnFornitoriTuttiClick", &T::btnFornitoriTuttiClick)
            .On("btnCancellaClick", &T::btnCancellaClick).On("btnArticoliCategorieClick", &T::btnArticoliCategorieClick)
            .On("FormClose", &T::FormClose);
        c.Component("Articoli", &T::Articoli).Component("Clienti", &T::Clienti).Component("Fornitori", &T::Fornitori)
            .Component("Pagine", &T::Pagine).Component("PagArticoli", &T::PagArticoli)
            .Component("PagClienti", &T::PagClienti).Component("PagFornitori", &T::PagFornitori)
            .Component("cxArticolo", &T::cxArticolo).Component("cxCliente", &T::cxCliente)
            .Component("cxFornitore", &T::cxFornitore).Component("DsArticoli", &T::DsArticoli)
            .Component("DsClienti", &T::DsClienti).Component("DsFornitori", &T::DsFornitori)
            .Component("GArticoli", &T::GArticoli).Component("GClienti", &T::GClienti)
            .Component("GFornitori", &T::GFornitori).Component("cxCategoria", &T::cxCategoria)
            .Component("btnArticoliCategorie", &T::btnArticoliCategorie)
            .Component("btnArticoliTutti", &T::btnArticoliTutti).Component("btnClientiTutti", &T::btnClientiTutti)
            .Component("btnFornitoriTutti", &T::btnFornitoriTutti).Component("PannelloReport", &T::PannelloReport);
        return c;
    }();
    return c;
}

TFEtichette::TFEtichette(TComponent* AOwner, const TAmbienteMagazzino& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      liste_(amb_.Record),
      righe_{zel::db::Dataset(Campi(TTipoEtichette::Articoli)), zel::db::Dataset(Campi(TTipoEtichette::Clienti)),
             zel::db::Dataset(Campi(TTipoEtichette::Fornitori))} {
    (void)registrata;
    // The component pointers start null and are bound by this call, so each use of them has to
    // come after it.
    LoadForm(*this, Classe());
    // The report frame is made in code, with this window as its owner, and needs PannelloReport
    // from the layout as its parent.
    FrmCaricaReport1 = new TFrmCaricaReport(this);
    FrmCaricaReport1->SetName("FrmCaricaReport1");
    FrmCaricaReport1->SetParent(PannelloReport);
    FrmCaricaReport1->SetAlign(alClient);
    FrmCaricaReport1->BtnStampa->OnClick = [this](TObject*) { FrmCaricaReport1BtnStampaClick(); };
    FrmCaricaReport1->BtnVideo->OnClick = [this](TObject*) { FrmCaricaReport1BtnVideoClick(); };
    FrmCaricaReport1->BtnDesigner->OnClick = [this](TObject*) { FrmCaricaReport1BtnDesignerClick(); };

    const std::array<TDataSource*, 3> ds{DsArticoli, DsClienti, DsFornitori};
    const std::array<TDBGrid*, 3> griglie{GArticoli, GClienti, GFornitori};
    const std::array<TDBPopupEdit*, 3> box{cxArticolo, cxCliente, cxFornitore};
    const std::array<const char*, 3> item{"cxPopAAA", "cxPopCCC", "cxPopFORN"};
    const std::array<const char*, 3> chiave{"ID_AAA", "ID_CLI", "ID_FOR"};
    // The index is cast to the kind, so the enumerators must run 0, 1, 2 in the order Articoli,
    // Clienti, Fornitori, and each array above must keep that same order.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto t = static_cast<TTipoEtichette>(i);
        ds[i]->SetDataSet(&righe_[i]);
        TDBGrid* g = griglie[i];
        g->AddColumn(righe_[i].Fields(1).FieldName(), righe_[i].Fields(1).FieldName(), 300).ReadOnly = true;
        g->AddColumn("N", "N°", 50).Summary = skSum;
        if (t == TTipoEtichette::Articoli) {
            g->AddColumn("CODA", "Codice", 110).ReadOnly = true;
            g->AddColumn("CODN", "Codice a barre", 110).ReadOnly = true;
        }
        g->SetFooterVisible(true);
        g->ColumnsChanged();
        // A number typed in the grid: the list takes it, the table is written again at the next print.
        righe_[i].AfterPost = [this, t](zel::db::Dataset& d) {
            // Rows stored while Mostra reloads the grid come from the list and must not be written
            // back to it.
            if (carica_) return;
            const zel::db::Field n = d.FieldByName("N");
            // RecNo counts from 1 and the list from 0: the third grid row is element 2. This holds
            // because Mostra loads the rows in list order. An emptied number counts as 0.
            liste_.ImpostaN(t, static_cast<std::size_t>(d.RecNo() - 1), n.IsNull() ? 0 : static_cast<int>(n.AsLargeInt()));
        };
        scelte_[i] = std::make_unique<TPopupScheda>(box[i], item[i], chiave[i], [](int) { return std::string(); });
        scelte_[i]->SetModifica(true);
        scelte_[i]->OnScelta = [this, t](const std::string& k) {
            // Scegli works on the page shown, so a choice coming from another page's box would end
            // up in the wrong list.
            if (k.empty() || t != tipo_) return;
            Scegli(std::stoi(k));
        };
    }
    // The category filter: the categories' short names in the workstation's language.
    cxCategoria->Items().Add("");
    // categorie_ runs parallel to the entries of the box. Position 0 is the blank entry, meaning
    // no category.
    categorie_.push_back(0);
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "SELECT ID_CAT, D_BREVE FROM QCATEGORIE WHERE ID_LING = :L ORDER BY D_BREVE");
        st.Bind({{"L", std::string("0")}});
        while (st.Next()) {
            categorie_.push_back(static_cast<int>(st.GetInt64(0)));
            cxCategoria->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
        }
    });
    // Comes last because it asks the report frame, created above, for the templates of the kind.
    MostraPagina(TTipoEtichette::Articoli);
}

// The row sets are members and are destroyed before the base class part, so the data sources must
// let go of them here.
TFEtichette::~TFEtichette() {
    for (TDataSource* d : {DsArticoli, DsClienti, DsFornitori})
        if (d) d->SetDataSet(nullptr);
}

// The one place that changes tipo_. Button, page and report area move with it, so that what is
// shown and what gets printed stay the same kind.
void TFEtichette::MostraPagina(TTipoEtichette t) {
    tipo_ = t;
    const std::array<TSpeedButton*, 3> b{Articoli, Clienti, Fornitori};
    const std::array<TTabSheet*, 3> p{PagArticoli, PagClienti, PagFornitori};
    b[static_cast<std::size_t>(t)]->SetDown(true);
    Pagine->SetActivePage(p[static_cast<std::size_t>(t)]);
    FrmCaricaReport1->CaricaReport(AreaEtichette(t));
}

void TFEtichette::PaginaClick(TObject* Sender) {
    if (Sender == Clienti) MostraPagina(TTipoEtichette::Clienti);
    else if (Sender == Fornitori) MostraPagina(TTipoEtichette::Fornitori);
    else MostraPagina(TTipoEtichette::Articoli);
}

// Replaces the kind's rows with the current content of its list. carica_ keeps AfterPost quiet
// meanwhile.
void TFEtichette::Mostra(TTipoEtichette t) {
    zel::db::Dataset& d = Righe(t);
    carica_ = true;
    d.EmptyDataSet();
    for (const TRigaEtichette& r : liste_.Lista(t)) d.LoadRow({r.ID, r.Descrizione, r.N, r.CODA, r.CODN});
    d.First();
    carica_ = false;
}

// The window passes itself as the destination, and the picker's answer arrives through
// VarianteScelta or VariantiCaricate.
void TFEtichette::Varianti(int id) {
    // Without the picker the variants are chosen one by one, each a row of its own.
    if (!ApriPopColori(TModalitaVarianti::Giacenza, id, this, true))
        MessaggioAttenzione("L'articolo ha taglie o colori: scegliere le singole varianti");
}

void TFEtichette::VarianteScelta(int ID_AAA) {
    if (liste_.Aggiungi(TTipoEtichette::Articoli, ID_AAA)) Mostra(TTipoEtichette::Articoli);
}

// Adds the whole set first and redraws once at the end.
void TFEtichette::VariantiCaricate(const std::vector<TQuantitaVariante>& righe) {
    for (const TQuantitaVariante& r : righe) liste_.Aggiungi(TTipoEtichette::Articoli, r.ID_AAA);
    Mostra(TTipoEtichette::Articoli);
}

void TFEtichette::Scegli(int id) {
    // An item with variants is not added itself: the method leaves here and the rows come from the
    // picker's answer.
    if (tipo_ == TTipoEtichette::Articoli && liste_.HaVarianti(id)) {
        Varianti(id);
        return;
    }
    if (liste_.Aggiungi(tipo_, id)) Mostra(tipo_);
    const std::array<TDBPopupEdit*, 3> box{cxArticolo, cxCliente, cxFornitore};
    box[static_cast<std::size_t>(tipo_)]->SetText("");
}

void TFEtichette::btnArticoliTuttiClick() {
    liste_.Tutti(TTipoEtichette::Articoli);
    Mostra(TTipoEtichette::Articoli);
}
void TFEtichette::btnClientiTuttiClick() {
    liste_.Tutti(TTipoEtichette::Clienti);
    Mostra(TTipoEtichette::Clienti);
}
void TFEtichette::btnFornitoriTuttiClick() {
    liste_.Tutti(TTipoEtichette::Fornitori);
    Mostra(TTipoEtichette::Fornitori);
}

void TFEtichette::btnCancellaClick() {
    liste_.Svuota(tipo_);
    Mostra(tipo_);
}

void TFEtichette::btnArticoliCategorieClick() {
    const int i = cxCategoria->ItemIndex();
    // Index -1 is no choice and 0 the blank entry, so the placeholder 0 in categorie_ is never
    // used as a category.
    if (i <= 0 || i >= static_cast<int>(categorie_.size())) return;
    const std::vector<int> varianti = liste_.AggiungiCategoria(categorie_[static_cast<std::size_t>(i)]);
    Mostra(TTipoEtichette::Articoli);
    // The ids handed back by AggiungiCategoria go through the variant picker one by one, after the
    // grid already shows the rest.
    for (int id : varianti) Varianti(id);
}

bool TFEtichette::ScriviTabella() {
    // A number still being typed counts.
    zel::db::Dataset& d = Righe(tipo_);
    // Post fires AfterPost, which puts the typed count into liste_. It has to run before Scrivi,
    // which works from the list and not from the grid.
    if (d.State() == zel::db::DataSetState::Edit || d.State() == zel::db::DataSetState::Insert) d.Post();
    try {
        liste_.Scrivi(tipo_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Etichette non preparate:\n") + e.what());
        return false;
    }
    Righe(tipo_).First();
    return true;
}

void TFEtichette::FrmCaricaReport1BtnStampaClick() {
    if (ScriviTabella()) FrmCaricaReport1->Stampa();
}
void TFEtichette::FrmCaricaReport1BtnVideoClick() {
    if (ScriviTabella()) FrmCaricaReport1->Video();
}
void TFEtichette::FrmCaricaReport1BtnDesignerClick() {
    if (ScriviTabella()) FrmCaricaReport1->Designer();
}

// caFree has the window destroyed on close instead of hidden.
void TFEtichette::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
