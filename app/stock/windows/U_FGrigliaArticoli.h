#pragma once
// TFGrigliaArticoli: every live item in one wide read-only grid (TABELLA_AAA),
// with the prices of lists 1 to 5; "<<<" shows the row's item on the item card.
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFGrigliaArticoli : public TShapedForm {
public:
    TFGrigliaArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFGrigliaArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FGrigliaArticoli.zfm

    zel::ui::TCheckBox *cxCD = nullptr, *cbRimaniAperto = nullptr;
    ZelBitBtn* BtnEsporta = nullptr;
    zel::ui::TDataSource* DsArticoli = nullptr;
    zel::ui::TDBGrid* gArticoli = nullptr;

    void CDClick();
    void EsportaClick();
    // The focused row's item on the open item card (a pending edit saved first).
    void TrovaClick();
    void FormClose(zel::ui::TCloseAction& Action);
    zel::db::Dataset& Articoli() { return articoli_; }

    // Rows read at a time while the table is not loaded whole.
    static constexpr int kPagina = 100;

private:
    // Every row, or (`tutte` false) the first page, the grid asking for the next ones.
    void Carica(bool tutte);
    // The next page appended; false when no row is left.
    bool CaricaPagina();
    // Up to `quante` rows after those read (0: all of them) appended; how many came.
    int Leggi(int quante);
    TAmbienteMagazzino amb_;
    zel::db::Dataset articoli_;
    int letti_ = 0;  // rows read so far
};

}  // namespace zelvora
