#pragma once
// The cash-register serial driver: four C functions over the system's serial
// lines, built as the shared library the program loads from its folder
// ("W32SLM1.DLL", with its sibling "W32SLS1.DLL").
//
// Line n (1..SL_MAX_LINES) is the device named by $ZELVORA_SERIALE_<n>, else
// /dev/ttyS<n-1>; it runs at 9600 baud, 8 data bits, no parity, one stop bit.
// A command goes out in CP1252 followed by CR; an answer is what comes in up to
// CR or LF. Texts cross the boundary as null-terminated UTF-16 buffers of
// SL_TEXT_UNITS code units (at most SL_TEXT_UNITS-1 characters).
//
// Every function returns 0 on success or one of the DRV_ codes below.
#include <cstdint>

extern "C" {

enum : int {
    DRV_MEMORY = -15,        // out of memory
    DRV_BADID = -14,         // no such line, or its device cannot be opened
    DRV_BUFF_OVERRUN = -13,  // the answer does not fit the buffer
    DRV_BUFF_CORTO = -12,    // the answer stopped before its end
    DRV_NOSYNC = -11,        // no answer from the register
    DRV_TXDERROR = -8,       // the line refused the command
    DRV_OKOPEN = -3,         // the line is open already
    DRV_NOPEN = -2,          // the line is not open
    DRV_ERROR = -1,          // anything else (a line not open, a text without its end)
};

enum : int { SL_MAX_LINES = 16, SL_TEXT_UNITS = 128 };

#define SL_API __attribute__((visibility("default")))
SL_API int SLW32Open(int line);
SL_API int SLW32Close(int line);
// text: null-terminated within SL_TEXT_UNITS code units.
SL_API int SLW32Write(int line, const char16_t* text);
// buffer: SL_TEXT_UNITS code units; receives the answer, null-terminated.
SL_API int SLW32Read(int line, char16_t* buffer);

}
