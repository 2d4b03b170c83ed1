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
};
void ImpostaAmbienteInviaRicevi(TAmbienteInviaRicevi amb);

class TFInviaRicevi : public TShapedForm {
public:
    explicit TFInviaRicevi(zel::ui::TComponent* AOwner);
    ~TFInviaRicevi() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_InviaRicevi.zfm

    zel::ui::TPanel* Barra = nullptr;
    ZelBitBtn *BotInviate = nullptr, *BotRicevute = nullptr, *BotAutof = nullptr, *BotImportazione = nullptr;
    ZelBitBtn *BtnEX = nullptr, *BtnEXa = nullptr, *Rescan = nullptr, *W7TaskItem2 = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagVen = nullptr, *PagAcq = nullptr, *PagAuto = nullptr, *PagUtility = nullptr;
    zel::ui::TDataSource *DsVen = nullptr, *DsAcq = nullptr, *DsAuto = nullptr;
    zel::ui::TDBGrid *GridVen = nullptr, *GridAcq = nullptr, *grdAuto = nullptr;
    zel::ui::TPopupMenu *MenuEspVen = nullptr, *MenuEspAcq = nullptr;

    void BotInviateclick();
    void BotRicevuteclick();
    void BotAutofclick();
    void BotImportazioneclick();
    void GridVenCellClick(zel::ui::TColumn& c);
    void GridAcqCellClick(zel::ui::TColumn& c);
    void grdAutoCellClick(zel::ui::TColumn& c);
    // The export selection of a whole list (the lists' context menus).
    void EspVenTutteClick() { Seleziona(TTabellaFE::Vendite, TSelezioneExport::Tutte); }
    void EspVenNessunaClick() { Seleziona(TTabellaFE::Vendite, TSelezioneExport::Nessuna); }
    void EspAcqTutteClick() { Seleziona(TTabellaFE::Ricevute, TSelezioneExport::Tutte); }
    void EspAcqNessunaClick() { Seleziona(TTabellaFE::Ricevute, TSelezioneExport::Nessuna); }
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
    void Seleziona(TTabellaFE t, TSelezioneExport s);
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
