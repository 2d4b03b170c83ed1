#pragma once
// The due-date ledger and its windows, thin over the rules of U_Scadenzario and
// U_GenPagamenti:
// - TFScadenzario "Scadenzario": the due dates by seven filters, the "Pagato"
//   tick (settle through the generator, or reopen), the entries of origin and
//   of settlement, advances, spreading, manual due dates, options, export, print;
// - TFGenPagamentiNew "Pagamenti": the collection or payment entry of the due
//   dates settled now (ApriGenerazionePagamenti);
// - TFAcconto "Acconto", TFSaldoAcconto "Sald'acconto";
// - TFScadenzaManuale "Scadenza Manuale";
// - TFCassettoScadenziario "Opzioni Scadenzario", TFCassettoRiba "Opzioni Ri.Ba".
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_ControlliScadenze.h"
#include "app/journal/U_GenPagamenti.h"
#include "app/journal/U_RecuperoScadenze.h"
#include "app/journal/U_Scadenzario.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// What the ledger's windows take from the program.
struct TAmbienteScadenzario {
    TAmbienteRecord Record;
    // The open fiscal-year folder (0 current year, 1 the year before, ...).
    std::function<TCartellaDati()> Cartella;
    // Reads the database of another fiscal-year folder.
    CLetturaAnno Anno;
    // The unit of due-date work (the open year and, working on the previous
    // one, the following year).
    std::function<void(const std::function<void(TAnnoSeguente&)>&)> Lavoro;
    // The same unit of work on the database of another fiscal-year folder
    // (LavoroScadenze by folder): a row "Dettaglio scadenza" read in an older year.
    std::function<void(TCartellaDati, const std::function<void(TAnnoSeguente&)>&)> LavoroAnno;
    std::function<TImpostazioniPagamenti()> Impostazioni;
    // The company's settings of the options windows, read and written.
    std::function<std::string()> LeggiDataScad;
    std::function<void(const std::string&)> ScriviDataScad;
    std::function<int(int riga)> LeggiCausale;  // APP rows 59, 60, 64
    std::function<void(int riga, int valore)> ScriviCausale;
    // Warning box; "OK"/"Annulla" question (true: "OK").
    std::function<void(const std::string&)> Avviso;
    std::function<bool(const std::string&)> Domanda;
    // The workstation's grid-layout file (the ledger keeps its columns there).
    std::function<std::string()> FileGriglie;
    // Opens journal entry `idPn` of the year `anni` folders back from the open one.
    std::function<void(int idPn, int anni)> VerificaPrimaNotaAnno;
    // The workstation's debug switch: the ledger shows its key columns.
    std::function<bool()> Debug;
};

// Opens entry `idPn` of the open year in the journal-entry window, where it can
// be changed or deleted; one of an earlier year goes to VerificaPrimaNotaAnno.
void ApriScritturaScadenza(int idPn, int anni);
// An environment without VerificaPrimaNotaAnno takes ApriScritturaScadenza.
void ImpostaAmbienteScadenzario(TAmbienteScadenzario amb);
const TAmbienteScadenzario& AmbienteScadenzario();
// Registers TFScadenzario ("FScadenzario") with the dispatcher's window registry.
void RegistraFinestreScadenzario();

class TFScadenzario;
class TFGenPagamentiNew;
class TPopupScheda;

// Opens the generator for `voci` (due date, amount settled now), modally when
// `modale`; `ds` is the caller's row of the due date (its PAGATO goes back to 0
// when the user does not consider it paid). The open ledger is reloaded after.
// False when the window could not be opened.
bool ApriGenerazionePagamenti(TTipoPag tipo, const std::vector<std::pair<int, zel::Currency>>& voci, bool modale,
                              zel::db::Dataset* ds = nullptr);

