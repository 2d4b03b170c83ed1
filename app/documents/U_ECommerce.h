#pragma once
// The company's online shops (table ECOMMERCE, one row per shop), the file the
// user service reads to know which PrestaShop shops to keep in step
// (eCommerce/Prestashop.ini), the requests that start and stop a shop's sync,
// and the orders the background worker collects from the shops (QZWH_E2C_ORD).
// The settings window and the order list are thin over these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/U_ServizioUtente.h"
#include "app/core/U_Tipi.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"

namespace zelvora {

inline constexpr int TipoNegozioPrestashop = 0;
inline constexpr int TipoNegozioWooCommerce = 11;

// A shop as the settings window edits it. The web-service key is in clear here;
// the table holds it enciphered (CifraChiaveNegozio).
struct TNegozioEC {
    int ID_ECOMMERCE = 0;  // 0: not stored yet
    std::string SHOPNAME, SHOPURL, SHOPPANELURL, HOSTUSER, HOSTPASSWORD;
    std::optional<int> TIPO;  // none: no kind chosen
    int LISTINO = 1, CODICE = 1, AUTOSYNC = 0, N = 0;
};

// The shop of key `id`; none when there is no such row. `frase`: the company pass phrase.
std::optional<TNegozioEC> LeggiNegozio(zel::db::Transaction& tr, int id, std::string_view frase);
// A new shop's defaults: kind PrestaShop, price list 1, alphanumeric code, N the
// shops stored plus one.
TNegozioEC NuovoNegozio(zel::db::Transaction& tr);
// Stores the edited columns of `n` (a new row when it has no key: the database
// gives the key, written back into `n`). No kind chosen stores WooCommerce. The
// key is stored enciphered; one too long for its column is refused.
void SalvaNegozio(zel::db::Transaction& tr, TNegozioEC& n, std::string_view frase);
// The price lists a shop may publish (NOME_LISTINI): key and name.
std::vector<std::pair<int, std::string>> ElencoListini(zel::db::Transaction& tr);
// The shop's row and the sync program's map of its objects.
void CancellaNegozio(zel::db::Transaction& tr, int id);
// The key of the shop with the highest key (0: no shop).
int UltimoNegozio(zel::db::Transaction& tr);

// ---- eCommerce/Prestashop.ini (`file`), section "shop" + key
// With sync on: Enabled=true, DisplayName and Url; off: only Enabled=false (the
// name and address written before stay).
void ScriviSezioneNegozio(const std::string& file, int id, const std::string& nome, const std::string& url,
                          bool autoSync);
void CancellaSezioneNegozio(const std::string& file, int id);

// ---- "Riavvia sincronizzazione"
// Whether the button may be used: only on the current year's database ("Dati");
// a PrestaShop shop also only where the sync can be started (a single workstation,
// the server, or a client allowed by PrestashopUpdateFromClient).
bool SincronizzazionePossibile(int tipo, TCartellaDati cartella, TTipoLan tipoLan, bool updateFromClient);
inline constexpr const char* MsgUrlChiaveMancanti = "Inserire i valori in Url Negozio e Chiave API";
inline constexpr const char* MsgSincronizzazioneAvviata =
    "Sincronizzazione del negozio avviata. È possibile monitorarne lo stato direttamente dall'area delle notifiche del "
    "servizio di Zelvora.";
// The sync needs both the shop's address and its key.
bool UrlEChiavePresenti(const std::string& url, const std::string& chiave);
// POST /prestashop/sincronizza and /prestashop/stop of the user service; they raise
// when the service refuses or cannot be reached.
void ServizioSincronizzaShop(IServizioUtente& s, int azienda, const TNegozioEC& n);
void ServizioFermaShop(IServizioUtente& s, int azienda, int id);

// ---- the collected orders
// Every order whose shop still exists, with the shop's name.
inline constexpr const char* SqlOrdiniEC =
    "SELECT QZWH_E2C_ORD.*, ECOMMERCE.SHOPNAME FROM QZWH_E2C_ORD INNER JOIN ECOMMERCE ON "
    "ECOMMERCE.ID_ECOMMERCE = QZWH_E2C_ORD.ID_ECOMMERCE";
// The same rows :DA to :A (from 1) in key order, a page of the list as it is scrolled.
inline constexpr const char* SqlOrdiniECPagina =
    "SELECT QZWH_E2C_ORD.*, ECOMMERCE.SHOPNAME FROM QZWH_E2C_ORD INNER JOIN ECOMMERCE ON "
    "ECOMMERCE.ID_ECOMMERCE = QZWH_E2C_ORD.ID_ECOMMERCE ORDER BY QZWH_E2C_ORD.ID ROWS :DA TO :A";
// DATA_INS / DATA_MOD (milliseconds since 1970-01-01 00:00 UTC) as local time.
zel::TDateTime DataOrdineLocale(std::int64_t millisecondi);

}  // namespace zelvora
