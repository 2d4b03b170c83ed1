/*
 * Lets the user pick a customer, tick open orders and enter what to deliver, then hands the lines
 * to a sales document or the till. The database fills clienti_, ordini_ and righe_; righe_ holds
 * the working quantities, and righeDs_ is a copy for the grid, rebuilt from the lines of the
 * ticked orders. A typed quantity goes back to righe_ by position, so RigaCorrente() and
 * Visibili() must walk the lines in the same order. Loading runs customers, orders, lines, since
 * each step uses the selection left before it. While code changes the controls, carica_ silences
 * their handlers.
 */
#include "app/documents/windows/U_FOrdiniClienti.h"

#include <algorithm>

#include "app/core/U_GlobaliINI.h"
#include "app/documents/U_RecordLaterali.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/Format.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Popups.h"

ZEL_FORM(U_FOrdiniClienti)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
// The comma expression registers the window class during static initialisation and yields true;
// the constructor mentions the constant only to mark it as used.
const bool registrata = (RegisterWindowClass(&TFOrdiniClienti::Classe), true);
const char* const kVista = "cxGgiraOrdiniClienti";

std::vector<TColonnaAggiuntiva> ColonneRighe(const TAmbienteRecord& rec) {
    return ColonneAggiuntiveRighe(rec.Dati);
}

