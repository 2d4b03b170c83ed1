/*
 * Edits a payment term and tries it out on a sample invoice. The record r_ sits in the middle:
 * Mostra and NuovoRecord load it and Riempi spreads it over the boxes, while Raccogli reads the
 * boxes back into it before a save. The test page works from the same record, so during an edit
 * CalcolaClick first runs Raccogli and shows the instalments of values not yet saved.
 * StatoCambiato follows each refill and each month-end tick, because the day boxes are locked or
 * opened according to those ticks.
 */
#include "app/records/windows/U_Pagamenti.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/windows/U_Spese.h"
#include "platform/core/Format.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"

ZEL_FORM(U_Pagamenti)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers the class while the program's statics are initialised; the
// constant only gives that call a place to run.
const bool registrata = (RegisterWindowClass(&TFPagamenti::Classe), true);

// A box already checked by Leggibili (or refilled by the card itself).
int Intero(const TEdit* e) { return InteroDigitato(e->Text()).value_or(0); }
void Intero(TEdit* e, int v) { e->SetText(std::to_string(v)); }
// While it is being typed: nothing when the text cannot be read (yet).
std::optional<zel::Currency> Digitato(const TEdit* e) {
    // An emptied box counts as zero, so the sum stays visible while one of the two amounts is
    // blank.
    const std::string t = zel::Trim(e->Text());
    return t.empty() ? zel::Currency() : zel::ParseTypedAmount(t);
}
std::string Testo(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
}  // namespace

// Built once, on the first call, and shared by all cards. The strings are the names the layout
// uses for handlers and components, so a rename has to be made on both sides.
const TWindowClass& TFPagamenti::Classe() {
    using T = TFPagamenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFPagamenti", zel::forms::U_Pagamenti, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("TastoSu", &T::TastoSu).On("PuoChiudere", &T::PuoChiudere)
            .On("PaginaClick", &T::PaginaClick).On("FineMeseClick", &T::FineMeseClick)
            .On("GiornoFineMeseUscita", &T::GiornoFineMeseUscita).On("RateUscita", &T::RateUscita)
            .On("TestImportoCambiato", &T::TestImportoCambiato).On("CalcolaClick", &T::CalcolaClick);
        c.Component("PAGAME", &T::PAGAME).Component("RATE", &T::RATE).Component("COD_MP", &T::COD_MP)
            .Component("INIZ_GG", &T::INIZ_GG).Component("INIZ_MM", &T::INIZ_MM).Component("INIZ_FM_GG", &T::INIZ_FM_GG)
            .Component("INT_GG", &T::INT_GG).Component("INT_MM", &T::INT_MM).Component("INT_FM_GG", &T::INT_FM_GG)
            .Component("SC_AGO_GG", &T::SC_AGO_GG).Component("SC_AGO_MM", &T::SC_AGO_MM)
            .Component("SC_NAT_GG", &T::SC_NAT_GG).Component("SC_NAT_MM", &T::SC_NAT_MM)
            .Component("TestData", &T::TestData).Component("TestImponibile", &T::TestImponibile)
            .Component("TestIva", &T::TestIva).Component("TESTBAN", &T::TESTBAN).Component("INIZ_FM", &T::INIZ_FM)
            .Component("INT_FM", &T::INT_FM).Component("PAGIVA", &T::PAGIVA).Component("Pagine", &T::Pagine)
            .Component("lbRate", &T::lbRate).Component("lblImporto", &T::lblImporto).Component("lblSomma", &T::lblSomma)
            .Component("btnCalcola", &T::btnCalcola).Component("btnTest", &T::btnTest)
            .Component("LkSpese", &T::LkSpese).Component("LkCausaleCliente", &T::LkCausaleCliente)
            .Component("LkCausaleFornitore", &T::LkCausaleFornitore);
        return c;
    }();
    return c;
}

