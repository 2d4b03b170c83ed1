#pragma once
// The accounting causals (CAUS) with their entry templates (CAUSCOL) as the
// causals editor keeps them: defaults of a new causal, the flags a VAT register
// imposes, the checks of a template account and of the whole template at save
// time, the reordering of the template rows, saving and deleting.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TRigaTemplate {
    int ID_CAUSCOL = 0;  // 0: not stored yet
    std::string CCO, DES, DA = "D";
    // Carried unchanged.
    std::optional<std::string> A;
    std::optional<int> CP, ID_IVA;
};

struct TCausaleContabile {
    int ID_CAUS = 0;
    std::string DESCON;
    int SOGG = 2, REIVA = 0, TNUMPRO = 0, TNUMDOC = 0, TPAG = 0, TINC_PAG = 0, ACC = 0, BLOCCO = 0, ID_TC = 0;
    int N = 0;
    std::optional<int> ID_NUM, VELOCE, CP, TRATEI;
    std::vector<TRigaTemplate> Righe;
};

// A new causal: flags 0, no subject (2), N = the counter "CAUS" as it stands.
TCausaleContabile NuovaCausale(zel::db::Transaction& tr);
std::optional<TCausaleContabile> LeggiCausale(zel::db::Transaction& tr, int ID_CAUS);
// The description of a chart account ("" when missing).
std::string DescrizioneConto(zel::db::Transaction& tr, const std::string& CCO);

// Which flag boxes the kind of register leaves enabled.
struct TCaselleCausale {
    bool TNUMPRO = false, TNUMDOC = false, TPAG = false, TINC_PAG = false, ACC = false;
};
// The boxes for a register kind; when the user has just changed the register
// (`cambioRegistro`) the flags take the register's values too.
TCaselleCausale ImpostaPerRegistro(TCausaleContabile& c, int tipoRegistro, bool cambioRegistro);
// A flag just switched on for a receipts register goes back to 0 with a warning.
// Returns whether the flag may stay.
bool ControllaTipoRegistro(int tipoRegistro, int& flag, const CAvviso& avviso);

// A generic subject account: first character `iniziale` and "xx" inside.
bool ContoGenerico(const std::string& CCO, char iniziale);
// The check of a code typed on template row `riga`: refused codes are cleared
// (code and description) with their warning. Returns whether the code stays.
bool ControllaConto(const TCausaleContabile& c, std::size_t riga, TRigaTemplate& r, const CAvviso& avviso);

// The template checks of a save; false at the first refusal (its warning shown).
// Without simplified accounting a customer or supplier template of 3 rows or
// more is reordered: generic account first, VAT row third.
bool ControllaTemplate(TCausaleContabile& c, bool contabilitaSemplificata, const CAvviso& avviso,
                       const std::function<std::string(const std::string&)>& descrizione = {});
// Generic subject account to position 1, first VAT row to position 3, the other
// rows in their order; only account, side and description move.
void RiordinaRighe(std::vector<TRigaTemplate>& righe, const std::function<std::string(const std::string&)>& descrizione = {});

// Writes the causal and its template in one transaction (rows without an account
// are dropped; rows no longer in the template are deleted). A new causal takes
// its key and its number N (the counter advances). 0 and nothing written when the
// name is blank; otherwise the key.
int SalvaCausale(zel::db::Transaction& tr, const TGeneratori& gen, TCausaleContabile& c, bool inserimento);

// Why the causal cannot be deleted ("" when it can): entries use it.
std::string MotivoNonCancellabileCausale(zel::db::Transaction& tr, int ID_CAUS, const std::string& DESCON);
// "Cancellare la causale contabile: " CRLF "name" " ?"
std::string DomandaCancellaCausale(const std::string& DESCON);
// Deletes the causal and its rows; its number goes back to the counter when it was the last.
void CancellaCausale(zel::db::Transaction& tr, int ID_CAUS);

inline constexpr const char* MsgCausaleBloccata =
    "Questa causale viene usata per automatismi interni è meglio non variarla!";
inline constexpr const char* MsgTipoRegistro = "il tipo di registro scelto non permette questa scelta";

}  // namespace zelvora
