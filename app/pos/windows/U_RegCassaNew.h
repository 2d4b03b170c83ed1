#pragma once
// TFRegCassaNew: the touch-screen till. Items come from the picture buttons, the
// bar-code reader (characters typed in a burst, read 150 ms after the last) or the
// manual search; price, quantity, discount and the cash given from the keypad; the
// receipt closes on a payment-kind button. Every change goes to the receipt model
// the window owns (TRegCassaModello), which saves the receipt as a type-11 document
// and hands it to the register; the window holds no sales rule of its own.
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_RegCassaModello.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TVariabiliINI;
class TVariabiliDB;
class TFRicerca;
class TSQLConnection;

// What the touch till reads of the workstation and the company besides the model's settings.
struct TImpostazioniTouch {
    int CassaScontrinoWidth = 0, CassaGrigliasizeFont = 12, CassaGrigliaAltezzaRighe = 50;
    int CassaNumeriAltezza = 324, CassaNumeriLarghezza = 346, CassaDefaultSize = 16;
    int CassaPagamentoMultiplo = 1;
    zel::ui::TColor cassa_PanelSfondo = 0xFFFFFF, cassa_ShapeColor = 0xEEEEEE, cassa_ShapeBordo = 0x800000,
                    cassa_FontColor = 0xF8AA07;
    int cassa_FontSize = 14;
    std::string cassa_FontName = "Thaoma";
    bool cassa_ImmagineTrasparente = true;
    bool Debug = false;
    std::string CartellaImmagini;   // item and customer pictures
    std::string CartellaProgramma;  // ZelLog.txt
    std::string CartellaSafeMoney;  // the cash-handling machine's exchange folder (empty: none)
    int CASSA_RIGHE = 0, CASSA_COLONNE = 0;
    bool CampagnaAttiva = false;
    std::string CampagnaNome;
};

// One item button of the grid: a panel with the item's picture and its description.
class TMyButton {
public:
    TMyButton(zel::ui::TWinControl* griglia, const std::string& DES, int ID_AAA);
    ~TMyButton();
    TMyButton(const TMyButton&) = delete;
    TMyButton& operator=(const TMyButton&) = delete;
    int ID_AAA() const { return FID_AAA; }
    void Click();
    std::function<void(TMyButton&)> OnClick;

    zel::ui::TPanel* MyPanel = nullptr;
    zel::ui::TImage* MyImage = nullptr;
    zel::ui::TPanel* MyShape = nullptr;
    zel::ui::TLabel* MyText = nullptr;

private:
    int FID_AAA = 0;
};

// "TFRegCassaNew", "TFRegCassaArticoli" and "TFregCassaNewGrafica" for the window registry.
void RegistraFinestreRegCassaNew();

class TFRegCassaNew : public TShapedForm {
public:
    TFRegCassaNew(zel::ui::TComponent* AOwner, TAmbienteCassa amb, TImpostazioniTouch imp, TVariabiliINI* ini);
    ~TFRegCassaNew() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaNew.zfm

    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TTimer *T = nullptr, *TxTimer = nullptr, *RxTimer = nullptr, *TimerPremio = nullptr;
    zel::ui::TPopupMenu* MenuCassa = nullptr;
    zel::ui::TMenuItem *mnuArticoli = nullptr, *mnuImpostazioni = nullptr, *mnuTabellaPunti = nullptr,
                       *mnuShoppingPlus = nullptr, *mnuGrafica = nullptr, *mnuCaricaArticoli = nullptr,
                       *mnuAzzeramento = nullptr, *mnuOperatore = nullptr, *mnuShoppingPlusClienti = nullptr;
    zel::ui::TButton *btnMenu = nullptr, *btnRicerca = nullptr, *btnCopia = nullptr, *btnCercaCliente = nullptr,
                     *btnAggiungiCliente = nullptr, *btnPiuMeno = nullptr, *btnEnter = nullptr, *btnCancel = nullptr;
    zel::ui::TLabel *LabLettore = nullptr, *LabOperatore = nullptr, *LabCodiceOperatore = nullptr,
                    *LabCassa = nullptr, *LabCampagna = nullptr, *CLIENTE = nullptr, *LabPremio = nullptr,
                    *SCONTO_CLI = nullptr, *PUNTI_TOTALI = nullptr, *DOCUMENTO_PUNTI = nullptr,
                    *CLIENTE_SALDO_PUNTI = nullptr, *TOTALEFATTURA = nullptr, *DenaroDato = nullptr,
                    *Resto = nullptr, *Display = nullptr, *Messaggi = nullptr;
    zel::ui::TPanel *grd = nullptr, *panScontrino = nullptr, *panNumeri = nullptr, *grdNum = nullptr,
                    *StatoScontrino = nullptr, *panPagamenti = nullptr;
    zel::ui::TComboBox* cbListino = nullptr;
    zel::ui::TDBGrid* GrigliaScontrino = nullptr;
    zel::ui::TSpeedButton *btnPrezzo = nullptr, *btnQuantita = nullptr, *btnSconto = nullptr, *btnIncasso = nullptr;
    zel::ui::TImage *Foto = nullptr, *Logo = nullptr;
    zel::ui::TEdit* CodLotteria = nullptr;

