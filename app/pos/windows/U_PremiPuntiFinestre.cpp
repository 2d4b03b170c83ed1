/*
 * Keeps the table of loyalty prizes, lets a customer spend points on them at the till, and hands
 * over the prize of a campaign. In the first two windows premi_ holds the prizes read from the
 * database and lista_ is an in-memory copy that feeds the grid; both are in the same order, so row
 * number minus one is the index into premi_. The table window edits a separate copy, corrente_,
 * which reaches the database on save. The choice window keeps its state in scelta_, created by
 * CaricaPunti, which must therefore run before anything can be chosen. Chosen or delivered prizes
 * leave through the callbacks AggiungiPremio and Consegna.
 */
#include "app/pos/windows/U_PremiPuntiFinestre.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/pos/U_ArticoliCassa.h"
#include "app/pos/U_CampagnaPremi.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_PremiPunti)
ZEL_FORM(U_SaldoPunti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the class during static initialisation; the constructor mentions the flag just so that
// it counts as used.
const bool registrataPremi = (RegisterWindowClass(&TFPremiPunti::Classe), true);
const bool registrataSaldo = (RegisterWindowClass(&TFSaldoPunti::Classe), true);

// Points are shown without decimals and amounts with two, although the underlying fields hold
// four. Text read back from a field can therefore be coarser than the stored value.
std::string Punti(zel::Currency c) { return zel::FormatFloat("#,##0", c.ToDouble()); }
std::string Importo(zel::Currency c) { return zel::FormatFloat("#,##0.00", c.ToDouble()); }
// Text that cannot be read as an amount, an empty field included, becomes zero instead of an
// error.
zel::Currency Letto(const std::string& t) {
    const std::optional<zel::Currency> v = zel::ParseTypedAmount(zel::Trim(t));
    return v ? *v : zel::Currency();
}
}  // namespace

// ---------------------------------------------------------------- points table

const TWindowClass& TFPremiPunti::Classe() {
    using T = TFPremiPunti;
    // Built once and shared by later windows. Handler and component names must match those in the
    // layout.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPremiPunti", zel::forms::U_PremiPunti, "TShapedForm");
        c.On("ArticoloExit", &T::ArticoloExit).On("PREZZOChange", &T::PREZZOChange)
            .On("PREZZO_IVATOChange", &T::PREZZO_IVATOChange).On("btnNuovoClick", &T::btnNuovoClick)
            .On("btnSalvaClick", &T::btnSalvaClick).On("btnEliminaClick", &T::btnEliminaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose);
        c.Component("DsPremi", &T::DsPremi).Component("Griglia", &T::Griglia).Component("SOGLIA_PUNTI", &T::SOGLIA_PUNTI)
            .Component("Articolo", &T::Articolo).Component("QUANTITA", &T::QUANTITA).Component("PREZZO", &T::PREZZO)
            .Component("PREZZO_IVATO", &T::PREZZO_IVATO).Component("DES", &T::DES).Component("IVA", &T::IVA)
            .Component("btnNuovo", &T::btnNuovo).Component("btnSalva", &T::btnSalva).Component("btnElimina", &T::btnElimina);
        return c;
    }();
    return c;
}

