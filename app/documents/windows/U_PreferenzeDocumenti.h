/*
 * Declares three form classes that are each built from an owner and a TAmbienteDocumenti, which
 * they keep as a member. In each class the public pointers are the controls, the public methods
 * are the event handlers, and the private members hold the data objects behind them. The
 * preferences form writes a changed setting at once, but its registries and stamp duty have edit
 * and save steps. The document settings form moves between browsing and editing around one
 * TImpostazioniDocumenti. The recovery form shows heads and rows, lets them be ticked, and imports
 * through a TRecuperoDocumenti.
 */
#pragma once
// The sales documents' settings windows: TFCassettoDocAcc ("Preferenze documenti di
// vendita", from the editor's "Preferenze"), TFDocumentiImpostazioni ("Impostazioni
// documenti": document names and numbering series) and TFRecuperaDocumenti
// ("Recupera documenti da anno precedente"). Thin handlers over
// app/documents/U_PreferenzeVendite.h, U_ImpostazioniDocumenti.h, U_RecuperaDocumenti.h.
#include <memory>
#include <optional>

#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ImpostazioniDocumenti.h"
#include "app/documents/U_PreferenzeVendite.h"
#include "app/documents/U_RecuperaDocumenti.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/windows/U_EditSalvaGriglia.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers the three windows with the window registry.
void RegistraFinestrePreferenze();

