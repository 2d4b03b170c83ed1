#pragma once
// TFImportaReport: "Importa report": a template dropped on the report
// configuration is saved under a name in an area folder of the report folder.
// One instance; the configuration's tree lists the template once it is saved.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFImportaReport : public TShapedForm {
public:
    explicit TFImportaReport(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaReport.zfm

    // Loads a template other than the one held: the name proposed from its file,
    // the folder from the first line of its description (else the first folder).
    // Raises when the file is no template.
    void Carica(const std::string& file);
    const std::string& File() const { return file_; }

    zel::ui::TTreeList* ListaCartelle = nullptr;
    zel::ui::TEdit *cxReport = nullptr, *cxCartella = nullptr;
    zel::ui::TButton *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // Saves the template as folder/name, replacing one of that name; on failure
    // says why and stays open.
    void OkClick();
    void AnnullaClick();
    // Esc closes; Enter moves to the next control, Shift+Enter to the previous one.
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    std::string file_, reportDir_;
};

// The import window (the open one, or a new one placed on the screen) on a
// dropped template; a file that is no template is reported.
TFImportaReport* ApriImportaReport(const std::string& file);

}  // namespace zelvora