// The order of these fields is a contract with MostraRighe(), which loads each row as a plain list
// of values. A field added here needs its value at the same position there. The company's own
// columns come last, in the order of agg_, and are loaded in that order too.
zel::db::FieldDefs CampiRighe(const std::vector<TColonnaAggiuntiva>& agg) {
    zel::db::FieldDefs d{{"documento", zel::db::FieldType::String, 200},
            {"Articolo", zel::db::FieldType::String, 200},
            {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
            {"QLORDA", zel::db::FieldType::Numeric, 0, 4},
            {"QTA", zel::db::FieldType::Numeric, 0, 4},
            {"STOP_ORDINE", zel::db::FieldType::Integer},
            {"GIACENZA", zel::db::FieldType::Numeric, 0, 4},
            {"CODA", zel::db::FieldType::String, 30},
            {"CODN", zel::db::FieldType::String, 30},
            {"LOTTO", zel::db::FieldType::String, 30},
            {"NSERIE", zel::db::FieldType::String, 30},
            {"LOTTO_ALTRO", zel::db::FieldType::String, 30},
            {"LOTTO_DATA", zel::db::FieldType::String, 10},
            {"DATA", zel::db::FieldType::String, 10},
            {"DATA1", zel::db::FieldType::String, 10},
            {"DATA2", zel::db::FieldType::String, 10},
            {"LOGIC1", zel::db::FieldType::Integer},
            {"LOGIC2", zel::db::FieldType::Integer},
            {"CHAR1", zel::db::FieldType::String, 20},
            {"CHAR2", zel::db::FieldType::String, 20},
            {"CHAR3", zel::db::FieldType::String, 20},
            {"COLORE", zel::db::FieldType::String, 30},
            {"ALTRO", zel::db::FieldType::String, 30},
            {"TAGLIA", zel::db::FieldType::String, 30},
            {"D_RAG", zel::db::FieldType::String, 100},
            {"D_INDI", zel::db::FieldType::String, 100},
            {"D_CAP", zel::db::FieldType::String, 10},
            {"D_NAZIONE", zel::db::FieldType::String, 60},
            {"D_PROV", zel::db::FieldType::String, 10},
            {"D_LOCALITA", zel::db::FieldType::String, 60}};
    for (const TColonnaAggiuntiva& c : agg) d.push_back({c.Nome, zel::db::FieldType::String});
    return d;
}

// CalcolaSpese() loads its rows by position, so this order must match the list it passes: type,
// document, three pairs of amount and percentage, then the discount as amount and as text.
zel::db::FieldDefs CampiSpese() {
    return {{"TIPO", zel::db::FieldType::String, 1},
            {"Documento", zel::db::FieldType::String, 120},
            {"SP1", zel::db::FieldType::Numeric, 0, 4},
            {"SP1_PER", zel::db::FieldType::Numeric, 0, 4},
            {"SP2", zel::db::FieldType::Numeric, 0, 4},
            {"SP2_PER", zel::db::FieldType::Numeric, 0, 4},
            {"SP3", zel::db::FieldType::Numeric, 0, 4},
            {"SP3_PER", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTOC", zel::db::FieldType::Numeric, 0, 4},
            {"SCONTO", zel::db::FieldType::String, 20}};
}

}  // namespace

// The environment's own warning callback wins when it is set; the message box is the fallback.
void TFOrdiniClienti::Avviso(const std::string& t) {
    if (amb_.Documento.Attenzione) amb_.Documento.Attenzione(t);
    else MessaggioAttenzione(t);
}

namespace {
std::string Importo(Currency c) { return zel::FormatCurr("0.00", c); }
// An empty edit counts as zero, while nullopt is kept for text that cannot be read as an amount.
// GiraClick() relies on that difference: a blank charge passes, a mistyped one stops the delivery.
std::optional<Currency> Letto(TEdit* e) {
    const std::string t = zel::Trim(e->Text());
    return t.empty() ? std::optional<Currency>(Currency{}) : zel::ParseTypedAmount(t);
}
}  // namespace

// The environment is asked for inside the factory, so each window gets the one current when it is
// created, not the one at registration.
void RegistraOrdiniClienti() {
    RegistraFinestra("TFOrdiniClienti",
                     [](TComponent* owner) -> TForm* { return new TFOrdiniClienti(owner, AmbienteDocumenti()); });
}

// Built once, on the first call, and shared by every instance. The strings tie handlers and
// components to the member pointers, so renaming a member means checking its string against the
// layout as well.
const TWindowClass& TFOrdiniClienti::Classe() {
    using T = TFOrdiniClienti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFOrdiniClienti", zel::forms::U_FOrdiniClienti, "TShapedForm");
        c.On("FormShow", &T::FormShow).On("ClientiChange", &T::ClientiChange).On("EsauditoClick", &T::EsauditoClick)
            .On("OrdiniClickCheck", &T::OrdiniClickCheck).On("TuttiOrdiniClick", &T::TuttiOrdiniClick).On("DescrizioneClick", &T::DescrizioneClick)
            .On("ConsegnaPossibileClick", &T::ConsegnaPossibileClick).On("ConsegnaTuttoClick", &T::ConsegnaTuttoClick)
            .On("GiraClick", &T::GiraClick);
        c.Component("Clienti", &T::Clienti).Component("TrasformaIn", &T::TrasformaIn).Component("Esaudito", &T::Esaudito)
            .Component("TuttiOrdini", &T::TuttiOrdini).Component("DestinazioneOrdine", &T::DestinazioneOrdine)
            .Component("Spese", &T::Spese).Component("Sconti", &T::Sconti).Component("Ordini", &T::Ordini).Component("DsRighe", &T::DsRighe)
            .Component("DsSpese", &T::DsSpese).Component("Griglia", &T::Griglia).Component("GrigliaSpese", &T::GrigliaSpese)
            .Component("SP1", &T::SP1).Component("SP2", &T::SP2).Component("SP3", &T::SP3)
            .Component("SP1_PER", &T::SP1_PER).Component("SP2_PER", &T::SP2_PER).Component("SP3_PER", &T::SP3_PER)
            .Component("ScontoCifra", &T::ScontoCifra).Component("ScontoPerc", &T::ScontoPerc)
            .Component("LabSP1", &T::LabSP1).Component("LabSP2", &T::LabSP2).Component("LabSP3", &T::LabSP3)
            .Component("BtnConsegnaPossibile", &T::BtnConsegnaPossibile)
            .Component("BtnConsegnaTutto", &T::BtnConsegnaTutto).Component("BtnGira", &T::BtnGira);
        return c;
    }();
    return c;
}

