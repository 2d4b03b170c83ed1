/*
 * Edits the company's data, personal details and electronic mail settings in one window with three
 * pages. FormCreate builds the rules object info_, then Carica copies the stored values into the
 * boxes. From then on the change handlers pass edits straight to the record behind AZZ() or to
 * info_, while the buttons and FormCloseQuery ask info_ how the window may close. Two flags steer
 * this: apertura_ silences the handlers while code fills the boxes, and pivaModificata_ holds back
 * the Piva check until RAz runs. FormClose writes the settings file before the window is freed.
 */
#include "app/core/windows/U_Informazioni.h"

#include <cmath>
#include <filesystem>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"
#include "platform/core/Text.h"
#include "platform/os/OsError.h"
#include "platform/os/ShellOpen.h"

ZEL_FORM(U_Informazioni)

namespace zelvora {

using namespace zel::ui;

TFInformazioni* FInformazioni = nullptr;

const std::array<TNazione, 12>& Nazioni() {
    // The names are the core's nation list; the codes go with them in order.
    static const std::array<TNazione, 12> n = [] {
        // The order must match NomiNazioni, since name and code are paired by index; at() throws
        // if that list has fewer than twelve names. ITA must stay at index 0, because
        // PivaPropertiesEditValueChanged treats selection 0 as Italy.
        static constexpr std::array<const char*, 12> iso3{"ITA", "GBR", "FRA", "DEU", "PRT", "ESP",
                                                          "ROU", "RUS", "GRC", "MNE", "HRV", "ALB"};
        std::array<TNazione, 12> r{};
        const std::vector<std::string>& nomi = NomiNazioni();
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = {nomi.at(i).c_str(), iso3[i]};
        return r;
    }();
    return n;
}

namespace {

// The value lives inside the function, so it is constructed on first use and does not depend on
// the order of static initialisation. It stays empty until ImpostaAmbienteInformazioni is called.
std::optional<TAmbienteInformazioni>& AmbienteRegistrato() {
    static std::optional<TAmbienteInformazioni> a;
    return a;
}

// A registered environment wins outright and nothing from the main window is mixed into it.
// Otherwise one is put together from FormMain; without a main window VarGlob keeps its default,
// and the constructor throws if that is null.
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
    // The environment is fetched inside the lambda, when the window is opened, so an environment
    // registered after program start still counts.
    RegistraFinestra("TFInformazioni", [](TComponent* owner) -> TForm* {
        return CreateForm<TFInformazioni>(owner, AmbienteDellaFinestraPrincipale());
    });
    return true;
}();
const bool classeRegistrata = (RegisterWindowClass(&TFInformazioni::Classe), true);

// Cuts at the first carriage return or line feed: "Alfa\r\nBeta" gives "Alfa". With no break the
// search yields npos and substr returns the whole text.
std::string PrimaRiga(const TMemo& m) {
    const std::string& t = m.Text();
    return t.substr(0, t.find_first_of("\r\n"));
}

}  // namespace

void ImpostaAmbienteInformazioni(TAmbienteInformazioni amb) { AmbienteRegistrato() = std::move(amb); }

TFInformazioni::TFInformazioni(TComponent* AOwner, TAmbienteInformazioni amb)
    : TShapedForm(AOwner), amb_(std::move(amb)) {
    (void)registrata;
    (void)classeRegistrata;
    // This test must stay ahead of ConfiguraDati, which gets the dereferenced VarGlob.
    if (!amb_.Dati.VarGlob) throw std::invalid_argument("TFInformazioni: impostazioni globali mancanti");
    // With no connection supplied the window creates and owns one. amb_ then holds a plain pointer
    // into propria_, so propria_ must live as long as anything that uses amb_.Dati, including
    // info_.
    if (!amb_.Dati.Dati) {
        propria_ = std::make_unique<TSQLConnection>();
        ConfiguraDati(*propria_, *amb_.Dati.VarGlob);
        amb_.Dati.Dati = propria_.get();
    }
    LoadForm(*this, Classe());
    // Set last, so a constructor that throws earlier leaves the global pointer as it was.
    FInformazioni = this;
}

