#pragma once
// The public standard files, read in place: beside the project's root, or beside
// a folder above it when the project is a worktree.
#include <cstdlib>
#include <filesystem>

inline std::filesystem::path CartellaStandard() {
    if (const char* e = std::getenv("ZEL_STANDARDS_DIR")) return e;
    std::filesystem::path p = std::filesystem::weakly_canonical(ZEL_STANDARDS_DIR).parent_path().parent_path();
    for (; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (std::filesystem::exists(p / "shared/standards/fatturapa")) return p / "shared/standards";
    return ZEL_STANDARDS_DIR;
}
