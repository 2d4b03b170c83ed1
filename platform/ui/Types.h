#pragma once
// Basic value types of the component model: colours, keys and shift state,
// alignment, anchors, cursors, modal results and the event signatures.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/graphics/Types.h"

namespace zel::ui {

class TComponent;
using TObject = TComponent;

// Errors of the component model (misuse such as showing a visible form modally).
class EInvalidOperation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using Word = std::uint16_t;

// ---- colours: $00BBGGRR as the old platform stored them; system colours have
// the top bit set and are resolved by the backend.

// ---- keys
// Virtual key codes as the old platform numbered them.
inline constexpr Word VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                      VK_MENU = 0x12, VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
                      VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                      VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                      VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D,
                      VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72,
                      VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78,
                      VK_F10 = 0x79, VK_F11 = 0x7A, VK_F12 = 0x7B;
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30).

enum TShiftFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
struct TShiftState {
    std::uint8_t bits = 0;
    constexpr TShiftState() = default;
    constexpr TShiftState(TShiftFlag f) : bits(f) {}
    constexpr bool Contains(TShiftFlag f) const { return (bits & f) != 0; }
    constexpr bool Empty() const { return bits == 0; }
    friend constexpr TShiftState operator|(TShiftState a, TShiftState b) { TShiftState s; s.bits = a.bits | b.bits; return s; }
    friend constexpr bool operator==(TShiftState, TShiftState) = default;
};
inline constexpr TShiftState operator|(TShiftFlag a, TShiftFlag b) { return TShiftState(a) | TShiftState(b); }

// Shortcuts: key code plus modifier bits, as the old platform packed them.
using TShortCut = Word;
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
inline constexpr TShortCut ShortCut(Word key, TShiftState shift) {
    return static_cast<TShortCut>((key & 0xFF) | (shift.Contains(ssShift) ? scShift : 0) |
                                  (shift.Contains(ssCtrl) ? scCtrl : 0) | (shift.Contains(ssAlt) ? scAlt : 0));
}
// "Ctrl+S", "F5", "Shift+Ctrl+Del" ... and back; unknown text gives scNone.
std::string ShortCutToText(TShortCut sc);
TShortCut TextToShortCut(const std::string& text);

// ---- layout
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
using enum TAlign;
enum TAnchorKind : std::uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = std::uint8_t;
inline constexpr TAnchors DefaultAnchors = akLeft | akTop;
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;


// ---- cursors (the old platform's numbers)
using TCursor = int;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crHourGlass = -11, crNo = -18,
                         crAppStart = -19, crHandPoint = -21, crSizeAll = -22;

// ---- modal results
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// ---- events (Sender first, as the old platform passed it)
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

}  // namespace zel::ui
