/*
 * Copies the process environment and derives from it the folders the program works in. The folder
 * functions read the variables afresh on each call and only compute a path: none of them creates
 * the folder it returns. For them a variable counts only when its value begins with '/', so an
 * unset, empty or relative one falls through to the next choice or to an OsError. InstalledFile
 * builds on WorkFolder and ProgramFolder, and WorkFolder looks beside the executable before it
 * turns to the user's data folder.
 */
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
        // The first '=' splits the entry, so A=b=c gives the name A and the value b=c.
        size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;  // not a NAME=VALUE entry: nothing a child could be given
        // emplace keeps an entry already there, so the first of two equal names wins.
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

std::filesystem::path ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw OsError("Cartella del programma non trovata", ec.value());
    return exe.parent_path();
}

std::filesystem::path WorkFolder()
{
    const char* dir = ::getenv("ZELVORA_DIR");
    if (dir != nullptr && dir[0] == '/')
        return dir;
    std::error_code ec;
    const std::filesystem::path program = ProgramFolder();
    // A failed check reads as "not there" and the search goes on to the user's folders.
    if (std::filesystem::exists(program / "Zelvora.ini", ec))
        return program;
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "zelvora";
    const char* home = ::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        throw OsError("Cartella dei dati dell'utente non disponibile: né ZELVORA_DIR, né XDG_DATA_HOME, né HOME "
                      "indicano una cartella");
    return std::filesystem::path(home) / ".local" / "share" / "zelvora";
}

std::filesystem::path DefaultSharesFolder(const std::filesystem::path& work) { return work / "Condivisioni"; }

std::filesystem::path InstalledFile(const std::filesystem::path& relative, const std::filesystem::path& work)
{
    std::error_code ec;
    const std::filesystem::path own = (work.empty() ? WorkFolder() : work) / relative;
    if (std::filesystem::exists(own, ec))
        return own;
    return ProgramFolder() / relative;
}

}  // namespace zel::os