TFInformazioni::~TFInformazioni() {
    // A second window may have taken over the global pointer, so it is cleared only when it still
    // refers to this one.
    if (FInformazioni == this) FInformazioni = nullptr;
}

// ---------------------------------------------------------------- design

const TWindowClass& TFInformazioni::Classe() {
    using T = TFInformazioni;
    // Built once, on the first call. The strings are the names the layout is matched by, so
    // renaming a handler or control there means changing it here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFInformazioni", zel::forms::U_Informazioni, "TShapedForm");
        c.On("FormCreate", &T::FormCreate)
            .On("FormShow", &T::FormShow)
            .On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery)
            .On("FormClose", &T::FormClose)
            .On("Bot2click", &T::Bot2click)
            .On("Bot5click", &T::Bot5click)
            .On("Bot6click", &T::Bot6click)
            .On("TestoChange", &T::TestoChange)
            .On("RagSocChange", &T::RagSocChange)
            .On("ProvExit", &T::ProvExit)
            .On("cxREACapitaleSocialeExit", &T::cxREACapitaleSocialeExit)
            .On("NazioneChange", &T::NazioneChange)
            .On("NTel1PropertiesButtonClick", &T::NTel1PropertiesButtonClick)
            .On("WebPropertiesButtonClick", &T::WebPropertiesButtonClick)
            .On("PivaChange", &T::PivaChange)
            .On("RAz", &T::RAz)
            .On("PivaPropertiesButtonClick", &T::PivaPropertiesButtonClick)
            .On("cxPersonaClick", &T::cxPersonaClick)
            .On("cxRegimeFiscaleChange", &T::cxRegimeFiscaleChange)
            .On("cxREACapitaleSocialeChange", &T::cxREACapitaleSocialeChange)
            .On("cxREASocioUnicoClick", &T::cxREASocioUnicoClick)
            .On("cxREAStatoLiquidazioneChange", &T::cxREAStatoLiquidazioneChange)
            .On("cxAlboDataIscrizioneChange", &T::cxAlboDataIscrizioneChange)
            .On("PecInvioChange", &T::PecInvioChange)
            .On("B2BActiveClick", &T::B2BActiveClick)
            .On("RadioPecClick", &T::RadioPecClick)
            .On("PecRicezioneChange", &T::PecRicezioneChange)
            .On("PecSMTP_HOSTChange", &T::PecSMTP_HOSTChange)
            .On("PecSMTP_PORTChange", &T::PecSMTP_PORTChange)
            .On("PecIMAP_HOSTChange", &T::PecIMAP_HOSTChange)
            .On("PecIMAP_PORTChange", &T::PecIMAP_PORTChange)
            .On("PecLOGINChange", &T::PecLOGINChange)
            .On("PecPSWRDChange", &T::PecPSWRDChange)
            .On("PecSSL_TLSClick", &T::PecSSL_TLSClick)
            .On("PecAUTENTICAZIONEChange", &T::PecAUTENTICAZIONEChange)
            .On("PecUSE_TLSChange", &T::PecUSE_TLSChange)
            .On("TestPECClick", &T::TestPECClick)
            .On("CodAziendaChange", &T::CodAziendaChange)
            .On("BtnAvanzateClick", &T::BtnAvanzateClick)
            .On("BtnOkClick", &T::BtnOkClick)
            .On("BtnAnnullaClick", &T::BtnAnnullaClick);
        // A loop is needed for each control type, because pointers to members of different types
        // cannot share one list.
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TBot* T::*>>{
                 {"Bot2", &T::Bot2}, {"Bot5", &T::Bot5}, {"Bot6", &T::Bot6}})
            c.Component(nome, campo);
        c.Component("Pagine", &T::Pagine).Component("PagAzienda", &T::PagAzienda).Component("PagPersona", &T::PagPersona)
            .Component("PagSdi", &T::PagSdi).Component("RagSoc", &T::RagSoc);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TEdit* T::*>>{
                 {"Indirizzo", &T::Indirizzo}, {"Cap", &T::Cap}, {"Prov", &T::Prov}, {"NTel1", &T::NTel1},
                 {"NTel2", &T::NTel2}, {"Fax", &T::Fax}, {"Web", &T::Web}, {"Email", &T::Email},
                 {"Cciaa", &T::Cciaa}, {"Piva", &T::Piva}, {"CFisc", &T::CFisc}, {"Stato", &T::Stato},
                 {"cxStatoISO_3", &T::cxStatoISO_3}, {"cxNome", &T::cxNome}, {"cxCognome", &T::cxCognome},
                 {"cxTitolo", &T::cxTitolo}, {"cxREAUfficio", &T::cxREAUfficio}, {"cxREANumero", &T::cxREANumero},
                 {"cxREACapitaleSociale", &T::cxREACapitaleSociale}, {"cxAlboProf", &T::cxAlboProf},
                 {"cxAlboProv", &T::cxAlboProv}, {"cxAlboNumIscrizione", &T::cxAlboNumIscrizione},
                 {"cxAlboDataIscrizione", &T::cxAlboDataIscrizione}, {"cxCodEORI", &T::cxCodEORI},
                 {"PecInvio", &T::PecInvio}, {"PecRicezione", &T::PecRicezione}, {"CodAzienda", &T::CodAzienda},
                 {"PecSMTP_HOST", &T::PecSMTP_HOST}, {"PecSMTP_PORT", &T::PecSMTP_PORT},
                 {"PecIMAP_HOST", &T::PecIMAP_HOST}, {"PecIMAP_PORT", &T::PecIMAP_PORT},
                 {"PecLOGIN", &T::PecLOGIN}, {"PecPSWRD", &T::PecPSWRD}})
            c.Component(nome, campo);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TButton* T::*>>{
                 {"NTel1Btn", &T::NTel1Btn}, {"NTel2Btn", &T::NTel2Btn}, {"FaxBtn", &T::FaxBtn},
                 {"WebBtn", &T::WebBtn}, {"PivaBtn", &T::PivaBtn}})
            c.Component(nome, campo);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TComboBox* T::*>>{
                 {"Nazione", &T::Nazione}, {"cxRegimeFiscale", &T::cxRegimeFiscale},
                 {"cxREAStatoLiquidazione", &T::cxREAStatoLiquidazione},
                 {"PecAUTENTICAZIONE", &T::PecAUTENTICAZIONE}, {"PecUSE_TLS", &T::PecUSE_TLS}})
            c.Component(nome, campo);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, TCheckBox* T::*>>{
                 {"cxPersona", &T::cxPersona}, {"cxREASocioUnico", &T::cxREASocioUnico},
                 {"PecSSL_TLS", &T::PecSSL_TLS}, {"B2BActive", &T::B2BActive}})
            c.Component(nome, campo);
        c.Component("RadioPec", &T::RadioPec).Component("RadioCodDestinatario", &T::RadioCodDestinatario);
        for (auto [nome, campo] : std::initializer_list<std::pair<const char*, ZelBitBtn* T::*>>{
                 {"TestPEC", &T::TestPEC}, {"BtnAvanzate", &T::BtnAvanzate}, {"BtnOk", &T::BtnOk},
                 {"BtnAnnulla", &T::BtnAnnulla}})
            c.Component(nome, campo);
        return c;
    }();
    return c;
}

