#pragma once
// The start-up state of the program's modules, established in their fixed order
// by TInizializzazione before the start-up sequence rather than on first use.
namespace zelvora {

// Registers the modules' initialisations; call before TInizializzazione.
void RegistraModuliProgramma();

}  // namespace zelvora
