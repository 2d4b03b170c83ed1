// Collections and payments made from due dates: the generator, an advance, an advance spread
// over the open due dates.
#include "app/journal/windows/U_ScadenzarioFinestra.h"

#include <algorithm>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/journal/windows/U_CampiPN.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/internal/Scadenzario.h"

// Turns due dates into journal entries through three windows. The generator keeps the entry in
// gen_ and shows it through two in-memory datasets: a grid edit goes to gen_ first and the lines
// are then redrawn from it, with carica_ holding back the change handlers during a load. The
// advance window and the spreading window build no entry themselves; they collect pairs of due
// date id and amount and pass them to ApriGenerazionePagamenti with a payment type. Each window
// needs its set-up call (inizializza or ImpostaScadenzaAcconto) after the constructor and before
// its buttons are used.
ZEL_FORM(U_GenPagamentiNew)
ZEL_FORM(U_Acconto)
ZEL_FORM(U_SaldoAcconto)

namespace zelvora {

// The ledger's shared helpers, with the names of the toolkit and the entry windows they use.
using namespace scadenzario;

// ---------------------------------------------------------------- generator

const TWindowClass& TFGenPagamentiNew::Classe() {
    using T = TFGenPagamentiNew;
    // Built on the first call and kept for the life of the program; the inner c belongs to the
    // lambda and is returned into the static one.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGenPagamentiNew", zel::forms::U_GenPagamentiNew, "TShapedForm");
        // Handlers and components are bound by text, so renaming a method or a control in the form
        // means changing the string here too.
        c.On("CausaleChange", &T::CausaleChange).On("TutteClick", &T::TutteClick).On("GeneraClick", &T::GeneraClick)
            .On("EsciClick", &T::EsciClick).On("FormCloseQuery", &T::FormCloseQuery).On("FormKeyDown", &T::FormKeyDown);
        c.Component("DATREG", &T::DATREG).Component("CAUSALE", &T::CAUSALE).Component("NPROT", &T::NPROT)
            .Component("DATDOC", &T::DATDOC).Component("NDOCALFA", &T::NDOCALFA).Component("cxCausale", &T::cxCausale)
            .Component("lblSoggetto", &T::lblSoggetto).Component("SOGGETTO", &T::SOGGETTO)
            .Component("REGISTRO_IVA", &T::REGISTRO_IVA).Component("btnTutte", &T::btnTutte)
            .Component("btnGenera", &T::btnGenera).Component("btnEsci", &T::btnEsci)
            .Component("ckIvaCassa", &T::ckIvaCassa).Component("ckEsigDiff", &T::ckEsigDiff)
            .Component("PanIva", &T::PanIva).Component("gRighe", &T::gRighe).Component("gIva", &T::gIva)
            .Component("DsRighe", &T::DsRighe).Component("DsIva", &T::DsIva);
        return c;
    }();
    return c;
}

