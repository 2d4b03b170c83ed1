/*
 * The supplier card and its small options window. The record being shown lives in regole_.R:
 * Riempi copies it to the controls, and SalvaRecord copies the controls back and hands it to
 * regole_ to be stored. The e-mail and telephone helpers work directly on the lists inside that
 * record, so their changes wait for the card's save. The lookups hold the keys of payment, bank
 * and carrier, while the additional fields are saved in the same transaction as the supplier. The
 * card state, browsing, editing or inserting, decides which handlers may change anything.
 */
#include "app/records/windows/U_Fornitori.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/records/windows/U_LatoCliente.h"

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"

ZEL_FORM(U_Fornitori)
ZEL_FORM(U_CassettoFornitori)

#include "app/records/U_Importazioni.h"

#include "app/records/windows/U_Contratti.h"

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFFornitori::Classe), true);
const bool registrataC = (RegisterWindowClass(&TFCassettoFornitori::Classe), true);

std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }
TDataNull Data(const std::string& t) {
    zel::TDateTime d;
    // Blank text and text that is not a date both give an empty value, with no message.
    if (zel::Trim(t).empty() || !zel::TryStrToDate(zel::Trim(t), d)) return std::nullopt;
    return d;
}

// The supplier groups: codes beginning with 7 that hold "XX".
std::vector<TGruppoConto> GruppiFornitori(TSQLConnection& Dati) {
    // The order of this list is the order of the combo box, and GruppoCambiato uses the combo's
    // index to look up the group.
    std::vector<TGruppoConto> g;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select CCO, DES from PDC_IT where CCO starting with '7' and upper(CCO) containing 'XX' "
                              "order by CCO");
        while (st.Next()) g.push_back({zel::Trim(st.GetString(0)), st.IsNull(1) ? "" : zel::Trim(st.GetString(1))});
    });
    return g;
}
}  // namespace

const TWindowClass& TFFornitori::Classe() {
    using T = TFFornitori;
    // One table for all supplier cards, built on the first call. A handler or control added to the
    // layout needs its name here as well.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFornitori", zel::forms::U_Fornitori, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("TastoSu", &T::TastoSu).On("PuoChiudere", &T::PuoChiudere)
            .On("GruppoCambiato", &T::GruppoCambiato).On("PivaUscita", &T::PivaUscita).On("RagUscita", &T::RagUscita)
            .On("PaginaClick", &T::PaginaClick).On("UtilityClick", &T::UtilityClick).On("EmailDoppioClick", &T::EmailDoppioClick)
            .On("RigaEmailClick", &T::RigaEmailClick).On("AggiungiEmailClick", &T::AggiungiEmailClick)
            .On("ModificaEmailClick", &T::ModificaEmailClick).On("EliminaEmailClick", &T::EliminaEmailClick)
            .On("RigaTelefonoClick", &T::RigaTelefonoClick).On("AggiungiTelefonoClick", &T::AggiungiTelefonoClick)
            .On("ModificaTelefonoClick", &T::ModificaTelefonoClick).On("EliminaTelefonoClick", &T::EliminaTelefonoClick);
        c.Component("cbGruppo", &T::cbGruppo).Component("CodiceFornitore", &T::CodiceFornitore)
            .Component("RAG", &T::RAG).Component("INDI", &T::INDI).Component("LOCALITA", &T::LOCALITA)
            .Component("CAP", &T::CAP).Component("PROV", &T::PROV).Component("NAZIONE", &T::NAZIONE)
            .Component("CFIS", &T::CFIS).Component("PIVA", &T::PIVA).Component("CCO", &T::CCO).Component("DES", &T::DES)
            .Component("DATES", &T::DATES).Component("NUMES", &T::NUMES).Component("MEMORANDUM", &T::MEMORANDUM)
            .Component("ALARMPN", &T::ALARMPN).Component("lbEmail", &T::lbEmail).Component("lbTelefoni", &T::lbTelefoni)
            .Component("Pagine", &T::Pagine).Component("cbUtility", &T::cbUtility).Component("sbAggiuntivi", &T::sbAggiuntivi)
            .Component("LkPagamento", &T::LkPagamento).Component("BANCA", &T::BANCA)
            .Component("VETTORE", &T::VETTORE).Component("edEmail", &T::edEmail)
            .Component("edEmailDes", &T::edEmailDes).Component("edTelTipo", &T::edTelTipo)
            .Component("edTelNum", &T::edTelNum);
        return c;
    }();
    return c;
}