class TFScadenzario : public TShapedForm {
public:
    TFScadenzario(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadenzario() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Scadenzario.zfm

    zel::ui::TComboBox *cbSoggetto = nullptr, *cbAnno = nullptr, *cbMese = nullptr, *cbScadenze = nullptr,
                       *cbPagamento = nullptr;
    // The subjects' and agents' shared searches: a row picked filters by it, its name shown.
    zel::ui::TDBPopupEdit *edCliente = nullptr, *edFornitore = nullptr, *edAgente = nullptr;
    zel::ui::TLabel *lblCliente = nullptr, *lblFornitore = nullptr, *lblScadenze = nullptr;
    zel::ui::TLabel* lblRecord = nullptr;  // the row number, with the debug switch
    zel::ui::TCheckBox* ckTutti = nullptr;
    zel::ui::TDBGrid* gScadenziario = nullptr;
    zel::ui::TDataSource* DsScadfa = nullptr;
    zel::ui::TPopupMenu* MenuGriglia = nullptr;
    zel::ui::TButton *btnOrigine = nullptr, *btnDerivata = nullptr, *btnAcconto = nullptr, *btnSaldaconto = nullptr,
                     *btnManuale = nullptr, *btnEsporta = nullptr, *btnStampa = nullptr, *btnPreferenze = nullptr,
                     *btnRefresh = nullptr, *btnElabora = nullptr, *btnAnalizza = nullptr;

    void FiltroChange();
    void SoggettoChange();
    // Delete clears the payment-term filter.
    void PagamentoKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // A click on the "Cliente" caption: a carried due date beside its source.
    void ClienteLabelClick();
    // With the debug switch only: the "Scadenze" caption tries the database of
    // folder 10, the "Fornitore" caption lists the due dates 11 to 15 at 22.00.
    void ScadenzeLabelClick();
    void FornitoreLabelClick();
    void TuttiClick();
    void OrigineClick();
    void DerivataClick();
    void AccontoClick();
    void SaldacontoClick();
    void ManualeClick();
    void ElaboraClick();
    // "Analizza": the due date followed through the years.
    void AnalizzaClick();
    // The grid's menu: the subject's account card over the fiscal year.
    void SchedaContabileClick();
    void EsportaClick();
    void StampaClick();
    void PreferenzeClick();
    void RefreshClick();
    void GrigliaDblClick();
    void FormClose(zel::ui::TCloseAction& Action);

    // The due dates read again with the filters set.
    void Ricarica();
    zel::db::Dataset& Dati() { return scad_; }
    const TFiltriScadenzario& Filtri() const { return filtri_; }
    // The "Pagato" tick of the current row changed by the user.
    void CambiaPagato();
    // Positions the grid on due date `id`; false when it is not listed.
    bool Vai(int id);

private:
    int Corrente(const char* campo) const;
    TAmbienteScadenzario amb_;
    zel::db::Dataset scad_;
    TFiltriScadenzario filtri_;
    std::vector<std::pair<int, std::string>> pagamenti_;
    std::vector<int> anni_;
    std::unique_ptr<TPopupScheda> popCliente_, popFornitore_, popAgente_;
    bool apertura_ = true, cambioPagato_ = false;
};

class TFGenPagamentiNew : public TShapedForm {
public:
    TFGenPagamentiNew(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFGenPagamentiNew() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_GenPagamentiNew.zfm

    zel::ui::TEdit *DATREG = nullptr, *CAUSALE = nullptr, *NPROT = nullptr, *DATDOC = nullptr, *NDOCALFA = nullptr;
    zel::ui::TComboBox* cxCausale = nullptr;
    zel::ui::TLabel *lblSoggetto = nullptr, *SOGGETTO = nullptr, *REGISTRO_IVA = nullptr;
    zel::ui::TButton *btnTutte = nullptr, *btnGenera = nullptr, *btnEsci = nullptr;
    zel::ui::TCheckBox *ckIvaCassa = nullptr, *ckEsigDiff = nullptr;
    zel::ui::TPanel* PanIva = nullptr;
    zel::ui::TDBGrid *gRighe = nullptr, *gIva = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsIva = nullptr;

    // Loads the due dates and builds header and rows.
    void inizializza(TTipoPag tipo, const std::vector<std::pair<int, zel::Currency>>& voci, zel::db::Dataset* ds);
    void CausaleChange();
    void TutteClick();
    void GeneraClick();
    void EsciClick();
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    TGenPagamenti& Generatore() { return *gen_; }
    // The entry written (0: none).
    int Scrittura() const { return scritta_; }

private:
    void Mostra();
    void MostraRighe();
    void LeggiTestata();
    TAmbienteScadenzario amb_;
    std::unique_ptr<TGenPagamenti> gen_;
    std::vector<std::pair<int, std::string>> causali_;
    zel::db::Dataset righe_, iva_;
    zel::db::Dataset* ds_ = nullptr;
    bool chiudi_ = false, carica_ = false;
    int scritta_ = 0;
};

class TFAcconto : public TShapedForm {
public:
    TFAcconto(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Acconto.zfm

    zel::ui::TLabel *lblSoggetto = nullptr, *NOME = nullptr, *DATA = nullptr, *NUMERO = nullptr, *SCADENZA = nullptr,
                    *TOTALE = nullptr;
    zel::ui::TCheckBox *ckEsigDiff = nullptr, *ckIvaCassa = nullptr;
    zel::ui::TEdit* edAcconto = nullptr;
    zel::ui::TButton *btnGenera = nullptr, *btnAnnulla = nullptr;

    void ImpostaScadenzaAcconto(int ID_SCADFA);
    // False (with the message) when the copy in the following year is settled.
    bool ControlloAnnoDopo();
    void GeneraClick();
    void AnnullaClick();

private:
    TAmbienteScadenzario amb_;
    int id_ = 0;
    zel::Currency importo_;
};

class TFSaldoAcconto : public TShapedForm {
public:
    TFSaldoAcconto(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFSaldoAcconto() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SaldoAcconto.zfm

    zel::ui::TLabel *lblTotale = nullptr, *lblNC = nullptr;
    zel::ui::TEdit* edTotale = nullptr;
    zel::ui::TDBGrid* gScadenze = nullptr;
    zel::ui::TDataSource* DsScadenze = nullptr;
    zel::ui::TButton *btnSpalma = nullptr, *btnAzzera = nullptr, *btnGenera = nullptr;

    void inizializza(int CF, int ID_CHI);
    void SpalmaClick();
    void AzzeraClick();
    void GeneraClick();
    void FormClose(zel::ui::TCloseAction& Action);
    const std::vector<TRigaSaldo>& Righe() const { return righe_; }

private:
    void Mostra();
    void Leggi();
    TAmbienteScadenzario amb_;
    std::vector<TRigaSaldo> righe_;
    zel::db::Dataset ds_;
    std::string etichetta_;
    bool carica_ = false;
};

class TFScadenzaManuale : public TShapedForm {
public:
    TFScadenzaManuale(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadenzaManuale.zfm

    zel::ui::TRadioGroup *rgSoggetto = nullptr, *rgIncassoPagamento = nullptr;
    zel::ui::TLabel *lblSoggetto = nullptr, *NOME = nullptr;
    zel::ui::TEdit *ID_CHI = nullptr, *RIF = nullptr, *DATDOC = nullptr, *SCAD = nullptr, *IMPOR = nullptr,
                   *NDOC = nullptr, *ID_PAG = nullptr;
    zel::ui::TButton *cxOK = nullptr, *cxCancella = nullptr, *cxAnnulla = nullptr;

    void New();
    void Modifica(int ID_SCADFA);
    void SoggettoClick();
    void IncassoPagamentoClick();
    void ChiExit();
    // The subject typed into the due date; false after the warning when it is no number.
    bool LeggiSoggetto();
    void ImporExit();
    void cxOKClick();
    void cxCancellaClick();
    void cxAnnullaClick();
    void FormCloseQuery(bool& CanClose);
    const rSCADFA& Riga() const { return r_; }

private:
    void Etichette();
    void Mostra();
    TAmbienteScadenzario amb_;
    rSCADFA r_;
    bool sfoglia_ = true, carica_ = false;
};

class TFScadenza : public TShapedForm {
public:
    TFScadenza(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Scadenza.zfm

    zel::ui::TLabel *SOGGETTO = nullptr, *lblOrigine = nullptr, *ORIGINE = nullptr, *SOGGETTO_PN = nullptr;
    zel::ui::TEdit *SCAD = nullptr, *IMPOR = nullptr, *DATDOC = nullptr, *NDOC = nullptr, *RIF = nullptr;
    zel::ui::TCheckBox *PAGATO = nullptr, *IVA_PER_CASSA = nullptr;
    zel::ui::TButton *btnModifica = nullptr, *cxSalva = nullptr, *cxAnnulla = nullptr, *cxCancella = nullptr;

    // The due date `ID_SCADFA` of the database of folder `cartella` (negative: the
    // open one), read and written there; `anni` folders further back lies its entry.
    void Imposta(int ID_SCADFA, int anni, TCartellaDati cartella = -1);
    void Init();
    void voBitBtn1Click();
    void cxSalvaClick();
    void cxAnnullaClick();
    void cxCancellaClick();
    void ChiudiClick();
    void FormCloseQuery(bool& CanClose);

private:
    void Stato(bool modifica);
    TCartellaDati Cartella() const;
    TAmbienteScadenzario amb_;
    rSCADFA r_;
    int anni_ = 0;
    TCartellaDati cartella_ = -1;
    bool modifica_ = false;
};

class TFScadenzeInfrannuali : public TShapedForm {
public:
    TFScadenzeInfrannuali(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadenzeInfrannuali() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadenzeInfrannuali.zfm

    zel::ui::TButton *btnNonPresente = nullptr, *btnPagato = nullptr, *btnCancellato = nullptr, *btnDiversi = nullptr,
                     *btnPagatoEntrambi = nullptr, *btnAcconti = nullptr, *cxRicercaScadenze = nullptr,
                     *cxAzione = nullptr;
    zel::ui::TLabel* lblElenco = nullptr;
    zel::ui::TCheckBox* cxSeleziona = nullptr;
    zel::ui::TDBGrid *GRIGLIA = nullptr, *gDettaglio = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsDettaglio = nullptr;

    void cxRicercaScadenzeClick();
    void btnNonPresenteclick();
    void btnPagatoclick();
    void btnCancellatoclick();
    void btnDiversiclick();
    void btnPagatoEntrambiclick();
    void btnAcconticlick();
    void cxSelezionaClick();
    void cxAzioneClick();

private:
    void Mostra(std::vector<TRigaRecupero>* lista, const std::string& azione, TAzioneRecupero tipo);
    void Riempi(zel::db::Dataset& ds, const std::vector<TRigaRecupero>& v);
    TAmbienteScadenzario amb_;
    TListeRecupero liste_;
    std::vector<TRigaRecupero>* lista_ = nullptr;
    TAzioneRecupero azione_ = TAzioneRecupero::Importa;
    zel::db::Dataset righe_, dettaglio_;
    bool cercato_ = false;
};

class TFScadenzeDoppie : public TShapedForm {
public:
    TFScadenzeDoppie(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadenzeDoppie() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadenzeDoppie.zfm

    zel::ui::TDBGrid *gGruppi = nullptr, *gMembri = nullptr;
    zel::ui::TDataSource *DsGruppi = nullptr, *DsMembri = nullptr;
    zel::ui::TButton *cxCancellaScadenza = nullptr, *cxCancellaDoppi = nullptr;

    void Apri();
    // The members of the focused group.
    void Membri();
    void cxCancellaScadenzaClick();
    void cxCancellaDoppiClick();

private:
    TAmbienteScadenzario amb_;
    std::vector<TGruppoDoppi> gruppi_;
    zel::db::Dataset dsG_, dsM_;
};

class TFControlloDateScadenze : public TShapedForm {
public:
    TFControlloDateScadenze(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFControlloDateScadenze() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloDateScadenze.zfm

    zel::ui::TDBGrid* cxGrid1 = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TButton *cxControlla = nullptr, *cxCorreggiTutto = nullptr;

    void cxControllaClick();
    // "Correggi" of the focused row.
    void Correggi();
    void cxCorreggiTuttoClick();
    const std::vector<TRigaDate>& Righe() const { return righe_; }

private:
    void Mostra();
    TAmbienteScadenzario amb_;
    std::vector<TRigaDate> righe_;
    zel::db::Dataset ds_;
};

class TFControlloScadenzario : public TShapedForm {
public:
    TFControlloScadenzario(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFControlloScadenzario() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ControlloScadenzario.zfm

    zel::ui::TButton *cxControlloClienti = nullptr, *cxControlloFornitori = nullptr;
    zel::ui::TLabel* lblSoggetto = nullptr;
    zel::ui::TComboBox* cxFILTRO = nullptr;
    zel::ui::TDBGrid *gCDS = nullptr, *gSCHEDA = nullptr, *gScadenze = nullptr;
    zel::ui::TDataSource *DsCds = nullptr, *DsScheda = nullptr, *DsScadenze = nullptr;

    void cxControlloClientiClick();
    void cxControlloFornitoriClick();
    void cxFILTROPropertiesEditValueChanged();
    // The card and the due dates of the focused subject.
    void Dettaglio();
    // "Refresh" of the focused row: its two totals computed again.
    void Refresh();
    // "X" of the focused due date: deleted after the question (an open one only).
    void CancellaScadenza();
    const std::vector<TRigaControllo>& Risultato() const { return righe_; }

private:
    void Controlla(int CF);
    void MostraRisultato();
    TSommeConto Precedente(const std::string& cco);
    TAmbienteScadenzario amb_;
    std::vector<TRigaControllo> righe_;
    zel::db::Dataset cds_, scheda_, scadenze_;
    bool aperture_ = true;
    int cf_ = -1;
};

class TFScadenzeLibere : public TShapedForm {
public:
    TFScadenzeLibere(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadenzeLibere() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadenzeLibere.zfm

    zel::ui::TDBGrid *gSCADFA = nullptr, *gPrecedente = nullptr;
    zel::ui::TDataSource *DsAnno = nullptr, *DsPrecedente = nullptr;
    // The previous year's row of the focused one.
    void gSCADFAFocusedRecordChanged();

private:
    TAmbienteScadenzario amb_;
    zel::db::Dataset anno_, precedente_;
};

class TFScadfacontrolloIncassiPagamenti : public TShapedForm {
public:
    TFScadfacontrolloIncassiPagamenti(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadfacontrolloIncassiPagamenti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadfaControlloIncassiPagamenti.zfm

    zel::ui::TDBGrid* gRighe = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;

private:
    zel::db::Dataset righe_;
};

class TFScadenzaDettaglio : public TShapedForm {
public:
    TFScadenzaDettaglio(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFScadenzaDettaglio() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ScadenzaDettaglio.zfm

    zel::ui::TDBGrid *gScadfa = nullptr, *gScheda = nullptr;
    zel::ui::TDataSource *DsScadfa = nullptr, *DsScheda = nullptr;

    // Loads due date `ID_SCADFA`; the key already shown keeps the lists as they are.
    void Imposta(int ID_SCADFA);
    // "Elabora" and "Cancella" of the focused row.
    void Elabora();
    void Cancella();
    void FormClose(zel::ui::TCloseAction& Action);
    const TDettaglioScadenza& Dettaglio() const { return dettaglio_; }

private:
    void Mostra();
    TAmbienteScadenzario amb_;
    TDettaglioScadenza dettaglio_;
    zel::db::Dataset scadfa_, scheda_;
    int id_ = 0;
};

class TFConfrontaScadenze2anni : public TShapedForm {
public:
    TFConfrontaScadenze2anni(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    ~TFConfrontaScadenze2anni() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ConfrontaScadenze2anni.zfm

    zel::ui::TDBGrid* gConfronto = nullptr;
    zel::ui::TDataSource* DsConfronto = nullptr;
    // The previous year's key K beside its copy here; the same key again changes nothing.
    void Imposta(int K);
    // The fields that differ, painted red.
    const std::vector<std::string>& Diversi() const { return diversi_; }

private:
    TAmbienteScadenzario amb_;
    zel::db::Dataset ds_;
    std::vector<std::string> diversi_;
    int k_ = 0;
};

class TFSistemaScadfa : public TShapedForm {
public:
    TFSistemaScadfa(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_SistemaScadfa.zfm

    zel::ui::TLabel* Label1 = nullptr;
    // Refreshes the copies of the carried subjects, the year being read on the label.
    void ImportaDati();

private:
    TAmbienteScadenzario amb_;
};

class TFCassettoScadenziario : public TShapedForm {
public:
    TFCassettoScadenziario(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoScadenziario.zfm

    zel::ui::TComboBox *cxDataScad = nullptr, *cxIncasso_NC = nullptr, *cxPagamento_NC = nullptr;
    zel::ui::TButton *bAgenti = nullptr, *bRinfresca = nullptr, *bRecupera = nullptr, *bControlloDoppio = nullptr,
                     *bControlloDateScadenze = nullptr, *bControlloScadenziario = nullptr,
                     *btnControllaPagamentiIncassi = nullptr;
    zel::ui::TLabel* Label2 = nullptr;

    void DataScadChange();
    void Incasso_NCChange();
    void Pagamento_NCChange();
    void bAgentiClick();
    // The subjects of the carried due dates refreshed from their years.
    void bRinfrescaClick();
    void bRecuperaClick();
    void bControlloDoppioClick();
    void bControlloDateScadenzeClick();
    void bControlloScadenziarioClick();
    void btnControllaPagamentiIncassiClick();
    // The caption of the proposed date: the carried due dates.
    void Label2Click();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteScadenzario amb_;
    std::vector<std::pair<int, std::string>> causali_;
    bool apertura_ = true;
};

class TFCassettoRiba : public TShapedForm {
public:
    TFCassettoRiba(zel::ui::TComponent* AOwner, const TAmbienteScadenzario& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_CassettoRiba.zfm

    zel::ui::TComboBox* cxCAUS = nullptr;
    zel::ui::TButton *btnCancella = nullptr, *btnOK = nullptr;

    void CAUSChange();
    void CancellaClick();
    void OKClick();
    void FormCloseQuery(bool& CanClose);

private:
    TAmbienteScadenzario amb_;
    std::vector<std::pair<int, std::string>> causali_;
};

}  // namespace zelvora
