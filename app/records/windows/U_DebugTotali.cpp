/*
 * Shows the figures of a totals computation and the trace of a posting while they happen. The
 * computation calls the window through the IDebugTotali interface: Totali replaces the grid rows
 * and the labels, InizioScrittura empties the trace and Traccia appends to it. The grid reads from
 * accIva_, an in-memory dataset owned by the window, whose columns, grid columns and appended
 * values all follow the order of kValute. AttivaDebugTotali creates and installs the window, and
 * the destructor uninstalls it.
 */
#include "app/records/windows/U_DebugTotali.h"

#include "platform/core/Text.h"

ZEL_FORM(U_DebugTotali)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFDebugTotali::Classe), true);

// The accumulator's columns as the grid shows them.
const char* const kValute[] = {"ALIVA",     "MERCE",    "RAEE",     "SPESE",     "RIV",        "CASSA",
                               "SCONTO",    "BOLLO",    "MY_MERCE", "MY_RAEE",   "MY_SPESE",   "MY_RIV",
                               "MY_CASSA",  "MY_SCONTO", "MY_BOLLO", "IMPONIBILE", "IVA",       "IMPORTO"};

zel::db::FieldDefs Colonne() {
    // The 18 amounts sit between the integer ID_IVA and the floating-point SCONTO_PERC, which
    // makes 20 columns. Totali builds its rows in this order.
    zel::db::FieldDefs d{{"ID_IVA", FieldType::Integer}};
    for (const char* c : kValute) d.push_back({c, FieldType::Numeric, 0, 4});
    d.push_back({"SCONTO_PERC", FieldType::Double});
    return d;
}

// Two decimals after a comma, so 12.5 is shown as 12,50.
std::string Importo(zel::Currency c) { return c.ToFixed(2, ','); }
}  // namespace

const TWindowClass& TFDebugTotali::Classe() {
    using T = TFDebugTotali;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDebugTotali", zel::forms::U_DebugTotali, "TShapedForm");
        c.Component("DsAccIva", &T::DsAccIva).Component("GrigliaIva", &T::GrigliaIva).Component("Lista", &T::Lista)
            .Component("lblMerce", &T::lblMerce).Component("lblSpese", &T::lblSpese).Component("lblRaee", &T::lblRaee)
            .Component("lblSconto", &T::lblSconto).Component("lblImponibile", &T::lblImponibile)
            .Component("lblIva", &T::lblIva).Component("lblProv", &T::lblProv).Component("lblFattura", &T::lblFattura)
            .Component("lblDaPagare", &T::lblDaPagare);
        return c;
    }();
    return c;
}

TFDebugTotali::TFDebugTotali(TComponent* AOwner) : TShapedForm(AOwner), accIva_(Colonne()) {
    (void)registrata;
    LoadForm(*this, Classe());
    DsAccIva->SetDataSet(&accIva_);
    GrigliaIva->AddColumn("ID_IVA", "ID_IVA", 50);
    for (const char* c : kValute) GrigliaIva->AddColumn(c, c, 70);
    GrigliaIva->AddColumn("SCONTO_PERC", "SCONTO_PERC", 70);
}

TFDebugTotali::~TFDebugTotali() {
    // Uninstalls itself only while it is still the watcher, so a watcher installed later is left
    // in place.
    if (DebugTotali() == this) ImpostaDebugTotali(nullptr);
    // accIva_ is a member and is destroyed before the TShapedForm base, so the data source has to
    // let go of it here.
    if (DsAccIva) DsAccIva->SetDataSet(nullptr);
}

void TFDebugTotali::Totali(const TRisultatoTotali& r) {
    // The rows of the previous computation go first; otherwise the rates of several computations
    // would pile up in the grid.
    accIva_.EmptyDataSet();
    for (const TAccIVA& a : r.AccIVA) {
        const zel::Currency v[] = {a.ALIVA,    a.MERCE,   a.RAEE,      a.SPESE,    a.RIV,        a.CASSA,
                                   a.SCONTO,   a.BOLLO,   a.MY_MERCE,  a.MY_RAEE,  a.MY_SPESE,   a.MY_RIV,
                                   a.MY_CASSA, a.MY_SCONTO, a.MY_BOLLO, a.IMPONIBILE, a.IVA,      a.IMPORTO};
        // The row is filled by position: the key, then the amounts, then the percentage.
        std::vector<zel::db::Value> riga{zel::db::Value(static_cast<std::int64_t>(a.ID_IVA))};
        for (const zel::Currency& c : v) riga.emplace_back(c);
        riga.emplace_back(a.SCONTO_PERC);
        accIva_.AppendRecord(riga);
    }
    lblMerce->SetCaption("Totale merce " + Importo(r.TOTMERCE));
    lblSpese->SetCaption("Totale spese " + Importo(r.TOTSPESE));
    lblRaee->SetCaption("Totale RAEE " + Importo(r.RAEE_TOT));
    lblSconto->SetCaption("Totale sconto " + Importo(r.TOTSCONTO));
    lblImponibile->SetCaption("Totale imponibile " + Importo(r.TOTIMPONIBILE));
    lblIva->SetCaption("Totale iva " + Importo(r.TOTIVA));
    lblProv->SetCaption("Totale prov. " + Importo(r.TOTPROV));
    lblFattura->SetCaption("Totale fattura " + Importo(r.TOTALEFATTURA));
    lblDaPagare->SetCaption("Totale da Pagare " + Importo(r.TOTALEDAPAGARE));
}

void TFDebugTotali::InizioScrittura() { Lista->Lines().Clear(); }

void TFDebugTotali::Traccia(const std::string& riga) {
    // A trace entry may span several lines (CR LF inside).
    std::string t = riga;
    // p is not advanced after an erase, because the next character has moved into its place.
    std::size_t p = 0;
    while ((p = t.find('\r', p)) != std::string::npos) t.erase(p, 1);
    std::size_t inizio = 0;
    // Adds the text before each line feed; the rest is added after the loop, even when empty.
    // "A\r\nB" gives A and B, "A\r\n" gives A and an empty line, and an empty entry gives one
    // empty line.
    for (std::size_t fine; (fine = t.find('\n', inizio)) != std::string::npos; inizio = fine + 1)
        Lista->Lines().Add(t.substr(inizio, fine - inizio));
    Lista->Lines().Add(t.substr(inizio));
}

TFDebugTotali* AttivaDebugTotali(TComponent* AOwner, TActionList* comandi, bool debug) {
    if (!debug) return nullptr;
    // Returning here on a repeated call also keeps the command from being added to the action list
    // twice.
    if (auto* esistente = dynamic_cast<TFDebugTotali*>(DebugTotali())) return esistente;
    auto* f = new TFDebugTotali(AOwner);
    ImpostaDebugTotali(f);
    if (comandi) {
        auto* a = new TAction(comandi);
        a->SetActionList(comandi);
        a->SetCaption("Debug totali");
        a->SetShortCut(ShortCut('T', ssCtrl | ssShift));
        // The command holds the plain pointer, so the window must live as long as the command can
        // be run.
        a->OnExecute = [f](TObject*) { f->Show(); };
    }
    return f;
}

}  // namespace zelvora
