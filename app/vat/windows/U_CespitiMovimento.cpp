/*
 * Edits a single movement of an asset, or on a new row takes the purchase of several units or the
 * sale of units already bought. The record m_ is the centre: Riempi writes it to the controls,
 * Leggi reads them back, and carica_ keeps the change handlers quiet while controls are filled. On
 * a new row the chosen operation selects the page, and Salva follows the page: the rows of
 * acquisto_, the rows of vendita_ handed to the preview window, or m_ alone. SetID_CES has to come
 * before SetID_AMM and Salva, because a new record takes its asset from FID_CES and saving is
 * refused without one.
 */
#include "app/vat/windows/U_CespitiMovimento.h"

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/vat/U_Cespiti.h"
#include "app/vat/U_CespitiComuni.h"
#include "app/vat/windows/U_Cespiti.h"
#include "app/vat/windows/U_CespitiVenditaPreview.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CespitiMovimento)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFCespitiMovimento::Classe), true);

// Zero becomes a blank and the decimal point a comma, so 12.5 shows as 12,5. Leggi reverses both,
// taking a blank as zero and the comma as decimal sign, so the two must change together.
std::string Importo(Currency c) { return c.IsZero() ? std::string() : zel::StringReplace(c.ToString(), ".", ",", zel::rfReplaceAll); }
std::string Data(const std::optional<zel::TDateTime>& d) { return d ? zel::DateToStr(*d) : std::string(); }
// True while the current row has input not yet posted. Callers post it before they append or walk
// the rows, so that the last typed values are included.
bool InModifica(const zel::db::Dataset& d) {
    return d.State() == zel::db::DataSetState::Edit || d.State() == zel::db::DataSetState::Insert;
}
}  // namespace

