#pragma once
// What the document editor needs from programs and services outside this
// subsystem: the report host that prints a document to PDF, and the per-user
// service that queues an e-invoice for the SdI. Either may be missing from the
// program; then the editor says so and never reports a print or a sending that
// did not happen.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

class IStampaDocumento {
public:
    virtual ~IStampaDocumento() = default;
    // Shows the saved document in the preview; `stampa`: opened to print, with the
    // printer and copies of its name offered. Raises on failure (a missing template
    // says "Il report selezionato non esiste !").
    virtual void Anteprima(int ID_DOC, bool stampa) = 0;
    // The templates a document of this type may print with, sorted (none known: empty).
    virtual std::vector<std::string> ReportDisponibili(int ID_TIPODOC) { (void)ID_TIPODOC; return {}; }
    // Prints the saved document with its name's template on its name's printer and
    // copies, with no preview; returns what was done ("Inviato alla stampante …").
    virtual std::string Stampa(int ID_DOC) {
        (void)ID_DOC;
        throw std::runtime_error("il motore dei report non è presente in questo programma");
    }
    // The same two with another template of the document type's folder (one of its
    // name's additional reports) in place of its name's.
    virtual void AnteprimaReport(int ID_DOC, const std::string& REPORT) {
        (void)ID_DOC;
        (void)REPORT;
        throw std::runtime_error("il motore dei report non è presente in questo programma");
    }
    virtual std::string StampaReport(int ID_DOC, const std::string& REPORT) {
        (void)ID_DOC;
        (void)REPORT;
        throw std::runtime_error("il motore dei report non è presente in questo programma");
    }
    // Opens in the designer the template a document of this type with this name's
    // template prints with (ID_DOC, 0 for none yet, given to it).
    virtual void Modifica(int ID_TIPODOC, const std::string& REPORT, int ID_DOC) {
        (void)ID_TIPODOC;
        (void)REPORT;
        (void)ID_DOC;
        throw std::runtime_error("il motore dei report non è presente in questo programma");
    }
    // Exports the saved document to `pdf` with its name's e-mail template (none
    // set or missing: the print template) and returns the path; raises on failure.
    virtual std::string StampaPdfMail(int ID_DOC, const std::string& pdf) {
        (void)ID_DOC;
        (void)pdf;
        throw std::runtime_error("il motore dei report non è presente in questo programma");
    }
};
using IStampaDocumentoPtr = std::shared_ptr<IStampaDocumento>;

// The request that queues an invoice file on the user service.
struct TRichiestaInvioSdi {
    std::string Metodo = "POST";
    std::string Risorsa = "/sdi/invia";
    std::vector<std::pair<std::string, std::string>> Parametri;  // az, fattura-id, override-subject, override-body
    std::string ContentType;                                     // "text/xml" or "application/pkcs7-mime"
    std::string ContentName;                                     // fattura-id + ".xml" / ".xml.p7m"
    std::string File;                                            // the file whose bytes are the content
};

// The company number of its folder ("Az12\" -> "12"): characters 3 and 4.
std::string NumeroAzienda(const std::string& cartellaAzienda);
TRichiestaInvioSdi RichiestaInvioSdi(const std::string& cartellaAzienda, const std::string& file, int NUMDOC,
                                     bool firmato);

class IInvioSdi {
public:
    virtual ~IInvioSdi() = default;
    // Queues the request; raises unless the service accepted it (status 2xx).
    virtual void Invia(const TRichiestaInvioSdi& r) = 0;
};
using IInvioSdiPtr = std::shared_ptr<IInvioSdi>;

// The invoice file of a saved document (path); raises on failure.
class ICostruttoreFattura {
public:
    virtual ~ICostruttoreFattura() = default;
    virtual std::string Costruisci(int ID_DOC) = 0;
    // The same with files to attach; a builder that cannot attach refuses them.
    virtual std::string Costruisci(int ID_DOC, const std::vector<std::string>& allegati) {
        if (!allegati.empty()) throw std::runtime_error("questo generatore non allega file alla fattura elettronica");
        return Costruisci(ID_DOC);
    }
};
using ICostruttoreFatturaPtr = std::shared_ptr<ICostruttoreFattura>;

struct TEsitoOperazione {
    bool Fatto = false;
    std::string Messaggio;
};

