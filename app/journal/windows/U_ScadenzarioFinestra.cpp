/*
 * Drives the due-date ledger window and holds the environment of callbacks that the due-date
 * windows share. ImpostaAmbienteScadenzario stores that environment; a ledger copies it when it is
 * built, so it has to be set before a window is created, not before it is registered. Filter
 * handlers turn the control positions into filtri_, and Ricarica reads the matching rows into
 * scad_, which the grid shows. Commands take the current row's keys through Corrente and open
 * another window or run a unit of work; those that wait for a modal window then reload. The
 * "Pagato" tick takes the longest path: CambiaPagato asks the rules what the click means, then
 * goes to the payment generator or to the reopening question.
 */
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/U_ObjLettura.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "app/journal/windows/internal/Scadenzario.h"

ZEL_FORM(U_Scadenzario)

namespace zelvora {

using namespace scadenzario;

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;
using campi_pn::ColonnaImporto;
using campi_pn::Numero;

namespace {

// The comma operator runs the registrations one after the other while statics are initialised, and
// the closing true becomes the constant's value. A new window class of this group needs its own
// entry here.
const bool registrate =
    (RegisterWindowClass(&TFScadenzario::Classe), RegisterWindowClass(&TFGenPagamentiNew::Classe),
     RegisterWindowClass(&TFAcconto::Classe), RegisterWindowClass(&TFSaldoAcconto::Classe),
     RegisterWindowClass(&TFScadenzaManuale::Classe), RegisterWindowClass(&TFCassettoScadenziario::Classe),
     RegisterWindowClass(&TFCassettoRiba::Classe), RegisterWindowClass(&TFScadenza::Classe),
     RegisterWindowClass(&TFScadenzeInfrannuali::Classe), RegisterWindowClass(&TFScadenzeDoppie::Classe),
     RegisterWindowClass(&TFControlloDateScadenze::Classe), RegisterWindowClass(&TFControlloScadenzario::Classe),
     RegisterWindowClass(&TFScadenzeLibere::Classe), RegisterWindowClass(&TFScadfacontrolloIncassiPagamenti::Classe),
     RegisterWindowClass(&TFScadenzaDettaglio::Classe), RegisterWindowClass(&TFConfrontaScadenze2anni::Classe),
     RegisterWindowClass(&TFSistemaScadfa::Classe), true);

// A function-local static is built at the first call, so the environment exists however early
// another static asks for it.
TAmbienteScadenzario& Ambiente() {
    static TAmbienteScadenzario a;
    return a;
}

}  // namespace

// Keys below 1 are ignored, which covers both "no entry" (0) and the -1 of manual due dates. The
// VerificaPrimaNotaAnno called here is the free function, not the environment's callback, so
// serving as that callback's default causes no recursion.
void ApriScritturaScadenza(int idPn, int anni) {
    if (idPn < 1) return;
    if (anni != 0) {
        VerificaPrimaNotaAnno(idPn, anni);
        return;
    }
    // The cast gives null both when no window came back and when it is of another type; the
    // warning covers the two cases.
    if (auto* f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"))) {
        f->Show();
        f->Apri(idPn);
    } else {
        MessaggioAttenzione("FPrimaNota non registrata");
    }
}

void ImpostaAmbienteScadenzario(TAmbienteScadenzario amb) {
    // The default is filled in before the move, so readers of the stored environment find this
    // callback set. The other callbacks may stay empty and are tested where they are optional.
    if (!amb.VerificaPrimaNotaAnno) amb.VerificaPrimaNotaAnno = ApriScritturaScadenza;
    Ambiente() = std::move(amb);
}
const TAmbienteScadenzario& AmbienteScadenzario() { return Ambiente(); }

void RegistraFinestreScadenzario() {
    // The lambda asks for the environment when a window is created, not now, so registration may
    // come before ImpostaAmbienteScadenzario. The names must match those passed to
    // CreaFinestraUnaVolta in the handlers below.
    RegistraFinestra("TFScadenzario",
                     [](TComponent* owner) -> TForm* { return new TFScadenzario(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFScadenzaDettaglio",
                     [](TComponent* owner) -> TForm* { return new TFScadenzaDettaglio(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFConfrontaScadenze2anni",
                     [](TComponent* owner) -> TForm* { return new TFConfrontaScadenze2anni(owner, AmbienteScadenzario()); });
    RegistraFinestra("TFSaldoAcconto",
                     [](TComponent* owner) -> TForm* { return new TFSaldoAcconto(owner, AmbienteScadenzario()); });
}

// The window is held by a unique_ptr until its fate is known: a throwing constructor or
// inizializza frees it and gives false, a modal one dies on return, a modeless one is handed over
// to its own close event.
bool ApriGenerazionePagamenti(TTipoPag tipo, const std::vector<std::pair<int, Currency>>& voci, bool modale,
                              zel::db::Dataset* ds) {
    const TAmbienteScadenzario& amb = AmbienteScadenzario();
    std::unique_ptr<TFGenPagamentiNew> f;
    try {
        f = std::make_unique<TFGenPagamentiNew>(nullptr, amb);
        f->inizializza(tipo, voci, ds);
    } catch (const std::exception& e) {
        Avvisa(amb, std::string("Errore nell'aprire la finestra dei pagamenti !\n") + e.what());
        return false;
    }
    if (modale) f->ShowModal();
    else {
        f->Show();
        // From here the window owns itself: release() gives up the pointer and caFree destroys it
        // when the user closes it. Without this handler nothing here would free it.
        f.release()->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
        return true;
    }
    // Reached only after a modal run, when the user's work is finished. A modeless window is still
    // open when the function returns, so there would be nothing new to read yet.
    Ricarica();
    return true;
}

// ---------------------------------------------------------------- ledger

const TWindowClass& TFScadenzario::Classe() {
    using T = TFScadenzario;
    // Built once, at the first call, by the lambda. It ties the handler and component names used
    // by the layout to members of this class, so renaming one in the layout means changing its
    // string here.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFScadenzario", zel::forms::U_Scadenzario, "TShapedForm");
        // The event names come first, the component names after them; the component fields are
        // null pointers until LoadForm has run in the constructor.
        c.On("FiltroChange", &T::FiltroChange).On("SoggettoChange", &T::SoggettoChange)
            .On("PagamentoKeyDown", &T::PagamentoKeyDown)
            .On("ClienteLabelClick", &T::ClienteLabelClick)
            .On("ScadenzeLabelClick", &T::ScadenzeLabelClick).On("FornitoreLabelClick", &T::FornitoreLabelClick)
            .On("TuttiClick", &T::TuttiClick).On("OrigineClick", &T::OrigineClick).On("DerivataClick", &T::DerivataClick)
            .On("AccontoClick", &T::AccontoClick).On("SaldacontoClick", &T::SaldacontoClick)
            .On("ManualeClick", &T::ManualeClick).On("ElaboraClick", &T::ElaboraClick).On("AnalizzaClick", &T::AnalizzaClick)
            .On("SchedaContabileClick", &T::SchedaContabileClick)
            .On("EsportaClick", &T::EsportaClick).On("StampaClick", &T::StampaClick)
            .On("PreferenzeClick", &T::PreferenzeClick).On("RefreshClick", &T::RefreshClick)
            .On("GrigliaDblClick", &T::GrigliaDblClick).On("FormClose", &T::FormClose);
        c.Component("cbSoggetto", &T::cbSoggetto).Component("cbAnno", &T::cbAnno).Component("cbMese", &T::cbMese)
            .Component("cbScadenze", &T::cbScadenze).Component("cbPagamento", &T::cbPagamento)
            .Component("edCliente", &T::edCliente).Component("edFornitore", &T::edFornitore)
            .Component("edAgente", &T::edAgente).Component("lblCliente", &T::lblCliente)
            .Component("lblFornitore", &T::lblFornitore).Component("lblScadenze", &T::lblScadenze)
            .Component("lblRecord", &T::lblRecord)
            .Component("ckTutti", &T::ckTutti).Component("gScadenziario", &T::gScadenziario)
            .Component("DsScadfa", &T::DsScadfa).Component("btnOrigine", &T::btnOrigine)
            .Component("btnDerivata", &T::btnDerivata).Component("btnAcconto", &T::btnAcconto)
            .Component("btnSaldaconto", &T::btnSaldaconto).Component("btnManuale", &T::btnManuale)
            .Component("btnEsporta", &T::btnEsporta).Component("btnStampa", &T::btnStampa)
            .Component("btnPreferenze", &T::btnPreferenze).Component("btnRefresh", &T::btnRefresh)
            .Component("btnElabora", &T::btnElabora).Component("btnAnalizza", &T::btnAnalizza)
            .Component("MenuGriglia", &T::MenuGriglia);
        return c;
    }();
    return c;
}

// The order matters: load the layout, align the stored subjects, fill the lists, set the starting
// filters, build the columns, apply the saved layout, and read the rows last, when the grid is
// ready to show them.
TFScadenzario::TFScadenzario(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // While this is true, the filter handlers do not reload, so setting the controls below costs
    // no queries.
    apertura_ = true;
    // A writing unit of work, finished before the lists and the rows are read, so the ledger shows
    // the aligned subjects.
    UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { AllineaSoggettoScadenze(tr); });
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        anni_ = AnniScadenze(tr);
        pagamenti_ = PagamentiInUso(tr);
    });
    // FiltroChange reads anni_[index - 1], so one "no filter" entry must stand before the years:
    // with the list at position 3 the year is anni_[2].
    for (int a : anni_) cbAnno->Items().Add(std::to_string(a));
    // The blank entry takes position 0 and means no filter; payment term i of pagamenti_ then sits
    // at position i + 1.
    cbPagamento->Items().Add("");
    for (const auto& p : pagamenti_) cbPagamento->Items().Add(p.second);
    // Makes a lookup from key to trimmed name for a popup. The closure keeps the bare SQL pointer,
    // which is fine for string literals but not for a temporary string's text.
    const auto nome = [this](const char* sql) {
        return [this, sql](int k) { return zel::Trim(LeggiTesto(amb_.Record, sql, {{"ID", k}})); };
    };
    popCliente_ = std::make_unique<TPopupScheda>(edCliente, "cxPopCCC", "ID_CLI",
                                                 nome("Select RAG From CCC Where ID_CLI = :ID"));
    popFornitore_ = std::make_unique<TPopupScheda>(edFornitore, "cxPopFORN", "ID_FOR",
                                                   nome("Select RAG From FORN Where ID_FOR = :ID"));
    popAgente_ = PopupAgente(edAgente, amb_.Record);
    // A picked subject or agent filters by its key; an emptied box drops the filter.
    const auto filtra = [this](std::optional<int>& filtro) {
        return [this, &filtro](const std::string& chiave) {
            const int id = chiave.empty() ? 0 : std::stoi(chiave);
            filtro = id > 0 ? std::optional<int>(id) : std::nullopt;
            if (!apertura_) Ricarica();
        };
    };
    // Customer and supplier write the same filter. They do not compete because SoggettoChange
    // enables at most one of the two boxes and clears the key at each change of kind.
    popCliente_->OnScelta = filtra(filtri_.ID_CHI);
    popFornitore_->OnScelta = filtra(filtri_.ID_CHI);
    popAgente_->OnScelta = filtra(filtri_.ID_AGE);
    for (TPopupScheda* p : {popCliente_.get(), popFornitore_.get(), popAgente_.get()}) p->SetModifica(true);
    for (TComboBox* c : {cbSoggetto, cbAnno, cbMese, cbPagamento}) c->SetItemIndex(0);
    // The window opens on the open due dates.
    cbScadenze->SetItemIndex(2);
    // Set by hand to match position 2 of the list, because FiltroChange returns at once while the
    // window is opening.
    filtri_.PAGATO = 0;
    // At position 0 this leaves both subject boxes disabled and the customer/supplier filter
    // empty.
    SoggettoChange();
    apertura_ = false;

    gScadenziario->AddColumn("SCAD", "Scadenza", 80);
    gScadenziario->AddColumn("CHI", "Soggetto", 80);
    gScadenziario->AddColumn("SOGGETTO", "Cliente\\Fornitore", 200).Alignment = taRightJustify;
    // Wide enough for the twenty characters the number is padded to.
    TColumn& ndoc = gScadenziario->AddColumn("NDOC", "N° doc", 130);
    ndoc.Alignment = taRightJustify;
    ndoc.OnGetText = [](const zel::db::Field& f) { return NumDoc(f.IsNull() ? std::string() : f.AsString()); };
    gScadenziario->AddColumn("DATDOC", "Data Doc", 80);
    gScadenziario->AddColumn("NPROT", "n° Prot", 60);
    ColonnaImporto(gScadenziario, "IMPOR", "Importo", 100, true);
    TColumn& pagato = gScadenziario->AddColumn("PAGATO", "Pagato", 55);
    pagato.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    pagato.Alignment = taCenter;
    gScadenziario->AddColumn("AGENTE", "Agente", 120);
    gScadenziario->AddColumn("BANCA", "Banca", 120);
    TColumn& riba = gScadenziario->AddColumn("RIBA", "Ri.Ba", 45);
    riba.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    TColumn& cassa = gScadenziario->AddColumn("IVA_PER_CASSA", "Iva per cassa", 70);
    cassa.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("X") : ""; };
    gScadenziario->AddColumn("DATI_DIVERSI", "Dati diversi scrittura derivata", 180);
    // Hidden from the user, though the values stay in the row: DERIVA_ANNO, for one, is read by
    // the indicator colour and by OrigineClick.
    for (const char* nascosta : {"RIF", "PAGAMENTO", "DERIVA_ANNO", "PN_DATAREG", "PN_NREG"}) {
        TColumn& c = gScadenziario->AddColumn(nascosta, nascosta, 80);
        c.Visible = false;
    }
    for (const std::string& chiave : kColonneDebug) gScadenziario->AddColumn(chiave, chiave, 80);
    // The title goes to whichever column was added last, that is the last entry of kColonneDebug.
    // Adding a column after the loop, or reordering that array, would rename the wrong one.
    gScadenziario->Columns(gScadenziario->ColumnCount() - 1).Title = "Derivata";
    gScadenziario->SetFooterVisible(true);
    // The "Pagato" cell is a tick: a click settles or reopens the due date.
    gScadenziario->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "PAGATO") CambiaPagato();
    };
    // Called with a null column for the row indicator, so c must be tested before its field name
    // is read. Later styles overwrite the colours set by earlier ones.
    gScadenziario->OnGetContentStyle = [this](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        // A NULL field gives an empty optional, which compares unequal to any number. A missing
        // DERIVA_ANNO is therefore not taken for 0.
        const auto intero = [&r](const char* campo) {
            const zel::db::Field f = r.FieldByName(campo);
            return f.IsNull() ? std::optional<int>() : std::optional<int>(f.AsInteger());
        };
        // A manual due date (no entry behind it) is written in green.
        if (intero("ID_PN") == -1) s.TextColor = clGreen;
        // Takes the user's styles from the common form when it exists, otherwise the default ones.
        // A clNone colour leaves the cell's colour alone, and bold is only ever added, so styles
        // can be laid over one another.
        const auto stile = [&s](const char* nome) {
            const TFComuniForm* k = FComuni();
            const std::optional<TStile> st = k ? k->Stile(nome) : StileComune(nome, TColoriGriglia{});
            if (!st) return;
            if (st->Sfondo != clNone) s.Color = st->Sfondo;
            if (st->Testo != clNone) s.TextColor = st->Testo;
            s.Bold = s.Bold || st->Grassetto;
        };
        // The indicator: green for a due date of this year's own, not carried from an earlier one.
        if (!c) {
            if (intero("DERIVA_ANNO") == 0) stile("StileGiusto");
            return;
        }
        // Every other row's tick in the edit colours: the only cell the user changes.
        if (c->FieldName == "PAGATO" && gScadenziario->PaintingRow() % 2 == 1 && FComuni()) stile("EditPari");
        // A settling entry that is gone.
        if (c->FieldName == "DERIVATA" && zel::Trim(r.FieldByName("DERIVATA").AsString()) == "NON ESISTE")
            stile("StileErrore");
    };
    // The data source holds the address of scad_. Ricarica moves new rows into the same object, so
    // this link is made once and survives reloads.
    DsScadfa->SetDataSet(&scad_);
    // Applied after the columns have been added, so that the saved layout finds them. With no file
    // name the grid keeps the widths and order built above.
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty())
        ApriGriglia(*gScadenziario, "gScadenziario", file);
    // The keys behind a due date are shown only with the debug switch, whatever the saved layout says.
    const bool debug = amb_.Debug && amb_.Debug();
    for (int i = 0; i < gScadenziario->ColumnCount(); ++i) {
        TColumn& c = gScadenziario->Columns(i);
        // Columns outside the debug keys are skipped and keep what the saved layout gave them.
        if (std::find(std::begin(kColonneDebug), std::end(kColonneDebug), c.FieldName) == std::end(kColonneDebug)) continue;
        c.Visible = c.VisibleForCustomization = debug;
    }
    gScadenziario->ColumnsChanged();
    lblRecord->SetVisible(debug);
    Ricarica();
}

