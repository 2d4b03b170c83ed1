#pragma once
// TFRiepilogoCarico "Riepilogo movimenti": every stock movement row, newest first,
// filtered by supplier, customer, item and batch (each chosen in its search), kind,
// warehouse and document number; printed, exported, and the door to the closing/
// opening stock check and to the previous year's batches. Writes nothing.
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/records/U_ObjRicerca.h"
#include "app/stock/U_RiepilogoCarico.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/Popups.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TPannelloRicerca;

class TFRiepilogoCarico : public TShapedForm {
public:
    TFRiepilogoCarico(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRiepilogoCarico() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRiepilogoCarico.zfm

    zel::ui::TPopupEdit *Fornitore = nullptr, *Cliente = nullptr, *Articolo = nullptr, *Lotto = nullptr;
    zel::ui::TComboBox *CS = nullptr, *Magazzino = nullptr;
    zel::ui::TEdit* NDOC = nullptr;
    zel::ui::TCheckBox* CaricaTutti = nullptr;
    ZelBitBtn *BtnStampa = nullptr, *BtnEsporta = nullptr, *BtnRimanenze = nullptr, *BtnLotti = nullptr;
    zel::ui::TDataSource* DsRiepilogo = nullptr;
    zel::ui::TDBGrid* gRiepilogoCarico = nullptr;

    static constexpr int kPagina = 50;  // rows read at a time while not read whole

    void FiltroChange();
    void FiltroTestoChange(zel::ui::TObject* Sender);
    void CaricaTuttiClick();
    void StampaClick();
    void EsportaClick();
    void RimanenzeClick();
    void LottiClick();
    // Delete or Backspace on the warehouse chooser: no warehouse filter.
    void MagazzinoKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    const TFiltriRiepilogoCarico& Filtri() const { return filtri_; }
    zel::db::Dataset& Righe() { return righe_; }
    // The search behind a filter box (for the drop-down and the tests).
    TRicerca& RicercaDi(TFiltroScelto chi) { return *ricerche_[static_cast<int>(chi)]; }
    // A row chosen in a filter box's search: its key stored, its text shown, the rows read again.
    void Scelto(TFiltroScelto chi, int id);

private:
    void Colonne();
    // The rows again from the first: a page at a time, or all of them with "Carica tutti".
    void Aggiorna();
    bool CaricaPagina();
    int Leggi(int quante);  // appends up to `quante` rows (0: all), returns how many
    zel::ui::TPopupEdit* Casella(TFiltroScelto chi) const;
    std::optional<int>& Filtro(TFiltroScelto chi);
    TAmbienteMagazzino amb_;
    TFiltriRiepilogoCarico filtri_;
    std::vector<TTipoMovimento> tipi_;
    std::vector<TVoce> magazzini_;
    std::unique_ptr<TRicerca> ricerche_[4];
    std::vector<TPannelloRicerca*> pannelli_;
    zel::db::Dataset righe_;
    int letti_ = 0;
    bool apertura_ = true;
};

}  // namespace zelvora
