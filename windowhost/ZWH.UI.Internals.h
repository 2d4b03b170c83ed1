/*
 * Declares plain message structs, abstract handler interfaces and small callback proxies for
 * windows driven from another process. A request arrives as a Params struct, and its members
 * become the arguments of the matching On... handler that Map registered. Creating a window yields
 * a numeric id, and later requests and callbacks name the window by that id alone. Callbacks run
 * the opposite way, through a proxy that holds a pipe writer and returns a task. The structs carry
 * raw numbers for buttons, flags, icons and severities, so both ends must agree on their meaning.
 */
#pragma once
// What crosses the pipe between the background worker (the parent) and the
// window host: the dialog, progress and cipher services the host serves, the
// dialog and progress callbacks it sends, and their messages.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/setc/ZelXDK.SeTC.h"

namespace ZWH::UI::Internals {

using ZelXDK::SeTC::ISetcTransactionContextPtr;
using ZelXDK::SeTC::TISetcPipeOptions;
using ZelXDK::SeTC::TRSetcPipeWriter;

// One custom button of a dialog. EventId is what goes back to the parent on a click, while
// ModalResult is the number the dialog itself closes with, so the two need not match.
struct ZwhUIDialogButton {
    std::uint32_t EventId = 0;
    std::string Caption;
    std::string Description;
    // Empty means that a click is reported but leaves the dialog open. Any value, 0 included,
    // makes the button a closing one, so "not set" must not be replaced by 0.
    std::optional<std::uint8_t> ModalResult;
};

// Full state of a dialog, used for both create and update. ApplyOptions copies over every member,
// so an update that leaves one out resets it to the default here instead of keeping the earlier
// value.
struct ZwhUIDialogOptions {
    std::vector<ZwhUIDialogButton> Buttons;
    // Ordinals of the standard buttons. ApplyOptions takes 0 to 7 and silently skips larger
    // numbers.
    std::vector<std::uint8_t> CommonButtons;
    std::string Content;
    std::uint8_t DefaultButton = 0;
    std::string ExpandButtonCaption;
    std::string ExpandedText;
    // Ordinals of dialog flags. ApplyOptions takes 0 to 16 and skips the rest, then adds the
    // callback timer flag whether or not it was sent.
    std::vector<std::uint8_t> Flags;
    std::uint8_t FooterIcon = 0;
    std::string FooterText;
    std::uint8_t MainIcon = 0;
    std::string MainInstruction;
    std::string Title;
    std::string VerificationText;
};

// A row of the progress window. Severity is compared with fixed levels: from 3 up the bar shows as
// paused at the next progress value, from 4 up the finished window shows an error.
struct ZwhUIProgressLogEntry {
    std::string Caption;
    std::uint8_t Severity = 0;
};

struct ZwhUIProgressOptions {
    std::string Title;
    bool InBackground = false;
    std::string InitialStatus;
    std::string IconResource;
    // On completion the window closes by itself if no log row has this severity or a higher one.
    // With 3, rows of 1 and 2 let it close, and a single 3 keeps it open. With the default 0 any
    // row at all keeps it open, and an empty log still closes.
    std::uint8_t AutoCloseBelowLevel = 0;
};

// Operation messages. A nested message that did not come stays empty, so its
// handler can refuse it.
struct ZwhUIDialogServiceCreateDialogWndParams { std::shared_ptr<ZwhUIDialogOptions> Options; };
// WndId is the number returned by the create call. Options replaces the whole earlier state, not
// just the members that differ.
struct ZwhUIDialogServiceUpdateDialogWndParams { std::uint32_t WndId = 0; std::shared_ptr<ZwhUIDialogOptions> Options; };
// ParentWndId may name a dialog or a progress window. It serves to find a caption for the owner,
// and an id that is not found is ignored without an error.
struct ZwhUIDialogServiceShowDialogWndParams { std::uint32_t WndId = 0; std::optional<std::uint32_t> ParentWndId; };
struct ZwhUIDialogServiceFreeDialogWndParams { std::uint32_t WndId = 0; };
struct ZwhUIProgressServiceCreateProgressWndParams { std::shared_ptr<ZwhUIProgressOptions> Options; };
struct ZwhUIProgressServiceFinalizeProgressWndParams { std::uint32_t WndId = 0; };
struct ZwhUIProgressServiceAddProgressLogEntryParams { std::uint32_t WndId = 0; std::shared_ptr<ZwhUIProgressLogEntry> Entry; };
// Percent is a fraction that gets multiplied by 100, so 0.25 puts the bar at 25. Leaving it out is
// different from 0: it switches the bar to the marquee style.
struct ZwhUIProgressServiceSetProgressStatusParams { std::uint32_t WndId = 0; std::string Status; std::optional<float> Percent; };
// The key comes with each request, and the handler builds its cipher from it anew, so no earlier
// call has to set one up.
struct ZwhCryptServiceEncodeParams { std::string Key; std::string Plain; };
struct ZwhCryptServiceDecodeParams { std::string Key; std::string EncodedText; };
struct ZwhUIDialogCallbackServiceButtonClickedParams { std::uint32_t WndId = 0; std::uint32_t ButtonId = 0; };
// ModalResult is the number the dialog is about to close with, narrowed to one byte. The reply to
// this message is a string, which decides whether the user is asked first.
struct ZwhUIDialogCallbackServiceClosingPromptParams { std::uint32_t WndId = 0; std::uint8_t ModalResult = 0; };
struct ZwhUIDialogCallbackServiceHyperlinkClickedParams { std::uint32_t WndId = 0; std::string HRef; };
struct ZwhUIDialogCallbackServiceExpandedParams { std::uint32_t WndId = 0; bool IsExpanded = false; };
struct ZwhUIDialogCallbackServiceVerificationCheckedParams { std::uint32_t WndId = 0; bool IsChecked = false; };
struct ZwhUIProgressCallbackServiceCanceledParams { std::uint32_t WndId = 0; };
struct ZwhUIProgressCallbackServiceClosedParams { std::uint32_t WndId = 0; };


// Their JSON shapes (camelCase members on the wire).
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogButton>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogOptions>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressLogEntry>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressOptions>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogServiceCreateDialogWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogServiceUpdateDialogWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogServiceShowDialogWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogServiceFreeDialogWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressServiceCreateProgressWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressServiceFinalizeProgressWndParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressServiceAddProgressLogEntryParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressServiceSetProgressStatusParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhCryptServiceEncodeParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhCryptServiceDecodeParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogCallbackServiceButtonClickedParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogCallbackServiceClosingPromptParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogCallbackServiceHyperlinkClickedParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogCallbackServiceExpandedParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIDialogCallbackServiceVerificationCheckedParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressCallbackServiceCanceledParams>& d);
void DescribeJsonType(ZelXDK::Text::Json::Serialization::TJsonDescriber<ZwhUIProgressCallbackServiceClosedParams>& d);

