/*
 * Shows stock movements in a grid and narrows them by kind, warehouse, document number and four
 * keys looked up in drop-down searches. The filter handlers write into filtri_ and then call
 * Aggiorna, which reads again from the first row through Leggi. Unless the user asks for all rows,
 * the grid pulls further pages through CaricaPagina, and letti_ remembers how far the reading has
 * got. While the constructor is filling the controls, apertura_ keeps the filter handlers from
 * reading. The grid's saved layout is applied once the columns exist and is written back on
 * closing.
 */
#include "app/stock/windows/U_FRiepilogoCarico.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/stock/U_PagineDati.h"
#include "app/reports/windows/U_Stampa.h"
#include "platform/core/Text.h"

ZEL_FORM(U_FRiepilogoCarico)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs the registration during static initialisation and leaves true as the
// value to store.
const bool registrata = (RegisterWindowClass(&TFRiepilogoCarico::Classe), true);
// The layout is both loaded and saved under this name, so a changed name no longer finds the
// layouts already saved.
constexpr const char* kVista = "gRiepilogoCarico1";

// The searches of the four filter boxes: table and the table they are owned by.
struct TDefinizioneFiltro {
    // Links the entry to its box through Casella and to its key through Filtro. Its numeric value
    // is also the slot in ricerche_, so it must stay between 0 and 3.
    TFiltroScelto chi;
    const char *tabella, *collegata;
};
// Each filter needs its entry here: RicercaDi dereferences its slot without a check, and the slots
// are filled only from this table. A fifth filter also needs a larger ricerche_ and its own case
// in Casella and Filtro.
constexpr TDefinizioneFiltro kRicerche[] = {{TFiltroScelto::Cliente, "CCC", "DOCMAST"},
                                            {TFiltroScelto::Fornitore, "FORN", "CARICO"},
                                            {TFiltroScelto::Articolo, "AAA", "CARICO_DET"},
                                            {TFiltroScelto::Lotto, "LOTTO", "CARICO_DET"}};

// A null window means the class could not be created, and the user is told so. Skipping the first
// character drops the leading T, so "TFLottiAnnoPrecedente" is reported as "FLottiAnnoPrecedente
// non registrata".
void Apri(const char* classe) {
    if (TForm* f = CreaFinestraUnaVolta(classe)) f->Show();
    else MessaggioAttenzione(std::string(classe + 1) + " non registrata");
}
}  // namespace

const TWindowClass& TFRiepilogoCarico::Classe() {
    using T = TFRiepilogoCarico;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRiepilogoCarico", zel::forms::U_FRiepilogoCarico, "TShapedForm");
        // Handlers and components are bound by text, which the compiler cannot check: when a
        // member or a layout name changes, the string has to follow.
        c.On("FiltroChange", &T::FiltroChange).On("FiltroTestoChange", &T::FiltroTestoChange)
            .On("CaricaTuttiClick", &T::CaricaTuttiClick).On("StampaClick", &T::StampaClick)
            .On("EsportaClick", &T::EsportaClick).On("RimanenzeClick", &T::RimanenzeClick)
            .On("LottiClick", &T::LottiClick).On("MagazzinoKeyDown", &T::MagazzinoKeyDown).On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("Fornitore", &T::Fornitore).Component("Cliente", &T::Cliente).Component("Articolo", &T::Articolo)
            .Component("Lotto", &T::Lotto).Component("CS", &T::CS).Component("Magazzino", &T::Magazzino)
            .Component("NDOC", &T::NDOC).Component("CaricaTutti", &T::CaricaTutti).Component("BtnStampa", &T::BtnStampa)
            .Component("BtnEsporta", &T::BtnEsporta).Component("BtnRimanenze", &T::BtnRimanenze)
            .Component("BtnLotti", &T::BtnLotti).Component("DsRiepilogo", &T::DsRiepilogo)
            .Component("gRiepilogoCarico", &T::gRiepilogoCarico);
        return c;
    }();
    return c;
}