// The order of the fields declared here is the order in which Carica passes its values to LoadRow;
// change both together.
TFPremiPunti::TFPremiPunti(TComponent* AOwner, TSQLConnection& dati, int decimali)
    : TShapedForm(AOwner), dati_(dati), decimali_(decimali),
      lista_(zel::db::Dataset::CreateInMemory({{"ID_PREMI_PUNTI", zel::db::FieldType::Integer},
                                                {"SOGLIA_PUNTI", zel::db::FieldType::Numeric, 0, 4},
                                                {"CODA", zel::db::FieldType::String},
                                                {"CODN", zel::db::FieldType::String},
                                                {"DES", zel::db::FieldType::String},
                                                {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                                {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                                                {"PREZZO_IVATO", zel::db::FieldType::Numeric, 0, 4},
                                                {"IV_A", zel::db::FieldType::String},
                                                {"ALIVA", zel::db::FieldType::Numeric, 0, 4}})) {
    (void)registrataPremi;
    LoadForm(*this, Classe());
    DsPremi->SetDataSet(&lista_);
    Griglia->AddColumn("SOGLIA_PUNTI", "Soglia punti", 90).DisplayFormat = "#,##0";
    Griglia->AddColumn("CODA", "Cod. Alfa", 100);
    Griglia->AddColumn("CODN", "Cod. Num", 100);
    Griglia->AddColumn("DES", "Articolo in premio", 200);
    Griglia->AddColumn("QUANTITA", "Q.tà", 50).DisplayFormat = "#,##0.##";
    Griglia->AddColumn("PREZZO", "Contributo premio", 110).DisplayFormat = "#,##0.00";
    Griglia->AddColumn("PREZZO_IVATO", "Contributo premio ivato", 130).DisplayFormat = "#,##0.00";
    Griglia->AddColumn("IV_A", "Iva desc.", 80);
    Griglia->AddColumn("ALIVA", "Iva Aliquota", 70).DisplayFormat = "#,##0.##";
    Griglia->SetColumnSorting(false);
    // RecNo counts from 1, premi_ from 0. Moving to another row replaces corrente_ with a fresh
    // copy, so edits not yet saved are dropped.
    lista_.AfterScroll = [this](zel::db::Dataset&) {
        const int r = lista_.RecNo() - 1;
        if (r >= 0 && r < static_cast<int>(premi_.size())) corrente_ = premi_[static_cast<std::size_t>(r)];
        MostraCorrente();
    };
    Carica();
}

// lista_ is a member and is destroyed before the base form, so the data source must let go of it
// first. The handler is cleared before that, because it captures this and touches the controls.
TFPremiPunti::~TFPremiPunti() {
    lista_.AfterScroll = nullptr;
    if (DsPremi) DsPremi->SetDataSet(nullptr);
}

// Reads the prizes again, rebuilds the grid and selects the prize with the given id, or the first
// row if no prize has it.
void TFPremiPunti::Carica(int id) {
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { premi_ = CaricaPremiPunti(tr); });
    } catch (const std::exception& e) {
        // If CaricaPremiPunti throws, premi_ has not been assigned and the grid is rebuilt from
        // the previous list.
        MessaggioAttenzione(e.what());
    }
    // The scroll handler is taken out while the rows are replaced; otherwise emptying and loading
    // could overwrite corrente_ and the fields with passing rows. It is put back before the final
    // row is selected.
    auto scroll = std::move(lista_.AfterScroll);
    lista_.EmptyDataSet();
    int riga = 0;
    for (std::size_t i = 0; i < premi_.size(); ++i) {
        const TPremioPunti& p = premi_[i];
        lista_.LoadRow({p.ID_PREMI_PUNTI, p.SOGLIA_PUNTI, p.CODA, p.CODN, p.DES, p.QUANTITA, p.PREZZO, p.PREZZO_IVATO,
                        p.IV_A, p.ALIVA});
        if (p.ID_PREMI_PUNTI == id) riga = static_cast<int>(i);
    }
    lista_.AfterScroll = std::move(scroll);
    // Set directly rather than left to the scroll event, which cannot supply a prize when the list
    // is empty. In that case corrente_ becomes a blank prize.
    corrente_ = premi_.empty() ? TPremioPunti{} : premi_[static_cast<std::size_t>(riga)];
    if (!premi_.empty()) lista_.SetRecNo(riga + 1);
    MostraCorrente();
}

// Copies corrente_ to the fields with CambiaPrezzo raised. Without it, writing the prices would
// fire their change handlers and store the rounded text: a price of 8.1967 is shown as 8.20 and
// would become 8.20 in corrente_ as well.
void TFPremiPunti::MostraCorrente() {
    CambiaPrezzo = true;
    // Blank just for a new prize with no threshold yet; a stored prize with threshold zero shows
    // 0.
    SOGLIA_PUNTI->SetText(corrente_.SOGLIA_PUNTI == zel::Currency() && corrente_.ID_PREMI_PUNTI == 0
                              ? ""
                              : Punti(corrente_.SOGLIA_PUNTI));
    // The alphanumeric code takes precedence, and the numeric one is shown when the first is
    // empty.
    Articolo->SetText(!corrente_.CODA.empty() ? corrente_.CODA : corrente_.CODN);
    DES->SetCaption(corrente_.DES);
    QUANTITA->SetText(zel::FormatFloat("0.##", corrente_.QUANTITA.ToDouble()));
    PREZZO->SetText(Importo(corrente_.PREZZO));
    PREZZO_IVATO->SetText(Importo(corrente_.PREZZO_IVATO));
    // The description is followed by the rate: "A" with a rate of 10 reads "A 10%". Without a
    // description nothing is shown, whatever the rate.
    IVA->SetCaption(corrente_.IV_A.empty() ? "" : corrente_.IV_A + " " + zel::FormatFloat("0.##", corrente_.ALIVA.ToDouble()) + "%");
    CambiaPrezzo = false;
}

