#include "platform/os/Environment.h"

#include "platform/os/OsError.h"

#include <stdlib.h>

extern char** environ;

namespace zel::os {

std::map<std::string, std::string> EnvironmentVariables()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;  // not a NAME=VALUE entry: nothing a child could be given
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

std::optional<std::string> GetEnv(const std::string& name)
{
    const char* value = ::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path UserConfigFolder()
{
    const char* config = ::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    const char* home = ::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        throw OsError("Cartella di configurazione dell'utente non disponibile: né XDG_CONFIG_HOME né HOME indicano "
                      "una cartella");
    return std::filesystem::path(home) / ".config";
}

}  // namespace zel::os
