#pragma once
// FAIPRIMA_NOTA: a saved sales document becomes its one journal entry (PN head,
// PNCONT lines, REIV VAT-register lines, SCADFA due dates) from the three
// template rows of its causal: customer, revenue, VAT. The lines are built and
// checked in memory first (every line has an account and a side, debit equals
// credit); only then is anything written, in one unit of work, so a refused or
// failed posting leaves the journal as it was. Re-posting keeps the entry's key
// and registration number and rewrites its lines.
//
// The arithmetic (RipartisciRicavi, RigheScrittura, VerificaScrittura) needs no
// database and is tested on its own; FAIPRIMA_NOTA reads the document snapshot
// and writes.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// A posting refused before anything was written; the text is the user's message.
class EPrimaNota : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One template row of the causal (CAUSCOL).
struct TRigaCausalePN {
    std::string CCO;
    std::string DA;  // "D" or "A"
};

// The document's rows summed by row account and VAT rate (rows with a taxable amount).
struct TGruppoRicavi {
    std::string CCO;  // empty: the default revenue account
    zel::Currency ALIVA;  // percent
    zel::Currency ImponibileP, ImponibileN, ImportoP, ImportoN;
};

// What a posting reads of one document (the head joined with its causal, register,
// customer, type, name and the accounts of its charges).
struct TDocumentoPN {
    int ID_DOC = 0, ID_CLI = 0, ID_BAN = 0, ID_PAG = 0, ID_TIPODOC = 0, NUMDOC = 0;
    // The causal the document posts with: its own, copied from its name when it was
    // written, else the one its name has now; 0 when neither has one.
    int ID_CAUS = 0;
    std::string NOMEDOC;  // the document's name, for the user's messages
    std::string ALFADOC;
    std::optional<zel::TDateTime> DATDOC;
    bool IvaInc = false;
    zel::Currency TOTSCONTO, TOTIMPONIBILE, TOTIVA, TOTALEDAPAGARE, TOTALEFATTURA, TOTSPESE, RAEE_TOT;
    zel::Currency SP[3], PAG_SP, SP_ALIVA[3], PAG_ALIVA;
    std::string SP_CCO[3], PAG_CCO;
    zel::Currency ADT[4];
    std::string AD_CCO[4];
    zel::Currency CASSA_T, RIV_T;
    std::string CASSA_CCO, RIV_CCO;
    zel::Currency BOLLO_IMP;
    bool BolloNeiTotali = false;  // the stamp is charged to the customer, so part of the taxable total
    std::string BOLLO_CCO;       // the company's revenue account of the stamp duty
    std::string CCON;            // the customer's sub-account
    std::string DESCON;          // the causal's description
    int REIVA = 0;               // the causal's VAT register
    int TipoRegistro = 0;        // its kind (TRegIva)
    int PostaInContabilita = 0;  // TIPODOC.PN
    int PRE_POST = 0;            // NUMERAZIONE.PRE_POST: the series before the number
    std::string REPORT;          // NOMEDOC.REPORT
    int IvaPerCassa = 0;         // the company's cash-basis VAT switch
    std::vector<TRigaCausalePN> Modello;
    std::vector<TGruppoRicavi> Ricavi;
};

// Revenue of one account: positive and negative amounts and the discount share.
struct TContoMerce {
    std::string CCO;
    zel::Currency CIFRA_P, CIFRA_N, SCONTO;
};

// One account line: DA "D" or "A", cifra never negative.
struct TRigaScrittura {
    std::string cco;
    std::string DA;
    zel::Currency cifra;
    std::string Tipo;  // "IMP" revenue, "AD" charges and deductions, empty otherwise
};

using CTraccia = std::function<void(const std::string&)>;

// The revenue by account: rows, head discount spread over the positive amounts,
// stamp duty, expenses, fund and surcharge, and the correction that makes the
// lines add up to the document's taxable total. `traccia` receives the debug lines.
std::vector<TContoMerce> RipartisciRicavi(const TDocumentoPN& d, const std::string& contoDefault,
                                          const CTraccia& traccia = {});

// Every line of the entry, in order; raises EPrimaNota when the document has no
// causal (never another causal in its place) or the causal's template lacks its
// customer, revenue and VAT rows.
std::vector<TRigaScrittura> RigheScrittura(const TDocumentoPN& d, const CTraccia& traccia = {});

// Why the lines cannot be written (empty when they can): no line, a line without
// account or side, debit and credit not equal.
std::string VerificaScrittura(const std::vector<TRigaScrittura>& righe);

// "15/A" or, with the series before the number, "/A15".
std::string NDocAlfaPN(int NUMDOC, const std::string& ALFADOC, int PRE_POST);

// The program around a posting: the records' environment, the single-entry
// window that opens an entry for checking (unset: nothing opens) and, while the
// user works on the previous fiscal year, the caller's transaction on the current
// year's database, where the open due dates live on as copies (null otherwise).
struct TAmbienteFaiPrimaNota {
    TAmbienteRecord Rec;
    std::function<void(int ID_PN)> VerificaPrimaNota;
    zel::db::Transaction* AnnoSeguente = nullptr;
    // The document was first written in the caller's open transaction: no entry can
    // refer to it yet, so none is looked for, and the posting writes straight into
    // that transaction (a refusal still writes nothing; after a database error the
    // caller undoes its whole transaction).
    bool DocumentoNuovo = false;
};

// Reads what a posting needs of the document, in `tr`; raises EPrimaNota when the
// document does not exist.
TDocumentoPN LeggiDocumentoPN(zel::db::Transaction& tr, int ID_DOC);

// Posts the document in one unit of work (inside the caller's transaction when one
// is open, under a savepoint; for a DocumentoNuovo straight in it). The entry's key; 0 when the type does not post, the
// entry is locked by the accounting office or more than one entry refers to the
// document (each with its message); -1 when the posting was refused (message shown,
// nothing written). Database errors and failed due-date writes (EScadenze) reach
// the caller after the posting's writes were undone (for a DocumentoNuovo, by the
// caller with its transaction).
int FAIPRIMA_NOTA(const TAmbienteFaiPrimaNota& amb, int ID_DOC);

// The balance check of a written entry, in `tr`: the message, or empty when the
// entry exists, has lines and debit equals credit.
std::string ControlloQuadratura(zel::db::Transaction& tr, int ID_PN);

}  // namespace zelvora
