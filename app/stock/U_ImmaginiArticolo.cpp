/*
 * Stores the pictures of articles and categories as files whose name is built from the key, and
 * reads a picture's size from its header bytes. Saving and pasting follow one path: the new bytes
 * are prepared in memory, the old files of that picture are removed under every known extension,
 * then the new file is written. That order matters, because a failure while reading or converting
 * must leave the old picture in place. Nothing is cached, so the folder itself is the only state.
 */
#include "app/stock/U_ImmaginiArticolo.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "app/records/U_FotoJpeg.h"
#include "app/stock/U_Articoli.h"
#include "platform/core/Text.h"
#include "platform/graphics/Graphics.h"

namespace fs = std::filesystem;

namespace zelvora {

namespace {

std::vector<unsigned char> LeggiFile(const std::string& percorso) {
    std::ifstream in(percorso, std::ios::binary);
    if (!in) throw std::runtime_error("Impossibile leggere il file " + percorso);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ScriviFile(const fs::path& dest, const std::vector<unsigned char>& dati) {
    // Written beside the destination and then renamed, so the final name appears only after the
    // write check has passed. The inner block closes the stream first, which flushes its buffer
    // before the rename.
    const fs::path tmp = dest.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(dati.data()), static_cast<std::streamsize>(dati.size()));
        if (!out) throw std::runtime_error("Impossibile scrivere il file " + dest.string());
    }
    fs::rename(tmp, dest);
}

}  // namespace

void CancellaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA) {
    for (const std::string& e : EstensioniImmagine()) {
        // The error code keeps remove from throwing: most extensions have no file, and a failed
        // removal is ignored too.
        std::error_code ec;
        fs::remove(fs::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, e), ec);
    }
}

std::string SalvaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const std::string& sorgente) {
    const std::string est = zel::LowerCase(fs::path(sorgente).extension().string());
    std::vector<unsigned char> dati = LeggiFile(sorgente);
    std::string destEst = est;
    // A bitmap is stored as JPEG at quality 80, so both the bytes and the extension change; the
    // other accepted formats are copied byte for byte.
    if (est == ".bmp") {
        zel::ui::TBitmap bmp;
        try {
            bmp = zel::ui::TBitmap::LoadFromBmp(std::vector<std::uint8_t>(dati.begin(), dati.end()));
        } catch (const std::exception& e) {
            throw std::runtime_error("Immagine non leggibile: " + std::string(e.what()));
        }
        dati = CodificaJpeg(bmp, 80);
        destEst = ".jpg";
    } else if (est == ".jpeg") {
        destEst = ".jpg";  // already JPEG data: stored under the name the lookup tries first
    } else if (est != ".jpg" && est != ".gif" && est != ".png") {
        throw std::runtime_error("Formato immagine non gestito: " + est);
    }
    // Lower-case extensions: the lookup tries them so on a case-sensitive disk.
    const fs::path dest = fs::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, destEst);
    // The source is already in memory, so it may itself be one of the files deleted here. Removing
    // every extension keeps an old .jpg from remaining beside a new .png.
    CancellaImmagineArticolo(cartella, slot, ID_AAA);
    ScriviFile(dest, dati);
    return dest.string();
}

std::string IncollaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const zel::ui::TPicture& foto) {
    const std::vector<std::uint8_t> jpeg = JpegDaAppunti(foto, 80);
    const fs::path dest = fs::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, ".jpg");
    CancellaImmagineArticolo(cartella, slot, ID_AAA);
    ScriviFile(dest, std::vector<unsigned char>(jpeg.begin(), jpeg.end()));
    return dest.string();
}

// Scales by the longer side when it exceeds its limit: 800x600 gives 264x198, and 600x800 gives
// 193.5, rounded to 194, by 258. Square pictures, and those whose longer side is within its limit,
// get the full 264x258 area.
std::pair<int, int> AreaImmagineIncollata(int larghezza, int altezza) {
    constexpr int L = 264, A = 258;
    if (larghezza > altezza && larghezza > L)
        return {L, static_cast<int>(std::lround(static_cast<double>(L) / larghezza * altezza))};
    if (altezza > larghezza && altezza > A)
        return {static_cast<int>(std::lround(static_cast<double>(larghezza) * A / altezza)), A};
    return {L, A};
}

std::string ControlloFormatoImmagine(const std::string& file) {
    const std::string est = fs::path(file).extension().string();
    if (est == ".gif" || est == ".jpg" || est == ".jpeg") return {};
    return "Formato immagine non idoneo per internet";
}

