#pragma once
#include <string>

namespace zelvora::internal {

// Creates the file empty, readable and writable by its owner only, when it does
// not exist yet; an existing file keeps its mode (the INI writes keep it too).
// Raises OsError.
void CreaFileRiservato(const std::string& path);

// Before a secret is written into the file: creates it as above, or takes the
// group's and others' access away from an existing one. Raises OsError.
void RendiRiservato(const std::string& path);

}  // namespace zelvora::internal