// ---------------------------------------------------------------- handlers of the fields

void TFInformazioni::TestoChange(TObject* Sender) {
    // One handler serves many plain text boxes: the sender's name selects the setter, so "NTel1"
    // ends in SetTEL1. A box whose name is not listed stores nothing, which is why a new box using
    // this handler needs a row here.
    static const std::pair<const char*, void (TDatiAzienda::*)(const std::string&)> campi[] = {
        {"Indirizzo", &TDatiAzienda::SetINDIRIZZO}, {"Cap", &TDatiAzienda::SetCAP},
        {"Prov", &TDatiAzienda::SetPROV}, {"NTel1", &TDatiAzienda::SetTEL1},
        {"NTel2", &TDatiAzienda::SetTEL2}, {"Fax", &TDatiAzienda::SetFAX},
        {"Web", &TDatiAzienda::SetWEB}, {"Email", &TDatiAzienda::SetEMAIL},
        {"Cciaa", &TDatiAzienda::SetCCIAA}, {"CFisc", &TDatiAzienda::SetCOD_FISC},
        {"cxNome", &TDatiAzienda::SetNome}, {"cxCognome", &TDatiAzienda::SetCognome},
        {"cxTitolo", &TDatiAzienda::SetTitolo}, {"cxREAUfficio", &TDatiAzienda::SetREAUfficio},
        {"cxREANumero", &TDatiAzienda::SetREANumero}, {"cxAlboProf", &TDatiAzienda::SetAlboProf},
        {"cxAlboProv", &TDatiAzienda::SetAlboProv}, {"cxAlboNumIscrizione", &TDatiAzienda::SetAlboNumIscrizione},
        {"cxCodEORI", &TDatiAzienda::SetCodEORI}, {"Stato", &TDatiAzienda::SetSTATO}};
    auto* e = dynamic_cast<TEdit*>(Sender);
    // While apertura_ is set the text comes from the record itself and must not be written back as
    // if typed. The cast also yields null for a sender that is not a TEdit.
    if (apertura_ || !e) return;
    for (const auto& [nome, set] : campi)
        if (e->Name() == nome) return (AZZ().*set)(e->Text());
}

