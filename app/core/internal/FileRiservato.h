#pragma once
#include <string>

namespace zelvora::internal {

// Creates the file empty, readable and writable by its owner only (with
// `gruppo`, readable by its group too), when it does not exist yet; an existing
// file keeps its mode (the INI writes keep it too). Raises OsError.
void CreaFileRiservato(const std::string& path, bool gruppo = false);

// Before a secret is written into the file: creates it as above, or takes
// others' access (and, without `gruppo`, the group's) away from an existing one.
// Raises OsError.
void RendiRiservato(const std::string& path, bool gruppo = false);

}  // namespace zelvora::internal
