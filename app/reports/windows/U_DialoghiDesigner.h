#pragma once
// The designer's small dialogs: "Apri report" (a template of the folder) and
// "Salva report con nome" (a new file name, characters a file name cannot hold
// refused while typing).
#include <optional>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFApriReport : public TShapedForm {
public:
    explicit TFApriReport(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ApriReport.zfm
    zel::ui::TListBox* ListaReport = nullptr;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;
};

class TFSalvaReport : public TShapedForm {
public:
    explicit TFSalvaReport(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_SalvaReport.zfm
    zel::ui::TEdit* NomeReport = nullptr;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;
    // Refuses \ / : * ? " < > | with the warning, leaving the name as it was.
    void NomeTasto(zel::ui::TObject* Sender, char32_t& key);
};

// The templates of the folder to choose from: the chosen name, or none when
// nothing was chosen or the dialog was cancelled.
std::optional<std::string> ChiediReportDaAprire(const std::vector<std::string>& nomi);
// The new name typed, or none when not confirmed.
std::optional<std::string> ChiediNomeReport();

}  // namespace zelvora
