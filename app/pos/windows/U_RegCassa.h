#pragma once
// TFRegistratoreCassa ("Registratore cassa"): the classic till, the sales editor
// specialised for one receipt at a time (type 11 over TDocumento). Paying saves and
// numbers the receipt and hands it, row by row, in the neutral register language to
// the register through the stateless driver path, paced by the window's timers.
#include <array>
#include <map>
#include <string>

#include "app/documents/windows/U_Documento.h"
#include "app/documents/windows/U_FOrdiniClienti.h"
#include "app/pos/U_Ecr.h"
#include "app/pos/U_OperatoreCassa.h"
#include "app/pos/U_RegCassaModello.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCTRLLotto;

// The main window's "FRegistratoreCassa": TFRegistratoreCassa or, with
// RegCassaTouch, the touch screen TFRegCassaNew; and the windows around them.
void RegistraFinestreCassa();

// The till's workstation settings.
struct TImpostazioniRegCassa {
    int RegCassa_NEcr = -1, RegCassa_Nporta = 0, ID_DocCassa = 39;
    bool NuovaRiga = false, StampaReport = false;
    std::string CartellaScontrino, FileComandiOli, LibreriaSl;
    std::string CartellaSafeMoney;  // the cash-handling machine's exchange folder (empty: none)
    std::string CartellaLogPorta;   // [GENERAL] Beta: where the serial port keeps its log (empty: none)
    int NcaretteriRicerca = 8;
    int CassaPagamentoMultiplo = 1, CassaDefaultSize = 16;  // 1: the "Multiplo" button is shown
    bool Grafica = true;            // [CASSA] grafica: picture buttons instead of plain ones
    std::string CartellaRisorse;    // where the pictures are (Res, with a trailing '/')
    std::string Griglia_Ini;        // file of the grids' layouts (empty: not kept)
    bool Debug = false;             // [General] Debug: the batch column is offered among the columns
};