// Looks up the typed code and lets ImpostaArticoloPremio fill the article's data into corrente_,
// then refreshes the two captions that depend on it. An empty code changes nothing.
void TFPremiPunti::ArticoloExit() {
    const std::string codice = zel::Trim(Articolo->Text());
    if (codice.empty()) return;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            const int id = ArticoloDaCodice(tr, codice);
            if (id > 0) ImpostaArticoloPremio(tr, corrente_, id);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    DES->SetCaption(corrente_.DES);
    IVA->SetCaption(corrente_.IV_A.empty() ? "" : corrente_.IV_A + " " + zel::FormatFloat("0.##", corrente_.ALIVA.ToDouble()) + "%");
}

// Net and gross price each recompute the other. CambiaPrezzo stops the loop: writing the gross
// field here would otherwise fire PREZZO_IVATOChange, which would recompute the net price under
// the user's typing.
void TFPremiPunti::PREZZOChange() {
    if (CambiaPrezzo) return;
    CambiaPrezzo = true;
    corrente_.PREZZO = Letto(PREZZO->Text());
    corrente_.PREZZO_IVATO = PrezzoIvatoPremio(corrente_.PREZZO, corrente_.ALIVA, decimali_);
    PREZZO_IVATO->SetText(Importo(corrente_.PREZZO_IVATO));
    CambiaPrezzo = false;
}

void TFPremiPunti::PREZZO_IVATOChange() {
    if (CambiaPrezzo) return;
    CambiaPrezzo = true;
    corrente_.PREZZO_IVATO = Letto(PREZZO_IVATO->Text());
    // Unlike the opposite direction, the number of decimals is not passed; the net price goes into
    // corrente_ as calculated and is rounded just for display.
    corrente_.PREZZO = PrezzoNettoPremio(corrente_.PREZZO_IVATO, corrente_.ALIVA);
    PREZZO->SetText(Importo(corrente_.PREZZO));
    CambiaPrezzo = false;
}

void TFPremiPunti::btnNuovoClick() {
    // The blank prize has id 0, which is how the rest of the window recognises one that is not
    // stored yet.
    corrente_ = {};
    MostraCorrente();
    SOGLIA_PUNTI->SetFocus();
}

void TFPremiPunti::btnSalvaClick() {
    // Looks the code up again, since a save can be triggered without the focus having left the
    // article field.
    ArticoloExit();
    if (corrente_.ID_AAA <= 0) {
        MessaggioAttenzione("Articolo non trovato: " + zel::Trim(Articolo->Text()));
        return;
    }
    // Threshold and quantity have no change handler and are read here; the prices are already in
    // corrente_.
    corrente_.SOGLIA_PUNTI = Letto(SOGLIA_PUNTI->Text());
    corrente_.QUANTITA = Letto(QUANTITA->Text());
    try {
        SalvaPremioPunti(dati_, corrente_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // After a failed save the typed values stay in the fields, ready for another attempt.
        return;
    }
    // Reloads from the database and returns to the saved prize, whose row may have moved.
    Carica(corrente_.ID_PREMI_PUNTI);
}

void TFPremiPunti::btnEliminaClick() {
    // A prize not yet stored has nothing to delete.
    if (corrente_.ID_PREMI_PUNTI <= 0) return;
    try {
        EliminaPremioPunti(dati_, corrente_.ID_PREMI_PUNTI);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    Carica();
}

void TFPremiPunti::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, Griglia, Key, Shift);
}

void TFPremiPunti::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- balance and choice

const TWindowClass& TFSaldoPunti::Classe() {
    using T = TFSaldoPunti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSaldoPunti", zel::forms::U_SaldoPunti, "TShapedForm");
        c.On("btnInserisciClick", &T::btnInserisciClick).On("btnChiudiClick", &T::btnChiudiClick)
            .On("FormClose", &T::FormClose);
        c.Component("DsPremi", &T::DsPremi).Component("Cliente", &T::Cliente).Component("Saldo", &T::Saldo)
            .Component("Resto", &T::Resto).Component("Griglia", &T::Griglia).Component("btnInserisci", &T::btnInserisci)
            .Component("btnChiudi", &T::btnChiudi);
        return c;
    }();
    return c;
}