TFRiepilogoCarico::TFRiepilogoCarico(TComponent* AOwner, const TAmbienteMagazzino& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // Must come first: the component pointers are null until the layout is loaded, and the lines
    // below dereference them.
    LoadForm(*this, Classe());
    Colonne();
    DsRiepilogo->SetDataSet(&righe_);
    // Both lists stay in memory in the order in which they fill the choosers, because FiltroChange
    // uses the chosen index to find the entry in them.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        tipi_ = TipiMovimentoRiepilogo(tr);
        magazzini_ = MagazziniRiepilogo(tr);
    });
    for (const TTipoMovimento& t : tipi_) CS->Items().Add(t.Descrizione);
    // The first Aggiorna below runs with filtri_ as default-built and does not look at this
    // choice, so the first kind has to be the one that filters nothing.
    CS->SetItemIndex(0);
    for (const TVoce& m : magazzini_) Magazzino->Items().Add(m.Descrizione);
    for (const TDefinizioneFiltro& d : kRicerche) {
        auto r = std::make_unique<TRicerca>(amb_.Record, d.tabella, d.collegata);
        const TFiltroScelto chi = d.chi;
        // The callback outlives the loop, hence the copy of chi. A result that is not an integer
        // key is ignored.
        r->OnRisultato = [this, chi](const std::string&, const zel::db::Value& v) {
            if (const auto* id = v.GetIf<std::int64_t>()) Scelto(chi, static_cast<int>(*id));
        };
        // The panel refers to the search object itself. Moving the unique_ptr into ricerche_
        // afterwards hands over ownership without moving the object, so the reference stays valid.
        pannelli_.push_back(new TPannelloRicerca(this, *r, Casella(chi), FileRicercheIni()));
        ricerche_[static_cast<int>(chi)] = std::move(r);
    }
    Aggiorna();
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty())
        ApriGriglia(*gRiepilogoCarico, kVista, file, true);
    // From here on a change in the controls reads the rows again. Cleared any earlier, it would
    // let the filling of the choosers trigger extra reads.
    apertura_ = false;
}

TFRiepilogoCarico::~TFRiepilogoCarico() {
    // righe_ is a member and is destroyed before the base class part, so the data source has to
    // let go of it first.
    if (DsRiepilogo) DsRiepilogo->SetDataSet(nullptr);
    // The drop-downs go before the searches they show.
    for (TPannelloRicerca* p : pannelli_) delete p;
}

void TFRiepilogoCarico::Colonne() {
    struct Col {
        const char *campo, *titolo;
        int larghezza;
    };
    static constexpr Col kColonne[] = {
        {"DESCRIZIONECS", "Movimento", 120}, {"DATDOC", "Data Movimento", 100}, {"NUMDOC", "N°doc", 60},
        {"ART", "Articolo", 200},            {"CODN", "Cod. numerico", 100},   {"CODA", "Cod. Alfanumerico", 120},
        {"TAGLIA", "Taglia", 60},            {"VARALTRO", "Variante Altro", 100}, {"COLORE", "Colore", 60},
        {"DATA1", "Art.Data1", 70},          {"DATA2", "Art. data2", 70},     {"LOGIC1", "Art. Logico1", 60},
        {"LOGIC2", "Art logico2", 60},       {"CHAR1", "Art Char1", 70},      {"CHAR2", "Art Char2", 70},
        {"CHAR3", "Art. char3", 70},         {"NUMERIC1", "art Numeric1", 70}, {"LOTTO", "Lotto", 80},
        {"LOTTO_DATA", "Lotto data", 70},    {"NSERIE", "Lotto N° serie", 80}, {"LOTTO_ALTRO", "Lotto altro", 80},
        {"QUAN", "Quantità", 70},            {"PREZZO", "Prezzo", 70},        {"MAGAZZINO", "Magazzino", 90},
        {"CF", "Cliente\\Fornitore", 160},   {"IMPONIBILE", "Imponibile", 80}, {"SCONTO", "Sconto", 60},
        {"LISTINO", "Listino", 70},          {"NOMEDOC", "Nome documento", 100}, {"UM", "UM", 40},
    };
    // With Decimali at 3 the format is "#,##0.000"; at 0 there is no decimal point. The test also
    // keeps a negative value away from the cast, which would turn it into an enormous length.
    const std::string prezzo = amb_.Decimali > 0 ? "#,##0." + std::string(static_cast<std::size_t>(amb_.Decimali), '0')
                                                 : std::string("#,##0");
    for (const Col& c : kColonne) {
        TColumn& col = gRiepilogoCarico->AddColumn(c.campo, c.titolo, c.larghezza);
        col.ReadOnly = true;
        if (std::string_view(c.campo) == "PREZZO") col.DisplayFormat = prezzo;
        if (std::string_view(c.campo) == "IMPONIBILE") col.DisplayFormat = "#,##0.00";
    }
}

// Lotto leaves the switch and is served by the final return, so the function returns a box on all
// paths. Filtro is built the same way.
TPopupEdit* TFRiepilogoCarico::Casella(TFiltroScelto chi) const {
    switch (chi) {
        case TFiltroScelto::Cliente: return Cliente;
        case TFiltroScelto::Fornitore: return Fornitore;
        case TFiltroScelto::Articolo: return Articolo;
        case TFiltroScelto::Lotto: break;
    }
    return Lotto;
}

// Returns a reference into filtri_, so callers can test, set or reset the key in place.
std::optional<int>& TFRiepilogoCarico::Filtro(TFiltroScelto chi) {
    switch (chi) {
        case TFiltroScelto::Cliente: return filtri_.ID_CLI;
        case TFiltroScelto::Fornitore: return filtri_.ID_FOR;
        case TFiltroScelto::Articolo: return filtri_.ID_AAA;
        case TFiltroScelto::Lotto: break;
    }
    return filtri_.ID_LOTTO;
}

