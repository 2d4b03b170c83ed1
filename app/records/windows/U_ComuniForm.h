#pragma once
// TFComuniForm: the window part of the shared modules, never shown. It holds the
// edit repository `Componenti` (money, quantity, percentage, text, mask, list,
// date, button, lookup and popup items that windows bind by name), the thirteen
// search drop-downs hung on its popup items after every connection, the memo
// drop-down PopMemo for long texts, the printer list and the shared pictures.
#include <memory>
#include <string>
#include <vector>

#include "app/records/U_Comuni.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_RicercaPop.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Popups.h"

namespace zelvora {

class TModuliCondivisi;

class TFComuniForm : public zel::ui::TForm {
public:
    // `zelDir`: the program folder, whose Zelvora.ini gives the grid colours of the
    // styles and keeps the memo drop-down's size, and whose Res/ holds the shared
    // pictures. Raises EZelvora when a required picture is missing or unreadable.
    TFComuniForm(zel::ui::TComponent* AOwner, TModuliCondivisi& moduli, const std::string& zelDir);
    ~TFComuniForm() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ComuniForm.zfm

    zel::ui::TPanel* PanMemo = nullptr;
    zel::ui::TMemo* MemoX = nullptr;
    zel::ui::TButton* BtnOkMemo = nullptr;
    zel::ui::TButton* BtnAnnullaMemo = nullptr;
    zel::ui::TDataSource* DsStampanti = nullptr;
    // The batch drop-down PopLotto: the row's item's batches and "+" for a new one.
    zel::ui::TPanel* PanLotto = nullptr;
    zel::ui::TDBGrid* gLottiPop = nullptr;
    zel::ui::TButton* BtnNuovoLotto = nullptr;
    zel::ui::TDataSource* DsLottiPop = nullptr;
    zel::ui::TEditRepository* Componenti = nullptr;
    // The lookup items of the shared lists and of the e-invoice code lists.
    zel::ui::TEditRepository* RipostiglioComune = nullptr;
    zel::ui::TEditRepository* EditFEPA = nullptr;
    // The shared pictures: the wizards' wand, the closed and open padlock (required),
    // the customers' credit traffic lights (empty when the files are missing).
    zel::ui::TImage *Mago = nullptr, *Lock = nullptr, *Unlock = nullptr;
    zel::ui::TImage *imgVerde = nullptr, *imgGiallo = nullptr, *imgRosso = nullptr;

    // An item of any of the three repositories by name (nullptr when none).
    zel::ui::TEditRepositoryItem* Item(std::string_view nome) const;
    // A lookup item with its list open (the lookup data module's list of that
    // name, read again at each call; the printers asked again), for an editor to bind.
    zel::ui::TEditRepositoryItem* Lookup(std::string_view nome);
    // One drop-down per shared search, on the items cxPopAAA ... cxPopCAUS; the
    // money and quantity decimals follow the connected database.
    void CreaPopRicerca();
    // The money and quantity editors take the formats of the connected company.
    void EditorNumeri();
    void FreePopRicerca();
    // The item search of a window's row grid: a search over AAA of the window's own
    // (a missing item offered for creation), its drop-down on a popup item of the
    // window that the grid's column `campo` takes, in item mode on the grid.
    TPannelloRicerca* RicercaArticolo(zel::ui::TComponent* owner, zel::ui::TDBGrid* griglia, const std::string& campo,
                                      TPannelloRicerca::TOpzioniArticolo opz);
    // The append button of a grid's navigator: a new row in the grid's dataset
    // (false, with a warning, when it cannot be added).
    bool cxGappend(zel::ui::TDBGrid* griglia);
    // A shared style by name, in this workstation's colours (nullopt when unknown).
    std::optional<TStile> Stile(const std::string& nome) const { return StileComune(nome, colori_); }
    // Refills the printer list (ID from 0, the default printer as ID -1).
    void Stampanti();

