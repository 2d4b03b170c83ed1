#pragma once
// TFIvaAnnuale "Iva annuale": fills the registers' work tables with the whole
// fiscal year when it opens and previews, prints or designs the annual VAT
// templates (the report folder's "45-..." folder) with its variables.
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/vat/windows/U_RegistriIva.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers TFIvaAnnuale (command "FRegistriIvaAnnuale") with the dispatcher's window registry.
void RegistraFinestraIvaAnnuale();

class TFIvaAnnuale : public TShapedForm {
public:
    TFIvaAnnuale(zel::ui::TComponent* AOwner, const TAmbienteRegistriIva& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: S_IvaAnnuale.zfm

    zel::ui::TListBox* ListaReport = nullptr;
    zel::ui::TButton *BtnDesigner = nullptr, *BtnVideo = nullptr, *BtnStampa = nullptr;

    // The templates' folder, with a trailing '/'; empty when none.
    std::string SubDir;

    // Lists the templates of the area R's folder, sorted, the first selected; the caption becomes Titolo.
    void CaricaReport(const std::string& R, const std::string& Titolo);
    // One "NAME=value" line for every preview, print and design started here.
    void CaricaVariabili(const std::string& str) { variabili_.push_back(str); }
    const std::vector<std::string>& Variabili() const { return variabili_; }
    // Whether the last opening's extraction succeeded.
    bool Estratto() const { return estratto_; }

    void BtnVideoClick();
    void BtnStampaClick();
    void BtnDesignerClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string Scelto() const;
    TAmbienteRegistriIva amb_;
    std::vector<std::string> variabili_;
    bool estratto_ = false;
};

}  // namespace zelvora