void RegistraFinestraCespitiMovimento() {
    // The shared environment is read when a window is created, not when the factory is registered.
    RegistraFinestra("TFCespitiMovimento", [](TComponent* owner) -> TForm* {
        return new TFCespitiMovimento(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespitiMovimento::Classe() {
    using T = TFCespitiMovimento;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespitiMovimento", zel::forms::U_CespitiMovimento, "TShapedForm");
        c.On("ID_OPChange", &T::ID_OPChange).On("DATAChange", &T::DATAChange).On("DATAKeyDown", &T::DATAKeyDown)
            .On("btnLireVariazioneClick", &T::btnLireVariazioneClick).On("btnLireQuotaClick", &T::btnLireQuotaClick)
            .On("btnLireUtilizzazioneClick", &T::btnLireUtilizzazioneClick)
            .On("btnLireNonAmmClick", &T::btnLireNonAmmClick).On("btnSalvaClick", &T::btnSalvaClick)
            .On("btnSalvaAggiungiClick", &T::btnSalvaAggiungiClick).On("btnAnnullaClick", &T::btnAnnullaClick)
            .On("PuoChiudere", &T::PuoChiudere).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("DsAcquisto", &T::DsAcquisto).Component("DsVendita", &T::DsVendita)
            .Component("lblSoggetto", &T::lblSoggetto).Component("lblDescrizione", &T::lblDescrizione)
            .Component("ID_OP", &T::ID_OP).Component("MATRICOLA", &T::MATRICOLA).Component("DATA", &T::DATA)
            .Component("SOGGETTO", &T::SOGGETTO).Component("NUMDOC", &T::NUMDOC).Component("DATADOC", &T::DATADOC)
            .Component("DESCRIZIONE", &T::DESCRIZIONE).Component("PERC", &T::PERC)
            .Component("VARIAZIONE_IMPORTO", &T::VARIAZIONE_IMPORTO).Component("ACC_ESERCIZIO", &T::ACC_ESERCIZIO)
            .Component("UTILIZZAZIONE", &T::UTILIZZAZIONE).Component("IMP_NON_AMM", &T::IMP_NON_AMM)
            .Component("VARIAZIONE_IMPORTO_LIRE", &T::VARIAZIONE_IMPORTO_LIRE)
            .Component("ACC_ESERCIZIO_LIRE", &T::ACC_ESERCIZIO_LIRE)
            .Component("UTILIZZAZIONE_LIRE", &T::UTILIZZAZIONE_LIRE).Component("IMP_NON_AMM_LIRE", &T::IMP_NON_AMM_LIRE)
            .Component("NOTE", &T::NOTE).Component("btnLireVariazione", &T::btnLireVariazione)
            .Component("btnLireQuota", &T::btnLireQuota).Component("btnLireUtilizzazione", &T::btnLireUtilizzazione)
            .Component("btnLireNonAmm", &T::btnLireNonAmm).Component("Pagine", &T::Pagine)
            .Component("PagLibera", &T::PagLibera).Component("PagAcquisto", &T::PagAcquisto)
            .Component("PagVendita", &T::PagVendita).Component("gAcquisto", &T::gAcquisto)
            .Component("gVendita", &T::gVendita).Component("btnSalva", &T::btnSalva)
            .Component("btnSalvaAggiungi", &T::btnSalvaAggiungi).Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFCespitiMovimento::TFCespitiMovimento(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      acquisto_(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                                  {"DESCRIZIONE", FieldType::String, 200},
                                                  {"MATRICOLA", FieldType::String, 20},
                                                  {"VARIAZIONE_IMPORTO_LIRE", FieldType::BigInt},
                                                  {"VARIAZIONE_IMPORTO", FieldType::Numeric, 0, 2},
                                                  {"IMP_NON_AMM_LIRE", FieldType::BigInt},
                                                  {"IMP_NON_AMM", FieldType::Numeric, 0, 4},
                                                  {"NOTE", FieldType::String, 1000}})),
      vendita_(zel::db::Dataset::CreateInMemory({{"ID_AMM", FieldType::Integer},
                                                 {"DOCUMENTO", FieldType::String, 250},
                                                 {"DATA", FieldType::Date},
                                                 {"DESCRIZIONE", FieldType::String, 200},
                                                 {"MATRICOLA", FieldType::String, 20},
                                                 {"VARIAZIONE_IMPORTO", FieldType::Numeric, 0, 2},
                                                 {"AMMORTIZZATO", FieldType::Numeric, 0, 2},
                                                 {"RESIDUO", FieldType::Numeric, 0, 2},
                                                 {"PREZZO", FieldType::Numeric, 0, 2},
                                                 {"PLU_MIN", FieldType::Numeric, 0, 4},
                                                 {"NOTE", FieldType::String, 1000},
                                                 {"VENDI", FieldType::Integer}})) {
    (void)registrata;
    // Nothing below can run before this, because the component pointers are null until the layout
    // is loaded.
    LoadForm(*this, Classe());
    if (amb_.Dati)
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            zel::db::Dataset o = CaricaOperazioni(tr);
            for (o.First(); !o.Eof(); o.Next()) {
                // operazioni_ grows in step with the items of the combo box, so item i stands for
                // operation operazioni_[i]. Sorting or filtering one without the other would save
                // the wrong operation.
                operazioni_.push_back(o.FieldByName("ID_OP").AsInteger());
                ID_OP->Items().Add(o.FieldByName("DESCRIZIONE").AsString());
            }
        });
    struct Colonna {
        const char *campo, *titolo;
        bool visibile, somma;
    };
    for (const Colonna& c : {Colonna{"MATRICOLA", "Matricola", true, false}, Colonna{"DESCRIZIONE", "Descrizione", true, false},
                             Colonna{"VARIAZIONE_IMPORTO_LIRE", "Valore Lire", false, false},
                             Colonna{"VARIAZIONE_IMPORTO", "Valore", true, true}, Colonna{"IMP_NON_AMM", "Non Amm.", true, false},
                             Colonna{"NOTE", "Note", true, false}, Colonna{"IMP_NON_AMM_LIRE", "Non amm Lire", false, false}}) {
        TColumn& col = gAcquisto->AddColumn(c.campo, c.titolo, 120);
        col.Visible = c.visibile;
        if (c.somma) {
            col.Summary = skSum;
            col.SummaryFormat = "#,##.00";
        }
    }
    gAcquisto->SetFooterVisible(true);
    gAcquisto->ColumnsChanged();
    // Lire typed in give the euros.
    for (const auto& [lire, euro] : {std::pair{"VARIAZIONE_IMPORTO_LIRE", "VARIAZIONE_IMPORTO"},
                                     std::pair{"IMP_NON_AMM_LIRE", "IMP_NON_AMM"}})
        acquisto_.FieldByName(lire).SetOnChange([this, e = std::string(euro)](zel::db::Field f) {
            // A null or zero lire value leaves the euros as they are, so an amount typed directly
            // in euros survives. No handler goes from euros back to lire, so the two cannot
            // trigger each other in a loop.
            if (!f.IsNull() && f.AsLargeInt() != 0) acquisto_.FieldByName(e).SetValue(Value(LireInEuro(f.AsLargeInt())));
        });

    TColumn& doc = gVendita->AddColumn("DOCUMENTO", "Doc n°", 150);
    // Grouping on the document text puts units bought with the same number, date and supplier
    // under one heading.
    doc.GroupIndex = 0;
    gVendita->AddColumn("DATA", "Data reg.", 80).DisplayFormat = "dd/mm/yyyy";
    gVendita->AddColumn("DESCRIZIONE", "Descrizione", 200);
    gVendita->AddColumn("MATRICOLA", "Matricola", 80);
    for (const auto& [campo, titolo, somma] :
         {std::tuple{"VARIAZIONE_IMPORTO", "Acquisto", false}, std::tuple{"AMMORTIZZATO", "Ammortizzato", true},
          std::tuple{"RESIDUO", "Residuo", true}, std::tuple{"PREZZO", "Vendita", true},
          std::tuple{"PLU_MIN", "Plus/Minus", false}}) {
        TColumn& c = gVendita->AddColumn(campo, titolo, 90);
        c.DisplayFormat = ",0.00";
        if (somma) {
            c.Summary = skSum;
            c.SummaryFormat = "#,##.00";
        }
    }
    gVendita->AddColumn("NOTE", "Note", 100).Visible = false;
    gVendita->AddColumn("VENDI", "Vendi?", 50);
    // Only the price and the sale flag can be typed in; PLU_MIN follows from the price through the
    // handler below.
    for (int i = 0; i < gVendita->ColumnCount(); ++i) {
        TColumn& c = gVendita->Columns(i);
        c.ReadOnly = c.FieldName != "PREZZO" && c.FieldName != "VENDI";
    }
    gVendita->SetFooterVisible(true);
    gVendita->ColumnsChanged();
    // The gain or loss is the price minus the residual value: with a residual of 1000, a price of
    // 1200 gives 200 and a price of 800 gives -200. An empty price counts as zero and gives -1000.
    vendita_.FieldByName("PREZZO").SetOnChange([this](zel::db::Field f) {
        const Currency p = f.IsNull() ? Currency() : f.AsCurrency();
        vendita_.FieldByName("PLU_MIN").SetValue(Value(p - vendita_.FieldByName("RESIDUO").AsCurrency()));
    });
    DsAcquisto->SetDataSet(&acquisto_);
    // The purchase list grows by keyboard as the other editing lists do: Insert, or Down
    // on the empty list or its last row, starts the next unit's row.
    gAcquisto->OnKeyDown = [this](TObject*, Word& key, TShiftState shift) {
        if (!shift.Empty()) return;
        if (key != VK_INSERT &&
            !(key == VK_DOWN && (acquisto_.IsEmpty() || acquisto_.RecNo() == acquisto_.RecordCount())))
            return;
        // The row being typed is posted first, so that it is complete before the new one starts.
        if (InModifica(acquisto_)) acquisto_.Post();
        acquisto_.Append();
        // Clearing the key marks it as handled, so the grid does not also act on it.
        key = 0;
    };
    DsVendita->SetDataSet(&vendita_);
    // While the notes or a grid have the focus, memoEnter makes TastoGiu leave Enter to that
    // control instead of moving to the next field.
    NOTE->OnEnter = [this](TObject*) { memoEnter = true; };
    NOTE->OnExit = [this](TObject*) { memoEnter = false; };
    for (TDBGrid* g : {gAcquisto, gVendita}) {
        g->OnEnter = [this](TObject*) { memoEnter = true; };
        g->OnExit = [this](TObject*) { memoEnter = false; };
    }
    Pagine->SetActivePage(PagLibera);
}

// The datasets are members and go before the base class, so both data sources are detached while
// the datasets still exist.
TFCespitiMovimento::~TFCespitiMovimento() {
    DsAcquisto->SetDataSet(nullptr);
    DsVendita->SetDataSet(nullptr);
}

// Withdraws any earlier permission to close, so PuoChiudere asks again, and returns to the free
// page, which also drops any sale rows loaded.
void TFCespitiMovimento::SetModalita(const std::string& m) {
    FModalita = m;
    ChiusuraAutorizzata = false;
    memoEnter = false;
    MostraPagina(PagLibera);
}

// Changes the asset without reloading the movement: the rest of m_ is kept. The serial number list
// is rebuilt for the new asset, and a visible sale page is reloaded because its rows belong to the
// previous one.
void TFCespitiMovimento::SetID_CES(int ID_CES) {
    FID_CES = ID_CES;
    m_.ID_CES = ID_CES;
    std::vector<std::string> matricole;
    if (amb_.Dati) Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { matricole = MatricoleCespite(tr, ID_CES); });
    MATRICOLA->Items().Clear();
    for (const std::string& s : matricole) MATRICOLA->Items().Add(s);
    if (Pagine->ActivePage() == PagVendita) ApriVendita();
}

// Loads a stored movement or prepares a blank one. An id below 1, no open database and an id that
// is not found all end the same way: FID_AMM becomes -1 and m_ is an empty record tied to the
// current asset.
void TFCespitiMovimento::SetID_AMM(int ID_AMM) {
    FID_AMM = ID_AMM;
    m_ = TMovimentoCespite{};
    if (ID_AMM >= 1 && amb_.Dati)
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
            if (auto m = LeggiMovimento(tr, ID_AMM)) m_ = *m;
        });
    if (m_.ID_AMM < 1) {
        FID_AMM = -1;
        m_.ID_CES = FID_CES;
        m_.RATA = 0;
    }
    // Remembers the operation as stored, which ID_OPChange needs later, when m_.ID_OP has already
    // been changed by the user's choices.
    opSalvata_ = m_.ID_OP;
    Riempi();
}

