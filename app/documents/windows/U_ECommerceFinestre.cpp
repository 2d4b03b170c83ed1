/*
 * Three windows for the company's online shops: an editor for the shop records, a read-only list
 * of the orders collected from them, and a dialog that shows one order of that list.
 * ImpostaAmbienteECommerce stores a shared environment of callbacks and services. The editor and
 * the list each copy it when they are created, so it has to be set before either is opened. The
 * editor keeps the loaded shop in n_, fills its controls from it and replaces it only after a
 * successful save. The list pages rows from the database into an in-memory dataset, which a notice
 * from the background worker empties and reads again. Clicking a document number passes the
 * current row to the dialog.
 */
#include "app/documents/windows/U_ECommerceFinestre.h"

#include <algorithm>
#include <memory>

#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/svcclient/ZWH.Zel2Commerce.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ECAgg)
ZEL_FORM(U_ECOrdini)
ZEL_FORM(U_ImportaOrdineEC)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator runs the three registrations for their side effect and leaves true as the
// constant's value.
const bool registrate = (RegisterWindowClass(&TFECAgg::Classe), RegisterWindowClass(&TFECOrdini::Classe),
                         RegisterWindowClass(&TImportaOrdineEC::Classe), true);

// Built on first use, so it does not depend on the initialisation order of other globals. Windows
// copy it, so a later change reaches only those opened afterwards.
TAmbienteECommerce& Amb() {
    static TAmbienteECommerce a;
    return a;
}

// Reading and saving a shop both take their phrase from here. The two must agree, or a stored
// value could not be read back; without a callback both fall back to the default key set's
// Azienda.
std::string Frase(const TAmbienteECommerce& a) { return a.Frase ? a.Frase() : TChiaviCifratura{}.Azienda; }

// The environment's own notice handler takes precedence; the message box is used only when none
// was set.
void Avviso(const TAmbienteECommerce& a, const std::string& t) {
    if (a.Record.Avviso) a.Record.Avviso(t);
    else MessaggioAttenzione(t);
}

// The list's columns: the five shown, then the rest of the order, hidden.
struct Colonna {
    // Serves as dataset field name, grid column name and result column of the page query, so it
    // has to be spelt alike in all three.
    const char* campo;
    const char* titolo;
    int larghezza;
};
constexpr Colonna kVisibili[] = {{"ID_DOCMAST", "N° documento", 90},
                                 {"SHOPNAME", "Negozio", 160},
                                 {"RIF", "Rif. ordine", 140},
                                 {"FATT_DENOM", "Cliente", 240},
                                 {"TOT_LORDO", "Totale", 90}};
// Hidden does not mean unused: Ricarica finds the current order again by ID, and the order dialog
// takes its billing and shipping texts from these fields.
constexpr const char* kNascosti[] = {
    "ID", "RID", "DATA_INS", "DATA_MOD", "PAG_CLASS", "PAG_DES", "PAG_RIF", "SPED_CLASS", "SPED_DES", "SPED_RIF",
    "NOTE", "ID_ECOMMERCE", "ID_VALUTA", "ID_CCC", "ID_PAG", "ID_DEST", "ID_SPED", "FATT_INDIRIZZO", "FATT_CAP",
    "FATT_LOCALITA", "FATT_PROV", "FATT_NAZ", "FATT_PIVA", "FATT_CF", "FATT_EMAIL", "FATT_TEL", "HAS_SPED",
    "SPED_DENOM", "SPED_INDIRIZZO", "SPED_CAP", "SPED_LOCALITA", "SPED_PROV", "SPED_NAZ", "SPED_EMAIL", "SPED_TEL",
    "TOT_NETTO", "TOT_IMPOSTA", "SUBTOT_LORDO", "SUBTOT_NETTO", "SUBTOT_IMPOSTA", "DELTA_LORDO", "DELTA_NETTO",
    "DELTA_IMPOSTA", "SPED_LORDO", "SPED_NETTO", "SPED_IMPOSTA"};

// Anything not named here is kept as text, including the hidden totals. TOT_LORDO would also come
// out as String, which is why CampiOrdini handles it before asking.
zel::db::FieldType Tipo(std::string_view campo) {
    using zel::db::FieldType;
    if (campo == "ID_DOCMAST" || campo == "ID" || campo == "ID_ECOMMERCE") return FieldType::Integer;
    if (campo == "DATA_INS" || campo == "DATA_MOD") return FieldType::BigInt;
    return FieldType::String;
}

