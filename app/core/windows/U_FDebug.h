#pragma once
// TFDebug: a plain text window its creator appends debug lines to (kept by the
// creator, not freed on close).
#include <string_view>

#include "platform/ui/FormFile.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFDebug : public zel::ui::TForm {
public:
    explicit TFDebug(zel::ui::TComponent* AOwner);
    static const zel::ui::TWindowClass& Classe();  // layout: U_FDebug.zfm

    void Aggiungi(std::string_view riga);
    void btnClearClick();
    void btnCloseClick();

    zel::ui::TMemo* debug = nullptr;
};

}  // namespace zelvora
