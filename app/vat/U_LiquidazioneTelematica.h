#pragma once
// The periodic VAT communication (LIPE): the quarters of the fiscal year, the
// totals of operations, the settlement of a module's period (December split at
// the option's day), the modules' figures VP1-VP14 and the XML file of supply
// "IVP18". Database errors reach the caller.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/vat/U_LiquidazioneIva.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr const char* NamespaceLipe = "urn:www.agenziaentrate.gov.it:specificheTecniche:sco:ivp";
inline constexpr const char* NamespaceFirma = "http://www.w3.org/2000/09/xmldsig#";

struct TMeseLipe {
    std::string Nome;
    zel::TDateTime Dal{}, Al{};
};
struct TTrimestre {
    std::string Nome;
    int Anno = 0;
    zel::TDateTime Dal{}, Al{};
    TMeseLipe Mesi[3];
};
// The four quarters of the fiscal year [inizio, fine]; across two calendar years a
// quarter takes the start year when its first month is the start month or later.
std::vector<TTrimestre> CaricaTrimestri(zel::TDateTime inizio, zel::TDateTime fine);

struct TTotaliOperazioni {
    zel::Currency Vendite, Acquisti;  // VP2, VP3
};
// REIV.IMPONIBILE of the entries registered in their causal's register, less the
// causals and rates left out (LIQ_TEL_CAUS_ES, LIQ_TEL_IVA_ES); purchases by
// document date when COMPETENZADF is 1.
TTotaliOperazioni TotaliOperazioni(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);

// The periods of the settlement's final prints (REGISTRI_IVA_PAGINE, ID_REG 999)
// inside [Dal, Al] not yet printed in final form.
std::vector<std::string> StampeDefinitiveMancanti(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);
// "Mancano le seguenti chiusure definitive" and one line per period.
std::string MsgStampeMancanti(const std::vector<std::string>& periodi);
// The new-communication dialog's check of a quarter's final prints: whether the
// communication may go ahead and the text that says so or names what is missing.
struct TControlloPeriodoLipe {
    bool Ok = false;
    std::string Testo;
};
TControlloPeriodoLipe ControllaPeriodoLipe(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al);

struct TOpzioniLipe {
    std::string RegimeIva;  // "M" monthly, "T" quarterly
    bool DicembreDiviso = false;
    int GiornoDicembre = 15;
};

