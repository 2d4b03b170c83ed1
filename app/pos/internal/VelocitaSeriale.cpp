/*
 * Sets any baud rate by reading the line's termios2 settings, swapping only the speed and writing
 * them back; false if either ioctl fails.
 */
#include "app/pos/internal/VelocitaSeriale.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zelvora::internal {

bool ImpostaVelocitaSeriale(int fd, unsigned baud) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = t.c_ospeed = baud;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace zelvora::internal