// The datasets are built from agg_, which works because the class declares agg_ before righeDs_
// and members are initialised in declaration order. LoadForm() has to come before any use of a
// control, as the component pointers are null until then.
TFOrdiniClienti::TFOrdiniClienti(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), amb_(amb), agg_(ColonneRighe(amb.Documento.Rec)), righeDs_(CampiRighe(agg_)),
      speseDs_(CampiSpese()) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsRighe->SetDataSet(&righeDs_);
    DsSpese->SetDataSet(&speseDs_);
    struct C {
        const char *campo, *titolo;
        int larghezza;
        bool visibile;
    };
    // The position in this table matters further down, where columns are reached by index: 0 is
    // the grouping caption, 4 the quantity to deliver, 5 the "Esaudito" flag. Inserting an entry
    // before them shifts those indices. Hidden columns are still created, with their data loaded.
    for (const C& c : {C{"documento", "Documento", 200, false}, C{"Articolo", "Articolo", 220, true},
                       C{"QUANTITA", "Q.tà ordinata", 70, true}, C{"QLORDA", "Q.tà già consegnata", 70, true},
                       C{"QTA", "Q.tà in consegna", 70, true}, C{"STOP_ORDINE", "Esaudito", 50, true},
                       C{"GIACENZA", "Giacenza", 60, true}, C{"CODA", "Cod alfanumerico", 80, false},
                       C{"CODN", "Cod numerico", 80, false}, C{"DATA1", "Data1", 70, false},
                       C{"DATA2", "Data2", 70, false}, C{"LOGIC1", "Logic1", 50, false},
                       C{"LOGIC2", "Logic2", 50, false}, C{"CHAR1", "Char1", 70, false},
                       C{"CHAR2", "Char2", 70, false}, C{"CHAR3", "Char3", 70, false},
                       C{"COLORE", "Colore", 70, false}, C{"ALTRO", "Altro", 70, false},
                       C{"TAGLIA", "Taglia", 70, false}, C{"LOTTO", "Lotto", 70, true},
                       C{"NSERIE", "N°Serie", 70, true}, C{"LOTTO_ALTRO", "Lotto altro", 70, true},
                       C{"LOTTO_DATA", "Lotto data", 70, true},
                       C{"DATA", "Data consegna", 70, true},
                       C{"D_RAG", "Destinazione", 150, false}, C{"D_INDI", "Indirizzo destinazione", 150, false},
                       C{"D_CAP", "CAP destinazione", 60, false}, C{"D_NAZIONE", "Nazione destinazione", 80, false},
                       C{"D_PROV", "Provincia destinazione", 50, false},
                       C{"D_LOCALITA", "Località destinazione", 120, false}}) {
        TColumn& col = Griglia->AddColumn(c.campo, c.titolo, c.larghezza);
        col.Visible = c.visibile;
        // Only the quantity to deliver can be typed. The string_view makes this a comparison of
        // text rather than of pointers.
        col.ReadOnly = std::string_view(c.campo) != "QTA";
    }
    // "Esaudito" is a check box: a click on its cell ticks or unticks the line.
    auto* spunta = new TEditRepositoryCheckBoxItem(this);
    spunta->Values.Add("0=");
    spunta->Values.Add("1=Sì");
    Griglia->Columns(5).RepositoryItem = spunta;
    // The column is read-only like its neighbours, so the flag changes through this click and
    // EsauditoRiga(), which stores it, and not through cell editing.
    Griglia->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "STOP_ORDINE") EsauditoRiga();
    };
    for (const TColonnaAggiuntiva& c : agg_) Griglia->AddColumn(c.Nome, c.Descrizione, 80).ReadOnly = true;
    // The lines grouped by their order.
    Griglia->Columns(0).GroupIndex = 0;
    Griglia->Columns(4).Summary = skSum;
    Griglia->SetFooterVisible(true);
    GrigliaSpese->SetFooterVisible(true);
    // The charge names of the company label the charge edits and the charges' bands.
    try {
        // Charge names are optional: a blank name, or a failure while reading them, leaves the
        // defaults of nomiSpese_ and the window still opens. This has to run before the bands are
        // added, since they take their captions from the same array.
        const TdbSpeseFattura spese(amb_.Documento.Rec);
        TLabel* etichette[] = {LabSP1, LabSP2, LabSP3};
        for (int k = 0; k < 3; ++k)
            if (!zel::Trim(spese.Spesa[k].SPESE).empty()) {
                nomiSpese_[static_cast<std::size_t>(k)] = zel::Trim(spese.Spesa[k].SPESE);
                etichette[k]->SetCaption(nomiSpese_[static_cast<std::size_t>(k)]);
            }
    } catch (const std::exception&) {
    }
    GrigliaSpese->AddBand("Documento");
    for (const std::string& n : nomiSpese_) GrigliaSpese->AddBand(n);
    GrigliaSpese->AddBand("Sconto");
    struct S {
        const char *campo, *titolo;
        int larghezza, banda;
    };
    // The last number is the band, counted in the order the bands were added: 0 for the document,
    // 1 to 3 for the charges, 4 for the discount. SP2 and SP2_PER, for example, both sit in band
    // 2, under the second charge's name.
    for (const S& c : {S{"TIPO", "Tipo", 30, 0}, S{"Documento", "Documento", 200, 0}, S{"SP1", "Cifra", 60, 1},
                       S{"SP1_PER", "%", 40, 1}, S{"SP2", "Cifra", 60, 2}, S{"SP2_PER", "%", 40, 2},
                       S{"SP3", "Cifra", 60, 3}, S{"SP3_PER", "%", 40, 3}, S{"SCONTOC", "Cifra", 60, 4},
                       S{"SCONTO", "%", 40, 4}}) {
        TColumn& col = GrigliaSpese->AddColumn(c.campo, c.titolo, c.larghezza);
        col.ReadOnly = true;
        col.Band = c.banda;
        if (std::string_view(c.titolo) == "Cifra") col.Summary = skSum;
    }
    GrigliaSpese->ColumnsChanged();
    // Copies a typed quantity into righe_, from which the grid is rebuilt and the delivery is
    // made; without it the entry would vanish at the next MostraRighe(). A cleared cell becomes
    // nullopt, not zero. During a load the handler must stay out, because the row position does
    // not yet match the lines.
    righeDs_.FieldByName("QTA").SetOnChange([this](zel::db::Field f) {
        if (carica_) return;
        if (TRigaOrdineCliente* r = RigaCorrente()) r->QTA = f.IsNull() ? std::nullopt : std::optional<Currency>(f.AsCurrency());
        CalcolaSpese();
    });
    TVariabiliINI* ini = amb_.VarIni ? amb_.VarIni() : nullptr;
    if (ini) fileGriglie_ = ini->Griglia_Ini();
    // Comes after every column has been added, the company's own included, so that the stored view
    // finds them all. With no INI object the file name stays empty, and both this call and the
    // save on closing are skipped.
    if (!fileGriglie_.empty()) ApriGriglia(*Griglia, kVista, fileGriglie_);
    OnClose = [this](TObject*, TCloseAction&) {
        if (!fileGriglie_.empty()) SalvaGriglia(*Griglia, kVista, fileGriglie_);
    };
}