TFPagamenti::TFPagamenti(TComponent* AOwner, const TAmbienteRecord& amb) : TSchedaBase(AOwner, amb) {
    (void)registrata;
    // The component pointers are null until the layout is loaded, so nothing that touches a box
    // may come before this line.
    LoadForm(*this, Classe());
    Pagine->SetActivePageIndex(0);
    modi_ = ModiIvaPagamento(amb.Connessione());
    // With no modes from the database the box still offers IDs 0, 1 and 2, shown as bare digits.
    if (modi_.empty()) modi_ = {{0, "0"}, {1, "1"}, {2, "2"}};
    // Items go in with the order of modi_, so an item's index is also its index there. Riempi and
    // Raccogli both count on it: do not sort the box or add an item to one side only.
    for (const TVoceApp& m : modi_) PAGIVA->Items().Add(m.Testo);
    codiciMP_ = ModalitaPagamentoFE(amb.Connessione());
    TestData->SetText(zel::DateToStr(zel::Date()));
    TestImponibile->SetText("1000");
    TestIva->SetText("220");
    // Sums the two sample amounts at once: 1000 and 220 give the caption for 1220.
    TestImportoCambiato();
    // The three lookups must exist before the first Riempi, which uses them without a null test.
    lkSpese_ = std::make_unique<TLookupScheda>(LkSpese, amb.Connessione(), TElenco::Spese);
    lkCausaleCliente_ = std::make_unique<TLookupScheda>(LkCausaleCliente, amb.Connessione(), TElenco::CausaliIncasso);
    lkCausaleFornitore_ = std::make_unique<TLookupScheda>(LkCausaleFornitore, amb.Connessione(), TElenco::CausaliPagamento);
    for (TLookupScheda* l : {lkSpese_.get(), lkCausaleCliente_.get(), lkCausaleFornitore_.get()}) SeguiElenco(l);
    ConsentiNuovoDaElenco(*lkCausaleCliente_, TElenco::CausaliIncasso);
    ConsentiNuovoDaElenco(*lkCausaleFornitore_, TElenco::CausaliPagamento);
    Prepara("PAGAMEN", "ID_PAG");
    StampaDalNavigatore("33", "Report Pagamenti");
    NAV->cassetto->OnClick = [this](TObject*) {
        // The form has no owner, so the unique_ptr alone frees it when the modal window has
        // closed.
        std::unique_ptr<TFSpese> f(CreateForm<TFSpese>(nullptr, Ambiente()));
        f->ShowModal();
        lkSpese_->Ricarica();  // the expenses may have been renamed
    };
}

// Copies the whole record into the boxes. The closing StatoCambiato is needed because the
// month-end ticks set here decide whether the day boxes can be typed in.
void TFPagamenti::Riempi() {
    PAGAME->SetText(r_.PAGAME());
    Intero(RATE, r_.RATE());
    // A stored code the official list lacks is shown as it is and kept unless another is picked.
    COD_MP->Items().Clear();
    COD_MP->Items().Add("");
    // Index 0 is the empty item and also means "not found", which the test after the loop tells
    // apart by looking at the stored code.
    int mp = 0;
    for (const auto& [cod, testo] : codiciMP_) {
        const int i = COD_MP->Items().Add(testo);
        if (cod == zel::Trim(r_.COD_MP())) mp = i;
    }
    // The added item is the bare code without " - ", so Raccogli reads it back whole and a save
    // leaves it unchanged.
    if (mp == 0 && !zel::Trim(r_.COD_MP()).empty()) mp = COD_MP->Items().Add(zel::Trim(r_.COD_MP()));
    COD_MP->SetItemIndex(mp);
    TESTBAN->SetChecked(r_.TESTBAN() == 1);
    Intero(INIZ_GG, r_.INIZ_GG());
    Intero(INIZ_MM, r_.INIZ_MM());
    INIZ_FM->SetChecked(r_.INIZ_FM() == 1);
    Intero(INIZ_FM_GG, r_.INIZ_FM_GG());
    Intero(INT_GG, r_.INT_GG());
    Intero(INT_MM, r_.INT_MM());
    INT_FM->SetChecked(r_.INT_FM() == 1);
    Intero(INT_FM_GG, r_.INT_FM_GG());
    Intero(SC_AGO_GG, r_.SC_AGO_GG());
    Intero(SC_AGO_MM, r_.SC_AGO_MM());
    Intero(SC_NAT_GG, r_.SC_NAT_GG());
    Intero(SC_NAT_MM, r_.SC_NAT_MM());
    // An ID that modi_ does not hold leaves the box with no selection.
    int m = -1;
    for (std::size_t i = 0; i < modi_.size(); ++i)
        if (modi_[i].ID == r_.PAGIVA()) m = static_cast<int>(i);
    PAGIVA->SetItemIndex(m);
    lkSpese_->Mostra(r_.SPESE());
    lkCausaleCliente_->Mostra(r_.ID_CAUS_CLIENTE());
    lkCausaleFornitore_->Mostra(r_.ID_CAUS_FORNITORE());
    StatoCambiato();
}

