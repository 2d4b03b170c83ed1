#pragma once
// TFInviaRicevi, "Invio / Ricezione documenti": the sent sales documents with their
// exchange state, the invoices received from the SdI, the self-invoices, and the
// mailbox's utilities. The rules are in app/einvoice/S_InviaRicevi.
#include <functional>
#include <memory>

#include "app/core/U_ServizioUtente.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/einvoice/S_InviaRicevi.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/os/ShellOpen.h"

namespace zelvora {

// What the window takes from the program.
struct TAmbienteInviaRicevi {
    TSQLConnection* Dati = nullptr;                 // the main connection
    std::function<std::string()> CartellaImg;       // the company's images folder ("/" at the end)
    std::function<TEsercizioFE()> Esercizio;        // the open fiscal year
    std::function<int()> NumeroAzienda;
    std::function<int()> CartellaDati;              // the open fiscal-year folder (0: the current year)
    std::function<bool()> PuoRiscansionare;         // a single workstation or the server
    IServizioUtentePtr Servizio;
    std::function<zel::TDateTime()> Oggi;           // empty: today
    // The setting ZelSvcCopiaC: an SdI outcome selects the courtesy copy (null: not kept).
    std::function<bool()> CopiaC;
    std::function<void(bool)> ImpostaCopiaC;
    // Where files for manual import are placed (program folder + company folder + "SDI").
    std::function<std::string()> CartellaImportazione;
    // The online e-invoice viewer the courtesy copy links to (empty: no link).
    std::function<std::string()> IndirizzoVisualizzatore;
    bool Debug = false;                             // the program's debug switch: "Invio massivo"
    zel::os::ShellLauncher Apri;                    // how a folder is opened (empty: the desktop's)
};
void ImpostaAmbienteInviaRicevi(TAmbienteInviaRicevi amb);

// "Esportazione massiva": the invoices of a list selected for the export at once.
class TExportDlg : public TShapedForm {
public:
    explicit TExportDlg(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ExportDlg.zfm
    zel::ui::TRadioGroup* Scelta = nullptr;        // "Tutte", "Dal", "Deseleziona tutto"
    zel::ui::TDateTimePicker *Dal = nullptr, *Al = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    void OkClick();
    void AnnullaClick();
    // A date chosen means a range.
    void DataChange();
    TSelezioneExport Selezione() const;
};

// "Copia di cortesia": the selection of every courtesy copy dropped, and the setting
// that lets an SdI outcome select them.
class TCopiaCDlg : public TShapedForm {
public:
    explicit TCopiaCDlg(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CopiaCDlg.zfm
    zel::ui::TRadioButton* Togli = nullptr;
    zel::ui::TCheckBox* Automatica = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    void OkClick();
    void AnnullaClick();
    // Written at once, whatever the answer.
    void AutomaticaClick();
    std::function<void(bool)> ScriviCopiaC;
};

// "Eliminazione fattura di Acquisto" (or of a self-invoice): OK only once the box is ticked.
class TEliminaFEDlg : public TShapedForm {
public:
    explicit TEliminaFEDlg(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_EliminaFEDlg.zfm
    zel::ui::TLabel* Testo = nullptr;
    zel::ui::TCheckBox* Conferma = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    void OkClick();
    void AnnullaClick();
    void ConfermaClick();
    // Dressed for a self-invoice.
    void PerAutofattura();
};

class TFInviaRicevi : public TShapedForm {
public:
    explicit TFInviaRicevi(zel::ui::TComponent* AOwner);
    ~TFInviaRicevi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_InviaRicevi.zfm

    zel::ui::TPanel* Barra = nullptr;
    ZelBitBtn *BotInviate = nullptr, *BotRicevute = nullptr, *BotAutof = nullptr, *BotImportazione = nullptr;
    ZelBitBtn *BtnEX = nullptr, *BtnEXa = nullptr, *Rescan = nullptr, *W7TaskItem2 = nullptr;
    ZelBitBtn *BtnCC = nullptr, *BtnIma = nullptr, *Panel1 = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagVen = nullptr, *PagAcq = nullptr, *PagAuto = nullptr, *PagUtility = nullptr;
    zel::ui::TDataSource *DsVen = nullptr, *DsAcq = nullptr, *DsAuto = nullptr;
    zel::ui::TDBGrid *GridVen = nullptr, *GridAcq = nullptr, *grdAuto = nullptr;
    zel::ui::TPopupMenu *MenuEspVen = nullptr, *MenuEspAcq = nullptr, *MenuAuto = nullptr;

    void BotInviateclick();
    void BotRicevuteclick();
    void BotAutofclick();
    void BotImportazioneclick();
    void GridVenCellClick(zel::ui::TColumn& c);
    void GridAcqCellClick(zel::ui::TColumn& c);
    void grdAutoCellClick(zel::ui::TColumn& c);
    // The lists' context menus (the right button): the export selection of a whole
    // list, the courtesy copies, a received invoice printed or deleted, a self-invoice deleted.
    void EspVenClick() { Seleziona(TTabellaFE::Vendite); }
    void EspAcqClick() { Seleziona(TTabellaFE::Ricevute); }
    void CopiaCClick();
    void StampatoPdfClick() { StampatoPropertiesButtonClick(0); }
    void StampatoStampaClick() { StampatoPropertiesButtonClick(1); }
    // 0: the viewer's PDF, 1: printed; the row says which it had.
    void StampatoPropertiesButtonClick(int button);
    void EliminaAcqClick();
    void EliminaAutoClick();
    // The courtesy copies selected, each in the mail window.
    void BtnCCClick();
    // The fiscal year's invoices never handed over (debug mode).
    void BtnImaClick();
    // The folder of manual imports.
    void Panel1Click();
    void BtnEXClick();
    void BtnEXaClick();
    void RescanClick();
    void W7TaskItem2Click();
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

    // What the pushes of the service and the other windows call while it is open.
    void GridRefreshVen();
    void GridRefreshAcq();
    void GridRefreshAutof();

    zel::db::Dataset& Vendite() { return ven_; }
    zel::db::Dataset& Ricevute() { return acq_; }
    zel::db::Dataset& Autofatture() { return auto_; }

private:
    // Runs a unit of work on the main connection; an error is shown and false returned.
    bool Lavoro(const std::function<void(zel::db::Transaction&)>& f);
    void AbilitaEsporta();
    void Esporta(TTabellaFE t);
public:
    // The received invoices of the purchase export, with the day each arrived, as
    // "Fatture di acquisto.pdf" in the received-invoice folder; the file, or "" when
    // it could not be made (said).
    std::string StampaGriglia();
private:
    void Seleziona(TTabellaFE t);
    // "Copia di cortesia" clicked on one row: selected <-> not; sent again on request.
    void CopiaCortesia();
    // "Esportato" clicked on one row: selected <-> not selected; exported again on request.
    void Esportato(TTabellaFE t);
    void InviaDocumento();
    // The self-invoice of the current row to the service, unsigned.
    void InviaAutofattura();
    // Whether a document of `data` may be sent from the open fiscal year (else said).
    bool NellEsercizio(zel::TDateTime data);
    // The received row in the import window ("Contabilizza").
    void Contabilizza();
    std::string Img() const;
    std::string Ricevuto() const;  // the received row's file, in its folder of In
    zel::db::Dataset ven_, acq_, auto_;
};

// The window when open, else nullptr.
TFInviaRicevi* FInviaRicevi();
// Registers "TFInviaRicevi" with the main program's window registry.
void RegistraFinestraInviaRicevi();

}  // namespace zelvora
