#pragma once
// TRegCassaModello: the receipt being rung up at the till, from the first item to
// the saved document: item lookup by every kind of code (bar, item and supplier
// code, serial number, codes carrying a weight or a price), prices of the till
// price list with VAT included, chained discounts, quantities, points, the
// customer (by ledger account or card range), single and multiple payment, saving
// as a type-11 sales document through TDocumento (rows, payment rows, number taken
// in the save's own transaction) and handing the lines to the register (TEcr).
//
// Amounts are Currency; a line's amounts are rounded to cents with halves away
// from zero (Arrotonda2). A save that fails leaves the receipt unsaved and unsent:
// its id stays 0, so paying again saves it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_RiferimentiAzienda.h"
#include "app/documents/U_Documento.h"
#include "app/pos/U_Ecr.h"
#include "app/pos/U_OperatoreCassa.h"
#include "app/pos/U_ServizioShoppingPlus.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

enum class TStatoScontrino { ssClose, ssOpen, ssInStampa };

struct recOperatore {
    int ID_OPERATORE = 0, CODICE = 0;
    std::string OPERATORE, CCO;
};

// The workstation's and the company's settings the till reads.
struct TImpostazioniCassa {
    int ID_DocCassa = 39;
    int CassaCumulativo = 1;
    int NcaretteriRicerca = 8;
    int DecimaliQuantita = 3;
    int RegCassa_NEcr = -1, RegCassa_Nporta = 0;
    std::string EcrDir, fileComandiOli;
    std::string CartellaAzienda;  // folder of Scontrino.txt when EcrDir is empty
    std::string LibreriaSl;       // path of the driver library of types 0 and 1
    std::string CartellaLogPorta; // [GENERAL] Beta: where the serial port keeps its log (empty: none)
    bool ShoppingPlus = false;    // the loyalty service is in use
    int FPeso = 1;                // loyalty points per euro
    int Fid_aaa = 0;              // the loyalty partner-card item
    int id_utente = 0;            // the till operator
    bool CampagnaAttiva = false;  // the customer campaign (PREMI_CLIENTI 1) is on
    bool Debug = false;           // [General] Debug: the loyalty lookup makes no request; the
                                  // receipt's template opens in the designer instead of printing
    // The company's and the installation's report folders (the receipt printed without register).
    std::string ReportDir, ModelliDir;
    std::string FraseShoppingPlus;             // the pass phrase of the loyalty password
    TIndirizziShoppingPlus IndirizziShoppingPlus;
};

// What the cashier is told when the workstation names no till document.
inline constexpr const char* kDocumentoCassaMancante = "Impostare il registratore di cassa (documento) per questa postazione!";

// The register's name as the till shows it: with no register ("Nessun registratore
// di cassa collegato", type -1) the cashier is told so beside it.
std::string EtichettaCassa(const std::string& nome, bool conRegistratore);

struct TAmbienteCassa {
    TAmbienteDocumento Documento;  // the document save (its Rec.Dati the main connection)
    TImpostazioniCassa Impostazioni;
    std::function<zel::TDateTime()> Adesso;  // unset: the clock
    // Keeps the till operator in the workstation's settings (unset: in memory only).
    std::function<void(int id_utente)> SalvaOperatore;
    // Prints a template with its "NAME=value" variables, or opens it in the designer
    // (`modifica`); raises on failure. Unset: nothing printed.
    std::function<void(const std::string& report, const std::vector<std::string>& variabili, bool modifica)>
        StampaReport;
};

struct TTestaScontrino {
    int ID_DOC = 0, ID_TIPODOC = 11, ID_NOMEDOC = 0, ID_CLI = -2;
    std::string CLIENTE, CLIENTE_CODC;
    int IVAINC = 1, ID_IVA = IvaScontrino, ID_LISTINO = 0, FLAG = 0;
    std::string CS = "S", ORACONS, ALFADOC;
    zel::TDateTime DATDOC{}, DATACONS{};
    zel::Currency TOTIMPONIBILE, TOTALEFATTURA, DenaroDato, Resto;
    std::string SCONTO_CLI;
    double SCONTO_CLI_C = 0;
    int CLIENTE_SALDO_PUNTI = 0, DOCUMENTO_PUNTI = 0, PUNTI_TOTALI = 0;
    bool partner_card = false;
    int NUMDOC = 0;  // the number the save took
    // The customer campaign: the prize item the customer received (0: none) and the
    // document that delivered it, with their descriptions.
    int cccPREMIO_RICEVUTO = 0, cccID_DOC = 0;
    std::string cccPREMIO_DES, cccDOC;
    std::string cccFOTO;  // the customer's photo file (empty: none)
    std::string NOTE_SP, cccNote;  // loyalty notes; the customer's memo (CCC.MEMORAN)
};