class TFCassettoDocAcc : public TShapedForm {
public:
    TFCassettoDocAcc(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    // The body of the destructor is the last point where the registries, their button helpers and
    // the datasets all still exist; the members go next, and the TShapedForm base after them.
    ~TFCassettoDocAcc() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoDocAcc.zfm

    // Every control pointer here starts null, so a handler may use one only after it has been set.
    zel::ui::TSpeedButton *BtnVarie = nullptr, *BtnCausali = nullptr, *BtnSpese = nullptr, *BtnPorto = nullptr,
                          *BtnFE = nullptr, *BtnTerminali = nullptr, *BtnManutenzione = nullptr, *BtnAltro = nullptr;
    ZelBitBtn* BtnTerminali2 = nullptr;
    zel::ui::TPageControl *Pagine = nullptr, *PagineSpese = nullptr;
    zel::ui::TTabSheet *PagVarie = nullptr, *PagCausali = nullptr, *PagSpese = nullptr, *PagPorto = nullptr,
                       *PagFE = nullptr, *PagTerminali = nullptr, *PagManutenzione = nullptr, *PagAltro = nullptr;
    // "Varie"
    zel::ui::TEdit *QuantitaDefault = nullptr, *Progressivo_pa = nullptr;
    zel::ui::TComboBox *DecimaliQuantita = nullptr, *Decimali = nullptr, *NcaretteriRicerca = nullptr,
                       *InserimentoVarianti = nullptr;
    zel::ui::TLookupEdit *DocumentoDefault = nullptr, *ListinoDefault = nullptr, *IvaDefault = nullptr,
                         *Num_fitofarmaci = nullptr;
    zel::ui::TLabel *LabProgressivoHex = nullptr, *LabFitofarmaci = nullptr;
    zel::ui::TCheckBox *NuovaRigaDOC = nullptr, *ScontoZel2 = nullptr, *SchedaTrasporto = nullptr, *nOrdCli = nullptr,
                       *LottoVendita = nullptr, *Scheda_PA = nullptr, *FatturaConScontrino = nullptr;
    ZelBitBtn *BtnNumerazioni = nullptr, *BtnRecupera = nullptr, *BtnBuchi = nullptr, *BtnCampiTestata = nullptr,
              *BtnCampiDettaglio = nullptr, *BtnOperatori = nullptr, *BtnImportaEsterno = nullptr,
              *BtnVerdaliaDoppi = nullptr, *BtnVerdaliaControlli = nullptr;
    // the registries
    zel::ui::TDataSource *DsCT = nullptr, *DsSpese = nullptr, *DsAD = nullptr, *DsRivalsa = nullptr, *DsPorto = nullptr;
    // The grids and their data sources are declared in the same order as the registry numbers used
    // by the delete buttons: CT is 0, expenses 1, AD 2, contributions 3, carriage 4.
    zel::ui::TDBGrid *GrCT = nullptr, *GrSpese = nullptr, *GrAD = nullptr, *GrRivalsa = nullptr, *GrPorto = nullptr;
    // stamp duty
    zel::ui::TEdit *BOLLO = nullptr, *BOLLO_SOGLIA = nullptr, *BOLLO_CCO = nullptr;
    zel::ui::TLookupEdit* BOLLO_ID_IVA = nullptr;
    zel::ui::TMemo* BOLLO_DES = nullptr;
    zel::ui::TLabel* LabBolloConto = nullptr;
    // Stamp duty has its own edit and save buttons, so its boxes form a group that is saved
    // together, not one setting at a time.
    ZelBitBtn *BtnBolloModifica = nullptr, *BtnBolloSalva = nullptr;
    // "Porto, righe libere"
    zel::ui::TLookupEdit *RLiva = nullptr, *RLum = nullptr;
    zel::ui::TEdit* RLq = nullptr;
    zel::ui::TCheckBox* Prezzo_RL = nullptr;
    // "Fatt. elettronica"
    zel::ui::TMemo* Fe_Causale = nullptr;
    zel::ui::TCheckBox *Fe_Codn = nullptr, *Fe_Coda = nullptr;
    // "Terminali"
    zel::ui::TCheckBox *FormulaAttivo = nullptr, *DensoAttivo = nullptr, *CipherlabAttivo = nullptr,
                       *CustomAttivo = nullptr, *CustomSalva = nullptr;
    zel::ui::TEdit *FormulaDirectory = nullptr, *FormulaFile = nullptr, *DensoDirectory = nullptr, *DensoFile = nullptr,
                   *CipherlabDirectory = nullptr, *CipherlabFile = nullptr, *CustomDirectory = nullptr,
                   *CustomFile = nullptr;
    // "Manutenzione vendite"
    zel::ui::TDataSource* DsSenzaDettaglio = nullptr;
    zel::ui::TDBGrid* GrSenzaDettaglio = nullptr;
    // the debug page
    ZelBitBtn *BtnTemplate = nullptr, *BtnRicorsivi = nullptr;

    // One handler serves several page buttons, so it needs Sender to know which page is meant.
    void PaginaClick(zel::ui::TObject* Sender);
    void TerminaliClick();
    // a setting changed: written at once (see the settings table of the window)
    void ImpostazioneCambiata(zel::ui::TObject* Sender);
    void QuantitaExit();
    void ProgressivoExit();
    void RLqExit();
    // Takes Sender because the terminals have eight directory and file boxes between them, while
    // the quantity, progressive and RLq boxes each have a handler of their own.
    void TerminaleExit(zel::ui::TObject* Sender);
    void ImportaTerminaleClick();
    // windows opened from the window
    void NumerazioniClick();
    void RecuperaClick();
    void BuchiClick();
    void CampiTestataClick();
    void CampiDettaglioClick();
    void OperatoriClick();
    void ImportaEsternoClick();
    void VerdaliaDoppiClick();
    void VerdaliaControlliClick();
    void TemplateClick();
    void RicorsiviClick();
    // The registries' delete buttons: Tag is the registry (0 CT, 1 expenses, 2 AD,
    // 3 contributions, 4 carriage); their edit, save and new buttons go through navRegistri_.
    void RegistroCancellaClick(zel::ui::TObject* Sender);
    void BolloModificaClick();
    void BolloSalvaClick();
    // maintenance
    void TrovaClick();
    void VaiClick();
    // Enter in the list: the same as "Vai --->".
    void SenzaDettaglioTasto(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void CancellaSenzaDettaglioClick();
    void OrfaneClick();
    void TotaliClick();
    void OrdinamentoClick();
    // Action is passed by reference, so what the handler leaves in it is what the caller sees.
    void FormClose(zel::ui::TCloseAction& Action);

    // The index is not checked: i must be from 0 to registri_.size() - 1, and a negative value
    // would turn into a huge index. Registro(4) gives the fifth element. The reference stays good
    // if the vector grows, because the objects are held by pointer, but not after the window is
    // destroyed.
    TRegistro& Registro(int i) { return *registri_[static_cast<std::size_t>(i)]; }
    // Gives the window's own dataset, not a copy, so moving or changing it acts on the same data
    // the window uses.
    zel::db::Dataset& SenzaDettaglio() { return senza_; }

private:
    void Carica();
    // A single switch for both states of the stamp duty boxes: true while editing, false while
    // browsing.
    void StatoBollo(bool modifica);
    // Turns the button that was clicked into a registry number, in the form Registro() takes as
    // its index.
    int RegistroDi(zel::ui::TObject* Sender) const;
    // The open editor's head pages follow a changed order or e-invoice setting.
    void SchedeEditor();
    TVariabiliDB* VarDB() const;
    TVariabiliINI* VarIni() const;
    TAmbienteDocumenti amb_;
    // Same name as rec_ in TFRecuperaDocumenti but a different thing: here it is an environment
    // held by value, there an owning pointer.
    TAmbienteRecord rec_;
    // Must be filled in Tag order, since position is the registry number: a delete button with Tag
    // 3 means registri_[3], the contributions.
    std::vector<std::unique_ptr<TRegistro>> registri_;
    // Declared after registri_ on purpose of lifetime: members are destroyed in reverse order, so
    // the button helpers go before the registries. Keep this order.
    std::vector<std::unique_ptr<TEditSalvaGriglia>> navRegistri_;
    zel::db::Dataset senza_, ivaDefault_;
    zel::ui::TDataSource* dsIvaDefault_ = nullptr;
    bool apertura_ = true;
};

class TFDocumentiImpostazioni : public TShapedForm {
public:
    TFDocumentiImpostazioni(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFDocumentiImpostazioni() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_DocumentiImpostazioni.zfm

    zel::ui::TSpeedButton *BtnDocumenti = nullptr, *BtnNumeratori = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagDocumenti = nullptr, *PagNumeratori = nullptr;
    zel::ui::TDataSource *DsTipi = nullptr, *DsNomi = nullptr, *DsSerie = nullptr, *DsMagazzini = nullptr,
                         *DsFatture = nullptr, *DsTipiFE = nullptr;
    zel::ui::TDBGrid *GrTipi = nullptr, *GrNomi = nullptr, *GrSerie = nullptr;
    zel::ui::TDBEdit* NOMEDOC = nullptr;
    zel::ui::TDBCheckBox* IVA = nullptr;
    zel::ui::TLookupEdit *COD_TD = nullptr, *ID_CAUS = nullptr, *ID_M = nullptr, *ID_M2 = nullptr, *ID_FATTURA = nullptr,
                         *ID_NUM = nullptr, *ID_CT = nullptr, *ID_VAL = nullptr, *ID_AD1 = nullptr, *ID_AD2 = nullptr,
                         *ID_AD3 = nullptr, *ID_AD4 = nullptr, *ID_RIV = nullptr, *ID_CASSA = nullptr,
                         *ID_SPESE_P = nullptr;
    // These are plain combo boxes, not data-bound controls like NOMEDOC and IVA, so their values
    // pass through ReportChange, ReportMailChange and MostraReport.
    zel::ui::TComboBox *REPORT = nullptr, *REPORT_MAIL = nullptr;
    zel::ui::TLabel* LabMagazzino = nullptr;
    ZelBitBtn *BtnNuovo = nullptr, *BtnModifica = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr,
              *BtnAccreditiAddebiti = nullptr, *BtnReportAnteprima = nullptr, *BtnReportStampa = nullptr,
              *BtnReportModifica = nullptr;

    void PaginaClick(zel::ui::TObject* Sender);
    void NuovoClick();
    void ModificaClick();
    void SalvaClick();
    // "Cancella" in browse, "Annulla" while editing.
    void CancellaClick();
    void ReportChange();
    void ReportMailChange();
    void AccreditiAddebitiClick();
    // The print template of the name: previewed, printed or opened in the report designer.
    void ReportAnteprimaClick();
    void ReportStampaClick();
    void ReportModificaClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The answer goes back through CanClose; this is asked before closing, while FormClose belongs
    // to the closing itself.
    void FormCloseQuery(bool& CanClose);
    void FormClose(zel::ui::TCloseAction& Action);

    TImpostazioniDocumenti& Modello() { return mod_; }

private:
    void TipoScelto();
    void Stato(bool modifica);
    void MostraReport();
    // kind: 0 preview, 1 print, 2 designer
    void Report(int azione);
    TAmbienteDocumenti amb_;
    TImpostazioniDocumenti mod_;
    // Starts at -1 so that no type numbered from 0 up can match before one has been set.
    int tipoMostrato_ = -1;
    bool magazzino_ = true;
    bool caricaReport_ = false;
};

class TFRecuperaDocumenti : public TShapedForm {
public:
    TFRecuperaDocumenti(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFRecuperaDocumenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RecuperaDocumenti.zfm

    zel::ui::TComboBox* TipoDocumento = nullptr;
    zel::ui::TDataSource *DsTeste = nullptr, *DsRighe = nullptr;
    zel::ui::TDBGrid *GrTeste = nullptr, *GrRighe = nullptr;
    ZelBitBtn* BtnImporta = nullptr;

    void TipoChange();
    void ImportaClick();
    void FormClose(zel::ui::TCloseAction& Action);
    // The rows ticked on screen (what the user sees), for the checks.
    zel::db::Dataset& Teste() { return teste_; }
    zel::db::Dataset& Righe() { return righe_; }

private:
    void Mostra();
    void MostraRighe();
    // The flag picks the level to tick: true for a document head, false for a row.
    void Spunta(bool testa);
    void SpuntaTutte();
    TAmbienteDocumenti amb_;
    // The window holds this connection itself, so it lasts as long as the window. It is declared
    // before rec_ and the datasets, which are therefore destroyed first, while it still exists;
    // moving it below them would reverse that.
    zel::db::Connection annoPrima_;
    // Empty until it is created, so it must be set before anything is read or imported through it.
    std::unique_ptr<TRecuperoDocumenti> rec_;
    zel::db::Dataset teste_, righe_;
    bool tutte_ = false;
    bool mostra_ = false;
};

}  // namespace zelvora