namespace {
// The order is the lookup's priority: with both CAT7.jpg and CAT7.gif present, the .jpg is found.
// The same list decides what can be saved and what is deleted, so an extension added here takes
// effect in all three.
const std::vector<std::string>& EstensioniCategoria() {
    static const std::vector<std::string> e{".jpg", ".jpeg", ".gif", ".bmp"};
    return e;
}
fs::path FileCategoria(const std::string& cartella, int ID_CAT, const std::string& est) {
    return fs::path(cartella) / ("CAT" + std::to_string(ID_CAT) + est);
}
}  // namespace

std::string CercaImmagineCategoria(const std::string& cartella, int ID_CAT) {
    for (const std::string& e : EstensioniCategoria()) {
        std::error_code ec;
        if (fs::exists(FileCategoria(cartella, ID_CAT, e), ec)) return FileCategoria(cartella, ID_CAT, e).string();
    }
    return {};
}

void CancellaImmagineCategoria(const std::string& cartella, int ID_CAT) {
    for (const std::string& e : EstensioniCategoria()) {
        std::error_code ec;
        fs::remove(FileCategoria(cartella, ID_CAT, e), ec);
    }
}

std::string SalvaImmagineCategoria(const std::string& cartella, int ID_CAT, const std::string& sorgente) {
    const std::string est = zel::LowerCase(fs::path(sorgente).extension().string());
    bool nota = false;
    for (const std::string& e : EstensioniCategoria()) nota = nota || e == est;
    if (!nota) throw std::runtime_error("Formato immagine non gestito: " + est);
    const std::vector<unsigned char> dati = LeggiFile(sorgente);
    // Deleted only after the format check and the read have succeeded, and needed because a
    // leftover .jpg would hide a newly saved .gif.
    CancellaImmagineCategoria(cartella, ID_CAT);
    const fs::path dest = FileCategoria(cartella, ID_CAT, est);
    ScriviFile(dest, dati);
    return dest.string();
}

std::string IncollaImmagineCategoria(const std::string& cartella, int ID_CAT, const zel::ui::TPicture& foto) {
    const std::vector<std::uint8_t> jpeg = JpegDaAppunti(foto, 80);
    CancellaImmagineCategoria(cartella, ID_CAT);
    const fs::path dest = FileCategoria(cartella, ID_CAT, ".jpg");
    ScriviFile(dest, std::vector<unsigned char>(jpeg.begin(), jpeg.end()));
    return dest.string();
}

// Recognises the format by its leading bytes, not by the extension, and gives width then height.
// An unreadable file, an unknown signature or a header too short for its fields gives nullopt.
std::optional<std::pair<int, int>> DimensioniImmagine(const std::string& file) {
    std::vector<unsigned char> b;
    try {
        b = LeggiFile(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto be16 = [&](std::size_t i) { return (b[i] << 8) | b[i + 1]; };
    auto le16 = [&](std::size_t i) { return b[i] | (b[i + 1] << 8); };
    auto be32 = [&](std::size_t i) { return (b[i] << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]; };
    auto le32 = [&](std::size_t i) { return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24); };
    // GIF and BMP store numbers low byte first, PNG and JPEG high byte first: the GIF bytes 40 01
    // (hex) mean 320.
    if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return std::make_pair(le16(6), le16(8));
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return std::make_pair(be32(16), be32(20));
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        // A negative BMP height marks rows stored top to bottom, so -480 is reported as 480.
        const int h = le32(22);
        return std::make_pair(le32(18), h < 0 ? -h : h);
    }
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // The first start-of-frame segment holds the size.
        std::size_t i = 2;
        // i stands on a segment's FF byte; the bound keeps the reads up to i + 8 inside the file.
        while (i + 9 < b.size()) {
            if (b[i] != 0xFF) return std::nullopt;
            const unsigned m = b[i + 1];
            // C4, C8 and CC lie in the same range but are not frame headers. After the marker come
            // two length bytes and one precision byte, so height is at i + 5 and width at i + 7.
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
                return std::make_pair(be16(i + 7), be16(i + 5));
            // The length counts its own two bytes but not the marker's: a segment at 2 with length
            // 16 leads to the next at 20.
            i += 2 + static_cast<std::size_t>(be16(i + 2));
        }
    }
    return std::nullopt;
}

}  // namespace zelvora
