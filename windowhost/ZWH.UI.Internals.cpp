/*
 * Defines the messages of the dialog, progress and crypt services that travel over a SeTC pipe.
 * The DescribeJsonType overloads give each parameter type its JSON fields and its convention name;
 * the Map overloads register handlers that unpack such a message and call the service; the
 * callback classes pack their arguments into messages and send them over their own pipe. A
 * convention name is built by Conv both in the description and in the registration, so the two
 * must be given the same service and operation. Map has to be called with a live service, which
 * the handlers then keep alive.
 */
#include "windowhost/ZWH.UI.Internals.h"

namespace ZWH::UI::Internals {

namespace S = ZelXDK::Text::Json::Serialization;
using ZelXDK::SeTC::SetcConventionAttribute;

namespace {
constexpr const char* kUnit = "ZWH.UI.Internals";
// Joins the parts with dots: "ZwhCryptService" and "Encode" give
// "ZWH.UI.Internals.ZwhCryptService.Encode". This text identifies the message, so changing kUnit
// or either part changes the protocol for the other side as well.
std::string Conv(const char* service, const char* op) { return std::string(kUnit) + "." + service + "." + op; }
}  // namespace

// Member names follow the wire (camelCase) through the SeTC serializer's naming.
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogButton>& d) {
    // Each field is tied to its member by pointer, so renaming a member breaks the build, while a
    // member added to the struct stays out of the description until it gets a line here.
    d.Name("ZwhUIDialogButton", kUnit)
        .Field("EventId", &ZwhUIDialogButton::EventId)
        .Field("Caption", &ZwhUIDialogButton::Caption)
        .Field("Description", &ZwhUIDialogButton::Description)
        .Field("ModalResult", &ZwhUIDialogButton::ModalResult);
}
// These options are used by two messages, the one that creates a dialog and the one that updates
// it, so a change here affects both.
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogOptions>& d) {
    d.Name("ZwhUIDialogOptions", kUnit)
        .Field("Buttons", &ZwhUIDialogOptions::Buttons)
        .Field("CommonButtons", &ZwhUIDialogOptions::CommonButtons)
        .Field("Content", &ZwhUIDialogOptions::Content)
        .Field("DefaultButton", &ZwhUIDialogOptions::DefaultButton)
        .Field("ExpandButtonCaption", &ZwhUIDialogOptions::ExpandButtonCaption)
        .Field("ExpandedText", &ZwhUIDialogOptions::ExpandedText)
        .Field("Flags", &ZwhUIDialogOptions::Flags)
        .Field("FooterIcon", &ZwhUIDialogOptions::FooterIcon)
        .Field("FooterText", &ZwhUIDialogOptions::FooterText)
        .Field("MainIcon", &ZwhUIDialogOptions::MainIcon)
        .Field("MainInstruction", &ZwhUIDialogOptions::MainInstruction)
        .Field("Title", &ZwhUIDialogOptions::Title)
        .Field("VerificationText", &ZwhUIDialogOptions::VerificationText);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressLogEntry>& d) {
    d.Name("ZwhUIProgressLogEntry", kUnit)
        .Field("Caption", &ZwhUIProgressLogEntry::Caption)
        .Field("Severity", &ZwhUIProgressLogEntry::Severity);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressOptions>& d) {
    d.Name("ZwhUIProgressOptions", kUnit)
        .Field("Title", &ZwhUIProgressOptions::Title)
        .Field("InBackground", &ZwhUIProgressOptions::InBackground)
        .Field("InitialStatus", &ZwhUIProgressOptions::InitialStatus)
        .Field("IconResource", &ZwhUIProgressOptions::IconResource)
        .Field("AutoCloseBelowLevel", &ZwhUIProgressOptions::AutoCloseBelowLevel);
}

