#pragma once
// TFPickOrder ("Esporta Articoli per pick order"): the pick-order package's kind and
// options, the category tree (a category ticked ticks its children with items) and
// "Esporta". Thin handlers over app/documents/U_PickOrder.h.
#include <string>
#include <vector>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_PickOrder.h"
#include "app/documents/windows/U_Documento.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFPickOrder, which the main window's "FPickOrder" opens.
void RegistraPickOrder();

class TFPickOrder : public TShapedForm {
public:
    TFPickOrder(zel::ui::TComponent* AOwner, const TAmbienteDocumenti& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PickOrder.zfm

    zel::ui::TEdit *DirSalvataggio = nullptr, *Decimali = nullptr, *Validita = nullptr;
    zel::ui::TMemo* Messaggio = nullptr;
    zel::ui::TRadioGroup* rgTipoEsportazione = nullptr;
    zel::ui::TGroupBox *gbClienti = nullptr, *gbAgenti = nullptr, *gbCompleto = nullptr;
    zel::ui::TCheckBox *cxImmagini = nullptr, *cxScopertoAgenti = nullptr, *cxVendutoAgenti = nullptr,
                       *cxScopertoCompleto = nullptr, *cxVendutoCompleto = nullptr, *cxSeleziona = nullptr;
    zel::ui::TComboBox *cbListino = nullptr, *cbAgente = nullptr, *cbListinoAgenti = nullptr, *cbListinoCompleto = nullptr;
    zel::ui::TCheckListBox* lbCategorie = nullptr;
    ZelBitBtn* cxEsporta = nullptr;
    zel::ui::TLabel* panMSG = nullptr;

    // The kind's page shown.
    void TipoEsportazioneChange();
    // The category just ticked or unticked gives its tick to its children with items.
    void CategoriaClick();
    // Ticked: every category with items; unticked: none.
    void SelezionaClick();
    void EsportaClick();
    void panMSGClick();
    void TastoGiu(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

    const std::vector<TCategoriaPickOrder>& Categorie() const { return categorie_; }
    // The choices as the controls give them; false, after the message, when one cannot be read.
    bool Opzioni(TOpzioniPickOrder& o);

private:
    void Avvisa(const std::string& t) const;
    static TSceltaPickOrder Scelta(const zel::ui::TComboBox& cb, const std::vector<TSceltaPickOrder>& v);

    TAmbienteDocumenti amb_;
    std::vector<TCategoriaPickOrder> categorie_;
    std::vector<TSceltaPickOrder> listini_, agenti_;
    std::vector<bool> spunte_;  // the ticks as last seen, to find the one the user changed
};

}  // namespace zelvora
