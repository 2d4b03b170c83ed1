#pragma once
// TFRub2 ("Inserisci in rubrica"): one entry of the phone book (RUBRICA) with its
// address, e-mail addresses and numbers, on the registry cards' contact lists; a
// new number or address starts unticked as preferred (PRE -1).
#include <functional>

#include "app/records/windows/U_SchedaTabella.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFRub2 : public TSchedaTabella {
public:
    TFRub2(zel::ui::TComponent* AOwner, const TAmbienteRecord& amb);
    ~TFRub2() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_rub2.zfm
    zel::ui::TEdit* RAG = nullptr;

    // A new entry being inserted.
    void Nuovo();
    // The entry of that key, being edited.
    void ApriVoce(int idRub);
    // Closing (or freeing) the window: the list reads the book again.
    std::function<void()> OnChiusa;
};

}  // namespace zelvora