TFFornitori::TFFornitori(TComponent* AOwner, const TAmbienteRecord& amb) : TSchedaBase(AOwner, amb), regole_(amb) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, so the lookups and helpers that
    // receive them are created afterwards.
    LoadForm(*this, Classe());
    Pagine->SetActivePageIndex(0);
    cbUtility->Items().Add("Pagamenti fornitore");
    cbUtility->Items().Add("Scheda contabile");
    // Added last, so the two fixed entries keep indexes 0 and 1 whether or not contracts are
    // active; UtilityClick goes by these indexes.
    if (ContrattiAttivi()) cbUtility->Items().Add("Contratti");
    cbUtility->SetItemIndex(0);
    gruppi_ = GruppiFornitori(amb.Connessione());
    for (const TGruppoConto& g : gruppi_) cbGruppo->Items().Add(g.CCO + " - " + g.DES);
    aggiuntivi_ = std::make_unique<TAggiuntiviScheda>(this, sbAggiuntivi, amb.Connessione(), "FORN_AGG", "ID_FORN_AGG", "ID_FOR");
    lkPagamento_ = std::make_unique<TLookupScheda>(LkPagamento, amb.Connessione(), TElenco::Pagamenti);
    SeguiElenco(lkPagamento_.get());
    popBanca_ = PopupBanca(BANCA, amb);
    popVettore_ = PopupVettore(VETTORE, amb);
    SeguiPopup(popBanca_.get());
    SeguiPopup(popVettore_.get());
    popCosto_ = PopupContoCosto(DES, amb);
    // The popup is attached to the description box, so a choice has to be copied to the code box
    // by hand.
    popCosto_->OnScelta = [this](const std::string& c) { CCO->SetText(c); };
    SeguiPopup(popCosto_.get());
    lkPagamento_->ConsentiNuovo(NuovoPagamento);
    // The helpers keep references to these lists, so regole_.R must stay the same object for the
    // card's life. Mostra therefore assigns a new value to it and never replaces the object.
    email_ = std::make_unique<TEmailScheda>(lbEmail, edEmail, edEmailDes, regole_.R.FEMAIL, regole_.R.EmailTolte, "F");
    telefoni_ = std::make_unique<TTelefoniScheda>(lbTelefoni, edTelTipo, edTelNum, regole_.R.FTELEFONI,
                                                  regole_.R.TelefoniTolti, "F");
    Prepara("FORN", "ID_FOR");
    ImportaDalNavigatore(static_cast<int>(TTipoImportazione::Fornitori));
    TabellaDalNavigatore(true);
    ImmagineDalNavigatore("FOR");
    StampaDalNavigatore("24", "Report Fornitori");
    NAV->cassetto->OnClick = [this](TObject*) {
        auto* c = CreateForm<TFCassettoFornitori>(this, Ambiente());
        c->ShowModal();
        delete c;
        // The options window can renumber suppliers, so the record is read again. During an edit
        // or insert it is not, since that would overwrite what the user has typed.
        if (frmStato() == stBrowse) Mostra(Chiave());
    };
}

void TFFornitori::Riempi() {
    // While this is set GruppoCambiato returns at once, so selecting the group below cannot change
    // the record being displayed.
    riempie_ = true;
    const rFORN& r = regole_.R;
    RAG->SetText(r.RAG());
    INDI->SetText(r.INDI());
    LOCALITA->SetText(r.LOCALITA());
    CAP->SetText(r.CAP());
    PROV->SetText(r.PROV());
    NAZIONE->SetText(r.NAZIONE());
    CFIS->SetText(r.CFIS());
    PIVA->SetText(r.PIVA());
    CCO->SetText(r.CCO());
    // Gives the popup the code too, since SalvaRecord reads it back from the popup and not from
    // the CCO box.
    popCosto_->MostraCodice(r.CCO());
    DATES->SetText(Data(r.DATES()));
    NUMES->SetText(r.NUMES());
    MEMORANDUM->SetText(r.MEMORANDUM());
    ALARMPN->SetChecked(r.ALARMPN() == 1);
    cbGruppo->SetItemIndex(IndiceGruppo(gruppi_, r.CodiceConto(), r.CCON()));
    CodiceFornitore->SetText(TestataCliente(r.CCON(), gruppi_));
    lkPagamento_->Mostra(r.ID_PAG());
    popBanca_->Mostra(r.ID_BAN());
    popVettore_->Mostra(r.ID_SPE());
    email_->Mostra();
    telefoni_->Mostra();
    // The additional fields are kept in a table of their own and are looked up by the supplier's
    // key.
    aggiuntivi_->Mostra(r.ID_FOR());
    riempie_ = false;
}