// Gives the dataset its structure and Leggi the order of the values in each row. Both use this one
// function, so a field added to either table stays aligned in both places.
zel::db::FieldDefs CampiOrdini() {
    zel::db::FieldDefs d;
    // TOT_LORDO is numeric so that the grid can apply its number format. Otherwise text fields get
    // size 1024 and the rest 0: RIF becomes String 1024, ID_DOCMAST Integer 0.
    for (const Colonna& c : kVisibili)
        if (std::string_view(c.campo) == "TOT_LORDO") d.push_back({c.campo, zel::db::FieldType::Numeric, 0, 4});
        else d.push_back({c.campo, Tipo(c.campo), Tipo(c.campo) == zel::db::FieldType::String ? 1024 : 0});
    for (const char* c : kNascosti) d.push_back({c, Tipo(c), Tipo(c) == zel::db::FieldType::String ? 1024 : 0});
    return d;
}

}  // namespace

void ImpostaAmbienteECommerce(TAmbienteECommerce amb) { Amb() = std::move(amb); }

// The lambdas call Amb() when a window is opened, not now, so this may run before the environment
// is set. The order dialog is not registered here because ApriOrdine creates it directly.
void RegistraFinestreECommerce() {
    RegistraFinestra("TFECAgg", [](TComponent* owner) -> TForm* { return new TFECAgg(owner, Amb()); });
    RegistraFinestra("TFECOrdini", [](TComponent* owner) -> TForm* { return new TFECOrdini(owner, Amb()); });
}

// ---------------------------------------------------------------- shops

const TWindowClass& TFECAgg::Classe() {
    using T = TFECAgg;
    // The table is built once, at the first call. The strings are the names used by the form
    // layout: LoadForm follows them to fill the member pointers and connect the handlers, so a
    // renamed component must be changed here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFECAgg", zel::forms::U_ECAgg, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormClose", &T::FormClose).On("TastoGiu", &T::TastoGiu)
            .On("TastoSu", &T::TastoSu).On("PuoChiudere", &T::PuoChiudere).On("TIPOChange", &T::TIPOChange)
            .On("AUTOSYNCClick", &T::AUTOSYNCClick).On("AUTOSYNCWCClick", &T::AUTOSYNCWCClick)
            .On("BtnSincronizzaClick", &T::BtnSincronizzaClick).On("BtnUrlClick", &T::BtnUrlClick)
            .On("BtnUrlWCClick", &T::BtnUrlWCClick);
        c.Component("ID_ECOMMERCE", &T::ID_ECOMMERCE).Component("SHOPNAME", &T::SHOPNAME)
            .Component("SHOPURL", &T::SHOPURL).Component("SHOPPANELURL", &T::SHOPPANELURL)
            .Component("SHOPURLWC", &T::SHOPURLWC).Component("HOSTUSER", &T::HOSTUSER)
            .Component("HOSTPASSWORD", &T::HOSTPASSWORD).Component("TIPO", &T::TIPO).Component("LISTINO", &T::LISTINO)
            .Component("CODICE", &T::CODICE).Component("AUTOSYNC", &T::AUTOSYNC).Component("AUTOSYNCWC", &T::AUTOSYNCWC)
            .Component("Pagine", &T::Pagine).Component("PagPrestashop", &T::PagPrestashop)
            .Component("PagWooCommerce", &T::PagWooCommerce).Component("BtnSincronizza", &T::BtnSincronizza)
            .Component("BtnUrl", &T::BtnUrl).Component("BtnUrlWC", &T::BtnUrlWC);
        return c;
    }();
    return c;
}