    // Validations of the editor items.
    void CifraValidate(zel::ui::TObject* Sender, std::string& testo, std::string& errore, bool& err);
    void QtaValidate(zel::ui::TObject* Sender, std::string& testo, std::string& errore, bool& err);
    void DataEsercizioValidate(zel::ui::TObject* Sender, std::string& testo, std::string& errore, bool& err);
    void DataCheckValidate(zel::ui::TObject* Sender, std::string& testo, std::string& errore, bool& err);
    void CodFiscValidate(zel::ui::TObject* Sender, std::string& testo, std::string& errore, bool& err);
    // Buttons of the button items.
    void BotTelClick(zel::ui::TObject* Sender);
    void BotWebClick(zel::ui::TObject* Sender);
    void BotPivaClick(zel::ui::TObject* Sender);
    // The edit guard of the lookup lists: a bound record in browse state gets no
    // list; otherwise the list is read again (rows added elsewhere show up).
    void GuardiaLista(zel::ui::TObject* Sender, bool& Allow);
    // A payment term, VAT rate, causal or currency typed that the list lacks: the
    // list is read again and a row added elsewhere meanwhile is chosen; otherwise, when
    // confirmed, its registry card opens in insert state with the text, and the key
    // it saves comes back into the editor's field.
    void NuovoDaLista(zel::ui::TObject* Sender, const std::string& testo);
    // A unit of measure typed that the list lacks: added at once when confirmed.
    void NuovaUM(zel::ui::TObject* Sender, const std::string& testo);
    // The memo drop-down.
    void PopMemoInit(zel::ui::TObject* Sender, bool& Allow);
    void PopMemoPopup(zel::ui::TObject* Sender);
    void PopMemoCloseUp(zel::ui::TObject* Sender);
    void MemoXKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void OkMemoClick();
    void AnnullaMemoClick();
    // The batch drop-down of a field bound to a dataset with ID_AAA and ID_LOTTO:
    // refused for a record in browse state or without an item; an item without
    // batches gets "Nuovo lotto" at once instead; a batch chosen (Enter, double
    // click) becomes the row's ID_LOTTO; "+" makes a new one for the item.
    void PopLottoInit(zel::ui::TObject* Sender, bool& Allow);
    void PopLottoPopup(zel::ui::TObject* Sender);
    void PopLottoCloseUp(zel::ui::TObject* Sender);
    void gLottiPopDblClick();
    void gLottiPopKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void NuovoLottoClick();

private:
    // "Nuovo lotto" (modal) for the item; its key into the row, posted.
    void NuovoLotto(zel::db::Dataset& righe, int ID_AAA);
    zel::db::Dataset* LottoDataset() const;
    zel::db::Dataset lottiPop_;
    zel::ui::TDataSource* lottoDS_ = nullptr;
    zel::ui::TCustomPopupEdit* lottoEditor_ = nullptr;
    int lottoAAA_ = 0;
    void CaricaImmagini(const std::string& cartella);
    void Avvisa(const std::string& testo) const;
    void ApriLista(zel::ui::TDataSource* lista);
    zel::db::Dataset* MemoDataset() const;
    TModuliCondivisi& moduli_;
    TFComuni& comuni_;
    std::string zelvoraIni_;
    TColoriGriglia colori_{};
    std::vector<TPannelloRicerca*> pannelli_;
    zel::db::Dataset stampanti_;
    zel::ui::TDataSource* memoDS_ = nullptr;
    std::string memoCampo_;
    zel::ui::TCustomPopupEdit* memoEditor_ = nullptr;
};

// Shows the picture of `condivisa` (one of the shared pictures) in `img`; clears
// `img` when there is none.
void MostraImmagine(const zel::ui::TImage* condivisa, zel::ui::TImage& img);

// The customer's credit light (0 green, 1 yellow, 2 red) shown in `img` from the
// shared pictures; 255, no light, without a customer or when the credit cannot be
// read (which is said).
int MostraSemaforoCliente(const TAmbienteRecord& amb, int ID_CLI, zel::ui::TImage& img);

// The program's instance: created once the shared modules exist, hooked to their
// searches so that every connection rebuilds the drop-downs.
TFComuniForm* CreaFComuni(zel::ui::TComponent* owner, TModuliCondivisi& moduli, const std::string& zelDir);
TFComuniForm* FComuni();

}  // namespace zelvora
