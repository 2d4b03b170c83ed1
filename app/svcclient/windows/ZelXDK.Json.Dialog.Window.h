#pragma once
// The structured error dialog shown with the program's message dialog. Reports
// may come from any thread: the presenter hands the dialog to the GUI thread
// through the poster and never waits for it.
#include <functional>
#include <memory>

#include "app/svcclient/ZelXDK.Json.Dialog.h"

namespace ZelXDK::Json::Dialog {

using CGuiPoster = std::function<void(std::function<void()>)>;

class TJexDialogWindow final : public IJexDialogPresenter {
public:
    explicit TJexDialogWindow(CGuiPoster poster) : _poster(std::move(poster)) {}
    // 2: the dialog was handed to the GUI thread, not shown yet.
    int Show(const TRJexDialogOptions& options, const TRJexDialogTexts& texts) override;
    // The message the dialog shows: title, content, footer and the details.
    static std::string MessageText(const TRJexDialogTexts& texts);

private:
    CGuiPoster _poster;
};

// Installs the window as the program's presenter.
void InstallJexDialogWindow(CGuiPoster poster);

}  // namespace ZelXDK::Json::Dialog