TFECAgg::TFECAgg(TComponent* AOwner, const TAmbienteECommerce& amb) : TSchedaBase(AOwner, amb.Record), amb_(amb) {
    (void)registrate;
    // Has to come first: the component pointers are null until the layout is loaded.
    LoadForm(*this, Classe());
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { listini_ = ElencoListini(tr); });
    // Names are added in the order of listini_, so position i in the drop-down stands for
    // listini_[i]. Riempi and SalvaRecord both rely on that, so the items must not be sorted
    // separately.
    for (const auto& [id, nome] : listini_) LISTINO->Items().Add(nome);
    Prepara("ECOMMERCE", "ID_ECOMMERCE", false, false);
    for (ZelBitBtn* b : {NAV->cassetto, NAV->Stampa, NAV->cerca}) b->SetVisible(false);
    // The button goes through the private Salva, not straight to Salvataggio, so that the ini
    // section is written after the record.
    NAV->Salva->OnClick = [this](TObject*) { Salva(); };
    // A shop the delete had to keep stays on screen.
    NAV->cancella->OnClick = [this](TObject*) {
        // The key is taken before Cancellazione, which may leave the window on another record.
        // CancellaRecord raises tenuto_ when it refuses, and the flag is cleared first so that an
        // earlier refusal does not count.
        const int k = Chiave();
        tenuto_ = false;
        Cancellazione();
        if (tenuto_) VaiA(k);
    };
    if (NAV->Bmp) BtnSincronizza->SetAnimGlyph(NAV->Bmp->DocOrdiniEC());
    BtnSincronizza->Disegna();
}

TFECAgg::~TFECAgg() = default;

void TFECAgg::FormShow() {
    Pagine->SetActivePageIndex(0);
    TIPOChange();
}

// The factory hands out a plain new window, and caFree has it destroyed when it closes.
void TFECAgg::FormClose(TCloseAction& Action) { Action = caFree; }

// Copies n_ into the controls. The one stored address and the one AUTOSYNC flag go to both pages,
// so switching the kind shows the same values.
void TFECAgg::Riempi() {
    ID_ECOMMERCE->SetText(n_.ID_ECOMMERCE > 0 ? std::to_string(n_.ID_ECOMMERCE) : "");
    SHOPNAME->SetText(n_.SHOPNAME);
    SHOPURL->SetText(n_.SHOPURL);
    SHOPURLWC->SetText(n_.SHOPURL);
    SHOPPANELURL->SetText(n_.SHOPPANELURL);
    HOSTUSER->SetText(n_.HOSTUSER);
    HOSTPASSWORD->SetText(n_.HOSTPASSWORD);
    // Position 0 is Prestashop, 1 is WooCommerce, and -1 leaves the choice blank when the shop has
    // no kind. Any stored kind other than WooCommerce shows as 0.
    TIPO->SetItemIndex(!n_.TIPO ? -1 : *n_.TIPO == TipoNegozioWooCommerce ? 1 : 0);
    CODICE->SetItemIndex(n_.CODICE == 1 ? 1 : n_.CODICE == 0 ? 0 : -1);
    // Stays -1 when the shop's price list is not among those read. SalvaRecord then keeps the
    // stored LISTINO and does not overwrite it.
    int listino = -1;
    for (std::size_t i = 0; i < listini_.size(); ++i)
        if (listini_[i].first == n_.LISTINO) listino = static_cast<int>(i);
    LISTINO->SetItemIndex(listino);
    AUTOSYNC->SetChecked(n_.AUTOSYNC == 1);
    AUTOSYNCWC->SetChecked(n_.AUTOSYNC == 1);
    TIPOChange();
}

// n_ is reset before the read, so a key of 0 or a shop that is not found gives a blank form and
// not the previous shop's data.
void TFECAgg::Mostra(int k) {
    n_ = TNegozioEC{};
    if (k > 0) Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            if (auto n = LeggiNegozio(tr, k, Frase(amb_))) n_ = *n;
        });
    Riempi();
}

void TFECAgg::NuovoRecord() {
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { n_ = NuovoNegozio(tr); });
    Riempi();
    Focalizza(SHOPNAME);
}

// The base class runs first, so the key box ends up read-only whatever the base set. The sync
// button is off during an edit, because a Prestashop sync sends n_, which does not yet hold the
// changes.
void TFECAgg::StatoCambiato() {
    TSchedaBase::StatoCambiato();
    ID_ECOMMERCE->SetReadOnly(true);
    const bool browse = frmStato() == stBrowse || frmStato() == stClose;
    if (!browse) BtnSincronizza->SetEnabled(false);
    else TIPOChange();
}

