/*
 * Runs the customer card: fills its boxes from one customer record, reads them back into it, and
 * handles the pages for price list, destinations, e-mail, phones, photo and extra discounts. All
 * of this shares the record regole_.R: Riempi copies it to the screen, and SalvaRecord calls
 * Raccogli to copy the screen to it before regole_.Salva stores it. Destination rows change in
 * that record and wait for the save, while price lists, threshold discounts and photo files are
 * changed at once. Several lists use the selected line as an index into the vector they were
 * filled from, so the two are always rebuilt together.
 */
#include "app/records/windows/U_Clienti.h"

#include "app/records/windows/U_ApriListiniCategorie.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjCliente.h"
#include "platform/core/Format.h"
#include "app/records/U_Copiatore.h"
#include "platform/core/Text.h"
#include "platform/os/FileOps.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_Clienti)

#include "app/records/U_Importazioni.h"

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/records/windows/U_ArticoliCliente.h"
#include "app/records/windows/U_ClienteAggiuntivi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/U_CodiciClienti.h"
#include "app/records/windows/U_Contratti.h"
#include "app/records/windows/U_LatoCliente.h"
#include "app/records/U_ModuliCondivisi.h"

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFClienti::Classe), true);

std::string Data(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }
// Blank text and text that TryStrToDate can't read both give nullopt, without a message, so
// callers can't tell the two apart.
TDataNull Data(const std::string& t) {
    zel::TDateTime d;
    if (zel::Trim(t).empty() || !zel::TryStrToDate(zel::Trim(t), d)) return std::nullopt;
    return d;
}
TShell Shell() {
    TShell s;
    // The first argument is dropped; only the second is shown.
    s.Messaggio = [](const std::string&, const std::string& t) { MessaggioAttenzione(t); };
    return s;
}
// Zero becomes an empty text, so a customer without an amount shows a blank box.
std::string Importo(zel::Currency c) { return c == zel::Currency() ? std::string() : zel::FormatCurr("0.00", c); }
}  // namespace

const TWindowClass& TFClienti::Classe() {
    using T = TFClienti;
    // The table is built on the first call and kept. The names are plain text to the compiler, so
    // one that no longer agrees with the form layout isn't caught at build time.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFClienti", zel::forms::U_Clienti, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("TastoSu", &T::TastoSu).On("PuoChiudere", &T::PuoChiudere)
            .On("GruppoCambiato", &T::GruppoCambiato).On("PivaUscita", &T::PivaUscita).On("RagUscita", &T::RagUscita)
            .On("NumesUscita", &T::NumesUscita).On("PaginaClick", &T::PaginaClick)
            .On("NuovaDestinazione", &T::NuovaDestinazione).On("EmailDoppioClick", &T::EmailDoppioClick)
            .On("CreaListinoClick", &T::CreaListinoClick).On("CancellaListinoClick", &T::CancellaListinoClick)
            .On("TuttiArticoliClick", &T::TuttiArticoliClick).On("ListiniCategorieClick", &T::ListiniCategorieClick).On("RigaListinoClick", &T::RigaListinoClick)
            .On("PrezzoListinoUscita", &T::PrezzoListinoUscita)
            .On("CodiciClick", &T::CodiciClick).On("ApriFotoClick", &T::ApriFotoClick)
            .On("CancellaFotoClick", &T::CancellaFotoClick).On("CopiaFotoClick", &T::CopiaFotoClick)
            .On("IncollaFotoClick", &T::IncollaFotoClick).On("UtilityClick", &T::UtilityClick).On("UnoAMoltiClick", &T::UnoAMoltiClick)
            .On("AggiungiEmailClick", &T::AggiungiEmailClick).On("AggiungiTelefonoClick", &T::AggiungiTelefonoClick)
            .On("RigaDestinazioneClick", &T::RigaDestinazioneClick).On("ModificaDestinazione", &T::ModificaDestinazione)
            .On("EliminaDestinazione", &T::EliminaDestinazione).On("RigaEmailClick", &T::RigaEmailClick)
            .On("ModificaEmailClick", &T::ModificaEmailClick).On("EliminaEmailClick", &T::EliminaEmailClick)
            .On("RigaTelefonoClick", &T::RigaTelefonoClick).On("ModificaTelefonoClick", &T::ModificaTelefonoClick)
            .On("EliminaTelefonoClick", &T::EliminaTelefonoClick).On("AltriScontiClick", &T::AltriScontiClick)
            .On("AggiungiScontoClick", &T::AggiungiScontoClick).On("ArticoliAcquistatiClick", &T::ArticoliAcquistatiClick).On("EliminaScontoClick", &T::EliminaScontoClick);
        c.Component("cbGruppo", &T::cbGruppo).Component("NAZIONE", &T::NAZIONE).Component("CodiceCliente", &T::CodiceCliente)
            .Component("RAG", &T::RAG).Component("INDI", &T::INDI).Component("LOCALITA", &T::LOCALITA)
            .Component("CAP", &T::CAP).Component("PROV", &T::PROV).Component("CFIS", &T::CFIS).Component("PIVA", &T::PIVA)
            .Component("SCONTO", &T::SCONTO).Component("MAFAT", &T::MAFAT).Component("CODC", &T::CODC)
            .Component("DATES", &T::DATES).Component("NUMES", &T::NUMES).Component("PROTES", &T::PROTES)
            .Component("ESENZIONE_DATA", &T::ESENZIONE_DATA).Component("ESENZIONE_PROTOCOLLO", &T::ESENZIONE_PROTOCOLLO)
            .Component("PW_EMAIL", &T::PW_EMAIL).Component("DestRag", &T::DestRag).Component("DestSdi", &T::DestSdi)
            .Component("RAGGB", &T::RAGGB).Component("ALARM", &T::ALARM).Component("ALARMPN", &T::ALARMPN)
            .Component("MEMORAN", &T::MEMORAN).Component("lbEmail", &T::lbEmail).Component("lbTelefoni", &T::lbTelefoni)
            .Component("lbDestinazioni", &T::lbDestinazioni).Component("Pagine", &T::Pagine)
            .Component("sbAggiuntivi", &T::sbAggiuntivi).Component("imgFoto", &T::imgFoto)
            .Component("lbListino", &T::lbListino).Component("edRS", &T::edRS).Component("edPrezzo", &T::edPrezzo)
            .Component("edIvato", &T::edIvato).Component("btnCreaListino", &T::btnCreaListino)
            .Component("btnCancellaListino", &T::btnCancellaListino).Component("btnTuttiArticoli", &T::btnTuttiArticoli).Component("btnListiniCategorie", &T::btnListiniCategorie)
            .Component("edFotoFile", &T::edFotoFile).Component("cbUtility", &T::cbUtility)
            .Component("edEmail", &T::edEmail).Component("edEmailDes", &T::edEmailDes).Component("edTelTipo", &T::edTelTipo)
            .Component("edTelNum", &T::edTelNum).Component("CHAR1", &T::CHAR1).Component("CHAR2", &T::CHAR2)
            .Component("CHAR3", &T::CHAR3).Component("NUMERIC1", &T::NUMERIC1).Component("DATA1", &T::DATA1)
            .Component("DATA2", &T::DATA2).Component("LOGIC1", &T::LOGIC1).Component("LOGIC2", &T::LOGIC2)
            .Component("MEM1", &T::MEM1).Component("MEM2", &T::MEM2).Component("LkIva", &T::LkIva)
            .Component("LkValuta", &T::LkValuta).Component("LkPagamento", &T::LkPagamento)
            .Component("LkPagamento30", &T::LkPagamento30).Component("LkListino", &T::LkListino)
            .Component("LkListino2", &T::LkListino2).Component("BANCA", &T::BANCA)
            .Component("AGENTE", &T::AGENTE).Component("VETTORE", &T::VETTORE)
            .Component("DestIndi", &T::DestIndi).Component("DestLocalita", &T::DestLocalita)
            .Component("DestCap", &T::DestCap).Component("DestProv", &T::DestProv)
            .Component("DestNazione", &T::DestNazione).Component("DestCup", &T::DestCup)
            .Component("DestCig", &T::DestCig).Component("DestNumDoc", &T::DestNumDoc)
            .Component("DestDataDoc", &T::DestDataDoc).Component("DestCodCoop", &T::DestCodCoop)
            .Component("DestCodCliente", &T::DestCodCliente).Component("DestCodSocio", &T::DestCodSocio)
            .Component("DestTipoOrdine", &T::DestTipoOrdine).Component("pnlSconti", &T::pnlSconti)
            .Component("lbSconti", &T::lbSconti).Component("edScontoSoglia", &T::edScontoSoglia)
            .Component("edSoglia", &T::edSoglia).Component("imgSemaforo", &T::imgSemaforo);
        return c;
    }();
    return c;
}