// Opens the preview (to print when `stampa`) through the report host, or says why
// it cannot: an unsaved document, no report host, a template or fill error.
TEsitoOperazione AnteprimaDocumento(const IStampaDocumentoPtr& host, int ID_DOC, bool stampa);
// Prints the saved document with no preview; the message says what was done or why not.
TEsitoOperazione StampaDocumento(const IStampaDocumentoPtr& host, int ID_DOC);
// The same two with one of its name's additional reports (REPORT, a file name).
TEsitoOperazione AnteprimaReportDocumento(const IStampaDocumentoPtr& host, int ID_DOC, const std::string& REPORT);
TEsitoOperazione StampaReportDocumento(const IStampaDocumentoPtr& host, int ID_DOC, const std::string& REPORT);

// Whether "Invia" hands the document to the SdI (true) or mails it: quotes only to
// the two offices that take them electronically, invoices and credit notes while
// B2B e-invoicing is on; anything else goes by e-mail.
bool InvioElettronico(int ID_TIPODOC, const std::string& codiceDestinatario, bool b2bAttivo);

// Sends the saved document's e-invoice: builds the file, queues it and only
// then records the file name with state 7 and the sent mark; a refusal records
// state 10 and the error. A missing builder or service is said plainly.
// How the file leaves: through the user service, generated only (another channel
// sends it: state 0) or for the health-card system (recorded, nothing sent).
enum class TCanaleInvio { Sdi, AltroCanale, TesseraSanitaria };
struct TOpzioniInvio {
    std::vector<std::string> Allegati;  // files dropped on the question
    TCanaleInvio Canale = TCanaleInvio::Sdi;
    std::string CartellaInvio;          // the outgoing files ("OUT/"), where state -1 finds its file
    std::string ProgrammaFirma;         // the signing program, for a public administration's file
    // The company has a receiving certified mailbox; without one the file is made and
    // kept at -1 ("FE Importata, da inviare"), nothing is sent.
    bool CasellaRicezione = true;
};

// Why a file dropped on the sending question cannot go with the e-invoice, or
// empty when it can: a name (without folder) of 61 characters or more, or more
// than 4,000,000 bytes.
std::string MotivoRifiutoAllegato(const std::string& file);
// The question once files were dropped on it: what it asks (`caption`, the sending
// question or "Aggiunta allegati a fattura elettronica") and the first 30 characters
// of each file's name, one a line.
std::string TestoConAllegati(const std::string& caption, const std::vector<std::string>& files);

// Signs `file` with the signing program (a child given "sign.input" and
// "sign.output" in its environment, waited for) and returns file + ".p7m".
// Raises when the file is missing, the program cannot start or ends with an error.
std::string FirmaFile(const std::string& file, const std::string& programma);
TEsitoOperazione InviaDocumentoSdi(const TAmbienteRecord& amb, const ICostruttoreFatturaPtr& costruttore,
                                   const IInvioSdiPtr& servizio, const std::string& cartellaAzienda, int ID_DOC,
                                   int NUMDOC, const std::string& codiceDestinatario, const TOpzioniInvio& opz = {});


// Sends a recorded self-invoice (row `ID_SDIAUTO` of SDIAUTO, number `NDOC`, file
// `NOMEFILESDI` in `cartellaInvio`), always unsigned. A missing file stops it with
// nothing stored; otherwise the row goes to 7 before the request and to 10 when the
// service refuses it, so that it can be sent again.
TEsitoOperazione InviaAutofatturaSdi(const TAmbienteRecord& amb, const IInvioSdiPtr& servizio,
                                     const std::string& cartellaAzienda, const std::string& cartellaInvio,
                                     int ID_SDIAUTO, const std::string& NDOC, const std::string& NOMEFILESDI);

}  // namespace zelvora

namespace zelvora {

// Sends a request with the file's bytes as its body (content type, content name).
using CInviaConContenuto = std::function<void(const std::string& metodo, const std::string& risorsa,
                                              const std::vector<std::pair<std::string, std::string>>& parametri,
                                              const std::string& contentType, const std::string& contentName,
                                              const std::string& dati)>;
// The sending over a transport: reads the file (missing or empty: an error, nothing sent).
IInvioSdiPtr InvioSdiTramite(CInviaConContenuto invia);

}  // namespace zelvora