// A period without its settlement row: the communication would carry zero figures.
class ELiquidazioneMancante : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settlement of [Dal, Al]; with the December split (a monthly December or a
// quarterly fourth quarter) the two rows split after GiornoDicembre, summed.
// Raises ELiquidazioneMancante when a row is missing.
TLiquidazioneIva LeggiLiquidazioneLipe(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al,
                                       const TOpzioniLipe& o);

// One module (row of LIQUIDAZIONE_TELEMATICA_DET).
struct TModuloLipe {
    int MESE = 0, TRIMESTRE = 0, EV_EC = 0;
    int SUBFORNITURE = 0;  // VP1 "Subforniture", ticked by the user (never computed)
    zel::TDateTime DAL{}, AL{};
    zel::Currency TOT_OP_ATTIVE, TOT_OP_PASSIVE, IVA_ESIGIBILE, IVA_DETRATTA, IVA_DOVUTA, IVA_DOVUTA_CREDITO,
        DEBITO_PRECEDENTE, CREDITO_PERIODO_PRECEDENTE, CREDITO_ANNO_PRECEDENTE, VERSAMENTI_AUTO_UE, CREDITI_IMPOSTA,
        INTERESSI, ACCONTO, IVA_VERSARE, IVA_VERSARE_CREDITO;
};

// The figures of one module from its settlement S and totals O. `periodo` is the
// communication's quarter (1-4), `mese` 0 for a quarterly module or 1..3 for the
// month of the quarter.
TModuloLipe FigureModulo(const TLiquidazioneIva& S, const TTotaliOperazioni& O, int periodo, int mese, bool speciale,
                         int acconto, bool dicembreDiviso);

// The modules of quarter `periodo` (1-4) of `q`: one for a quarterly payer, one per
// month with operations for a monthly one. Raises zel::Error-like
// std::runtime_error with MsgStampeMancanti when the quarter's settlement prints
// are not final, ELiquidazioneMancante when a settlement is missing.
std::vector<TModuloLipe> CalcolaComunicazione(zel::db::Transaction& tr, int periodo, const TTrimestre& q, bool speciale,
                                              int acconto, const TOpzioniLipe& o);
// How a module's total of sales (`tipo` 'A', VP2) or purchases ('P', VP3) is made
// up: IMPONIBILE (and IMPONIBILE_OK, the same) per register, VAT type, causal and
// rate, with REGISTRO, TIPOIVA, DESCON, IV_A, ID_IVA, ID_REG, TIPO, REIVA, TIVA;
// the same filters as the totals, so the rows add up to them.
zel::db::Dataset DettaglioOperazioni(zel::db::Transaction& tr, char tipo, zel::TDateTime Dal, zel::TDateTime Al);
// Replaces the modules of communication `id` with `moduli`, in one transaction; a
// module keeps the "Subforniture" tick the user gave the one of its month before.
void SalvaModuli(zel::db::Transaction& tr, int id, const std::vector<TModuloLipe>& moduli);
// VP1 "Subforniture" of module `mese` (0: the quarter's) of communication `id`.
void ImpostaSubforniture(zel::db::Transaction& tr, int id, int mese, bool subforniture);
std::vector<TModuloLipe> LeggiModuli(zel::db::Transaction& tr, int id);

// The header of a communication and what the company gives it.
struct TComunicazioneLipe {
    int ID = 0, ANNO = 0, PERIODO = 0, ID_CODICI_DI_CARICA = 0, AZIENDA_INTERMEDIARIO = 1, FIRMA_INTERMEDIARIO = 0,
        DICHIARAZIONE_FIRMATA = 0;
    std::string CF_DICHIARANTE, CF_INTERMEDIARIO, CF_SOCIETA;
    std::optional<zel::TDateTime> DATA_IMPEGNO;
    // VP1 "Eventi eccezionali": "" none, "1" victims of extortion, "9" other exceptional events.
    std::string EVENTI_ECCEZIONALI;
    std::string CodiceFiscale, PartitaIva;  // the company's
};

// A new communication of quarter `periodo` (1-4) of `q`, numbered after the last
// one; returns its key.
int NuovaComunicazione(zel::db::Transaction& tr, int periodo, const TTrimestre& q, zel::TDateTime oggi);
// The header of communication `id` (the company's codes are the caller's).
TComunicazioneLipe LeggiComunicazione(zel::db::Transaction& tr, int id);
// Saves the header of communication c.ID as edited (who prepares and signs it and its
// quarter `c.PERIODO` of `trimestri`, which gives its year and description).
void SalvaTestata(zel::db::Transaction& tr, const TComunicazioneLipe& c, const std::vector<TTrimestre>& trimestri);
// The role codes of the declarant (key, description).
std::vector<std::pair<int, std::string>> CodiciDiCarica(zel::db::Transaction& tr);
// The communication and its modules.
void CancellaComunicazione(zel::db::Transaction& tr, int id);
// The causals ('C', LIQ_TEL_CAUS_ES) and VAT rates ('I', LIQ_TEL_IVA_ES) left out of
// the totals of sales (OPERAZIONI "A") or purchases ("P"), for the whole company.
inline constexpr const char* MsgEsclusioneSenzaCausale = "Impossibile salvare senza causale!";
inline constexpr const char* MsgEsclusioneSenzaAliquota = "impossibile salvare senza aliquota iva";
// The rows with the joined descriptions: ID (the row's key), ID_CAUS or ID_IVA,
// OPERAZIONI, ESCLUDI (its text), and DESCON or IV_A, ESTESA.
zel::db::Dataset LeggiEsclusioni(zel::db::Transaction& tr, char tipo);
// A new row of causal or rate `id`; refused (std::invalid_argument with the message)
// without one. Returns its key.
int AggiungiEsclusione(zel::db::Transaction& tr, char tipo, int id, char operazioni);
void EliminaEsclusione(zel::db::Transaction& tr, char tipo, int chiave);
// What may be left out: the causals (key, DESCON) or the rates (key, IV_A - ESTESA).
std::vector<std::pair<int, std::string>> SceltaEsclusioni(zel::db::Transaction& tr, char tipo);
// Drops the rows left without causal or rate.
void PulisciEsclusioni(zel::db::Transaction& tr);

// The company's VAT number as the file writes it: the characters after "IT" when
// it carries it.
std::string PartitaIvaLipe(const std::string& piva);

// 1234.5 -> "1234,50"; -150 -> "-150,00".
std::string FormatoImportoLipe(zel::Currency v);
// Year 2019, quarter 3 -> "19301".
std::string ProgressivoLipe(int anno, int periodo);
// "IT" + fiscal code + "_LI_" + progressive + ".xml".
std::string NomeFileLipe(const TComunicazioneLipe& c);
// The folder of a quarter's files: "Iva " + year + " " + quarter + " Trim".
std::string CartellaLipe(int anno, int periodo);
// The LIPE document (UTF-8, indented); `regime` "M" writes months, else quarters.
std::string ScriviLipe(const TComunicazioneLipe& c, const std::vector<TModuloLipe>& moduli, const std::string& regime,
                       bool firmaIntermediario);

}  // namespace zelvora