void TFInformazioni::RagSocChange() {
    // The box is a memo and can hold several lines, but only the first is stored as the name.
    if (!apertura_) AZZ().SetRAG_SOC(PrimaRiga(*RagSoc));
}

// Only marks the number as changed. Checking it here would raise messages about half-typed
// numbers, so the check waits for RAz.
void TFInformazioni::PivaChange() {
    if (!apertura_) pivaModificata_ = true;
}

void TFInformazioni::cxRegimeFiscaleChange() {
    if (apertura_) return;
    const int i = cxRegimeFiscale->ItemIndex();
    // The entries are a code, a space and a description, as CaricaRegimiFiscali builds them, and
    // only the code is stored: "X1 testo" gives "X1". An entry without a space is stored whole,
    // and no selection (-1) stores an empty code.
    const std::string t = i < 0 ? std::string() : cxRegimeFiscale->Items()[i];
    AZZ().SetRegimeFiscale(t.substr(0, t.find(' ')));
}

void TFInformazioni::cxREACapitaleSocialeChange() {
    if (!apertura_) info_->cxREACapitaleSocialeChanged(cxREACapitaleSociale->Text());
}

void TFInformazioni::cxREACapitaleSocialeExit() {
    // Leaving the box only checks and warns; the text itself already went to the rules through
    // cxREACapitaleSocialeChange and is not altered here.
    if (!NormalizzaCapitaleSociale(cxREACapitaleSociale->Text())) NumeroNonValido(cxREACapitaleSociale->Text(), cxREACapitaleSociale);
}

void TFInformazioni::cxREASocioUnicoClick() {
    // The record keeps the tick as the text "1" or "0", and Carica treats anything but "1" as
    // unticked.
    if (!apertura_) AZZ().SetREASocioUnico(cxREASocioUnico->Checked() ? "1" : "0");
}

void TFInformazioni::cxREAStatoLiquidazioneChange() {
    if (!apertura_) AZZ().SetREAStatoLiquidazione(cxREAStatoLiquidazione->Text());
}

