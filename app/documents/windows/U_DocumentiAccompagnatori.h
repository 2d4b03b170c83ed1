#pragma once
// TFDocumentiAccompagnatori: the sales and transport document editor
// ("Documenti accompagnatori"). A thin window over TDocumento: the head's
// document name, customer, number and date, a row entry line, the rows' grid and
// the totals; "Salva" takes the number, "Stampa" goes to the report host and
// "Email" sends an invoice to the SdI through the user service, each saying
// plainly when that part of the program is missing.
#include <memory>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ControlliPA.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_StampaInvio.h"
#include "app/records/U_DatiAggiuntivi.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

struct TAmbienteDocumenti {
    TAmbienteDocumento Documento;
    IStampaDocumentoPtr Stampa;         // null: no report host in this program
    ICostruttoreFatturaPtr Fattura;     // null: no e-invoice builder wired
    IInvioSdiPtr Sdi;                   // null: no user-service sending
    // Stores the saved document's PDF beside the journal entry it was posted to
    // (ID_DOC, ID_PN); null: no report host in this program.
    std::function<void(int ID_DOC, int ID_PN)> PdfPrimaNota;
    // Business-to-business e-invoicing is on for the open company (null: off).
    std::function<bool()> B2BAttivo;
    std::string CartellaAzienda;        // "Az1\"
    std::string ScambioDir;             // where a mailed document's PDF is written (trailing delimiter)
    std::string CartellaInvio;          // the outgoing e-invoices (images folder + "OUT/")
    // The company's TipoConnessioneB2B: not 0, e-invoices leave through another channel (null: 0).
    std::function<int()> TipoConnessioneB2B;
    std::function<zel::TDateTime()> Oggi;
    bool Debug = false;                                // the program's debug switch
    std::function<TAziendaControlliPA()> AziendaPA;  // the company record's e-invoice identity
    // "Listini": the customer price-list view for (customer, row's item, document,
    // IvaInc), opened or closed (null: the button does nothing).
    std::function<void(int ID_CLI, int ID_AAA, int ID_DOC, int IvaInc)> Listini;
};

void ImpostaAmbienteDocumenti(TAmbienteDocumenti amb);
const TAmbienteDocumenti& AmbienteDocumenti();
// Registers TFDocumentiAccompagnatori with the dispatcher's window registry.
void RegistraFinestreDocumenti();

class TFDocumentiAccompagnatori : public TShapedForm {
public:
    TFDocumentiAccompagnatori(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    ~TFDocumentiAccompagnatori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_DocumentiAccompagnatori.zfm

    ZelBitBtn *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnAnnulla = nullptr, *BtnModifica = nullptr,
              *BtnCancella = nullptr, *BtnStampa = nullptr, *BtnAnteprima = nullptr, *BtnInvia = nullptr, *BtnAggiungiRiga = nullptr,
              *BtnModificaRiga = nullptr, *BtnEliminaRiga = nullptr, *BtnControlloSerie = nullptr,
              *BtnNuovaDestinazione = nullptr, *btnFatturaPA = nullptr, *BtnNumeratori = nullptr,
              *BtnCerca = nullptr, *BtnRicercaDestinazione = nullptr, *BtnListini = nullptr;
    zel::ui::TEdit *NOMEDOC = nullptr, *NUMDOC = nullptr, *DATDOC = nullptr;
    // Customer and the entry line's item: typed as numbers or chosen in the shared searches.
    zel::ui::TDBPopupEdit *CLIENTE = nullptr, *RigaArticolo = nullptr;
    zel::ui::TEdit *RigaDescrizione = nullptr, *RigaQuantita = nullptr, *RigaPrezzo = nullptr,
                   *RigaSconto = nullptr, *RigaIva = nullptr, *RigaLotto = nullptr, *RigaColli = nullptr,
                   *RigaProvvigione = nullptr, *RigaLordo = nullptr, *RigaPezzi = nullptr, *RigaTara = nullptr,
                   *TRATTAMENTO_IVA = nullptr, *LISTINO = nullptr, *SP1 = nullptr, *SP2 = nullptr, *SP3 = nullptr;
    zel::ui::TLabel *RAGIONE = nullptr, *ALFADOC = nullptr, *TOTIMPONIBILE = nullptr, *TOTIVA = nullptr,
                    *TOTALEFATTURA = nullptr, *STATO = nullptr, *DES_RAG = nullptr, *COLLI = nullptr,
                    *PESO = nullptr, *ASPETTOEST = nullptr, *LOTTO_RIGA = nullptr, *LabSP1 = nullptr,
                    *LabSP2 = nullptr, *LabSP3 = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsScelte = nullptr;
    zel::ui::TDBGrid* Righe = nullptr;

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
    void AggiungiRigaClick();
    // The selected row takes the quantity and the price typed in the entry line
    // (VAT-inclusive when the document's prices are).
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
    void NomeDocExit();
    // The head's VAT treatment: the rows' codes follow it.
    void IvaExit();
    // The head's price list: the item rows are repriced from it after asking.
    void ListinoExit();
    // The three invoice expenses typed in the head.
    void SpeseExit();
    void ClienteExit();
    // The date typed in the head (dd/mm/yyyy); an unreadable one is said and left.
    void DataDocExit();

    TDocumento& Documento() { return doc_; }

private:
    void Mostra();
    void Anteprima(bool stampa);
    void Cliente(int id);
    // The entry line's batch, packages, commission and gross/tare on row i.
    void DatiRiga(std::size_t i);
    // The batch of the row under the cursor.
    void MostraLotto();
    // An extra-data value typed in the row grid, into DOCDET_AGG.
    void ScriviAggiuntivi();
    void Avvisa(const std::string& t);
    // The e-mail way of "Invia": the mail window for the customer with the document's PDF.
    void InviaPerMail();
    TAmbienteDocumenti amb_;
    TDocumento doc_;
    // The company's own columns of the rows (DOCDET_AGG), shown and written at once.
    std::vector<TColonnaAggiuntiva> agg_;
    zel::db::Dataset righe_;
    zel::db::Dataset scelte_;  // what the searches write: ID_CLI, ID_AAA
    bool carica_ = false;
};

}  // namespace zelvora