// Stops at the first box that is not a whole number; the parsed value is thrown away, since only
// readability matters here. Raccogli relies on this check: Intero turns unreadable text into 0,
// which would otherwise be stored as if it had been typed.
bool TFPagamenti::Leggibili() {
    const std::pair<TEdit*, const char*> caselle[] = {
        {RATE, "Numero Rate"},
        {INIZ_GG, "Inizio scadenza, giorni"},
        {INIZ_MM, "Inizio scadenza, mesi"},
        {INIZ_FM_GG, "Inizio scadenza, giorni dopo la fine del mese"},
        {INT_GG, "Intervallo tra le scadenze, giorni"},
        {INT_MM, "Intervallo tra le scadenze, mesi"},
        {INT_FM_GG, "Intervallo tra le scadenze, giorni dopo la fine del mese"},
        {SC_AGO_GG, "Scadenza di agosto, giorno"},
        {SC_AGO_MM, "Scadenza di agosto, mese"},
        {SC_NAT_GG, "Scadenza dal 15 dicembre al 7 gennaio, giorno"},
        {SC_NAT_MM, "Scadenza dal 15 dicembre al 7 gennaio, mese"},
    };
    int v = 0;
    for (const auto& [casella, nome] : caselle)
        if (!InteroDaCasella(*casella, v, nome)) return false;
    return true;
}

// Reads the boxes into r_, all or nothing: an unreadable number returns false before the first
// setter runs. Values outside a range are pulled to its nearest end without a message, so 15
// months become 12 and -3 instalments become 0.
bool TFPagamenti::Raccogli() {
    if (!Leggibili()) return false;
    r_.SetPAGAME(PAGAME->Text());
    r_.SetRATE(std::clamp(Intero(RATE), 0, 1000));
    const int mp = COD_MP->ItemIndex();
    // The empty item and a missing selection both give an empty code.
    const std::string voce = mp > 0 ? COD_MP->Items()[mp] : std::string();
    // Keeps what precedes " - ": an item "MP01 - Contanti" gives "MP01". Without the separator
    // find returns npos and substr keeps the whole text.
    r_.SetCOD_MP(zel::Trim(voce.substr(0, voce.find(" - "))));
    r_.SetTESTBAN(TESTBAN->Checked() ? 1 : 0);
    r_.SetINIZ_GG(Intero(INIZ_GG));
    r_.SetINIZ_MM(std::clamp(Intero(INIZ_MM), 0, 12));
    r_.SetINIZ_FM(INIZ_FM->Checked() ? 1 : 0);
    r_.SetINIZ_FM_GG(Intero(INIZ_FM_GG));
    r_.SetINT_GG(std::clamp(Intero(INT_GG), 0, 31));
    r_.SetINT_MM(std::clamp(Intero(INT_MM), 0, 12));
    r_.SetINT_FM(INT_FM->Checked() ? 1 : 0);
    r_.SetINT_FM_GG(Intero(INT_FM_GG));
    // Clamping comes before the narrowing to 16 bits, so a large typed number cannot wrap round
    // into a plausible day.
    r_.SetSC_AGO_GG(static_cast<std::int16_t>(std::clamp(Intero(SC_AGO_GG), 0, 31)));
    r_.SetSC_AGO_MM(static_cast<std::int16_t>(std::clamp(Intero(SC_AGO_MM), 0, 12)));
    r_.SetSC_NAT_GG(static_cast<std::int16_t>(std::clamp(Intero(SC_NAT_GG), 0, 31)));
    r_.SetSC_NAT_MM(static_cast<std::int16_t>(std::clamp(Intero(SC_NAT_MM), 0, 12)));
    const int i = PAGIVA->ItemIndex();
    r_.SetPAGIVA(static_cast<std::int16_t>(i >= 0 ? modi_[static_cast<std::size_t>(i)].ID : 0));
    r_.SetSPESE(static_cast<std::int16_t>(lkSpese_->Chiave()));
    r_.SetID_CAUS_CLIENTE(lkCausaleCliente_->Chiave());
    r_.SetID_CAUS_FORNITORE(lkCausaleFornitore_->Chiave());
    return true;
}

// The base class goes first so that the read-only settings made here are the ones that stand.
void TFPagamenti::StatoCambiato() {
    TSchedaBase::StatoCambiato();
    const bool modifica = frmStato() == stEdit || frmStato() == stInsert;
    // The day boxes only while their month-end box is ticked; the test inputs always.
    INIZ_FM_GG->SetReadOnly(!modifica || !INIZ_FM->Checked());
    INT_FM_GG->SetReadOnly(!modifica || !INT_FM->Checked());
    for (TEdit* e : {TestData, TestImponibile, TestIva}) e->SetReadOnly(false);
}

// A key of zero or less shows a blank card from a freshly built record, without loading anything.
void TFPagamenti::Mostra(int k) {
    if (k > 0)
        r_.Carica(Ambiente(), k);
    else
        r_ = rPAGAMEN{};
    Riempi();
}

void TFPagamenti::NuovoRecord() {
    r_.Carica(Ambiente(), 0);
    Riempi();
    Focalizza(PAGAME);
}

