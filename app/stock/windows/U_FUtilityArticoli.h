#pragma once
// "Utility Articoli": page "Varianti" makes the listed items children of a parent
// (each item named by its numeric or alphanumeric code typed in its row); page
// "Padri e figli" lists the parents and their children, looks up another parent
// for a child by its code, moves the ticked children there or under a new parent
// copied from the current child.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_UtilityArticoli.h"
#include "app/stock/U_VariantiArticolo.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFUtilityArticoli : public TShapedForm {
public:
    TFUtilityArticoli(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFUtilityArticoli() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FUtilityArticoli.zfm

    ZelBitBtn *BVarianti = nullptr, *btnPadriFigli = nullptr, *cxRendiFigli = nullptr, *btnCerca = nullptr,
              *btnAssocia = nullptr, *btnCreaNuovo = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *TabVarianti = nullptr, *TabPadriFigli = nullptr;
    zel::ui::TEdit* CodicePadre = nullptr;
    zel::ui::TLabel* DesPadre = nullptr;
    zel::ui::TCheckBox* cxMarca = nullptr;
    zel::ui::TDataSource *DsFigli = nullptr, *DsPadri = nullptr, *DsFigliPadre = nullptr, *DsCerca = nullptr;
    zel::ui::TDBGrid *cxGrid1 = nullptr, *gPadri = nullptr, *gFigli = nullptr, *gCerca = nullptr;

    int PadreScelto() const { return padre_.ID_AAA; }

    void BVarianticlick();
    void btnPadriFigliclick();
    void CodicePadreChange();
    void cxGrid1Enter();
    void cxRendiFigliClick();
    void btnCercaClick();
    void btnAssociaClick();
    void btnCreaNuovoClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void ApriPadri();
    void ApriFigli();
    std::vector<int> Spuntati();
    void FigliCodiceCambiato(const zel::db::Field& f);
    int IdAttributo(const std::vector<TNomeVariante>& v, const std::string& nome, const char* cosa, bool& ok);
    bool Scrivi(const std::function<void(zel::db::Transaction&)>& f);
    TAmbienteMagazzino amb_;
    TArticoloUtility padre_;
    std::vector<TNomeVariante> taglie_, colori_, altri_;
    zel::db::Dataset figli_, padri_, figliPadre_, cerca_;
    bool carica_ = false;
};

}  // namespace zelvora