TFClienti::TFClienti(TComponent* AOwner, const TAmbienteRecord& amb) : TSchedaBase(AOwner, amb), regole_(amb) {
    (void)registrata;
    // This has to come before the rest of the constructor: it sets the component pointers that the
    // lists, lookups and helper objects below are built on.
    LoadForm(*this, Classe());
    Pagine->SetActivePageIndex(0);
    // UtilityClick goes by position: 0 to 2 are these three and 3 is the contracts entry. The
    // optional entry is added last, so the others keep their numbers whether it's there or not.
    for (const char* v : {"Articoli venduti", "Pagamenti cliente", "Scheda contabile"}) cbUtility->Items().Add(v);
    if (ContrattiAttivi()) cbUtility->Items().Add("Contratti");
    cbUtility->SetItemIndex(0);
    EtichetteAggiuntive();
    gruppi_ = GruppiClienti(amb.Connessione());
    // Line i of the box is gruppi_[i]; GruppoCambiato relies on that, so neither may be sorted or
    // filtered alone.
    for (const TGruppoConto& g : gruppi_) cbGruppo->Items().Add(g.CCO + " - " + g.DES);
    ElencoNazioni(*NAZIONE);
    aggiuntivi_ = std::make_unique<TAggiuntiviScheda>(this, sbAggiuntivi, amb.Connessione(), "CCC_AGG", "ID_CCC_AGG", "ID_CLI");
    // The e-mail and phone helpers are given the record's own lists, both the rows and the removed
    // ones. Mostra assigns a new value to regole_.R instead of making another object, so these
    // members stay where they are when the customer changes.
    email_ = std::make_unique<TEmailScheda>(lbEmail, edEmail, edEmailDes, regole_.R.FEMAIL, regole_.R.EmailTolte, "C");
    telefoni_ = std::make_unique<TTelefoniScheda>(lbTelefoni, edTelTipo, edTelNum, regole_.R.FTELEFONI,
                                                  regole_.R.TelefoniTolti, "C");
    TSQLConnection& dati = amb.Connessione();
    lkIva_ = std::make_unique<TLookupScheda>(LkIva, dati, TElenco::Iva);
    lkValuta_ = std::make_unique<TLookupScheda>(LkValuta, dati, TElenco::Valute);
    lkPagamento_ = std::make_unique<TLookupScheda>(LkPagamento, dati, TElenco::Pagamenti);
    lkPagamento30_ = std::make_unique<TLookupScheda>(LkPagamento30, dati, TElenco::Pagamenti);
    lkListino_ = std::make_unique<TLookupScheda>(LkListino, dati, TElenco::Listini);
    lkListino2_ = std::make_unique<TLookupScheda>(LkListino2, dati, TElenco::Listini);
    for (TLookupScheda* l : {lkIva_.get(), lkValuta_.get(), lkPagamento_.get(), lkPagamento30_.get(), lkListino_.get(),
                             lkListino2_.get()})
        SeguiElenco(l);
    popBanca_ = PopupBanca(BANCA, amb);
    popAgente_ = PopupAgente(AGENTE, amb);
    popVettore_ = PopupVettore(VETTORE, amb);
    for (TPopupScheda* p : {popBanca_.get(), popAgente_.get(), popVettore_.get()}) SeguiPopup(p);
    lkIva_->ConsentiNuovo(NuovaAliquotaIva);
    lkPagamento_->ConsentiNuovo(NuovoPagamento);
    lkValuta_->ConsentiNuovo(NuovaValuta);
    lkPagamento30_->ConsentiNuovo(NuovoPagamento);
    // The price-list page follows the list picked.
    lkListino_->OnScelta = [this](int k) {
        // The key goes into the record first, because CaricaListino reads the price list from
        // there and not from the lookup.
        regole_.R.SetID_LISTINO(k);
        CaricaListino();
    };
    Prepara("CCC", "ID_CLI");
    ImportaDalNavigatore(static_cast<int>(TTipoImportazione::Clienti));
    TabellaDalNavigatore(false);
    ImmagineDalNavigatore("CCC");
    StampaDalNavigatore("23", "Report clienti", "ID_CLI");
    // The customer options, one at a time; the window frees itself on close.
    NAV->cassetto->OnClick = [](TObject*) {
        // The window is created by its class name, and nothing happens when none comes back.
        if (TForm* f = CreaFinestraUnaVolta("TFCassettoClienti")) f->Show();
    };
}