// The order of the columns is a contract: Mostra and MostraRighe load their rows by position, not
// by field name.
TFGenPagamentiNew::TFGenPagamentiNew(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      righe_(zel::db::Dataset::CreateInMemory({{"CCO", FieldType::String, 10},
                                               {"DES", FieldType::String, 80},
                                               {"DARE", FieldType::Numeric, 0, 2},
                                               {"AVERE", FieldType::Numeric, 0, 2}})),
      iva_(zel::db::Dataset::CreateInMemory({{"TIPO_IVA", FieldType::String, 60},
                                             {"IMPONIBILE", FieldType::Numeric, 0, 2},
                                             {"IMPOSTA", FieldType::Numeric, 0, 2},
                                             {"IMPORTO", FieldType::Numeric, 0, 2}})) {
    // Comes first because the lines below already use the grids and data sources that the form
    // binds.
    LoadForm(*this, Classe());
    gRighe->AddColumn("CCO", "N° Conto", 100);
    gRighe->AddColumn("DES", "Descrizione", 330).ReadOnly = true;
    ColonnaImporto(gRighe, "DARE", "DARE", 120, true);
    ColonnaImporto(gRighe, "AVERE", "AVERE", 120, true);
    gRighe->SetFooterVisible(true);
    gIva->AddColumn("TIPO_IVA", "Tipo iva", 260);
    ColonnaImporto(gIva, "IMPONIBILE", "Imponibile", 120, true);
    ColonnaImporto(gIva, "IMPOSTA", "Imposta", 120, true);
    ColonnaImporto(gIva, "IMPORTO", "Totale", 120, true);
    gIva->SetFooterVisible(true);
    DsRighe->SetDataSet(&righe_);
    DsIva->SetDataSet(&iva_);
    const auto riga = [this] { return static_cast<std::size_t>(righe_.RecNo() - 1); };
    // A record added in the grid needs its twin in gen_, or the line numbers of the two would no
    // longer agree. Rows loaded by MostraRighe are already there, hence the carica_ test.
    righe_.OnNewRecord = [this](zel::db::Dataset&) {
        if (!carica_) gen_->AggiungiRiga();
    };
    // The typed account goes to gen_ and the lines are then rebuilt from it, so the grid shows
    // what gen_ holds rather than what was typed.
    righe_.FieldByName("CCO").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetConto(riga(), f.AsString());
        MostraRighe();
    });
    // An emptied cell passes a default Currency, not null, to gen_; the AVERE handler does the
    // same.
    righe_.FieldByName("DARE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetDare(riga(), f.IsNull() ? Currency() : f.AsCurrency());
        MostraRighe();
    });
    righe_.FieldByName("AVERE").SetOnChange([this, riga](zel::db::Field f) {
        if (carica_ || riga() >= gen_->Righe().size()) return;
        gen_->SetAvere(riga(), f.IsNull() ? Currency() : f.AsCurrency());
        MostraRighe();
    });
    // The footer turns red while the entry does not balance.
    gRighe->OnGetContentStyle = nullptr;
}

// righe_ and iva_ are members, destroyed right after this body and before the base form. Detaching
// them here keeps the data sources from pointing at datasets that are gone.
TFGenPagamentiNew::~TFGenPagamentiNew() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
    if (DsIva) DsIva->SetDataSet(nullptr);
}

// Creates gen_, which nearly every other method dereferences, so it must run before the window is
// shown. The ds pointer is kept, not owned: it must stay valid until the window closes, or be null
// when there is no tick to put back.
void TFGenPagamentiNew::inizializza(TTipoPag tipo, const std::vector<std::pair<int, Currency>>& voci,
                                    zel::db::Dataset* ds) {
    ds_ = ds;
    gen_ = std::make_unique<TGenPagamenti>(amb_.Record.Connessione(), CartellaDi(amb_), amb_.Anno, ImpostazioniDi(amb_));
    gen_->Carica(voci);
    if (tipo == TTipoPag::tpRiba && ImpostazioniDi(amb_).CausaleRiba == 0) {
        // No RiBa causal yet: the options window asks it first.
        std::unique_ptr<TFCassettoRiba> r = std::make_unique<TFCassettoRiba>(nullptr, amb_);
        r->ShowModal();
        // gen_ took its settings before the options window opened, so the causal is read again and
        // handed over, ahead of gen_->inizializza. If LeggiCausale is not set, gen_ goes on with
        // the settings it had.
        if (amb_.LeggiCausale) gen_->SetCausaleRiba(amb_.LeggiCausale(64));
    }
    gen_->inizializza(tipo);
    Mostra();
    // No default causal: the user is told which setting is missing before choosing one.
    if (!gen_->Avviso().empty()) MessaggioAttenzione(gen_->Avviso());
}

