#pragma once
// How a rule speaks to the user when its caller passed no callback of its own:
// one port the windows target fills with the program's message boxes at start.
// Without it (a program or test with no windows) a message goes to standard
// error and a question is answered no, so nothing is done unasked.
#include <functional>
#include <string>

namespace zelvora {

struct TAvvisiUtente {
    std::function<void(const std::string& testo)> Messaggio;
    std::function<bool(const std::string& titolo, const std::string& testo)> Conferma;
};

void ImpostaAvvisiUtente(TAvvisiUtente avvisi);
void MostraMessaggio(const std::string& testo);
bool ChiediConferma(const std::string& titolo, const std::string& testo);

}  // namespace zelvora
