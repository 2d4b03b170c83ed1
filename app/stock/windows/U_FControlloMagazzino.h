#pragma once
// TFControlloMagazino "Controllo magazzino": the stock check. Five pages chosen by
// latching buttons: customer orders, supplier orders and stock (the items whose
// running total differs, with the lines behind the focused one), maintenance
// (duplicated keys and opening-stock rows, items without warehouse) and orphan rows
// (sale lines without movement, movement lines without header); one button per repair.
#include <string>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFControlloMagazino : public TShapedForm {
public:
    TFControlloMagazino(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFControlloMagazino() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FControlloMagazzino.zfm

    // The page buttons, latching as one group with the standard faces.
    TBot *BOrdCli = nullptr, *BOrdFor = nullptr, *BGiacenza = nullptr, *Bvarie = nullptr, *bOrfani = nullptr;
    zel::ui::TSpeedButton *bVendite = nullptr, *bCarichi = nullptr;
    zel::ui::TPageControl *Pagine = nullptr, *PagineOrfani = nullptr;
    zel::ui::TTabSheet *TordinatoDaCliente = nullptr, *TordinatoAFornitore = nullptr, *Tgiacenza = nullptr,
                       *TVarie = nullptr, *TOrfani = nullptr, *TVendite = nullptr, *TCarichi = nullptr;
    zel::ui::TDataSource *DsOrdCli = nullptr, *DsOrdCliDet = nullptr, *DsOrdFor = nullptr, *DsOrdForDet = nullptr,
                         *DsGiacenza = nullptr, *DsStoria = nullptr, *DsRisultati = nullptr, *DsDoppi = nullptr,
                         *DsOrfaniVendite = nullptr, *DsOrfaniCarichi = nullptr;
    zel::ui::TDBGrid *gOrdCli = nullptr, *gOrdCliDet = nullptr, *gOrdFor = nullptr, *gOrdForDet = nullptr,
                     *gGiacenza = nullptr, *gStoria = nullptr, *gRisultati = nullptr, *gDoppi = nullptr,
                     *gOrfaniVendite = nullptr, *gOrfaniCarichi = nullptr;
    ZelBitBtn *BtnSistemaOrdCli = nullptr, *BtnSistemaOrdFor = nullptr, *BtnCorreggi = nullptr, *BtnRigenera = nullptr,
              *BtnRimanenze = nullptr, *BtnMagInesistente = nullptr, *BtnControllaDoppi = nullptr,
              *BtnRimDoppie = nullptr, *BtnCercaVendite = nullptr, *BtnSistemaVendite = nullptr,
              *BtnCercaCarichi = nullptr, *BtnSistemaCarichi = nullptr;
    zel::ui::TLabel *LabVendite = nullptr, *LabCarichi = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    // The fiscal year's first day (date of the opening-stock header).
    zel::TDateTime InizioEsercizio;

    void BOrdCliClick();
    void BOrdForClick();
    void BGiacenzaClick();
    void BvarieClick();
    void bOrfaniClick();
    void bVenditeClick();
    void bCarichiClick();
    void SistemaOrdCliClick();
    void SistemaOrdForClick();
    void CorreggiClick();
    void RigeneraClick();
    void RimanenzeClick();
    void MagInesistenteClick();
    void ControllaDoppiClick();
    void RimDoppieClick();
    void CercaVenditeClick();
    void SistemaVenditeClick();
    void CercaCarichiClick();
    void SistemaCarichiClick();
    void FormClose(zel::ui::TCloseAction& Action);
    // "<<<" on an item list: the open item editor shows the row's item.
    void Vai(zel::db::Dataset& lista);

    zel::db::Dataset &OrdCli() { return ordCli_; }
    zel::db::Dataset &OrdCliDet() { return ordCliDet_; }
    zel::db::Dataset &OrdFor() { return ordFor_; }
    zel::db::Dataset &OrdForDet() { return ordForDet_; }
    zel::db::Dataset &Giacenze() { return giacenza_; }
    zel::db::Dataset &Storia() { return storia_; }
    zel::db::Dataset &Risultati() { return risultati_; }
    zel::db::Dataset &Doppi() { return doppi_; }
    zel::db::Dataset &OrfaniVendite() { return orfaniVendite_; }
    zel::db::Dataset &OrfaniCarichi() { return orfaniCarichi_; }

private:
    void Colonne();
    void MostraPagina(zel::ui::TTabSheet* p);
    void Nascondi(zel::ui::TTabSheet* p);
    void Mostra(zel::ui::TTabSheet* p);
    void ApriOrdCli();
    void ApriOrdFor();
    void ApriGiacenza();
    void ApriDoppi();
    void DettaglioOrdCli();
    void DettaglioOrdFor();
    void DettaglioStoria();
    void MostraVendite();
    TAmbienteMagazzino amb_;
    zel::db::Dataset ordCli_, ordCliDet_, ordFor_, ordForDet_, giacenza_, storia_, risultati_, doppi_, orfaniVendite_,
        orfaniCarichi_;
};

}  // namespace zelvora
