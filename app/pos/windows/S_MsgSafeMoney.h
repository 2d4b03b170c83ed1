#pragma once
// TMsgSafeMoney ("In attesa..."): the modal wait for the cash-handling machine.
// Its result is mrOk when the machine has written "paid.txt" in the exchange
// folder, mrNo when the cashier gives up ("Annulla", Esc, closing). The folder is
// watched from the moment the dialog exists and looked at once at once, so a
// payment reported before the watch began is not missed.
#include <memory>
#include <string>

#include "app/core/windows/WindowsForms.h"
#include "platform/os/FolderWatch.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TMsgSafeMoney : public TShapedForm {
public:
    TMsgSafeMoney(zel::ui::TComponent* AOwner, std::string cartella);
    ~TMsgSafeMoney() override;
    static const zel::ui::TWindowClass& Classe();  // layout: S_MsgSafeMoney.zfm

    zel::ui::TLabel *lblTitolo = nullptr, *lblTesto = nullptr;
    zel::ui::TButton* BtnAnnulla = nullptr;
    zel::ui::TTimer* TmrCartella = nullptr;

    void BtnAnnullaClick();
    void TmrCartellaTimer();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);

    // Shows the dialog modally: true when the machine has been paid.
    static bool Attendi(const std::string& cartella);

private:
    void Controlla();
    std::string cartella_;
    std::unique_ptr<zel::os::FolderWatch> watch_;
};

}  // namespace zelvora
