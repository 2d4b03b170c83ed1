#pragma once
// TFDesigner: the template designer. Bands and objects are listed; the selected
// object's place, size, font and text are edited, applied to a live preview and
// saved back to the template file (without connection parameters).
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/report/Template.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDesigner : public TShapedForm {
public:
    explicit TFDesigner(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Designer.zfm

    void Apri(std::shared_ptr<zel::report::Template> t, const std::string& path);
    zel::report::ReportObject* Selezionato() const;

    zel::ui::TListBox* ListaOggetti = nullptr;
    zel::ui::TEdit *cxX = nullptr, *cxY = nullptr, *cxW = nullptr, *cxH = nullptr, *cxSize = nullptr;
    zel::ui::TCheckBox* cxBold = nullptr;
    zel::ui::TMemo* cxTesto = nullptr;
    zel::ui::TButton *BtnApplica = nullptr, *BtnSalva = nullptr, *BtnChiudi = nullptr;
    zel::ui::TImage* Anteprima = nullptr;

    void OggettoClick();
    void ApplicaClick();
    void SalvaClick();
    void ChiudiClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Elenca();
    void Ridisegna();
    std::shared_ptr<zel::report::Template> t_;
    std::string path_;
    std::vector<zel::report::ReportObject*> oggetti_;
};

// The report host's designer port: a new designer window on the template.
void ApriDesigner(std::shared_ptr<zel::report::Template> t, const std::string& path);

}  // namespace zelvora