void TFInformazioni::cxAlboDataIscrizioneChange() {
    if (apertura_) return;
    const std::string t = zel::Trim(cxAlboDataIscrizione->Text());
    zel::TDateTime d;
    // Empty text clears the date, while text that does not parse yet, as happens halfway through
    // typing, changes nothing and leaves the last stored date in place.
    if (t.empty()) info_->cxAlboDataIscrizioneChanged(std::nullopt);
    else if (zel::TryStrToDate(t, d)) info_->cxAlboDataIscrizioneChanged(d);
}

void TFInformazioni::PecInvioChange() {
    if (!apertura_) info_->PecInvioChanged(PecInvio->Text());
}

void TFInformazioni::PecRicezioneChange() {
    if (apertura_) return;
    // The value is held twice, in the mail settings and in the company record. Both must be
    // updated, because Carica fills this box from Pec() and not from the record.
    info_->Pec().PecRicezione = PecRicezione->Text();
    AZZ().SetPecRicezione(PecRicezione->Text());
}

void TFInformazioni::CodAziendaChange() {
    if (apertura_) return;
    info_->Pec().CodAzienda = CodAzienda->Text();
    AZZ().SetCodAzienda(CodAzienda->Text());
}

void TFInformazioni::PecSMTP_HOSTChange() {
    if (!apertura_) info_->PecSMTP_HOSTChanged(PecSMTP_HOST->Text());
}

void TFInformazioni::PecIMAP_HOSTChange() {
    if (!apertura_) info_->PecIMAP_HOSTChanged(PecIMAP_HOST->Text());
}

// A text that is no port stores nothing; the conversion error is shown.
void TFInformazioni::PecSMTP_PORTChange() {
    if (apertura_) return;
    try {
        info_->PecSMTP_PORTChanged(PecSMTP_PORT->Text());
    } catch (const zel::ConvertError& e) {
        // Keeping the refused text here means the settings match what the box shows, so the error
        // comes up again when FormClose saves, instead of an earlier port being written silently.
        info_->Pec().PecSMTP_PORT = PecSMTP_PORT->Text();  // the settings file refuses it too
        Avvisa(amb_.Dati.Avviso, e.what());
    }
}

void TFInformazioni::PecIMAP_PORTChange() {
    if (apertura_) return;
    try {
        info_->PecIMAP_PORTChanged(PecIMAP_PORT->Text());
    } catch (const zel::ConvertError& e) {
        info_->Pec().PecIMAP_PORT = PecIMAP_PORT->Text();  // the settings file refuses it too
        Avvisa(amb_.Dati.Avviso, e.what());
    }
}

void TFInformazioni::PecLOGINChange() {
    if (apertura_) return;
    info_->Pec().PecLOGIN = PecLOGIN->Text();
    AZZ().SetPecLOGIN(PecLOGIN->Text());
}

void TFInformazioni::PecPSWRDChange() {
    if (apertura_) return;
    info_->Pec().PecPSWRD = PecPSWRD->Text();
    AZZ().SetPecPSWRD(PecPSWRD->Text());
}

void TFInformazioni::PecSSL_TLSClick() {
    if (!apertura_) info_->PecSSL_TLSChanged(PecSSL_TLS->Checked());
}

void TFInformazioni::PecAUTENTICAZIONEChange() {
    if (!apertura_) AZZ().SetPecAUTENTICAZIONE(PecAUTENTICAZIONE->ItemIndex());
}

void TFInformazioni::PecUSE_TLSChange() {
    if (apertura_) return;
    info_->PecUSE_TLSChanged(PecUSE_TLS->ItemIndex());
    // The rules have the last word on the choice, so the list is set back to what they kept.
    PecUSE_TLS->SetItemIndex(info_->Pec().PecUSE_TLS);  // "Nessuno" is refused
}

void TFInformazioni::B2BActiveClick() {
    if (!apertura_) info_->B2BActiveChanged(B2BActive->Checked());
}

// ---------------------------------------------------------------- create and fill

