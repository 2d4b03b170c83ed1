#pragma once
// Small input rules of the bank card: bank and branch codes, the BIC.
#include <string>
#include <string_view>

namespace zelvora {

// The digits of `testo`, at most `massimo` of them (ABI and CAB accept nothing else).
std::string SoloCifre(std::string_view testo, std::size_t massimo);

// A BIC (Swift) is empty or at least 8 characters.
bool BicValido(std::string_view bic);

}  // namespace zelvora
