#pragma once
// The stock windows of one item, thin over TFunzioniMagazzino: the stock detail
// (history, stock per warehouse, recompute, history quantity edits), the transfer
// between warehouses and locations, the correction (manual load/unload and "set
// the stock to"), and the stock alarm. They change stock only by writing movement
// rows, except the per-location rows a transfer moves.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRiepilogoGiacenza : public TShapedForm {
public:
    TFRiepilogoGiacenza(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRiepilogoGiacenza() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRiepilogoGiacenza.zfm

    zel::ui::TLabel* Articolo = nullptr;
    ZelBitBtn *BtnTrasferisci = nullptr, *BtnManuale = nullptr, *BtnRicalcola = nullptr;
    zel::ui::TDataSource *DsStoria = nullptr, *DsMagazzini = nullptr;
    zel::ui::TDBGrid *GrigliaStoria = nullptr, *GrigliaMagazzini = nullptr;

    // Loads the item (re-opening the window loads another one).
    void Carica(int ID_AAA);
    void TrasferisciClick();
    void ManualeClick();
    void RicalcolaClick();

private:
    // Rows of kind RM, RE, SM and CM take date, warehouse, quantity and price in
    // their cells, each edit written at once.
    void StoriaBeforePost();
    void StoriaAfterPost();
    void LeggiStoria();
    TAmbienteMagazzino amb_;
    int id_ = 0;
    bool rileggi_ = false;
    zel::db::Dataset storia_, magazzini_;
};

class TFSpostaArticoli : public TShapedForm {
public:
    TFSpostaArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA);
    ~TFSpostaArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FSpostaArticoli.zfm

    zel::ui::TDateTimePicker* DATDOC = nullptr;
    zel::ui::TEdit *NOTE = nullptr, *Q = nullptr, *ID_M = nullptr, *UBICAZ = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *BtnImposta = nullptr, *BtnTrasferisci = nullptr;

    // The quantity, target warehouse and location of the focused row.
    void ImpostaClick();
    void TrasferisciClick();

private:
    void Mostra();
    TAmbienteMagazzino amb_;
    int id_;
    std::vector<TSpostamento> righe_;
    std::vector<zel::Currency> giacenze_;
    std::vector<std::string> descrizioni_;
    zel::db::Dataset vista_;
};

class TFCorreggiGiacenza : public TShapedForm {
public:
    TFCorreggiGiacenza(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb, int ID_AAA);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCorreggiGiacenza.zfm

    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TDateTimePicker *DATDOC = nullptr, *DataSistema = nullptr;
    zel::ui::TComboBox* Causale = nullptr;
    zel::ui::TEdit *Magazzino = nullptr, *Quantita = nullptr, *Prezzo = nullptr, *Note = nullptr;
    ZelBitBtn *BtnApplica = nullptr, *BtnSistema = nullptr;
    // "Sistema giacenza": every warehouse of the item, its stock and the new one;
    // lines may be added.
    zel::ui::TDataSource* DsSistema = nullptr;
    zel::ui::TDBGrid* GrigliaSistema = nullptr;

    ~TFCorreggiGiacenza() override;
    void ApplicaClick();
    void SistemaClick();

private:
    TAmbienteMagazzino amb_;
    int id_;
    int magazzino_ = 0;
    zel::db::Dataset sistema_;
};

class TFAllarmeArticoli : public TShapedForm {
public:
    TFAllarmeArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FAllarmeArticoli.zfm

    zel::ui::TLabel *Messaggio = nullptr, *DES = nullptr, *GIACENZA = nullptr, *OR_C = nullptr, *SCORTA = nullptr,
                    *DISP = nullptr;
    int ID_AAA = 0;
    int ID_M = 0;
    // Reads the item's figures into the labels.
    void Carica();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

private:
    TAmbienteMagazzino amb_;
};

}  // namespace zelvora
