#pragma once
// TFRegistriIva "Iva periodica": the VAT of a period of the fiscal year. Choosing
// a period extracts it (the registers' work tables of the main connection, the
// cash-basis VAT of the year before), shows the entries per register, the
// totals, the entries left out, the per-rate summary and the period's
// settlement record, which "Modifica"/"Salva" edit by hand.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/U_ZelFunctionIva.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ScadenzeOggetto.h"
#include "app/records/U_ObjOpzIva.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/vat/U_LiquidazioneIva.h"
#include "app/vat/U_StampeDefinitive.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// What the window takes from the program.
struct TAmbienteRegistriIva {
    TAmbienteRecord Record;
    // Reads the database of the previous fiscal year (folder 1).
    CLetturaAnno Anno;
    // The same database in a read-write transaction (the balance sheets classify its chart).
    CLetturaAnno ScritturaAnno;
    // The open fiscal year's first and last day.
    std::function<std::pair<zel::TDateTime, zel::TDateTime>()> Esercizio;
    std::function<zel::TDateTime()> Oggi;
    // The company's fiscal code and VAT number.
    std::function<std::pair<std::string, std::string>()> Azienda;
    // The company's name (the invoice-data files' company block).
    std::function<std::string()> RagioneSociale;
    // The company's "Nascondi zeri" of the account cards (1 hides zero amounts).
    std::function<int()> NascondiZeri;
    std::function<void(int)> ScriviNascondiZeri;
    // The program's debug mode (the new communication checks the final prints first).
    std::function<bool()> Debug;
    // Opens a web address in the browser (warns when the computer is off line).
    std::function<void(const std::string&)> ApriUrl;
    // "OK"/"Annulla" question (true: "OK").
    std::function<bool(const std::string&)> Domanda;
};

void ImpostaAmbienteRegistriIva(TAmbienteRegistriIva amb);
const TAmbienteRegistriIva& AmbienteRegistriIva();
// Registers TFRegistriIva (command "FRegistriIva"), TFLiquidazioneTelematicaIva, TFSchedeContabili
// (command "SchedeContabili"), TFBilanci (command "Bilanci"), TFIvaAnnuale (command "FRegistriIvaAnnuale") and TFRatei (command "Ratei") with the dispatcher's window registry.
void RegistraFinestreRegistriIva();

// The order of a register's entries: none for an unknown type.
std::string OrdineRegistro(TRegIva t);