// Works on a copy of n_, so fields without a control keep their values and a failed save leaves n_
// as it was.
int TFECAgg::SalvaRecord(bool inserimento) {
    TNegozioEC n = n_;
    // A zero key marks a new shop; the lambda below returns the key as it stands after
    // SalvaNegozio.
    if (inserimento) n.ID_ECOMMERCE = 0;
    n.SHOPNAME = SHOPNAME->Text();
    // No kind chosen: the drop-down takes "WooCommerce", as the row does.
    if (TIPO->ItemIndex() < 0) TIPO->SetItemIndex(1);
    n.TIPO = WooCommerce() ? TipoNegozioWooCommerce : TipoNegozioPrestashop;
    // Each kind has its own address box, and only the one on the chosen kind's page is stored.
    // AUTOSYNC below follows the same rule.
    n.SHOPURL = WooCommerce() ? SHOPURLWC->Text() : SHOPURL->Text();
    n.SHOPPANELURL = SHOPPANELURL->Text();
    n.HOSTUSER = HOSTUSER->Text();
    n.HOSTPASSWORD = HOSTPASSWORD->Text();
    // A blank choice means the stored code was neither 0 nor 1, so that code is kept.
    n.CODICE = CODICE->ItemIndex() < 0 ? n_.CODICE : CODICE->ItemIndex();
    const int l = LISTINO->ItemIndex();
    if (l >= 0 && l < static_cast<int>(listini_.size())) n.LISTINO = listini_[static_cast<std::size_t>(l)].first;
    n.AUTOSYNC = (WooCommerce() ? AUTOSYNCWC : AUTOSYNC)->Checked() ? 1 : 0;
    // The namespace qualifier is needed: inside this class the plain name finds the member
    // function and hides the free one.
    const int id = zelvora::SalvaRecord(Ambiente(), "Negozio", [&](zel::db::Transaction& tr) {
        SalvaNegozio(tr, n, Frase(amb_));
        return n.ID_ECOMMERCE;
    }, [] {});
    // Zero is turned into -1 and negative results pass through, so the caller never gets 0: 0
    // gives -1, -3 stays -3, 12 goes on as a saved key.
    if (id <= 0) return id < 0 ? id : -1;
    n_ = n;
    salvato_ = id;
    return id;
}

// Salvataggio reports back through salvato_, which SalvaRecord sets only on success. It is cleared
// first, so a cancelled or failed save stops before the ini file is touched.
void TFECAgg::Salva() {
    salvato_ = 0;
    Salvataggio();
    if (salvato_ <= 0) return;
    // The section of the shop just saved, from its stored values.
    if (amb_.FilePrestashopIni)
        ScriviSezioneNegozio(amb_.FilePrestashopIni(), salvato_, zel::Trim(n_.SHOPNAME), zel::Trim(n_.SHOPURL),
                             n_.AUTOSYNC == 1);
    // Then the window shows the shop with the highest key.
    int ultimo = 0;
    // Comes after the ini section, which is written from n_: moving to another shop replaces n_
    // with that shop.
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { ultimo = UltimoNegozio(tr); });
    if (ultimo > 0 && ultimo != salvato_) VaiA(ultimo);
    BtnSincronizza->SetEnabled(true);
    TIPOChange();
}

std::string TFECAgg::DomandaCancella() { return "Cancellare il negozio: " + zel::Trim(n_.SHOPNAME) + " ?"; }

// Goes in a fixed order: stop the sync, delete the row, remove the ini section. If the deletion
// throws, the ini section is left in place along with the row.
void TFECAgg::CancellaRecord(int k) {
    // A failed stop leaves the shop in place: its sync would go on without its row.
    try {
        // Thrown into the catch just below, so a missing service is handled like a stop that
        // failed.
        if (!amb_.Servizio) throw std::runtime_error("Servizio utente non raggiungibile");
        ServizioFermaShop(*amb_.Servizio, amb_.NumeroAzienda ? amb_.NumeroAzienda() : 0, k);
    } catch (const std::exception& e) {
        Avviso(amb_, e.what());
        tenuto_ = true;
        return;
    }
    UnitaDiLavoro(Ambiente().Connessione(), [k](zel::db::Transaction& tr) { CancellaNegozio(tr, k); });
    if (amb_.FilePrestashopIni) CancellaSezioneNegozio(amb_.FilePrestashopIni(), k);
}