// Copies everything from gen_ to the controls, overwriting what they contain. Handlers that want
// to keep the typed header call LeggiTestata first.
void TFGenPagamentiNew::Mostra() {
    // Filling the causal list below must not count as a choice by the user: CausaleChange returns
    // at once while this is set.
    carica_ = true;
    const rPN& pn = gen_->Pn();
    DATREG->SetText(Data(pn.DATREG()));
    DATDOC->SetText(Data(pn.DATDOC()));
    NDOCALFA->SetText(pn.NDOCALFA());
    // A protocol number of zero or less is shown as blank: 12 gives "12", 0 gives an empty box.
    NPROT->SetText(pn.NPROT() > 0 ? std::to_string(pn.NPROT()) : "");
    CAUSALE->SetText(pn.CAUSALE());
    SOGGETTO->SetCaption(gen_->Soggetto());
    lblSoggetto->SetCaption(gen_->EtichettaSoggetto());
    // Kept as a member because CausaleChange translates the selected item through the same list
    // that filled the combo box; the two must be replaced together.
    causali_ = gen_->Causali();
    RiempiCausali(cxCausale, causali_, pn.ID_CAUS());
    // The hint tells what the next click will do, so it is the opposite of the list now on show.
    btnTutte->SetHint(gen_->TutteLeCausali() ? "Mostra solo causali incasso pagamento" : "Mostra tutte le causali");
    ckIvaCassa->SetChecked(gen_->IvaPerCassa());
    ckEsigDiff->SetChecked(gen_->EsigibilitaDifferita());
    std::string registro;
    // Zero means that the entry has no VAT register, and the caption stays empty without a query.
    if (pn.RIVA() != 0)
        registro = LeggiTesto(amb_.Record, "Select REGISTRO From REGISTRI_IVA Where ID_REG = :ID", {{"ID", pn.RIVA()}});
    REGISTRO_IVA->SetCaption(registro);
    PanIva->SetVisible(gen_->Visualizza());
    gIva->SetVisible(gen_->Visualizza());
    iva_.EmptyDataSet();
    for (const TIvaPagamento& v : gen_->Iva()) {
        const std::string tipo =
            LeggiTesto(amb_.Record, "Select IV_A From IVA Where ID_IVA = :ID", {{"ID", v.ID_IVA}});
        // The values follow the column order given in the constructor: description, taxable
        // amount, tax, total.
        iva_.LoadRow({Value(tipo), Value(v.IMPONIBILE), Value(v.IMPOSTA), Value(v.IMPORTO)});
    }
    iva_.First();
    carica_ = false;
    MostraRighe();
}

// Rebuilds the lines grid from gen_ and tries to leave the cursor where it was. It is also called
// from inside the field handlers, while a record is still being edited.
void TFGenPagamentiNew::MostraRighe() {
    // The earlier value is put back at the end instead of a plain false, so a caller that is
    // itself loading stays protected.
    const bool era = carica_;
    carica_ = true;
    const int rec = righe_.RecNo();
    // The pending edit can be dropped because the handler has already passed the value to gen_.
    if (righe_.State() != zel::db::DataSetState::Browse && righe_.Active()) righe_.Cancel();
    righe_.EmptyDataSet();
    for (const TRigaPagamento& r : gen_->Righe())
        righe_.LoadRow({Value(r.CCO), Value(r.DES), campi_pn::Importo(r.DARE), campi_pn::Importo(r.AVERE)});
    righe_.First();
    if (rec > 0 && rec <= righe_.RecordCount()) righe_.SetRecNo(rec);
    carica_ = era;
}

// The reverse of Mostra for the header boxes the user types in. The protocol number is not read
// back, and the causal goes through CausaleChange.
void TFGenPagamentiNew::LeggiTestata() {
    rPN& pn = gen_->Pn();
    pn.SetDATREG(campi_pn::Data(DATREG->Text()));
    pn.SetDATDOC(campi_pn::Data(DATDOC->Text()));
    pn.SetNDOCALFA(NDOCALFA->Text());
    pn.SetCAUSALE(CAUSALE->Text());
}