class TFRegistriIva : public TShapedForm {
public:
    TFRegistriIva(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    ~TFRegistriIva() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegistriIva.zfm

    zel::ui::TRadioGroup* cxDate = nullptr;
    zel::ui::TDateTimePicker *cxDAL = nullptr, *cxAL = nullptr;
    zel::ui::TLabel *lblIvaPagare = nullptr;
    zel::ui::TLabel *lblREGIME_IVA = nullptr, *lblPERC_INTERESSI_TRI = nullptr, *lblDICEMBRE_DIVISO = nullptr,
                    *lblEscluse = nullptr, *lblTitolo = nullptr, *LAB_IVA_PERIODO = nullptr, *LAB_IVA_TOTALE = nullptr;
    // The VAT options, locked until "Modifica".
    zel::ui::TComboBox *cxREGIME_IVA = nullptr, *cxSTAMPA_REGISTRI = nullptr, *cxSTAMPA_LIQUIDAZIONE = nullptr;
    zel::ui::TEdit *cxREPORT_REGISTRI = nullptr, *cxREPORT_LIQUIDAZIONE = nullptr, *cxPERC_INTERESSI_TRI = nullptr;
    zel::ui::TCheckBox* cxDICEMBRE_DIVISO = nullptr;
    zel::ui::TButton *btnModificaOpzIva = nullptr, *btnSalvaOpzIVa = nullptr;
    zel::ui::TPageControl* cxPc = nullptr;
    zel::ui::TTabSheet *tsScritture = nullptr, *tsEscluse = nullptr, *tsLiquidazione = nullptr;
    zel::ui::TComboBox* cxRegistri = nullptr;
    // The selector's own preview and print buttons.
    zel::ui::TSpeedButton *btnRegistriVideo = nullptr, *btnRegistriStampa = nullptr;
    // The focused entry's levels: "Registro iva" (its VAT lines) and "Scadenze" (its due dates).
    zel::ui::TPageControl* pcDettaglio = nullptr;
    zel::ui::TTabSheet *tsRegistroIva = nullptr, *tsScadenze = nullptr;
    zel::ui::TDBGrid *grdREIV = nullptr, *grdSCADFA = nullptr;
    zel::ui::TDataSource *DsREIV = nullptr, *DsSCADFA = nullptr;
    // The period table, shown in debug mode.
    zel::ui::TDBGrid* grdPERIODI = nullptr;
    zel::ui::TDataSource* DsPERIODI = nullptr;
    zel::ui::TDBGrid *grdPN = nullptr, *grdTOTALI = nullptr, *grdESCLUSI = nullptr, *grdLIQ = nullptr;
    zel::ui::TDataSource *DsPN = nullptr, *DsTOTALI = nullptr, *DsESCLUSI = nullptr, *DsLIQ = nullptr;
    zel::ui::TEdit *IVA_VENDITE = nullptr, *IVA_CORRISPETTIVI = nullptr, *IVA_ACQUISTO = nullptr,
                   *IVA_TOT_PERIODO = nullptr, *CREDITO_PREC = nullptr, *DEBITO_PREC = nullptr,
                   *DES_ALTRI_CREDITI = nullptr, *ALTRI_CREDITI = nullptr, *PERC_INTERESSE = nullptr,
                   *cxPRORATA = nullptr, *IVA_TOTALE = nullptr, *INTERESSI = nullptr, *IVA_PAGARE = nullptr;
    zel::ui::TMemo* ANNOTAZIONI = nullptr;
    zel::ui::TButton *btnLiqModifica = nullptr, *btnLiqSalva = nullptr, *btnLiquidazioneTelematicaIva = nullptr,
                      *btnImpostazioni = nullptr;
    // Provisional prints of the register chosen and of the settlement.
    zel::ui::TButton *btnVideoREG = nullptr, *btnStampaREG = nullptr, *btnLiqVideo = nullptr, *btnLiqStampa = nullptr;
    // "Stampe definitive": the rows, the buttons of the focused row and the regeneration.
    zel::ui::TTabSheet* tsStampe = nullptr;
    // "Controlli, Utility vecchie stampe" (the workstation's beta switch): the 41- templates.
    zel::ui::TTabSheet* tsControlli = nullptr;
    zel::ui::TListBox* lstReport = nullptr;
    zel::ui::TButton *BtnVideo = nullptr, *btnStampa = nullptr, *BtnDesigner = nullptr;
    std::string subDir;
    zel::ui::TDBGrid* grdPAGINE = nullptr;
    zel::ui::TDataSource* DsPAGINE = nullptr;
    zel::ui::TButton *btnStampaDef = nullptr, *btnAnteprimaDef = nullptr, *btnRistampa = nullptr,
                      *btnCambiaPagine = nullptr, *btnRigeneraRegistri = nullptr, *btnSistemaPagine = nullptr;

    // The period selector: any item but "A scelta" extracts its period.
    void cxDatePropertiesEditValueChanged();
    // Either date: extracts the range while "A scelta" is chosen.
    void CambiaDate();
    void cxRegistriPropertiesEditValueChanged();
    // The selector's buttons: the register chosen previewed or printed.
    void cxRegistriPropertiesButtonClick(zel::ui::TObject* Sender);
    // A typed input of the settlement: the record is recomputed at once.
    void CambiaLiquidazione();
    void cxPRORATA_SMARTPropertiesEditValueChanged();
    void btnLiqModificaClick();
    void btnLiqSalvaClick();
    // The register names, modally; the registers are read again afterwards.
    void btnImpostazioniClick();
    // The periodic VAT communications (one window at a time).
    void btnLiquidazioneTelematicaIvaClick();
    void btnModificaOpzIvaClick();
    // Monthly settlement with quarterly registers is refused: the editor just changed goes back.
    void ControlloStampeRegistri(zel::ui::TObject* Sender);
    // Writes the changed options; the final prints then start over.
    void btnSalvaOpzIVaClick();
    void btnVideoREGClick();
    void btnStampaREGClick();
    void btnLiqVideoClick();
    void btnLiqStampaClick();
    // Generates the missing rows of the year and shows them.
    void tabStampeShow();
    // The focus on a row of another period extracts that period.
    void grdPAGINEFocusedRecordChanged();
    void StampaPropertiesButtonClick();     // final print
    void AnteprimaPropertiesButtonClick();  // final print through the preview
    void RistampaPropertiesButtonClick();   // reprint of a final row: nothing is recorded
    void ManualePropertiesButtonClick();    // the row's pages by hand
    void btnRigeneraRegistriClick();
    void BtnVideoClick();
    void btnStampaClick();
    void BtnDesignerClick();
    // The templates of the last "41-" folder of the report folder (the two option templates only in debug mode).
    void CaricaElencoReport(bool debug);
    // The page chain repaired (program debug mode only).
    void btnSistemaPagineClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    // Prints the focused row: 'S' print, 'A' preview, 'R' reprint.
    void StampaDefinitiva(char modo);
    zel::db::Dataset& PAGINE() { return pagine_; }

    // Extracts [Dal, Al] and refreshes every grid and the settlement record.
    void EstraiDati(zel::TDateTime Dal, zel::TDateTime Al, bool Competenza);
    const TLiquidazioneIva& Liquidazione() const { return liq_; }
    const TEsercizioMesi& Periodi() const { return periodi_; }
    zel::db::Dataset& PN() { return pn_; }
    zel::db::Dataset& TOTALI() { return totali_; }
    zel::db::Dataset& LIQ() { return liqRiep_; }
    zel::db::Dataset& REIV() { return reiv_; }
    zel::db::Dataset& SCADFA() { return scadfa_; }
    zel::db::Dataset& PERIODI() { return periodiDs_; }

private:
    void Avvisa(const std::string& t) const;
    void LeggiTipiRegistro(zel::db::Transaction& tr);
    void CaricaRegistri();
    void FiltraRegistro();
    void MostraLiquidazione();
    void ModificaLiquidazione(bool modifica);
    // The typed inputs into the record; false (with the message) when one is not a number.
    bool LeggiInput();
    // Report folder + "41-Obblighi iva/" + the option's template (in this host's extension).
    std::string Modello(const std::string& opzione) const;
    std::vector<std::string> VariabiliReport(int registro, const std::string& nomeRegistro, char modalita,
                                             const std::string& periodo, zel::TDateTime dal, zel::TDateTime al,
                                             int inizioPag) const;
    void StampaProvvisoria(const std::string& modello, bool registro, bool video);
    void StampaElenco(int modo);
    void ApriPagine(int id = 0);
    void PulsantiPagine();
    bool RigaCorrente(TRigaPagine& r);
    void SelezionaPeriodo(int p);
    void ConfermaStampaDefinitiva(int id, int pagina);
    void Rigenera();
    void CaricaOpzioni();
    void BloccaOpzioni(bool modifica);
    // The entry levels follow the entries dataset again (after it is read anew).
    void CollegaDettagli();
    void MostraPeriodi();

    TAmbienteRegistriIva amb_;
    std::unique_ptr<TOpzIva> opzIva_;
    TEsercizioMesi periodi_;
    std::map<int, TRegIva> tipoReg_;
    std::string Periodo_;
    char TipoPeriodo_ = 'M';
    zel::TDateTime dal_{}, al_{};
    zel::db::Dataset pn_, totali_, esclusi_, liqRiep_;
    zel::db::Dataset reiv_, scadfa_, periodiDs_;
    TLiquidazioneIva liq_;
    bool caricamento_ = false;
    zel::db::Dataset pagine_;
    bool OnGeneraRegistriDefinitivi_ = false;
    bool Apertura_ = false;
    int pUltimo_ = -1;
    // Cleared when the window goes: a preview still open then records nothing.
    std::shared_ptr<bool> viva_ = std::make_shared<bool>(true);
};

}  // namespace zelvora