    TRegCassaModello& DATI() { return *dati_; }
    const std::vector<std::unique_ptr<TMyButton>>& ListaBotoni() const { return bottoni_; }
    // The payment button of a kind ("btn_<id>"), "btnMultiplo" or "btnAnnulla"; none: nullptr.
    zel::ui::TButton* Pagamento(const std::string& nome) const;
    const std::string& Numero() const { return FNumero; }
    void SetNumero(const std::string& n);
    const std::string& KyBuffer() const { return FKyBuffer; }
    bool onQuantita() const { return FonQuantita; }
    TFRicerca* MyRicerca() const { return myRicerca_; }

    void AggiungiArticolo(int ID_AAA);
    // A prize line from the points windows: item, quantity, points (negative) and contribution.
    void AggiungiPremio(int ID_AAA, int Q, zel::Currency PUNTI, zel::Currency Costo);
    // The campaign prize `ID_AAA` marked as given with this receipt.
    void PremioCliente(int ID_AAA);
    void TimerPremioTimer();
    void CaricaArticoli();
    void CaricaBottoni();
    void ImpostaCaratteri();
    void getCassa(int ID);
    void RicercaManuale();
    void IncassaConTipo(int tipo);
    // The graphic settings, applied at once.
    void ImpostaGrafica(int altezzaRighe, int fontScontrino, int larghezzaTastiera, int altezzaTastiera);
    void MostraShoppingPlus(bool visibile);
    // The buttons' look and the grid's size read again, the buttons rebuilt.
    void RicaricaAspetto();

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void FormCloseQuery(bool& CanClose);
    void FormKeyPress(char32_t& Key);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void TTimer();
    void TxTimerTimer();
    void RxTimerTimer();
    void btnMenuClick();
    void btnRicercaClick();
    void btnCopiaClick();
    void LabLettoreClick();
    void LabOperatoreClick();
    void cbListinoChange();
    void ClienteClick();
    void btnCercaClienteClick();
    void btnAggiungiClienteClick();
    void IncassoClick();
    void btnNumClick(zel::ui::TObject* Sender);
    void btnPiuMenoClick();
    void btnCancelClick();
    void btnEnterClick();
    void CodLotteriaEnter();
    void CodLotteriaExit();
    void CodLotteriaChange();
    void btnMultiploClick();
    void AnnullaScontrino();
    void mnuArticoliClick();
    void mnuImpostazioniClick();
    void mnuTabellaPuntiClick();
    void mnuShoppingPlusClick();
    void mnuGraficaClick();
    void mnuCaricaArticoliClick();
    void mnuAzzeramentoClick();
    void mnuOperatoreClick();
    void mnuShoppingPlusClientiClick();

protected:
    void Notification(zel::ui::TComponent* c, zel::ui::TOperation op) override;

private:
    void Mostra();
    void Disponi();
    void MostraStatoScontrino();
    void MostraOperatore();
    void CaricaFoto();
    void CaricaListini();
    void RigaCliccata(const std::string& campo);
    void SuRiga(std::size_t i);
    void AbilitaPagamenti(bool si);
    void Lotteria();
    std::size_t RigaCorrente() const;
    void ApriFinestra(const char* classe);
    TSQLConnection* AmbienteDati() const;

    std::unique_ptr<TRegCassaModello> dati_;
    TImpostazioniTouch imp_;
    TVariabiliINI* ini_ = nullptr;
    zel::db::Dataset righe_;
    std::vector<std::unique_ptr<TMyButton>> bottoni_;
    std::vector<zel::ui::TButton*> pagamenti_;
    std::vector<int> listini_;
    std::string FNumero = "0", FKyBuffer;
    bool FonQuantita = false, Apertura = true, hook_ = false, carica_ = false;
    int premioCliente_ = 0;  // the customer the campaign prize is offered to
    std::string fotoMancante_;
    TFRicerca* myRicerca_ = nullptr;
};

}  // namespace zelvora
