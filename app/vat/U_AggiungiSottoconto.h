#pragma once
// A six-character sub-account added to the chart of accounts for the assets.
#include <string>

namespace zel::db {
class Transaction;
}

namespace zelvora {

// Why the account cannot be added (the user's message), "" when it can; the
// code and description are taken trimmed.
std::string VerificaNuovoSottoconto(zel::db::Transaction& tr, const std::string& cco, const std::string& des);
// Adds it, offered to the assets; the database derives the rest of the row.
void InserisciSottoconto(zel::db::Transaction& tr, const std::string& cco, const std::string& des);
// The suggestion for a new code: the first four characters of `codice`.
std::string SuggerimentoSottoconto(const std::string& codice);

}  // namespace zelvora