// The text is built from the account code in the record and the group list, so it has to be called
// again after the code changes.
void TFClienti::Testata() { CodiceCliente->SetText(TestataCliente(regole_.R.CCON(), gruppi_)); }

// Copies the record to the screen, so regole_.R must already hold the customer to show. riempie_
// stays true for the whole fill: GruppoCambiato returns at once while it's set, so choosing the
// group here can't write back to the record or recalculate the account code.
void TFClienti::Riempi() {
    riempie_ = true;
    const rCCC& r = regole_.R;
    RAG->SetText(r.RAG());
    INDI->SetText(r.INDI());
    LOCALITA->SetText(r.LOCALITA());
    CAP->SetText(r.CAP());
    PROV->SetText(r.PROV());
    NAZIONE->SetText(r.NAZIONE());
    CFIS->SetText(r.CFIS());
    PIVA->SetText(r.PIVA());
    SCONTO->SetText(r.SCONTO());
    MAFAT->SetText(Importo(r.MAFAT()));
    CODC->SetText(r.CODC());
    DATES->SetText(Data(r.DATES()));
    NUMES->SetText(r.NUMES());
    // A protocol of 0 means there is none and leaves the box empty.
    PROTES->SetText(r.PROTES() ? std::to_string(r.PROTES()) : "");
    ESENZIONE_DATA->SetText(Data(r.ESENZIONE_DATA()));
    ESENZIONE_PROTOCOLLO->SetText(r.ESENZIONE_PROTOCOLLO());
    PW_EMAIL->SetText(r.PW_EMAIL());
    // The record keeps flags as numbers: 1 ticks the box and anything else leaves it unticked.
    // Raccogli writes back 1 or 0.
    RAGGB->SetChecked(r.RAGGB() == 1);
    ALARM->SetChecked(r.ALARM() == 1);
    ALARMPN->SetChecked(r.ALARMPN() == 1);
    MEMORAN->SetText(r.MEMORAN());
    CHAR1->SetText(r.CHAR1());
    CHAR2->SetText(r.CHAR2());
    CHAR3->SetText(r.CHAR3());
    NUMERIC1->SetText(Importo(r.NUMERIC1()));
    DATA1->SetText(Data(r.DATA1()));
    DATA2->SetText(Data(r.DATA2()));
    LOGIC1->SetChecked(r.LOGIC1() == 1);
    LOGIC2->SetChecked(r.LOGIC2() == 1);
    MEM1->SetText(r.MEM1());
    MEM2->SetText(r.MEM2());
    cbGruppo->SetItemIndex(IndiceGruppo(gruppi_, r.CodiceConto(), r.CCON()));
    Testata();
    lkIva_->Mostra(r.ID_IVA());
    lkValuta_->Mostra(r.ID_VAL());
    lkPagamento_->Mostra(r.ID_PAG());
    lkPagamento30_->Mostra(r.ID_PAG30());
    lkListino_->Mostra(r.ID_LISTINO());
    lkListino2_->Mostra(r.ID_LISTINO2());
    popBanca_->Mostra(r.ID_BAN());
    popAgente_->Mostra(r.ID_AGE());
    popVettore_->Mostra(r.ID_SPE());
    email_->Mostra();
    telefoni_->Mostra();
    MostraDestinazioni();
    // An empty destination blanks the boxes, so nothing typed for the previous customer can be
    // added to this one by mistake.
    CaselleDestinazione(rDESTINAS{});
    aggiuntivi_->Mostra(r.ID_CLI());
    // Cleared before the file is looked for, so a customer with no photo, or one whose file is
    // missing, doesn't keep the picture of the customer shown before.
    imgFoto->Picture().Clear();
    edFotoFile->SetText(r.FOTO());
    if (!r.FOTO().empty() && !CartellaImmagini().empty()) {
        try {
            const std::filesystem::path f = zel::os::SafeJoin(CartellaImmagini(), r.FOTO());
            if (std::filesystem::exists(f)) imgFoto->Picture().LoadFromFile(f.string());
        } catch (const std::exception&) {
            // A name outside the image folder or an unreadable picture shows no photo.
        }
    }
    // Reads ID_LISTINO and ID_CLI from the record, so the price page matches the customer just
    // shown.
    CaricaListino();
    riempie_ = false;
}