TFScadenzario::~TFScadenzario() {
    // Members are destroyed before the base form, so the data source must let go of scad_ here or
    // it would be left pointing at a dead dataset.
    if (DsScadfa) DsScadfa->SetDataSet(nullptr);
}

// Reads the rows again with filtri_ and tries to stay on the same due date, found by its key
// because its position may have changed.
void TFScadenzario::Ricarica() {
    const int id = scad_.Active() && !scad_.IsEmpty() ? Corrente("ID_SCADFA") : 0;
    // The rows are read into a local dataset first: if the query throws, scad_ still holds the old
    // list.
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { nuovo = LeggiScadenzario(tr, filtri_); });
    scad_ = std::move(nuovo);
    // With the debug switch the row's number follows the cursor.
    scad_.AfterScroll = [this](zel::db::Dataset& d) { lblRecord->SetCaption(std::to_string(d.RecNo())); };
    scad_.First();
    // The result is ignored on purpose: a due date that no longer passes the filters, such as one
    // just settled in a list of open ones, is simply not found.
    if (id > 0) Vai(id);
    lblRecord->SetCaption(std::to_string(scad_.RecNo()));
}

bool TFScadenzario::Vai(int id) { return scad_.Locate("ID_SCADFA", Value(id)); }

// Gives 0 for an empty list as well as for a NULL field, so callers test keys with "> 0" or "< 1".
// It also means that a NULL PAGATO counts as open and a NULL DERIVA_ANNO as the current year.
// Negative values pass through, which the -1 test in GrigliaDblClick relies on.
int TFScadenzario::Corrente(const char* campo) const {
    if (!scad_.Active() || scad_.IsEmpty()) return 0;
    const zel::db::Field f = scad_.FieldByName(campo);
    return f.IsNull() ? 0 : static_cast<int>(f.AsLargeInt());
}

