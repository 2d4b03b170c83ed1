#pragma once
// TFAnteprima: the preview of a prepared report, one page at a time, with print
// (to the default queue) and save as PDF.
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/report/Engine.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAnteprima : public TShapedForm {
public:
    explicit TFAnteprima(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Anteprima.zfm

    void Mostra(std::shared_ptr<zel::report::PreparedReport> report, const std::string& titolo);

    zel::ui::TButton *BtnPrima = nullptr, *BtnDopo = nullptr, *BtnStampa = nullptr, *BtnPdf = nullptr, *BtnMail = nullptr;
    zel::ui::TLabel* LabPagina = nullptr;
    zel::ui::TImage* Pagina = nullptr;

    void PrimaClick();
    void DopoClick();
    void StampaClick();
    void PdfClick();
    // The pages as a PDF attached to a new mail (deleted when the mail window closes).
    void MailClick();
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Disegna();
    std::shared_ptr<zel::report::PreparedReport> report_;
    std::string titolo_;
    int pagina_ = 0;
};

// Opens a preview window for a prepared report (the report host's preview port).
TFAnteprima* ApriAnteprima(std::shared_ptr<zel::report::PreparedReport> report, const std::string& titolo);

}  // namespace zelvora
