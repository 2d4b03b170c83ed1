#pragma once
// TFDocumentiAccompagnatori: the sales and transport document editor
// ("Documenti accompagnatori"). A thin window over TDocumento: the head (document
// name, number, date, customer, price list, VAT treatment, unconditional discount,
// the customer's order and the public administration's references on small pages),
// the pages of the rows, of the shipping data, of the additional data (agent, bank,
// payment term, notes, due dates), of the transport sheet, of the charges and stamp and of the professional's
// charges (credits and debits, recharge, fund, expenses), and the totals.
// Names, payment terms, VAT codes, price lists and transport lists are picked by
// name from the shared lists; customer, item, agent, bank and carrier in the shared
// searches. Numbers are read by the program's one rule for typed amounts: what it
// cannot read is refused with a message, never taken as 0. "Salva" takes the number,
// "Stampa" goes to the report host and "Invia"/"Email" sends the document, each
// saying plainly when that part of the program is missing.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ControlliPA.h"
#include "app/documents/U_Documento.h"
#include "app/documents/windows/U_Documento.h"
#include "app/documents/windows/U_FOrdiniClienti.h"
#include "app/documents/U_StampaInvio.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "app/records/windows/U_AggiuntiviScheda.h"
#include "app/records/windows/U_ArticoliCliente.h"
#include "app/records/windows/U_LatoCliente.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"
#include "app/documents/U_RicevuteBancarie.h"

namespace zelvora {

class TFCTRLLotto;


void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb);
const TAmbienteDocumenti& AmbienteDocumenti();
// Registers TFDocumentiAccompagnatori with the dispatcher's window registry.
void RegistraFinestreDocumenti();