// Rebuilds four filters from their lists, position 0 meaning no filter. The subject filters and
// the agent are left alone, since SoggettoChange and the popups keep those.
void TFScadenzario::FiltroChange() {
    if (apertura_) return;
    const auto opz = [](int i, int base = 0) { return i > 0 ? std::optional<int>(i + base) : std::nullopt; };
    filtri_.ANNO = cbAnno->ItemIndex() > 0 ? std::optional<int>(anni_[static_cast<std::size_t>(cbAnno->ItemIndex() - 1)])
                                           : std::nullopt;
    filtri_.MESE = opz(cbMese->ItemIndex());
    // Position 1 asks for settled due dates (1), position 2 for open ones (0); the opening state
    // set in the constructor must agree with this mapping.
    filtri_.PAGATO = cbScadenze->ItemIndex() == 1 ? std::optional<int>(1)
                     : cbScadenze->ItemIndex() == 2 ? std::optional<int>(0)
                                                    : std::nullopt;
    filtri_.ID_PAG = cbPagamento->ItemIndex() > 0
                         ? std::optional<int>(pagamenti_[static_cast<std::size_t>(cbPagamento->ItemIndex() - 1)].first)
                         : std::nullopt;
    Ricarica();
}

// The list position is one more than the stored kind: 1 gives CF 0 and enables the customer box, 2
// gives CF 1 and enables the supplier box.
void TFScadenzario::SoggettoChange() {
    const int i = cbSoggetto->ItemIndex();
    filtri_.CF = i == 1 ? std::optional<int>(0) : i == 2 ? std::optional<int>(1) : std::nullopt;
    // The chosen key is dropped with the kind, because a customer's key would otherwise be looked
    // up among the suppliers. The two boxes are emptied to match.
    filtri_.ID_CHI.reset();
    popCliente_->Mostra(0);
    popFornitore_->Mostra(0);
    edCliente->SetEnabled(i == 1);
    lblCliente->SetEnabled(i == 1);
    edFornitore->SetEnabled(i == 2);
    lblFornitore->SetEnabled(i == 2);
    if (!apertura_) Ricarica();
}

