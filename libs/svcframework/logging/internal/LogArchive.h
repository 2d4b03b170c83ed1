#pragma once
// The log archive: a gzip-compressed TAR file. Every change writes a new
// archive beside the old one and renames it into place, so a crash leaves
// either the old archive or the new one, never a half-written file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zel::Logging::Internal {

// Reads every member header; raises std::runtime_error when the file is not
// a readable gzip-compressed TAR archive.
std::vector<std::string> ListArchiveMembers(const std::string& path);

void CreateEmptyArchive(const std::string& path);

// Rewrites the archive without the first member named drop (when given) and
// with a new member appended (when given).
struct TRZelArchiveMember {
    std::string Name;
    std::vector<std::uint8_t> Data;
};
void RewriteArchive(const std::string& path, const std::optional<std::string>& drop,
                    const std::optional<TRZelArchiveMember>& add);

}  // namespace Zel::Logging::Internal