// The header is saved before the causal changes, since Mostra rewrites the boxes from gen_ and
// would lose the typed dates and document number.
void TFGenPagamentiNew::CausaleChange() {
    if (carica_) return;
    LeggiTestata();
    gen_->SetCausale(CausaleScelta(cxCausale, causali_));
    Mostra();
}

void TFGenPagamentiNew::TutteClick() {
    LeggiTestata();
    gen_->CambiaElencoCausali();
    Mostra();
}

// Posts the open line, reads the header, checks, then writes. A failed check or an exception
// leaves the window open with the entry intact, ready for another try.
void TFGenPagamentiNew::GeneraClick() {
    if (righe_.State() != zel::db::DataSetState::Browse && righe_.Active()) righe_.Post();
    LeggiTestata();
    const std::string errore = gen_->ControllaScrittura([this](const std::string& t) { return Chiedi(amb_, t); });
    // An empty text means the entry may be written. The test below recognises one message by its
    // opening words, so it depends on the exact wording that ControllaScrittura returns.
    if (!errore.empty()) {
        // The document-date question was answered "Annulla": nothing more to say.
        if (errore.rfind("La data del documento", 0) != 0) Avvisa(amb_, errore);
        return;
    }
    try {
        scritta_ = gen_->ScriviScrittura([this](const std::function<void(TAnnoSeguente&)>& f) { Lavora(amb_, f); });
    } catch (const std::exception& e) {
        // Nothing was written: the due date stays open.
        Avvisa(amb_, std::string("Errore si inserimento in PN\n") + e.what());
        return;
    }
    // Set before Close so that FormCloseQuery lets the window go without asking about an entry
    // already written.
    chiudi_ = true;
    Close();
}

void TFGenPagamentiNew::EsciClick() { Close(); }

// Never refuses to close; it decides what becomes of the due date. After a written entry it does
// nothing. Otherwise it asks: a yes settles without an entry, while a no, or a settlement that
// throws, goes on to clear PAGATO in the caller's dataset.
void TFGenPagamentiNew::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    if (chiudi_) return;
    // Set before the question, so a further close request does not ask it again.
    chiudi_ = true;
    if (Chiedi(amb_, gen_->DomandaChiusura())) {
        try {
            gen_->SaldaSenzaScrittura([this](const std::function<void(TAnnoSeguente&)>& f) { Lavora(amb_, f); });
            return;
        } catch (const std::exception& e) {
            Avvisa(amb_, e.what());
        }
    }
    // Not paid: the caller's tick goes back.
    if (ds_ && ds_->Active() && !ds_->IsEmpty() && ds_->FindField("PAGATO") >= 0) {
        // Acts on the record where ds_ stands now, so the caller must leave it on the due date
        // that was ticked.
        ds_->Edit();
        ds_->FieldByName("PAGATO").SetValue(0);
        ds_->Post();
    }
}

// While the lines grid has the focus or an open cell editor, the keys are left to it; otherwise
// they get the window's common handling.
void TFGenPagamentiNew::FormKeyDown(Word& Key, TShiftState Shift) {
    if (gRighe->Focused() || gRighe->CellEditor()) return;
    TastiFinestra(*this, nullptr, Key, Shift);
}

// ---------------------------------------------------------------- advance

const TWindowClass& TFAcconto::Classe() {
    using T = TFAcconto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFAcconto", zel::forms::U_Acconto, "TShapedForm");
        c.On("GeneraClick", &T::GeneraClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("lblSoggetto", &T::lblSoggetto).Component("NOME", &T::NOME).Component("DATA", &T::DATA)
            .Component("NUMERO", &T::NUMERO).Component("SCADENZA", &T::SCADENZA).Component("TOTALE", &T::TOTALE)
            .Component("ckEsigDiff", &T::ckEsigDiff).Component("ckIvaCassa", &T::ckIvaCassa)
            .Component("edAcconto", &T::edAcconto).Component("btnGenera", &T::btnGenera)
            .Component("btnAnnulla", &T::btnAnnulla);
        return c;
    }();
    return c;
}

