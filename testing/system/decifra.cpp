// Reads the company record's enciphered rows (one per line, as stored) from the
// standard input and writes them deciphered, one per line, with the keys of the
// given Zelvora.ini: what the program itself would read back.
#include <iostream>
#include <string>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/ini/IniFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uso: zel_system_decifra <Zelvora.ini>\n";
        return 2;
    }
    const auto chiavi = zelvora::TChiaviCifratura::Leggi(zel::ini::TIniFile(argv[1]));
    std::string riga;
    while (std::getline(std::cin, riga)) std::cout << zelvora::DecifraTesto(riga, chiavi.Azienda) << '\n';
    return 0;
}