struct TRigaScontrino {
    int ID_AAA = 0;
    std::string CODA, CODN, DES, articolo, CATEGORIA, MEMO, NSERIE;
    int ID_IVA = 0, ID_UM = 0, FIX = 0, ID_LOTTO = 0, CP = 0, PREMIO = 0;
    zel::Currency ALIVA, PREZZO, PREZZOIVATO, QUANTITA, IMPONIBILE, IMPORTO, PUNTI, TOT_PUNTI;
    std::string SCONTO, CS = "S";
    double SCONTOCAL = 0;
};

struct TIncasso {
    int ID_TIPO_INCASSO = 0;
    std::string TIPO_INCASSO;
    zel::Currency CIFRA;
};

// The split payment's rules, for the receipt model and the classic till alike:
// one row per payment kind, highest key first, no amount; the residual; "Salda"
// (only with a residual above zero, the row's amount becomes what settles the
// receipt, the residual then 0);
// "incassa" refused (the message) unless the residual is zero.
std::vector<TIncasso> CaricaIncassiMultipli(zel::db::Transaction& tr);
zel::Currency ResiduoIncassi(zel::Currency totale, const std::vector<TIncasso>& incassi);
void SaldaIncasso(zel::Currency totale, std::vector<TIncasso>& incassi, std::size_t riga);
std::string RifiutoIncassoMultiplo(zel::Currency totale, const std::vector<TIncasso>& incassi);
// The rows as the register's payments (each kind with its amount: ComandiChiusura).
std::vector<TPagamentoEcr> PagamentiEcr(const std::vector<TIncasso>& incassi);

// Why the till cannot save its receipts on the document name `ID_NOMEDOC` (the
// workstation's "ID_DocCassa"): none set, no such name, a name that is no till's
// or one without its numbering series; empty when it can. A receipt is never kept
// under a missing name, nor numbered 0.
std::string RifiutoRegistratore(zel::db::Transaction& tr, int ID_NOMEDOC);

// What the split-payment window works on: a receipt waiting to be paid.
class IIncassoMultiplo {
public:
    virtual ~IIncassoMultiplo() = default;
    virtual zel::Currency TotaleIncasso() const = 0;
    // One row per payment kind, no amounts.
    virtual void IncassiMultipli() = 0;
    virtual const std::vector<TIncasso>& INCASSI() const = 0;
    virtual void ImpostaCifra(std::size_t riga, zel::Currency cifra) = 0;
    virtual void Salda(std::size_t riga) = 0;
    // Empty when it paid, else the refusal to show.
    virtual std::string effetuaIncassoMultiplo() = 0;
    virtual void AnnullaIncassi() = 0;
};

// The keypad of the till: `numero` after the key ("0".."9", "00", ","), at most two decimals.
std::string TastoNumero(const std::string& numero, const std::string& tasto);

class TRegCassaModello : public ICassaRegistratore, public IIncassoMultiplo {
public:
    explicit TRegCassaModello(TAmbienteCassa amb);
    ~TRegCassaModello() override;

    // The register's commands; nothing without a register driver.
    bool ConRegistratore() const override { return amb_.Impostazioni.RegCassa_NEcr != -1; }
    void AzzeramentoFiscale() override;
    void CopiaScontrino();
    void NuovoOperatore(int n) override;
    void ChiudiOperatore(int n) override;

    TStatoScontrino StatoScontrino() const { return stato_; }
    void SetStatoScontrino(TStatoScontrino s);
    const std::optional<TTestaScontrino>& DOCMAST() const { return testa_; }
    const std::vector<TRigaScontrino>& DOCDET() const { return righe_; }
    const std::vector<TIncasso>& INCASSI() const override { return incassi_; }
    zel::Currency INCASSO() const;
    int ListinoCassa() const { return listinoCassa_; }
    const std::string& NomeListinoCassa() const { return nomeListinoCassa_; }
    TEcr* Ecr() { return ecr_.get(); }
    TSQLConnection* Connessione() const { return amb_.Documento.Rec.Dati; }
    const recOperatore& Operatore() const { return operatore_; }
    std::string CodLotteria;