// Copies the boxes into the record. The two amounts and the discount are checked before the first
// setter runs, so a false result leaves the record as it was and the user can correct the box.
bool TFClienti::Raccogli() {
    rCCC& r = regole_.R;
    zel::Currency mafat, numeric1;
    if (!ImportoDaCasella(*MAFAT, mafat) || !ImportoDaCasella(*NUMERIC1, numeric1)) return false;
    // The parsed discount is only tested; what gets stored is the text as typed. The next check is
    // separate, because a discount can be well formed and still be refused for its length.
    if (!LeggiScontoComposto(SCONTO->Text())) {
        NumeroNonValido(SCONTO->Text(), SCONTO);
        return false;
    }
    if (const std::string errore = ErroreLunghezzaSconto(SCONTO->Text()); !errore.empty()) {
        MessaggioAttenzione(errore);
        if (SCONTO->CanFocus()) SCONTO->SetFocus();
        return false;
    }
    r.SetRAG(RAG->Text());
    r.SetINDI(INDI->Text());
    r.SetLOCALITA(LOCALITA->Text());
    r.SetCAP(CAP->Text());
    r.SetPROV(PROV->Text());
    r.SetNAZIONE(NAZIONE->Text());
    r.SetCFIS(CFIS->Text());
    r.SetPIVA(PIVA->Text());
    r.SetSCONTO(SCONTO->Text());
    r.SetMAFAT(mafat);
    r.SetCODC(CODC->Text());
    r.SetDATES(Data(DATES->Text()));
    // PROTES isn't read from its box: the record already holds the number, and NumesUscita redraws
    // the box from it.
    r.SetNUMES(NUMES->Text());
    r.SetESENZIONE_DATA(Data(ESENZIONE_DATA->Text()));
    r.SetESENZIONE_PROTOCOLLO(ESENZIONE_PROTOCOLLO->Text());
    r.SetPW_EMAIL(PW_EMAIL->Text());
    r.SetRAGGB(RAGGB->Checked() ? 1 : 0);
    r.SetALARM(ALARM->Checked() ? 1 : 0);
    r.SetALARMPN(ALARMPN->Checked() ? 1 : 0);
    r.SetMEMORAN(MEMORAN->Text());
    r.SetCHAR1(CHAR1->Text());
    r.SetCHAR2(CHAR2->Text());
    r.SetCHAR3(CHAR3->Text());
    r.SetNUMERIC1(numeric1);
    r.SetDATA1(Data(DATA1->Text()));
    r.SetDATA2(Data(DATA2->Text()));
    r.SetLOGIC1(LOGIC1->Checked() ? 1 : 0);
    r.SetLOGIC2(LOGIC2->Checked() ? 1 : 0);
    r.SetMEM1(MEM1->Text());
    r.SetMEM2(MEM2->Text());
    // These four lookups are confirmed before their keys are read below, so the order of the two
    // steps matters.
    for (TLookupScheda* l : {lkIva_.get(), lkValuta_.get(), lkPagamento_.get(), lkPagamento30_.get()}) l->Conferma();
    r.SetID_IVA(lkIva_->Chiave());
    r.SetID_VAL(lkValuta_->Chiave());
    r.SetID_PAG(lkPagamento_->Chiave());
    r.SetID_PAG30(lkPagamento30_->Chiave());
    r.SetID_LISTINO(lkListino_->Chiave());
    r.SetID_LISTINO2(lkListino2_->Chiave());
    r.SetID_BAN(popBanca_->Chiave());
    r.SetID_AGE(popAgente_->Chiave());
    r.SetID_SPE(popVettore_->Chiave());
    return true;
}

// Shows customer k, or an empty card when k is 0 or less, in which case the record is reset
// instead of loaded. Either way what was in regole_.R is replaced, so callers that might be in the
// middle of an edit check for stBrowse first. The discounts are read again only while their panel
// is open; AltriScontiClick reads them when it opens it.
void TFClienti::Mostra(int k) {
    if (k > 0)
        regole_.Apri(k);
    else
        regole_.R = rCCC{};
    Riempi();
    MostraSemaforo(k);
    if (pnlSconti->Visible()) MostraSconti();
}

void TFClienti::MostraSemaforo(int k) { semaforo_ = MostraSemaforoCliente(Ambiente(), k, *imgSemaforo); }

// Refills sconti_ and the list together, so the line number can serve as an index in
// EliminaScontoClick. A customer not stored yet has no key and gets an empty vector without a
// query. A row with SCONTO 10 and a threshold of 0 reads "10  oltre " with nothing after it,
// because Importo blanks a zero.
void TFClienti::MostraSconti() {
    lbSconti->Items().Clear();
    sconti_ = regole_.R.ID_CLI() > 0 ? ScontiSoglia(Ambiente().Connessione(), regole_.R.ID_CLI()) : std::vector<TScontoSoglia>{};
    for (const TScontoSoglia& r : sconti_) lbSconti->Items().Add(r.SCONTO + "  oltre " + Importo(r.SOGLIA));
}

void TFClienti::AltriScontiClick() {
    pnlSconti->SetVisible(!pnlSconti->Visible());
    if (pnlSconti->Visible()) MostraSconti();
}

void TFClienti::AggiungiScontoClick() {
    if (!InModifica()) return;
    // The discount row is tied to ID_CLI, which a new customer doesn't have until it's saved.
    if (regole_.R.ID_CLI() < 1) {
        MessaggioAttenzione("Salvare il cliente prima di dargli altri sconti");
        return;
    }
    zel::Currency soglia;
    if (!ImportoDaCasella(*edSoglia, soglia)) return;
    try {
        // This goes to the database at once instead of waiting for SalvaRecord. The boxes are
        // cleared only after it succeeds, so a refused discount can be corrected without typing it
        // again.
        AggiungiScontoSoglia(Ambiente().Connessione(), regole_.R.ID_CLI(), edScontoSoglia->Text(), soglia);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    edScontoSoglia->SetText("");
    edSoglia->SetText("");
    MostraSconti();
}

void TFClienti::EliminaScontoClick() {
    const int i = lbSconti->ItemIndex();
    // ItemIndex is -1 when no line is selected, so the range check has to come before sconti_ is
    // indexed.
    if (!InModifica() || i < 0 || i >= static_cast<int>(sconti_.size())) return;
    try {
        CancellaScontoSoglia(Ambiente().Connessione(), regole_.R.ID_CLI(), sconti_[static_cast<std::size_t>(i)].ID_CCC_SCONTI);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    MostraSconti();
}

void TFClienti::NuovoRecord() {
    regole_.Nuovo();
    Riempi();
    Focalizza(RAG);
}

// Returns -1 when the save was refused, so that the card can stay in its edit state; the errors
// caught here have by then been shown to the user. Raccogli comes first because the group test and
// the save both work on the record, not on the boxes.
int TFClienti::SalvaRecord(bool inserimento) {
    if (!Raccogli()) return -1;
    try {
        // A trial run for a new customer: the account code is worked out with the number 1 and
        // thrown away, just to learn whether the chosen group can give a code. ECodiceConto then
        // stops the save before anything is written.
        if (inserimento && regole_.R.ID_CLI() < 1) CalcolaCCON(regole_.R.CodiceConto(), 1);
    } catch (const ECodiceConto& e) {
        MessaggioAttenzione(e.what());
        return -1;
    }
    try {
        // The user-defined columns are saved by the callback, which gets the transaction and the
        // customer's id. They can't be saved earlier for a new customer, whose id isn't known
        // before the insert, and using the same transaction keeps the two writes together.
        const int k = regole_.Salva(inserimento, [&](zel::db::Transaction& tr, int id) { aggiuntivi_->Salva(tr, id); });
        // The discount panel is closed only after a successful save; after a failure it stays as
        // the user left it.
        if (k >= 0) pnlSconti->SetVisible(false);
        return k;
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return -1;
    }
}

std::string TFClienti::DomandaCancella() { return "Cancellare il cliente: " + zel::Trim(RAG->Text()) + " ?"; }
void TFClienti::CancellaRecord(int k) { regole_.Cancella(k); }

// Puts the chosen group's code in the record. A stored customer has its full account code
// recalculated at once; a new one only takes the group, and SalvaRecord tests it later. If the
// calculation fails the message is shown and the heading is still redrawn from what the record
// holds.
void TFClienti::GruppoCambiato() {
    if (riempie_) return;
    const int i = cbGruppo->ItemIndex();
    if (i < 0 || i >= static_cast<int>(gruppi_.size())) return;
    regole_.R.SetCodiceConto(gruppi_[static_cast<std::size_t>(i)].CCO);
    if (regole_.R.ID_CLI() > 0) {
        try {
            regole_.R.CalcolaCCON();
        } catch (const ECodiceConto& e) {
            MessaggioAttenzione(e.what());
        }
    }
    Testata();
}

void TFClienti::PivaUscita() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    // The box takes back whatever the check returns, which may differ from the text typed. The
    // record isn't touched here; Raccogli picks up the new text at the save.
    const std::string n = ControllaPartitaIva(PIVA->Text(), [](const std::string&, const std::string& t) { MessaggioAttenzione(t); });
    PIVA->SetText(n);
}

// Only a warning: the name stays in the box and the save isn't blocked, so two customers may share
// one. A result of 0 means no match.
void TFClienti::RagUscita() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    if (const int n = ClienteStessoNome(Ambiente().Connessione(), RAG->Text(), regole_.R.ID_CLI()); n > 0)
        MessaggioAttenzione("Esista gia un cliente con la stessa ragione sociale, alla posizione " + std::to_string(n));
}