class TFRegistratoreCassa : public TFDocumento,
                            public ICassaRegistratore,
                            public IIncassoMultiplo,
                            public IConsegnaOrdiniCliente {
public:
    TFRegistratoreCassa(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb, TImpostazioniRegCassa imp);
    ~TFRegistratoreCassa() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassa.zfm

    zel::ui::TLabel *cxLcd = nullptr, *LabTotale = nullptr, *TOTALEFATTURA = nullptr, *LabResto = nullptr,
                    *Resto = nullptr, *LabIncasso = nullptr;
    zel::ui::TEdit* DenaroDato = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton *Cassetto = nullptr, *Foglio = nullptr, *Croce = nullptr, *Assegni = nullptr, *Carta = nullptr,
                     *soldi = nullptr, *Azzeramento = nullptr, *Operatore = nullptr, *Multiplo = nullptr;
    // The graphic layout: the window's background, the receipt panel's behind the rows and
    // the totals, and a picture for each of the six buttons.
    zel::ui::TImage *Sfondo = nullptr, *SfondoGriglia = nullptr, *gCassetto = nullptr, *gFoglio = nullptr, *gCroce = nullptr,
                    *gAssegni = nullptr, *gCarta = nullptr, *gSoldi = nullptr;
    zel::ui::TMemo* Log = nullptr;
    zel::ui::TTimer *TxTimer = nullptr, *RxTimer = nullptr, *MandaACapo = nullptr;

    void NuovoScontrino();
    void StampaScontrino(const std::string& chiusura);
    void FaiComando();
    void TestoScontrino();
    bool SalvaScontrino();
    void CancellaScontrino();
    void etichettaCassa();
    // The settings window changed the register and switches: the next receipt uses them.
    void CambiaCassa(int ID_DocCassa, bool nuovaRiga, bool stampaReport);
    // The open receipt's next items take this price list.
    void CambiaListinoScontrino(int ID_LISTINO);
    // The register's own commands, sent as they are on the till's line.
    bool ConRegistratore() const override { return imp_.RegCassa_NEcr != -1; }
    // Why receipts cannot be saved on the workstation's till document; empty when they can.
    std::string RifiutoDocumentoCassa();
    void AzzeramentoFiscale() override;
    void NuovoOperatore(int n) override;
    void ChiudiOperatore(int n) override;
    // The command waiting for the driver (the unit's ComandoCassa).
    const std::string& ComandoCassa() const { return comando_; }
    // The batches chooser of "N° serie" (null where the company types its batches).
    TFCTRLLotto* Lotti() const { return lotti_; }
    // The last saved receipt (0: none yet).
    int UltimoScontrino() const { return ultimo_; }

    void FormClose(zel::ui::TCloseAction& Action);
    void FormCloseQuery(bool& CanClose);
    void CassettoClick();
    void FoglioClick();
    void CroceClick();
    void AssegniClick();
    void CartaClick();
    void soldiClick();
    void AzzeramentoClick();
    void OperatoreClick();
    void MultiploClick();
    // The split payment of the open receipt: one DOCMAST_INCASSO row per kind paid.
    zel::Currency TotaleIncasso() const override;
    void IncassiMultipli() override;
    const std::vector<TIncasso>& INCASSI() const override { return incassi_; }
    void ImpostaCifra(std::size_t riga, zel::Currency cifra) override;
    void Salda(std::size_t riga) override;
    std::string effetuaIncassoMultiplo() override;
    void AnnullaIncassi() override { incassi_.clear(); }
    // "Importa ordine": the customer's order lines become rows of the open receipt,
    // each naming its order line; the receipt's save delivers them.
    bool ConsegnaOrdini(const TConsegnaOrdini& c) override;
    void DenaroDatoChange();
    void TxTimerTimer();
    void RxTimerTimer();
    void MandaACapoTimer();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void GrigliaEnter();
    void GrigliaExit();

private:
    // Layouts: the pictures (false when one is missing, the plain buttons then) or the plain buttons.
    bool CaricaGrafica();
    void ImpostaPulsanti();
    // "N° serie": the batches chooser, or plain text where the company types its batches.
    void ImpostaLotti();
    void ComandoRegistratore(std::string comando);
    void MostraRighe();
    void MostraTotali();
    void AggiornaResto();
    void TogliRigheVuote();
    void RigaCambiata(const std::string& campo);
    void Pagamento(const std::string& chiusura);
    std::size_t RigaCorrente() const;
    // F5 in the grid: a row without item becomes a free row, a free row waits for an
    // item and an item row becomes a free row (the last two after asking).
    void RigaLiberaF5();
    // "Articolo" edits a free row's text and searches an item on every other row.
    void ArticoloProprieta();

    TImpostazioniRegCassa imp_;
    zel::db::Dataset righe_;
    TComPort porta_;
    TTimerEcr tx_, rx_;
    std::unique_ptr<TLibreriaSl> sl_;
    std::string comando_, risposta_, cmdChiusura_;
    std::vector<std::string> chiusure_;  // the receipt's closings, sent in order
    std::size_t chiusura_ = 0;
    std::size_t invio_ = 0;
    bool mandaScontrino_ = false, apriCassetto_ = false, newScontrino_ = false, faseInserimento_ = false;
    bool carica_ = false, inGriglia_ = false;
    zel::ui::TEditRepositoryItem* cxPopAAA_ = nullptr;
    int listinoCassa_ = 0, ultimo_ = 0;
    std::vector<TIncasso> incassi_;
    // The rows' user columns, and those of the delivered order lines, written with the receipt.
    std::vector<TColonnaAggiuntiva> agg_;
    TAggiuntiviInSospeso aggConsegne_;
    // Each picture button's faces: 0 normal, 1 lit, 2 pressed.
    std::vector<std::array<zel::ui::TPicture, 3>> facce_;
    TFCTRLLotto* lotti_ = nullptr;  // owned by the window
    // What the rows show of their items, by ID_AAA.
    struct TDatiArticoloRiga {
        std::string CODA, CODN, CATEGORIA;
    };
    std::map<int, TDatiArticoloRiga> datiArticoli_;
};

}  // namespace zelvora