// The pointer leads into righe_ itself, so changes through it last, but it must not be kept across
// CaricaRighe(), which replaces the vector.
TRigaOrdineCliente* TFOrdiniClienti::RigaCorrente() {
    // The grid shows the visible lines in order: find the line by its position among them.
    const int r = righeDs_.RecNo() - 1;
    int n = -1;
    const auto inFiltro = [this](int id) {
        for (int i = 0; i < Ordini->Items().Count(); ++i)
            if (Ordini->Checked(i) && ordini_[static_cast<std::size_t>(i)].ID_DOC == id) return true;
        return false;
    };
    for (TRigaOrdineCliente& l : righe_)
        if (inFiltro(l.ID_DOC) && ++n == r) return &l;
    return nullptr;
}

// Works in three steps: database, line in memory, grid row. Storing first means that a failed
// write returns with memory and grid still showing the old value.
void TFOrdiniClienti::EsauditoRiga() {
    TRigaOrdineCliente* r = righeDs_.IsEmpty() ? nullptr : RigaCorrente();
    if (!r) return;
    const bool esaudito = r->Riga.STOP_ORDINE() == 0;
    try {
        UnitaDiLavoro(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) {
            ImpostaEsauditoCliente(tr, r->Riga.ID_DOCDET(), esaudito);
        });
    } catch (const std::exception& e) {
        // The box keeps what is stored.
        Avviso(std::string("Modifica non riuscita !\n") + e.what());
        return;
    }
    r->Riga.SetSTOP_ORDINE(esaudito ? 1 : 0);
    // Keeps the quantity handler quiet while the row is edited and posted by code. The scope guard
    // clears the flag even if Post() throws.
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    if (righeDs_.State() == zel::db::DataSetState::Browse) righeDs_.Edit();
    righeDs_.FieldByName("STOP_ORDINE").SetValue(zel::db::Value(esaudito ? 1 : 0));
    righeDs_.Post();
}

