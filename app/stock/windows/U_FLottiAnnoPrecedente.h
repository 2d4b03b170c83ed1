#pragma once
// The batches whose descriptors differ between the year before and the open
// year, with the movements behind each: copies the descriptors either way or
// moves marked open-year movements to a new batch.
#include <memory>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_LottiAnni.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFLottiAnnoPrecedente : public TShapedForm {
public:
    TFLottiAnnoPrecedente(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFLottiAnnoPrecedente() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FLottiAnnoPrecedente.zfm

    ZelBitBtn *cxCaricaLotti = nullptr, *BtnVersoPrecedente = nullptr, *BtnVersoCorrente = nullptr, *cxImporta = nullptr;
    zel::ui::TLabel* LabNonDisponibile = nullptr;
    zel::ui::TDataSource *DsLotti = nullptr, *DsMovA1 = nullptr, *DsMovA0 = nullptr;
    zel::ui::TDBGrid *gLotti = nullptr, *gMovA1 = nullptr, *gMovA0 = nullptr;

    void CaricaLottiClick();
    void VersoCorrenteClick();    // "->>>"
    void VersoPrecedenteClick();  // "<<<-"
    void gLottiCopiaLottoClick(zel::ui::TColumn& Column, int Row, int Button);
    void CreaNuovoLottoClick();
    void FormClose(zel::ui::TCloseAction& Action);

    zel::db::Dataset& Lotti() { return lotti_; }
    zel::db::Dataset& MovimentiAnnoInCorso() { return movA0_; }

private:
    void Mostra();
    void Movimenti();
    void Copia(bool versoCorrente);
    const TConfrontoLotto* Corrente() const;
    void Avviso(const std::string& t) const;
    TAmbienteMagazzino amb_;
    std::unique_ptr<zel::db::Connection> precedente_;  // null: the year before does not answer
    std::vector<TConfrontoLotto> lista_;
    zel::db::Dataset lotti_, movA1_, movA0_;
};

}  // namespace zelvora