    std::function<void()> OnStatoScontrino, OnCaricaCliente, OnCambiaOperatore;
    // The customer has not had the campaign's prize yet: the till offers it.
    std::function<void(int ID_CLI)> OnOffriPremio;

    // A head for a new receipt when none is open.
    void SistemaDOCMAST();
    // codPP -1: found by code (cumulated when CassaCumulativo is 1); 0: quantity and
    // price given; 1: quantity given; 2: amount given.
    void AggiungiArticolo(int ID_AAA, int codPP = -1, zel::Currency Q = {}, zel::Currency P = {}, int ID_LOTTO = 0,
                          const std::string& NSERIE = {});
    // A prize line (CS "P"): one more piece of the prize at the contribution `Costo`
    // (VAT included), each piece spending |PUNTI| points. `Q` is not used.
    void AggiungiPremio(int ID_AAA, int Q, zel::Currency PUNTI, zel::Currency Costo);
    bool RicercaCodiceAAA(const std::string& codice);
    bool CercaCodicePeso(const std::string& codice);
    bool RicercaCodiceCCC(const std::string& codice);
    // The loyalty card: the service's lookup and, when it accepts the card, its
    // customer and balance taken into the receipt (true). Service failures are
    // raised and change nothing.
    bool cercoShoppingPlus(const std::string& codice);
    // The till's customer of a card code (CODC, then CODC2), 0 when none; the
    // customer's memo goes to the till's note area.
    int IdClienteDaTessera(const std::string& codice);
    // The customer's birth date from the loyalty service (1/1/1900: unknown).
    zel::TDateTime DataN{};
    std::function<void(const std::string&)> OnNotaCliente;
    void ImpostaCliente(int ID_CLI);
    // The campaign prize `ID_AAA` given with this receipt (recorded on the customer when it is saved).
    void PremioCliente(int ID_AAA);

    // Line edits (the index of DOCDET).
    void CambiaPrezzoIvato(std::size_t riga, zel::Currency p);
    void CambiaQuantita(std::size_t riga, zel::Currency q);
    void CambiaSconto(std::size_t riga, const std::string& sconto);
    void EliminaRiga(std::size_t riga);
    void ImpostaDenaroDato(zel::Currency d);
    void CambiaListino(int ID_LISTINO, const std::string& nome = {});

    void IncassoSingolo(int ID_TIPO_INCASSO);
    void IncassiMultipli() override;
    void ImpostaCifra(std::size_t riga, zel::Currency cifra) override;
    // The multi-payment window's rules: the residual, "Salda" on a row, "incassa"
    // (empty when it paid, else the refusal to show).
    zel::Currency Residuo() const;
    zel::Currency TotaleIncasso() const override;
    void Salda(std::size_t riga) override;
    std::string effetuaIncassoMultiplo() override;
    void AnnullaIncassi() override { incassi_.clear(); }
    bool Salva();
    void Cancella();
    void ImpostaOperatore(int ID);

private:
    // The receipt as a report when no register is configured.
    void StampaReportScontrino();
    void RicalcolaRiga(TRigaScontrino& r);
    void CalcolaTotali();
    void CalcolaResto();
    void ImpostaArticolo(TRigaScontrino& r, int ID_AAA);
    void ApplicaScontoCliente();
    void PremioRicevutoCambiato();
    void DocumentoPremioCambiato();
    void EliminaRigheVuote();
    void EcrNuovoScontrino();
    zel::Currency PrezzoArticoloListino(int ID_AAA, int ID_LISTINO);
    void Avviso(const std::string& t) const;
    std::vector<TRigaEcr> RigheEcr() const;
    TRigaScontrino NuovaRiga() const;
    TContestoShoppingPlus ContestoShoppingPlus() const;
    void PuntiShoppingPlus();

    TAmbienteCassa amb_;
    TStatoScontrino stato_ = TStatoScontrino::ssClose;
    std::optional<TTestaScontrino> testa_;
    std::vector<TRigaScontrino> righe_;
    std::vector<TIncasso> incassi_;
    int listinoCassa_ = 0;
    std::string nomeListinoCassa_;
    recOperatore operatore_;
    std::unique_ptr<TEcr> ecr_;
};

}  // namespace zelvora
