#pragma once
// The open year's opening stock against the closing stock of the year before:
// the comparison item by item and warehouse by warehouse, its alignment, and
// the quick rebuild of the whole opening stock.
#include <functional>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Rimanenze.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRecuperaRimanenze : public TShapedForm {
public:
    TFRecuperaRimanenze(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRecuperaRimanenze() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRecuperaRimanenze.zfm

    zel::ui::TRadioGroup* rgPrezzo = nullptr;
    zel::ui::TCheckBox *ckGiacenza = nullptr, *cxPerMagazzino = nullptr, *cxPerLotto = nullptr;
    ZelBitBtn *cxCaricaDati = nullptr, *cxSistemaFast = nullptr, *cxSistemaRimanenze = nullptr;
    zel::ui::TPanel* PanelBasso = nullptr;
    zel::ui::TProgressBar* Progresso = nullptr;
    zel::ui::TDataSource* DsConfronto = nullptr;
    zel::ui::TDBGrid* gConfronto = nullptr;

    void CaricaDatiClick();
    // A double click on a row: its item batch by batch.
    void ConfrontoDblClick();
    void SistemaRimanenzeClick();
    void SistemaFastClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Avviso(const std::string& t) const;
    void Messaggio(const std::string& t) const;
    void Avanza(int fatti, int totale);
    // The fiscal-year start of the open year; a message and false when unknown.
    bool Inizio(zel::TDateTime& d);
    TAmbienteMagazzino amb_;
    TConfrontoAnni confronto_;
    bool negativaCaricata_ = false;
    zel::db::Dataset vista_;
};

// One item batch by batch: the previous year's closing quantity against the
// open year's opening one, the movements behind both, and the correction of one batch.
class TFConfrontoRimanenze : public TShapedForm {
public:
    TFConfrontoRimanenze(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFConfrontoRimanenze() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FConfrontoRimanenze.zfm

    void ImpostaArticolo(int ID_AAA);
    // "Coreggi" on the focused row.
    void CorreggiRiga();

    zel::ui::TLabel *LabArticolo = nullptr, *LabCODA = nullptr, *LabCODN = nullptr;
    zel::ui::TDataSource *DsConfronto = nullptr, *DsMovA1 = nullptr, *DsMovA0 = nullptr;
    zel::ui::TDBGrid *gConfronto = nullptr, *gMovA1 = nullptr, *gMovA0 = nullptr;
    zel::db::Dataset& Confronto() { return confronto_; }
    zel::db::Dataset& MovimentiAnnoInCorso() { return movA0_; }
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Movimenti();
    TAmbienteMagazzino amb_;
    int id_ = 0;
    std::vector<TConfrontoLottoRimanenza> righe_;
    zel::db::Dataset confronto_, movA1_, movA0_;
};

// The open year's opening-stock rows, editable: each posted change or deletion
// is written at once by the row's key.
class TFRimanenzeIniziali : public TShapedForm {
public:
    TFRimanenzeIniziali(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRimanenzeIniziali() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRimanenzeIniziali.zfm

    zel::ui::TDataSource* DsRimanenze = nullptr;
    zel::ui::TDBGrid* gRimanenze = nullptr;
    zel::db::Dataset& Righe() { return righe_; }
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica();
    void Scrivi(const char* errore, const std::function<void(zel::db::Transaction&)>& f);
    TAmbienteMagazzino amb_;
    zel::db::Dataset righe_;
};

}  // namespace zelvora
