#pragma once
// Any speed in baud on an open serial line, also those without a POSIX constant
// (28800): the kernel's termios2 with BOTHER. Kept apart because its header
// clashes with <termios.h>.
namespace zelvora::internal {
bool ImpostaVelocitaSeriale(int fd, unsigned baud);
}