// Returns -1 when a box cannot be read (the user has been warned by then), 0 when the name is
// blank, otherwise what Salva returns. The two warnings in between do not stop the save: a term
// with no instalments or no payment code is still stored.
int TFPagamenti::SalvaRecord(bool inserimento) {
    if (!Raccogli()) return -1;
    if (zel::Trim(r_.PAGAME()).empty()) return 0;
    if (r_.RATE() == 0)
        MessaggioAttenzione("Attenzione lasciando n° rate 0 questa forma di pagamento non creerà nessuna scadenza");
    // The e-invoice refuses a term without its payment method: say so while it is new.
    if (inserimento && zel::Trim(r_.COD_MP()).empty())
        MessaggioAttenzione("Attenzione manca il codice di pagamento FE: la forma di pagamento non potrà essere usata "
                            "nelle fatture elettroniche finché non lo si sceglie");
    return r_.Salva(Ambiente(), inserimento, ChiaveAnni(newID_PAGAMEN, "ID_PAGAMEN"));
}

std::string TFPagamenti::DomandaCancella() {
    return "Cancellare la forma di pagamento: " + zel::Trim(PAGAME->Text()) + " ?";
}

// The row is only marked with D = 1 and stays in the table, so documents that refer to the term
// still find it.
void TFPagamenti::CancellaRecord(int k) {
    UnitaDiLavoro(Ambiente().Connessione(), [k](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update PAGAMEN set D = 1 where ID_PAG = :ID");
        st.Set("ID", k);
        st.Execute();
    });
}

// The control clicked carries the page index in its Tag.
void TFPagamenti::PaginaClick(TObject* Sender) {
    if (auto* c = dynamic_cast<TComponent*>(Sender)) Pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

// Unticking a month-end box sets its day to 0 before StatoCambiato locks it; otherwise the old day
// would stay in a box the user can no longer change and be saved with the term.
void TFPagamenti::FineMeseClick() {
    if (!INIZ_FM->Checked()) Intero(INIZ_FM_GG, 0);
    if (!INT_FM->Checked()) Intero(INT_FM_GG, 0);
    StatoCambiato();
}

void TFPagamenti::GiornoFineMeseUscita(TObject* Sender) {
    // An unreadable day stays as typed: the save names it.
    if (auto* e = dynamic_cast<TEdit*>(Sender))
        if (const auto n = InteroDigitato(e->Text())) Intero(e, LimitaGiornoFineMese(*n));
}

// Applies the same 0 to 1000 range as Raccogli, but on leaving the box, so the user sees the
// number that will be stored. Unreadable text is left for Leggibili to report.
void TFPagamenti::RateUscita() {
    if (const auto n = InteroDigitato(RATE->Text())) Intero(RATE, std::clamp(*n, 0, 1000));
}

void TFPagamenti::TestImportoCambiato() {
    // A change notice may arrive while the layout is loading, before all three pointers are set.
    if (!lblImporto || !TestImponibile || !TestIva) return;
    const auto imponibile = Digitato(TestImponibile), iva = Digitato(TestIva);
    // While either amount is half typed the caption drops to the plain word, so no outdated sum is
    // shown.
    lblImporto->SetCaption(imponibile && iva ? "Importo " + Testo(*imponibile + *iva) : std::string("Importo"));
}

// Lists the instalments for the sample date and amounts. The list is emptied first, so a refused
// input leaves no instalments of an earlier run on show.
void TFPagamenti::CalcolaClick() {
    lbRate->Items().Clear();
    // While editing, the typed values are taken into r_ without being saved; when browsing, r_
    // already holds the stored term.
    if ((frmStato() == stEdit || frmStato() == stInsert) && !Raccogli()) return;
    zel::TDateTime d;
    if (!zel::TryStrToDate(zel::Trim(TestData->Text()), d)) {
        MessaggioAttenzione("Errore nel test delle scadenze !");
        return;
    }
    zel::Currency imponibile, iva, somma;
    if (!ImportoDaCasella(*TestImponibile, imponibile) || !ImportoDaCasella(*TestIva, iva)) {
        lblSomma->SetCaption("");
        return;
    }
    for (const TRata& r : CalcolaScadenze(r_.Regola(), d, imponibile, iva)) {
        lbRate->Items().Add(zel::DateToStr(r.Data) + "    " + Testo(r.Importo));
        somma += r.Importo;
    }
    // The total is added up from the instalments, not from the inputs, so it can be compared with
    // the "Importo" caption.
    lblSomma->SetCaption("Totale " + Testo(somma));
}

}  // namespace zelvora

namespace zelvora {
// The copying is left entirely to the copier; the card only passes the key on and returns its
// answer.
bool TFPagamenti::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaPagamento(k); }
}  // namespace zelvora
