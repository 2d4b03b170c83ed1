#include "app/pos/U_SafeMoney.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace zelvora {

namespace {

// Written whole under a temporary name, then renamed: the machine never reads half a request.
void Scrivi(const std::string& cartella, const char* nome, const std::string& riga) {
    const fs::path f = fs::path(cartella) / nome;
    const fs::path tmp = fs::path(cartella) / (std::string(".") + nome + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << riga << "\r\n";
        if (!out.flush()) throw std::runtime_error("Impossibile scrivere " + f.string());
    }
    std::error_code ec;
    fs::rename(tmp, f, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw std::runtime_error("Impossibile scrivere " + f.string());
    }
}

void Elimina(const std::string& cartella) {
    for (const char* n : {"tobepaid.txt", "paid.txt", "void.txt"}) {
        std::error_code ec;
        // A name left as a folder goes too; what cannot be removed stays.
        fs::remove(fs::path(cartella) / n, ec);
    }
}

}  // namespace

std::string ImportoSafeMoney(zel::Currency totale) {
    // Whole cents, halves away from zero.
    const std::int64_t raw = totale.Raw();
    const std::int64_t cent = (raw >= 0 ? raw + 50 : raw - 50) / 100;
    std::string s = std::to_string(cent);
    if (cent >= 0 && s.size() < 9) s.insert(0, 9 - s.size(), '0');
    return s;
}

bool SafeMoneyAttiva(const std::string& cartella) {
    std::error_code ec;
    return !cartella.empty() && fs::is_directory(cartella, ec);
}

bool PagatoSafeMoney(const std::string& cartella) {
    std::error_code ec;
    return fs::exists(fs::path(cartella) / "paid.txt", ec);
}

void RitiraRichiestaSafeMoney(const std::string& cartella) { Scrivi(cartella, "void.txt", "000000000"); }

bool PagamentoSafeMoney(const std::string& cartella, int tipo, zel::Currency totale,
                        const std::function<bool()>& attendi) {
    if (!SafeMoneyAttiva(cartella) || totale < zel::Currency()) return true;
    Elimina(cartella);
    if (tipo != 1) {
        RitiraRichiestaSafeMoney(cartella);
        return true;
    }
    Scrivi(cartella, "tobepaid.txt", ImportoSafeMoney(totale));
    // Paid while the cashier was giving up still counts as paid: the money is in the machine.
    if ((attendi && attendi()) || PagatoSafeMoney(cartella)) return true;
    RitiraRichiestaSafeMoney(cartella);
    return false;
}

void AnnullaSafeMoney(const std::string& cartella) {
    if (SafeMoneyAttiva(cartella)) RitiraRichiestaSafeMoney(cartella);
}

}  // namespace zelvora
