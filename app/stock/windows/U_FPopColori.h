#pragma once
// TFPopColori: a parent's children as a colour x size grid ("Taglie & Colori ->
// <item>"). In stock mode a cell shows a child's stock and "Ok" (or Enter) hands
// that child to the destination's current row; in load mode the user types a
// quantity per child and "Ok" replaces the destination's row by one row per
// quantity above zero. "Annulla" leaves the destination as it is.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPopColori : public TShapedForm, public IFinestraPopColori {
public:
    TFPopColori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFPopColori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FPopColori.zfm

    zel::ui::TLabel *LabVariante = nullptr, *LabNota = nullptr;
    zel::ui::TDataSource* DsGriglia = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *cxBOK = nullptr, *cxBAnnulla = nullptr;

    void SetModalita(TModalitaVarianti m) override;
    void SetID_PADRE(int ID_AAA) override;
    void SetDestinazione(IDestinazioneVarianti* d) override { destinazione_ = d; }
    void SetID_AAA(int ID_AAA) { FID_AAA = ID_AAA; }
    int ID_AAA() const { return FID_AAA; }

    void FormClose(zel::ui::TCloseAction& Action);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxBOKClick();
    void cxBAnnullaClick();
    // The focused cell (grid row, column) changed: the label names its child.
    void GrigliaFocusedItemChanged(int riga, int colonna);

private:
    void Costruisci();
    // The child of a grid cell, nullptr when the combination has none.
    const TVariante* Figlio(int riga, int colonna) const;
    TAmbienteMagazzino amb_;
    TModalitaVarianti modalita_ = TModalitaVarianti::Giacenza;
    int padre_ = 0, FID_AAA = 0;
    IDestinazioneVarianti* destinazione_ = nullptr;
    std::vector<TVariante> figli_;
    TMatriceVarianti matrice_;
    int primaTaglia_ = 1;  // the first size column
    zel::db::Dataset griglia_;
    bool carica_ = false;
};

}  // namespace zelvora