// The datasets are members, destroyed before the base class part of the window. Detaching the
// sources first keeps them from pointing at datasets that are gone.
TFOrdiniClienti::~TFOrdiniClienti() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsSpese) DsSpese->SetDataSet(nullptr);
}

// The receiver is kept but not owned. With nullptr, GiraClick() turns to the
// TFDocumentiAccompagnatori window instead.
void TFOrdiniClienti::SetDocumento(IConsegnaOrdiniCliente* d) {
    documento_ = d;
    xRegistratoreCassa = false;
    TrasformaIn->SetEnabled(true);
}

// Leaves documento_ as it is; in this mode GiraClick() replaces it with the till window.
void TFOrdiniClienti::ModalitaRegistratore() {
    xRegistratoreCassa = true;
    TrasformaIn->SetEnabled(false);
}

// Rebuilds the document list at each showing and preselects the kind whose ID_NOMEDOC is 1, or
// else the first entry; with no kinds at all the index is -1. The inner block ends, and lowers
// carica_, before the loaders run.
void TFOrdiniClienti::FormShow() {
    Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) { nomi_ = NomiDocConsegna(tr); });
    carica_ = true;
    {
        zel::ScopeGuard fine([this] { carica_ = false; });
        TrasformaIn->Items().Clear();
        int scelto = -1;
        for (std::size_t i = 0; i < nomi_.size(); ++i) {
            TrasformaIn->Items().Add(nomi_[i].TIPODOC + " - " + nomi_[i].NOMEDOC);
            if (nomi_[i].ID_NOMEDOC == 1) scelto = static_cast<int>(i);
        }
        TrasformaIn->SetItemIndex(scelto >= 0 ? scelto : (nomi_.empty() ? -1 : 0));
    }
    // Shown again, the window reads the orders as they are now (a delivery saved since).
    CaricaClienti();
    CaricaDocumenti();
    CaricaRighe();
}

// Returns 0 when nothing is selected, which the loaders take as "no customer" and answer with
// empty lists.
int TFOrdiniClienti::Cliente() const {
    const int i = Clienti->ItemIndex();
    return i >= 0 && static_cast<std::size_t>(i) < clienti_.size() ? clienti_[static_cast<std::size_t>(i)].ID_CLI : 0;
}