void TFFornitori::Mostra(int k) {
    // A key of 0 or less shows an empty card, as when there is no record to display.
    if (k > 0)
        regole_.Apri(k);
    else
        regole_.R = rFORN{};
    Riempi();
}

void TFFornitori::NuovoRecord() {
    // The new record must exist before Riempi, which shows whatever regole_.R holds.
    regole_.Nuovo();
    Riempi();
    Focalizza(RAG);
}

int TFFornitori::SalvaRecord(bool inserimento) {
    // A reference to the live record: the setters change regole_.R itself, which regole_.Salva
    // then stores. If the save is refused, the record keeps the typed values.
    rFORN& r = regole_.R;
    r.SetRAG(RAG->Text());
    r.SetINDI(INDI->Text());
    r.SetLOCALITA(LOCALITA->Text());
    r.SetCAP(CAP->Text());
    r.SetPROV(zel::UpperCase(PROV->Text()));
    r.SetNAZIONE(NAZIONE->Text());
    r.SetCFIS(CFIS->Text());
    r.SetPIVA(PIVA->Text());
    r.SetCCO(popCosto_->Codice());
    r.SetDATES(Data(DATES->Text()));
    r.SetNUMES(NUMES->Text());
    r.SetMEMORANDUM(MEMORANDUM->Text());
    r.SetALARMPN(ALARMPN->Checked() ? 1 : 0);
    lkPagamento_->Conferma();
    r.SetID_PAG(lkPagamento_->Chiave());
    r.SetID_BAN(popBanca_->Chiave());
    r.SetID_SPE(popVettore_->Chiave());
    try {
        // A trial run with number 1, its result dropped: a group that cannot give an account code
        // throws here. The user then sees the reason, and -1 is returned before anything is
        // written.
        if (inserimento && r.ID_FOR() < 1) CalcolaCCON(r.CodiceConto(), 1);
    } catch (const ECodiceConto& e) {
        MessaggioAttenzione(e.what());
        return -1;
    }
    // The callback receives the open transaction and the supplier's key, which for a new supplier
    // is not known before the save. Card and additional fields are thus written in one
    // transaction.
    return regole_.Salva(inserimento, [&](zel::db::Transaction& tr, int id) { aggiuntivi_->Salva(tr, id); });
}

std::string TFFornitori::DomandaCancella() { return "Cancellare il fornitore: " + zel::Trim(RAG->Text()) + " ?"; }
void TFFornitori::CancellaRecord(int k) { regole_.Cancella(k); }

void TFFornitori::GruppoCambiato() {
    if (riempie_) return;
    const int i = cbGruppo->ItemIndex();
    if (i < 0 || i >= static_cast<int>(gruppi_.size())) return;
    regole_.R.SetCodiceConto(gruppi_[static_cast<std::size_t>(i)].CCO);
    // A stored supplier gets its account code recalculated for the new group at once. A new one
    // has no key yet, so only the group is noted.
    if (regole_.R.ID_FOR() > 0) {
        try {
            regole_.R.CalcolaCCON();
        } catch (const ECodiceConto& e) {
            MessaggioAttenzione(e.what());
        }
    }
    // Runs after a failed calculation as well and shows the code the record then holds.
    CodiceFornitore->SetText(TestataCliente(regole_.R.CCON(), gruppi_));
}

void TFFornitori::PivaUscita() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    // The box takes the text that the check returns; what the check has to say reaches the user as
    // a warning.
    PIVA->SetText(ControllaPartitaIva(PIVA->Text(), [](const std::string&, const std::string& t) { MessaggioAttenzione(t); }));
}

void TFFornitori::RagUscita() {
    // Leaving the box while browsing changes nothing, so the duplicate search would be wasted.
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    const std::string u = zel::UpperCase(zel::Trim(RAG->Text()));
    if (u.empty()) return;
    int n = 0;
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
        // The comparison uses the trimmed upper-case name against Urag, so "Rossi " and "ROSSI"
        // count as equal. The key test keeps a stored supplier from matching itself.
        zel::db::Statement st(tr, "select id_FOR,rag, N from FORN where Urag=:rag and ID_FOR<>:ID_FOR and d=0");
        st.Set("rag", u);
        st.Set("ID_FOR", regole_.R.ID_FOR());
        if (st.Next()) n = st.IsNull(2) ? 0 : st.GetInt(2);
    });
    // A warning only: the name stays in the box and saving is not prevented here.
    if (n > 0) MessaggioAttenzione("Esista gia un fornitore con la stessa ragione sociale, alla posizione " + std::to_string(n));
}