class TFDocumentiAccompagnatori : public TFDocumento, public IConsegnaOrdiniCliente, public IDestinazioneVarianti {
public:
    TFDocumentiAccompagnatori(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFDocumentiAccompagnatori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_DocumentiAccompagnatori.zfm

    ZelBitBtn *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnAnnulla = nullptr, *BtnModifica = nullptr,
              *BtnCancella = nullptr, *BtnStampa = nullptr, *BtnAnteprima = nullptr, *BtnInvia = nullptr, *BtnAggiungiRiga = nullptr,
              *BtnModificaRiga = nullptr, *BtnEliminaRiga = nullptr, *BtnControlloSerie = nullptr,
              *BtnNuovaDestinazione = nullptr, *btnFatturaPA = nullptr, *BtnNumeratori = nullptr,
              *BtnCerca = nullptr, *BtnRicercaDestinazione = nullptr, *BtnListini = nullptr, *BtnCopia = nullptr,
              *BtnIncolla = nullptr, *BtnTemplateDoc = nullptr, *BtnPreferenze = nullptr, *bOrdine = nullptr,
              *BtnImportaOrdine = nullptr, *bOrdineEcom = nullptr,
              *BtnNoteCliente = nullptr, *BtnArticoliVenduti = nullptr, *BtnPagamentiCliente = nullptr,
              *BtnSu = nullptr, *BtnGiu = nullptr, *BtnInsSu = nullptr, *BtnInsGiu = nullptr, *BtnRiordina = nullptr;
    // The customer's credit light; a click shows the customer's payments.
    zel::ui::TImage* imgSemaforo = nullptr;
    // Typed in the head and its pages.
    zel::ui::TEdit *NUMDOC = nullptr, *DATDOC = nullptr, *SCONTO = nullptr, *SCONTOC = nullptr,
                   *DATACONS = nullptr, *ORACONS = nullptr, *COLLI = nullptr, *PESO = nullptr,
                   *ASPETTOEST = nullptr, *VOLUME = nullptr, *SP1 = nullptr, *SP2 = nullptr, *SP3 = nullptr,
                   *SP1_PER = nullptr, *SP2_PER = nullptr, *SP3_PER = nullptr;
    // The customer's own discount for the document (its chain and threshold).
    zel::ui::TEdit *SCONTO_CLI = nullptr, *SCONTO_CLI_MAFAT = nullptr;
    zel::ui::TCheckBox* SCONTO_CLI_TIPO = nullptr;
    // Whether the customer's delivery notes show prices: the customer's own setting, written at once.
    zel::ui::TCheckBox* cxPB = nullptr;
    ZelBitBtn* BtnScontiCliente = nullptr;
    zel::ui::TListBox* lbScontiCliente = nullptr;  // the customer's further steps in the document
    ZelBitBtn* BtnAspetto = nullptr;
    zel::ui::TListBox* lbAspetto = nullptr;
    // The payment term's own charge, as the term gives it (never typed).
    zel::ui::TEdit *PAG_SCO = nullptr, *PAG_PER = nullptr, *PAG_SP = nullptr, *PAG_IVA = nullptr;
    // The head's small pages: the customer's order and the public administration's references.
    zel::ui::TEdit *DATORD = nullptr, *NUMORD = nullptr, *ALFAORD = nullptr, *CODICECOMMESSACONVENZIONE = nullptr,
                   *CIG = nullptr, *CUP = nullptr, *AMMINISTRAZIONE = nullptr;
    zel::ui::TPageControl* cxPageNum = nullptr;
    zel::ui::TTabSheet *TabDoc = nullptr, *TabOrdine = nullptr, *TabPA = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    // Chosen in the shared searches (the key typed as a number is taken too).
    zel::ui::TDBPopupEdit *CLIENTE = nullptr, *RigaArticolo = nullptr, *AGENTE = nullptr, *BANCA = nullptr,
                          *VETTORE = nullptr;
    // Picked by name from the shared lists.
    zel::ui::TLookupEdit *ID_NOMEDOC = nullptr, *ID_LISTINO = nullptr, *ID_IVA = nullptr, *ID_PAG = nullptr,
                         *ID_PAG30 = nullptr, *ID_CAUS = nullptr,
                         *ID_CT = nullptr, *PORTO = nullptr, *TRASP = nullptr, *RigaIva = nullptr, *SP1_IVA = nullptr,
                         *SP2_IVA = nullptr, *SP3_IVA = nullptr;
    // The entry line of the rows.
    zel::ui::TEdit *RigaDescrizione = nullptr, *RigaQuantita = nullptr, *RigaPrezzo = nullptr, *RigaSconto = nullptr,
                   *RigaLotto = nullptr, *RigaColli = nullptr, *RigaProvvigione = nullptr, *RigaLordo = nullptr,
                   *RigaPezzi = nullptr, *RigaTara = nullptr;
    zel::ui::TCheckBox* IVAINC = nullptr;
    zel::ui::TLabel *RAGIONE = nullptr, *CCC_INDIRIZZO = nullptr, *CCC_PIVA = nullptr, *ALFADOC = nullptr,
                    *STATO = nullptr, *DES_RAG = nullptr, *DES_INDIRIZZO = nullptr, *VETTORE_RAG = nullptr, *AGENTE_RAG = nullptr,
                    *BANCA_DES = nullptr, *LOTTO_RIGA = nullptr, *LabSP1 = nullptr, *LabSP2 = nullptr,
                    *LabSP3 = nullptr, *BOLLO_IMP = nullptr, *BOLLO_IVA = nullptr, *TOTMERCE = nullptr,
                    *TOTSCONTO = nullptr, *TOTSPESE = nullptr, *TOTIMPONIBILE = nullptr, *TOTIVA = nullptr,
                    *TOTALEFATTURA = nullptr, *TOTALEDAPAGARE = nullptr, *TOTCOLLI = nullptr,
                    *RAEE_TOT = nullptr, *TOTPROV = nullptr, *Label33 = nullptr;
    // The frames of "Totale" and "Totale da Pagare", their figures right-aligned inside.
    zel::ui::TPanel *pnTotale = nullptr, *pnTotaleDaPagare = nullptr;
    // The professional's page: four credits and debits (percentage and amount), the
    // withholding base, the recharge and the fund (their amounts follow the goods), and
    // the expenses on the taxable amount.
    zel::ui::TLookupEdit *ID_AD1 = nullptr, *ID_AD2 = nullptr, *ID_AD3 = nullptr, *ID_AD4 = nullptr, *ID_RIV = nullptr,
                         *ID_CASSA = nullptr, *ID_SPESE_P = nullptr, *RIV_ID_IVA = nullptr, *CASSA_ID_IVA = nullptr,
                         *SPESE_P_ID_IVA = nullptr;
    zel::ui::TEdit *AD1 = nullptr, *AD2 = nullptr, *AD3 = nullptr, *AD4 = nullptr, *AD1T = nullptr, *AD2T = nullptr,
                   *AD3T = nullptr, *AD4T = nullptr, *RIV_P = nullptr, *RIV_T = nullptr, *CASSA_P = nullptr,
                   *CASSA_T = nullptr, *SPESE_P_T = nullptr;
    zel::ui::TLabel* TOTALE_PER_RITENUTA = nullptr;
    // The transport sheet's page (only while the company keeps sheets): the four parties
    // and the goods, on pages of their own.
    zel::ui::TEdit *VET_RAG = nullptr, *VET_INDI = nullptr, *VET_TEL = nullptr, *VET_EMAIL = nullptr, *VET_PIVA = nullptr,
                   *VET_ALBO = nullptr, *COM_RAG = nullptr, *COM_INDI = nullptr, *COM_TEL = nullptr, *COM_EMAIL = nullptr,
                   *COM_PIVA = nullptr, *CAR_RAG = nullptr, *CAR_INDI = nullptr, *CAR_TEL = nullptr, *CAR_EMAIL = nullptr,
                   *CAR_PIVA = nullptr, *PRO_RAG = nullptr, *PRO_INDI = nullptr, *PRO_TEL = nullptr, *PRO_EMAIL = nullptr,
                   *PRO_PIVA = nullptr, *TIPOLOGIA = nullptr, *Q_PE = nullptr, *LUOGO_CARICO = nullptr,
                   *LUOGO_SCARICO = nullptr, *LUOGO_COMPILAZIONE = nullptr, *DATA = nullptr;
    zel::ui::TMemo *DICHIARAZIONI = nullptr, *OSSERVAZIONI = nullptr, *ISTRUZIONI = nullptr;
    zel::ui::TComboBox* COMPILATORE = nullptr;
    // The destination's telephone and e-mail, typed or picked among the customer's.
    zel::ui::TComboBox *TEL_DES = nullptr, *EMAIL_DES = nullptr;
    zel::ui::TPageControl *pcSoggetti = nullptr, *pcMerce = nullptr;
    zel::ui::TSpeedButton *BtnPagArticoli = nullptr, *BtnPagSpedizione = nullptr, *BtnPagAggiuntivi = nullptr,
                          *BtnPagSpese = nullptr, *BtnPagProfessionista = nullptr, *BtnPagScheda = nullptr,
                          *BtnPagReport = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagArticoli = nullptr, *PagSpedizione = nullptr, *PagAggiuntivi = nullptr,
                       *PagSpese = nullptr, *PagProfessionista = nullptr, *PagScheda = nullptr, *PagReport = nullptr;
    // The report page: the name's print and e-mail templates, chosen among its type's
    // templates and written at once; the document previewed, printed or its template designed.
    zel::ui::TComboBox *cxReport = nullptr, *cxREPORT_MAIL = nullptr;
    // The name's additional reports (REPORT), each marked or not to print after the
    // document; a template of the type chosen in cxReportDet is previewed, printed,
    // designed or added to them.
    zel::ui::TDBGrid* ReportDet = nullptr;
    zel::ui::TDataSource* DsReportDet = nullptr;
    zel::ui::TCheckBox* cxReportDetStampa = nullptr;
    zel::ui::TComboBox* cxReportDet = nullptr;
    ZelBitBtn *BtnReportDetElimina = nullptr, *BtnReportDetAnteprima = nullptr, *BtnReportDetStampa = nullptr,
              *BtnReportDetModifica = nullptr, *BtnReportDetAggiungi = nullptr;
    // The destination's references kept with the document: copied with the destination, typed over while editing.
    zel::ui::TEdit *DES_CUP = nullptr, *DES_COD_CLIENTE = nullptr, *DES_COD_COOP = nullptr, *DES_COD_SOCIO = nullptr,
                   *DES_CODICE_UNIVOCO_UFFICIO = nullptr, *DES_EDI_UNB = nullptr, *DES_EDI_GLN_SOCIETA = nullptr,
                   *DES_EDI_COD_NEG_GLOBALE = nullptr;
    zel::ui::TComboBox* DES_TIPO_ORDINE = nullptr;  // "Ordine", "Contratto", "Convenzione"
    void TipoOrdineChange();
    // The company's own columns of the head (DOCMAST_AGG), written after the save.
    zel::ui::TScrollBox* sB = nullptr;
    zel::ui::TLabel* LabAggiuntiviDoc = nullptr;
    // The quantity measured as an area, a perimeter or a volume (while editing).
    ZelBitBtn *BtnArea = nullptr, *BtnPerimetro = nullptr, *BtnVolume = nullptr;
    ZelBitBtn *BtnReportAnteprima = nullptr, *BtnReportStampa = nullptr, *BtnReportModifica = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsScelte = nullptr, *DsScadenze = nullptr;
    zel::ui::TDBGrid *Righe = nullptr, *Scadenze = nullptr;

    void NuovoClick();
    void SalvaClick();
    void AnnullaClick();
    void ModificaClick();
    void CancellaClick();
    // "Stampa" opens the preview ready to print (the name's printer and copies),
    // "Anteprima" the preview; a missing template offers the type's templates.
    void StampaClick();
    void AnteprimaClick();
    void InviaClick();
    // A new row from the entry line: an item (its description, price and VAT code
    // proposed when chosen) or a free-text row.
    void AggiungiRigaClick();
    // The selected row takes the values of the entry line, which shows that row once
    // it is selected; pressed on a row the line does not show yet, the line takes it.
    void ModificaRigaClick();
    void EliminaRigaClick();
    // Every series' numbers given twice and missing ("Controllo numerazione").
    void ControlloSerieClick();
    // "*": the series of the document's name ("Numeratori").
    void NumeratoriClick();
    // The document search, bound to this editor.
    void CercaClick();
    // A destination of the document's customer chosen in the destination search.
    void RicercaDestinazioneClick();
    // Shows a saved document (refused while one is being edited).
    bool VaiADocumento(int ID_DOC);
    // A new destination of the document's customer, into the document at once.
    void NuovaDestinazioneClick();
    // The customer price-list view for the current row's item.
    void ListiniClick();
    // What an e-invoice of the saved document still needs (debug only).
    void FatturaPAClick();
    // The saved document to the clipboard (a deferred invoice is refused).
    void CopiaClick();
    // The rows of a document, supplier order or goods receipt on the clipboard,
    // after asking, appended to the document being edited (to be saved with it).
    void IncollaClick();
    // "Template Documenti" (debug only, while editing): a template filled for the
    // document's customer, its rows appended to the document.
    void TemplateDocClick();
    // The sales preferences ("Preferenze documenti di vendita"), centred over the editor.
    void PreferenzeClick();
    // The customer orders to deliver ("Ordini clienti"), delivering into this editor.
    void OrdineClick();
    // A customer's order spreadsheet ("Importa ordine"), into a new document of this editor.
    void ImportaOrdineClick();
    // The external order import ("Importa ordine da E-Commerce"), only while a new document is entered.
    void OrdineEcomClick();
    // A delivery of customer-order lines: into the new document being entered (one
    // is started in browse; refused while a saved one is edited), its customer,
    // name, charges and discount set, the rows appended pointing to their lines.
    bool ConsegnaOrdini(const TConsegnaOrdini& c) override;
    // The expense boxes captioned by the company's three default expenses.
    void EtichetteSpese();
    // The head's pages by the company settings: "Ordine" while the customer's order
    // number is on (nOrdCli), "PA" while the e-invoice page is (Scheda_PA); "Doc." (the
    // name, number and date) is the active one, alone and without tabs with neither.
    void SchedeDOC();
    // The transport sheet's button and page by the company setting (SchedaTrasporto),
    // the body's buttons side by side in their order.
    void PaginaScheda();
    // The compiler list of the transport sheet: every user's name.
    void ST_CaricaUtenti();
    bool SchedaInUso() const;
    // The transport sheet's boxes typed into, read like the head's (false after the warning).
    bool LeggiScheda(std::vector<std::function<void()>>& scrivi);
    // A customer number typed and not yet taken by the field.
    void ClienteExit();
    // The saved customer's note, sold items and payments, each window made once and not modal.
    void NoteClienteClick();
    void ArticoliVendutiClick();
    void PagamentiClienteClick();
    // Shows or hides the document's further customer discount steps (hidden when there are none).
    void ScontiClienteClick();
    void ScontoClienteTipoClick();
    void PrezziInBollaClick();
    // The goods appearance's phrases, offered while editing; one double-clicked is added.
    void AspettoClick();
    void AspettoDblClick();
    // Enter on the goods appearance, the last of the shipping data, goes back to the rows.
    void AspettoKeyDown(zel::ui::TObject* Sender, zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The rows' order while editing: the current row up or down, the next row added
    // above or below it, the rows numbered as they stand.
    void SuClick();
    void GiuClick();
    void InsSuClick();
    void InsGiuClick();
    void RiordinaClick();
    // The date typed in the head (dd/mm/yyyy); an unreadable one is said and left.
    void DataDocExit();
    // Every typed field of the head and its pages into the document.
    void TestataExit();
    // One of the page buttons.
    void PaginaClick(zel::ui::TObject* Sender);
    // The report page: the lists read again as they drop down, a choice written at once.
    void ReportDropDown();
    void ReportChange();
    void ReportMailChange();
    void ScegliReport(zel::ui::TComboBox& lista, void (*scegli)(const TAmbienteRecord&, int, const std::string&),
                      bool rileggi);
    void ReportAnteprimaClick();
    void ReportStampaClick();
    void ReportModificaClick();
    void ReportDetDropDown();
    void ReportDetStampaClick();
    void ReportDetEliminaClick();
    void ReportDetAnteprimaClick();
    void ReportDetStampaDocClick();
    void ReportDetModificaClick();
    void ReportDetAggiungiClick();
    // The row of the entry line (added first when new) measured in the calculator of
    // the button; the description of the measure follows it as a text row.
    void MisuraClick(zel::ui::TObject* Sender);

    // Shows the document again after another window wrote into its model (the terminal import).
    void MostraModello() { Mostra(); }
    // A row that got a parent item takes its children from the variant picker the
    // company chose ("InserimentoVarianti": the colour x size grid, or the search).
    void VarianteScelta(int ID_AAA) override;
    void VariantiCaricate(const std::vector<TQuantitaVariante>& righe) override;

private:
    void ApriVarianti(std::size_t riga);
    TRigaVarianti varianti_;
    // The parent's row the picker was opened for, if still there and editable (-1 otherwise); forgets it.
    int RigaVarianti();
    void Mostra();
    // The report page's lists for the document's name and type; `sempre`: read again
    // even when they are the ones shown.
    void CaricaReport(bool sempre);
    std::pair<int, int> reportMostrati_{-1, -1};  // name and type the report lists show
    std::unique_ptr<TAggiuntiviScheda> aggTesta_;
    std::pair<int, bool> aggMostrati_{-1, false};  // the document and whether browsed, as the head's extra boxes show
    // "Totale" and "Totale da Pagare" 5 pixels inside the right edge of their frames.
    void AllineaTotali();
    TFArticoliCliente* articoliCliente_ = nullptr;
    TFPagamentiCliente* pagamentiCliente_ = nullptr;
    int semaforoCliente_ = -1;  // the customer whose light is shown
    int contattiCliente_ = -1;  // the customer whose telephones and e-mails are offered
    // The rows grid's layout is kept per document name: the name it shows, its type,
    // the layout as shown then, and the layout as designed (for a name keeping none).
    int layoutNome_ = -1, layoutTipo_ = 0;
    std::string layoutMostrato_, layoutDisegnato_;
    std::string LayoutRighe() const;
    void LayoutDelNome();
    void ConservaLayout();
    void CaricaContatti(bool preferiti);
    int posizioneNuova_ = -1;   // where the next row added goes (-1: at the end)
    // The current row's index, -1 without rows.
    int RigaCorrente() const;
    void VaiARiga(int i);
    void Cliente(int id);
    // A key picked in one of the head's lists or searches.
    void SceltaTestata(const std::string& campo, int valore);
    // The item chosen on the entry line: its description, price and VAT code proposed.
    void ProponiArticolo(int ID_AAA);
    // The entry line shows row i (for "Modifica riga").
    void RigaInLinea(std::size_t i);
    // The entry line empty again, ready for a new row.
    void PulisciLinea();
    // The head's typed fields that changed since they were shown; false, after the
    // message and with the focus on it, at the first one that cannot be read.
    bool LeggiTestata();
    // The focus on a field refused, its head page brought forward when it is on one.
    void FocalizzaCampo(zel::ui::TWinControl* e) override;
    // A number typed in `e` (blank: nullopt in `valore`); false after the message
    // naming `nome` when it cannot be read, or is not whole where `intero`.
    // The entry line's values: quantity, price and discount for the row rules, batch,
    // packages, commission and gross/tare for `DatiRiga`. Read whole or not at all:
    // false after the message naming the field that cannot be read.
    struct TDatiLinea {
        std::optional<zel::Currency> quantita, prezzo;
        std::optional<zel::Currency> colli, provvigione, lordo, pezzi, tara;
        std::string sconto;
    };
    bool LeggiDatiLinea(TDatiLinea& d);
    void DatiRiga(std::size_t i, const TDatiLinea& d);
    // The batch of the row under the cursor.
    void MostraLotto();
    // An extra-data value typed in the row grid, into DOCDET_AGG.
    void ScriviAggiuntivi();
    // The extra columns of the rows pasted before the save, into DOCDET_AGG.
    void ScriviAggiuntiviIncollati();
    // The e-mail way of "Invia": the mail window for the customer with the document's PDF.
    void InviaPerMail();
    // The recipient code the document goes to, as typed on it (empty: none).
    std::string CodiceDestinatario();
    // A lookup showing its key's text; its list read again when the key is not in it
    // (a record added elsewhere since the list was read).
    void MostraChiave(zel::ui::TLookupEdit* e, const char* campo, int valore);
    // The company's own columns of the rows (DOCDET_AGG), shown and written at once.
    std::vector<TColonnaAggiuntiva> agg_;
    zel::db::Dataset righe_;
    zel::db::Dataset scelte_;     // what the searches and lists write: the keys of head and entry line
    zel::db::Dataset scadenze_;   // the due dates of the document's journal entry
    zel::db::Dataset reportDet_;  // the name's additional reports, as read
    // The additional reports of the document's name read again; `scelto` (a key) selected.
    void CaricaReportDet(int scelto = 0);
    // The additional report the grid selects (0: none).
    int ReportDetScelto();
    // The template chosen in cxReportDet (empty when none, said).
    std::string ReportDetFile();
    bool mostraReportDet_ = false;  // the check box being set from the row, not by the user
    // The text each typed head field showed (a field typed into differs from it).
    std::map<const zel::ui::TCustomEdit*, std::string> mostrati_;
    // Extra columns of pasted rows, by ORD, written once the document saved them.
    TAggiuntiviInSospeso aggIncollati_;
    int rigaLinea_ = -1;          // the row the entry line shows (-1: a new row)
    bool carica_ = false;

public:
    // The batch chooser of the grid's batch columns (a row takes a batch with stock).
    TFCTRLLotto* FCTRLLotto = nullptr;

private:
    // A batch the chooser put into a grid row (or a row it appended for another batch)
    // into the document's rows.
    void LottoDaGriglia();
    // The grid's values of document row i (without the company's own columns).
    std::vector<zel::db::Value> ValoriRiga(std::size_t i, std::map<int, std::string>& aliquote);
    void MostraTotali();
    int appesa_ = -1;  // the document row made for the grid row being appended
};

}  // namespace zelvora
