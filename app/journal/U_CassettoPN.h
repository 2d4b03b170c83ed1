#pragma once
// The rules behind the journal's preferences: the protocol counters of the purchase registers, the list of
// simplified-accounting regimes and the two maintenance actions.
#include <string>
#include <vector>

#include "app/journal/U_RicercaPrimaNota.h"

namespace zelvora {

struct TContatoreRegistro {
    int ID_REG = 0;
    std::string REGISTRO;
    int NPROT = 0;
};
// The purchase registers (TIPO 1) with their protocol counters, by key.
std::vector<TContatoreRegistro> ContatoriRegistriAcquisto(const TAmbienteRecord& amb);
void ScriviContatoreRegistro(const TAmbienteRecord& amb, int idReg, int nprot);

// The simplified-accounting regimes (ID_CS, REGIME) by key.
std::vector<TVoceLista> RegimiContabilitaSemplificata(const TAmbienteRecord& amb);

// In one transaction: the ledger accounts of customers and suppliers take the
// subject's name where it differs; the VAT lines of entries with neither subject
// nor register go.
void ManutenzionePrimaNota(const TAmbienteRecord& amb);
// Entries of causals that ask for no protocol number lose theirs, except printed
// or locked ones, whose registration numbers are returned.
std::vector<int> EliminaProtocolliNonRichiesti(const TAmbienteRecord& amb);

// What a repair tells of the printed or locked entries it left as they were; empty
// when there are none.
std::string AvvisoScrittureSaltate(const std::vector<int>& nreg);

}  // namespace zelvora