TFAcconto::TFAcconto(TComponent* AOwner, const TAmbienteScadenzario& amb) : TShapedForm(AOwner), amb_(amb) {
    LoadForm(*this, Classe());
}

// Loads the due date into the labels and remembers its id and amount for the other methods. An id
// equal to the current one is not read again.
void TFAcconto::ImpostaScadenzaAcconto(int ID_SCADFA) {
    if (ID_SCADFA == id_) return;
    id_ = ID_SCADFA;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        const TDBScadenza s(tr, CartellaDi(amb_), id_, amb_.Anno);
        lblSoggetto->SetCaption(s.SOGGETTO());
        NOME->SetCaption(s.NOME());
        SCADENZA->SetCaption(Data(s.Riga().SCAD()));
        DATA->SetCaption(Data(s.Riga().DATDOC()));
        NUMERO->SetCaption(s.Riga().NDOC());
        // Kept as a number because GeneraClick checks the advance against it; TOTALE holds only
        // the formatted text.
        importo_ = s.Riga().IMPOR();
        TOTALE->SetCaption(Euro(importo_));
        ckIvaCassa->SetChecked(s.Riga().IVA_PER_CASSA() == 1);
        ckEsigDiff->SetChecked(s.EsigibilitaDifferita());
    });
}

// Answers true when the following year does not show the due date as paid. It reads id_, so
// ImpostaScadenzaAcconto must come first; only the value 1 blocks the advance.
bool TFAcconto::ControlloAnnoDopo() {
    int pagato = 0;
    Lavora(amb_, [&](TAnnoSeguente& a) { pagato = a.LeggiPagatoScadenza(id_); });
    if (pagato == 1) {
        Avvisa(amb_, "Impossibile creare acconto scadenza già saldata nell'anno seguente !");
        return false;
    }
    return true;
}

// ControllaAcconto gives the reason for a refusal, or an empty text when the amount is accepted.
// After a refusal the window stays open so the amount can be corrected.
void TFAcconto::GeneraClick() {
    const Currency acconto = Importo(edAcconto->Text());
    if (const std::string no = ControllaAcconto(importo_, acconto); !no.empty()) {
        Avvisa(amb_, no);
        return;
    }
    // One pair only: an advance of 50.00 on due date 7 is passed as {7, 50.00}.
    ApriGenerazionePagamenti(TTipoPag::tpAcconto, {{id_, acconto}}, true);
    Close();
}

void TFAcconto::AnnullaClick() { Close(); }

// ---------------------------------------------------------------- spreading

const TWindowClass& TFSaldoAcconto::Classe() {
    using T = TFSaldoAcconto;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSaldoAcconto", zel::forms::U_SaldoAcconto, "TShapedForm");
        c.On("SpalmaClick", &T::SpalmaClick).On("AzzeraClick", &T::AzzeraClick).On("GeneraClick", &T::GeneraClick)
            .On("FormClose", &T::FormClose);
        c.Component("lblTotale", &T::lblTotale).Component("lblNC", &T::lblNC).Component("edTotale", &T::edTotale)
            .Component("gScadenze", &T::gScadenze).Component("DsScadenze", &T::DsScadenze)
            .Component("btnSpalma", &T::btnSpalma).Component("btnAzzera", &T::btnAzzera)
            .Component("btnGenera", &T::btnGenera);
        return c;
    }();
    return c;
}

