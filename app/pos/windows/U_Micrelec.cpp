/*
 * Drives a Micrelec cash register over a serial port. The buttons pass their input to m_, which
 * talks to the register, and a timer started when the port opens calls its Ricevi. m_ reports back
 * through the Cambiato callback, on which Mostra redraws lists, labels and status bits from the
 * fields of m_. Port, speed and download count are stored as they change, except while apertura_
 * is raised during construction. The page of free commands stays disabled until a phrase unlocks
 * it.
 */
#include "app/pos/windows/U_Micrelec.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/os/Environment.h"

ZEL_FORM(U_Micrelec)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFMicrelec::Classe), true);

// Matched by position with m_.Informazioni: Mostra puts label i before value i without checking
// the bound, so a new value there needs its label here, at the same place.
const char* const kInformazioni[] = {"Firmware revision",  "Protocol revision",  "Key’s total number",
                                     "Total PLU’s number", "Total DPT’s number", "Total’s payment’s number",
                                     "Total’s clerk’s number", "Total Discount/Markups number", "Total Header Lines",
                                     "Fixed Number",       "Total’s category number"};

// Reads a status in hexadecimal: "0A" gives 10, that is bits 1 and 3. Text that does not begin
// with a number, the empty one included, gives 0, so no bit shows as set.
unsigned Bit(const std::string& h) {
    try {
        return static_cast<unsigned>(std::stoul(h, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}
}  // namespace

void RegistraFinestraMicrelec() {
    // The database pointer may be null here. The window still opens, and the handlers that need a
    // company test dati_ themselves.
    RegistraFinestra("TFMicrelec", [](TComponent* owner) -> TForm* {
        TVariabiliINI* ini = FormMain ? FormMain->VariabiliINI() : nullptr;
        std::string catalogo;
        // The workstation's own copy, else the one the program ships.
        if (FormMain && FormMain->VarGlob())
            catalogo = zel::os::InstalledFile("ExtDb/Micrelec.db", FormMain->VarGlob()->ZelDir()).string();
        return new TFMicrelec(owner, AmbienteDocumenti().Documento.Rec.Dati, ini, catalogo);
    });
}

const TWindowClass& TFMicrelec::Classe() {
    using T = TFMicrelec;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFMicrelec", zel::forms::U_Micrelec, "TShapedForm");
        c.On("BtnInfoClick", &T::BtnInfoClick).On("BtnInviaClick", &T::BtnInviaClick)
            .On("BtnScaricaClick", &T::BtnScaricaClick).On("BtnRepartiClick", &T::BtnRepartiClick)
            .On("BtnComandiClick", &T::BtnComandiClick).On("cbPortaChange", &T::cbPortaChange)
            .On("cbVelocitaChange", &T::cbVelocitaChange).On("BtnApriPortaClick", &T::BtnApriPortaClick)
            .On("BtnChiusuraClick", &T::BtnChiusuraClick).On("BtnAttivaClick", &T::BtnAttivaClick)
            .On("edArticoliInvioChange", &T::edArticoliInvioChange)
            .On("edArticoliScaricoChange", &T::edArticoliScaricoChange)
            .On("BtnAggiungiCampiClick", &T::BtnAggiungiCampiClick).On("BtnInviaPLUClick", &T::BtnInviaPLUClick)
            .On("BtnScaricaRegClick", &T::BtnScaricaRegClick).On("BtnScaricaGestClick", &T::BtnScaricaGestClick)
            .On("BtnLeggiRepartiClick", &T::BtnLeggiRepartiClick)
            .On("BtnScriviRepartiClick", &T::BtnScriviRepartiClick).On("BtnLeggiIvaClick", &T::BtnLeggiIvaClick)
            .On("BtnScriviIvaClick", &T::BtnScriviIvaClick).On("ListaComandiClick", &T::ListaComandiClick)
            .On("ListaParametriClick", &T::ListaParametriClick).On("BtnComandoClick", &T::BtnComandoClick)
            .On("TmrLineaTimer", &T::TmrLineaTimer).On("FormClose", &T::FormClose);
        c.Component("BtnInfo", &T::BtnInfo).Component("BtnInvia", &T::BtnInvia).Component("BtnScarica", &T::BtnScarica)
            .Component("BtnReparti", &T::BtnReparti).Component("BtnComandi", &T::BtnComandi)
            .Component("Pagine", &T::Pagine).Component("PagInfo", &T::PagInfo).Component("PagInvia", &T::PagInvia)
            .Component("PagScarica", &T::PagScarica).Component("PagReparti", &T::PagReparti)
            .Component("PagComandi", &T::PagComandi).Component("cbPorta", &T::cbPorta)
            .Component("cbVelocita", &T::cbVelocita).Component("BtnApriPorta", &T::BtnApriPorta)
            .Component("BtnChiusura", &T::BtnChiusura).Component("BtnAttiva", &T::BtnAttiva)
            .Component("edFrase", &T::edFrase).Component("MemoInfo", &T::MemoInfo)
            .Component("lblListino", &T::lblListino).Component("edArticoliInvio", &T::edArticoliInvio)
            .Component("BtnAggiungiCampi", &T::BtnAggiungiCampi).Component("BtnInviaPLU", &T::BtnInviaPLU)
            .Component("ListaArticoli", &T::ListaArticoli).Component("edArticoliScarico", &T::edArticoliScarico)
            .Component("BtnScaricaReg", &T::BtnScaricaReg).Component("BtnScaricaGest", &T::BtnScaricaGest)
            .Component("lblPLU", &T::lblPLU).Component("ListaScarico", &T::ListaScarico)
            .Component("edAliquote", &T::edAliquote).Component("BtnLeggiReparti", &T::BtnLeggiReparti)
            .Component("BtnScriviReparti", &T::BtnScriviReparti).Component("BtnLeggiIva", &T::BtnLeggiIva)
            .Component("BtnScriviIva", &T::BtnScriviIva).Component("Iva1", &T::Iva1).Component("Iva2", &T::Iva2)
            .Component("Iva3", &T::Iva3).Component("Iva4", &T::Iva4).Component("Iva5", &T::Iva5)
            .Component("ListaReparti", &T::ListaReparti).Component("ListaComandi", &T::ListaComandi)
            .Component("ListaParametri", &T::ListaParametri).Component("ListaRisultati", &T::ListaRisultati)
            .Component("MemoValori", &T::MemoValori).Component("MemoNote", &T::MemoNote)
            .Component("BtnComando", &T::BtnComando).Component("edCodice", &T::edCodice)
            .Component("lblDispositivo", &T::lblDispositivo).Component("lblFiscale", &T::lblFiscale)
            .Component("clDispositivo", &T::clDispositivo).Component("clFiscale", &T::clFiscale)
            .Component("TmrLinea", &T::TmrLinea);
        return c;
    }();
    return c;
}

TFMicrelec::TFMicrelec(TComponent* AOwner, TSQLConnection* dati, TVariabiliINI* ini, std::string catalogo)
    : TShapedForm(AOwner), dati_(dati), ini_(ini) {
    (void)registrata;
    LoadForm(*this, Classe());
    m_.Catalogo = std::move(catalogo);
    m_.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    m_.Cambiato = [this] { Mostra(); };
    // Without a database the lookup is left unset.
    if (dati_)
        m_.CercaArticolo = [this](const std::string& c) { return TMicrelec::ArticoloDaCodice(dati_->Connessione(), c); };
    // The position gives the port number less one: "Com3" is item 2 and is stored as 3. Every read
    // or write of the setting has to shift by one.
    for (const char* p : {"Com1", "Com2", "Com3", "Com4"}) cbPorta->Items().Add(p);
    for (const std::string& v : VelocitaMicrelec()) cbVelocita->Items().Add(v);
    for (const std::string& b : BitStatoDispositivo()) clDispositivo->Items().Add(b);
    for (const std::string& b : BitStatoFiscale()) clFiscale->Items().Add(b);
    edFrase->SetText("");
    if (ini_) {
        cbPorta->SetItemIndex(ini_->RegCassa_Nporta() - 1);
        cbVelocita->SetItemIndex(ini_->RegCassa_Velocita());
        // Without settings, the count m_ already has is kept and shown below.
        m_.ArticoliScarico = ini_->nPLU_micrelec();
    } else {
        cbVelocita->SetItemIndex(3);
    }
    edArticoliScarico->SetText(std::to_string(m_.ArticoliScarico));
    edArticoliInvio->SetText("0");
    // The command controls start disabled; BtnAttivaClick is what opens them.
    AbilitaComandi(false);
    Pagine->SetActivePage(PagInfo);
    // Lowered only after the boxes are filled: until now their change handlers would have stored
    // the loaded values as if the user had chosen them.
    apertura_ = false;
    Mostra();
}

TFMicrelec::~TFMicrelec() = default;

// A count typed in `e`, read by the program's whole-number rule; no count is below zero.
bool TFMicrelec::Numero(TEdit* e, const std::string& campo, int& v) const {
    // Read into a local first, so v keeps its value when the text is refused. BtnScaricaRegClick
    // counts on this, as it passes the field of m_ directly.
    int n = 0;
    if (!InteroDaCasella(*e, n, campo)) return false;
    if (n < 0) {
        MessaggioAttenzione(ValoreNonValido(campo, e->Text()));
        // Asked first because a control that is hidden or disabled cannot take the focus.
        if (e->CanFocus()) e->SetFocus();
        return false;
    }
    v = n;
    return true;
}

void TFMicrelec::BtnInfoClick() { Pagine->SetActivePage(PagInfo); }
void TFMicrelec::BtnInviaClick() {
    Pagine->SetActivePage(PagInvia);
    // The page opens without a company too; only the caption with the price list name is then left
    // as it was. With one, the name is read again at each visit.
    if (!dati_) return;
    try {
        const auto [nome, id] = TMicrelec::ListinoCassa(dati_->Connessione());
        lblListino->SetCaption("Listino per registratore di cassa: " + nome);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}
void TFMicrelec::BtnScaricaClick() { Pagine->SetActivePage(PagScarica); }
void TFMicrelec::BtnRepartiClick() { Pagine->SetActivePage(PagReparti); }
void TFMicrelec::BtnComandiClick() { Pagine->SetActivePage(PagComandi); }

void TFMicrelec::cbPortaChange() {
    // An index of -1, nothing selected, is not stored; otherwise it would be saved as port 0.
    if (!apertura_ && ini_ && cbPorta->ItemIndex() >= 0) ini_->SetRegCassa_Nporta(cbPorta->ItemIndex() + 1);
}
void TFMicrelec::cbVelocitaChange() {
    // The speed is stored as its index in the list, with no shift, so the order of
    // VelocitaMicrelec gives the setting its meaning.
    if (!apertura_ && ini_ && cbVelocita->ItemIndex() >= 0) ini_->SetRegCassa_Velocita(cbVelocita->ItemIndex());
}
// While typing, what the rule cannot read keeps the last count; the commands refuse it.
void TFMicrelec::edArticoliInvioChange() {
    if (const auto n = InteroDigitato(edArticoliInvio->Text()); n && *n >= 0) m_.maxAAA = *n;
}
void TFMicrelec::edArticoliScaricoChange() {
    const auto n = InteroDigitato(edArticoliScarico->Text());
    // Unreadable or negative text changes neither m_ nor the settings, so a half-typed number does
    // no harm to the stored count.
    if (!n || *n < 0) return;
    m_.ArticoliScarico = *n;
    if (!apertura_ && ini_) ini_->SetnPLU_micrelec(m_.ArticoliScarico);
}

// Success switches on TmrLinea, whose ticks call Ricevi to take in what the register sends.
void TFMicrelec::BtnApriPortaClick() {
    // A port that does not open leaves the panel as it was.
    if (m_.ApriPortaSeriale(cbPorta->ItemIndex() + 1, cbVelocita->ItemIndex())) TmrLinea->SetEnabled(true);
}

void TFMicrelec::BtnChiusuraClick() {
    // The labels are in the order OK, Annulla, so 1 is the answer that goes on; any other leaves
    // the day open.
    if (DialogoMessaggio("Attenzione !", "Eseguire la chiusura giornaliera del registratore di cassa?", 0, "OK",
                         "Annulla") != 1)
        return;
    m_.ChiusuraGiornaliera();
}

void TFMicrelec::AbilitaComandi(bool si) {
    // The list's type is spelled out because the controls are of different classes, and no common
    // element type could be deduced.
    for (TWinControl* c : std::initializer_list<TWinControl*>{ListaComandi, ListaParametri, ListaRisultati, MemoValori,
                                                               MemoNote, BtnComando})
        c->SetEnabled(si);
}

void TFMicrelec::BtnAttivaClick() {
    // Level 0 refuses, 2 asks the catalogue for the full set, any other level for the expert one.
    // Without settings there are no phrases to compare, so the level is 0.
    const int livello = ini_ ? LivelloComandiMicrelec(edFrase->Text(), ini_->MicrelecFraseEsperti(),
                                                      ini_->MicrelecFraseTutti())
                             : 0;
    // Cleared whatever the outcome, so the phrase does not stay in the box.
    edFrase->SetText("");
    if (livello == 0) {
        // A wrong phrase also closes commands that an earlier one had opened.
        AbilitaComandi(false);
        MessaggioAttenzione("Password errata !");
        return;
    }
    try {
        // If the catalogue cannot be read, the handler returns with the list and the enabled state
        // as they were.
        comandi_ = m_.Comandi(livello == 2);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Catalogo comandi non leggibile: ") + e.what());
        return;
    }
    // Filled in the order of comandi_, because ListaComandiClick uses the item's index to find the
    // command's ID.
    ListaComandi->Items().Clear();
    for (const TComandoCatalogo& c : comandi_) ListaComandi->Items().Add(c.Testo);
    AbilitaComandi(true);
    MessaggioAttenzione(livello == 2 ? "Attivati comandi Zelvora" : "Attivati comandi esperti");
    if (!comandi_.empty()) ListaComandi->UserSelect(0);
}

void TFMicrelec::ListaComandiClick() {
    const int i = ListaComandi->ItemIndex();
    if (i < 0 || i >= static_cast<int>(comandi_.size())) return;
    // Must come before the memo is prepared, which takes its number of lines from the cdsD loaded
    // here. Line k of the memo belongs to parameter k: three parameters give three empty lines.
    m_.CaricaComando(comandi_[static_cast<std::size_t>(i)].ID);
    MemoValori->Lines().Clear();
    for (std::size_t k = 0; k < m_.cdsD.size(); ++k) MemoValori->Lines().Add("");
}

void TFMicrelec::ListaParametriClick() {
    const int i = ListaParametri->ItemIndex();
    if (i >= 0 && i < static_cast<int>(m_.cdsD.size())) MemoNote->SetText(m_.cdsD[static_cast<std::size_t>(i)].Note);
}

void TFMicrelec::BtnComandoClick() {
    // Values are taken by line number. With three parameters and two lines the third value is
    // empty, and lines beyond the last parameter are ignored.
    for (std::size_t k = 0; k < m_.cdsD.size(); ++k)
        m_.cdsD[k].VALORE = static_cast<int>(k) < MemoValori->Lines().Count() ? MemoValori->Lines()[static_cast<int>(k)] : "";
    m_.InviaComando();
}

void TFMicrelec::BtnAggiungiCampiClick() {
    if (!dati_) {
        MessaggioAttenzione("Nessuna azienda aperta");
        return;
    }
    int n = 0;
    // The box is read again by the strict rule, since maxAAA may still hold an earlier count if
    // the text now in the box cannot be read.
    if (!Numero(edArticoliInvio, "N° articoli", n)) return;
    try {
        const int id = TMicrelec::ListinoCassa(dati_->Connessione()).second;
        m_.CaricaArticoli(dati_->Connessione(), id, n);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFMicrelec::BtnInviaPLUClick() {
    // Reset before each send, so a new press does not go on from the count an earlier one left.
    m_.nInvio = 0;
    m_.InviaPLU();
}

void TFMicrelec::BtnScaricaRegClick() {
    if (!Numero(edArticoliScarico, "N° articoli", m_.ArticoliScarico)) return;
    m_.ScaricaDaRegistratore();
}

void TFMicrelec::BtnScaricaGestClick() {
    // Without a company, or before anything has been downloaded, the button does nothing.
    if (!dati_ || m_.CaricoTmp.empty()) return;
    m_.RegistraCarico(dati_->Connessione(), zel::FormatDateTime("yyyy-mm-dd", zel::Now()));
}

void TFMicrelec::BtnLeggiRepartiClick() { m_.LeggiReparti(); }

void TFMicrelec::BtnScriviRepartiClick() {
    if (!dati_) {
        MessaggioAttenzione("Nessuna azienda aperta");
        return;
    }
    // An empty box writes the five usual rates.
    int n = 5;
    // Blank is tested first because Numero would have to judge the empty text; when it is skipped,
    // n keeps the 5.
    if (!zel::Trim(edAliquote->Text()).empty() && !Numero(edAliquote, "n° aliquote", n)) return;
    // Copies the rates on screen into m_ before the write, so the register does not get those of
    // an earlier read.
    LeggiIvaDaCampi();
    try {
        // At most 50 are written: 80 typed counts as 50, 12 stays 12.
        m_.ScriviRepartiIva(dati_->Connessione(), std::min(50, n));
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFMicrelec::LeggiIvaDaCampi() {
    const TEdit* campi[] = {Iva1, Iva2, Iva3, Iva4, Iva5};
    // Iva1 goes to entry 0 and Iva5 to entry 4, the order Mostra uses to fill them. The text is
    // only trimmed, not checked as a number.
    for (std::size_t i = 0; i < 5; ++i) m_.Iva[i] = zel::Trim(campi[i]->Text());
}

void TFMicrelec::BtnLeggiIvaClick() { m_.RichiediIva(); }
void TFMicrelec::BtnScriviIvaClick() {
    LeggiIvaDaCampi();
    m_.ScriviIva();
}

void TFMicrelec::TmrLineaTimer() { m_.Ricevi(); }

// Runs at the end of the constructor and at each Cambiato, so it can come while the user is
// typing. Lists are emptied and rebuilt, but boxes the user fills are touched only under the
// conditions below.
void TFMicrelec::Mostra() {
    MemoInfo->Lines().Clear();
    for (std::size_t i = 0; i < m_.Informazioni.size(); ++i)
        MemoInfo->Lines().Add(std::string(kInformazioni[i]) + ": " + m_.Informazioni[i]);
    // Offers the register's own PLU total as both counts: with maxPLU 2000 and "0" in the box,
    // both become "2000". The test on Komm keeps the redraws of other commands from replacing a
    // count typed since.
    if (m_.maxPLU > 0 && edArticoliInvio->Text() != std::to_string(m_.maxPLU) && m_.Komm == TMicrelec::kInfo) {
        edArticoliInvio->SetText(std::to_string(m_.maxPLU));
        edArticoliScarico->SetText(std::to_string(m_.maxPLU));
    }
    ListaArticoli->Items().Clear();
    for (const TArticoloPlu& a : m_.AAA)
        ListaArticoli->Items().Add(a.CODN + " | " + a.DES + " | " + a.LISTINO.ToFixed(2, m_.Decimale) + " | " +
                                   a.ALIVA.ToFixed(3, m_.Decimale) + " | " + std::to_string(a.CASSA) + " | " +
                                   a.Listino_Ivato.ToFixed(2, m_.Decimale) + " | " + a.R);
    lblPLU->SetCaption("PLU n°" + std::to_string(m_.nPLU));
    ListaScarico->Items().Clear();
    for (const TPluLetto& p : m_.CaricoTmp)
        ListaScarico->Items().Add(std::to_string(p.ID) + " | " + p.SearchCode + " | " + p.Description + " | " +
                                  p.price + " | " + p.CurrentStock.ToString() + " | " + std::to_string(p.ID_AAA));
    ListaReparti->Items().Clear();
    for (const TRepartoLetto& r : m_.Reparti)
        ListaReparti->Items().Add(std::to_string(r.DPT_N) + " | " + r.DPT_DESC + " | " + r.DPT_IVA + " | " +
                                  r.DEP_PRICE);
    TEdit* campi[] = {Iva1, Iva2, Iva3, Iva4, Iva5};
    // Only the command that reads the rates may fill these boxes; any other redraw would wipe out
    // rates typed but not yet sent.
    if (m_.Komm == TMicrelec::kLeggiIva)
        for (std::size_t i = 0; i < 5; ++i) campi[i]->SetText(m_.Iva[i]);
    ListaParametri->Items().Clear();
    // Same order as cdsD, since ListaParametriClick finds the note by the item's index.
    for (const TCampoComando& c : m_.cdsD) ListaParametri->Items().Add(c.CAMPO);
    ListaRisultati->Items().Clear();
    for (const TCampoComando& c : m_.cdsR) ListaRisultati->Items().Add(c.CAMPO + " = " + c.VALORE);
    edCodice->SetText(m_.CodiceRisposta);
    edCodice->SetColor(m_.RispostaErrata ? clRed : clWindow);
    lblDispositivo->SetCaption("Device status (" + m_.StatoDispositivo + ")");
    lblFiscale->SetCaption("Fiscal status (" + m_.StatoFiscale + ")");
    // Item i of each list stands for bit i, counted from the lowest: status "81" ticks items 0 and
    // 7. Bits above the eighth are not shown.
    const unsigned d = Bit(m_.StatoDispositivo), f = Bit(m_.StatoFiscale);
    for (int i = 0; i < 8; ++i) {
        clDispositivo->SetChecked(i, (d >> i) & 1u);
        clFiscale->SetChecked(i, (f >> i) & 1u);
    }
}

void TFMicrelec::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
