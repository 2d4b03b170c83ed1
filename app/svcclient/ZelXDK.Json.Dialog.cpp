/*
 * Works out everything an error dialog shows and leaves the showing to a presenter. Create reads
 * the exception's "$ui." hints and fills the gaps with defaults, BuildTexts turns these options
 * into finished strings, and Execute passes both to the presenter or writes to standard error.
 * MaxLevel runs through all of it: below 1 it means the whole chain of inner exceptions, otherwise
 * the number of levels counted from the outermost. The presenter is the only shared state and is
 * guarded by presenterLock.
 */
#include "app/svcclient/ZelXDK.Json.Dialog.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "platform/core/SysUtils.h"

namespace ZelXDK::Json::Dialog {

namespace {

constexpr const char* SupportEmail = "assistenza@zelvora.it";
constexpr const char* SupportUrl = "https://www.zelvora.it/assistenza";

// Gives null both for an exception without data and for a missing key. The typed readers below
// also treat a value of the wrong JSON type as missing, so an icon given as the string "2" falls
// back to the default.
Text::Json::IJsonElementPtr Hint(const IJsonInterpolatedExceptionPtr& jex, const char* key) {
    auto data = jex->GetData();
    Text::Json::IJsonElementPtr e;
    if (!data || !data->TryGetItem(key, e)) return nullptr;
    return e;
}
std::optional<std::string> HintString(const IJsonInterpolatedExceptionPtr& jex, const char* key) {
    auto e = Hint(jex, key);
    if (!e || !e->IsJsString()) return std::nullopt;
    return std::dynamic_pointer_cast<Text::Json::IJsonValue>(e)->GetAsString();
}
std::optional<std::int64_t> HintInt(const IJsonInterpolatedExceptionPtr& jex, const char* key) {
    auto e = Hint(jex, key);
    if (!e || !e->IsJsInteger()) return std::nullopt;
    return std::dynamic_pointer_cast<Text::Json::IJsonValue>(e)->TryAsInteger(true);
}
std::optional<bool> HintBool(const IJsonInterpolatedExceptionPtr& jex, const char* key) {
    auto e = Hint(jex, key);
    if (!e || !e->IsJsBool()) return std::nullopt;
    return e->IsJsTrue();
}
// The hint's numbers don't follow the order of the enum (1 is Information, while the enum's second
// entry is Warning), so a plain cast would pick the wrong icon. Anything above 3 becomes Shield.
TETaskDialogIcon IconOf(std::int64_t n) {
    if (n <= 0) return TETaskDialogIcon::None;
    if (n == 1) return TETaskDialogIcon::Information;
    if (n == 2) return TETaskDialogIcon::Warning;
    if (n == 3) return TETaskDialogIcon::Error;
    return TETaskDialogIcon::Shield;
}
std::string Trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::mutex presenterLock;
std::shared_ptr<IJexDialogPresenter> presenter;

}  // namespace

// The outermost link that isn't empty wins. With maxLevel 2 only the exception and its first inner
// one are asked; below 1 the whole chain is.
std::string DefaultHelpLink(const IJsonInterpolatedExceptionPtr& jex, int maxLevel) {
    int level = 0;
    for (auto e = jex; e; e = e->GetInnerException()) {
        if (maxLevel >= 1 && level++ >= maxLevel) break;
        if (!e->GetHelpLink().empty()) return e->GetHelpLink();
    }
    return {};
}

TRJexDialogOptions TRJexDialogOptions::Create(const IJsonInterpolatedExceptionPtr& jex) {
    if (!jex) throw zel::SysUtils::EArgumentNilException("jex");
    TRJexDialogOptions o;
    o.Exception = jex;
    o.Icon = IconOf(HintInt(jex, "$ui.icon").value_or(3));
    const std::string source = Trim(jex->GetSource());
    // Without a title hint, class name and source make up the caption, as in "EFoo - Bar", or the
    // class name alone when the source is blank.
    o.Caption = HintString(jex, "$ui.title").value_or(source.empty() ? jex->ClassName() : jex->ClassName() + " - " + source);
    o.Title = HintString(jex, "$ui.mainInstruction").value_or("Si è verificato un problema");
    o.Summary = HintString(jex, "$ui.summary").value_or("");
    o.FooterIcon = IconOf(HintInt(jex, "$ui.footer.icon").value_or(0));
    o.Footer = HintString(jex, "$ui.footer").value_or("");
    // A missing hint is not equal to false here, so only an explicit false limits the dialog to
    // the outermost exception.
    if (HintBool(jex, "$ui.inner") == std::optional<bool>(false))
        o.MaxLevel = 1;
    else if (auto n = HintInt(jex, "$ui.inner.levels"))
        o.MaxLevel = static_cast<int>(*n + 1);
    // Has to follow MaxLevel, which limits the search for a link. A missing hint or true takes the
    // link from the exceptions, a string is used as the address, and anything else, such as false,
    // leaves it empty, which hides the help button.
    const auto link = Hint(jex, "$ui.link");
    if (!link || link->IsJsTrue())
        o.HelpLinkUrl = DefaultHelpLink(jex, o.MaxLevel);
    else if (link->IsJsString())
        o.HelpLinkUrl = std::dynamic_pointer_cast<Text::Json::IJsonValue>(link)->GetAsString();
    o.HelpLinkCaption = HintString(jex, "$ui.link.caption").value_or("Ulteriori &informazioni");
    o.HasReportButton = HintBool(jex, "$ui.reporting").value_or(true);
    o.ExpanderCaption = "&Altre opzioni";
    o.ExpanderContent =
        "<a href=\"about:full\">Visualizza dettagli</a> · <a href=\"about:copy\">Copia dettagli</a>";
    o.DiagInfo = Runtime::Diagnostics::TIDiagnosticProvider::CollectAll();
    o.ReportCaption = "Richiedi assistenza";
    o.ReportToEmail = SupportEmail;
    o.ReportAtUrl = SupportUrl;
    return o;
}

// Rethrows to find out the type: a structured exception keeps its own data and hints, anything
// else is converted by Interpolate. ex must not be null, since rethrow_exception requires an
// exception.
TRJexDialogOptions TRJexDialogOptions::Create(const std::exception_ptr& ex) {
    try {
        std::rethrow_exception(ex);
    } catch (const EJsonInterpolatedException& j) {
        return Create(j.AsSerializable());
    } catch (...) {
    }
    return Create(TIJsonInterpolatedException::Interpolate(ex));
}

// Breaks up tags, so that a message containing "<a" isn't taken for one of the dialog's own links.
// "R&D <x" becomes "R&&D <", the zero-width space, then "x".
std::string EscapeDialogText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&&";
        else if (c == '<')
            out += "<\u200B";
        else
            out += c;
    }
    return out;
}

