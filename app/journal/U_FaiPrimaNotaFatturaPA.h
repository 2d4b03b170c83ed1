#pragma once
// Whether a saved document must become a FatturaPA electronic invoice, and the
// call of the builder when it must: with business-to-business invoicing on, the
// invoice-like types always and a quote for a public office (CUP or CIG on its
// destination, or a six-character office code as the document goes to); a deferred
// invoice also when one of its delivery notes went to such an office.
#include <functional>
#include <string>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// The recipient code a document goes to (trimmed): the one it carries, copied from
// its destination and typed over in the editor; a document that carries none
// (saved before destinations were copied onto documents) goes to its destination's.
std::string CodiceDestinatarioDocumento(const std::string& delDocumento, const std::string& dellaDestinazione);

// The rule for a document that is not a deferred invoice; codes as stored (trimmed here).
bool FatturaPADovuta(int ID_TIPODOC, bool b2b, const std::string& CUP, const std::string& CIG,
                     const std::string& CODICE_UNIVOCO_UFFICIO);
// The rule for document ID_DOC, read in `tr`.
bool FatturaPADovuta(zel::db::Transaction& tr, int ID_DOC, bool b2b);

// Has `costruisci` build the document's invoice file when it is due; true when it
// was built. The builder's errors reach the caller.
bool FatturaElettronica(const TAmbienteRecord& amb, int ID_DOC, bool b2b, const std::function<void(int ID_DOC)>& costruisci);

}  // namespace zelvora
