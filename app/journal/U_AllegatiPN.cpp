#include "app/journal/U_AllegatiPN.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/core/U_FunzioniGlobali.h"

namespace zelvora {

namespace fs = std::filesystem;

std::string NomeFileAllegato(int idPn) {
    std::string n = std::to_string(idPn);
    if (n.size() < 6) n.insert(0, 6 - n.size(), '0');
    return "PN" + n;
}

std::string CartellaAllegati(std::string_view bmpDir, TCartellaDati cartella) {
    std::string c(bmpDir);
    if (!c.empty() && c.back() != '/') c += '/';
    if (cartella > cdDati && cartella <= cdAnno19) c += CartellaAnnoToStr(cartella) + "/";
    return c;
}

std::vector<std::string> FileAllegati(const std::string& cartella, int idPn) {
    std::vector<std::string> v;
    const std::string nome = NomeFileAllegato(idPn);
    std::error_code ec;
    if (cartella.empty() || !fs::is_directory(cartella, ec)) return v;
    for (const fs::directory_entry& e : fs::directory_iterator(cartella, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string f = e.path().filename().string();
        if (f == nome || (f.size() > nome.size() && f.compare(0, nome.size(), nome) == 0 && f[nome.size()] == '.'))
            v.push_back(e.path().string());
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::string AggiungiAllegato(const std::string& cartella, int idPn, const std::string& sorgente) {
    if (idPn < 1) throw std::runtime_error("Salvare la scrittura prima di allegare un file");
    std::error_code ec;
    if (!fs::is_regular_file(sorgente, ec)) throw std::runtime_error("File non trovato: " + sorgente);
    fs::create_directories(cartella, ec);
    const fs::path dest = fs::path(cartella) / (NomeFileAllegato(idPn) + fs::path(sorgente).extension().string());
    if (fs::exists(dest, ec)) return dest.string();
    fs::copy_file(sorgente, dest, fs::copy_options::skip_existing, ec);
    if (ec)
        throw std::runtime_error("Impossibile copiare il file " + sorgente + " in " + dest.string() +
                                 (ec ? ": " + ec.message() : std::string()));
    return dest.string();
}

}  // namespace zelvora
