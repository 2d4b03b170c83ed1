#pragma once
// TFLiquidazioneTelematicaIva "Liquidazione telematica iva": the periodic VAT
// communications of the fiscal year. "Aggiungi" creates one for the chosen
// quarter and computes its modules from the settlements of "Iva periodica";
// "Rigenera Valori" computes them again; "Stampa" writes the LIPE file into the
// quarter's folder beside the file chosen in the save dialog. Below, the
// invoice-data files of cross-border invoices of a month or quarter, their
// anomalies, and the cancellation file of a file already sent.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/vat/U_LiquidazioneTelematica.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

inline constexpr const char* MsgSelezionaTrimestre = "Selezionare il trimestre della nuova liquidazione";
inline constexpr const char* MsgSelezionaPeriodoEsterometro = "Selezionare il mese o il trimestre dell'esterometro";
// The online services where invoice-data files are checked, and checked and sent.
inline constexpr const char* SitoControlloDatiFattura =
    "https://www.agenziaentrate.gov.it/portale/web/guest/schede/comunicazioni/dati-fatture-comunicazione-dati-fatture";
inline constexpr const char* SitoServiziIva = "https://ivaservizi.agenziaentrate.gov.it/portale/";
inline constexpr const char* MsgIdFileDaAnnullare = "Inserire l'ID del file da annullare";
inline constexpr const char* MsgReportInesistente = "Attenzione non esiste il report: ";
// The print-out beside the LIPE file: the front page, then one page per module.
inline constexpr const char* ModelloLipeTestata = "LiquidazioniIvaPeriodiche_int.zrp";
inline constexpr const char* ModelloLipeModulo = "LiquidazioniIvaPeriodiche.zrp";
inline constexpr const char* NomePdfLipe = "Comunicazione liquidazioni periodiche iva.pdf";
inline constexpr const char* MsgMancaCodiceFiscale =
    "Manca il codice fiscale della vostra azienda, inserirlo dal menu ? - Informazioni su Zelvora - Intestatario";