void TFScadenzario::PagamentoKeyDown(Word& Key, TShiftState) {
    if (Key != VK_DELETE) return;
    // Zeroing the key marks it as handled, so the control does not act on Delete as well.
    Key = 0;
    if (cbPagamento->ItemIndex() <= 0) return;
    cbPagamento->SetItemIndex(0);
    FiltroChange();
}

void TFScadenzario::ClienteLabelClick() {
    // The key this due date had in the previous year; below 1 the row was not carried over and
    // there is nothing to compare.
    const int old = Corrente("ID_SCADFA_OLD");
    if (old < 1) return;
    if (auto* c = dynamic_cast<TFConfrontaScadenze2anni*>(CreaFinestraUnaVolta("TFConfrontaScadenze2anni"))) {
        c->Imposta(old);
        c->Show();
    }
}

void TFScadenzario::ScadenzeLabelClick() {
    if (!(amb_.Debug && amb_.Debug())) return;
    constexpr TCartellaDati cartella = 10;
    const std::string errore = "Impossibile aprire il database dell'anno " + std::to_string(cartella) + " !";
    // Calling an empty std::function would throw, so the missing callback gets the same message as
    // a database that cannot be opened.
    if (!amb_.Anno) {
        Avvisa(amb_, errore);
        return;
    }
    std::string des;
    try {
        amb_.Anno(cartella, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select DES from AAA Where ID_AAA=1");
            if (st.Next() && !st.IsNull(0)) des = st.GetString(0);
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, errore + "\n" + e.what());
        return;
    }
    Avvisa(amb_, des);
}