void TFInformazioni::FormCreate() {
    // Set before anything else, so that events raised while the window is being prepared do not
    // reach info_, which does not exist yet.
    apertura_ = true;
    if (amb_.Bmp) {
        ColoraBottoni(*this, *amb_.Bmp);
        ZelOKBot(*BtnOk, *amb_.Bmp);
        ZelAnnullaBot(*BtnAnnulla, *amb_.Bmp);
        ZelBot(*TestPEC, *amb_.Bmp);
        ZelBot(*BtnAvanzate, *amb_.Bmp);
    }
    for (ZelBitBtn* b : {BtnOk, BtnAnnulla, TestPEC, BtnAvanzate}) b->Disegna();
    // The rules load the record and store the defaults of a company never entered.
    info_ = std::make_unique<TInformazioni>(amb_.Dati, amb_.Sdi);
    if (!AZZ().TestC())
        Avvisa(amb_.Dati.Avviso, "Dati azienda non disponibili: " + AZZ().ErroreConnessione());
    Carica();
}

// Fills the whole window from the record and the mail settings. apertura_ stays set from the first
// line to the last, so the change handlers triggered along the way store nothing.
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
    // The list index is later used as an index into Nazioni(), so both must keep the same length
    // and order.
    for (const TVoce& v : CaricaNazioni(nazioni.size())) Nazione->Items().Add(v.Descrizione);
    // A stored country selects its entry; a name not found leaves index 0. With no country the
    // program language decides: language 3 selects DEU, while 12 or a negative value falls back to
    // 0.
    int scelta = 0;
    if (!Stato->Text().empty()) {
        for (std::size_t i = 0; i < nazioni.size(); ++i)
            if (zel::SameText(nazioni[i].Nome, Stato->Text())) scelta = static_cast<int>(i);
    } else {
        const int l = amb_.Dati.VarGlob->Lingua();
        scelta = l >= 0 && l < static_cast<int>(nazioni.size()) ? l : 0;
    }
    Nazione->SetItemIndex(scelta);
    // Trim also covers text made of blanks, which matched nothing above and so has index 0. The
    // name filled in here is only displayed, since TestoChange ignores it during loading.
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
        double giorno = 0;
        // The date is stored as the text of a day number, and floor drops the time of day:
        // 45000.75 becomes day 45000. Empty or unreadable text leaves the box empty.
        cxAlboDataIscrizione->SetText(
            !a.AlboDataIscrizione().empty() && zel::TryStrToFloat(a.AlboDataIscrizione(), giorno)
                ? zel::DateToStr(zel::TDateTime{std::floor(giorno)})
                : std::string());
    }
    cxAlboProf->SetText(a.AlboProf());
    cxCodEORI->SetText(a.CodEORI());
    cxPersona->SetChecked(a.Persona() == "1");
    cxREASocioUnico->SetChecked(a.REASocioUnico() == "1");
    // Called by hand to set which boxes are enabled. With apertura_ set it neither clears a box
    // nor calls the rules.
    cxPersonaClick();

    const TControlliPec& pec = info_->Pec();
    PecInvio->SetText(pec.PecInvio);
    PecRicezione->SetText(pec.PecRicezione);
    PecSMTP_HOST->SetText(pec.PecSMTP_HOST);
    PecSMTP_PORT->SetText(pec.PecSMTP_PORT);
    PecIMAP_HOST->SetText(pec.PecIMAP_HOST);
    PecIMAP_PORT->SetText(pec.PecIMAP_PORT);
    // This one comes from the company record, not from pec, matching PecAUTENTICAZIONEChange,
    // which writes only there.
    PecAUTENTICAZIONE->SetItemIndex(a.PecAUTENTICAZIONE());
    PecSSL_TLS->SetChecked(pec.PecSSL_TLS);
    PecUSE_TLS->SetItemIndex(pec.PecUSE_TLS);
    PecLOGIN->SetText(pec.PecLOGIN);
    PecPSWRD->SetText(pec.PecPSWRD);
    CodAzienda->SetText(pec.CodAzienda);
    // The handler is called directly with the chosen button as sender, so that the enabled boxes
    // match the stored choice whether or not SetChecked raises a click.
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

