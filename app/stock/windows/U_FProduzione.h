#pragma once
// Production windows: the orders "Produzione" (TFProduzione_nuova: header, produced
// rows with the rows consumed for them, numbers taken at the first store, deleting
// after a question) and "Produzione articolo" (TFProduzioneArticolo: one item made
// from its bill, cost proposed, short components shown, batches oldest first).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjRicerca.h"
#include "app/stock/U_Produzione.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCTRLLotto;
class TPannelloRicerca;

class TFProduzione_nuova : public TShapedForm {
public:
    TFProduzione_nuova(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFProduzione_nuova() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FProduzione_nuova.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrec = nullptr, *BtnSucc = nullptr, *BtnUltimo = nullptr, *BtnNuovo = nullptr,
              *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnInserisciProdotto = nullptr,
              *BtnCancellaProdotto = nullptr, *BtnCerca = nullptr, *BtnCassetto = nullptr,
              *BtnAggiungiScarico = nullptr, *BtnCancellaScarico = nullptr, *BtnStampa = nullptr,
              *BtnNotaCliente = nullptr;
    zel::ui::TDataSource *DsSceltaScarico = nullptr, *DsCliente = nullptr;
    zel::ui::TDBPopupEdit* ID_CLI = nullptr;  // the customer search; RAG shows the name
    zel::ui::TEdit* RAG = nullptr;
    zel::ui::TDBPopupEdit* ArticoloScarico = nullptr;
    zel::ui::TEdit* QuanScarico = nullptr;
    zel::ui::TDateTimePicker* DATA = nullptr;
    zel::ui::TEdit *N = nullptr, *DESCRIZIONE = nullptr, *NSERIE = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TDataSource *DsProdotti = nullptr, *DsScaricati = nullptr;
    zel::ui::TDBGrid *GrigliaProdotti = nullptr, *GrigliaScaricati = nullptr;
    zel::ui::TLabel* TOTALE = nullptr;
    // The consumed rows' batch chooser, over the component's batches in stock.
    TFCTRLLotto* LottiScaricati = nullptr;
    // The item searches of the rows' item cells (none without the shared searches), owned by the window.
    TPannelloRicerca *RicercaProdotti = nullptr, *RicercaScaricati = nullptr;
    // "Principale" shows the rows; "Report" the list of additional reports; "Altro" nothing yet.
    zel::ui::TSpeedButton *BtnPagPrincipale = nullptr, *BtnPagReport = nullptr, *BtnPagAltro = nullptr;
    zel::ui::TPanel *PaginaPrincipale = nullptr, *PaginaReport = nullptr, *PaginaAltro = nullptr;
    zel::ui::TDBGrid* GrigliaReportAggiuntivi = nullptr;
    // The production templates; preview, print or edit the one chosen for the order shown.
    zel::ui::TComboBox* cxReport = nullptr;
    ZelBitBtn *BtnReportAnteprima = nullptr, *BtnReportStampa = nullptr, *BtnReportModifica = nullptr;

    void PrimoClick();
    void PrecClick();
    void SuccClick();
    void UltimoClick();
    // A new order: today's date and the number it would get.
    void NuovoClick();
    void SalvaClick();
    // Asks, then removes the order with its rows and their movements.
    void CancellaClick();
    // The single-item production for this order.
    void InserisciProdottoClick();
    void CancellaProdottoClick();
    // A consumed row by hand, under the produced row shown; deleting the current one.
    void AggiungiScaricoClick();
    void CancellaScaricoClick();
    // The component chosen for a new consumed row (the item search does it through the choice's key).
    void ScegliScarico(int ID_AAA);
    // The print window of the production reports for the order shown.
    void StampaClick();
    void PaginaClick(zel::ui::TObject* Sender);
    void EseguiReportClick(zel::ui::TObject* Sender);
    const std::vector<std::string>& Report() const { return report_; }
    // The order search; the settings drawer.
    void CercaClick();
    void CassettoClick();
    // "N": the production note of the order's customer.
    void NotaClienteClick();
    // "N° di serie": Enter gives the scanned serial's batch to a consumed row of its item.
    void NSERIEKeyDown(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& action);

    // The order shown (0: none), stored first when new so that rows hang under it;
    // 0 when it cannot be (the user was told).
    int OrdineCorrente();
    void Mostra(int ID_PRO);
    const TTestaProduzione& Testa() const { return testa_; }
    const std::vector<TRigaProdotta>& Prodotti() const { return prodotti_; }
    const std::vector<TRigaScaricata>& Scaricati() const { return scaricati_; }

private:
    void Vai(const char* sql);
    void Leggi();
    void MostraRighe();
    // The index of the stored row under either grid's cursor; none on a row not yet stored.
    std::optional<std::size_t> RigaMemorizzata(bool prodotto);
    // A batch chosen (or cleared) on a stored row of either grid, written at once.
    void LottoCambiato(bool prodotto);
    // A quantity, cost or warehouse typed into a stored row of either grid, written at once.
    void ValoreCambiato(bool prodotto);
    // An item chosen in a stored row's item cell, written at once.
    void ArticoloCambiato(bool prodotto);
    bool Scrivi(const std::function<void(zel::db::Transaction&)>& f, const char* soggetto);
    int SerieNumerica();
    TAmbienteMagazzino amb_;
    TTestaProduzione testa_;
    bool nuova_ = false;
    std::vector<TRigaProdotta> prodotti_;
    std::vector<TRigaScaricata> scaricati_;
    std::vector<std::string> report_;  // the templates of the production folder, by name
    std::string cartellaReport_;       // that folder, with its separator; empty when none
    zel::db::Dataset dsProdotti_, dsScaricati_, sceltaScarico_, cliente_;
    std::string fileGriglie_;  // the workstation's grid layouts; empty: none kept
    void MostraCliente();
    bool carica_ = false;
};

class TFProduzioneArticolo : public TShapedForm {
public:
    TFProduzioneArticolo(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFProduzioneArticolo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FProduzioneArticolo.zfm

    zel::ui::TDataSource* DsScelta = nullptr;
    zel::ui::TDBPopupEdit* Articolo = nullptr;
    zel::ui::TEdit *Quantita = nullptr, *Prezzo = nullptr, *LOTTO = nullptr, *ALTRO = nullptr;
    zel::ui::TDateTimePicker* DATA = nullptr;  // empty unless the batch has a date
    zel::ui::TCheckBox *ScaricaLotti = nullptr, *chkLotto = nullptr, *chkData = nullptr, *chkAltro = nullptr,
                       *chkSeriali = nullptr;
    zel::ui::TDataSource* DsSeriali = nullptr;
    zel::ui::TDBGrid* GrigliaSeriali = nullptr;
    zel::ui::TTreeList* Albero = nullptr;
    zel::ui::TLabel* TOTALE = nullptr;
    ZelBitBtn* BtnProduci = nullptr;

    void QuantitaExit();
    void ScaricaLottiClick();
    // A check box enables its field and stores its company setting at once.
    void AbilitaClick();
    // Checks the serials typed or proposed (also run by "Produci"); false when some were used.
    bool ValidaSeriali();
    void ValidaClick() { ValidaSeriali(); }
    const std::vector<TSerialeProduzione>& Seriali() const { return seriali_; }
    // Writes the rows into the open order and closes.
    void ProduciClick();
    // Chooses the item to produce (the item search does it through the choice's key).
    void ScegliArticolo(int ID_AAA);
    const std::vector<TNodoDistinta>& Nodi() const { return nodi_; }

private:
    void Ricostruisci();
    void MostraSeriali();
    void LeggiSeriali();
    bool Richiesta(TRichiestaProduzione& r);
    TAmbienteMagazzino amb_;
    zel::db::Dataset scelta_, dsSeriali_;
    std::vector<TSerialeProduzione> seriali_;
    int articolo_ = 0;
    zel::Currency quantita_;
    std::vector<TNodoDistinta> nodi_;
    bool carica_ = false;
};

// "Ricerca produzione": the orders by date, number and description; "<<<" shows one in the order window.
class TFRicercaProduzioneNuova : public TShapedForm {
public:
    TFRicercaProduzioneNuova(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRicercaProduzioneNuova() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRicercaProduzioneNuova.zfm

    zel::ui::TEdit *Data = nullptr, *Numero = nullptr, *Descrizione = nullptr;
    // The shared search pop-ups over the customers, items and batches that occur in the orders;
    // an emptied text filters nothing.
    zel::ui::TPopupEdit *Cliente = nullptr, *ArticoloProdotto = nullptr, *LottoProdotto = nullptr,
                        *ArticoloScaricato = nullptr, *LottoScaricato = nullptr;
    zel::ui::TTreeList* Risultati = nullptr;
    zel::ui::TLabel* Conteggio = nullptr;
    void FiltroChange();
    // A pop-up's text emptied: its filter goes.
    void FiltroTestoChange(zel::ui::TObject* Sender);
    void Cerca();
    void MostraOrdine(zel::ui::TTreeListNode* n);
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    const std::vector<TTestaProduzione>& Trovate() const { return trovate_; }
    TRicerca& RicercaDi(TVoceRicercaProduzione voce) { return *ricerche_[static_cast<int>(voce)]; }

private:
    zel::ui::TPopupEdit* Casella(TVoceRicercaProduzione voce) const;
    void Scelto(TVoceRicercaProduzione voce, int id);
    TAmbienteMagazzino amb_;
    std::vector<TTestaProduzione> trovate_;
    std::unique_ptr<TRicerca> ricerche_[5];
    int scelti_[5] = {};
    std::vector<TPannelloRicerca*> pannelli_;
    bool carica_ = false;
};

// "Impostazioni": the order series with its next number and the batch settings of production.
class TFCassettoProduzioneNuova : public TShapedForm {
public:
    TFCassettoProduzioneNuova(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCassettoProduzioneNuova.zfm

    zel::ui::TComboBox* Serie = nullptr;
    zel::ui::TEdit* Prossimo = nullptr;
    zel::ui::TCheckBox *Lotto = nullptr, *Data = nullptr, *Altro = nullptr, *NSerie = nullptr, *ScaricaLotti = nullptr,
                       *AllarmeLotto = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;
    void SerieChange();
    void OkClick();
    void AnnullaClick();

private:
    int Scelta() const;
    TAmbienteMagazzino amb_;
    std::vector<TSerieNumerica> serie_;
};

// The older "Produzione": one item per production, written as a PR movement document
// whose components are the leaves of its bill; a short component refuses it when
// the workstation's [PRODUZIONE] bloccante says so.
class TFProduzione : public TShapedForm {
public:
    TFProduzione(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFProduzione() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FProduzioneVecchia.zfm

    ZelBitBtn *BtnPrimo = nullptr, *BtnPrec = nullptr, *BtnSucc = nullptr, *BtnUltimo = nullptr, *BtnNuovo = nullptr,
              *BtnSalva = nullptr, *BtnCancella = nullptr, *BtnDistinta = nullptr, *BtnStampa = nullptr,
              *BtnSerie = nullptr;
    zel::ui::TDateTimePicker* DATDOC = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    zel::ui::TDataSource *DsScelta = nullptr, *DsScaricati = nullptr;
    zel::ui::TDBPopupEdit* Articolo = nullptr;
    zel::ui::TEdit* Quantita = nullptr;
    zel::ui::TLabel *CU = nullptr, *TOT = nullptr;
    zel::ui::TDBGrid* GrigliaScaricati = nullptr;
    // The workstation's preferences ([PRODUZIONE]), read at creation and written at closing.
    bool Bloccante = true;     // bloccante
    int CodiceMostrato = 0;    // CodiceArticolo: 0 the alphanumeric code, 1 the numeric one
    int QtaDefault = 1;        // QtaProduzione: the quantity of a new component row
    ZelBitBtn* BtnCassetto = nullptr;
    zel::ui::TLabel* LabCodice = nullptr;
    zel::ui::TEdit* CodiceArticolo = nullptr;
    // The produced row's batch: chosen in "N° lotto" from the item's batches; emptying
    // one of the four lets it go. Stored with "Salva".
    zel::ui::TDBPopupEdit* LOTTOLOTTO = nullptr;
    zel::ui::TDBEdit *LOTTONSERIE = nullptr, *LOTTOALTRO = nullptr;
    zel::ui::TDateTimePicker* LOTTODATA = nullptr;
    int Lotto() const { return lotto_; }
    // A component by hand: chosen in "Componente", added with the preference's
    // quantity and the item's cost; its quantity, cost and batch are then edited in
    // the grid. On a stored production each change is written at once.
    zel::ui::TDataSource* DsSceltaScarico = nullptr;
    zel::ui::TDBPopupEdit* ArticoloScarico = nullptr;
    ZelBitBtn *BtnAggiungiScarico = nullptr, *BtnCancellaScarico = nullptr;
    // The batch columns' chooser, over the component's batches in stock.
    TFCTRLLotto* LottiScarico = nullptr;
    void AggiungiScaricoClick();
    void CancellaScaricoClick();
    // "Preferenze produzione".
    void CassettoClick();
    // The produced item's code as the preference says.
    void MostraCodice();
    void FormClose(zel::ui::TCloseAction& action);
    const TAmbienteMagazzino& Ambiente() const { return amb_; }

    void PrimoClick();
    void PrecClick();
    void SuccClick();
    void UltimoClick();
    void NuovoClick();
    // Writes the production shown (header, produced row, components) in one transaction.
    void SalvaClick();
    void CancellaClick();
    // The print window of the production reports for the production shown.
    void StampaClick();
    // The components from the item's industrial bill for the quantity, through the bill picker.
    void DistintaClick();
    // "*": the serial range generator for the produced row of the production shown.
    void SerieClick();
    // What the picker found: the leaves of `ID_AAA`'s bill for `q` become the components.
    void ApplicaDistinta(int ID_AAA, zel::Currency q, std::vector<TFogliaProduzione> foglie);
    void ScegliArticolo(int ID_AAA);
    void Mostra(int ID_CARICO);
    int Corrente() const { return corrente_; }
    const std::vector<TFogliaProduzione>& Componenti() const { return componenti_; }

private:
    // The production `scegli` picks from the list the navigator walks (0: stay).
    void Vai(const std::function<int(const std::vector<int>&)>& scegli);
    void MostraArticolo(int ID_AAA);
    void LeggiCodici();  // the shown item's codes
    void MostraLotto(int ID_LOTTO);  // the batch's texts, or none
    void MostraComponenti();
    void MostraTotali();
    // The grid's current component row (-1: none).
    int RigaComponente() const;
    // A stored production's component row `i` written; false (said) when it could not be.
    bool ScriviComponente(std::size_t i);
    void ComponenteCambiato();  // quantity or cost typed in its cell
    void LottoComponente();     // a batch chosen or let go in the row's batch cells
    void MostraLottoComponente(std::size_t i);
    bool LeggiQuantita(zel::Currency& q);
    TAmbienteMagazzino amb_;
    zel::db::Dataset scelta_, scaricati_, sceltaScarico_;
    int corrente_ = 0, articolo_ = 0;
    std::string desArticolo_, codaArticolo_, codnArticolo_;
    zel::Currency quantita_;
    zel::Currency prezzo_;
    int magazzino_ = 0;
    int lotto_ = 0;
    std::string fileGriglie_;  // the workstation's grid layouts; empty: none kept
    std::vector<TFogliaProduzione> componenti_;
    bool carica_ = false;
};

// "Preferenze produzione": the older window's workstation preferences, applied to it at once.
class TFCassettoProduzione : public TShapedForm {
public:
    TFCassettoProduzione(zel::ui::TComponent* AOwner, TFProduzione& produzione);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCassettoProduzione.zfm

    zel::ui::TRadioGroup* rgCodice = nullptr;
    zel::ui::TEdit* Quantita = nullptr;
    zel::ui::TCheckBox* chkBloccante = nullptr;
    void CodiceClick();
    void QuantitaExit();
    void BloccanteClick();

private:
    TFProduzione& produzione_;
    bool carica_ = true;  // the controls being filled from the window
};

}  // namespace zelvora