// Brings the visible page and the sync button into line with the chosen kind and the window's
// state. It is also called after loading, saving and state changes. With callbacks missing it
// assumes cdDati, a single workstation and no update from clients.
void TFECAgg::TIPOChange() {
    const TCartellaDati cartella = amb_.CartellaDati ? amb_.CartellaDati() : cdDati;
    const TTipoLan lan = amb_.TipoLan ? amb_.TipoLan() : pcSingolo;
    const bool daClient = amb_.UpdateFromClient && amb_.UpdateFromClient();
    // Only position 1 counts as WooCommerce, so a blank choice shows the Prestashop page.
    const int tipo = WooCommerce() ? TipoNegozioWooCommerce : TipoNegozioPrestashop;
    Pagine->SetActivePage(WooCommerce() ? PagWooCommerce : PagPrestashop);
    const bool browse = frmStato() == stBrowse || frmStato() == stClose;
    BtnSincronizza->SetEnabled(browse && SincronizzazionePossibile(tipo, cartella, lan, daClient));
    BtnSincronizza->Disegna();
}

// Both boxes stand for the same field. Copying the state, not flipping it, keeps the pair equal
// even if setting one box raises the other's click.
void TFECAgg::AUTOSYNCClick() { AUTOSYNCWC->SetChecked(AUTOSYNC->Checked()); }
void TFECAgg::AUTOSYNCWCClick() { AUTOSYNC->SetChecked(AUTOSYNCWC->Checked()); }

// A shop without a key has not been saved and is ignored. WooCommerce shops go to the background
// worker, Prestashop shops to the user service.
void TFECAgg::BtnSincronizzaClick() {
    if (Chiave() < 1) return;
    if (WooCommerce()) {
        // Asked for at each click and not kept, because the worker may connect or drop while the
        // window is open.
        const auto* c = amb_.Commercio ? amb_.Commercio() : nullptr;
        if (!c) {
            Avviso(amb_, "Il programma in background non è collegato.");
            return;
        }
        c->ShowUI(Chiave());  // not awaited: a failure reports itself
        return;
    }
    if (!UrlEChiavePresenti(SHOPURL->Text(), SHOPPANELURL->Text())) {
        Avviso(amb_, MsgUrlChiaveMancanti);
        return;
    }
    try {
        if (!amb_.Servizio) throw std::runtime_error("Servizio utente non raggiungibile");
        ServizioSincronizzaShop(*amb_.Servizio, amb_.NumeroAzienda ? amb_.NumeroAzienda() : 0, n_);
    } catch (const std::exception& e) {
        Avviso(amb_, e.what());
        return;
    }
    // Reached only if the service call returned without throwing. It reports that the sync
    // started, not that it finished.
    Avviso(amb_, MsgSincronizzazioneAvviata);
}

void TFECAgg::BtnUrlClick() {
    if (amb_.ApriUrl) amb_.ApriUrl(SHOPURL->Text());
}
void TFECAgg::BtnUrlWCClick() {
    if (amb_.ApriUrl) amb_.ApriUrl(SHOPURLWC->Text());
}

// ---------------------------------------------------------------- orders

const TWindowClass& TFECOrdini::Classe() {
    using T = TFECOrdini;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFECOrdini", zel::forms::U_ECOrdini, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("FormActivate", &T::FormActivate).On("FormClose", &T::FormClose);
        c.Component("DsOrdini", &T::DsOrdini).Component("Griglia", &T::Griglia);
        return c;
    }();
    return c;
}