// Starts a description and leaves the call chain open, which is why it has no semicolon: the
// .Field calls follow straight on. It relies on a parameter named d in the function around it, and
// #Type turns the type into its name, so the first argument must be the exact struct name.
#define ZWH_MESSAGE(Type, Service, Op) \
    d.Name(#Type, kUnit).Attribute(SetcConventionAttribute(Conv(Service, Op), false))

// Carries no WndId, unlike the other dialog messages, since the window does not exist yet. The
// handler's reply is registered as a uint32.
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogServiceCreateDialogWndParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogServiceCreateDialogWndParams, "ZwhUIDialogService", "CreateDialogWnd")
        .Field("Options", &ZwhUIDialogServiceCreateDialogWndParams::Options);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogServiceUpdateDialogWndParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogServiceUpdateDialogWndParams, "ZwhUIDialogService", "UpdateDialogWnd")
        .Field("WndId", &ZwhUIDialogServiceUpdateDialogWndParams::WndId)
        .Field("Options", &ZwhUIDialogServiceUpdateDialogWndParams::Options);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogServiceShowDialogWndParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogServiceShowDialogWndParams, "ZwhUIDialogService", "ShowDialogWnd")
        .Field("WndId", &ZwhUIDialogServiceShowDialogWndParams::WndId)
        .Field("ParentWndId", &ZwhUIDialogServiceShowDialogWndParams::ParentWndId);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogServiceFreeDialogWndParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogServiceFreeDialogWndParams, "ZwhUIDialogService", "FreeDialogWnd")
        .Field("WndId", &ZwhUIDialogServiceFreeDialogWndParams::WndId);
}
// Follows the pattern of the dialogs: the options go in without a WndId, and the later progress
// messages name their window by WndId.
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressServiceCreateProgressWndParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressServiceCreateProgressWndParams, "ZwhUIProgressService", "CreateProgressWnd")
        .Field("Options", &ZwhUIProgressServiceCreateProgressWndParams::Options);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressServiceFinalizeProgressWndParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressServiceFinalizeProgressWndParams, "ZwhUIProgressService", "FinalizeProgressWnd")
        .Field("WndId", &ZwhUIProgressServiceFinalizeProgressWndParams::WndId);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressServiceAddProgressLogEntryParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressServiceAddProgressLogEntryParams, "ZwhUIProgressService", "AddProgressLogEntry")
        .Field("WndId", &ZwhUIProgressServiceAddProgressLogEntryParams::WndId)
        .Field("Entry", &ZwhUIProgressServiceAddProgressLogEntryParams::Entry);
}
// Text and percentage travel together, so one message changes both and a sender has to give both
// each time.
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressServiceSetProgressStatusParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressServiceSetProgressStatusParams, "ZwhUIProgressService", "SetProgressStatus")
        .Field("WndId", &ZwhUIProgressServiceSetProgressStatusParams::WndId)
        .Field("Status", &ZwhUIProgressServiceSetProgressStatusParams::Status)
        .Field("Percent", &ZwhUIProgressServiceSetProgressStatusParams::Percent);
}
// The convention name is written here and once more in Map for the crypt service. The compiler
// does not compare the two, so they have to be changed together.
void DescribeJsonType(S::TJsonDescriber<ZwhCryptServiceEncodeParams>& d) {
    ZWH_MESSAGE(ZwhCryptServiceEncodeParams, "ZwhCryptService", "Encode")
        .Field("Key", &ZwhCryptServiceEncodeParams::Key)
        .Field("Plain", &ZwhCryptServiceEncodeParams::Plain);
}
void DescribeJsonType(S::TJsonDescriber<ZwhCryptServiceDecodeParams>& d) {
    ZWH_MESSAGE(ZwhCryptServiceDecodeParams, "ZwhCryptService", "Decode")
        .Field("Key", &ZwhCryptServiceDecodeParams::Key)
        .Field("EncodedText", &ZwhCryptServiceDecodeParams::EncodedText);
}
// From here on the messages go the other way: they are sent by the callback classes at the end,
// and no Map overload below registers a handler for them.
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogCallbackServiceButtonClickedParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogCallbackServiceButtonClickedParams, "ZwhUIDialogCallbackService", "ButtonClicked")
        .Field("WndId", &ZwhUIDialogCallbackServiceButtonClickedParams::WndId)
        .Field("ButtonId", &ZwhUIDialogCallbackServiceButtonClickedParams::ButtonId);
}
// The only callback that waits for an answer; see ClosingPromptAsync.
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogCallbackServiceClosingPromptParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogCallbackServiceClosingPromptParams, "ZwhUIDialogCallbackService", "ClosingPrompt")
        .Field("WndId", &ZwhUIDialogCallbackServiceClosingPromptParams::WndId)
        .Field("ModalResult", &ZwhUIDialogCallbackServiceClosingPromptParams::ModalResult);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogCallbackServiceHyperlinkClickedParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogCallbackServiceHyperlinkClickedParams, "ZwhUIDialogCallbackService", "HyperlinkClicked")
        .Field("WndId", &ZwhUIDialogCallbackServiceHyperlinkClickedParams::WndId)
        .Field("HRef", &ZwhUIDialogCallbackServiceHyperlinkClickedParams::HRef);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogCallbackServiceExpandedParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogCallbackServiceExpandedParams, "ZwhUIDialogCallbackService", "Expanded")
        .Field("WndId", &ZwhUIDialogCallbackServiceExpandedParams::WndId)
        .Field("IsExpanded", &ZwhUIDialogCallbackServiceExpandedParams::IsExpanded);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIDialogCallbackServiceVerificationCheckedParams>& d) {
    ZWH_MESSAGE(ZwhUIDialogCallbackServiceVerificationCheckedParams, "ZwhUIDialogCallbackService", "VerificationChecked")
        .Field("WndId", &ZwhUIDialogCallbackServiceVerificationCheckedParams::WndId)
        .Field("IsChecked", &ZwhUIDialogCallbackServiceVerificationCheckedParams::IsChecked);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressCallbackServiceCanceledParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressCallbackServiceCanceledParams, "ZwhUIProgressCallbackService", "Canceled")
        .Field("WndId", &ZwhUIProgressCallbackServiceCanceledParams::WndId);
}
void DescribeJsonType(S::TJsonDescriber<ZwhUIProgressCallbackServiceClosedParams>& d) {
    ZWH_MESSAGE(ZwhUIProgressCallbackServiceClosedParams, "ZwhUIProgressCallbackService", "Closed")
        .Field("WndId", &ZwhUIProgressCallbackServiceClosedParams::WndId);
}
#undef ZWH_MESSAGE

