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

}  // namespace zel::os