// The rule works on the record, so the date and number are copied into it first. Afterwards all
// three boxes are redrawn, because the rule may have changed the date or the number and set a
// protocol.
void TFClienti::NumesUscita() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    regole_.R.SetDATES(Data(DATES->Text()));
    regole_.R.SetNUMES(NUMES->Text());
    regole_.UscitaNumeroEsenzione();
    DATES->SetText(Data(regole_.R.DATES()));
    NUMES->SetText(regole_.R.NUMES());
    PROTES->SetText(regole_.R.PROTES() ? std::to_string(regole_.R.PROTES()) : "");
}

void TFClienti::PaginaClick(TObject* Sender) {
    // The page number is the Tag of the control that was clicked, so each page button must carry
    // the index of its page.
    if (auto* c = dynamic_cast<TComponent*>(Sender)) Pagine->SetActivePageIndex(static_cast<int>(c->Tag()));
}

// ---------------------------------------------------------------- price list page

namespace {
// Unlike Importo, this neither applies the 0.00 format nor blanks a zero: it takes the amount's
// own text and puts a comma in place of the point, so a text of 1.25 becomes 1,25.
std::string Prezzo(zel::Currency c) { return zel::StringReplace(c.ToString(), ".", ",", 1); }
}  // namespace

// Fills the price page only when the customer is stored, has a price list and ListinoDiCliente
// accepts that list. Otherwise the page is left empty and the buttons that delete the list or add
// articles to it are hidden. The vector and the list box are cleared before the test, so rows of
// the previous list never stay on screen.
void TFClienti::CaricaListino() {
    listino_.clear();
    lbListino->Items().Clear();
    const int lis = regole_.R.ID_LISTINO();
    const bool proprio = regole_.R.ID_CLI() > 0 && lis > 0 && ListinoDiCliente(Ambiente().Connessione(), lis);
    btnCancellaListino->SetVisible(proprio);
    btnTuttiArticoli->SetVisible(proprio);
    if (!proprio) return;
    listino_ = RigheListinoCliente(Ambiente().Connessione(), lis);
    // Line i shows listino_[i], which the click and price handlers depend on. The letter is S when
    // RICARICO is 1 and R for any other value.
    for (const TRigaListinoCliente& r : listino_)
        lbListino->Items().Add(r.CODA + "  " + r.DES + "  " + (r.Prezzi.RICARICO == 1 ? "S " : "R ") +
                               Prezzo(r.Prezzi.RS) + "  " + Prezzo(r.Prezzi.PREZZO) + "  " + Prezzo(r.Prezzi.PREZZO_IVATO));
}

void TFClienti::CreaListinoClick() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    // The price list is created under the customer's key, so a customer not saved yet is turned
    // away.
    if (regole_.R.ID_CLI() < 1) {
        MessaggioAttenzione("Salvare il cliente prima di creargli un listino");
        return;
    }
    try {
        regole_.R.SetID_LISTINO(CreaListinoCliente(Ambiente().Connessione(), regole_.R.ID_CLI(), zel::Trim(RAG->Text())));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The lookup was filled before this list existed, so it must be reloaded before it can show
    // the new key. CaricaListino comes last because it reads the key set in the record above.
    lkListino_->Ricarica();
    lkListino_->Mostra(regole_.R.ID_LISTINO());
    CaricaListino();
}

void TFClienti::CancellaListinoClick() {
    if (regole_.R.ID_CLI() < 1 || !ConfermaScheda("Cancellare il listino del cliente ?")) return;
    CancellaListinoCliente(Ambiente().Connessione(), regole_.R.ID_CLI(), ListinoPredefinito(Ambiente().Connessione()));
    const int id = regole_.R.ID_CLI();
    // In browse the whole card can simply be read again. During an edit that would lose what the
    // user has typed, so the customer is loaded into a separate record and only its two price-list
    // keys are copied over. Both lookups are reloaded before they show their key, since the
    // deleted list may still be among their entries.
    if (frmStato() == stBrowse) {
        Mostra(id);
    } else {
        rCCC letto;
        letto.Carica(Ambiente(), id);
        regole_.R.SetID_LISTINO(letto.ID_LISTINO());
        regole_.R.SetID_LISTINO2(letto.ID_LISTINO2());
        lkListino_->Ricarica();
        lkListino_->Mostra(letto.ID_LISTINO());
        lkListino2_->Ricarica();
        lkListino2_->Mostra(letto.ID_LISTINO2());
        CaricaListino();
    }
}

void TFClienti::TuttiArticoliClick() {
    // CaricaListino shows this button only for a customer's own list, so ID_LISTINO is expected to
    // be one here. The page is then read again to show the added articles.
    AggiungiTuttiArticoli(Ambiente().Connessione(), regole_.R.ID_LISTINO());
    CaricaListino();
}