void TFRiepilogoCarico::Aggiorna() {
    // Sorting and filtering work on rows in memory: only offered once every row is read.
    const bool tutte = CaricaTutti->Checked();
    // Fetching, filtering and sorting are switched off before the rows are replaced, so none of
    // them works on the old rows or on a half-filled set.
    gRiepilogoCarico->OnFetchMore = nullptr;
    gRiepilogoCarico->SetColumnFiltering(false);
    gRiepilogoCarico->SetColumnSorting(false);
    // Restarts the reading offset and also makes Leggi pass AccodaPagina the first-page flag.
    letti_ = 0;
    // A full page means more rows may follow: 50 rows install the fetch handler, 37 do not. When
    // everything is read at once the total may happen to be 50, hence the second test.
    if (Leggi(tutte ? 0 : kPagina) == kPagina && !tutte) gRiepilogoCarico->OnFetchMore = [this] { return CaricaPagina(); };
    righe_.First();
    gRiepilogoCarico->SetColumnSorting(tutte);
    gRiepilogoCarico->SetColumnFiltering(tutte);
}

// True asks for another page later. With exactly 100 rows the third call brings none and ends the
// fetching.
bool TFRiepilogoCarico::CaricaPagina() { return Leggi(kPagina) == kPagina; }

int TFRiepilogoCarico::Leggi(int quante) {
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(),
            [&](zel::db::Transaction& tr) { nuovo = LeggiRiepilogoCarico(tr, filtri_, letti_, quante); });
    // Counted before the move below, after which nuovo no longer holds the rows.
    const int n = nuovo.RecordCount();
    AccodaPagina(righe_, std::move(nuovo), letti_ == 0);
    // Advanced only after AccodaPagina has seen the old value: the first page is read at offset 0,
    // the next at 50, then 100.
    letti_ += n;
    return n;
}

// Takes all three plain filters from their controls each time, so it does not matter which one
// changed. An index outside the list, such as -1 for no choice, means no filter.
void TFRiepilogoCarico::FiltroChange() {
    if (apertura_) return;
    const int k = CS->ItemIndex();
    filtri_.CS = k >= 0 && k < static_cast<int>(tipi_.size()) ? tipi_[static_cast<std::size_t>(k)].CS : std::nullopt;
    const int m = Magazzino->ItemIndex();
    filtri_.ID_M = m >= 0 && m < static_cast<int>(magazzini_.size())
                       ? std::optional<int>(magazzini_[static_cast<std::size_t>(m)].Valore)
                       : std::nullopt;
    filtri_.NDOC = FiltroNumeroDocumento(NDOC->Text());
    Aggiorna();
}

void TFRiepilogoCarico::FiltroTestoChange(TObject* Sender) {
    if (apertura_) return;
    // Typing alone does not filter; only emptying a box does, and only if a key was set, which
    // spares a pointless read. The key is reset before the rows are read again.
    for (const TDefinizioneFiltro& d : kRicerche)
        if (Casella(d.chi) == Sender && Casella(d.chi)->Text().empty() && Filtro(d.chi)) {
            Filtro(d.chi).reset();
            Aggiorna();
        }
}

void TFRiepilogoCarico::Scelto(TFiltroScelto chi, int id) {
    std::string testo;
    // Read before anything is changed: if the read throws, the filter and its box keep their
    // previous state.
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { testo = TestoFiltroScelto(tr, chi, id); });
    Filtro(chi) = id;
    Casella(chi)->SetText(testo);
    if (!apertura_) Aggiorna();
}

void TFRiepilogoCarico::CaricaTuttiClick() {
    if (!apertura_) Aggiorna();
}

// The report host's print window (no variables).
void TFRiepilogoCarico::StampaClick() { ApriStampa("47", "Report Riepilogo movimenti", std::vector<std::string>{}); }

void TFRiepilogoCarico::EsportaClick() { EsportaGriglia(gRiepilogoCarico, "Riepilogo movimenti"); }

void TFRiepilogoCarico::RimanenzeClick() { Apri("TFRecuperaRimanenze"); }

void TFRiepilogoCarico::LottiClick() { Apri("TFLottiAnnoPrecedente"); }

void TFRiepilogoCarico::MagazzinoKeyDown(Word& Key, TShiftState) {
    // With no warehouse chosen the key is left alone and nothing is read again.
    if ((Key != VK_DELETE && Key != VK_BACK) || Magazzino->ItemIndex() < 0) return;
    // Zero marks the key as handled, so it gets no further treatment.
    Key = 0;
    Magazzino->SetItemIndex(-1);
    FiltroChange();
}

void TFRiepilogoCarico::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, gRiepilogoCarico, Key, Shift);  // the grid's keys are the grid's
}

void TFRiepilogoCarico::FormClose(TCloseAction& Action) {
    if (const std::string file = amb_.FileGriglie ? amb_.FileGriglie() : std::string(); !file.empty())
        SalvaGriglia(*gRiepilogoCarico, kVista, file);
    // The form is freed once closed, so no pointer to it may be kept.
    Action = caFree;
}

}  // namespace zelvora