std::string BuildDetails(const TRJexDialogOptions& o) {
    std::string d = o.Exception->ToString() + "\r\n\r\n";
    auto opts = Text::Json::Serialization::TIJsonSerializationOptions::WithIndentation("  ");
    try {
        d += Text::Json::Serialization::JsonSerializer::SerializeToString(o.Exception, opts);
    } catch (const std::exception&) {
        // The text form above still tells what happened.
    }
    d += "\r\n\r\n";
    // Goes over the pairs themselves, so a key registered twice gives two lines.
    for (const auto& [k, v] : o.DiagInfo) d += k + ": " + v + "\r\n";
    while (!d.empty() && std::isspace(static_cast<unsigned char>(d.back()))) d.pop_back();
    return d;
}

// Content is the summary followed by one paragraph for each exception, outermost first.
TRJexDialogTexts BuildTexts(const TRJexDialogOptions& o) {
    if (!o.Exception) throw zel::SysUtils::EArgumentNilException("options");
    TRJexDialogTexts t;
    t.Caption = o.Caption;
    t.Title = EscapeDialogText(o.Title);
    t.Footer = EscapeDialogText(o.Footer);
    t.ExpanderCaption = o.ExpanderCaption;
    t.Content = o.Summary;
    int shown = 0;
    for (auto e = o.Exception; e; e = e->GetInnerException()) {
        if (o.MaxLevel >= 1 && shown >= o.MaxLevel) break;
        std::string m = EscapeDialogText(Trim(e->GetMessage()));
        // Trimming came first, so blanks can't hide the period. Only one is removed: "Wait..."
        // becomes "Wait..".
        if (!m.empty() && m.back() == '.') m.pop_back();
        t.Content += "\r\n\r\n" + m;
        // A level with an empty message counts too, so MaxLevel limits the exceptions visited, not
        // the paragraphs with text.
        ++shown;
    }
    // With an empty summary the content starts with the separator of the first message; this cuts
    // it off.
    t.Content.erase(0, t.Content.find_first_not_of(" \t\r\n") == std::string::npos ? t.Content.size()
                                                                                     : t.Content.find_first_not_of(" \t\r\n"));
    t.ExpandedText = o.ExpanderContent;
    if (o.HasReportButton) t.ExpandedText = "<a href=\"about:report\">Richiedi assistenza</a> · " + t.ExpandedText;
    t.HasHelpButton = !o.HelpLinkUrl.empty();
    t.Details = BuildDetails(o);
    return t;
}

// Works byte by byte, so a UTF-8 "è" becomes "%c3%a8" and a CR LF "%0d%0a". "&", "?" and "%" are
// encoded as well; otherwise an "&" in the details would end the body field.
std::string EncodeMailtoPart(const std::string& text) {
    static const std::string keep = "!$'()*-._@";
    std::string out;
    // Room for "%", two hex digits and the terminating zero.
    char buf[4];
    for (unsigned char c : text) {
        // isalnum depends on the locale, so the limit keeps bytes of multibyte characters from
        // passing as letters.
        if (std::isalnum(c) && c < 0x80)
            out += static_cast<char>(c);
        else if (keep.find(static_cast<char>(c)) != std::string::npos)
            out += static_cast<char>(c);
        else if (c == ' ')
            out += "%20";
        else {
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string SupportMailto(const TRJexDialogOptions& o, const std::string& details) {
    return "mailto:" + EncodeMailtoPart(o.ReportToEmail) + "?subject=" + EncodeMailtoPart("[Bug] " + o.Caption) +
           "&body=" + EncodeMailtoPart(details);
}

// Null takes the presenter away, after which Execute writes to standard error.
void SetPresenter(std::shared_ptr<IJexDialogPresenter> p) {
    std::lock_guard guard(presenterLock);
    presenter = std::move(p);
}

int TJexDialog::Execute(const TRJexDialogOptions& options) {
    std::shared_ptr<IJexDialogPresenter> p;
    {
        std::lock_guard guard(presenterLock);
        // The copy keeps the presenter alive if another thread replaces it, and Show runs without
        // the lock, so an open dialog doesn't block SetPresenter.
        p = presenter;
    }
    try {
        const auto texts = BuildTexts(options);
        // A std::exception thrown by Show ends up in the handler below, just like one from
        // BuildTexts, and gives the result 2.
        if (p) return p->Show(options, texts);
        std::cerr << options.Caption << "\n" << texts.Details << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "[W] [TJexDialog.Execute]: Errore durante l'inizializzazione:\r\n" << e.what() << std::endl;
    }
    return 2;
}

}  // namespace ZelXDK::Json::Dialog
