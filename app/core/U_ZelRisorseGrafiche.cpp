/*
 * Loads interface bitmaps on demand and keeps one per slot. A getter calls Carica, which returns
 * the filled slot or has Trova look for the file, first by exact name and then by scanning the
 * folder without regard to case.
 */
#include "app/core/U_ZelRisorseGrafiche.h"

#include <filesystem>
#include <system_error>

#include "app/core/U_Avvisi.h"
#include "platform/core/Text.h"

namespace fs = std::filesystem;

namespace zelvora {

TZelBmp::TZelBmp(std::string cartella, std::function<void(const std::string&)> avviso)
    : cartella_(std::move(cartella)), avviso_(std::move(avviso)) {
    if (cartella_.empty() || cartella_.back() != '/')
        cartella_ += '/';
}

// The file as named, or else the one whose name differs only in case: the
// pictures' names are spelt differently by different properties.
std::string TZelBmp::Trova(std::string_view file) const {
    const std::string esatto = cartella_ + std::string(file);
    std::error_code ec;
    if (fs::is_regular_file(esatto, ec))
        return esatto;
    // An error while reading the folder ends the scan instead of throwing, and the file then
    // counts as missing.
    for (fs::directory_iterator it(cartella_, ec), end; !ec && it != end; it.increment(ec))
        if (zel::SameText(it->path().filename().string(), file) && it->is_regular_file(ec))
            return it->path().string();
    return {};
}

const zel::ui::TBitmap& TZelBmp::Carica(Slot slot, std::string_view file) {
    auto& s = slot_[static_cast<std::size_t>(slot)];
    if (s)
        return *s;
    // The slot is filled before the file is looked for, so a missing file or a failed load leaves
    // an empty bitmap that later calls return without trying again.
    s = std::make_unique<zel::ui::TBitmap>();
    const std::string percorso = Trova(file);
    if (percorso.empty()) {
        const std::string testo = "Manca la risorsa: " + cartella_ + std::string(file);
        if (avviso_)
            avviso_(testo);
        else
            MostraMessaggio(testo);
        return *s;
    }
    *s = zel::ui::TBitmap::LoadFromFile(percorso);
    return *s;
}

}  // namespace zelvora