// Called from Carica while apertura_ is set, so rebuilding the list and choosing an entry does not
// overwrite the stored code.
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
    int trovato = -1;
    // Compares the part before the first space, the same cut that cxRegimeFiscaleChange makes when
    // storing. If a code occurs twice the last entry is selected.
    for (int i = 0; i < cxRegimeFiscale->Items().Count(); ++i)
        if (cxRegimeFiscale->Items()[i].substr(0, cxRegimeFiscale->Items()[i].find(' ')) == codice) trovato = i;
    // A stored code that the table lacks, or that could not be looked up, is added on its own, so
    // the window shows it instead of an empty choice. An empty code with no match selects nothing.
    if (trovato < 0 && !codice.empty()) trovato = cxRegimeFiscale->Items().Add(codice);
    cxRegimeFiscale->SetItemIndex(trovato);
}

void TFInformazioni::FormShow() {
    if (Pagine->ActivePage() == PagAzienda && RagSoc->CanFocus()) RagSoc->SetFocus();
}

// Enter moves to the next control and Shift+Enter to the previous one. Setting Key to 0 marks the
// key as used, so it is not processed further.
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
    // ItemIndex is -1 with nothing selected, which would index outside the array.
    if (i < 0 || i >= static_cast<int>(Nazioni().size())) return;
    Stato->SetText(Nazioni()[static_cast<std::size_t>(i)].Nome);
    // Unlike Stato, this box has no row in the table of TestoChange, so that handler does not
    // store the code.
    cxStatoISO_3->SetText(Nazioni()[static_cast<std::size_t>(i)].ISO3);
}

// Runs the postponed check once per edit. The flag is dropped before the check, so a repeated
// call, such as the one in BtnOkClick after the box was already checked, does nothing.
void TFInformazioni::RAz() {
    if (!pivaModificata_) return;
    pivaModificata_ = false;
    PivaPropertiesEditValueChanged();
}

// Index 0, Italy, is the only case where the number is checked and normalised. The result goes
// back into the box and into the record, so both hold the same text.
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
    // Putting the text back runs PivaChange, which raises the flag again. It must be cleared after
    // SetText, or the next RAz would check the same number a second time.
    pivaModificata_ = false;
    AZZ().SetPIVA(normale);
}

