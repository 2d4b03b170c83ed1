// Zelvora's main program. The wiring lives in Programma.cpp, where the tests run it too.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/core/U_GlobaliZel.h"
#include "app/main/windows/Programma.h"

int main(int argc, char** argv) {
    // An installed program's first start for this user lays out the user's own
    // settings folder; a folder named by ZELVORA_DIR is the caller's to prepare.
    if (!std::getenv("ZELVORA_DIR")) {
        try {
            if (zelvora::PreparaPrimoAvvio(zelvora::CartellaProgramma()))
                std::cerr << "zelvora: cartella dei dati preparata in " << zelvora::CartellaProgramma() << '\n';
        } catch (const std::exception& e) {
            std::cerr << "zelvora: impossibile preparare la cartella dei dati " << zelvora::CartellaProgramma() << ": "
                      << e.what() << '\n';
        }
    }
    return zelvora::EseguiProgramma(argc, argv, zelvora::OpzioniDaRigaDiComando(argc, argv));
}
