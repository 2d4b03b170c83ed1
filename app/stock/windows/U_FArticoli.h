#pragma once
// TFArticoli: the item editor. A thin window over TEditorArticolo: the fields
// show the record, the buttons navigate (live items by number), create, save
// (key, number and automatic barcode), soft-delete and recompute the stock; the
// price rows follow the purchase price by the item's pricing mode.
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Articoli.h"
#include "app/stock/U_Prezzi.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TAggiuntiviScheda;
class TDistBase;

class TFArticoli : public TShapedForm {
public:
    TFArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FArticoli.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrec = nullptr, *BtnSucc = nullptr, *BtnUltimo = nullptr;
    ZelBitBtn *BtnNuovo = nullptr, *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnGiacenza = nullptr,
              *BtnEan = nullptr, *BtnCassetto = nullptr, *BtnCopiaArticolo = nullptr, *BtnIncollaArticolo = nullptr,
              *Imbuto = nullptr;
    zel::ui::TLabel* LabCancellato = nullptr;
    zel::ui::TEdit *N = nullptr, *CODA = nullptr, *CODN = nullptr, *DES = nullptr, *ACQ = nullptr,
                   *GIACENZA = nullptr;
    // VAT rate and warehouse picked by name from the shared lists, the preferred
    // supplier through the shared supplier search; all store the key.
    zel::ui::TDataSource* DsScelte = nullptr;
    zel::ui::TLookupEdit *ID_IVA = nullptr, *ID_M = nullptr;
    zel::ui::TDBPopupEdit* FOR_PRE = nullptr;
    zel::ui::TEdit* FOP = nullptr;  // the preferred supplier's name
    zel::ui::TComboBox* Categoria = nullptr;  // category paths, "" for none
    zel::ui::TComboBox* Categoria1 = nullptr; // the second line: only categories on the e-shop
    zel::ui::TComboBox* Lingua = nullptr;
    zel::ui::TEdit* DesLingua = nullptr;
    zel::ui::TCheckBox* EstesaHtml = nullptr;
    zel::ui::TMemo* Estesa = nullptr;
    zel::ui::TComboBox* RICARICO = nullptr;
    zel::ui::TEdit *CMEDIO = nullptr, *FIFO = nullptr, *LIFO = nullptr;
    // The stock page's quantity on supplier order and its summary.
    zel::ui::TEdit* ORD_FOR = nullptr;
    ZelBitBtn* butORD_FOR = nullptr;
    // The supplier on the stock page and what the item was bought from suppliers.
    zel::ui::TEdit* FOPMagazzino = nullptr;
    ZelBitBtn* butAcqFornitori = nullptr;
    zel::ui::TLabel* LabCODN = nullptr;
    zel::ui::TLabel* LabDES = nullptr;  // with the beta switch on, opens the variant search
    zel::ui::TEdit* ORD_CLI = nullptr;
    ZelBitBtn* butORD_CLI = nullptr;
    ZelBitBtn* BtnApriLotti = nullptr;
    ZelBitBtn* BtnValori = nullptr;
    // The stock page: one row per warehouse and location, the variants' total, a
    // "..." per stock value.
    zel::ui::TDataSource* DsGiacenze = nullptr;
    zel::ui::TDBGrid* GrigliaGiacenze = nullptr;
    zel::ui::TLabel* LabGiacenzaFigli = nullptr;
    ZelBitBtn *cxBtnCMEDIO = nullptr, *cxBtnFIFO = nullptr, *cxBtnLIFO = nullptr;
    zel::ui::TComboBox* cxUtility = nullptr;
    ZelBitBtn* BtnUtility = nullptr;
    zel::ui::TEdit* Ufficiale = nullptr;  // the official list's price (discount mode)
    zel::ui::TLabel* Immagine = nullptr;  // the first picture's file
    zel::ui::TDataSource* DsListini = nullptr;
    zel::ui::TDBGrid* GrigliaListini = nullptr;
    zel::ui::TStatusBar* StatusBar1 = nullptr;
    // Pages beside the main data: variants, batches, serial numbers, extra fields.
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagVarianti = nullptr, *PagMagazzino = nullptr, *PagDistinta = nullptr,
                       *PagAggiuntivi = nullptr;
    zel::ui::TDataSource *DsMatrice = nullptr, *DsVarianti = nullptr, *DsLotti = nullptr;
    zel::ui::TDBGrid *GrigliaMatrice = nullptr, *TabellaVarianti = nullptr, *GrigliaLotti = nullptr;
    // The child of the focused matrix cell ("size - colour - other" above it) and its prices.
    zel::ui::TLabel* LabFiglio = nullptr;
    zel::ui::TDataSource *DsFigli = nullptr, *DsListiniColori = nullptr;
    zel::ui::TDBGrid *gColoriTable = nullptr, *gListiniColori = nullptr;
    int FID_FIGLIO = 0;
    ZelBitBtn* BtnEanFiglio = nullptr;
    // The barcode button of the child's "Cod. numerico", written at once.
    void EanFiglioClick();
    // Opens the child of the matrix's focused cell (none for an empty cell).
    void SetID_FIGLIO();
    zel::ui::TComboBox *NuovaTaglia = nullptr, *NuovoColore = nullptr, *NuovoAltro = nullptr;
    ZelBitBtn *BtnAggiungiVariante = nullptr, *BtnEliminaVariante = nullptr, *BtnGiacenzaVariante = nullptr,
              *BtnGeneraVarianti = nullptr, *BtnGestioneVarianti = nullptr, *BtnGeneratoreSeriale = nullptr;
    zel::ui::TComboBox* NSERIE = nullptr;  // serial-number definition, "" for none
    zel::ui::TLabel* ESEMPIO = nullptr;    // its next serial
    zel::ui::TScrollBox* sbAggiuntivi = nullptr;
    // Spare fields, labelled with the company's names for them.
    zel::ui::TLabel *LabCHAR1 = nullptr, *LabCHAR2 = nullptr, *LabCHAR3 = nullptr, *LabDATA1 = nullptr,
                    *LabDATA2 = nullptr, *LabNUMERIC1 = nullptr;
    zel::ui::TEdit *CHAR1 = nullptr, *CHAR2 = nullptr, *CHAR3 = nullptr, *DATA1 = nullptr, *DATA2 = nullptr,
                   *NUMERIC1 = nullptr;
    zel::ui::TCheckBox *LOGIC1 = nullptr, *LOGIC2 = nullptr, *ESCLUDI_EC = nullptr, *NOVITA = nullptr,
                       *ESAURITO = nullptr;
    zel::ui::TTabSheet* PagImmagini = nullptr;
    zel::ui::TComboBox* SlotImmagine = nullptr;  // picture 1..3
    ZelBitBtn *BtnApriImmagine = nullptr, *BtnCancellaImmagine = nullptr, *BtnCopiaImmagine = nullptr,
              *BtnIncollaImmagine = nullptr;
    zel::ui::TLabel* LabFormato = nullptr;
    zel::ui::TImage* Foto = nullptr;
    // Debug mode only: slot 1's picture as a 21 x 21 thumbnail on white.
    zel::ui::TImage* imgTEST = nullptr;
    void imgTESTClick();
    // The workstation's debug and beta switches: the test thumbnail, "Utility immagini".
    void ModalitaPostazione();

