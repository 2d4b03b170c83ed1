// Zelvora's main program. The wiring lives in Programma.cpp, where the tests run it too.
#include "app/main/windows/Programma.h"

int main(int argc, char** argv) {
    return zelvora::EseguiProgramma(argc, argv, zelvora::OpzioniDaRigaDiComando(argc, argv));
}
