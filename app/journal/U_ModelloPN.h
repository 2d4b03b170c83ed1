#pragma once
// TModelloPN: one or more journal entries held in memory, each with its account
// lines, VAT lines and due dates, kept consistent by the setters (choosing a
// causal copies its template, a subject its name and accounts, a payment term or
// a document date rebuilds the due dates). Nothing reaches a database until
// SalvaScrittureDB, which writes the entries of one fiscal-year database in one
// transaction on that database (keys and numbers included).
#include <functional>
#include <string>
#include <vector>

#include "app/journal/U_NumerazionePN.h"
#include "app/records/U_ObjCausale.h"

namespace zelvora {

class TAnnoSeguente;

// The connection of the database of a fiscal-year folder (0 current, n years back).
using CConnessioneAnno = std::function<TSQLConnection&(int anno)>;

struct TRigaModelloPN {
    int ID_D = 0;
    rPNCONT R;
    zel::Currency DARE, AVERE;
    std::string PDC_IT_DES;
    // A row on the entry's customer or supplier besides the first (a withholding
    // taken from what is owed): it gets the subject's account with the first.
    bool Soggetto = false;
};

struct TIvaModelloPN {
    int ID_D = 0;
    rREIV R;
    int IVA_ID_IVA = 0;
    std::string IVA_IV_A, IVA_ESTESA, IVA_DBI, APP_TIPOIVA;
    zel::Currency IVA_ALIVA, IVA_IVAINDETR, IVA_TIVA;
    int IVA_SOSTITUZ1 = 0, IVA_SOSTITUZ2 = 0;
    zel::Currency IMPOSTA_INDET;
    // The deductible VAT: IMPOSTA less its non-deductible share.
    zel::Currency ImpostaCAL() const { return R.IMPOSTA() - IMPOSTA_INDET; }
    // The rate's code and description, as the grid shows them.
    std::string TestoIVA() const;
};

struct TScadenzaModelloPN {
    int ID_D = 0;
    rSCADFA R;
};

// The totals and counterparty of the invoice an entry is built from (subject
// lookup and creation).
struct TTotaliModelloPN {
    zel::Currency IMPORTO, IMPONIBILE, IMPOSTA;
    std::string RAG, LOCALITA, CAP, INDI, PROV, NAZIONE, PIVA, CFIS;
    std::string NOME_FILE;
};

// The customer (`cliente`) or supplier of an invoice by its VAT number, then its
// fiscal code; created with the invoice's name, address and codes when none has
// them. Its key.
int CercaOCreaSoggetto(zel::db::Transaction& tr, const TAmbienteRecord& amb, bool cliente, const TTotaliModelloPN& t);

// An imported invoice's lines summed by account: non-negative amounts in
// CIFRA_P, negative ones as a positive sum in CIFRA_N; discounts kept, not posted.
struct TCostoModelloPN {
    int ID_D = 0;
    std::string CCO;
    zel::Currency CIFRA_P, CIFRA_N, SCONTO;
};

// One rate of an imported invoice's VAT summary.
struct TCastIvaModelloPN {
    int ID_D = 0;
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO;
};

struct TScritturaModelloPN {
    int ID_M = 0;
    rPN Pn;  // stored columns; the causal's copies in its CAUS_ fields
    int CAUS_ID_CAUS = 0, CAUS_CP = 0, CAUS_N = 0;
    std::vector<TRigaCausale> CAUSCOL;
    std::string PAGAMEN_PAGAME;
    std::string REGISTRI_IVA_REGISTRO;
    int REGISTRI_IVA_NPROT = 0, REGISTRI_IVA_TIPO = 0, REGISTRI_IVA_P_NPROT = 0;
    std::string CF_SOGGETTO, CF_CCON, LAB_SOGGETTO, CONTROPARTITA_CCO;
    int ANNO = 0;
    TDataNull INIZIO_ES, FINE_ES;
    zel::Currency IMPONIBILE_SCADENZE, IVA_SCADENZE;
    std::vector<TRigaModelloPN> PNCONT;
    std::vector<TIvaModelloPN> REIV;
    std::vector<TScadenzaModelloPN> SCADFA;
    TTotaliModelloPN TOTALI;
    std::vector<TCostoModelloPN> COSTI;
    std::vector<TCastIvaModelloPN> CAST_IVA;

    zel::Currency S_DARE() const;
    zel::Currency S_AVERE() const;
    zel::Currency S_IMPONIBILE() const;
    zel::Currency S_IMPOSTA() const;
    zel::Currency S_IMPORTO() const;
    // The entry as the record that is written (lines, VAT lines, due dates).
    rPN Record() const;
};

class TModelloPN {
public:
    // `ivaPerCassa`: the company's cash-basis setting for new entries and due
    // dates; `connessione`: the database of a year folder (empty: the main
    // connection for every folder).
    explicit TModelloPN(const TAmbienteRecord& amb, int ivaPerCassa = 0, CConnessioneAnno connessione = {});

    std::function<void()> OnAfterScroll;

