/*
 * Turns the settings' company list into selectable rows and makes the chosen one current.
 * FormCreate loads the rows and then arms ChiusuraFinestra; ScegliAzienda disarms it before
 * checking the row, and FormClose calls the termination callback only while it is armed. A row's
 * position, counted from 1, names its company folder both in the availability check and in the
 * choice.
 */
#include "app/core/S_ScegliAz.h"

#include <filesystem>

#include "app/core/U_GlobaliZel.h"

namespace zelvora {

namespace {

// At most n bytes, never cutting a UTF-8 character in two.
std::string Taglia(const std::string& s, std::size_t n) {
    // Below this point s[n] exists, so the loop may look at the first byte left out.
    if (s.size() <= n)
        return s;
    // A continuation byte at s[n] means the cut falls inside a character. With n = 80 and a
    // two-byte letter at bytes 79 and 80, n drops to 79 and the letter goes whole.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

}  // namespace

TFScegliAz::TFScegliAz(TVarGlob& g, CAvviso Messaggio, std::function<void()> Termina,
                       std::function<void(const std::string&)> Caption)
    : g_(g), messaggio_(std::move(Messaggio)), termina_(std::move(Termina)), caption_(std::move(Caption)) {}

void TFScegliAz::FormCreate() {
    CaricaAziende();
    ChiusuraFinestra = true;
}

void TFScegliAz::CaricaAziende() {
    righe_.clear();
    const auto lista = g_.ListaAz();
    const bool locale = g_.TipoLan() == pcSingolo || g_.TipoLan() == pcServer;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const std::string& riga = lista[i];
        const auto uguale = riga.find('=');
        TRigaAzienda r;
        // Only the first '=' splits the line: "1=Alfa=Beta" gives "Alfa=Beta".
        r.Nome = Taglia(uguale == std::string::npos ? riga : riga.substr(uguale + 1), 80);
        if (locale) {
            r.Disponibile = true;
        } else {
            // the company of row i is company i + 1, whatever number its line carries
            try {
                std::error_code ec;
                r.Disponibile = std::filesystem::exists(
                    g_.DirSrv() + "Az" + std::to_string(i + 1) + "Res/Data.ini", ec);
            } catch (const std::exception&) {
                r.Disponibile = false;  // no server share to look at
            }
        }
        righe_.push_back(std::move(r));
    }
}

bool TFScegliAz::ScegliAzienda(int riga) {
    ChiusuraFinestra = false;
    if (righe_.empty())
        return false;
    if (riga < 0 || riga >= static_cast<int>(righe_.size()))
        riga = 0;
    const TRigaAzienda& r = righe_[static_cast<std::size_t>(riga)];
    if (!r.Disponibile) {
        Avvisa(messaggio_, "Azienda: " + r.Nome + " non disponibile da questa postazione");
        return false;
    }
    // Row 0 selects "Az1/".
    g_.SetAzienda("Az" + std::to_string(riga + 1) + "/");
    g_.SetnomeAzCorrente(r.Nome);
    if (caption_)
        caption_("Zelvora - " + r.Nome);
    return true;
}

void TFScegliAz::FormClose() {
    if (ChiusuraFinestra && termina_)
        termina_();
}

}  // namespace zelvora