// Row n of ds_ mirrors righe_[n - 1]. righe_ is what the buttons work on, and the dataset is only
// its editable view, so the grid must keep the order of righe_.
TFSaldoAcconto::TFSaldoAcconto(TComponent* AOwner, const TAmbienteScadenzario& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      ds_(zel::db::Dataset::CreateInMemory({{"ED", FieldType::Integer},
                                            {"IC", FieldType::Integer},
                                            {"NDOC", FieldType::String, 20},
                                            {"DATDOC", FieldType::Date},
                                            {"SCAD", FieldType::Date},
                                            {"IMPOR", FieldType::Numeric, 0, 2},
                                            {"Soldi", FieldType::Numeric, 0, 2},
                                            {"Includi", FieldType::Integer}})) {
    LoadForm(*this, Classe());
    gScadenze->AddColumn("ED", "E", 25).ReadOnly = true;
    gScadenze->AddColumn("IC", "I", 25).ReadOnly = true;
    gScadenze->AddColumn("NDOC", "N° doc.", 90).ReadOnly = true;
    gScadenze->AddColumn("DATDOC", "Data doc.", 90).ReadOnly = true;
    gScadenze->AddColumn("SCAD", "Scadenza", 90).ReadOnly = true;
    ColonnaImporto(gScadenze, "IMPOR", "Importo fattura", 110, true, true);
    ColonnaImporto(gScadenze, "Soldi", "Soldi ricevuti", 110, true);
    gScadenze->AddColumn("Includi", "Includi", 60);
    gScadenze->SetFooterVisible(true);
    DsScadenze->SetDataSet(&ds_);
    // Writes the amount straight into the matching line. Nothing is redrawn, as no other cell
    // depends on it here.
    ds_.FieldByName("Soldi").SetOnChange([this](zel::db::Field f) {
        const int i = ds_.RecNo() - 1;
        if (!carica_ && i >= 0 && i < static_cast<int>(righe_.size()))
            righe_[static_cast<std::size_t>(i)].Soldi = f.IsNull() ? Currency() : f.AsCurrency();
    });
    // Anything but 1, null included, leaves the line out. The credit note total is worked out
    // again at once, and its label is blank unless the total is above zero.
    ds_.FieldByName("Includi").SetOnChange([this](zel::db::Field f) {
        const int i = ds_.RecNo() - 1;
        if (carica_ || i < 0 || i >= static_cast<int>(righe_.size())) return;
        righe_[static_cast<std::size_t>(i)].Includi = !f.IsNull() && f.AsInteger() == 1;
        const Currency nc = TotaleNoteCredito(righe_);
        lblNC->SetCaption(nc > Currency() ? "(" + Euro(nc) + ")" : "");
    });
}

// As in the generator, the member dataset goes before the base form, so the data source must let
// go of it first.
TFSaldoAcconto::~TFSaldoAcconto() {
    if (DsScadenze) DsScadenze->SetDataSet(nullptr);
}

// CF chooses the side: 0 means collections, with the name read from CCC; any other value means
// payments, with the name read from FORN. ID_CHI is looked up in the table chosen this way.
void TFSaldoAcconto::inizializza(int CF, int ID_CHI) {
    // Also used by SpalmaClick in its warning, in lower case: "Inserisci prima il totale incasso".
    etichetta_ = CF == 0 ? "Totale incasso" : "Totale pagamento";
    lblTotale->SetCaption(etichetta_);
    btnSpalma->SetCaption(CF == 0 ? "Spalma incasso" : "Spalma pagamento");
    // Column 6, counting from 0 in the order the constructor adds them, is "Soldi". Inserting a
    // column before it means changing this index.
    gScadenze->Columns(6).Title = CF == 0 ? "Dettaglio incasso" : "Dettaglio pagamento";
    gScadenze->ColumnsChanged();
    Lavora(amb_, [&](TAnnoSeguente& a) { righe_ = ScadenzeAperteSoggetto(a, CartellaDi(amb_), CF, ID_CHI, amb_.Anno); });
    SetCaption(LeggiTesto(amb_.Record,
                          CF == 0 ? "Select RAG From CCC Where ID_CLI = :ID" : "Select RAG From FORN Where ID_FOR = :ID",
                          {{"ID", ID_CHI}}));
    Mostra();
}

// Rebuilds the grid from righe_ and cancels an open edit, so the button handlers call Leggi before
// they get here.
void TFSaldoAcconto::Mostra() {
    carica_ = true;
    if (ds_.State() != zel::db::DataSetState::Browse && ds_.Active()) ds_.Cancel();
    ds_.EmptyDataSet();
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        for (const TRigaSaldo& r : righe_) {
            // Document number and dates are read from SCADFA for each line. If the row is not
            // found or a field is null, the cell stays empty and the line is still loaded, which
            // keeps rows and righe_ in step.
            zel::db::Statement st(tr, "Select NDOC, DATDOC, SCAD From SCADFA Where ID_SCADFA = :ID");
            st.Set("ID", r.ID_SCADFA);
            // Five values here and three pushed below make the eight columns of ds_, in the
            // constructor's order.
            std::vector<Value> v{Value(r.ED ? 1 : 0), Value(r.IC ? 1 : 0), Value(), Value(), Value()};
            if (st.Next()) {
                if (!st.IsNull(0)) v[2] = Value(st.GetString(0));
                if (!st.IsNull(1)) v[3] = Value(st.GetDateTime(1));
                if (!st.IsNull(2)) v[4] = Value(st.GetDateTime(2));
            }
            v.push_back(Value(r.IMPOR));
            v.push_back(campi_pn::Importo(r.Soldi));
            v.push_back(Value(r.Includi ? 1 : 0));
            ds_.LoadRow(std::move(v));
        }
    });
    ds_.First();
    // Worked out here as well, because the Includi handler does nothing while carica_ is set.
    const Currency nc = TotaleNoteCredito(righe_);
    lblNC->SetCaption(nc > Currency() ? "(" + Euro(nc) + ")" : "");
    carica_ = false;
}