// The prizes are read once, here; the customer and the balance come later through CaricaPunti. The
// size given applies to the grid's font.
TFSaldoPunti::TFSaldoPunti(TComponent* AOwner, TSQLConnection& dati, int dimensione)
    : TShapedForm(AOwner), dati_(dati),
      lista_(zel::db::Dataset::CreateInMemory({{"SOGLIA_PUNTI", zel::db::FieldType::Numeric, 0, 4},
                                                {"PREZZO_IVATO", zel::db::FieldType::Numeric, 0, 4},
                                                {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                                {"CODA", zel::db::FieldType::String},
                                                {"CODN", zel::db::FieldType::String},
                                                {"DES", zel::db::FieldType::String},
                                                {"SCEGLI", zel::db::FieldType::Integer},
                                                {"TOT_PUNTI", zel::db::FieldType::Numeric, 0, 4}})) {
    (void)registrataSaldo;
    LoadForm(*this, Classe());
    TFont f = Griglia->Font();
    f.Size = dimensione;
    Griglia->SetFont(f);
    DsPremi->SetDataSet(&lista_);
    Griglia->AddColumn("SOGLIA_PUNTI", "Soglia", 80).DisplayFormat = "#,##0";
    Griglia->AddColumn("PREZZO_IVATO", "Contributo", 90).DisplayFormat = "#,##0.00";
    Griglia->AddColumn("QUANTITA", "Q.tà", 50).DisplayFormat = "#,##0.##";
    Griglia->AddColumn("CODA", "Cod. Alfa", 90);
    Griglia->AddColumn("CODN", "Cod. Num", 90);
    Griglia->AddColumn("DES", "Articolo in premio", 200);
    Griglia->AddColumn("SCEGLI", "Scegli", 60);
    TColumn& t = Griglia->AddColumn("TOT_PUNTI", "Punti", 70);
    t.DisplayFormat = "#,##0";
    // Mostra puts points in this column for chosen rows and zero for the others, so the footer
    // adds up the thresholds of the chosen prizes.
    t.Summary = skSum;
    t.SummaryFormat = "#,##";
    Griglia->SetColumnSorting(false);
    Griglia->SetFooterVisible(true);
    // A touch on "Scegli" chooses the prize or gives it back.
    Griglia->OnCellClick = [this](TColumn& c) {
        // A click in another column, before CaricaPunti or on an empty list has no row to toggle.
        if (c.FieldName != "SCEGLI" || !scelta_ || lista_.IsEmpty()) return;
        const std::size_t r = static_cast<std::size_t>(lista_.RecNo() - 1);
        Scegli(r, !scelta_->Scelto(r));
    };
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { premi_ = CaricaPremiPunti(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

TFSaldoPunti::~TFSaldoPunti() {
    // The data source would otherwise keep pointing at lista_, which is destroyed before the base
    // form.
    if (DsPremi) DsPremi->SetDataSet(nullptr);
}

// Starts a choice for one customer; calling it again discards the previous selection. If the
// reading fails before the balance is obtained, the window goes on with a balance of zero.
void TFSaldoPunti::CaricaPunti(int id_cliente, zel::Currency PuntiDocumento) {
    FID_CLI = id_cliente;
    zel::Currency saldo;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            FCliente = "SCONTRINO TEST";
            // The id -2 stands for a test receipt: it has a fixed name instead of a customer row,
            // but its balance is still requested. For other ids a missing row or a null name gives
            // an empty caption.
            if (id_cliente != -2) {
                zel::db::Statement s(tr, "Select RAG From CCC Where ID_CLI = :C");
                s.Set("C", id_cliente);
                FCliente = s.Next() && !s.IsNull(0) ? s.GetString(0) : "";
            }
            saldo = SaldoPuntiCliente(tr, id_cliente, PuntiDocumento);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    scelta_ = std::make_unique<TSceltaPremi>(saldo, premi_);
    Cliente->SetCaption(FCliente);
    Saldo->SetCaption(Punti(saldo));
    Mostra();
}

// Changes one prize and redraws from scelta_, so the grid shows the state it reports rather than
// the one requested.
void TFSaldoPunti::Scegli(std::size_t riga, bool si) {
    if (!scelta_) return;
    scelta_->Scegli(riga, si);
    Mostra();
    // Mostra has emptied and refilled the list, losing the position, so the touched row is
    // selected again; the limit keeps an index past the end on the last row.
    if (!lista_.IsEmpty()) lista_.SetRecNo(static_cast<int>(std::min(riga, premi_.size() - 1)) + 1);
}

void TFSaldoPunti::Mostra() {
    lista_.EmptyDataSet();
    for (std::size_t i = 0; i < premi_.size(); ++i) {
        const TPremioPunti& p = premi_[i];
        // Before CaricaPunti there is no scelta_, and the prizes are listed as not chosen.
        const bool scelto = scelta_ && scelta_->Scelto(i);
        lista_.LoadRow({p.SOGLIA_PUNTI, p.PREZZO_IVATO, p.QUANTITA, p.CODA, p.CODN, p.DES, scelto ? 1 : 0,
                        scelto ? p.SOGLIA_PUNTI : zel::Currency()});
    }
    if (!scelta_) return;
    const zel::Currency resto = scelta_->Resto();
    Resto->SetCaption(Punti(resto));
    TFont f = Resto->Font();
    // A negative remainder turns red but blocks nothing here; the refusal comes from Rifiuto when
    // the prizes are inserted.
    f.Color = resto < zel::Currency() ? clRed : clNavy;
    Resto->SetFont(f);
}

// Passes the chosen prizes to the receipt through AggiungiPremio. A refusal leaves the window open
// so the choice can be corrected; with no points used it closes without adding anything.
void TFSaldoPunti::btnInserisciClick() {
    if (!scelta_) return;
    if (const std::string no = scelta_->Rifiuto(); !no.empty()) {
        MessaggioAttenzione(no);
        return;
    }
    if (scelta_->PuntiUsati() > zel::Currency() && AggiungiPremio) {
        for (std::size_t i : scelta_->Lista()) {
            const TPremioPunti& p = premi_[i];
            // The points are passed as a deduction whichever sign the threshold was stored with:
            // both 500 and -500 reach the callback as -500.
            const zel::Currency soglia = p.SOGLIA_PUNTI < zel::Currency() ? -p.SOGLIA_PUNTI : p.SOGLIA_PUNTI;
            // Dividing the raw value by the scale drops the decimals without rounding, so a
            // quantity of 2.5 is passed as 2.
            AggiungiPremio(p.ID_AAA, static_cast<int>(p.QUANTITA.Raw() / zel::Currency::Scale), -soglia, p.PREZZO_IVATO);
        }
    }
    Close();
}

void TFSaldoPunti::btnChiudiClick() { Close(); }

// The window deletes itself on closing, so its pointer must not be used afterwards.
void TFSaldoPunti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora

ZEL_FORM(U_PremioCliente)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrataPremioCliente = (RegisterWindowClass(&TFPremioCliente::Classe), true);
}  // namespace

// No close handler is registered, so unlike the other two windows this one does not free itself;
// it reports its outcome through the modal result.
const TWindowClass& TFPremioCliente::Classe() {
    using T = TFPremioCliente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPremioCliente", zel::forms::U_PremioCliente, "TShapedForm");
        c.On("btnConsegnaClick", &T::btnConsegnaClick).On("FormKeyDown", &T::FormKeyDown);
        c.Component("Campagna", &T::Campagna).Component("CODA", &T::CODA).Component("CODN", &T::CODN)
            .Component("DES", &T::DES).Component("btnConsegna", &T::btnConsegna).Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

// The connection is used just to read the campaign here and is not kept. After a failed reading
// the window still opens, with a warning.
TFPremioCliente::TFPremioCliente(TComponent* AOwner, TSQLConnection& dati) : TShapedForm(AOwner) {
    (void)registrataPremioCliente;
    LoadForm(*this, Classe());
    try {
        Lettura(dati, [&](zel::db::Transaction& tr) {
            const TCampagnaPremi c = LeggiCampagna(tr);
            premio_ = c.ID_AAA;
            Campagna->SetCaption("Campagna: " + c.CAMPAGNA);
            CODA->SetCaption(c.CODA);
            CODN->SetCaption("Cod. Numerico " + c.CODN);
            DES->SetCaption("Descrizione articolo " + c.DES);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFPremioCliente::btnConsegnaClick() {
    // Without a prize or a callback nothing is delivered, yet the result is still mrOk; a caller
    // that must know whether a delivery took place has to learn it from Consegna.
    if (premio_ > 0 && Consegna) Consegna(premio_);
    SetModalResult(mrOk);
}

void TFPremioCliente::FormKeyDown(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) {
        // Clearing the key marks it as handled, so Escape is not processed a second time.
        Key = 0;
        SetModalResult(mrCancel);
    }
}

}  // namespace zelvora
