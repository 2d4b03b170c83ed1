#pragma once
// The data an electronic invoice needs that the user enters elsewhere (company
// identity, document-type code, carrier VAT number, payment code): what is
// missing for one saved sales document, one message per gap.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// The company record's fields the check reads.
struct TAziendaControlliPA {
    std::string COD_FISC, CAP, REANumero, REAUfficio;
};

struct TDatiControlliPA {
    TAziendaControlliPA Azienda;
    std::string COD_TD, VETTORE_RAG, VETTORE_PIVA, COD_MP;
};

// The messages, in the order the user should fix them; empty when nothing is missing.
std::vector<std::string> ControlliPA(const TDatiControlliPA& d);

// The document's part of the data: its name's document-type code, its carrier
// (through STP_DOCMAST) and the payment code of its payment term.
TDatiControlliPA DatiControlliPA(TSQLConnection& Dati, int ID_DOC, TAziendaControlliPA azienda);

}  // namespace zelvora