// Gives a printable form without the contents: a value that is set shows as ***, an empty one as
// nothing, so a call with a key and no text reads {key: ***, plain: }. The std::string around the
// first choice is needed, because two character pointers cannot be added.
std::string ToString(const ZwhCryptServiceEncodeParams& p) {
    return "{key: " + std::string(p.Key.empty() ? "" : "***") + ", plain: " + (p.Plain.empty() ? "" : "***") + "}";
}
// Only the key is masked here; the encoded text is printed in full.
std::string ToString(const ZwhCryptServiceDecodeParams& p) {
    return "{key: " + std::string(p.Key.empty() ? "" : "***") + ", encodedText: " + p.EncodedText + "}";
}

// The null check comes before the first registration, so a missing service leaves the options as
// they were. Each handler holds its own copy of the shared pointer, so the service lives at least
// as long as the handlers do.
void Map(TISetcPipeOptions& o, const std::shared_ptr<IZwhUIDialogService>& s) {
    if (!s) throw ZelXDK::SysUtils::EArgumentNilException("service");
    // The last argument names the type of the reply and has to agree with what the handler
    // returns. Operations without a result leave it out.
    o.Map<ZwhUIDialogServiceCreateDialogWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIDialogServiceCreateDialogWndParams& p) {
            return s->OnCreateDialogWnd(c, p.Options);
        },
        Conv("ZwhUIDialogService", "CreateDialogWnd"), "uint32");
    // Nothing is returned and no reply type is given, so the caller gets no value back from an
    // update.
    o.Map<ZwhUIDialogServiceUpdateDialogWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIDialogServiceUpdateDialogWndParams& p) {
            s->OnUpdateDialogWnd(c, p.WndId, p.Options);
        },
        Conv("ZwhUIDialogService", "UpdateDialogWnd"));
    o.Map<ZwhUIDialogServiceShowDialogWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIDialogServiceShowDialogWndParams& p) {
            return s->OnShowDialogWnd(c, p.WndId, p.ParentWndId);
        },
        Conv("ZwhUIDialogService", "ShowDialogWnd"), "uint8");
    o.Map<ZwhUIDialogServiceFreeDialogWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIDialogServiceFreeDialogWndParams& p) {
            return s->OnFreeDialogWnd(c, p.WndId);
        },
        Conv("ZwhUIDialogService", "FreeDialogWnd"), "bool");
}

