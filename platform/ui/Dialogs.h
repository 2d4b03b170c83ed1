#pragma once
// Message dialogs and input queries. Every call goes through the application's
// dialog port: a script answers in tests (and records what was asked), the Qt
// backend shows a real dialog in the program.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace zel::ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;
enum TMsgDlgBtn : std::uint16_t {
    mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64,
    mbAll = 128, mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024, mbClose = 2048
};
using TMsgDlgButtons = std::uint16_t;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo, mbYesNoCancel = mbYes | mbNo | mbCancel,
                                mbOKCancel = mbOK | mbCancel, mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// The modal result a button gives.
TModalResult ButtonResult(TMsgDlgBtn b);
// The button's Italian text ("Sì", "No", "OK", "Annulla" ...).
std::string ButtonCaption(TMsgDlgBtn b);
// The caption a dialog of this type gets when none is given ("Attenzione", "Errore" ...).
std::string DefaultCaption(TMsgDlgType t);

struct DialogRequest {
    std::string caption;
    std::string text;
    TMsgDlgType type = mtCustom;
    TMsgDlgButtons buttons = mbOK;
    TMsgDlgBtn defaultButton = mbOK;  // 0-like values pick the first button
};

class IDialogPort {
public:
    virtual ~IDialogPort() = default;
    // Returns the modal result of the chosen button; mrCancel (or mrNo when there
    // is no cancel button) when the dialog is closed without a button.
    virtual TModalResult MessageDlg(const DialogRequest& request) = 0;
    // false when cancelled; value is the initial text and the answer.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

TModalResult MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                        TMsgDlgBtn defaultButton = mbOK);
TModalResult MessageDlgCaption(std::string_view caption, std::string_view text, TMsgDlgType type,
                               TMsgDlgButtons buttons, TMsgDlgBtn defaultButton = mbOK);
void ShowMessage(std::string_view text);
bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value);

}  // namespace zel::ui
