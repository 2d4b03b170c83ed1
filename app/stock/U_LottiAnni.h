#pragma once
// Batches of the year before against those of the open year: the same key
// should describe the same batch in both databases.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}  // namespace zel::db

namespace zelvora {

struct TDescrizioneLotto {
    int ID_LOTTO = 0;
    std::string NSERIE, LOTTO, ALTRO;
    std::optional<zel::TDateTime> DATA;
};

// One key used by movements in both years whose descriptors differ.
struct TConfrontoLotto {
    int ID = 0;
    TDescrizioneLotto A1, A0;  // year before, open year
    bool D_NSERIE = false, D_LOTTO = false, D_ALTRO = false, D_DATA = false;
};

// Batches present in one year only, or alike in both, are not listed.
std::vector<TConfrontoLotto> ConfrontaLotti(zel::db::Transaction& precedente, zel::db::Transaction& aperto);

// The descriptors of batch `ID_LOTTO` of `da` written on the same key of `a`.
void CopiaDescrizioniLotto(zel::db::Transaction& da, zel::db::Transaction& a, int ID_LOTTO);

// The movement sources of an open-year row moved to another batch.
struct TMovimentoLotto {
    int ID_DOCDET = 0, ID_PRO_SCA = 0, ID_PRO_CA = 0, ID_CARICO_DET = 0;
};

// Inserts batch `nuovo` with the descriptors `d` and points the marked
// movements at it. Each failing statement gives its text; the others go on.
std::vector<std::string> SpostaInNuovoLotto(zel::db::Transaction& aperto, int nuovo, const TDescrizioneLotto& d,
                                            const std::vector<TMovimentoLotto>& segnati);

}  // namespace zelvora
