#pragma once
// The process environment and the per-user folders that stand in for Windows'
// known folders.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zel::os {

// A copy of the current environment, name to value.
std::map<std::string, std::string> EnvironmentVariables();

// A variable's value; empty when it is not set.
std::optional<std::string> GetEnv(const std::string& name);

// The user's configuration folder (the roaming application-data folder of
// Windows): $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
// Raises OsError when neither is usable.
std::filesystem::path UserConfigFolder();

// The installed program folder: the folder of the running executable (links
// resolved), where the helper programs, their libraries and the files shipped
// with the program live. Raises OsError when it cannot be read.
std::filesystem::path ProgramFolder();

// The folder of the settings and the per-machine data (Zelvora.ini, Res/Data.ini,
// the exchange folder, the companies by default): $ZELVORA_DIR when it is an
// absolute path; else the program folder when it holds Zelvora.ini (an
// installation that keeps its settings beside the program); else the user's
// data folder $XDG_DATA_HOME/zelvora (or $HOME/.local/share/zelvora), since an
// installed program folder is not writable.
std::filesystem::path WorkFolder();

// Where this user mounts the servers' shares unless a setting says otherwise: a
// folder of the work folder (`work`), which the user owns, "Condivisioni".
std::filesystem::path DefaultSharesFolder(const std::filesystem::path& work);

// A file of the program (a helper program, a library, a shipped file) by its
// path relative to the program folder: the one in the work folder when it is
// there (what a user adds beside the settings, what a test lays out in its own
// folder, a program folder that is its own work folder), else the installed
// one, existing or not (the path a message names). `work` empty: WorkFolder().
std::filesystem::path InstalledFile(const std::filesystem::path& relative, const std::filesystem::path& work = {});

}  // namespace zel::os
