#pragma once
// TFAnteprima: the preview of a prepared report, one page at a time, with print
// (to the chosen queue of the system, with copies), save as PDF and mail.
#include <functional>
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/reports/U_RepView.h"
#include "platform/report/Engine.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFAnteprima : public TShapedForm {
public:
    explicit TFAnteprima(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_Anteprima.zfm

    // Shows the pages; the print queues of the system are listed, the one the
    // options name (else the default) chosen, with the options' copies.
    void Mostra(std::shared_ptr<zel::report::PreparedReport> report, const TOpzioniAnteprima& opzioni);

    zel::ui::TButton *BtnPrima = nullptr, *BtnDopo = nullptr, *BtnStampa = nullptr, *BtnPdf = nullptr, *BtnMail = nullptr;
    zel::ui::TLabel* LabPagina = nullptr;
    zel::ui::TComboBox* cxStampante = nullptr;
    zel::ui::TEdit* cxCopie = nullptr;
    zel::ui::TImage* Pagina = nullptr;

    void PrimaClick();
    void DopoClick();
    // Sends the pages to the chosen queue with the copies typed (1 to 999), then says
    // where they went; a refused job or a bad number of copies says why.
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
    std::function<void()> chiusa_;
    std::function<std::string(const std::string& coda, int copie)> stampata_;
    int pagina_ = 0;
};

// Opens a preview window for a prepared report (the report host's preview port).
TFAnteprima* ApriAnteprima(std::shared_ptr<zel::report::PreparedReport> report, const TOpzioniAnteprima& opzioni);

}  // namespace zelvora