// Posts the edit still open in the grid, so that a button starts from a settled record.
void TFSaldoAcconto::Leggi() {
    if (ds_.State() != zel::db::DataSetState::Browse && ds_.Active()) ds_.Post();
}

// SpalmaIncasso puts the shares into righe_ and Mostra brings them to the grid. When it returns
// false the user is asked for the total and the grid is not redrawn.
void TFSaldoAcconto::SpalmaClick() {
    Leggi();
    if (!SpalmaIncasso(righe_, Importo(edTotale->Text()))) {
        Avvisa(amb_, "Inserisci prima il " + zel::LowerCase(etichetta_));
        return;
    }
    Mostra();
}

// Clears only the amounts; the Includi ticks stay as they were.
void TFSaldoAcconto::AzzeraClick() {
    Leggi();
    for (TRigaSaldo& r : righe_) r.Soldi = Currency();
    Mostra();
}

// Calls the generation once for each group, in order, then closes. With no groups it returns and
// the window stays open.
void TFSaldoAcconto::GeneraClick() {
    Leggi();
    const auto gruppi = GruppiSaldo(righe_);
    if (gruppi.empty()) return;
    for (const auto& g : gruppi) {
        // Only the first group can be the common one, and only if the line of its first id has
        // neither ED nor IC. Say it starts with id 12: with both flags off it goes as
        // tpSaldAcconto, with ED on as tpSingolo, like every later group. Comparing addresses
        // works because g is a reference into gruppi; a copy would never match.
        const bool comuni = &g == &gruppi.front() && std::any_of(righe_.begin(), righe_.end(), [&](const TRigaSaldo& r) {
                                return r.ID_SCADFA == g.front().first && !r.ED && !r.IC;
                            });
        ApriGenerazionePagamenti(comuni ? TTipoPag::tpSaldAcconto : TTipoPag::tpSingolo, g, true);
    }
    Close();
}

// caFree makes the form destroy itself after closing, so a pointer to it must not be used once it
// has closed.
void TFSaldoAcconto::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
