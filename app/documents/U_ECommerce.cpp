/*
 * Stores the online shops of a company in the ECOMMERCE table, mirrors each shop's synchronisation
 * settings in an ini file and asks a user service to start or stop synchronising. The functions
 * keep no state between calls; those on the database work in the caller's transaction and leave
 * the commit to it. A new shop goes from NuovoNegozio to SalvaNegozio, which gives it the id that
 * the ini section and the service requests are then based on. The panel key is enciphered on
 * saving and deciphered on loading, so both need the same phrase.
 */
#include "app/documents/U_ECommerce.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace {
std::string Testo(const zel::db::Statement& q, const char* campo) {
    return q.IsNull(campo) ? std::string() : q.GetString(campo);
}
int Intero(const zel::db::Statement& q, const char* campo, int vuoto) {
    return q.IsNull(campo) ? vuoto : q.GetInt(campo);
}
// Writing and erasing both take the section name from here, so they reach the same section: id 7
// gives "shop7".
std::string Sezione(int id) { return "shop" + std::to_string(id); }
// SHOPPANELURL is 100 characters: "2$" and the Base64 of the enciphered bytes.
constexpr std::size_t MassimoChiave = 72;
}  // namespace

std::optional<TNegozioEC> LeggiNegozio(zel::db::Transaction& tr, int id, std::string_view frase) {
    zel::db::Statement q(tr, "select * from ECOMMERCE where ID_ECOMMERCE=:P");
    q.Set("P", zel::db::Value(id));
    if (!q.Next()) return std::nullopt;
    TNegozioEC n;
    n.ID_ECOMMERCE = q.GetInt("ID_ECOMMERCE");
    n.SHOPNAME = Testo(q, "SHOPNAME");
    n.SHOPURL = Testo(q, "SHOPURL");
    n.SHOPPANELURL = ChiaveNegozioInChiaro(Testo(q, "SHOPPANELURL"), frase);
    n.HOSTUSER = Testo(q, "HOSTUSER");
    n.HOSTPASSWORD = Testo(q, "HOSTPASSWORD");
    // A null type stays unset instead of becoming 0 like the numbers below, so SalvaNegozio can
    // tell that it is missing and supply a default.
    if (!q.IsNull("TIPO")) n.TIPO = q.GetInt("TIPO");
    n.LISTINO = Intero(q, "LISTINO", 0);
    n.CODICE = Intero(q, "CODICE", 0);
    n.AUTOSYNC = Intero(q, "AUTOSYNC", 0);
    n.N = Intero(q, "N", 0);
    return n;
}

// Prepares a shop in memory without inserting it. N is the number of existing shops plus one, so
// with three stored it is 4.
TNegozioEC NuovoNegozio(zel::db::Transaction& tr) {
    TNegozioEC n;
    n.TIPO = TipoNegozioPrestashop;
    zel::db::Statement q(tr, "select count(*) from ECOMMERCE");
    n.N = (q.Next() ? q.GetInt(0) : 0) + 1;
    return n;
}

void SalvaNegozio(zel::db::Transaction& tr, TNegozioEC& n, std::string_view frase) {
    // The default is written back to the caller's object and also guarantees that *n.TIPO below
    // has a value.
    if (!n.TIPO) n.TIPO = TipoNegozioWooCommerce;
    const std::string chiave = zel::Trim(n.SHOPPANELURL);
    // The limit is on the trimmed key and counts bytes; exactly 72 passes. The check comes before
    // any SQL, so a key that is too long changes nothing in the database.
    if (chiave.size() > MassimoChiave)
        throw std::invalid_argument("La chiave API può avere al massimo " + std::to_string(MassimoChiave) +
                                    " caratteri.");
    const zel::db::Params p{{"SHOPNAME", n.SHOPNAME},
                            {"SHOPURL", n.SHOPURL},
                            {"SHOPPANELURL", CifraChiaveNegozio(chiave, frase)},
                            {"LISTINO", n.LISTINO},
                            {"HOSTUSER", n.HOSTUSER},
                            {"HOSTPASSWORD", n.HOSTPASSWORD},
                            {"TIPO", *n.TIPO},
                            {"CODICE", n.CODICE},
                            {"AUTOSYNC", n.AUTOSYNC},
                            {"N", n.N},
                            {"ID", n.ID_ECOMMERCE}};
    // One parameter list serves both statements, and HasParam skips what a statement lacks: the
    // UPDATE has no :N and the INSERT no :ID. The statement is returned so that the insert can
    // read its RETURNING value.
    const auto esegui = [&](const char* sql) {
        zel::db::Statement q(tr, sql);
        for (const auto& [nome, valore] : p)
            if (q.HasParam(nome)) q.Set(nome, valore);
        q.Execute();
        return q;
    };
    // A positive id means the shop is already stored. N is not among the updated columns, so it
    // keeps the value given at insertion.
    if (n.ID_ECOMMERCE > 0) {
        esegui("UPDATE ECOMMERCE SET SHOPNAME=:SHOPNAME, SHOPURL=:SHOPURL, SHOPPANELURL=:SHOPPANELURL, "
                   "LISTINO=:LISTINO, HOSTUSER=:HOSTUSER, HOSTPASSWORD=:HOSTPASSWORD, TIPO=:TIPO, CODICE=:CODICE, "
                   "AUTOSYNC=:AUTOSYNC WHERE ID_ECOMMERCE=:ID");
        return;
    }
    zel::db::Statement q = esegui("INSERT INTO ECOMMERCE (SHOPNAME, SHOPURL, SHOPPANELURL, LISTINO, HOSTUSER, HOSTPASSWORD, TIPO, "
                         "CODICE, AUTOSYNC, N) VALUES (:SHOPNAME, :SHOPURL, :SHOPPANELURL, :LISTINO, :HOSTUSER, "
                         ":HOSTPASSWORD, :TIPO, :CODICE, :AUTOSYNC, :N) RETURNING ID_ECOMMERCE");
    // The new id goes back into the caller's object, so saving the same object again updates this
    // row instead of inserting another.
    n.ID_ECOMMERCE = q.GetInt(0);
}

