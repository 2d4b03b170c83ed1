#pragma once
// The folders handheld barcode terminals drop their files into: each active kind
// is watched; a file that arrived and then stayed unchanged for a short quiet
// time is handed over once, so a terminal that writes in several goes is read
// whole. The file stays where it is until its import succeeded; only then is it
// moved into the folder's "BK" sub-folder, under a name of its own, so a
// file whose import failed or was cancelled is offered again and an imported
// one is never imported twice nor replaced by the next file of the same name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/FolderWatch.h"

namespace zelvora {

enum class TTerminale { Denso, Formula, Cipherlab, Custom };

// The sub-folder of a terminal's folder that keeps the files imported.
inline constexpr const char* CartellaImportatiTerminale = "BK";

struct TConfigTerminale {
    TTerminale Tipo = TTerminale::Denso;
    bool Attivo = false;
    std::string Cartella;
    std::string File;  // Custom: empty takes the last file of the folder
};

struct TFileTerminale {
    TTerminale Tipo;
    std::string File;  // in the terminal's folder
};

// The file a kind imports from its folder ("" when none is there).
std::string FileTerminale(const TConfigTerminale& c);

// After a successful import: moves the file into "BK" beside it, as
// "name.ext", or "name (2).ext", "name (3).ext" ... when that name is taken,
// never replacing a file there. Returns the new path; raises on failure.
std::string ArchiviaFileTerminale(const std::string& file);

class TGestioneTerminali {
public:
    // Kinds whose folder is missing are switched off through `disattiva`; the
    // active ones are watched from now on.
    TGestioneTerminali(std::vector<TConfigTerminale> config, std::function<void(TTerminale)> disattiva,
                       std::int64_t quieteMs = 500);
    ~TGestioneTerminali();
    // Reads the watches without waiting; returns the files ready at `oraMs`.
    std::vector<TFileTerminale> Controlla(std::int64_t oraMs);
    int Osservati() const { return static_cast<int>(osservati_.size()); }

private:
    struct TOsservato {
        TConfigTerminale Config;
        std::unique_ptr<zel::os::FolderWatch> Watch;
        std::int64_t UltimaModifica = -1;  // -1: nothing pending
    };
    std::vector<TOsservato> osservati_;
    std::int64_t quiete_;
};

}  // namespace zelvora
