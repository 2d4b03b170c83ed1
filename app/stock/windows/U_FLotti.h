#pragma once
// The batch windows. TFLottiArticolo: the batches of one item with their stock
// and movements, zeroing a batch, moving the ticked batches into the one ticked
// "Ok". TFLOTTO: one batch row edited. TFGestioneLotti: across the database, the
// items with batches, duplicate batches of an item, batches used by several items.
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_GestioneLotti.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

enum class TStatoLotti { stBrowse, stEdit, stInsert };

class TFLOTTO : public TShapedForm {
public:
    TFLOTTO(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FLOTTO.zfm

    zel::ui::TEdit *LOTTO = nullptr, *NSERIE = nullptr, *ALTRO = nullptr, *DATA = nullptr;
    zel::ui::TMemo* NOTE = nullptr;
    ZelBitBtn *cxSalva = nullptr, *cxAnnulla = nullptr;
    TStatoLotti frmStato = TStatoLotti::stBrowse;

    // Loads the batch (again only when the key differs).
    void ImpostaLotto(int ID_LOTTO);
    int ID_LOTTO() const { return lotto_.ID_LOTTO; }
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxSalvaClick();
    void cxAnnullaClick();

private:
    void Mostra();
    TAmbienteMagazzino amb_;
    TRigaLotto lotto_;
    bool caricando_ = false;
};

class TFLottiArticolo : public TShapedForm {
public:
    TFLottiArticolo(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFLottiArticolo() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FLottiArticolo.zfm

    zel::ui::TLabel *CODA = nullptr, *CODN = nullptr, *DES = nullptr;
    zel::ui::TDataSource *DsLotti = nullptr, *DsMovimenti = nullptr;
    zel::ui::TDBGrid *gLOTTI = nullptr, *gMovimenti = nullptr;
    ZelBitBtn *BtnModifica = nullptr, *BtnAzzera = nullptr, *cxSistemaLottoSingolo = nullptr;

    // Shows the item (nothing when it is shown already).
    void ImpostaArticolo(int ID_AAA);
    int ID_AAA() const { return ID_AAA_; }
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    // The focused batch in TFLOTTO (modal); the list is read again after.
    void gLOTTIMODIFICAPropertiesButtonClick();
    // The focused batch's stock to 0 by manual adjustments, after asking.
    void gLOTTIAZZERAPropertiesButtonClick();
    // The batches ticked "Scegli" moved into the one ticked "Ok", after asking.
    void cxSistemaLottoSingoloClick();
    void CaricaLotti();

private:
    void CaricaMovimenti();
    int LottoCorrente();
    TAmbienteMagazzino amb_;
    zel::db::Dataset lotti_, movimenti_;
    int ID_AAA_ = 0;
    bool caricando_ = false, spuntando_ = false;
};

class TFGestioneLotti : public TShapedForm {
public:
    TFGestioneLotti(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFGestioneLotti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FGestioneLotti.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *TabAnalizza = nullptr, *TabDoppi = nullptr, *TabMultipli = nullptr;
    ZelBitBtn *btnAnalizza = nullptr, *btnDoppi = nullptr, *btnMultipli = nullptr, *cxAnalizzaLotti = nullptr,
              *cxTrovaDoppi = nullptr, *cxSistemaLottoSingolo = nullptr, *cxSistemaTutti = nullptr;
    zel::ui::TCheckBox *cxNSERIE = nullptr, *cxLOTTO = nullptr, *cxDATA = nullptr, *cxALTRO = nullptr;
    zel::ui::TDataSource *DsAAA = nullptr, *DsLotti = nullptr, *DsMovimenti = nullptr, *DsDoppi = nullptr,
                         *DsLottiDoppi = nullptr, *DsMovimentiDoppi = nullptr, *DsMultipli = nullptr,
                         *DsMovimentiMultipli = nullptr;
    zel::ui::TDBGrid *gAAA = nullptr, *gLotti = nullptr, *gMovimenti = nullptr, *gDoppi = nullptr,
                     *gLottiDoppi = nullptr, *gMovimentiLottiDoppi = nullptr, *gMultipli = nullptr,
                     *gMovimentiMultipli = nullptr;

    void FormClose(zel::ui::TCloseAction& Action);
    void btnAnalizzaclick();
    void btnDoppiclick();
    void btnMultipliclick();
    // "Apri articoli con lotti".
    void cxAnalizzaLottiClick();
    void cxNSERIEClick();
    void cxLOTTOClick();
    void cxDATAClick();
    void cxALTROClick();
    void cxTrovaDoppiClick();
    // The group's other batches moved into the one ticked "Ok" (their rows stay).
    void cxSistemaLottoSingoloClick();
    // Every group merged into its first batch, the merged batches deleted.
    void cxSistemaTuttiClick();
    void TabMultipliShow();
    void TabMultipliHide();

private:
    TFiltroDoppi Filtro() const;
    void ColonneFiltro();
    void CaricaLottiArticolo();
    void CaricaMovimentiLotto();
    void CaricaGruppo();
    void EvidenziaMovimenti();
    void CaricaMovimentiMultipli();
    void Avviso(const std::string& t) const;
    TAmbienteMagazzino amb_;
    zel::db::Dataset aaa_, lotti_, movimenti_, doppi_, lottiDoppi_, movimentiDoppi_, multipli_, movimentiMultipli_;
    std::vector<TGruppoLottiDoppi> gruppi_;
    TFiltroDoppi filtroGruppi_;  // the ticks the groups were found with
    bool apreAAA_ = false, apreLotti_ = false, apreDoppi_ = false, spuntando_ = false;
};

}  // namespace zelvora