std::vector<std::pair<int, std::string>> ElencoListini(zel::db::Transaction& tr) {
    std::vector<std::pair<int, std::string>> v;
    zel::db::Statement q(tr, "select ID_LISTINO, LISTINO from NOME_LISTINI order by ID_LISTINO");
    while (q.Next()) v.emplace_back(q.GetInt(0), Testo(q, "LISTINO"));
    return v;
}

// Deletes the shop and the PRESTA_ETITIES rows that refer to it. Both deletions share the caller's
// transaction, so they are committed or rolled back together.
void CancellaNegozio(zel::db::Transaction& tr, int id) {
    tr.Execute("DELETE FROM ECOMMERCE b where b.ID_ECOMMERCE=:ID_ECOMMERCE", {{"ID_ECOMMERCE", id}});
    tr.Execute("DELETE FROM PRESTA_ETITIES a where a.SHOP_ID=:ID_ECOMMERCE", {{"ID_ECOMMERCE", id}});
}

int UltimoNegozio(zel::db::Transaction& tr) {
    zel::db::Statement q(tr, "select max(ID_ECOMMERCE) from ECOMMERCE");
    // On an empty table max still returns one row, holding null, so the null test is what yields 0
    // for no shops.
    return q.Next() && !q.IsNull(0) ? q.GetInt(0) : 0;
}

void ScriviSezioneNegozio(const std::string& file, int id, const std::string& nome, const std::string& url,
                          bool autoSync) {
    std::error_code ec;
    // The overload with an error code does not throw if the folder cannot be created.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    zel::ini::TIniFile ini(file);
    ini.WriteBool(Sezione(id), "Enabled", autoSync);
    // When synchronisation is off only Enabled is written; a name and address already in the
    // section stay there.
    if (autoSync) {
        ini.WriteString(Sezione(id), "DisplayName", nome);
        ini.WriteString(Sezione(id), "Url", url);
    }
}

void CancellaSezioneNegozio(const std::string& file, int id) { zel::ini::TIniFile(file).EraseSection(Sezione(id)); }

// Synchronisation is possible only on the cdDati folder. A WooCommerce shop then needs nothing
// more, while other types need a pcSingolo or pcServer installation, or updateFromClient to allow
// it elsewhere.
bool SincronizzazionePossibile(int tipo, TCartellaDati cartella, TTipoLan tipoLan, bool updateFromClient) {
    if (cartella != cdDati) return false;
    if (tipo == TipoNegozioWooCommerce) return true;
    return updateFromClient || tipoLan == pcSingolo || tipoLan == pcServer;
}

bool UrlEChiavePresenti(const std::string& url, const std::string& chiave) {
    return !zel::Trim(url).empty() && !zel::Trim(chiave).empty();
}

void ServizioSincronizzaShop(IServizioUtente& s, int azienda, const TNegozioEC& n) {
    s.Richiesta("POST", "/prestashop/sincronizza",
                {{"az", std::to_string(azienda)},
                 {"shop-id", std::to_string(n.ID_ECOMMERCE)},
                 {"shop-label", n.SHOPNAME},
                 {"shop-url", n.SHOPURL}});
}

void ServizioFermaShop(IServizioUtente& s, int azienda, int id) {
    s.Richiesta("POST", "/prestashop/stop", {{"az", std::to_string(azienda)}, {"shop-id", std::to_string(id)}});
}

// Converts milliseconds since the Unix epoch to a date in the process's local time zone, keeping
// the milliseconds.
zel::TDateTime DataOrdineLocale(std::int64_t millisecondi) {
    std::int64_t secondi = millisecondi / 1000, resto = millisecondi % 1000;
    // C++ division rounds towards zero, so times before 1970 leave a negative remainder. Borrowing
    // a second fixes it: -1500 gives -1 and -500, then -2 and 500.
    if (resto < 0) {
        resto += 1000;
        --secondi;
    }
    const std::time_t t = static_cast<std::time_t>(secondi);
    std::tm l{};
    localtime_r(&t, &l);
    // std::tm counts years from 1900 and months from 0, hence the two additions.
    return zel::EncodeDateTime(l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec,
                               static_cast<int>(resto));
}

}  // namespace zelvora