    void FormShow();
    void PrimoClick();
    void PrecClick();
    void SuccClick();
    void UltimoClick();
    void NuovoClick();
    void SalvaClick();
    void CancellaClick();
    // The stock detail of the item.
    void GiacenzaClick();
    // The item options (defaults of new items).
    void CassettoClick();
    // "Aggiorna listini": the bulk price update, closed with the card.
    void ProvvigioniClick();
    ZelBitBtn* Provvigioni = nullptr;
    // "Vista tabellare": every item in one grid, closed with the card.
    void TabellaClick();
    ZelBitBtn* Tabella = nullptr;
    // The table's "<<<": a pending edit is saved first, then the card shows ID_AAA
    // (false: the save was refused, the card stays on its item).
    bool MostraDaTabella(int ID_AAA);
    // Average cost, FIFO and LIFO of the stock on hand, stored in the item.
    void ValoriClick();
    // One stock value at a time, stored in the item by the stock engine.
    void cxBtnCMEDIOClick();
    void cxBtnFIFOClick();
    void cxBtnLIFOClick();
    // Runs the chosen tool ("Controllo Magazzino", "Ricrea filtro categorie",
    // "Controllo articoli anni precedenti").
    void UtilityClick();
    void EanClick();
    void CODAExit();
    void CODNExit();
    void ACQExit();
    void RicaricoChange();
    // Discount mode: a new official price sets the purchase price and every list
    // from their discounts.
    void UfficialeExit();
    void CategoriaChange();
    void Categoria1Change();
    // Another language: the shown one is stored first, then the new one is read.
    void LinguaChange();
    // ESTESA_FORMATO: the memo edits the HTML text (1) or the plain one (0).
    void EstesaFormatoClick();
    // A child of the chosen size, colour and attribute (written by the save).
    void AggiungiVarianteClick();
    // The user's own fields of the items (unless that window is open already).
    void AggiungiCampiClick();
    // Marks the child on the current row of the table deleted, after asking.
    void EliminaVarianteClick();
    // The stock detail of the child on the current row of the table.
    void GiacenzaVarianteClick();
    void NSERIEChange();
    // The serial-number series window, on the item's series when it has one.
    void GeneratoreSerialeClick();
    // The series list and the next serial again, after the series window saved a change.
    void RicaricaSeriali();
    // The variant generator for the item (a new item is saved first for its key).
    void GeneraVariantiClick();
    // The variant editor with the item as parent.
    void GestioneVariantiClick();
    // The saved item to the clipboard; a new item from an item on the clipboard.
    void CopiaArticoloClick();
    void IncollaArticoloClick();
    // The item import window (one instance).
    void ImbutoClick();
    void SlotImmagineChange();
    // Chooses a file for the picture slot shown and stores it in the picture folder.
    void ApriImmagineClick();
    void CancellaImmagineClick();
    // The slot's picture to the clipboard; the clipboard's picture stored as the slot's JPEG.
    void CopiaImmagineClick();
    void IncollaImmagineClick();
    // The supplier-order lines behind the shown item's quantity on order.
    void butORD_FORClick();
    void butAcqFornitoriClick();
    // With the workstation's beta switch on: the experimental item search.
    void LabCODNClick();
    void LabDESClick();
    // "..." beside "Ordinato da clienti": the customer-order lines behind it.
    void butORD_CLIClick();
    // "Apri lotti Articolo": the saved item's batches with their stock and movements.
    void BtnApriLottiClick();
    // Files dropped on the card: the distributor's price lists ("brvlist….xml")
    // go to its importer, the others are ignored.
    void FileTrascinati(const std::vector<std::string>& files);

