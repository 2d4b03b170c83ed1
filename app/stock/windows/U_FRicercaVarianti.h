#pragma once
// TFRicercaVarianti: a parent's live children filtered by size, colour and other
// value ("Ricerca varianti"), with a quantity per child; "Inserisci" hands every
// child with a quantity to the destination (the first takes the row typed).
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

class TFRicercaVarianti : public TShapedForm, public IFinestraPopColori {
public:
    TFRicercaVarianti(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFRicercaVarianti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FRicercaVarianti.zfm

    zel::ui::TComboBox *cxAltro = nullptr, *cxTaglia = nullptr, *cxColore = nullptr;
    zel::ui::TDataSource* DsRisultato = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn *cxInserisci = nullptr, *cxAnnulla = nullptr;

    void SetModalita(TModalitaVarianti) override {}
    void SetID_PADRE(int ID_AAA) override;
    void SetDestinazione(IDestinazioneVarianti* d) override { destinazione_ = d; }

    void FormClose(zel::ui::TCloseAction& Action);
    // Delete on a selector clears it.
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void cxAltroPropertiesChange();
    void cxInserisciClick();
    void cxAnnullaClick();

private:
    static void Riempi(zel::ui::TComboBox* c, const std::vector<TNomeVariante>& v);
    static int Scelto(const zel::ui::TComboBox* c, const std::vector<TNomeVariante>& v);
    TAmbienteMagazzino amb_;
    int padre_ = 0;
    IDestinazioneVarianti* destinazione_ = nullptr;
    std::vector<TNomeVariante> altri_, taglie_, colori_;
    zel::db::Dataset risultato_;
};

}  // namespace zelvora
