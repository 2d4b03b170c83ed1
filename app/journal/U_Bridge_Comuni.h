#pragma once
// What the two journal exports towards other accounting programs share: the bridge
// settings row, its mapping tables (causals, VAT rates, accounts, chosen causals),
// the routines that fill and check them, the selection of the entries to export,
// the marking of exported entries and the SQLite mapping file that carries a
// bridge's mappings to another installation.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// The bridge number stored in every ID_BRIDGE column.
enum class TBridge { brNone = 0, brOSRA = 1, brTeamSystem = 2 };
using enum TBridge;

// "Cosa esportare" in the order of the export windows' list, with the value each stands for.
inline const char* const kCosaEsportare[] = {"Tutto", "Acquisti", "Vendite", "Vendite e aquisti", "Scelta causali"};
inline constexpr int kValoriCosaEsportare[] = {0, 2, 1, 3, 4};
// The item of the list whose value is `modalita` (0 when none).
int VoceCosaEsportare(int modalita);

// The settings row of a bridge.
struct TBridgeRiga {
    int ID_BRIDGE = 0;
    std::string BRIDGE, DIR_SALVATAGGIO, NOTE;
    int MODALITA = 0;
    std::int64_t DITTA = 0;
};
std::optional<TBridgeRiga> LeggiBridge(zel::db::Transaction& tr, TBridge b);
void ScriviBridge(zel::db::Transaction& tr, const TBridgeRiga& r);

// One mapping row of any of the four tables; the fields a table lacks stay empty.
struct TMappa {
    int ID = 0;          // ID_BRIDGE_CAUSALI, ID_BRIDGE_IVA, ID_BRIDGE_SOTTOCONTI, ID_BRIDGE_CAUSALI_EXP
    int ID_CAUS = 0;     // causals, chosen causals
    int ID_IVA = 0;      // VAT rates
    std::string CCO;     // accounts
    std::string DES;     // DESCON, IV_A or the account's DES (not written back)
    std::string ALIVA;   // VAT rates: the rate as text (not written back)
    std::string DARE;    // CAUSALE_EXPORT_DARE, IVA_EXPORT, CCO_EXPORT_DARE
    std::string AVERE;   // CAUSALE_EXPORT_AVERE, CCO_EXPORT_AVERE
};
enum class TTabellaMappa { Causali, Iva, Sottoconti, CausaliExp };
std::vector<TMappa> LeggiMappe(zel::db::Transaction& tr, TBridge b, TTabellaMappa t);
// Writes the row by its key; a row without key takes one from the table's key procedure
// (returned). Descriptions are not written.
int ScriviMappa(zel::db::Transaction& tr, TBridge b, TTabellaMappa t, const TMappa& m);
void CancellaMappa(zel::db::Transaction& tr, TTabellaMappa t, int id);

// The shared routines over the mapping tables. A database error is shown through
// `avviso` as the routine's text, a line break and the error: an import goes on with
// its next statement, a check answers false.
class TBridgeComuni {
public:
    TBridgeComuni(const TAmbienteRecord& amb, CAvviso avviso);
    // Each causal, VAT rate or account used by the journal that has no row of b yet gets one.
    void importaCausali(TBridge b);
    void importaIva(TBridge b);
    // Six-character accounts; a ten-character sub-account through the six-character
    // chart account with the same first four characters.
    void importaSottoconti(TBridge b);
    // True when no row of b lacks its (debit) export code.
    bool controlloCausali(TBridge b);
    bool controlloIva(TBridge b);
    bool controlloSottoconti(TBridge b);

private:
    void Importa(const std::vector<std::string>& sql, TBridge b, const char* errore);
    bool Controllo(const std::string& sql, TBridge b, const char* errore);
    TAmbienteRecord amb_;
    CAvviso avviso_;
};

// One entry chosen for an export, in the selection's order (DATREG, then ID_PN).
struct TVoceBridge {
    int ID_PN = 0;
    std::string CAUSALE_EXPORT_DARE, CAUSALE_EXPORT_AVERE;
    int TIPO_REG = 0;
};
// The entries not yet exported (EXP null or 0) registered between dal and al, of the
// kind `modalita` (a "Cosa esportare" value).
std::vector<TVoceBridge> SelezioneBridge(zel::db::Transaction& tr, TBridge b, zel::TDateTime dal,
                                            zel::TDateTime al, int modalita);
// "From PN P ... Where ..." of the selection, with the parameters :B, :DAL and :AL;
// the exports' subject lists filter on it as well.
std::string FiltroSelezione(int modalita);

// EXP = 1 on the given entries, in one transaction.
void MarcaEsportate(const TAmbienteRecord& amb, const std::vector<int>& idPn);

// A subject's or the firm's fiscal code as the exports write it: blanks out and,
// when the code was typed as a VAT number with its country ("IT 01234567890",
// "IT  RSSMRA80A01H501U"), that leading "IT" out. An "IT" inside a personal code
// (LAITZN80A41H501X) is part of it and stays.
std::string CodiceFiscaleExport(std::string_view cfis);

// The mapping file of a bridge: folder + name + ".zelLite".
std::string PercorsoFileMappe(const TBridgeRiga& r);
// Writes the bridge row and its causal, VAT and account mappings into the file
// (tables created anew). Errors raise.
void EsportaFileMappe(const TAmbienteRecord& amb, TBridge b, const std::string& percorso);
// Copies the file's export codes onto the rows of bridge b that have the same causal,
// VAT rate or account; adds no rows and touches no other bridge. One transaction.
void ImportaFileMappe(const TAmbienteRecord& amb, TBridge b, const std::string& percorso);

}  // namespace zelvora
