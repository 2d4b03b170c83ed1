/*
 * Turns the program's message and question calls into requests for the application's dialog port.
 * MessageDlg picks a caption from the dialog type and ShowMessage takes the application's title;
 * both end in MessageDlgCaption, which settles the buttons and the default before the port is
 * called. InputQuery goes straight to the port.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/Forms.h"

namespace zel::ui {

TModalResult ButtonResult(TMsgDlgBtn b) {
    switch (b) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbClose: return mrClose;
        // mbHelp lands here too and yields mrNone, as does a mask of several buttons.
        default: return mrNone;
    }
}

std::string ButtonCaption(TMsgDlgBtn b) {
    switch (b) {
        case mbYes: return "Sì";
        case mbNo: return "No";
        case mbOK: return "OK";
        case mbCancel: return "Annulla";
        case mbAbort: return "Interrompi";
        case mbRetry: return "Riprova";
        case mbIgnore: return "Ignora";
        case mbAll: return "Tutti";
        case mbNoToAll: return "No a tutti";
        case mbYesToAll: return "Sì a tutti";
        case mbHelp: return "Aiuto";
        case mbClose: return "Chiudi";
    }
    // Reached by a combined mask: mbOKCancel is 12 and matches no case.
    return {};
}

std::string DefaultCaption(TMsgDlgType t) {
    switch (t) {
        case mtWarning: return "Attenzione";
        case mtError: return "Errore";
        case mtInformation: return "Informazione";
        case mtConfirmation: return "Conferma";
        case mtCustom: break;
    }
    // mtCustom has no wording of its own, so it takes the application's title, or an empty caption
    // when there is no current application.
    TApplication* app = TApplication::Current();
    return app ? app->Title() : std::string();
}

TModalResult MessageDlgCaption(std::string_view caption, std::string_view text, TMsgDlgType type,
                               TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    // An empty set becomes a lone OK, so the request does not go out without a button.
    if (buttons == 0) buttons = mbOK;
    DialogRequest r;
    r.caption = std::string(caption);
    r.text = std::string(text);
    r.type = type;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    // The default need not be among the buttons. Scanning up from the lowest bit then picks the
    // first one present: mbYesNo is 3, 3 & mbOK (4) is 0, and bit 1 matches at once, giving mbYes.
    if (!(buttons & defaultButton)) {
        for (std::uint16_t b = 1; b <= mbClose; b <<= 1)
            if (buttons & b) {
                r.defaultButton = static_cast<TMsgDlgBtn>(b);
                break;
            }
    }
    return Application().DialogPort().MessageDlg(r);
}

TModalResult MessageDlg(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    return MessageDlgCaption(DefaultCaption(type), text, type, buttons, defaultButton);
}

void ShowMessage(std::string_view text) {
    TApplication& app = Application();
    MessageDlgCaption(app.Title(), text, mtCustom, mbOK);
}

bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
    return Application().DialogPort().InputQuery(std::string(caption), std::string(prompt), value);
}

}  // namespace zel::ui