// Same scheme as for the dialogs, but only the creation of the window has a result; finalizing,
// logging and status are registered without a reply type.
void Map(TISetcPipeOptions& o, const std::shared_ptr<IZwhUIProgressService>& s) {
    if (!s) throw ZelXDK::SysUtils::EArgumentNilException("service");
    o.Map<ZwhUIProgressServiceCreateProgressWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIProgressServiceCreateProgressWndParams& p) {
            return s->OnCreateProgressWnd(c, p.Options);
        },
        Conv("ZwhUIProgressService", "CreateProgressWnd"), "uint32");
    o.Map<ZwhUIProgressServiceFinalizeProgressWndParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIProgressServiceFinalizeProgressWndParams& p) {
            s->OnFinalizeProgressWnd(c, p.WndId);
        },
        Conv("ZwhUIProgressService", "FinalizeProgressWnd"));
    o.Map<ZwhUIProgressServiceAddProgressLogEntryParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIProgressServiceAddProgressLogEntryParams& p) {
            s->OnAddProgressLogEntry(c, p.WndId, p.Entry);
        },
        Conv("ZwhUIProgressService", "AddProgressLogEntry"));
    o.Map<ZwhUIProgressServiceSetProgressStatusParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhUIProgressServiceSetProgressStatusParams& p) {
            s->OnSetProgressStatus(c, p.WndId, p.Status, p.Percent);
        },
        Conv("ZwhUIProgressService", "SetProgressStatus"));
}

// Both operations answer with a string, so a result has to reach the caller through the reply type
// named in each registration.
void Map(TISetcPipeOptions& o, const std::shared_ptr<IZwhCryptService>& s) {
    if (!s) throw ZelXDK::SysUtils::EArgumentNilException("service");
    o.Map<ZwhCryptServiceEncodeParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhCryptServiceEncodeParams& p) { return s->OnEncode(c, p.Key, p.Plain); },
        Conv("ZwhCryptService", "Encode"), "string");
    o.Map<ZwhCryptServiceDecodeParams>(
        [s](const ISetcTransactionContextPtr& c, const ZwhCryptServiceDecodeParams& p) {
            return s->OnDecode(c, p.Key, p.EncodedText);
        },
        Conv("ZwhCryptService", "Decode"), "string");
}

using ZelXDK::Threading::Task;

// The struct is filled by position. Both values are uint32, so swapping them would still compile
// and report the wrong window; the order must stay that of the members.
Task<> TRZwhUIDialogCallbackService::ButtonClickedAsync(std::uint32_t wndId, std::uint32_t buttonId) const {
    return _pipe.SendValueAsync(ZwhUIDialogCallbackServiceButtonClickedParams{wndId, buttonId});
}
// Uses RequestAsync because the reply matters: the task yields the string sent back by the other
// side. The template argument and the type name "string" describe the same reply and must be
// changed together.
Task<std::string> TRZwhUIDialogCallbackService::ClosingPromptAsync(std::uint32_t wndId, std::uint8_t modalResult) const {
    return _pipe.RequestAsync<std::string>(ZwhUIDialogCallbackServiceClosingPromptParams{wndId, modalResult}, {}, "string");
}
Task<> TRZwhUIDialogCallbackService::HyperlinkClickedAsync(std::uint32_t wndId, const std::string& hRef) const {
    return _pipe.SendValueAsync(ZwhUIDialogCallbackServiceHyperlinkClickedParams{wndId, hRef});
}
// Sent with SendValueAsync, like the other notifications: the returned task carries no answer from
// the receiver.
Task<> TRZwhUIDialogCallbackService::ExpandedAsync(std::uint32_t wndId, bool isExpanded) const {
    return _pipe.SendValueAsync(ZwhUIDialogCallbackServiceExpandedParams{wndId, isExpanded});
}
Task<> TRZwhUIDialogCallbackService::VerificationCheckedAsync(std::uint32_t wndId, bool isChecked) const {
    return _pipe.SendValueAsync(ZwhUIDialogCallbackServiceVerificationCheckedParams{wndId, isChecked});
}
// Has the same single field as the Closed message; the two differ only in their type and so in
// their convention name.
Task<> TRZwhUIProgressCallbackService::CanceledAsync(std::uint32_t wndId) const {
    return _pipe.SendValueAsync(ZwhUIProgressCallbackServiceCanceledParams{wndId});
}
Task<> TRZwhUIProgressCallbackService::ClosedAsync(std::uint32_t wndId) const {
    return _pipe.SendValueAsync(ZwhUIProgressCallbackServiceClosedParams{wndId});
}

}  // namespace ZWH::UI::Internals
