#pragma once
// The editor's printing over the program's report host: the template by the one
// rule of app/reports/U_ModelliDocumento.h (the name's template, else the one
// shipped for the document's type), previewed with the name's printer and copies.
#include <functional>
#include <string>
#include <vector>

#include "app/documents/U_StampaInvio.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class TRepView;

// What a document name prints with: its template, printer and copies.
struct TSceltaReport {
    int ID_NOMEDOC = 0;
    std::string NOMEDOC, REPORT, REPORT_MAIL;
    int STAMPANTE = 0, NCOPIE = 0;
};
TSceltaReport LeggiSceltaReport(const TAmbienteRecord& amb, int ID_NOMEDOC);
void SalvaSceltaReport(const TAmbienteRecord& amb, const TSceltaReport& s);
// A name's print template chosen: written at once; its e-mail template follows
// while the two were the same.
void ScegliReportNome(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT);
// A name's e-mail template chosen: written at once (empty: the print template).
void ScegliReportMailNome(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT_MAIL);

// A name's additional report (table REPORT): a template of the type's folder,
// printed after the document by a direct print when STAMPA is 1.
struct TReportAggiuntivo {
    int ID_REPORT = 0;
    std::string REPORT;
    int STAMPA = 0;
};
// In the order they were added.
std::vector<TReportAggiuntivo> LeggiReportAggiuntivi(const TAmbienteRecord& amb, int ID_NOMEDOC);
// Added not to be printed with the document; returns its key.
int AggiungiReportAggiuntivo(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& REPORT);
void ImpostaStampaReportAggiuntivo(const TAmbienteRecord& amb, int ID_REPORT, bool stampa);
void CancellaReportAggiuntivo(const TAmbienteRecord& amb, int ID_REPORT);

// The print queue of a name's printer index into the system's queues (the
// default one first); an index out of the list: the default queue ("").
std::string CodaStampante(int STAMPANTE, const std::vector<std::string>& code);

// host: the report host of the program (null: none).
IStampaDocumentoPtr StampaDocumentoReport(TAmbienteRecord amb, std::function<TRepView*()> host);

}  // namespace zelvora