// Chooses an operation and date from code. The date is set after ID_OPChange because that method
// puts its own date in m_, today's for operations other than an instalment. An op that is not in
// the list leaves the selection as it was.
void TFCespitiMovimento::ImpostaOperazione(int op, std::optional<zel::TDateTime> data) {
    for (std::size_t i = 0; i < operazioni_.size(); ++i)
        if (operazioni_[i] == op) ID_OP->SetItemIndex(static_cast<int>(i));
    ID_OPChange();
    m_.DATA = data;
    // The flag stops DATAChange from reacting; the document date is set explicitly below, and only
    // where the operation uses one.
    carica_ = true;
    DATA->SetText(Data(data));
    carica_ = false;
    if (DATADOC->Enabled()) DATADOC->SetText(Data(data));
}

// Returns 0 when nothing is selected, which matches the reset value used for opSalvata_ in
// NuovaRiga.
int TFCespitiMovimento::OperazioneScelta() const {
    const int i = ID_OP->ItemIndex();
    return i >= 0 && i < static_cast<int>(operazioni_.size()) ? operazioni_[i] : 0;
}

void TFCespitiMovimento::Riempi() {
    // Without this flag, filling the controls could run ID_OPChange and DATAChange, which would
    // write into m_ or DATADOC halfway through.
    carica_ = true;
    // Clearing the selection first means that an operation missing from the list shows as blank
    // rather than as the previous record's choice.
    ID_OP->SetItemIndex(-1);
    for (std::size_t i = 0; i < operazioni_.size(); ++i)
        if (operazioni_[i] == m_.ID_OP) ID_OP->SetItemIndex(static_cast<int>(i));
    DATA->SetText(Data(m_.DATA));
    DATADOC->SetText(Data(m_.DATADOC));
    SOGGETTO->SetText(m_.SOGGETTO);
    NUMDOC->SetText(m_.NUMDOC);
    DESCRIZIONE->SetText(m_.DESCRIZIONE);
    MATRICOLA->SetText(m_.MATRICOLA);
    PERC->SetText(Importo(m_.PERC));
    VARIAZIONE_IMPORTO->SetText(Importo(m_.VARIAZIONE_IMPORTO));
    ACC_ESERCIZIO->SetText(Importo(m_.ACC_ESERCIZIO));
    UTILIZZAZIONE->SetText(Importo(m_.UTILIZZAZIONE));
    IMP_NON_AMM->SetText(Importo(m_.IMP_NON_AMM));
    for (const auto& [e, v] : {std::pair{VARIAZIONE_IMPORTO_LIRE, m_.VARIAZIONE_IMPORTO_LIRE},
                               std::pair{ACC_ESERCIZIO_LIRE, m_.ACC_ESERCIZIO_LIRE},
                               std::pair{UTILIZZAZIONE_LIRE, m_.UTILIZZAZIONE_LIRE},
                               std::pair{IMP_NON_AMM_LIRE, m_.IMP_NON_AMM_LIRE}})
        e->SetText(v ? std::to_string(v) : std::string());
    NOTE->SetText(m_.NOTE);
    // Only purchases and sales have a document and a counterparty; for other operations the three
    // fields are disabled and the label is blank.
    const bool documento = m_.ID_OP == OpAcquisto || m_.ID_OP == OpVendita;
    lblSoggetto->SetCaption(m_.ID_OP == OpAcquisto ? "Fornitore" : m_.ID_OP == OpVendita ? "Cliente" : "");
    for (TEdit* e : {NUMDOC, DATADOC, SOGGETTO}) e->SetEnabled(documento);
    carica_ = false;
}

