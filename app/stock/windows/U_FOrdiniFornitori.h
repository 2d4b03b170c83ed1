#pragma once
// TFOrdiniFornitori: the supplier order window, thin over TOrdineFornitore. The
// header fields and the row entry feed the model; saving writes header and lines
// in one transaction, and the triggers move the quantities on order.
#include <string>
#include <utility>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_OrdiniFornitori.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFOrdiniFornitori : public TShapedForm, public IDestinazioneVarianti {
public:
    TFOrdiniFornitori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFOrdiniFornitori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FOrdiniFornitori.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnUltimo = nullptr, *BtnAggiorna = nullptr, *BtnCopia = nullptr,
              *BtnIncolla = nullptr, *BtnRigaLibera = nullptr;
    ZelBitBtn *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnPrecedente = nullptr,
              *BtnSuccessivo = nullptr, *BtnAggiungi = nullptr, *BtnCancellaRiga = nullptr, *BtnCerca = nullptr,
              *BtnCassetto = nullptr, *BtnGeneraOrdini = nullptr, *BtnAnteprima = nullptr, *BtnStampa = nullptr,
              *BtnEmail = nullptr, *BtnReportAnteprima = nullptr, *BtnReportStampa = nullptr,
              *BtnReportModifica = nullptr;
    // "Articoli" shows the lines, "Dati aggiuntivi" the bank, payment terms, carriage,
    // carrier and notes, "Report" the template choice of the order's document name.
    zel::ui::TSpeedButton *BtnPagArticoli = nullptr, *BtnPagDati = nullptr, *BtnPagReport = nullptr;
    zel::ui::TPanel *PannelloReport = nullptr, *PannelloDati = nullptr;
    // The customer of a direct shipment, the bank and the carrier (picked in the shared
    // searches), payment terms and carriage (picked by name); all store the key.
    zel::ui::TDBPopupEdit *ID_CLI = nullptr, *ID_BAN = nullptr, *ID_SPE = nullptr;
    zel::ui::TLookupEdit *ID_PAG = nullptr, *PORTO = nullptr;
    zel::ui::TEdit *CCC_RAG = nullptr, *BAN_AGE = nullptr, *VETTORE = nullptr;
    zel::ui::TLabel *FOR_INDIRIZZO = nullptr, *CCC_INDIRIZZO = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    // The templates of the supplier-order folder; the current document name's chosen.
    zel::ui::TComboBox* cxReport = nullptr;
    zel::ui::TDBLookupComboBox* Documento = nullptr;  // over DsNomiDoc: name and numbering
    zel::ui::TDateTimePicker* DAT = nullptr;
    zel::ui::TEdit *NUMORD = nullptr, *FORNITORE = nullptr, *Quantita = nullptr, *Listino = nullptr,
                   *Sconto = nullptr, *TOTORD = nullptr;
    zel::ui::TCheckBox *DIRET = nullptr, *AUTOFATTURA = nullptr;
    // Supplier (typed as a number) and item (typed as a code), or chosen in the shared searches.
    zel::ui::TDBPopupEdit *ID_FOR = nullptr, *Articolo = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsScelte = nullptr, *DsNomiDoc = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    // An order being edited asks whether to save it; a refused save keeps the window open.
    void FormCloseQuery(bool& CanClose);
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    // The orders by key; "Aggiorna" reads the one shown again. An order with changes
    // not saved asks first whether to save them, as closing does.
    void PrimoClick();
    void PrecedenteClick();
    void SuccessivoClick();
    void UltimoClick();
    void AggiornaClick();
    // The saved order to the clipboard; the rows of a copied order, sales document or
    // receipt appended as lines (saved with the order).
    void CopiaClick();
    void IncollaClick();
    // A free-text line appended, its text typed in its description cell; F5 on a
    // line switches it between text and item.
    void RigaLiberaClick();
    void GrigliaKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void DocumentoChange();
    void FornitoreExit();
    void AggiungiClick();
    void CancellaRigaClick();
    void CercaClick();
    void CassettoClick();
    void GeneraOrdiniClick();
    // The saved order on its document name's template, previewed or sent to the default printer.
    void AnteprimaClick() { StampaOrdine(true, CaricaReportOrdine()); }
    void StampaClick() { StampaOrdine(false, CaricaReportOrdine()); }
    // A saved order, not a self-invoice one, as a PDF of its template attached to a
    // new mail to the supplier.
    void EmailClick();
    void PaginaClick(zel::ui::TObject* Sender);
    // The template chosen becomes the document name's, for every order of that name.
    void ReportChange();
    // The buttons beside the list: preview, print or edit the template chosen there
    // (nothing when it does not exist).
    void EseguiReportClick(zel::ui::TObject* Sender);

    void Apri(int ID_ORD);
    // An order with unsaved changes: other windows leave it in place.
    bool InModifica() const { return modificato_; }
    TOrdineFornitore& Ordine() { return ordine_; }
    // A parent item's line, from the colour x size picker: its child, or a line per
    // child quantity in its place (each priced as a line typed for that child).
    void VarianteScelta(int ID_AAA) override;
    void VariantiCaricate(const std::vector<TQuantitaVariante>& righe) override;

private:
    // The description cell: editable, in the memo drop-down, on a free line only.
    void ColonnaDescrizione();
    // The saved order on template `file` (nothing when empty).
    void StampaOrdine(bool anteprima, const std::string& file);
    // The document name's template; empty, said, when it does not exist.
    std::string CaricaReportOrdine();
    // The saved order may be printed or sent: false, said, when not.
    bool OrdineSalvato(const char* messaggio);
    void MostraReport();
    // "Ordine fornitore 12": the mail's subject and the preview's title.
    std::string Oggetto();
    void Leggi();
    void Mostra();
    void Vai(int ID_ORD);
    // Fields typed in the header that the order does not hold yet.
    bool IntestazioneCambiata() const;
    bool LasciaOrdine();
    void Fornitore(int id);
    void MostraTotale();
    void Modificato() { modificato_ = true; }
    // The line the picker was opened for, -1 once it is gone or holds another item.
    int RigaVarianti();
    TAmbienteMagazzino amb_;
    TOrdineFornitore ordine_;
    zel::db::Dataset righe_;
    zel::db::Dataset scelte_;
    std::vector<std::pair<int, std::string>> nomi_;  // the document names of the drop-down
    zel::db::Dataset nomiDoc_;                       // the same, with NUM, as the drop-down lists them
    std::vector<std::string> report_;                // the templates of the folder, listed at showing
    std::string codiceScelto_;
    std::string fileGriglie_;
    bool carica_ = false;
    bool modificato_ = false;
    TRigaVarianti varianti_;
};

}  // namespace zelvora