class TFLiquidazioneTelematicaIva : public TShapedForm {
public:
    TFLiquidazioneTelematicaIva(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    ~TFLiquidazioneTelematicaIva() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_LiquidazioneTelematicaIva.zfm

    zel::ui::TLabel *lblRegime = nullptr, *lblPeriodo = nullptr;
    zel::ui::TComboBox* cxListaPeriodi = nullptr;
    zel::ui::TCheckBox* cbSpeciale = nullptr;
    zel::ui::TDBGrid *grdLiqTel = nullptr, *grdLiqTelDet = nullptr;
    zel::ui::TDataSource *DsLiqTel = nullptr, *DsLiqTelDet = nullptr;
    zel::ui::TSaveDialog* SaveDialog1 = nullptr;
    // The bottom buttons, dressed with the standard faces and repainted with each state.
    ZelBitBtn *btnAggiungi = nullptr, *btnElimina = nullptr, *btnStampa = nullptr;
    zel::ui::TButton* btnRigeneraValori = nullptr;
    zel::ui::TButton *btnDettaglioVP2 = nullptr, *btnDettaglioVP3 = nullptr;
    zel::ui::TLabel* lblIvaDaVersare = nullptr;
    zel::ui::TPageControl* pcEsterometro = nullptr;
    zel::ui::TTabSheet *tabEsterometro = nullptr, *tabErrori = nullptr, *TabAnnullo = nullptr;
    zel::ui::TComboBox *EsterometroMese = nullptr, *EsterometroTrimestre = nullptr;
    zel::ui::TButton *btnEsterometro = nullptr, *W7TaskItem1 = nullptr, *W7TaskItem2 = nullptr, *W7TaskItem3 = nullptr;
    zel::ui::TMemo* Memo2 = nullptr;
    zel::ui::TEdit *Edit1 = nullptr, *Edit2 = nullptr;
    // The header of the communication on the list: typed at any time, saved on "Salva",
    // on moving to another communication and before any work on it.
    zel::ui::TComboBox *cxAziendaIntermediario = nullptr, *cxCodiceCarica = nullptr, *cxPeriodoTestata = nullptr;
    zel::ui::TEdit *edCF_INTERMEDIARIO = nullptr, *edCF_DICHIARANTE = nullptr, *edCF_SOCIETA = nullptr;
    zel::ui::TCheckBox *cbFirmaIntermediario = nullptr, *cbDichiarazioneFirmata = nullptr;
    zel::ui::TDateTimePicker* dtDataImpegno = nullptr;
    zel::ui::TLabel* lblCarica = nullptr;
    zel::ui::TComboBox* cxMetodoAcconto = nullptr;  // VP13's method of the module: what "Rigenera Valori" uses
    // VP1: the "Subforniture" tick of the module on screen, stored with it at once, and
    // the communication's exceptional events, saved with its header.
    zel::ui::TCheckBox* cbSubforniture = nullptr;
    zel::ui::TComboBox* cxEventiEccezionali = nullptr;
    void cbSubfornitureClick();
    ZelBitBtn *btnModifica = nullptr, *btnSalva = nullptr;
    zel::ui::TButton *btnMese1 = nullptr, *btnMese2 = nullptr, *btnMese3 = nullptr;
    void TestataChange();
    void cxCodiceCaricaChange();
    void btnSalvaClick();
    void btnModificaClick();
    // Browse: the list and its commands; edit ("Modifica" or typing the header):
    // "Salva" and "Rigenera Valori"; insert (a new communication): "Salva" alone.
    enum class TStato { Browse, Edit, Insert };
    TStato Stato() const { return stato_; }
    // The module of row 1, 2 or 3 of the communication; "mese Inesistente" without it.
    void btnMese1Click() { VaiAlMese(1); }
    void btnMese2Click() { VaiAlMese(2); }
    void btnMese3Click() { VaiAlMese(3); }
    zel::ui::TTabSheet* tabAliquoteIvaEscluse = nullptr;
    zel::ui::TButton *btnCausaliEscluse = nullptr, *btnAliquoteIvaEscluse = nullptr, *btnAnnullo = nullptr;
    zel::ui::TComboBox *cxOperazioniCausale = nullptr, *cxCausaleEsclusa = nullptr, *cxOperazioniAliquota = nullptr,
                       *cxAliquotaEsclusa = nullptr;
    zel::ui::TButton *btnAggiungiCausaleEsclusa = nullptr, *btnEliminaCausaleEsclusa = nullptr,
                     *btnAggiungiAliquotaEsclusa = nullptr, *btnEliminaAliquotaEsclusa = nullptr;
    zel::ui::TDBGrid *grdCausaliEscluse = nullptr, *grdAliquoteEscluse = nullptr;
    zel::ui::TDataSource *DsCausaliEscluse = nullptr, *DsAliquoteEscluse = nullptr;

    // The pages: causals left out with the invoice-data files, rates left out, the cancellation file.
    void btnCausaliEscluseclick();
    void btnAliquoteIvaEscluseclick();
    void btnAnnulloclick();
    // Each change of the lists left out is saved at once.
    void btnAggiungiCausaleEsclusaClick() { AggiungiEsclusa('C'); }
    void btnEliminaCausaleEsclusaClick() { EliminaEsclusa('C'); }
    void btnAggiungiAliquotaEsclusaClick() { AggiungiEsclusa('I'); }
    void btnEliminaAliquotaEsclusaClick() { EliminaEsclusa('I'); }
    zel::db::Dataset& CausaliEscluse() { return causEs_; }
    zel::db::Dataset& AliquoteEscluse() { return ivaEs_; }

    // The new-communication dialog, modally.
    void btnAggiungiClick();
    // Creates the communication of quarter `periodo` (1-4) and computes its modules.
    void DoNuovaLiquidazione(int periodo, bool speciale, int acconto);
    void btnRigeneraValoriClick();
    void btnEliminaClick();
    void btnStampaClick();
    // The print-out of communication `id` and of the modules on screen as the PDF `pdf`;
    // false when nothing could be prepared or written (told).
    bool StampaComunicazione(int id, const std::string& pdf);
    void btnDettaglioVP2Click() { ApriDettaglio("A"); }
    void btnDettaglioVP3Click() { ApriDettaglio("P"); }
    // A new breakdown window of the current module's sales ("A") or purchases ("P").
    TForm* ApriDettaglio(const std::string& Tipo);
    // Choosing a month clears the quarter, and the other way round.
    void EsterometroMesePropertiesChange();
    void EsterometroTrimestrePropertiesChange();
    void btnEsterometroClick() { CreaFileEsterometro(); }
    void W7TaskItem1Click();
    void W7TaskItem2Click();
    // The cancellation file of the sent file whose identifier is in Edit2.
    void W7TaskItem3Click();
    // The invoice-data files of the chosen month or quarter, in a folder beside the
    // file chosen in the save dialog; the anomalies on the errors page.
    void CreaFileEsterometro();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // Before 2020 an empty list asks for the first communication at once.
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    // A header typed and not saved keeps the window open.
    void FormCloseQuery(bool& CanClose);

    zel::db::Dataset& LiqTel() { return liqTel_; }
    zel::db::Dataset& LiqTelDet() { return liqTelDet_; }
    // The key of the communication the list is on (0 when empty).
    int Corrente() const;

private:
    void Avvisa(const std::string& t) const;
    void Ricarica(int vai = 0);
    void CaricaModuli();
    // Computes the modules of communication `id` of quarter `periodo`; false (with
    // the message) when the settlements are not ready.
    bool Calcola(int id, int periodo, bool speciale, int acconto = -1);
    TOpzioniLipe Opzioni() const;
    void ImpostaStato(TStato s);
    void MostraTestata();
    // Saves the header when it was changed; false (told) when it could not be.
    bool SalvaTestataInSospeso();
    void VaiAlMese(int n);
    void ApriEsclusioni(char tipo);
    void AggiungiEsclusa(char tipo);
    void EliminaEsclusa(char tipo);

    TAmbienteRegistriIva amb_;
    std::vector<TTrimestre> trimestri_;
    zel::db::Dataset liqTel_, liqTelDet_, causEs_, ivaEs_;
    std::vector<std::string> cariche_;  // the role texts, in the order of cxCodiceCarica
    TStato stato_ = TStato::Insert;
    int testataId_ = 0;  // the communication the header shows
    bool testataModificata_ = false, riempiTestata_ = false;
    bool mostraVP1_ = false;  // the tick shown for the module, not clicked
};

}  // namespace zelvora