// Switches page and keeps the sale data tied to it. Leaving the sale page discards its rows, and
// showing it reloads them even if it is already active, so prices and ticks entered there are
// lost.
void TFCespitiMovimento::MostraPagina(TTabSheet* p) {
    if (Pagine->ActivePage() == PagVendita && p != PagVendita) {
        vendita_.EmptyDataSet();
        vendibili_.clear();
    }
    Pagine->SetActivePage(p);
    // The description field belongs to the free page; on the other two each grid row has its own.
    const bool libera = p == PagLibera;
    DESCRIZIONE->SetEnabled(libera);
    lblDescrizione->SetEnabled(libera);
    if (p == PagVendita) ApriVendita();
}

// Fills the sale grid with the units of the asset that can be sold. vendibili_ keeps the full
// records and vendita_ the editable copy, linked by ID_AMM. If the read fails, the user gets the
// message and an empty grid.
void TFCespitiMovimento::ApriVendita() {
    vendita_.EmptyDataSet();
    vendibili_.clear();
    if (!amb_.Dati || FID_CES < 1) return;
    try {
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { vendibili_ = AcquistiVendibili(tr, FID_CES); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    for (const TAcquistoVendibile& a : vendibili_) {
        const std::string documento = a.NUMDOC + "Del " + Data(a.DATADOC) + " " + a.SOGGETTO;
        vendita_.AppendRecord({Value(a.ID_AMM), Value(documento), Value(a.DATA), Value(a.DESCRIZIONE), Value(a.MATRICOLA),
                               Value(a.VARIAZIONE_IMPORTO), Value(a.AMMORTIZZATO), Value(a.RESIDUO), Value(a.PREZZO),
                               Value(a.PLU_MIN()), Value(a.NOTE), Value(0)});
    }
    vendita_.First();
}

// Rebuilds the form for the newly chosen operation: header texts are read into m_, the record is
// adapted, then Riempi shows it again. An instalment gets proposed values, while other operations
// get today's date and lose what belonged to an instalment.
void TFCespitiMovimento::ID_OPChange() {
    if (carica_) return;
    const int op = OperazioneScelta();
    // This must be read before Leggi, which overwrites m_.ID_OP with the new choice.
    const int prima = m_.ID_OP;
    if (Nuovo()) MostraPagina(op == OpAcquisto ? PagAcquisto : op == OpVendita ? PagVendita : PagLibera);
    // Takes the header texts into m_ first, since Riempi rewrites every field at the end.
    Leggi(false);
    m_.ID_OP = op;
    if (op == OpAmmortamento) {
        if (amb_.Dati) Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { ProponiAmmortamento(tr, m_); });
    } else {
        m_.DATA = zel::Date();
        // An instalment (as stored, or as chosen just before on a new row) turned into another operation.
        const bool eraRata = FID_AMM >= 1 ? opSalvata_ == OpAmmortamento : prima == OpAmmortamento;
        // A stored row is judged by opSalvata_, so a detour through other choices does not hide
        // that it was saved as an instalment. A new row is judged by the choice just before.
        if (eraRata) {
            if (FID_AMM < 1) {
                TogliAmmortamento(m_);
            } else if (DialogoMessaggio("Attenzione !", "Cancellare  l'ammortamento ?", 0, "OK", "Annulla") == 1) {
                TogliAmmortamento(m_);
            } else {
                // Any answer but OK keeps the instalment; Riempi then selects that operation in
                // the list again.
                m_.ID_OP = OpAmmortamento;
            }
        }
    }
    Riempi();
    if (op == OpAcquisto || op == OpVendita) DATADOC->SetText(Data(m_.DATA));
}

// On a new row the document date follows the registration date while it is typed. Existing
// movements keep their own document date.
void TFCespitiMovimento::DATAChange() {
    if (carica_ || !Nuovo() || !DATADOC->Enabled()) return;
    DATADOC->SetText(DATA->Text());
}

// Delete empties the whole date at once, and Leggi then stores no date.
void TFCespitiMovimento::DATAKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key != VK_DELETE) return;
    DATA->SetText("");
    Key = 0;
}

