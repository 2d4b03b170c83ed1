#pragma once
// The automatisms (multiple causals) as their editor keeps them: the head
// (CAUS_W), the markers (CAUSM_MARCATORI), the steps (CAUSM) with their account
// rows (CAUSCOLM) and due-date bases (CAUSM_PAG); and the wizard that builds the
// three standard purchase automatisms that need a self-invoice.
//
// Marker names are unique within an automatism: a new name is the base name
// followed by the count of the names already starting with it, moved on while
// that name is taken (Cliente, Cliente1, Cliente2; with Cliente and Cliente2
// left, the next is Cliente3).
#include <optional>
#include <string>
#include <vector>

namespace zel::db {
class Transaction;
}

namespace zelvora {

inline constexpr int ColoreMarcatore = 0x006400;  // dark green

struct TAutomatismo {
    int ID_CAUS_W = 0;  // 0: not stored yet
    std::string CAUS_W, DESCRIZIONE, DATA_REGISTRAZIONE;
    int ABILITA = 1;
};

std::vector<TAutomatismo> LeggiAutomatismi(zel::db::Transaction& tr);
// Inserts (key from ID_CAUS_W) or updates the head; a head without a name is
// not written and 0 is returned, else its key.
int SalvaAutomatismo(zel::db::Transaction& tr, TAutomatismo& a);
// The head with its steps (their rows go with them), due-date bases and markers.
void CancellaAutomatismo(zel::db::Transaction& tr, int idCausW);

struct TMarcatoreCausale {
    int ID_CAUSM_MARCATORI = 0, ID_CAUSM_TIPO_M = 0, COLORE = 0, USATO = 0;
    std::string MARCATORE, ALIAS, VALORE, TIPO;
};
std::vector<TMarcatoreCausale> MarcatoriAutomatismo(zel::db::Transaction& tr, int idCausW);
// Inserts a marker named after `base` (see above) and returns its name; with
// `suffissoAlias` the label takes the same suffix ("sub-Iva" → "sub-Iva1").
std::string AggiungiMarcatore(zel::db::Transaction& tr, int idCausW, const std::string& base, const std::string& alias,
                              int tipo, bool suffissoAlias, std::optional<int> colore = ColoreMarcatore);
void SalvaAliasMarcatore(zel::db::Transaction& tr, int idMarcatore, const std::string& alias);
void SalvaValoreMarcatore(zel::db::Transaction& tr, int idMarcatore, const std::string& valore);

// The markers a new step brings: its subject, protocol, document date and number,
// the amounts of the first step, the sub-amounts by its number of template rows,
// one more subject per further generic subject account.
void AggiungiMarcatoriCausale(zel::db::Transaction& tr, int idCausW, int idCaus);
// Adds causal `idCaus` as the last step of automatism `idCausW` with one empty
// row per template row and its default markers; returns the new ID_CAUSM.
int AggiungiCausale(zel::db::Transaction& tr, int idCaus, int idCausW);
// USATO recomputed from the steps, their rows and due-date bases ("Imp", "Iva"
// and "Tot" always used once there is a step); markers left unused are deleted.
void PulisciMarcatori(zel::db::Transaction& tr, int idCausW);

struct TPassoAutomatismo {
    int ID_CAUSM = 0, ID_CAUS_W = 0, ID_CAUS = 0, ORD = 0, AUTOFATTURA = 0, ID_NOMEDOC = 0, SCAD_PAGATO = 0,
        SCAD_ID_CAUS = 0;
    std::string SOGGETTO, NPROT, PAGAMENTO, NDOC, DATDOC, DESCRIZIONE;
    // From the causal and its register (read only).
    std::string DESCON, REGISTRO;
    int SOGG = 2, TNUMPRO = 0, TNUMDOC = 0, TPAG = 0, TIPO_REGISTRO = 0;
};
// The steps in ascending ORD.
std::vector<int> PassiAutomatismo(zel::db::Transaction& tr, int idCausW);
std::optional<TPassoAutomatismo> LeggiPasso(zel::db::Transaction& tr, int idCausM);
// The step's own columns, by key.
void SalvaPasso(zel::db::Transaction& tr, const TPassoAutomatismo& p);
// Deletes the step (its rows by the database) and its due-date bases.
void CancellaPasso(zel::db::Transaction& tr, int idCausM);

struct TRigaPasso {
    int ID_CAUSCOLM = 0, ID_CAUSCOL = 0;
    std::optional<int> ID_IVA;
    std::string CCO, DES, DA, VALORE, SOGGETTO;
};
std::vector<TRigaPasso> RighePasso(zel::db::Transaction& tr, int idCausM);
// VALORE and SOGGETTO of a row, by key.
void SalvaRigaPasso(zel::db::Transaction& tr, const TRigaPasso& r);
// The rate of the causal's template row: it holds for every use of that causal.
void SalvaIvaRigaTemplate(zel::db::Transaction& tr, int idCausCol, std::optional<int> idIva);
// Drops the rows whose template row left the causal, adds one for each template
// row the step lacks.
void RicaricaSottoconti(zel::db::Transaction& tr, int idCausM);

struct TBaseScadenza {
    int ID_CAUSM_PAG = 0;
    std::string CAUSM_PAG;
};
std::vector<TBaseScadenza> BasiScadenzaPasso(zel::db::Transaction& tr, int idCausM);
int AggiungiBaseScadenza(zel::db::Transaction& tr, int idCausM, const std::string& marcatore);
void CancellaBaseScadenza(zel::db::Transaction& tr, int idCausMPag);

// ---- the automatism wizard
enum class TCasoWizard { Nessuno = 0, ReverseCharge = 1, Cee = 2, ExtraCee = 3 };
// "Automatismo Reverse charge", "Automatismo Cee", "Automatismo Extra Cee" ("" for none).
std::string DescrizioneCasoWizard(TCasoWizard caso);
// "Causale per la fattura di acquisto", "Causale per l'autofattura", "Causale per il giroconto iva".
std::vector<std::string> DescrizioniCausaliWizard();

struct TRigaAliquota {
    int ID_CAUSCOL = 0, ID_CAUS = 0, ID_IVA = 0;  // 0: no rate chosen
    std::string CCO, DES;
};
// The template rows of a causal on accounts beginning with 8 or 9 that are in
// the chart, in ID_CAUSCOL order, without a rate.
std::vector<TRigaAliquota> RigheAliquotaCausale(zel::db::Transaction& tr, int idCaus);

struct TSceltaWizard {
    TCasoWizard Caso = TCasoWizard::Nessuno;
    std::string Descrizione;
    int Causali[3] = {0, 0, 0};  // purchase invoice, self-invoice, VAT transfer
    std::vector<TRigaAliquota> Aliquote;
    int ID_NOMEDOC = 0;              // the self-invoice's document name
    std::string ClienteTransitorio;  // default of the "Cliente" marker
};
// Every gap, one text each (empty: complete); a causal with fewer template rows
// than its step fills is a gap too.
std::vector<std::string> ControllaScelte(zel::db::Transaction& tr, const TSceltaWizard& s);
// The template rows whose stored rate the generation would replace with another
// one (the rate changes for every use of that causal): one text each.
std::vector<std::string> AliquoteSostituite(zel::db::Transaction& tr, const TSceltaWizard& s);
// Writes the rates into the causals and the whole automatism; returns its key.
// The caller runs it in one transaction: a failure leaves nothing.
int GeneraAutomatismo(zel::db::Transaction& tr, const TSceltaWizard& s);

// ---- adding markers by hand (kinds 1 to 6; kind 6 takes up to four boxes:
// taxable, VAT, total, non-deductible VAT). Empty boxes add nothing; the
// names added are returned.
std::vector<std::string> AggiungiMarcatoriUtente(zel::db::Transaction& tr, int idCausW, int tipo,
                                                 const std::vector<std::string>& caselle);

}  // namespace zelvora