void TFScadenzario::FornitoreLabelClick() {
    if (!(amb_.Debug && amb_.Debug())) return;
    TmyScadList lista;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // One exception while loading any of the five abandons the whole list, and only the
            // error is shown.
            for (int id = 11; id <= 15; ++id)
                lista.Add(std::make_unique<TDBScadenza>(tr, CartellaDi(amb_), id, amb_.Anno),
                          Currency::FromInt(22));
        });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    std::string ids;
    for (std::size_t i = 0; i < lista.Count(); ++i) ids += std::to_string(lista.Items(i).id_scadfa) + "\n";
    Avvisa(amb_, ids);
}

void TFScadenzario::TuttiClick() { Ricarica(); }

// Handles a click on the tick in two phases. A first unit of work decides the outcome; then either
// the generator settles the due date or, after a question, a second unit reopens it. The question
// is asked between the two units, so no database work is held open while the user thinks.
void TFScadenzario::CambiaPagato() {
    // The flag stops a second click from starting again while the question or the generator is
    // still on screen.
    if (cambioPagato_ || scad_.IsEmpty()) return;
    cambioPagato_ = true;
    // The destructor clears the flag on each way out, early returns and exceptions included; a
    // flag left true would make the tick dead until the window is reopened.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{cambioPagato_};
    const int id = Corrente("ID_SCADFA");
    // The opposite of the value shown: 1 becomes 0, while 0 or NULL becomes 1. The row itself is
    // not touched yet.
    const int nuovo = Corrente("PAGATO") == 1 ? 0 : 1;
    TEsitoPagato esito = TEsitoPagato::Nulla;
    try {
        Lavora(amb_, [&](TAnnoSeguente& a) { esito = CambioPagatoScadenza(a, id, nuovo); });
    } catch (const std::exception& e) {
        Avvisa(amb_, e.what());
        return;
    }
    if (esito == TEsitoPagato::Salda) {
        // Shows the tick at once in the rows held in memory. The dataset is passed along so that
        // the generator can put PAGATO back to 0 if the user does not consider the due date paid.
        scad_.Edit();
        scad_.FieldByName("PAGATO").SetValue(1);
        scad_.Post();
        ApriGenerazionePagamenti(TTipoPag::tpSingolo, {{id, scad_.FieldByName("IMPOR").AsCurrency()}}, true, &scad_);
        // Needed even though a modal run already reloads: when the generator fails to open it
        // returns false without reloading, and the tick just set would stay on screen.
        Ricarica();
        return;
    }
    // For an outcome that is neither settling nor recovery the grid is left as it is.
    if (esito != TEsitoPagato::Recupera) return;
    const std::string testo =
        TestoRecuperoScadenza(scad_.FieldByName("SOGGETTO").AsString(), scad_.FieldByName("NDOC").AsString(),
                              scad_.FieldByName("DATDOC").IsNull() ? "" : zel::DateToStr(scad_.FieldByName("DATDOC").AsDateTime()),
                              Euro(scad_.FieldByName("IMPOR").AsCurrency()));
    // Cancelling does not end the method: the answer is passed to RiapriScadenza, which runs in
    // both cases.
    const bool ok = Chiedi(amb_, testo);
    int apri = 0;
    try {
        Lavora(amb_, [&](TAnnoSeguente& a) { apri = RiapriScadenza(a, id, ok); });
    } catch (const std::exception& e) {
        // No return here, unlike after the first unit: the reload below still runs, so the grid
        // shows what the database holds after a failure.
        Avvisa(amb_, e.what());
    }
    Ricarica();
    // Opened after the reload and with 0 years back, so the entry is looked up in the open year.
    if (apri > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(apri, 0);
}

// The entry's key belongs to the database of the year the due date came from, so DERIVA_ANNO must
// go with it: 0 is the open year, 2 is two years back. Manual due dates carry -1 and do nothing.
void TFScadenzario::OrigineClick() {
    const int id = Corrente("ID_PN");
    if (id > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(id, Corrente("DERIVA_ANNO"));
}

void TFScadenzario::DerivataClick() {
    const int id = Corrente("ID_PN_SCADFA");
    // The settling entry is looked up in the open year even for a carried due date, hence the
    // fixed 0.
    if (id > 0 && amb_.VerificaPrimaNotaAnno) amb_.VerificaPrimaNotaAnno(id, 0);
}

void TFScadenzario::AccontoClick() {
    if (scad_.IsEmpty() || Corrente("PAGATO") != 0) return;
    std::unique_ptr<TFAcconto> f = std::make_unique<TFAcconto>(nullptr, amb_);
    f->ImpostaScadenzaAcconto(Corrente("ID_SCADFA"));
    // ControlloAnnoDopo works on the due date set just before, and shows its own message when it
    // refuses.
    if (f->ControlloAnnoDopo()) f->ShowModal();
    Ricarica();
}

void TFScadenzario::SaldacontoClick() {
    if (scad_.IsEmpty() || Corrente("PAGATO") != 0) return;
    auto* f = dynamic_cast<TFSaldoAcconto*>(CreaFinestraUnaVolta("TFSaldoAcconto"));
    if (!f) return;
    // Passes the subject, not the due date: the window works on that customer's or supplier's due
    // dates. It is modeless, so no reload follows here.
    f->inizializza(Corrente("CF"), Corrente("ID_CHI"));
    f->Show();
}

void TFScadenzario::ManualeClick() {
    std::unique_ptr<TFScadenzaManuale> f = std::make_unique<TFScadenzaManuale>(nullptr, amb_);
    f->New();
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::GrigliaDblClick() {
    // Only manual due dates, marked by -1, open for editing on a double click; the others have an
    // entry behind them, reached through OrigineClick.
    if (scad_.IsEmpty() || Corrente("ID_PN") != -1) return;
    std::unique_ptr<TFScadenzaManuale> f = std::make_unique<TFScadenzaManuale>(nullptr, amb_);
    f->Modifica(Corrente("ID_SCADFA"));
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::ElaboraClick() {
    if (scad_.IsEmpty()) return;
    std::unique_ptr<TFScadenza> f = std::make_unique<TFScadenza>(nullptr, amb_);
    // DERIVA_ANNO tells the window how many years back to look for the entry. The folder argument
    // is left at its default, so the due date is read from the open database.
    f->Imposta(Corrente("ID_SCADFA"), Corrente("DERIVA_ANNO"));
    f->ShowModal();
    Ricarica();
}

void TFScadenzario::AnalizzaClick() {
    if (scad_.IsEmpty()) return;
    auto* f = dynamic_cast<TFScadenzaDettaglio*>(CreaFinestraUnaVolta("TFScadenzaDettaglio"));
    if (!f) return;
    f->Imposta(Corrente("ID_SCADFA"));
    f->Show();
}

void TFScadenzario::SchedaContabileClick() {
    if (scad_.IsEmpty()) return;
    const zel::db::Field cco = scad_.FieldByName("CCON");
    // A NULL or blank account code has no card to open.
    if (cco.IsNull() || zel::Trim(cco.AsString()).empty()) return;
    const TImpostazioniPagamenti imp = ImpostazioniDi(amb_);
    ApriControlloSchedaContabile(zel::Trim(cco.AsString()), imp.InizioEsercizio, imp.FineEsercizio);
}

void TFScadenzario::EsportaClick() { EsportaGriglia(gScadenziario, "Scadenzario"); }
void TFScadenzario::StampaClick() { ApriStampa("39", kReportScadenzario, std::vector<std::string>{}); }

void TFScadenzario::PreferenzeClick() {
    std::unique_ptr<TFCassettoScadenziario> f = std::make_unique<TFCassettoScadenziario>(nullptr, amb_);
    f->ShowModal();
    // The options window also leads to checks and a refresh of carried subjects that can change
    // due dates, so the rows are read again.
    Ricarica();
}

void TFScadenzario::RefreshClick() { Ricarica(); }

void TFScadenzario::FormClose(TCloseAction& Action) {
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty()) {
        // A layout that cannot be saved is reported, but the window still closes.
        try {
            SalvaGriglia(*gScadenziario, "gScadenziario", file);
        } catch (const std::exception& e) {
            Avvisa(amb_, e.what());
        }
    }
    // Uses the same report constant as StampaClick, so a print window left open goes away with the
    // ledger.
    ChiudiFinestra(kReportScadenzario);
    Action = caFree;
}

}  // namespace zelvora