// Converts on request only. Blank, zero or unreadable lire leave the euro field untouched, and the
// lire figure stays in its field to be saved beside the euros.
void TFCespitiMovimento::Lire(TEdit* lire, TEdit* euro) {
    const std::int64_t l = zel::StrToInt64Def(zel::Trim(lire->Text()), 0);
    if (l == 0) return;
    euro->SetText(Importo(LireInEuro(l)));
}
void TFCespitiMovimento::btnLireVariazioneClick() { Lire(VARIAZIONE_IMPORTO_LIRE, VARIAZIONE_IMPORTO); }
void TFCespitiMovimento::btnLireQuotaClick() { Lire(ACC_ESERCIZIO_LIRE, ACC_ESERCIZIO); }
void TFCespitiMovimento::btnLireUtilizzazioneClick() { Lire(UTILIZZAZIONE_LIRE, UTILIZZAZIONE); }
void TFCespitiMovimento::btnLireNonAmmClick() { Lire(IMP_NON_AMM_LIRE, IMP_NON_AMM); }

// Copies the controls into m_. With riga false it stops after the header fields, which is what the
// grid pages and ID_OPChange need. When it returns false the message has been shown and m_ may be
// partly updated.
bool TFCespitiMovimento::Leggi(bool riga) {
    auto data = [](TEdit* e, std::optional<zel::TDateTime>& d) {
        const std::string t = zel::Trim(e->Text());
        // The old date is dropped before parsing, so an empty field means no date and is valid;
        // only text that does not parse is an error.
        d.reset();
        if (t.empty()) return true;
        zel::TDateTime v;
        if (!zel::TryStrToDate(t, v)) return false;
        d = v;
        return true;
    };
    if (!data(DATA, m_.DATA)) {
        MessaggioAttenzione("Data non valida: " + DATA->Text());
        return false;
    }
    if (!data(DATADOC, m_.DATADOC)) {
        MessaggioAttenzione("Data non valida: " + DATADOC->Text());
        return false;
    }
    m_.ID_CES = FID_CES;
    m_.ID_OP = OperazioneScelta();
    m_.SOGGETTO = SOGGETTO->Text();
    m_.NUMDOC = NUMDOC->Text();
    m_.DESCRIZIONE = DESCRIZIONE->Text();
    if (!riga) return true;
    m_.MATRICOLA = MATRICOLA->Text();
    m_.NOTE = NOTE->Text();
    for (const auto& [e, campo] : {std::pair{PERC, &TMovimentoCespite::PERC},
                                   std::pair{VARIAZIONE_IMPORTO, &TMovimentoCespite::VARIAZIONE_IMPORTO},
                                   std::pair{ACC_ESERCIZIO, &TMovimentoCespite::ACC_ESERCIZIO},
                                   std::pair{UTILIZZAZIONE, &TMovimentoCespite::UTILIZZAZIONE},
                                   std::pair{IMP_NON_AMM, &TMovimentoCespite::IMP_NON_AMM}}) {
        const std::string t = zel::Trim(e->Text());
        // The comma is the decimal sign, as in 12,50. An empty field is zero, while unreadable
        // text stops the save with a message.
        const std::optional<Currency> v = t.empty() ? Currency() : Currency::TryParse(t, ',');
        if (!v) {
            MessaggioAttenzione("Importo non valido: " + t);
            return false;
        }
        m_.*campo = *v;
    }
    // Lire are whole numbers, and blank or unreadable text is taken as 0 without a message.
    for (const auto& [e, campo] : {std::pair{VARIAZIONE_IMPORTO_LIRE, &TMovimentoCespite::VARIAZIONE_IMPORTO_LIRE},
                                   std::pair{ACC_ESERCIZIO_LIRE, &TMovimentoCespite::ACC_ESERCIZIO_LIRE},
                                   std::pair{UTILIZZAZIONE_LIRE, &TMovimentoCespite::UTILIZZAZIONE_LIRE},
                                   std::pair{IMP_NON_AMM_LIRE, &TMovimentoCespite::IMP_NON_AMM_LIRE}})
        m_.*campo = zel::StrToInt64Def(zel::Trim(e->Text()), 0);
    return true;
}

