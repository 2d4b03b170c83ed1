#pragma once
// TFAggiungiSottoconto "Aggiungi Sottoconto": a six-character sub-account added
// to the chart from the asset register, its code written into the asset field
// it was opened for while the asset is being edited. Modal; freed when closed.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAggiungiSottoconto : public TShapedForm {
public:
    TFAggiungiSottoconto(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_AggiungiSottoconto.zfm

    zel::ui::TLabel* cxTitolo = nullptr;
    zel::ui::TEdit *cxCCO = nullptr, *cxDES = nullptr;
    zel::ui::TButton *btnInserisci = nullptr, *btnChiudi = nullptr;

    void SetTitolo(const std::string& t);
    // The suggested code, written into "Sottoconto" when it differs.
    void SetSugg(const std::string& s);
    // The asset column that receives the new code.
    void SetCampo(const std::string& c) { Fcampo = c; }

    void btnInserisciClick();
    void btnChiudiClick();
    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);

    std::string Ftitolo, Fcampo, FSugg;

private:
    TAmbienteRecord amb_;
};

void RegistraFinestraAggiungiSottoconto();

}  // namespace zelvora
