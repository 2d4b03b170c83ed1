#pragma once
// What the till windows' tests give the till as the program does: the documents'
// environment on the test's connection (warnings kept, questions answered yes, the
// real clock), then the document and till windows registered.
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_Documento.h"
#include "app/pos/windows/U_RegCassa.h"
#include "platform/core/DateTime.h"

namespace zelvora::test {

inline void AmbienteCassa(TAmbienteDocumenti& a, TSQLConnection& dati, std::vector<std::string>& avvisi) {
    a.Documento.Rec.Dati = &dati;
    a.Documento.Rec.Avviso = [&avvisi](const std::string& t) { avvisi.push_back(t); };
    a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
    a.Documento.Attenzione = a.Documento.Rec.Avviso;
    a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
    a.Oggi = [] { return zel::Now(); };
    ImpostaAmbienteDocumenti(a);
    RegistraFinestreDocumenti();
    RegistraFinestreCassa();
}

}  // namespace zelvora::test
