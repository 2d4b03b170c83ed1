/*
 * Sends commands to a cash register and reads its answers over serial lines set to raw mode.
 * Opening a line configures its device and stores the descriptor in a table indexed by line
 * number; the other calls find it there, so a line must be opened before it is written or read.
 * One mutex guards the table and stays locked for the whole of a transfer, so a read waiting for
 * its answer also holds up calls on other lines. Text passes through UTF-8 in both directions
 * between the caller's UTF-16 and the wire's Windows-1252.
 */
#include "platform/serial/SerialDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "platform/core/Encoding.h"

namespace {

// How long an answer may take to begin and to end.
constexpr auto kAttesaRisposta = std::chrono::milliseconds(2000);

std::mutex g_mutex;
// Indexed directly by line number, so slot 0 stays unused. Closed lines hold -1 because 0 is a
// valid descriptor: a zero-filled table would show each line as open.
std::array<int, SL_MAX_LINES + 1> g_fd = [] {
    std::array<int, SL_MAX_LINES + 1> a{};
    a.fill(-1);
    return a;
}();

// Has to pass before g_fd is indexed; each exported function calls it first.
bool ValidLine(int line) { return line >= 1 && line <= SL_MAX_LINES; }

std::string DevicePath(int line) {
    const std::string var = "ZELVORA_SERIALE_" + std::to_string(line);
    // A variable that is set but empty counts as unset and falls through to the default device.
    if (const char* p = std::getenv(var.c_str()); p && *p) return p;
    return "/dev/ttyS" + std::to_string(line - 1);
}

bool SetLine(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a register that drives no carrier signal still
    // works; CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // Raw mode leaves the stop bits and hardware flow control as they were, so they are cleared
    // here whatever the device was last used for.
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    if (::cfsetispeed(&t, B9600) != 0 || ::cfsetospeed(&t, B9600) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The euro sign, 0x20AC, takes this branch and becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A null-terminated UTF-16 text of at most SL_TEXT_UNITS units as UTF-8; false
// when the terminator is missing. A lone surrogate becomes '?'.
bool Utf16ToUtf8(const char16_t* s, std::string& out) {
    for (int i = 0; i < SL_TEXT_UNITS; ++i) {
        char32_t c = s[i];
        if (c == 0) return true;
        // The bound is tested before s[i + 1] is read, so a high surrogate in the last unit does
        // not read past the buffer.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < SL_TEXT_UNITS && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment consumes the low
            // half, which would otherwise be taken for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = '?';
        }
        AppendUtf8(out, c);
    }
    return false;
}

// Windows-1252 bytes as UTF-16: each byte is one character of the Basic Plane.
std::u16string Cp1252ToUtf16(const std::string& bytes) {
    const std::string utf8 = zel::Cp1252ToUtf8(bytes);
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : (b & 0x0F);
        // Each continuation byte adds six bits: for E2 82 AC, c goes from 2 to 0x82 to 0x20AC.
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char16_t>(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace

extern "C" {

int SLW32Open(int line) {
    if (!ValidLine(line)) return DRV_BADID;
    std::lock_guard lock(g_mutex);
    if (g_fd[line] >= 0) return DRV_OKOPEN;
    // O_NOCTTY keeps the serial line from becoming the process's controlling terminal; O_CLOEXEC
    // keeps it from leaking into programs the process starts.
    const int fd = ::open(DevicePath(line).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A line whose device is missing or refuses us is no line of this computer.
    if (fd < 0) return errno == ENOMEM ? DRV_MEMORY : DRV_BADID;
    if (!SetLine(fd)) {
        ::close(fd);
        return DRV_BADID;
    }
    ::tcflush(fd, TCIOFLUSH);
    // Stored only once the device is configured and old bytes are flushed, so a failed open leaves
    // the slot at -1 and can be tried again.
    g_fd[line] = fd;
    return 0;
}

int SLW32Close(int line) {
    if (!ValidLine(line)) return DRV_BADID;
    std::lock_guard lock(g_mutex);
    if (g_fd[line] < 0) return DRV_NOPEN;
    ::close(g_fd[line]);
    // The system may give the same descriptor number to another file, so the slot must not keep
    // it.
    g_fd[line] = -1;
    return 0;
}

int SLW32Write(int line, const char16_t* text) {
    if (!ValidLine(line)) return DRV_BADID;
    try {
        std::lock_guard lock(g_mutex);
        const int fd = g_fd[line];
        if (fd < 0 || !text) return DRV_ERROR;
        std::string utf8;
        if (!Utf16ToUtf8(text, utf8)) return DRV_ERROR;
        std::string out = zel::Utf8ToCp1252(utf8) + '\r';
        // write may accept only part of the data; the loop goes on from the first unsent byte.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return DRV_TXDERROR;
            }
            done += static_cast<std::size_t>(n);
        }
        // Waits until the bytes have left the port. A signal here is no failure, since the whole
        // command is already queued.
        if (::tcdrain(fd) != 0 && errno != EINTR) return DRV_TXDERROR;
        return 0;
    } catch (const std::bad_alloc&) {
        return DRV_MEMORY;
    } catch (...) {
        return DRV_ERROR;
    }
}

int SLW32Read(int line, char16_t* buffer) {
    if (!ValidLine(line)) return DRV_BADID;
    try {
        std::lock_guard lock(g_mutex);
        const int fd = g_fd[line];
        if (fd < 0 || !buffer) return DRV_ERROR;
        // Emptied up front, so a read that fails later leaves an empty string and not the previous
        // answer.
        buffer[0] = 0;
        std::string answer;
        bool complete = false, overrun = false;
        // One deadline for the whole answer: bytes that trickle in do not extend it.
        const auto deadline = std::chrono::steady_clock::now() + kAttesaRisposta;
        while (!complete) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0) {
                if (errno == EINTR) continue;
                return DRV_ERROR;
            }
            if (r == 0) break;
            char c;
            // One byte at a time, so whatever follows the line end stays queued for the next read.
            const ssize_t n = ::read(fd, &c, 1);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return DRV_ERROR;
            }
            if (n == 0) return DRV_ERROR;  // the line hung up: no answer will come
            if (c == '\r' || c == '\n') {
                // After an answer ending in CR LF, the LF is left over and the next read skips it
                // here as an empty line.
                complete = !answer.empty() || overrun;  // line ends before an answer are skipped
                continue;
            }
            // Stops at 127 characters, which leaves one unit for the terminator.
            if (answer.size() < SL_TEXT_UNITS - 1) answer += c;
            else overrun = true;  // read on to the end of the answer, so the next one starts clean
        }
        // On timeout the bytes already taken are dropped: "SY" without an end gives
        // DRV_BUFF_CORTO, and a following silent read gives DRV_NOSYNC.
        if (!complete) return answer.empty() ? DRV_NOSYNC : DRV_BUFF_CORTO;
        if (overrun) return DRV_BUFF_OVERRUN;
        const std::u16string u = Cp1252ToUtf16(answer);
        // Fits because each byte became one unit, 127 at most. copy writes no terminator, so the
        // next line adds it.
        u.copy(buffer, u.size());
        buffer[u.size()] = 0;
        return 0;
    } catch (const std::bad_alloc&) {
        return DRV_MEMORY;
    } catch (...) {
        return DRV_ERROR;
    }
}

}
