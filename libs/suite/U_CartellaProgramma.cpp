/*
 * Turns the work folder into a string ending in '/', so that callers can append a file name
 * directly.
 */
#include "libs/suite/U_CartellaProgramma.h"

#include "platform/os/Environment.h"

namespace zelvora {

std::string CartellaProgramma() {
    std::string s = zel::os::WorkFolder().string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace zelvora