// Saves according to the page in use and returns true only if the caller may go on to close or
// start a new row. A false return leaves the window as it is.
bool TFCespitiMovimento::Salva() {
    if (!amb_.Dati || FID_CES < 1) return false;
    // The grid paths apply to new rows only; an existing movement is saved as a single record.
    // Both flags are fixed before saving, because the last path changes FID_AMM.
    const bool acquisto = Nuovo() && Pagine->ActivePage() == PagAcquisto;
    const bool vendita = Nuovo() && Pagine->ActivePage() == PagVendita;
    if (!Leggi(!acquisto && !vendita)) return false;
    try {
        if (acquisto) {
            if (InModifica(acquisto_)) acquisto_.Post();
            std::vector<TRigaAcquisto> righe;
            for (acquisto_.First(); !acquisto_.Eof(); acquisto_.Next()) {
                TRigaAcquisto r;
                r.DESCRIZIONE = acquisto_.FieldByName("DESCRIZIONE").AsString();
                r.MATRICOLA = acquisto_.FieldByName("MATRICOLA").AsString();
                r.NOTE = acquisto_.FieldByName("NOTE").AsString();
                r.VARIAZIONE_IMPORTO = acquisto_.FieldByName("VARIAZIONE_IMPORTO").AsCurrency();
                r.IMP_NON_AMM = acquisto_.FieldByName("IMP_NON_AMM").AsCurrency();
                r.VARIAZIONE_IMPORTO_LIRE = acquisto_.FieldByName("VARIAZIONE_IMPORTO_LIRE").AsLargeInt();
                r.IMP_NON_AMM_LIRE = acquisto_.FieldByName("IMP_NON_AMM_LIRE").AsLargeInt();
                righe.push_back(std::move(r));
            }
            // The units of one purchase are written together or not at all.
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaAcquisti(tr, m_, righe); });
        } else if (vendita) {
            // The last price or tick may still be in the edit buffer, so it is posted before the
            // rows are read.
            if (InModifica(vendita_)) vendita_.Post();
            for (vendita_.First(); !vendita_.Eof(); vendita_.Next()) {
                const int id = vendita_.FieldByName("ID_AMM").AsInteger();
                // Ticks and prices are written back by ID_AMM rather than by position, so the
                // order of the grid rows does not matter.
                for (TAcquistoVendibile& a : vendibili_)
                    if (a.ID_AMM == id) {
                        const zel::db::Field v = vendita_.FieldByName("VENDI");
                        // A null flag counts as not sold.
                        a.VENDI = !v.IsNull() && v.AsInteger() == 1;
                        a.PREZZO = vendita_.FieldByName("PREZZO").AsCurrency();
                    }
            }
            const std::vector<TRigaVenditaPreview> righe = RigheVendita(m_, vendibili_);
            auto* p = dynamic_cast<TFCespitiVenditaPreview*>(CreaFinestraUnaVolta("TFCespitiVenditaPreview"));
            if (!p) return false;
            // The preview must hold all its rows before ShowModal, which returns only when that
            // window closes.
            for (const TRigaVenditaPreview& r : righe) p->Aggiungi(r);
            p->ShowModal();
        } else {
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { SalvaMovimento(tr, m_); });
            // From here the form edits the saved row: AggiornaRegistro can find it by its id, and
            // ID_OPChange compares against the operation now stored.
            FID_AMM = m_.ID_AMM;
            opSalvata_ = m_.ID_OP;
        }
    } catch (const std::exception& e) {
        MessaggioAttenzione("Salvataggio del movimento non riuscito:\n" + std::string(e.what()));
        return false;
    }
    AggiornaRegistro();
    return true;
}

