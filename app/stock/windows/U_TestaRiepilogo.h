#pragma once
// The ordered-quantity summaries (customer and supplier side): one layout, the
// item at the head and a read-only grid of lines with the balance row.
#include <string>
#include <utility>

#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/stock/U_RiepilogoOrdini.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRiepilogoOrdine : public TShapedForm {
public:
    ~TFRiepilogoOrdine() override;

    ZelBitBtn* BtnEsporta = nullptr;
    zel::ui::TEdit *CODA = nullptr, *CODN = nullptr, *DES = nullptr, *TAGLIA = nullptr, *COLORE = nullptr,
                   *ALTRO = nullptr;
    zel::ui::TPanel* PanelVarianti = nullptr;
    zel::ui::TDataSource* DsRighe = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    int FID_AAA = 0;

    // The item's lines and panel; a second request reloads the window for the new item.
    virtual void CaricaRiepilogo(int ID_AAA) = 0;

protected:
    TFRiepilogoOrdine(zel::ui::TComponent* AOwner, const TAmbienteMagazzino& amb, zel::db::FieldDefs campi);

    // The layout's components, as each window's class names them.
    template <class T>
    static void Componenti(zel::ui::TWindowClassOf<T>& c) {
        c.On("EsportaClick", &T::EsportaClick);
        c.template Component<ZelBitBtn>("BtnEsporta", &T::BtnEsporta)
            .template Component<zel::ui::TEdit>("CODA", &T::CODA)
            .template Component<zel::ui::TEdit>("CODN", &T::CODN)
            .template Component<zel::ui::TEdit>("DES", &T::DES)
            .template Component<zel::ui::TEdit>("TAGLIA", &T::TAGLIA)
            .template Component<zel::ui::TEdit>("COLORE", &T::COLORE)
            .template Component<zel::ui::TEdit>("ALTRO", &T::ALTRO)
            .template Component<zel::ui::TPanel>("PanelVarianti", &T::PanelVarianti)
            .template Component<zel::ui::TDataSource>("DsRighe", &T::DsRighe)
            .template Component<zel::ui::TDBGrid>("Griglia", &T::Griglia);
    }

    // Fills the item boxes and shows the variant panel only for a variant.
    void MostraTesta(const TTestaRiepilogo& t);

    TAmbienteMagazzino amb_;
    zel::db::Dataset righe_;
};

// Shows the summary window of class `classe` (created once) for the item.
void ApriRiepilogo(const std::string& classe, int ID_AAA);

}  // namespace zelvora
