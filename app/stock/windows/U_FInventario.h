#pragma once
// The inventory window, the closing-stock card of one item and the breakdown of
// one of its values load by load.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Inventario.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFInventario : public TShapedForm {
public:
    TFInventario(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFInventario() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FInventario.zfm

    zel::ui::TCheckBox *cxInventario = nullptr, *cxCD = nullptr, *cxFIFO = nullptr, *cxLIFO = nullptr,
                       *cxCostoMedio = nullptr;
    ZelBitBtn *cxCalcola = nullptr, *BtnStampa = nullptr, *BtnEsporta = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TLabel* LabContatore = nullptr;
    zel::ui::TDataSource* DsInventario = nullptr;
    zel::ui::TDBGrid* gInventario = nullptr;

    void InventarioClick();
    void CDClick();
    void CalcolaClick();
    void StampaClick();
    void EsportaClick();
    void FormClose(zel::ui::TCloseAction& Action);
    // A close asked while the values are recomputed comes once they are: the recomputation
    // lets the window's messages through, and the window must outlive it.
    void FormCloseQuery(bool& CanClose);
    // The card of the focused row's item (the grid's button column).
    void ApriScheda();
    zel::db::Dataset& Lista() { return lista_; }
    static constexpr int kPagina = 100;  // rows read at a time while not loaded whole

private:
    void Calcola(const TMetodiValore& m);
    void CaricaInventario();
    bool CaricaPagina();
    // Reads the next `quante` rows (0: all of them); the number read.
    int Leggi(int quante);
    TAmbienteMagazzino amb_;
    zel::db::Dataset lista_;
    int letti_ = 0;  // rows read so far
    bool calcolando_ = false, chiudiDopo_ = false;
};

class TFCalcolo_valore_rimanenze : public TShapedForm {
public:
    TFCalcolo_valore_rimanenze(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFCalcolo_valore_rimanenze() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCalcoloValoreRimanenze.zfm

    int ID = 0;
    zel::Currency Giacenza;
    void LIFO() { Calcola(TMetodoScomposizione::LIFO); }
    void FIFO() { Calcola(TMetodoScomposizione::FIFO); }
    void CostoMedio() { Calcola(TMetodoScomposizione::CostoMedio); }

    zel::ui::TPanel* PanelTotali = nullptr;
    zel::ui::TLabel *LabSommaQ = nullptr, *LabSommaValore = nullptr, *LabPrezzoMedio = nullptr, *LabGiacenza = nullptr,
                    *LabCostoMedio = nullptr;
    zel::ui::TDataSource* DsCalcolo = nullptr;
    zel::ui::TDBGrid* gCalcolo = nullptr;
    zel::db::Dataset& Righe() { return righe_; }
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Calcola(TMetodoScomposizione m);
    TAmbienteMagazzino amb_;
    zel::db::Dataset righe_;
};

class TFRimanenze : public TShapedForm {
public:
    TFRimanenze(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRimanenze() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRimanenze.zfm

    void CaricaArticolo(int ID_AAA);
    int Articolo() const { return id_; }

    zel::ui::TEdit *CODA = nullptr, *CODN = nullptr, *DES = nullptr, *LIFO = nullptr, *FIFO = nullptr,
                   *CMEDIO = nullptr, *ACQ = nullptr, *GIACENZA = nullptr;
    ZelBitBtn *BtnLIFO = nullptr, *BtnFIFO = nullptr, *BtnCostoMedio = nullptr, *BtnFamiglia = nullptr;
    zel::ui::TLabel* LabVarianti = nullptr;
    zel::ui::TDataSource* DsStoria = nullptr;
    zel::ui::TDBGrid* cxGStoriaArticolo = nullptr;

    void LIFOClick();
    void FIFOClick();
    void CostoMedioClick();
    void FamigliaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TFCalcolo_valore_rimanenze* Calcolo();
    TAmbienteMagazzino amb_;
    int id_ = 0, padre_ = -1;
    zel::Currency giacenza_;
    zel::db::Dataset storia_;
};

}  // namespace zelvora