void TFOrdiniClienti::CaricaClienti() {
    // Must be read before clienti_ is replaced, as the combo index only has meaning against the
    // old list. The same customer is then looked up by id, so it stays selected even at another
    // position; if it is gone, the index becomes -1.
    const int prima = Cliente();
    Lettura(amb_.Documento.Rec.Connessione(),
            [&](zel::db::Transaction& tr) { clienti_ = ClientiConOrdini(tr, Esaudito->Checked()); });
    carica_ = true;
    // The guard sets carica_ to false rather than to its former value. Loaders that use it
    // therefore run one after another, not inside each other, or the inner one would wake the
    // handlers too early.
    zel::ScopeGuard fine([this] { carica_ = false; });
    Clienti->Items().Clear();
    int scelto = -1;
    for (std::size_t i = 0; i < clienti_.size(); ++i) {
        Clienti->Items().Add(clienti_[i].RAG);
        if (clienti_[i].ID_CLI == prima) scelto = static_cast<int>(i);
    }
    Clienti->SetItemIndex(scelto);
}

void TFOrdiniClienti::ClientiChange() {
    if (carica_) return;
    CaricaDocumenti();
    CaricaRighe();
}

// The option changes which customers, orders and lines are read, so all three levels are loaded
// again, in that order.
void TFOrdiniClienti::EsauditoClick() {
    if (carica_) return;
    CaricaClienti();
    CaricaDocumenti();
    CaricaRighe();
}

// Items and ordini_ share their index, which RigaCorrente() and Visibili() use to go from a tick
// to an order id. Each reload ticks every order again.
void TFOrdiniClienti::CaricaDocumenti() {
    const int c = Cliente();
    ordini_.clear();
    if (c > 0)
        Lettura(amb_.Documento.Rec.Connessione(),
                [&](zel::db::Transaction& tr) { ordini_ = OrdiniAperti(tr, c, Esaudito->Checked()); });
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    Ordini->Items().Clear();
    for (std::size_t i = 0; i < ordini_.size(); ++i) {
        Ordini->Items().Add(ordini_[i].Descrizione);
        Ordini->SetChecked(static_cast<int>(i), true);
    }
    TuttiOrdini->SetChecked(true);
}

// Reads the lines afresh, so quantities entered but not yet delivered are replaced. The orders
// must already be loaded, because MostraRighe() filters by their ticks.
void TFOrdiniClienti::CaricaRighe() {
    const int c = Cliente();
    righe_.clear();
    if (c > 0)
        Lettura(amb_.Documento.Rec.Connessione(),
                [&](zel::db::Transaction& tr) { righe_ = RigheOrdiniCliente(tr, c, Esaudito->Checked()); });
    valoriAgg_.clear();
    if (!agg_.empty())
        for (const TRigaOrdineCliente& r : righe_) {
            try {
                valoriAgg_[r.Riga.ID_DOCDET()] =
                    ValoriAggiuntivi(amb_.Documento.Rec.Connessione(), "DOCDET_AGG", "ID_DOCDET", r.Riga.ID_DOCDET(), agg_);
            } catch (const std::exception& e) {
                Avviso(std::string("Dati aggiuntivi della riga non letti\n") + e.what());
                // One warning is enough: the first failure ends the loop, and lines without an
                // entry in valoriAgg_ show blank company columns.
                break;
            }
        }
    MostraRighe();
    CalcolaSpese();
}

// Returns copies, so changing them does not touch righe_. The break after a match keeps a line
// from being added twice.
std::vector<TRigaOrdineCliente> TFOrdiniClienti::Visibili() const {
    std::vector<TRigaOrdineCliente> v;
    for (const TRigaOrdineCliente& l : righe_)
        for (int i = 0; i < Ordini->Items().Count(); ++i)
            if (Ordini->Checked(i) && ordini_[static_cast<std::size_t>(i)].ID_DOC == l.ID_DOC) {
                v.push_back(l);
                break;
            }
    return v;
}

