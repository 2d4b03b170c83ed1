/*
 * Builds the company data window in code, fills its three pages from the company record and from
 * the rules object info_, and sends edits back to them while the user types. The constructor
 * creates the controls and hooks the events, FormCreate then creates info_ and calls Carica, so
 * the handlers depend on that order. The flag apertura_ is raised while code fills the controls
 * and makes the change handlers store nothing. The VAT number is the exception to storing while
 * typing: it waits for the edit to be left or for OK. Closing passes through FormCloseQuery, where
 * the rules decide, and FormClose, which saves the SdI settings.
 */
#include "app/core/U_Informazioni.h"

#include <cmath>
#include <filesystem>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_Main.h"
#include "app/core/U_Messaggi.h"
#include "app/core/U_RegistroFinestre.h"
#include "app/core/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/os/OsError.h"
#include "platform/os/ShellOpen.h"

namespace zelvora {

using namespace zel::ui;

// The window constructed last, or null. The constructor sets it and the destructor clears it; it
// owns nothing.
TFInformazioni* FInformazioni = nullptr;

// The order of the entries matters. Index 0 must stay Italy, because
// PivaPropertiesEditValueChanged takes item 0 as the country whose VAT number is checked, and
// Carica uses the program language as an index into this table when no country is stored. New
// countries go at the end, with the array size raised here and in the return type.
const std::array<TNazione, 12>& Nazioni() {
    static const std::array<TNazione, 12> n{{{"Italia", "ITA"},
                                             {"United Kingdom", "GBR"},
                                             {"France", "FRA"},
                                             {"Deutschland", "DEU"},
                                             {"Portugal", "PRT"},
                                             {"España", "ESP"},
                                             {"România", "ROU"},
                                             {"Russia", "RUS"},
                                             {"Greece", "GRC"},
                                             {"Montenegro", "MNE"},
                                             {"Hrvatska", "HRV"},
                                             {"Albania", "ALB"}}};
    return n;
}

namespace {

// Kept inside a function so that it is constructed at its first use, whatever the order in which
// the static objects of the program are initialised. Empty means that ImpostaAmbienteInformazioni
// has not been called.
std::optional<TAmbienteInformazioni>& AmbienteRegistrato() {
    static std::optional<TAmbienteInformazioni> a;
    return a;
}

// A registered environment is taken whole and nothing of the main window is mixed into it. Without
// one, the settings and pictures come from FormMain; if there is no main window either, VarGlob is
// not filled in here, and the constructor tests for that.
TAmbienteInformazioni AmbienteDellaFinestraPrincipale() {
    if (AmbienteRegistrato()) return *AmbienteRegistrato();
    TAmbienteInformazioni a;
    if (FormMain) {
        a.Dati.VarGlob = FormMain->VarGlob();
        a.Bmp = FormMain->ZelBmp();
    }
    a.Dati.Avviso = [](const std::string& t) { MessaggioAttenzione(t); };
    a.Dati.Messaggio = a.Dati.Avviso;
    return a;
}

// The dispatcher opens the window by its class name.
const bool registrata = [] {
    // This runs during static initialisation, before any window exists. The environment is
    // therefore worked out inside the inner function, when the window is opened, and not at
    // registration.
    RegistraFinestra("TFInformazioni", [](TComponent* owner) -> TForm* {
        return CreateForm<TFInformazioni>(owner, AmbienteDellaFinestraPrincipale());
    });
    return true;
}();

// Returns the text up to the first CR or LF: "Rossi\r\nMilano" gives "Rossi". Without a line break
// find_first_of returns npos, and substr then gives the whole text; an empty memo gives an empty
// string.
std::string PrimaRiga(const TMemo& m) {
    const std::string& t = m.Text();
    return t.substr(0, t.find_first_of("\r\n"));
}

}  // namespace

// Acts on windows the dispatcher opens afterwards. An open window holds its own copy in amb_ and
// does not notice the change.
void ImpostaAmbienteInformazioni(TAmbienteInformazioni amb) { AmbienteRegistrato() = std::move(amb); }

// Prepares the window without reading any company data: the record is loaded in FormCreate,
// reached through OnCreate. Raises std::invalid_argument when the environment has no global
// settings.
TFInformazioni::TFInformazioni(TComponent* AOwner, TAmbienteInformazioni amb)
    : TShapedForm(AOwner), amb_(std::move(amb)) {
    (void)registrata;
    // Must come before the connection is set up, as ConfiguraDati receives *VarGlob.
    if (!amb_.Dati.VarGlob) throw std::invalid_argument("TFInformazioni: impostazioni globali mancanti");
    // A connection given by the caller is used and stays the caller's. Otherwise the window makes
    // its own: propria_ owns it, and amb_.Dati.Dati is a plain pointer to it, so propria_ must not
    // be reset while the window or its rules still use that pointer.
    if (!amb_.Dati.Dati) {
        propria_ = std::make_unique<TSQLConnection>();
        ConfiguraDati(*propria_, *amb_.Dati.VarGlob);
        amb_.Dati.Dati = propria_.get();
    }
    SetName("FInformazioni");
    SetCaption("Dati azienda");
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetPosition(poDesktopCenter);
    SetBounds(0, 0, 640, 470);
    // Lets the form see the keys before the focused control does; FormKeyDown needs this to turn
    // Enter into a move to the next field.
    SetKeyPreview(true);
    CreaComponenti();
    OnCreate = [this](TObject*) { FormCreate(); };
    OnShow = [this](TObject*) { FormShow(); };
    OnKeyDown = [this](TObject*, Word& k, TShiftState s) { FormKeyDown(k, s); };
    OnCloseQuery = [this](TObject*, bool& can) { FormCloseQuery(can); };
    OnClose = [this](TObject*, TCloseAction& a) { FormClose(a); };
    // Set last, so a constructor that raises leaves the pointer to an earlier window as it was.
    FInformazioni = this;
}

TFInformazioni::~TFInformazioni() {
    // The test matters when a second window was opened meanwhile: destroying the older one must
    // not clear the pointer to the newer.
    if (FInformazioni == this) FInformazioni = nullptr;
}

// ---------------------------------------------------------------- design

void TFInformazioni::CreaComponenti() {
    auto bot = [this](const char* nome, const char* testo, int left) {
        auto* b = new TBot(this);
        b->SetName(nome);
        b->SetParent(this);
        b->SetBounds(left, 30, 130, 26);
        b->SetCaption(testo);
        b->SetGruppo(1);
        b->SetLatching(true);
        return b;
    };
    Bot2 = bot("Bot2", "Intestatario", 12);
    Bot5 = bot("Bot5", "Intestatario II", 146);
    Bot6 = bot("Bot6", "SdI", 280);
    Bot2->OnClick = [this](TObject*) { Bot2click(); };
    Bot5->OnClick = [this](TObject*) { Bot5click(); };
    Bot6->OnClick = [this](TObject*) { Bot6click(); };

    Pagine = new TPageControl(this);
    Pagine->SetName("Pagine");
    Pagine->SetParent(this);
    Pagine->SetBounds(8, 60, 624, 350);
    // The tool buttons carry the pages' names; the tabs are hidden.
    PagAzienda = Pagine->AddPage("PagAzienda", "");
    PagPersona = Pagine->AddPage("PagPersona", "");
    PagSdi = Pagine->AddPage("PagSdi", "");
    for (TTabSheet* p : {PagAzienda, PagPersona, PagSdi}) p->SetTabVisible(false);

    // The label takes the same top as its edit and is moved down 3 pixels to sit near the middle
    // of it: for top 40 the label covers 43 to 56 and the 21 pixel high edit 40 to 61.
    auto etichetta = [this](TWinControl* p, const char* nome, const char* testo, int left, int top) {
        auto* l = new TLabel(this);
        l->SetName(nome);
        l->SetParent(p);
        l->SetBounds(left, top + 3, 150, 13);
        l->SetCaption(testo);
        return l;
    };
    auto edit = [this](TWinControl* p, const char* nome, int left, int top, int width, int max = 0) {
        auto* e = new TEdit(this);
        e->SetName(nome);
        e->SetParent(p);
        e->SetBounds(left, top, width, 21);
        e->SetMaxLength(max);
        e->SetTabStop(true);
        return e;
    };
    // Places the button from the bounds of the edit, so the edit must already have its final
    // position. For NTel1, at 170 and 112 wide, the button starts at 284 and ends at 306, just
    // before NTel2 at 312.
    auto bottone = [this](TWinControl* p, const char* nome, TEdit* e) {
        auto* b = new TButton(this);
        b->SetName(nome);
        b->SetParent(p);
        b->SetBounds(e->Left() + e->Width() + 2, e->Top(), 22, 21);
        b->SetCaption("...");
        return b;
    };
    auto spunta = [this](TWinControl* p, const char* nome, const char* testo, int left, int top, int width) {
        auto* c = new TCheckBox(this);
        c->SetName(nome);
        c->SetParent(p);
        c->SetBounds(left, top, width, 17);
        c->SetCaption(testo);
        c->SetTabStop(true);
        return c;
    };
    auto lista = [this](TWinControl* p, const char* nome, int left, int top, int width) {
        auto* c = new TComboBox(this);
        c->SetName(nome);
        c->SetParent(p);
        c->SetBounds(left, top, width, 21);
        c->SetStyle(csDropDownList);
        c->SetTabStop(true);
        return c;
    };

    // ---- company page
    TWinControl* p = PagAzienda;
    // Left edge of the field column, shared by the three pages. Labels start at 12 and are 150
    // wide, so they end at 162 and leave 8 pixels before the fields.
    const int x = 170;
    etichetta(p, "LabRagSoc", "Ragione sociale", 12, 12);
    // A memo used as a single line edit, without returns or wrapping. The text can still hold line
    // breaks, which is why the change handler and FormCloseQuery read it through PrimaRiga.
    RagSoc = new TMemo(this);
    RagSoc->SetName("RagSoc");
    RagSoc->SetParent(p);
    RagSoc->SetBounds(x, 10, 420, 27);
    RagSoc->SetWantReturns(false);
    RagSoc->SetWordWrap(false);
    RagSoc->SetTabStop(true);
    etichetta(p, "LabIndirizzo", "Indirizzo", 12, 40);
    Indirizzo = edit(p, "Indirizzo", x, 40, 420, 40);
    etichetta(p, "LabCap", "Cap, località, provincia", 12, 68);
    Cap = edit(p, "Cap", x, 68, 370, 40);
    Prov = edit(p, "Prov", x + 376, 68, 44, 2);
    Prov->SetCharCase(ecUpperCase);
    etichetta(p, "LabStato", "Stato", 12, 96);
    Nazione = lista(p, "Nazione", x, 96, 200);
    // This hidden edit, not the list beside it, carries the country to the record: NazioneChange
    // writes the chosen name here and the edit's change handler stores it.
    Stato = edit(p, "Stato", x + 210, 96, 120, 40);
    Stato->SetVisible(false);
    cxStatoISO_3 = edit(p, "cxStatoISO_3", x + 336, 96, 60, 40);
    cxStatoISO_3->SetVisible(false);
    etichetta(p, "LabTelefoni", "Telefono1, telefono2, fax", 12, 124);
    NTel1 = edit(p, "NTel1", x, 124, 112);
    NTel1Btn = bottone(p, "NTel1Btn", NTel1);
    NTel2 = edit(p, "NTel2", x + 142, 124, 112);
    NTel2Btn = bottone(p, "NTel2Btn", NTel2);
    Fax = edit(p, "Fax", x + 284, 124, 112);
    FaxBtn = bottone(p, "FaxBtn", Fax);
    etichetta(p, "LabWeb", "Web", 12, 152);
    Web = edit(p, "Web", x, 152, 396);
    WebBtn = bottone(p, "WebBtn", Web);
    etichetta(p, "LabEmail", "E-mail - CCIAA", 12, 180);
    Email = edit(p, "Email", x, 180, 250);
    Cciaa = edit(p, "Cciaa", x + 256, 180, 164, 40);
    etichetta(p, "LabPiva", "Partita iva - C.Fisc.", 12, 208);
    Piva = edit(p, "Piva", x, 208, 226);
    PivaBtn = bottone(p, "PivaBtn", Piva);
    CFisc = edit(p, "CFisc", x + 256, 208, 164, 40);

    // ---- person and registers page
    p = PagPersona;
    cxPersona = spunta(p, "cxPersona", "Persona fisica", 12, 12, 150);
    etichetta(p, "LabNome", "Nome e Cognome", 12, 38);
    cxNome = edit(p, "cxNome", x, 38, 205, 60);
    cxCognome = edit(p, "cxCognome", x + 211, 38, 205, 60);
    etichetta(p, "LabTitolo", "Titolo", 12, 64);
    cxTitolo = edit(p, "cxTitolo", x, 64, 90, 10);
    etichetta(p, "LabRegimeFiscale", "Regime fiscale", 12, 90);
    cxRegimeFiscale = lista(p, "cxRegimeFiscale", x, 90, 416);
    etichetta(p, "LabREAUfficio", "REA Ufficio", 12, 116);
    cxREAUfficio = edit(p, "cxREAUfficio", x, 116, 44, 2);
    cxREAUfficio->SetCharCase(ecUpperCase);
    etichetta(p, "LabREANumero", "REA Numero", 230, 116);
    cxREANumero = edit(p, "cxREANumero", 320, 116, 150, 20);
    etichetta(p, "LabREACapitaleSociale", "Capitale sociale", 12, 142);
    cxREACapitaleSociale = edit(p, "cxREACapitaleSociale", x, 142, 200, 40);
    cxREASocioUnico = spunta(p, "cxREASocioUnico", "Socio unico", x + 216, 144, 120);
    etichetta(p, "LabREAStatoLiquidazione", "Stato liquidazione", 12, 168);
    cxREAStatoLiquidazione = lista(p, "cxREAStatoLiquidazione", x, 168, 200);
    // The record holds the text of the item, not its position. Changing the wording here would
    // stop Carica from finding the values already stored, and the list would open with nothing
    // selected.
    cxREAStatoLiquidazione->Items().Assign({"Non in liquidazione", "In liquidazione"});
    etichetta(p, "LabAlboProf", "Nome Albo prof.", 12, 194);
    cxAlboProf = edit(p, "cxAlboProf", x, 194, 250, 40);
    etichetta(p, "LabAlboProv", "Provincia albo", 12, 220);
    cxAlboProv = edit(p, "cxAlboProv", x, 220, 44, 2);
    cxAlboProv->SetCharCase(ecUpperCase);
    etichetta(p, "LabAlboNumIscrizione", "Numero iscrizione albo", 12, 246);
    cxAlboNumIscrizione = edit(p, "cxAlboNumIscrizione", x, 246, 200, 40);
    etichetta(p, "LabAlboDataIscrizione", "Data albo", 12, 272);
    cxAlboDataIscrizione = edit(p, "cxAlboDataIscrizione", x, 272, 100, 10);
    etichetta(p, "LabCodEORI", "Cod. EORI", 290, 272);
    cxCodEORI = edit(p, "cxCodEORI", 370, 272, 150, 17);

    // ---- SdI page
    p = PagSdi;
    etichetta(p, "LabPecInvio", "PEC di SDI", 12, 12);
    PecInvio = edit(p, "PecInvio", x, 12, 300);
    B2BActive = spunta(p, "B2BActive", "Fattura B2B abilitata", x + 310, 14, 140);
    auto radio = [this](TWinControl* p, const char* nome, const char* testo, const char* hint, int top) {
        auto* r = new TRadioButton(this);
        r->SetName(nome);
        r->SetParent(p);
        r->SetBounds(12, top, 590, 17);
        r->SetCaption(testo);
        r->SetHint(hint);
        r->SetShowHint(true);
        r->SetTabStop(true);
        return r;
    };
    RadioPec = radio(p, "RadioPec", "PEC dedicata (invio e ricezione fatture senza intermediari)",
                     "Per la ricezione delle fatture dovrà comunicare la PEC sul portale Fatture e Corrispettivi", 40);
    etichetta(p, "LabPecRicezione", "PEC", 30, 62);
    PecRicezione = edit(p, "PecRicezione", x, 62, 300);
    etichetta(p, "LabSMTP", "SMTP", 30, 88);
    PecSMTP_HOST = edit(p, "PecSMTP_HOST", x, 88, 240);
    etichetta(p, "LabSMTPPorta", "Porta", x + 250, 88);
    PecSMTP_PORT = edit(p, "PecSMTP_PORT", x + 290, 88, 60);
    etichetta(p, "LabIMAP", "IMAP", 30, 114);
    PecIMAP_HOST = edit(p, "PecIMAP_HOST", x, 114, 240);
    etichetta(p, "LabIMAPPorta", "Porta", x + 250, 114);
    PecIMAP_PORT = edit(p, "PecIMAP_PORT", x + 290, 114, 60);
    etichetta(p, "LabPecLOGIN", "Account", 30, 140);
    PecLOGIN = edit(p, "PecLOGIN", x, 140, 240);
    etichetta(p, "LabPecPSWRD", "Password", 30, 166);
    PecPSWRD = edit(p, "PecPSWRD", x, 166, 240);
    PecPSWRD->SetPasswordChar(U'*');
    PecSSL_TLS = spunta(p, "PecSSL_TLS", "Verifica certificato", x + 250, 168, 150);
    PecAUTENTICAZIONE = lista(p, "PecAUTENTICAZIONE", x, 192, 120);
    // Here the position of the item is stored, not its text, so the order of the items must not
    // change. The same holds for PecUSE_TLS below, whose index goes to the rules.
    PecAUTENTICAZIONE->Items().Assign({"Nessuna", "Normale"});
    PecAUTENTICAZIONE->SetVisible(false);
    PecUSE_TLS = lista(p, "PecUSE_TLS", x + 130, 192, 120);
    PecUSE_TLS->Items().Assign({"Nessuno", "Automatico", "Implicito", "Esplicito"});
    PecUSE_TLS->SetVisible(false);
    TestPEC = new ZelBitBtn(this);
    TestPEC->SetName("TestPEC");
    TestPEC->SetParent(p);
    TestPEC->SetCaption("Test");
    TestPEC->SetBounds(x + 250, 192, 104, 25);
    // Starts disabled; RadioPecClick, which Carica calls too, enables and shows it when the PEC
    // channel is chosen.
    TestPEC->SetEnabled(false);
    RadioCodDestinatario = radio(p, "RadioCodDestinatario",
                                 "Webservice (invio e ricezione tramite intermediario o altri software)",
                                 "Le fatture generate saranno scaricabili da Invio/ricezione documenti presente nel "
                                 "menu Vendite",
                                 230);
    etichetta(p, "LabCodAzienda", "Codice Destinatario", 30, 254);
    CodAzienda = edit(p, "CodAzienda", x, 254, 120);
    BtnAvanzate = new ZelBitBtn(this);
    BtnAvanzate->SetName("BtnAvanzate");
    BtnAvanzate->SetParent(p);
    BtnAvanzate->SetCaption("Avanzate");
    BtnAvanzate->SetBounds(12, 290, 104, 25);

    BtnOk = new ZelBitBtn(this);
    BtnOk->SetName("BtnOk");
    BtnOk->SetParent(this);
    BtnOk->SetCaption("OK");
    BtnOk->SetBounds(200, 425, 104, 25);
    BtnAnnulla = new ZelBitBtn(this);
    BtnAnnulla->SetName("BtnAnnulla");
    BtnAnnulla->SetParent(this);
    BtnAnnulla->SetCaption("Annulla");
    BtnAnnulla->SetBounds(336, 425, 104, 25);

    // ---- events
    RagSoc->OnChange = [this](TObject*) {
        if (!apertura_) AZZ().SetRAG_SOC(PrimaRiga(*RagSoc));
    };
    Testo(Indirizzo, &TDatiAzienda::SetINDIRIZZO);
    Testo(Cap, &TDatiAzienda::SetCAP);
    Testo(Prov, &TDatiAzienda::SetPROV);
    Prov->OnExit = [this](TObject*) { ProvExit(); };
    Testo(NTel1, &TDatiAzienda::SetTEL1);
    Testo(NTel2, &TDatiAzienda::SetTEL2);
    Testo(Fax, &TDatiAzienda::SetFAX);
    Testo(Web, &TDatiAzienda::SetWEB);
    Testo(Email, &TDatiAzienda::SetEMAIL);
    Testo(Cciaa, &TDatiAzienda::SetCCIAA);
    Testo(CFisc, &TDatiAzienda::SetCOD_FISC);
    Testo(cxNome, &TDatiAzienda::SetNome);
    Testo(cxCognome, &TDatiAzienda::SetCognome);
    Testo(cxTitolo, &TDatiAzienda::SetTitolo);
    Testo(cxREAUfficio, &TDatiAzienda::SetREAUfficio);
    Testo(cxREANumero, &TDatiAzienda::SetREANumero);
    Testo(cxAlboProf, &TDatiAzienda::SetAlboProf);
    Testo(cxAlboProv, &TDatiAzienda::SetAlboProv);
    Testo(cxAlboNumIscrizione, &TDatiAzienda::SetAlboNumIscrizione);
    Testo(cxCodEORI, &TDatiAzienda::SetCodEORI);
    Testo(Stato, &TDatiAzienda::SetSTATO);
    // The VAT number is checked once its edit is done (leaving it, or OK).
    Piva->OnChange = [this](TObject*) {
        if (!apertura_) pivaModificata_ = true;
    };
    Piva->OnExit = [this](TObject*) { RAz(); };
    Nazione->OnChange = [this](TObject*) { NazioneChange(); };
    // The three phone buttons share one handler, which finds the edit to read from the button it
    // receives as sender.
    NTel1Btn->OnClick = [this](TObject* s) { NTel1PropertiesButtonClick(s); };
    NTel2Btn->OnClick = [this](TObject* s) { NTel1PropertiesButtonClick(s); };
    FaxBtn->OnClick = [this](TObject* s) { NTel1PropertiesButtonClick(s); };
    WebBtn->OnClick = [this](TObject*) { WebPropertiesButtonClick(); };
    PivaBtn->OnClick = [this](TObject*) { PivaPropertiesButtonClick(); };

    cxPersona->OnClick = [this](TObject*) { cxPersonaClick(); };
    // The items read "code description", and the code before the first space is what gets stored:
    // "RF01 Ordinario" stores "RF01". An item without a space, such as the one CaricaRegimiFiscali
    // adds for an unlisted code, is stored whole. With nothing selected the code becomes empty.
    cxRegimeFiscale->OnChange = [this](TObject*) {
        if (apertura_) return;
        const int i = cxRegimeFiscale->ItemIndex();
        const std::string t = i < 0 ? std::string() : cxRegimeFiscale->Items()[i];
        AZZ().SetRegimeFiscale(t.substr(0, t.find(' ')));
    };
    cxREACapitaleSociale->OnChange = [this](TObject*) {
        if (!apertura_) info_->cxREACapitaleSocialeChanged(cxREACapitaleSociale->Text());
    };
    cxREASocioUnico->OnClick = [this](TObject*) {
        // Stored as text. Carica ticks the box for "1" alone, so an empty or different value opens
        // unticked.
        if (!apertura_) AZZ().SetREASocioUnico(cxREASocioUnico->Checked() ? "1" : "0");
    };
    cxREAStatoLiquidazione->OnChange = [this](TObject*) {
        if (!apertura_) AZZ().SetREAStatoLiquidazione(cxREAStatoLiquidazione->Text());
    };
    // An emptied field clears the date. A text TryStrToDate refuses, such as a date still being
    // typed, is passed over in silence, and the last accepted date stays in the record.
    cxAlboDataIscrizione->OnChange = [this](TObject*) {
        if (apertura_) return;
        const std::string t = zel::Trim(cxAlboDataIscrizione->Text());
        zel::TDateTime d;
        if (t.empty()) info_->cxAlboDataIscrizioneChanged(std::nullopt);
        else if (zel::TryStrToDate(t, d)) info_->cxAlboDataIscrizioneChanged(d);
    };

    PecInvio->OnChange = [this](TObject*) {
        if (!apertura_) info_->PecInvioChanged(PecInvio->Text());
    };
    // The value is kept in two places: Pec(), the rules' own copy of this page, and the company
    // record. Both must be written, or the two would disagree until the next load. CodAzienda,
    // PecLOGIN and PecPSWRD follow the same pattern.
    PecRicezione->OnChange = [this](TObject*) {
        if (apertura_) return;
        info_->Pec().PecRicezione = PecRicezione->Text();
        AZZ().SetPecRicezione(PecRicezione->Text());
    };
    CodAzienda->OnChange = [this](TObject*) {
        if (apertura_) return;
        info_->Pec().CodAzienda = CodAzienda->Text();
        AZZ().SetCodAzienda(CodAzienda->Text());
    };
    PecSMTP_HOST->OnChange = [this](TObject*) {
        if (!apertura_) info_->PecSMTP_HOSTChanged(PecSMTP_HOST->Text());
    };
    PecIMAP_HOST->OnChange = [this](TObject*) {
        if (!apertura_) info_->PecIMAP_HOSTChanged(PecIMAP_HOST->Text());
    };
    // A text that is no port stores nothing; the conversion error is shown.
    PecSMTP_PORT->OnChange = [this](TObject*) {
        if (apertura_) return;
        // When the conversion fails, the raw text still goes into Pec(). The save in FormClose
        // then meets the same bad port and keeps the window open, instead of quietly saving the
        // earlier number.
        try {
            info_->PecSMTP_PORTChanged(PecSMTP_PORT->Text());
        } catch (const zel::ConvertError& e) {
            info_->Pec().PecSMTP_PORT = PecSMTP_PORT->Text();  // the settings file refuses it too
            Avvisa(amb_.Dati.Avviso, e.what());
        }
    };
    PecIMAP_PORT->OnChange = [this](TObject*) {
        if (apertura_) return;
        try {
            info_->PecIMAP_PORTChanged(PecIMAP_PORT->Text());
        } catch (const zel::ConvertError& e) {
            info_->Pec().PecIMAP_PORT = PecIMAP_PORT->Text();  // the settings file refuses it too
            Avvisa(amb_.Dati.Avviso, e.what());
        }
    };
    PecLOGIN->OnChange = [this](TObject*) {
        if (apertura_) return;
        info_->Pec().PecLOGIN = PecLOGIN->Text();
        AZZ().SetPecLOGIN(PecLOGIN->Text());
    };
    PecPSWRD->OnChange = [this](TObject*) {
        if (apertura_) return;
        info_->Pec().PecPSWRD = PecPSWRD->Text();
        AZZ().SetPecPSWRD(PecPSWRD->Text());
    };
    PecSSL_TLS->OnClick = [this](TObject*) {
        if (!apertura_) info_->PecSSL_TLSChanged(PecSSL_TLS->Checked());
    };
    PecAUTENTICAZIONE->OnChange = [this](TObject*) {
        if (!apertura_) AZZ().SetPecAUTENTICAZIONE(PecAUTENTICAZIONE->ItemIndex());
    };
    PecUSE_TLS->OnChange = [this](TObject*) {
        if (apertura_) return;
        // The rules may keep a value other than the one chosen, so the list is set again from
        // Pec() to show what was really accepted.
        info_->PecUSE_TLSChanged(PecUSE_TLS->ItemIndex());
        PecUSE_TLS->SetItemIndex(info_->Pec().PecUSE_TLS);  // "Nessuno" is refused
    };
    B2BActive->OnClick = [this](TObject*) {
        if (!apertura_) info_->B2BActiveChanged(B2BActive->Checked());
    };
    RadioPec->OnClick = [this](TObject* s) { RadioPecClick(s); };
    RadioCodDestinatario->OnClick = [this](TObject* s) { RadioPecClick(s); };
    TestPEC->OnClick = [this](TObject*) { TestPECClick(); };
    BtnAvanzate->OnClick = [this](TObject*) { BtnAvanzateClick(); };
    BtnOk->OnClick = [this](TObject*) { BtnOkClick(); };
    BtnAnnulla->OnClick = [this](TObject*) { BtnAnnullaClick(); };
}

// Binds an edit to one text setter of the record. The record is fetched through AZZ() at each
// change and not at binding, because CreaComponenti runs before FormCreate has loaded it. The
// assignment replaces any earlier OnChange, so an edit with a rule of its own must not be passed
// here.
void TFInformazioni::Testo(TEdit* e, void (TDatiAzienda::*set)(const std::string&)) {
    e->OnChange = [this, e, set](TObject*) {
        if (!apertura_) (AZZ().*set)(e->Text());
    };
}

// ---------------------------------------------------------------- create and fill

void TFInformazioni::FormCreate() {
    // Raised before anything else, so that no change handler reaches the rules while info_ does
    // not exist yet or is not yet shown in the controls.
    apertura_ = true;
    if (amb_.Bmp) {
        ColoraBottoni(*this, *amb_.Bmp);
        ZelOKBot(*BtnOk, *amb_.Bmp);
        ZelAnnullaBot(*BtnAnnulla, *amb_.Bmp);
        ZelBot(*TestPEC, *amb_.Bmp);
        ZelBot(*BtnAvanzate, *amb_.Bmp);
    }
    // Outside the test above, so the buttons are drawn even when the environment brings no
    // pictures.
    for (ZelBitBtn* b : {BtnOk, BtnAnnulla, TestPEC, BtnAvanzate}) b->Disegna();
    // The rules load the record and store the defaults of a company never entered.
    info_ = std::make_unique<TInformazioni>(amb_.Dati, amb_.Sdi);
    // A failed connection only warns. The window still opens, and Carica shows whatever values the
    // record object holds.
    if (!AZZ().TestC())
        Avvisa(amb_.Dati.Avviso, "Dati azienda non disponibili: " + AZZ().ErroreConnessione());
    Carica();
}

// Fills the controls from the record and from Pec(). It raises apertura_ itself and lowers it on
// its last line, so anything added to the filling must come before that line.
void TFInformazioni::Carica() {
    apertura_ = true;
    TDatiAzienda& a = AZZ();
    RagSoc->SetText(a.RAG_SOC());
    // A company already entered opens on the same page.
    Bot2->SetDown(true);
    Bot2click();
    Indirizzo->SetText(a.INDIRIZZO());
    Cap->SetText(a.CAP());
    Prov->SetText(a.PROV());
    Stato->SetText(a.STATO());
    NTel1->SetText(a.TEL1());
    NTel2->SetText(a.TEL2());
    Fax->SetText(a.FAX());
    Web->SetText(a.WEB());
    Email->SetText(a.EMAIL());
    Piva->SetText(a.PIVA());
    Cciaa->SetText(a.CCIAA());
    CFisc->SetText(a.COD_FISC());

    const auto& nazioni = Nazioni();
    Nazione->Items().Clear();
    for (const TNazione& n : nazioni) Nazione->Items().Add(n.Nome);
    // Chooses the country to select. A stored name is looked up without regard to case; if it is
    // not in the table, item 0 is selected while Stato keeps its own text. With no stored name the
    // program language serves as index: 2 gives France and FRA, and a value outside 0 to 11 gives
    // Italy.
    int scelta = 0;
    if (!Stato->Text().empty()) {
        for (std::size_t i = 0; i < nazioni.size(); ++i)
            if (zel::SameText(nazioni[i].Nome, Stato->Text())) scelta = static_cast<int>(i);
    } else {
        const int l = amb_.Dati.VarGlob->Lingua();
        scelta = l >= 0 && l < static_cast<int>(nazioni.size()) ? l : 0;
    }
    Nazione->SetItemIndex(scelta);
    // Reached with an empty or blank country. The name is shown but not stored, because apertura_
    // is still raised.
    if (zel::Trim(Stato->Text()).empty()) Stato->SetText(nazioni[static_cast<std::size_t>(scelta)].Nome);
    cxStatoISO_3->SetText(nazioni[static_cast<std::size_t>(scelta)].ISO3);

    cxTitolo->SetText(a.Titolo());
    cxNome->SetText(a.Nome());
    cxCognome->SetText(a.Cognome());
    CaricaRegimiFiscali();
    cxREAStatoLiquidazione->SetItemIndex(cxREAStatoLiquidazione->Items().IndexOf(a.REAStatoLiquidazione()));
    cxREAUfficio->SetText(a.REAUfficio());
    cxREANumero->SetText(a.REANumero());
    cxREACapitaleSociale->SetText(a.REACapitaleSociale());
    cxAlboProv->SetText(a.AlboProv());
    cxAlboNumIscrizione->SetText(a.AlboNumIscrizione());
    {
        // The record keeps the date as a number of days written as text. The floor drops the time
        // of day, so 45000.75 is shown as the date of day 45000. An empty or unreadable number
        // leaves the field empty.
        double giorno = 0;
        cxAlboDataIscrizione->SetText(
            !a.AlboDataIscrizione().empty() && zel::TryStrToFloat(a.AlboDataIscrizione(), giorno)
                ? zel::DateToStr(zel::TDateTime{std::floor(giorno)})
                : std::string());
    }
    cxAlboProf->SetText(a.AlboProf());
    cxCodEORI->SetText(a.CodEORI());
    cxPersona->SetChecked(a.Persona() == "1");
    cxREASocioUnico->SetChecked(a.REASocioUnico() == "1");
    // Called with apertura_ raised, so it sets which fields are enabled and clears none of the
    // values just loaded.
    cxPersonaClick();

    const TControlliPec& pec = info_->Pec();
    PecInvio->SetText(pec.PecInvio);
    PecRicezione->SetText(pec.PecRicezione);
    PecSMTP_HOST->SetText(pec.PecSMTP_HOST);
    PecSMTP_PORT->SetText(pec.PecSMTP_PORT);
    PecIMAP_HOST->SetText(pec.PecIMAP_HOST);
    PecIMAP_PORT->SetText(pec.PecIMAP_PORT);
    PecAUTENTICAZIONE->SetItemIndex(a.PecAUTENTICAZIONE());
    PecSSL_TLS->SetChecked(pec.PecSSL_TLS);
    PecUSE_TLS->SetItemIndex(pec.PecUSE_TLS);
    PecLOGIN->SetText(pec.PecLOGIN);
    PecPSWRD->SetText(pec.PecPSWRD);
    CodAzienda->SetText(pec.CodAzienda);
    // The handler is called by hand after ticking the button, so that the enabled fields match the
    // choice. While loading it records the choice in Pec() without running the rules for a change.
    if (pec.RadioPec) {
        RadioPec->SetChecked(true);
        RadioPecClick(RadioPec);
    } else {
        RadioCodDestinatario->SetChecked(true);
        RadioPecClick(RadioCodDestinatario);
    }
    B2BActive->SetChecked(pec.B2BActive);
    apertura_ = false;
}

// Fills the list from the database and selects the stored code. It leaves apertura_ alone and
// relies on Carica having raised it; a call from elsewhere would have to do the same, or the
// selection could be stored as an edit.
void TFInformazioni::CaricaRegimiFiscali() {
    const std::string codice = AZZ().RegimeFiscale();
    cxRegimeFiscale->Items().Clear();
    try {
        TSQLQuery q(*amb_.Dati.Dati);
        q.SetSQL("select COD_RF, DESCRIZIONE from FEPA_REGIME_FISCALE order by COD_RF");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            cxRegimeFiscale->Items().Add(q.Fields(0).AsString() + " " + q.Fields(1).AsString());
        q.Close();
    } catch (const std::exception& e) {
        // An older database without the table: the stored code is still shown.
        Avvisa(amb_.Dati.Avviso, std::string("Regimi fiscali non disponibili: ") + e.what());
    }
    // Compares the part before the first space, so "RF19" matches "RF19 ..." but not a longer code
    // starting the same way. A code not in the list, or any code when the query failed, is added
    // alone and selected, so the user sees it. An empty code leaves nothing selected.
    int trovato = -1;
    for (int i = 0; i < cxRegimeFiscale->Items().Count(); ++i)
        if (cxRegimeFiscale->Items()[i].substr(0, cxRegimeFiscale->Items()[i].find(' ')) == codice) trovato = i;
    if (trovato < 0 && !codice.empty()) trovato = cxRegimeFiscale->Items().Add(codice);
    cxRegimeFiscale->SetItemIndex(trovato);
}

void TFInformazioni::FormShow() {
    // The focus is set when the window is shown and not at creation, since a control must be able
    // to take it.
    if (Pagine->ActivePage() == PagAzienda && RagSoc->CanFocus()) RagSoc->SetFocus();
}

// Makes Enter move to the next field, and Shift+Enter to the previous one. Key is set to 0 so that
// the focused control does not handle the same key again.
void TFInformazioni::FormKeyDown(Word& Key, TShiftState Shift) {
    if (Key != VK_RETURN) return;
    Key = 0;
    if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
}

// ---------------------------------------------------------------- pages

void TFInformazioni::Bot2click() { Pagine->SetActivePage(PagAzienda); }
void TFInformazioni::Bot5click() { Pagine->SetActivePage(PagPersona); }
void TFInformazioni::Bot6click() { Pagine->SetActivePage(PagSdi); }

// ---------------------------------------------------------------- field rules

void TFInformazioni::ProvExit() { Prov->SetText(zel::UpperCase(Prov->Text())); }

void TFInformazioni::NazioneChange() {
    const int i = Nazione->ItemIndex();
    // With no selection the index is -1; without this test it would become a huge index into the
    // table.
    if (i < 0 || i >= static_cast<int>(Nazioni().size())) return;
    Stato->SetText(Nazioni()[static_cast<std::size_t>(i)].Nome);
    cxStatoISO_3->SetText(Nazioni()[static_cast<std::size_t>(i)].ISO3);
}

// Runs the VAT check once for each edit, from leaving the field or from OK. The flag is lowered
// before the check: should a message box shown there make the field lose the focus again, the
// second call returns at once.
void TFInformazioni::RAz() {
    if (!pivaModificata_) return;
    pivaModificata_ = false;
    PivaPropertiesEditValueChanged();
}

// Checks and stores the VAT number according to the selected country. For Italy
// ControllaPartitaIva gives the form to store and reports its remarks through the message
// function; a text that is no number raises ConvertError and is kept as typed after a warning.
void TFInformazioni::PivaPropertiesEditValueChanged() {
    if (Nazione->ItemIndex() != 0) {
        // Outside Italy the number is kept as typed.
        if (!apertura_) AZZ().SetPIVA(Piva->Text());
        return;
    }
    if (apertura_) return;
    std::string normale;
    try {
        normale = ControllaPartitaIva(Piva->Text(), [](const std::string& t, const std::string& m) {
            DialogoMessaggio(t, m, 1, "OK", "");
        });
    } catch (const zel::ConvertError& e) {
        // Not a number: stored as typed, with the reason.
        Avvisa(amb_.Dati.Avviso, e.what());
        normale = Piva->Text();
    }
    Piva->SetText(normale);
    // SetText above can fire OnChange, which raises this flag again. Without lowering it here,
    // leaving the field would repeat a check already done.
    pivaModificata_ = false;
    AZZ().SetPIVA(normale);
}

// Switches between a natural person and a company. For a person the three REA fields of a company
// are cleared and disabled; otherwise name, surname and title are. On a call from Carica the
// fields are enabled or disabled but keep their values.
void TFInformazioni::cxPersonaClick() {
    const bool persona = cxPersona->Checked();
    if (!apertura_) info_->cxPersonaClick(persona);
    // The earlier state is saved and put back at the end. Simply lowering the flag would end the
    // loading phase too early when Carica is the caller, and the fills after it would be stored as
    // edits.
    const bool prima = apertura_;
    apertura_ = true;  // the rules already stored the cleared values
    for (TEdit* e : {cxNome, cxCognome, cxTitolo}) {
        e->SetEnabled(persona);
        if (!persona && !prima) e->Clear();
    }
    if (persona) {
        if (!prima) {
            cxREASocioUnico->SetChecked(false);
            cxREAStatoLiquidazione->SetItemIndex(-1);
            cxREACapitaleSociale->Clear();
        }
    }
    cxREASocioUnico->SetEnabled(!persona);
    cxREAStatoLiquidazione->SetEnabled(!persona);
    cxREACapitaleSociale->SetEnabled(!persona);
    apertura_ = prima;
}

// Any sender other than RadioPec counts as the recipient code channel. The PEC fields and
// CodAzienda are enabled in opposition, so exactly one of the two groups can be edited.
void TFInformazioni::RadioPecClick(TObject* Sender) {
    const bool pec = Sender == RadioPec;
    // The list type is written out because the controls belong to different classes, and a plain
    // braced list would have no common type to deduce.
    for (TWinControl* c : std::initializer_list<TWinControl*>{PecRicezione, PecSMTP_HOST, PecSMTP_PORT, PecIMAP_HOST,
                                                              PecIMAP_PORT, PecAUTENTICAZIONE, PecSSL_TLS, PecUSE_TLS,
                                                              PecLOGIN, PecPSWRD})
        c->SetEnabled(pec);
    CodAzienda->SetEnabled(!pec);
    if (!apertura_) info_->RadioPecClick(pec);
    else info_->Pec().RadioPec = pec;
    TestPEC->SetVisible(pec);
    TestPEC->SetEnabled(pec);
    TestPEC->Disegna();
}

// ---------------------------------------------------------------- buttons

void TFInformazioni::PivaPropertiesButtonClick() { VerificaPartitaIvaWeb(Piva->Text(), amb_.Shell); }

// Any sender other than the buttons of the second phone and the fax falls back to the first phone.
void TFInformazioni::NTel1PropertiesButtonClick(TObject* Sender) {
    const TEdit* e = Sender == NTel2Btn ? NTel2 : Sender == FaxBtn ? Fax : NTel1;
    CercaTelefonoWeb(e->Text(), amb_.Shell);
}

void TFInformazioni::WebPropertiesButtonClick() {
    const std::string t = zel::Trim(Web->Text());
    // The field may also hold a mail address. An '@' without any '/' opens the mail client; a text
    // with a '/' goes to the browser even when it contains an '@'.
    if (t.find('@') != std::string::npos && t.find('/') == std::string::npos)
        InviaMailClient(t, "", "", "", amb_.Shell);
    else
        ApriUrl(t, amb_.Shell);
}

void TFInformazioni::SalvaSdiIni(int modo) { info_->SalvaSdiIni(modo); }

void TFInformazioni::BtnAvanzateClick() {
    // Saves first, so the file opened shows the values now in the window. The rules return its
    // path; if no file is there, the click does nothing.
    const std::string file = info_->SalvaSdiIni(0);
    if (!std::filesystem::exists(file)) return;
    try {
        zel::os::OpenWithSystem(file, amb_.Shell.Lanciatore);
    } catch (const zel::os::OsError& e) {
        // Refused by the system's opener: the user still learns where the file is.
        Avvisa(amb_.Dati.Avviso, std::string(e.what()) + "\n" + file);
    }
}

void TFInformazioni::TestPECClick() {
    IServizioUtentePtr s = amb_.Servizio ? amb_.Servizio : ServizioUtenteNonRaggiungibile();
    info_->TestPECClick(*s);
}

// The rules judge the name and the VAT number, and the window acts on the answer. Both refusals
// concern fields of the first page, so that page is brought up before the message; afterwards the
// focus goes to the field to correct.
void TFInformazioni::BtnOkClick() {
    switch (info_->BtnOkClick(RagSoc->Text(), Piva->Text())) {
        case TInformazioni::TEsitoOk::Ok:
            // A VAT number still waiting for its check is normalised and stored before Close
            // starts the closing steps.
            RAz();
            Close();
            return;
        case TInformazioni::TEsitoOk::NomeMancante:
            Bot2->SetDown(true);
            Bot2click();
            DialogoMessaggio(InfoLbl1, InfoLbl17, 1, "OK", "");
            if (RagSoc->CanFocus()) RagSoc->SetFocus();
            return;
        case TInformazioni::TEsitoOk::PivaCorta:
            Bot2->SetDown(true);
            Bot2click();
            DialogoMessaggio(InfoLbl1, InfoLbl18, 1, "OK", "");
            if (Piva->CanFocus()) Piva->SetFocus();
            return;
    }
}

void TFInformazioni::BtnAnnullaClick() {
    std::string rag, piva;
    const auto esito = info_->BtnAnnullaClick(rag, piva, AggiornamentoInCorso());
    // The rules hand back the name and VAT number to show. They are put in with apertura_ raised,
    // so they neither overwrite the record nor mark the VAT number as edited. This must precede
    // Close, because FormCloseQuery reads these two fields again.
    apertura_ = true;
    RagSoc->SetText(rag);
    Piva->SetText(piva);
    apertura_ = false;
    if (esito == TInformazioni::TChiusura::TerminaProgramma) Termina();
    else Close();
}

// The environment's own answer wins. Without one, an update counts as running while an instance of
// the window TFAggiornamenti exists.
bool TFInformazioni::AggiornamentoInCorso() const {
    if (amb_.AggiornamentoInCorso) return amb_.AggiornamentoInCorso();
    return IstanzaFinestra("TFAggiornamenti") != nullptr;
}

void TFInformazioni::Termina() {
    if (amb_.Termina) amb_.Termina();
    else Application().Terminate();
}

// Leaves the decision to the rules. The question is passed as a function, so the rules can ask it
// when they need an answer; it yields true when the dialog returns 1. CanClose is changed only to
// refuse, and ending the program leaves it as it came.
void TFInformazioni::FormCloseQuery(bool& CanClose) {
    const auto esito = info_->FormCloseQuery(PrimaRiga(*RagSoc), Piva->Text(), AggiornamentoInCorso(), [] {
        return DialogoMessaggio(InfoLbl1, InfoLbl2, 0, "OK", "Annulla") == 1;
    });
    if (esito == TInformazioni::TChiusura::RestaAperta) CanClose = false;
    else if (esito == TInformazioni::TChiusura::TerminaProgramma) Termina();
}

// Last step of closing: saves the SdI settings, then caFree has the form destroyed, which also
// clears FInformazioni. A port that cannot be converted cancels the closing; other exceptions are
// not caught here.
void TFInformazioni::FormClose(TCloseAction& Action) {
    try {
        info_->SalvaSdiIni(0);
    } catch (const zel::ConvertError& e) {
        // The window stays open until the port is corrected.
        Avvisa(amb_.Dati.Avviso, e.what());
        Action = caNone;
        return;
    }
    Action = caFree;
}

}  // namespace zelvora
