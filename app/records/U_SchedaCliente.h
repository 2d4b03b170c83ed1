#pragma once
// The customer and supplier cards' rules, apart from their windows: the group of a sub-account,
// the header text, the defaults and the save of a customer (counter consumed
// once, exemption protocol, VAT number normalised and checked for duplicates),
// the SdI code a new destination inherits, the photo's file name, the delete flag.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"

#include "app/records/recCCC.h"

namespace zelvora {

// One customer group of the chart of accounts ("3000xx", "Clienti Italia").
struct TGruppoConto {
    std::string CCO, DES;
};

// The groups of PDC_IT: codes beginning with 3 that hold "XX" in any case.
std::vector<TGruppoConto> GruppiClienti(TSQLConnection& Dati);

// Whether the group code `cco` ("3000xx") is the group of sub-account `ccon`: its
// leading characters before the placeholder "x"s equal the sub-account's first
// characters, in any case.
bool GruppoDelConto(std::string_view cco, std::string_view ccon);

// The position in `gruppi` of a card's group: the last one whose code is the
// subject's prefix `CodiceConto` (in any case) or, with no prefix, the group of
// its sub-account `CCON`; -1 when none.
int IndiceGruppo(const std::vector<TGruppoConto>& gruppi, std::string_view CodiceConto, std::string_view CCON);

// The header: CCON, then " - " and the description of its group when there is one.
std::string TestataCliente(std::string_view ccon, const std::vector<TGruppoConto>& gruppi);

// "C1" and the key left-filled with "0" to 6 digits (longer keys unchanged).
std::string NomeFotoCliente(int idCli);

// Copies the picture `sorgente` into the image folder as the customer's photo
// (NomeFotoCliente + its own extension, overwriting) and returns that name.
// Raises std::runtime_error for a file that is not a picture or cannot be copied.
std::string CopiaFotoCliente(const std::string& cartellaImmagini, int idCli, const std::string& sorgente);
// "Incolla": the clipboard's picture saved in the image folder as the customer's
// photo, NomeFotoCliente + ".jpg" (a bitmap converted at quality 80, a JPEG kept
// as it is), overwriting; returns that name. Raises std::runtime_error for an
// empty picture or one of another encoded format.
std::string IncollaFotoCliente(const std::string& cartellaImmagini, int idCli, const zel::ui::TPicture& foto);
// Deletes the photo `foto` from the image folder (a name outside it is refused).
void CancellaFotoCliente(const std::string& cartellaImmagini, const std::string& foto);

// The SdI office code a new destination of the customer gets: `codUn` (the code
// of the destination the user was on) when it has 7 characters, otherwise the
// first non-empty code among the customer's destinations when that has 7; else "".
std::string CodiceSdiNuovaDestinazione(TSQLConnection& Dati, int idCli, std::string_view codUn);

// Whether documents or the customer's own default name destination `idDes`:
// such a destination cannot be deleted (the documents would lose their address).
bool DestinazioneUsata(TSQLConnection& Dati, int idDes);

// Live customers other than `idCli` whose VAT number is `piva` once both sides
// are normalised (blanks and case do not count; 11 digits and "IT" + 11 digits match).
std::vector<int> ClientiStessaPiva(TSQLConnection& Dati, std::string_view piva, int idCli);

// The same for suppliers; placeholder numbers (eleven 9s or 0s) never match.
std::vector<int> FornitoriStessaPiva(TSQLConnection& Dati, std::string_view piva, int idFor);

// The number N of another live customer with the same upper-cased name, or 0.
int ClienteStessoNome(TSQLConnection& Dati, std::string_view rag, int idCli);

// The longest discount chain a customer keeps (CCC.SCONTO, CCC_SCONTI.SCONTO).
inline constexpr int LunghezzaScontoCliente = 20;
// Why the customer's discount chain `sconto` cannot be stored as typed, or "" when
// it can: a chain longer than the column is refused rather than cut.
std::string ErroreLunghezzaSconto(std::string_view sconto);

// One step of the customer's additional discounts (CCC_SCONTI): the discount
// chain ("10+5"), its single percentage and the invoice amount above which it holds.
struct TScontoSoglia {
    int ID_CCC_SCONTI = 0;
    std::string SCONTO;
    zel::Currency SCONTO_CALC, SOGLIA;
};
// The customer's steps in key order.
std::vector<TScontoSoglia> ScontiSoglia(TSQLConnection& Dati, int idCli);
// Adds a step in one transaction (key from ID_CCC_SCONTI, SCONTO_CALC from the
// chain) and returns its key. Raises std::invalid_argument for a chain with no
// discount in it or a negative threshold; nothing is written then.
int AggiungiScontoSoglia(TSQLConnection& Dati, int idCli, std::string_view sconto, zel::Currency soglia);
// Deletes a step of the customer (another customer's step of that key stays).
void CancellaScontoSoglia(TSQLConnection& Dati, int idCli, int idSconto);

class TSchedaCliente {
public:
    explicit TSchedaCliente(TAmbienteRecord amb) : amb_(std::move(amb)) {}

    rCCC R;
    // A protocol number was shown for the exemption declaration and must be taken at save.
    bool Pnp = false;

    // A new customer from the customer defaults; N shows the counter without taking it.
    void Nuovo();
    void Apri(int idCli);
    // Leaving the "N° doc." box: with a date and a number the declaration shows the
    // current protocol number (taken at save); otherwise the three fields are emptied.
    void UscitaNumeroEsenzione();

    // Saves the customer in one transaction: an inserted one takes the counter
    // (once), the exemption protocol is consumed when shown, the VAT number is
    // stored normalised. Returns the key; 0 when the name is empty (nothing
    // written, nothing consumed); -1 when the save failed (the database's text
    // went to the message box, the record is as before). Duplicate VAT numbers
    // and names only warn.
    // `extra` runs in the same transaction once the customer has its key.
    int Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra = {});

    // Sets D = 1; customers are never removed.
    void Cancella(int idCli);

private:
    TAmbienteRecord amb_;
};

// The supplier card's rules: as the customer's, with the group "7000xx", payment terms 1.
class TSchedaFornitore {
public:
    explicit TSchedaFornitore(TAmbienteRecord amb) : amb_(std::move(amb)) {}
    rFORN R;
    void Nuovo();
    void Apri(int idFor);
    // As TSchedaCliente::Salva.
    int Salva(bool inserimento, const std::function<void(zel::db::Transaction&, int)>& extra = {});
    void Cancella(int idFor);

private:
    TAmbienteRecord amb_;
};

// Renumbers the suppliers (customers, items) in one transaction: "senza buchi" gives the
// live ones 1, 2, 3 ... in key order (the deleted keep theirs) and the counter
// their count + 1; "old style" sets N to the key and the counter to the highest N + 1.
void NumerazioneFornitori(TSQLConnection& Dati, bool senzaBuchi);
void NumerazioneClienti(TSQLConnection& Dati, bool senzaBuchi);
void NumerazioneArticoli(TSQLConnection& Dati, bool senzaBuchi);

}  // namespace zelvora