void TFOrdiniClienti::MostraRighe() {
    carica_ = true;
    zel::ScopeGuard fine([this] { carica_ = false; });
    righeDs_.EmptyDataSet();
    for (const TRigaOrdineCliente& r : Visibili()) {
        const auto& d = r.Riga.DATA();
        // The values follow the field order of CampiRighe() exactly. A missing quantity is loaded
        // as a null value, so that the cell stays blank instead of showing 0.
        std::vector<zel::db::Value> v{DescrizioneOrdine(r, DestinazioneOrdine->Checked(), Spese->Checked(), Sconti->Checked(),
                                            nomiSpese_),
                          r.Articolo, r.Riga.QUANTITA(), r.Riga.QLORDA(),
                          r.QTA ? zel::db::Value(*r.QTA) : zel::db::Value(), static_cast<int>(r.Riga.STOP_ORDINE()),
                          r.GIACENZA, r.CODA, r.CODN, r.LOTTO, r.NSERIE, r.LOTTO_ALTRO, r.LOTTO_DATA,
                          d ? zel::DateToStr(*d) : std::string(), r.DATA1, r.DATA2, r.LOGIC1, r.LOGIC2, r.CHAR1,
                          r.CHAR2, r.CHAR3, r.COLORE, r.ALTRO, r.TAGLIA, r.D_RAG, r.D_INDI, r.D_CAP, r.D_NAZIONE,
                          r.D_PROV, r.D_LOCALITA};
        const auto it = valoriAgg_.find(r.Riga.ID_DOCDET());
        for (const TColonnaAggiuntiva& c : agg_) v.emplace_back(it == valoriAgg_.end() ? std::string() : it->second[c.Nome]);
        righeDs_.LoadRow(v);
    }
    righeDs_.First();
}

void TFOrdiniClienti::CalcolaSpese() {
    const std::vector<int> ordini = OrdiniInConsegna(Visibili());
    // With no order in delivery, nothing below runs and the charge rows and edits keep what they
    // show.
    if (ordini.empty()) return;
    TSpeseOrdini s;
    try {
        // The zelvora:: prefix is needed: inside the class the bare name means this method, which
        // hides the function of the namespace.
        Lettura(amb_.Documento.Rec.Connessione(), [&](zel::db::Transaction& tr) { s = zelvora::CalcolaSpese(tr, ordini); });
    } catch (const std::exception& e) {
        Avviso(std::string("Spese degli ordini non lette\n") + e.what());
        return;
    }
    speseDs_.EmptyDataSet();
    for (const TRigaSpese& r : s.Righe)
        speseDs_.LoadRow({r.TIPO, r.Documento, r.SP[0], r.SP_PER[0], r.SP[1], r.SP_PER[1], r.SP[2], r.SP_PER[2],
                          r.SCONTOC, r.SCONTO});
    speseDs_.First();
    TEdit* sp[] = {SP1, SP2, SP3};
    TEdit* per[] = {SP1_PER, SP2_PER, SP3_PER};
    // The edits are overwritten with the computed figures, amounts typed by hand included, so
    // every recalculation after a change of quantity or ticks starts them over.
    for (int k = 0; k < 3; ++k) {
        sp[k]->SetText(Importo(s.SP[k]));
        per[k]->SetText(Importo(s.SP_PER[k]));
    }
    ScontoCifra->SetText(Importo(s.SCONTOC));
    ScontoPerc->SetText(s.SCONTO);
}

void TFOrdiniClienti::OrdiniClickCheck() {
    if (carica_) return;
    MostraRighe();
    CalcolaSpese();
}

void TFOrdiniClienti::TuttiOrdiniClick() {
    if (carica_) return;
    for (int i = 0; i < Ordini->Items().Count(); ++i) Ordini->SetChecked(i, TuttiOrdini->Checked());
    MostraRighe();
    CalcolaSpese();
}

// Only the captions of the order groups change, so the charges need no new calculation.
void TFOrdiniClienti::DescrizioneClick() {
    if (!carica_) MostraRighe();
}