TFECOrdini::TFECOrdini(TComponent* AOwner, const TAmbienteECommerce& amb)
    : TShapedForm(AOwner), amb_(amb), ordini_(zel::db::Dataset::CreateInMemory(CampiOrdini())) {
    LoadForm(*this, Classe());
    for (const Colonna& c : kVisibili) {
        TColumn& col = Griglia->AddColumn(c.campo, c.titolo, c.larghezza);
        // The visible columns are locked one by one; the handlers set further down block adding
        // and deleting rows.
        col.ReadOnly = true;
        if (std::string_view(c.campo) == "TOT_LORDO") col.DisplayFormat = "#,##0.00";
    }
    for (const char* c : kNascosti) Griglia->AddColumn(c, c, 80).Visible = false;
    // Comes after all the columns, hidden ones included, have been added, so the layout kept under
    // "FECOrdini" finds them in place.
    if (const std::string f = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !f.empty())
        ApriGriglia(*Griglia, "FECOrdini", f);
    Griglia->ColumnsChanged();
    // Rows are read as needed: sorting, filtering or grouping would only cover those read.
    Griglia->SetColumnSorting(false);
    Griglia->SetColumnFiltering(false);
    Griglia->SetColumnGrouping(false);
    // Only a click in the document number column opens the order; clicks elsewhere just select.
    Griglia->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID_DOCMAST") ApriOrdine();
    };
    // The list is for reading: no row is added or removed from the grid.
    ordini_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    ordini_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    DsOrdini->SetDataSet(&ordini_);
    // The worker's notice comes to the GUI thread; the list reads the orders again.
    if (const auto* c = amb_.Commercio ? amb_.Commercio() : nullptr)
        const_cast<ZWH::Zel2Commerce::TIZel2CommerceEntrypoint*>(c)->SetOnOrdineUpserted(
            [this](std::int32_t) { Ricarica(); });
}

// Undoes each link that points back to this window. ordini_ is destroyed right after this body,
// before the base class part, so the data source must let go of it here.
TFECOrdini::~TFECOrdini() {
    if (const auto* c = amb_.Commercio ? amb_.Commercio() : nullptr)
        const_cast<ZWH::Zel2Commerce::TIZel2CommerceEntrypoint*>(c)->SetOnOrdineUpserted(nullptr);
    if (Griglia) Griglia->OnFetchMore = nullptr;
    ordini_.BeforeInsert = ordini_.BeforeDelete = nullptr;
    if (DsOrdini) DsOrdini->SetDataSet(nullptr);
}

void TFECOrdini::FormShow() { Ricarica(); }

void TFECOrdini::FormActivate() {
    // New orders come back through the notice.
    if (const auto* c = amb_.Commercio ? amb_.Commercio() : nullptr) c->CollectOrdini();
}

void TFECOrdini::FormClose(TCloseAction& Action) { Action = caFree; }

// Reloads as many pages as were on screen, then returns to the same order by ID. If that order is
// not among the rows read, the list stays at the top.
void TFECOrdini::Ricarica() {
    const int prima = ordini_.IsEmpty() ? 0 : ordini_.FieldByName("ID").AsInteger();
    // Whole pages, so that an order added after the last one read shows when the
    // list was read to its end.
    const int quante = std::max(1, (letti_ + kPagina - 1) / kPagina) * kPagina;
    // Switched off while the rows and the counter are reset, so the grid cannot ask for a page
    // halfway through.
    Griglia->OnFetchMore = nullptr;
    ordini_.EmptyDataSet();
    letti_ = 0;
    // A full read means there may be more, so the grid gets its callback; a short one is the end
    // of the list. The callback answers by the same rule: 100 rows give true, 40 give false.
    if (Leggi(quante) == quante) Griglia->OnFetchMore = [this] { return Leggi(kPagina) == kPagina; };
    ordini_.First();
    if (prima > 0) ordini_.Locate("ID", zel::db::Value(prima));
}

int TFECOrdini::Leggi(int quante) {
    int n = 0;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // Each page is a query of its own, so no cursor stays open between scrolls.
            zel::db::Statement q(tr, SqlOrdiniECPagina);
            // Rows are numbered from 1: with 100 already read and 100 wanted, DA is 101 and A is
            // 200.
            q.Set("DA", letti_ + 1);
            q.Set("A", letti_ + quante);
            const zel::db::FieldDefs defs = CampiOrdini();
            while (q.Next()) {
                std::vector<zel::db::Value> riga;
                riga.reserve(defs.size());
                // Values go in by position, in the order of CampiOrdini. A database null is stored
                // as an empty value, which lets the order dialog tell a missing date from a real
                // one.
                for (const auto& d : defs) riga.push_back(q.IsNull(d.name) ? zel::db::Value() : q.Get(d.name));
                ordini_.LoadRow(std::move(riga));
                ++n;
            }
        });
    } catch (const std::exception& e) {
        Avviso(amb_, e.what());
        // Zero looks like a short page to the callers, so after an error the grid stops asking for
        // more.
        return 0;
    }
    letti_ += n;
    return n;
}

