/*
 * Reduces typed bank codes to digits and checks the length of a BIC, not its structure.
 */
#include "app/records/U_RegoleSchede.h"

#include "platform/core/Text.h"

namespace zelvora {

std::string SoloCifre(std::string_view testo, std::size_t massimo) {
    std::string r;
    for (char c : testo)
        if (c >= '0' && c <= '9' && r.size() < massimo) r += c;
    return r;
}

bool BicValido(std::string_view bic) {
    // Trimmed first, so blanks alone count as empty and pass.
    const std::string b = zel::Trim(bic);
    return b.empty() || b.size() >= 8;
}

}  // namespace zelvora