void TFClienti::ListiniCategorieClick() {
    const int k = Chiave();
    if (k < 1) return;
    zel::ui::TForm* f = CreaFinestraUnaVolta("TFLIstiniCategorie");
    auto* c = dynamic_cast<IFinestraListiniCategorie*>(f);
    // The cast gives null both when no window was created and when the one created lacks this
    // interface, so the one test covers both cases.
    if (!c) {
        MessaggioAttenzione("FLIstiniCategorie non registrata");
        return;
    }
    // The card may be closed before the run: the open card is looked up then.
    c->ApriDaClienti(k, [] {
        if (auto* card = dynamic_cast<TFClienti*>(IstanzaFinestra("TFClienti"))) card->CaricaListino();
    });
    f->Show();
}

// Shows the three prices of the selected article. PrezzoListinoUscita calls it too, to redraw all
// three boxes after one of them has changed.
void TFClienti::RigaListinoClick() {
    const int i = lbListino->ItemIndex();
    if (i < 0 || i >= static_cast<int>(listino_.size())) return;
    const TPrezziListino& p = listino_[static_cast<std::size_t>(i)].Prezzi;
    edRS->SetText(Prezzo(p.RS));
    edPrezzo->SetText(Prezzo(p.PREZZO));
    edIvato->SetText(Prezzo(p.PREZZO_IVATO));
}

// Runs when one of the three price boxes is left. The box that was left decides which function
// recalculates the prices: edRS, edPrezzo, or otherwise the price with tax. The work is done on
// the copy p, so listino_ keeps the old prices until the save has gone through. An empty box or an
// amount that can't be read changes nothing.
void TFClienti::PrezzoListinoUscita(TObject* Sender) {
    const int i = lbListino->ItemIndex();
    if (i < 0 || i >= static_cast<int>(listino_.size())) return;
    auto* e = dynamic_cast<TEdit*>(Sender);
    zel::Currency v;
    if (!e || zel::Trim(e->Text()).empty() || !ImportoDaCasella(*e, v)) return;
    TRigaListinoCliente& r = listino_[static_cast<std::size_t>(i)];
    TPrezziListino p = r.Prezzi;
    if (e == edRS) PrezzoDaRicarico(p, v);
    else if (e == edPrezzo) PrezzoDaPrezzo(p, v);
    else PrezzoDaIvato(p, v);
    // Just moving through the boxes gives the same three values back, and then nothing is written
    // to the database.
    if (p.PREZZO == r.Prezzi.PREZZO && p.RS == r.Prezzi.RS && p.PREZZO_IVATO == r.Prezzi.PREZZO_IVATO) return;
    SalvaPrezzoListino(Ambiente().Connessione(), r.ID_LAAA, p.LISTINO);
    // Updated only after the save, so if that throws, the row in memory still matches what is
    // stored.
    r.Prezzi = p;
    RigaListinoClick();
}

// Lines follow the order of FDESTINAS, and the destination handlers use the line number as its
// index. Clearing the list also loses the selection.
void TFClienti::MostraDestinazioni() {
    lbDestinazioni->Items().Clear();
    for (const rDESTINAS& d : regole_.R.FDESTINAS)
        lbDestinazioni->Items().Add(d.RAG() + " - " + d.INDI() + " " + d.LOCALITA() +
                                    (d.CODICE_UNIVOCO_UFFICIO().empty() ? "" : "  SDI " + d.CODICE_UNIVOCO_UFFICIO()));
}

void TFClienti::CaselleDestinazione(const rDESTINAS& d) {
    DestRag->SetText(d.RAG());
    DestIndi->SetText(d.INDI());
    DestLocalita->SetText(d.LOCALITA());
    DestCap->SetText(d.CAP());
    DestProv->SetText(d.PROV());
    DestNazione->SetText(d.NAZIONE());
    DestSdi->SetText(d.CODICE_UNIVOCO_UFFICIO());
    DestCup->SetText(d.CUP());
    DestCig->SetText(d.CIG());
    // The box offers the values 0 to 2, and a stored value outside them selects nothing. A 5, for
    // example, shows as -1 and DaCaselleDestinazione reads it back as 0.
    DestTipoOrdine->SetItemIndex(d.TIPO_ORDINE() >= 0 && d.TIPO_ORDINE() <= 2 ? d.TIPO_ORDINE() : -1);
    DestNumDoc->SetText(d.NUMDOC());
    DestDataDoc->SetText(Data(d.DATADOC()));
    DestCodCoop->SetText(d.COD_COOP());
    DestCodCliente->SetText(d.COD_CLIENTE());
    DestCodSocio->SetText(d.COD_SOCIO());
}

// Copies the boxes into d, trimmed, with the province and the recipient code in capitals. The
// row's keys ID_DES and ID_CLI have no box and aren't touched, which is what lets
// ModificaDestinazione change a stored destination in place without it turning into a new one.
void TFClienti::DaCaselleDestinazione(rDESTINAS& d) {
    d.SetRAG(zel::Trim(DestRag->Text()));
    d.SetINDI(zel::Trim(DestIndi->Text()));
    d.SetLOCALITA(zel::Trim(DestLocalita->Text()));
    d.SetCAP(zel::Trim(DestCap->Text()));
    d.SetPROV(zel::UpperCase(zel::Trim(DestProv->Text())));
    d.SetNAZIONE(zel::Trim(DestNazione->Text()));
    d.SetCODICE_UNIVOCO_UFFICIO(zel::UpperCase(zel::Trim(DestSdi->Text())));
    d.SetCUP(zel::Trim(DestCup->Text()));
    d.SetCIG(zel::Trim(DestCig->Text()));
    // With nothing selected ItemIndex is -1, and max turns that into 0.
    d.SetTIPO_ORDINE(std::max(0, DestTipoOrdine->ItemIndex()));
    d.SetNUMDOC(zel::Trim(DestNumDoc->Text()));
    d.SetDATADOC(Data(DestDataDoc->Text()));
    d.SetCOD_COOP(zel::Trim(DestCodCoop->Text()));
    d.SetCOD_CLIENTE(zel::Trim(DestCodCliente->Text()));
    d.SetCOD_SOCIO(zel::Trim(DestCodSocio->Text()));
}