    // Shows the item (0: the last live one, or a new item when there is none).
    void Mostra(int ID_AAA);
    // The generator made children of ID_PADRE: when it is the item shown, its
    // children are read again (those added here and not saved yet stay) and it is a parent.
    void MatriceTagliaColori(int ID_PADRE);
    TEditorArticolo& Editor() { return editor_; }
    // The "Distinta base" page.
    TDistBase* Distinta() { return distinta_.get(); }
    // The extra fields' labels from the company's captions (the options drawer changes them).
    void EtichetteAggiuntive();

private:
    // The windows the card opened for itself go with it.
    static void ChiudiFinestreScheda();
    // The shown fields differ from the item as read (or a new item has a description).
    bool InModifica();
    void Vai(const char* sql);
    bool Leggi();        // fields -> record (false: a typed number refused, the user was told)
    void MostraRecord(); // record -> fields
    void MostraListini();
    // A price, VAT-inclusive price or percentage typed in a price row: the row, the
    // item's prices and, when the change moves them, the other rows and the purchase price.
    void PrezzoDigitato(TValorePrezzo campo, const zel::db::Field& f);
    void ListiniAfterPost();
    // The VAT code the card shows: picked and not saved yet, or the item's.
    int IvaMostrata();
    // Closing with changes not saved is refused with the program's own warning.
    void PuoChiudere(bool& CanClose);
    void MostraVarianti();
    void MostraTabellaVarianti();
    void FIGLIBeforePost();
    void ListiniColoriBeforePost();
    void CancellaFiglioClick();
    void GiacenzaFiglioClick();
    void ChiudiFiglio();
    void ListiniColoriEnter();
    void MostraLotti();
    void MostraGiacenze();   // the warehouse rows, the variants' total and the stock values
    void StatoMagazzino();   // what the stock page allows for the item shown
    void GIACENZABeforePost();
    void GIACENZAAfterPost();
    void MostraSeriale();
    void MostraImmagine();
    void MostraPrimaImmagine();  // the first picture's name in the header
    // The item has a key for its pictures' names (a new one is saved first); false
    // after telling the user why not.
    bool ChiavePerImmagine();
    void LeggiVarianti();
    int ListinoUfficiale();
    void MostraLingua();
    void SalvaLingua();
    std::vector<int> categorie_, categorie1_;
    std::vector<TLingua> lingue_;
    int linguaMostrata_ = -1;
    TDescrizioneLingua descrizione_;  // being edited
    TDescrizioneLingua letta_;        // as stored
    bool mostrando_ = false;
    TAmbienteMagazzino amb_;
    std::unique_ptr<TConnessioniCartelle> cartelle_;
    TEditorArticolo editor_;
    zel::db::Dataset listini_;
    bool cambioPrezzo_ = false;     // while a typed price moves the row's other values
    bool ricaricaListini_ = false;  // the typed price moved other rows: shown again after the post
    bool prezziDigitati_ = false;   // prices typed since the item was shown
    zel::db::Dataset scelte_;  // ID_IVA, ID_M and FOR_PRE (as ID_FOR, the search's key) of the item shown
    bool mostraScelte_ = false;
    void MostraFornitore(int FOR_PRE);
    zel::db::Dataset matrice_, tabellaVarianti_, lotti_, giacenze_, figlio_, listiniFiglio_;
    TMatriceVarianti celle_;  // the matrix shown: the child behind each cell
    bool genera_ = false;     // while the matrix is rebuilt
    TListinoFiglio prezzoNuovo_;  // the list of the child's first price row while it is appended
    bool mostraGiacenze_ = false;
    std::vector<int> righeVarianti_;  // position in the editor's list of each table row
    std::vector<TNomeVariante> taglie_, colori_, altri_, seriali_;
    std::unique_ptr<TAggiuntiviScheda> aggiuntivi_;
    std::unique_ptr<TDistBase> distinta_;
};

}  // namespace zelvora
