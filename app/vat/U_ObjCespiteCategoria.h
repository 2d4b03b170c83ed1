#pragma once
// TdbCespiteCategoria: one asset category (CATCESPITI) by its code. A code
// without a row leaves zero rates and empty accounts; a database error reaches
// the caller.
#include <string>

#include "platform/core/Currency.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TdbCespiteCategoria {
public:
    TdbCespiteCategoria(zel::db::Transaction& tr, const std::string& ID);

    int FID_CAT = 0;
    zel::Currency FALIQORDINARIA, FALIQACCELERATA;
    std::string FCCO_CONTOCESPITE, FCCO_CONTOAMMORTAMENTO, FCCO_CONTOFONDOAMM, FCCO_CONTOAMMANTICIPATO,
        FCCO_CONTOFONDOAMMANT, FCCO_CATEGORIA, FCCO_PLUS, FCCO_MINUS;
};

}  // namespace zelvora