void TFClienti::NuovaDestinazione() {
    if (!InModifica()) return;
    // The customer's name is needed because it's the fallback for the destination's; without it
    // the cursor goes to that box and nothing is added.
    if (zel::Trim(RAG->Text()).empty()) {
        Focalizza(RAG);
        return;
    }
    rDESTINAS d;
    DaCaselleDestinazione(d);
    if (d.RAG().empty()) d.SetRAG(zel::Trim(RAG->Text()));
    // The code typed is kept as typed (a public office's has 6 characters); without
    // one, a 7-character recipient code is inherited: the destination the user was on,
    // else the last one, else the customer's stored destinations.
    auto& righe = regole_.R.FDESTINAS;
    if (d.CODICE_UNIVOCO_UFFICIO().empty()) {
        std::string sdi;
        const int i = lbDestinazioni->ItemIndex();
        if (i >= 0 && i < static_cast<int>(righe.size())) sdi = righe[static_cast<std::size_t>(i)].CODICE_UNIVOCO_UFFICIO();
        if (sdi.empty() && !righe.empty()) sdi = righe.back().CODICE_UNIVOCO_UFFICIO();
        d.SetCODICE_UNIVOCO_UFFICIO(CodiceSdiNuovaDestinazione(Ambiente().Connessione(), regole_.R.ID_CLI(), sdi));
    }
    d.SetID_CLI(regole_.R.ID_CLI());
    d.SetP(0);
    // The row is added to the record only; it reaches the database when the card is saved.
    righe.push_back(d);
    MostraDestinazioni();
    CaselleDestinazione(rDESTINAS{});
}

void TFClienti::RigaDestinazioneClick() {
    const int i = lbDestinazioni->ItemIndex();
    if (i < 0 || i >= static_cast<int>(regole_.R.FDESTINAS.size())) return;
    CaselleDestinazione(regole_.R.FDESTINAS[static_cast<std::size_t>(i)]);
}

void TFClienti::ModificaDestinazione() {
    const int i = lbDestinazioni->ItemIndex();
    if (!InModifica() || i < 0 || i >= static_cast<int>(regole_.R.FDESTINAS.size())) return;
    // A change needs a name of its own, unlike a new destination, which takes the customer's when
    // the box is empty.
    if (zel::Trim(DestRag->Text()).empty()) {
        MessaggioAttenzione("Inserire la ragione sociale della destinazione");
        return;
    }
    DaCaselleDestinazione(regole_.R.FDESTINAS[static_cast<std::size_t>(i)]);
    MostraDestinazioni();
    // Rebuilding the list dropped the selection; it's put back so that a further change goes to
    // the same destination.
    lbDestinazioni->SetItemIndex(i);
}

void TFClienti::EliminaDestinazione() {
    const int i = lbDestinazioni->ItemIndex();
    auto& righe = regole_.R.FDESTINAS;
    if (!InModifica() || i < 0 || i >= static_cast<int>(righe.size())) return;
    const int idDes = righe[static_cast<std::size_t>(i)].ID_DES();
    // Only a destination already stored, with a key above 0, can be in use elsewhere. One added
    // during this edit still has 0 and skips the query.
    if (idDes > 0 && DestinazioneUsata(Ambiente().Connessione(), idDes)) {
        MessaggioAttenzione("La destinazione " + righe[static_cast<std::size_t>(i)].RAG() +
                            " è usata nei documenti o come destinazione del cliente: non si può eliminare");
        return;
    }
    if (!ConfermaScheda("Eliminare la destinazione " + righe[static_cast<std::size_t>(i)].RAG() + " ?")) return;
    // The stored key is noted for the save before erase drops the row, because afterwards nothing
    // in the record would say that it had existed. A row never stored needs no such note.
    if (righe[static_cast<std::size_t>(i)].ID_DES() > 0) regole_.R.DestinazioniTolte.push_back(righe[static_cast<std::size_t>(i)].ID_DES());
    righe.erase(righe.begin() + i);
    MostraDestinazioni();
    CaselleDestinazione(rDESTINAS{});
}

void TFClienti::EmailDoppioClick() {
    // The list is drawn by email_, but its line number is used here as an index into FEMAIL, so
    // both must keep the same order.
    const int i = lbEmail->ItemIndex();
    if (i < 0 || i >= static_cast<int>(regole_.R.FEMAIL.size())) return;
    InviaMailClient(regole_.R.FEMAIL[static_cast<std::size_t>(i)].EMAIL(), "", "", "", Shell());
}

}  // namespace zelvora

namespace zelvora {
void TFClienti::ContrattiClick() {
    if (Chiave() > 0) apriContratti(Chiave(), 0);
}
}  // namespace zelvora

