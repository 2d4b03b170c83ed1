#pragma once
// Batch print and e-mail of sales documents (rules of the window "Stampa/invia
// documenti"): the selection of one document type by customer, numbers and dates,
// the joined preview or print, and the e-mail of each ticked document as its own PDF.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/U_MyMail.h"
#include "app/reports/U_RepView.h"
#include "platform/db/Dataset.h"

namespace zelvora {

struct TFiltroStampaDocumenti {
    int ID_NOMEDOC = 0;   // document type; 0 = none chosen
    int ID_CLI = 0;       // 0 = every customer
    std::optional<int> Da, A;                          // number range (both or none)
    bool FiltroDate = true;
    std::optional<zel::TDateTime> DaData, AData;      // date range (both or none)
};

class TStampaDocumenti {
public:
    struct Porte {
        CAvviso Avviso;                                       // warning box
        CAvviso Messaggio;                                    // plain message box
        std::function<bool(const std::string&)> Domanda;      // "OK"/"Annulla"
        CAvviso Debug;                                        // the debug window
    };

    TStampaDocumenti(TAmbienteDati amb, TRepView& host, Porte porte);

    // The document types present in DOCMAST, by upper-cased name.
    std::vector<std::pair<int, std::string>> TipiDocumento();

    // The working table: ID_DOC ID_NOMEDOC NOMEDOC NUMDOC DATDOC RAG STAMPA ID_CLI EMAIL_DES
    // REPORT REPORT_MAIL INVIATO SPEDITO; every row ticked.
    void Aggiorna(const TFiltroStampaDocumenti& filtro);
    zel::db::Dataset& DocStampa() { return doc_; }

    // Every row's STAMPA := stato.
    void Spunta(bool stato);
    // The ticked documents' keys, in the list's order.
    std::vector<int> Spuntati();
    // Empty recipients get the customer's first address (preferred first).
    void MailPredefinita();
    // Every row's recipient := the address, when it is not empty.
    void UnicoDestinatario(const std::string& indirizzo);

    // The ticked documents joined into one report (a document that cannot be prepared
    // goes to the debug window and is left out); empty when the template check fails.
    std::optional<zel::report::PreparedReport> Unisci(const TFiltroStampaDocumenti& filtro);
    // Mails each ticked document as "<type> <number>.PDF" through the account
    // (0 = the first); true when every ticked document with an address was sent.
    bool InviaEmail(const TFiltroStampaDocumenti& filtro, int account, const TOpzioniMail& opzioni,
                    const std::string& scambioDir, bool chiediSenzaIndirizzo = true);

private:
    bool ControllaTemplate(const TFiltroStampaDocumenti& filtro, std::string& report, std::string& reportMail);

    TAmbienteDati amb_;
    TRepView& host_;
    Porte porte_;
    zel::db::Dataset doc_;
};

}  // namespace zelvora