// Switches between a person and a company. On a user's click the rules are told first, then the
// boxes that no longer apply are emptied: the three name boxes for a company, or the three company
// boxes for a person. During loading only the enabled states change.
void TFInformazioni::cxPersonaClick() {
    const bool persona = cxPersona->Checked();
    if (!apertura_) info_->cxPersonaClick(persona);
    // The previous value is kept because Carica also calls this method; resetting the flag to
    // false at the end would let the rest of its loading be stored as typing.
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

void TFInformazioni::RadioPecClick(TObject* Sender) {
    // Any sender other than RadioPec counts as the other choice, so callers must pass the button
    // itself.
    const bool pec = Sender == RadioPec;
    for (TWinControl* c : std::initializer_list<TWinControl*>{PecRicezione, PecSMTP_HOST, PecSMTP_PORT, PecIMAP_HOST,
                                                              PecIMAP_PORT, PecAUTENTICAZIONE, PecSSL_TLS, PecUSE_TLS,
                                                              PecLOGIN, PecPSWRD})
        c->SetEnabled(pec);
    CodAzienda->SetEnabled(!pec);
    // A real click goes through the rules; during loading the choice is just recorded, with no
    // rule run.
    if (!apertura_) info_->RadioPecClick(pec);
    else info_->Pec().RadioPec = pec;
    TestPEC->SetVisible(pec);
    TestPEC->SetEnabled(pec);
    TestPEC->Disegna();
}

// ---------------------------------------------------------------- buttons

void TFInformazioni::PivaPropertiesButtonClick() { VerificaPartitaIvaWeb(Piva->Text(), amb_.Shell); }

void TFInformazioni::NTel1PropertiesButtonClick(TObject* Sender) {
    // The second phone and the fax have their own buttons; every other sender falls back to the
    // first phone number.
    const TEdit* e = Sender == NTel2Btn ? NTel2 : Sender == FaxBtn ? Fax : NTel1;
    CercaTelefonoWeb(e->Text(), amb_.Shell);
}

void TFInformazioni::WebPropertiesButtonClick() {
    const std::string t = zel::Trim(Web->Text());
    // An at sign without a slash is taken as a mail address and opens the mail program. The slash
    // test keeps web addresses that contain an at sign in their path with ApriUrl.
    if (t.find('@') != std::string::npos && t.find('/') == std::string::npos)
        InviaMailClient(t, "", "", "", amb_.Shell);
    else
        ApriUrl(t, amb_.Shell);
}

void TFInformazioni::SalvaSdiIni(int modo) { info_->SalvaSdiIni(modo); }

void TFInformazioni::BtnAvanzateClick() {
    // Saving first writes the current settings, so the file that opens matches the window. If no
    // file exists at the returned path there is nothing to open.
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
    // With no service supplied, the test runs against the one from ServizioUtenteNonRaggiungibile,
    // so info_ takes the same route in both cases.
    IServizioUtentePtr s = amb_.Servizio ? amb_.Servizio : ServizioUtenteNonRaggiungibile();
    info_->TestPECClick(*s);
}

// The rules judge the name and the number, and each refusal leaves the window open.
void TFInformazioni::BtnOkClick() {
    switch (info_->BtnOkClick(RagSoc->Text(), Piva->Text())) {
        case TInformazioni::TEsitoOk::Ok:
            // The number may have been edited without its postponed check having run yet, so that
            // happens before closing.
            RAz();
            Close();
            return;
        case TInformazioni::TEsitoOk::NomeMancante:
            // The page is switched before the message and the focus call, because a box on a
            // hidden page cannot take the focus.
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

// The rules fill rag and piva, and these go back into the boxes before closing because
// FormCloseQuery reads its name and number from there. apertura_ keeps them from being stored as
// edits, and Piva from being marked as changed.
void TFInformazioni::BtnAnnullaClick() {
    std::string rag, piva;
    const auto esito = info_->BtnAnnullaClick(rag, piva, AggiornamentoInCorso());
    apertura_ = true;
    RagSoc->SetText(rag);
    Piva->SetText(piva);
    apertura_ = false;
    if (esito == TInformazioni::TChiusura::TerminaProgramma) Termina();
    else Close();
}

// A callback in the environment takes precedence; otherwise an update counts as running while a
// TFAggiornamenti window exists.
bool TFInformazioni::AggiornamentoInCorso() const {
    if (amb_.AggiornamentoInCorso) return amb_.AggiornamentoInCorso();
    return IstanzaFinestra("TFAggiornamenti") != nullptr;
}

// The environment can replace the way the program ends, for instance to observe it without
// stopping the application.
void TFInformazioni::Termina() {
    if (amb_.Termina) amb_.Termina();
    else Application().Terminate();
}

// The rules decide and receive the question as a callback, so the dialog appears only if they ask
// for it, and its answer 1 counts as yes. RestaAperta blocks the closing; TerminaProgramma ends
// the program and leaves CanClose unchanged.
void TFInformazioni::FormCloseQuery(bool& CanClose) {
    const auto esito = info_->FormCloseQuery(PrimaRiga(*RagSoc), Piva->Text(), AggiornamentoInCorso(), [] {
        return DialogoMessaggio(InfoLbl1, InfoLbl2, 0, "OK", "Annulla") == 1;
    });
    if (esito == TInformazioni::TChiusura::RestaAperta) CanClose = false;
    else if (esito == TInformazioni::TChiusura::TerminaProgramma) Termina();
}

// Saves the settings as the last step of closing, whichever button started it. caFree then
// destroys the window, and the destructor resets FInformazioni.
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
