#pragma once
// Agents' commissions stored on the documents: the recomputation of every row's
// percentage and amount and of the unpaid invoicing documents' totals, the check
// of rows and totals that disagree, and their correction. Each operation runs in
// one transaction: a failure leaves the documents as they were.
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

// A row's commission: taxable × percentage / 100, to cents (halves away from zero).
zel::Currency ProvvigioneRiga(zel::Currency imponibile, zel::Currency percentuale);

struct TRigaProvvErrata {
    int ID_DOCDET = 0;
    std::string Documento, Articolo;
    zel::Currency Imponibile, Percentuale, Prov, ProvCalc;
};
struct TTotaleProvvErrato {
    int ID_DOC = 0;
    std::string Documento;
    zel::Currency TotProv, CalcProv;
};

// "Sistema Provvigioni": rows with an item take the price list's or the item's
// percentage when they have none, their amount and FIX; the unpaid invoicing
// documents take the sum of their rows (negated for a credit note).
void SistemaProvvigioni(TSQLConnection& Dati);

std::vector<TRigaProvvErrata> RigheProvvErrate(TSQLConnection& Dati);
std::vector<TTotaleProvvErrato> TotaliProvvErrati(TSQLConnection& Dati);
void CorreggiRigheProvv(TSQLConnection& Dati, const std::vector<TRigaProvvErrata>& righe);
void CorreggiTotaliProvv(TSQLConnection& Dati, const std::vector<TTotaleProvvErrato>& totali);

// The commission list: the invoicing documents (kinds 2, 3, 4, 5, 9, 10) dated in a
// period that have an agent, a customer and a document name, by agent and date.
struct TDocumentoProvv {
    int ID_DOC = 0, ID_TIPODOC = 0, PAGATO = 0;
    std::string Agente, Cliente, Documento;  // Documento: name, number and suffix, date
    zel::Currency Base, PROVV, TOTPROV;      // Base: goods less discount
};
std::vector<TDocumentoProvv> DocumentiProvvigioni(TSQLConnection& Dati, zel::TDateTime da, zel::TDateTime a);
// The rows of a document (of a deferred invoice, kind 10: the rows it invoiced).
struct TRigaDocumentoProvv {
    int ID_DOCDET = 0, FIX = 0;
    std::string Articolo;  // the item, or the text of a free row
    zel::Currency Imponibile, Percentuale, Prov;
};
std::vector<TRigaDocumentoProvv> RigheDocumentoProvv(TSQLConnection& Dati, int idDoc, int tipoDoc);
// A document's own percentage and paid flag; its total becomes percentage × base
// / 100. One transaction; the total as stored.
zel::Currency ImpostaProvvigioneDocumento(TSQLConnection& Dati, int idDoc, zel::Currency provv, int pagato);
// The chart's figures: the commission total of each agent over the same documents.
struct TTotaleAgente {
    std::string Agente;
    zel::Currency TOTPROV;
};
std::vector<TTotaleAgente> TotaliAgenti(TSQLConnection& Dati, zel::TDateTime da, zel::TDateTime a);

// An agent's own commission on an item (AGENTI_PROVV).
struct TProvvArticolo {
    int ID_AGENTI_PROVV = 0, ID_AAA = 0;
    std::string CODA, CODN, DES;
    zel::Currency PROVV;
};
std::vector<TProvvArticolo> ProvvigioniArticoli(TSQLConnection& Dati, int idAge);
// Every live item the agent's list lacks, or every item sold in the agent's
// documents; an item already listed is left as it is. One transaction; the
// number of rows added.
int AggiungiTuttiArticoliAgente(TSQLConnection& Dati, int idAge);
int AggiungiArticoliVendutiAgente(TSQLConnection& Dati, int idAge);
// Inserts (ID_AGENTI_PROVV 0: a key of its own) or updates a row of the agent's
// list; a row without an item, or with an item the list holds in another row, is
// refused. The row's key.
int SalvaProvvigioneArticolo(TSQLConnection& Dati, int idAge, TProvvArticolo r);
void CancellaProvvigioneArticolo(TSQLConnection& Dati, int idAgentiProvv);
void CancellaTuttiArticoliAgente(TSQLConnection& Dati, int idAge);

// The agent network (AGENTI_RETE): nodes in tree order (parents before their
// children, `Livello` the depth; PADRE -1 for a root).
struct TNodoRete {
    int ID = 0, PADRE = -1, ID_AGE = 0, Livello = 0;
    std::string AGENTE;
    zel::Currency PROVV;
};
std::vector<TNodoRete> ReteAgenti(TSQLConnection& Dati);
// Inserts (ID 0, a key from ID_AGENTI_RETE) or updates a node; its key.
int SalvaNodoRete(TSQLConnection& Dati, TNodoRete n);
// Deletes a node and the nodes under it, in one transaction.
void CancellaNodoRete(TSQLConnection& Dati, int id);

}  // namespace zelvora