// Does nothing if the register window is not open. The refresh comes first, so that the search
// runs on the reloaded movements; without a valid FID_AMM, as after a purchase on a new row, no
// row is searched for.
void TFCespitiMovimento::AggiornaRegistro() {
    auto* reg = dynamic_cast<TFCespiti*>(IstanzaFinestra("TFCespiti"));
    if (!reg) return;
    reg->RefreshDati();
    if (FID_AMM >= 1 && reg->Movimenti().Active()) reg->Movimenti().Locate("ID_AMM", Value(FID_AMM));
}

// Starts a blank movement for the same asset, clearing the purchase rows so that they are not
// saved twice. Going to the free page also clears the sale rows.
void TFCespitiMovimento::NuovaRiga() {
    FID_AMM = -1;
    m_ = TMovimentoCespite{};
    m_.ID_CES = FID_CES;
    opSalvata_ = 0;
    acquisto_.EmptyDataSet();
    MostraPagina(PagLibera);
    Riempi();
    SetActiveControl(ID_OP);
}

void TFCespitiMovimento::btnSalvaClick() {
    if (!Salva()) return;
    // Must be set before Close, because PuoChiudere reads it to decide whether to ask.
    ChiusuraAutorizzata = true;
    Close();
}

void TFCespitiMovimento::btnSalvaAggiungiClick() {
    // After a failed save the typed data stays in place for correction.
    if (Salva()) NuovaRiga();
}

void TFCespitiMovimento::btnAnnullaClick() {
    ChiusuraAutorizzata = true;
    Close();
}

void TFCespitiMovimento::PuoChiudere(bool& CanClose) {
    // An authorised close skips the question; otherwise only OK, the answer 1, lets the window
    // close.
    CanClose = ChiusuraAutorizzata ||
               DialogoMessaggio("Attenzione!", "Chiudere la finestra senza apportare modifiche?", 0, "OK", "Annulla") == 1;
}

// Enter moves to the next control and Shift+Enter to the previous one. The key is consumed even
// when there is no control to move to.
void TFCespitiMovimento::TastoGiu(Word& Key, TShiftState Shift) {
    if (memoEnter || Key != VK_RETURN) return;
    if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    Key = 0;
}

// The form frees itself on closing, so no pointer to it may be used afterwards.
void TFCespitiMovimento::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