void TFFornitori::PaginaClick(TObject* Sender) {
    // The page number is the Tag of the control clicked, so one handler serves several buttons,
    // and their tags in the layout must follow the page order.
    if (auto* c = dynamic_cast<TComponent*>(Sender)) Pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

void TFFornitori::EmailDoppioClick() {
    const int i = lbEmail->ItemIndex();
    // The row index is used directly on FEMAIL, so the list box must show the addresses in the
    // record's order.
    if (i < 0 || i >= static_cast<int>(regole_.R.FEMAIL.size())) return;
    TShell s;
    s.Messaggio = [](const std::string&, const std::string& t) { MessaggioAttenzione(t); };
    InviaMailClient(regole_.R.FEMAIL[static_cast<std::size_t>(i)].EMAIL(), "", "", "", s);
}

namespace {
// Guards the handlers below that alter the lists. Picking a row is allowed in any state because it
// just fills the boxes.
bool InModifica(TStato s) { return s == stEdit || s == stInsert; }
}  // namespace

void TFFornitori::RigaEmailClick() { email_->Riga(); }
void TFFornitori::AggiungiEmailClick() {
    if (InModifica(frmStato())) email_->Aggiungi();
}
void TFFornitori::ModificaEmailClick() {
    if (InModifica(frmStato())) email_->Modifica();
}
void TFFornitori::EliminaEmailClick() {
    // The row leaves the record's list now, but a stored address is deleted from the database with
    // the card's save.
    if (InModifica(frmStato())) email_->Elimina();
}
void TFFornitori::RigaTelefonoClick() { telefoni_->Riga(); }
void TFFornitori::AggiungiTelefonoClick() {
    if (InModifica(frmStato())) telefoni_->Aggiungi();
}
void TFFornitori::ModificaTelefonoClick() {
    if (InModifica(frmStato())) telefoni_->Modifica();
}
void TFFornitori::EliminaTelefonoClick() {
    if (InModifica(frmStato())) telefoni_->Elimina();
}

// ---------------------------------------------------------------- options

const TWindowClass& TFCassettoFornitori::Classe() {
    using T = TFCassettoFornitori;
    // A separate table for the options window, with its own layout and handlers.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoFornitori", zel::forms::U_CassettoFornitori, "TShapedForm");
        c.On("OldStyleClick", &T::OldStyleClick).On("SenzaBuchiClick", &T::SenzaBuchiClick).On("TastoGiu", &T::TastoGiu)
            .On("AggiungiCampiClick", &T::AggiungiCampiClick);
        c.Component("btnOldStyle", &T::btnOldStyle).Component("btnSenzaBuchi", &T::btnSenzaBuchi);
        return c;
    }();
    return c;
}

TFCassettoFornitori::TFCassettoFornitori(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrataC;
    LoadForm(*this, Classe());
}

void TFCassettoFornitori::OldStyleClick() {
    // Differs from SenzaBuchiClick in the flag alone. The numbering is changed straight away on
    // the connection, and the message appears only if the call returns without an exception.
    NumerazioneFornitori(amb_.Connessione(), false);
    MessaggioAttenzione("Sistemata la numerazione");
}

void TFCassettoFornitori::SenzaBuchiClick() {
    NumerazioneFornitori(amb_.Connessione(), true);
    MessaggioAttenzione("Sistemata la numerazione");
}

void TFCassettoFornitori::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora

namespace zelvora {
void TFFornitori::UtilityClick() {
    const int k = Chiave();
    // A supplier that has not been stored has no key for the windows below to work with.
    if (k < 1) return;
    if (cbUtility->ItemIndex() == 0) {
        // The customer payments window also serves suppliers once it is given a supplier key. It
        // has no owner, so the unique_ptr frees it after the modal run.
        std::unique_ptr<TFPagamentiCliente> f(zel::ui::CreateForm<TFPagamentiCliente>(nullptr, Ambiente()));
        f->SetID_FOR(k);
        f->ShowModal();
    } else if (cbUtility->ItemIndex() == 1) {
        ApriControlloSchedaContabile(regole_.R.CCON(), zel::TDateTime{}, zel::TDateTime{});
    } else if (cbUtility->ItemIndex() == 2) {
        // The first argument is the customer key; 0 there makes the supplier the subject.
        apriContratti(0, k);
    }
}
}  // namespace zelvora

namespace zelvora {
bool TFFornitori::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaFornitore(k); }
}  // namespace zelvora
