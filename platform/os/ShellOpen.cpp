/*
 * Turns a target into an xdg-open argument vector and runs it. ShellOpenCommand picks the check: a
 * target with a scheme goes to AddressCommand, which tests its form, and the rest go to
 * FileCommand, which tests the type and resolves the file on disk. OpenWithSystem hands the result
 * to the caller's launcher or to DefaultLauncher. ShowInFileManager shares that last step but does
 * its own check, since FileCommand accepts no folders. A refused target throws before a launcher
 * is called.
 */
#include "platform/os/ShellOpen.h"

#include "platform/os/OsError.h"
#include "platform/os/Process.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zel::os {

namespace fs = std::filesystem;

namespace {

const char* const kNothing = "Impossibile aprire: nessun file o indirizzo indicato.";
const char* const kBadAddress = "Impossibile aprire: indirizzo non consentito.";
const char* const kBadType = "Impossibile aprire: tipo di file non consentito.";
const char* const kNotFound = "Impossibile aprire: file non trovato.";
const char* const kFailed = "Impossibile aprire: nessun programma associato o apertura non riuscita.";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool IsSchemeChar(char c, bool first)
{
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The scheme of an address ("http"), or empty for a path. One letter before ':' is a
// Windows drive, not a scheme.
std::string SchemeOf(const std::string& target)
{
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2)
        return {};
    // "./a:b.pdf" stays a path, as '/' cannot belong to a scheme, while "ab:c.pdf" has the scheme
    // "ab" and is refused later by AddressCommand.
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(target[i], i == 0))
            return {};
    return Lower(target.substr(0, colon));
}

bool AllowedExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    // extension() includes the dot, so a size below 2 means no extension or a lone dot. A file
    // named just ".pdf" has no extension either.
    if (extension.size() < 2)
        return false;
    extension = Lower(extension.substr(1));
    const auto& allowed = ShellOpenExtensions();
    return std::find(allowed.begin(), allowed.end(), extension) != allowed.end();
}

std::vector<std::string> AddressCommand(const std::string& target, const std::string& scheme)
{
    // Addresses reach the handler verbatim: no blanks, no control characters.
    for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7f)
            throw OsError(kBadAddress);
    if (scheme == "http" || scheme == "https") {
        const std::string rest = target.substr(scheme.size() + 1);
        if (rest.compare(0, 2, "//") != 0)
            throw OsError(kBadAddress);
        size_t hostEnd = rest.find_first_of("/?#", 2);
        if ((hostEnd == std::string::npos ? rest.size() : hostEnd) <= 2)
            throw OsError(kBadAddress);
    } else if (scheme == "mailto") {
        if (target.size() <= scheme.size() + 1)
            throw OsError(kBadAddress);
    } else {
        throw OsError(kBadAddress);
    }
    return {"xdg-open", target};
}

std::vector<std::string> FileCommand(const std::string& target)
{
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7f)
            throw OsError(kBadType);
    const fs::path given(target);
    if (!AllowedExtension(given))
        throw OsError(kBadType);
    std::error_code error;
    const fs::path resolved = fs::canonical(given, error);
    if (error)
        throw OsError(kNotFound);
    // A link named like a document must lead to a document too.
    if (!AllowedExtension(resolved))
        throw OsError(kBadType);
    // A folder or device that carries a document's extension is refused here.
    if (!fs::is_regular_file(resolved, error))
        throw OsError(kBadType);
    return {"xdg-open", resolved.string()};
}

// Blocks the caller for up to three seconds. An exit within that time decides between success and
// an error; otherwise the process is detached and a later failure goes unreported.
void DefaultLauncher(const std::vector<std::string>& argv)
{
    ProcessOptions options;
    options.stdinMode = Stdio::Null;
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Null;
    Process process = Process::Start(argv, options);
    // Most handlers return at once; a failure (no handler, nothing opened) shows
    // within moments. One that keeps running is left to run.
    if (auto code = process.Wait(std::chrono::seconds(3))) {
        if (*code != 0)
            throw OsError(kFailed);
        return;
    }
    process.Detach();
}

}  // namespace

const std::vector<std::string>& ShellOpenExtensions()
{
    // Built on the first call and shared from then on, so the returned reference stays valid.
    // AllowedExtension lower-cases the name before comparing, so an upper-case entry would match
    // nothing.
    static const std::vector<std::string> extensions = {
        "pdf", "xml", "p7m", "html", "htm", "txt", "ini", "csv", "xls", "xlsx", "doc",
        "docx", "odt", "ods", "jpg", "jpeg", "png", "gif"};
    return extensions;
}

std::vector<std::string> ShellOpenCommand(const std::string& target)
{
    if (target.empty())
        throw OsError(kNothing);
    // A program argument ends at its first NUL, so the handler would receive less than what was
    // checked.
    if (target.find('\0') != std::string::npos)
        throw OsError(kBadAddress);
    std::string scheme = SchemeOf(target);
    return scheme.empty() ? FileCommand(target) : AddressCommand(target, scheme);
}

void OpenWithSystem(const std::string& target, const ShellLauncher& launcher)
{
    std::vector<std::string> argv = ShellOpenCommand(target);
    if (launcher)
        launcher(argv);
    else
        DefaultLauncher(argv);
}

void ShowInFileManager(const std::string& file, const ShellLauncher& launcher)
{
    // A folder is opened by the file manager, never run.
    std::error_code ec;
    // Only the folder has to exist; file itself is not looked up. canonical makes the path
    // absolute, so xdg-open cannot take it for an option.
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(file).parent_path(), ec);
    if (ec || !std::filesystem::is_directory(folder))
        throw OsError(kNothing);
    const std::vector<std::string> argv{"xdg-open", folder.string()};
    if (launcher)
        launcher(argv);
    else
        DefaultLauncher(argv);
}

}  // namespace zel::os
