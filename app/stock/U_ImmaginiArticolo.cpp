#include "app/stock/U_ImmaginiArticolo.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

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

struct ErroreJpeg {
    jpeg_error_mgr mgr;
    std::jmp_buf salto;
};

// Quality-80 JPEG of a decoded bitmap (alpha dropped onto white).
std::vector<unsigned char> Jpeg80(const zel::ui::TBitmap& bmp) {
    if (bmp.Empty()) throw std::runtime_error("Immagine vuota");
    std::vector<unsigned char> riga(static_cast<std::size_t>(bmp.Width()) * 3);
    jpeg_compress_struct c{};
    ErroreJpeg err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr ci) { std::longjmp(reinterpret_cast<ErroreJpeg*>(ci->err)->salto, 1); };
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor is created between here and the last libjpeg call.
    if (setjmp(err.salto)) {
        jpeg_destroy_compress(&c);
        std::free(buf);
        throw std::runtime_error("Conversione in JPEG non riuscita");
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(bmp.Width());
    c.image_height = static_cast<JDIMENSION>(bmp.Height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            const std::uint32_t p = bmp.Pixel(x, y);
            const unsigned a = p >> 24;
            for (int k = 0; k < 3; ++k) {
                const unsigned v = (p >> (16 - 8 * k)) & 0xFF;
                riga[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(k)] =
                    static_cast<unsigned char>((v * a + 255 * (255 - a)) / 255);
            }
        }
        JSAMPROW righe[1] = {riga.data()};
        jpeg_write_scanlines(&c, righe, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<unsigned char> r(buf, buf + size);
    std::free(buf);
    return r;
}

void ScriviFile(const fs::path& dest, const std::vector<unsigned char>& dati) {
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
        std::error_code ec;
        fs::remove(fs::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, e), ec);
    }
}

std::string SalvaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA, const std::string& sorgente) {
    const std::string est = zel::LowerCase(fs::path(sorgente).extension().string());
    std::vector<unsigned char> dati = LeggiFile(sorgente);
    std::string destEst = est;
    if (est == ".bmp") {
        zel::ui::TBitmap bmp;
        try {
            bmp = zel::ui::TBitmap::LoadFromBmp(std::vector<std::uint8_t>(dati.begin(), dati.end()));
        } catch (const std::exception& e) {
            throw std::runtime_error("Immagine non leggibile: " + std::string(e.what()));
        }
        dati = Jpeg80(bmp);
        destEst = ".jpg";
    } else if (est == ".jpeg") {
        destEst = ".jpg";  // already JPEG data: stored under the name the lookup tries first
    } else if (est != ".jpg" && est != ".gif" && est != ".png") {
        throw std::runtime_error("Formato immagine non gestito: " + est);
    }
    // Lower-case extensions: the lookup tries them so on a case-sensitive disk.
    const fs::path dest = fs::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, destEst);
    CancellaImmagineArticolo(cartella, slot, ID_AAA);
    ScriviFile(dest, dati);
    return dest.string();
}

std::string ControlloFormatoImmagine(const std::string& file) {
    const std::string est = fs::path(file).extension().string();
    if (est == ".gif" || est == ".jpg" || est == ".jpeg") return {};
    return "Formato immagine non idoneo per internet";
}

}  // namespace zelvora
