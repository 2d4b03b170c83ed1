#pragma once
// TFCategorie: the category tree ("Categorie merceologiche"), thin over the
// category rules: new categories and subcategories, descriptions, the e-shop flag
// (up to the ancestors, down to the subtree), deletion with its question; the
// ancestor table FILTRO_CAT is rebuilt when the window closes.
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_Categorie.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFCategorie : public TShapedForm {
public:
    TFCategorie(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FCategorie.zfm

    ZelBitBtn *BtnNuova = nullptr, *BtnNuovaSotto = nullptr, *BtnCancella = nullptr, *BtnSalva = nullptr;
    zel::ui::TTreeList* Albero = nullptr;
    zel::ui::TEdit *D_BREVE = nullptr, *D_LUNGA = nullptr;
    zel::ui::TCheckBox* Ecommerce = nullptr;
    zel::ui::TComboBox* OrdinaPer = nullptr;  // "Inserimento" (by place), "Descrizione"
    zel::ui::TComboBox* Lingua = nullptr;  // the language of the descriptions shown and typed
    zel::ui::TLabel* LabImmagine = nullptr;
    zel::ui::TImage* Immagine = nullptr;
    ZelBitBtn *BtnIncollaImmagine = nullptr, *BtnCopiaImmagine = nullptr;
    ZelBitBtn *BtnApriImmagine = nullptr, *BtnCancellaImmagine = nullptr, *BtnSu = nullptr, *BtnGiu = nullptr,
              *BtnRendiCategoria = nullptr, *BtnSelezionaSotto = nullptr;

    void NuovaClick();
    void NuovaSottoClick();
    void CancellaClick();
    void SalvaClick();
    void FormClose(zel::ui::TCloseAction& Action);
    void LinguaChange();
    void OrdinaPerChange();
    // The focused category's picture: chosen from a file, or deleted after asking.
    void ApriImmagineClick();
    void CancellaImmagineClick();
    // The clipboard's picture as the category's JPEG; the shown picture to the clipboard.
    void IncollaImmagineClick();
    void CopiaImmagineClick();
    // The category changes place with its previous or next sibling; both are sent to the e-shop.
    void SuClick();
    void GiuClick();
    // A subcategory of a top-level category becomes a top-level one.
    void RendiCategoriaClick();
    // A category on the e-shop puts its subcategories there too.
    void SelezionaSottoClick();

    // Reloads the tree and focuses the category (0: the first).
    void Carica(int focus = 0);
    int Corrente() const;

private:
    void Nuova(bool sotto);
    void MostraImmagine();
    void Sposta(bool su);
    int lingua_ = 0;
    std::vector<int> lingue_;
    TAmbienteMagazzino amb_;
    std::vector<TNodoCategoria> nodi_;
};

}  // namespace zelvora
