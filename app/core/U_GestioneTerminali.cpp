#include "app/core/U_GestioneTerminali.h"

#include <algorithm>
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
        for (const auto& e : fs::directory_iterator(cartella, ec))
            if (e.is_regular_file(ec)) nomi.push_back(e.path().filename().string());
        if (nomi.empty()) return {};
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
        if (!fs::is_directory(c.Cartella, ec)) {
            if (disattiva) disattiva(c.Tipo);
            continue;
        }
        if (!c.Attivo) continue;
        TOsservato o;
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
        for (const auto& ev : o.Watch->ReadEvents())
            if (!ev.isFolder && ev.name != "Importati") cambiato = true;
        if (cambiato) o.UltimaModifica = oraMs;
        if (o.UltimaModifica < 0 || oraMs - o.UltimaModifica < quiete_) continue;
        o.UltimaModifica = -1;
        const std::string file = FileTerminale(o.Config);
        if (file.empty()) continue;
        // Moved away first: the next change never finds it again.
        const fs::path dest = fs::path(o.Config.Cartella) / "Importati" / fs::path(file).filename();
        fs::create_directories(dest.parent_path());
        fs::rename(file, dest);
        pronti.push_back({o.Config.Tipo, dest.string()});
    }
    return pronti;
}

}  // namespace zelvora
