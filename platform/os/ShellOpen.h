#pragma once
// "Open with the system": hands a web or mail address, or a document, to the
// desktop's default handler (xdg-open, started from an argument vector).
//
// Only http://, https:// and mailto: addresses and existing local files whose
// extension is a document type are accepted; programs, scripts, file:// and other
// schemes are refused with an OsError whose message the user can read.
#include <functional>
#include <string>
#include <vector>

namespace zel::os {

// Runs an argument vector. The default one starts it detached from us, waits a
// moment for a quick failure and reports it.
using ShellLauncher = std::function<void(const std::vector<std::string>& argv)>;

// The document extensions (lower case, no dot) that may be opened.
const std::vector<std::string>& ShellOpenExtensions();

// Checks `target` and returns the argument vector that opens it; raises OsError when
// it is refused. A local file is passed as its resolved absolute path.
std::vector<std::string> ShellOpenCommand(const std::string& target);

// Checks `target` and opens it through `launcher` (empty: the default launcher).
void OpenWithSystem(const std::string& target, const ShellLauncher& launcher = {});

// Opens the folder that holds `file` in the desktop's file manager.
void ShowInFileManager(const std::string& file, const ShellLauncher& launcher = {});

}  // namespace zel::os
