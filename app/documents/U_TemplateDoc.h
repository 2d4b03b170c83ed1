#pragma once
// Document templates: a named list of rows (items, or free text with "<TAG>"
// placeholders) inserted into a sales document. Customer tags (shared by every
// template) take a column of the chosen customer's record or extra data; template
// tags take a value typed for that use. Each write is one unit of work.
//
// Customer-tag columns come from data: each is checked against the database
// catalogue and quoted; the customer's key is a parameter.
#include <optional>
#include <string>
#include <vector>

#include "app/documents/U_Documento.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"

namespace zelvora {

struct TModelloDoc {
    int ID_TMPL_DOC = 0;
    std::string TMPL_DOC, NOTE;
};

struct TRigaModello {
    int ID_TMPL_DOC_DET = 0, ID_TMPL_DOC = 0;
    int ID_AAA = -1;     // -1: a free row
    std::string RL;      // the free text, with placeholders
    std::string DES;     // the item's description (item rows)
    zel::Currency QTA;
    zel::Currency PREZZO;
    int ORD = 0;
    std::string CCO;
    bool Libera() const { return ID_AAA < 1; }
};

struct TTagModello {
    int ID_TMPL_DOC_TAG = 0, ID_TMPL_DOC = 0;
    std::string TAG, VALORE;
};

struct TTagCliente {
    int ID_TMPL_CCC_TAG = 0;
    std::string TABELLA;  // "CCC" (the customer record) or "CCC_AGG" (its extra data)
    std::string ALIAS_TABELLA, CAMPO, TAG;
    std::string VALORE;   // the chosen customer's value (working data only)
};

// ---- storage
std::vector<TModelloDoc> Modelli(TSQLConnection& Dati);
// Inserts (key 0: a new one from ID_TMPL_DOC) or updates; the key.
int SalvaModello(TSQLConnection& Dati, TModelloDoc& m);
// The template with its rows and tags.
void CancellaModello(TSQLConnection& Dati, int ID_TMPL_DOC);
// In ORD order, with the items' descriptions.
std::vector<TRigaModello> RigheModello(TSQLConnection& Dati, int ID_TMPL_DOC);
// A new row (key 0) takes ORD = rows + 1 unless it has one; the key.
int SalvaRigaModello(TSQLConnection& Dati, TRigaModello& r);
void CancellaRigaModello(TSQLConnection& Dati, int ID_TMPL_DOC_DET);
std::vector<TTagModello> TagModello(TSQLConnection& Dati, int ID_TMPL_DOC);
int SalvaTagModello(TSQLConnection& Dati, TTagModello& t);
void CancellaTagModello(TSQLConnection& Dati, int ID_TMPL_DOC_TAG);
// Every customer tag, values empty.
std::vector<TTagCliente> TagClienti(TSQLConnection& Dati);

// ---- use
// Every "<" + tag + ">" of the text replaced by the value, letters compared without
// regard to case.
std::string SostituisciTag(const std::string& testo, const std::string& tag, const std::string& valore);
// The free text once the customer tags and then the template tags replaced its
// placeholders (so a customer tag wins over a template tag of the same name).
std::string TestoElaborato(const std::string& RL, const std::vector<TTagCliente>& cliente,
                           const std::vector<TTagModello>& modello);
// The customer's values into the tags of each table (CCC, CCC_AGG by ID_CLI). A
// table whose query fails, or names a column it lacks, keeps its tags' values and
// gives its error text.
std::vector<std::string> ValoriTagCliente(TSQLConnection& Dati, std::vector<TTagCliente>& tag, int ID_CLI);

// The preview's working data: a template, a customer, the texts they give.
class TAnteprimaModello {
public:
    explicit TAnteprimaModello(const TAmbienteRecord& amb);
    // The customer tags, each with an empty value.
    void Apri();
    // The template's rows and tags; each free row's text starts as its raw text.
    void ScegliModello(int ID_TMPL_DOC);
    // A changed customer reads its values (errors returned); the same one again changes nothing.
    std::vector<std::string> ScegliCliente(int ID_CLI);
    // "Genera documento": every free row's processed text.
    void Genera();
    int Modello() const { return modello_; }
    int Cliente() const { return cliente_; }
    std::vector<TRigaModello>& Righe() { return righe_; }
    std::vector<TTagModello>& Tag() { return tag_; }
    // What a row shows: the processed text of a free row, the item's description.
    std::string Descrizione(std::size_t i) const;

private:
    TAmbienteRecord amb_;
    int modello_ = 0, cliente_ = 0;
    std::vector<TRigaModello> righe_;
    std::vector<TTagModello> tag_;
    std::vector<TTagCliente> tagCliente_;
    std::vector<std::string> elaborati_;
};

// "Insrisci nel documento": each row appended to the document being edited (an
// item through the document's own item handling), then its price and quantity.
// The rows the document refused are said in the result.
std::vector<std::string> InserisciNelDocumento(TDocumento& doc, TAnteprimaModello& a);

}  // namespace zelvora
