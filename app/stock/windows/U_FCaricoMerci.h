#pragma once
// TFCaricoMerci: the goods receipt window, thin over TCaricoMerci. The header
// fields and the row entry feed the model; saving writes header and rows in one
// transaction and the triggers move the stock.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/U_SmartSerie.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCaricoMerci : public TShapedForm, public IDestinazioneVarianti {
public:
    TFCaricoMerci(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCaricoMerci() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCaricoMerci.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrec = nullptr, *BtnSucc = nullptr, *BtnUltimo = nullptr, *BtnAggiorna = nullptr;
    ZelBitBtn *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnEtichette = nullptr, *BtnStampa = nullptr,
              *BtnCopia = nullptr, *BtnIncolla = nullptr, *BtnAggiungi = nullptr, *BtnCancellaRiga = nullptr, *BtnNuovaRiga = nullptr, *BtnCerca = nullptr, *BtnCassetto = nullptr,
              *BtnSmartLotto = nullptr, *BtnImportaOrdini = nullptr;
    zel::ui::TComboBox* Tipo = nullptr;
    zel::ui::TCheckBox* AggiornaListini = nullptr;  // the next row's "Aggiorno listini?"
    zel::ui::TDateTimePicker* DATDOC = nullptr;
    zel::ui::TEdit *NDOC = nullptr, *NDOCALFA = nullptr, *FORNITORE = nullptr, *NOTE = nullptr, *Quantita = nullptr, *Listino = nullptr, *Sconto = nullptr, *TOT_IMPONIBILE = nullptr;
    // Supplier (typed as a number) and item (typed as a code), or chosen in the shared searches.
    zel::ui::TDBPopupEdit *ID_FOR = nullptr, *Articolo = nullptr;
    zel::ui::TDataSource *DsRighe = nullptr, *DsScelte = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;
    // The item search of the rows grid's item cells.
    TPannelloRicerca* RicercaArticoli = nullptr;
    // The batch chooser: the editor of the four batch columns.
    TFCTRLLotto* FCTRLLotto = nullptr;
    // Raised while the quick batch entry writes batch columns into the rows: a
    // batch column emptied then clears only itself.
    bool Smart = false;

    void FormShow();
    // The receipts in key order: first, previous, next, last; "Aggiorna" reads the
    // receipt shown from the database again. A receipt with changes not saved is
    // left only when the user gives them up.
    void PrimoClick();
    void PrecClick();
    void SuccClick();
    void UltimoClick();
    void AggiornaClick();
    // Dropped received e-invoices (".xml"), each received as goods; then the last receipt.
    void FileTrascinati(const std::vector<std::string>& files);
    // Keeps the rows grid's layout.
    void FormClose(zel::ui::TCloseAction& Action);
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    // The labels of the saved receipt's rows, then the label print window.
    void EtichetteClick();
    // The receipt's print window ("Report Carico").
    void StampaClick();
    // The saved receipt to the clipboard; rows of a copied receipt, supplier
    // order or sales document appended to this one (saved with it).
    void CopiaClick();
    void IncollaClick();
    void TipoChange();
    void FornitoreExit();
    void AggiungiClick();
    void CancellaRigaClick();
    // A new row in the grid, its item cell open for the search.
    void NuovaRigaClick();
    // The receipt search window.
    void CercaClick();
    // The preferences drawer; the default quantity applies to the next rows.
    void CassettoClick();
    // The quick batch and serial entry for the current row's item.
    void SmartLottoClick();
    // The quick entry's batches: the current line takes the first, a new line
    // each further one, all of quantity 1.
    void LottiSmart(const TRigaSmart& v, const std::vector<int>& lotti);
    // Open supplier-order lines received into a new receipt, shown here afterwards.
    void ImportaOrdiniClick();

    // Opens a given receipt (the search and the stock check open it this way).
    void Apri(int ID_CARICO);
    // Shows the receipt again after another window wrote into its model (the terminal import).
    void MostraModello() { Mostra(); }
    TCaricoMerci& Carico() { return carico_; }
    // A row that got a parent item is replaced by its children through the picker.
    void VarianteScelta(int ID_AAA) override;
    void VariantiCaricate(const std::vector<TQuantitaVariante>& righe) override;

private:
    void Leggi();
    void Mostra();
    void MostraArticoloRiga(const TArticoloRigaCarico& a);
    void Vai(TSpostamentoCarico verso);
    bool LasciaCarico();
    // After a save: rows the database did not keep go to the unsaved-rows buffer.
    void ControllaRigheSalvate();
    // The supplier's name ("" for none or an unknown key).
    std::string NomeFornitore(int id);
    void Fornitore(int id);
    void CambiaArticoloRiga(int ID_AAA);
    // The model's row of the grid's current row (-1: none yet).
    int RigaModello();
    void MostraLottoRiga(const TRigaCarico& r);
    void MostraTotale();
    TAmbienteMagazzino amb_;
    TCaricoMerci carico_;
    zel::db::Dataset righe_;
    // What the searches write (ID_FOR, ID_AAA) and the item's code shown for a chosen item.
    zel::db::Dataset scelte_;
    std::string codiceScelto_;
    std::string fileGriglie_;  // the workstation's grid layouts; empty: none kept
    bool carica_ = false;
    // The row of the parent item the picker is open for (-1: none).
    TRigaVarianti varianti_;
    // The parent's row the picker was opened for, if still there (-1 otherwise); forgets it.
    int RigaVarianti();
    void ApriVarianti(std::size_t riga);
};

}  // namespace zelvora