// Key and plain text never reach a log: "***" when set.
std::string ToString(const ZwhCryptServiceEncodeParams& p);
std::string ToString(const ZwhCryptServiceDecodeParams& p);

// ---- served services: a mapper registers every handler on the pipe options

class IZwhUIDialogService {
public:
    virtual ~IZwhUIDialogService() = default;
    // Returns the id for all later calls on this dialog. The options pointer is null when the
    // nested message did not come, so an implementation has to check it before use.
    virtual std::uint32_t OnCreateDialogWnd(const ISetcTransactionContextPtr& ctx, const std::shared_ptr<ZwhUIDialogOptions>& options) = 0;
    virtual void OnUpdateDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::shared_ptr<ZwhUIDialogOptions>& options) = 0;
    // Returns the modal result as one byte. The call lasts as long as the dialog is shown, so the
    // caller gets its answer only once the dialog has ended.
    virtual std::uint8_t OnShowDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, std::optional<std::uint32_t> parentWndId) = 0;
    // False means that the id is unknown or that the dialog is already on its way out; neither is
    // treated as an error.
    virtual bool OnFreeDialogWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId) = 0;
};
// Handlers for progress windows. Their ids come from the same counter as the dialog ids, which
// lets a handler tell when it was given the wrong kind of window.
class IZwhUIProgressService {
public:
    virtual ~IZwhUIProgressService() = default;
    virtual std::uint32_t OnCreateProgressWnd(const ISetcTransactionContextPtr& ctx, const std::shared_ptr<ZwhUIProgressOptions>& options) = 0;
    virtual void OnFinalizeProgressWnd(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId) = 0;
    virtual void OnAddProgressLogEntry(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::shared_ptr<ZwhUIProgressLogEntry>& entry) = 0;
    virtual void OnSetProgressStatus(const ISetcTransactionContextPtr& ctx, std::uint32_t wndId, const std::string& status, std::optional<float> percent) = 0;
};
// Text ciphering, independent of the windows: no id is involved and the arguments hold all that a
// call needs.
class IZwhCryptService {
public:
    virtual ~IZwhCryptService() = default;
    virtual std::string OnEncode(const ISetcTransactionContextPtr& ctx, const std::string& key, const std::string& plain) = 0;
    virtual std::string OnDecode(const ISetcTransactionContextPtr& ctx, const std::string& key, const std::string& encodedText) = 0;
};