namespace zelvora {

void TFClienti::CodiciClick() {
    if (zel::ui::TForm* f = CreaFinestraUnaVolta("TFCodiciClienti")) f->Show();
}

void TFClienti::ApriFotoClick() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    if (regole_.R.ID_CLI() < 1) {
        MessaggioAttenzione("Salvare il cliente prima di dargli una foto");
        return;
    }
    if (!regole_.R.FOTO().empty() && !ConfermaScheda("sostituire la foto presente?")) return;
    try {
        zel::ui::TOpenDialog d(this);
        d.SetTitle("Apri");
        d.SetFilter("Immagini|*.png;*.gif;*.cur;*.pcx;*.ani;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf");
        d.SetOptions(d.Options() | zel::ui::ofFileMustExist);
        if (!d.Execute()) return;
        // The picture is copied to the image folder at once, while its name waits in the record
        // for the save. The name kept is the one CopiaFotoCliente returns, not the path the user
        // picked, since SafeJoin joins it to the image folder again whenever the photo is shown.
        regole_.R.SetFOTO(CopiaFotoCliente(CartellaImmagini(), regole_.R.ID_CLI(), d.FileName()));
        edFotoFile->SetText(regole_.R.FOTO());
        imgFoto->Picture().LoadFromFile(zel::os::SafeJoin(CartellaImmagini(), regole_.R.FOTO()).string());
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFClienti::CopiaFotoClick() {
    // An empty picture isn't copied, so the clipboard keeps what it had.
    if (!InModifica() || imgFoto->Picture().Empty()) return;
    zel::ui::Clipboard().SetAsPicture(imgFoto->Picture());
}

void TFClienti::IncollaFotoClick() {
    if (!InModifica()) return;
    if (regole_.R.ID_CLI() < 1) {
        MessaggioAttenzione("Salvare il cliente prima di dargli una foto");
        return;
    }
    try {
        // SetFOTO runs only once the pasted picture has been stored, so if that fails the record
        // keeps its old photo name and the user sees the message.
        regole_.R.SetFOTO(IncollaFotoCliente(CartellaImmagini(), regole_.R.ID_CLI(), zel::ui::Clipboard().AsPicture()));
        edFotoFile->SetText(regole_.R.FOTO());
        imgFoto->Picture().LoadFromFile(zel::os::SafeJoin(CartellaImmagini(), regole_.R.FOTO()).string());
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFClienti::CancellaFotoClick() {
    if (frmStato() != stEdit && frmStato() != stInsert) return;
    if (!ConfermaScheda("Cancellare immagine ?")) return;
    // The file goes first and the name is cleared only if that worked, so after a failure the card
    // still points to its photo. The empty name reaches the database with the next save.
    try {
        CancellaFotoCliente(CartellaImmagini(), regole_.R.FOTO());
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    regole_.R.SetFOTO("");
    edFotoFile->SetText("");
    imgFoto->Picture().Clear();
}

}  // namespace zelvora

namespace zelvora {

void TFClienti::ArticoliAcquistatiClick() {
    const int k = Chiave();
    if (k < 1) return;
    std::unique_ptr<TFClientiArticoli> f(zel::ui::CreateForm<TFClientiArticoli>(nullptr, Ambiente()));
    f->SetID_CLI(k, regole_.R.RAG());
    // The card is read again only when the window was closed with mrOk and nothing is being
    // edited, because Mostra would overwrite what the user has typed.
    if (f->ShowModal() == zel::ui::mrOk && frmStato() == stBrowse) Mostra(k);
}

// Opens the tool chosen in cbUtility, by its position in the list the constructor filled. A card
// without a stored customer does nothing. The first two windows have no owner, so the unique_ptr
// frees them once ShowModal returns.
void TFClienti::UtilityClick() {
    const int k = Chiave();
    if (k < 1) return;
    if (cbUtility->ItemIndex() == 0) {
        std::unique_ptr<TFArticoliCliente> f(zel::ui::CreateForm<TFArticoliCliente>(nullptr, Ambiente()));
        f->SetID_CLI(k);
        f->ShowModal();
    } else if (cbUtility->ItemIndex() == 1) {
        std::unique_ptr<TFPagamentiCliente> f(zel::ui::CreateForm<TFPagamentiCliente>(nullptr, Ambiente()));
        f->SetID_CLI(k);
        f->ShowModal();
    } else if (cbUtility->ItemIndex() == 2) {
        ApriControlloSchedaContabile(regole_.R.CCON(), zel::TDateTime{}, zel::TDateTime{});
    } else if (cbUtility->ItemIndex() == 3) {
        ContrattiClick();
    }
}

}  // namespace zelvora

namespace zelvora {

// For both e-mail and phones, adding, changing and removing are let through only during an edit.
// Clicking a row has no such test, so the details can also be looked at while browsing.
void TFClienti::AggiungiEmailClick() {
    if (InModifica()) email_->Aggiungi();
}
void TFClienti::ModificaEmailClick() {
    if (InModifica()) email_->Modifica();
}
void TFClienti::EliminaEmailClick() {
    if (InModifica()) email_->Elimina();
}
void TFClienti::RigaEmailClick() { email_->Riga(); }
void TFClienti::AggiungiTelefonoClick() {
    if (InModifica()) telefoni_->Aggiungi();
}
void TFClienti::ModificaTelefonoClick() {
    if (InModifica()) telefoni_->Modifica();
}
void TFClienti::EliminaTelefonoClick() {
    if (InModifica()) telefoni_->Elimina();
}
void TFClienti::RigaTelefonoClick() { telefoni_->Riga(); }

}  // namespace zelvora

namespace zelvora {

void TFClienti::UnoAMoltiClick() {
    if (Chiave() < 1) return;
    std::unique_ptr<TFClienteAggiuntivi> f(zel::ui::CreateForm<TFClienteAggiuntivi>(nullptr, Ambiente()));
    f->SetCliente(Chiave(), regole_.R.RAG());
    f->ShowModal();
    // In browse the card is read again, since the window may have changed the customer's
    // additional rows. During an edit it's left alone to keep the unsaved boxes.
    if (frmStato() == stBrowse) Mostra(Chiave());
}

}  // namespace zelvora

namespace zelvora {

// Sets the captions of the ten extra fields from the shared settings. v stays null when the shared
// modules or their VarDB function aren't there, and the built-in captions are then used; a setting
// left empty falls back in the same way, one field at a time.
void TFClienti::EtichetteAggiuntive() {
    TVariabiliDB* v = nullptr;
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB) v = m->Comuni().Ambiente().VarDB();
    const auto metti = [this](const char* nome, const std::string& testo, const char* base) {
        const std::string t = testo.empty() ? base : testo;
        // A text field has its caption in a separate label, while a check box carries its own, so
        // the label is tried first. CHAR1 looks for lblCHAR1; LOGIC1, if there's no lblLOGIC1,
        // sets the check box itself. When neither is found the caption is skipped.
        if (auto* l = dynamic_cast<zel::ui::TLabel*>(FindComponent(std::string("lbl") + nome))) l->SetCaption(t);
        else if (auto* c = dynamic_cast<zel::ui::TCheckBox*>(FindComponent(nome))) c->SetCaption(t);
    };
    metti("CHAR1", v ? v->CCC_CHAR1() : "", "Testo1");
    metti("CHAR2", v ? v->CCC_CHAR2() : "", "Testo2");
    metti("CHAR3", v ? v->CCC_CHAR3() : "", "Testo3");
    metti("NUMERIC1", v ? v->CCC_NUMERIC1() : "", "Numero");
    metti("DATA1", v ? v->CCC_DATA1() : "", "Data1");
    metti("DATA2", v ? v->CCC_DATA2() : "", "Data2");
    metti("LOGIC1", v ? v->CCC_LOGIC1() : "", "Logico1");
    metti("LOGIC2", v ? v->CCC_LOGIC2() : "", "Logico2");
    metti("MEM1", v ? v->CCC_MEM1() : "", "Memo1");
    metti("MEM2", v ? v->CCC_MEM2() : "", "Memo2");
}

}  // namespace zelvora

namespace zelvora {
// Tells the copier which kind of record this card holds; the result is passed back as it is.
bool TFClienti::CopiaNuovo(TCopiatore& c, int k) { return c.CopiaCliente(k); }
}  // namespace zelvora
