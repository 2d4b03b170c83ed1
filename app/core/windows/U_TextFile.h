#pragma once
// The text window: a memo with both scroll bars, its line count and a save button.
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

enum class TStato { stClose, stBrowse, stEdit, stInsert };

class TFTextFile : public TShapedForm {
public:
    explicit TFTextFile(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_TextFile.zfm
    // cxSalva: the lines of M into the file the save dialog gives (the caption proposed).
    void cxSalvaClick();
    // Closing is refused while an edit is pending.
    void FormCloseQuery(bool& CanClose);

    TStato frmStato = TStato::stBrowse;
    bool inGrid = false;
    zel::ui::TMemo* M = nullptr;
    zel::ui::TPanel* Barra = nullptr;
    zel::ui::TLabel* labNrighe = nullptr;
    zel::ui::TButton* cxSalva = nullptr;
    zel::ui::TSaveDialog* S = nullptr;
};

// TZelFunction.MostraTesto: `txt` in a text window captioned `titolo`, 800 x 600,
// with its line count, shown modally and freed.
void MostraTesto(const std::string& txt, const std::string& titolo);

}  // namespace zelvora
