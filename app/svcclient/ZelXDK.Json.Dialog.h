#pragma once
// The structured error dialog without its window: options from a structured
// exception (with its "$ui." hints), the texts the dialog shows, the details
// text and the support mail. A presenter (Qt in the program) shows them; the
// rules here never touch the GUI.
#include <functional>
#include <memory>
#include <string>

#include "app/svcclient/ZelXDK.Runtime.Diagnostics.h"
#include "libs/foundation/text/ZelXDK.Json.h"

namespace ZelXDK::Json::Dialog {

enum class TETaskDialogIcon { None, Warning, Error, Information, Shield };

struct TRJexDialogOptions {
    IJsonInterpolatedExceptionPtr Exception;
    TETaskDialogIcon Icon = TETaskDialogIcon::Error;
    TETaskDialogIcon FooterIcon = TETaskDialogIcon::None;
    std::string Caption, Title, Summary, Footer, ExpanderContent, ExpanderCaption;
    Runtime::Diagnostics::TDiagPairs DiagInfo;
    std::string HelpLinkUrl, HelpLinkCaption;
    bool HasReportButton = true;
    std::string ReportCaption, ReportToEmail, ReportAtUrl;
    int MaxLevel = 0;
    // Actions of the help button, the support link and "about:inner"; cleared by
    // Create: the window's defaults open the link and the support request.
    std::function<void(const std::string& url)> OnHelpLinkClicked;
    std::function<void()> OnReporting;
    std::function<void()> OnShowInnerRequested;

    // Raises EArgumentNilException "jex" for none.
    static TRJexDialogOptions Create(const IJsonInterpolatedExceptionPtr& jex);
    static TRJexDialogOptions Create(const std::exception_ptr& ex);
};

// What the dialog shows, computed from the options.
struct TRJexDialogTexts {
    std::string Caption, Title, Content, Footer, ExpanderCaption, ExpandedText, Details;
    bool HasHelpButton = false;
};
TRJexDialogTexts BuildTexts(const TRJexDialogOptions& o);
// Text form, blank line, indented JSON, blank line, "key: value" lines; CR LF.
std::string BuildDetails(const TRJexDialogOptions& o);
// "&" doubled, a zero-width space after each "<".
std::string EscapeDialogText(const std::string& text);
std::string EncodeMailtoPart(const std::string& text);
std::string SupportMailto(const TRJexDialogOptions& o, const std::string& details);
std::string DefaultHelpLink(const IJsonInterpolatedExceptionPtr& jex, int maxLevel);

// Shows the dialog on the GUI thread and returns its result (2: not shown).
class IJexDialogPresenter {
public:
    virtual ~IJexDialogPresenter() = default;
    virtual int Show(const TRJexDialogOptions& options, const TRJexDialogTexts& texts) = 0;
};
void SetPresenter(std::shared_ptr<IJexDialogPresenter> presenter);

class TJexDialog {
public:
    // Through the program's presenter; without one (or when it fails) the
    // details go to standard error and the result is 2.
    static int Execute(const TRJexDialogOptions& options);
};

}  // namespace ZelXDK::Json::Dialog
