#pragma once
// What the shared routines of the utility object need from the program around
// them: the warning box and the one-button message dialog. The routines hold no
// state; the program passes its own dialogs, tests pass recorders.
#include <functional>
#include <iostream>
#include <string>

namespace zelvora {

// The warning box (one text).
using CAvviso = std::function<void(const std::string& testo)>;
// The message dialog with one centred "OK" button (caption, text).
using CMessaggio = std::function<void(const std::string& titolo, const std::string& testo)>;

// One entry of a pick list (image combo box): description and value.
struct TVoce {
    std::string Descrizione;
    int Valore = 0;
    friend bool operator==(const TVoce&, const TVoce&) = default;
};

inline constexpr const char* CRLF = "\r\n";

// A routine that must report never stays silent: without a warning box the text
// goes to the standard error stream.
inline void Avvisa(const CAvviso& avviso, const std::string& testo) {
    if (avviso)
        avviso(testo);
    else
        std::cerr << testo << '\n';
}

inline void Messaggio(const CMessaggio& messaggio, const std::string& titolo, const std::string& testo) {
    if (messaggio)
        messaggio(titolo, testo);
    else
        std::cerr << titolo << ": " << testo << '\n';
}

}  // namespace zelvora
