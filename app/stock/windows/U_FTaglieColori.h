#pragma once
// TFTaglieColori: the variant generator of an item ("Taglie & Colori"). The user
// picks the sizes (by family), colours and other variations, builds the matrix
// (a row per colour, a column per size) and ticks per cell the other variations
// that exist; "Genera articoli" makes the missing children in one transaction,
// refreshes the item card and closes.
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_TaglieColori.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_ApriMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFTaglieColori : public TShapedForm, public IFinestraTaglieColori {
public:
    TFTaglieColori(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    ~TFTaglieColori() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_FTaglieColori.zfm

    zel::ui::TComboBox* cxTipoTaglia = nullptr;
    zel::ui::TCheckBox *cxGtagliaIncludi = nullptr, *cxGcoloriIncludi = nullptr, *cxGaltroIncludi = nullptr,
                       *cxTutto = nullptr;
    zel::ui::TCheckListBox *cxGtaglia = nullptr, *cxGcolori = nullptr, *cxGaltro = nullptr, *cxCella = nullptr;
    zel::ui::TComboBox* cxSpinEdit1 = nullptr;
    zel::ui::TEdit *NuovaFamiglia = nullptr, *NuovaTaglia = nullptr, *NuovoAltro = nullptr;
    ZelBitBtn *BtnNuovaFamiglia = nullptr, *BtnNuovaTaglia = nullptr, *BtnNuovoAltro = nullptr, *cxMatrice = nullptr,
              *cxArticoli = nullptr;
    zel::ui::TDataSource* DsMatrice = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    // The family of the item card, the parent.
    void Prepara(const TConsegnaTaglieColori& c) override;
    int ID_PADRE() const { return FID_AAA; }

    void FormClose(zel::ui::TCloseAction& Action);
    void cxTipoTagliaPropertiesChange();
    void cxGtagliaIncludiHeaderClick();
    void cxGcoloriIncludiHeaderClick();
    void cxGaltroIncludiHeaderClick();
    void cxMatriceClick();
    void cxTuttoClick();
    void cxArticoliClick();
    void CellaClickCheck();
    // How many columns the cell's boxes are laid out in (1 to 5, chosen, not typed).
    void cxSpinEdit1PropertiesEditValueChanged();
    void NuovaFamigliaClick();
    void NuovaTagliaClick();
    void NuovoAltroClick();
    // The focused cell (grid row, size column from 1) shown in the cell's boxes.
    void ScegliCella(int riga, int colonna);

private:
    void CaricaListe();
    void CaricaTaglie();
    static void Tutti(zel::ui::TCheckListBox* l, bool v);
    std::string CampoCella() const;
    TAmbienteMagazzino amb_;
    int FID_AAA = 0;
    std::vector<TValoreVariante> famiglie_, taglie_, colori_, altri_;
    // The matrix as built: its sizes (columns from 1), its boxes' values (0 first).
    std::vector<TValoreVariante> taglieMatrice_;
    std::vector<int> caselle_;
    zel::db::Dataset matrice_;
    int colonna_ = 0;  // the focused size column (from 1), 0 when none
};

}  // namespace zelvora
