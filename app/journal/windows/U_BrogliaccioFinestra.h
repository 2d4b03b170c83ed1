#pragma once
// TFBrogliaccio ("Brogliaccio vista tabellare"): the day-book between two dates,
// opened from the journal-entry window's "Tabella" button; its grid layout is kept
// in the workstation's grid-layout file.
#include <functional>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "app/journal/U_Brogliaccio.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFBrogliaccio : public TShapedForm {
public:
    TFBrogliaccio(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb, zel::TDateTime dal, zel::TDateTime al,
                  std::function<std::string()> fileGriglie);
    ~TFBrogliaccio() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_Brogliaccio.zfm

    zel::ui::TEdit *Da = nullptr, *Al = nullptr;
    zel::ui::TDataSource* DsBrogliaccio = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    // The rows between the two dates read again.
    void DateChange();
    void EsportaClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TAmbienteRecord amb_;
    std::function<std::string()> fileGriglie_;
    zel::db::Dataset righe_;
    bool carica_ = true;
};

}  // namespace zelvora