// Passes every loaded line, those of unticked orders too. The ticks come into play afterwards,
// when Visibili() picks what is shown and delivered.
void TFOrdiniClienti::ConsegnaPossibileClick() {
    ConsegnaTuttoIlPossibile(righe_);
    MostraRighe();
    CalcolaSpese();
}

void TFOrdiniClienti::ConsegnaTuttoClick() {
    ConsegnaTutto(righe_);
    MostraRighe();
    CalcolaSpese();
}

void TFOrdiniClienti::GiraClick() {
    // Closes an edit still open in the grid, before the quantities are collected from righe_.
    if (righeDs_.State() != zel::db::DataSetState::Browse) righeDs_.Post();
    if (Cliente() < 1) {
        Avviso("Manca il cliente !");
        return;
    }
    const int n = TrasformaIn->ItemIndex();
    // The till needs no document kind, so the check is skipped in that mode and ID_NOMEDOC is
    // passed as 0 below. The short-circuit also keeps n from being used as an index when it is -1.
    if (!xRegistratoreCassa && (n < 0 || static_cast<std::size_t>(n) >= nomi_.size())) {
        Avviso("Manca il documento !");
        return;
    }
    TConsegnaOrdini c;
    c.ID_CLI = Cliente();
    c.ID_NOMEDOC = xRegistratoreCassa ? 0 : nomi_[static_cast<std::size_t>(n)].ID_NOMEDOC;
    TEdit* sp[] = {SP1, SP2, SP3};
    TEdit* per[] = {SP1_PER, SP2_PER, SP3_PER};
    TLabel* lab[] = {LabSP1, LabSP2, LabSP3};
    // All amounts are checked before any receiver window is created, so a mistyped value leaves
    // everything as it was. The message quotes the edit that failed, the amount first if both did.
    for (int k = 0; k < 3; ++k) {
        const auto a = Letto(sp[k]), p = Letto(per[k]);
        if (!a || !p) {
            Avviso("Valore non valido per " + lab[k]->Caption() + ": " +
                                (a ? per[k]->Text() : sp[k]->Text()));
            return;
        }
        c.SP[k] = *a;
        c.SP_PER[k] = *p;
    }
    const auto sc = Letto(ScontoCifra);
    if (!sc) {
        Avviso("Valore non valido per In cifre: " + ScontoCifra->Text());
        return;
    }
    c.SCONTOC = *sc;
    c.SCONTO = zel::Trim(ScontoPerc->Text());
    c.Righe = Visibili();
    Currency totale;
    for (const TRigaOrdineCliente& r : c.Righe)
        if (r.QTA) totale = totale + *r.QTA;
    // Lines with no quantity add nothing. If the total is not above zero, no document is opened;
    // the lines are just read again and the window closes.
    if (totale > Currency{}) {
        IConsegnaOrdiniCliente* dest = documento_;
        if (xRegistratoreCassa) {
            // The cast gives nullptr both when the window cannot be created and when it does not
            // implement the delivery interface, so one test covers both.
            dest = dynamic_cast<IConsegnaOrdiniCliente*>(CreaFinestraUnaVolta("TFRegistratoreCassa"));
            if (!dest) {
                Avviso("Il registratore di cassa non è disponibile: nessuna riga trasferita.");
                return;
            }
        }
        if (!dest) dest = dynamic_cast<IConsegnaOrdiniCliente*>(CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
        // A refused delivery keeps this window open with freshly read lines; only an accepted one
        // goes on to show the receiver and close.
        if (!dest || !dest->ConsegnaOrdini(c)) {
            CaricaRighe();
            return;
        }
        // The interface is not itself a form, so a cross-cast finds the window behind it; a
        // receiver that is no form is simply not shown.
        if (auto* f = dynamic_cast<TForm*>(dest)) f->Show();
    }
    CaricaRighe();
    Close();
}

}  // namespace zelvora
