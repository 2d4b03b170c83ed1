/*
 * Converts bitmaps to JPEG bytes and back through libjpeg, one row at a time, and turns a
 * clipboard picture into JPEG bytes. Pixels are 32-bit words with alpha in the top byte, then red,
 * green and blue, while libjpeg works on rows of three-byte RGB. Both directions install the same
 * error handler, which jumps back to the setjmp of the converting function, where the error
 * becomes a std::runtime_error.
 */
#include "app/records/U_FotoJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace zelvora {

namespace {
struct Errore {
    // Must stay the first member: libjpeg hands back a pointer to this part alone, and Esci casts
    // it to the whole Errore.
    jpeg_error_mgr base;
    std::jmp_buf salto;
    char testo[JMSG_LENGTH_MAX];
};
// Replaces libjpeg's default error_exit, which ends the process. It must not return, as libjpeg
// cannot go on after a fatal error.
void Esci(j_common_ptr c) {
    auto* e = reinterpret_cast<Errore*>(c->err);
    (*c->err->format_message)(c, e->testo);
    std::longjmp(e->salto, 1);
}
// The colour channel laid on white by its alpha.
unsigned char SuBianco(std::uint32_t px, int shift) {
    // Takes the colour as not premultiplied by alpha; the 127 rounds to the nearest value. Black
    // at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, alpha 0 gives 255, and alpha 255
    // leaves the channel unchanged.
    const unsigned a = px >> 24, c = (px >> shift) & 0xFF;
    return static_cast<unsigned char>((c * a + 255u * (255u - a) + 127u) / 255u);
}
}  // namespace

std::vector<std::uint8_t> CodificaJpeg(const zel::ui::TBitmap& bmp, int qualita) {
    if (bmp.Empty()) throw std::runtime_error("Immagine vuota");
    jpeg_compress_struct c{};
    Errore err{};
    c.err = jpeg_std_error(&err.base);
    err.base.error_exit = Esci;
    unsigned char* mem = nullptr;
    unsigned long dim = 0;
    std::vector<unsigned char> riga(static_cast<std::size_t>(bmp.Width()) * 3);
    // No C++ object with a destructor may be created between setjmp and the last libjpeg call.
    if (setjmp(err.salto)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        throw std::runtime_error(std::string("Conversione in JPEG non riuscita: ") + err.testo);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &dim);
    c.image_width = static_cast<JDIMENSION>(bmp.Width());
    c.image_height = static_cast<JDIMENSION>(bmp.Height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, qualita, TRUE);
    jpeg_start_compress(&c, TRUE);
    const std::uint32_t* px = bmp.Pixels().data();
    while (c.next_scanline < c.image_height) {
        const std::uint32_t* r = px + static_cast<std::size_t>(c.next_scanline) * bmp.Width();
        for (int x = 0; x < bmp.Width(); ++x) {
            riga[static_cast<std::size_t>(x) * 3] = SuBianco(r[x], 16);
            riga[static_cast<std::size_t>(x) * 3 + 1] = SuBianco(r[x], 8);
            riga[static_cast<std::size_t>(x) * 3 + 2] = SuBianco(r[x], 0);
        }
        JSAMPROW p = riga.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // mem and dim describe the finished data only after jpeg_finish_compress. The buffer belongs
    // to the caller, so jpeg_destroy_compress does not free it.
    std::vector<std::uint8_t> out(mem, mem + dim);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

zel::ui::TBitmap DecodificaJpeg(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.empty()) throw std::runtime_error("Immagine JPEG vuota");
    jpeg_decompress_struct d{};
    Errore err{};
    d.err = jpeg_std_error(&err.base);
    err.base.error_exit = Esci;
    // Created before setjmp, so a jump back leaves them to their destructors.
    zel::ui::TBitmap bmp;
    std::vector<unsigned char> riga;
    if (setjmp(err.salto)) {
        jpeg_destroy_decompress(&d);
        throw std::runtime_error(std::string("Immagine JPEG non leggibile: ") + err.testo);
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // Has to come after the header, which sets a default, and before the start, which fixes the
    // output format. Greyscale files thus also yield three bytes a pixel.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const int w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
    bmp.SetSize(w, h);
    riga.resize(static_cast<std::size_t>(w) * 3);
    while (d.output_scanline < d.output_height) {
        // Taken before the read below, which moves output_scanline on.
        const int y = static_cast<int>(d.output_scanline);
        JSAMPROW p = riga.data();
        jpeg_read_scanlines(&d, &p, 1);
        for (int x = 0; x < w; ++x) {
            const auto* c = &riga[static_cast<std::size_t>(x) * 3];
            bmp.SetPixel(x, y, 0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return bmp;
}

std::vector<std::uint8_t> JpegDaAppunti(const zel::ui::TPicture& foto, int qualita) {
    switch (foto.Format()) {
        case zel::ui::TPictureFormat::Bitmap: return CodificaJpeg(foto.Bitmap(), qualita);
        // Not encoded again, so qualita has no effect here.
        case zel::ui::TPictureFormat::Jpeg: return foto.Encoded();
        case zel::ui::TPictureFormat::None: throw std::runtime_error("Gli appunti non contengono un'immagine");
        default: throw std::runtime_error("Formato dell'immagine negli appunti non supportato");
    }
}

}  // namespace zelvora
