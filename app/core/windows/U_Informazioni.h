#pragma once
// TFInformazioni: the company data window (its layout: U_Informazioni.zfm). Three pages chosen by latching tool
// buttons ("Intestatario", "Intestatario II", "SdI"); every control writes through
// to the company record as its value changes, following the rules of
// TInformazioni (S_DatiAZ.h); at close the SdI settings file is written. The
// dispatcher opens it by the class name "TFInformazioni" (registered by this unit).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/core/S_DatiAZ.h"
#include "app/core/U_GlobaliAziendaRoutine.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ServizioUtente.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TZelBmp;

// What the window needs from the program around it. Every member may stay empty.
struct TAmbienteInformazioni {
    // The main connection and the settings. Without a connection the window opens
    // the company database with the settings alone (a single workstation).
    TAmbienteDati Dati;
    TConfigSdi Sdi;
    // The user service (certified-mail test); null: not reachable.
    IServizioUtentePtr Servizio;
    // The buttons' pictures; null: the buttons keep their captions only.
    TZelBmp* Bmp = nullptr;
    // The program-update window exists; empty: asks the window registry.
    std::function<bool()> AggiornamentoInCorso;
    // Ends the program; empty: the application's Terminate.
    std::function<void()> Termina;
    // How web addresses, mail messages and the settings file are opened.
    TShell Shell;
};

// The environment the registered window is created with. Not set: the main
// window's settings and pictures, the warning box, no main connection.
void ImpostaAmbienteInformazioni(TAmbienteInformazioni amb);

// The user-interface texts of the translation keys the window uses.
inline constexpr const char* InfoLbl1 = "Dati azienda";
inline constexpr const char* InfoLbl2 =
    "I dati dell'azienda sono incompleti: premere OK per completarli, Annulla per uscire dal programma.";
inline constexpr const char* InfoLbl17 = "Inserire la ragione sociale dell'azienda.";
inline constexpr const char* InfoLbl18 = "Inserire la partita iva dell'azienda (almeno 6 caratteri).";

class TFInformazioni : public TShapedForm {
public:
    TFInformazioni(zel::ui::TComponent* AOwner, TAmbienteInformazioni amb);
    ~TFInformazioni() override;

    // Handlers and component fields offered to the form file.
    static const zel::ui::TWindowClass& Classe();

    TInformazioni& Regole() { return *info_; }
    TDatiAzienda& AZZ() { return info_->AZZ(); }
    bool Apertura() const { return apertura_; }

    // ---- handlers
    void FormCreate();
    void FormShow();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);
    void BtnOkClick();
    void BtnAnnullaClick();
    void BtnAvanzateClick();
    void TestPECClick();
    void RadioPecClick(zel::ui::TObject* Sender);
    void cxPersonaClick();
    void ProvExit();
    void cxREACapitaleSocialeExit();
    void Bot2click();
    void Bot5click();
    void Bot6click();
    void NazioneChange();
    void PivaPropertiesEditValueChanged();
    void PivaPropertiesButtonClick();
    void NTel1PropertiesButtonClick(zel::ui::TObject* Sender);
    void WebPropertiesButtonClick();
    // The plain text fields: each writes its company-record field as it changes.
    void TestoChange(zel::ui::TObject* Sender);
    void RagSocChange();
    void PivaChange();
    void cxRegimeFiscaleChange();
    void cxREACapitaleSocialeChange();
    void cxREASocioUnicoClick();
    void cxREAStatoLiquidazioneChange();
    void cxAlboDataIscrizioneChange();
    void PecInvioChange();
    void PecRicezioneChange();
    void CodAziendaChange();
    void PecSMTP_HOSTChange();
    void PecIMAP_HOSTChange();
    void PecSMTP_PORTChange();
    void PecIMAP_PORTChange();
    void PecLOGINChange();
    void PecPSWRDChange();
    void PecSSL_TLSClick();
    void PecAUTENTICAZIONEChange();
    void PecUSE_TLSChange();
    void B2BActiveClick();
    // Writes the SdI settings file (0 normal, 1 certified-mail test).
    void SalvaSdiIni(int modo);
    // Posts the pending edit of the data controls (the VAT number; the others
    // write as they change).
    void RAz();

    // ---- components
    TBot *Bot2, *Bot5, *Bot6;
    zel::ui::TPageControl* Pagine;
    zel::ui::TTabSheet *PagAzienda, *PagPersona, *PagSdi;
    // company page
    zel::ui::TMemo* RagSoc;
    zel::ui::TEdit *Indirizzo, *Cap, *Prov, *NTel1, *NTel2, *Fax, *Web, *Email, *Cciaa, *Piva, *CFisc;
    zel::ui::TButton *NTel1Btn, *NTel2Btn, *FaxBtn, *WebBtn, *PivaBtn;
    zel::ui::TComboBox* Nazione;
    zel::ui::TEdit *Stato, *cxStatoISO_3;
    // person and registers page
    zel::ui::TCheckBox* cxPersona;
    zel::ui::TEdit *cxNome, *cxCognome, *cxTitolo;
    zel::ui::TComboBox* cxRegimeFiscale;
    zel::ui::TEdit *cxREAUfficio, *cxREANumero, *cxREACapitaleSociale;
    zel::ui::TCheckBox* cxREASocioUnico;
    zel::ui::TComboBox* cxREAStatoLiquidazione;
    zel::ui::TEdit *cxAlboProf, *cxAlboProv, *cxAlboNumIscrizione, *cxAlboDataIscrizione, *cxCodEORI;
    // SdI page
    zel::ui::TEdit* PecInvio;
    zel::ui::TRadioButton *RadioPec, *RadioCodDestinatario;
    zel::ui::TEdit *PecRicezione, *CodAzienda, *PecSMTP_HOST, *PecSMTP_PORT, *PecIMAP_HOST, *PecIMAP_PORT;
    zel::ui::TEdit *PecLOGIN, *PecPSWRD;
    zel::ui::TCheckBox *PecSSL_TLS, *B2BActive;
    zel::ui::TComboBox *PecAUTENTICAZIONE, *PecUSE_TLS;
    ZelBitBtn *TestPEC, *BtnAvanzate, *BtnOk, *BtnAnnulla;

private:
    void Carica();
    void CaricaRegimiFiscali();
    bool AggiornamentoInCorso() const;
    void Termina();

    TAmbienteInformazioni amb_;
    std::unique_ptr<TSQLConnection> propria_;  // when the program gave no main connection
    std::unique_ptr<TInformazioni> info_;
    bool apertura_ = true;
    bool pivaModificata_ = false;
};

// The open window (nullptr when closed).
extern TFInformazioni* FInformazioni;

// The twelve nations of the list with their three-letter codes, index 0 first.
struct TNazione {
    const char* Nome;
    const char* ISO3;
};
const std::array<TNazione, 12>& Nazioni();

}  // namespace zelvora