// The dialog has no owner; the unique_ptr destroys it once ShowModal returns. Its texts are copied
// from the current row beforehand, so a reload of the list while it is open does not change them.
void TFECOrdini::ApriOrdine() {
    if (ordini_.IsEmpty()) return;
    std::unique_ptr<TImportaOrdineEC> f(CreateForm<TImportaOrdineEC>(nullptr, amb_));
    f->SetCaption("Importa ordine n°" + ordini_.FieldByName("RIF").AsString());
    f->Mostra(ordini_);
    f->ShowModal();
}

// ---------------------------------------------------------------- one order

const TWindowClass& TImportaOrdineEC::Classe() {
    using T = TImportaOrdineEC;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TImportaOrdineEC", zel::forms::U_ImportaOrdineEC, "TShapedForm");
        c.On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick);
        c.Component("RIF", &T::RIF).Component("SHOPNAME", &T::SHOPNAME).Component("DATA", &T::DATA)
            .Component("FATT_DENOM", &T::FATT_DENOM).Component("FATT_INDIRIZZO", &T::FATT_INDIRIZZO)
            .Component("FATT_CAP", &T::FATT_CAP).Component("FATT_LOCALITA", &T::FATT_LOCALITA)
            .Component("FATT_PROV", &T::FATT_PROV).Component("FATT_NAZ", &T::FATT_NAZ)
            .Component("FATT_PIVA", &T::FATT_PIVA).Component("FATT_CF", &T::FATT_CF)
            .Component("FATT_EMAIL", &T::FATT_EMAIL).Component("FATT_TEL", &T::FATT_TEL)
            .Component("SPED_DENOM", &T::SPED_DENOM).Component("SPED_INDIRIZZO", &T::SPED_INDIRIZZO)
            .Component("SPED_CAP", &T::SPED_CAP).Component("SPED_LOCALITA", &T::SPED_LOCALITA)
            .Component("SPED_PROV", &T::SPED_PROV).Component("SPED_NAZ", &T::SPED_NAZ)
            .Component("SPED_TEL", &T::SPED_TEL).Component("SPED_EMAIL", &T::SPED_EMAIL)
            .Component("SPED_CLASS", &T::SPED_CLASS).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TImportaOrdineEC::TImportaOrdineEC(TComponent* AOwner, const TAmbienteECommerce&) : TShapedForm(AOwner) {
    LoadForm(*this, Classe());
    // The button pictures come from the main window; without one the buttons keep the look the
    // layout gave them.
    if (TZelBmp* b = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelOKBot(*BtnOk, *b);
        ZelAnnullaBot(*BtnAnnulla, *b);
    }
}

void TImportaOrdineEC::Mostra(const zel::db::Dataset& o) {
    const auto t = [&](const char* campo) { return o.FieldByName(campo).AsString(); };
    RIF->SetText(t("RIF"));
    SHOPNAME->SetText(t("SHOPNAME"));
    // The date is held as a 64-bit integer and converted for display; a missing one shows as
    // blank.
    const zel::db::Field ins = o.FieldByName("DATA_INS");
    DATA->SetText(ins.IsNull() ? std::string() : zel::DateTimeToStr(DataOrdineLocale(ins.AsLargeInt())));
    // Each box's component name is also the dataset field it shows, so renaming one in the layout
    // breaks the lookup. RIF, SHOPNAME and DATA are filled above.
    for (TEdit* e : {FATT_DENOM, FATT_INDIRIZZO, FATT_CAP, FATT_LOCALITA, FATT_PROV, FATT_NAZ, FATT_PIVA, FATT_CF,
                     FATT_EMAIL, FATT_TEL, SPED_DENOM, SPED_INDIRIZZO, SPED_CAP, SPED_LOCALITA, SPED_PROV, SPED_NAZ,
                     SPED_TEL, SPED_EMAIL, SPED_CLASS})
        e->SetText(t(e->Name().c_str()));
}

void TImportaOrdineEC::BtnOkClick() {
    SetModalResult(mrOk);
    Close();
}
void TImportaOrdineEC::BtnAnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

}  // namespace zelvora