// Registers the service's operations, in order, with their reply conventions.
void Map(TISetcPipeOptions& options, const std::shared_ptr<IZwhUIDialogService>& service);
void Map(TISetcPipeOptions& options, const std::shared_ptr<IZwhUIProgressService>& service);
void Map(TISetcPipeOptions& options, const std::shared_ptr<IZwhCryptService>& service);

// ---- called services: the parent's callbacks

class TRZwhUIDialogCallbackService {
public:
    // Leaves the proxy without a pipe, so that a window can be constructed first and given its
    // real callback service afterwards.
    TRZwhUIDialogCallbackService() = default;
    explicit TRZwhUIDialogCallbackService(TRSetcPipeWriter pipe) : _pipe(std::move(pipe)) {}
    // True when there is no pipe to call through. A caller can test this first, as the progress
    // window does before it offers a cancel to the parent.
    bool Empty() const { return !_pipe.Intf(); }
    ZelXDK::Threading::Task<> ButtonClickedAsync(std::uint32_t wndId, std::uint32_t buttonId) const;
    // The task yields the question to put to the user before closing. An empty string means that
    // the dialog may close without asking.
    ZelXDK::Threading::Task<std::string> ClosingPromptAsync(std::uint32_t wndId, std::uint8_t modalResult) const;
    ZelXDK::Threading::Task<> HyperlinkClickedAsync(std::uint32_t wndId, const std::string& hRef) const;
    ZelXDK::Threading::Task<> ExpandedAsync(std::uint32_t wndId, bool isExpanded) const;
    ZelXDK::Threading::Task<> VerificationCheckedAsync(std::uint32_t wndId, bool isChecked) const;

private:
    TRSetcPipeWriter _pipe;
};

class TRZwhUIProgressCallbackService {
public:
    TRZwhUIProgressCallbackService() = default;
    explicit TRZwhUIProgressCallbackService(TRSetcPipeWriter pipe) : _pipe(std::move(pipe)) {}
    bool Empty() const { return !_pipe.Intf(); }
    // Tells the parent that the user wants to stop. It is a request only: the window stays open
    // until the parent finalizes it or the pipe closes.
    ZelXDK::Threading::Task<> CanceledAsync(std::uint32_t wndId) const;
    ZelXDK::Threading::Task<> ClosedAsync(std::uint32_t wndId) const;

private:
    TRSetcPipeWriter _pipe;
};

}  // namespace ZWH::UI::Internals