    // ---- entries
    // A new entry, current from now on (defaults unless loading).
    TScritturaModelloPN& Append();
    TScritturaModelloPN& Corrente();
    const TScritturaModelloPN& Corrente() const;
    const std::vector<TScritturaModelloPN>& Scritture() const { return pn_; }
    // Makes entry `i` (0-based) current and fires OnAfterScroll.
    void Vai(int i);
    int ScritturaCorrente() const { return corrente_ + 1; }
    int NumeroScritture() const { return static_cast<int>(pn_.size()); }
    void Clear();
    void ClearPNCONT();

    // ---- the current entry's fields with their consequences
    void SetID_CAUS(int id);
    void SetTSOGG(int v);
    void SetNSOGG(int v);
    void SetNPROT(int v);
    void SetNDOCALFA(const std::string& v);
    void SetDATDOC(TDataNull v);
    void SetID_PAG(int v);
    void SetRIVA(int v);
    void SetANNO(int v);
    // The cash-basis flag, repeated on every due date of the entry.
    void SetIVA_PER_CASSA(int v);

    // ---- lines of the current entry
    TRigaModelloPN& AggiungiRiga(const std::string& cco = "", const std::string& darav = "");
    // A new line before line `prima` (appended when `prima` is past the last).
    TRigaModelloPN& InserisciRiga(int prima, const std::string& cco = "", const std::string& darav = "");
    // Drops line `riga`; the save deletes a stored one.
    void EliminaRiga(int riga);
    void SetCCO(int riga, const std::string& cco);
    void SetDARE(int riga, zel::Currency v);
    void SetAVERE(int riga, zel::Currency v);
    TIvaModelloPN& AggiungiIva(int idIva, zel::Currency imponibile, zel::Currency imposta, zel::Currency importo);
    void SetID_IVA(int riga, int idIva);
    TScadenzaModelloPN& AggiungiScadenza();
    // A new due date before due date `prima` (appended when past the last),
    // with the entry's data as AggiungiScadenza gives them.
    TScadenzaModelloPN& InserisciScadenza(int prima);
    // Drops due date `riga`; a settled one (in memory, as stored, or its copy in
    // the following year) is refused with a warning and stays (false).
    bool EliminaScadenza(int riga);

    // Rebuilds the current entry's due dates from its payment term, document date
    // (the registration date without one), IMPONIBILE_SCADENZE and IVA_SCADENZE;
    // refused with a warning while one of them is settled (here, or its copy in
    // the following year).
    void GeneraScadenze();

    // ---- an entry from an imported invoice
    // Adds one invoice line to the current entry's amounts by account.
    void AddCosto(const std::string& Cco, zel::Currency Cifra, zel::Currency Sconto);
    // Replaces the current entry's lines by the staged invoice's (subject, costs,
    // VAT after the causal's first three rows), appends its VAT lines and rebuilds
    // its due dates. A causal with fewer than three rows is refused with a warning
    // and the entry is left as it was (false).
    bool GeneraScritturaDaFattura();
    // The due dates' bases from the VAT lines: every taxable amount, the tax of
    // every line whose VAT kind is not 6.
    void CalcolaTotaliScadenze();

    // Appends the stored entries of `ListaID_PN` from the database of folder `Anno`.
    void Load(const std::vector<int>& ListaID_PN, int Anno);
    // Balance of the current entry; an unbalanced one is reported in the warning box.
    bool ControlloScrittura();
    // Writes every entry. Entries of one folder's database are written in one
    // transaction there (all or none; for the previous year together with their
    // due dates' copies in the current year); a refusal or error is reported and
    // the result is false. Written entries keep their keys and numbers in memory.
    // `principale` runs in the transaction of the main database's entries (after
    // all the others were written when there are none there).
    bool SalvaScrittureDB(const std::function<void(zel::db::Transaction&)>& principale = {});

private:
    TSQLConnection& Conn(int anno);
    void CaricaPN(zel::db::Transaction& tr, int id, int anno);
    // An entry without its customer or supplier takes the invoice's (TOTALI),
    // found by VAT number or fiscal code, or created.
    void AssegnaSoggetto(zel::db::Transaction& tr, TScritturaModelloPN& s);
    void LeggiSoggetto(TScritturaModelloPN& s);
    // The entry's columns on every one of its due dates.
    void RipetiSuScadenze(TScritturaModelloPN& s);
    // The following year's database of folder `anno`: the current year's for the
    // previous year (with a connection per folder), else none.
    TSQLConnection* Seguente(int anno);
    // Reads through the due-date work of folder `anno` (and of its following year).
    void Anni(int anno, const std::function<void(TAnnoSeguente&)>& leggi);
    void LeggiIva(TIvaModelloPN& r);

    TAmbienteRecord amb_;
    int ivaPerCassa_;
    CConnessioneAnno connessione_;
    std::vector<TScritturaModelloPN> pn_;
    int corrente_ = -1;
    int prossimoM_ = 1, prossimoD_ = 1;
    bool onLoad_ = false;
};

}  // namespace zelvora
