/*
 * Turns bursts of file-system events in the terminals' folders into single hand-overs. The
 * constructor keeps one record per active kind; Controlla, called repeatedly, stamps a record when
 * its folder changes and, once the quiet time has passed, lets FileTerminale name the file to
 * import. The caller imports it and then calls ArchiviaFileTerminale. All times come from the
 * caller, so successive calls must use one steadily growing clock.
 */
#include "app/core/U_GestioneTerminali.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace zelvora {

std::string FileTerminale(const TConfigTerminale& c) {
    const fs::path cartella(c.Cartella);
    std::error_code ec;
    if (c.Tipo == TTerminale::Custom && c.File.empty()) {
        // The last regular entry by name (the order a folder listing gives).
        std::vector<std::string> nomi;
        // With `ec` a folder that cannot be opened gives an empty loop, not an exception; the
        // regular-file test leaves out the "BK" sub-folder.
        for (const auto& e : fs::directory_iterator(cartella, ec))
            if (e.is_regular_file(ec)) nomi.push_back(e.path().filename().string());
        if (nomi.empty()) return {};
        // Names compare byte by byte, so capitals come first: of "B.txt" and "a.txt" the second is
        // taken.
        std::sort(nomi.begin(), nomi.end());
        return (cartella / nomi.back()).string();
    }
    if (c.File.empty()) return {};
    const fs::path f = cartella / c.File;
    return fs::is_regular_file(f, ec) ? f.string() : std::string();
}

TGestioneTerminali::TGestioneTerminali(std::vector<TConfigTerminale> config, std::function<void(TTerminale)> disattiva,
                                       std::int64_t quieteMs)
    : quiete_(quieteMs) {
    for (TConfigTerminale& c : config) {
        std::error_code ec;
        // Tested before Attivo, so an inactive kind whose folder is missing is reported too.
        if (!fs::is_directory(c.Cartella, ec)) {
            if (disattiva) disattiva(c.Tipo);
            continue;
        }
        if (!c.Attivo) continue;
        TOsservato o;
        // The watch starts before the look for a waiting file, so a file landing between the two
        // steps is still noticed. It must also come before the move below, which empties `c`.
        o.Watch = std::make_unique<zel::os::FolderWatch>(c.Cartella);
        o.Config = std::move(c);
        // A file already waiting when the program starts is imported too.
        if (!FileTerminale(o.Config).empty()) o.UltimaModifica = 0;
        osservati_.push_back(std::move(o));
    }
}

TGestioneTerminali::~TGestioneTerminali() = default;

std::vector<TFileTerminale> TGestioneTerminali::Controlla(std::int64_t oraMs) {
    std::vector<TFileTerminale> pronti;
    for (TOsservato& o : osservati_) {
        bool cambiato = false;
        // Events about folders or "BK" do not count, so creating the archive folder does not start
        // a new wait.
        for (const auto& ev : o.Watch->ReadEvents())
            if (!ev.isFolder && ev.name != CartellaImportatiTerminale) cambiato = true;
        if (cambiato) o.UltimaModifica = oraMs;
        // The stamp is the time of the poll that saw the change. With 500 ms of quiet, a change
        // seen at 1000 is held back at 1400 and released at 1500.
        if (o.UltimaModifica < 0 || oraMs - o.UltimaModifica < quiete_) continue;
        // Cleared before the look-up, so one burst gives at most one hand-over; the next needs a
        // new event.
        o.UltimaModifica = -1;
        const std::string file = FileTerminale(o.Config);
        if (file.empty()) continue;
        pronti.push_back({o.Config.Tipo, file});
    }
    return pronti;
}

std::string ArchiviaFileTerminale(const std::string& file) {
    const fs::path origine(file);
    const fs::path cartella = origine.parent_path() / CartellaImportatiTerminale;
    fs::create_directories(cartella);
    const std::string radice = origine.stem().string(), estensione = origine.extension().string();
    for (int n = 1;; ++n) {
        const fs::path dest = cartella / (n == 1 ? origine.filename().string()
                                                 : radice + " (" + std::to_string(n) + ")" + estensione);
        // Never over a file already there, even one arriving meanwhile.
        if (::renameat2(AT_FDCWD, origine.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return dest.string();
        // The name is taken: the next number is tried.
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            throw fs::filesystem_error("Impossibile spostare il file importato", origine, dest,
                                       std::error_code(errno, std::generic_category()));
        // A file system without that guarantee (a network share): checked, then moved.
        std::error_code ec;
        if (fs::exists(dest, ec)) continue;
        fs::rename(origine, dest);
        return dest.string();
    }
}

}  // namespace zelvora
